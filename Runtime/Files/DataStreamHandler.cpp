/*
 * Forwards a handler's open-file calls to the DataStream kept in the entry's file state. Each
 * operation looks the stream up again, tests it for null and passes the stream's own answer back,
 * so a derived handler supplies opening and closing and stores the stream in between. Nothing is
 * cached or locked here.
 */
#include "Runtime/Files/DataStreamHandler.h"

#include "Runtime/Files/DataStream.h"
#include "Runtime/Files/VfsEntry.h"

namespace morix
{
// ToDataStreamSeekOrigin is a bare cast, so a renumbered origin in either enum must stop the build
// here.
static_assert(static_cast<int>(kSeekFromStart) == kVfsSeekStart && static_cast<int>(kSeekFromCurrent) == kVfsSeekCurrent &&
                  static_cast<int>(kSeekFromEnd) == kVfsSeekEnd,
              "stream and file-system seek origins share their numbers");

DataStreamSeekOrigin ToDataStreamSeekOrigin(VfsSeekOrigin origin) { return static_cast<DataStreamSeekOrigin>(origin); }

// Unchecked cast: the file state must hold a DataStream pointer converted as such, or zero, which
// reads as null.
DataStream* DataStreamHandler::DataStreamOf(const VfsEntry& entry) { return reinterpret_cast<DataStream*>(entry.GetFileState()); }

bool DataStreamHandler::ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    DataStream* stream = DataStreamOf(entry);
    return stream != nullptr && stream->ReadAt(position, size, buffer, bytesRead);
}

bool DataStreamHandler::Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    DataStream* stream = DataStreamOf(entry);
    return stream != nullptr && stream->Read(size, buffer, bytesRead);
}

bool DataStreamHandler::WriteAt(VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    DataStream* stream = DataStreamOf(entry);
    return stream != nullptr && stream->WriteAt(position, size, data, bytesWritten);
}

bool DataStreamHandler::Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    DataStream* stream = DataStreamOf(entry);
    return stream != nullptr && stream->Write(size, data, bytesWritten);
}

bool DataStreamHandler::Seek(VfsEntry& entry, int64_t offset, VfsSeekOrigin origin)
{
    DataStream* stream = DataStreamOf(entry);
    return stream != nullptr && stream->Seek(offset, ToDataStreamSeekOrigin(origin));
}

int64_t DataStreamHandler::Position(VfsEntry& entry)
{
    DataStream* stream = DataStreamOf(entry);
    // A position of 0 also stands for an entry without a stream, so it proves nothing about being
    // open.
    return stream != nullptr ? static_cast<int64_t>(stream->Position()) : 0;
}

bool DataStreamHandler::SetLength(VfsEntry& entry, uint64_t length)
{
    DataStream* stream = DataStreamOf(entry);
    return stream != nullptr && stream->SetLength(length);
}
} // namespace morix
