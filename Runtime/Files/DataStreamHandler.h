#pragma once
// The base of handlers that serve open files through a DataStream: the stream lives in the
// open entry's file state and the open-file operations are forwarded to it, answering false
// (0 for the position) when the entry holds no stream. Open, Close and Size stay the
// handler's own.
//
// Threads: as the stream, one thread at a time per open entry.

#include <cstdint>

#include "Runtime/Files/DataStream.h"
#include "Runtime/Files/VfsHandlerOverrides.h"

namespace morix
{
// The stream origin of a file-system seek; both number their origins 1 to 3.
DataStreamSeekOrigin ToDataStreamSeekOrigin(VfsSeekOrigin origin);

class DataStream;

class DataStreamHandler : public VfsHandler
{
public:
    MORIX_VFS_STREAM_ACCESS_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)

protected:
    static DataStream* DataStreamOf(const VfsEntry& entry);
};
} // namespace morix
