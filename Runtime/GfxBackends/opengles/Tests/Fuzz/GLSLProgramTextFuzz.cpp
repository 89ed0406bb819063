// The GLSL text routines the program path runs before the driver sees a text, over damaged
// program texts. The first byte picks the instancing size and the precision; every result
// must be the input with only the promised insertions and cuts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLSourcePatch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGfxDeviceGLESLayer);
    return 0;
}

namespace
{
// Unlike assert, this also works in builds with NDEBUG. The fuzzer treats the abort as a crash and
// keeps the input.
void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// An empty text counts as trimmed, since a text of blanks alone trims down to nothing. A carriage
// return is not a blank here.
bool IsTrimmed(const morix::String& text)
{
    if (text.empty())
        return true;
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    return !blank(text[0]) && !blank(text[text.length() - 1]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    // A one-byte input is valid and gives an empty text.
    const String text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view view(text.c_str(), text.length());

    GLSLStageTexts stages;
    SplitProgramStages(text, stages);
    for (const String& stage : stages.texts)
        Require(IsTrimmed(stage));
    Require(IsTrimmed(TrimProgramText(text)));

    // -1 means that no guard was found; any other result must be an index inside the text, so an
    // empty text allows just -1.
    const int64_t guard = FindInstancingGuard(text);
    Require(guard >= -1 && guard < int64_t(text.length()));
    if (guard >= 0)
    {
        // The control byte is used unchanged as the instancing size, so 0 to 255 are all tried.
        const String variant = InsertInstancingDefine(text, guard, control);
        Require(variant.length() > text.length());
        Require(std::string_view(variant.c_str(), variant.length()).find(kInstancingGuardLine) != std::string_view::npos);
    }

    Require((ParseClipDistanceMask(view) & 0x80000000u) == 0);
    Require(FindFirstCodePosition(view) <= text.length());
    // The text must grow by exactly this line, so nothing else may be cut or added.
    Require(InsertAdrenoDefine(text).length() == text.length() + std::string_view("#define MORIX_ADRENO_ES3 1\n").size());
    const String versioned = AddESVersionLine(text);
    Require(HasVersionLine(std::string_view(versioned.c_str(), versioned.length())) || versioned.length() <= 7);
    const String precise = InsertDefaultPrecision(text, (control & 1) != 0);
    Require(HasDefaultPrecision(std::string_view(precise.c_str(), precise.length())));
    (void)UsesVertexTextures(view);
    Require(RemoveExternalImageExtension(text).length() <= text.length());
    // The mask may have no bit at or above the name count: with a count of 4, just the values 0 to
    // 15 would pass.
    Require((FindVertexAttributeNames(view) >> kVertexAttributeNameCount) == 0);
    return 0;
}
