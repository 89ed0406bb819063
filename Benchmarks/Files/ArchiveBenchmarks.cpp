// Archive reads through ArchiveReader beside a raw reader of the same blocks: pread of the
// stored bytes and the compression library called directly (LZ4_decompress_safe, one-shot
// LzmaDecode), keeping the last decoded block as the engine's cache does, then memcpy. The
// archives are made once per process in a temporary folder and stay in the page cache:
// 64 MiB in 128 KiB chunks with LZ4 and stored as they are (both by ArchiveWriter), and
// 16 MiB of LZMA, once in 128 KiB chunks and once as one streamed block, put together from
// the format's parts because the writer makes no LZMA. Reads are 64 KiB, sequential through
// the archive or at random 64 KiB-aligned positions.
//
// The converter pairs turn an archive arriving in 16 KiB pieces into a readable one, with the
// feeding on the benchmark's thread and the work on the converter's own: the 64 MiB streamed
// LZMA archive rewritten in 128 KiB LZ4 chunks against LzmaDecode and LZ4_compress_default of
// the same bytes on one thread, each chunk written with write(2); and the 64 MiB LZ4 archive,
// already in the wanted form, copied against write(2) of its bytes in 64 KiB pieces.
//
// The thread pair reads 128 distinct whole LZ4 blocks per iteration through one reader:
// "/Morix" splits them over 4 threads, "/Peer" reads them all on one, so the time ratio is
// the inverse of the speed-up. A second pair sets the same 4 threads against 4 raw readers,
// which shows what the machine itself allows.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <fcntl.h>
#include <lz4.h>
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/Archive/ArchiveConverter.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Benchmarks/Support/BenchmarkFolder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// The size is given in MiB and widened to 64 bits before the shift: 64 becomes 67,108,864 bytes.
uint64_t LargeDataSize() { return uint64_t(morix::bench::Size(64, 4)) << 20; }
constexpr uint64_t kLzmaDataSize = 16ull << 20;
constexpr uint32_t kChunkSize = 128 * 1024;
// Half a chunk, so two neighbouring aligned reads fall into the same 128 KiB block.
constexpr uint64_t kReadSize = 64 * 1024;
constexpr int kThreadBatchBlocks = 128;
constexpr int kThreadCount = 4;

// Text lines of object records with noisy numbers: compressible, but not trivially.
std::vector<uint8_t> MakeData(uint64_t size)
{
    std::vector<uint8_t> bytes;
    // The loop may run past the size by part of one line, which is shorter than the 96-byte
    // buffer. The spare 128 bytes keep that from reallocating.
    bytes.reserve(size + 128);
    char line[96];
    // A fixed, nonzero seed: each call gives the same bytes for the same size, and xorshift would
    // stay at zero if started there.
    uint32_t state = 12345;
    for (int i = 0; bytes.size() < size; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int length =
            std::snprintf(line, sizeof(line), "object %d position %u %u flags %x\n", i, state % 100000, (state >> 8) % 977, state >> 20);
        bytes.insert(bytes.end(), line, line + length);
    }
    // Cuts the last line wherever the wanted size falls.
    bytes.resize(size);
    return bytes;
}

// An archive on disk with what a raw reader needs to find its blocks.
struct BenchArchive
{
    std::string path;
    // File offset of the first stored block. The entries of storedStart are relative to it.
    uint64_t dataOffset = 0;
    std::vector<morix::ArchiveBlock> blocks;
    // Running sums with one entry more than there are blocks; the last entry is the total. Stored
    // sizes of 50,000 and 60,000 give 0, 50,000, 110,000.
    std::vector<uint64_t> storedStart;
    std::vector<uint64_t> uncompressedStart;
    morix::ArchiveReader* reader = nullptr;
    // Set only after the reader has opened the file and found the expected number of blocks. The
    // benchmarks test it, because the build functions return nothing on failure.
    bool ready = false;

    uint64_t DataSize() const { return uncompressedStart.empty() ? 0 : uncompressedStart.back(); }
};

morix::bench::BenchmarkFolder& Folder() { return morix::bench::GetBenchmarkFolder(); }

bool OpenReader(BenchArchive& archive)
{
    // Both tables start with 0, so entry i is the start of block i and back() is the end of the
    // data, which DataSize relies on.
    archive.storedStart.assign(1, 0);
    archive.uncompressedStart.assign(1, 0);
    for (const morix::ArchiveBlock& block : archive.blocks)
    {
        archive.storedStart.push_back(archive.storedStart.back() + block.compressedSize);
        archive.uncompressedStart.push_back(archive.uncompressedStart.back() + block.uncompressedSize);
    }
    // Kept open for the whole process: the file stays open and decoded blocks stay cached.
    archive.reader = morix::CreateArchiveReader(morix::kMemFile);
    if (archive.reader == nullptr || archive.reader->Open(morix::VfsEntry(archive.path.c_str()), 0, false) != 0)
        return false;
    // Compares the reader's own parse with the block list kept while building. A mismatch would
    // mean the raw reader and the engine work from different layouts.
    archive.ready = archive.reader->GetBlockInfo().blocks.size() == archive.blocks.size();
    return archive.ready;
}

void BuildWithWriter(BenchArchive& archive, const char* name, morix::CompressionType type)
{
    if (Folder().path.empty())
        return;
    archive.path = Folder().Add(name);
    Folder().files.push_back(archive.path + ".tmp");
    const std::vector<uint8_t> data = MakeData(LargeDataSize());
    morix::ArchiveWriter writer;
    // The steps have to run in this order, and the short-circuit stops at the first that fails,
    // leaving ready false.
    if (!writer.Open(archive.path.c_str(), true) || !writer.BeginChunkedBlock(type, 1, kChunkSize) ||
        !writer.AddNodeData("CAB-bench", morix::kArchiveNodeSerializedFile, data.data(), data.size()) || !writer.EndBlock(true) ||
        !writer.Finish(nullptr))
        return;
    // The offset and the blocks are copied out while the writer still exists; the raw reader later
    // finds its bytes from them alone.
    archive.dataOffset = writer.GetDataOffset();
    archive.blocks.assign(writer.GetBlocks().begin(), writer.GetBlocks().end());
    OpenReader(archive);
}

void* LzmaAllocate(void*, size_t size) { return std::malloc(size); }
void LzmaFree(void*, void* address) { std::free(address); }
ISzAlloc g_LzmaAllocator = {LzmaAllocate, LzmaFree};

// The 5 property bytes, then the raw stream.
bool EncodeLzma(const uint8_t* data, size_t size, bool endMark, std::vector<uint8_t>& stored)
{
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 1;
    properties.dictSize = 1 << 20;
    // On input the capacity is the room for the stream, on output the bytes written.
    // Incompressible data can grow, hence the margin: a 131,072-byte chunk gets 197,632 bytes.
    SizeT capacity = size + size / 2 + 1024;
    stored.resize(LZMA_PROPS_SIZE + capacity);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    // The properties go to the front of the buffer and the stream right behind them, the layout
    // RawBlockReader::Decode and ConvertWithPeer take apart again.
    if (LzmaEncode(stored.data() + LZMA_PROPS_SIZE, &capacity, data, size, &properties, stored.data(), &propertiesSize, endMark ? 1 : 0,
                   nullptr, &g_LzmaAllocator, &g_LzmaAllocator) != SZ_OK ||
        propertiesSize != LZMA_PROPS_SIZE)
        return false;
    stored.resize(LZMA_PROPS_SIZE + capacity);
    return true;
}

// Header, block information (block list and one node over the data), then the blocks.
void BuildLzma(BenchArchive& archive, const char* name, bool streamed, uint64_t dataSize = kLzmaDataSize)
{
    if (Folder().path.empty())
        return;
    archive.path = Folder().Add(name);
    const std::vector<uint8_t> data = MakeData(dataSize);
    std::vector<uint8_t> blockBytes;
    morix::ArchiveBlockInfo blockInfo;
    // Streamed means one block over all the data, otherwise 128 KiB per block: 16 MiB gives 128
    // blocks. Block sizes are stored as 32-bit values, so a streamed archive has to stay below 4
    // GiB.
    const uint64_t blockSize = streamed ? data.size() : kChunkSize;
    for (uint64_t position = 0; position < data.size(); position += blockSize)
    {
        const uint64_t count = std::min<uint64_t>(blockSize, data.size() - position);
        std::vector<uint8_t> stored;
        // Only the streamed form gets an end mark in its LZMA stream; a chunk is delimited by its
        // recorded sizes.
        if (!EncodeLzma(data.data() + position, count, streamed, stored))
            return;
        const uint16_t flags = static_cast<uint16_t>(morix::kCompressionLzma | (streamed ? morix::kArchiveBlockStreamed : 0));
        blockInfo.blocks.push_back(morix::ArchiveBlock{static_cast<uint32_t>(count), static_cast<uint32_t>(stored.size()), flags});
        blockBytes.insert(blockBytes.end(), stored.begin(), stored.end());
    }
    morix::ArchiveDirectory directory(morix::kMemFile);
    // A single node from offset 0 over the whole uncompressed data, the same name and flags as in
    // the archives made by the writer.
    directory.push_back(morix::ArchiveNode(0, data.size(), morix::kArchiveNodeSerializedFile, "CAB-bench"));
    morix::dynamic_array<uint8_t> information(morix::kMemFile);
    morix::ArchiveByteWriter informationWriter(information);
    // The block list comes first and the directory directly after it, which is what the header
    // flag set below announces.
    if (!morix::WriteArchiveBlockList(informationWriter, blockInfo) || !morix::WriteArchiveDirectory(informationWriter, directory))
        return;
    morix::ArchiveHeader header;
    header.flags = morix::kArchiveDirectoryFollowsBlocks;
    // Both sizes are equal because the block information is stored uncompressed.
    header.compressedBlockInfoSize = header.uncompressedBlockInfoSize = static_cast<uint32_t>(information.size());
    header.totalSize = header.GetHeaderSize() + information.size() + blockBytes.size();
    morix::dynamic_array<uint8_t> head(morix::kMemFile);
    morix::ArchiveByteWriter headWriter(head);
    // The information is appended to the header bytes, so that head holds everything that precedes
    // the first block.
    if (!morix::WriteArchiveHeader(headWriter, header) || !headWriter.WriteBytes(information.data(), information.size()))
        return;

    FILE* file = std::fopen(archive.path.c_str(), "wb");
    if (file == nullptr)
        return;
    const bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
                         std::fwrite(blockBytes.data(), 1, blockBytes.size(), file) == blockBytes.size();
    // fclose comes first in the condition, so the file is closed even after a failed write, and an
    // error while flushing the buffered bytes counts as a failure too.
    if (std::fclose(file) != 0 || !written)
        return;
    // As head ends where the blocks begin, its size is the data offset.
    archive.dataOffset = head.size();
    archive.blocks.assign(blockInfo.blocks.begin(), blockInfo.blocks.end());
    OpenReader(archive);
}

BenchArchive& Lz4Archive()
{
    static BenchArchive archive;
    // The static initializer builds the archive on the first call only. A failed build is not
    // retried; it shows as ready being false in each later call.
    static const bool built = (BuildWithWriter(archive, "lz4.archive", morix::kCompressionLz4), true);
    (void)built;
    return archive;
}

BenchArchive& StoredArchive()
{
    static BenchArchive archive;
    static const bool built = (BuildWithWriter(archive, "stored.archive", morix::kCompressionNone), true);
    (void)built;
    return archive;
}

BenchArchive& LzmaArchive()
{
    static BenchArchive archive;
    static const bool built = (BuildLzma(archive, "lzma.archive", false), true);
    (void)built;
    return archive;
}

BenchArchive& LzmaStreamedArchive()
{
    static BenchArchive archive;
    static const bool built = (BuildLzma(archive, "lzma-streamed.archive", true), true);
    (void)built;
    return archive;
}

// The peer: pread of the stored bytes, the library's decoder, the last decoded block kept.
class RawBlockReader
{
public:
    // A failed open leaves -1 here, on which pread fails, so the error surfaces as a false result
    // from Read. The archive is held by reference and must outlive the reader.
    explicit RawBlockReader(const BenchArchive& archive) : m_Archive(archive), m_File(open(archive.path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~RawBlockReader()
    {
        if (m_File >= 0)
            close(m_File);
    }

    bool Read(uint64_t position, uint64_t size, uint8_t* destination)
    {
        const std::vector<uint64_t>& starts = m_Archive.uncompressedStart;
        // Finds the first start beyond the position and steps back one. With starts 0, 131072,
        // 262144, position 131072 gives index 2 - 1 = block 1. A position at the end of the data
        // gives blocks.size(), which skips the loop.
        size_t block = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
        while (size > 0 && block < m_Archive.blocks.size())
        {
            const morix::ArchiveBlock& record = m_Archive.blocks[block];
            const uint64_t offset = position - starts[block];
            // Clipped at the block's end. Reading 65,536 bytes from position 100,000 takes 31,072
            // from block 0 and the other 34,464 from block 1.
            const uint64_t count = std::min<uint64_t>(size, record.uncompressedSize - offset);
            // Equal sizes are taken to mean stored bytes. They go straight from the file to the
            // destination and leave the cached decoded block in place.
            if (record.compressedSize == record.uncompressedSize)
            {
                if (!ReadStored(m_Archive.storedStart[block] + offset, count, destination))
                    return false;
            }
            else
            {
                // Decodes only when the wanted block is not the one held, so two sequential 64 KiB
                // reads cost one decode.
                if (block != m_DecodedBlock && !Decode(block))
                    return false;
                std::memcpy(destination, m_Decoded.data() + offset, count);
            }
            destination += count;
            position += count;
            size -= count;
            ++block;
        }
        // Bytes left over mean the range ran past the last block.
        return size == 0;
    }

private:
    bool ReadStored(uint64_t position, uint64_t size, uint8_t* destination) const
    {
        uint64_t done = 0;
        while (done < size)
        {
            // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped.
            // Zero means the end of the file and counts as a failure here.
            const ssize_t count =
                pread(m_File, destination + done, size - done, static_cast<off_t>(m_Archive.dataOffset + position + done));
            if (count <= 0)
                return false;
            done += static_cast<uint64_t>(count);
        }
        return true;
    }

    bool Decode(size_t block)
    {
        const morix::ArchiveBlock& record = m_Archive.blocks[block];
        m_Stored.resize(record.compressedSize);
        m_Decoded.resize(record.uncompressedSize);
        // Invalidated before the buffers are overwritten. If the read or the decoder fails, the
        // old index would otherwise vouch for contents that are gone.
        m_DecodedBlock = SIZE_MAX;
        if (!ReadStored(m_Archive.storedStart[block], record.compressedSize, m_Stored.data()))
            return false;
        if (record.GetCompressionType() == morix::kCompressionLzma)
        {
            // The decoder takes these as limits and returns the real counts in them. The output
            // limit is the block's exact size, so producing less is caught by the comparison
            // below.
            SizeT produced = record.uncompressedSize;
            SizeT consumed = record.compressedSize - LZMA_PROPS_SIZE;
            ELzmaStatus status;
            if (LzmaDecode(m_Decoded.data(), &produced, m_Stored.data() + LZMA_PROPS_SIZE, &consumed, m_Stored.data(), LZMA_PROPS_SIZE,
                           LZMA_FINISH_ANY, &status, &g_LzmaAllocator) != SZ_OK ||
                produced != record.uncompressedSize)
                return false;
        }
        else if (LZ4_decompress_safe(reinterpret_cast<const char*>(m_Stored.data()), reinterpret_cast<char*>(m_Decoded.data()),
                                     static_cast<int>(record.compressedSize),
                                     static_cast<int>(record.uncompressedSize)) != static_cast<int>(record.uncompressedSize))
        {
            return false;
        }
        // Recorded only after a complete decode, which lets Read trust the index.
        m_DecodedBlock = block;
        return true;
    }

    const BenchArchive& m_Archive;
    int m_File;
    size_t m_DecodedBlock = SIZE_MAX;
    std::vector<uint8_t> m_Stored;
    std::vector<uint8_t> m_Decoded;
};

bool MorixRead(const BenchArchive& archive, uint64_t position, uint64_t size, uint8_t* destination)
{
    uint64_t bytesRead = 0;
    // A read that succeeds but returns fewer bytes is a failure too, matching what
    // RawBlockReader::Read reports.
    return archive.reader->Read(position, size, destination, &bytesRead) && bytesRead == size;
}

BenchArchive& LargeLzmaStreamedArchive()
{
    static BenchArchive archive;
    static const bool built = (BuildLzma(archive, "lzma-streamed-64.archive", true, LargeDataSize()), true);
    (void)built;
    return archive;
}

// Both readers give the same bytes at the start, in the middle and at the end.
bool ReadersAgree(const BenchArchive& archive)
{
    // Archives already compared, known by address. That works because each archive is a
    // function-local static and keeps its address; the comparison then runs once per archive and
    // not on every benchmark call.
    static std::vector<const BenchArchive*> checked;
    if (std::find(checked.begin(), checked.end(), &archive) != checked.end())
        return true;
    RawBlockReader raw(archive);
    std::vector<uint8_t> ours(kReadSize);
    std::vector<uint8_t> theirs(kReadSize);
    // The middle position is shifted by 1,000 bytes to test a read that does not start on a 64 KiB
    // boundary. The last one needs at least 64 KiB of data.
    const uint64_t positions[] = {0, archive.DataSize() / 2 + 1000, archive.DataSize() - kReadSize};
    for (const uint64_t position : positions)
    {
        if (!MorixRead(archive, position, kReadSize, ours.data()) || !raw.Read(position, kReadSize, theirs.data()) || ours != theirs)
            return false;
    }
    checked.push_back(&archive);
    return true;
}

enum class Pattern
{
    kSequential,
    kRandom,
};

// 64 KiB-aligned positions from a fixed xorshift sequence, the same for both sides.
std::vector<uint64_t> ReadPositions(const BenchArchive& archive, Pattern pattern)
{
    const uint64_t slots = archive.DataSize() / kReadSize;
    // Sequential covers each slot once: 1,024 positions for 64 MiB. Random draws 4,096 slots, with
    // repeats possible.
    std::vector<uint64_t> positions(pattern == Pattern::kSequential ? slots : 4096);
    uint64_t state = 88172645463325252ull;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The random state is reduced to a slot number before scaling, so the position stays
        // aligned and a full read fits behind it.
        positions[i] = (pattern == Pattern::kSequential ? i : state % slots) * kReadSize;
    }
    return positions;
}

// The side is a compile-time choice, so both run the same loop with the same positions and differ
// only in the read call.
template<bool kMorix>
void RunReads(benchmark::State& state, BenchArchive& archive, Pattern pattern)
{
    // The comparison happens before timing starts, so a reader returning wrong bytes is skipped
    // instead of measured.
    if (!archive.ready || !ReadersAgree(archive))
    {
        state.SkipWithError("the archive could not be made or read");
        return;
    }
    const std::vector<uint64_t> positions = ReadPositions(archive, pattern);
    RawBlockReader raw(archive);
    std::vector<uint8_t> buffer(kReadSize);
    size_t next = 0;
    for (auto _ : state)
    {
        const uint64_t position = positions[next];
        // Starts over at the end of the list, since the library may ask for more iterations than
        // there are positions.
        next = next + 1 == positions.size() ? 0 : next + 1;
        const bool ok = kMorix ? MorixRead(archive, position, kReadSize, buffer.data()) : raw.Read(position, kReadSize, buffer.data());
        if (!ok)
        {
            state.SkipWithError("a read failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadSize));
}

void BM_ArchiveLz4SequentialMorix(benchmark::State& state) { RunReads<true>(state, Lz4Archive(), Pattern::kSequential); }
void BM_ArchiveLz4SequentialPeer(benchmark::State& state) { RunReads<false>(state, Lz4Archive(), Pattern::kSequential); }
// A random read wants 64 KiB of a 128 KiB block, but the raw reader decodes the block whole, and
// the second half helps only if the next read lands in the same block.
void BM_ArchiveLz4RandomMorix(benchmark::State& state) { RunReads<true>(state, Lz4Archive(), Pattern::kRandom); }
void BM_ArchiveLz4RandomPeer(benchmark::State& state) { RunReads<false>(state, Lz4Archive(), Pattern::kRandom); }
// Stored blocks need no decoder, so the raw side is one pread straight into the buffer, and the
// difference between the two is the engine's own overhead.
void BM_ArchiveStoredSequentialMorix(benchmark::State& state) { RunReads<true>(state, StoredArchive(), Pattern::kSequential); }
void BM_ArchiveStoredSequentialPeer(benchmark::State& state) { RunReads<false>(state, StoredArchive(), Pattern::kSequential); }
void BM_ArchiveStoredRandomMorix(benchmark::State& state) { RunReads<true>(state, StoredArchive(), Pattern::kRandom); }
void BM_ArchiveStoredRandomPeer(benchmark::State& state) { RunReads<false>(state, StoredArchive(), Pattern::kRandom); }
void BM_ArchiveLzmaSequentialMorix(benchmark::State& state) { RunReads<true>(state, LzmaArchive(), Pattern::kSequential); }
void BM_ArchiveLzmaSequentialPeer(benchmark::State& state) { RunReads<false>(state, LzmaArchive(), Pattern::kSequential); }

// The streamed block is decoded front to back in 64 KiB windows by the reader; the peer
// decodes it whole once per pass. One iteration reads the whole archive.
template<bool kMorix>
void RunStreamedPass(benchmark::State& state)
{
    BenchArchive& archive = LzmaStreamedArchive();
    if (!archive.ready || !ReadersAgree(archive))
    {
        state.SkipWithError("the archive could not be made or read");
        return;
    }
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state)
    {
        // A fresh peer per pass, as the reader restarts its stream at position 0.
        RawBlockReader raw(archive);
        // Assumes the data is a multiple of 64 KiB, as a shorter tail would count as a failed
        // read. The 16 MiB archive gives 256 reads per pass.
        for (uint64_t position = 0; position < archive.DataSize(); position += kReadSize)
        {
            const bool ok = kMorix ? MorixRead(archive, position, kReadSize, buffer.data()) : raw.Read(position, kReadSize, buffer.data());
            if (!ok)
            {
                state.SkipWithError("a read failed");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    // Counted in uncompressed bytes, a whole archive per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.DataSize()));
}

void BM_ArchiveLzmaStreamedMorix(benchmark::State& state) { RunStreamedPass<true>(state); }
void BM_ArchiveLzmaStreamedPeer(benchmark::State& state) { RunStreamedPass<false>(state); }

// Whole blocks [first, first + count) of the LZ4 archive, each into the caller's buffer.
bool ReadBlocks(const BenchArchive& archive, size_t first, size_t count, uint8_t* buffer)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Wraps round at the last block. Each block overwrites the one before in the buffer, which
        // therefore has to hold the largest block.
        const size_t block = (first + i) % archive.blocks.size();
        if (!MorixRead(archive, archive.uncompressedStart[block], archive.blocks[block].uncompressedSize, buffer))
            return false;
    }
    return true;
}

// The same blocks through raw readers, one per thread.
bool ReadBlocksRaw(const BenchArchive& archive, size_t first, size_t count, uint8_t* buffer)
{
    // Made on each call, so every thread has its own file descriptor and decoded block, and
    // opening the file is part of the measured time.
    RawBlockReader raw(archive);
    for (size_t i = 0; i < count; ++i)
    {
        const size_t block = (first + i) % archive.blocks.size();
        if (!raw.Read(archive.uncompressedStart[block], archive.blocks[block].uncompressedSize, buffer))
            return false;
    }
    return true;
}

// kThreads = 1 reads on the calling thread; kMorix = false swaps the shared engine reader for one
// raw reader per thread.
template<int kThreads, bool kMorix = true>
void RunThreadedBlocks(benchmark::State& state)
{
    BenchArchive& archive = Lz4Archive();
    if (!archive.ready || !ReadersAgree(archive))
    {
        state.SkipWithError("the archive could not be made or read");
        return;
    }
    // One chunk-sized buffer per thread, allocated before timing, so no two threads write to the
    // same memory.
    std::vector<std::vector<uint8_t>> buffers(kThreads, std::vector<uint8_t>(kChunkSize));
    size_t first = 0;
    for (auto _ : state)
    {
        bool ok = true;
        // The single-thread case starts no thread, so its time holds no creation or join cost,
        // while the threaded case includes both.
        if (kThreads == 1)
        {
            ok = kMorix ? ReadBlocks(archive, first, kThreadBatchBlocks, buffers[0].data())
                        : ReadBlocksRaw(archive, first, kThreadBatchBlocks, buffers[0].data());
        }
        else
        {
            bool results[kThreads];
            std::thread threads[kThreads];
            // With 4 threads the share is 32 blocks: thread 2 reads first + 64 to first + 95. The
            // thread count has to divide 128, or the remaining blocks would go unread.
            constexpr size_t share = kThreadBatchBlocks / kThreads;
            for (int t = 0; t < kThreads; ++t)
                threads[t] = std::thread([&, t] {
                    results[t] = kMorix ? ReadBlocks(archive, first + t * share, share, buffers[t].data())
                                        : ReadBlocksRaw(archive, first + t * share, share, buffers[t].data());
                });
            for (int t = 0; t < kThreads; ++t)
            {
                // Every thread is joined, even after a failed result, before the arrays they refer
                // to go out of scope. The join also makes the result visible to this thread.
                threads[t].join();
                ok = ok && results[t];
            }
        }
        if (!ok)
        {
            state.SkipWithError("a read failed");
            return;
        }
        // Moves on to the next batch, so a 64 MiB archive of 512 blocks repeats a block only after
        // four iterations.
        first = (first + kThreadBatchBlocks) % archive.blocks.size();
    }
    // Counts full chunks, which holds because the data size is a multiple of 128 KiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kThreadBatchBlocks * kChunkSize));
}

void BM_ArchiveLz4FourThreadsMorix(benchmark::State& state) { RunThreadedBlocks<kThreadCount>(state); }
void BM_ArchiveLz4FourThreadsPeer(benchmark::State& state) { RunThreadedBlocks<1>(state); }
void BM_ArchiveLz4FourThreadsRawPeer(benchmark::State& state) { RunThreadedBlocks<kThreadCount, false>(state); }

constexpr uint64_t kFeedPiece = 16 * 1024;

// The whole archive file as the bytes a download would deliver.
const std::vector<uint8_t>& SourceBytes(const BenchArchive& archive)
{
    // Files already read, known by archive address. A returned reference is good only until
    // another archive is loaded, since growing the outer vector moves its elements.
    static std::vector<std::pair<const BenchArchive*, std::vector<uint8_t>>> loaded;
    for (const auto& entry : loaded)
        if (entry.first == &archive)
            return entry.second;
    std::ifstream stream(archive.path, std::ios::binary);
    loaded.emplace_back(&archive, std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()));
    return loaded.back().second;
}

// Begins the output as the bundle cache does: LZ4 in 128 KiB chunks.
class BenchOwner final : public morix::ArchiveConverterOwner
{
public:
    explicit BenchOwner(std::string path) : m_Path(std::move(path)) {}
    bool OnArchiveHeaderReady(morix::ArchiveConverter& converter, morix::ArchiveReader&) override
    {
        // The copy decision is asked for right after the output has begun. ConvertWithEngine looks
        // at it only once Finish has returned.
        const bool begun = converter.BeginOutput(m_Path.c_str(), morix::kCompressionLz4, kChunkSize);
        copying = converter.IsCopying();
        return begun;
    }
    bool OnArchiveDirectoryReady(morix::ArchiveConverter&, morix::ArchiveReader&) override { return true; }

    // Whether the output began as a byte-for-byte copy.
    bool copying = false;

private:
    std::string m_Path;
};

bool ConvertWithEngine(const std::vector<uint8_t>& source, const std::string& output, bool expectCopy)
{
    // Declared before the converter and so destroyed after it, because the converter is given the
    // owner's address.
    BenchOwner owner(output);
    morix::ArchiveConverter converter(&owner, true);
    // Pieces of 16 KiB, the last one possibly shorter: a 64 MiB source takes 4,096 calls. A
    // negative result ends the conversion.
    for (uint64_t position = 0; position < source.size(); position += kFeedPiece)
        if (converter.Feed(source.data() + position, std::min<uint64_t>(kFeedPiece, source.size() - position)) < 0)
            return false;
    // Also fails when the converter took the other route, so a rewrite is not measured under the
    // copy's name or the reverse.
    return converter.Finish(nullptr) && owner.copying == expectCopy;
}

bool WriteAll(int file, const uint8_t* bytes, uint64_t size)
{
    while (size > 0)
    {
        // write may accept only part of the bytes, so the loop continues with the rest.
        const ssize_t written = write(file, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<uint64_t>(written);
    }
    return true;
}

// The peer of the rewrite: the one streamed LZMA block decoded whole, then compressed in
// 128 KiB chunks, each written out.
bool ConvertWithPeer(const BenchArchive& archive, const std::vector<uint8_t>& source, const std::string& output,
                     std::vector<uint8_t>& decoded, std::vector<uint8_t>& compressed)
{
    // Only block 0 is converted; RunConversion makes sure beforehand that the archive has exactly
    // one.
    const morix::ArchiveBlock& block = archive.blocks[0];
    decoded.resize(block.uncompressedSize);
    // Room for the worst case of one chunk, so LZ4_compress_default cannot fail for lack of space.
    // The caller owns both buffers, and later iterations reuse their memory.
    compressed.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(kChunkSize))));
    // Points into the file bytes already in memory, so unlike RawBlockReader this path reads
    // nothing from disk.
    const uint8_t* stored = source.data() + archive.dataOffset;
    SizeT produced = block.uncompressedSize;
    SizeT consumed = block.compressedSize - LZMA_PROPS_SIZE;
    ELzmaStatus status;
    if (LzmaDecode(decoded.data(), &produced, stored + LZMA_PROPS_SIZE, &consumed, stored, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status,
                   &g_LzmaAllocator) != SZ_OK ||
        produced != block.uncompressedSize)
        return false;
    const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    bool ok = true;
    for (uint64_t position = 0; ok && position < decoded.size(); position += kChunkSize)
    {
        const int count = static_cast<int>(std::min<uint64_t>(kChunkSize, decoded.size() - position));
        // Only the compressed chunks are written, without a header or block list, so this output
        // is not a readable archive.
        const int size = LZ4_compress_default(reinterpret_cast<const char*>(decoded.data() + position),
                                              reinterpret_cast<char*>(compressed.data()), count, static_cast<int>(compressed.size()));
        ok = size > 0 && WriteAll(file, compressed.data(), static_cast<uint64_t>(size));
    }
    // close comes first so that it also runs after a failed write, and its own error counts as
    // well.
    return close(file) == 0 && ok;
}

bool CopyWithPeer(const std::vector<uint8_t>& source, const std::string& output)
{
    const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    bool ok = true;
    // Uses the converter's own piece size, so both sides issue writes of the same length.
    for (uint64_t position = 0; ok && position < source.size(); position += morix::ArchiveConverter::kCopyPieceSize)
        ok = WriteAll(file, source.data() + position, std::min<uint64_t>(morix::ArchiveConverter::kCopyPieceSize, source.size() - position));
    return close(file) == 0 && ok;
}

enum class ConversionKind
{
    kRewrite,
    kCopy,
};

template<bool kMorix>
void RunConversion(benchmark::State& state, ConversionKind kind)
{
    BenchArchive& archive = kind == ConversionKind::kRewrite ? LargeLzmaStreamedArchive() : Lz4Archive();
    // The single-block test applies only to the rewrite, whose peer decodes block 0 alone; the
    // copy peer does not look at the blocks.
    if (!archive.ready || (kind == ConversionKind::kRewrite && archive.blocks.size() != 1))
    {
        state.SkipWithError("the archive could not be made");
        return;
    }
    const std::vector<uint8_t>& source = SourceBytes(archive);
    // Static because the library calls a benchmark function several times while it settles the
    // iteration count, and the name should not be added to the folder each time. The iterations
    // overwrite the same file.
    static const std::string output = Folder().Add("converted.archive");
    std::vector<uint8_t> decoded;
    std::vector<uint8_t> compressed;
    for (auto _ : state)
    {
        bool ok = false;
        if (kMorix)
            ok = ConvertWithEngine(source, output, kind == ConversionKind::kCopy);
        else if (kind == ConversionKind::kRewrite)
            ok = ConvertWithPeer(archive, source, output, decoded, compressed);
        else
            ok = CopyWithPeer(source, output);
        if (!ok)
        {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    // The rewrite is rated by the uncompressed data it handles, the copy by the bytes of the
    // archive file, so the two throughputs are not comparable with each other.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (kind == ConversionKind::kRewrite ? archive.DataSize() : source.size())));
}

void BM_ArchiveConvertLzmaMorix(benchmark::State& state) { RunConversion<true>(state, ConversionKind::kRewrite); }
void BM_ArchiveConvertLzmaPeer(benchmark::State& state) { RunConversion<false>(state, ConversionKind::kRewrite); }
void BM_ArchiveConvertCopyMorix(benchmark::State& state) { RunConversion<true>(state, ConversionKind::kCopy); }
void BM_ArchiveConvertCopyPeer(benchmark::State& state) { RunConversion<false>(state, ConversionKind::kCopy); }
} // namespace

BENCHMARK(BM_ArchiveLz4SequentialMorix)->Name("ArchiveLz4Sequential64KiB/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveLz4SequentialPeer)->Name("ArchiveLz4Sequential64KiB/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveLz4RandomMorix)->Name("ArchiveLz4Random64KiB/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveLz4RandomPeer)->Name("ArchiveLz4Random64KiB/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveStoredSequentialMorix)->Name("ArchiveStoredSequential64KiB/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveStoredSequentialPeer)->Name("ArchiveStoredSequential64KiB/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveStoredRandomMorix)->Name("ArchiveStoredRandom64KiB/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveStoredRandomPeer)->Name("ArchiveStoredRandom64KiB/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveLzmaSequentialMorix)->Name("ArchiveLzmaSequential64KiB/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveLzmaSequentialPeer)->Name("ArchiveLzmaSequential64KiB/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
// One iteration is a whole pass over the archive here, so this time is not per read as in the
// pairs above.
BENCHMARK(BM_ArchiveLzmaStreamedMorix)->Name("ArchiveLzmaStreamedPass/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLzmaStreamedPeer)->Name("ArchiveLzmaStreamedPass/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLz4FourThreadsMorix)->Name("ArchiveLz4FourThreads128Blocks/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLz4FourThreadsPeer)->Name("ArchiveLz4FourThreads128Blocks/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
// The same function as ArchiveLz4FourThreads128Blocks/Morix under a second name, so that it can be
// paired with a second peer.
BENCHMARK(BM_ArchiveLz4FourThreadsMorix)->Name("ArchiveLz4FourThreadsAgainstRaw/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLz4FourThreadsRawPeer)->Name("ArchiveLz4FourThreadsAgainstRaw/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
// The converter works on its own thread while this one feeds it, so only wall time covers the
// whole conversion.
BENCHMARK(BM_ArchiveConvertLzmaMorix)->Name("ArchiveConvertStreamedLzmaToLz4/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveConvertLzmaPeer)->Name("ArchiveConvertStreamedLzmaToLz4/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveConvertCopyMorix)->Name("ArchiveConvertCopy/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveConvertCopyPeer)->Name("ArchiveConvertCopy/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
