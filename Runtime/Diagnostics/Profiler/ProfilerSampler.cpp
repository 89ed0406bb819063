/*
 * Builds samplers in two ways. A static declaration borrows its literal and links itself into a
 * list that uses a field of the sampler as its link, so it allocates no list node. A named sampler
 * is constructed in aligned profiler memory and must be ended by the matching destroy call, which
 * also frees its metadata chain.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerSampler.h"

#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Constant-initialised: declarations in other libraries may push before this file's
// initialisers run.
constinit ProfilerSampler* s_StaticSamplers = nullptr;
} // namespace

ProfilerSampler::ProfilerSampler(const char* staticName, uint16_t group, ProfilerSamplerFlags flags)
    : flags(flags)
    , group(group)
    , id(0)
    , name(String::Borrow(staticName, std::strlen(staticName), kMemProfiler))
{
    // The old head is saved before it is replaced: declaring A, then B leaves B -> A -> null.
    nextStatic = s_StaticSamplers;
    s_StaticSamplers = this;
}

ProfilerSampler::ProfilerSampler(NamedTag, const String& givenName, uint16_t group, ProfilerSamplerFlags flags, uint32_t id)
    : flags(flags)
    , group(group)
    , id(id)
    , name(givenName.c_str(), givenName.length(), kMemProfiler)
{
}

ProfilerSampler* ProfilerSampler::CreateNamed(const String& name, uint16_t group, ProfilerSamplerFlags flags, uint32_t id)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemProfiler, sizeof(ProfilerSampler), alignof(ProfilerSampler));
    if (memory == nullptr)
        return nullptr;
    // The added flag tells the registry which samplers it may free.
    return new (memory) ProfilerSampler(NamedTag{}, name, group, static_cast<ProfilerSamplerFlags>(flags | kProfilerSamplerCreatedByName), id);
}

void ProfilerSampler::DestroyNamed(ProfilerSampler* sampler)
{
    if (sampler == nullptr)
        return;
    for (ProfilerMetadataDescriptor* descriptor = sampler->metadata; descriptor != nullptr;)
    {
        // The link is read first, because the delete frees the node holding it.
        ProfilerMetadataDescriptor* next = descriptor->next;
        MORIX_DELETE(descriptor, kMemProfiler);
        descriptor = next;
    }
    sampler->~ProfilerSampler();
    MORIX_FREE(kMemProfiler, sampler);
}

ProfilerSampler* GetStaticSamplerList() { return s_StaticSamplers; }
} // namespace morix
