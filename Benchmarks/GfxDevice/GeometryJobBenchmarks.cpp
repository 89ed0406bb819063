// The device base's services: 64 geometry fill jobs through the device's geometry-job runner on
// two job workers beside the same fills in one loop on the calling thread; a default vertex
// buffer that is already large enough beside a bare pointer read and size compare.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"

#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kGeometryBenchJobs = 64;
constexpr uint32_t kGeometryBenchVertices = 2048; // 32 KB of 16-byte vertices per job

// The null device with buffers whose ranges map to real memory.
class MappingNullDevice : public morix::NullGfxDevice
{
public:
    MappingNullDevice() : m_Memory(size_t(kGeometryBenchJobs) * kGeometryBenchVertices * 16) {}
    void* BeginBufferWrite(morix::GfxBuffer*, size_t offset, size_t size) override
    {
        return offset + size <= m_Memory.size() ? m_Memory.data() + offset : nullptr;
    }
    void EndBufferWrite(morix::GfxBuffer*, size_t) override {}

private:
    std::vector<uint8_t> m_Memory;
};

struct GeometryBenchJob
{
    morix::GeometryJobOutput output;
    uint32_t seed = 0;
};

// A ring of vertices: position and a packed colour, as a particle or trail fill writes them.
void FillGeometryBenchRing(void* data)
{
    GeometryBenchJob& job = *static_cast<GeometryBenchJob*>(data);
    float* out = static_cast<float*>(job.output.vertexData);
    if (out == nullptr)
        return;
    const uint32_t count = job.output.vertexBytes / 16;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float angle = float(i + job.seed) * 0.0031f;
        out[i * 4 + 0] = std::cos(angle) * 3.0f;
        out[i * 4 + 1] = std::sin(angle) * 3.0f;
        out[i * 4 + 2] = angle * 0.5f;
        uint32_t colour = (i * 2654435761u) ^ job.seed;
        std::memcpy(&out[i * 4 + 3], &colour, 4);
    }
}

void PrepareGeometryBenchJobs(std::vector<GeometryBenchJob>& jobs, std::vector<morix::GeometryJobData>& data, morix::GfxBuffer* buffer)
{
    jobs.resize(kGeometryBenchJobs);
    data.resize(kGeometryBenchJobs);
    for (int i = 0; i < kGeometryBenchJobs; ++i)
    {
        jobs[i].seed = uint32_t(i) * 977u;
        data[i].jobIndex = uint32_t(i + 1);
        data[i].output = &jobs[i].output;
        data[i].vertexBuffer = buffer;
        data[i].vertexOffset = uint32_t(i) * kGeometryBenchVertices * 16;
        data[i].vertexBytes = kGeometryBenchVertices * 16;
    }
}

void GeometryJobFillMorix(benchmark::State& state)
{
    // Two job workers (the calling thread helps while it waits, as the device's owner does
    // when it ends its jobs).
    morix::test::ScopedJobWorkers workers(2);
    MappingNullDevice device;
    morix::GfxBuffer buffer;
    std::vector<GeometryBenchJob> jobs;
    std::vector<morix::GeometryJobData> data;
    PrepareGeometryBenchJobs(jobs, data, &buffer);
    for (auto _ : state)
    {
        device.ScheduleGeometryJobs(&FillGeometryBenchRing, data.data(), uint32_t(data.size()));
        device.GetGeometryJobTasks().EndAllGeometryJobs(device);
    }
    state.SetItemsProcessed(state.iterations() * kGeometryBenchJobs);
}

void GeometryJobFillPeer(benchmark::State& state)
{
    MappingNullDevice device;
    morix::GfxBuffer buffer;
    std::vector<GeometryBenchJob> jobs;
    std::vector<morix::GeometryJobData> data;
    PrepareGeometryBenchJobs(jobs, data, &buffer);
    for (auto _ : state)
    {
        for (int i = 0; i < kGeometryBenchJobs; ++i)
        {
            jobs[i].output.vertexData = device.BeginBufferWrite(&buffer, data[i].vertexOffset, data[i].vertexBytes);
            jobs[i].output.vertexBytes = data[i].vertexBytes;
            FillGeometryBenchRing(&jobs[i].output);
            device.EndBufferWrite(&buffer, data[i].vertexBytes);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGeometryBenchJobs);
}

void DefaultVertexBufferMorix(benchmark::State& state)
{
    morix::GraphicsCapabilities& caps = morix::GraphicsCapabilitiesInstance();
    const bool saved = caps.hasDefaultVertexBuffers;
    caps.hasDefaultVertexBuffers = false;
    morix::NullGfxDevice device;
    morix::GfxDevice* through = &device; // as render code holds it
    benchmark::DoNotOptimize(through);
    through->GetDefaultVertexBuffer(morix::kDefaultVertexBufferFloats, 1024);
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(through->GetDefaultVertexBuffer(morix::kDefaultVertexBufferFloats, i));
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    caps.hasDefaultVertexBuffers = saved;
}

void DefaultVertexBufferPeer(benchmark::State& state)
{
    morix::GfxBufferDesc desc;
    desc.size = 28 * 1024;
    morix::GfxBuffer stored;
    stored.desc = desc;
    morix::GfxBuffer* buffers[2] = {nullptr, &stored};
    benchmark::DoNotOptimize(buffers);
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            morix::GfxBuffer* buffer = buffers[1];
            benchmark::DoNotOptimize(buffer != nullptr && buffer->desc.size >= uint64_t(28) * uint64_t(i > 1 ? i : 1) ? buffer : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
} // namespace

BENCHMARK(GeometryJobFillMorix)->Name("GeometryJobFill64/Morix")->UseRealTime();
BENCHMARK(GeometryJobFillPeer)->Name("GeometryJobFill64/Peer")->UseRealTime();
BENCHMARK(DefaultVertexBufferMorix)->Name("DefaultVertexBufferLargeEnough/Morix");
BENCHMARK(DefaultVertexBufferPeer)->Name("DefaultVertexBufferLargeEnough/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
