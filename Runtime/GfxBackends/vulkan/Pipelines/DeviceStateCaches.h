#pragma once
// The Vulkan device's render-state objects, interned: one cache per kind (blend, depth,
// stencil, raster) maps a description's bytes to the one state object made from it, so equal
// descriptions always give the same pointer and callers compare states by address. An object
// lives until the caches are destroyed (with the main device) and never moves.
//
// The keys are the descriptions rebuilt field by field in zeroed records (Make*StateDesc), so
// that two equal states are equal bytes whatever padding the caller's structs held; they are
// hashed (XXH32) and compared byte for byte. A cache's lookups of existing states share its
// reader-writer lock; creation and growth take it alone.
//
// Threads: FindOrCreate from any thread (the render thread and graphics-job workers); Create
// and Destroy while nothing else uses the caches.

#include <cstddef>
#include <cstdint>

#include "Foundation/Threads/ReadWriteLock.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"

namespace morix
{
// The keys: no padding a compiler may leave unset.
struct BlendStateDesc
{
    uint8_t renderTargets[kGfxMaxRenderTargets][7];
    uint8_t separateRenderTargetBlend;
    uint8_t alphaToMask;
};
struct DepthStateDesc
{
    uint8_t depthWrite;
    uint8_t depthFunction;
};
struct StencilStateDesc
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t front[4];
    uint8_t back[4];
};
struct RasterStateDesc
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t unused[3];
};

BlendStateDesc MakeBlendStateDesc(const GfxBlendState& state);
DepthStateDesc MakeDepthStateDesc(const GfxDepthState& state);
StencilStateDesc MakeStencilStateDesc(const GfxStencilState& state);
RasterStateDesc MakeRasterStateDesc(const GfxRasterState& state);

template<class Key, class Object>
class StateCache
{
public:
    // Makes the object of a key (allocated under kMemGfxDevice, freed by Destroy).
    using CreateFunction = Object* (*)(const Key& key);

    StateCache() = default;
    StateCache(const StateCache&) = delete;
    StateCache& operator=(const StateCache&) = delete;

    // 32 empty buckets.
    void Create();
    // Frees every object and the map.
    void Destroy();
    const Object* FindOrCreate(const Key& key, CreateFunction create);

    size_t GetBucketCount();
    size_t GetSize();

private:
    struct Map;
    void FreeObjects();

    Map* m_Map = nullptr;
    ReaderWriterLock m_Lock;
};

// The device layer's state objects, copies of the (normalised) descriptions.
using BlendStateCache = StateCache<BlendStateDesc, DeviceBlendState>;
using DepthStateCache = StateCache<DepthStateDesc, DeviceDepthState>;
using StencilStateCache = StateCache<StencilStateDesc, DeviceStencilState>;
using RasterStateCache = StateCache<RasterStateDesc, DeviceRasterState>;

DeviceBlendState* CreateBlendStateObject(const BlendStateDesc& key);
DeviceDepthState* CreateDepthStateObject(const DepthStateDesc& key);
DeviceStencilState* CreateStencilStateObject(const StencilStateDesc& key);
DeviceRasterState* CreateRasterStateObject(const RasterStateDesc& key);

struct DeviceStateCaches
{
    BlendStateCache blend;
    DepthStateCache depth;
    StencilStateCache stencil;
    RasterStateCache raster;

    void Create();
    // In the order blend, depth, stencil, raster, one lock at a time.
    void Destroy();

    // The device's state-creation operations.
    const DeviceBlendState* FindOrCreate(const GfxBlendState& state);
    const DeviceDepthState* FindOrCreate(const GfxDepthState& state);
    const DeviceStencilState* FindOrCreate(const GfxStencilState& state);
    const DeviceRasterState* FindOrCreate(const GfxRasterState& state);
};

extern template class StateCache<BlendStateDesc, DeviceBlendState>;
extern template class StateCache<DepthStateDesc, DeviceDepthState>;
extern template class StateCache<StencilStateDesc, DeviceStencilState>;
extern template class StateCache<RasterStateDesc, DeviceRasterState>;
} // namespace morix
