#pragma once
// A script's System.IO.Stream read as a file, so that an archive can be opened from a stream
// a script hands over (asset bundles loaded from a stream). Read-only. The stream is reached
// only through the three static methods of MorixEngine.ManagedStreamHelpers in the core
// module (read, seek, length), each writing its result through an address the file passes,
// and bytes come in through one managed byte array used as the read buffer: reading a
// stream front to back costs one script call per buffer, with no seek in between.
//
//     ManagedObjectHandle handle;
//     ManagedObjectHandle::AcquireStrong(handle, stream);     // one handle per file
//     VfsEntry entry;
//     CreateManagedStreamFile(entry, kMemFile, stream, domain, 0, handle);
//     VfsFile file;
//     file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone);      // closing it frees the file
//
// The file takes the stream handle over and releases it when it closes; the buffer array is
// kept by a strong handle of its own between calls. Every call into script code attaches the
// calling thread to the stored domain around it, so any thread may read (one at a time: the
// file has no lock). A managed exception is logged and fails the call.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/DataStream.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class VfsEntry;

class ManagedStreamFile final : public DataStream
{
public:
    static constexpr int32_t kDefaultBufferSize = 32768;

    // A buffer size of 0 or below takes the default. The handle record is taken over: the
    // caller's record is left empty.
    ManagedStreamFile(MonoObject* stream, MonoDomain* domain, int32_t bufferSize, ManagedObjectHandle& streamHandle);
    ~ManagedStreamFile() override;
    ManagedStreamFile(const ManagedStreamFile&) = delete;
    ManagedStreamFile& operator=(const ManagedStreamFile&) = delete;

    bool IsOpen() override;
    // Releases both handles and drops the buffer; every later read fails.
    bool Close() override;
    // True when at least one byte was copied; a failed refill ends the read.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;
    bool Read(uint64_t size, void* buffer, uint64_t* count) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* count) override;
    bool Write(uint64_t size, const void* data, uint64_t* count) override;
    // Moves the file's position only (negative results become 0); the script stream follows
    // at the next refill. Always true.
    bool Seek(int64_t offset, DataStreamSeekOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    // Asked of the script stream until it answers a length other than 0, then kept.
    uint64_t Size() override;
    bool ExtraQuery() override { return false; }

    int32_t GetBufferSize() const { return m_BufferSize; }

private:
    bool EnsureReadBuffer();
    // The buffer's first byte after a read of up to count bytes, or null (bytesRead 0).
    const uint8_t* ReadIntoBuffer(int32_t count, int32_t* bytesRead);
    bool SeekStream(int64_t offset, DataStreamSeekOrigin origin, uint64_t* newPosition);
    uint64_t QueryLength();

    MonoObject* m_Stream;
    ManagedObjectHandle m_StreamHandle;
    MonoArray* m_Buffer;
    ManagedObjectHandle m_BufferHandle;
    int32_t m_BufferSize;
    const uint8_t* m_BufferData;
    uint64_t m_BufferStart;
    uint64_t m_BufferLength;
    uint64_t m_Position;
    uint64_t m_StreamPosition;
    uint64_t m_CachedLength;
    MonoDomain* m_Domain;
};

// Allocates the file under the label and makes the entry a stream entry over it (owned:
// closing the VfsFile opened on the entry closes and frees the file).
void CreateManagedStreamFile(VfsEntry& entry, MemoryLabel label, MonoObject* stream, MonoDomain* domain, int32_t bufferSize,
                             ManagedObjectHandle& streamHandle);
} // namespace morix
