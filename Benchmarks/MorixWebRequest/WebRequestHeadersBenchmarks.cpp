// A 40-line response header block read line by line, as libcurl's header callback hands the
// lines over: into the engine's header list through ParseLines, against the same walk with a
// std::unordered_map insert per line (names lowered, repeated names joined). Target: at most 2x.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Modules/MorixWebRequest/WebRequestHeaders.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

std::vector<std::string> HeaderLines()
{
    std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
    for (int i = 0; i < 38; ++i)
        lines.push_back("X-Header-" + std::to_string(i % 30) + ": value number " + std::to_string(i) + " with some text\r\n");
    lines.push_back("\r\n");
    return lines;
}

void BM_ResponseHeaderLines_Morix(benchmark::State& state)
{
    const std::vector<std::string> lines = HeaderLines();
    for (auto _ : state)
    {
        WebRequestHeaders headers;
        for (const std::string& line : lines)
            headers.ParseLines(line.data(), line.size());
        benchmark::DoNotOptimize(headers.size());
    }
}

void BM_ResponseHeaderLines_Peer(benchmark::State& state)
{
    const std::vector<std::string> lines = HeaderLines();
    for (auto _ : state)
    {
        std::unordered_map<std::string, std::string> headers;
        for (const std::string& line : lines)
        {
            const char* colon = static_cast<const char*>(std::memchr(line.data(), ':', line.size()));
            if (colon == nullptr)
                continue;
            std::string name(line.data(), colon);
            for (char& c : name)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            const char* value = colon + 1;
            const char* end = line.data() + line.size();
            while (value < end && (*value == ' ' || *value == '\t'))
                ++value;
            while (end > value && (end[-1] == '\r' || end[-1] == '\n'))
                --end;
            auto [entry, added] = headers.try_emplace(std::move(name), value, end);
            if (!added)
            {
                entry->second.push_back(',');
                entry->second.append(value, end);
            }
        }
        benchmark::DoNotOptimize(headers.size());
    }
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ResponseHeaderLines_Morix)->Name("BM_ResponseHeaderLines/Morix");
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ResponseHeaderLines_Peer)->Name("BM_ResponseHeaderLines/Peer");
