// The JSON conversions of script objects (what JsonUtility.ToJson and FromJsonOverwrite run) on
// a script object of 100 primitive fields (25 each of int, float, bool and long) beside
// RapidJSON used directly: its Writer emitting the same members, the values taken from the
// object at the fields' offsets, into a string buffer; and its Document parsing the same text
// alone (with the same parse flags), nothing stored.

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Pairs each JSON conversion of a script object with the same job done by RapidJSON alone. A
// benchmark function takes a fixture from MakeFixture, loops over one conversion and hands the
// fixture to FreeFixture; a null fixture means the row is already marked as skipped. The write
// rows read the managed object and the read rows start from the text ObjectToJson made of it, so
// both sides of a pair see the same values. Field types go by position, int, float, bool, then
// long, in both MakeFixture and ScriptToJsonPeer, so a change of that order has to be made in
// both.
constexpr int kFieldsPerKind = 25;

struct ScriptJsonFixture
{
    MonoObject* instance = nullptr;
    uint32_t handle = 0;
    // Pointers as GetManagedFieldName returned them; the fixture neither copies nor frees the
    // characters.
    std::vector<const char*> names;
    std::vector<uint32_t> offsets;
    std::string text;
};

// Returns an object the caller must pass to FreeFixture, or null after SkipWithError.
ScriptJsonFixture* MakeFixture(benchmark::State& state)
{
    MonoClass* klass = bench::StartBenchmarkRuntime() ? bench::FindBenchmarkClass("JsonFields100") : nullptr;
    if (klass == nullptr)
    {
        state.SkipWithError("the scripting runtime did not start");
        return nullptr;
    }
    // The JSON module's part of engine initialisation, once, for the domain loaded.
    static const bool s_Initialized = [] {
        // The benchmark library may call a benchmark function several times while it settles the
        // iteration count, and each call comes through here; the static keeps these two steps to
        // one run, ahead of the first ObjectToJson.
        JsonSerializeOnEngineInit();
        BuildJsonConverterTables();
        return true;
    }();
    (void)s_Initialized;
    ScriptJsonFixture* fixture = new ScriptJsonFixture();
    fixture->instance = CreateManagedObjectAndConstruct(klass);
    // The 1 asks for a pinned handle: the object is neither collected nor moved, so the raw
    // pointer used below and in FieldValue stays valid.
    fixture->handle = g_ScriptingRuntime.mono_gchandle_new(fixture->instance, 1);
    dynamic_array<MonoClassField*> fields;
    GetManagedClassFields(klass, fields);
    uint8_t* object = reinterpret_cast<uint8_t*>(fixture->instance);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        fixture->names.push_back(GetManagedFieldName(fields[i]));
        fixture->offsets.push_back(GetManagedFieldOffset(fields[i]));
        // Field 30 gives kind 1 and index 5, a float. Positions from 75 up are written as 8-byte
        // longs, so the class must list its fields in the expected order.
        const int kind = static_cast<int>(i) / kFieldsPerKind;
        const int index = static_cast<int>(i) % kFieldsPerKind;
        uint8_t* field = object + fixture->offsets.back();
        if (kind == 0)
        {
            // Runs from -50000 at index 0 to 140056 at index 24 and turns positive at index 7
            // (5433), so the text holds both signs.
            const int32_t value = index * 7919 - 50000;
            std::memcpy(field, &value, sizeof(value));
        }
        else if (kind == 1)
        {
            const float value = static_cast<float>(index) * 0.37f + 0.1f;
            std::memcpy(field, &value, sizeof(value));
        }
        else if (kind == 2)
            *field = static_cast<uint8_t>(index & 1);
        else
        {
            // Above 2^40, so the value does not fit in 32 bits and has thirteen digits.
            const int64_t value = (int64_t(1) << 40) + index;
            std::memcpy(field, &value, sizeof(value));
        }
    }
    String text;
    // Has to follow the loop above, because the text captures the values just stored.
    ObjectToJson(fixture->instance, text, false, kTransferOptionNone);
    fixture->text.assign(text.c_str(), text.length());
    return fixture;
}

void FreeFixture(ScriptJsonFixture* fixture)
{
    if (fixture == nullptr)
        return;
    g_ScriptingRuntime.mono_gchandle_free(fixture->handle);
    delete fixture;
}

// T must have the size of the field's stored value, which is why bools are read as uint8_t. The
// copy avoids reading through a pointer of another type.
template<class T>
T FieldValue(const ScriptJsonFixture& fixture, size_t index)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(fixture.instance) + fixture.offsets[index], sizeof(value));
    return value;
}

void ScriptToJsonMorix(benchmark::State& state)
{
    ScriptJsonFixture* fixture = MakeFixture(state);
    if (fixture == nullptr)
        return;
    String text;
    for (auto _ : state)
    {
        ObjectToJson(fixture->instance, text, false, kTransferOptionNone);
        benchmark::DoNotOptimize(text.c_str());
    }
    FreeFixture(fixture);
}

void ScriptToJsonPeer(benchmark::State& state)
{
    ScriptJsonFixture* fixture = MakeFixture(state);
    if (fixture == nullptr)
        return;
    for (auto _ : state)
    {
        // Buffer and writer are made anew on each pass, so their allocations are part of the time.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        // Runs on through the four loops: 0-24 ints, 25-49 floats, 50-74 bools, 75-99 longs.
        size_t field = 0;
        for (int i = 0; i < kFieldsPerKind; ++i, ++field)
        {
            writer.Key(fixture->names[field]);
            writer.Int(FieldValue<int32_t>(*fixture, field));
        }
        for (int i = 0; i < kFieldsPerKind; ++i, ++field)
        {
            writer.Key(fixture->names[field]);
            // The float is widened first, so 0.1f is written with a double's digits,
            // 0.10000000149011612.
            writer.Double(FieldValue<float>(*fixture, field));
        }
        for (int i = 0; i < kFieldsPerKind; ++i, ++field)
        {
            writer.Key(fixture->names[field]);
            writer.Bool(FieldValue<uint8_t>(*fixture, field) != 0);
        }
        for (int i = 0; i < kFieldsPerKind; ++i, ++field)
        {
            writer.Key(fixture->names[field]);
            writer.Int64(FieldValue<int64_t>(*fixture, field));
        }
        writer.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    FreeFixture(fixture);
}

void ScriptFromJsonMorix(benchmark::State& state)
{
    ScriptJsonFixture* fixture = MakeFixture(state);
    if (fixture == nullptr)
        return;
    String error;
    for (auto _ : state)
    {
        JsonToObjectOverwrite(fixture->text.c_str(), fixture->instance, error, kTransferOptionNone);
        // The results land in the object's fields; this makes the compiler treat those writes as
        // observed.
        benchmark::ClobberMemory();
    }
    FreeFixture(fixture);
}

// The parse flags of the JSON read transfer.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNanAndInfFlag;

void ScriptFromJsonPeer(benchmark::State& state)
{
    ScriptJsonFixture* fixture = MakeFixture(state);
    if (fixture == nullptr)
        return;
    for (auto _ : state)
    {
        rapidjson::Document document;
        // Parse leaves its input unchanged, so one text serves all passes.
        document.Parse<kParseFlags>(fixture->text.c_str());
        benchmark::DoNotOptimize(document.MemberCount());
    }
    FreeFixture(fixture);
}
} // namespace

BENCHMARK(ScriptToJsonMorix)->Name("BM_ScriptToJson100Fields/Morix");
BENCHMARK(ScriptToJsonPeer)->Name("BM_ScriptToJson100Fields/Peer");
BENCHMARK(ScriptFromJsonMorix)->Name("BM_ScriptFromJson100Fields/Morix");
BENCHMARK(ScriptFromJsonPeer)->Name("BM_ScriptFromJson100Fields/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
