/*
 * Holds what a Vulkan device needs between draws and answers questions about it. Most setters send
 * nothing to the GPU: they store the value in the state record, and some also keep a copy in the
 * device or its base class. Render targets take a longer path: the tracker receives the new setup,
 * the state record then takes it from the tracker, and the viewport is placed again for it. Target
 * queries read the tracker's setup. Caches, the image manager and dynamic geometry belong to the
 * main device, so code here that needs them first checks that they are there.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanJobGfxDevice.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/DeviceStateCaches.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Surfaces/RenderPassSetup.h"

namespace morix
{
VulkanJobGfxDevice::VulkanJobGfxDevice(MemoryLabel label, VKContext& context)
    : GfxThreadableDevice(GfxDeviceRenderer::Vulkan, label)
    , m_Context(&context)
{
    // The two binding states are separate because Vulkan keeps descriptor sets per bind point:
    // binding a compute set leaves the graphics sets in place.
    m_GraphicsBindings.Init(VK_PIPELINE_BIND_POINT_GRAPHICS);
    m_ComputeBindings.Init(VK_PIPELINE_BIND_POINT_COMPUTE);
    m_AppliedState.Init();
    m_AppliedState.InvalidateApplied();
    // Vulkan requires dynamic uniform offsets to be multiples of minUniformBufferOffsetAlignment,
    // so the record is given the limit of the physical device. The second argument tells it
    // whether line fill may be used, which Vulkan allows only with fillModeNonSolid enabled.
    m_StateRecord.Init(static_cast<uint32_t>(GetVulkanPhysicalDeviceProperties().limits.minUniformBufferOffsetAlignment),
                       context.enabledFeatures.fillModeNonSolid != VK_FALSE);
    InvalidateState();
    ResetMatricesToIdentity();
    SetBuiltinStateDirty(true);
    StoreInvertCulling(false);
    // The qualified call sets the base class's values only. Unqualified, it would run this class's
    // override, which writes the state record as well.
    GfxDevice::SetGlobalDepthBias(0.0f, 0.0f);
    // Passes bind their programs through SetShadersThreadable, with their value streams.
    SetThreadableShaders(true);
}

VulkanJobGfxDevice::~VulkanJobGfxDevice()
{
    ReleaseDeviceResources();
    // The device owns its tracker, which must have been allocated under kMemGfxDevice, the label
    // it is deleted with.
    DestroyRenderPassTracker();
    // A job device's base may have cached the main device's dynamic geometry buffer, which
    // the main device destroys.
    if (m_IsJobDevice)
        ForgetDynamicGeometryBuffer();
}

// Takes ownership of the tracker and gives it the address of the pass viewport, which
// SyncPassViewport later rewrites in place. A tracker held before is not destroyed here, so
// DestroyRenderPassTracker has to run before a replacement.
void VulkanJobGfxDevice::SetRenderPassTracker(VKRenderPassTracker* tracker)
{
    m_RenderPassTracker = tracker;
    if (tracker != nullptr)
        tracker->SetViewport(&m_PassViewport);
}

void VulkanJobGfxDevice::DestroyRenderPassTracker()
{
    MORIX_DELETE(m_RenderPassTracker, kMemGfxDevice);
    // With the pointer cleared, GetCurrentSetup answers null and the target queries report no
    // targets.
    m_RenderPassTracker = nullptr;
}

// Null stands for both a missing tracker and a setup without attachments. Callers that get a setup
// may therefore read attachments[0] without testing the size; the width and height queries do so.
const RenderPassSetup* VulkanJobGfxDevice::GetCurrentSetup() const
{
    if (m_RenderPassTracker == nullptr || m_RenderPassTracker->GetSetup().attachments.empty())
        return nullptr;
    return &m_RenderPassTracker->GetSetup();
}

// Only the graphics sets are forgotten; the compute binding state keeps its own.
void VulkanJobGfxDevice::InvalidateDescriptorSets() { m_GraphicsBindings.Invalidate(); }

void VulkanJobGfxDevice::InvalidateAppliedState()
{
    // What was sent to the last command buffer (dynamic viewport, scissor, pipeline, sets) is
    // gone with it; the sets are the part this device tracks.
    InvalidateDescriptorSets();
    // Only the memory of what was sent is dropped. The wanted state stays in the state record, so
    // callers need not set it again after a change of command buffer.
    m_AppliedState.InvalidateApplied();
    // The program set before the change keeps its layouts: its sets are bound again.
    m_StateRecord.GetPipelineState().bindings.MarkAllSetsDirty();
}

VKCommandBuffer* VulkanJobGfxDevice::AcquireCommandBuffer() { return nullptr; }
void VulkanJobGfxDevice::EnsureInsideRenderPass() {}
VKCommandBuffer* VulkanJobGfxDevice::GetUploadCommandBuffer() { return m_UploadCommandBuffer; }
int32_t VulkanJobGfxDevice::GetCurrentImageIndex() { return m_ImageIndex; }

// ---- Operations of the table.

void VulkanJobGfxDevice::Clear(GfxClearFlags, const ColorRGBA&, float, uint32_t) {}

void VulkanJobGfxDevice::SetShadersMainThread(const GpuProgramBindings& programs, const ShaderPropertyBlock* properties)
{
    GfxThreadableDevice::SetShadersMainThread(programs, properties);
}

// The caches are borrowed through SetSharedServices. Until they are handed over the result is
// null, and the same holds for the depth, stencil and raster states below.
const DeviceBlendState* VulkanJobGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->FindOrCreate(state) : nullptr;
}
const DeviceDepthState* VulkanJobGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->FindOrCreate(state) : nullptr;
}
const DeviceStencilState* VulkanJobGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->FindOrCreate(state) : nullptr;
}
const DeviceRasterState* VulkanJobGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->FindOrCreate(state) : nullptr;
}

void VulkanJobGfxDevice::SetInvertCulling(bool invert)
{
    // The value lives in two places, the base class and the state record the draws use. Both have
    // to change together, or the device would report one culling and draw with another; the forced
    // cull mode below follows the same rule.
    StoreInvertCulling(invert);
    m_StateRecord.SetInvertCulling(invert);
}
void VulkanJobGfxDevice::SetForcedCullMode(GfxCullMode cullMode)
{
    StoreForcedCullMode(cullMode);
    m_StateRecord.SetForceCullMode(cullMode);
}

void VulkanJobGfxDevice::SetBlendState(const DeviceBlendState* state) { m_StateRecord.SetBlendState(state); }
void VulkanJobGfxDevice::SetRasterState(const DeviceRasterState* state) { m_StateRecord.SetRasterState(state); }
void VulkanJobGfxDevice::SetDepthState(const DeviceDepthState* state) { m_StateRecord.SetDepthState(state); }
void VulkanJobGfxDevice::SetStencilState(const DeviceStencilState* state, int reference) { m_StateRecord.SetStencilState(state, reference); }
void VulkanJobGfxDevice::SetSRGBWrite(bool enabled) { m_StateRecord.SetSRGBWrite(enabled); }
void VulkanJobGfxDevice::SetWireframe(bool wireframe) { m_StateRecord.SetWireframe(wireframe); }
// A mirroring world matrix winds its triangles the other way: the pipeline's front face flips
// with it (the world-matrix setter passes its transform's odd-negative-scale bit).
void VulkanJobGfxDevice::SetOddNegativeScale(bool oddNegativeScale) { m_StateRecord.SetSecondCullingInversion(oddNegativeScale); }

// Random-write targets are only stored here; the draw binds them by the program's words.
void VulkanJobGfxDevice::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (m_ImageManager != nullptr)
        m_StateRecord.SetRandomWriteTexture(index, m_ImageManager->FindTexture(texture));
}
void VulkanJobGfxDevice::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    // The cast is unchecked, so the buffer must be one of this back end's GraphicsBuffer objects.
    // A null pointer stays null through it.
    m_StateRecord.SetRandomWriteBuffer(index, static_cast<GraphicsBuffer*>(buffer));
}
void VulkanJobGfxDevice::ClearRandomWriteTargets() { m_StateRecord.ClearRandomWriteTargets(); }
bool VulkanJobGfxDevice::HasRandomWriteTargets() { return m_StateRecord.HasRandomWriteTargets(); }
// With openGLConventions false, invertY is passed on reversed: false reaches the base class as
// true, and true as false. With openGLConventions true it goes through unchanged.
void VulkanJobGfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY)
{
    // Vulkan's clip y points down (y = -1 is the first row): the Y row is negated exactly when
    // the engine's rule would leave it, so the back buffer (top row first) comes out upright
    // and a flipped render texture keeps its rows bottom first, as textures are sampled.
    GfxThreadableDevice::CalculateDeviceProjectionMatrix(matrix, openGLConventions, openGLConventions ? invertY : !invertY);
}

void VulkanJobGfxDevice::SetInvertProjectionMatrix(bool invert)
{
    GfxThreadableDevice::SetInvertProjectionMatrix(invert);
    m_StateRecord.SetInvertProjection(invert);
}

void VulkanJobGfxDevice::SetTextures(ShaderStage, int count, const GfxTextureBinding* textures)
{
    // A texture is made ready for use in the command buffer that samples it.
    if (m_ImageManager == nullptr || m_CurrentCommandBuffer == nullptr || textures == nullptr)
        return;
    // The whole list is tested before the first chunk is handled, so the pass is ended ahead of
    // the first barrier and at most once per call. A device that records into secondaries skips
    // the test.
    if (!RecordsInSecondaries() && TexturesNeedLayoutMoves(count, textures))
        EndRenderPassForLayoutMoves();
    // The bindings are converted in a fixed array on the stack, which avoids an allocation per
    // call. A count of 40 goes out as 16, 16 and 8; a count of zero or less sends nothing.
    constexpr int kChunk = 16;
    TextureBindingVK chunk[kChunk];
    for (int first = 0; first < count; first += kChunk)
    {
        const int taken = std::min(kChunk, count - first);
        for (int i = 0; i < taken; ++i)
            chunk[i] = TextureBindingVK{static_cast<uint32_t>(textures[first + i].bindIndex), TextureID(textures[first + i].textureId)};
        m_StateRecord.SetTextures(taken, chunk, *m_ImageManager, *m_CurrentCommandBuffer);
    }
}

// An id without a texture, or a texture without an image, needs no move. One image in another
// layout is enough for true, and that includes the general layout, although shaders could read
// from it there.
bool VulkanJobGfxDevice::TexturesNeedLayoutMoves(int count, const GfxTextureBinding* textures) const
{
    for (int i = 0; i < count; ++i)
    {
        const VKTexture* texture = m_ImageManager->FindTexture(TextureID(textures[i].textureId));
        const VKImage* image = texture != nullptr ? texture->GetImage() : nullptr;
        if (image != nullptr && image->GetLayout() != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
            return true;
    }
    return false;
}

// Three versions of the rectangle result: m_Viewport as the caller gave it, the state record's
// dynamic viewport as the target's rows lie, and the pass viewport copied from the latter. The
// sync must come last because it reads what the state record has just worked out.
void VulkanJobGfxDevice::SetViewport(const RectInt& rect)
{
    m_Viewport.x = rect.x;
    m_Viewport.y = rect.y;
    m_Viewport.width = rect.width;
    m_Viewport.height = rect.height;
    m_StateRecord.SetViewport(rect);
    SyncPassViewport();
}

// Gives back the rectangle as it was set, not the one flipped for the target, so a caller can save
// it and set it again later.
RectInt VulkanJobGfxDevice::GetViewport()
{
    RectInt rect;
    rect.x = m_Viewport.x;
    rect.y = m_Viewport.y;
    rect.width = m_Viewport.width;
    rect.height = m_Viewport.height;
    return rect;
}

void VulkanJobGfxDevice::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    // Setting a rectangle also turns the scissor on; there is no separate call to enable it.
    m_ScissorEnabled = true;
    m_StateRecord.SetScissorRect(rect);
}
void VulkanJobGfxDevice::DisableScissor()
{
    // The rectangle itself is kept, so GetScissorRect still returns the last one set. Check
    // IsScissorEnabled before relying on it.
    m_ScissorEnabled = false;
    m_StateRecord.DisableScissor();
}
bool VulkanJobGfxDevice::IsScissorEnabled() { return m_ScissorEnabled; }
RectInt VulkanJobGfxDevice::GetScissorRect() { return m_ScissorRect; }

GfxBuffer* VulkanJobGfxDevice::CreateBuffer(const GfxBufferDesc&, const void*)
{
    MORIX_LOG_ERROR("Can't create buffers from graphics jobs");
    return nullptr;
}

void VulkanJobGfxDevice::DeleteBuffer(GfxBuffer*) { MORIX_LOG_ERROR("Can't delete buffers from graphics jobs"); }

// No command is recorded: only the load action stored on the surface changes. A null surface is
// ignored.
void VulkanJobGfxDevice::DiscardContents(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        surface->loadAction = kLoadActionDontCare;
}

// The index selects an entry of the first subpass's color list, and that entry selects the
// attachment. With colors {2, 0}, index 0 gives the surface of attachment 2 and index 1 that of
// attachment 0. The device's current subpass plays no part.
RenderSurfaceHandle VulkanJobGfxDevice::GetActiveRenderColorSurface(int index)
{
    const RenderPassSetup* setup = GetCurrentSetup();
    if (setup == nullptr || setup->subPasses.empty())
        return nullptr;
    const dynamic_array<int32_t>& colors = setup->subPasses[0].colors;
    // The order of the tests matters: the index is checked before it is used to read the list, and
    // the entry found there before it is used on the attachments. A negative entry means no
    // attachment and gives null.
    if (index < 0 || size_t(index) >= colors.size() || colors[size_t(index)] < 0 || size_t(colors[size_t(index)]) >= setup->attachments.size())
        return nullptr;
    return setup->attachments[size_t(colors[size_t(index)])].surface;
}

RenderSurfaceHandle VulkanJobGfxDevice::GetActiveRenderDepthSurface()
{
    const RenderPassSetup* setup = GetCurrentSetup();
    // Depth is looked up for the setup as a whole, not per subpass; a negative index means there
    // is no depth attachment.
    if (setup == nullptr || setup->depthAttachment < 0 || size_t(setup->depthAttachment) >= setup->attachments.size())
        return nullptr;
    return setup->attachments[size_t(setup->depthAttachment)].surface;
}

int VulkanJobGfxDevice::GetActiveRenderTargetCount()
{
    const RenderPassSetup* setup = GetCurrentSetup();
    if (setup == nullptr)
        return 0;
    const size_t colors = setup->subPasses.empty() ? 0 : setup->subPasses[0].colors.size();
    // A setup without colors, such as a depth-only one, still counts as one target. Three colors
    // give 3, and 0 is returned only when there is no setup.
    return std::max(1, static_cast<int>(colors));
}

int VulkanJobGfxDevice::GetActiveRenderSurfaceWidth()
{
    const RenderPassSetup* setup = GetCurrentSetup();
    // Attachment 0 stands for the size of the targets, whether or not the first subpass draws to
    // it. Without a setup or a surface the answer is 0.
    return setup != nullptr && setup->attachments[0].surface != nullptr ? setup->attachments[0].surface->width : 0;
}

int VulkanJobGfxDevice::GetActiveRenderSurfaceHeight()
{
    const RenderPassSetup* setup = GetCurrentSetup();
    return setup != nullptr && setup->attachments[0].surface != nullptr ? setup->attachments[0].surface->height : 0;
}

size_t VulkanJobGfxDevice::GetRenderSurfaceRecordSize() { return sizeof(VKRenderSurface); }
bool VulkanJobGfxDevice::IsThreaded() { return false; }
void VulkanJobGfxDevice::BeginFrame() { SetInsideFrame(true); }
void VulkanJobGfxDevice::EndFrame() { SetInsideFrame(false); }

void VulkanJobGfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, ConstantBufferHandle*) {}

void VulkanJobGfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    // The base class keeps the values for the device, the state record for the draws; both are
    // written so that they agree.
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_StateRecord.SetGlobalDepthBias(bias, slopeBias);
}

// Must follow each change of the tracker's setup. The targets go in first, because the rectangles
// set after them are placed according to the setup the record then holds; in the other order they
// would keep the old target's orientation.
void VulkanJobGfxDevice::HandTargetsToStateRecord()
{
    if (m_RenderPassTracker == nullptr)
        return;
    m_StateRecord.GetPipelineState().SetRenderTargets(m_RenderPassTracker->GetSetup());
    // Both rectangles again, so that they are flipped, or not, for the new target.
    m_StateRecord.SetViewport(m_StateRecord.GetViewport());
    // A disabled scissor is left alone, since setting its rectangle would turn it on again.
    if (m_StateRecord.IsScissorEnabled())
        m_StateRecord.SetScissorRect(m_StateRecord.GetScissorRect());
    SyncPassViewport();
}

// Copies from the state record rather than from m_Viewport, because the tracker needs the
// rectangle as the target's rows lie. It is written in place, as the tracker was given its
// address.
void VulkanJobGfxDevice::SyncPassViewport()
{
    const RectInt& viewport = m_StateRecord.GetPipelineState().dynamicViewport;
    m_PassViewport.x = viewport.x;
    m_PassViewport.y = viewport.y;
    m_PassViewport.width = viewport.width;
    m_PassViewport.height = viewport.height;
}

void VulkanJobGfxDevice::SetRenderTargetsImpl(const RenderTargetsDesc& setup)
{
    // Without a tracker or a command buffer the request is dropped and the former targets stay.
    if (m_RenderPassTracker == nullptr || m_CurrentCommandBuffer == nullptr)
        return;
    RenderPassSetup pass(kMemTempAlloc);
    BuildRenderPassSetup(pass, setup);
    // The tracker has to take the setup before the next call, which reads it back from the
    // tracker.
    m_RenderPassTracker->SetRenderPassSetup(*m_CurrentCommandBuffer, pass);
    HandTargetsToStateRecord();
}

void* VulkanJobGfxDevice::GetNativeDevicePointer() { return nullptr; }

// Creates nothing: the main device's buffer is borrowed, and null is returned when there is no
// main device.
DynamicGeometryBuffer* VulkanJobGfxDevice::CreateDynamicGeometryBuffer()
{
    VulkanGfxDevice* main = GetVulkanDevice();
    return main != nullptr ? main->GetDynamicGeometryBuffer() : nullptr;
}

VertexDeclaration* VulkanJobGfxDevice::GetVertexDeclaration(const VertexDeclarationKey& key)
{
    VulkanGfxDevice* main = GetVulkanDevice();
    return main != nullptr ? main->GetVertexDeclaration(key) : nullptr;
}

void VulkanJobGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // The state record must let go of the program before the main device destroys it, or it would
    // be left with a dangling pointer.
    ForgetProgram(program);
    if (VulkanGfxDevice* main = GetVulkanDevice())
        main->DestroyGpuProgram(program);
}
} // namespace morix
