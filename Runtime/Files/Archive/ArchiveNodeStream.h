#pragma once
// The open file of one archive node: a read-only window [offset, offset + size) of the
// archive's uncompressed data, read through the archive's reader. The stream holds a
// counted reference to the reader and one use of its file from Open to Close, so the
// reader and its file outlive an unmount while the node stays open.
//
// One thread at a time per stream (the position is the stream's own); many streams over
// one reader read in parallel, the reader guarding its own state.

#include <cstdint>

#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/DataStream.h"

namespace morix
{
class ArchiveReader;

class ArchiveNodeStream final : public DataStream
{
public:
    ArchiveNodeStream();
    // Closes the stream when it is still open.
    ~ArchiveNodeStream() override;
    ArchiveNodeStream(const ArchiveNodeStream&) = delete;
    ArchiveNodeStream& operator=(const ArchiveNodeStream&) = delete;

    // Position 0, a reference to the reader and one use of its file; answers whether the
    // reader's file could be opened. The stream holds the reader (IsOpen) either way, and
    // Close gives the file use back. A null reader is refused (logged) and leaves the
    // stream closed.
    bool Open(ArchiveReader* reader, const ArchiveNode& node);

    // True while the stream holds its reader.
    bool IsOpen() override;
    // Gives back the file use and the reference; true, also when already closed.
    bool Close() override;
    // A position past the node's size reads nothing and fails. Otherwise at most the bytes
    // left in the node are read, and the position moves past what was read.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;
    bool Read(uint64_t size, void* buffer, uint64_t* count) override;
    // Nodes are read-only: false.
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* count) override;
    bool Write(uint64_t size, const void* data, uint64_t* count) override;
    bool SetLength(uint64_t length) override;
    // The target (from the start, the current position, or size - offset from the end)
    // must lie below the node's size; otherwise false and the position is kept.
    bool Seek(int64_t offset, DataStreamSeekOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    uint64_t Size() override { return m_Node.size; }
    // Node bytes are at hand without calling out to scripts.
    bool ExtraQuery() override { return true; }

    ArchiveReader* GetReader() const { return m_Reader; }
    const ArchiveNode& GetNode() const { return m_Node; }

private:
    ArchiveReader* m_Reader;
    ArchiveNode m_Node;
    uint64_t m_Position;
};
} // namespace morix
