/*
 * Builds an archive file from data that arrives piece by piece. Open picks the layout, a Begin
 * call sets the compression, the Add calls append bytes and list nodes, and Finish writes the
 * block list, the directory and the header. Nodes are named ranges of the uncompressed stream and
 * know nothing of block borders, so one block may hold several nodes and one node may span several
 * blocks. The staging buffer, the running block record and the two size totals tie the steps
 * together. With the block information first, the data goes to a temporary file and is copied
 * behind it at the end.
 */
#include "Runtime/Files/Archive/ArchiveWriter.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
constexpr const char kBeginBlockMessage[] = "BeginBlock must be called before adding any data to the archive '%s'!";
constexpr const char kFinalBlockMessage[] = "Unable to process final block of to archive file: '%s'";
constexpr const char kTemporarySuffix[] = ".tmp";

uint64_t MinSize(uint64_t a, uint64_t b) { return a < b ? a : b; }
} // namespace

ArchiveWriter::ArchiveWriter()
    : m_Path(kMemFile)
    , m_Nodes(kMemFile)
    , m_UncompressedTotal(0)
    , m_StoredTotal(0)
    , m_DataOffset(0)
    , m_BlockInfoSize(0)
    , m_Crc(0)
    , m_BlockInfoFirst(false)
    , m_Level(5)
    , m_ChunkSize(0)
    , m_Compressor(nullptr)
    , m_StreamContext(nullptr)
    , m_Staging(kMemFile)
    , m_CompressionBuffer(kMemFile)
    , m_Record{0, 0, 0}
    , m_BlockBegun(false)
{
    std::memset(m_BlockInfo.hash, 0, sizeof(m_BlockInfo.hash));
}

// Releases the compressor only. Block information and header are written by Finish alone, so a
// writer destroyed before that leaves no complete archive behind.
ArchiveWriter::~ArchiveWriter() { DestroyCompressor(); }

// The stream context is destroyed by the compressor that made it, so it has to go first. The
// global qualifier below is needed because this method hides the free function of the same name.
// Clearing both pointers lets BeginBlock create a new compressor afterwards.
void ArchiveWriter::DestroyCompressor()
{
    if (m_Compressor != nullptr && m_StreamContext != nullptr)
        m_Compressor->DestroyStreamContext(m_StreamContext);
    m_StreamContext = nullptr;
    ::morix::DestroyCompressor(m_Compressor, kMemFile);
    m_Compressor = nullptr;
}

// Guards the calls that need a running block. It fails before the first Begin call, after one that
// failed, after a stream that could not be restarted, and once Finish has ended the last block.
bool ArchiveWriter::BlockBegunOrLog()
{
    if (m_BlockBegun)
        return true;
    MORIX_LOG_ERROR(kBeginBlockMessage, m_Path.c_str());
    return false;
}

bool ArchiveWriter::OpenOutput(const char* path)
{
    // The file may still hold the temporary output; Close answers true when nothing is open.
    m_File.Close();
    return m_File.OpenPath(path, kVfsOpenWrite, kVfsOpenFlagsNone);
}

// Leaves a gap of the header's size and moves behind it, so the next write lands after the header.
// Finish returns to offset 0 to fill the gap, when the sizes in the header are known.
bool ArchiveWriter::ReserveHeader()
{
    if (m_File.SetLength(m_Header.GetHeaderSize()) && m_File.Seek(0, kVfsSeekEnd))
        return true;
    MORIX_LOG_ERROR("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
    return false;
}

// Of 10 bytes, a first write may take 6; the loop then offers the remaining 4. A reported count
// above what was offered is refused, since subtracting it would wrap the unsigned count. Zero
// bytes succeed without touching the file.
bool ArchiveWriter::WriteAll(const void* data, uint64_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (count > 0)
    {
        uint64_t written = 0;
        // A write that takes part of the bytes is continued; one that takes none ends it.
        if (!m_File.Write(count, bytes, &written) || written == 0 || written > count)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// Resets everything that belongs to one archive, so the same writer can be opened again. The
// compressor is kept on purpose of reuse: BeginBlock decides whether it still fits.
bool ArchiveWriter::Open(const char* path, bool blockInfoFirst)
{
    if (path == nullptr || path[0] == '\0')
    {
        MORIX_LOG_ERROR("Unable to open archive file for writing: '%s'", "");
        return false;
    }
    m_Path = path;
    m_Nodes.clear();
    m_BlockInfo.blocks.clear();
    std::memset(m_BlockInfo.hash, 0, sizeof(m_BlockInfo.hash));
    m_UncompressedTotal = 0;
    m_StoredTotal = 0;
    m_DataOffset = 0;
    m_BlockInfoSize = 0;
    m_Staging.clear();
    m_Record = ArchiveBlock{0, 0, 0};
    m_BlockBegun = false;
    m_Header = ArchiveHeader();

    m_BlockInfoFirst = blockInfoFirst;
    m_Header.flags &= ~kArchiveBlockInfoAtEnd;
    if (!blockInfoFirst)
        m_Header.flags |= kArchiveBlockInfoAtEnd;
    // The checksum is kept only for the layout with the block information first; for the other one
    // Finish reports 0.
    m_Crc = blockInfoFirst ? Crc32Begin() : 0;

    // For "data.bin" the blocks go to "data.bin.tmp"; the final path is not opened before Finish.
    // No header is reserved in the temporary file, because CopyTemporaryData copies it from its
    // first byte and expects exactly the stored block bytes.
    String output(m_Path);
    if (blockInfoFirst)
        output += kTemporarySuffix;
    if (!OpenOutput(output.c_str()))
    {
        MORIX_LOG_ERROR("Unable to open archive file for writing: '%s'", output.c_str());
        return false;
    }
    if (!blockInfoFirst && !ReserveHeader())
        return false;
    return true;
}

// Ends a running block, then sets up compressor, stream context and record for the next one. A
// compressor of the same type is reused; a stream context never is. The chunk size is ignored for
// streamed blocks. For chunked ones 0 is refused, because the loop in AddData would then take 0
// bytes per round and never end.
bool ArchiveWriter::BeginBlock(bool streamed, CompressionType type, uint32_t level, uint32_t chunkSize)
{
    if (!streamed && chunkSize == 0)
    {
        MORIX_LOG_ERROR("A chunk size of 0 cannot be used in the archive '%s'", m_Path.c_str());
        return false;
    }
    // This must come before any setting changes: the bytes still staged belong to the old block
    // and need its compressor, level and flags.
    if (m_BlockBegun && !EndBlock(true))
        return false;
    // Until the new block is set up nothing may be added to the one just ended.
    m_BlockBegun = false;

    if (m_Compressor != nullptr)
    {
        if (m_StreamContext != nullptr)
            m_Compressor->DestroyStreamContext(m_StreamContext);
        m_StreamContext = nullptr;
        // A change to kCompressionNone also ends here, which leaves no compressor; the write
        // methods take a null compressor to mean that bytes are stored as they are.
        if (m_Compressor->GetCompressionType() != type)
            DestroyCompressor();
    }

    m_Level = level;
    m_ChunkSize = streamed ? kMaxBlockSize : chunkSize;

    if (m_Compressor == nullptr && type != kCompressionNone)
    {
        m_Compressor = CreateCompressor(type, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }

    // Only a streamed block with a compressor needs a context. On failure the writer stays without
    // a running block, so later Add calls are refused.
    if (streamed && m_Compressor != nullptr && !m_Compressor->CreateStreamContext(&m_StreamContext, static_cast<int32_t>(level)))
    {
        m_StreamContext = nullptr;
        MORIX_LOG_ERROR("Streamed blocks of compression kind %d cannot be written to the archive '%s'", static_cast<int>(type),
                        m_Path.c_str());
        return false;
    }

    // The record serves as the template for the blocks to come: its flags stay until the next
    // Begin call, while its sizes count only the streamed block being filled.
    m_Record.uncompressedSize = 0;
    m_Record.compressedSize = 0;
    m_Record.flags =
        static_cast<uint16_t>((static_cast<uint32_t>(type) & kArchiveBlockCompressionMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_BlockBegun = true;
    return true;
}

bool ArchiveWriter::BeginChunkedBlock(CompressionType type, uint32_t level, uint32_t chunkSize)
{
    return BeginBlock(false, type, level, chunkSize);
}

bool ArchiveWriter::BeginStreamedBlock(CompressionType type, uint32_t level)
{
    return BeginBlock(true, type, level, static_cast<uint32_t>(kMaxBlockSize));
}

// Appends bytes to the uncompressed stream without listing a node for them. For chunked blocks a
// success may mean that the tail is only staged; it reaches the file with a later chunk or when
// the block ends.
bool ArchiveWriter::AddData(const void* data, uint64_t count)
{
    if (!BlockBegunOrLog())
        return false;
    if (count == 0)
        return true;
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("No data given for %llu bytes to add to the archive '%s'", static_cast<unsigned long long>(count), m_Path.c_str());
        return false;
    }
    // Written as a subtraction so that the test itself cannot overflow. Staged bytes count too, as
    // they are not in the total yet.
    if (count > UINT64_MAX - m_UncompressedTotal - m_Staging.size())
    {
        MORIX_LOG_ERROR("Adding %llu bytes would overflow the size of the archive '%s'", static_cast<unsigned long long>(count),
                        m_Path.c_str());
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);

    if (IsStreamedBlock())
    {
        // Staged bytes come before the new ones in the stream, so writing the new ones directly
        // would swap their order.
        if (!m_Staging.empty())
        {
            MORIX_LOG_ERROR("Compression buffer must not be used for the streamed block!");
            return false;
        }
        // Written straight from the caller's bytes.
        return WriteStreamedSplit(bytes, count, false);
    }

    // With a chunk size of 100, 30 bytes staged and 250 arriving, 70 are copied to fill and flush
    // the staged chunk, the next 100 are flushed straight from the caller, and the last 80 stay
    // staged.
    while (count > 0)
    {
        const uint64_t staged = m_Staging.size();
        const uint64_t take = MinSize(m_ChunkSize - staged, count);
        if (staged == 0 && take == m_ChunkSize)
        {
            // A whole chunk is compressed from the caller's memory without a copy.
            if (!FlushChunk(bytes, take))
                return false;
        }
        else
        {
            m_Staging.resize_uninitialized(static_cast<size_t>(staged + take));
            std::memcpy(m_Staging.data() + staged, bytes, static_cast<size_t>(take));
            if (m_Staging.size() == m_ChunkSize && !FlushStagedChunk())
                return false;
        }
        bytes += take;
        count -= take;
    }
    return true;
}

// Writes one chunk as one block of its own, compressed independently of the others. The block is
// listed and the totals grow only after its bytes are written. An empty chunk adds no block.
bool ArchiveWriter::FlushChunk(const uint8_t* data, uint64_t count)
{
    if (count == 0)
        return true;
    // The checksum runs over the uncompressed bytes in stream order, so neither the compression
    // nor the chunk size affects it.
    if (m_BlockInfoFirst)
        m_Crc = Crc32Update(m_Crc, data, static_cast<size_t>(count));

    uint32_t kind = kCompressionNone;
    const uint8_t* output = data;
    uint64_t outputSize = count;
    if (m_Compressor != nullptr)
    {
        // The compressor gets no more room than the input takes. A result is used only when it is
        // smaller: 1000 bytes packed to 600 are stored compressed, but 1000 that stay 1000, or
        // that fail to compress, are stored raw.
        m_CompressionBuffer.resize_uninitialized(static_cast<size_t>(count));
        uint64_t compressedSize = count;
        if (m_Compressor->Compress(data, count, m_CompressionBuffer.data(), &compressedSize, static_cast<int32_t>(m_Level)) &&
            compressedSize > 0 && compressedSize < count)
        {
            kind = static_cast<uint32_t>(m_Compressor->GetCompressionType());
            output = m_CompressionBuffer.data();
            outputSize = compressedSize;
        }
    }

    if (!WriteAll(output, outputSize))
    {
        MORIX_LOG_ERROR("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
        return false;
    }

    m_UncompressedTotal += count;
    m_StoredTotal += outputSize;
    ArchiveBlock block;
    block.uncompressedSize = static_cast<uint32_t>(count);
    block.compressedSize = static_cast<uint32_t>(outputSize);
    // The compression bits name what was really done to this chunk, so raw and compressed blocks
    // can follow each other in one archive. The other flags come from the template.
    block.flags = static_cast<uint16_t>((m_Record.flags & ~kArchiveBlockCompressionMask) | kind);
    m_BlockInfo.blocks.push_back(block);
    m_Record.uncompressedSize = 0;
    m_Record.compressedSize = 0;
    return true;
}

// Staging is cleared only after a successful write. With nothing staged this succeeds and writes
// no block.
bool ArchiveWriter::FlushStagedChunk()
{
    if (!FlushChunk(m_Staging.data(), m_Staging.size()))
        return false;
    m_Staging.clear();
    return true;
}

// Feeds bytes to the running streamed block and writes whatever output is ready. The caller keeps
// the block within kMaxBlockSize of uncompressed bytes; WriteStreamedSplit does that. The finish
// flag is passed to the compressor only in a round that has no input left.
bool ArchiveWriter::WriteStreamed(const uint8_t* data, uint64_t count, bool finish)
{
    uint64_t written = 0;
    if (count > 0 || finish)
    {
        const uint8_t* input = data;
        uint64_t left = count;
        for (;;)
        {
            // These defaults serve the case without a compressor: input and output are the same
            // bytes, all taken in one round.
            const uint8_t* output = input;
            uint64_t produced = left;
            uint64_t consumed = left;
            if (m_Compressor != nullptr)
            {
                m_CompressionBuffer.resize_uninitialized(static_cast<size_t>(kStreamBufferSize));
                produced = kStreamBufferSize;
                // Both counts go in as limits and come back as the amounts used. They are checked
                // against those limits before they move the input pointer or size a write.
                if (!m_Compressor->CompressStream(m_StreamContext, left > 0 ? input : nullptr, &consumed, m_CompressionBuffer.data(),
                                                  &produced, finish && left == 0) ||
                    consumed > left || produced > kStreamBufferSize)
                {
                    MORIX_LOG_ERROR("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                    return false;
                }
                output = m_CompressionBuffer.data();
            }
            if (m_BlockInfoFirst && consumed > 0)
                m_Crc = Crc32Update(m_Crc, input, static_cast<size_t>(consumed));
            input += consumed;
            left -= consumed;
            if (m_Compressor != nullptr && produced == 0 && consumed == 0)
                break;
            // Compressed output can outgrow its input, so the stored size needs its own limit
            // besides the uncompressed one. It is tested before the write, counting earlier calls
            // through the record and this call through the local count.
            if (produced > kMaxBlockSize - m_Record.compressedSize - written)
            {
                MORIX_LOG_ERROR("The streamed block of the archive '%s' stores more than %llu bytes", m_Path.c_str(),
                                static_cast<unsigned long long>(kMaxBlockSize));
                return false;
            }
            if (!WriteAll(output, produced))
            {
                MORIX_LOG_ERROR("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
                return false;
            }
            written += produced;
            if (!(left > 0 || (finish && produced > 0 && m_Compressor != nullptr)))
                break;
        }
    }

    m_UncompressedTotal += count;
    m_StoredTotal += written;
    m_Record.uncompressedSize = static_cast<uint32_t>(m_Record.uncompressedSize + count);
    m_Record.compressedSize = static_cast<uint32_t>(m_Record.compressedSize + written);
    if (finish && m_Record.uncompressedSize != 0)
        return FinishStreamBlock();
    return true;
}

// Lists the finished block and clears its sizes but not its flags, so the next streamed block goes
// on with the same settings and no new Begin call.
bool ArchiveWriter::FinishStreamBlock()
{
    m_BlockInfo.blocks.push_back(m_Record);
    m_Record.uncompressedSize = 0;
    m_Record.compressedSize = 0;
    // The next streamed block starts a fresh stream.
    if (m_Compressor != nullptr && m_StreamContext != nullptr)
    {
        m_Compressor->DestroyStreamContext(m_StreamContext);
        m_StreamContext = nullptr;
        if (!m_Compressor->CreateStreamContext(&m_StreamContext, static_cast<int32_t>(m_Level)))
        {
            m_StreamContext = nullptr;
            m_BlockBegun = false;
            MORIX_LOG_ERROR("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
            return false;
        }
    }
    return true;
}

// Cuts the data where a streamed block reaches kMaxBlockSize. If the block has room for 100 more
// bytes and 250 arrive, 100 finish it and 150 open the next. A block that is exactly full stays
// open until more bytes arrive or it is ended; the first piece is then 0 bytes long and merely
// finishes it.
bool ArchiveWriter::WriteStreamedSplit(const uint8_t* data, uint64_t count, bool finish)
{
    while (uint64_t(m_Record.uncompressedSize) + count > kMaxBlockSize)
    {
        const uint64_t first = kMaxBlockSize - m_Record.uncompressedSize;
        if (!WriteStreamed(data, first, true))
            return false;
        data += first;
        count -= first;
    }
    return WriteStreamed(data, count, finish);
}

// Pushes the staged bytes out. For chunked blocks they become a block even when they do not fill a
// chunk, and the flag has no effect. For streamed blocks, false only hands them to the stream,
// which stays open; AddFile relies on that. The block still counts as begun, so callers that are
// done with it clear that themselves.
bool ArchiveWriter::EndBlock(bool finish)
{
    if (!BlockBegunOrLog())
        return false;
    if (!IsStreamedBlock())
        return FlushStagedChunk();
    if (!WriteStreamedSplit(m_Staging.data(), m_Staging.size(), finish))
        return false;
    m_Staging.clear();
    return true;
}

// Checks and lists a range of the uncompressed stream; no data is read or written. Each call
// compares against all nodes listed so far, once for the path and once for the range.
bool ArchiveWriter::AddNode(const char* path, ArchiveNodeFlags flags, uint64_t offset, uint64_t size)
{
    if (path == nullptr)
    {
        MORIX_LOG_ERROR("A node without a path cannot be added to the archive '%s'", m_Path.c_str());
        return false;
    }
    // Keeps offset plus size from wrapping, which the overlap test below and the offset sum in
    // AppendNode depend on.
    if (size > UINT64_MAX - offset)
    {
        MORIX_LOG_ERROR("Node '%s' at %llu with %llu bytes lies beyond the largest archive size", path,
                        static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
        return false;
    }
    for (const ArchiveNode& node : m_Nodes)
    {
        if (node.path == path)
        {
            MORIX_LOG_ERROR("Node '%s' already exists in the archive", path);
            return false;
        }
    }
    for (const ArchiveNode& node : m_Nodes)
    {
        // Ranges are half open: after a node covering 0 to 100, one starting at 100 is accepted
        // and one starting at 90 is refused. An empty node passes on a border, but not strictly
        // inside another node.
        if (!(node.offset >= offset + size || offset >= node.offset + node.size))
        {
            MORIX_LOG_ERROR("Node '%s' overlaps with existing node '%s' in the archive", path, node.path.c_str());
            return false;
        }
    }
    m_Nodes.push_back(ArchiveNode(offset, size, flags, path));
    return true;
}

// The offset follows the node listed last, not the bytes added so far. Callers must therefore add
// each node's data in the order of the nodes and in exactly the size given here.
bool ArchiveWriter::AppendNode(const char* path, ArchiveNodeFlags flags, uint64_t size)
{
    const uint64_t offset = m_Nodes.empty() ? 0 : m_Nodes.back().offset + m_Nodes.back().size;
    return AddNode(path, flags, offset, size);
}

// The node comes first, so a duplicate path or an overlap is refused before any byte enters the
// stream.
bool ArchiveWriter::AddNodeData(const char* path, ArchiveNodeFlags flags, const void* data, uint64_t count)
{
    return AppendNode(path, flags, count) && AddData(data, count);
}

// Adds a folder as an empty node, or a file as a node followed by its contents. The contents are
// read straight into the staging buffer, so a large file is never held in memory as a whole. An
// empty file gets a node and no data.
bool ArchiveWriter::AddFile(const char* sourcePath, const char* nodePath, ArchiveNodeFlags flags)
{
    if (!BlockBegunOrLog())
        return false;
    if (sourcePath == nullptr)
    {
        MORIX_LOG_ERROR("No source file given to add to the archive '%s'", m_Path.c_str());
        return false;
    }

    VfsEntry entry(sourcePath);
    const bool isFolder = entry.IsExistingDirectory();
    entry.Detach();
    if (isFolder)
        return AppendNode(nodePath, flags | kArchiveNodeDirectory, 0);

    VfsFile source;
    if (!source.OpenPath(sourcePath, kVfsOpenRead, kVfsOpenFlagsNone))
    {
        MORIX_LOG_ERROR("Unable to open file '%s' for adding to the archive '%s'", sourcePath, m_Path.c_str());
        return false;
    }
    const uint64_t fileSize = source.Size();
    if (!AppendNode(nodePath, flags, fileSize))
        return false;

    const bool streamed = IsStreamedBlock();
    // A chunked read stops at the chunk border, counting what earlier files left staged. With
    // chunks of 100, 30 staged and a file of 150, it reads 70 and flushes, then reads 80, which
    // wait for the next file or the end of the block.
    const uint64_t piece = streamed ? kStreamBufferSize : m_ChunkSize;
    uint64_t left = fileSize;
    while (left > 0)
    {
        const uint64_t staged = m_Staging.size();
        const uint64_t want = MinSize(piece - staged, left);
        m_Staging.resize_uninitialized(static_cast<size_t>(staged + want));
        uint64_t got = 0;
        while (got < want)
        {
            uint64_t read = 0;
            // A short read is continued; one that returns nothing means the file ended early.
            if (!source.Read(want - got, m_Staging.data() + staged + got, &read) || read == 0 || read > want - got)
                break;
            got += read;
        }
        if (got != want)
        {
            // Drops the incomplete piece but keeps what was staged before it.
            m_Staging.resize_uninitialized(static_cast<size_t>(staged));
            MORIX_LOG_ERROR("Failed to read data from file '%s' when adding to the archive '%s'!", sourcePath, m_Path.c_str());
            return false;
        }
        left -= want;
        if (!streamed && m_Staging.size() < m_ChunkSize)
            continue;
        if (!EndBlock(false))
            return false;
    }
    return true;
}

// Writes the block list and then the directory at the current file position, so the moment of the
// call decides the layout: after the data, or right behind the reserved header. It also fills in
// the header fields that depend on the sizes.
bool ArchiveWriter::WriteBlockInfo()
{
    const uint64_t size = m_BlockInfo.GetBlockListSize() + ArchiveBlockInfo::GetArchiveDirectorySize(m_Nodes);
    if (size > 0xFFFFFFFFu)
    {
        MORIX_LOG_ERROR("The block information of the archive '%s' needs %llu bytes, more than its 32-bit size holds", m_Path.c_str(),
                        static_cast<unsigned long long>(size));
        return false;
    }
    dynamic_array<uint8_t> buffer(kMemFile);
    buffer.resize_uninitialized(static_cast<size_t>(size));
    ArchiveByteWriter writer(buffer.data(), size);
    // The buffer has exactly the computed size, so the final position must match it; otherwise the
    // sizes put in the header would be wrong.
    if (!WriteArchiveBlockList(writer, m_BlockInfo) || !WriteArchiveDirectory(writer, m_Nodes) || writer.Position() != size)
        return false;
    if (!WriteAll(buffer.data(), size))
        return false;

    m_BlockInfoSize = size;
    m_Header.compressedBlockInfoSize = static_cast<uint32_t>(size);
    m_Header.uncompressedBlockInfoSize = static_cast<uint32_t>(size);
    // The block information is never compressed and always holds the directory.
    m_Header.flags = (m_Header.flags & ~uint32_t(0x7F)) | kArchiveDirectoryFollowsBlocks;
    m_Header.totalSize = m_Header.GetHeaderSize() + size + m_StoredTotal;
    return true;
}

// Appends the blocks from the temporary file to the final one, behind the block information just
// written.
bool ArchiveWriter::CopyTemporaryData()
{
    String temporary(m_Path);
    temporary += kTemporarySuffix;
    VfsFile source;
    if (!source.OpenPath(temporary.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
    {
        MORIX_LOG_ERROR("Unable to open temporary archive file for reading: '%s'", temporary.c_str());
        return false;
    }
    dynamic_array<uint8_t> piece(kMemFile);
    piece.resize_uninitialized(static_cast<size_t>(kCopyPieceSize));
    uint64_t copied = 0;
    for (;;)
    {
        uint64_t read = 0;
        if (!source.Read(kCopyPieceSize, piece.data(), &read) || read == 0 || read > kCopyPieceSize)
            break;
        if (!WriteAll(piece.data(), read))
            break;
        copied += read;
    }
    source.Close();
    // The copy loop ends the same way on end of file and on an error, so only the byte count tells
    // them apart. On a mismatch the temporary file is left in place.
    if (copied != m_StoredTotal)
    {
        MORIX_LOG_ERROR("Copying data failed when creating archive file: '%s'", m_Path.c_str());
        return false;
    }
    // A leftover temporary file does not harm the archive, so this only warns.
    if (!GetVirtualFileSystem()->Delete(temporary.c_str(), false))
        MORIX_LOG_WARNING("Unable to delete temporary archive file: '%s'", temporary.c_str());
    return true;
}

// Ends the last block and assembles the file; at least one Begin call is needed, even for an
// archive without data. The order of the steps is the order of the parts in the file, except for
// the header, which goes last into its reserved gap.
bool ArchiveWriter::Finish(uint32_t* crc)
{
    if (!m_BlockBegun)
    {
        MORIX_LOG_ERROR(kBeginBlockMessage, m_Path.c_str());
        MORIX_LOG_ERROR(kFinalBlockMessage, m_Path.c_str());
        return false;
    }
    if (!EndBlock(true))
    {
        MORIX_LOG_ERROR(kFinalBlockMessage, m_Path.c_str());
        return false;
    }
    // Nothing more may be added once the archive is being assembled.
    m_BlockBegun = false;

    if (m_BlockInfoFirst)
    {
        // OpenOutput would close the file too, but ignores the result; closing here lets a failure
        // be noticed before the data is read back.
        if (!m_File.Close())
        {
            MORIX_LOG_ERROR("Failed to close temporary archive file: '%s'", m_Path.c_str());
            return false;
        }
        if (!OpenOutput(m_Path.c_str()))
        {
            MORIX_LOG_ERROR("Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        if (!ReserveHeader())
            return false;
        m_Crc = Crc32End(m_Crc);
    }

    if (!WriteBlockInfo())
    {
        MORIX_LOG_ERROR("Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (m_BlockInfoFirst && !CopyTemporaryData())
        return false;

    // The header can be written only now, since its sizes and flags are set by WriteBlockInfo.
    if (!m_File.Seek(0, kVfsSeekStart))
    {
        MORIX_LOG_ERROR("Unable to seek archive file: '%s'", m_Path.c_str());
        return false;
    }
    dynamic_array<uint8_t> headerBytes(kMemFile);
    ArchiveByteWriter headerWriter(headerBytes);
    if (!WriteArchiveHeader(headerWriter, m_Header) || !WriteAll(headerBytes.data(), headerBytes.size()))
    {
        MORIX_LOG_ERROR("Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }

    // Both layouts hold the same three parts in a different order, so one sum fits both: with 1000
    // stored bytes, 140 of block information and a header of 60, the file must be 1200 bytes long.
    const uint64_t expected = m_StoredTotal + m_BlockInfoSize + m_Header.GetHeaderSize();
    const uint64_t actual = m_File.Size();
    if (expected != actual)
    {
        MORIX_LOG_ERROR("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                        static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual));
        return false;
    }
    if (!m_File.Close())
    {
        MORIX_LOG_ERROR("Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }

    // With the block information at the end the data starts right after the header.
    m_DataOffset = m_Header.GetDataOffset();
    if (crc != nullptr)
        *crc = m_BlockInfoFirst ? m_Crc : 0;
    return true;
}
} // namespace morix
