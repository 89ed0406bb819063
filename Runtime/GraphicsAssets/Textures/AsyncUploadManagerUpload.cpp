// The upload manager's step on the device thread: completed reads, the time-sliced uploads by
// texture dimension, the ring buffer's size and the reads of queued commands.
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadJobs.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadRingBuffer.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"
#include "Runtime/GraphicsAssets/Textures/TextureUpload.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
namespace
{
// The largest ring the configured size may ask for, in megabytes: sizes stay below 2^31.
constexpr int32_t kMaxBufferMegabytes = 2047;
constexpr int32_t kShadowSamplingNone = 2;

// The sign test has to come first: INT32_MIN cast to unsigned is 0x80000000, a single set bit, and
// would otherwise count as a power of two.
bool IsPowerOfTwoSize(int32_t value) { return value > 0 && std::has_single_bit(static_cast<uint32_t>(value)); }

// Bytes of all images of a view, false on overflow.
bool ViewBytes(const TextureDataView& view, uint64_t& bytes)
{
    // A negative image count counts as no images. The builtin returns true on overflow, hence the
    // negation; bytes then holds the wrapped product and must not be used.
    return !__builtin_mul_overflow(view.imageSize, static_cast<uint64_t>(std::max(view.imageCount, 0)), &bytes);
}

// Serves the message IssueRead logs when it refuses crunched texels; the dimensions it refuses for
// that reason are the three named here.
const char* DimensionName(TextureDimension dimension)
{
    switch (dimension)
    {
        case kTexDim3D: return "3D";
        case kTexDim2DArray: return "2D array";
        case kTexDimCubeArray: return "cube array";
        default: return "";
    }
}

// The block a command takes from the ring: its data as read, one pixel of slack, and the two
// fallback images with theirs; rounded up to 4. False when the sizes overflow.
bool BlockSize(const AsyncUploadCommand& command, uint64_t& mainBytes, uint64_t& total)
{
    // A negative count gives 0 main bytes, as in ViewBytes, and the block then consists of the
    // slack and the fallback images.
    if (__builtin_mul_overflow(command.imageSize, static_cast<uint64_t>(std::max(command.imageCount, 0)), &mainBytes))
        return false;
    total = mainBytes + static_cast<uint64_t>(GetUncompressedBytesPerPixel(command.format));
    if (command.HasFallbackImages())
    {
        uint64_t primary = 0;
        uint64_t stored = 0;
        if (!ViewBytes(command.primaryImage, primary) || !ViewBytes(command.storedFormatImage, stored))
            return false;
        // The order inside the block is main texels, pad, primary image, pad, stored-format image,
        // pad, each pad being one pixel of the format before it. IssueRead computes the image
        // pointers from the same order, so the two must change together.
        const uint64_t pads = static_cast<uint64_t>(GetUncompressedBytesPerPixel(command.primaryImage.format)) +
                              static_cast<uint64_t>(GetUncompressedBytesPerPixel(command.storedFormatImage.format));
        if (__builtin_add_overflow(total, primary, &total) || __builtin_add_overflow(total, stored, &total) ||
            __builtin_add_overflow(total, pads, &total))
            return false;
    }
    // Keeps the rounding below from wrapping past zero to a tiny block.
    if (total > UINT64_MAX - 3)
        return false;
    // A total of 4097 becomes 4100 & ~3 = 4100, while 4096 becomes 4099 & ~3 = 4096, so exact
    // multiples do not grow.
    total = (total + 3) & ~static_cast<uint64_t>(3);
    return true;
}

// The part of a 2D upload that differs between the images of one command; Upload2D takes
// everything else from the command. The texels are borrowed and must stay valid until Upload2D
// returns.
struct Upload2DImage
{
    TextureID texture;
    const uint8_t* data;
    uint64_t size;
    int32_t width;
    int32_t height;
    int32_t mipCount;
    TextureFormat format;
    bool keepOneMoreMip;
};

// The upload record of a volume or of the layers of an array: the command's whole block, with
// the size of one layer (or of the volume) beside it.
GfxTextureUpload BlockUpload(const AsyncUploadCommand& command, TextureDimension dimension, int32_t height, int32_t depth,
                             GraphicsFormat format, uint64_t imageSize)
{
    GfxTextureUpload upload;
    upload.dimension = dimension;
    // Takes the texels as read and never the decoded data: IssueRead refuses crunched volumes and
    // arrays, so there is no decrunched copy to prefer here.
    upload.data = command.readBuffer;
    upload.dataSize = command.imageSize;
    upload.width = command.uploadWidth;
    upload.height = height;
    upload.depth = depth;
    upload.format = format;
    upload.mipCount = command.GetMipCount();
    upload.uploadFlags = command.uploadFlags;
    upload.imageSize = imageSize;
    return upload;
}

// Builds the whole texture anew under an existing id: the old device texture goes first, then the
// request combines the image's own size and format with the command's shared settings. The result
// is that of UploadTexture2DData.
bool Upload2D(GfxDevice& device, const AsyncUploadCommand& command, const Upload2DImage& image)
{
    device.DeleteTexture(image.texture);
    Texture2DUploadRequest request;
    request.textureId = image.texture;
    request.data = image.data;
    request.size = image.size;
    request.width = image.width;
    request.height = image.height;
    request.mipCount = image.mipCount;
    request.format = image.format;
    request.fallbackFormat = command.fallbackFormat;
    request.uploadFlags = command.uploadFlags;
    request.usageMode = command.GetUsageMode();
    request.colorSpace = command.GetColorSpace();
    // Read at upload time and not when the command was queued, so a limit changed in between
    // already applies to this texture.
    request.mipSkip = Texture::GetMasterTextureLimit();
    request.device = &device;
    request.keepOneMoreMip = image.keepOneMoreMip;
    request.downscaleFallback = command.HasFlag(kAsyncUploadDownscaleFallback);
    return UploadTexture2DData(request);
}

Upload2DImage ImageOfView(TextureID texture, const TextureDataView& view, bool keepOneMoreMip)
{
    // Each fallback image goes up in its own format: the primary image of a block-compressed
    // texture holds decoded RGBA32 texels.
    return {texture, view.data, view.imageSize, view.width, view.height, view.mipCount, view.format, keepOneMoreMip};
}

// The command's sampler settings, applied on the device to each texture it uploads.
class CommandSampler
{
public:
    // Reads all settings from the command once, so that a command with two textures gives both the
    // same sampler state.
    explicit CommandSampler(const AsyncUploadCommand& command)
        : m_Dimension(command.GetDimension())
        , m_HasMips(command.HasFlag(kAsyncUploadHasMips))
        , m_ColorSpace(command.GetColorSpace())
    {
        m_Settings.Reset();
        m_Settings.filterMode = static_cast<int32_t>(command.GetSamplerField(kAsyncUploadFilterMode));
        m_Settings.aniso = static_cast<int32_t>(command.GetSamplerField(kAsyncUploadAniso));
        m_Settings.mipBias = command.mipBias;
        m_Settings.wrapU = static_cast<int32_t>(command.GetSamplerField(kAsyncUploadWrapU));
        m_Settings.wrapV = static_cast<int32_t>(command.GetSamplerField(kAsyncUploadWrapV));
        m_Settings.wrapW = static_cast<int32_t>(command.GetSamplerField(kAsyncUploadWrapW));
        // Comes after the filter mode is assigned; done earlier, any filter it restricts would be
        // overwritten by the command's value.
        m_Settings.RestrictFilterForTextureFormat(command.format);
    }
    // The caller decides nonPowerOfTwo, since it depends on the image uploaded; the 2D path
    // without fallback images is the one that works it out, the others pass false.
    void Apply(GfxDevice& device, TextureID texture, bool nonPowerOfTwo) const
    {
        m_Settings.ApplyToDevice(device, texture, m_Dimension, m_HasMips, m_ColorSpace, kShadowSamplingNone, nonPowerOfTwo);
    }

private:
    TextureSettings m_Settings;
    TextureDimension m_Dimension;
    bool m_HasMips;
    int32_t m_ColorSpace;
};

// A 2D command: its texels as read (or decoded) under both ids when it has no fallback images;
// with them, the primary image under the main id and the stored-format image under the second,
// or the stored-format image alone when the usage keeps the padded size.
bool Upload2DCommand(GfxDevice& device, const AsyncUploadCommand& command, const uint8_t* data, const CommandSampler& sampler)
{
    bool result = true;
    const bool second = command.HasFlag(kAsyncUploadHasSecondTexture);
    if (!command.HasFallbackImages())
    {
        // One odd side is enough: 256 x 100 sets the flag, 256 x 64 does not.
        const bool nonPowerOfTwo = !IsPowerOfTwoSize(command.uploadWidth) || !IsPowerOfTwoSize(command.uploadHeight);
        Upload2DImage image{command.textureId, data, command.imageSize, command.uploadWidth, command.uploadHeight, command.GetMipCount(),
                            command.format,    false};
        result = Upload2D(device, command, image);
        sampler.Apply(device, command.textureId, nonPowerOfTwo);
        if (second)
        {
            // The same texels go up a second time; only the id in the record changes, so both
            // textures get the same size, mips and format.
            image.texture = command.secondTextureId;
            result = Upload2D(device, command, image);
            sampler.Apply(device, command.secondTextureId, nonPowerOfTwo);
        }
        return result;
    }
    const TextureDataView& stored = command.storedFormatImage;
    // True when the stored image exceeds the upload size on either side. A stored 128 x 64 image
    // for a 100 x 64 upload sets it through the width alone, and the upload of the stored image
    // then asks for one more mip to be kept.
    const bool keepForStored = stored.width > command.uploadWidth || stored.height > command.uploadHeight;
    // In this mode the stored-format image takes the main id, the primary image is not uploaded,
    // and the second id is left alone even when its flag is set.
    if (command.GetUsageMode() == kTextureUsageModeKeepPaddedSize)
    {
        result = Upload2D(device, command, ImageOfView(command.textureId, stored, keepForStored));
        sampler.Apply(device, command.textureId, false);
        return result;
    }
    result = Upload2D(device, command, ImageOfView(command.textureId, command.primaryImage, false));
    sampler.Apply(device, command.textureId, false);
    if (second)
    {
        result = Upload2D(device, command, ImageOfView(command.secondTextureId, stored, keepForStored));
        sampler.Apply(device, command.secondTextureId, false);
    }
    return result;
}
} // namespace

// One step of the pipeline: finished reads move to the upload queue, queued commands go to the
// device until the slice is used up, then the ring is resized if it is empty of work, and new
// reads are issued into it. Uploading before issuing gives blocks back first, so the new reads
// find more room.
void AsyncUploadManager::AsyncResourceUpload(GfxDevice& device, int timeSliceMilliseconds, int bufferSizeMegabytes, TextureID stopTextureId)
{
    const SliceClock clock = m_SliceClock != nullptr ? m_SliceClock : &GetWallClockTicks;
    const uint64_t start = clock();
    // The clock is compared in thousandths of a millisecond: a slice of 2 ms is 2000 ticks. Zero
    // or a negative slice becomes 0, and the loop below then uploads nothing while reads are still
    // collected and issued.
    const uint64_t slice = timeSliceMilliseconds > 0 ? static_cast<uint64_t>(timeSliceMilliseconds) * 1000u : 0u;
    ProcessCompletedReads();
    // Checked before each command and not during one, so a single large upload can run past the
    // slice.
    while (clock() - start < slice)
    {
        LockFreeQueueNode* node = m_UploadQueue->Dequeue();
        if (node == nullptr)
            break;
        --m_UploadQueueLength;
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(node->GetPayload(0));
        ReturnNode(m_UploadNodePool, node);
        // Copied now because FinishCommand lets go of the command, and the stop test after it
        // still needs the id.
        const TextureID texture = command.textureId;
        // A failed read that waited for the blocks taken before its own.
        if (command.readBuffer == nullptr)
            FinishCommand(command);
        else
        {
            // ProcessCompletedReads queues a command only when its job is complete or was never
            // set, so the device thread is not held up here by a decode in progress.
            SyncJobGroup(command.job);
            // A failed upload is logged and still finished below; otherwise its block would stay
            // in the ring and block the release of those behind it.
            if (!UploadCommand(device, command))
                MORIX_LOG_ERROR("AsyncResourceUpload failed.");
            if (!command.name.empty())
                device.SetTextureName(texture, command.name.c_str());
            FinishCommand(command);
        }
        // An id of 0 means no stop. The texture asked for has been finished by now, whether
        // uploaded or failed, and the steps after the loop still run.
        if (stopTextureId != 0 && texture == stopTextureId)
            break;
    }
    // Must run before IssueReads: it creates the ring, and IssueRead allocates from it without a
    // null test. The ring is null when everything queued is finished or when memory could not be
    // had.
    ResizeBuffer(bufferSizeMegabytes);
    if (m_RingBuffer == nullptr)
        return;
    IssueReads();
}

// Visits the read slots in the order they were filled, starting at m_ReadIndex, and stops at the
// first one not ready. That keeps the upload queue in the order the ring's blocks were taken,
// which Release depends on. Each early return leaves the slot as it is for the next call.
void AsyncUploadManager::ProcessCompletedReads()
{
    for (int32_t i = 0; i < kReadSlotCount; ++i)
    {
        ReadCommand& slot = m_ReadSlots[m_ReadIndex];
        const ReadCommandStatus status = slot.status.load(std::memory_order_acquire);
        // A slower read holds back finished ones behind it: with slot 3 complete, 4 in progress
        // and 5 complete, slot 3 is handled and 5 waits for 4.
        if (status == ReadCommandStatus::InProgress || status == ReadCommandStatus::NotIssued)
            return;
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(slot.userData);
        if (status == ReadCommandStatus::Complete)
        {
            // The job state first: once a job runs, the command's sizes and format are its own.
            if (command.jobState == kAsyncUploadNoJob && (IsCrunchedTextureFormat(command.format) || command.HasFallbackImages()))
                StartJob(command);
            // Looked at again next time.
            if (command.job.IsSet() && !command.job.IsCompleted())
                return;
            // With no node to be had the slot stays complete and is tried again on the next call;
            // the job state set by StartJob keeps the job from being started twice.
            LockFreeQueueNode* node = TakeNode(m_UploadNodePool);
            if (node == nullptr)
                return;
            node->SetPayload(0, &command);
            m_UploadQueue->Enqueue(node);
            ++m_UploadQueueLength;
        }
        else
        {
            SyncJobGroup(command.job);
            LogPrintf("async texture load: failed to load %s from %s\n", command.name.c_str(), command.path.c_str());
            // With nothing waiting to upload, this command's block is the oldest in the ring and
            // can go back at once. Otherwise it queues behind the others, and if no node is
            // available the slot is kept for the next call.
            if (m_UploadQueueLength == 0)
                FinishCommand(command);
            else if (LockFreeQueueNode* node = TakeNode(m_UploadNodePool))
            {
                // Blocks go back in the order they were taken: this one after those of the
                // commands still waiting to upload.
                command.readBuffer = nullptr;
                // reservedBytes stays set although the buffer pointer is cleared: the upload loop
                // skips the upload because of the null pointer, and FinishCommand still releases
                // the right number of bytes.
                node->SetPayload(0, &command);
                m_UploadQueue->Enqueue(node);
                ++m_UploadQueueLength;
            }
            else
                return;
        }
        // Reached once the command has been queued or finished, so the slot holds nothing that is
        // still needed.
        EmptySlot(slot);
    }
}

void AsyncUploadManager::EmptySlot(ReadCommand& slot)
{
    // The same mutex under which IssueRead fills a slot, so a thread that takes it sees the slot
    // either filled or emptied, not half of each.
    MutexLock lock(m_Mutex);
    slot.status.store(ReadCommandStatus::NotIssued, std::memory_order_release);
    slot.waiting = 0;
    slot.path.clear();
    slot.buffer = nullptr;
    slot.size = 0;
    // Moves on by one with wrap-around, as IssueReads does with m_WriteIndex, so slots are emptied
    // in the order they were filled.
    m_ReadIndex = (m_ReadIndex + 1) % kReadSlotCount;
}

// Fallback images take precedence: a command that is crunched and also has them gets the fallback
// job alone. The state is set before the job starts, because the job may run at once and
// ProcessCompletedReads tests it first.
void AsyncUploadManager::StartJob(AsyncUploadCommand& command)
{
    const bool fallback = command.HasFallbackImages();
    command.jobState = fallback ? kAsyncUploadFallbackImagesJob : kAsyncUploadDecrunchJob;
    const JobFunction job = fallback ? &ProcessFallbackImagesJobFunction : &DoDeCruncherJobFunction;
    // Without workers the job runs to its end here and the handle stays unset, so
    // ProcessCompletedReads can queue the command in the same call.
    if (GetJobWorkerCount() == 0)
        job(&command);
    else
        command.job.SubmitOrRunHere(job, &command, kJobFlagStartAtOnce);
}

// The common end of every command, whether uploaded, failed or refused. Release gives back the
// oldest block, so commands that hold one must come here in the order IssueRead allocated them.
void AsyncUploadManager::FinishCommand(AsyncUploadCommand& command)
{
    // A refused command never got a block; its reservedBytes is not positive and the ring is left
    // alone.
    if (m_RingBuffer != nullptr && command.reservedBytes > 0)
        m_RingBuffer->Release(static_cast<uint32_t>(command.reservedBytes));
    command.reservedBytes = 0;
    command.readBuffer = nullptr;
    // Once this count catches up with m_Issued no block is in use, and ResizeBuffer may replace
    // the ring.
    ++m_Finished;
    // Last: a handle that sees the new version may let the texture go.
    command.version.fetch_add(1, std::memory_order_acq_rel);
    ReleaseCommand(&command);
}

void AsyncUploadManager::ResizeBuffer(int bufferSizeMegabytes)
{
    // Reads or uploads still hold blocks in the ring, so it can be neither freed nor replaced yet.
    if (m_Issued != m_Finished)
        return;
    // The exchange succeeds only if the queued count equals the issued count. With 5 queued, 5
    // issued and 5 finished, all counters restart at 0 and the ring is freed; if a sixth is queued
    // meanwhile, the exchange fails, its count is kept, and the ring is sized for it below.
    int32_t expected = m_Issued;
    if (m_Queued.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
    {
        // Idle: nothing queued since the last idle point is still on its way.
        AsyncUploadRingBuffer::Destroy(m_RingBuffer);
        m_RingBuffer = nullptr;
        m_BufferSize = 0;
        m_NeededSize = 0;
        m_Issued = m_Finished = 0;
        return;
    }
    // A configured size of 0 would never make room for the waiting commands.
    const int32_t megabytes = std::clamp(bufferSizeMegabytes, 1, kMaxBufferMegabytes);
    const int32_t configured = megabytes * static_cast<int32_t>(kMegabyte);
    // Keeps the larger of the configured size and what IssueRead recorded for a block that did not
    // fit; the need falls back at the idle point or when the larger ring cannot be had.
    m_NeededSize = std::max(configured, m_NeededSize);
    if (m_RingBuffer != nullptr && m_BufferSize >= m_NeededSize)
        return;
    // The old ring goes before the new one is made, so the two are not in memory together. No
    // block is lost, since all issued commands are finished here.
    AsyncUploadRingBuffer::Destroy(m_RingBuffer);
    m_RingBuffer = nullptr;
    m_BufferSize = 0;
    // The ring needs a power of two: a need of 5 MB creates 8 MB. Even INT32_MAX rounds up to
    // 2^31, which still fits the unsigned capacity.
    m_RingBuffer = AsyncUploadRingBuffer::Create(std::bit_ceil(static_cast<uint32_t>(m_NeededSize)), kMemGfxDevice);
    if (m_RingBuffer == nullptr && m_NeededSize > configured)
    {
        // The command that asked for more than the configured ring cannot be read.
        if (m_HeldCommand != nullptr)
        {
            AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(m_HeldCommand->GetPayload(0));
            MORIX_LOG_ERROR("AsyncUploadManager: no upload buffer of %d bytes for the texels of '%s' in %s; the texture is not uploaded",
                            m_NeededSize, command.name.c_str(), command.path.c_str());
            // The node goes back and the held pointer is cleared, or IssueReads would take up the
            // finished command again.
            ReturnNode(m_PendingNodePool, m_HeldCommand);
            m_HeldCommand = nullptr;
            // Counted as issued although it was not read, because FinishCommand counts it as
            // finished and the two must end up equal.
            ++m_Issued;
            FinishCommand(command);
        }
        m_NeededSize = configured;
        m_RingBuffer = AsyncUploadRingBuffer::Create(std::bit_ceil(static_cast<uint32_t>(m_NeededSize)), kMemGfxDevice);
    }
    // m_BufferSize stays 0, so the next call tries again; until then no reads are issued and the
    // commands stay queued.
    if (m_RingBuffer == nullptr)
        return;
    // Holds the size asked for, not the rounded capacity, so it can be smaller than the ring
    // really is.
    m_BufferSize = m_NeededSize;
    m_PeakBufferSize = std::max(m_PeakBufferSize, m_BufferSize);
}

void AsyncUploadManager::IssueReads()
{
    // A held command has already left the queue and cannot be put back, so it goes first; this
    // also keeps the order of the requests.
    LockFreeQueueNode* node = m_HeldCommand != nullptr ? m_HeldCommand : m_PendingQueue->Dequeue();
    while (node != nullptr)
    {
        ReadCommand& candidate = m_ReadSlots[m_WriteIndex];
        // Null when the next slot in turn still belongs to an earlier read, which means every slot
        // is taken; IssueRead then holds the command.
        ReadCommand* slot = candidate.status.load(std::memory_order_acquire) == ReadCommandStatus::NotIssued ? &candidate : nullptr;
        const IssueResult result = IssueRead(node, slot);
        if (result == IssueResult::Held)
            return;
        m_HeldCommand = nullptr;
        // A refused command did not use the slot, so the next one gets the same slot.
        if (result == IssueResult::Issued)
            m_WriteIndex = (m_WriteIndex + 1) % kReadSlotCount;
        node = m_PendingQueue->Dequeue();
    }
}

// Tries to start the read of one command. Held keeps the node in m_HeldCommand for a later call,
// Refused finishes the command without reading it, and Issued gives it a ring block and a slot and
// returns the node to its pool.
AsyncUploadManager::IssueResult AsyncUploadManager::IssueRead(LockFreeQueueNode* node, ReadCommand* slot)
{
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(node->GetPayload(0));
    if (slot == nullptr)
    {
        m_HeldCommand = node;
        return IssueResult::Held;
    }
    uint64_t mainBytes = 0;
    uint64_t total = 0;
    const bool sized = BlockSize(command, mainBytes, total);
    const TextureDimension dimension = command.GetDimension();
    // For these dimensions UploadCommand sends the read buffer itself and not the decoded data, so
    // crunched texels would reach the device undecoded.
    const bool crunchedVolumeOrArray =
        IsCrunchedTextureFormat(command.format) && (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray);
    // The limit comes from reservedBytes and m_NeededSize, which hold the size as a signed 32-bit
    // number.
    if (!sized || total > static_cast<uint64_t>(INT32_MAX) || crunchedVolumeOrArray)
    {
        // Not read at all; the command finishes as a failed read does.
        if (crunchedVolumeOrArray)
            MORIX_LOG_ERROR(
                "AsyncUploadManager: the crunched texels of the %s texture '%s' in %s cannot be uploaded; the texture is not uploaded",
                DimensionName(dimension), command.name.c_str(), command.path.c_str());
        else
            MORIX_LOG_ERROR(
                "AsyncUploadManager: the texels of '%s' in %s need more than %d bytes of upload buffer; the texture is not uploaded",
                command.name.c_str(), command.path.c_str(), INT32_MAX);
        ReturnNode(m_PendingNodePool, node);
        // Balances the m_Finished that FinishCommand adds; if they differed, ResizeBuffer would
        // wait forever.
        ++m_Issued;
        FinishCommand(command);
        return IssueResult::Refused;
    }
    // Records the need for ResizeBuffer. With a 5 MB need the ring has 8 MB: a 9 MB block fails to
    // allocate and is held, and once all issued commands are finished the ring is replaced by one
    // of 16 MB. A 6 MB block may still fit the present ring.
    if (total >= static_cast<uint64_t>(m_BufferSize))
        m_NeededSize = static_cast<int32_t>(total);
    uint8_t* block = m_RingBuffer->Allocate(static_cast<uint32_t>(total));
    if (block == nullptr)
    {
        m_HeldCommand = node;
        return IssueResult::Held;
    }
    {
        MutexLock lock(m_Mutex);
        // Exactly the size allocated, since FinishCommand hands this number to Release.
        command.reservedBytes = static_cast<int32_t>(total);
        command.readBuffer = block;
        if (command.HasFallbackImages())
        {
            // With 1000 main bytes, 4-byte pixels and a primary image of 4096 bytes, the primary
            // image starts at 1004 and the stored one at 1004 + 4096 + 4 = 5104. The overflow
            // result is not tested again, as BlockSize has already checked the same product.
            uint64_t primaryBytes = 0;
            ViewBytes(command.primaryImage, primaryBytes);
            command.primaryImage.data = block + mainBytes + GetUncompressedBytesPerPixel(command.format);
            command.storedFormatImage.data =
                command.primaryImage.data + primaryBytes + GetUncompressedBytesPerPixel(command.primaryImage.format);
        }
        slot->buffer = block;
        // Only the texels as stored are read; the fallback images are made from them.
        slot->size = mainBytes;
        slot->offset = command.fileOffset;
        slot->path = command.path;
        slot->userData = &command;
        // Last, because the request needs the buffer, size, offset and path in place; userData
        // leads ProcessCompletedReads back to the command.
        AsyncReadRequest(*slot);
    }
    ++m_Issued;
    ReturnNode(m_PendingNodePool, node);
    return IssueResult::Issued;
}

// Sends one command to the device by its dimension and applies the sampler settings after the
// texels. False makes the caller log an error; the command is finished either way.
bool AsyncUploadManager::UploadCommand(GfxDevice& device, AsyncUploadCommand& command)
{
    const CommandSampler sampler(command);
    const int32_t colorSpace = command.GetColorSpace();
    // The 2D and cube paths take decoded texels when a job made them, and otherwise the bytes as
    // read.
    const uint8_t* data = command.decodedData != nullptr ? command.decodedData : command.readBuffer;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();

    switch (command.GetDimension())
    {
        case kTexDim2D: return Upload2DCommand(device, command, data, sampler);
        case kTexDim3D:
        {
            // On a device without volumes nothing is uploaded, yet the result is true: the command
            // finishes without an error in the log.
            if (caps.has3DTexture)
            {
                // A volume never samples through the sRGB entry.
                device.UploadTexture3D(command.textureId,
                                       BlockUpload(command, kTexDim3D, command.uploadHeight, command.depth,
                                                   GetGraphicsFormat(command.format, kTexColorSpaceLinear), command.imageSize));
                sampler.Apply(device, command.textureId, false);
            }
            return true;
        }
        case kTexDimCube:
        {
            // Upload2D deletes the old texture itself; for a cube it is done here before the faces
            // go up.
            device.DeleteTexture(command.textureId);
            const bool result = UploadCubemapFromCommand(command.textureId, data, command.imageSize, command.faceSize, command.uploadWidth,
                                                         command.uploadHeight, command.format, command.GetMipCount(), colorSpace,
                                                         static_cast<TextureUploadFlags>(command.uploadFlags), device);
            sampler.Apply(device, command.textureId, false);
            return result;
        }
        case kTexDim2DArray:
        {
            // As with volumes, a device lacking the feature skips the upload and reports success.
            // The layer count travels as the depth and elementSize as the size of one layer.
            if (DeviceSupports2DArrayTextures())
            {
                device.UploadTexture2DArray(command.textureId,
                                            BlockUpload(command, kTexDim2DArray, command.uploadHeight, command.depth,
                                                        GetGraphicsFormatForColorSpace(command.format, colorSpace), command.elementSize));
                sampler.Apply(device, command.textureId, false);
            }
            return true;
        }
        case kTexDimCubeArray:
        {
            if (DeviceSupportsCubeArrayTextures())
            {
                // Cube faces are square.
                device.UploadTextureCubeArray(command.textureId,
                                              BlockUpload(command, kTexDimCubeArray, command.uploadWidth, command.cubeCount,
                                                          GetGraphicsFormatForColorSpace(command.format, colorSpace), command.elementSize));
                sampler.Apply(device, command.textureId, false);
            }
            return true;
        }
        // Any other dimension is not uploaded, and the caller logs the failure.
        default: return false;
    }
}
} // namespace morix
