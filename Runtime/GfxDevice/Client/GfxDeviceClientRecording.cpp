/*
 * Turns device calls into commands in m_CommandStream for a later replay; with the flag clear, a
 * call goes to the base class's forwarding instead. Calls that need an answer first ask
 * CanWaitForRenderThread, then write a command carrying addresses from the caller, publish it and
 * block in CommitAndWaitForDone; CreateGpuProgram waits on a signal in its own request instead.
 * Commands that a display list must not hold for replay set m_CannotKeep on the current recording
 * state before they are written. Buffer calls work on ClientBuffer records and their staging
 * block, and presents share a counter and a pending flag.
 */
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// The operations whose commands the client writes by hand in modes 2 and 3: property blocks,
// bindings, constant buffers, buffer contents, texture uploads, presents and the calls that wait
// for the render thread's answer. Each tests its flag first and otherwise forwards.

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// An unchecked cast: it holds because the buffers this client hands out are ClientBuffer records.
// Null stays null.
ClientBuffer* AsBufferRecord(GfxBuffer* buffer) { return static_cast<ClientBuffer*>(buffer); }
} // namespace

// Callers ask this before they write anything, so a refused call leaves the stream as it was. It
// needs a running render thread, a primary client, no display list being recorded and the main
// stream as the current one.
bool GfxDeviceClient::CanWaitForRenderThread(const char* operation)
{
    // A secondary client's stream and a display list are read by no render thread now: the
    // wait for their answer would never end.
    if (m_Worker != nullptr && m_Worker->IsThreaded() && !m_SecondaryClient && m_RecordingDepth == 0 &&
        m_CommandStream == m_RecordingStates[0].m_Stream)
        return true;
    MORIX_LOG_ERROR("%s: no render thread answers this stream now (secondary client or display list); the call is refused", operation);
    return false;
}

// The worker is used without a check, so CanWaitForRenderThread must have answered true first.
void GfxDeviceClient::CommitAndWaitForDone()
{
    // Publishing has to come before the wait: the render thread cannot see an unpublished command,
    // and the caller would block on work that never starts. Since this returns after the wait,
    // commands may point at the caller's locals.
    CommitCommands();
    m_Worker->WaitForDone();
}

// ---- Bindings and property blocks.

void GfxDeviceClient::SetTextures(ShaderStage stage, int count, const GfxTextureBinding* textures)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetTextures(stage, count, textures);
    // The stream is used without a null check here and in the other methods that test
    // m_RecordCommands alone: that flag may be set only while there is a current stream.
    WriteGfxCmd_SetTextures(*m_CommandStream, stage, count, textures);
}

void GfxDeviceClient::SetSamplers(ShaderStage stage, int count, const GfxSamplerBinding* samplers)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetSamplers(stage, count, samplers);
    WriteGfxCmd_SetSamplers(*m_CommandStream, stage, count, samplers);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertyBlock& properties)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetShaderPropertiesCopied(properties);
    WriteGfxCmd_SetShaderPropertiesCopied(*m_CommandStream, properties);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertyBlock& properties)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetShaderPropertiesShared(properties);
    WriteGfxCmd_SetShaderPropertiesShared(*m_CommandStream, properties);
}

// ---- GPU programs: made by the back end on its owner thread, which may be the caller.

GpuProgram* GfxDeviceClient::CreateGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo)
{
    CrossThreadStream* mainStream = m_RecordingStates[0].m_Stream;
    // The program is made directly when no render thread could serve a request, or when the caller
    // already owns the back end. In that last case a queued request would wait for a thread that
    // does not hold the device.
    if (!m_Serialize || m_Worker == nullptr || !m_Worker->IsThreaded() || mainStream == nullptr || IsBackendGfxDeviceOwnerThread())
        return GfxDeviceClientForwarding::CreateGpuProgram(type, code, codeSize, createInfo);
    GpuProgram* result = nullptr;
    // The request, the code copy and the result stay alive until the signal below, so the render
    // thread can work on them through plain pointers.
    GpuProgramRequest* request = MORIX_NEW(GpuProgramRequest, kMemTempJobAlloc);
    // Empty code allocates nothing and leaves the copy null.
    uint8_t* copy = codeSize != 0 ? static_cast<uint8_t*>(MORIX_MALLOC(kMemDynamicArray, codeSize)) : nullptr;
    if (copy != nullptr)
        std::memcpy(copy, code, codeSize);
    request->type = type;
    request->code = copy;
    // The size follows the copy, not the argument: without a copy the request says null and 0, so
    // no reader is told of bytes that are not there.
    request->codeSize = copy != nullptr ? codeSize : 0;
    // This points at the caller's own object, not a copy, which holds because the caller is
    // blocked until the request is finished.
    request->createInfo = &createInfo;
    request->result = &result;
    // The request is queued before its command is written. The command carries no argument, so the
    // render thread must find the request already waiting when it replays it.
    m_Worker->EnqueueProgramRequest(request);
    // The main stream, never a display list: the render thread must serve the request now.
    WriteGfxCmd_CreateGpuProgram(*mainStream);
    mainStream->WriteSubmitData();
    // Freeing the copy and the request is allowed only after this signal; until then the render
    // thread may still be reading the code or writing the result.
    request->finished.WaitForSignal();
    MORIX_FREE(kMemDynamicArray, copy);
    MORIX_DELETE(request, kMemTempJobAlloc);
    return result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // Tests m_Serialize rather than m_RecordCommands, so the destruction can still be recorded
    // while ordinary commands are not.
    if (!m_Serialize || m_CommandStream == nullptr || IsBackendGfxDeviceOwnerThread())
        return GfxDeviceClientForwarding::DestroyGpuProgram(program);
    // A list replayed twice would destroy the same program twice.
    m_CurrentRecordingState->m_CannotKeep = true;
    // Written to the current stream, so it stays behind the commands already recorded there that
    // use the program. It is not published here and goes out with the next publish.
    WriteGfxCmd_DestroyGpuProgram(*m_CommandStream, program);
}

// ---- Constant buffers.

void GfxDeviceClient::UpdateConstantBuffer(uint64_t bufferId, const void* data, size_t size)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::UpdateConstantBuffer(bufferId, data, size);
    // Null data is recorded with size 0: a call with null and 256 writes 0, so the writer is not
    // asked to copy 256 bytes from null.
    WriteGfxCmd_UpdateConstantBuffer(*m_CommandStream, bufferId, data, data != nullptr ? size : 0);
}

void GfxDeviceClient::SetConstantBuffers(size_t count, const uint64_t* bufferIds, const uint64_t* bindings, uint32_t stageMask)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetConstantBuffers(count, bufferIds, bindings, stageMask);
    WriteGfxCmd_SetConstantBuffers(*m_CommandStream, count, bufferIds, bindings, stageMask);
}

void GfxDeviceClient::UploadConstantBufferData(JobGroupHandle& fence, size_t count, void** blocks, const uint64_t* bufferIds,
                                               const size_t* sizes)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::UploadConstantBufferData(fence, count, blocks, bufferIds, sizes);
    // The replay frees the blocks: a display list holding them may run only once.
    m_CurrentRecordingState->m_CannotKeep = true;
    // The blocks belong to the command from here on: they must stay allocated until the replay,
    // and the caller must not free them itself.
    WriteGfxCmd_UploadConstantBufferData(*m_CommandStream, fence, count, blocks, bufferIds, sizes);
}

// ---- Buffer contents.

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::UpdateBuffer(buffer, data, size);
    // While recording, a null buffer is dropped here, because the record is read just below.
    if (buffer == nullptr)
        return;
    ClientBuffer* record = AsBufferRecord(buffer);
    // The update command carries the whole buffer; a shorter update travels as a write of its
    // own bytes, so nothing past the caller's data is read.
    if (data != nullptr && size < record->desc.size)
    {
        // With a 1024-byte buffer and 256 bytes of data, this records a write of 256 bytes at
        // offset 0. Data with size 0 records nothing, and the return below keeps it from falling
        // through to the whole-buffer update.
        if (size != 0)
            WriteGfxCmd_EndBufferWrite(*m_CommandStream, record, 0, data, size);
        return;
    }
    // Reached with null data or with at least desc.size bytes. The caller's size is not passed on,
    // so 2048 bytes offered to a 1024-byte buffer are not sent in full.
    WriteGfxCmd_UpdateBuffer(*m_CommandStream, record, data, kBufferDataCopied);
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::EndBufferWrite(buffer, bytesWritten);
    if (buffer == nullptr)
        return;
    ClientBuffer* record = AsBufferRecord(buffer);
    // Staging memory marks an open write. Null means that none was begun or that the last one has
    // already ended.
    if (record->stagingMemory == nullptr)
    {
        MORIX_LOG_ERROR("EndBufferWrite without BeginBufferWrite");
        return;
    }
    // Clamped to the staging block so the copy cannot run past it: with a stagingSize of 512, a
    // claim of 600 bytes gives 512 and a claim of 100 stays 100.
    const uint64_t written = bytesWritten < record->stagingSize ? bytesWritten : record->stagingSize;
    // The bytes are copied into the stream, so the staging block goes at once.
    if (written != 0)
        WriteGfxCmd_EndBufferWrite(*m_CommandStream, record, record->stagingOffset, record->stagingMemory, written);
    // Also done when nothing was written, so ending with 0 bytes still closes the write.
    MORIX_FREE(kMemGfxThread, record->stagingMemory);
    // Clearing the pointer sends a second EndBufferWrite to the error above instead of freeing the
    // block twice.
    record->stagingMemory = nullptr;
    record->stagingOffset = record->stagingSize = 0;
}

// ---- Texture uploads: recorded under either flag, so they stay in order with the draws that
// use them while the caller holds the back end.

#define MORIX_GFX_CLIENT_UPLOAD(Name)                                                                                                      \
    void GfxDeviceClient::Name(TextureID texture, const GfxTextureUpload& upload)                                                         \
    {                                                                                                                                      \
        if (m_CommandStream == nullptr || !(m_RecordCommands || m_Serialize))                                                             \
            return GfxDeviceClientForwarding::Name(texture, upload);                                                                      \
        m_CurrentRecordingState->m_CannotKeep = true;                                                                                     \
        WriteGfxCmd_##Name(*m_CommandStream, texture, upload);                                                                            \
    }
// The generated bodies differ only in the command they write. None of them publishes, so an upload
// reaches the render thread with the next publish, in stream order with the draws around it.
MORIX_GFX_CLIENT_UPLOAD(UploadTexture2D)
MORIX_GFX_CLIENT_UPLOAD(UploadTextureCube)
MORIX_GFX_CLIENT_UPLOAD(UploadTexture3D)
MORIX_GFX_CLIENT_UPLOAD(UploadTexture2DArray)
MORIX_GFX_CLIENT_UPLOAD(UploadTextureCubeArray)
#undef MORIX_GFX_CLIENT_UPLOAD

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region)
{
    // The same test as in the generated uploads, written out because this operation has a region
    // as an extra argument.
    if (m_CommandStream == nullptr || !(m_RecordCommands || m_Serialize))
        return GfxDeviceClientForwarding::UploadTextureSubData2D(texture, upload, region);
    m_CurrentRecordingState->m_CannotKeep = true;
    WriteGfxCmd_UploadTextureSubData2D(*m_CommandStream, texture, upload, region);
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int size, int stride)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::UploadSparseTextureTile(texture, tileX, tileY, mip, data, size, stride);
    m_CurrentRecordingState->m_CannotKeep = true;
    WriteGfxCmd_UploadSparseTextureTile(*m_CommandStream, texture, tileX, tileY, mip, data, size, stride, kUploadTextureNone);
}

// ---- Calls answered by the render thread: a local result whose address travels last.

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::CreateSparseTexture(texture, width, height, format, mipCount);
    SparseTextureInfo result{};
    // A tile of 1 x 1 is the starting value, returned if the replay leaves the result untouched.
    result.tileWidth = 1;
    result.tileHeight = 1;
    // Refused: no storage was made, which a tile of no extent says (1 x 1 would pass for made).
    if (!CanWaitForRenderThread("CreateSparseTexture"))
        return SparseTextureInfo{0, 0};
    // Set after the refusal test, so a refused call does not mark the recording.
    m_CurrentRecordingState->m_CannotKeep = true;
    // The render thread writes through the address of this local, which is valid because the
    // method does not return before the wait below has ended.
    WriteGfxCmd_CreateSparseTexture(*m_CommandStream, texture, width, height, format, mipCount, &result);
    CommitAndWaitForDone();
    return result;
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::FinishRendering();
    if (!CanWaitForRenderThread("FinishRendering"))
        return;
    // The command brings back no value: the wait that follows is the answer, since it ends once
    // the render thread has worked through the stream.
    WriteGfxCmd_FinishRendering(*m_CommandStream);
    CommitAndWaitForDone();
}

bool GfxDeviceClient::CaptureScreenshot(const RectInt& rect, uint8_t* rgba32)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::CaptureScreenshot(rect, rgba32);
    // A refused call returns this false and leaves the caller's pixels untouched, so the return
    // value has to be checked before they are read.
    bool result = false;
    if (!CanWaitForRenderThread("CaptureScreenshot"))
        return result;
    // The render thread writes straight into the caller's memory, which must hold the whole
    // rectangle and stay valid during the call.
    WriteGfxCmd_CaptureScreenshot(*m_CommandStream, rect, rgba32, &result);
    CommitAndWaitForDone();
    return result;
}

bool GfxDeviceClient::ReadbackImage(GfxImageTarget& image, int left, int bottom, int width, int height, int destinationX, int destinationY)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::ReadbackImage(image, left, bottom, width, height, destinationX, destinationY);
    bool result = false;
    if (!CanWaitForRenderThread("ReadbackImage"))
        return result;
    // The image is passed by address and filled in place while the caller is blocked. The success
    // flag travels back the same way.
    WriteGfxCmd_ReadbackImage(*m_CommandStream, &image, left, bottom, width, height, destinationX, destinationY, &result);
    CommitAndWaitForDone();
    return result;
}

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::GetComputeBufferData(buffer, destination, size, offset);
    // There is no return value to carry a refusal: the destination keeps its old bytes and the log
    // is the only sign.
    if (!CanWaitForRenderThread("GetComputeBufferData"))
        return;
    // The client's record is sent, not the back end's buffer; the destination is the caller's own
    // memory, filled before the wait ends.
    WriteGfxCmd_GetComputeBufferData(*m_CommandStream, AsBufferRecord(buffer), destination, size, offset);
    CommitAndWaitForDone();
}

void GfxDeviceClient::ApplyComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                   dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseParams,
                                                   bool resourcesResolved)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::ApplyComputeProgramResources(program, kernel, constantBuffers, looseParams, resourcesResolved);
    // A null handle has nothing to resolve: no command and no wait.
    if (AsClientComputeProgram(program) == nullptr || !CanWaitForRenderThread("ApplyComputeProgramResources"))
        return;
    // The record holds addresses of the kernel and both arrays, not copies, so what the render
    // thread resolves lands directly in the caller's objects. Without the wait below, they could
    // be changed or destroyed during the replay.
    WriteGfxCmd_ApplyComputeProgramResources(
        *m_CommandStream, ComputeProgramResourcesRecord{AsClientComputeProgram(program), &kernel, &constantBuffers, &looseParams, resourcesResolved});
    CommitAndWaitForDone();
}

// ---- Presents pace the frames: the first present after a BeginFrame's wait asks for a signal.

void GfxDeviceClient::PresentFrame(int blitArgument)
{
    // Tested here as well, so that without recording the back end receives the operation that was
    // called and not the variant with a parameter.
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::PresentFrame(blitArgument);
    // While recording, both presents end in the same command and share the counting and pacing
    // below.
    PresentFrameWithParam(blitArgument);
}

void GfxDeviceClient::PresentFrameWithParam(int blitArgument)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::PresentFrameWithParam(blitArgument);
    // Counted in unsigned arithmetic so the counter wraps without signed overflow: after
    // 2147483647 it becomes -2147483648, which the command carries as 2147483648.
    m_PresentCount = static_cast<int32_t>(static_cast<uint32_t>(m_PresentCount) + 1u);
    // The old value decides whether this present asks for a signal. With the flag clear, the first
    // present passes true; a second one, before the flag is cleared again, passes false, so one
    // wait is matched by one signal.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    WriteGfxCmd_PresentFrame(*m_CommandStream, !wasPending, blitArgument, static_cast<uint32_t>(m_PresentCount));
    // Published at once, so the frame is not held back until some later command publishes the
    // stream.
    CommitCommands();
}

// ---- Debug names.

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetTextureName(texture, name);
    m_CurrentRecordingState->m_CannotKeep = true;
    WriteGfxCmd_SetTextureName(*m_CommandStream, texture, name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetRenderSurfaceName(surface, name);
    m_CurrentRecordingState->m_CannotKeep = true;
    // The client's record travels, not the back end's surface.
    WriteGfxCmd_SetRenderSurfaceName(*m_CommandStream, static_cast<ClientRenderSurface*>(surface), name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetBufferName(buffer, name);
    m_CurrentRecordingState->m_CannotKeep = true;
    WriteGfxCmd_SetBufferName(*m_CommandStream, AsBufferRecord(buffer), name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetGpuProgramName(program, name);
    m_CurrentRecordingState->m_CannotKeep = true;
    // Unlike buffers and compute programs, a GPU program has no client record here:
    // CreateGpuProgram returns the pointer the render thread produced, and it is passed on as it
    // is.
    WriteGfxCmd_SetGpuProgramName(*m_CommandStream, program, name);
}

void GfxDeviceClient::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetComputeProgramName(program, name);
    m_CurrentRecordingState->m_CannotKeep = true;
    WriteGfxCmd_SetComputeProgramName(*m_CommandStream, AsClientComputeProgram(program), name);
}

// A compute program's value outside its constant buffers: its bytes copied into the command.
void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t size, const void* data)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetComputeUniform(program, parameter, size, data);
    m_CurrentRecordingState->m_CannotKeep = true;
    // The writer takes the data before the size, the reverse of this method's own parameters.
    WriteGfxCmd_SetComputeUniform(*m_CommandStream, AsClientComputeProgram(program), parameter, data, size);
}

// ---- Plug-ins, compute data and GPU fences.

void GfxDeviceClient::IssuePluginEventAndData(PluginEventAndDataFunction callback, int eventId, size_t dataSize, void* data)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::IssuePluginEventAndData(callback, eventId, dataSize, data);
    // The callback does not run inside this call but when the command is replayed, so its effects
    // cannot be relied on after returning. Nothing is published here.
    WriteGfxCmd_IssuePluginEventAndData(*m_CommandStream, callback, eventId, data, dataSize);
}

void GfxDeviceClient::IssuePluginCustomBlit(PluginEventAndDataFunction callback, const PluginCustomBlitParams* params)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::IssuePluginCustomBlit(callback, params);
    // The command is built from the parameters themselves, not from the pointer, so a null one is
    // dropped while recording.
    if (params == nullptr)
        return;
    WriteGfxCmd_IssuePluginCustomBlit(*m_CommandStream, callback, *params);
    CommitCommands();
}

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::SetComputeBufferData(buffer, data, size, offset);
    m_CurrentRecordingState->m_CannotKeep = true;
    // Not published here: the data reaches the buffer when the stream is next published and
    // replayed.
    WriteGfxCmd_SetComputeBufferData(*m_CommandStream, AsBufferRecord(buffer), data, size, offset);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResources& resources)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::UpdateComputeResources(resources);
    WriteGfxCmd_UpdateComputeResources(*m_CommandStream, resources);
}

void GfxDeviceClient::InsertGpuFence(GpuFenceRecord* fence)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::InsertGpuFence(fence);
    // The render thread drops this reference after its replay.
    if (fence != nullptr)
        AddGpuFenceReference(fence);
    // The reference has to be taken before this point: once the command is published, the render
    // thread may replay it and drop a reference at any moment. A null fence is still recorded,
    // without a reference.
    WriteGfxCmd_InsertGpuFence(*m_CommandStream, fence, 0);
    // Published at once, so whoever waits for this fence does not depend on a later publish.
    CommitCommands();
}

void GfxDeviceClient::WaitOnGpuFence(GpuFenceRecord* fence)
{
    if (!m_RecordCommands)
        return GfxDeviceClientForwarding::WaitOnGpuFence(fence);
    // The recorded wait holds a reference of its own, so the caller may release the fence before
    // the replay reaches it.
    if (fence != nullptr)
        AddGpuFenceReference(fence);
    // Unlike the insertion, this is not published at once: the wait concerns the commands that
    // follow it in the stream and can go out with them.
    WriteGfxCmd_WaitOnGpuFence(*m_CommandStream, fence, 0);
}
} // namespace morix
