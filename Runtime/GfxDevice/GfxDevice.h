#pragma once
// What the window layer needs of the graphics device, in the device's own names: the
// abstract GfxDevice with the operations the screen manager, the OpenGL contexts and the
// displays call, the process's device slots (main device, back-end device, owner thread,
// the calling thread's device), the graphics capabilities they read and the device choice
// the command line forces. The back ends (null, OpenGL, Vulkan) derive from GfxDevice; until
// one exists HasMainGfxDevice is false and the window layer skips every device step.
//
// Threads: the slots are written during start-up and shutdown and by the ownership hand-over
// of the render thread; any thread reads them. CurrentGfxDevice is per thread.

#include <cstdint>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Formats/TextureFormat.h"

namespace morix
{
class GLContext;
struct ScalableBufferFrame;

enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreadedClient = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeLegacyJobs = 3,
    kGfxThreadingModeNativeJobs = 4,
};

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

enum SurfaceCreateFlags : uint32_t
{
    kSurfaceCreateNone = 0,
    kSurfaceCreateSRGB = 1,
};

// A device's render surface; the window layer only passes it back.
struct RenderSurfaceBase;
using RenderSurfaceHandle = RenderSurfaceBase*;
using TextureID = uint32_t;

// A GPU time stamp the profiler reads back frames later. Devices make them; the ones of this
// build have none.
class GfxTimerQuery
{
public:
    virtual ~GfxTimerQuery() = default;
    virtual void Issue() = 0;
    // Nanoseconds since the previous query of the frame; ~0 (not ready) or ~0 - 1 (disjoint)
    // when there is no result.
    virtual uint64_t GetElapsedNanoseconds(int32_t readMode) = 0;
};

// When the device shows a finished frame: at the start of the next frame (the OpenGL devices)
// or at the end of the frame itself (the Vulkan device). Other values present at neither point.
enum GfxPresentMode : int32_t
{
    kGfxPresentAtNextFrameStart = 0,
    kGfxPresentAtFrameEnd = 1,
};

// The device's counts of the work between two presents.
struct GfxDeviceStats
{
    int32_t drawCalls = 0;
    int32_t batches = 0;
    int32_t setPassCalls = 0;
    int64_t triangles = 0;
    int64_t vertices = 0;
};

// The asynchronous upload's settings for the coming frame.
struct GfxAsyncUploadSettings
{
    int32_t timeSliceMilliseconds = 2;
    int32_t bufferSizeMegabytes = 4;
    int32_t persistentBuffer = 0;
};

class GfxDevice
{
public:
    explicit GfxDevice(GfxDeviceRenderer renderer) : m_Renderer(renderer) {}
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }

    // The calling thread takes the real device (the render thread lets go) and gives it back.
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    virtual void Clear(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil) = 0;
    virtual RenderSurfaceHandle CreateRenderColorSurface(int width, int height, int samples, SurfaceCreateFlags flags) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(int width, int height, int samples, SurfaceCreateFlags flags) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceHandle surface) = 0;
    virtual RenderSurfaceHandle GetBackBufferColorSurface() = 0;
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() = 0;
    // The surfaces the back buffer resolves to.
    virtual void SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) = 0;
    virtual void SetBackBufferSize(int width, int height) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    // The device's state object for a description; never null.
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    // Waits until every issued command is done.
    virtual void FinishRendering() {}
    // Another window's OpenGL context becomes the one rendering goes to.
    virtual void SetActiveContext(GLContext* context) { (void)context; }
    // Opens an extra display's output; whether it is active.
    virtual bool ActivateDisplayOutput(int displayIndex)
    {
        (void)displayIndex;
        return false;
    }
    // GPU timer queries: null when the device has none; a query is deleted by the device that
    // made it.
    virtual GfxTimerQuery* CreateTimerQuery() { return nullptr; }
    virtual void DeleteTimerQuery(GfxTimerQuery* query) { (void)query; }
    virtual void BeginTimerQueries() {}
    virtual void EndTimerQueries() {}

    // ---- Frames and presents, as the player's frame render step drives them.

    // Whether the device can render; a lost device answers false until HandleInvalidState
    // restored it (true when it did).
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    virtual GfxPresentMode GetPresentMode() const { return kGfxPresentAtNextFrameStart; }
    virtual void PrepareForPresent(int argument) { (void)argument; }
    // blitArgument: the screen blit's pass handle, -1 for none.
    virtual void PresentFrame(int blitArgument) { (void)blitArgument; }
    virtual bool GetSRGBWrite() { return m_SRGBWrite; }
    virtual void SetSRGBWrite(bool enabled) { m_SRGBWrite = enabled; }
    // The display whose output the following drawing goes to.
    virtual void SetActiveDisplayOutput(int displayIndex) { m_ActiveDisplayOutput = displayIndex; }
    int GetActiveDisplayOutput() const { return m_ActiveDisplayOutput; }
    // 0 or 1: the stereo buffer drawn into.
    void SetStereoTarget(int eye) { m_StereoTarget = eye; }
    int GetStereoTarget() const { return m_StereoTarget; }
    virtual void ReleaseFrameTransientBuffers() {}
    // Whether the render step ends the device's frame work (otherwise the device's own frame
    // position does), the wait for its jobs in the native graphics-jobs mode, and the frame
    // number of the dynamic geometry handed to it.
    virtual bool EndsFrameWorkDuringRendering() const { return false; }
    virtual void WaitForDeviceJobs() {}
    virtual void SetFrameIndex(uint32_t frameIndex) { m_FrameIndex = frameIndex; }
    uint32_t GetFrameIndex() const { return m_FrameIndex; }
    virtual void AsyncUploadSettings(int timeSliceMilliseconds, int bufferSizeMegabytes, int persistentBuffer)
    {
        m_AsyncUpload = {timeSliceMilliseconds, bufferSizeMegabytes, persistentBuffer};
    }
    const GfxAsyncUploadSettings& GetAsyncUploadSettings() const { return m_AsyncUpload; }
    void ResetFrameStats() { m_FrameStats = GfxDeviceStats(); }
    GfxDeviceStats& GetFrameStats() { return m_FrameStats; }
    // The device's native handle as plug-ins receive it; null for devices without one.
    virtual void* GetNativeDevicePointer() { return nullptr; }
    // Cached render state is forgotten, for code that drove the API directly (plug-ins).
    virtual void InvalidateState() {}
    // Dynamic resolution (ScalableBufferManager.h): the latest scale state, and a scalable
    // surface to follow the factors. No device of this build scales, so both do nothing.
    virtual void SetScalableBufferFrame(const ScalableBufferFrame* frame) { (void)frame; }
    virtual void ResizeScalableSurface(RenderSurfaceHandle surface, float widthScale, float heightScale)
    {
        (void)surface;
        (void)widthScale;
        (void)heightScale;
    }

private:
    GfxDeviceRenderer m_Renderer;
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
    int32_t m_ActiveDisplayOutput = 0;
    int32_t m_StereoTarget = 0;
    uint32_t m_FrameIndex = 0;
    GfxAsyncUploadSettings m_AsyncUpload;
    GfxDeviceStats m_FrameStats;
};

// ---- The device slots.

// The main device, bound to the calling thread; null clears it.
void SetMainGfxDevice(GfxDevice* device);
bool HasMainGfxDevice();
GfxDevice* GetMainGfxDevice();
// The calling thread's device: the main device on the thread that set it, null elsewhere.
GfxDevice* CurrentGfxDevice();
// The real device the render thread drives (the main device itself without a render thread).
void SetBackendGfxDevice(GfxDevice* device);
GfxDevice* BackendGfxDevice();
void SetBackendGfxDeviceOwnerThread(ThreadId thread);
bool IsBackendGfxDeviceOwnerThread();
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();

// Takes the device's thread ownership for its life when a main device exists and the calling
// thread does not own the back-end device.
class GfxDeviceOwnershipScope
{
public:
    GfxDeviceOwnershipScope();
    ~GfxDeviceOwnershipScope();
    GfxDeviceOwnershipScope(const GfxDeviceOwnershipScope&) = delete;
    GfxDeviceOwnershipScope& operator=(const GfxDeviceOwnershipScope&) = delete;

private:
    GfxDevice* m_Device;
};

// ---- Capabilities and the device choice.

constexpr int kRenderTextureFormatCount = 28;

// What the device can do. The device fills it when it is created; until then every fact is
// zero (false) but the vertical-sync cap.
struct GraphicsCapabilities
{
    // The largest vertical-sync count; requested counts are capped by it.
    int maxVSyncCount = 4;
    // The driver's renderer (the device name), vendor and version texts; empty until a device
    // fills them.
    String rendererString{kMemGfxDevice};
    String vendorString{kMemGfxDevice};
    String versionString{kMemGfxDevice};
    String driverVersionString{kMemGfxDevice};
    // Whether the present goes through the screen manager's blit of the back buffer.
    bool mustBlitBackBufferToScreen = false;
    // Whether the device's timer queries can be used.
    bool hasTimerQuery = false;
    int rendererID = 0;
    int vendorID = 0;
    int videoMemoryMB = 0;
    // The shader level the feature bits give (30, 35, 45, 46, 50 ...).
    int shaderLevel = 0;
    int npotSupport = 0;
    int maxTextureSize = 0;
    int maxCubeMapSize = 0;
    int maxRenderTextureSize = 0;
    int maxRenderTargets = 0;
    uint32_t copyTextureSupport = 0;
    int imageEffects = 0;
    int sparseTextures = 0;
    bool textureOriginIsBottom = false;
    bool usesReversedZ = false;
    bool hasRenderToCubemap = false;
    bool has3DTextures = false;
    bool has3DRenderTextures = false;
    bool hasMultisampledTextures = false;
    bool hasMirrorOnceWrap = false;
    bool hasAsyncCompute = false;
    bool hasGPUFence = false;
    bool hasRawShadowDepthSampling = false;
    bool hasShadows = false;
    // The render loops' motion vectors on this device.
    bool hasMotionVectors = false;
    // Bit 10 2D array textures, 11 instancing, 13 cube-map arrays, 14 compute shaders.
    uint32_t featureBits = 0;
    bool renderTextureFormats[kRenderTextureFormatCount] = {};
    bool renderTextureFormatBlending[kRenderTextureFormatCount] = {};
    // Indexed by TextureFormat (kTextureFormatCount entries, index 0 unused).
    bool textureFormats[kTextureFormatCount] = {};
};
enum GraphicsFeatureBit : uint32_t
{
    kGraphicsFeature2DArrayTextures = 1u << 10,
    kGraphicsFeatureInstancing = 1u << 11,
    kGraphicsFeatureCubemapArrays = 1u << 13,
    kGraphicsFeatureComputeShaders = 1u << 14,
};
GraphicsCapabilities& GraphicsCapabilitiesInstance();
// Whether the renderer can draw motion vectors on the current device.
bool SupportsMotionVectors();

// The renderer the device choice settled on; None before it.
void SetChosenRendererKind(GfxDeviceRenderer renderer);
GfxDeviceRenderer GetChosenRendererKind();

// The graphics options of the command line: "force-gfx-direct", "force-gfx-st",
// "force-gfx-mt", "force-gfx-jobs" (the threading request), "force-glcore32" ...
// "force-glcore45", "force-glcore", "force-opengl" (OpenGL core at a level) and
// "force-vulkan".
void ParseGfxDeviceOptions();
enum GfxThreadingRequest : int32_t
{
    kGfxThreadingRequestDirect = 0,
    kGfxThreadingRequestNonThreadedClient = 1,
    kGfxThreadingRequestThreaded = 2,
    kGfxThreadingRequestLegacyJobs = 3,
    kGfxThreadingRequestNativeJobs = 4,
    kGfxThreadingRequestJobsFromSettings = 5,
    kGfxThreadingRequestAutomatic = 6,
};
GfxThreadingRequest GetGfxThreadingRequest();
// None when no renderer is forced.
GfxDeviceRenderer GetForcedGfxRenderer();
// The player's entry forces the null device under "nographics", after the options.
void SetForcedGfxRenderer(GfxDeviceRenderer renderer);
// The OpenGL core level the options force (5 for 3.2 ... 12 for 4.5); 0 when none.
int GetForcedContextLevel();
} // namespace morix
