// The GI data files: their names, the eight loaders over hand-written files of each kind, the
// damage the readers must survive (with the kit's and the loaders' texts), the stream's window
// under a handler that counts its reads, and the texel image.
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"
#include "Runtime/Files/Archive/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/NodeArchive.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GI/Enlighten/GIFileInputStream.h"
#include "Runtime/GI/Enlighten/GITexelImage.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Tests/Fixtures/GIDataBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace gidata = test::gidata;
using gidata::Bytes;

// Fills the bytes not given with 0x11 times their index, so a failed path comparison shows at once
// which byte is out of place. {0x0a} becomes 0a 11 22 ... ff and {0x3f, 0xa0} becomes 3f a0 22 ...
// ff. Values past the sixteenth are dropped.
Hash128 HashOfBytes(std::initializer_list<uint8_t> first)
{
    uint8_t bytes[16] = {};
    size_t i = 0;
    for (uint8_t b : first)
        if (i < 16)
            bytes[i++] = b;
    for (; i < 16; ++i)
        bytes[i] = uint8_t(0x11 * i);
    Hash128 hash;
    // Copies raw memory instead of setting the hash's words, since the path test is about the
    // order of the bytes in memory.
    memcpy(static_cast<void*>(&hash), bytes, 16);
    return hash;
}

// What the kit's error reporter was told.
struct KitErrors
{
    std::vector<std::string> messages;
    // Registers its own address with the reporter, so the object has to stay where it was
    // constructed. The destructor clears the handler instead of restoring an earlier one, so two
    // of these must not overlap.
    KitErrors() { Geo::SetErrorHandler(&Record, this); }
    ~KitErrors() { Geo::SetErrorHandler(nullptr, nullptr); }
    static void Record(Geo::Severity severity, const char* message, void* user)
    {
        // Joins the severity number and the text, so one string comparison covers both, as in "16
        // ReadRadSystemCore failed : corrupt data".
        static_cast<KitErrors*>(user)->messages.push_back(std::to_string(int(severity)) + " " + message);
    }
};

// The largest allocation the kit's allocator is asked for while it lives.
struct LargestKitAllocation : Geo::IGeoAllocator
{
    // The largest single request, not a running total; Free leaves it unchanged.
    size_t size = 0;
    Geo::AnsiAllocator malloc;
    // Member initializers run before the constructor's body, so this still reads the allocator
    // that was installed before this object replaces it.
    Geo::IGeoAllocator* previous = Geo::GetMemoryAllocator();
    LargestKitAllocation() { Geo::SetMemoryAllocator(this); }
    ~LargestKitAllocation() override { Geo::SetMemoryAllocator(previous); }
    // Requests are met by the object's own malloc member, not by the previous allocator. What is
    // allocated while this object is installed should therefore be freed before it is destroyed.
    void* Allocate(size_t bytes, size_t alignment, const char* file, int line, const char* what) override
    {
        size = bytes > size ? bytes : size;
        return malloc.Allocate(bytes, alignment, file, line, what);
    }
    void Free(void* memory, const char* file, int line, const char* what) override { malloc.Free(memory, file, line, what); }
};

TEST(GIDataFiles, PathsNameTheHashBytesInMemoryOrderAndCoreKindsTheirPlatform)
{
    struct Case
    {
        Hash128 hash;
        const char* extension;
        const char* path;
    } cases[] = {
        {HashOfBytes({0x0a}), "vis", "0a/0a112233445566778899aabbccddeeff.vis"},
        {HashOfBytes({0x3f, 0xa0}), "rsc.sse", "3f/3fa02233445566778899aabbccddeeff.rsc.sse"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetGIDataFilePath(c.hash, String(c.extension)).c_str(), c.path);
    // Codes 1 and -1 share a name, and codes 2 and -2 both answer "nil", so an unnamed platform
    // still yields a string to build a path from.
    const std::pair<int32_t, const char*> platforms[] = {{0, "ref"}, {1, "sse"}, {-1, "sse"}, {5, "neo"}, {2, "nil"}, {-2, "nil"}};
    for (const auto& [code, name] : platforms)
        EXPECT_STREQ(GetGIDataPlatformName(code), name) << code;
}

class GIDataFilesTest : public testing::Test
{
protected:
    // The test framework builds a new fixture object for each test, so files written by one test
    // are not seen by the next.
    test::TempFolder folder;
    const Hash128 hash = HashOfBytes({0x3f, 0xa0});
    String Folder() const { return String(folder.Path().c_str()); }
    // Builds the path with the same function the loaders' names are checked against, so a file
    // lands where the loader looks. Writing an extension again replaces that kind's file, which
    // the damage cases rely on.
    void Write(const char* extension, const Bytes& bytes)
    {
        gidata::WriteFile(folder.Join(GetGIDataFilePath(hash, String(extension)).c_str()), bytes);
    }
};

TEST_F(GIDataFilesTest, EachKindLoadsFromItsHandWrittenFile)
{
    // The input workspace and the two core kinds carry the platform in their extension; the other
    // five kinds have one file for all platforms.
    Write("iws.sse", gidata::InputWorkspace());
    Write("caw", gidata::MaterialData());
    Write("rsc.sse", gidata::SystemCore());
    Write("rpc.sse", gidata::ProbeSetCore());
    Write("vis", gidata::Visibility());
    Write("pos", gidata::ProbePositions());
    Write("ecm", gidata::TexelImage());
    Write("rgb", gidata::RgbxTexture());
    // Both recorders start before the first load and are checked after the last, so a message from
    // one of the eight loaders fails the test even if its record looks right.
    test::LogCapture log;
    KitErrors kit;
    const Bytes guid = gidata::Guid();

    Enlighten::InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(LoadInputWorkspace(workspace, Folder(), hash, false));
    EXPECT_EQ(memcmp(&workspace->m_SystemId, guid.data(), 16), 0);
    // The third block is empty on purpose: a length of 0 has to give a null pointer, which also
    // passes the alignment check in the loop because address 0 is a multiple of 16.
    const int32_t workspaceLengths[4] = {8, 4, 0, 12};
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ(workspace->m_Blocks[b].m_Length, workspaceLengths[b]) << b;
        EXPECT_EQ(workspace->m_Blocks[b].m_DataType, b) << b;
        EXPECT_EQ(workspace->m_Blocks[b].m_PlatformCode, 0xFFFF) << b;
        EXPECT_EQ(uintptr_t(workspace->m_Blocks[b].m_Data) % 16, 0u) << b;
    }
    EXPECT_EQ(workspace->m_Blocks[2].m_Data, nullptr);
    // Index 11 is the last byte of the 12-byte block, so this shows that the block was read to its
    // end.
    EXPECT_EQ(static_cast<uint8_t*>(workspace->m_Blocks[3].m_Data)[11], 0x4B);
    ReleaseInputWorkspace(workspace);

    Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = nullptr;
    ASSERT_TRUE(LoadClusterAlbedoWorkspaceMaterialData(materials, Folder(), hash, false));
    EXPECT_EQ(materials->m_Blocks[0].m_Length, 16);
    EXPECT_EQ(static_cast<uint8_t*>(materials->m_Blocks[1].m_Data)[0], 0x60);
    ReleaseClusterAlbedoWorkspaceMaterialData(materials);

    // The core keeps file blocks 1 and 3 in its first and third slots.
    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(LoadRadSystemCore(core, Folder(), hash, false));
    EXPECT_EQ(core->m_Head.m_OutputWidth, 4);
    EXPECT_EQ(core->m_Head.m_OutputHeight, 2);
    EXPECT_EQ(core->m_Head.m_ClusterCount, 3);
    EXPECT_EQ(core->m_Blocks[0].m_Length, 8);
    // The slot index and the stored type differ here: slot 0 holds file block 1 and keeps type 1.
    // Code that looks for a block by its file number must not index the slots with it.
    EXPECT_EQ(core->m_Blocks[0].m_DataType, 1);
    EXPECT_EQ(static_cast<uint8_t*>(core->m_Blocks[0].m_Data)[7], 0x77);
    EXPECT_EQ(core->m_Blocks[1].m_Data, nullptr);
    EXPECT_EQ(core->m_Blocks[2].m_Length, 12);
    EXPECT_EQ(static_cast<uint8_t*>(core->m_Blocks[2].m_Data)[0], 0x90);
    // The slots without a file block of their own must be null with length 0, not left unset.
    EXPECT_EQ(core->m_Blocks[3].m_Data, nullptr);
    EXPECT_EQ(core->m_Blocks[3].m_Length, 0);
    ReleaseRadSystemCore(core);

    Enlighten::RadProbeSetCore* probes = nullptr;
    ASSERT_TRUE(LoadRadProbeSetCore(probes, Folder(), hash, false));
    // The record itself has to be 16-byte aligned, not just the blocks it points to.
    EXPECT_EQ(uintptr_t(probes) % 16, 0u);
    EXPECT_EQ(probes->m_Head.m_ProbeCount, 2);
    EXPECT_EQ(probes->m_Head.m_SourceCount, 1);
    EXPECT_EQ(probes->m_Blocks[1].m_Length, 8);
    EXPECT_EQ(probes->m_Blocks[2].m_Data, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(probes->m_Blocks[4].m_Data)[3], 0xDB);
    ReleaseRadProbeSetCore(probes);

    void* visibility = nullptr;
    int32_t visibilityBytes = 0;
    // The byte count is an optional last argument. It is the length of the data without the 4-byte
    // length that stands before it in the file.
    ASSERT_TRUE(LoadVisibilityData(visibility, Folder(), hash, false, &visibilityBytes));
    EXPECT_EQ(visibilityBytes, 12);
    EXPECT_EQ(static_cast<uint8_t*>(visibility)[11], 0xEB);
    ReleaseVisibilityData(visibility);

    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(LoadProbeSetPositions(positions, Folder(), hash, false));
    ASSERT_EQ(positions->positions.size(), 2u);
    // The fourth component is 1, as it also is for the positions the writer produces from three
    // coordinates.
    EXPECT_EQ(positions->positions[1], Vector4f(-4.0f, 5.5f, 6.0f, 1.0f));
    ProbeSetPositions::Destroy(positions);

    GITexelImage* image = nullptr;
    ASSERT_TRUE(LoadGITexelImage(image, Folder(), hash, false));
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 3);
    // Index 5 is the last of the 2 x 3 values, so the whole image was read.
    EXPECT_EQ(image->data[5], 15u);
    GITexelImage::Destroy(image);

    Geo::GeoRGBXTexture* texture = nullptr;
    ASSERT_TRUE(LoadRGBXTexture(texture, Folder(), hash, false));
    EXPECT_EQ(texture->GetWidth(), 1);
    EXPECT_EQ(texture->GetTexels()[3], 0x44);
    // The eight kinds are given back in three ways: a Release function for the kit's records and
    // the visibility data, a static Destroy for the positions and the image, and the texture's own
    // Release.
    texture->Release();

    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(kit.messages.empty());
}

// A blob damaged in one way: what the loader answers, what the kit's reporter and the log say.
TEST_F(GIDataFilesTest, DamagedBlobsReportTheirFaultAndYieldNothingOrWhatTheyHold)
{
    // Takes the blob by value, so each case damages a fresh copy. The values overwrite bytes in
    // place and must fit inside the blob, as the copy does not grow it.
    const auto with = [](Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + long(at));
        return bytes;
    };
    const auto cut = [](Bytes bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // The start of the loader's log line. What follows the path is left out of the comparison.
    const std::string failedReading = "Failed reading from: '" + std::string(GetGIDataFilePath(hash, String("rsc.sse")).c_str()) + "'.";
    // Each case damages one spot. For block 1's length at offset 60, FF FF FF FF reads as -1,
    // while F0 FF FF 7F reads as 2,147,483,632: positive, but far more than the file holds. The
    // two need separate checks in a reader, since a test for negative lengths lets the second
    // through.
    struct Case
    {
        const char* what;
        Bytes core;
        bool loads;
        // Null does not mean that the load succeeds: the version 36 case fails without a word from
        // the kit, and the loader's log line is then the one trace of it.
        const char* kitMessage; // null: none
    } cases[] = {
        {"bad magic", with(gidata::SystemCore(), 3, {0xAE}), false, "16 ReadRadSystemCore failed : invalid data format"},
        {"version 36", with(gidata::SystemCore(), 4, {36}), false, nullptr},
        {"cut in block 3", cut(gidata::SystemCore(), 100), false, "16 ReadRadSystemCore failed : corrupt data"},
        {"cut in the head", cut(gidata::SystemCore(), 30), false, "16 ReadRadSystemCore failed : corrupt data"},
        {"negative block 1", with(gidata::SystemCore(), 60, {0xFF, 0xFF, 0xFF, 0xFF}), false, "16 ReadRadSystemCore failed : corrupt data"},
        {"block 1 past the end", with(gidata::SystemCore(), 60, {0xF0, 0xFF, 0xFF, 0x7F}), false, "16 ReadRadSystemCore failed : corrupt data"},
        {"skipped block 4 past the end", with(gidata::SystemCore(), gidata::SystemCore().size() - 7, {0x40}), false,
         "16 ReadRadSystemCore failed : corrupt data"},
        // The bytes of the skipped blocks are not looked at.
        {"damaged skipped blocks", with(with(gidata::SystemCore(), gidata::kSystemCoreBlock2, {0xEE, 0xEE, 0, 0}),
                                        gidata::kSystemCoreBlock2 + 8, {0xDE, 0xAD, 0xBE, 0xEF, 0}),
         true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Write("rsc.sse", c.core);
        test::LogCapture log;
        KitErrors kit;
        // Installed before the load so that it sees each request the reader makes through the kit.
        // A length trusted before it is compared with the file would show up here as a request of
        // about 2 GB.
        LargestKitAllocation largest;
        Enlighten::RadSystemCore* core = nullptr;
        EXPECT_EQ(LoadRadSystemCore(core, Folder(), hash, false), c.loads);
        // Nothing is allocated for a length the file cannot hold.
        EXPECT_LT(largest.size, 4096u);
        // A failed load must leave the pointer null, not aimed at a half-read record.
        EXPECT_EQ(core != nullptr, c.loads);
        EXPECT_EQ(kit.messages, c.kitMessage != nullptr ? std::vector<std::string>{c.kitMessage} : std::vector<std::string>{});
        if (c.loads)
        {
            EXPECT_TRUE(log.Messages().empty());
            // Slot 2 is filled from file block 3, which lies behind the damaged block 2. Its right
            // length shows that the reader stepped over the damage by the correct distance.
            EXPECT_EQ(core->m_Blocks[2].m_Length, 12);
        }
        else
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this is a prefix test.
            EXPECT_EQ(log.Messages()[0].rfind(failedReading, 0), 0u) << log.Messages()[0];
        }
        // Runs for the failed cases too, with a null core. It has to come before the end of the
        // loop body, where the counting allocator that served the core is taken out.
        ReleaseRadSystemCore(core);
    }

    // The other kinds' texts; material data cut short keeps its whole blocks and loads.
    {
        // Zeroing the first byte breaks the format mark, whereas cutting the probe set leaves the
        // mark whole and removes data. That is why the two give different kit texts below.
        Write("iws.sse", with(gidata::InputWorkspace(), 0, {0}));
        Write("rpc.sse", cut(gidata::ProbeSetCore(), 210));
        Write("caw", with(gidata::MaterialData(), 0, {0}));
        KitErrors kit;
        test::LogCapture log;
        Enlighten::InputWorkspace* workspace = nullptr;
        Enlighten::RadProbeSetCore* probes = nullptr;
        Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = nullptr;
        EXPECT_FALSE(LoadInputWorkspace(workspace, Folder(), hash, false));
        EXPECT_FALSE(LoadRadProbeSetCore(probes, Folder(), hash, false));
        EXPECT_FALSE(LoadClusterAlbedoWorkspaceMaterialData(materials, Folder(), hash, false));
        // The messages are compared in order, so this list has to follow the order of the three
        // calls above.
        EXPECT_EQ(kit.messages, (std::vector<std::string>{"16 ReadInputWorkspace failed : invalid data format",
                                                          "16 ReadRadProbeSetCore failed : corrupt data",
                                                          "16 ReadClusterAlbedoWorkspaceMaterialData failed : invalid data format"}));
        EXPECT_EQ(log.Messages().size(), 3u);
    }
    // Block 0 holds 16 bytes. At 24 and 30 bytes the file ends before that block is complete and
    // both come out empty; at 50 and 60 block 0 is whole and block 1 is not, so just the first is
    // kept.
    const struct
    {
        size_t size;
        int32_t lengths[2];
    } materialCuts[] = {{24, {0, 0}}, {30, {0, 0}}, {50, {16, 0}}, {60, {16, 0}}};
    for (const auto& c : materialCuts)
    {
        SCOPED_TRACE(c.size);
        Write("caw", cut(gidata::MaterialData(), c.size));
        KitErrors kit;
        test::LogCapture log;
        Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = nullptr;
        // Material data differs from the cores here: a short file still answers true, so a caller
        // has to look at the block lengths to learn what was read.
        ASSERT_TRUE(LoadClusterAlbedoWorkspaceMaterialData(materials, Folder(), hash, false));
        for (int b = 0; b < 2; ++b)
        {
            EXPECT_EQ(materials->m_Blocks[b].m_Length, c.lengths[b]) << b;
            // Length and pointer must agree: a block that was not read whole has length 0 and a
            // null pointer, never one without the other.
            EXPECT_EQ(materials->m_Blocks[b].m_Data != nullptr, c.lengths[b] > 0) << b;
        }
        ReleaseClusterAlbedoWorkspaceMaterialData(materials);
        EXPECT_TRUE(kit.messages.empty());
        EXPECT_TRUE(log.Messages().empty());
    }

    // Visibility lengths that are negative or run past the file.
    for (uint32_t length : {0xFFFFFFFFu, 13u})
    {
        Bytes visibility = gidata::Visibility();
        // The file starts with its data length. 0xFFFFFFFF is -1 when read as signed, and 13 is
        // one more than the 12 bytes that follow.
        memcpy(visibility.data(), &length, 4);
        Write("vis", visibility);
        test::LogCapture log;
        void* data = nullptr;
        EXPECT_FALSE(LoadVisibilityData(data, Folder(), hash, false)) << length;
        EXPECT_EQ(data, nullptr);
        EXPECT_TRUE(log.Contains("Failed reading from: '")) << length;
    }
}

TEST_F(GIDataFilesTest, AMissingFileNamesItsRelativeAndAbsolutePathsUnlessQuiet)
{
    const std::string relative = GetGIDataFilePath(hash, String("pos")).c_str();
    test::LogCapture log;
    ProbeSetPositions* positions = nullptr;
    // The last argument silences the report but not the result: the load still answers false. The
    // same call with false then logs, and the count of one message covers both.
    EXPECT_FALSE(LoadProbeSetPositions(positions, Folder(), hash, true));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(LoadProbeSetPositions(positions, Folder(), hash, false));
    ASSERT_EQ(log.Messages().size(), 1u);
    // The absolute path is the data folder, a slash and the relative path, so the message tells
    // which folder was searched.
    EXPECT_EQ(log.Messages()[0].rfind("Failed opening GI file at relative path: '" + relative + "'. Absolute path: '" + folder.Path() + "/" +
                                          relative + "'.",
                                      0),
              0u)
        << log.Messages()[0];
    EXPECT_EQ(positions, nullptr);
}

// A data folder inside a mounted archive: a file the folder lacks is opened from "Lightmaps"
// two folders above it, and a file missing there too is reported with that path.
TEST_F(GIDataFilesTest, InsideAnArchiveAMissingFileIsLookedForInLightmapsTwoFoldersUp)
{
    const std::string positionsPath = GetGIDataFilePath(hash, String("pos")).c_str();
    const std::string workspacePath = GetGIDataFilePath(hash, String("iws.sse")).c_str();
    const Bytes positions = gidata::ProbePositions();
    const std::string archive = folder.Join("gi.archive");
    // The archive holds the positions file and no GI folder at all, so a load that succeeds can
    // have found it nowhere but under Lightmaps.
    ASSERT_TRUE(test::WriteNodeArchive(archive, {{"CAB-gi/Lightmaps/" + positionsPath, std::string(positions.begin(), positions.end())}}));
    ArchiveRedirectFileSystem* archives = GetArchiveRedirectFileSystem();
    ASSERT_TRUE(archives->MountArchiveFile(archive.c_str()));
    test::LogCapture log;
    // Two folders above "archive:/CAB-gi/GI/Cave" is "archive:/CAB-gi", which makes the second
    // place to look "archive:/CAB-gi/Lightmaps".
    const String dataFolder("archive:/CAB-gi/GI/Cave");
    ProbeSetPositions* loaded = nullptr;
    EXPECT_TRUE(LoadProbeSetPositions(loaded, dataFolder, hash, false));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->positions.size(), 2u);
    ProbeSetPositions::Destroy(loaded);
    // The miss in the data folder itself must not be logged when the second place has the file.
    EXPECT_TRUE(log.Messages().empty());

    Enlighten::InputWorkspace* workspace = nullptr;
    EXPECT_FALSE(LoadInputWorkspace(workspace, dataFolder, hash, false));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("Failed opening GI file at relative path: '" + workspacePath +
                                          "'. Absolute path: 'archive:/CAB-gi/Lightmaps/" + workspacePath + "'.",
                                      0),
              0u)
        << log.Messages()[0];
    // The mount was made on the shared file system object, not on one owned by this test, so it
    // has to be undone by hand.
    archives->UnmountArchiveFile(archive.c_str());
}

TEST(GITexelImage, ReadsItsSizeThenExactlyThatManyValues)
{
    // The size rules at their edges. With one side 0 or negative the image reads as empty and
    // succeeds. With both negative the product is positive, (-1) x (-2) = 2, and the 8 bytes for
    // two values are even present, yet the read must fail; a check of the product alone would
    // accept it.
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool reads;
        int32_t width, height;
        bool hasData;
    };
    Bytes twoByThree = gidata::TexelImage();
    Bytes short20 = twoByThree;
    // Eight bytes of size and 20 of values: five of the six 4-byte values that 2 x 3 calls for.
    short20.resize(8 + 20);
    const Case cases[] = {
        {"2 x 3 and 24 bytes", twoByThree, true, 2, 3, true},
        {"2 x 3 and 20 bytes", short20, false, 2, 3, false},
        {"width 0", {0, 0, 0, 0, 3, 0, 0, 0}, true, 0, 3, false},
        {"width -1, height 3", {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}, true, -1, 3, false},
        {"both negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, false, -1, -2, false},
        {"height missing", {2, 0, 0, 0, 3, 0}, false, 2, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Geo::MemoryInputStream stream(c.bytes.data(), c.bytes.size());
        // Starts at 0 x 0, which explains the "height missing" case: the width is read as 2, and
        // the height keeps the 0 it was created with.
        GITexelImage* image = GITexelImage::Create(0, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Read(stream, c.bytes.size()), c.reads);
        // The size is checked after failed reads as well: it is stored before the values are read,
        // so a failed image can carry a size without its data.
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        // After a failed read nothing is asked of the data pointer; callers have to go by the
        // result.
        if (c.reads)
        {
            EXPECT_EQ(image->data != nullptr, c.hasData);
        }
        if (c.hasData)
        {
            EXPECT_EQ(image->data[0], 10u);
        }
        GITexelImage::Destroy(image);
    }
    // The product of the sides is 1 here, so creation too has to look at each side's sign.
    EXPECT_EQ(GITexelImage::Create(-1, -1), nullptr);
}

// Serves "gicount:/file" from memory and counts the reads that reach it.
class CountingHandler : public VfsHandler
{
public:
    // The position and size as asked for, before they are cut to the file's end. The comparison
    // operator lets a whole list of reads be matched in one check.
    struct FileRead
    {
        uint64_t position, size;
        bool operator==(const FileRead& other) const { return position == other.position && size == other.size; }
    };
    Bytes bytes;
    std::vector<FileRead> reads;

    bool HandlesPath(const char* path) override { return strncmp(path, "gicount:/", 9) == 0; }
    String ToLocalPath(const char* path) override { return String(path); }
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    // The handler is its own stream as well, so reads on an opened entry come back to this object.
    void Attach(VfsEntry& entry) override { entry.SetHandlerAndStream(this, this); }
    void Detach(VfsEntry&) override {}
    bool IsDirectory(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool Enumerate(VfsEntry&, VfsDirectoryList&, bool, VfsListingFilter) override { return false; }
    bool Exists(VfsEntry&) override { return true; }
    bool CreateDirectory(VfsEntry&) override { return false; }
    bool Open(VfsEntry&, VfsOpenMode, VfsOpenFlags) override { return true; }
    bool ReadAt(VfsEntry&, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        // Recorded before the length is looked at, so a read at or past the end counts too.
        reads.push_back({position, size});
        // The comparison guards an unsigned subtraction, which would wrap to a huge number for a
        // position past the end. With 10,000 bytes, 8 bytes asked at 9,996 give 4, and a read at
        // 10,000 gives 0. A short read still answers true, so the caller must look at bytesRead.
        const uint64_t available = position < bytes.size() ? bytes.size() - position : 0;
        *bytesRead = size < available ? size : available;
        if (*bytesRead > 0)
            memcpy(buffer, bytes.data() + position, *bytesRead);
        return true;
    }
    // The read without a position is refused, so a stream that used it would fail visibly instead
    // of going uncounted.
    bool Read(VfsEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry&) override { return true; }
    bool Seek(VfsEntry&, int64_t, VfsSeekOrigin) override { return false; }
    int64_t Position(VfsEntry&) override { return 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t Size(VfsEntry&) override { return bytes.size(); }
};

TEST(GIFileInputStream, SmallReadsComeFromOnePageWindowAndLargerOnesStraightFromTheFile)
{
    CountingHandler handler;
    // Each byte is the low byte of its own offset, which lets a single byte show where a read came
    // from.
    handler.bytes = gidata::Sequence(10000, 0);
    ASSERT_TRUE(GetVirtualFileSystem()->Mount(&handler));
    using Read = CountingHandler::FileRead;
    struct Step
    {
        int64_t position;
        size_t size;
    };
    // A read is served through the window if it lies inside one 4,096-byte page. Twelve bytes at
    // 4,090 end at 4,102 and cross into the next page, so they go straight to the file. The last
    // case asks for 8 bytes at 9,996 where 4 are left: the window, a direct read and a final read
    // that returns nothing appear in turn, and one whole element is delivered.
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<Read> reads;
        size_t lastResult; // 4-byte elements
        bool eof, ok;
    } cases[] = {
        // The second read is served by the window the first filled.
        {"4,096 bytes from a page start: one fill", {{4096, 4096}, {4100, 4}}, {{4096, 4096}}, 1, false, true},
        {"4,097 bytes: straight", {{0, 4097}}, {{0, 4097}}, 0, false, true},
        {"two small reads in one page: one fill", {{8, 4}, {4000, 8}}, {{0, 4096}}, 2, false, true},
        {"a read across two pages: straight", {{4090, 12}}, {{4090, 12}}, 3, false, true},
        {"a short last read", {{9996, 8}}, {{8192, 4096}, {9996, 8}, {10000, 4}}, 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The handler is shared by the cases, while the file and stream are new for each, so each
        // case starts with an empty list and an empty window.
        handler.reads.clear();
        VfsFile file;
        ASSERT_TRUE(file.OpenPath("gicount:/file", kVfsOpenRead, kVfsOpenFlagsNone));
        GIFileInputStream stream(file);
        EXPECT_EQ(stream.GetLength(), 10000u);
        std::vector<uint8_t> buffer(8192, 0);
        size_t result = 0;
        for (const Step& step : c.steps)
        {
            ASSERT_TRUE(stream.SetPosition(step.position));
            // 4,097 is not a multiple of 4, so that one read is made in single bytes; dividing it
            // by 4 would ask for 4,096 and take the window's path instead.
            result = step.size == 4097 ? stream.Read(buffer.data(), 1, step.size) : stream.Read(buffer.data(), 4, step.size / 4);
            // Position 4,100 must give the byte 4, and 9,996 the byte 12, whether the data came
            // from the window or from the file.
            EXPECT_EQ(buffer[0], uint8_t(step.position));
        }
        if (c.steps.back().size != 4097)
        {
            EXPECT_EQ(result, c.lastResult);
        }
        EXPECT_EQ(handler.reads, c.reads);
        EXPECT_EQ(stream.IsEof(), c.eof);
        EXPECT_EQ(stream.IsOk(), c.ok);
        // After the short read the position stands at 9,996 + 4 = 10,000, the end of the file, not
        // at the 10,004 that was asked for.
        EXPECT_EQ(stream.GetPosition(), c.steps.back().position + int64_t(c.eof ? 4 : c.steps.back().size));
    }
    // The file system holds a pointer to the local handler, so it must be unmounted before the
    // handler goes out of scope.
    EXPECT_TRUE(GetVirtualFileSystem()->Unmount(&handler));
}

// Carries the 16 bytes over unchanged, since the writer and the loaders have to arrive at the same
// file names from them.
Hash128 HashOf(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &guid, 16);
    return hash;
}

// The writer's files of two patch scenes, all eight kinds, read by the loaders into records the
// kit's own checks accept, holding what the writer generated.
TEST(GIDataFiles, TheWritersFilesLoadForEveryKind)
{
    for (const char* name : {"closed_box", "open_floor"})
    {
        SCOPED_TRACE(name);
        GIDataWriter::PatchScene scene;
        std::string error;
        std::ifstream in(std::string(MORIX_GI_SCENES_FOLDER) + "/" + name + ".txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(GIDataWriter::ParsePatchScene(text, scene, error)) << error;
        const GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
        test::TempFolder folder;
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scene, system));
        const String data(folder.Path().c_str());
        // The system's six files and the probe set's two are stored under different hashes, so the
        // last two loads take the second one.
        const Hash128 systemHash = HashOf(system.dataHash), probesHash = HashOf(system.probeSetDataHash);
        test::LogCapture log;
        KitErrors kit;
        const int32_t n = system.clusterCount;

        Enlighten::InputWorkspace* workspace = nullptr;
        void* visibility = nullptr;
        int32_t visibilityBytes = 0;
        Enlighten::RadSystemCore* core = nullptr;
        Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = nullptr;
        Geo::GeoRGBXTexture* texture = nullptr;
        GITexelImage* image = nullptr;
        Enlighten::RadProbeSetCore* probes = nullptr;
        ProbeSetPositions* positions = nullptr;
        // A load that fails ends the test at once, because the checks below follow these pointers
        // without testing them.
        ASSERT_TRUE(LoadInputWorkspace(workspace, data, systemHash, false));
        ASSERT_TRUE(LoadVisibilityData(visibility, data, systemHash, false, &visibilityBytes));
        ASSERT_TRUE(LoadRadSystemCore(core, data, systemHash, false));
        ASSERT_TRUE(LoadClusterAlbedoWorkspaceMaterialData(materials, data, systemHash, false));
        ASSERT_TRUE(LoadRGBXTexture(texture, data, systemHash, false));
        ASSERT_TRUE(LoadGITexelImage(image, data, systemHash, false));
        ASSERT_TRUE(LoadRadProbeSetCore(probes, data, probesHash, false));
        ASSERT_TRUE(LoadProbeSetPositions(positions, data, probesHash, false));

        // The identifier inside the workspace is the system's guid, which is a separate field from
        // the data hash that names the file.
        EXPECT_TRUE(workspace->m_SystemId == system.guid);
        EXPECT_TRUE(Enlighten::CheckInputWorkspace(workspace));
        EXPECT_EQ(Enlighten::GetClusterCount(workspace), n);
        EXPECT_EQ(memcmp(workspace->m_Blocks[0].m_Data, system.clusters.data(), size_t(n) * sizeof(Enlighten::ClusterRecord)), 0);
        // Takes the byte count the loader returned, so the check covers that number together with
        // the contents.
        EXPECT_TRUE(Enlighten::CheckVisibility(visibility, n, visibilityBytes));
        EXPECT_EQ(memcmp(Enlighten::GetFormFactors(visibility), system.formFactors.data(), system.formFactors.size() * 4), 0);
        EXPECT_TRUE(Enlighten::CheckRadSystemCore(core));
        int32_t width = 0, height = 0;
        ASSERT_TRUE(Enlighten::GetTextureSize(core, 1, width, height));
        EXPECT_EQ(width, system.width);
        EXPECT_EQ(height, system.height);
        // The core's first slot holds the texel map, compared here at 4 bytes an entry.
        EXPECT_EQ(memcmp(core->m_Blocks[0].m_Data, system.texelMap.data(), system.texelMap.size() * 4), 0);
        EXPECT_TRUE(Enlighten::CheckMaterialData(materials, n));
        EXPECT_EQ(memcmp(materials->m_Blocks[0].m_Data, system.materialGuids.data(), size_t(n) * 16), 0);
        EXPECT_EQ(texture->GetWidth(), system.width);
        EXPECT_EQ(texture->GetHeight(), system.height);
        // The texel image is twice the output size in both directions: an output of 20 x 20 has an
        // image of 40 x 40.
        EXPECT_EQ(image->width, 2 * system.width);
        EXPECT_EQ(image->height, 2 * system.height);
        EXPECT_TRUE(Enlighten::CheckRadProbeSetCore(probes));
        EXPECT_EQ(probes->m_Head.m_ProbeCount, int32_t(scene.probes.size()));
        // Has to stop the test on a mismatch, since the loop below indexes the loaded positions by
        // the scene's probe count.
        ASSERT_EQ(positions->positions.size(), scene.probes.size());
        for (size_t p = 0; p < scene.probes.size(); ++p)
            EXPECT_EQ(positions->positions[p], Vector4f(scene.probes[p][0], scene.probes[p][1], scene.probes[p][2], 1.0f)) << p;

        ReleaseInputWorkspace(workspace);
        ReleaseVisibilityData(visibility);
        ReleaseRadSystemCore(core);
        ReleaseClusterAlbedoWorkspaceMaterialData(materials);
        texture->Release();
        GITexelImage::Destroy(image);
        ReleaseRadProbeSetCore(probes);
        ProbeSetPositions::Destroy(positions);
        // Looked at after the releases, so that a message raised while the records are freed is
        // caught as well.
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(kit.messages.empty());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
