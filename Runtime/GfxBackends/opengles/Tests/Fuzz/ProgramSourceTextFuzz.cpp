// Program texts and reflected uniform names from hostile bytes: the stage sections are cut out
// for every stage keyword in turn, as the OpenGL program path does, and the input is read as a
// uniform name. Nothing may be read outside the text, and what the routines give back must be
// made of the text's own characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxBackends/opengles/Programs/ProgramSourceText.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;
constexpr const char* kStageKeywords[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Contains(std::string_view text, const String& part)
{
    return part.empty() || text.find(std::string_view(part.c_str(), part.length())) != std::string_view::npos;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    // A copy of exactly the input's bytes, so that the sanitizer sees any read past them.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    const std::string_view whole(text, size);

    String left(text, size);
    size_t remaining = size;
    for (const char* keyword : kStageKeywords)
    {
        String rest;
        const String section = ExtractIfdefSections(String(keyword), left, &rest);
        Check(section.length() + rest.length() <= remaining);
        if (section.empty())
            Check(rest == left);
        left = rest;
        remaining = rest.length();
    }

    const size_t nameLength = std::strlen(text);
    String structName("s");
    String memberName("m");
    String error;
    int32_t index = -7;
    if (ParseStructParameterName(text, structName, memberName, index, error))
    {
        if (error.empty())
        {
            Check(Contains(whole, structName) && Contains(whole, memberName));
            Check(structName.length() + memberName.length() + 3 <= nameLength);
        }
        else
        {
            Check(structName == "s" && memberName == "m");
        }
    }
    else
    {
        Check(structName == "s" && memberName == "m" && error.empty() && index == -7);
    }
    bool zeroIndex = false;
    const bool isArray = IsArrayParameterName(text, nameLength, 1, &zeroIndex);
    Check(isArray == zeroIndex);
    std::free(text);
    return 0;
}
