#include "Runtime/Files/Archive/ArchiveConverter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Threads/Semaphore.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/StreamingFileData.h"
#include "Runtime/Files/Tests/Fixtures/MemoryTreeHandler.h"
#include "Runtime/Files/Tests/Fixtures/NodeArchive.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kChunk = 131072;

Bytes ReadBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string Fixture(const char* name) { return std::string(MORIX_ARCHIVE_FIXTURES_DIR) + "/" + name; }

Bytes Noise(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return bytes;
}

// A bundle-like archive by the project's writer: a serialized file, its resource file and a
// folder, in blocks of the kind and chunk (every LZ4 chunk shrinks).
bool WriteSource(const std::string& path, CompressionType kind, uint32_t chunk, bool streamed = false, bool blockInfoFirst = false)
{
    const std::string text = test::PatternText(300000, 3);
    const std::string more = test::PatternText(100000, 17);
    ArchiveWriter writer;
    return writer.Open(path.c_str(), blockInfoFirst) &&
           (streamed ? writer.BeginStreamedBlock(kind, 1) : writer.BeginChunkedBlock(kind, 1, chunk)) &&
           writer.AddNodeData("CAB-main", kArchiveNodeSerializedFile, text.data(), text.size()) &&
           writer.AddNodeData("CAB-main.resS", kArchiveNodeNone, more.data(), more.size()) &&
           writer.AppendNode("folder", kArchiveNodeDirectory, 0) && writer.Finish(nullptr);
}

// Noise that LZ4 cannot shrink, block information first: the header is known from the first
// published block on, and the source's read-ahead, so the pipe's bound, stays small.
bool WriteNoiseSource(const std::string& path, const Bytes& noise)
{
    ArchiveWriter writer;
    return writer.Open(path.c_str(), true) && writer.BeginChunkedBlock(kCompressionLz4, 1, 64 * 1024) &&
           writer.AddNodeData("CAB-noise", kArchiveNodeSerializedFile, noise.data(), noise.size()) && writer.Finish(nullptr);
}

// Opens the archive at the path with the project's reader: its nodes and all its data.
struct ReadBack
{
    bool opened = false;
    ArchiveHeader header;
    std::vector<ArchiveBlock> blocks;
    std::vector<std::tuple<std::string, uint64_t, uint64_t, uint32_t>> nodes;
    Bytes data;
};

ReadBack ReadArchive(const std::string& path)
{
    ReadBack result;
    ArchiveReaderRef reader(CreateArchiveReader(kMemFile));
    if (reader->OpenPath(path.c_str(), 0) != 0 || !reader->LoadDirectory())
        return result;
    result.header = reader->GetHeader();
    result.blocks.assign(reader->GetBlockInfo().blocks.begin(), reader->GetBlockInfo().blocks.end());
    for (const ArchiveNode& node : reader->GetDirectory())
        result.nodes.emplace_back(node.path.c_str(), node.offset, node.size, static_cast<uint32_t>(node.flags));
    uint64_t size = 0;
    for (const ArchiveBlock& block : result.blocks)
        size += block.uncompressedSize;
    result.data.resize(size);
    uint64_t position = 0;
    reader->OpenFile();
    while (position < size)
    {
        uint64_t got = 0;
        if (!reader->Read(position, size - position, result.data.data() + position, &got) || got == 0)
            break;
        position += got;
    }
    reader->CloseFile();
    result.opened = position == size;
    return result;
}

// The owner a cache would be: begins the output once the header is known and records what
// it was told, and on which thread.
class RecordingOwner final : public ArchiveConverterOwner
{
public:
    RecordingOwner(std::string path, CompressionType kind) : outputPath(std::move(path)), kind(kind) {}

    bool OnArchiveHeaderReady(ArchiveConverter& converter, ArchiveReader&) override
    {
        ++headerCalls;
        headerThread = std::this_thread::get_id();
        directoryKnownAtHeader = converter.GetDirectory() != nullptr;
        outputSizeAtHeader = converter.GetOutputSize();
        if (!outputPath.empty() && !converter.BeginOutput(outputPath.c_str(), kind, kChunk))
            return false;
        blocksAtOutput = converter.GetInputPipe()->GetBlocksAllocated();
        copying = converter.IsCopying();
        outputBegun = !outputPath.empty();
        if (holdAfterOutput != nullptr)
            holdAfterOutput->WaitForSignal();
        return answerHeader;
    }
    bool OnArchiveDirectoryReady(ArchiveConverter& converter, ArchiveReader&) override
    {
        ++directoryCalls;
        directoryNodes = converter.GetDirectory() != nullptr ? converter.GetDirectory()->size() : 0;
        return answerDirectory;
    }

    std::string outputPath;
    CompressionType kind;
    bool answerHeader = true;
    bool answerDirectory = true;
    Semaphore* holdAfterOutput = nullptr;
    std::atomic<int> headerCalls{0};
    std::atomic<int> directoryCalls{0};
    std::thread::id headerThread;
    bool directoryKnownAtHeader = false;
    uint64_t outputSizeAtHeader = 0;
    size_t directoryNodes = 0;
    std::atomic<bool> copying{false};
    std::atomic<bool> outputBegun{false};
    std::atomic<uint64_t> blocksAtOutput{0};
};

enum class Feeding
{
    Whole,
    ByteByByte,
    ThreadedRandomPieces,
};

struct Outcome
{
    bool fed = true;
    bool finished = false;
    uint32_t crc = 0xDEADBEEF;
    float progress = 0;
};

// Feeds the bytes as asked; threaded, from a thread of its own as a download would.
Outcome Convert(const Bytes& source, RecordingOwner& owner, Feeding feeding)
{
    Outcome outcome;
    auto run = [&](bool threaded) {
        ArchiveConverter converter(&owner, threaded);
        if (feeding == Feeding::Whole)
            outcome.fed = converter.Feed(source.data(), source.size()) >= 0;
        else if (feeding == Feeding::ByteByByte)
            for (size_t i = 0; i < source.size() && outcome.fed; ++i)
                outcome.fed = converter.Feed(&source[i], 1) >= 0;
        else
        {
            std::mt19937 random(static_cast<uint32_t>(source.size()));
            for (size_t position = 0; position < source.size() && outcome.fed;)
            {
                const size_t piece = std::min<size_t>(source.size() - position, 1 + random() % 20000);
                outcome.fed = converter.Feed(source.data() + position, piece) >= 0;
                position += piece;
            }
        }
        outcome.finished = converter.Finish(&outcome.crc);
        outcome.progress = converter.GetProgress();
    };
    if (feeding == Feeding::ThreadedRandomPieces)
        std::thread([&] { run(true); }).join();
    else
        run(false);
    return outcome;
}

struct ConversionCase
{
    const char* name;
    std::string source;
    CompressionType kind;
    bool copied;
    bool byteByByte;
};

class ArchiveConverterTest : public test::TempFolderTest
{
protected:
    std::vector<ConversionCase> Cases()
    {
        const std::string lz4 = m_Folder.Join("lz4.morix");
        const std::string lz4First = m_Folder.Join("lz4_first.morix");
        const std::string stored = m_Folder.Join("stored.morix");
        const std::string streamedStored = m_Folder.Join("streamed_stored.morix");
        EXPECT_TRUE(WriteSource(lz4, kCompressionLz4, 64 * 1024));
        EXPECT_TRUE(WriteSource(lz4First, kCompressionLz4, 16 * 1024, false, true));
        EXPECT_TRUE(WriteSource(stored, kCompressionNone, 64 * 1024, false, true));
        EXPECT_TRUE(WriteSource(streamedStored, kCompressionNone, 0, true));
        return {
            {"chunked LZ4 for LZ4", lz4, kCompressionLz4, true, false},
            {"chunked LZ4, block information first, for LZ4", lz4First, kCompressionLz4, true, false},
            {"second-kind LZ4 for LZ4", Fixture("lz4_variant_blocks.morix"), kCompressionLz4, true, false},
            {"LZMA blocks for LZ4", Fixture("lzma_blocks.morix"), kCompressionLz4, false, true},
            {"streamed LZMA for LZ4", Fixture("lzma_streamed.morix"), kCompressionLz4, false, false},
            {"MorixWeb for LZ4", Fixture("web_version5.morix"), kCompressionLz4, false, true},
            {"streamed stored for LZ4", streamedStored, kCompressionLz4, false, false},
            {"chunked LZ4 for stored", lz4, kCompressionNone, false, false},
            {"stored blocks for stored", stored, kCompressionNone, true, false},
            {"MorixRaw for stored", Fixture("raw.morix"), kCompressionNone, true, false},
        };
    }
};

// Every source comes out readable at random positions with the same nodes and data:
// copied byte for byte when it already has the wanted form, else rewritten with its block
// information last in chunks of the wanted kind. Fed whole, a byte at a time or in random
// pieces to a threaded converter, the output is the same.
TEST_F(ArchiveConverterTest, ConvertsOrCopiesEverySourceAlike)
{
    for (const ConversionCase& entry : Cases())
    {
        SCOPED_TRACE(entry.name);
        const Bytes source = ReadBytes(entry.source);
        ASSERT_FALSE(source.empty());
        const ReadBack expected = ReadArchive(entry.source);
        ASSERT_TRUE(expected.opened);

        Bytes firstOutput;
        std::vector<Feeding> feedings = {Feeding::Whole, Feeding::ThreadedRandomPieces};
        if (entry.byteByByte)
            feedings.push_back(Feeding::ByteByByte);
        for (Feeding feeding : feedings)
        {
            SCOPED_TRACE(static_cast<int>(feeding));
            const std::string output = m_Folder.Join("out.morix");
            RecordingOwner owner(output, entry.kind);
            const Outcome outcome = Convert(source, owner, feeding);
            ASSERT_TRUE(outcome.fed);
            ASSERT_TRUE(outcome.finished);
            EXPECT_EQ(outcome.crc, 0u) << "the block information goes last, where no CRC is kept";
            EXPECT_EQ(owner.copying, entry.copied);
            EXPECT_FLOAT_EQ(outcome.progress, 1.0f);
            EXPECT_EQ(owner.headerCalls.load(), 1);
            EXPECT_EQ(owner.directoryCalls.load(), 1);
            EXPECT_EQ(owner.directoryNodes, expected.nodes.size());
            if (feeding == Feeding::ThreadedRandomPieces)
            {
                EXPECT_NE(owner.headerThread, std::this_thread::get_id());
            }

            const Bytes written = ReadBytes(output);
            EXPECT_GE(owner.outputSizeAtHeader, written.size()) << "the size asked for before writing is enough";
            if (entry.copied)
            {
                EXPECT_EQ(written, source) << "copied byte for byte";
            }
            const ReadBack converted = ReadArchive(output);
            ASSERT_TRUE(converted.opened);
            EXPECT_EQ(converted.nodes, expected.nodes);
            EXPECT_EQ(converted.data, expected.data);
            if (!entry.copied)
            {
                EXPECT_TRUE(converted.header.IsArchive());
                EXPECT_NE(converted.header.flags & kArchiveBlockInfoAtEnd, 0u);
                for (size_t i = 0; i < converted.blocks.size(); ++i)
                {
                    const ArchiveBlock& block = converted.blocks[i];
                    if (entry.kind == kCompressionNone)
                    {
                        EXPECT_EQ(converted.blocks.size(), 1u) << "one streamed stored block";
                        EXPECT_EQ(block.flags, kArchiveBlockStreamed);
                        continue;
                    }
                    EXPECT_FALSE(block.IsStreamed());
                    EXPECT_TRUE(block.GetCompressionType() == kCompressionLz4 || block.GetCompressionType() == kCompressionNone);
                    if (i + 1 < converted.blocks.size())
                    {
                        EXPECT_EQ(block.uncompressedSize, kChunk);
                    }
                    else
                    {
                        EXPECT_LE(block.uncompressedSize, kChunk);
                    }
                }
            }
            if (firstOutput.empty())
            {
                firstOutput = written;
            }
            else
            {
                EXPECT_EQ(written, firstOutput) << "the same output however the bytes came";
            }
        }
    }
}

// "MorixWeb" keeps its directory inside its compressed data: the owner hears of it only
// once enough has been decoded, after the header.
TEST_F(ArchiveConverterTest, WebDirectoryIsAnnouncedAfterTheHeader)
{
    RecordingOwner owner(m_Folder.Join("out.morix"), kCompressionLz4);
    ASSERT_TRUE(Convert(ReadBytes(Fixture("web_version5.morix")), owner, Feeding::Whole).finished);
    EXPECT_FALSE(owner.directoryKnownAtHeader);
    EXPECT_EQ(owner.directoryNodes, 3u);

    RecordingOwner plain(m_Folder.Join("out2.morix"), kCompressionLz4);
    ASSERT_TRUE(Convert(ReadBytes(Fixture("lzma_blocks.morix")), plain, Feeding::Whole).finished);
    EXPECT_TRUE(plain.directoryKnownAtHeader);
}

// A kind the writer cannot produce fails the output, unless every block has it already.
TEST_F(ArchiveConverterTest, UnwritableKindFailsUnlessNothingIsRewritten)
{
    test::ExpectedLogRecords expected({"Compressing this format (1) is not supported on this platform."});
    test::LogCapture log;
    RecordingOwner refused(m_Folder.Join("out.morix"), kCompressionLzma);
    const std::string lz4 = m_Folder.Join("lz4.morix");
    ASSERT_TRUE(WriteSource(lz4, kCompressionLz4, 64 * 1024));
    const Outcome outcome = Convert(ReadBytes(lz4), refused, Feeding::Whole);
    EXPECT_FALSE(outcome.fed && outcome.finished);
    EXPECT_TRUE(log.Contains("Compressing this format (1) is not supported on this platform."));

    RecordingOwner copied(m_Folder.Join("copy.morix"), kCompressionLzma);
    const Bytes lzma = ReadBytes(Fixture("lzma_blocks.morix"));
    ASSERT_TRUE(Convert(lzma, copied, Feeding::Whole).finished);
    EXPECT_EQ(ReadBytes(m_Folder.Join("copy.morix")), lzma);
}

// A source that has not wholly arrived does not finish, in either mode.
TEST_F(ArchiveConverterTest, FinishBeforeTheWholeSourceFails)
{
    const Bytes source = ReadBytes(Fixture("lzma_blocks.morix"));
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        RecordingOwner owner(m_Folder.Join("out.morix"), kCompressionLz4);
        ArchiveConverter converter(&owner, threaded);
        EXPECT_GE(converter.Feed(source.data(), source.size() - 1000), 0);
        EXPECT_FALSE(converter.Finish(nullptr));
        EXPECT_LT(converter.GetProgress(), 1.0f);
    }
}

// Input that is no archive, or an older container that cannot arrive as a stream, fails at
// the header without calling the owner.
TEST_F(ArchiveConverterTest, NonArchiveInputFailsAtTheHeader)
{
    test::ExpectedLogRecords expected({"Unable to read header from archive file: the data is not an archive"});
    test::LogCapture log;
    const Bytes noise = Noise(70000, 5);
    const Bytes legacy = ReadBytes(Fixture("legacy_archive.morix"));
    for (const Bytes* input : {&noise, &legacy})
    {
        for (bool threaded : {false, true})
        {
            RecordingOwner owner(m_Folder.Join("out.morix"), kCompressionLz4);
            ArchiveConverter converter(&owner, threaded);
            converter.Feed(input->data(), input->size());
            EXPECT_FALSE(converter.Finish(nullptr));
            EXPECT_EQ(owner.headerCalls.load(), 0);
            EXPECT_FALSE(converter.IsHeaderRead());
        }
    }
    EXPECT_TRUE(log.Contains("Unable to read header from archive file"));
}

// Either callback answering false fails the conversion: unthreaded in the feed that read
// the header, threaded in a later feed; the finish fails too.
TEST_F(ArchiveConverterTest, OwnerRefusalsFailTheConversion)
{
    const Bytes source = ReadBytes(Fixture("lzma_streamed.morix"));
    ASSERT_GT(source.size(), 2 * StreamingFileData::kDefaultBlockSize);
    for (bool refuseHeader : {true, false})
    {
        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "refuse header " << refuseHeader << ", threaded " << threaded);
            RecordingOwner owner(m_Folder.Join("out.morix"), kCompressionLz4);
            (refuseHeader ? owner.answerHeader : owner.answerDirectory) = false;
            ArchiveConverter converter(&owner, threaded);
            const int32_t fed = converter.Feed(source.data(), source.size());
            if (threaded)
            {
                EXPECT_EQ(fed, kArchiveConverterDone);
                EXPECT_TRUE(test::WaitUntil([&] { return converter.Feed(source.data(), 10) == kArchiveConverterFailed; }));
            }
            else
            {
                EXPECT_EQ(fed, kArchiveConverterFailed);
            }
            EXPECT_FALSE(converter.Finish(nullptr));
            EXPECT_EQ(owner.headerCalls.load(), 1);
            EXPECT_EQ(owner.directoryCalls.load(), refuseHeader ? 0 : 1);
        }
    }
}

// The copy's output that cannot be opened or closed fails with its message; the rewrite's
// with the archive writer's.
TEST_F(ArchiveConverterTest, OutputOpenAndCloseFailuresAreReported)
{
    test::ExpectedLogRecords expected({"Unable to open archive file for writing: ", "Failed to close archive file after conversion"});
    test::LogCapture log;
    const std::string missing = m_Folder.Join("missing/out.morix");
    RecordingOwner copyOwner(missing, kCompressionLz4);
    const std::string lz4 = m_Folder.Join("lz4.morix");
    ASSERT_TRUE(WriteSource(lz4, kCompressionLz4, 64 * 1024));
    EXPECT_FALSE(Convert(ReadBytes(lz4), copyOwner, Feeding::Whole).finished);
    EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + missing + "'"));

    log.Clear();
    RecordingOwner convertOwner(missing, kCompressionLz4);
    EXPECT_FALSE(Convert(ReadBytes(Fixture("lzma_blocks.morix")), convertOwner, Feeding::Whole).finished);
    EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + missing + "'"));

    test::MemoryTreeHandler tree("ct:");
    tree.AddFolder("ct:/out");
    ASSERT_TRUE(GetVirtualFileSystem()->Mount(&tree));
    tree.SetFault([](test::MemoryTreeHandler::Operation operation, const std::string&) {
        return operation == test::MemoryTreeHandler::Operation::Close;
    });
    log.Clear();
    RecordingOwner closeOwner("ct:/out/data", kCompressionLz4);
    const Outcome outcome = Convert(ReadBytes(lz4), closeOwner, Feeding::Whole);
    GetVirtualFileSystem()->Unmount(&tree);
    EXPECT_TRUE(closeOwner.copying);
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(log.Contains("Failed to close archive file after conversion"));
}

// The worker waits for more input when a pass moves nothing, and ends once everything is
// moved: it does not ask again and again.
TEST_F(ArchiveConverterTest, WorkerWaitsInsteadOfSpinning)
{
    const std::string path = m_Folder.Join("noise.morix");
    const Bytes noise = Noise(300000, 12);
    ASSERT_TRUE(WriteNoiseSource(path, noise));
    const Bytes source = ReadBytes(path);
    RecordingOwner owner(m_Folder.Join("out.morix"), kCompressionLz4);
    ArchiveConverter converter(&owner, true);

    // Less than a block: nothing is readable yet.
    converter.Feed(source.data(), 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_LE(converter.GetPassCount(), 3u);

    // The whole archive but its last partial block: once the worker has moved what it can,
    // it waits, and after the rest arrives it is done.
    converter.Feed(source.data() + 100, source.size() - 100);
    ASSERT_TRUE(test::WaitUntil([&] { return owner.headerCalls.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const uint64_t settled = converter.GetPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(converter.GetPassCount(), settled) << "no passes while no input comes";
    EXPECT_TRUE(converter.Finish(nullptr));
    EXPECT_EQ(ReadArchive(m_Folder.Join("out.morix")).data, noise);
}

// Once the output is begun the pipe is bounded: while the worker is held, a feeding thread
// stops after the pipe's room and goes on when the worker moves again.
TEST_F(ArchiveConverterTest, RaisedBlockLimitHoldsTheFeederBack)
{
    const std::string source = m_Folder.Join("noise.morix");
    const Bytes noise = Noise(2 << 20, 11);
    ASSERT_TRUE(WriteNoiseSource(source, noise));
    const Bytes bytes = ReadBytes(source);

    Semaphore hold;
    RecordingOwner owner(m_Folder.Join("out.morix"), kCompressionLz4);
    owner.holdAfterOutput = &hold;
    ArchiveConverter converter(&owner, true);
    std::atomic<bool> fedAll{false};
    // The header's blocks first: until the output is begun the pipe is unbounded, and a
    // feeder that ran ahead of the worker's start would pass the bound before it exists.
    constexpr size_t kHeaderPart = 4 * 16384;
    converter.Feed(bytes.data(), kHeaderPart);
    ASSERT_TRUE(test::WaitUntil([&] { return owner.copying || owner.outputBegun; }));
    std::thread feeder([&] {
        for (size_t position = kHeaderPart; position < bytes.size(); position += 16384)
            converter.Feed(bytes.data() + position, std::min<size_t>(16384, bytes.size() - position));
        fedAll = true;
    });
    // Blocks made before the bound was set stay; beyond them and the bound none is made.
    const uint64_t limit = converter.GetInputPipe()->GetBlockLimit();
    const uint64_t ceiling = std::max<uint64_t>(limit, owner.blocksAtOutput.load() + 1);
    EXPECT_GT(limit, StreamingFileData::kDefaultBlockLimit);
    uint64_t fed = 0;
    // The feeder has stopped when the pipe holds its bound and nothing more comes in: a quiet
    // spell alone could be a feeder the loaded machine did not schedule.
    ASSERT_TRUE(test::WaitUntil([&] {
        const uint64_t before = converter.GetBytesFed();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fed = converter.GetBytesFed();
        return fed == before && converter.GetInputPipe()->GetBlocksAllocated() >= limit;
    }));
    EXPECT_FALSE(fedAll.load()) << "the feeder must wait while the worker is held";
    EXPECT_LT(fed, bytes.size());
    EXPECT_LE(converter.GetInputPipe()->GetBlocksAllocated(), ceiling);
    EXPECT_LE(fed, converter.GetInputPipe()->GetBlocksAllocated() * StreamingFileData::kDefaultBlockSize);
    const uint64_t allocated = converter.GetInputPipe()->GetBlocksAllocated();

    hold.Signal();
    feeder.join();
    EXPECT_TRUE(converter.Finish(nullptr));
    EXPECT_EQ(converter.GetInputPipe()->GetBlocksAllocated(), allocated) << "no block beyond the bound";
    EXPECT_EQ(ReadArchive(m_Folder.Join("out.morix")).data, noise);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
