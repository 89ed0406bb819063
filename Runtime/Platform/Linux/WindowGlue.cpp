/*
 * Keeps one table of record pointers, indexed by device number: registration writes a slot, and
 * lookups and the attribute pass before window creation read it. The table is
 * constant-initialized, so the null device's entry is in place before any dynamic initializer
 * runs. Records are not copied, so a registered one must outlive its slot.
 */
#include "Runtime/Platform/Linux/WindowGlue.h"

#include <array>

#include "Foundation/Logging/LogOutput.h"

namespace morix
{
namespace
{
constexpr int kGlueKindCount = 24;

// The null device takes any window and draws into none.
constexpr WindowGlue kNullDeviceGlue = [] {
    WindowGlue glue;
    glue.drawsNowhere = true;
    return glue;
}();

constexpr std::array<const WindowGlue*, kGlueKindCount> BuiltInGlues()
{
    std::array<const WindowGlue*, kGlueKindCount> glues{};
    glues[RendererNumber(GfxDeviceRenderer::Null)] = &kNullDeviceGlue;
    return glues;
}

constinit std::array<const WindowGlue*, kGlueKindCount> s_Glues = BuiltInGlues();

bool IsGlueKind(GfxDeviceRenderer kind) { return RendererNumber(kind) >= 0 && RendererNumber(kind) < kGlueKindCount; }
} // namespace

void RegisterWindowGlue(GfxDeviceRenderer kind, const WindowGlue* glue)
{
    // A kind outside 0 to 23 is dropped without a message, which keeps the index below inside the
    // array.
    if (!IsGlueKind(kind))
        return;
    const int slot = RendererNumber(kind);
    s_Glues[slot] = glue != nullptr ? glue : BuiltInGlues()[slot];
}

const WindowGlue* GetWindowGlue(GfxDeviceRenderer kind) { return IsGlueKind(kind) ? s_Glues[RendererNumber(kind)] : nullptr; }

void PrepareWindowAttributesFor(GfxDeviceRenderer kind, bool stereo)
{
    if (IsGlueKind(kind))
    {
        const WindowGlue* glue = GetWindowGlue(kind);
        if (glue != nullptr && glue->PrepareWindowAttributes != nullptr)
            glue->PrepareWindowAttributes(stereo);
        // An empty slot ends here too; only numbers outside the slots reach the loop.
        return;
    }
    // No device yet: the window must suit whichever back end the choice takes.
    for (const WindowGlue* glue : s_Glues)
        if (glue != nullptr && glue->PrepareWindowAttributes != nullptr)
            glue->PrepareWindowAttributes(stereo);
}

void SayWhyNot(String* reasons, const String& line)
{
    // Passed through "%s" so that a percent sign in the line is not read as a format.
    LogPrintf("%s", line.c_str());
    if (reasons != nullptr)
        reasons->AppendCString(line.c_str());
}
} // namespace morix
