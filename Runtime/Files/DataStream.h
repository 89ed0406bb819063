#pragma once
// An open file of a handler other than the local disk. The handler keeps the stream in the
// open entry's file state and forwards the entry's open-file operations to it; closing the
// entry destroys the stream. Positions and sizes are 64-bit; a count out is optional and
// receives the bytes moved.
//
// One thread at a time per stream: the position belongs to the thread using the open file.

#include <cstdint>

namespace morix
{
enum DataStreamSeekOrigin : int32_t
{
    kSeekFromStart = 1,
    kSeekFromCurrent = 2,
    kSeekFromEnd = 3,
};

class DataStream
{
public:
    virtual ~DataStream();

    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) = 0;
    // ReadAt at the current position.
    virtual bool Read(uint64_t size, void* buffer, uint64_t* count) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* count) = 0;
    // WriteAt at the current position.
    virtual bool Write(uint64_t size, const void* data, uint64_t* count) = 0;
    virtual bool Seek(int64_t offset, DataStreamSeekOrigin origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // True for streams whose bytes are all at hand without waiting (memory and archive
    // nodes); false for streams that call out to script code.
    virtual bool ExtraQuery() = 0;
};
} // namespace morix
