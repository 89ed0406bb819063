// Textures, screenshots and debug names. Upload payloads are data blocks (by pointer when bit 0
// of the upload flags hands the memory over); the worker's data buffer is let go after every
// upload, so one large texture does not pin its size for the rest of the run.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// Writer and replay both test this bit in the upload flags, and they must agree on it: it tells
// the data-block helpers whether the memory is handed over.
constexpr uint32_t kUploadDataHandedOver = 1;

// Fixed part of a sparse tile upload, sent in one write ahead of the texels. The size stays signed
// here and is clamped separately wherever the data block is written or read.
struct SparseTileWords
{
    uint32_t texture;
    int32_t tileX;
    int32_t tileY;
    int32_t mip;
    int32_t size;
    int32_t stride;
    uint32_t uploadFlags;
};
// Seven words of 4 bytes make 28, so the struct has no padding and no byte travels uninitialised.
static_assert(sizeof(SparseTileWords) == 28, "seven 4-byte words");

struct SparseTextureRecord
{
    uint32_t texture;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    // Brings the 4-byte fields to six, 24 bytes, so the pointer after them is 8-byte aligned.
    // Naming the gap lets the writer set it to zero instead of sending undefined bytes.
    uint32_t padding;
    // The caller's own location, written by the render thread. It must stay valid until the replay
    // has run; null means the result is not wanted.
    SparseTextureInfo* result;
};
static_assert(sizeof(SparseTextureRecord) == 32 && offsetof(SparseTextureRecord, result) == 24, "the result location ends the record");

// Carries two addresses on the recorder's side, one for the pixels and one for the outcome.
// Neither is copied, so both have to stay valid until the replay.
struct ScreenshotRecord
{
    RectInt rect;
    uint8_t* rgba32;
    bool* result;
};
// The rectangle takes 16 bytes and the two 8-byte pointers the other 16.
static_assert(sizeof(ScreenshotRecord) == 32, "the screenshot record is 32 bytes");

// A texel upload: the texture, the upload record without its data pointer (and the region of a
// sub-image upload), then the texels as a data block.
enum class TextureUploadKind
{
    Texture2D,
    // The one kind whose command carries a region between the upload record and the texels.
    SubData2D,
    Cube,
    Texture3D,
    Texture2DArray,
    CubeArray,
};

// One instance per kind, reading exactly what WriteTextureUploadCommand wrote. The kind settles
// both whether a region is read and which device function gets the result.
template<TextureUploadKind Kind>
void ReplayTextureUploadBlock(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const TextureID texture = stream.ReadValue<uint32_t>();
    // Arrives with a null data pointer, which is filled in once the block has been read. Its
    // dataSize and uploadFlags are needed to read that block, so the record has to come first.
    GfxTextureUpload upload = stream.ReadValue<GfxTextureUpload>();
    RectInt region;
    // Reading a region for another kind would take the first bytes of the data block for a
    // rectangle, and leaving it out here would do the reverse.
    if constexpr (Kind == TextureUploadKind::SubData2D)
        region = stream.ReadValue<RectInt>();
    upload.data = static_cast<const uint8_t*>(worker.ReadDataBlock(stream, upload.dataSize, (upload.uploadFlags & kUploadDataHandedOver) != 0));
    GfxDevice* device = worker.GetBackend();
    switch (Kind)
    {
        case TextureUploadKind::Texture2D: device->UploadTexture2D(texture, upload); break;
        case TextureUploadKind::SubData2D: device->UploadTextureSubData2D(texture, upload, region); break;
        case TextureUploadKind::Cube: device->UploadTextureCube(texture, upload); break;
        case TextureUploadKind::Texture3D: device->UploadTexture3D(texture, upload); break;
        case TextureUploadKind::Texture2DArray: device->UploadTexture2DArray(texture, upload); break;
        case TextureUploadKind::CubeArray: device->UploadTextureCubeArray(texture, upload); break;
    }
    // Has to come after the device call, because upload.data may point into the buffer being
    // released.
    worker.ReleaseDataBuffer();
}

// The region must be non-null exactly when the id is the sub-image one, since the replay decides
// from its kind, and not from the stream, whether to read a rectangle.
void WriteTextureUploadCommand(CrossThreadStream& stream, GfxCommandId id, TextureID texture, const GfxTextureUpload& upload, const RectInt* region)
{
    gfx_codec::WriteCommandId(stream, id);
    stream.WriteValue<uint32_t>(texture);
    // A copy is changed so that the caller's upload keeps its pointer. The address is cleared
    // because the record is not how the texels travel: WriteDataBlock takes care of them.
    GfxTextureUpload travelling = upload;
    travelling.data = nullptr;
    stream.WriteValue<GfxTextureUpload>(travelling);
    if (region != nullptr)
        stream.WriteValue<RectInt>(*region);
    gfx_codec::WriteDataBlock(stream, upload.data, upload.dataSize, (upload.uploadFlags & kUploadDataHandedOver) != 0);
}

void ReplayUploadSparseTextureTileBlock(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const SparseTileWords words = stream.ReadValue<SparseTileWords>();
    // A negative size counts as 0, for example -1 gives an empty block. The writer clamps in the
    // same way, so both sides agree on the block's length. The back end is still given the signed
    // value as recorded.
    const uint32_t size = words.size > 0 ? static_cast<uint32_t>(words.size) : 0u;
    const void* data = worker.ReadDataBlock(stream, size, (words.uploadFlags & kUploadDataHandedOver) != 0);
    worker.GetBackend()->UploadSparseTextureTile(words.texture, words.tileX, words.tileY, words.mip, static_cast<const uint8_t*>(data),
                                                 words.size, words.stride);
    // The tile data may lie in this buffer, so it is let go only after the upload call has
    // returned.
    worker.ReleaseDataBuffer();
}

// The texture is created even when no result is wanted. The recorder may read the result location
// only once this has run.
void ReplayCreateSparseTextureInto(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const SparseTextureRecord record = stream.ReadValue<SparseTextureRecord>();
    const SparseTextureInfo info = worker.GetBackend()->CreateSparseTexture(record.texture, record.width, record.height,
                                                                            static_cast<GraphicsFormat>(record.format), record.mipCount);
    if (record.result != nullptr)
        *record.result = info;
}

// The device writes the pixels to rgba32 before the outcome is stored. A failed capture is
// reported as false, so the location is set either way unless it is null.
void ReplayCaptureScreenshotInto(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const ScreenshotRecord record = stream.ReadValue<ScreenshotRecord>();
    const bool captured = worker.GetBackend()->CaptureScreenshot(record.rect, record.rgba32);
    if (record.result != nullptr)
        *record.result = captured;
}

// The text of a name command, or null (logged) when its terminator is not inside the bytes.
const char* ReadNameText(CrossThreadStream& stream)
{
    // The length counts the terminator, so a valid name is at least one byte long.
    const uint32_t length = stream.ReadValue<uint32_t>();
    const auto* text = static_cast<const char*>(gfx_codec::ReadBytes(stream, length));
    // The search stays within the recorded length, so a missing terminator cannot lead the back
    // end past the end of the name. A length of 0 fails here too. The bytes are already consumed,
    // so the next command is still read from its start.
    if (text == nullptr || std::memchr(text, 0, length) == nullptr)
    {
        MORIX_LOG_ERROR("A recorded object name of %u bytes has no terminator; the name is not set", length);
        return nullptr;
    }
    return text;
}

// Counterpart of ReadNameText. A null name is replaced by a literal, so the replay finds a
// terminator in that case too.
void WriteNameText(CrossThreadStream& stream, const char* name)
{
    const char* text = name != nullptr ? name : "";
    // The added one sends the terminator along: "Sky" travels as length 4 and four bytes.
    const auto length = static_cast<uint32_t>(std::strlen(text) + 1);
    stream.WriteValue<uint32_t>(length);
    gfx_codec::WriteBytes(stream, text, length);
}

void ReplaySetTextureNameText(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const TextureID texture = stream.ReadValue<uint32_t>();
    // A rejected name leaves the texture's name as it was, and the texture id before it has been
    // read in any case.
    if (const char* text = ReadNameText(stream))
        worker.GetBackend()->SetTextureName(texture, text);
}

// The name is set on the back end's surface, looked up from the record now rather than when
// recording. An allocation recorded earlier in the stream has been replayed by this time.
void ReplaySetRenderSurfaceNameText(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* surface = stream.ReadValue<ClientRenderSurface*>();
    if (const char* text = ReadNameText(stream))
        worker.GetBackend()->SetRenderSurfaceName(gfx_codec::ToBackend(static_cast<RenderSurfaceHandle>(surface)), text);
}

// Works as for surfaces: the command carries the recorder's buffer, and its back-end counterpart
// is looked up at replay.
void ReplaySetBufferNameText(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* buffer = stream.ReadValue<ClientBuffer*>();
    if (const char* text = ReadNameText(stream))
        worker.GetBackend()->SetBufferName(gfx_codec::ToBackend(static_cast<GfxBuffer*>(buffer)), text);
}

// The program pointer goes to the back end as recorded, with no translation, unlike surfaces and
// buffers.
void ReplaySetGpuProgramNameText(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* program = stream.ReadValue<GpuProgram*>();
    if (const char* text = ReadNameText(stream))
        worker.GetBackend()->SetGpuProgramName(program, text);
}

void ReplaySetComputeProgramNameText(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* program = stream.ReadValue<ClientComputeProgram*>();
    // A null program becomes a default handle, and the back end is still called with it.
    if (const char* text = ReadNameText(stream))
        worker.GetBackend()->SetComputeProgramName(program != nullptr ? program->backend : ComputeProgramHandle{}, text);
}
// Arguments of an image readback, sent as one block. The image and the result location are the
// caller's, and both must stay valid until the replay.
struct ReadbackRecord
{
    GfxImageTarget* image;
    int32_t left;
    int32_t bottom;
    int32_t width;
    int32_t height;
    int32_t destinationX;
    int32_t destinationY;
    bool* result;
};
// One pointer and six 4-byte fields make 8 + 24 = 32 bytes, so the last pointer is aligned without
// padding and ends the record at 40.
static_assert(sizeof(ReadbackRecord) == 40 && offsetof(ReadbackRecord, result) == 32, "the result location ends the record");

// Bindings travel as the stage and the count, then the elements, read in place.
template<class Binding>
void WriteBindingArray(CrossThreadStream& stream, GfxCommandId id, ShaderStage stage, int count, const Binding* bindings)
{
    // A null array or a count of zero or less travels as 0. A count of 3 with no array, for
    // example, is recorded as no bindings rather than as three unreadable ones.
    const uint32_t travelling = bindings != nullptr && count > 0 ? static_cast<uint32_t>(count) : 0u;
    gfx_codec::WriteCommandId(stream, id);
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(stage));
    stream.WriteValue<uint32_t>(travelling);
    if (travelling != 0)
        gfx_codec::WriteBytes(stream, bindings, travelling * static_cast<uint32_t>(sizeof(Binding)));
}

// Gives the stage and count through its parameters and returns the elements without copying them,
// so the caller passes them on at once. The type must be the one the command was written with, as
// its size determines how many bytes are read.
template<class Binding>
const Binding* ReadBindingArray(CrossThreadStream& stream, ShaderStage& stage, int& count)
{
    stage = static_cast<ShaderStage>(stream.ReadValue<uint32_t>());
    const uint32_t travelling = stream.ReadValue<uint32_t>();
    count = static_cast<int>(travelling);
    return static_cast<const Binding*>(gfx_codec::ReadBytes(stream, travelling * static_cast<uint32_t>(sizeof(Binding))));
}

// The bindings go to the device straight from the recorded bytes. An empty set still makes the
// call, with a count of 0.
void ReplaySetTextureBindings(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    ShaderStage stage{};
    int count = 0;
    const GfxTextureBinding* bindings = ReadBindingArray<GfxTextureBinding>(stream, stage, count);
    worker.GetBackend()->SetTextures(stage, count, bindings);
}

void ReplaySetSamplerBindings(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    ShaderStage stage{};
    int count = 0;
    const GfxSamplerBinding* bindings = ReadBindingArray<GfxSamplerBinding>(stream, stage, count);
    worker.GetBackend()->SetSamplers(stage, count, bindings);
}

void ReplayReadbackImageInto(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto record = stream.ReadValue<ReadbackRecord>();
    // Starts as false, so a command without an image reports failure instead of leaving the result
    // location unwritten.
    bool read = false;
    if (record.image != nullptr)
        read = worker.GetBackend()->ReadbackImage(*record.image, record.left, record.bottom, record.width, record.height, record.destinationX,
                                                  record.destinationY);
    if (record.result != nullptr)
        *record.result = read;
}
} // namespace

void WriteGfxCmd_UploadTexture2D(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload)
{
    WriteTextureUploadCommand(stream, kGfxCmd_UploadTexture2D, texture, upload, nullptr);
}
// The region is copied into the command, so the caller's rectangle is not needed after the call.
void WriteGfxCmd_UploadTextureSubData2D(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload, const RectInt& region)
{
    WriteTextureUploadCommand(stream, kGfxCmd_UploadTextureSubData2D, texture, upload, &region);
}
void WriteGfxCmd_UploadTextureCube(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload)
{
    WriteTextureUploadCommand(stream, kGfxCmd_UploadTextureCube, texture, upload, nullptr);
}
void WriteGfxCmd_UploadTexture3D(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload)
{
    WriteTextureUploadCommand(stream, kGfxCmd_UploadTexture3D, texture, upload, nullptr);
}
void WriteGfxCmd_UploadTexture2DArray(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload)
{
    WriteTextureUploadCommand(stream, kGfxCmd_UploadTexture2DArray, texture, upload, nullptr);
}
void WriteGfxCmd_UploadTextureCubeArray(CrossThreadStream& stream, TextureID texture, const GfxTextureUpload& upload)
{
    WriteTextureUploadCommand(stream, kGfxCmd_UploadTextureCubeArray, texture, upload, nullptr);
}

// The size and the flags travel twice in effect: in the fixed words for the replay to use, and
// through WriteDataBlock to shape the block. Both must come from the same arguments.
void WriteGfxCmd_UploadSparseTextureTile(CrossThreadStream& stream, TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         int size, int stride, TextureUploadFlags uploadFlags)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_UploadSparseTextureTile);
    // The values are listed in the field order of SparseTileWords. Several neighbours are plain
    // ints, so a swapped pair would compile without complaint.
    stream.WriteValue(SparseTileWords{texture, tileX, tileY, mip, size, stride, uploadFlags});
    gfx_codec::WriteDataBlock(stream, data, size > 0 ? static_cast<uint64_t>(size) : 0u, (uploadFlags & kUploadDataHandedOver) != 0);
}

// Recording returns before the texture exists, so result is not filled in yet when this call ends.
void WriteGfxCmd_CreateSparseTexture(CrossThreadStream& stream, TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                                     SparseTextureInfo* result)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_CreateSparseTexture);
    // The zero fills the padding word, and the format is sent as a 32-bit integer that the replay
    // casts back.
    stream.WriteValue(SparseTextureRecord{texture, width, height, static_cast<int32_t>(format), mipCount, 0, result});
}

// The rectangle is copied, but the pixel memory and the result flag are passed by address and
// written later on the render thread.
void WriteGfxCmd_CaptureScreenshot(CrossThreadStream& stream, const RectInt& rect, uint8_t* rgba32, bool* result)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_CaptureScreenshot);
    stream.WriteValue(ScreenshotRecord{rect, rgba32, result});
}

// The text itself goes into the stream, so the caller's string is not needed once this returns.
// The other name writers rely on the same helper.
void WriteGfxCmd_SetTextureName(CrossThreadStream& stream, TextureID texture, const char* name)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetTextureName);
    stream.WriteValue<uint32_t>(texture);
    WriteNameText(stream, name);
}

void WriteGfxCmd_SetRenderSurfaceName(CrossThreadStream& stream, ClientRenderSurface* surface, const char* name)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetRenderSurfaceName);
    stream.WriteValue<ClientRenderSurface*>(surface);
    WriteNameText(stream, name);
}

// The buffer's record must still exist at replay, when its back-end counterpart is looked up
// through it.
void WriteGfxCmd_SetBufferName(CrossThreadStream& stream, ClientBuffer* buffer, const char* name)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetBufferName);
    stream.WriteValue<ClientBuffer*>(buffer);
    WriteNameText(stream, name);
}

void WriteGfxCmd_SetGpuProgramName(CrossThreadStream& stream, GpuProgram* program, const char* name)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetGpuProgramName);
    stream.WriteValue<GpuProgram*>(program);
    WriteNameText(stream, name);
}

void WriteGfxCmd_SetComputeProgramName(CrossThreadStream& stream, ClientComputeProgram* program, const char* name)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetComputeProgramName);
    stream.WriteValue<ClientComputeProgram*>(program);
    WriteNameText(stream, name);
}

// The elements are written into the command, so the array may be reused after the call. The
// element type has to match the one ReplaySetTextureBindings reads.
void WriteGfxCmd_SetTextures(CrossThreadStream& stream, ShaderStage stage, int count, const GfxTextureBinding* textures)
{
    WriteBindingArray(stream, kGfxCmd_SetTextures, stage, count, textures);
}

void WriteGfxCmd_SetSamplers(CrossThreadStream& stream, ShaderStage stage, int count, const GfxSamplerBinding* samplers)
{
    WriteBindingArray(stream, kGfxCmd_SetSamplers, stage, count, samplers);
}

// Only the arguments are recorded. The image is written at replay, so its contents and the result
// must not be relied on before then.
void WriteGfxCmd_ReadbackImage(CrossThreadStream& stream, GfxImageTarget* image, int left, int bottom, int width, int height, int destinationX,
                               int destinationY, bool* result)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_ReadbackImage);
    stream.WriteValue<ReadbackRecord>(ReadbackRecord{image, left, bottom, width, height, destinationX, destinationY, result});
}

namespace gfx_codec
{
// The six texture uploads share one template, so the kind must fit the id. Pairing the sub-image
// id with another kind would leave its rectangle unread and misplace the texels after it.
void RegisterTextureCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_SetTextures, &ReplaySetTextureBindings);
    SetReplay(table, kGfxCmd_SetSamplers, &ReplaySetSamplerBindings);
    SetReplay(table, kGfxCmd_ReadbackImage, &ReplayReadbackImageInto);
    SetReplay(table, kGfxCmd_UploadTexture2D, &ReplayTextureUploadBlock<TextureUploadKind::Texture2D>);
    SetReplay(table, kGfxCmd_UploadTextureSubData2D, &ReplayTextureUploadBlock<TextureUploadKind::SubData2D>);
    SetReplay(table, kGfxCmd_UploadTextureCube, &ReplayTextureUploadBlock<TextureUploadKind::Cube>);
    SetReplay(table, kGfxCmd_UploadTexture3D, &ReplayTextureUploadBlock<TextureUploadKind::Texture3D>);
    SetReplay(table, kGfxCmd_UploadTexture2DArray, &ReplayTextureUploadBlock<TextureUploadKind::Texture2DArray>);
    SetReplay(table, kGfxCmd_UploadTextureCubeArray, &ReplayTextureUploadBlock<TextureUploadKind::CubeArray>);
    SetReplay(table, kGfxCmd_UploadSparseTextureTile, &ReplayUploadSparseTextureTileBlock);
    SetReplay(table, kGfxCmd_CreateSparseTexture, &ReplayCreateSparseTextureInto);
    SetReplay(table, kGfxCmd_CaptureScreenshot, &ReplayCaptureScreenshotInto);
    SetReplay(table, kGfxCmd_SetTextureName, &ReplaySetTextureNameText);
    SetReplay(table, kGfxCmd_SetRenderSurfaceName, &ReplaySetRenderSurfaceNameText);
    SetReplay(table, kGfxCmd_SetBufferName, &ReplaySetBufferNameText);
    SetReplay(table, kGfxCmd_SetGpuProgramName, &ReplaySetGpuProgramNameText);
    SetReplay(table, kGfxCmd_SetComputeProgramName, &ReplaySetComputeProgramNameText);
}
} // namespace gfx_codec
} // namespace morix
