/*
 * Gives a graphics device the behaviour it has where its back end overrides nothing. Part of this
 * is real shared work: matrices and stereo state are stored and marked as changed, identifiers are
 * handed out, jobs are waited for, and surface records are allocated and copied. Many other
 * operations do nothing or return a neutral value, so a device without the feature still answers
 * the call. The setters mostly record values and raise m_BuiltinStateDirty,
 * m_BuiltinParams.changed or the matrix change bits. Their order matters for matrices: the view
 * resets the world matrix, and a new projection needs UpdateViewProjectionMatrix afterwards.
 */
#include "Runtime/GfxDevice/Base/GfxDevice.h"

// The base behaviour of the device operations, in table order.

#include <atomic>
#include <cstring>
#include <new>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GpuFencePolling.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

namespace morix
{
namespace
{
// Both identifier counters start at 1; 0 names no texture and no buffer.
std::atomic<TextureID> s_NextTextureID{1};
std::atomic<uint64_t> s_NextBufferID{1};

// Bit 2 of a transform type: the transform mirrors.
constexpr int kOddNegativeScaleTransform = 1 << 2;

// Both eyes read and write the left eye's state.
int StereoEyeIndex(StereoscopicEye eye) { return eye == kStereoscopicEyeRight ? 1 : 0; }
} // namespace

void GfxDevice::InvalidateState()
{
    // Forgets what the device believes about the current culling state. The plugin event
    // operations call this on both sides of foreign code, which may change the graphics API's
    // state without the device noticing.
    m_InvertCulling = false;
    m_ForcedCullMode = kGfxCullUnforced;
    m_BuiltinStateDirty = true;
    if (m_Immediate != nullptr)
        m_Immediate->ResetCurrentVertex();
}

void GfxDevice::BeforePluginEvent() { InvalidateState(); }
void GfxDevice::AfterPluginEvent() { InvalidateState(); }
int GfxDevice::GetFeatureLevel() { return 0; }
// The tier lives in the process-wide capabilities, so setting it through one device changes it for
// all of them.
void GfxDevice::SetActiveTier(int tier) { GraphicsCapabilitiesInstance().activeTier = tier; }
void GfxDevice::SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The flip below negates the stored matrix in place, so a repeated value has to stop here: a
    // second negation would undo the flip while m_InvertProjection still reported it.
    if (invert == m_InvertProjection)
        return;
    m_InvertProjection = invert;
    m_BuiltinStateDirty = true;
    m_BuiltinParams.GetWritableVector(kShaderVecProjectionParams).x = invert ? -1.0f : 1.0f;
    m_MatrixChangedBits |= kGfxProjectionMatrixChanged;
    // The whole Y row, as CalculateDeviceProjectionMatrix negates it: an off-centre projection's
    // shift (element 9) flips with its scale, so the flip gives the same matrix whether it comes
    // before or after the projection.
    Matrix4x4f& projection = m_BuiltinParams.GetWritableMatrix(kShaderMatProj);
    for (int column = 0; column < 4; ++column)
        projection[column * 4 + 1] = -projection[column * 4 + 1];
    // The product is refreshed at once, so the view-projection matrix agrees with the flipped
    // projection without a call of UpdateViewProjectionMatrix.
    MultiplyMatrices4x4(projection, m_BuiltinParams.GetMatrix(kShaderMatView), m_BuiltinParams.GetWritableMatrix(kShaderMatViewProj));
}

void GfxDevice::RenderTargetBarrier() {}
int GfxDevice::GetGraphicsJobCount()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    // Work is split by the number of job workers in the two graphics-jobs modes only; elsewhere it
    // stays in one piece.
    if (mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs)
        return GetJobWorkerCount();
    return 1;
}

int GfxDevice::GetGraphicsJobMinItems() { return 128; }
void GfxDevice::SetStencilRefBits(int bits) { m_StencilRefBits = bits; }
void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // Example: type 5 (binary 101) has bit 2 set and counts as mirrored, type 3 (binary 011) does
    // not.
    SetOddNegativeScale((transformType & kOddNegativeScaleTransform) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // The product with the view is not computed here. GetWorldViewMatrix does it on demand, so
    // setting many world matrices costs no multiplication until one is asked for.
    m_WorldViewStale = true;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewStale = true;
    m_BuiltinParams.changed = true;
    m_BuiltinParams.GetWritableMatrix(kShaderMatView) = matrix;
    // A singular view leaves zeros in the inverse (and keeps the view itself).
    matrix.InvertAffine(m_BuiltinParams.GetWritableMatrix(kShaderMatInvView));
    // The world matrix falls back to identity with every new view, so callers set the view first
    // and the world matrix after it.
    m_WorldMatrix.SetIdentity();
    m_MatrixChangedBits |= kGfxViewMatrixChanged;
    // Uses the device form of the projection, the one already converted for the back end.
    MultiplyMatrices4x4(m_BuiltinParams.GetMatrix(kShaderMatProj), matrix, m_BuiltinParams.GetWritableMatrix(kShaderMatViewProj));
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.changed = true;
    Matrix4x4f& projection = m_BuiltinParams.GetWritableMatrix(kShaderMatProj);
    projection = matrix;
    // The back end's conventions decide, also when this device is a client in front of it.
    GfxDevice* backend = BackendGfxDevice();
    (backend != nullptr ? backend : this)
        ->CalculateDeviceProjectionMatrix(projection, GraphicsCapabilitiesInstance().usesOpenGLTextureCoords, m_InvertProjection);
    // Two projections are kept: this one exactly as the caller gave it, and the converted one in
    // the shader parameters. The view-projection product is not refreshed here;
    // UpdateViewProjectionMatrix or the next SetViewMatrix does that.
    m_ProjectionMatrix = matrix;
    m_MatrixChangedBits |= kGfxProjectionMatrixChanged;
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    // Completes SetProjectionMatrix: after a projection change the combined matrix is out of date
    // until this runs.
    m_BuiltinParams.changed = true;
    MultiplyMatrices4x4(m_BuiltinParams.GetMatrix(kShaderMatProj), m_BuiltinParams.GetMatrix(kShaderMatView),
                        m_BuiltinParams.GetWritableMatrix(kShaderMatViewProj));
}

const Matrix4x4f& GfxDevice::GetStereoViewProjectionMatrix(StereoscopicEye eye)
{
    return m_Stereo.matrices[StereoEyeIndex(eye)][kStereoMatrixViewProjection];
}

void GfxDevice::SetStereoMatrix(StereoscopicEye eye, StereoMatrixKind kind, const Matrix4x4f& matrix)
{
    // A kind out of range is dropped on writing, while GetStereoMatrix answers such a kind with
    // matrix 0.
    if (kind < 0 || kind >= kStereoMatrixKindCount)
        return;
    m_Stereo.matrices[StereoEyeIndex(eye)][kind] = matrix;
}

const Matrix4x4f& GfxDevice::GetStereoMatrix(StereoscopicEye eye, StereoMatrixKind kind)
{
    // The function returns a reference, so it needs an existing matrix even for a kind out of
    // range; entry 0 serves.
    const int clamped = kind < 0 || kind >= kStereoMatrixKindCount ? 0 : kind;
    return m_Stereo.matrices[StereoEyeIndex(eye)][clamped];
}

void GfxDevice::SetStereoConstants(StereoscopicEye eye, const Vector4f* values, int count)
{
    // Values beyond the fixed room are cut off, and entries past a shorter count keep their
    // earlier values. A null array writes nothing.
    const int stored = count < GfxStereoState::kConstantCount ? count : GfxStereoState::kConstantCount;
    for (int i = 0; i < stored && values != nullptr; ++i)
        m_Stereo.constants[StereoEyeIndex(eye)][i] = values[i];
}

void GfxDevice::SetStereoViewport(StereoscopicEye eye, const RectInt& viewport) { m_Stereo.viewports[StereoEyeIndex(eye)] = viewport; }
void GfxDevice::ReservedStereoOperation() {}
void GfxDevice::SetStereoEyeMask(int mask)
{
    m_StereoEyeMask = mask;
    m_BuiltinStateDirty = true;
}

void GfxDevice::SaveStereoMatrices()
{
    // There is one saved set and no stack: a second save before the restore replaces the first.
    // Viewports and stereo constants are not part of it.
    for (int eye = 0; eye < kStereoscopicEyeCount; ++eye)
        for (int kind = 0; kind < kStereoMatrixKindCount; ++kind)
            m_Stereo.savedMatrices[eye][kind] = m_Stereo.matrices[eye][kind];
}

void GfxDevice::RestoreStereoMatrices()
{
    for (int eye = 0; eye < kStereoscopicEyeCount; ++eye)
        for (int kind = 0; kind < kStereoMatrixKindCount; ++kind)
            m_Stereo.matrices[eye][kind] = m_Stereo.savedMatrices[eye][kind];
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    // Both SetWorldMatrix and SetViewMatrix raise the flag, so the stored product is reused until
    // one of its factors changes.
    if (m_WorldViewStale)
    {
        MultiplyMatrices4x4(m_BuiltinParams.GetMatrix(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewStale = false;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() { return m_WorldMatrix; }
const Matrix4x4f& GfxDevice::GetViewMatrix() { return m_BuiltinParams.GetMatrix(kShaderMatView); }
// The projection as set by the caller. GetDeviceProjectionMatrix returns the one converted to the
// back end's depth range and Y direction, which is what the shaders receive.
const Matrix4x4f& GfxDevice::GetProjectionMatrix() { return m_ProjectionMatrix; }
const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() { return m_BuiltinParams.GetMatrix(kShaderMatProj); }
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY)
{
    const bool reversedZ = GraphicsCapabilitiesInstance().usesReverseZ;
    if (openGLConventions)
    {
        // The OpenGL depth range of -1 to 1 is symmetric, so reversing it takes a change of sign
        // only, with no rescaling as in the path below.
        if (reversedZ)
        {
            for (int column = 0; column < 4; ++column)
                matrix[column * 4 + 2] = -matrix[column * 4 + 2];
        }
        return;
    }
    if (invertY)
    {
        // Matrices are stored by column, so column * 4 + 1 walks the Y row: elements 1, 5, 9 and
        // 13.
        for (int column = 0; column < 4; ++column)
            matrix[column * 4 + 1] = -matrix[column * 4 + 1];
    }
    // Depth from -1 .. 1 to 0 .. 1 (1 .. 0 reversed).
    const float scale = reversedZ ? -0.5f : 0.5f;
    // Row 3 gives w, so after the division by w a depth d becomes scale * d + 0.5. With scale 0.5,
    // d = -1 gives 0 and d = 1 gives 1; with -0.5 the same depths give 1 and 0.
    for (int column = 0; column < 4; ++column)
        matrix[column * 4 + 2] = scale * matrix[column * 4 + 2] + 0.5f * matrix[column * 4 + 3];
}

RectInt GfxDevice::GetRenderTargetViewport() { return GetViewport(); }
void GfxDevice::SetSamplers(ShaderStage, int, const GfxSamplerBinding*) {}
// The base device has no shared form and hands the block to the copying operation instead.
void GfxDevice::SetShaderPropertiesShared(const ShaderPropertyBlock& properties) { SetShaderPropertiesCopied(properties); }
GpuProgram* GfxDevice::CreateGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo)
{
    GpuProgram* program = CreateGpuProgramForType(type, code, codeSize, createInfo);
    // Only a program that was really made is counted. DestroyGpuProgram ignores null in the same
    // way, so the two keep the count balanced.
    if (program != nullptr)
        m_ObjectCounts.NoteCreated(GfxDeviceObjectKind::Program);
    return program;
}
void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    MORIX_DELETE(program, m_MemoryLabel);
    m_ObjectCounts.NoteReleased(GfxDeviceObjectKind::Program);
}

void GfxDevice::UpdateConstantBuffer(uint64_t, const void*, size_t) {}
void GfxDevice::SetConstantBuffers(size_t, const uint64_t*, const uint64_t*, uint32_t) {}
void GfxDevice::AllocateConstantBufferData(void** outputs, const size_t* sizes, size_t count)
{
    // Each block stays with the caller until UploadConstantBufferData frees it under the same
    // label, so every allocation here must reach that call.
    for (size_t i = 0; i < count; ++i)
        outputs[i] = AllocateWithLabel(sizes[i], 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void GfxDevice::UploadConstantBufferData(JobGroupHandle& fence, size_t count, void** blocks, const uint64_t* bufferIds, const size_t* sizes)
{
    // The blocks may still be being written by the jobs behind this fence, so nothing is read
    // before they end.
    SyncJobGroup(fence);
    for (size_t i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(bufferIds[i], blocks[i], sizes[i]);
        // Freed right after UpdateConstantBuffer returns: an override of that operation has to be
        // finished with the bytes, or have its own copy, by then. The entry is cleared so the
        // caller keeps no pointer to freed memory.
        FreeWithLabel(blocks[i], kMemTempJobAlloc);
        blocks[i] = nullptr;
    }
}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexDeclarationKey&) { return nullptr; }
void GfxDevice::DrawBuffers(GfxBuffer*, GfxBuffer* const*, const int*, int, const DrawBuffersRange*, int, VertexDeclaration*, int) {}
void GfxDevice::DrawBuffersWithTopology(GfxPrimitiveType, GfxBuffer*, GfxBuffer* const*, const int*, int, const DrawBuffersRange*, int,
                                        VertexDeclaration*, int)
{
}
void GfxDevice::ScheduleGeometryJobs(GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count)
{
    // Scheduling lives in the geometry tasks object, which must be attached to the device before
    // the first job; the device passes itself along.
    m_GeometryJobTasks->ScheduleGeometryJobs(*this, function, jobs, count, nullptr);
}

void GfxDevice::ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                            DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                            GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk)
{
    m_GeometryJobTasks->ScheduleDynamicGeometryJobs(*this, fill, combine, finish, jobData, count, topology, outChunk);
}

// A fence ends its job once: a stale or unknown one is ignored.
void GfxDevice::EndGeometryJob(uint32_t fence)
{
    // 0 stands for no job. The handle carries a version next to its index, which is how a fence
    // whose slot has been reused is told from the current one.
    if (fence == 0 || !m_GeometryJobFences.IsValid(fence))
        return;
    m_GeometryJobFences.FreeHandle(fence);
    // The tasks are addressed by index alone, so the version bits are masked off. The local copy
    // of the fence still holds the index after the handle was freed.
    m_GeometryJobTasks->EndGeometryJob(*this, fence & VersionedIndexPool::kIndexMask);
}

void GfxDevice::EndAllGeometryJobs()
{
    // The jobs end before their handles are released, so no slot can be handed out again while its
    // job is still running.
    m_GeometryJobTasks->EndAllGeometryJobs(*this);
    m_GeometryJobFences.FreeAll();
}

void GfxDevice::SyncAsyncJobs()
{
    // Waits from the newest fence to the oldest; the list is emptied only after the last wait.
    for (size_t i = m_PendingJobFences.size(); i > 0; --i)
        SyncJobGroup(m_PendingJobFences[i - 1]);
    m_PendingJobFences.clear();
    const GfxThreadingMode mode = GetGfxThreadingMode();
    // Comes after the waits, so none of the listed jobs is still running when the cache is
    // flushed.
    if (mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs)
        FlushVertexDeclarationCache();
    PollGpuFences();
}

// BeginDynamicBatching, DynamicBatchMesh and EndDynamicBatching: GfxDeviceDynamicBatching.cpp.
void GfxDevice::ReleaseMeshGpuData(MeshGpuUploadData* data) { ReleaseMeshSharedData(data); }
void GfxDevice::ReleaseTextureUploadData(TextureUploadData* data)
{
    // This device is done with the texels once the upload call returned.
    if (data != nullptr)
        data->ReleaseUploadReference();
}
void GfxDevice::ReleaseSharedObject(GfxSharedObject* object)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' writes visible before the object is
    // destroyed under its own label.
    if (object != nullptr && object->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MORIX_DELETE(object, object->label);
}

GpuSkinningData* GfxDevice::CreateGpuSkinningData() { return nullptr; }
void GfxDevice::DeleteGpuSkinningData(GpuSkinningData*) {}
void GfxDevice::UpdateSkinBonePoses(GpuSkinningData*, const SkinBonePoses*) {}
void GfxDevice::SkinOnGpu(const SkinOnGpuRecord&) {}
// SkinOnGpuCompute and UpdateSkinBonePosesCompute: GfxDeviceComputeSkinning.cpp.
// CreateRenderColorSurface, CreateRenderDepthSurface and DestroyRenderSurface: GfxDeviceRenderSurfaces.cpp.
void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}
void GfxDevice::MarkActiveSurfacesRestored() {}
void GfxDevice::MarkSurfaceRestored(RenderSurfaceHandle) {}
RenderSurfaceHandle GfxDevice::GetActiveRenderTargets(RenderSurfaceHandle* colors)
{
    // The array needs room for GetActiveRenderTargetCount entries. With a null array only the
    // depth surface is reported, through the return value.
    const int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count && colors != nullptr; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    return GetActiveRenderDepthSurface();
}

int GfxDevice::GetActiveRenderSurfaceWidth()
{
    // Colour target 0 speaks for the whole set; without one the width is 0, and
    // GetActiveRenderSurfaceHeight follows the same rule.
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->width : 0;
}

int GfxDevice::GetActiveRenderSurfaceHeight()
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer()
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr && color->backBuffer != 0;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface() { return m_BackBufferDepth; }
void GfxDevice::SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    // Only the handles are replaced. The surfaces set before are not released here.
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
}

void GfxDevice::SetScalableBufferFrame(const ScalableBufferFrame*) {}
RenderSurfaceHandle GfxDevice::AllocRenderSurface(bool color)
{
    // A back end's record can be larger than the shared part, so the size is asked for and not
    // taken from RenderSurfaceBase.
    const size_t size = RenderSurfaceRecordBytes();
    void* block = AllocateWithLabel(size, alignof(RenderSurfaceBase), m_MemoryLabel, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Clears the whole record, including a back end's own fields, which the constructor below does
    // not reach because it builds the shared part only.
    std::memset(block, 0, size);
    RenderSurfaceBase* surface = new (block) RenderSurfaceBase();
    surface->colorSurface = color ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceHandle surface)
{
    // Returns the memory only: no destructor runs and no graphics API object is released, so a
    // back end must have given up its own resources before.
    if (surface != nullptr)
        FreeWithLabel(surface, m_MemoryLabel);
}

void GfxDevice::SetColorSurfaceInUse(RenderSurfaceHandle, bool) {}
void GfxDevice::SetDepthSurfaceInUse(RenderSurfaceHandle, bool) {}
void GfxDevice::PrepareColorSurface(RenderSurfaceHandle, uint32_t, uint32_t, bool, float) {}
void GfxDevice::PrepareDepthSurface(RenderSurfaceHandle, bool, uint32_t, uint32_t, bool, float) {}
void GfxDevice::SetSurfaceScale(RenderSurfaceHandle, float, float) {}
void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    // The whole record: a back end's own fields follow the shared ones.
    if (destination != nullptr && source != nullptr && destination != source)
        std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), RenderSurfaceRecordBytes());
}

void GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceHandle, TextureID) {}
bool GfxDevice::IsRenderTargetSizeSupported(int width, int height)
{
    // The limit is inclusive and holds for each side separately: with a maximum of 8192, 8192 x
    // 8192 passes and 8193 x 1 does not.
    const int maximum = GraphicsCapabilitiesInstance().maxRenderTextureSize;
    if (width > maximum)
        return false;
    return height <= maximum;
}

void GfxDevice::SetSurfaceMipFlags(RenderSurfaceHandle, RenderSurfaceFlags) {}
// The counter is shared by all devices, so a number is unique across them. Relaxed order is enough
// because only uniqueness matters, and the base FreeTextureID gives nothing back for reuse.
TextureID GfxDevice::CreateTextureID() { return s_NextTextureID.fetch_add(1, std::memory_order_relaxed); }
void GfxDevice::FreeTextureID(TextureID) {}
void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    // The map exists from just before device creation until the end of destruction; outside that
    // span registering and unregistering do nothing.
    if (TextureIdMap* map = GetTextureIdMap())
        map->Insert(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Remove(texture);
}

void GfxDevice::UploadTexture2DArray(TextureID, const GfxTextureUpload&) {}
void GfxDevice::UploadTextureCubeArray(TextureID, const GfxTextureUpload&) {}
void GfxDevice::GenerateRenderSurfaceMips(RenderSurfaceHandle) {}
void GfxDevice::CopyTexture(TextureID, TextureID) {}
void GfxDevice::CopyTextureElement(TextureID, int, int, TextureID, int, int) {}
void GfxDevice::CopyTextureRegion(const GfxTextureCopyRegion&) {}
SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int, int, GraphicsFormat, int) { return SparseTextureInfo{1, 1}; }
void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) {}
// SyncAsyncJobs calls this in the graphics-jobs modes once the pending jobs have ended; a back end
// that caches declarations does its work here.
void GfxDevice::FlushVertexDeclarationCache() {}

// Pure, but with the base behaviour the devices call.
void GfxDevice::BeginFrame() { SetInsideFrame(true); }
void GfxDevice::EndFrame() { SetInsideFrame(false); }
void GfxDevice::PresentFrameWithParam(int blitArgument) { PresentFrame(blitArgument); }
void GfxDevice::SetDynamicGeometryFrame(uint32_t frame)
{
    // Stored even when the device has no dynamic geometry buffer. Where there is one, advancing
    // its frame ends the life of the chunks handed out before.
    m_DynamicGeometryFrame = frame;
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        buffer->AdvanceFrame(frame);
}

bool GfxDevice::IsValidState() { return true; }
bool GfxDevice::HandleInvalidState() { return true; }
void GfxDevice::Flush() {}
// PaceRenderThread reads 0 as no fence, so a device that keeps this answer is never waited for.
uint32_t GfxDevice::InsertCpuFence() { return 0; }
uint32_t GfxDevice::GetNextCpuFence() { return 0; }
void GfxDevice::WaitOnCpuFence(uint32_t) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    // The immediate mode geometry is optional. Without it this and the other immediate operations
    // drop their input, so callers need no test of their own.
    if (m_Immediate != nullptr)
        m_Immediate->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_Immediate != nullptr)
        m_Immediate->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->TexCoord(static_cast<uint32_t>(unit), x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask)
{
    if (m_Immediate != nullptr)
        m_Immediate->Begin(type, channelMask, 0);
}

void GfxDevice::ImmediateEnd()
{
    if (m_Immediate != nullptr)
        m_Immediate->End();
}

// The base device keeps no display lists: beginning and ending a recording both answer false, and
// the list pointer given to EndRecording is not written.
bool GfxDevice::BeginRecording() { return false; }
bool GfxDevice::EndRecording(GfxDisplayList**, const ShaderPropertyStore*) { return false; }
void GfxDevice::ReservedOperationA() {}
void GfxDevice::SetActiveContext(GLContext*) {}
// The frame statistics operations live with the statistics record (GfxDeviceStats.cpp).
void GfxDevice::SynchronizeStats() {}
void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    // The values are recorded and the built-in state is marked dirty; nothing is sent to the
    // graphics API at this point.
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_BuiltinStateDirty = true;
}

void GfxDevice::GetGlobalDepthBias(float& bias, float& slopeBias)
{
    bias = m_GlobalDepthBias;
    slopeBias = m_GlobalSlopeDepthBias;
}

void GfxDevice::ReservedOperationB() {}
void GfxDevice::ReservedOperationC() {}
void GfxDevice::ReservedOperationD() {}
GfxTimerQuery* GfxDevice::CreateTimerQuery() { return nullptr; }
void GfxDevice::DeleteTimerQuery(GfxTimerQuery*) {}
void GfxDevice::BeginTimerQueries() {}
void GfxDevice::EndTimerQueries() {}
int GfxDevice::ReservedOperationE() { return 0; }
void GfxDevice::SetTextureName(TextureID, const char*) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceHandle, const char*) {}
void GfxDevice::SetBufferName(GfxBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}
void GfxDevice::SetComputeProgramName(ComputeProgramHandle, const char*) {}
int GfxDevice::GetDefaultRTFormat() { return 0; }
int GfxDevice::GetDefaultHDRRTFormat() { return 2; }
void* GfxDevice::GetNativeDevicePointer() { return nullptr; }
intptr_t GfxDevice::GetNativeTexturePointer(TextureID) { return 0; }
intptr_t GfxDevice::GetNativeBufferPointer(GfxBuffer*) { return 0; }
// The answer is the surface record itself and not an object of the graphics API; a back end that
// can offer the real object overrides this.
void* GfxDevice::GetNativeRenderSurfacePointer(RenderSurfaceHandle surface) { return surface; }
void GfxDevice::IssuePluginCustomTextureUpdate(PluginTextureUpdateFunction function, TextureID texture, uint32_t userData)
{
    // Leaves before the state is invalidated, so a missing function costs nothing.
    if (function == nullptr)
        return;
    BeforePluginEvent();
    // Element 0 is the texture, element 1 the caller's value. The array lives on this stack frame,
    // so the function must not keep the pointer after it returns.
    uint32_t data[2] = {texture, userData};
    function(0, data);
    AfterPluginEvent();
}

// As with texture identifiers, one counter serves all devices and the numbers are not reused; 64
// bits make running out no concern.
uint64_t GfxDevice::CreateBufferID() { return s_NextBufferID.fetch_add(1, std::memory_order_relaxed); }
void GfxDevice::FreeBufferID(uint64_t) {}
void GfxDevice::SetComputeBufferData(GfxBuffer*, const void*, size_t, size_t) {}
// Leaves the destination unwritten, so on a device without compute buffers the caller's memory
// keeps its earlier contents.
void GfxDevice::GetComputeBufferData(GfxBuffer*, void*, size_t, size_t) {}
void GfxDevice::SetComputeBufferCounterValue(GfxBuffer*, uint32_t) {}
void GfxDevice::CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t) {}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, GfxBuffer*) {}
void GfxDevice::ClearRandomWriteTargets() {}
bool GfxDevice::HasRandomWriteTargets() { return false; }
// Without compute support the handle returned is an empty one, the constant buffer operations
// leave the caller's handles as they were, PrepareComputeProgram answers false, and a dispatch
// does nothing.
ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, size_t) { return {}; }
void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&) {}
void GfxDevice::ApplyComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel&, dynamic_array<ComputeShaderCB>&, dynamic_array<ComputeShaderParam>&, bool) {}
void GfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, ConstantBufferHandle*) {}
void GfxDevice::DestroyComputeConstantBuffers(int, ConstantBufferHandle*) {}
void GfxDevice::SetComputeUniform(ComputeProgramHandle, const ComputeShaderParam&, size_t, const void*) {}
void GfxDevice::UpdateComputeConstantBuffers(int, ConstantBufferHandle*, uint32_t, const uint8_t*, const uint32_t*, const uint32_t*,
                                             const int*)
{
}
void GfxDevice::UpdateComputeResources(const ComputeResources&) {}
bool GfxDevice::PrepareComputeProgram(ComputeProgramHandle) { return false; }
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, int, int, int) {}
void GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle, GfxBuffer*, uint32_t) {}
void GfxDevice::SetCommandQueueMode(GfxCommandQueueMode) {}
void GfxDevice::DrawNullGeometry(GfxPrimitiveType, int, int) {}
void GfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType, GfxBuffer*, uint32_t) {}
void GfxDevice::DrawIndexedNullGeometry(GfxPrimitiveType, GfxBuffer*, int, int, int) {}
void GfxDevice::DrawIndexedNullGeometryIndirect(GfxPrimitiveType, GfxBuffer*, GfxBuffer*, uint32_t) {}
void GfxDevice::DrawBuffersIndirect(GfxBuffer*, GfxBuffer* const*, const int*, int, VertexDeclaration*, uint32_t, GfxPrimitiveType, GfxBuffer*, uint32_t) {}
// Only remembered; unlike the eye mask and the single-pass mode it does not mark the built-in
// state as dirty.
void GfxDevice::SetStereoEyeTarget(StereoscopicEye eye) { m_StereoEyeTarget = eye; }
TextureID GfxDevice::GetStereoEyeTexture(StereoscopicEye) { return 0; }
void GfxDevice::SetSinglePassStereo(SinglePassStereoMode mode)
{
    m_SinglePassStereo = mode;
    m_BuiltinStateDirty = true;
}

void GfxDevice::SendVRDeviceEvent(int, intptr_t) {}
int GfxDevice::SupportsStereoFeature(int) { return 1; }
uint64_t GfxDevice::GetDeviceStateStamp() { return 0; }
bool GfxDevice::QueryDisplay(int) { return false; }
void GfxDevice::SetActiveDisplay(int displayIndex) { m_ActiveDisplay = displayIndex; }
void GfxDevice::ProcessAsyncUploads(int timeSliceMilliseconds, int bufferSizeMegabytes, TextureID stopTextureId)
{
    // The upload work sits above the device layer and is reached through hooks; without them the
    // time slice passes unused.
    const GfxAsyncUploadHooks* hooks = GetGfxAsyncUploadHooks();
    if (hooks != nullptr && hooks->asyncResourceUpload != nullptr)
        hooks->asyncResourceUpload(*this, timeSliceMilliseconds, bufferSizeMegabytes, stopTextureId);
}

void GfxDevice::WaitForAsyncUpload(TextureID textureId, const AsyncUploadHandle& handle, int bufferSizeMegabytes)
{
    const GfxAsyncUploadHooks* hooks = GetGfxAsyncUploadHooks();
    // Returns without waiting when there is nothing to wait for or no means to make progress.
    // isCommandDone is required because it is what ends the loop below.
    if (handle.IsEmpty() || hooks == nullptr || hooks->asyncResourceUpload == nullptr || hooks->isCommandDone == nullptr)
        return;
    // Short slices that stop right after this texture's command, waiting on the oldest read
    // between them, until the command is done.
    constexpr int kSyncSliceMilliseconds = 2;
    while (!hooks->isCommandDone(handle))
    {
        hooks->asyncResourceUpload(*this, kSyncSliceMilliseconds, bufferSizeMegabytes, textureId);
        // Asked again after the slice, so a command that has just finished does not cost another
        // wait for a read.
        if (hooks->isCommandDone(handle))
            break;
        if (hooks->waitForCurrentRead != nullptr)
            hooks->waitForCurrentRead();
    }
}
void GfxDevice::SaveContextData(void* destination, size_t size)
{
    // A destination smaller than the full record gets nothing, not a part of it.
    // RestoreContextData applies the same test to its source.
    if (destination != nullptr && size >= sizeof(BuiltinShaderParamValues))
        std::memcpy(destination, static_cast<const void*>(&m_BuiltinParams), sizeof(BuiltinShaderParamValues));
}

void GfxDevice::RestoreContextData(const void* source, size_t size)
{
    if (source != nullptr && size >= sizeof(BuiltinShaderParamValues))
        std::memcpy(static_cast<void*>(&m_BuiltinParams), source, sizeof(BuiltinShaderParamValues));
}

void GfxDevice::CopyContextDataFrom(GfxDevice& other)
{
    // The values pass through a temporary copy, so each device can save or restore in its own way.
    // Only the built-in shader parameters travel; the world matrix and the projection as given are
    // kept beside them and stay as they are on this device.
    BuiltinShaderParamValues* copy = MORIX_NEW(BuiltinShaderParamValues, kMemTempAlloc);
    other.SaveContextData(copy, sizeof(BuiltinShaderParamValues));
    RestoreContextData(copy, sizeof(BuiltinShaderParamValues));
    MORIX_DELETE(copy, kMemTempAlloc);
}

// With this answer OnGfxDeviceFrameBoundary stops after pacing and leaves the job sync, the
// dynamic geometry frame and the fence poll to the device. A device that wants them done there
// answers false.
bool GfxDevice::ManagesJobSync() { return true; }
void GfxDevice::OnOwnerThreadChanged(ThreadId) {}
void GfxDevice::ExecuteGraphicsJobs(int count, GraphicsJobFunction function, GraphicsJobContext* const* contexts, void* userData,
                                    JobGroupHandle fence)
{
    // The base device has no parallel path: it waits for the fence and then runs the contexts one
    // after the other on the calling thread, in array order.
    SyncJobGroup(fence);
    for (int i = 0; i < count; ++i)
    {
        GraphicsJobContext* context = contexts[i];
        if (context == nullptr)
            continue;
        context->device = this;
        if (function != nullptr)
            function(context, userData);
        // Runs even when no function was given, so every context that is not null is finished
        // exactly once.
        context->Finish();
    }
}

SurfaceView* GfxDevice::CreateSurfaceView() { return nullptr; }
// The view is the surface handle under another type, with nothing allocated. That is why
// DestroySurfaceView only clears the reference, and why a view must not outlive its surface.
void GfxDevice::SetSurfaceView(SurfaceView*& view, RenderSurfaceHandle surface, int) { view = reinterpret_cast<SurfaceView*>(surface); }
void GfxDevice::DestroySurfaceView(SurfaceView*& view) { view = nullptr; }
void GfxDevice::InsertGpuFence(GpuFenceRecord*) {}
void GfxDevice::WaitOnGpuFence(GpuFenceRecord*) {}
// InsertGpuFence does nothing here, so a fence must count as passed at once; any other answer
// would keep a caller waiting for something that cannot arrive.
bool GfxDevice::HasGpuFencePassed(uint64_t) { return true; }
void GfxDevice::ReleaseGpuFence(uint64_t) {}
// BeginRenderPassImpl, NextSubPassImpl and EndRenderPassImpl (the emulation): GfxDeviceRenderPasses.cpp.

// A back end's own steps: a device without them makes no program and has no window steps.
GpuProgram* GfxDevice::CreateBackendGpuProgram(GpuProgramType, const uint8_t*, size_t, GpuProgramCreateInfo&) { return nullptr; }
void GfxDevice::BindDefaultFramebuffer() {}
void GfxDevice::BlitSurfaceToWindow(RenderSurfaceHandle, int, int, int, int) {}
void GfxDevice::AfterPresent() {}
void GfxDevice::ResizeSwapChain(SDL_Window*, int, int, int, int, int, bool, int) {}
bool GfxDevice::CreateDisplaySwapChain(SDL_Window*, int, int, int, int) { return false; }
} // namespace morix
