#pragma once
// The bytes of the command stream: one writer per command (the only code that writes command
// bytes) and the matching readers the render thread replays with. A command is its 32-bit
// identifier followed by its arguments, each placed by one rule: a value whose type holds an
// 8-byte member starts at a multiple of 8 (the padding is left unwritten), every value takes a
// multiple of 4 bytes, bools and bytes travel in a 4-byte slot, records are copied whole.
//
//     WriteGfxCmd_SetViewport(stream, RectInt{0, 0, 64, 64});   // a plain command
//     WriteGfxCmd_PresentFrame(stream, true, -1, presentNumber); // a special one
//     stream.WriteSubmitData();
//
// Plain writers are generated from the device operation of the command's name and take that
// operation's parameters. Recorder-side objects (state objects, surfaces, buffers, compute
// handles, skinning data) travel as their ClientRecords.h record; the reader hands the back
// end the object the record holds.
//
// Data blocks (payloads) travel by pointer when the caller hands the memory over, in line when
// the stream is growable or the block fits in half the ring (or the current block), and
// streamed in 4096-byte chunks otherwise; the reader repeats the writer's choice.
//
// Threads: writers on the stream's writing thread, readers on its reading thread.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

namespace morix
{
class GfxDeviceWorker;
class GfxDeviceClient;
struct GpuProgramRequest;
struct GeometryJobData;
struct PluginCustomBlitParams;

namespace gfx_operation_signature
{
// The function type of every device operation, by name: Clear is
// void(GfxClearFlags, const ColorRGBA&, float, uint32_t).
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) using Name = Return Params;
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
} // namespace gfx_operation_signature

namespace gfx_codec
{
constexpr uint32_t kStreamChunkSize = 4096;
constexpr uint32_t kStreamAlignment = 4;

enum class DataBlockForm
{
    ByPointer,
    InLine,
    Streamed,
};

// Values smaller than 4 bytes (bools, bytes, 16-bit words) travel in a 4-byte slot.
template<class T>
constexpr bool kTravelsInSlot = std::is_scalar_v<T> && !std::is_pointer_v<T> && sizeof(T) < 4;

inline void WriteCommandId(CrossThreadStream& stream, GfxCommandId id) { stream.WriteValue<uint32_t>(id); }

template<class T>
void WriteArgument(CrossThreadStream& stream, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "command arguments are copied as bytes");
    if constexpr (kTravelsInSlot<T>)
    {
        uint32_t slot = 0;
        if constexpr (std::is_same_v<T, bool>)
            slot = value ? 1u : 0u;
        else
            slot = static_cast<uint32_t>(value);
        stream.WriteValue<uint32_t>(slot);
    }
    else
        stream.WriteValue<T>(value);
}

// The recorder's records become the back end's objects; other values pass as they are.
inline const DeviceBlendState* ToBackend(const DeviceBlendState* state)
{
    return state != nullptr ? static_cast<const ClientBlendState*>(state)->backend : nullptr;
}
inline const DeviceDepthState* ToBackend(const DeviceDepthState* state)
{
    return state != nullptr ? static_cast<const ClientDepthState*>(state)->backend : nullptr;
}
inline const DeviceStencilState* ToBackend(const DeviceStencilState* state)
{
    return state != nullptr ? static_cast<const ClientStencilState*>(state)->backend : nullptr;
}
inline const DeviceRasterState* ToBackend(const DeviceRasterState* state)
{
    return state != nullptr ? static_cast<const ClientRasterState*>(state)->backend : nullptr;
}
inline RenderSurfaceHandle ToBackend(RenderSurfaceHandle surface)
{
    return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->backend : nullptr;
}
inline GfxBuffer* ToBackend(GfxBuffer* buffer) { return buffer != nullptr ? static_cast<ClientBuffer*>(buffer)->backend : nullptr; }
inline GpuSkinningData* ToBackend(GpuSkinningData* data) { return data != nullptr ? AsClientSkinningData(data)->backend : nullptr; }
inline ComputeProgramHandle ToBackend(ComputeProgramHandle program)
{
    return program.object != 0 ? AsClientComputeProgram(program)->backend : ComputeProgramHandle{};
}
// GPU skinning names the recorder's skinning record and buffers.
inline SkinOnGpuRecord ToBackend(SkinOnGpuRecord skin)
{
    skin.skinning = ToBackend(skin.skinning);
    skin.sourceBuffer = ToBackend(skin.sourceBuffer);
    skin.destinationBuffer = ToBackend(skin.destinationBuffer);
    skin.boneBuffer = ToBackend(skin.boneBuffer);
    skin.skinBuffer = ToBackend(skin.skinBuffer);
    return skin;
}
template<class T>
T ToBackend(T value)
{
    return value;
}

template<class T>
T ReadArgument(CrossThreadStream& stream)
{
    if constexpr (kTravelsInSlot<T>)
    {
        const uint32_t slot = stream.ReadValue<uint32_t>();
        if constexpr (std::is_same_v<T, bool>)
            return slot != 0;
        else
            return static_cast<T>(slot);
    }
    else
        return ToBackend(stream.ReadValue<T>());
}

template<class T>
using Stored = std::remove_cv_t<std::remove_reference_t<T>>;

// Where a plain command's values land, worked out at compile time for each start position
// modulo the largest alignment among them, by the same rule as value-by-value writing.
template<class T>
constexpr uint32_t kPlacedAlignment = kTravelsInSlot<T> ? 4u : (alignof(T) > 4 ? static_cast<uint32_t>(alignof(T)) : 4u);
template<class T>
constexpr uint32_t kPlacedSize = kTravelsInSlot<T> ? 4u : static_cast<uint32_t>(sizeof(T));

template<class... Values>
struct CommandLayout
{
    static constexpr uint32_t kPeriod = std::max({4u, kPlacedAlignment<Values>...});
    static constexpr uint32_t kPhases = kPeriod / 4;
    struct Placement
    {
        uint32_t offsets[sizeof...(Values) + 1] = {};
        uint32_t size = 0;
    };
    static constexpr Placement Place(uint32_t phase)
    {
        Placement placement;
        uint32_t position = phase + 4; // the identifier
        uint32_t index = 0;
        // Unused for commands without arguments.
        [[maybe_unused]] auto place = [&](uint32_t alignment, uint32_t size) {
            position = (position + alignment - 1) & ~(alignment - 1);
            placement.offsets[index++] = position - phase;
            position += (size + alignment - 1) & ~(alignment - 1);
        };
        (place(kPlacedAlignment<Values>, kPlacedSize<Values>), ...);
        placement.size = position - phase;
        return placement;
    }
    static constexpr auto MakeTable()
    {
        std::array<Placement, kPhases> table{};
        for (uint32_t i = 0; i < kPhases; ++i)
            table[i] = Place(i * 4);
        return table;
    }
    static constexpr std::array<Placement, kPhases> kTable = MakeTable();
};

template<class T>
inline void PlaceArgument(uint8_t* destination, const T& value)
{
    if constexpr (kTravelsInSlot<T>)
    {
        uint32_t slot = 0;
        if constexpr (std::is_same_v<T, bool>)
            slot = value ? 1u : 0u;
        else
            slot = static_cast<uint32_t>(value);
        std::memcpy(destination, &slot, 4);
    }
    else
        std::memcpy(destination, &value, sizeof(T));
}

template<class Signature>
struct PlainCommand;
template<class Return, class... Parameters>
struct PlainCommand<Return(Parameters...)>
{
    static void Write(CrossThreadStream& stream, GfxCommandId id, std::type_identity_t<Parameters>... arguments)
    {
        // A command that fits before the write limit is placed with one reservation; near the
        // limit each value is reserved on its own, so wrapping and waiting happen exactly where
        // the reader expects them.
        // The phase is a branch, not a table index, so that sizes and offsets are constants
        // and the next command's position does not wait on a table load.
        using Layout = CommandLayout<Stored<Parameters>...>;
        bool placed = false;
        if constexpr (Layout::kPhases == 1)
            placed = TryPlace<0>(stream, id, arguments...);
        else if constexpr (Layout::kPhases == 2)
            placed = (stream.GetWritePosition() & 4u) != 0 ? TryPlace<1>(stream, id, arguments...) : TryPlace<0>(stream, id, arguments...);
        else
        {
            switch ((stream.GetWritePosition() % Layout::kPeriod) / 4)
            {
                case 0: placed = TryPlace<0>(stream, id, arguments...); break;
                case 1: placed = TryPlace<1 % Layout::kPhases>(stream, id, arguments...); break;
                case 2: placed = TryPlace<2 % Layout::kPhases>(stream, id, arguments...); break;
                default: placed = TryPlace<3 % Layout::kPhases>(stream, id, arguments...); break;
            }
        }
        if (placed)
            return;
        WriteCommandId(stream, id);
        (WriteArgument<Stored<Parameters>>(stream, arguments), ...);
    }
    template<uint32_t Phase>
    static bool TryPlace(CrossThreadStream& stream, GfxCommandId id, std::type_identity_t<Parameters>... arguments)
    {
        using Layout = CommandLayout<Stored<Parameters>...>;
        static_assert(Layout::kPeriod <= 16, "values align to at most 16 bytes");
        constexpr auto placement = Layout::kTable[Phase];
        uint8_t* destination = stream.WriteDirect(placement.size);
        if (destination == nullptr)
            return false;
        const uint32_t identifier = id;
        std::memcpy(destination, &identifier, 4);
        [[maybe_unused]] uint32_t index = 0;
        (PlaceArgument<Stored<Parameters>>(destination + placement.offsets[index++], arguments), ...);
        stream.WriteCommitDirect(placement.size);
        return true;
    }
    // Reads the arguments in order (a braced list is evaluated left to right) and calls.
    template<class Call>
    static void Replay(CrossThreadStream& stream, Call&& call)
    {
        std::tuple<Stored<Parameters>...> values{ReadArgument<Stored<Parameters>>(stream)...};
        std::apply(call, values);
    }
};

// Blocks travel with 32-bit sizes; both sides treat a larger one as empty.
inline uint32_t TravellingBlockSize(uint64_t size) { return size > UINT32_MAX ? 0u : static_cast<uint32_t>(size); }
// The writer's and the reader's choice of a block's form; both sides decide from the same
// inputs (a replayed recording is read-only and was growable when written).
DataBlockForm ChooseWriteForm(const CrossThreadStream& stream, uint64_t size, bool byPointer);
DataBlockForm ChooseReadForm(const CrossThreadStream& stream, uint64_t size, bool byPointer);
// Publishes before an in-line block and after every block. A block of 4 GiB or more cannot
// travel: it is refused (logged) and an empty block goes in its place.
void WriteDataBlock(CrossThreadStream& stream, const void* data, uint64_t size, bool byPointer);
// The form of payloads that always stream (compute code and constants, dynamic geometry).
void WriteStreamedBlock(CrossThreadStream& stream, const void* data, uint64_t size);
// A string or byte run: the bytes padded to 4, their length already written by the caller.
void WriteBytes(CrossThreadStream& stream, const void* data, uint32_t size);
const void* ReadBytes(CrossThreadStream& stream, uint32_t size);
} // namespace gfx_codec

// Plain commands: WriteGfxCmd_<Name>(stream, the operation's arguments...).
#define MORIX_GFX_COMMAND_WRITER_Plain(Name)                                                                                               \
    template<class... Arguments>                                                                                                           \
    inline void WriteGfxCmd_##Name(CrossThreadStream& stream, Arguments&&... arguments)                                                   \
    {                                                                                                                                      \
        gfx_codec::PlainCommand<gfx_operation_signature::Name>::Write(stream, kGfxCmd_##Name, std::forward<Arguments>(arguments)...);    \
    }
#define MORIX_GFX_COMMAND_WRITER_Special(Name)
#define MORIX_GFX_COMMAND(Id, Name, Kind, Publish, Done) MORIX_GFX_COMMAND_WRITER_##Kind(Name)
#include "Runtime/GfxDevice/Threaded/GfxCommands.inc"
#undef MORIX_GFX_COMMAND
#undef MORIX_GFX_COMMAND_WRITER_Special
#undef MORIX_GFX_COMMAND_WRITER_Plain

// ---- Special commands, by group (each group's source holds its writers and readers).

// States (GfxCommandCodecStates.cpp): the record receives the back end's state object.
void WriteGfxCmd_CreateBlendState(CrossThreadStream& stream, ClientBlendState* record);
void WriteGfxCmd_CreateDepthState(CrossThreadStream& stream, ClientDepthState* record);
void WriteGfxCmd_CreateStencilState(CrossThreadStream& stream, ClientStencilState* record);
void WriteGfxCmd_CreateRasterState(CrossThreadStream& stream, ClientRasterState* record);

// Surfaces (GfxCommandCodecSurfaces.cpp).
void WriteGfxCmd_AllocRenderSurface(CrossThreadStream& stream, ClientRenderSurface* record, bool color);
void WriteGfxCmd_DeallocRenderSurface(CrossThreadStream& stream, ClientRenderSurface* record);
void WriteGfxCmd_CreateColorSurfacePlatform(CrossThreadStream& stream, ClientRenderSurface* record, uint32_t format);
void WriteGfxCmd_CreateDepthSurfacePlatform(CrossThreadStream& stream, ClientRenderSurface* record, uint32_t format);
void WriteGfxCmd_AliasRenderSurfacePlatform(CrossThreadStream& stream, ClientRenderSurface* record, TextureID texture);
// The setup's surfaces are the recorder's records.
void WriteGfxCmd_SetRenderTargets(CrossThreadStream& stream, const RenderTargetsDesc& setup);
void WriteGfxCmd_SetActiveContext(CrossThreadStream& stream, GLContext* context, ClientRenderSurface* color, ClientRenderSurface* depth);
// The pass's surfaces are the recorder's records. A pass of more than 64 sub-passes,
// attachments or indices in one list is refused (logged, nothing written, false).
constexpr uint32_t kMaxRenderPassItems = 64;
bool WriteGfxCmd_BeginRenderPass(CrossThreadStream& stream, const RenderPassSetup& pass);
void WriteGfxCmd_NextSubPass(CrossThreadStream& stream);
void WriteGfxCmd_EndRenderPass(CrossThreadStream& stream);
void WriteGfxCmd_SetActiveDisplay(CrossThreadStream& stream, int displayIndex, ClientRenderSurface* color, ClientRenderSurface* depth);

// Buffers (GfxCommandCodecBuffers.cpp).
enum BufferDataFlags : uint32_t
{
    // The data is copied into the stream.
    kBufferDataCopied = 0,
    // The data's memory is handed over to the stream.
    kBufferDataHandedOver = 1,
};
void WriteGfxCmd_CreateBuffer(CrossThreadStream& stream, ClientBuffer* record, const void* data, BufferDataFlags flags);
void WriteGfxCmd_UpdateBuffer(CrossThreadStream& stream, ClientBuffer* record, const void* data, BufferDataFlags flags);
void WriteGfxCmd_DeleteBuffer(CrossThreadStream& stream, ClientBuffer* record);
void WriteGfxCmd_EndBufferWrite(CrossThreadStream& stream, ClientBuffer* record, uint64_t offset, const void* data, uint64_t size);
void WriteGfxCmd_UpdateConstantBuffer(CrossThreadStream& stream, uint64_t bufferId, const void* data, uint64_t size);
void WriteGfxCmd_SetConstantBuffers(CrossThreadStream& stream, uint64_t count, const uint64_t* bufferIds, const uint64_t* previousIds,
                                    uint32_t stageMask);
// Blocks from "TempJobAlloc" that jobs ending with the fence fill; the render thread waits for
// the fence, uploads each block and frees it. The caller's fence is cleared.
void WriteGfxCmd_UploadConstantBufferData(CrossThreadStream& stream, JobGroupHandle& fence, size_t count, void* const* blocks,
                                          const uint64_t* bufferIds, const size_t* sizes);
void WriteGfxCmd_SetComputeBufferData(CrossThreadStream& stream, ClientBuffer* record, const void* data, uint64_t size, uint64_t offset);
// The render thread writes into destination before it signals done.
void WriteGfxCmd_GetComputeBufferData(CrossThreadStream& stream, ClientBuffer* record, void* destination, uint64_t size, uint64_t offset);

// Textures (GfxCommandCodecTextures.cpp). Texels travel by pointer when the upload's flags say
// they stay valid (the uploader's reference comes back through ReleaseTextureUploadData).
void WriteGfxCmd_UploadTexture2D(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload);
void WriteGfxCmd_UploadTextureSubData2D(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload, const RectInt& region);
void WriteGfxCmd_UploadTextureCube(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload);
void WriteGfxCmd_UploadTexture3D(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload);
void WriteGfxCmd_UploadTexture2DArray(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload);
void WriteGfxCmd_UploadTextureCubeArray(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload);
void WriteGfxCmd_UploadSparseTextureTile(CrossThreadStream& stream, TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         int size, int stride, TextureUploadFlags uploadFlags);
void WriteGfxCmd_CreateSparseTexture(CrossThreadStream& stream, TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                                     SparseTextureInfo* result);
void WriteGfxCmd_CaptureScreenshot(CrossThreadStream& stream, const RectInt& rect, uint8_t* rgba32, bool* result);
// Bindings are copied into the stream; the caller's arrays may change at once.
void WriteGfxCmd_SetTextures(CrossThreadStream& stream, ShaderStage stage, int count, const GfxTextureBinding* textures);
void WriteGfxCmd_SetSamplers(CrossThreadStream& stream, ShaderStage stage, int count, const GfxSamplerBinding* samplers);
// The render thread reads into image and stores the answer at result before it signals done.
void WriteGfxCmd_ReadbackImage(CrossThreadStream& stream, GfxImageTarget* image, int left, int bottom, int width, int height, int destinationX,
                               int destinationY, bool* result);
void WriteGfxCmd_SetTextureName(CrossThreadStream& stream, TextureID texture, const char* name);
void WriteGfxCmd_SetRenderSurfaceName(CrossThreadStream& stream, ClientRenderSurface* surface, const char* name);
void WriteGfxCmd_SetBufferName(CrossThreadStream& stream, ClientBuffer* buffer, const char* name);
void WriteGfxCmd_SetGpuProgramName(CrossThreadStream& stream, GpuProgram* program, const char* name);
void WriteGfxCmd_SetComputeProgramName(CrossThreadStream& stream, ClientComputeProgram* program, const char* name);

// Shaders and shared objects (GfxCommandCodecShaders.cpp).
void WriteGfxCmd_CreateGpuProgram(CrossThreadStream& stream);
// Property blocks go through the hooks their owner installs (ShaderPropertyBlockHooks.h); an
// empty block, or none installed, records nothing (false). Copied: serialized into the stream,
// the caller may change the block at once. Shared: the recorder takes a reference the render
// thread drops, and the block must not change while shared.
// The stages' programs and layouts, then each used stage's prepared values (copied).
// blockPositions (may be null) receives, per stage with a program, the write position of its
// values' first byte.
void WriteGfxCmd_SetShadersThreadable(CrossThreadStream& stream, const GpuProgramBindings& bindings, uint32_t* blockPositions = nullptr);
bool WriteGfxCmd_SetShaderPropertiesCopied(CrossThreadStream& stream, const ShaderPropertyBlock& block);
bool WriteGfxCmd_SetShaderPropertiesShared(CrossThreadStream& stream, const ShaderPropertyBlock& block);
void WriteGfxCmd_IssuePluginEventAndData(CrossThreadStream& stream, PluginEventAndDataFunction function, int eventId, const void* data,
                                         uint64_t size);
// The parameters' destination is the recorder's surface record.
void WriteGfxCmd_IssuePluginCustomBlit(CrossThreadStream& stream, PluginEventAndDataFunction callback, const PluginCustomBlitParams& params);
void WriteGfxCmd_CreateGpuSkinningData(CrossThreadStream& stream, ClientGpuSkinningData* record);
void WriteGfxCmd_DeleteGpuSkinningData(CrossThreadStream& stream, ClientGpuSkinningData* record);

// Geometry jobs (GfxCommandCodecGeometry.cpp): the records' buffers are the recorder's.
void WriteGfxCmd_ScheduleGeometryJobs(CrossThreadStream& stream, GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count);
void WriteGfxCmd_EndGeometryJob(CrossThreadStream& stream, uint32_t fence);
// The setup's declaration is the recorder's ClientVertexDeclaration.
void WriteGfxCmd_BeginDynamicBatching(CrossThreadStream& stream, const DynamicBatchSetup& setup);
// Buffers and the declaration are the recorder's records. At most 16 vertex buffers: more are
// refused (logged, nothing written, false).
constexpr uint32_t kMaxDrawVertexBuffers = 16;
bool WriteGfxCmd_DrawBuffers(CrossThreadStream& stream, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                             int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             int instanceCount);
bool WriteGfxCmd_DrawBuffersWithTopology(CrossThreadStream& stream, GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                         GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                         const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount);
// The arguments buffer travels as the recorder's record and is made the back end's on replay.
bool WriteGfxCmd_DrawBuffersIndirect(CrossThreadStream& stream, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                     int vertexBufferCount, VertexDeclaration* declaration, uint32_t channelMask, GfxPrimitiveType topology,
                                     GfxBuffer* arguments, uint32_t offset);

// Threaded dynamic geometry: a chunk the recorder filled in staging memory, followed by its
// vertex bytes (stride x count) and, when the index count is not 0, its index bytes, each
// streamed. The replay takes a back-end chunk of exactly those counts and reads the bytes into
// it; without one (a lost back end, a refusal) it reads them and drops them.
struct DynamicGeometryReleaseRecord
{
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    // A GfxPrimitiveType value, passed on as it is.
    uint32_t topology;
    uint32_t padding;
    DynamicGeometryChunkHandle chunk;
};
static_assert(sizeof(DynamicGeometryReleaseRecord) == 48, "a chunk release is a 48-byte record");
// A draw of a released chunk, followed by rangeCount ranges in line. The declaration is the
// recorder's; the back end's is made from its key on the first draw that needs it.
struct DynamicGeometryDrawRecord
{
    uint32_t channelMask;
    uint32_t layoutChannelMask;
    ClientVertexDeclaration* declaration;
    DynamicGeometryChunkHandle chunk;
    uint32_t rangeCount;
    uint32_t padding;
};
static_assert(sizeof(DynamicGeometryDrawRecord) == 48, "a chunk draw is a 48-byte record");
static_assert(sizeof(DynamicChunkRange) == 24, "a chunk range travels as 24 bytes");
void WriteGfxCmd_DynamicGeometryReleaseChunk(CrossThreadStream& stream, const DynamicGeometryReleaseRecord& record, const void* vertices,
                                             const void* indices);
void WriteGfxCmd_DynamicGeometryDrawChunk(CrossThreadStream& stream, const DynamicGeometryDrawRecord& record, const DynamicChunkRange* ranges);

// Compute (GfxCommandCodecCompute.cpp). At most 16 constant buffers per command: larger
// counts are refused (logged, nothing written).
constexpr int kMaxComputeConstantBuffers = 16;
void WriteGfxCmd_CreateComputeProgram(CrossThreadStream& stream, ClientComputeProgram* record, const uint8_t* code, uint64_t size);
void WriteGfxCmd_DestroyComputeProgram(CrossThreadStream& stream, ClientComputeProgram* record);
bool WriteGfxCmd_CreateComputeConstantBuffers(CrossThreadStream& stream, int count, ClientConstantBuffer* const* records);
bool WriteGfxCmd_DestroyComputeConstantBuffers(CrossThreadStream& stream, int count, ClientConstantBuffer* const* records);
// Per buffer: the record, then its size, offset and bind point.
struct ComputeConstantBufferUpdate
{
    ClientConstantBuffer* record;
    uint32_t size;
    uint32_t offset;
    int32_t bindPoint;
};
bool WriteGfxCmd_UpdateComputeConstantBuffers(CrossThreadStream& stream, int count, const ComputeConstantBufferUpdate* buffers, uint32_t dirtyMask,
                                              const uint8_t* data, uint64_t dataSize);

// Item by item, the 8-byte values at 4-byte positions.
void WriteGfxCmd_UpdateComputeResources(CrossThreadStream& stream, const ComputeResources& resources);
// A value outside every constant buffer, its bytes copied (at most 64 KiB; the writer refuses more).
bool WriteGfxCmd_SetComputeUniform(CrossThreadStream& stream, ClientComputeProgram* program, const ComputeShaderParam& parameter,
                                   const void* data, uint64_t size);
// The caller waits for done before it lets go of the handle or the tables, which the render
// thread completes in place.
struct ComputeProgramResourcesRecord
{
    ClientComputeProgram* program;
    ComputeShaderKernel* kernel;
    dynamic_array<ComputeShaderCB>* constantBuffers;
    dynamic_array<ComputeShaderParam>* looseParams;
    bool resourcesResolved;
};
static_assert(sizeof(ComputeProgramResourcesRecord) == 40, "the resolve record travels as 40 bytes");
void WriteGfxCmd_ApplyComputeProgramResources(CrossThreadStream& stream, const ComputeProgramResourcesRecord& record);

// Frames, signals and thread hand-over (GfxCommandCodecFrames.cpp).
void WriteGfxCmd_PresentFrame(CrossThreadStream& stream, bool signal, int parameter, uint32_t presentNumber);
void WriteGfxCmd_HandleInvalidState(CrossThreadStream& stream, bool* result);
// The back end's IsValidState on the render thread; the worker notes the answer.
void WriteGfxCmd_CheckValidState(CrossThreadStream& stream);
void WriteGfxCmd_FinishRendering(CrossThreadStream& stream);
void WriteGfxCmd_InsertCpuFence(CrossThreadStream& stream);
void WriteGfxCmd_BeginFrameStats(CrossThreadStream& stream);
void WriteGfxCmd_EndFrameStats(CrossThreadStream& stream);
void WriteGfxCmd_SynchronizeStats(CrossThreadStream& stream);
void WriteGfxCmd_Quit(CrossThreadStream& stream);
void WriteGfxCmd_DisplayListEnd(CrossThreadStream& stream);
// The call holds one reference of the list, which the replay drops; values are the list's
// refreshed patch values (its patches' GetValueBytes bytes).
void WriteGfxCmd_CallDisplayList(CrossThreadStream& stream, DisplayListRecord* list, const void* values, uint32_t size);
// The render thread replays the job's stream here, until its kGfxCmd_ReleaseClientDevice.
void WriteGfxCmd_ExecuteGraphicsJobs(CrossThreadStream& stream, CrossThreadStream* jobStream);
// The last command of a job's stream: its client goes back to the pool through release, which
// the client layer above the stream passes (null: the replay does nothing).
using GfxJobClientRelease = void (*)(GfxDeviceClient* jobClient);
void WriteGfxCmd_ReleaseClientDevice(CrossThreadStream& stream, GfxDeviceClient* jobClient, GfxJobClientRelease release);
void WriteGfxCmd_AcquireThreadOwnership(CrossThreadStream& stream);
void WriteGfxCmd_ReleaseThreadOwnership(CrossThreadStream& stream);
// The recorder has taken one reference of the fence for the render thread.
void WriteGfxCmd_InsertGpuFence(CrossThreadStream& stream, GpuFenceRecord* fence, uint32_t stage);
void WriteGfxCmd_WaitOnGpuFence(CrossThreadStream& stream, GpuFenceRecord* fence, uint32_t stage);
} // namespace morix
