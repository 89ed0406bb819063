// The player preferences beside their peers, on a store of 1,000 keys (a third each integers,
// floats and strings of 12 bytes, keys of 16 to 20 characters that need no escaping):
//
// "PrefsWriteXml": the document text of the store (no I/O) beside snprintf of the same lines
// into one std::string. The peer is given the strings' Base64 texts ready made; the engine
// path encodes them itself.
// "PrefsReadFile": the file read into a fresh store (open, TinyXML's load and parse, the
// entry rules, the map inserts) beside TinyXML's load and parse of the same file alone.
// "PrefsSetGetInt": SetInt and then GetInt of every key beside the same on a
// std::map<std::string, int>.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <tinyxml.h>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/Base64.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Benchmarks/Support/BenchmarkFolder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times writing, reading and set/get of one preferences store, each against a hand-written or
// library baseline. A single fixture, built on the first call to Fixture(), holds the keys, the
// filled store, the Base64 texts and the path of the written file, and the benchmarks only read
// from it. Each fetches what it needs before its timed loop, so building the fixture is never
// timed. Benchmarks that need a changing store or map create their own inside the loop.
constexpr int kKeyCount = 1000;

// The members depend on each other by position: keys and engineKeys hold the same names at the
// same index, while base64 follows the iteration order of store.GetEntries(). Changing the store
// after construction would break that second pairing.
struct PrefsFixture
{
    std::vector<std::string> keys;
    std::vector<String> engineKeys;
    std::vector<std::string> base64;
    PlayerPrefsStore store;
    std::string path;

    // The order matters: the store must be complete before its entries are walked for base64 and
    // before it is written to disk.
    PrefsFixture()
    {
        String encoded;
        for (int i = 0; i < kKeyCount; ++i)
        {
            // 7919 shares no factor with 100000, so the remainders differ for every i below 100000
            // and all 1,000 keys are distinct; PrefsReadFile_Morix relies on this when it compares
            // counts. For example, i = 13 gives 102947 % 100000 = 2947, hence
            // "preference.key.2947".
            keys.push_back("preference.key." + std::to_string(i * 7919 % 100000));
            engineKeys.emplace_back(keys.back().c_str());
            const String& key = engineKeys.back();
            switch (i % 3)
            {
                case 0: store.SetInt(key, i * 37 - 5000); break;
                case 1: store.SetFloat(key, static_cast<float>(i) * 0.731f); break;
                default:
                {
                    // The number stays six digits long (100062 for i = 2, 130938 for i = 998), so
                    // each value has 12 characters and encodes to 16 Base64 characters without
                    // padding.
                    const std::string value = "value-" + std::to_string(i * 31 + 100000);
                    store.SetString(key, String(value.c_str()));
                    break;
                }
            }
        }
        // Integer and float entries get a text too, so that one running index over the entries
        // finds the right text in PrefsWriteXml_Peer.
        for (const auto& [key, value] : store.GetEntries())
        {
            Base64Encode(value.string.c_str(), value.string.length(), encoded, 0, String());
            base64.emplace_back(encoded.c_str(), encoded.length());
        }
        path = bench::GetBenchmarkFolder().Add("prefs");
        store.WriteFile(String(path.c_str()));
    }
};

PrefsFixture& Fixture()
{
    // A function-local static is built once, however often the library reruns a benchmark with
    // other iteration counts.
    static PrefsFixture fixture;
    return fixture;
}

void PrefsWriteXml_Morix(benchmark::State& state)
{
    const PlayerPrefsStore& store = Fixture().store;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const String text = store.WriteXml();
        bytes = text.length();
        benchmark::DoNotOptimize(text.c_str());
    }
    // The store doesn't change between passes, so the last pass's length stands for each of them.
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void PrefsWriteXml_Peer(benchmark::State& state)
{
    const PrefsFixture& fixture = Fixture();
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::string text;
        // A starting capacity, not a limit: append grows the string where lines run longer. A
        // string entry with a 20-character key takes 73 characters.
        text.reserve(sizeof("<morix_prefs version_major=\"1\" version_minor=\"1\">\n") + fixture.store.GetEntries().size() * 56);
        // Must exceed the longest line: snprintf returns the untruncated length, which append then
        // trusts as the number of characters to copy from here.
        char line[512];
        int length = std::snprintf(line, sizeof(line), "<morix_prefs version_major=\"%d\" version_minor=\"%d\">\n", 1, 1);
        text.append(line, static_cast<size_t>(length));
        size_t index = 0;
        for (const auto& [key, value] : fixture.store.GetEntries())
        {
            switch (value.type)
            {
                case kPlayerPrefsInt:
                    length = std::snprintf(line, sizeof(line), "\t<pref name=\"%s\" type=\"int\">%d</pref>\n", key.c_str(), value.integer);
                    break;
                case kPlayerPrefsFloat:
                    length = std::snprintf(line, sizeof(line), "\t<pref name=\"%s\" type=\"float\">%g</pref>\n", key.c_str(),
                                           static_cast<double>(value.floatValue));
                    break;
                case kPlayerPrefsString:
                    length = std::snprintf(line, sizeof(line), "\t<pref name=\"%s\" type=\"string\">%s</pref>\n", key.c_str(),
                                           fixture.base64[index].c_str());
                    break;
            }
            text.append(line, static_cast<size_t>(length));
            // Advances for every type, not just strings, to stay in step with base64.
            ++index;
        }
        text.append("</morix_prefs>");
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void PrefsReadFile_Morix(benchmark::State& state)
{
    const String path(Fixture().path.c_str());
    for (auto _ : state)
    {
        // A new store for each pass makes every entry a first insert; its construction and
        // destruction are part of the time.
        PlayerPrefsStore store;
        const bool read = store.ReadFile(path);
        benchmark::DoNotOptimize(read);
        if (store.GetEntries().size() != static_cast<size_t>(kKeyCount))
            state.SkipWithError("the file did not read back");
    }
}

void PrefsReadFile_Peer(benchmark::State& state)
{
    const std::string& path = Fixture().path;
    for (auto _ : state)
    {
        TiXmlDocument document;
        const bool loaded = document.LoadFile(path.c_str());
        benchmark::DoNotOptimize(loaded);
    }
}

void PrefsSetGetInt_Morix(benchmark::State& state)
{
    const std::vector<String>& keys = Fixture().engineKeys;
    for (auto _ : state)
    {
        PlayerPrefsStore store;
        for (int i = 0; i < kKeyCount; ++i)
            store.SetInt(keys[static_cast<size_t>(i)], i);
        int64_t sum = 0;
        for (const String& key : keys)
            sum += store.GetInt(key, 0);
        benchmark::DoNotOptimize(sum);
    }
    // One set and one get per key, so 2,000 items a pass.
    state.SetItemsProcessed(static_cast<int64_t>(2 * kKeyCount) * state.iterations());
}

void PrefsSetGetInt_Peer(benchmark::State& state)
{
    const std::vector<std::string>& keys = Fixture().keys;
    for (auto _ : state)
    {
        std::map<std::string, int> store;
        for (int i = 0; i < kKeyCount; ++i)
            store[keys[static_cast<size_t>(i)]] = i;
        int64_t sum = 0;
        for (const std::string& key : keys)
        {
            // find leaves the map unchanged on a missing key, where operator[] would insert it;
            // the fallback 0 matches the default passed to GetInt. With every key present the sum
            // is 0 + 1 + ... + 999 = 499500.
            const auto found = store.find(key);
            sum += found != store.end() ? found->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(2 * kKeyCount) * state.iterations());
}
} // namespace

BENCHMARK(PrefsWriteXml_Morix)->Name("PrefsWriteXml/Morix");
BENCHMARK(PrefsWriteXml_Peer)->Name("PrefsWriteXml/Peer");
BENCHMARK(PrefsReadFile_Morix)->Name("PrefsReadFile/Morix");
BENCHMARK(PrefsReadFile_Peer)->Name("PrefsReadFile/Peer");
BENCHMARK(PrefsSetGetInt_Morix)->Name("PrefsSetGetInt/Morix");
BENCHMARK(PrefsSetGetInt_Peer)->Name("PrefsSetGetInt/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
