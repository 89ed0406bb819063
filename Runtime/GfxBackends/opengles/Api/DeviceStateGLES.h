#pragma once
// DeviceStateGLES: the OpenGL device's state record. Render states are immutable objects kept
// in ordered sets here, so equal descriptions give one pointer for the device's life and "is
// it current" is a pointer comparison; applying a state compares it with the current one field
// by field and issues only the GL calls whose values differ. The record also holds the
// device-side texture-unit and sampler caches of the context binding routines.
//
// Threads: the thread that drives the device (it owns the GL context); no locks.

#include <cstdint>
#include <map>
#include <tuple>

#include "Foundation/Math/Color.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"

namespace morix
{
struct DepthStateGLES : DeviceDepthState
{
    uint16_t glFunction = 0;
    // GL function * 65536 + compare index * 256 + write flag.
    uint32_t Identity() const { return uint32_t(glFunction) * 65536u + uint32_t(sourceState.depthFunction) * 256u + sourceState.depthWrite; }
};
struct StencilStateGLES : DeviceStencilState
{
    GLStencilStateGL gl;
};
struct RasterStateGLES : DeviceRasterState
{
};
struct BlendStateGLES : DeviceBlendState
{
    GLBlendStateGL gl;
};

// One device-side texture unit: {texture, sampler state index, target}, {-1, -1, 0} unset.
struct TextureUnitEntryGLES
{
    GLuint texture = kGLDeletedName;
    int32_t samplerIndex = -1;
    GLenum target = 0;
};
constexpr int kTextureUnitEntryCount = 64;
constexpr int kSamplerObjectCount = 512;

// The description of a device-layer stencil state in the back end's form, field by field.
GLStencilDesc ToGLStencilDesc(const GfxStencilState& state);
GLBlendDesc ToGLBlendDesc(const GfxBlendState& state);

class DeviceStateGLES
{
public:
    DeviceStateGLES() = default;
    ~DeviceStateGLES();
    DeviceStateGLES(const DeviceStateGLES&) = delete;
    DeviceStateGLES& operator=(const DeviceStateGLES&) = delete;

    // Equal descriptions answer the same object.
    const DepthStateGLES* CreateDepthState(const GfxDepthState& description);
    const StencilStateGLES* CreateStencilState(const GfxStencilState& description);
    const RasterStateGLES* CreateRasterState(const GfxRasterState& description);
    const BlendStateGLES* CreateBlendState(const GfxBlendState& description);

    // Derived states: the same description with one field changed.
    const DepthStateGLES* WithDepthWrite(const DepthStateGLES* state, bool write);
    const StencilStateGLES* WithStencilWriteMask(const StencilStateGLES* state, uint8_t writeMask);
    // Every target's write mask set; the given object when nothing changes.
    const BlendStateGLES* WithColorWriteMask(const BlendStateGLES* state, uint8_t writeMask);
    const RasterStateGLES* WithDepthBias(const RasterStateGLES* state, float depthBias, float slopeBias);
    const RasterStateGLES* WithCullMode(const RasterStateGLES* state, GfxCullMode cullMode);

    // Make a state current, with only the GL calls whose values differ.
    void ApplyDepthState(const DepthStateGLES* state);
    void ApplyStencilState(const StencilStateGLES* state, int reference);
    void ApplyRasterState(const RasterStateGLES* state);
    void ApplyBlendState(const BlendStateGLES* state, int activeTargetCount);

    // Clears with colour, depth and stencil writes forced on; the derived states stay current.
    void ClearWithWriteStates(bool clearColor, bool clearDepth, bool clearStencil, const ColorRGBA& color, int stencilValue, float depthValue);

    // The default depth (no write, always) and blend (no colour writes, no blending) states.
    void CreateDefaultStates();
    void Release();

    GLApi* api = nullptr;
    bool bindingsStale = false;
    TextureUnitEntryGLES units[kTextureUnitEntryCount];
    int32_t activeUnit = -1;
    GLuint samplers[kSamplerObjectCount] = {};
    const DepthStateGLES* depth = nullptr;
    const StencilStateGLES* stencil = nullptr;
    const BlendStateGLES* blend = nullptr;
    const RasterStateGLES* raster = nullptr;
    const DepthStateGLES* defaultDepth = nullptr;
    const BlendStateGLES* defaultBlend = nullptr;
    int32_t stencilReference = -1;
    bool windingFlip = false;

private:
    using StencilKey = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t>;
    using RasterKey = std::tuple<int32_t, int32_t, uint32_t, uint8_t>;
    struct BlendKey
    {
        uint8_t bytes[kGfxMaxRenderTargets * 7 + 2];
        bool operator<(const BlendKey& other) const;
    };
    static BlendKey MakeBlendKey(const GfxBlendState& state);
    static RasterKey MakeRasterKey(const GfxRasterState& state);

    std::map<uint32_t, DepthStateGLES*> m_DepthStates;
    std::map<StencilKey, StencilStateGLES*> m_StencilStates;
    std::map<RasterKey, RasterStateGLES*> m_RasterStates;
    std::map<BlendKey, BlendStateGLES*> m_BlendStates;
};

// The state record of the live OpenGL device (null without one).
DeviceStateGLES* GetCurrentDeviceStateGLES();
void SetCurrentDeviceStateGLES(DeviceStateGLES* state);
} // namespace morix
