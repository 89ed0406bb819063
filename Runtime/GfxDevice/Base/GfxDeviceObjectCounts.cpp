/*
 * Counts graphics objects by kind in two running totals, created and released, and derives the
 * live number as their difference. A snapshot copies the live numbers of all kinds into plain
 * values, which can then be compared, printed, or set against an earlier snapshot to show what
 * changed. The totals are relaxed atomics, so they order no other memory between threads.
 */
#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"

#include <cinttypes>

#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
// Indexed by the kind's value, so the entries of the .inc must stand in enumerator order.
constexpr const char* kKindNames[kGfxDeviceObjectKindCount] = {
#define MORIX_GFX_OBJECT_KIND(Name, Printed) Printed,
#include "Runtime/GfxDevice/Base/GfxDeviceObjectKinds.inc"
#undef MORIX_GFX_OBJECT_KIND
};

// Gives -1 for a value outside the enum's range; callers then ignore the note, count 0 or print
// "unknown".
int IndexOf(GfxDeviceObjectKind kind)
{
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kGfxDeviceObjectKindCount ? index : -1;
}
} // namespace

const char* GfxDeviceObjectKindName(GfxDeviceObjectKind kind)
{
    const int index = IndexOf(kind);
    return index < 0 ? "unknown" : kKindNames[index];
}

bool GfxDeviceObjectSnapshot::operator==(const GfxDeviceObjectSnapshot& other) const
{
    for (int i = 0; i < kGfxDeviceObjectKindCount; ++i)
        if (live[i] != other.live[i])
            return false;
    return true;
}

String GfxDeviceObjectSnapshot::Format() const
{
    String text;
    for (int i = 0; i < kGfxDeviceObjectKindCount; ++i)
    {
        if (i > 0)
            text += ", ";
        text += FormatString("%s %" PRId64, kKindNames[i], live[i]);
    }
    return text;
}

// Lists only kinds whose live number changed, so equal snapshots give an empty string; 3 before
// and 5 now prints "3 -> 5 (+2)".
String GfxDeviceObjectSnapshot::Difference(const GfxDeviceObjectSnapshot& before) const
{
    String text;
    for (int i = 0; i < kGfxDeviceObjectKindCount; ++i)
    {
        if (live[i] == before.live[i])
            continue;
        if (!text.empty())
            text += ", ";
        text += FormatString("%s %" PRId64 " -> %" PRId64 " (%+" PRId64 ")", kKindNames[i], before.live[i], live[i], live[i] - before.live[i]);
    }
    return text;
}

void GfxDeviceObjectCounts::NoteCreated(GfxDeviceObjectKind kind, int64_t count)
{
    const int index = IndexOf(kind);
    // Zero and negative counts are dropped, so a total never goes down through this call.
    if (index >= 0 && count > 0)
        m_Created[index].fetch_add(count, std::memory_order_relaxed);
}

void GfxDeviceObjectCounts::NoteReleased(GfxDeviceObjectKind kind, int64_t count)
{
    const int index = IndexOf(kind);
    if (index >= 0 && count > 0)
        m_Released[index].fetch_add(count, std::memory_order_relaxed);
}

int64_t GfxDeviceObjectCounts::Created(GfxDeviceObjectKind kind) const
{
    const int index = IndexOf(kind);
    return index < 0 ? 0 : m_Created[index].load(std::memory_order_relaxed);
}

int64_t GfxDeviceObjectCounts::Released(GfxDeviceObjectKind kind) const
{
    const int index = IndexOf(kind);
    return index < 0 ? 0 : m_Released[index].load(std::memory_order_relaxed);
}

// Two separate loads: an object created and released by another thread between them lowers the
// result by one, even to -1 from 0.
int64_t GfxDeviceObjectCounts::Live(GfxDeviceObjectKind kind) const { return Created(kind) - Released(kind); }

GfxDeviceObjectSnapshot GfxDeviceObjectCounts::Snapshot() const
{
    GfxDeviceObjectSnapshot snapshot;
    // Kinds are read one after another, so the snapshot is a single moment's state only while no
    // other thread is counting.
    for (int i = 0; i < kGfxDeviceObjectKindCount; ++i)
        snapshot.live[i] = Live(static_cast<GfxDeviceObjectKind>(i));
    return snapshot;
}
} // namespace morix
