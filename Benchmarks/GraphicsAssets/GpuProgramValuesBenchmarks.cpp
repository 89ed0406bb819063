// Value blobs of a material-sized program: 8 floats, 12 vectors, 6 matrices and 4 textures
// read from a 40-entry store. WriteValues against a loop that copies the same records from a
// prepared array (the bytes alone, without the lookups); RecordValues with a patch list
// against RecordValues without one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kFloats = 8;
constexpr int kVectors = 12;
constexpr int kMatrices = 6;
constexpr int kTextures = 4;
// This comes to 10 entries that no parameter of the layout names; they only fill the store up to
// 40, so each value is looked up among more entries than the program reads.
constexpr int kOtherEntries = 40 - kFloats - kVectors - kMatrices - kTextures;

// The layout declares its parameters by text and the store is filled by name id, so both sides
// must build the same text: BenchName("_BenchFloat", 3) is the id of "_BenchFloat3".
int32_t BenchName(const char* prefix, int index) { return FastPropertyName((std::string(prefix) + std::to_string(index)).c_str()).GetId(); }

struct ProgramFixture
{
    ProgramFixture()
    {
        for (int i = 0; i < kOtherEntries; ++i)
            store.SetFloat(BenchName("_BenchOther", i), kShaderPropertyFlagsNone, float(i));
        for (int i = 0; i < kFloats; ++i)
        {
            layout.AddVectorParam(("_BenchFloat" + std::to_string(i)).c_str(), i * 4, 0, kShaderParamFloat, 1, -1, -1, nullptr);
            store.SetFloat(BenchName("_BenchFloat", i), kShaderPropertyFlagsNone, float(i));
        }
        for (int i = 0; i < kVectors; ++i)
        {
            layout.AddVectorParam(("_BenchVector" + std::to_string(i)).c_str(), i * 16, 0, kShaderParamFloat, 4, -1, -1, nullptr);
            store.SetVector(BenchName("_BenchVector", i), Vector4f(1, 2, 3, float(i)), kShaderPropertyFlagsNone);
        }
        for (int i = 0; i < kMatrices; ++i)
        {
            layout.AddMatrixParam(("_BenchMatrix" + std::to_string(i)).c_str(), i * 64, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
            store.SetMatrix(BenchName("_BenchMatrix", i), Matrix4x4f::Identity(), kShaderPropertyFlagsNone);
        }
        for (int i = 0; i < kTextures; ++i)
        {
            layout.AddTextureParam(("_BenchTexture" + std::to_string(i)).c_str(), i, i, 0, kTexDim2D, nullptr);
            TexturePropertyValue value;
            value.binding.textureId = 100 + i;
            value.binding.dimension = 2;
            store.SetTextureValue(BenchName("_BenchTexture", i), value);
        }
        layout.Finalize();

        // The peer's records: the same bytes the direct blob holds, one record after the other.
        dynamic_array<uint8_t> blob;
        // One real write supplies the bytes, so the copying peer produces exactly what
        // WriteProgramValues answers for this layout and store.
        WriteProgramValues(layout, store, blob);
        prepared.assign(blob.begin(), blob.end());
        size_t at = 0;
        for (int i = 0; i < kFloats + kVectors + kMatrices; ++i)
        {
            // A value record is 4 bytes followed by its value: 8 bytes for a float (i 0 to 7), 20
            // for a vector (8 to 19) and 68 for a matrix (20 to 25). Together they end at 64 + 240
            // + 408 = 712.
            const uint32_t element = i < kFloats ? 4 : (i < kFloats + kVectors ? 16 : 64);
            records.push_back({at, 4 + element});
            at += 4 + element;
        }
        // Two records of 4 bytes stand between the values and the textures, at 712 and 716, which
        // puts the first texture record at 720.
        records.push_back({at, 4});
        at += 4;
        records.push_back({at, 4});
        at += 4;
        for (int i = 0; i < kTextures; ++i, at += 16)
            records.push_back({at, 16});
        // The last record takes whatever follows the textures, from 784 on, so the 33 records
        // cover the blob without gap or overlap. The subtraction is unsigned: after a change of
        // the parameter counts or record sizes, the sum above must still not pass the blob's end.
        records.push_back({at, prepared.size() - at});
    }

    // A byte range of prepared. The ranges are stored in ascending order, so copying them one
    // after another rebuilds the blob.
    struct Record
    {
        size_t offset;
        size_t size;
    };
    GpuProgramParameters layout;
    ShaderPropertyStore store{kMemShader};
    std::vector<uint8_t> prepared;
    std::vector<Record> records;
};

// Built on the first call and shared by the four benchmarks. Each of them calls this before its
// timed loop, so filling the store and the layout is never measured.
ProgramFixture& Fixture()
{
    static ProgramFixture fixture;
    return fixture;
}

void BM_WriteValuesMorix(benchmark::State& state)
{
    ProgramFixture& fixture = Fixture();
    dynamic_array<uint8_t> blob;
    for (auto _ : state)
    {
        blob.clear();
        WriteProgramValues(fixture.layout, fixture.store, blob);
        benchmark::DoNotOptimize(blob.data());
    }
}

void BM_WriteValuesCopy(benchmark::State& state)
{
    ProgramFixture& fixture = Fixture();
    dynamic_array<uint8_t> blob;
    for (auto _ : state)
    {
        blob.clear();
        for (const ProgramFixture::Record& record : fixture.records)
        {
            const size_t at = blob.size();
            // The blob grows once per record, as a writer that appends would make it. The
            // destination pointer is taken only after the resize, because growing may move the
            // storage.
            blob.resize_uninitialized(at + record.size);
            std::memcpy(blob.data() + at, fixture.prepared.data() + record.offset, record.size);
        }
        benchmark::DoNotOptimize(blob.data());
    }
}

void BM_RecordValuesWithPatches(benchmark::State& state)
{
    ProgramFixture& fixture = Fixture();
    // This store stays empty and is passed ahead of the filled one, so every value has to come
    // from the fixture's store.
    ShaderPropertyStore local(kMemShader);
    dynamic_array<uint8_t> blob;
    ValuePatchList patches;
    bool defaulted = false;
    for (auto _ : state)
    {
        blob.clear();
        // Emptied together with the blob, so that no iteration starts with the patches of the one
        // before.
        patches.Clear();
        RecordProgramValues(fixture.layout, &local, &fixture.store, blob, 0, &patches, &defaulted);
        benchmark::DoNotOptimize(blob.data());
    }
}

void BM_RecordValuesWithoutPatches(benchmark::State& state)
{
    ProgramFixture& fixture = Fixture();
    ShaderPropertyStore local(kMemShader);
    dynamic_array<uint8_t> blob;
    for (auto _ : state)
    {
        blob.clear();
        // The same call as in the patched benchmark, except for the two null pointers; the
        // difference between the two times is the cost of keeping patches and the defaulted flag.
        RecordProgramValues(fixture.layout, &local, &fixture.store, blob, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(blob.data());
    }
}

// The 30 in the names is the number of parameters read: 8 + 12 + 6 + 4.
BENCHMARK(BM_WriteValuesMorix)->Name("GpuProgramWriteValues30/Morix");
BENCHMARK(BM_WriteValuesCopy)->Name("GpuProgramWriteValues30/Peer");
BENCHMARK(BM_RecordValuesWithPatches)->Name("GpuProgramRecordValuesPatched30/Morix");
// The peer here is the engine's own function without a patch list, not an outside implementation.
BENCHMARK(BM_RecordValuesWithoutPatches)->Name("GpuProgramRecordValuesPatched30/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
