#pragma once
// Produces a "MorixFS" archive from data handed over piece by piece. The caller opens the
// archive, begins a block (chunked: every chunk becomes one independently compressed block;
// streamed: one block fed as a stream), adds data, declares the nodes that name ranges of
// the uncompressed data, and finishes:
//
//     ArchiveWriter writer;
//     writer.Open(path, false);
//     writer.BeginChunkedBlock(kCompressionLz4, 5, 128 * 1024);
//     writer.AddNodeData("CAB-main", kArchiveNodeSerializedFile, bytes, count);
//     writer.Finish(nullptr);
//
// With the block information last the header is reserved at the file's start, the data
// follows and the block information is appended at the end. With the block information
// first the data goes to "<path>.tmp" and Finish assembles header, block information and
// data in the archive; only then is a CRC-32 of the uncompressed data kept.
//
// Chunks that compression does not make smaller are stored as they are (kind 0). Only
// stored (0) and LZ4 (2) blocks can be written; the LZ4 compressor has no stream form, so
// streamed blocks are stored. The block information itself is never compressed.
//
// Every failure logs an error and answers false; nothing is rolled back, and a partly
// written archive or temporary file stays where it is. One thread at a time per writer.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/VfsFile.h"

namespace morix
{
class ArchiveWriter
{
public:
    // The largest block: block sizes are 32-bit.
    static constexpr uint64_t kMaxBlockSize = 0xFFFFFFFFu;
    static constexpr uint64_t kStreamBufferSize = 128 * 1024;
    static constexpr uint64_t kCopyPieceSize = 32 * 1024;

    ArchiveWriter();
    // Closes the file; a temporary file is left in place.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool Open(const char* path, bool blockInfoFirst);

    bool BeginBlock(bool streamed, CompressionType type, uint32_t level, uint32_t chunkSize);
    // A chunk size of 0 is refused.
    bool BeginChunkedBlock(CompressionType type, uint32_t level, uint32_t chunkSize);
    bool BeginStreamedBlock(CompressionType type, uint32_t level);

    // Whole chunks are compressed straight from the caller's bytes; the rest is staged
    // until the chunk fills, the block ends or the archive is finished.
    bool AddData(const void* data, uint64_t count);
    // Writes what is staged: a chunked block flushes its partial chunk, a streamed block
    // its stream (and closes it with finish).
    bool EndBlock(bool finish);

    // The node's range [offset, offset + size) of the uncompressed data may not overlap
    // another node's, and its path must be new. Nodes may come before or after their data.
    bool AddNode(const char* path, ArchiveNodeFlags flags, uint64_t offset, uint64_t size);
    // AddNode at the end of the last node added (0 when there is none).
    bool AppendNode(const char* path, ArchiveNodeFlags flags, uint64_t size);
    bool AddNodeData(const char* path, ArchiveNodeFlags flags, const void* data, uint64_t count);
    // A folder becomes a directory node of size 0; a file a node with its bytes as data.
    bool AddFile(const char* sourcePath, const char* nodePath, ArchiveNodeFlags flags);

    // The out CRC-32 (may be null) receives the CRC of the uncompressed data with the
    // block information first, 0 otherwise.
    bool Finish(uint32_t* crc);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const dynamic_array<ArchiveBlock>& GetBlocks() const { return m_BlockInfo.blocks; }
    const ArchiveDirectory& GetNodes() const { return m_Nodes; }
    uint64_t GetUncompressedTotal() const { return m_UncompressedTotal; }
    uint64_t GetStoredTotal() const { return m_StoredTotal; }
    // Position of the first block, known after Finish: header size + block-information
    // size, or the header size alone with the block information at the end.
    uint64_t GetDataOffset() const { return m_DataOffset; }

private:
    bool IsStreamedBlock() const { return (m_Record.flags & kArchiveBlockStreamed) != 0; }
    bool BlockBegunOrLog();
    bool OpenOutput(const char* path);
    bool ReserveHeader();
    // Writes all bytes, continuing short writes; false when the file stops taking them.
    bool WriteAll(const void* data, uint64_t count);
    // One chunk from the given bytes (staged or borrowed from the caller).
    bool FlushChunk(const uint8_t* data, uint64_t count);
    bool FlushStagedChunk();
    bool WriteStreamed(const uint8_t* data, uint64_t count, bool finish);
    // WriteStreamed that closes the block at kMaxBlockSize and goes on with a new one.
    bool WriteStreamedSplit(const uint8_t* data, uint64_t count, bool finish);
    bool FinishStreamBlock();
    bool WriteBlockInfo();
    bool CopyTemporaryData();
    void DestroyCompressor();

    String m_Path;
    VfsFile m_File;
    ArchiveHeader m_Header;
    ArchiveBlockInfo m_BlockInfo;
    ArchiveDirectory m_Nodes;
    uint64_t m_UncompressedTotal;
    uint64_t m_StoredTotal;
    uint64_t m_DataOffset;
    uint64_t m_BlockInfoSize;
    uint32_t m_Crc;
    bool m_BlockInfoFirst;
    uint32_t m_Level;
    uint64_t m_ChunkSize;
    Compressor* m_Compressor;
    void* m_StreamContext;
    dynamic_array<uint8_t> m_Staging;
    dynamic_array<uint8_t> m_CompressionBuffer;
    ArchiveBlock m_Record;
    bool m_BlockBegun;
};
} // namespace morix
