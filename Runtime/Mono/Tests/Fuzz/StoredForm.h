#pragma once
// An object's stored form through the binary transfers, for the fuzz targets that read a
// manager's fields from fuzzed bytes and check that what was read writes and reads back the
// same, and for the seed writer that makes their corpora.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"

namespace morix::fuzz
{
// The bytes the read consumed.
inline uint64_t ReadStoredForm(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    object.VirtualTransfer(transfer);
    return transfer.GetCacheReader().EndReading();
}

inline dynamic_array<uint8_t> WriteStoredForm(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    object.VirtualTransfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Aborts unless the object's stored form reads back into the same bytes.
inline void CheckStoredFormRoundTrip(Object& object)
{
    const dynamic_array<uint8_t> first = WriteStoredForm(object);
    ReadStoredForm(object, first.data(), first.size());
    const dynamic_array<uint8_t> second = WriteStoredForm(object);
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        std::abort();
}
} // namespace morix::fuzz
