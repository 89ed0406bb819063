/*
 * Carries the driver's pipeline cache from one run to the next through a file. Construction loads
 * the file, checks it against engine version and device, and creates the Vulkan cache from it, or
 * an empty one when a check fails. Save asks the driver for its data and writes it only when the
 * device header changed or the data grew, measured against the remembered header and size that
 * loading also fills. Publishing the handle to other threads is a separate step that neither
 * constructor nor destructor takes.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/Utilities/EngineVersion.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// Stored with release and loaded with acquire, so a thread that sees the handle also sees the work
// done before it was published. The destructor does not reset it: whoever publishes a cache has to
// replace it before that cache is destroyed.
std::atomic<VkPipelineCache> s_PublishedCache{VK_NULL_HANDLE};
std::atomic<unsigned> s_TemporaryCounter{0};
constexpr int kTemporaryNameAttempts = 16;

// Our header: version, the engine version record, the driver data size, driverVersion.
struct FileHeader
{
    // The fields lie at byte offsets 0, 4, 24 and 28, which the reader and the writer use
    // directly: 4 + 20 + 4 + 4 = 32.
    uint32_t version;
    uint8_t engineVersion[sizeof(EngineVersion)];
    uint32_t dataSize;
    uint32_t driverVersion;
};
static_assert(sizeof(FileHeader) == kPipelineCacheHeaderSize, "the file header is 32 bytes");

// Assembled byte by byte, so neither the host's byte order nor the alignment of the pointer
// matters: the bytes 20 01 00 00 in hexadecimal give 0x120, or 288.
uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}
void WriteWord(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// The engine version record as stored: five little-endian 32-bit words.
void WriteEngineVersion(uint8_t* bytes)
{
    const EngineVersion& version = GetEngineVersion();
    const int32_t words[5] = {version.m_Major, version.m_Minor, version.m_Revision, int32_t(version.m_ReleaseType), version.m_Build};
    for (int i = 0; i < 5; ++i)
        WriteWord(bytes + 4 * i, uint32_t(words[i]));
}

// Needs 32 readable bytes: four words, then the 16 bytes of the UUID.
DriverPipelineCacheHeader ReadDriverHeader(const uint8_t* bytes)
{
    DriverPipelineCacheHeader header;
    header.headerSize = ReadWord(bytes);
    header.headerVersion = ReadWord(bytes + 4);
    header.vendorID = ReadWord(bytes + 8);
    header.deviceID = ReadWord(bytes + 12);
    std::memcpy(header.uuid, bytes + 16, VK_UUID_SIZE);
    return header;
}

bool IsARM() { return GraphicsCapabilitiesInstance().vkIsARM; }
} // namespace

void PublishPipelineCache(VkPipelineCache cache) { s_PublishedCache.store(cache, std::memory_order_release); }
VkPipelineCache GetPublishedPipelineCache() { return s_PublishedCache.load(std::memory_order_acquire); }

PipelineCacheVK::PipelineCacheVK(VkDevice device) : m_Device(device), m_Path(GetTemporaryCachePath())
{
    // Without a cache folder there is no file: the name alone would lie in the root folder.
    if (!m_Path.empty())
        m_Path.AppendCString(kPipelineCacheFileName);
    // With an empty path nothing can be opened, so the cache starts empty, and WriteFile later
    // refuses the same path.
    Create();
}

PipelineCacheVK::PipelineCacheVK(VkDevice device, const String& path) : m_Device(device), m_Path(path) { Create(); }

PipelineCacheVK::~PipelineCacheVK()
{
    if (m_Cache != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyPipelineCache(m_Device, m_Cache, nullptr);
}

void PipelineCacheVK::Create()
{
    // The buffer only has to live until the create call returns, since Vulkan reads the initial
    // data during that call.
    dynamic_array<uint8_t> data(kMemGfxDevice);
    Load(data);
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = data.size();
    info.pInitialData = data.empty() ? nullptr : data.data();
    g_Vulkan.vkCreatePipelineCache(m_Device, &info, nullptr, &m_Cache);
}

// Compares two driver headers, used by Save to tell whether the file's data came from the same
// device and driver cache. The header version is left out on ARM, here as in MatchesDevice.
bool PipelineCacheVK::SameDevice(const DriverPipelineCacheHeader& a, const DriverPipelineCacheHeader& b)
{
    return a.vendorID == b.vendorID && a.deviceID == b.deviceID && (IsARM() || a.headerVersion == b.headerVersion) &&
           std::memcmp(a.uuid, b.uuid, VK_UUID_SIZE) == 0;
}

// Applied to both directions, the header read from a file and the one the live cache reports, so
// that Save does not write what LoadFile would turn down.
bool PipelineCacheVK::MatchesDevice(const DriverPipelineCacheHeader& header)
{
    const VkPhysicalDeviceProperties& properties = GetVulkanPhysicalDeviceProperties();
    return header.vendorID == properties.vendorID && header.deviceID == properties.deviceID &&
           (IsARM() || header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE) &&
           std::memcmp(header.uuid, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

void PipelineCacheVK::Load(dynamic_array<uint8_t>& data) { LoadFile(m_Path.c_str(), data, m_Header, m_DataSize); }

void PipelineCacheVK::LoadFile(const char* path, dynamic_array<uint8_t>& data, DriverPipelineCacheHeader& loadedHeader, uint32_t& loadedSize)
{
    data.clear();
    // The results are reset before anything can fail, so every early way out leaves no data, a
    // zeroed header and size 0. Save then sees a changed header and writes a new file.
    loadedHeader = {};
    loadedSize = 0;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        LogPrintf("Vulkan PSO: cache data not found [path=%s]\n", path);
        return;
    }
    // Stays -1 when the length cannot be found, which the length check below treats as a failure.
    long fileLength = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        fileLength = std::ftell(file);
    std::rewind(file);

    uint8_t ours[kPipelineCacheHeaderSize];
    uint8_t theirs[kPipelineCacheHeaderSize];
    uint8_t engineVersion[sizeof(EngineVersion)];
    WriteEngineVersion(engineVersion);
    // The checks form one chain, each reading only what the earlier ones allowed: our header, its
    // fields, the driver's header, the device, the length, and last the data itself. A file from
    // another engine version therefore ends here without its driver data being looked at.
    if (std::fread(ours, 1, sizeof(ours), file) != sizeof(ours))
    {
        LogPrintf("Vulkan PSO: Failed to read from cache data file [path=%s]\n", path);
    }
    else if (const uint32_t size = ReadWord(ours + 24);
             size <= kPipelineCacheHeaderSize || ReadWord(ours) != kPipelineCacheFileVersion || std::memcmp(ours + 4, engineVersion, sizeof(engineVersion)) != 0)
    {
        // The size counts the driver's own 32-byte header, so a value of 32 or less means there is
        // nothing behind that header to load.
        LogPrintf("Vulkan PSO: Invalid or outdated morix cache header [path=%s]\n", path);
    }
    else if (std::fread(theirs, 1, sizeof(theirs), file) != sizeof(theirs))
    {
        LogPrintf("Vulkan PSO: Failed to read header from cache data file [path=%s]\n", path);
    }
    else if (const DriverPipelineCacheHeader header = ReadDriverHeader(theirs); !MatchesDevice(header))
    {
        LogPrintf("Vulkan PSO: Incompatible header found [Size=%lld] [Version=%d] [Vendor=%x] [Device=%x]\n",
                  static_cast<long long>(kPipelineCacheHeaderSize), int(header.headerVersion), header.vendorID, header.deviceID);
    }
    else if (fileLength < 0 || uint64_t(fileLength) < uint64_t(kPipelineCacheHeaderSize) + size)
    {
        // The size field names more than the file holds: nothing is sized by it.
        LogPrintf("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
    }
    else
    {
        // The driver's header was already consumed from the file, so it is copied in and only the
        // rest is read: with a size of 100, 32 bytes are copied and 68 read. The file must then
        // hold at least 132 bytes.
        data.resize_uninitialized(size);
        std::memcpy(data.data(), theirs, sizeof(theirs));
        if (std::fread(data.data() + sizeof(theirs), 1, size - sizeof(theirs), file) != size - sizeof(theirs))
        {
            LogPrintf("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
            // A partly filled buffer must not reach the driver; header and size are still at their
            // reset values.
            data.clear();
        }
        else
        {
            // Set only after the whole read succeeded, since Save takes these two as proof of what
            // the file holds.
            loadedHeader = header;
            loadedSize = size;
            LogPrintf("Vulkan PSO: Cache data successfully loaded [size=%d,path=%s]\n", int(size), path);
        }
    }
    std::fclose(file);
}

bool PipelineCacheVK::WriteFile(const char* path, const uint8_t* data, size_t size, uint32_t driverVersion, bool* opened)
{
    // Written beside the file and renamed over it: a save cut short leaves the old file whole.
    // The temporary name is this process's and this save's alone, so that two players (or
    // two devices of one test run) saving at once never write into one file.
    String temporaryPath;
    FILE* file = nullptr;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && path != nullptr && path[0] != '\0'; ++attempt)
    {
        // The counter moves on with each attempt, so a name already taken, perhaps left by an
        // earlier process with the same id, is not tried twice.
        temporaryPath = FormatString("%s.tmp-%d-%u", path, static_cast<int>(::getpid()), s_TemporaryCounter.fetch_add(1));
        // O_EXCL makes creation fail when the name exists, instead of opening a file someone else
        // is writing. Only that failure is worth another name; any other, such as a missing
        // folder, ends the loop.
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd >= 0)
        {
            file = ::fdopen(fd, "wb");
            if (file == nullptr)
            {
                ::close(fd);
                ::unlink(temporaryPath.c_str());
            }
        }
        break;
    }
    // Lets the caller tell "no file could be opened" from "writing failed later", which both
    // return false.
    if (opened != nullptr)
        *opened = file != nullptr;
    if (file == nullptr)
        return false;
    uint8_t ours[kPipelineCacheHeaderSize];
    WriteWord(ours, kPipelineCacheFileVersion);
    WriteEngineVersion(ours + 4);
    WriteWord(ours + 24, uint32_t(size));
    WriteWord(ours + 28, driverVersion);
    bool success = std::fwrite(ours, 1, sizeof(ours), file) == sizeof(ours);
    // The call stands before the "&& success" here and at the close, so it runs even after an
    // earlier failure; the file is closed in every case.
    success = std::fwrite(data, 1, size, file) == size && success;
    // Closing flushes the buffered bytes, so a full disk may show up only here. It has to come
    // before the rename, which must not put an incomplete file in place of the old one.
    success = std::fclose(file) == 0 && success;
    success = success && std::rename(temporaryPath.c_str(), path) == 0;
    if (!success)
        std::remove(temporaryPath.c_str());
    return success;
}

void PipelineCacheVK::Save()
{
    if (m_Cache == VK_NULL_HANDLE)
        return;
    // With a null buffer the driver only reports how many bytes it would return.
    size_t fullSize = 0;
    g_Vulkan.vkGetPipelineCacheData(m_Device, m_Cache, &fullSize, nullptr);
    if (fullSize <= kPipelineCacheHeaderSize)
    {
        LogPrintf("Vulkan PSO: No pipeline cache data available, skipping save to disk size[%lld]\n", static_cast<long long>(fullSize));
        return;
    }
    // A buffer of just 32 bytes fetches the header alone, so device and header can be checked
    // before the full data is allocated and copied.
    uint8_t headerBytes[kPipelineCacheHeaderSize] = {};
    size_t headerSize = sizeof(headerBytes);
    g_Vulkan.vkGetPipelineCacheData(m_Device, m_Cache, &headerSize, headerBytes);
    const DriverPipelineCacheHeader header = ReadDriverHeader(headerBytes);
    if (headerSize != kPipelineCacheHeaderSize || header.headerSize != kPipelineCacheHeaderSize)
    {
        LogPrintf("Vulkan PSO: Inconsistent pipeline cache header size[%lld], newDataSize[%lld]\n", static_cast<long long>(headerSize),
                  static_cast<long long>(fullSize));
        return;
    }
    if (!MatchesDevice(header))
    {
        LogPrintf("Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk\n");
        return;
    }
    // On Qualcomm the buffer gets the remembered size on top of the reported one: 400 reported and
    // 1000 remembered make 1400, so the early exit below is never taken there and the size really
    // returned decides. Elsewhere the same numbers give 400, and the save ends early if the header
    // is unchanged.
    const size_t wanted = fullSize + (GraphicsCapabilitiesInstance().vkIsQualcomm ? m_DataSize : 0);
    const bool headerChanged = !SameDevice(header, m_Header);
    if (!headerChanged && m_DataSize >= wanted)
    {
        LogPrintf("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n", unsigned(uint64_t(m_Cache)));
        return;
    }

    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(wanted);
    size_t returned = wanted;
    const VkResult result = g_Vulkan.vkGetPipelineCacheData(m_Device, m_Cache, &returned, data.data());
    LogPrintf("Vulkan PSO: data extracted [first call size=%d, new size=%d, old size=%d, incomplete=%d]\n", int(fullSize), int(returned),
              int(m_DataSize), result == VK_INCOMPLETE ? 1 : 0);
    // Judged by the bytes actually returned, not by the first estimate. Only growth counts: with
    // 5000 remembered, 5000 returned is skipped and 5200 is saved.
    const bool sizeChanged = m_DataSize < returned;
    if (!headerChanged && !sizeChanged)
    {
        LogPrintf("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n", unsigned(uint64_t(m_Cache)));
        return;
    }

    bool opened = false;
    const bool success = WriteFile(m_Path.c_str(), data.data(), returned, GetVulkanPhysicalDeviceProperties().driverVersion, &opened);
    // Header and size stay as they were, so the next Save compares against the old values and
    // tries again.
    if (!opened)
    {
        LogPrintf("Vulkan PSO: Failed to open pipeline cache data file for writing path[%s]\n", m_Path.c_str());
        return;
    }
    LogPrintf("Vulkan PSO: Saved size[%d] path[%s] success=%d headerChanged=%d sizeChanged=%d\n", int(returned), m_Path.c_str(),
              success ? 1 : 0, headerChanged ? 1 : 0, sizeChanged ? 1 : 0);
    m_Header = header;
    m_DataSize = uint32_t(returned);
}
} // namespace morix
