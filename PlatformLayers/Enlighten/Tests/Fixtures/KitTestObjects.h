#pragma once
// What the engine hands the kit, built for the kit's own tests: output textures over a CPU atlas
// (the system's rectangle at an offset inside a larger image), a thread group of real threads
// that records its calls, the engine's GUID commands, and a scene made live in an update
// manager with everything the engine would send.

#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/PatchSceneFixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace KitTestObjects
{
// One output texture: its updater writes into an atlas the test owns.
class AtlasTexture : public Enlighten::IGpuTexture, public Enlighten::IGpuTextureUpdater
{
public:
    AtlasTexture(uint8_t* destination, int32_t pitch, int32_t width, int32_t height, int32_t code, int32_t output,
                 std::atomic<int>* released)
        : m_Destination(destination)
        , m_Pitch(pitch)
        , m_Width(width)
        , m_Height(height)
        , m_Code(code)
        , m_Output(output)
        , m_Released(released)
    {
    }
    void Release() override
    {
        if (m_Released)
            m_Released->fetch_add(1);
        delete this;
    }
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return this; }
    void* GetTextureBuffer() override { return m_Destination; }
    int32_t GetPitch() const override { return m_Pitch; }
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetOutputIndex() const override { return m_Output; }
    bool IsFormat(int32_t code) const override { return code == m_Code; }

private:
    uint8_t* m_Destination;
    int32_t m_Pitch, m_Width, m_Height, m_Code, m_Output;
    std::atomic<int>* m_Released;
};

// Threads that each drain the phase's tasks, woken per phase; every call is counted.
class RecordingThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit RecordingThreadGroup(int32_t threads) : m_Count(threads) {}
    ~RecordingThreadGroup() override { Stop(); }
    void Release() override { delete this; }
    void Start() override
    {
        starts.fetch_add(1);
        Stop();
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
        if (m_Threads.empty())
            return;
        stops.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
            m_Wake.notify_all();
        }
        for (std::thread& thread : m_Threads)
            thread.join();
        m_Threads.clear();
    }
    int32_t GetNumThreads() const override { return m_Count; }
    void Execute(Enlighten::TaskProcessor* processors, const char*) override
    {
        executes.fetch_add(1);
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Processors = processors;
        m_Pending = m_Count;
        ++m_Generation;
        m_Wake.notify_all();
        m_Done.wait(lock, [this] { return m_Pending == 0; });
        m_Processors = nullptr;
    }

    std::atomic<int> starts{0}, stops{0}, executes{0}, tasksRun{0};
    std::atomic<int> threadsThatRan{0};

private:
    void Work(int32_t index, uint64_t seen)
    {
        bool ranAny = false;
        for (;;)
        {
            Enlighten::TaskProcessor* processors;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [&] { return m_Quit || m_Generation != seen; });
                if (m_Quit)
                    return;
                seen = m_Generation;
                processors = m_Processors;
            }
            while (Enlighten::ExecuteTaskStep(processors[index].m_Worker, processors[index].m_ThreadIndex))
            {
                tasksRun.fetch_add(1);
                if (!ranAny)
                    threadsThatRan.fetch_add(1), ranAny = true;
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

// The engine's commands, as its own classes build them in the worker's queue.
class LightCommand : public Enlighten::Command
{
public:
    explicit LightCommand(const Enlighten::LightUpdateRecord& record) : m_Record(record) {}
    void Execute(Enlighten::MultithreadCpuWorker* worker) override { worker->UpdateLight(m_Record); }

private:
    Enlighten::LightUpdateRecord m_Record;
};

class AlbedoCommand : public Enlighten::Command
{
public:
    AlbedoCommand(const Geo::GeoGuid& guid, const Enlighten::AlbedoRecord& record) : m_Guid(guid), m_Record(record) {}
    void Execute(Enlighten::MultithreadCpuWorker* worker) override
    {
        if (Enlighten::CpuSystem* system = worker->FindSystem(m_Guid))
            system->SetAlbedoData(m_Record);
    }

private:
    Geo::GeoGuid m_Guid;
    Enlighten::AlbedoRecord m_Record;
};

class InputCopyCommand : public Enlighten::Command
{
public:
    InputCopyCommand(const Geo::GeoGuid& guid, Enlighten::InputLightingBuffer** result) : m_Guid(guid), m_Result(result) {}
    void Execute(Enlighten::MultithreadCpuWorker* worker) override { worker->CopyInputLightingBuffer(m_Guid, m_Result); }

private:
    Geo::GeoGuid m_Guid;
    Enlighten::InputLightingBuffer** m_Result;
};

const Geo::GeoGuid kEnvironmentGuid = {0, 8};

// A patch scene live in a manager: the system with its output in an atlas (at offset (3, 2),
// pitch of a 64-texel row), its material buffers, lights, environment, settings and probes.
struct LiveScene
{
    PatchSceneFixture::LoadedScene scene;
    Enlighten::MultithreadCpuUpdateManager* manager = nullptr;
    Enlighten::CpuSystem* system = nullptr;
    Enlighten::CpuSolutionSpace* space = nullptr;
    Enlighten::CpuProbeSet* probeSet = nullptr;
    static constexpr int32_t kAtlasWidth = 64, kOffsetX = 3, kOffsetY = 2;
    int32_t atlasHeight = 0;
    std::vector<uint8_t> irradiance, directionality;
    std::vector<float> probeOutput;
    std::atomic<int> texturesReleased{0};
    void* materialMemory[3] = {};
    Enlighten::DynamicMaterialWorkspace* workspace = nullptr;
    Enlighten::AlbedoBuffer* albedo = nullptr;
    Enlighten::EmissiveBuffer* emissive = nullptr;

    LiveScene(const char* name, Enlighten::IThreadGroup* group,
              Enlighten::IrradianceFormatKind kind = Enlighten::IrradianceFormatKind::Rgb9e5)
        : scene(name)
    {
        Enlighten::UpdateManagerProperties properties;
        properties.m_IrradianceFormatKind = kind;
        properties.m_DirectionalOutput = 1;
        properties.m_ThreadGroup = group;
        manager = new (GEO_ALIGNED_MALLOC(sizeof(Enlighten::MultithreadCpuUpdateManager), 16, "manager"))
            Enlighten::MultithreadCpuUpdateManager(properties, nullptr);
    }

    ~LiveScene()
    {
        if (manager)
            manager->Release();
        for (void* memory : materialMemory)
            GEO_ALIGNED_FREE(memory, "material");
    }

    uint8_t* AtlasTexel(std::vector<uint8_t>& atlas, int32_t x, int32_t y)
    {
        return &atlas[(size_t(y + kOffsetY) * kAtlasWidth + x + kOffsetX) * 4];
    }

    // Makes the system live; false when any step fails.
    bool MakeLive(bool withProbes = true)
    {
        if (!scene.ok)
            return false;
        KitRecordReader::Records& r = scene.records;
        system = manager->AllocateSystem(&r.workspace, r.visibility, Enlighten::AllocateSystemFlags::Default);
        if (!system || !manager->AddSystem(system))
            return false;
        int32_t w = scene.system.width, h = scene.system.height;
        atlasHeight = h + kOffsetY + 3;
        irradiance.assign(size_t(kAtlasWidth) * atlasHeight * 4, 0xAB);
        directionality.assign(size_t(kAtlasWidth) * atlasHeight * 4, 0xAB);
        int32_t code = manager->GetProperties().m_IrradianceFormatKind == Enlighten::IrradianceFormatKind::Rgb9e5 ? 11 : 3;
        Enlighten::IGpuTexture* textures[2] = {
            new AtlasTexture(AtlasTexel(irradiance, 0, 0), kAtlasWidth * 4, w, h, code, 0, &texturesReleased),
            new AtlasTexture(AtlasTexel(directionality, 0, 0), kAtlasWidth * 4, w, h, 3, 1, &texturesReleased)};
        space = manager->AllocateSystemSolutionSpace(&r.core, textures, manager->GetProperties().m_IrradianceFormatKind);
        if (!space || !system->SetSolutionSpaces(&space, 1))
            return false;
        manager->SetSystemEnvironment(system->GetId(), kEnvironmentGuid);
        if (!scene.sky.empty())
            manager->UpdateEnvironment(kEnvironmentGuid, Enlighten::kEnvironmentResolution, scene.sky.data());
        for (const Enlighten::LightUpdateRecord& record : scene.lights->records)
            manager->GetWorker()->EnqueueCommand<LightCommand>(record);
        Enlighten::SolverSettings settings;
        settings.m_Mode = 2;
        settings.m_BounceScale = scene.scene.bounceScale;
        settings.m_IndirectOutputScale = scene.scene.outputScale;
        manager->SetSolverSettings(&settings);
        if (!SendAlbedo())
            return false;
        if (withProbes && !scene.scene.probes.empty())
        {
            probeOutput.assign(scene.scene.probes.size() * 27, 0.0f);
            probeSet = manager->AllocateProbeSet(&r.probes, false, r.probePositions.data(), 9, probeOutput.data(),
                                                 int32_t(probeOutput.size() * 4));
            if (!probeSet || !manager->AddProbeSet(probeSet))
                return false;
            manager->SetProbeSetEnvironment(probeSet->GetId(), kEnvironmentGuid);
        }
        return true;
    }

    bool SendAlbedo()
    {
        KitRecordReader::Records& r = scene.records;
        if (!workspace)
        {
            materialMemory[0] = GEO_ALIGNED_MALLOC(Enlighten::CalcDynamicMaterialWorkspaceSize(&r.material), 16, "material");
            materialMemory[1] = GEO_ALIGNED_MALLOC(Enlighten::CalcAlbedoBufferSize(&r.workspace), 16, "material");
            materialMemory[2] = GEO_ALIGNED_MALLOC(Enlighten::CalcEmissiveBufferSize(&r.workspace), 16, "material");
            workspace = Enlighten::CreateDynamicMaterialWorkspace(&r.material, materialMemory[0]);
            albedo = Enlighten::CreateAlbedoBuffer(&r.workspace, materialMemory[1]);
            emissive = Enlighten::CreateEmissiveBuffer(&r.workspace, materialMemory[2]);
        }
        int32_t w = scene.system.width, h = scene.system.height;
        if (!Enlighten::InitialiseAlbedoBufferFromTexture(workspace, &r.material, {scene.albedoTexture.data(), w, h, w * 4}, 1, albedo) ||
            !Enlighten::InitialiseEmissiveBufferFromTexture(workspace, &r.material, {scene.emissionTexture.data(), w, h, w * 8}, 1,
                                                            emissive))
            return false;
        Enlighten::AlbedoRecord record;
        record.m_Albedo = albedo;
        record.m_Emissive = emissive;
        manager->GetWorker()->EnqueueCommand<AlbedoCommand>(system->GetId(), record);
        return true;
    }

    // Updates until the system reports convergence (at most limit updates); the count, or -1.
    int UpdateUntilConverged(int limit = 3000)
    {
        for (int i = 1; i <= limit; ++i)
        {
            manager->Update();
            manager->Flush();
            if (Enlighten::IsSolutionConverged(system->GetSolutionData()))
                return i;
        }
        return -1;
    }
};
} // namespace KitTestObjects
