#pragma once
// The base of handlers that serve open files through a DataStream: the stream lives in the
// open entry's file state and the open-file operations are forwarded to it, answering false
// (0 for the position) when the entry holds no stream. Open, Close and Size stay the
// handler's own.
//
// Threads: as the stream, one thread at a time per open entry.

#include <cstdint>

#include "Runtime/Files/DataStream.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
// The stream origin of a file-system seek; both number their origins 1 to 3.
DataStreamSeekOrigin ToDataStreamSeekOrigin(VfsSeekOrigin origin);

class DataStream;

class DataStreamHandler : public VfsHandler
{
public:
    bool ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Seek(VfsEntry& entry, int64_t offset, VfsSeekOrigin origin) override;
    int64_t Position(VfsEntry& entry) override;
    bool SetLength(VfsEntry& entry, uint64_t length) override;

protected:
    static DataStream* DataStreamOf(const VfsEntry& entry);
};
} // namespace morix
