#pragma once
// A profiler sampler (the profiler's marker): what one timed sample measures, named, with a
// group, flags and a number unique in the process. Samplers come from two sources:
//
//   - static declarations, globals constructed before main with a literal name, pushed on the
//     front of one list (GetStaticSamplerList); their number is 0 until the sampler registry
//     registers them (ProfilerSamplerRegistry.h);
//   - run-time samplers, made by the registry from a name, which own a copy of it.
//
//     ProfilerSampler gFrameTimeSampler("FrameTime", 20);
//
// Threads: static declarations are made before main. The flags word is changed by several
// threads (one atomic read-modify-write per change); the number is written by the registry
// under its lock and read by any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
class ProfilerRecorder;

enum ProfilerSamplerFlags : uint16_t
{
    kProfilerSamplerNoFlags = 0,
    // Made at run time by name: the registry owns and frees it.
    kProfilerSamplerCreatedByName = 1 << 0,
    // Removed from the registry only when the removal is forced.
    kProfilerSamplerRemovedOnlyWhenForced = 1 << 7,
    // A recorder is attached and recording.
    kProfilerSamplerRecording = 1 << 14,
    // Switched off.
    kProfilerSamplerSwitchedOff = 1 << 15,
};

// The value types a sample's metadata may carry (the type byte of a metadata value).
enum ProfilerMetadataType : uint8_t
{
    kMetaInt32A = 2,
    kMetaInt32B = 3,
    kMetaInt64A = 4,
    kMetaInt64B = 5,
    kMetaFloat = 6,
    kMetaDouble = 7,
    kMetaString = 8,
    kMetaString16 = 9,
    kMetaBlob = 11,
};

// One described metadata value of a sampler's samples.
struct ProfilerMetadataDescriptor
{
    ProfilerMetadataDescriptor* next = nullptr;
    uint16_t type = 0;
    String name;
};

class ProfilerSampler
{
public:
    // A static declaration: the literal is referred to, not copied; pushed on the static list.
    ProfilerSampler(const char* staticName, uint16_t group, ProfilerSamplerFlags flags = kProfilerSamplerNoFlags);
    ~ProfilerSampler() = default;
    ProfilerSampler(const ProfilerSampler&) = delete;
    ProfilerSampler& operator=(const ProfilerSampler&) = delete;

    // A run-time sampler with its own copy of the name (label "Profiler"), not on the list.
    static ProfilerSampler* CreateNamed(const String& name, uint16_t group, ProfilerSamplerFlags flags, uint32_t id);
    static void DestroyNamed(ProfilerSampler* sampler);

    uint16_t GetFlags() const { return flags.load(std::memory_order_acquire); }
    bool HasFlags(uint16_t bits) const { return (GetFlags() & bits) == bits; }
    void SetFlagBits(uint16_t bits) { flags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearFlagBits(uint16_t bits) { flags.fetch_and(static_cast<uint16_t>(~bits), std::memory_order_acq_rel); }
    uint32_t GetId() const { return id.load(std::memory_order_acquire); }

    std::atomic<uint16_t> flags;
    uint16_t group;
    std::atomic<uint32_t> id;
    ProfilerRecorder* recorder = nullptr;
    String name;
    ProfilerMetadataDescriptor* metadata = nullptr;
    ProfilerSampler* nextStatic = nullptr;

private:
    struct NamedTag
    {
    };
    ProfilerSampler(NamedTag, const String& name, uint16_t group, ProfilerSamplerFlags flags, uint32_t id);
};

// The head of the static declarations' list (the last one constructed first); null when
// there is none.
ProfilerSampler* GetStaticSamplerList();
} // namespace morix
