// The graphics assets: shader keyword and tag look-ups of names already registered, on one and
// on eight threads, against std::map under std::shared_mutex (case-folding for tags, as the tag
// registry compares); and unpacking a shader's 1 MiB program blob from its LZ4 block against
// liblz4's LZ4_decompress_safe of the same block into a fresh buffer.

#include <benchmark/benchmark.h>

#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kNameCount = 64;

// The built-in keywords and content keywords, as materials ask for them.
const std::vector<std::string>& KeywordNames()
{
    // The lambda runs once, under the language's guard for local statics: when eight threads
    // arrive together, one fills the list and the others wait until it is complete.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < morix::kBuiltinShaderKeywordCount; ++i)
            list.push_back(morix::GetShaderKeywordName(i).c_str());
        // Numbering goes on from the count of built-ins. Should there be 64 or more of those,
        // nothing is added and the list is longer than kNameCount, which is why the look-ups wrap
        // at names.size().
        for (int i = static_cast<int>(list.size()); i < kNameCount; ++i)
            list.push_back("_BENCH_KEYWORD_" + std::to_string(i));
        // Every name is registered here, before any timed loop, so the timed calls find existing
        // keywords and do not create them.
        for (const std::string& name : list)
            morix::GetOrCreateShaderKeyword(name.c_str(), name.size());
        return list;
    }();
    return names;
}

// Tag names and values of sub-shaders and passes, in the letter case content writes them.
const std::vector<std::string>& TagTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list = {"LightMode",   "ForwardBase", "ForwardAdd", "ShadowCaster",    "RenderType", "Opaque",
                                         "Transparent", "Queue",       "Geometry",   "IgnoreProjector", "True"};
        // Eleven texts are written out above, so the made-up ones run from BenchTag11 to
        // BenchTag63.
        for (int i = static_cast<int>(list.size()); i < kNameCount; ++i)
            list.push_back("BenchTag" + std::to_string(i));
        for (const std::string& text : list)
            morix::ShaderTagToID(text.c_str(), text.size());
        return list;
    }();
    return texts;
}

// Orders strings as if A to Z were lower case. "Queue" and "QUEUE" are each not less than the
// other, so the map treats them as one key.
struct FoldedLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < common; ++i)
        {
            // Compared as unsigned char, so bytes above 127 sort after ASCII whatever the
            // signedness of char.
            unsigned char left = static_cast<unsigned char>(a[i]);
            unsigned char right = static_cast<unsigned char>(b[i]);
            left = left >= 'A' && left <= 'Z' ? static_cast<unsigned char>(left + 32) : left;
            right = right >= 'A' && right <= 'Z' ? static_cast<unsigned char>(right + 32) : right;
            if (left != right)
                return left < right;
        }
        // With an equal common part the shorter string comes first: "Forward" before "ForwardAdd".
        return a.size() < b.size();
    }
};

// The map is filled in the constructor and only read afterwards. Each name maps to its index in
// the list; of names the map holds equal, emplace keeps the first.
template<class Map>
struct PeerRegistry
{
    explicit PeerRegistry(const std::vector<std::string>& names)
    {
        for (size_t i = 0; i < names.size(); ++i)
            map.emplace(names[i], static_cast<int>(i));
    }
    int Find(const std::string& name)
    {
        // A shared lock lets all threads search at once, yet each look-up still updates the
        // mutex's own state, a cost that shows with eight threads.
        std::shared_lock<std::shared_mutex> lock(mutex);
        const auto found = map.find(name);
        return found != map.end() ? found->second : -1;
    }
    Map map;
    std::shared_mutex mutex;
};

void BM_KeywordLookupMorix(benchmark::State& state)
{
    const std::vector<std::string>& names = KeywordNames();
    // Threads start 7 names apart, thread 0 at index 0 and thread 7 at 49, so they do not ask for
    // the same name in step.
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
    {
        const std::string& name = names[i++ % names.size()];
        benchmark::DoNotOptimize(morix::GetOrCreateShaderKeyword(name.c_str(), name.size()));
    }
}

void BM_KeywordLookupPeer(benchmark::State& state)
{
    // Static, so all threads search one map behind one mutex; a registry per thread would remove
    // the contention being measured. It is built before the timed loop.
    static PeerRegistry<std::map<std::string, int>> peer(KeywordNames());
    const std::vector<std::string>& names = KeywordNames();
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.Find(names[i++ % names.size()]));
}

void BM_TagLookupMorix(benchmark::State& state)
{
    const std::vector<std::string>& texts = TagTexts();
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
    {
        const std::string& text = texts[i++ % texts.size()];
        benchmark::DoNotOptimize(morix::ShaderTagToID(text.c_str(), text.size()));
    }
}

void BM_TagLookupPeer(benchmark::State& state)
{
    // The comparator belongs to the map's type, so each step of a search pays for the case
    // folding.
    static PeerRegistry<std::map<std::string, int, FoldedLess>> peer(TagTexts());
    const std::vector<std::string>& texts = TagTexts();
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.Find(texts[i++ % texts.size()]));
}

BENCHMARK(BM_KeywordLookupMorix)->Name("ShaderKeywordLookup_1Thread/Morix")->Threads(1)->UseRealTime();
BENCHMARK(BM_KeywordLookupPeer)->Name("ShaderKeywordLookup_1Thread/Peer")->Threads(1)->UseRealTime();
// The threaded runs are measured by wall clock, since the CPU time of eight threads would not show
// how long they wait for each other.
BENCHMARK(BM_KeywordLookupMorix)->Name("ShaderKeywordLookup_8Threads/Morix")->Threads(8)->UseRealTime();
BENCHMARK(BM_KeywordLookupPeer)->Name("ShaderKeywordLookup_8Threads/Peer")->Threads(8)->UseRealTime();
BENCHMARK(BM_TagLookupMorix)->Name("ShaderTagLookup_1Thread/Morix")->Threads(1)->UseRealTime();
BENCHMARK(BM_TagLookupPeer)->Name("ShaderTagLookup_1Thread/Peer")->Threads(1)->UseRealTime();
BENCHMARK(BM_TagLookupMorix)->Name("ShaderTagLookup_8Threads/Morix")->Threads(8)->UseRealTime();
BENCHMARK(BM_TagLookupPeer)->Name("ShaderTagLookup_8Threads/Peer")->Threads(8)->UseRealTime();

constexpr size_t kBlobSize = 1 << 20;

// GLSL-like program text, as the blob entries of a shader hold it.
const std::vector<uint8_t>& BlobBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> text;
        char line[160];
        for (int i = 0; text.size() < kBlobSize; ++i)
        {
            // snprintf answers the length the text would need, and the insert below trusts it, so
            // the formatted text must stay shorter than the buffer. It reaches about 131
            // characters here. For i = 100 it names _Param3, xlv_TEXCOORD4 and tmpvar_100.
            const int length = std::snprintf(line, sizeof(line),
                                             "uniform highp vec4 _Param%d;\nvarying mediump vec2 xlv_TEXCOORD%d;\n"
                                             "  tmpvar_%d = (_Param%d * texture2D (_MainTex, xlv_TEXCOORD%d));\n",
                                             i % 97, i % 8, i, i % 97, i % 8);
            text.insert(text.end(), line, line + length);
        }
        // The loop stops at the first text that reaches the size, usually a little past it; the
        // cut makes the blob exactly 1,048,576 bytes, the size both benchmarks expect back.
        text.resize(kBlobSize);
        return text;
    }();
    return bytes;
}

morix::dynamic_array<uint8_t> CompressedBlob()
{
    const std::vector<uint8_t>& source = BlobBytes();
    // LZ4_compressBound is the worst case for this input size, so the compression cannot run out
    // of room.
    std::vector<uint8_t> compressed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(source.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(source.data()), reinterpret_cast<char*>(compressed.data()),
                                          static_cast<int>(source.size()), static_cast<int>(compressed.size()));
    // Only the bytes written are kept, not the whole bound. A failed compression answers 0 and
    // gives an empty array. The source is fixed, so both benchmarks unpack the same block.
    return morix::dynamic_array<uint8_t>(compressed.data(), compressed.data() + (size > 0 ? size : 0), morix::kMemTempAlloc);
}

void BM_UnpackBlobMorix(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> compressed = CompressedBlob();
    // One decompressor serves all iterations and is made outside the timing. It is destroyed below
    // with the same memory label it was created with.
    morix::Decompressor* decompressor = morix::CreateDecompressor(morix::kCompressionLz4Variant, morix::kMemTempAlloc);
    for (auto _ : state)
    {
        // A fresh blob each time, as each shader read has.
        morix::dynamic_array<uint8_t> blob(morix::kMemShader);
        const morix::ShaderBlobUnpackResult result =
            morix::UnpackShaderBlob(*decompressor, compressed, blob, kBlobSize, static_cast<uint32_t>(compressed.size()), 0, "Benchmark");
        if (result != morix::ShaderBlobUnpackResult::kUnpacked)
            state.SkipWithError("the blob did not unpack");
        benchmark::DoNotOptimize(blob.data());
        benchmark::ClobberMemory();
    }
    morix::DestroyDecompressor(decompressor, morix::kMemTempAlloc);
    // Counts unpacked bytes, as the peer does, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlobSize));
}

void BM_UnpackBlobPeer(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> compressed = CompressedBlob();
    for (auto _ : state)
    {
        // Allocated and freed inside the loop to match the fresh blob of the engine's benchmark;
        // the cost of new memory is part of both times.
        char* blob = static_cast<char*>(std::malloc(kBlobSize));
        const int size = LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()), blob, static_cast<int>(compressed.size()),
                                             static_cast<int>(kBlobSize));
        // LZ4_decompress_safe answers the number of bytes written, or a negative number for a
        // malformed block; one comparison catches both a failure and a short result.
        if (size != static_cast<int>(kBlobSize))
            state.SkipWithError("the blob did not unpack");
        benchmark::DoNotOptimize(blob);
        benchmark::ClobberMemory();
        std::free(blob);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlobSize));
}

BENCHMARK(BM_UnpackBlobMorix)->Name("ShaderBlobUnpack_1MiB/Morix");
BENCHMARK(BM_UnpackBlobPeer)->Name("ShaderBlobUnpack_1MiB/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
