#pragma once
// The render-surface record every device hands out for a colour or depth target. A device may
// allocate a larger record (GetRenderSurfaceRecordSize) that begins with this one.
//
// Threads: the thread that drives the device that made it.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
struct RenderSurfaceBase
{
    TextureID textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t volumeDepth = 0;
    int32_t samples = 1;
    uint32_t flags = 0;
    int32_t dimension = kTexDim2D;
    uint8_t loadAction = 0;
    uint8_t storeAction = 0;
    uint8_t colorSurface = 1;
    uint8_t backBuffer = 0;
};
static_assert(sizeof(RenderSurfaceBase) == 32, "a render-surface record is 32 bytes");

// Behind a threaded client the render thread sets kSurfaceCreateFailed in the client's record
// when the back end refuses the surface, while the main thread goes on reading the record's
// flags: that word is read and the bit set atomically wherever a client record can be met.
inline uint32_t LoadSurfaceFlags(const RenderSurfaceBase& surface) { return __atomic_load_n(&surface.flags, __ATOMIC_ACQUIRE); }
inline void MarkSurfaceCreateFailed(RenderSurfaceBase& surface) { __atomic_fetch_or(&surface.flags, uint32_t(kSurfaceCreateFailed), __ATOMIC_RELEASE); }

constexpr int kMaxColorRenderTargets = 8;

// RenderTargetsDesc::flags.
enum RenderTargetsFlags : uint32_t
{
    kRenderTargetsNone = 0,
    // Bind again even when the setup equals the targets already bound.
    kRenderTargetsForceRebind = 0x10,
    // Set by the render-pass emulation for a sub-pass whose flag is set.
    kRenderTargetsSubPassFlag = 0x40,
};

// The targets a SetRenderTargets call makes active: colour surfaces below the count, the
// depth surface, the mip level, cube face (-1 none) and depth slice drawn into, and the load
// and store actions of each target.
struct RenderTargetsDesc
{
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    int32_t colorCount = 1;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadActions[kMaxColorRenderTargets] = {};
    uint8_t colorStoreActions[kMaxColorRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};
} // namespace morix
