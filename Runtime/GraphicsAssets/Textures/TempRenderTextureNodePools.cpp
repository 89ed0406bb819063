/*
 * Creates and destroys the two block pools behind the temporary render-texture lists through
 * start-up and clean-up callbacks. Static initialisation only registers the callbacks; the pools
 * come into being when the callbacks run, through one create and one destroy helper that both work
 * on a slot. A slot's flag says that its callbacks are registered and its pointer says that its
 * pool exists, so a getter can return null while the flag is already set.
 */
#include "Runtime/GraphicsAssets/Textures/TempRenderTextureNodePools.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
struct TempTextureNodePoolSlot
{
    FixedBlockPool* pool;
    bool registered;
};
// Constant-initialised, so both slots hold their start values before the registration object below
// reads the flags during dynamic initialisation.
constinit TempTextureNodePoolSlot s_NodePool{nullptr, false};
constinit TempTextureNodePoolSlot s_ListPool{nullptr, false};

constexpr uint32_t kTempTextureBubbleSize = 32768;
constexpr uint32_t kTempTextureAlignment = 16;

void CreateTempTexturePool(TempTextureNodePoolSlot& slot, uint32_t blockSize)
{
    // A repeated call keeps the pool, and with it the blocks already handed out.
    if (slot.pool != nullptr)
        return;
    void* memory = MORIX_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(FixedBlockPool), kTempTextureAlignment);
    if (memory == nullptr)
        return;
    FixedBlockPool* pool = ::new (memory) FixedBlockPool();
    pool->Init(kMemPoolAlloc, "mempoolalloc", blockSize, kTempTextureBubbleSize, kTempTextureAlignment);
    slot.pool = pool;
    RegisterFixedBlockPool(pool);
}

void DestroyTempTexturePool(TempTextureNodePoolSlot& slot)
{
    FixedBlockPool* pool = slot.pool;
    if (pool == nullptr)
        return;
    // Cleared before the pool is torn down: a holder that compares its saved pointer with the
    // getter then sees that its blocks are gone and must not be freed one by one.
    slot.pool = nullptr;
    pool->ReleaseAll();
    pool->~FixedBlockPool();
    MORIX_FREE(kMemPoolAlloc, pool);
}

// The first module to get here registers both pools.
struct TempTextureNodePoolRegistration
{
    TempTextureNodePoolRegistration()
    {
        if (!s_NodePool.registered)
        {
            s_NodePool.registered = true;
            RegisterRuntimeInitializeAndCleanup::Register(&CreateTempTextureNodePool, &DestroyTempTextureNodePool,
                                                          kRuntimeInitializeOrderAfterDefault, nullptr);
        }
        if (!s_ListPool.registered)
        {
            s_ListPool.registered = true;
            RegisterRuntimeInitializeAndCleanup::Register(&CreateTempTextureListPool, &DestroyTempTextureListPool,
                                                          kRuntimeInitializeOrderAfterDefault, nullptr);
        }
    }
};
const TempTextureNodePoolRegistration s_TempTextureNodePoolRegistration;
} // namespace

FixedBlockPool* GetTempTextureNodePool() { return s_NodePool.pool; }
FixedBlockPool* GetTempTextureListPool() { return s_ListPool.pool; }
bool IsTempTextureNodePoolRegistered() { return s_NodePool.registered; }
bool IsTempTextureListPoolRegistered() { return s_ListPool.registered; }

void CreateTempTextureNodePool(void*) { CreateTempTexturePool(s_NodePool, kTempTextureNodeBlockSize); }
void DestroyTempTextureNodePool(void*) { DestroyTempTexturePool(s_NodePool); }
void CreateTempTextureListPool(void*) { CreateTempTexturePool(s_ListPool, kTempTextureListBlockSize); }
void DestroyTempTextureListPool(void*) { DestroyTempTexturePool(s_ListPool); }
} // namespace morix
