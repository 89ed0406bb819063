#pragma once
// The check the loading layer's fuzz targets end with: what an object read from fuzzed bytes
// writes must read back into a fresh object of its class, and that object must write the same
// number of bytes (and, where the form has no order of its own to lose, the same bytes).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/MemorySerialization.h"

namespace morix::fuzz
{
inline void CheckOrAbort(bool condition)
{
    if (!condition)
        std::abort();
}

template<class T>
T* ProduceFuzzObject()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// The fresh object read back, for the caller's own comparisons; the caller deletes it.
template<class T>
T* CheckWrittenFormReadsBack(T& object, bool sameBytes)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    CheckOrAbort(WriteObjectToVector(object, written));
    T* again = ProduceFuzzObject<T>();
    CheckOrAbort(ReadObjectFromVector(*again, written));
    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    CheckOrAbort(WriteObjectToVector(*again, rewritten));
    CheckOrAbort(written.size() == rewritten.size());
    CheckOrAbort(!sameBytes || std::memcmp(written.data(), rewritten.data(), written.size()) == 0);
    return again;
}
} // namespace morix::fuzz
