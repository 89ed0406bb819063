// Property names: interning a name already interned, on 1 and 8 threads, against a hash map of
// std::string under std::shared_mutex taking the same C strings; reading back a plain id
// against a bare vector index under the same reader/writer spin lock.

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Every row walks the same 1,000 generated names, or the ids made from them, with tables filled
// before the timed loop starts. The interning rows look up a C string and get an id; the plain
// rows go from an id back to its text. Function-local statics hold the names, the ids and the
// peer's table, so the first thread to ask builds them while the others wait, and after that they
// are only read.
constexpr int kBenchNameCount = 1000;

const std::vector<std::string>& BenchNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        // The multiplier spreads the digits: the names run _BenchName0, _BenchName7919,
        // _BenchName15838 and so on, all distinct.
        for (int i = 0; i < kBenchNameCount; ++i)
            made.push_back("_BenchName" + std::to_string(i * 7919));
        return made;
    }();
    return names;
}

// The names interned once, before any thread asks.
const std::vector<int32_t>& InternedIds()
{
    static const std::vector<int32_t> ids = [] {
        std::vector<int32_t> made;
        for (const std::string& name : BenchNames())
            made.push_back(morix::ShaderPropertyNameToID(name.c_str()));
        return made;
    }();
    return ids;
}

// The is_transparent member, together with std::equal_to<> in the map, lets find take a
// string_view. Without both, each lookup would have to build a std::string first.
struct TransparentHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct PeerNameMap
{
    std::unordered_map<std::string, int, TransparentHash, std::equal_to<>> ids;
    // Borrowed pointers into the strings of BenchNames, which must not change once this is filled.
    std::vector<const char*> names;
    std::shared_mutex mutex;
    morix::ReadWriteSpinLock spinLock;
};

PeerNameMap& Peer()
{
    static PeerNameMap* peer = [] {
        PeerNameMap* made = new PeerNameMap();
        for (const std::string& name : BenchNames())
        {
            // The id is the size of names before the push, so it is also the name's index there:
            // _BenchName7919 gets 1.
            made->ids.emplace(name, static_cast<int>(made->names.size()));
            made->names.push_back(name.c_str());
        }
        return made;
    }();
    return *peer;
}

void BM_SetNameMorix(benchmark::State& state)
{
    const std::vector<std::string>& names = BenchNames();
    // Called for its effect alone: every name is interned before timing starts, so the loop meets
    // only known names.
    InternedIds();
    // Threads start 131 names apart, thread 7 at 917. The step of 7 shares no factor with 1,000,
    // so each thread visits every name before it repeats one.
    size_t next = static_cast<size_t>(state.thread_index()) * 131;
    morix::FastPropertyName property;
    for (auto _ : state)
    {
        property.SetName(names[next % names.size()].c_str());
        benchmark::DoNotOptimize(property);
        next += 7;
    }
}

void BM_SetNamePeer(benchmark::State& state)
{
    const std::vector<std::string>& names = BenchNames();
    PeerNameMap& peer = Peer();
    size_t next = static_cast<size_t>(state.thread_index()) * 131;
    for (auto _ : state)
    {
        const char* name = names[next % names.size()].c_str();
        int id = -1;
        {
            std::shared_lock lock(peer.mutex);
            // The strlen is part of the measured work, since the peer is given a bare C string
            // too.
            const auto found = peer.ids.find(std::string_view(name, std::strlen(name)));
            if (found != peer.ids.end())
                id = found->second;
        }
        benchmark::DoNotOptimize(id);
        next += 7;
    }
}

void BM_GetNamePlainMorix(benchmark::State& state)
{
    const std::vector<int32_t>& ids = InternedIds();
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(morix::FastPropertyName::FromId(ids[next]).GetName());
        // Wrapped here and not at the lookup, so next is always a valid index into ids.
        next = (next + 7) % ids.size();
    }
}

void BM_GetNamePlainPeer(benchmark::State& state)
{
    PeerNameMap& peer = Peer();
    size_t next = 0;
    for (auto _ : state)
    {
        const char* name = nullptr;
        {
            morix::ReadSpinLockScope lock(peer.spinLock);
            name = next < peer.names.size() ? peer.names[next] : "<noninit>";
        }
        benchmark::DoNotOptimize(name);
        next = (next + 7) % peer.names.size();
    }
}
} // namespace

// Two runs, on one thread and on eight, reported in wall time.
BENCHMARK(BM_SetNameMorix)->Name("FastPropertyNameSetNameInterned/Morix")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SetNamePeer)->Name("FastPropertyNameSetNameInterned/Peer")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_GetNamePlainMorix)->Name("FastPropertyNameGetNamePlain/Morix");
BENCHMARK(BM_GetNamePlainPeer)->Name("FastPropertyNameGetNamePlain/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
