#pragma once
// The input of the load-path fuzz target: a small data folder as a list of files, each
// [u8 name][u32 little-endian size][size bytes]. The name byte picks one of the files a
// scene's load reads (modulo their count); a later file of the same name replaces the earlier
// one, and a size past the input's end takes what is left.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morix::fuzz
{
inline constexpr const char* kLoadPathFileNames[] = {"level0", "sharedassets0.assets", "resources.assets"};
inline constexpr size_t kLoadPathFileCount = sizeof(kLoadPathFileNames) / sizeof(kLoadPathFileNames[0]);

struct LoadPathFile
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    bool present = false;
};

inline void SplitLoadPathInput(const uint8_t* data, size_t size, LoadPathFile (&files)[kLoadPathFileCount])
{
    size_t at = 0;
    while (size - at >= 5)
    {
        const size_t name = data[at] % kLoadPathFileCount;
        const uint32_t declared = static_cast<uint32_t>(data[at + 1]) | static_cast<uint32_t>(data[at + 2]) << 8 |
                                  static_cast<uint32_t>(data[at + 3]) << 16 | static_cast<uint32_t>(data[at + 4]) << 24;
        at += 5;
        const size_t length = declared < size - at ? declared : size - at;
        files[name] = {data + at, length, true};
        at += length;
    }
}

inline void AppendLoadPathFile(std::vector<uint8_t>& input, size_t name, const std::vector<uint8_t>& bytes)
{
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    input.push_back(static_cast<uint8_t>(name));
    for (int shift = 0; shift < 32; shift += 8)
        input.push_back(static_cast<uint8_t>(size >> shift));
    input.insert(input.end(), bytes.begin(), bytes.end());
}
} // namespace morix::fuzz
