/*
 * Checks UnpackCrunchTexture from two sides: with a scripted kit that records how it is called,
 * and with no kit set by the test, on containers built byte by byte. The fixture points
 * RecordingKit::current at its own kit and installs the function table before a test, then removes
 * it afterwards. On success the call gives one buffer holding a full mip chain per face, with size
 * and format updated to describe it. The failures tested give null and log one error, compared
 * word for word.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"
#include "Runtime/GraphicsFormats/Formats/CrunchKit.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kInfoFailed = "Failed getting crunch texture info.";
const std::string kOlderVersion =
    "The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen when loading "
    "AssetBundles containing Crunch-compressed textures built with Morix version prior to 2017.3";
const std::string kLevelFailed = "Failed unpacking crunch mip level.";
const std::string kEndFailed = "Failed crunch end.";

// A kit that answers as the test scripts it and records how it was called.
struct RecordingKit
{
    struct LevelCall
    {
        std::vector<void*> faces;
        uint64_t destinationBytes;
        uint32_t rowPitch;
        uint32_t level;
    };

    // The defaults answer yes throughout, and failAtLevel -1 matches no level, so a test changes
    // one answer to provoke one failure. The info still has to be filled in, because a userData0
    // of 0 counts as an older encoder.
    bool giveContext = true;
    bool infoAnswer = true;
    CrunchTextureInfo info{};
    int failAtLevel = -1;
    bool endAnswer = true;
    uint8_t fill = 0xA5;

    int contextsMade = 0;
    int contextsEnded = 0;
    uint32_t infoStructSizeSeen = 0;
    std::vector<LevelCall> levels;
    int context = 0;

    // Kit functions are plain function pointers with no argument for the test, so they find the
    // running test's kit here.
    static RecordingKit* current;
    static void* Begin(const void*, uint32_t)
    {
        if (!current->giveContext)
            return nullptr;
        ++current->contextsMade;
        return &current->context;
    }
    static bool Info(const void*, uint32_t, CrunchTextureInfo* info)
    {
        // Read before the record is overwritten: this is the size the decoder filled in. On a
        // refusal the record is left as it came.
        current->infoStructSizeSeen = info->structSize;
        if (current->infoAnswer)
            *info = current->info;
        return current->infoAnswer;
    }
    static bool IsValid(const void* context) { return context == &current->context && current->contextsEnded < current->contextsMade; }
    static bool Unpack(void*, void* const* faces, uint32_t faceCount, uint64_t destinationBytes, uint32_t rowPitch, uint32_t level)
    {
        // Recorded before the refusal below, so a refused level still counts: failing at level 2
        // leaves three calls.
        current->levels.push_back({std::vector<void*>(faces, faces + faceCount), destinationBytes, rowPitch, level});
        if (static_cast<int>(level) == current->failAtLevel)
            return false;
        // A level past the end of the chain is given no bytes: it writes none.
        if (destinationBytes > 0)
            for (uint32_t face = 0; face < faceCount; ++face)
                std::memset(faces[face], current->fill, 1);
        return true;
    }
    static bool End(void* context)
    {
        if (!IsValid(context))
            return false;
        // Counted even when the answer is a refusal, so contexts made and ended still match in
        // that case. A context that is not valid is not counted.
        ++current->contextsEnded;
        return current->endAnswer;
    }
};
RecordingKit* RecordingKit::current = nullptr;
constexpr CrunchKit kRecordingKit = {&RecordingKit::Begin, &RecordingKit::Info, &RecordingKit::IsValid, &RecordingKit::Unpack,
                                     &RecordingKit::End};

class CrunchDecoding : public testing::Test
{
protected:
    void SetUp() override
    {
        RecordingKit::current = &m_Kit;
        // A description the decoder accepts: a structure size of 40, a nonzero userData0 and a
        // known format code, 2 for DXT5.
        m_Kit.info.structSize = 40;
        m_Kit.info.userData0 = 1;
        m_Kit.info.format = 2;
        SetCrunchKit(&kRecordingKit);
    }
    // m_Kit dies with the fixture, so the table must not stay installed; the CrunchDefaultKit
    // tests also rely on no kit being set.
    void TearDown() override { SetCrunchKit(nullptr); }

    // Unpacks through the kit; the buffer, if any, is kept for the test and freed after it.
    uint8_t* Unpack(int32_t mipCount, int32_t width, int32_t height, int32_t faces, TextureFormat& format, uint64_t& size)
    {
        // The recording kit never reads these bytes; callers set size to 8 to match them. size
        // goes in as the data length and comes back as the buffer length.
        const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t* buffer = static_cast<uint8_t*>(UnpackCrunchTexture(data, size, format, mipCount, width, height, faces, kMemTexture));
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }
    // Freed here so that a test stopped by a failed ASSERT still releases its buffers.
    ~CrunchDecoding() override
    {
        for (uint8_t* buffer : m_Buffers)
            MORIX_FREE(kMemTexture, buffer);
    }

    RecordingKit m_Kit;
    std::vector<uint8_t*> m_Buffers;
};

TEST_F(CrunchDecoding, SixFacesOfOneLevelStillTakeFullChainsApart)
{
    TextureFormat format = kTexFormatCrunchedDXT5;
    uint64_t size = 8;
    test::LogCapture log;
    // One level is asked for, yet each face gets room for its full chain. For 64 x 64 DXT5 that is
    // 4096 + 1024 + 256 + 64 + 16 + 16 + 16 = 5488 bytes.
    uint8_t* buffer = Unpack(1, 64, 64, 6, format, size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(format, kTexFormatDXT5);
    EXPECT_EQ(size, 6u * 5488u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    EXPECT_EQ(m_Kit.infoStructSizeSeen, 40u);
    ASSERT_EQ(m_Kit.levels.size(), 1u);
    ASSERT_EQ(m_Kit.levels[0].faces.size(), 6u);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(m_Kit.levels[0].faces[face], buffer + face * 5488);
    EXPECT_EQ(m_Kit.levels[0].rowPitch, 16u * 16u);
    EXPECT_EQ(m_Kit.levels[0].destinationBytes, 5488u);
    EXPECT_EQ(m_Kit.contextsEnded, 1);
    // Only what the kit wrote is set; the rest is zero.
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[5488 * 6 - 1], 0);
}

TEST_F(CrunchDecoding, LevelsFollowEachOtherFromTheLargest)
{
    m_Kit.info.format = 0;
    TextureFormat format = kTexFormatCrunchedDXT1;
    uint64_t size = 8;
    // DXT1 takes 8 bytes a block, so level 0 is 16 x 8 blocks, 1024 bytes, and levels smaller than
    // a block still take 8. The eighth level starts at 1384, the end of the buffer, with 0 bytes
    // left.
    uint8_t* buffer = Unpack(8, 64, 32, 1, format, size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, kTexFormatDXT1);
    // 64x32, 32x16, 16x8, 8x4, 4x2, 2x1, 1x1, and an eighth level past the chain's 1x1.
    const uint64_t offsets[] = {0, 1024, 1280, 1344, 1360, 1368, 1376, 1384};
    const uint32_t pitches[] = {128, 64, 32, 16, 8, 8, 8, 8};
    EXPECT_EQ(size, 1384u);
    ASSERT_EQ(m_Kit.levels.size(), 8u);
    for (size_t level = 0; level < 8; ++level)
    {
        SCOPED_TRACE(level);
        EXPECT_EQ(m_Kit.levels[level].level, level);
        EXPECT_EQ(m_Kit.levels[level].faces[0], buffer + offsets[level]);
        EXPECT_EQ(m_Kit.levels[level].rowPitch, pitches[level]);
        // Never more than what is left of the chain.
        EXPECT_EQ(m_Kit.levels[level].destinationBytes, 1384u - offsets[level]);
    }
}

TEST_F(CrunchDecoding, KitFormatCodesChooseTheReportedFormat)
{
    struct Case
    {
        uint32_t code;
        TextureFormat expected;
        uint32_t pitchOf16Wide;
    };
    const Case cases[] = {{0, kTexFormatDXT1, 32},     {1, kTexFormatDXT3, 64},      {2, kTexFormatDXT5, 64},
                          {10, kTexFormatETC1RGB, 32}, {12, kTexFormatETC2RGBA, 64}, {11, kTexFormatDXT1, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        m_Kit.info.format = c.code;
        m_Kit.levels.clear();
        // Code 11 names no engine format: the caller's value stays.
        TextureFormat format = kTexFormatDXT1;
        uint64_t size = 8;
        ASSERT_NE(Unpack(1, 16, 16, 1, format, size), nullptr);
        EXPECT_EQ(format, c.expected);
        ASSERT_EQ(m_Kit.levels.size(), 1u);
        // 16 pixels are 4 blocks, at 8 or 16 bytes a block. For code 11 the pitch is that of the
        // DXT1 passed in.
        EXPECT_EQ(m_Kit.levels[0].rowPitch, c.pitchOf16Wide);
    }
}

TEST_F(CrunchDecoding, EachFailureLogsItsTextEndsTheContextAndGivesNull)
{
    struct Case
    {
        const char* name;
        void (*setUp)(RecordingKit& kit);
        int32_t mipCount;
        const std::string& message;
        size_t levelCalls;
    };
    // Without a context the first level fails before Unpack is called; with no level asked for,
    // the failure only shows at the end, hence the different text. Of seventeen levels 16 reach
    // the kit and the next is refused without a call.
    const Case cases[] = {
        {"info refused", [](RecordingKit& kit) { kit.infoAnswer = false; }, 3, kInfoFailed, 0},
        {"older encoder", [](RecordingKit& kit) { kit.info.userData0 = 0; }, 3, kOlderVersion, 0},
        {"level refused", [](RecordingKit& kit) { kit.failAtLevel = 2; }, 5, kLevelFailed, 3},
        {"no context", [](RecordingKit& kit) { kit.giveContext = false; }, 2, kLevelFailed, 0},
        {"no context, no level", [](RecordingKit& kit) { kit.giveContext = false; }, 0, kEndFailed, 0},
        {"end refused", [](RecordingKit& kit) { kit.endAnswer = false; }, 1, kEndFailed, 1},
        {"seventeen levels", [](RecordingKit&) {}, 17, kLevelFailed, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh kit keeps counts from leaking between cases. Assignment leaves the address
        // alone, so RecordingKit::current stays right, but the description from SetUp is wiped and
        // has to be filled in again.
        m_Kit = RecordingKit();
        m_Kit.info.structSize = 40;
        m_Kit.info.userData0 = 1;
        m_Kit.info.format = 2;
        c.setUp(m_Kit);
        test::LogCapture log;
        TextureFormat format = kTexFormatCrunchedDXT5;
        uint64_t size = 8;
        // 65536 x 65536 has 17 levels; the others are small.
        const int32_t side = c.mipCount == 17 ? 65536 : 16;
        // The seventeen-level case passes height 1: the chain still has 17 levels, but level 0 is
        // only 16384 blocks of 16 bytes, 262144 bytes.
        EXPECT_EQ(Unpack(c.mipCount, side, c.mipCount == 17 ? 1 : side, 1, format, size), nullptr);
        ASSERT_EQ(log.Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        EXPECT_EQ(m_Kit.levels.size(), c.levelCalls);
        EXPECT_EQ(m_Kit.contextsEnded, m_Kit.contextsMade);
        if (c.message == kOlderVersion || c.message == kInfoFailed)
        {
            EXPECT_EQ(size, 8u) << "refused before any allocation";
            EXPECT_EQ(format, kTexFormatCrunchedDXT5);
        }
    }
}

TEST_F(CrunchDecoding, NoLevelsGivesTheZeroedBuffer)
{
    TextureFormat format = kTexFormatCrunchedDXT5;
    uint64_t size = 8;
    // With no level to unpack the call still succeeds: it opens and ends a context and hands back
    // the full 8 x 8 chain zeroed, 4 blocks and then three single ones, 112 bytes.
    const uint8_t* buffer = Unpack(0, 8, 8, 1, format, size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 64u + 16 + 16 + 16);
    for (uint64_t i = 0; i < size; ++i)
        ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(m_Kit.contextsEnded, 1);
}

// The project's container written out byte by byte as CrunchKit.h lays it out.
std::vector<uint8_t> WriteContainer(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, uint32_t kitFormat,
                                    std::vector<std::vector<std::vector<uint8_t>>>& levelFaces)
{
    // Writes a 4-byte tag, a record of ten 32-bit fields, then the blocks: levels from the
    // largest, and within a level face after face. levelFaces returns the same blocks as
    // [level][face] for comparison.
    std::vector<uint8_t> file = {'M', 'X', 'C', 'K'};
    const uint32_t bytesPerBlock = kitFormat == 0 ? 8 : 16;
    const uint32_t record[10] = {40, width, height, levels, faces, bytesPerBlock, 1, 0, kitFormat, 0};
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(record), reinterpret_cast<const uint8_t*>(record + 10));
    std::mt19937 random(width * 7 + faces);
    levelFaces.assign(levels, {});
    for (uint32_t level = 0; level < levels; ++level)
    {
        // Sides halve down to 1 and round up to whole blocks: 12 x 20 is 3 x 5 blocks, 240 bytes
        // at 16 a block, and its next level, 6 x 10, is 2 x 3 blocks, 96 bytes.
        const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        const size_t bytes = ((w + 3) / 4) * ((h + 3) / 4) * bytesPerBlock;
        for (uint32_t face = 0; face < faces; ++face)
        {
            std::vector<uint8_t> blocks(bytes);
            for (uint8_t& b : blocks)
                b = static_cast<uint8_t>(random());
            file.insert(file.end(), blocks.begin(), blocks.end());
            levelFaces[level].push_back(blocks);
        }
    }
    return file;
}

TEST(CrunchDefaultKit, UnpacksTheProjectContainerIntoChains)
{
    struct Case
    {
        uint32_t kitFormat;
        TextureFormat expected;
        uint32_t width, height, levels, faces;
    };
    for (const Case& c :
         {Case{0, kTexFormatDXT1, 32, 16, 6, 1}, Case{2, kTexFormatDXT5, 16, 16, 5, 6}, Case{2, kTexFormatDXT5, 12, 20, 2, 6}})
    {
        SCOPED_TRACE(c.width * 100 + c.faces);
        std::vector<std::vector<std::vector<uint8_t>>> levelFaces;
        const std::vector<uint8_t> file = WriteContainer(c.width, c.height, c.levels, c.faces, c.kitFormat, levelFaces);
        TextureFormat format = kTexFormatCrunchedDXT1;
        uint64_t size = file.size();
        uint8_t* buffer = static_cast<uint8_t*>(UnpackCrunchTexture(file.data(), size, format, static_cast<int32_t>(c.levels),
                                                                    static_cast<int32_t>(c.width), static_cast<int32_t>(c.height),
                                                                    static_cast<int32_t>(c.faces), kMemTexture));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(format, c.expected);
        // size now holds the buffer length. The chain is the full one even when the file has fewer
        // levels: 12 x 20 DXT5 takes 25 blocks, 400 bytes, while the two levels in the file fill
        // 336.
        const uint64_t chain = size / c.faces;
        for (uint32_t face = 0; face < c.faces; ++face)
        {
            // The file groups faces by level, the buffer levels by face; walking the levels within
            // a face checks that reordering.
            uint64_t offset = face * chain;
            for (uint32_t level = 0; level < c.levels; ++level)
            {
                const std::vector<uint8_t>& expected = levelFaces[level][face];
                EXPECT_EQ(std::memcmp(buffer + offset, expected.data(), expected.size()), 0) << "face " << face << " level " << level;
                offset += expected.size();
            }
        }
        MORIX_FREE(kMemTexture, buffer);
    }
}

TEST(CrunchDefaultKit, RefusesDamagedAndRealCrunchFiles)
{
    std::vector<std::vector<std::vector<uint8_t>>> levelFaces;
    const std::vector<uint8_t> file = WriteContainer(16, 16, 3, 6, 2, levelFaces);
    std::vector<uint8_t> realCrunch = {'H', 'x', 0, 74};
    realCrunch.resize(200, 0);
    std::vector<uint8_t> badCount = file;
    // Byte 12 of the record, after the 4-byte tag, is the low byte of the level count: 3 becomes
    // 17.
    badCount[4 + 12] = 17;
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>(file.begin(), file.end() - 1), realCrunch, badCount, std::vector<uint8_t>(file.begin(), file.begin() + 20)})
    {
        test::LogCapture log;
        TextureFormat format = kTexFormatCrunchedDXT5;
        uint64_t size = bytes.size();
        EXPECT_EQ(UnpackCrunchTexture(bytes.data(), size, format, 3, 16, 16, 6, kMemTexture), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kInfoFailed});
    }
    // The caller asks for more levels or faces than the file holds: the kit refuses the level.
    for (int32_t faces : {1, 6})
    {
        test::LogCapture log;
        TextureFormat format = kTexFormatCrunchedDXT5;
        uint64_t size = file.size();
        // With six faces the call asks for a fourth level of a three-level file. With one face it
        // asks for fewer than the file's six, and the kit refuses that as well: the face count has
        // to match.
        EXPECT_EQ(UnpackCrunchTexture(file.data(), size, format, faces == 6 ? 4 : 1, 16, 16, faces, kMemTexture), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kLevelFailed});
    }
}

// A file with more levels than the caller's chain holds: a 4 x 4 DXT1 chain has three levels
// (24 bytes), so the fourth has no room left and the kit, told so, refuses it rather than
// writing past the buffer.
TEST(CrunchDefaultKit, LevelsPastTheChainAreRefusedNotWrittenPastTheBuffer)
{
    std::vector<std::vector<std::vector<uint8_t>>> levelFaces;
    const std::vector<uint8_t> file = WriteContainer(4, 4, 5, 1, 0, levelFaces);
    test::LogCapture log;
    TextureFormat format = kTexFormatCrunchedDXT1;
    uint64_t size = file.size();
    EXPECT_EQ(UnpackCrunchTexture(file.data(), size, format, 5, 4, 4, 1, kMemTexture), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kLevelFailed});

    // The three levels that fit unpack.
    size = file.size();
    // size has to be set again before a second call, since the call reads it as the data length
    // and may have replaced it.
    uint8_t* buffer = static_cast<uint8_t*>(UnpackCrunchTexture(file.data(), size, format, 3, 4, 4, 1, kMemTexture));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 24u);
    for (uint32_t level = 0; level < 3; ++level)
        EXPECT_EQ(std::memcmp(buffer + 8 * level, levelFaces[level][0].data(), 8), 0) << level;
    MORIX_FREE(kMemTexture, buffer);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
