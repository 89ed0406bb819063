/*
 * Implements a graphics device that accepts the renderer's calls without drawing. Most operations
 * are generated from a shared operation list and return a neutral value; the hand-written ones
 * cover what callers may still depend on: non-null state, program and buffer objects, the bound
 * render targets, the inside-frame flag and the object counts. Creation and deletion calls work in
 * pairs, so counts and registrations stay balanced although no GPU resource exists.
 * CreateNullGfxDevice fills the global capabilities first and then constructs the device.
 */
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"

#include <algorithm>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"

namespace morix
{
namespace
{
// What the null device answers for every state description: the default states, made at load.
const DeviceBlendState s_NullBlendState = {};
const DeviceDepthState s_NullDepthState = {};
const DeviceStencilState s_NullStencilState = {};
const DeviceRasterState s_NullRasterState = {};

constexpr const char kNullVersion[] = "NULL 1.0 [1.0]";
constexpr const char kNullApiVersion[] = "1.0";
constexpr const char kNullRenderer[] = "Null Device";
constexpr const char kNullVendor[] = "Morix";
constexpr const char kNullDriver[] = "(null)";
// Written to each entry of caps.deviceLimits, whatever that entry limits.
constexpr int32_t kNullDeviceLimit = 15;

// A buffer of the null device: a copy of its description and nothing else.
struct NullGfxBuffer : GfxBuffer
{
};

// A program that binds nothing, for every program type; always supported.
class NullGpuProgram final : public GpuProgram
{
public:
    virtual void ApplyGpuProgram() {}
};
} // namespace

NullGfxDevice::NullGfxDevice(GfxDeviceRenderer kind, MemoryLabel label) : GfxThreadableDevice(kind, label)
{
    InvalidateState();
    ResetFrameStats();
    UseSharedBackBuffers();
    // One colour target counts as active from the start, the back buffer:
    // GetActiveRenderColorSurface falls back to it while slot 0 is null. SetRenderTargetsImpl
    // replaces the count later.
    m_ActiveColorCount = 1;
    SetGlobalDepthBias(0.0f, 0.0f);
    SetBuiltinStateDirty(true);
    SetMaxBufferedFrames(-1);
}

NullGfxDevice::~NullGfxDevice()
{
    EndAllGeometryJobs();
    DestroyDynamicGeometryBuffer();
    // Like the other devices: the immediate-mode builder and the default buffers go too.
    ReleaseDeviceResources();
    // The mesh layouts keep what this device answered for their declarations (nothing): a device
    // made after it must be asked again, as the other devices' caches see to when they clear.
    if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
        manager->ClearDeclarations();
}

// Defines the member function for an operation whose answer is neutral. Args carries its own
// parentheses, so a row with Return int, Params (int a) and Args (a) becomes a body of "return
// NeutralGfxAnswer<int> (a);". The same form serves void operations, since C++ lets a void
// function return a void expression.
#define MORIX_NULL_DEVICE_DEFINE_Neutral(Name, Return, Params, Args)                                                                       \
    Return NullGfxDevice::Name Params { return NeutralGfxAnswer<Return> Args; }
// Expands to nothing because the body is written by hand below; an operation marked Own still
// needs that definition to link.
#define MORIX_NULL_DEVICE_DEFINE_Own(Name, Return, Params, Args)
// Expands to nothing so that the base class implementation stays in force.
#define MORIX_NULL_DEVICE_DEFINE_Inherit(Name, Return, Params, Args)
// The last column of each row is pasted onto the macro name, so it must be exactly Neutral, Own or
// Inherit; another word would name a macro that does not exist.
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_NULL_DEVICE_DEFINE_##Null(Name, Return, Params, Args)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_NULL_DEVICE_DEFINE_Inherit
#undef MORIX_NULL_DEVICE_DEFINE_Own
#undef MORIX_NULL_DEVICE_DEFINE_Neutral

// ---- The null device's own answers.

const DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&) { return &s_NullBlendState; }
const DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&) { return &s_NullDepthState; }
const DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&) { return &s_NullStencilState; }
const DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&) { return &s_NullRasterState; }

// Type, code and create info are ignored, so creation does not depend on the program's contents.
// The object is allocated with the device's memory label and must come back through
// DestroyGpuProgram, which uses the same label and lowers the count raised here.
GpuProgram* NullGfxDevice::CreateGpuProgram(GpuProgramType, const uint8_t*, size_t, GpuProgramCreateInfo&)
{
    GetObjectCounts().NoteCreated(GfxDeviceObjectKind::Program);
    return MORIX_NEW(NullGpuProgram, GetMemoryLabel());
}

void NullGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // Leaves before the count is touched, so destroying null does not unbalance it.
    if (program == nullptr)
        return;
    MORIX_DELETE(program, GetMemoryLabel());
    GetObjectCounts().NoteReleased(GfxDeviceObjectKind::Program);
}

// Counts a texture once, on its first upload. m_UploadedTextures is kept sorted and free of
// duplicates, which the binary searches here and in DeleteTexture need. With {3, 7} stored,
// uploading 5 finds the position of 7 and inserts before it, giving {3, 5, 7}; uploading 5 again
// finds it and changes nothing. ID 0 is never recorded.
void NullGfxDevice::NoteTextureUploaded(TextureID texture)
{
    if (texture == 0)
        return;
    TextureID* position = std::lower_bound(m_UploadedTextures.begin(), m_UploadedTextures.end(), texture);
    if (position != m_UploadedTextures.end() && *position == texture)
        return;
    m_UploadedTextures.insert(position, texture);
    GetObjectCounts().NoteCreated(GfxDeviceObjectKind::Texture);
}

void NullGfxDevice::UploadTexture2D(TextureID texture, const GfxTextureUpload&) { NoteTextureUploaded(texture); }
void NullGfxDevice::UploadTextureCube(TextureID texture, const GfxTextureUpload&) { NoteTextureUploaded(texture); }
void NullGfxDevice::UploadTexture3D(TextureID texture, const GfxTextureUpload&) { NoteTextureUploaded(texture); }
void NullGfxDevice::UploadTexture2DArray(TextureID texture, const GfxTextureUpload&) { NoteTextureUploaded(texture); }
void NullGfxDevice::UploadTextureCubeArray(TextureID texture, const GfxTextureUpload&) { NoteTextureUploaded(texture); }

// Only an ID recorded by an upload lowers the count, so deleting an unknown ID, 0, or the same ID
// twice has no further effect. The end check must come before the dereference.
void NullGfxDevice::DeleteTexture(TextureID texture)
{
    TextureID* position = std::lower_bound(m_UploadedTextures.begin(), m_UploadedTextures.end(), texture);
    if (position == m_UploadedTextures.end() || *position != texture)
        return;
    m_UploadedTextures.erase(position);
    GetObjectCounts().NoteReleased(GfxDeviceObjectKind::Texture);
}

// The initial data is ignored; only the description is kept. Registration here is matched by
// UnregisterBuffer in DeleteBuffer.
GfxBuffer* NullGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void*)
{
    NullGfxBuffer* buffer = MORIX_NEW(NullGfxBuffer, GetMemoryLabel());
    buffer->desc = desc;
    RegisterBuffer(buffer);
    return buffer;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered while the object is still alive, then deleted as the type CreateBuffer
    // allocated.
    UnregisterBuffer(buffer);
    MORIX_DELETE(static_cast<NullGfxBuffer*>(buffer), GetMemoryLabel());
}

void NullGfxDevice::SetInvertCulling(bool invert) { StoreInvertCulling(invert); }
// A fixed 1 by 1 rectangle, whatever target is bound, so width and height are never zero for
// callers that divide by them.
RectInt NullGfxDevice::GetViewport() { return RectInt(0, 0, 1, 1); }
RectInt NullGfxDevice::GetScissorRect() { return RectInt(0, 0, 1, 1); }
int NullGfxDevice::GetActiveRenderTargetCount() { return m_ActiveColorCount; }
size_t NullGfxDevice::GetRenderSurfaceRecordSize() { return sizeof(RenderSurfaceBase); }
// Reports success without creating anything, as does the depth version below.
bool NullGfxDevice::CreateColorSurfacePlatform(RenderSurfaceHandle, uint32_t) { return true; }
bool NullGfxDevice::CreateDepthSurfacePlatform(RenderSurfaceHandle, uint32_t) { return true; }
void NullGfxDevice::BeginFrame() { SetInsideFrame(true); }
void NullGfxDevice::EndFrame() { SetInsideFrame(false); }
// Succeed without writing anything.
bool NullGfxDevice::CaptureScreenshot(const RectInt&, uint8_t*) { return true; }
bool NullGfxDevice::ReadbackImage(GfxImageTarget&, int, int, int, int, int, int) { return true; }

// Never indexes outside m_ActiveColors: a negative index, one past the last slot or an empty slot
// yields the back buffer. So even with zero active colour targets, index 0 returns a surface.
RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= kMaxColorRenderTargets || m_ActiveColors[index] == nullptr)
        return GetBackBufferColorSurface();
    return m_ActiveColors[index];
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth != nullptr ? m_ActiveDepth : GetBackBufferDepthSurface();
}

DynamicGeometryBuffer* NullGfxDevice::CreateDynamicGeometryBuffer()
{
    return MORIX_NEW(DeviceDynamicGeometryBuffer, GetMemoryLabel(), this, kDynamicGeometryBufferPerChunk, 0u, 0u);
}

void NullGfxDevice::SetRenderTargetsImpl(const RenderTargetsDesc& setup)
{
    // Clamps the count to 0..kMaxColorRenderTargets, which keeps the loop's reads of setup.colors
    // in range; a colorCount of -1 becomes 0.
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount);
    // Walks all slots, not just the used ones, so nothing stays from the previous setup. Going
    // from three targets to one sets slots 1 and 2 to null, and queries for them then return the
    // back buffer.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColors[i] = i < count ? setup.colors[i] : nullptr;
    m_ActiveColorCount = count;
    m_ActiveDepth = setup.depth;
    SetActiveTargetSelectors(setup.cubeFace, setup.mipLevel, setup.depthSlice);
}

// Writes fixed values over the given capabilities; fields not assigned here keep what they held
// before.
void FillNullGraphicsCapabilities(GraphicsCapabilities& caps)
{
    caps.rendererString = kNullRenderer;
    caps.apiVersionString = kNullApiVersion;
    caps.fixedVersionString = kNullVersion;
    caps.driverVersionString = kNullDriver;
    caps.vendorString = kNullVendor;
    caps.shaderCaps = 227;
    caps.videoMemoryMB = 128.0f;
    caps.maxTexUnits = 16;
    caps.maxTextureSize = 4096;
    caps.maxCubemapSize = 512;
    caps.maxRenderTextureSize = 4096;
    caps.maxAnisoLevel = 0;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    // Sets this one entry only; the other formats' entries are left as they were.
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = true;
    for (int32_t& limit : caps.deviceLimits)
        limit = kNullDeviceLimit;
    caps.mustBlitBackBufferToScreen = false;
    // Nothing is shown: no display's vertical sync paces the frames.
    caps.maxVSyncCount = 0;
    caps.hasTimerQuery = false;
}

GfxDevice* CreateNullGfxDevice()
{
    // Overwrites the process-wide capabilities before construction, so they are already in place
    // when the device's constructor runs.
    FillNullGraphicsCapabilities(GraphicsCapabilitiesInstance());
    LogPrintf("NullGfxDevice:\n");
    LogPrintf("    Version:  %s\n", kNullVersion);
    LogPrintf("    Renderer: %s\n", kNullRenderer);
    LogPrintf("    Vendor:   %s\n", kNullVendor);
    return MORIX_NEW(NullGfxDevice, kMemGfxDevice);
}
} // namespace morix
