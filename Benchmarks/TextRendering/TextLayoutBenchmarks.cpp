// Text layout: rich-text tags.
//
// - TextTagsParse: ParseTextTags over a 16,000-character text with a tag every 20 characters
//   (bold, colour and size tags, opened and closed in turn), against a plain loop over the same
//   units that only finds the "<" characters.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Modules/TextRendering/Layout/TextTagParser.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kTaggedTextLength = 16000;

std::vector<uint16_t> TaggedUnits()
{
    static const char* const kTags[] = {"<b>", "</b>", "<color=#ff8000>", "</color>", "<size=20>", "</size>"};
    std::string text;
    size_t next = 0;
    while (text.size() < kTaggedTextLength)
    {
        if (text.size() % 20 == 0)
            text += kTags[next++ % 6];
        else
            text += static_cast<char>('a' + text.size() % 26);
    }
    // Every tag closed: the list stays valid.
    while (next % 6 != 0)
        text += kTags[next++ % 6];
    return std::vector<uint16_t>(text.begin(), text.end());
}

UTF16String MakeText(const std::vector<uint16_t>& units)
{
    UTF16String text;
    text.Borrow(units.data(), static_cast<int32_t>(units.size()));
    return text;
}

void TextTagsParseMorix(benchmark::State& state)
{
    const std::vector<uint16_t> units = TaggedUnits();
    const UTF16String text = MakeText(units);
    TextTagList tags(kMemTempAlloc);
    for (auto _ : state)
    {
        ParseTextTags(text, tags);
        benchmark::DoNotOptimize(tags.data());
    }
    if (tags.empty())
        state.SkipWithError("the text's tags did not parse");
}

void TextTagsParsePeer(benchmark::State& state)
{
    const std::vector<uint16_t> units = TaggedUnits();
    std::vector<int32_t> found;
    found.reserve(units.size());
    for (auto _ : state)
    {
        found.clear();
        for (size_t i = 0; i < units.size(); ++i)
        {
            if (units[i] == '<')
                found.push_back(static_cast<int32_t>(i));
        }
        benchmark::DoNotOptimize(found.data());
    }
}
} // namespace

BENCHMARK(TextTagsParseMorix)->Name("TextTagsParse/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextTagsParsePeer)->Name("TextTagsParse/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
