#pragma once
// PipelineCacheVK: the process's VkPipelineCache, seeded at device creation from the file
// "/vulkan_pso_cache.bin" in the temporary cache folder and written back at device teardown.
//
// The file is a 32-byte header of our own (format version 1, the engine version record, the
// size of the driver data that follows, the device's driverVersion; little-endian 32-bit words)
// and then the driver's cache data, which begins with its own 32-byte header. Data is handed to
// the driver only when the engine version matches and the driver header names this device
// (vendor, device, header version 1 except on ARM, cache UUID). Nothing here fails the device:
// a missing, short, outdated or foreign file leaves the cache empty, with a log line.
//
// The size field is checked against the file's length before anything is sized by it, and the
// file is written under a temporary name of its own ("<file>.tmp-<pid>-<n>", made exclusively)
// and renamed over the old one, so an interrupted save never leaves a torn file and two
// processes saving at once each leave a whole one. Without a temporary cache folder the path
// is empty: nothing is read and nothing written.
//
// Threads: made, saved and destroyed by the thread that creates and destroys the device; the
// handle is used by every pipeline creation (the driver's cache is thread-safe).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
constexpr const char* kPipelineCacheFileName = "/vulkan_pso_cache.bin";
constexpr uint32_t kPipelineCacheFileVersion = 1;
constexpr uint32_t kPipelineCacheHeaderSize = 32;

// The driver's pipeline cache header (version one), as the data begins.
struct DriverPipelineCacheHeader
{
    uint32_t headerSize;
    uint32_t headerVersion;
    uint32_t vendorID;
    uint32_t deviceID;
    uint8_t uuid[VK_UUID_SIZE];
};
static_assert(sizeof(DriverPipelineCacheHeader) == 32, "the driver's cache header is 32 bytes");

class PipelineCacheVK
{
public:
    // The file in the temporary cache folder.
    explicit PipelineCacheVK(VkDevice device);
    // The file at path (tests).
    PipelineCacheVK(VkDevice device, const String& path);
    // The cache handle destroyed; Save is the caller's, before.
    ~PipelineCacheVK();
    PipelineCacheVK(const PipelineCacheVK&) = delete;
    PipelineCacheVK& operator=(const PipelineCacheVK&) = delete;

    // The file's driver data, or nothing (empty) when it cannot be used.
    void Load(dynamic_array<uint8_t>& data);
    // The driver's data written to the file when it changed since it was loaded or last saved.
    void Save();
    // Load's reading of a file: the data with the driver header and size it carries, or empty
    // data, a zero header and size 0. Any thread; no device needed.
    static void LoadFile(const char* path, dynamic_array<uint8_t>& data, DriverPipelineCacheHeader& header, uint32_t& size);
    // Save's writing of a file: our header, then the driver data. opened (may be null): whether
    // the file could be opened. True when everything was written.
    static bool WriteFile(const char* path, const uint8_t* data, size_t size, uint32_t driverVersion, bool* opened);

    VkPipelineCache GetHandle() const { return m_Cache; }
    const String& GetPath() const { return m_Path; }

private:
    void Create();
    // Vendor, device, header version (unless ARM) and UUID equal.
    static bool SameDevice(const DriverPipelineCacheHeader& a, const DriverPipelineCacheHeader& b);
    static bool MatchesDevice(const DriverPipelineCacheHeader& header);

    VkDevice m_Device;
    VkPipelineCache m_Cache = VK_NULL_HANDLE;
    DriverPipelineCacheHeader m_Header = {};
    uint32_t m_DataSize = 0;
    String m_Path;
};

// The pipeline cache every graphics pipeline is made through; the device publishes its cache
// after creating it and clears it at teardown. Null when none.
void PublishPipelineCache(VkPipelineCache cache);
VkPipelineCache GetPublishedPipelineCache();
} // namespace morix
