#pragma once
// GfxDeviceObjectCounts: how many device objects of each kind a device holds. Every device
// notes each creation and release of a program, buffer, texture, render target, sampler or
// fence here, where it makes the object (the OpenGL device at the driver call, the null device
// at the operation that stands for it), so a test or the player's quit line can tell whether
// an unloaded scene left objects behind, with or without a GPU.
//
// Threads: any thread (the counters are atomic); a device notes from the thread driving it.

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
enum class GfxDeviceObjectKind : uint8_t
{
#define MORIX_GFX_OBJECT_KIND(Name, Printed) Name,
#include "Runtime/GfxDevice/Base/GfxDeviceObjectKinds.inc"
#undef MORIX_GFX_OBJECT_KIND
    Count
};
constexpr int kGfxDeviceObjectKindCount = static_cast<int>(GfxDeviceObjectKind::Count);

const char* GfxDeviceObjectKindName(GfxDeviceObjectKind kind);

// A copy of the live counts, to compare two moments.
struct GfxDeviceObjectSnapshot
{
    int64_t live[kGfxDeviceObjectKindCount] = {};

    int64_t operator[](GfxDeviceObjectKind kind) const { return live[static_cast<int>(kind)]; }
    bool operator==(const GfxDeviceObjectSnapshot& other) const;
    // "programs=3 buffers=12 ..." for every kind.
    String Format() const;
    // The kinds whose count differs from the other's, "buffers 12 -> 13, ..."; empty when equal.
    String Difference(const GfxDeviceObjectSnapshot& before) const;
};

class GfxDeviceObjectCounts
{
public:
    void NoteCreated(GfxDeviceObjectKind kind, int64_t count = 1);
    void NoteReleased(GfxDeviceObjectKind kind, int64_t count = 1);

    int64_t Live(GfxDeviceObjectKind kind) const;
    int64_t Created(GfxDeviceObjectKind kind) const;
    int64_t Released(GfxDeviceObjectKind kind) const;
    GfxDeviceObjectSnapshot Snapshot() const;

private:
    std::atomic<int64_t> m_Created[kGfxDeviceObjectKindCount] = {};
    std::atomic<int64_t> m_Released[kGfxDeviceObjectKindCount] = {};
};
} // namespace morix
