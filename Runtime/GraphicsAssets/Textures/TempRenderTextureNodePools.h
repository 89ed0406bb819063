#pragma once
// The two block pools behind the temporary render-texture pool's bookkeeping: one with blocks
// for the nodes of its used set (88 bytes) and one for the nodes of its free list (72 bytes).
// Both are named "mempoolalloc", allocate under "PoolAlloc" in 32 KB bubbles with 16-byte
// alignment, and live from start-up (order 1) to clean-up. Each is registered for start-up by
// the first module whose static initialiser finds its flag clear; further modules that use the
// temporary pool find it set and add nothing. The used set of this build is a sorted array,
// so only the free-list pool hands out blocks; the other is there for the module that shares it.
//
// Threads: created and destroyed on the main thread; the temporary pool uses them from the
// main thread only.

#include "Foundation/Memory/FixedBlockPool.h"

namespace morix
{
constexpr uint32_t kTempTextureNodeBlockSize = 88;
constexpr uint32_t kTempTextureListBlockSize = 72;

// Null outside start-up and clean-up.
FixedBlockPool* GetTempTextureNodePool();
FixedBlockPool* GetTempTextureListPool();
bool IsTempTextureNodePoolRegistered();
bool IsTempTextureListPoolRegistered();

// The start-up and clean-up callbacks (the user data is unused).
void CreateTempTextureNodePool(void* userData);
void DestroyTempTextureNodePool(void* userData);
void CreateTempTextureListPool(void* userData);
void DestroyTempTextureListPool(void* userData);
} // namespace morix
