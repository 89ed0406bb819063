#pragma once
// A second of a 16-bit mono sawtooth tone at 48 kHz written as a WAV file into the benchmark
// folder under the name given: the clip the audio benchmarks play. Empty when it cannot be
// written. Main thread only.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/Support/BenchmarkFolder.h"

namespace morix::bench
{
inline std::string WriteToneWav(const char* fileName)
{
    const std::string path = GetBenchmarkFolder().Add(fileName);
    const uint32_t frames = 48000;
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
    auto put32 = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    put32(36 + frames * 2);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(1);
    put32(48000);
    put32(48000 * 2);
    put16(2);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        put16(static_cast<uint16_t>(static_cast<int16_t>(((i * 37) % 2000) * 8 - 8000)));
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return std::string();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return path;
}
} // namespace morix::bench
