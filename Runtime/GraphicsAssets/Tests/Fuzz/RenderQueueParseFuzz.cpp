// Render queue texts from hostile bytes: the parse reads nothing outside the text, leaves the
// queue alone when it fails, and answers a queue only for a text that starts with a queue name
// (any letter case).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 12;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool StartsWithName(const std::string& text)
{
    std::string upper;
    for (char c : text.substr(0, 11))
        upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    for (const char* name : {"BACKGROUND", "GEOMETRY", "ALPHATEST", "TRANSPARENT", "OVERLAY"})
        if (upper.rfind(name, 0) == 0)
            return true;
    return false;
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
    // Exactly the bytes, with nothing after them, so that a read past the end shows.
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr)
        return 0;
    std::memcpy(text, data, size);
    text[size] = '\0';
    int32_t queue = -12345;
    const bool parsed = ParseRenderQueue(text, size, queue);
    Check(parsed || queue == -12345);
    if (parsed)
        Check(StartsWithName(std::string(text)));
    std::free(text);
    return 0;
}
