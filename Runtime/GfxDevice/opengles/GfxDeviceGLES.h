#pragma once
// GfxDeviceGLES: the OpenGL device of kinds 8 (ES 2), 11 (ES 3) and 17 (core), created through
// the device layer's creator table. Init makes (or finds) the window layer's master context,
// loads the GLApi and the capabilities, makes the context set current and forces a known GL
// state; the destructor tears down in the reverse order, the GLApi and the base device last.
//
// Render states, viewport and scissor, render-target switching, clears and the back-buffer
// read-back are this device's own. The operations of buffers, programs, textures, draws and
// compute keep the null device's answers until their back-end parts exist.
//
// Threads: one thread at a time drives it, the one whose GL context is current (the main
// thread for a direct device). It publishes the current GLApi and state record for routines
// not handed the device, so one OpenGL device lives at a time.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ContextSetGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/DisplayPresenterArray.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"

namespace morix
{
class GLContext;

// The operations the stereo code drives the device through while it renders both eyes.
class StereoDeviceCallbacks
{
public:
    virtual void SetViewportNoCache(const RectInt& rect) = 0;
    virtual void SetScissorFlag() = 0;
    virtual void SetScissorNoCache(const RectInt& rect) = 0;
    virtual void FlushConstantBuffers() = 0;
    virtual void StereoReservedA() {}
    virtual void StereoReservedB() {}
    virtual void StereoReservedC() {}
    virtual void StereoReservedD() {}
    virtual void DrawSubMeshes() = 0;

protected:
    ~StereoDeviceCallbacks() = default;
};

// The native plug-ins' device events (initialise 0, shut down 1), which the scripting runtime
// above this layer delivers; the player installs the record and removes it (null: no plug-ins).
struct GfxDeviceGLESPluginHooks
{
    void (*SendGraphicsDeviceEvent)(void* device, GfxDeviceRenderer renderer, int32_t event) = nullptr;
};
void SetGfxDeviceGLESPluginHooks(const GfxDeviceGLESPluginHooks* hooks);
const GfxDeviceGLESPluginHooks* GetGfxDeviceGLESPluginHooks();

// The requested level of a device kind: 8 gives 1, 11 gives 4, 17 gives 12, others 0.
int GetRequestedLevelForKind(GfxDeviceRenderer kind);
// " <OpenGL ES 3.0>" ...; the "(no extensions)" names when clamped.
const char* GetRendererNameForLevel(int level, bool clamped);
// Level 1 gives 8, 2-4 give 11, 5-12 give 17; any other level keeps the kind given.
GfxDeviceRenderer GetRendererKindForLevel(int level, GfxDeviceRenderer otherwise);

class GfxDeviceGLES : public NullGfxDevice, public FramebufferDeviceServices, public StereoDeviceCallbacks
{
public:
    explicit GfxDeviceGLES(GfxDeviceRenderer kind);
    ~GfxDeviceGLES() override;

    // Creates the master context and everything on it; false, with nothing made, without one.
    virtual bool Init(int level);

    // ---- State, frame and context.
    void InvalidateState() override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    int GetFeatureLevel() override;
    void Clear(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() override { return false; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(int blitArgument) override;
    void Flush() override;
    void FinishRendering() override;
    bool IsValidState() override;
    void SetActiveContext(GLContext* context) override;
    bool IsThreaded() override { return false; }
    void SetActiveDisplay(int displayIndex) override;
    int GetDefaultRTFormat() override;
    int GetDefaultHDRRTFormat() override;
    bool CaptureScreenshot(const RectInt& rect, uint8_t* rgba32) override;

    // ---- Render states, viewport and render targets.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int reference) override;
    void SetSRGBWrite(bool enabled) override;
    bool GetSRGBWrite() override;
    void SetInvertCulling(bool invert) override;
    void SetForcedCullMode(int cullMode) override;
    void SetOddNegativeScale(bool flip) override { SetWindingFlip(flip); }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_Scissor; }
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void DiscardContents(RenderSurfaceHandle surface) override;
    void SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;

    // ---- Render surfaces: texture storage for surfaces with a texture id, renderbuffers for the
    // rest (SurfaceStorage).
    size_t GetRenderSurfaceRecordSize() override { return sizeof(SurfaceGLES); }
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, uint32_t flags) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID texture) override;

    // ---- Textures (GfxDeviceGLESTextures.cpp): records in the texture id map, made by the first
    // operation that names an id; uploads fall back to a format the device samples.
    void SetTextures(ShaderStage stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override;
    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region) override;
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture3D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                            int destinationMip) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int size, int stride) override;
    void SetTextureName(TextureID texture, const char* name) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // The upload of any dimension (2 to 6): width, height and depth as the target takes them.
    void UploadTextureForDimension(TextureID texture, const GfxTextureUpload& upload, int dimension);
    void GenerateMips(TextureID texture);
    // Both records with GL names and the same block size; else the error and false.
    static bool CheckCopyTextureFormats(const TextureGLES* source, const TextureGLES* destination);
    // Deletes every texture the map still holds (device shutdown, context current).
    void ReleaseAllTextures();

    // ---- Resolves, copies from the target and read-back (GfxDeviceGLESTextures.cpp).
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    bool ReadbackImage(GfxImageTarget& image, int left, int bottom, int width, int height, int destinationX, int destinationY) override;
    void GrabIntoRenderSurface(RenderSurfaceHandle surface, const RectInt& rect) override;

    // ---- The device's own operations.
    void OnContextActivated(GLContext* context);
    void SetWindingFlip(bool flip);
    void ActivateMasterContext();
    bool IsContextCurrent() const;
    bool HasMasterContext() const;
    void AfterContextSwitch();
    void DiscardActiveDepth();
    void RecreateResources();
    bool OpenDisplayOutput(int index);
    bool ActivateDisplay(int index);
    void SetStereoDrawBuffer(bool rightEye);
    int GetContextLevel() const;
    // Binds the back buffer for reading and reads RGBA8 rows into the buffer (width * height * 4
    // bytes); false for a non-positive or overflowing size.
    bool ReadBackBufferPixels(int x, int y, int width, int height, uint8_t* buffer);

    GLApi& GetGLApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_State; }
    ContextSetGLES* GetContextSet() { return m_Contexts; }
    FramebufferManagerGLES* GetFramebufferManager() const { return m_Contexts != nullptr ? m_Contexts->CurrentFramebufferManager() : nullptr; }
    DisplayPresenterArray& GetPresenters() { return m_Presenters; }
    int GetLevel() const { return m_Level; }

    // ---- FramebufferDeviceServices.
    void ProcessMipQueue() override;
    void QueueMipGeneration(SurfaceGLES* surface) override;
    void RemoveFromMipQueue(SurfaceGLES* surface) override;
    void ClearWithWriteStates(bool color, bool depth, bool stencil, const ColorRGBA& value, int stencilValue, float depthValue) override;
    bool GetScreenSize(int& width, int& height) override;
    GfxDeviceGLES* GetResolveDevice() override { return this; }
    SurfaceGLES* CreateTemporaryColorSurface(int width, int height, int graphicsFormat) override;
    void DestroyTemporarySurface(SurfaceGLES* surface) override;

    // ---- StereoDeviceCallbacks.
    void SetViewportNoCache(const RectInt& rect) override;
    void SetScissorFlag() override;
    void SetScissorNoCache(const RectInt& rect) override;
    void FlushConstantBuffers() override {}
    void DrawSubMeshes() override {}

private:
    void SendFrontFace();

    GLApi m_Api;
    DeviceStateGLES m_State;
    ContextSetGLES* m_Contexts = nullptr;
    DisplayPresenterArray m_Presenters;
    dynamic_array<SurfaceGLES*> m_MipQueue;
    bool m_HasMaster = false;
    int m_Level = 0;
    bool m_ScissorEnabled = false;
    RectInt m_Viewport{0, 0, 0, 0};
    RectInt m_Scissor{0, 0, 0, 0};
    bool m_WindingFlip = false;
    bool m_SRGBWriteRequested = false;
    bool m_SRGBWriteApplied = false;
    SurfaceGLES* m_BackBufferColor = nullptr;
    SurfaceGLES* m_BackBufferDepth = nullptr;
};

// The factory entry of kinds 8, 11 and 17: null when Init fails.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer kind);
} // namespace morix
