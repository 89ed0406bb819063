#pragma once
// The word loads the hash functions make at any byte offset, in the machine's own byte order
// (the published hash values are those of a little-endian machine). Any thread.

#include <cstdint>
#include <cstring>

namespace morix
{
template<class Word>
inline Word LoadUnaligned(const uint8_t* bytes)
{
    Word value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}
} // namespace morix
