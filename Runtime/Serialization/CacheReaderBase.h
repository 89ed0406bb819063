#pragma once
// The sources and sinks of the block-cached streams. A cache hands out fixed-size blocks:
// the reader or writer locks one block at a time, copies values in or out, and unlocks it
// before locking the next. Where the bytes live (a file, a growable array, a list of
// blocks) is the cache's business.
//
// Threads: a cache is used by one reader or writer, on one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase();
    // Copies size bytes at the absolute position, bypassing the block slots.
    virtual void DirectRead(void* destination, uint64_t position, size_t size) = 0;
    // Makes the block available: its first byte and one past its last readable byte.
    virtual void LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheBlockSize() const = 0;
    // Names the source in messages.
    virtual String GetPathName() const = 0;
    virtual uint64_t GetFileSize() const = 0;
    // The whole data when the source is one piece of memory; the base logs and answers null.
    virtual const uint8_t* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase();
    // Called once when writing ends, with the number of bytes written.
    virtual bool CompleteWriting(size_t size) = 0;
    // Whether the sink is written in the background; no sink of this engine is.
    virtual bool WritesInBackground() const;
    // Makes the block writable, growing the storage as needed.
    virtual void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheBlockSize() const = 0;
    virtual String GetPathName() const = 0;
    virtual uint8_t* GetAddressOfMemory();
};
} // namespace morix
