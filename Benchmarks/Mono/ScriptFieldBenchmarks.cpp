// The script field transfers beside their limits: the binary read of a script object of 10 and
// of 100 int fields against a loop storing the same bytes at the fields' offsets and against
// the runtime's mono_field_set_value per field; the binary write against a loop copying the
// fields' bytes out; the read of a 64k-float array field (the array reused) against memcpy of
// its bytes; the tolerant read (stored tree in declared and in reverse order) and the
// byte-swapped read of the 10-field object against its binary read. The transfers run through
// the class's cached command lists, the reader or writer bound once and set back to the start
// for each iteration (the tolerant read makes its transfer per iteration, as a load does).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Shared by the fill in MakeFixture and the copy in FloatArrayReadPeer, which have to agree on the
// length: 65,536 floats of 4 bytes are 262,144 bytes of elements.
constexpr int32_t kFloatCount = 65536;

// One script object of a benchmark class, its cache, its fields' offsets and stored bytes.
struct ScriptFixture
{
    MonoClass* klass = nullptr;
    MonoObject* instance = nullptr;
    // Garbage collector handle taken on the instance in MakeFixture and given up in FreeFixture;
    // while it is held the object is neither collected nor moved.
    uint32_t handle = 0;
    MonoScriptCache* cache = nullptr;
    // Parallel to offsets: entry i of both describes the same field, in the order
    // GetManagedClassFields lists them.
    std::vector<MonoClassField*> fields;
    // Counted from the start of the managed object, so the raw loops add them straight to the
    // instance pointer.
    std::vector<uint32_t> offsets;
    // What the binary write made of the instance. For the int classes it is read as packed 4-byte
    // slots, slot i belonging to field i; for the float array, as a 4-byte count and then the
    // elements.
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};

// Builds the object, fills its fields with known values and serializes it once, so that each row
// starts from bytes the transfer itself produced. On failure the row is already marked as skipped
// and null comes back, so a caller only has to return before its timing loop. A fixture that is
// returned belongs to the caller, who hands it to FreeFixture.
ScriptFixture* MakeFixture(benchmark::State& state, const char* className)
{
    // Each step runs only if the one before gave a result, so a runtime that did not start, an
    // absent image and an unknown class all end in the one null test on klass.
    MonoManager* manager = bench::StartBenchmarkRuntime() ? GetMonoManagerInstance() : nullptr;
    MonoImage* image = manager != nullptr ? manager->GetAssemblyImage(48) : nullptr;
    MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.Benchmarks", className) : nullptr;
    if (klass == nullptr)
    {
        state.SkipWithError("the scripting runtime did not start");
        return nullptr;
    }
    ScriptFixture* fixture = new ScriptFixture();
    fixture->klass = klass;
    fixture->instance = CreateManagedObjectAndConstruct(klass);
    // The 1 asks for a pinned handle. The benchmarks keep raw addresses inside the object across
    // their whole loops, and a collection that moved it would leave those addresses stale.
    fixture->handle = g_ScriptingRuntime.mono_gchandle_new(fixture->instance, 1);
    fixture->cache = NewScriptCacheRecord(klass, 0);
    dynamic_array<MonoClassField*> fields;
    GetManagedClassFields(klass, fields);
    for (MonoClassField* field : fields)
    {
        fixture->fields.push_back(field);
        fixture->offsets.push_back(GetManagedFieldOffset(field));
    }
    // The class's shape is told by its fields: one with a field named "values" gets a float array,
    // and every other class is taken to hold nothing but 4-byte ints.
    if (MonoClassField* values = GetManagedClassField(klass, "values"))
    {
        // Elements are 0.0, 1.0 up to 65535.0, all exactly representable as floats.
        MonoArray* array = NewManagedArray(g_ScriptingRuntime.mono_get_single_class(), 4, kFloatCount);
        for (int32_t i = 0; i < kFloatCount; ++i)
            static_cast<float*>(ManagedArrayElementAddress(array, 0, 4))[i] = static_cast<float>(i);
        // For a reference field the runtime takes the object pointer itself as the value, not the
        // address of a variable holding it, unlike the int fields in ScriptReadFieldSetValue.
        g_ScriptingRuntime.mono_field_set_value(fixture->instance, values, array);
    }
    else
    {
        for (size_t i = 0; i < fixture->offsets.size(); ++i)
        {
            // Gives each field its own nonzero value: field 0 holds 1, field 1 holds 8, field 9
            // holds 64.
            const int32_t value = static_cast<int32_t>(i * 7 + 1);
            std::memcpy(reinterpret_cast<uint8_t*>(fixture->instance) + fixture->offsets[i], &value, 4);
        }
    }
    // Runs after the fields are filled, since the bytes captured here are the input of the read
    // rows and set the buffer size in ScriptWriteLimit.
    MemoryStreamCacheWriter cache(fixture->bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    TransferScriptObject(transfer, fixture->instance, klass, fixture->cache);
    transfer.GetCacheWriter().CompleteWriting();
    return fixture;
}

// Undoes MakeFixture and accepts null. It has to be a benchmark's last step: once the handle is
// freed the instance is no longer pinned or kept alive, and the stored bytes go with the fixture.
void FreeFixture(ScriptFixture* fixture)
{
    if (fixture == nullptr)
        return;
    g_ScriptingRuntime.mono_gchandle_free(fixture->handle);
    ReleaseScriptCache(fixture->cache);
    delete fixture;
}

// The timed binary read, shared by the int classes and the float array. It reads back the values
// the object already holds, so every iteration does the same work and leaves the object unchanged.
void ScriptReadMorix(benchmark::State& state, const char* className)
{
    ScriptFixture* fixture = MakeFixture(state, className);
    if (fixture == nullptr)
        return;
    MemoryStreamCacheReader cache(fixture->bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, fixture->bytes.size());
    for (auto _ : state)
    {
        // The transfer moves the position forward as it reads; without this the second iteration
        // would start at the end of the data.
        transfer.GetCacheReader().SetPosition(0);
        TransferScriptObject(transfer, fixture->instance, fixture->klass, fixture->cache);
        benchmark::ClobberMemory();
    }
    // Comes before FreeFixture because the reader is bound to bytes the fixture owns.
    transfer.GetCacheReader().EndReading();
    FreeFixture(fixture);
}

// The limit: the same bytes stored at the fields' offsets.
void ScriptReadLimit(benchmark::State& state, const char* className)
{
    ScriptFixture* fixture = MakeFixture(state, className);
    if (fixture == nullptr)
        return;
    uint8_t* object = reinterpret_cast<uint8_t*>(fixture->instance);
    const uint8_t* bytes = fixture->bytes.data();
    const size_t count = fixture->offsets.size();
    for (auto _ : state)
    {
        // Field i comes from bytes 4i to 4i+3, so field 3 reads bytes 12 to 15. This relies on the
        // stored order being that of the offsets, with no padding between ints.
        for (size_t i = 0; i < count; ++i)
            std::memcpy(object + fixture->offsets[i], bytes + 4 * i, 4);
        benchmark::ClobberMemory();
    }
    FreeFixture(fixture);
}

// Same slots and same order as ScriptReadLimit, but each store goes through a runtime call that is
// given the field and the address of its value.
void ScriptReadFieldSetValue(benchmark::State& state, const char* className)
{
    ScriptFixture* fixture = MakeFixture(state, className);
    if (fixture == nullptr)
        return;
    uint8_t* bytes = fixture->bytes.data();
    const size_t count = fixture->fields.size();
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
            g_ScriptingRuntime.mono_field_set_value(fixture->instance, fixture->fields[i], bytes + 4 * i);
        benchmark::ClobberMemory();
    }
    FreeFixture(fixture);
}

void ScriptWriteMorix(benchmark::State& state, const char* className)
{
    ScriptFixture* fixture = MakeFixture(state, className);
    if (fixture == nullptr)
        return;
    // A buffer of its own, so the fixture's stored bytes stay as they were made.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    for (auto _ : state)
    {
        // Each iteration overwrites the same bytes; otherwise the output would grow by one object
        // per iteration and the row would time the growth as well.
        transfer.GetCacheWriter().SetPosition(0);
        TransferScriptObject(transfer, fixture->instance, fixture->klass, fixture->cache);
        benchmark::ClobberMemory();
    }
    // Finished once after the loop, so its cost is not part of the timing.
    transfer.GetCacheWriter().CompleteWriting();
    FreeFixture(fixture);
}

void ScriptWriteLimit(benchmark::State& state, const char* className)
{
    ScriptFixture* fixture = MakeFixture(state, className);
    if (fixture == nullptr)
        return;
    const uint8_t* object = reinterpret_cast<const uint8_t*>(fixture->instance);
    // Sized before the loop, so the limit pays for no allocation.
    std::vector<uint8_t> bytes(fixture->bytes.size());
    const size_t count = fixture->offsets.size();
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
            std::memcpy(bytes.data() + 4 * i, object + fixture->offsets[i], 4);
        // Lets the buffer's address escape, so that the clobber below counts as a read of it. The
        // buffer is otherwise never read, and the compiler could drop the copies.
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    FreeFixture(fixture);
}

// The float array's stored bytes (count, then the floats) against a copy of the floats.
void FloatArrayReadMorix(benchmark::State& state) { ScriptReadMorix(state, "FloatArray"); }

void FloatArrayReadPeer(benchmark::State& state)
{
    ScriptFixture* fixture = MakeFixture(state, "FloatArray");
    if (fixture == nullptr)
        return;
    MonoArray* array = nullptr;
    // Writes the array reference held by the field into the local, hence the address of the
    // pointer. The copy then lands in the same array that the transfer row fills.
    g_ScriptingRuntime.mono_field_get_value(fixture->instance, GetManagedClassField(fixture->klass, "values"), &array);
    void* elements = ManagedArrayElementAddress(array, 0, 4);
    // Steps over the 4-byte element count to the first float.
    const uint8_t* bytes = fixture->bytes.data() + 4;
    for (auto _ : state)
    {
        std::memcpy(elements, bytes, static_cast<size_t>(kFloatCount) * 4);
        benchmark::ClobberMemory();
    }
    FreeFixture(fixture);
}
// The tolerant read of the 10-field object along a stored tree naming its fields in their
// declared order (each found right after the last match), or in reverse order (each found
// only after a walk around the stored children); and the byte-swapped read of the same
// object's big-endian bytes. Each against the binary read of the object.
void BuildIntTree(TypeTree& tree, const std::vector<MonoClassField*>& fields, bool reversed)
{
    TypeTreeBuildTransfer build(tree);
    build.BeginTransfer("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // With 10 fields reversed, i = 0 takes field 9 and i = 9 takes field 0.
        MonoClassField* field = fields[reversed ? fields.size() - 1 - i : i];
        build.BeginTransfer(GetManagedFieldName(field), "int", nullptr, kMetaFlagNone);
        // Applies to the node opened just above, so it has to stand before that node's
        // EndTransfer.
        build.SetCurrentByteSize(4);
        build.EndTransfer();
    }
    build.EndTransfer();
}

void ScriptTolerantRead(benchmark::State& state, bool reversed)
{
    ScriptFixture* fixture = MakeFixture(state, "Fields10");
    if (fixture == nullptr)
        return;
    TypeTree tree(kMemTypeTree);
    BuildIntTree(tree, fixture->fields, reversed);
    dynamic_array<uint8_t> bytes(fixture->bytes);
    // The data has to follow the tree: slot 0 receives field 9's bytes (64), slot 9 those of field
    // 0 (1). Matched by name, each field still gets its own value, so both orders give the same
    // object.
    if (reversed)
        for (size_t i = 0; i < fixture->fields.size(); ++i)
            std::memcpy(bytes.data() + 4 * i, fixture->bytes.data() + 4 * (fixture->fields.size() - 1 - i), 4);
    MemoryStreamCacheReader cache(bytes);
    for (auto _ : state)
    {
        TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), kTransferOptionNone, kMemTempAlloc);
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        // Opens the root under the name BuildIntTree gave it, so the object's fields are looked up
        // among its children; the EndTransfer below closes it.
        transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
        TransferScriptObject(transfer, fixture->instance, fixture->klass, fixture->cache);
        transfer.EndTransfer();
        // The same cache is bound again by the next iteration's transfer, so this one lets go of
        // it first.
        transfer.GetCacheReader().EndReading();
        benchmark::ClobberMemory();
    }
    FreeFixture(fixture);
}

void ScriptTolerantReadInOrder(benchmark::State& state) { ScriptTolerantRead(state, false); }
void ScriptTolerantReadReversed(benchmark::State& state) { ScriptTolerantRead(state, true); }

void ScriptSwappedRead(benchmark::State& state)
{
    ScriptFixture* fixture = MakeFixture(state, "Fields10");
    if (fixture == nullptr)
        return;
    dynamic_array<uint8_t> bytes(fixture->bytes);
    // Reversing blindly in groups of four is right only because every field of this class is a
    // 4-byte int: 64, stored as 40 00 00 00, becomes 00 00 00 40.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse(bytes.data() + i, bytes.data() + i + 4);
    MemoryStreamCacheReader cache(bytes);
    SwappedBinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    for (auto _ : state)
    {
        transfer.GetCacheReader().SetPosition(0);
        TransferScriptObject(transfer, fixture->instance, fixture->klass, fixture->cache);
        benchmark::ClobberMemory();
    }
    transfer.GetCacheReader().EndReading();
    FreeFixture(fixture);
}
} // namespace

// Rows pair up by the name before the slash. The explicit names are needed because the same
// function and argument are registered several times, and the captured name alone would not tell
// those rows apart.
BENCHMARK_CAPTURE(ScriptReadMorix, Fields10, "Fields10")->Name("BM_ScriptFieldRead10/Morix");
BENCHMARK_CAPTURE(ScriptReadLimit, Fields10, "Fields10")->Name("BM_ScriptFieldRead10/Peer");
BENCHMARK_CAPTURE(ScriptReadMorix, Fields10, "Fields10")->Name("BM_ScriptFieldRead10FieldSetValue/Morix");
BENCHMARK_CAPTURE(ScriptReadFieldSetValue, Fields10, "Fields10")->Name("BM_ScriptFieldRead10FieldSetValue/Peer");
BENCHMARK_CAPTURE(ScriptReadMorix, Fields100, "Fields100")->Name("BM_ScriptFieldRead100/Morix");
BENCHMARK_CAPTURE(ScriptReadLimit, Fields100, "Fields100")->Name("BM_ScriptFieldRead100/Peer");
BENCHMARK_CAPTURE(ScriptReadMorix, Fields100, "Fields100")->Name("BM_ScriptFieldRead100FieldSetValue/Morix");
BENCHMARK_CAPTURE(ScriptReadFieldSetValue, Fields100, "Fields100")->Name("BM_ScriptFieldRead100FieldSetValue/Peer");
BENCHMARK_CAPTURE(ScriptWriteMorix, Fields10, "Fields10")->Name("BM_ScriptFieldWrite10/Morix");
BENCHMARK_CAPTURE(ScriptWriteLimit, Fields10, "Fields10")->Name("BM_ScriptFieldWrite10/Peer");
BENCHMARK_CAPTURE(ScriptWriteMorix, Fields100, "Fields100")->Name("BM_ScriptFieldWrite100/Morix");
BENCHMARK_CAPTURE(ScriptWriteLimit, Fields100, "Fields100")->Name("BM_ScriptFieldWrite100/Peer");
BENCHMARK(FloatArrayReadMorix)->Name("BM_ScriptFieldReadFloats64k/Morix");
BENCHMARK(FloatArrayReadPeer)->Name("BM_ScriptFieldReadFloats64k/Peer");
BENCHMARK(ScriptTolerantReadInOrder)->Name("BM_ScriptFieldTolerantRead10/Morix");
// Here the binary read, elsewhere the measured side, is the peer: the tolerant and swapped rows
// show what they cost over it on the same 10 fields.
BENCHMARK_CAPTURE(ScriptReadMorix, Fields10, "Fields10")->Name("BM_ScriptFieldTolerantRead10/Peer");
BENCHMARK(ScriptTolerantReadReversed)->Name("BM_ScriptFieldTolerantRead10Reversed/Morix");
BENCHMARK_CAPTURE(ScriptReadMorix, Fields10, "Fields10")->Name("BM_ScriptFieldTolerantRead10Reversed/Peer");
BENCHMARK(ScriptSwappedRead)->Name("BM_ScriptFieldSwappedRead10/Morix");
BENCHMARK_CAPTURE(ScriptReadMorix, Fields10, "Fields10")->Name("BM_ScriptFieldSwappedRead10/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
