#pragma once
// The input of the kit's data fuzz target: six files one after another, each a little-endian
// 32-bit length and its bytes, in the order input workspace, visibility, system core, material
// data, probe-set core, RGBX texture (a missing tail counts as empty files).

#include <cstdint>
#include <cstring>
#include <vector>

namespace EnlightenDataFuzzInput
{
constexpr int kFileCount = 6;

inline std::vector<std::vector<uint8_t>> Split(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> files(kFileCount);
    size_t at = 0;
    for (int i = 0; i < kFileCount && at + 4 <= size; ++i)
    {
        uint32_t length;
        memcpy(&length, data + at, 4);
        at += 4;
        size_t take = length < size - at ? length : size - at;
        files[size_t(i)].assign(data + at, data + at + take);
        at += take;
    }
    return files;
}

inline std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& files)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& file : files)
    {
        uint32_t length = uint32_t(file.size());
        const auto* p = reinterpret_cast<const uint8_t*>(&length);
        out.insert(out.end(), p, p + 4);
        out.insert(out.end(), file.begin(), file.end());
    }
    return out;
}
} // namespace EnlightenDataFuzzInput
