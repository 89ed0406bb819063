#pragma once
// Lets any DataStream be opened and used as a VfsFile without a mounted handler: the
// adapter stands in as the entry's stream and forwards every open-file operation to the
// DataStream, which keeps the position. Build an entry around one with
// AttachStreamToEntry (or by hand: an entry with no handler and the adapter as stream),
// then VfsFile::Open it; closing the file destroys the adapter, and the stream too when
// the adapter owns it. The entry the file was opened from is not to be used after that.
//
// One thread at a time, as for any open file.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
class DataStream;
class VfsEntry;

class StreamVfsAdapter final : public VfsStream
{
public:
    // Allocated under the label with MORIX_NEW; an owned stream must come from the same
    // label, as both are freed with it at Close.
    StreamVfsAdapter(DataStream* stream, MemoryLabel label, bool ownsStream);
    ~StreamVfsAdapter() override;
    StreamVfsAdapter(const StreamVfsAdapter&) = delete;
    StreamVfsAdapter& operator=(const StreamVfsAdapter&) = delete;

    // Stores the stream as the entry's file state; mode and flags are not looked at.
    bool Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags flags) override;
    bool ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    // Closes and destroys an owned stream (its answer is the result; true when not owned),
    // then destroys the adapter itself and leaves the entry without file state or stream.
    bool Close(VfsEntry& entry) override;
    bool Seek(VfsEntry& entry, int64_t offset, VfsSeekOrigin origin) override;
    int64_t Position(VfsEntry& entry) override;
    bool SetLength(VfsEntry& entry, uint64_t length) override;
    uint64_t Size(VfsEntry& entry) override;

    DataStream* GetStream() const { return m_Stream; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    bool OwnsStream() const { return m_OwnsStream; }

private:
    DataStream* m_Stream;
    MemoryLabel m_MemoryLabel;
    bool m_OwnsStream;
};

// Makes the entry (detached from what it held) an entry with an empty path, no handler
// and a new adapter over the stream as its stream, allocated under the label and owning
// the stream when owns is set. Open a VfsFile on it with VfsFile::Open; closing the file
// frees the adapter (and the owned stream). A null stream is refused (logged) and leaves
// the entry cleared.
void AttachStreamToEntry(VfsEntry& entry, MemoryLabel label, DataStream* stream, bool owns);
} // namespace morix
