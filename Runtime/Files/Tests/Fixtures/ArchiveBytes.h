#pragma once
// Archive bytes put together by hand, big-endian as every archive container stores them,
// independently of the archive writers under test.

#include <cstdint>
#include <string>
#include <vector>

namespace morix::test
{
struct ArchiveBytes
{
    std::vector<uint8_t> data;

    // The text and its NUL.
    ArchiveBytes& Text(const std::string& text)
    {
        Raw(text);
        data.push_back(0);
        return *this;
    }
    ArchiveBytes& Raw(const std::string& text)
    {
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    ArchiveBytes& U16(uint16_t value) { return Big(value, 2); }
    ArchiveBytes& U32(uint32_t value) { return Big(value, 4); }
    ArchiveBytes& U64(uint64_t value) { return Big(value, 8); }
    ArchiveBytes& Zeros(size_t count)
    {
        data.insert(data.end(), count, 0);
        return *this;
    }
    ArchiveBytes& Append(const std::vector<uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    ArchiveBytes& Big(uint64_t value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            data.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
};
} // namespace morix::test
