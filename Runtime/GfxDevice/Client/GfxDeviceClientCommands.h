#pragma once
// Which operations of the client record a plain command, under which flag, and which of them
// publish the stream at once, for the client's own sources. A plain command carries the
// operation's own arguments (GfxCommandCodec.h writes them), so the client records it from the
// operation alone; the other commands are written by hand in the client's overrides.

#include <type_traits>

#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

namespace morix
{
namespace gfx_client
{
// The plain command of an operation, by its member pointer; kGfxCmd_None for the operations
// without one.
template<auto Operation>
struct PlainCommandOf
{
    static constexpr GfxCommandId kId = kGfxCmd_None;
};
#define MORIX_GFX_CLIENT_PLAIN_Plain(Name)                                                                                                 \
    template<>                                                                                                                             \
    struct PlainCommandOf<&GfxDevice::Name>                                                                                                \
    {                                                                                                                                      \
        static constexpr GfxCommandId kId = kGfxCmd_##Name;                                                                                \
        using Signature = gfx_operation_signature::Name;                                                                                   \
    };
#define MORIX_GFX_CLIENT_PLAIN_Special(Name)
#define MORIX_GFX_COMMAND(Id, Name, Kind, Publish, Done) MORIX_GFX_CLIENT_PLAIN_##Kind(Name)
#include "Runtime/GfxDevice/Threaded/GfxCommands.inc"
#undef MORIX_GFX_COMMAND
#undef MORIX_GFX_CLIENT_PLAIN_Special
#undef MORIX_GFX_CLIENT_PLAIN_Plain

// The flag a recorded operation tests: m_RecordCommands (most), m_Serialize (operations that
// must reach a render thread even while the caller holds the back end or a display list is
// recorded without one), or either of them.
enum class RecordFlag
{
    Record,
    Serialize,
    Either,
};

constexpr RecordFlag FlagOf(GfxCommandId id)
{
    switch (id)
    {
        case kGfxCmd_DestroyGpuProgram:
        case kGfxCmd_EndAllGeometryJobs:
        case kGfxCmd_ScheduleDynamicGeometryJobs:
        case kGfxCmd_DynamicBatchMesh:
        case kGfxCmd_EndDynamicBatching:
        case kGfxCmd_IncrementSetPassCount:
        case kGfxCmd_ReleaseMeshGpuData:
        case kGfxCmd_ReleaseTextureUploadData:
        case kGfxCmd_ReleaseSharedObject:
        case kGfxCmd_UpdateSkinBonePoses:
        case kGfxCmd_SkinOnGpu:
        case kGfxCmd_UpdateSkinBonePosesCompute:
        case kGfxCmd_SetDynamicGeometryFrame: return RecordFlag::Serialize;
        case kGfxCmd_CopyTexture:
        case kGfxCmd_CopyTextureElement:
        case kGfxCmd_CopyTextureRegion:
        case kGfxCmd_SetTextureParams: return RecordFlag::Either;
        default: return RecordFlag::Record;
    }
}

// The plain commands the client publishes right after recording: the render thread must see
// them soon (frame steps, immediate geometry, skinning, uploads) rather than at the next
// publish.
constexpr bool CommitsAfter(GfxCommandId id)
{
    switch (id)
    {
        case kGfxCmd_Clear:
        case kGfxCmd_SetTextureParams:
        case kGfxCmd_EndAllGeometryJobs:
        case kGfxCmd_ScheduleDynamicGeometryJobs:
        case kGfxCmd_DynamicBatchMesh:
        case kGfxCmd_EndDynamicBatching:
        case kGfxCmd_UpdateSkinBonePoses:
        case kGfxCmd_SkinOnGpu:
        case kGfxCmd_UpdateSkinBonePosesCompute:
        case kGfxCmd_RegisterNativeTexture:
        case kGfxCmd_UnregisterNativeTexture:
        case kGfxCmd_SetBackBufferColorDepthSurfaces:
        case kGfxCmd_SetDynamicGeometryFrame:
        case kGfxCmd_Flush:
        case kGfxCmd_ImmediateVertex:
        case kGfxCmd_ImmediateBegin:
        case kGfxCmd_ImmediateEnd:
        case kGfxCmd_GrabIntoRenderSurface:
        case kGfxCmd_IssuePluginCustomTextureUpdate:
        case kGfxCmd_ProcessAsyncUploads:
        case kGfxCmd_WaitForAsyncUpload: return true;
        default: return false;
    }
}

// The plain commands a display list cannot keep: copies and program destruction act once, on
// the objects of the moment.
constexpr bool MarksCannotKeep(GfxCommandId id)
{
    switch (id)
    {
        case kGfxCmd_DestroySubProgram:
        case kGfxCmd_CopyTexture:
        case kGfxCmd_CopyTextureElement:
        case kGfxCmd_CopyTextureRegion: return true;
        default: return false;
    }
}

constexpr bool Records(RecordFlag flag, bool recordCommands, bool serialize)
{
    switch (flag)
    {
        case RecordFlag::Serialize: return serialize;
        case RecordFlag::Either: return serialize || recordCommands;
        case RecordFlag::Record: break;
    }
    return recordCommands;
}

// What a recorded operation answers at once: the render thread's answer comes too late.
template<class Result>
Result RecordedAnswer()
{
    if constexpr (std::is_same_v<Result, bool>)
        return true;
    else if constexpr (!std::is_void_v<Result>)
        return Result{};
}
} // namespace gfx_client
} // namespace morix
