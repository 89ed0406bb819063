#pragma once
// Grab passes: a pass that copies the current render target into a pooled temporary texture
// and publishes it as a texture property. A grab pass without a name uses "_GrabTexture" and
// grabs on every application into a fresh texture (the previous one goes back to the pool); a
// named one grabs once per camera render and later passes of that render reuse it. The
// textures of a camera's render go back to the pool when it finishes (ReleaseGrabPassTextures).
//
// The camera and the texture pool sit above this layer: their owners install GrabPassHooks.
// Without the hooks (or without a current camera) a grab does nothing.
//
// Threads: main thread only (the grab globals are process-wide).

#include <cstdint>
#include <map>

#include "Foundation/Math/Rect.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class RenderTexture;
class ShaderPass;
class ShaderPassContext;
class ShaderPropertyStore;
using GlobalShaderState = ShaderPassContext;

// The temporary texture a grab asks the pool for.
struct GrabTextureDesc
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    int32_t volumeDepth = 1;
    int32_t zero = 0;
    int32_t colorFormat = 0;
    int32_t depthBits = 0;
    int32_t dimension = 2;
    int32_t extra = 2;
    uint32_t flags = 0x86;
};

// What the camera's current target looks like.
struct GrabTargetInfo
{
    // An active render texture (else the back buffer, through the camera's pixel rectangle).
    bool renderTexture = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    int32_t dimension = 2;
    // The render texture's dynamic-scaling flag (0x400), or the camera's m_AllowDynamicResolution.
    bool dynamicallyScaled = false;
    // The camera's pixel rectangle rounded to integers (back buffer only).
    RectInt pixelRect;
    // The colour format the camera's effective HDR setting selects (back buffer only).
    int32_t cameraColorFormat = 0;
};

constexpr uint32_t kGrabTextureFlags = 0x86;
constexpr uint32_t kGrabTextureFlagsDynamicallyScaled = 0x486;

struct GrabPassHooks
{
    // The current camera, or null.
    void* (*GetCurrentCamera)() = nullptr;
    void (*DescribeTarget)(void* camera, GrabTargetInfo& info) = nullptr;
    RenderTexture* (*GetTemporary)(const GrabTextureDesc& desc) = nullptr;
    void (*ReleaseTemporary)(RenderTexture* texture) = nullptr;
    // Names the texture "GrabPass Temp", creates its surfaces, sets its vertical texel-size
    // orientation for an unflipped texture, copies rect of the current target into it when
    // grabNow, and sets bilinear filtering.
    void (*PrepareTexture)(RenderTexture* texture, const RectInt& rect, bool grabNow) = nullptr;
    // The texture's colour surface (its resolved surface when anti-aliased), or null.
    RenderSurfaceHandle (*GetColorSurface)(RenderTexture* texture) = nullptr;
    // The rectangle a render loop's grab copies: the camera's target rectangle rounded, or with
    // stereo through an XR device its target texture's full size (empty without one).
    void (*GetRenderLoopGrabRect)(void* camera, RectInt& rect) = nullptr;
};
void SetGrabPassHooks(const GrabPassHooks* hooks);
const GrabPassHooks* GetGrabPassHooks();

// The texture side of the hooks over the process-wide temporary render-texture pool, for the
// installer's record: a pooled texture of the descriptor (null without a pool or for an empty
// size), its return, its preparation and its colour surface.
RenderTexture* GetPooledGrabTexture(const GrabTextureDesc& desc);
void ReleasePooledGrabTexture(RenderTexture* texture);
void PreparePooledGrabTexture(RenderTexture* texture, const RectInt& rect, bool grabNow);
RenderSurfaceHandle GetGrabTextureColorSurface(RenderTexture* texture);

// The grab texture of the name for the camera (see above); found tells that a named texture
// of this render was reused.
RenderTexture* GetGrabPassTexture(void* camera, int32_t name, bool shared, bool grabNow, bool& found);
// Name -1 means "_GrabTexture", shared. Sets the texture on the state's store with scale (1, 1)
// and offset (0, 0).
void GrabPassOnCurrentCamera(int32_t name, GlobalShaderState& state);
// The grabs a render loop queued: per grab name, the texture property to publish, the surface
// to grab into, the rectangle and whether it was grabbed (or reused) already.
class RenderLoopGrabTextures
{
public:
    enum GrabBits : uint32_t
    {
        kGrabShared = 1,
        kGrabDone = 2,
    };
    struct Record
    {
        ShaderPropertyStore* properties = nullptr;
        RenderSurfaceHandle surface = nullptr;
        GrabTextureDesc desc{256, 256, 1, 1, 0, 0, 0, 2, 2, 130};
        RectInt rect;
        uint32_t bits = 0;
    };
    using RecordMap = std::map<int32_t, Record, std::less<int32_t>, LabelledAllocator<std::pair<const int32_t, Record>, kMemShader>>;

    RenderLoopGrabTextures() = default;
    ~RenderLoopGrabTextures() { Clear(); }
    RenderLoopGrabTextures(const RenderLoopGrabTextures&) = delete;
    RenderLoopGrabTextures& operator=(const RenderLoopGrabTextures&) = delete;

    void Init(MemoryLabel label) { m_Label = label; }
    // 1 when the pass's grab is set up (or was), 0 when no texture or surface could be had. The
    // texture property goes to state's store as well.
    int Prepare(const ShaderPass& pass, void* camera, GlobalShaderState& state);
    void Clear();
    const Record* Find(int32_t name) const;
    Record* Find(int32_t name);

private:
    MemoryLabel m_Label = kMemShader;
    RecordMap m_Records;
};

// A prepared grab at its pass's application: a shared record grabs every time, a named one at
// its first application only (never when its texture was reused); then the property is set.
void ApplyPreparedGrabPass(int32_t name, GlobalShaderState& state, RenderLoopGrabTextures& grabs);

// A camera finished rendering: every grab texture back to the pool.
void ReleaseGrabPassTextures();
// Engine shutdown: forgets the textures without releasing them.
void ResetGrabPassTextures();
} // namespace morix
