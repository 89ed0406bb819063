/*
 * Checks the cache file's format and the rules for loading, refusing, saving and skipping it. A
 * file is a 32-byte header of the engine's own followed by the driver's data, which opens with the
 * driver's 32-byte header. The fixture builds such files byte by byte, writes them to m_Path in a
 * temporary folder and loads them through PipelineCacheVK, judging the result by the data and the
 * console text. Two save tests put FakeCacheData behind vkGetPipelineCacheData to control what the
 * driver returns; its size is static, so they set it before they make a cache.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Little-endian whatever the host: 0x12345 becomes the bytes 45 23 01 00.
void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A missing file gives an empty vector just as an empty one does, which the tests use to show that
// nothing was written.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class PipelineCacheVKTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        test::VulkanTest::SetUp();
        m_SavedCaps = GraphicsCapabilitiesInstance();
        FillVulkanCapabilities(GraphicsCapabilitiesInstance(), *Context());
        m_Path = m_Folder.Join("vulkan_pso_cache.bin");
    }
    void TearDown() override { GraphicsCapabilitiesInstance() = m_SavedCaps; }

    // The driver's 32-byte header as this device writes it.
    static std::vector<uint8_t> DeviceHeader(uint32_t deviceIdDelta = 0)
    {
        // Four words and the 16-byte UUID make 32 bytes: length at 0, version at 4, vendor at 8,
        // device at 12, UUID at 16. A nonzero deviceIdDelta gives a well-formed header that
        // belongs to another device.
        const VkPhysicalDeviceProperties& properties = GetVulkanPhysicalDeviceProperties();
        std::vector<uint8_t> bytes;
        PutWord(bytes, 32);
        PutWord(bytes, VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
        PutWord(bytes, properties.vendorID);
        PutWord(bytes, properties.deviceID + deviceIdDelta);
        bytes.insert(bytes.end(), properties.pipelineCacheUUID, properties.pipelineCacheUUID + VK_UUID_SIZE);
        return bytes;
    }
    // Our header by hand: version, the engine version words, the size field, a driver version.
    static std::vector<uint8_t> FileHeader(uint32_t size, uint32_t version = 1)
    {
        // Eight words: the format version at byte 0, five engine version words at 4 to 23, the
        // size at 24 and the driver version at 28. The size counts the driver's data with its
        // header but not these 32 bytes. The driver version is made up, and the valid-file test
        // expects the load to accept it.
        const EngineVersion& engine = GetEngineVersion();
        std::vector<uint8_t> bytes;
        PutWord(bytes, version);
        PutWord(bytes, uint32_t(engine.m_Major));
        PutWord(bytes, uint32_t(engine.m_Minor));
        PutWord(bytes, uint32_t(engine.m_Revision));
        PutWord(bytes, uint32_t(engine.m_ReleaseType));
        PutWord(bytes, uint32_t(engine.m_Build));
        PutWord(bytes, size);
        PutWord(bytes, 0x12345);
        return bytes;
    }
    void WriteFile(const std::vector<uint8_t>& bytes)
    {
        // Truncating matters when the damaged files are written in turn to one path: a short file
        // must not keep the tail of a longer one before it.
        std::ofstream file(m_Path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A valid file of 32 + size bytes of driver data (its header, then a pattern).
    std::vector<uint8_t> ValidFile(uint32_t size)
    {
        // The size includes the driver's header and must be at least 32. ValidFile(48) is 80
        // bytes: 32 of ours, 32 of the driver's header and 16 of the pattern, whose values wrap at
        // 256.
        std::vector<uint8_t> file = FileHeader(size);
        const std::vector<uint8_t> header = DeviceHeader();
        file.insert(file.end(), header.begin(), header.end());
        for (uint32_t i = 32; i < size; ++i)
            file.push_back(uint8_t(i * 7));
        return file;
    }
    // Load alone, with the console text.
    std::string Load(dynamic_array<uint8_t>& data)
    {
        // The capture has to exist before the load, whose messages tell why a file was refused.
        // The size check holds for refused files as well: the size must be 0 when the data is
        // empty.
        test::ConsoleCapture console(true);
        DriverPipelineCacheHeader header;
        uint32_t size = 0;
        PipelineCacheVK::LoadFile(m_Path.c_str(), data, header, size);
        EXPECT_EQ(size, data.size());
        return console.Text();
    }

    test::TempFolder m_Folder;
    std::string m_Path;
    GraphicsCapabilities m_SavedCaps;
};

TEST_F(PipelineCacheVKTest, AValidFileIsLoadedWithItsDriverData)
{
    const std::vector<uint8_t> file = ValidFile(48);
    WriteFile(file);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    const std::string text = Load(data);
    ASSERT_EQ(data.size(), 48u);
    // The data starts after our header, at byte 32 of the file. The size assertion before it keeps
    // the comparison inside both buffers.
    EXPECT_EQ(std::memcmp(data.data(), file.data() + 32, 48), 0);
    EXPECT_NE(text.find("Vulkan PSO: Cache data successfully loaded [size=48,path=" + m_Path + "]\n"), std::string::npos) << text;
}

TEST_F(PipelineCacheVKTest, DamagedOrForeignFilesAreRefusedWithTheirMessage)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = ValidFile(48);
        bytes[4 + 8] ^= 1; // a byte of the engine version's revision word
        cases.push_back({"changed version byte", bytes, "Vulkan PSO: Invalid or outdated morix cache header [path=" + m_Path + "]\n"});
    }
    {
        std::vector<uint8_t> bytes = FileHeader(48, 2);
        const std::vector<uint8_t> valid = ValidFile(48);
        const std::vector<uint8_t> rest(valid.begin() + 32, valid.end());
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        cases.push_back({"format version 2", bytes, "Vulkan PSO: Invalid or outdated morix cache header [path=" + m_Path + "]\n"});
    }
    {
        // Driver data of 32 bytes would be a header with nothing behind it. The file is complete,
        // yet it is refused at our header, so a usable size is larger than 32.
        std::vector<uint8_t> bytes = FileHeader(32);
        const std::vector<uint8_t> header = DeviceHeader();
        bytes.insert(bytes.end(), header.begin(), header.end());
        cases.push_back({"size field 32", bytes, "Vulkan PSO: Invalid or outdated morix cache header [path=" + m_Path + "]\n"});
    }
    {
        std::vector<uint8_t> bytes = FileHeader(48);
        const std::vector<uint8_t> header = DeviceHeader(1);
        bytes.insert(bytes.end(), header.begin(), header.end());
        // Padded to the full 80 bytes that the size field promises, so the file is refused for its
        // device ID and not for being short.
        bytes.resize(32 + 48, 0);
        char message[160];
        const VkPhysicalDeviceProperties& properties = GetVulkanPhysicalDeviceProperties();
        std::snprintf(message, sizeof(message), "Vulkan PSO: Incompatible header found [Size=32] [Version=1] [Vendor=%x] [Device=%x]\n",
                      properties.vendorID, properties.deviceID + 1);
        cases.push_back({"foreign device", bytes, message});
    }
    {
        std::vector<uint8_t> bytes = ValidFile(48);
        // The size is the seventh word, at bytes 24 to 27 in little-endian order, so these bytes
        // read as 0x40000000.
        bytes[24] = 0x00;
        bytes[25] = 0x00;
        bytes[26] = 0x00;
        bytes[27] = 0x40; // 1 GiB of driver data named, 48 bytes held
        cases.push_back({"size past the file", bytes, "Vulkan PSO: Failed to read cache data [path=" + m_Path + "]\n"});
    }
    cases.push_back({"short header", std::vector<uint8_t>(20, 1), "Vulkan PSO: Failed to read from cache data file [path=" + m_Path + "]\n"});
    cases.push_back({"no driver header", FileHeader(48), "Vulkan PSO: Failed to read header from cache data file [path=" + m_Path + "]\n"});

    for (const Case& c : cases)
    {
        // Each file replaces the one before it. A refusal has to leave the data empty besides
        // printing its reason.
        WriteFile(c.bytes);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        const std::string text = Load(data);
        EXPECT_TRUE(data.empty()) << c.name;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
    std::remove(m_Path.c_str());
    dynamic_array<uint8_t> data(kMemTempAlloc);
    EXPECT_NE(Load(data).find("Vulkan PSO: cache data not found [path=" + m_Path + "]\n"), std::string::npos);
}

// A driver whose cache data is the device header followed by `size - 32` pattern bytes.
struct FakeCacheData
{
    // Static since the Vulkan call has no user pointer, so the value outlives a test. Sizes under
    // 32 still give the whole 32-byte header.
    static uint32_t& Size()
    {
        static uint32_t size = 0;
        return size;
    }
    static VkResult VKAPI_CALL Get(VkDevice, VkPipelineCache, size_t* dataSize, void* data)
    {
        std::vector<uint8_t> bytes;
        const VkPhysicalDeviceProperties& properties = GetVulkanPhysicalDeviceProperties();
        PutWord(bytes, 32);
        PutWord(bytes, VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
        PutWord(bytes, properties.vendorID);
        PutWord(bytes, properties.deviceID);
        bytes.insert(bytes.end(), properties.pipelineCacheUUID, properties.pipelineCacheUUID + VK_UUID_SIZE);
        for (uint32_t i = 32; i < Size(); ++i)
            bytes.push_back(uint8_t(i));
        // Vulkan's two-call pattern: a null pointer asks for the size. The second call fills at
        // most *dataSize bytes, so with 64 bytes to give and room for 40 it copies 40, stores 40
        // and answers VK_INCOMPLETE.
        if (data == nullptr)
        {
            *dataSize = bytes.size();
            return VK_SUCCESS;
        }
        const size_t copied = std::min(*dataSize, bytes.size());
        std::memcpy(data, bytes.data(), copied);
        *dataSize = copied;
        return copied < bytes.size() ? VK_INCOMPLETE : VK_SUCCESS;
    }
};

TEST_F(PipelineCacheVKTest, SaveWritesOurHeaderAndTheDataAndSkipsAnUnchangedCache)
{
    test::VulkanEntryPointOverride<PFN_vkGetPipelineCacheData> fake(g_Vulkan.vkGetPipelineCacheData, &FakeCacheData::Get);
    FakeCacheData::Size() = 64;
    {
        test::ConsoleCapture console(true);
        PipelineCacheVK cache(Context()->device, String(m_Path.c_str()));
        ASSERT_NE(cache.GetHandle(), VK_NULL_HANDLE);
        cache.Save();
        EXPECT_NE(console.Text().find("Vulkan PSO: Saved size[64] path[" + m_Path + "] success=1 headerChanged=1 sizeChanged=1\n"),
                  std::string::npos)
            << console.Text();

        const std::vector<uint8_t> written = ReadFileBytes(m_Path);
        ASSERT_EQ(written.size(), 32u + 64u);
        // FileHeader's made-up driver version is cut off with the last word and the device's real
        // one put in, since a save records the driver version at byte 28.
        std::vector<uint8_t> expected = FileHeader(64);
        expected.resize(28);
        PutWord(expected, GetVulkanPhysicalDeviceProperties().driverVersion);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 32), expected);
        EXPECT_EQ(std::vector<uint8_t>(written.begin() + 32, written.begin() + 64), DeviceHeader());
        EXPECT_EQ(written[32 + 40], 40);

        // The same data again: the file stays as it is (removed here, so a write would show).
        std::remove(m_Path.c_str());
        console.Take();
        cache.Save();
        EXPECT_NE(console.Text().find("Vulkan PSO: Pipeline cache has not changed skipping save handle["), std::string::npos);
        EXPECT_TRUE(ReadFileBytes(m_Path).empty());

        // Grown data is written although the header is the same.
        FakeCacheData::Size() = 80;
        console.Take();
        cache.Save();
        EXPECT_NE(console.Text().find("headerChanged=0 sizeChanged=1"), std::string::npos) << console.Text();
        EXPECT_EQ(ReadFileBytes(m_Path).size(), 32u + 80u);
    }
    // A new run loads what was saved and finds the cache unchanged.
    test::ConsoleCapture console(true);
    // The fake still answers with 80 bytes. The Save below has no earlier save of this object to
    // compare with, so the file just loaded must have set the state that makes the cache count as
    // unchanged.
    PipelineCacheVK again(Context()->device, String(m_Path.c_str()));
    EXPECT_NE(console.Text().find("Vulkan PSO: Cache data successfully loaded [size=80,"), std::string::npos) << console.Text();
    const std::vector<uint8_t> before = ReadFileBytes(m_Path);
    again.Save();
    EXPECT_NE(console.Text().find("Pipeline cache has not changed"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(m_Path), before);
}

// Saves racing on one path (two players, or devices of parallel tests) each write a file of
// their own and rename it: every save succeeds, the file left is one whole save, and no
// temporary file stays behind.
TEST_F(PipelineCacheVKTest, ConcurrentSavesOfOnePathEachLeaveAWholeFile)
{
    constexpr int kThreads = 8;
    constexpr int kSaves = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const std::string path = m_Path;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures, &path] {
            // Each thread's data: the device header, then its own byte, at a size of its own.
            std::vector<uint8_t> data = DeviceHeader();
            // Size and fill byte both name the thread: thread 2 saves 32 + 4096 * 3 = 12320 bytes,
            // filled with 3 after the header. A file put together from two saves would fail the
            // checks below.
            data.resize(32 + 4096 * size_t(t + 1), uint8_t(t + 1));
            for (int i = 0; i < kSaves; ++i)
                if (!PipelineCacheVK::WriteFile(path.c_str(), data.data(), data.size(), 7, nullptr))
                    failures.fetch_add(1);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    dynamic_array<uint8_t> data(kMemTempAlloc);
    const std::string text = Load(data);
    ASSERT_GT(data.size(), 32u) << text;
    // The first byte after the header tells which thread's save came last; the size and the bytes
    // behind it must agree with it.
    const uint8_t fill = data[32];
    EXPECT_EQ(data.size(), 32 + 4096 * size_t(fill));
    for (size_t i = 32; i < data.size(); ++i)
        ASSERT_EQ(data[i], fill) << "byte " << i << " of a save mixed with another";
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
    {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left beside the cache file";
}

TEST_F(PipelineCacheVKTest, WithoutAPathNothingIsWritten)
{
    const uint8_t data[64] = {};
    bool opened = true;
    // opened starts as true, so the check below shows that WriteFile itself stored false for the
    // empty path.
    EXPECT_FALSE(PipelineCacheVK::WriteFile("", data, sizeof(data), 1, &opened));
    EXPECT_FALSE(opened);
}

TEST_F(PipelineCacheVKTest, SaveRefusesDataForAnotherDeviceAndAnInconsistentHeader)
{
    struct Foreign
    {
        static VkResult VKAPI_CALL Get(VkDevice device, VkPipelineCache cache, size_t* dataSize, void* data)
        {
            // The device ID alone is altered, and only when data is fetched; the size query passes
            // through. XOR with 0xFF changes the low byte whatever the ID is.
            const VkResult result = FakeCacheData::Get(device, cache, dataSize, data);
            if (data != nullptr && *dataSize >= 16)
                static_cast<uint8_t*>(data)[12] ^= 0xFF; // the device ID
            return result;
        }
    };
    FakeCacheData::Size() = 64;
    test::VulkanEntryPointOverride<PFN_vkGetPipelineCacheData> fake(g_Vulkan.vkGetPipelineCacheData, &Foreign::Get);
    test::ConsoleCapture console(true);
    PipelineCacheVK cache(Context()->device, String(m_Path.c_str()));
    cache.Save();
    EXPECT_NE(console.Text().find("Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk\n"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes(m_Path).empty());
}

TEST_F(PipelineCacheVKTest, LavapipeWithNoPipelinesHasNoDataToSave)
{
    test::ConsoleCapture console(true);
    PipelineCacheVK cache(Context()->device, String(m_Path.c_str()));
    size_t size = 0;
    g_Vulkan.vkGetPipelineCacheData(Context()->device, cache.GetHandle(), &size, nullptr);
    // A cache holding just the driver's header counts as having no data for Save. A driver that
    // keeps more in an empty cache would not meet the message below, so the test does not apply to
    // it.
    if (size > 32)
        GTEST_SKIP() << "this driver keeps " << size << " bytes in an empty cache";
    cache.Save();
    EXPECT_NE(console.Text().find("Vulkan PSO: No pipeline cache data available, skipping save to disk size["), std::string::npos)
        << console.Text();
    EXPECT_TRUE(ReadFileBytes(m_Path).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
