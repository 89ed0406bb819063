/*
 * Takes and gives back one geometry job's temporary blocks; Allocate starts with Release and also
 * ends with it when a block is missing, so the record holds either everything asked for or
 * nothing.
 */
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr size_t kScratchAlignment = 16;

template<class T>
T* TakeBlock(size_t count)
{
    return static_cast<T*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(T), kScratchAlignment));
}
} // namespace

bool ParticleRenderScratch::Allocate(size_t particleCount, bool animated, bool sorted)
{
    Release();
    if (particleCount == 0)
        return true;
    // 5 particles give (5 + 3) & ~3 = 8 entries, so a last group of four has room in every block.
    capacity = (particleCount + 3) & ~size_t(3);
    colors = TakeBlock<ColorRGBA32>(capacity);
    animationValues = animated ? TakeBlock<float>(capacity) : nullptr;
    sortEntries = sorted ? TakeBlock<ParticleSortEntry>(capacity) : nullptr;
    if (colors == nullptr || (animated && animationValues == nullptr) || (sorted && sortEntries == nullptr))
    {
        Release();
        return false;
    }
    return true;
}

void ParticleRenderScratch::Release()
{
    for (void* block : {static_cast<void*>(colors), static_cast<void*>(animationValues), static_cast<void*>(sortEntries)})
        if (block != nullptr)
            MORIX_FREE(kMemTempJobAlloc, block);
    colors = nullptr;
    animationValues = nullptr;
    sortEntries = nullptr;
    capacity = 0;
    sortedCount = 0;
}
} // namespace morix
