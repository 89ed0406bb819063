// The realtime-GI kit's solver: one bounce over 4,096 clusters beside a plain dense
// matrix-vector loop over the same form factors; and one update of 64 systems on 4 workers
// beside the same update on 1 worker (the pair's ratio is the parallel speed-up's inverse).

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"
#include "PlatformLayers/Enlighten/RadiositySolver.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// A system of n clusters on a line of patches with made-up form factors (each row sums to about
// 0.6), its records built in memory as the data files would give them.
struct GeneratedSystem
{
    // The descriptors in workspace and core hold raw pointers into these vectors. The vectors must
    // keep their size after construction, and a copied system would still point at the storage of
    // its source.
    std::vector<Enlighten::ClusterRecord> clusters;
    std::vector<Enlighten::InputPoint> points;
    std::vector<uint8_t> visibility;
    std::vector<int32_t> texelMap;
    std::vector<float> normals;
    Enlighten::InputWorkspace workspace;
    Enlighten::RadSystemCore core;
    int32_t width = 0, height = 0;

    GeneratedSystem(int32_t n, uint64_t id)
    {
        // The id seeds the sequence, so systems with different ids get different factors and each
        // run repeats the same ones.
        uint32_t state = uint32_t(id * 2654435761u + 1);
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly, so the result lies in [0, 1) and cannot round
            // up to 1.
            return float(state >> 8) / 16777216.0f;
        };
        for (int32_t i = 0; i < n; ++i)
        {
            Enlighten::ClusterRecord c{{float(i % 64), 0.0f, float(i / 64)}, {0, 1, 0}, 1.0f, {i % 64, i / 64, 1, 1}};
            clusters.push_back(c);
            points.push_back({{c.position[0], c.position[1], c.position[2]}, {0, 1, 0}});
        }
        // The factors are a dense n by n float matrix behind the head: 4,096 clusters take 64 MiB.
        // The head's byte count is computed in int32_t, so n * n * 4 has to stay below 2^31.
        visibility.resize(sizeof(Enlighten::VisibilityHead) + size_t(n) * n * 4);
        Enlighten::VisibilityHead head{n, n * n * 4};
        memcpy(visibility.data(), &head, sizeof(head));
        float* f = reinterpret_cast<float*>(visibility.data() + sizeof(head));
        for (size_t k = 0; k < size_t(n) * n; ++k)
            f[k] = next() * 1.2f / float(n);
        width = 64;
        height = (n + 63) / 64;
        // Texels without a cluster keep -1. With n = 100 the map is 64 by 2, and the last 28 of
        // its 128 texels stay unmapped.
        texelMap.assign(size_t(width) * height, -1);
        for (int32_t i = 0; i < n; ++i)
            texelMap[size_t(i)] = i;
        normals.assign(size_t(n) * 3, 0.0f);
        workspace.m_SystemId = {id, 0x5959};
        workspace.m_Blocks[0] = {clusters.data(), int32_t(clusters.size() * sizeof(Enlighten::ClusterRecord)), 0, 0};
        workspace.m_Blocks[1] = {points.data(), int32_t(points.size() * sizeof(Enlighten::InputPoint)), 1, 0};
        core.m_Head.m_SystemId = workspace.m_SystemId;
        core.m_Head.m_OutputWidth = width;
        core.m_Head.m_OutputHeight = height;
        core.m_Head.m_ClusterCount = n;
        core.m_Blocks[0] = {texelMap.data(), int32_t(texelMap.size() * 4), 1, 0};
        core.m_Blocks[2] = {normals.data(), int32_t(normals.size() * 4), 3, 0};
    }
    const float* FormFactors() const { return reinterpret_cast<const float*>(visibility.data() + sizeof(Enlighten::VisibilityHead)); }
};

constexpr int32_t kBounceClusters = 4096;

const GeneratedSystem& BounceSystem()
{
    // Built on first use and shared by both bounce benchmarks, so they read the very same factors.
    static GeneratedSystem system(kBounceClusters, 1);
    return system;
}

void BounceMorix(benchmark::State& state)
{
    const GeneratedSystem& system = BounceSystem();
    Enlighten::SystemSolver solver;
    solver.Bind(&system.workspace, system.visibility.data());
    Enlighten::Environment none;
    Geo::GeoVector<Enlighten::SolverLight> lights;
    std::vector<float> emission(size_t(kBounceClusters) * 3, 1.0f);
    solver.SetEmission(emission.data());
    // The input is computed once before the loop, which leaves only the bounces in the measured
    // time.
    solver.ComputeInput(lights, none);
    for (auto _ : state)
        benchmark::DoNotOptimize(solver.Bounce(0.9f));
}

// The same bounce as three plain loops of a dense matrix-vector product.
void BouncePeer(benchmark::State& state)
{
    const GeneratedSystem& system = BounceSystem();
    const float* f = system.FormFactors();
    size_t n = kBounceClusters;
    // Each vector is planar: n reds, then n greens, then n blues. The bounced light b starts at
    // zero, so the first pass yields the emission alone.
    std::vector<float> e(3 * n, 1.0f), b(3 * n, 0.0f), next(3 * n), albedo(3 * n, 0.5f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            float r = 0, g = 0, bl = 0;
            const float* row = f + i * n;
            for (size_t j = 0; j < n; ++j)
            {
                r += row[j] * b[j];
                g += row[j] * b[n + j];
                bl += row[j] * b[2 * n + j];
            }
            // Emission plus reflected light. With a row sum near 0.6 a pass scales the old value
            // by about 0.9 * 0.5 * 0.6 = 0.27, so the values settle near 1 / (1 - 0.27) = 1.37
            // instead of growing over many iterations.
            next[i] = e[i] + 0.9f * albedo[i] * r;
            next[n + i] = e[n + i] + 0.9f * albedo[n + i] * g;
            next[2 * n + i] = e[2 * n + i] + 0.9f * albedo[2 * n + i] * bl;
        }
        b.swap(next);
        benchmark::DoNotOptimize(b.data());
    }
}

// Threads woken per phase to drain its tasks, as the engine's worker threads do.
class WorkerGroup : public Enlighten::IThreadGroup
{
public:
    explicit WorkerGroup(int32_t count) : m_Count(count) {}
    ~WorkerGroup() override { Stop(); }
    // The object deletes itself, so a group has to be created with plain new, as UpdateOnWorkers
    // does.
    void Release() override { delete this; }
    void Start() override
    {
        // The generation is read here and not by the new threads. A thread that first runs after
        // Execute has raised the counter still sees a difference and takes its phase; otherwise it
        // would sleep through it and Execute would wait forever.
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = false;
            generation = m_Generation;
        }
        for (int32_t i = 0; i < m_Count; ++i)
            m_Threads.emplace_back([this, i, generation] { Work(i, generation); });
    }
    void Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
            m_Wake.notify_all();
        }
        // Joined after the lock is released, because a waking worker needs the mutex to see
        // m_Quit. Clearing the list afterwards makes a second Stop, such as the destructor's, do
        // nothing.
        for (std::thread& thread : m_Threads)
            thread.join();
        m_Threads.clear();
    }
    int32_t GetNumThreads() const override { return m_Count; }
    void Execute(Enlighten::TaskProcessor* processors, const char*) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The phase is published under the lock before the wake-up. The processors array needs one
        // entry per worker, since worker i uses entry i, and it must live until the wait below
        // ends.
        m_Processors = processors;
        m_Pending = m_Count;
        ++m_Generation;
        m_Wake.notify_all();
        m_Done.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    void Work(int32_t index, uint64_t seen)
    {
        for (;;)
        {
            Enlighten::TaskProcessor* processors;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                // Comparing generations filters out spurious wake-ups and keeps a worker from
                // running one phase twice. No phase is skipped either, as Execute returns only
                // after each worker has counted itself off.
                m_Wake.wait(lock, [&] { return m_Quit || m_Generation != seen; });
                if (m_Quit)
                    return;
                seen = m_Generation;
                processors = m_Processors;
            }
            // Tasks run without the lock, so the workers proceed in parallel until no step is left
            // for them.
            while (Enlighten::ExecuteTaskStep(processors[index].m_Worker, processors[index].m_ThreadIndex))
            {
            }
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (--m_Pending == 0)
                m_Done.notify_all();
        }
    }
    int32_t m_Count;
    std::vector<std::thread> m_Threads;
    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Done;
    Enlighten::TaskProcessor* m_Processors = nullptr;
    int32_t m_Pending = 0;
    uint64_t m_Generation = 0;
    bool m_Quit = false;
};

constexpr int kSystems = 64;
constexpr int32_t kSystemClusters = 512;

const std::vector<std::unique_ptr<GeneratedSystem>>& UpdateSystems()
{
    // 64 systems of 512 clusters hold 1 MiB of factors each. They are made once, and both worker
    // counts update the same data.
    static std::vector<std::unique_ptr<GeneratedSystem>> systems = [] {
        std::vector<std::unique_ptr<GeneratedSystem>> made;
        for (int s = 0; s < kSystems; ++s)
            made.push_back(std::make_unique<GeneratedSystem>(kSystemClusters, uint64_t(s + 10)));
        return made;
    }();
    return systems;
}

void UpdateOnWorkers(benchmark::State& state, int32_t workers)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = new WorkerGroup(workers);
    // Placement new into 16-byte aligned memory, so the manager is ended through Release and not
    // with a delete expression.
    auto* manager = new (GEO_ALIGNED_MALLOC(sizeof(Enlighten::MultithreadCpuUpdateManager), 16, "benchmark"))
        Enlighten::MultithreadCpuUpdateManager(properties, nullptr);
    for (const auto& system : UpdateSystems())
    {
        Enlighten::CpuSystem* live =
            manager->AllocateSystem(&system->workspace, system->visibility.data(), Enlighten::AllocateSystemFlags::Default);
        manager->AddSystem(live);
    }
    // One untimed round first, so that work done only on the first update stays out of the
    // measurement.
    manager->Update();
    manager->Flush();
    for (auto _ : state)
    {
        manager->Update();
        manager->Flush();
    }
    manager->Release();
}

void UpdateFourWorkers(benchmark::State& state) { UpdateOnWorkers(state, 4); }
void UpdateOneWorker(benchmark::State& state) { UpdateOnWorkers(state, 1); }
} // namespace

BENCHMARK(BounceMorix)->Name("BM_EnlightenBounce4096Clusters/Morix");
BENCHMARK(BouncePeer)->Name("BM_EnlightenBounce4096Clusters/Peer");
// "Peer" here is the same update on one worker: the ratio is the time on 4 workers over 1.
BENCHMARK(UpdateFourWorkers)->Name("BM_EnlightenUpdate64Systems4Workers/Morix")->UseRealTime();
// Wall time is needed because the tasks run on the group's threads, whose CPU time the default
// timer of the calling thread would miss.
BENCHMARK(UpdateOneWorker)->Name("BM_EnlightenUpdate64Systems4Workers/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
