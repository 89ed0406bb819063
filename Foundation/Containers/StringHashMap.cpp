/*
 * Computes the seeded xxHash of string keys; with length zero the pointer goes unused.
 */
#include "Foundation/Containers/StringHashMap.h"

#include <xxhash.h>

namespace morix
{
uint32_t HashStringKey(const char* characters, size_t length)
{
    return static_cast<uint32_t>(XXH32(length == 0 ? "" : characters, length, kStringHashMapSeed));
}
} // namespace morix
