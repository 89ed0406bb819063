/*
 * Opens archives through ArchiveReader and compares the bytes it returns with bytes computed
 * independently. Archives come from WriteArchive, from prebuilt fixtures, or from bytes put
 * together by hand, and most tests go through OpenReader and then ReadRange. Two counts run side
 * by side: references keep the reader object alive, while users, counted by opening and CloseFile,
 * keep its file open and its block cache filled. Later tests damage archives on purpose, read from
 * several threads and hold a load half way, using the decode and cache counters to see how the
 * work was shared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/Tests/Fixtures/ArchiveBytes.h"
#include "Runtime/Files/Tests/Fixtures/MemoryTreeHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The fixture builder's patterns: see make_archive_fixtures.py.
Bytes PatternBytes(uint64_t size, uint64_t index)
{
    Bytes bytes(size);
    // The i / 251 term shifts the sequence so that it does not repeat every 256 bytes, and a
    // misplaced block shows. With index 1, byte 0 is 31 and byte 251 is (1757 + 1 + 31) & 0xFF =
    // 253.
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251 + 31 * index) & 0xFF);
    return bytes;
}

Bytes NoiseBytes(uint64_t size, uint64_t index)
{
    // A 32-bit xorshift generator, which would stay at 0 forever if it started there; this seed
    // plus a small index is not 0. Order and widths of the three shifts must match the fixture
    // builder, or each noise node differs.
    uint32_t state = static_cast<uint32_t>(2463534242u + index);
    Bytes bytes(size);
    for (uint64_t i = 0; i < size; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<uint8_t>(state);
    }
    return bytes;
}

// The node's name picks the generator and its position in the directory is the index. Both must
// therefore be as the builder had them; a reordered directory fails even if the data is right.
Bytes ExpectedNode(const ArchiveNode& node, size_t index)
{
    return std::strncmp(node.path.c_str(), "noise", 5) == 0 ? NoiseBytes(node.size, index) : PatternBytes(node.size, index);
}

std::string FixturePath(const std::string& name) { return std::string(MORIX_ARCHIVE_FIXTURES_DIR) + "/" + name; }

Bytes ReadDiskFile(const std::string& path)
{
    // A file that cannot be opened gives an empty result and no error, so callers that need
    // content assert that it is not empty.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteDiskFile(const std::string& path, const Bytes& bytes)
{
    // Truncating lets a test reuse one path for shorter content. The stream is closed on return,
    // so a reader opened next finds the bytes on disk.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Compressible(size_t size, uint32_t seed)
{
    Bytes bytes;
    // Rows cycle through 53 numbers starting at the seed: seed 1 begins with "row 1 of the table".
    // Whole rows are added past the size and the surplus is cut off below.
    for (size_t i = 0; bytes.size() < size; ++i)
    {
        const std::string row = "row " + std::to_string((i + seed) % 53) + " of the table\n";
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    bytes.resize(size);
    return bytes;
}

Bytes Incompressible(size_t size, uint32_t seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same bytes on each platform
    // and run.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

uint64_t DataSize(ArchiveReader& reader)
{
    // Length of the uncompressed stream that node offsets and read positions count in. A block
    // table of 1000, 1000 and 500 gives 2500. Damaged archives can claim far more than they hold,
    // so their callers cap it.
    uint64_t size = 0;
    for (const ArchiveBlock& block : reader.GetBlockInfo().blocks)
        size += block.uncompressedSize;
    return size;
}

// The bytes the reader gives for the range; empty with ok false when the read fails.
Bytes ReadRange(ArchiveReader& reader, uint64_t position, uint64_t size, bool* ok = nullptr)
{
    // Allocated for the full request before reading; a size taken from an untrustworthy archive
    // has to be limited by the caller.
    Bytes bytes(size);
    // For the sizes used here this start value exceeds the request, so a read that reports success
    // without setting the count fails the check below.
    uint64_t got = 0xDEADBEEF;
    const bool result = reader.Read(position, size, bytes.data(), &got);
    if (ok != nullptr)
        *ok = result;
    // A failed read and a successful read of nothing both look empty; the ok flag tells them
    // apart.
    if (!result)
        return {};
    EXPECT_LE(got, size);
    // The check above does not stop the function, so the minimum keeps a wrong count from growing
    // the buffer.
    bytes.resize(std::min<uint64_t>(got, size));
    return bytes;
}

// Every node of a directory read whole and compared with its pattern.
void ExpectNodesMatchPatterns(ArchiveReader& reader)
{
    // A failed ASSERT leaves this helper and not the test that called it. Web containers need a
    // read of their first bytes before this holds.
    ASSERT_TRUE(reader.IsDirectoryLoaded());
    const ArchiveDirectory& directory = reader.GetDirectory();
    for (size_t k = 0; k < directory.size(); ++k)
    {
        const ArchiveNode& node = directory[k];
        SCOPED_TRACE(node.path.c_str());
        // Reading 0 bytes at the very end of the data fails, so an empty node placed there could
        // not pass the checks below.
        if (node.size == 0)
            continue;
        bool ok = false;
        const Bytes bytes = ReadRange(reader, node.offset, node.size, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(bytes.size(), node.size);
        EXPECT_TRUE(bytes == ExpectedNode(node, k));
    }
}

// The whole uncompressed stream of an archive whose nodes cover it back to back.
Bytes ExpectedStream(ArchiveReader& reader)
{
    // Starts as zeros, and each node is copied to its own offset. Nodes have to end within
    // DataSize, as std::copy does not check its destination.
    Bytes all(DataSize(reader));
    const ArchiveDirectory& directory = reader.GetDirectory();
    for (size_t k = 0; k < directory.size(); ++k)
    {
        const Bytes node = ExpectedNode(directory[k], k);
        std::copy(node.begin(), node.end(), all.begin() + static_cast<std::ptrdiff_t>(directory[k].offset));
    }
    return all;
}

// A new reader (one reference, for an ArchiveReaderRef to adopt) after OpenPath.
ArchiveReader* OpenReader(const std::string& path, uint64_t startOffset, int32_t* result)
{
    // The reader is returned even if opening fails, so the caller's ArchiveReaderRef can release
    // it. Callers preset the result to -5, which is none of the values 0, 1 and -1.
    ArchiveReader* reader = CreateArchiveReader(kMemFile);
    *result = reader->OpenPath(path.c_str(), startOffset);
    return reader;
}

// GoogleTest makes a new fixture object for each test, so nothing written to m_Folder is carried
// in the fixture from one test to another.
class ArchiveReaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // file system and the folder.
        ASSERT_NE(GetVirtualFileSystem(), nullptr);
        ASSERT_FALSE(m_Folder.Path().empty());
    }

    // An archive of the engine's writer; nodes hold the given pieces back to back.
    std::string WriteArchive(const std::string& name, bool blockInfoFirst, bool streamed, CompressionType type, uint32_t chunkSize,
                             const std::vector<Bytes>& pieces)
    {
        const std::string path = m_Folder.Join(name);
        // The writer is driven in a fixed order: open, begin a block, add the nodes, finish. The
        // checks are EXPECT because ASSERT does not compile in a function that returns a value.
        ArchiveWriter writer;
        EXPECT_TRUE(writer.Open(path.c_str(), blockInfoFirst));
        // The chunk size is used in the chunked branch alone; streamed cases pass 0.
        EXPECT_TRUE(streamed ? writer.BeginStreamedBlock(type, 5) : writer.BeginChunkedBlock(type, 5, chunkSize));
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_TRUE(writer.AddNodeData(("piece" + std::to_string(i)).c_str(), kArchiveNodeNone, pieces[i].data(), pieces[i].size()));
        EXPECT_TRUE(writer.Finish(nullptr));
        return path;
    }

    // Outlives the readers declared in a test body, as locals are destroyed before the fixture
    // object.
    test::TempFolder m_Folder;
};

Bytes Joined(const std::vector<Bytes>& pieces)
{
    // Mirrors the writer's back-to-back placement: pieces of 9000, 5000, 7000 and 3 bytes start at
    // 0, 9000, 14000 and 21000.
    Bytes all;
    for (const Bytes& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

struct WriterCase
{
    const char* name;
    bool blockInfoFirst;
    bool streamed;
    CompressionType type;
    // Uncompressed bytes per chunk: 4096 splits 12288 bytes into three blocks.
    uint32_t chunkSize;
};

TEST_F(ArchiveReaderTest, ReadsBackWhatTheWriterWroteInEveryLayoutAndKind)
{
    const WriterCase cases[] = {
        {"stored chunks, info first", true, false, kCompressionNone, 3000},
        {"stored chunks, info last", false, false, kCompressionNone, 3000},
        {"lz4 chunks, info first", true, false, kCompressionLz4, 2048},
        {"lz4 chunks, info last", false, false, kCompressionLz4, 2048},
        {"stored stream, info first", true, true, kCompressionNone, 0},
        {"stored stream, info last", false, true, kCompressionNone, 0},
    };
    const std::vector<Bytes> pieces = {Compressible(9000, 1), Incompressible(5000, 2), Compressible(7000, 3), Bytes{'e', 'n', 'd'}};
    const Bytes all = Joined(pieces);

    for (const WriterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The distance from the start of the table is the case's index, which gives each archive a
        // file name of its own.
        const std::string path =
            WriteArchive(std::string("archive") + std::to_string(&c - cases), c.blockInfoFirst, c.streamed, c.type, c.chunkSize, pieces);
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(path, 0, &result));
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(reader->IsDirectoryLoaded());
        ASSERT_EQ(reader->GetDirectory().size(), pieces.size());
        EXPECT_EQ(reader->GetHeader().totalSize, fs::file_size(path));
        EXPECT_EQ(DataSize(*reader.Get()), all.size());
        // False for the streamed cases as well, since their stream is stored and not compressed.
        EXPECT_FALSE(reader->HasStreamedCompressedBlocks());

        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const ArchiveNode& node = reader->GetDirectory()[i];
            EXPECT_TRUE(ReadRange(*reader.Get(), node.offset, node.size) == pieces[i]) << "piece " << i;
        }
        // One read of everything, and reads that start and end inside blocks.
        EXPECT_TRUE(ReadRange(*reader.Get(), 0, all.size()) == all);
        // 2047 and 2048 lie on both sides of a 2048-byte chunk border and 8999 is the last byte of
        // the first piece. 13000 + 4500 = 17500 runs from the second piece into the third.
        for (uint64_t start : {1u, 2047u, 2048u, 8999u, 13000u})
        {
            const uint64_t size = std::min<uint64_t>(4500, all.size() - start);
            EXPECT_TRUE(ReadRange(*reader.Get(), start, size) == Bytes(all.begin() + start, all.begin() + start + size)) << start;
        }
        // A read asking past the end gives the bytes up to it.
        EXPECT_TRUE(ReadRange(*reader.Get(), all.size() - 2, 100) == Bytes(all.end() - 2, all.end()));
        // One call reads at most 4 GiB - 1: a larger size is cut to that, not wrapped.
        uint64_t got = 0;
        // Room for the existing data is enough although UINT64_MAX is asked for, because the
        // reader stops where the data ends.
        Bytes everything(all.size());
        EXPECT_TRUE(reader->Read(0, UINT64_MAX, everything.data(), &got));
        EXPECT_EQ(got, all.size());
        // Gives back the user that opening counted. Releasing the reference is a separate matter,
        // left to the ArchiveReaderRef.
        reader->CloseFile();
    }
}

struct FixtureCase
{
    const char* file;
    // Position in the file where the archive begins; a nonzero value shows that file positions are
    // taken relative to it.
    uint64_t startOffset;
    size_t blocks;
    // True if at least one block is both streamed and compressed, the kind that is decoded window
    // by window.
    bool streamedCompressed;
    // False for the older web container: its directory comes with the first bytes read.
    bool directoryAtOpen;
};

TEST_F(ArchiveReaderTest, EveryFixtureReadsBackByteForByte)
{
    const FixtureCase cases[] = {
        {"lzma_blocks.morix", 0, 4, false, true},
        {"lz4_variant_blocks.morix", 0, 3, false, true},
        {"lzma_streamed.morix", 0, 1, true, true},
        {"lzma_streamed_huge_dictionary.morix", 0, 1, true, true},
        {"blockinfo_lzma.morix", 0, 2, false, true},
        {"blockinfo_lz4.morix", 0, 2, false, true},
        {"blockinfo_at_end.morix", 0, 2, false, true},
        {"web_version6.morix", 0, 2, false, true},
        {"web_version5.morix", 0, 1, true, false},
        {"web_version1.morix", 0, 1, true, false},
        {"raw.morix", 0, 1, false, true},
        {"raw_at_offset_1000.bin", 1000, 1, false, true},
        {"legacy_archive.morix", 0, 3, true, true},
    };
    for (const FixtureCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        test::LogCapture log;
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(FixturePath(c.file), c.startOffset, &result));
        ASSERT_EQ(result, 0);
        EXPECT_EQ(reader->GetBlockInfo().blocks.size(), c.blocks);
        EXPECT_EQ(reader->HasStreamedCompressedBlocks(), c.streamedCompressed);
        EXPECT_EQ(reader->IsDirectoryLoaded(), c.directoryAtOpen);
        // The read comes before the node comparison because the comparison asserts a loaded
        // directory.
        if (!c.directoryAtOpen)
        {
            // The first bytes of the data hold the directory.
            Bytes first(64);
            uint64_t got = 0;
            ASSERT_TRUE(reader->Read(0, first.size(), first.data(), &got));
            EXPECT_EQ(got, first.size());
        }
        ExpectNodesMatchPatterns(*reader.Get());
        // Older containers keep the directory itself at the head of the data. ExpectedStream fills
        // in nodes alone and would have zeros there, so the whole stream is compared for the other
        // archives.
        if (c.directoryAtOpen && !reader->GetHeader().IsWebOrRaw())
        {
            EXPECT_TRUE(ReadRange(*reader.Get(), 0, DataSize(*reader.Get())) == ExpectedStream(*reader.Get()));
        }
        // The streamed message is evaluated only if the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        reader->CloseFile();
    }
}

TEST_F(ArchiveReaderTest, OlderDirectoriesMarkSerializedFilesByExtension)
{
    // One file needs a read to learn its directory and the other knows it on opening, so the same
    // marking rule is checked on both paths.
    for (const char* file : {"web_version5.morix", "raw.morix"})
    {
        SCOPED_TRACE(file);
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(FixturePath(file), 0, &result));
        ASSERT_EQ(result, 0);
        // Needed for the web container; for the raw one it is an ordinary read.
        Bytes first(4096);
        uint64_t got = 0;
        ASSERT_TRUE(reader->Read(0, first.size(), first.data(), &got));
        ASSERT_TRUE(reader->IsDirectoryLoaded());
        const ArchiveDirectory& directory = reader->GetDirectory();
        ASSERT_EQ(directory.size(), 3u);
        const char* names[] = {"a", "b.assets", "c.txt"};
        // The older entries hold a name and two numbers but no flags, so the flags come from the
        // name: no extension and ".assets" count as serialized files, ".txt" does not.
        const ArchiveNodeFlags flags[] = {kArchiveNodeSerializedFile, kArchiveNodeSerializedFile, kArchiveNodeNone};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(directory[i].path, names[i]);
            EXPECT_EQ(directory[i].flags, flags[i]);
        }
        reader->CloseFile();
    }
}

struct BootstrapCase
{
    const char* name;
    // Pairs of position and size, read in this order by one reader.
    std::vector<std::pair<uint64_t, uint64_t>> reads;
    // Whether the directory is known after each read.
    std::vector<bool> loadedAfter;
};

TEST_F(ArchiveReaderTest, WebDirectoryIsRecoveredFromContiguousBytesFromTheStart)
{
    // The directory of three entries takes 4 + 2 + 9 + 6 + 9 + 6 + 9 = 45 bytes.
    const BootstrapCase cases[] = {
        {"one read holding it", {{0, 45}}, {true}},
        {"collected over three reads", {{0, 10}, {10, 20}, {30, 100}}, {false, false, true}},
        {"overlapping pieces", {{0, 30}, {20, 30}}, {false, true}},
        // Bytes after a gap would read as zeros before them: they are not taken.
        {"gap first", {{1000, 100}, {0, 20}, {20, 30}}, {false, false, true}},
        {"gap later", {{0, 20}, {40, 20}, {20, 30}}, {false, false, true}},
    };
    // In "overlapping pieces" the first read brings 30 bytes and the second, from 20 to 49, adds
    // those from 30 on and so passes 45. In "gap later" the read at 40 starts beyond the 20 bytes
    // collected and is ignored; the read from 20 to 49 completes the directory.
    for (const BootstrapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(FixturePath("web_version5.morix"), 0, &result));
        ASSERT_EQ(result, 0);
        ASSERT_FALSE(reader->IsDirectoryLoaded());
        for (size_t i = 0; i < c.reads.size(); ++i)
        {
            Bytes bytes(c.reads[i].second);
            uint64_t got = 0;
            // The read has to succeed even if its bytes are of no use for the directory;
            // collecting is a side effect that must not fail it.
            ASSERT_TRUE(reader->Read(c.reads[i].first, bytes.size(), bytes.data(), &got));
            EXPECT_EQ(reader->IsDirectoryLoaded(), c.loadedAfter[i]) << "after read " << i;
        }
        ExpectNodesMatchPatterns(*reader.Get());
        reader->CloseFile();
    }
}

TEST_F(ArchiveReaderTest, WebDirectoryCountingMoreThanTheDataHoldsIsGivenUpOnce)
{
    test::ExpectedLogRecords expected({"web_directory_count_too_large.morix: it counts 268435456 entries"});
    int32_t result = -5;
    ArchiveReaderRef reader(OpenReader(FixturePath("web_directory_count_too_large.morix"), 0, &result));
    ASSERT_EQ(result, 0);
    // Capturing starts after opening, so the list holds what the reads log and nothing from the
    // open.
    test::LogCapture log;
    const uint64_t size = DataSize(*reader.Get());
    // Goes on through all the data after the directory was given up. The reads must still deliver
    // their bytes, and the last one is shorter when the size is not a multiple of 40000.
    for (uint64_t position = 0; position < size; position += 40000)
    {
        bool ok = false;
        const Bytes bytes = ReadRange(*reader.Get(), position, 40000, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(bytes.size(), std::min<uint64_t>(40000, size - position));
    }
    EXPECT_FALSE(reader->IsDirectoryLoaded());
    const std::vector<std::string> messages = log.Messages();
    // One record for the whole loop: the later reads do not try the directory again.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Unable to read the directory of archive file "), std::string::npos);
    reader->CloseFile();
}

struct OpenFailureCase
{
    const char* name;
    Bytes bytes;
    // 1 where more bytes could still complete the archive, -1 where nothing appended would help.
    int32_t result;
    // Start of the expected record, followed by the path; null means that nothing may be logged.
    const char* message;
};

TEST_F(ArchiveReaderTest, OpenTellsBadFromIncompleteArchives)
{
    test::ExpectedLogRecords expected({"Unable to read header from archive file: ", "Unable to open archive file: "});
    Bytes valid = ReadDiskFile(FixturePath("blockinfo_lzma.morix"));
    Bytes version7 = valid;
    // Format version 6 or 7 is a big-endian 32-bit number after the 8-byte signature, so its
    // lowest byte is at 8 + 3 = 11.
    version7[8 + 3] = 7;
    Bytes withoutBlockInfo(valid.begin(), valid.begin() + 60);
    // "Mor" is still a prefix of a valid signature and counts as incomplete, while 'P' is wrong
    // from the first byte and is refused.
    const OpenFailureCase cases[] = {
        {"empty file", {}, 1, nullptr},
        {"signature cut short", {'M', 'o', 'r'}, 1, nullptr},
        {"no archive", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}, -1, "Unable to read header from archive file: "},
        {"format version 7", version7, -1, "Unable to read header from archive file: "},
        {"block information missing", withoutBlockInfo, 1, nullptr},
        {"block information at the end, no total size", ReadDiskFile(FixturePath("blockinfo_at_end_no_total.morix")), 1, nullptr},
    };
    for (const OpenFailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same path is rewritten in each round, which works because WriteDiskFile truncates
        // it.
        const std::string path = m_Folder.Join("case.morix");
        WriteDiskFile(path, c.bytes);
        test::LogCapture log;
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(path, 0, &result));
        EXPECT_EQ(result, c.result);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(std::string(c.message) + path));
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
        }
    }

    // A file that does not exist gives -1 like a bad format; the record about opening tells the
    // two apart.
    test::LogCapture log;
    int32_t result = -5;
    const std::string missing = m_Folder.Join("missing.morix");
    ArchiveReaderRef reader(OpenReader(missing, 0, &result));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(log.Contains("Unable to open archive file: " + missing));
}

TEST_F(ArchiveReaderTest, EmptyReadsSucceedInsideAndEveryReadAtTheEndFails)
{
    // Records are listed for positions beyond the end, 2501 and 1 << 30. None is listed for 2500,
    // the end itself, although reads there fail too.
    test::ExpectedLogRecords expected({"at 2501: its data ends at 2500", "at 1073741824: its data ends at 2500"});
    const std::string path = WriteArchive("archive", true, false, kCompressionLz4, 1000, {Compressible(2500, 4)});
    int32_t result = -5;
    ArchiveReaderRef reader(OpenReader(path, 0, &result));
    ASSERT_EQ(result, 0);
    // One byte is room enough even for the requests of 100 below, because those reads fail and
    // must not write.
    uint8_t byte = 0;
    uint64_t got = 77;
    // Chunks of 1000 split the 2500 bytes, so 999 and 1000 lie on both sides of a border and 2499
    // is the last byte.
    for (uint64_t position : {0u, 999u, 1000u, 2499u})
    {
        // Reset in each round, so that a 0 left by the round before cannot pass for a new one.
        got = 77;
        EXPECT_TRUE(reader->Read(position, 0, &byte, &got)) << position;
        EXPECT_EQ(got, 0u);
    }
    test::LogCapture log;
    for (uint64_t position : {2500u, 2501u, 1u << 30})
    {
        for (uint64_t size : {0u, 1u, 100u})
        {
            got = 77;
            EXPECT_FALSE(reader->Read(position, size, &byte, &got)) << position << " " << size;
            // A failed read leaves the caller's count as it was.
            EXPECT_EQ(got, 77u);
        }
    }
    EXPECT_FALSE(log.Messages().empty());
    reader->CloseFile();
}

TEST_F(ArchiveReaderTest, ReadAcrossThreeBlocksDecodesEachOnceIntoOneEntry)
{
    const Bytes data = Compressible(3 * 4096, 5);
    const std::string path = WriteArchive("archive", true, false, kCompressionLz4, 4096, {data});
    int32_t result = -5;
    ArchiveReaderRef reader(OpenReader(path, 0, &result));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(reader->GetBlockInfo().blocks.size(), 3u);
    // Chunks that do not shrink can end up stored, and the decode counts below are meant for three
    // compressed blocks.
    for (const ArchiveBlock& block : reader->GetBlockInfo().blocks)
        ASSERT_EQ(block.GetCompressionType(), kCompressionLz4);

    // Bytes 100 to 8291 touch the blocks that start at 0, 4096 and 8192, hence three decodes. They
    // go one after another through the same cache entry.
    EXPECT_TRUE(ReadRange(*reader.Get(), 100, 2 * 4096) == Bytes(data.begin() + 100, data.begin() + 100 + 2 * 4096));
    EXPECT_EQ(reader->GetDecodeCount(), 3u);
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    // The entry holds the third block now.
    EXPECT_TRUE(ReadRange(*reader.Get(), 9000, 50) == Bytes(data.begin() + 9000, data.begin() + 9050));
    EXPECT_EQ(reader->GetDecodeCount(), 3u);
    // Block 0 was replaced in the single entry by the later ones, so it is decoded again and the
    // count goes from 3 to 4.
    EXPECT_TRUE(ReadRange(*reader.Get(), 10, 50) == Bytes(data.begin() + 10, data.begin() + 60));
    EXPECT_EQ(reader->GetDecodeCount(), 4u);
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);

    // Closing the last user frees the cache; the next use decodes again.
    reader->CloseFile();
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    ASSERT_TRUE(reader->OpenFile());
    EXPECT_TRUE(ReadRange(*reader.Get(), 10, 50) == Bytes(data.begin() + 10, data.begin() + 60));
    // The count runs on across closing and reopening: 4 before, 5 now.
    EXPECT_EQ(reader->GetDecodeCount(), 5u);
    reader->CloseFile();
}

TEST_F(ArchiveReaderTest, StreamedLzmaBlockReadsForwardsAndBackwards)
{
    int32_t result = -5;
    ArchiveReaderRef reader(OpenReader(FixturePath("lzma_streamed.morix"), 0, &result));
    ASSERT_EQ(result, 0);
    const Bytes all = ExpectedStream(*reader.Get());
    // Makes sure the block is long enough that its compressed bytes span more than two windows; a
    // short one would not exercise the stepping.
    ASSERT_GT(reader->GetBlockInfo().blocks[0].compressedSize, 2 * kArchiveStreamWindowSize);
    // Division rounded up, so that a partial last window counts: 10 bytes in windows of 4 give (10
    // + 3) / 4 = 3.
    const uint64_t windows = (all.size() + kArchiveStreamWindowSize - 1) / kArchiveStreamWindowSize;

    const uint64_t piece = 10007;
    Bytes forwards;
    for (uint64_t position = 0; position < all.size(); position += piece)
    {
        // Near the end the request passes the data and ReadRange returns the shorter rest, so the
        // pieces join without surplus.
        const Bytes bytes = ReadRange(*reader.Get(), position, piece);
        forwards.insert(forwards.end(), bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(forwards == all);
    // Read front to back, each window is decoded once.
    EXPECT_EQ(reader->GetDecodeCount(), windows);
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);

    // Backwards every piece restarts from the block's start; the bytes stay right.
    for (uint64_t position = (all.size() - 1) / piece * piece + piece; position > 0;)
    {
        // Subtracting first keeps the unsigned position from wrapping below 0. For 25000 bytes the
        // loop starts at 30021 and reads at 20014, 10007 and 0; the first of these reads is cut to
        // 4986 bytes.
        position -= piece;
        const uint64_t size = std::min<uint64_t>(piece, all.size() - position);
        ASSERT_TRUE(ReadRange(*reader.Get(), position, size) == Bytes(all.begin() + position, all.begin() + position + size)) << position;
    }
    // The counter still includes the forward pass, so the backward one has to add more than two
    // further rounds of windows.
    EXPECT_GT(reader->GetDecodeCount(), 3 * windows);
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    reader->CloseFile();
}

TEST_F(ArchiveReaderTest, StreamedLzmaDictionaryIsSizedByTheBlockNotTheHeader)
{
    // The block's header asks for a 4 GiB dictionary; its decoded size is 200 KiB.
    int32_t result = -5;
    ArchiveReaderRef reader(OpenReader(FixturePath("lzma_streamed_huge_dictionary.morix"), 0, &result));
    ASSERT_EQ(result, 0);
    // Measured after opening, so that the difference shows what the first read allocates for
    // decoding.
    const uint64_t before = GetMemorySystem().GetTotalAllocatedMemory();
    Bytes first(1000);
    uint64_t got = 0;
    ASSERT_TRUE(reader->Read(0, first.size(), first.data(), &got));
    ASSERT_EQ(got, first.size());
    // The cache entry keeps its stream (dictionary included) until the file is closed.
    EXPECT_LT(GetMemorySystem().GetTotalAllocatedMemory() - before, uint64_t(64) << 20);
    ExpectNodesMatchPatterns(*reader.Get());
    reader->CloseFile();
}

struct UnreadableCase
{
    const char* file;
    // Each record the failed read logs, and no other.
    std::vector<std::string> messages;
};

TEST_F(ArchiveReaderTest, BlocksThatCannotBeDecodedFailTheReadAndLeaveTheReaderUsable)
{
    const UnreadableCase cases[] = {
        {"lz4_streamed.morix", {"Unable to decode block 0 of archive file "}},
        {"unknown_kind.morix",
         {"Decompressing this format (5) is not supported on this platform.", "Unable to decode block 0 of archive file "}},
    };
    for (const UnreadableCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(FixturePath(c.file), 0, &result));
        ASSERT_EQ(result, 0);
        // The second attempt shows that a failure leaves nothing behind: the same records are due
        // again, and the list made inside the loop covers one attempt at a time.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            test::ExpectedLogRecords expected(c.messages);
            uint8_t bytes[100];
            uint64_t got = 77;
            EXPECT_FALSE(reader->Read(10, sizeof(bytes), bytes, &got));
            EXPECT_EQ(got, 77u);
        }
        reader->CloseFile();
    }
}

TEST_F(ArchiveReaderTest, FileIsOpenWhileItHasUsersAndAFailedOpenStillCountsOne)
{
    // Reads on a closed file give the first record, a failed open the second.
    test::ExpectedLogRecords expected({"Unable to read block 0 of archive file ", "Unable to open archive file: "});
    const Bytes data = Compressible(3000, 6);
    const std::string path = WriteArchive("archive", true, false, kCompressionNone, 1000, {data});

    // Close when unused false: CloseFile never closes.
    {
        ArchiveReaderRef reader(CreateArchiveReader(kMemFile));
        VfsEntry entry(path.c_str());
        ASSERT_EQ(reader->Open(entry, 0, false), 0);
        // The entry is detached before the reads, which shows that the reader does not depend on
        // the caller's entry after Open.
        entry.Detach();
        reader->CloseFile();
        reader->CloseFile();
        EXPECT_TRUE(ReadRange(*reader.Get(), 0, data.size()) == data);
    }

    int32_t result = -5;
    ArchiveReaderRef reader(OpenReader(path, 0, &result));
    ASSERT_EQ(result, 0);
    // Users go from 1 to 2 and back to 1, so the next read still works. The CloseFile after that
    // read brings them to 0 and closes the file.
    ASSERT_TRUE(reader->OpenFile());
    reader->CloseFile();
    EXPECT_TRUE(ReadRange(*reader.Get(), 0, 10) == Bytes(data.begin(), data.begin() + 10));
    reader->CloseFile();
    {
        test::LogCapture log;
        // Starts as true so that the check below passes only if ReadRange really reported a
        // failure.
        bool ok = true;
        ReadRange(*reader.Get(), 0, 10, &ok);
        EXPECT_FALSE(ok) << "the file is closed";
    }

    const std::string moved = path + ".away";
    // Moving the file makes the next open fail; it is moved back later to show that its return
    // alone does not repair the reader.
    fs::rename(path, moved);
    {
        test::LogCapture log;
        EXPECT_FALSE(reader->OpenFile());
        EXPECT_TRUE(log.Contains("Unable to open archive file: " + path));
        // Counted anyway: the next user is told yes without a new attempt, and reads fail.
        EXPECT_TRUE(reader->OpenFile());
        // Checked before the read below, which would add a record of its own.
        EXPECT_EQ(log.Messages().size(), 1u);
        bool ok = true;
        ReadRange(*reader.Get(), 0, 10, &ok);
        EXPECT_FALSE(ok);
    }
    fs::rename(moved, path);
    // Two users were counted, the failed one and the next. One is left now, so no new attempt is
    // made although the file is back.
    reader->CloseFile();
    {
        test::LogCapture log;
        bool ok = true;
        ReadRange(*reader.Get(), 0, 10, &ok);
        EXPECT_FALSE(ok) << "one user is still counted, and its open failed";
    }
    reader->CloseFile();
    // The count was down to 0, so this call really opens the file again and the reads recover.
    ASSERT_TRUE(reader->OpenFile());
    EXPECT_TRUE(ReadRange(*reader.Get(), 0, data.size()) == data);
    reader->CloseFile();
}

test::ArchiveBytes WebHeader(uint32_t storedSize, uint32_t uncompressedSize)
{
    test::ArchiveBytes bytes;
    bytes.Text("MorixWeb").U32(3).Text("5.x.x").Text("1.0");
    // Strings and version so far plus eight 32-bit fields: 9 + 4 + 6 + 4 + 32 = 55. The header
    // holds this size itself and also adds it to the stored size, so it has to be known before
    // those fields are appended.
    const uint32_t headerSize = static_cast<uint32_t>(bytes.data.size()) + 4 + 4 + 4 + 4 + 8 + 4 + 4;
    bytes.U32(0).U32(headerSize).U32(1).U32(1).U32(storedSize).U32(uncompressedSize).U32(headerSize + storedSize).U32(0);
    return bytes;
}

TEST_F(ArchiveReaderTest, WebArchiveSkipsItsEightBytesOnlyWhenTheFirstBlockIsLonger)
{
    const struct
    {
        uint32_t stored;
        uint32_t expected;
    } cases[] = {{5, 5}, {8, 8}, {9, 1}, {300, 292}};
    // 300 becomes 292 and 9 becomes 1, while 8 would leave nothing and 5 would wrap below 0, so
    // those two keep their size.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        test::ArchiveBytes bytes = WebHeader(c.stored, 100);
        // Zeros suffice, since opening does not decode the data and the directory stays unknown.
        bytes.Zeros(c.stored);
        const std::string path = m_Folder.Join("web.morix");
        WriteDiskFile(path, bytes.data);
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(path, 0, &result));
        ASSERT_EQ(result, 0);
        ASSERT_EQ(reader->GetBlockInfo().blocks.size(), 1u);
        EXPECT_EQ(reader->GetBlockInfo().blocks[0].compressedSize, c.expected);
        EXPECT_FALSE(reader->IsDirectoryLoaded());
        reader->CloseFile();
    }
}

struct ReadAheadCase
{
    const char* name;
    // Each block is given as uncompressed size, compressed size and flags.
    std::vector<ArchiveBlock> blocks;
    // At least 65536 times the best ratio of uncompressed to compressed size. With 1000 and 500
    // that is 131072, with 1000 and 250 it is 262144. A larger block raises it to its own size,
    // 200000, but a streamed one of 300000 does not.
    uint32_t readAhead;
};

TEST_F(ArchiveReaderTest, ReadAheadCoversTheLargestBlockAtTheBestRatio)
{
    const ReadAheadCase cases[] = {
        {"no blocks", {}, 65536},
        {"stored blocks", {{1000, 1000, 0}}, 65536},
        {"half size", {{1000, 500, 2}, {1000, 1000, 0}}, 131072},
        {"large block", {{200000, 200000, 2}}, 200000},
        {"large streamed block", {{300000, 300000, kArchiveBlockStreamed | 1}}, 65536},
        {"sizes of 0 have no ratio", {{100, 0, 2}, {0, 0, 0}, {0, 10, 0}, {1000, 250, 2}}, 262144},
    };
    for (const ReadAheadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::ArchiveBytes info;
        // 16 bytes of zeros and the block count; then 10 bytes per block and a node count of 0.
        info.Zeros(16).U32(static_cast<uint32_t>(c.blocks.size()));
        for (const ArchiveBlock& block : c.blocks)
            info.U32(block.uncompressedSize).U32(block.compressedSize).U16(block.flags);
        info.U32(0);
        test::ArchiveBytes bytes;
        bytes.Text("MorixFS").U32(6).Text("5.x.x").Text("1.0");
        // 20 is what follows the strings: 8 for the total size, 4 for each of the two information
        // sizes and 4 for the flags. That gives 22 + 20 = 42.
        const uint64_t headerSize = bytes.data.size() + 20;
        bytes.U64(headerSize + info.data.size()).U32(static_cast<uint32_t>(info.data.size())).U32(static_cast<uint32_t>(info.data.size()));
        bytes.U32(kArchiveDirectoryFollowsBlocks).Append(info.data);
        const std::string path = m_Folder.Join("readahead.morix");
        // The file ends after the block information. The read-ahead size comes from the block
        // table alone, so the claimed data need not be there.
        WriteDiskFile(path, bytes.data);
        int32_t result = -5;
        ArchiveReaderRef reader(OpenReader(path, 0, &result));
        ASSERT_EQ(result, 0);
        EXPECT_EQ(reader->GetReadAheadSize(), c.readAhead);
        reader->CloseFile();
    }
}

// Opens the damaged archive and reads everything it claims; nothing may crash or overrun,
// a failure must say why, and bytes that do come back are at most what was asked.
void ReadEverythingFromDamagedArchive(const std::string& path)
{
    // Which of the reader's errors a given cut or flip meets is not the point; any other is.
    const auto damaged = test::ExpectedLogRecords::Allowing(
        {" of archive file ", " from archive file", "Decompressing this format", "Unable to open archive file"});
    test::LogCapture log;
    int32_t result = -5;
    ArchiveReaderRef reader(OpenReader(path, 0, &result));
    // A fatal failure leaves just this function; the sweeps ask HasFatalFailure after each call in
    // order to stop.
    ASSERT_TRUE(result == 0 || result == 1 || result == -1) << result;
    if (result == -1)
    {
        EXPECT_FALSE(log.Messages().empty());
    }
    if (result != 0)
        return;
    // A flipped size can claim gigabytes and ReadRange allocates what it is asked for, hence the
    // cap at 1 MiB.
    const uint64_t size = std::min<uint64_t>(DataSize(*reader.Get()), 1u << 20);
    // Cleared so that a record found after a failed read was written by that read and not by the
    // open.
    log.Clear();
    bool ok = true;
    ReadRange(*reader.Get(), 0, size, &ok);
    if (!ok)
    {
        EXPECT_FALSE(log.Messages().empty());
    }
    // Asked after the read above, which may have recovered the directory of a web container.
    if (reader->IsDirectoryLoaded())
    {
        for (const ArchiveNode& node : reader->GetDirectory())
        {
            log.Clear();
            // Offset and size may be nonsense here. The contents are not compared; what counts is
            // that a failure is logged.
            ReadRange(*reader.Get(), node.offset, std::min<uint64_t>(node.size, 1u << 20), &ok);
            if (!ok)
            {
                EXPECT_FALSE(log.Messages().empty());
            }
        }
    }
    reader->CloseFile();
}

// Every position below the dense limit, then every stride-th one.
std::vector<size_t> SweepPositions(size_t size, size_t denseLimit, size_t stride)
{
    std::vector<size_t> positions;
    // With size 10, a dense limit of 4 and a stride of 3 this gives 0, 1, 2, 3, 4 and 7. The size
    // itself is left out, so a truncated copy is always shorter than its source. The stride must
    // not be 0.
    for (size_t i = 0; i < size; i += i < denseLimit ? 1 : stride)
        positions.push_back(i);
    return positions;
}

TEST_F(ArchiveReaderTest, TruncatedArchivesOpenAsIncompleteOrReadWhatTheyHold)
{
    const std::string written = WriteArchive("archive", true, false, kCompressionLz4, 512, {Compressible(1500, 7), Incompressible(300, 8)});
    // Headers and block information are cut at every byte, long data more sparsely.
    const struct
    {
        std::string path;
        // SIZE_MAX makes the whole file dense, and the stride beside it is then not used.
        size_t denseLimit;
        size_t stride;
    } sources[] = {{written, SIZE_MAX, 1},
                   {FixturePath("blockinfo_lzma.morix"), 400, 1009},
                   {FixturePath("web_version5.morix"), SIZE_MAX, 1},
                   {FixturePath("legacy_archive.morix"), 400, 1009},
                   {FixturePath("legacy_archive_no_blocks.morix"), SIZE_MAX, 1},
                   {FixturePath("lzma_streamed.morix"), 200, 9973}};
    for (const auto& source : sources)
    {
        SCOPED_TRACE(source.path);
        const Bytes full = ReadDiskFile(source.path);
        ASSERT_FALSE(full.empty());
        const std::string path = m_Folder.Join("cut.morix");
        for (size_t length : SweepPositions(full.size(), source.denseLimit, source.stride))
        {
            SCOPED_TRACE(length);
            WriteDiskFile(path, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
            ReadEverythingFromDamagedArchive(path);
            // Without this the loop would run on after a fatal failure in the helper and repeat it
            // for many lengths.
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST_F(ArchiveReaderTest, EveryFlippedByteIsSurvived)
{
    const std::string written = WriteArchive("archive", true, false, kCompressionLz4, 256, {Compressible(700, 9), Incompressible(100, 10)});
    for (const std::string& source :
         {written, FixturePath("blockinfo_lz4.morix"), FixturePath("legacy_archive_no_blocks.morix"), FixturePath("web_version1.morix")})
    {
        SCOPED_TRACE(source);
        Bytes bytes = ReadDiskFile(source);
        ASSERT_FALSE(bytes.empty());
        const std::string path = m_Folder.Join("flipped.morix");
        // Headers and block information are flipped at every byte, long data more sparsely.
        for (size_t i : SweepPositions(bytes.size(), 512, 61))
        {
            SCOPED_TRACE(i);
            // Inverts all eight bits, and the same operation after writing restores them. Each
            // file on disk thus has exactly one damaged byte.
            bytes[i] ^= 0xFF;
            WriteDiskFile(path, bytes);
            bytes[i] ^= 0xFF;
            ReadEverythingFromDamagedArchive(path);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

struct ThreadedCase
{
    const char* name;
    std::string path;
    // The nodes hold the fixture builder's patterns (else the pieces of the writer case).
    bool patterned;
};

TEST_F(ArchiveReaderTest, EightThreadsReadOneArchiveAtOnce)
{
    // Small LZ4 blocks, with stored ones between them (the noise), and one streamed block.
    std::vector<Bytes> pieces;
    // Each third piece is noise (2, 5, 8 and 11), and sizes grow with the index, so pieces begin
    // at various places within the chunks. Together they hold 80600 bytes.
    for (uint32_t i = 0; i < 12; ++i)
        pieces.push_back(i % 3 == 2 ? Incompressible(2500 + i * 100, i) : Compressible(6000 + i * 500, i));
    const ThreadedCase cases[] = {
        {"lz4 chunks", WriteArchive("chunks.morix", true, false, kCompressionLz4, 2048, pieces), false},
        {"lzma blocks", FixturePath("lzma_blocks.morix"), true},
        {"streamed lzma", FixturePath("lzma_streamed.morix"), true},
        // Its directory is recovered from the first bytes while the threads read.
        {"older web container", FixturePath("web_version5.morix"), true},
    };
    for (const ThreadedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t result = -5;
        Bytes all;
        {
            // The reference, read by one thread (its bytes are checked node by node).
            ArchiveReaderRef single(OpenReader(c.path, 0, &result));
            ASSERT_EQ(result, 0);
            all = ReadRange(*single.Get(), 0, DataSize(*single.Get()));
            if (c.patterned)
                ExpectNodesMatchPatterns(*single.Get());
            single->CloseFile();
        }
        // A second reader starts with an empty cache and, for the web container, without a
        // directory, so the threads meet the first loads themselves.
        ArchiveReaderRef reader(OpenReader(c.path, 0, &result));
        ASSERT_EQ(result, 0);
        if (!c.patterned)
        {
            ASSERT_TRUE(all == Joined(pieces));
        }
        ASSERT_EQ(all.size(), DataSize(*reader.Get()));

        constexpr int kThreads = 8;
        // The threads count mismatches here and leave the checking to the main thread after the
        // joins.
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // The thread number is captured by value because the loop changes it; the rest is
            // captured by reference and outlives the joins.
            threads.emplace_back([&, t] {
                // Each thread is a user of its own, beside the one from OpenReader, so a thread
                // that finishes early does not close the file for the others.
                if (!reader->OpenFile())
                    mismatches.fetch_add(1);
                std::mt19937 random(static_cast<uint32_t>(t) * 7919u + 1);
                // Streamed data gets fewer rounds, since a read behind the current window decodes
                // again from the block's start.
                const bool streamed = c.path.find("streamed") != std::string::npos || c.path.find("web") != std::string::npos;
                const uint64_t rounds = streamed ? 12 : 60;
                for (uint64_t round = 0; round < rounds; ++round)
                {
                    // Even rounds read one shared range, odd ones a range of this thread.
                    const uint64_t size = 1 + random() % 30000;
                    // The modulus keeps the range inside the data and needs more than 30000 bytes
                    // of it. Round 2 starts at 15838 as long as that is below the modulus.
                    const uint64_t position = round % 2 == 0 ? (round * 7919) % (all.size() - size) : random() % (all.size() - size);
                    Bytes bytes(size);
                    uint64_t got = 0;
                    // The count is compared before the bytes, so a short read is a mismatch
                    // without looking at the unfilled part.
                    if (!reader->Read(position, size, bytes.data(), &got) || got != size ||
                        !std::equal(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(position)))
                        mismatches.fetch_add(1);
                }
                reader->CloseFile();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(mismatches.load(), 0);
        // Reads everything once more with one thread, to see that the shared cache was left in a
        // correct state.
        EXPECT_TRUE(ReadRange(*reader.Get(), 0, all.size()) == all);
        if (c.patterned)
            ExpectNodesMatchPatterns(*reader.Get());
        reader->CloseFile();
    }
}

struct SharingCase
{
    const char* name;
    // The loader reads at 100 in block 0. With blocks of 4096 bytes, 2000 is in the same block and
    // 5000 in the next.
    uint64_t secondPosition;
    uint32_t entries;
    uint64_t decodes;
};

TEST_F(ArchiveReaderTest, ALoadingBlockIsSharedWhileOtherBlocksGetTheirOwnEntry)
{
    const Bytes data = Compressible(3 * 4096, 12);
    const Bytes archive = ReadDiskFile(WriteArchive("archive", true, false, kCompressionLz4, 4096, {data}));
    const SharingCase cases[] = {
        {"same block: the second reader waits for the first load", 2000, 1, 1},
        {"another block: the cache grows", 5000, 2, 2},
    };
    for (const SharingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::MemoryTreeHandler handler("tree");
        handler.AddFile("tree/archive", std::string(archive.begin(), archive.end()));
        // Armed, the next read of the archive's bytes holds until the gate opens.
        std::mutex gateMutex;
        std::condition_variable gateChanged;
        bool armed = false;
        bool held = false;
        bool open = false;
        // The callback returns false on each path, so the reads go through; it serves to delay one
        // of them, not to make it fail.
        handler.SetFault([&](test::MemoryTreeHandler::Operation operation, const std::string&) {
            if (operation != test::MemoryTreeHandler::Operation::Read)
                return false;
            std::unique_lock<std::mutex> lock(gateMutex);
            if (!armed)
                return false;
            // Disarmed before waiting, so that one read is held and those of the second thread
            // pass.
            armed = false;
            held = true;
            gateChanged.notify_all();
            // Waiting gives up the mutex, which lets the second thread's reads enter this callback
            // and the main thread open the gate.
            gateChanged.wait(lock, [&] { return open; });
            return false;
        });

        ArchiveReaderRef reader(CreateArchiveReader(kMemFile));
        VfsEntry entry;
        entry.SetWithHandler("tree/archive", &handler);
        ASSERT_EQ(reader->Open(entry, 0, true), 0);
        entry.Detach();
        {
            // Armed after Open has returned, as opening reads the file too and would otherwise
            // hang at the gate with nobody to open it.
            std::lock_guard<std::mutex> lock(gateMutex);
            armed = true;
        }
        Bytes first;
        std::thread loader([&] { first = ReadRange(*reader.Get(), 100, 50); });
        {
            std::unique_lock<std::mutex> lock(gateMutex);
            // The second reader starts once the first is known to be inside its load, which makes
            // the order of the two certain.
            gateChanged.wait(lock, [&] { return held; });
        }
        Bytes second;
        std::thread other([&] { second = ReadRange(*reader.Get(), c.secondPosition, 50); });
        if (c.entries == 2)
        {
            // The first entry is busy loading: the second reader must take a new one.
            while (reader->GetCachedBlockCount() != 2)
                std::this_thread::yield();
        }
        else
        {
            // Give the second reader time to find the entry that is loading; the checks
            // below hold whenever it comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            open = true;
        }
        gateChanged.notify_all();
        // Both threads must be done before their results and the counters are looked at.
        loader.join();
        other.join();
        EXPECT_TRUE(first == Bytes(data.begin() + 100, data.begin() + 150));
        EXPECT_TRUE(second == Bytes(data.begin() + c.secondPosition, data.begin() + c.secondPosition + 50));
        EXPECT_EQ(reader->GetCachedBlockCount(), c.entries);
        EXPECT_EQ(reader->GetDecodeCount(), c.decodes);
        reader->CloseFile();
        // Drops the last reference here, so that the handler's open files are counted after the
        // reader is gone.
        reader.Reset();
        EXPECT_EQ(handler.OpenFiles(), 0);
    }
}

TEST_F(ArchiveReaderTest, ShortTransfersOfTheFileAreContinued)
{
    for (const char* file : {"blockinfo_at_end.morix", "lzma_streamed.morix", "web_version5.morix", "legacy_archive.morix"})
    {
        SCOPED_TRACE(file);
        const Bytes archive = ReadDiskFile(FixturePath(file));
        test::MemoryTreeHandler handler("tree");
        handler.AddFile("tree/archive", std::string(archive.begin(), archive.end()));
        // Small transfers make the reader ask repeatedly for one range; a short answer must not be
        // taken for the end of the file.
        handler.SetReadChunk(97);
        ArchiveReaderRef reader(CreateArchiveReader(kMemFile));
        VfsEntry entry;
        entry.SetWithHandler("tree/archive", &handler);
        ASSERT_EQ(reader->Open(entry, 0, true), 0);
        entry.Detach();
        Bytes first(64);
        uint64_t got = 0;
        // The web container has no directory before a first read, and the comparison below
        // requires one.
        ASSERT_TRUE(reader->Read(0, first.size(), first.data(), &got));
        ExpectNodesMatchPatterns(*reader.Get());
        reader->CloseFile();
    }
}

TEST_F(ArchiveReaderTest, ReferencesKeepTheReaderAliveUntilTheLastRelease)
{
    const std::string path = WriteArchive("archive", true, false, kCompressionLz4, 1000, {Compressible(2500, 11)});
    ArchiveReader* raw = CreateArchiveReader(kMemFile);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->OpenPath(path.c_str(), 0), 0);
    // The creation reference and this one make two. The ArchiveReaderRef below adopts one and
    // releases it at the end of its scope.
    raw->Acquire();
    {
        ArchiveReaderRef first(raw);
    }
    // One reference is left: the reader still reads (the leak checker sees the final free).
    EXPECT_EQ(ReadRange(*raw, 0, 10).size(), 10u);
    // Closing comes before Release, because the last Release frees the reader and the pointer may
    // not be used afterwards.
    raw->CloseFile();
    raw->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
