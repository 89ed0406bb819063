/*
 * Provides what the kit's solver tests need in place of an engine, and runs a scene through it.
 * LiveScene loads a patch scene, creates an update manager and, in MakeLive, adds the system, its
 * output textures, environment, lights, albedo and probes, partly by direct calls and partly by
 * commands queued for the worker. UpdateUntilConverged then drives the manager, and
 * ExpectSolvedToTheNumPyReference compares the committed output with a separate solution. The
 * manager works on raw pointers into memory that LiveScene owns, so that memory has to outlast it.
 */
#pragma once
// What the engine hands the kit, built for the kit's own tests: output textures over a CPU atlas
// (the system's rectangle at an offset inside a larger image), a thread group of real threads
// that records its calls, the engine's GUID commands, and a scene made live in an update
// manager with everything the engine would send.

#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/PatchSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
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
    // The destination is the first texel of the system's rectangle, not of the atlas, while the
    // pitch is that of a whole atlas row in bytes. This is how writes land at an offset inside the
    // larger image.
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
    // The object deletes itself, so it must be created with new and not touched after this call.
    // The counter is optional, and when given it must outlive the texture.
    void Release() override
    {
        if (m_Released)
            m_Released->fetch_add(1);
        delete this;
    }
    // Texture and updater are one object, so the updater has no lifetime of its own and is gone
    // once the texture is released.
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
    // Threads still running from an earlier Start are joined first, which also adds to the stop
    // count. A first Start leaves that count alone, because Stop returns early when there are no
    // threads.
    void Start() override
    {
        starts.fetch_add(1);
        Stop();
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = false;
            // Read here and handed to the threads rather than read by each thread as it begins. A
            // thread that started late would otherwise take a phase already announced by Execute
            // for an old one and sleep through it, and Execute would wait for it forever.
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
    // Runs one phase and blocks until every thread has reported back. Start must have been called,
    // or nobody would lower the pending count. The array needs an entry for each thread index, and
    // calls must not overlap, as they share one pending count and one processor pointer.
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

    // Atomic because the worker threads update the task counters while a test may read them.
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
                // Comparing generations lets a thread join each phase once and makes a wake-up
                // that came before the wait harmless. With a plain flag, a fast thread could enter
                // the same phase twice and lower the pending count too far.
                m_Wake.wait(lock, [&] { return m_Quit || m_Generation != seen; });
                if (m_Quit)
                    return;
                seen = m_Generation;
                processors = m_Processors;
            }
            // Runs without the lock, so the threads can take tasks at the same time. The loop ends
            // when no step is left for this processor.
            while (Enlighten::ExecuteTaskStep(processors[index].m_Worker, processors[index].m_ThreadIndex))
            {
                tasksRun.fetch_add(1);
                // The flag lives as long as the thread, so a thread counts once however many
                // phases it works in. Threads made by a later Start count again.
                if (!ranAny)
                    threadsThatRan.fetch_add(1), ranAny = true;
            }
            // The count drops under the mutex that Execute waits on, so the last thread's signal
            // cannot slip in between its test and its sleep.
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
    // The command keeps its own copy of the record, so the caller's may go before the worker
    // reaches it.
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
        // The system is looked up when the command runs, not when it is queued. If it is not found
        // the update is dropped silently. The record holds pointers, so the albedo and emissive
        // buffers must still exist then.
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
    // Stores the address of the caller's pointer, which must stay valid until the worker has run
    // the command.
    InputCopyCommand(const Geo::GeoGuid& guid, Enlighten::InputLightingBuffer** result) : m_Guid(guid), m_Result(result) {}
    void Execute(Enlighten::MultithreadCpuWorker* worker) override { worker->CopyInputLightingBuffer(m_Guid, m_Result); }

private:
    Geo::GeoGuid m_Guid;
    Enlighten::InputLightingBuffer** m_Result;
};

// Shared by the system and the probe set, so one UpdateEnvironment call addresses the sky for
// both. A const at namespace scope has internal linkage, which lets several sources include this
// header.
const Geo::GeoGuid kEnvironmentGuid = {0, 8};

// A patch scene live in a manager: the system with its output in an atlas (at offset (3, 2),
// pitch of a 64-texel row), its material buffers, lights, environment, settings and probes.
struct LiveScene
{
    // Declared first and so destroyed last, after the destructor body has released the manager
    // that uses these records.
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
    // The records the scene is made live from: the writer's bytes read by the kit's own reader,
    // unless the caller points them at records read elsewhere (UseRecords).
    Enlighten::InputWorkspace* workspaceRecord = nullptr;
    void* visibilityRecord = nullptr;
    Enlighten::RadSystemCore* coreRecord = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialRecord = nullptr;
    Enlighten::RadProbeSetCore* probesRecord = nullptr;
    const float* probePositions = nullptr;

    LiveScene(const char* name, Enlighten::IThreadGroup* group,
              Enlighten::IrradianceFormatKind kind = Enlighten::IrradianceFormatKind::Rgb9e5)
        : scene(name)
    {
        KitRecordReader::Records& r = scene.records;
        UseRecords(&r.workspace, r.visibility, &r.core, &r.material, &r.probes, r.probePositions.data());
        Enlighten::UpdateManagerProperties properties;
        properties.m_IrradianceFormatKind = kind;
        properties.m_DirectionalOutput = 1;
        properties.m_ThreadGroup = group;
        // Built with placement new in 16-byte aligned memory from the kit's allocator, so it is
        // given back through Release and not with delete.
        manager = new (GEO_ALIGNED_MALLOC(sizeof(Enlighten::MultithreadCpuUpdateManager), 16, "manager"))
            Enlighten::MultithreadCpuUpdateManager(properties, nullptr);
    }

    ~LiveScene()
    {
        // The manager goes first because it holds pointers to the material buffers freed next and
        // to the atlas, probe and counter members, which are still alive inside this body.
        if (manager)
            manager->Release();
        for (void* memory : materialMemory)
            GEO_ALIGNED_FREE(memory, "material");
    }

    // Records of the same scene that the caller owns and keeps until the scene is gone.
    void UseRecords(Enlighten::InputWorkspace* workspaceData, void* visibilityData, Enlighten::RadSystemCore* coreData,
                    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData, Enlighten::RadProbeSetCore* probesData,
                    const float* positions)
    {
        workspaceRecord = workspaceData;
        visibilityRecord = visibilityData;
        coreRecord = coreData;
        materialRecord = materialData;
        probesRecord = probesData;
        probePositions = positions;
    }

    uint8_t* AtlasTexel(std::vector<uint8_t>& atlas, int32_t x, int32_t y)
    {
        // Coordinates are relative to the system's rectangle. Texel (0, 0) is at (2 * 64 + 3) * 4
        // = byte 524. A rectangle wider than 61 texels would run on into the next atlas row.
        return &atlas[(size_t(y + kOffsetY) * kAtlasWidth + x + kOffsetX) * 4];
    }

    // Makes the system live; false when any step fails.
    bool MakeLive(bool withProbes = true)
    {
        if (!scene.ok)
            return false;
        system = manager->AllocateSystem(workspaceRecord, visibilityRecord, Enlighten::AllocateSystemFlags::Default);
        if (!system || !manager->AddSystem(system))
            return false;
        int32_t w = scene.system.width, h = scene.system.height;
        atlasHeight = h + kOffsetY + 3;
        // The fill byte marks texels nobody has written. Both atlases get their final size before
        // the textures take pointers into them, since a later reallocation would leave those
        // pointers dangling.
        irradiance.assign(size_t(kAtlasWidth) * atlasHeight * 4, 0xAB);
        directionality.assign(size_t(kAtlasWidth) * atlasHeight * 4, 0xAB);
        // Has to match the irradiance format the manager was set up with, because the texture
        // answers IsFormat for this single code.
        int32_t code = manager->GetProperties().m_IrradianceFormatKind == Enlighten::IrradianceFormatKind::Rgb9e5 ? 11 : 3;
        Enlighten::IGpuTexture* textures[2] = {
            new AtlasTexture(AtlasTexel(irradiance, 0, 0), kAtlasWidth * 4, w, h, code, 0, &texturesReleased),
            new AtlasTexture(AtlasTexel(directionality, 0, 0), kAtlasWidth * 4, w, h, 3, 1, &texturesReleased)};
        space = manager->AllocateSystemSolutionSpace(coreRecord, textures, manager->GetProperties().m_IrradianceFormatKind);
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
            // Each probe has 9 coefficients in 3 colour channels, so 27 floats or 108 bytes. Two
            // probes give 54 floats, and the size passed along is 216 bytes.
            probeOutput.assign(scene.scene.probes.size() * 27, 0.0f);
            probeSet = manager->AllocateProbeSet(probesRecord, false, probePositions, 9, probeOutput.data(),
                                                 int32_t(probeOutput.size() * 4));
            if (!probeSet || !manager->AddProbeSet(probeSet))
                return false;
            manager->SetProbeSetEnvironment(probeSet->GetId(), kEnvironmentGuid);
        }
        return true;
    }

    // Can be called again after the scene's textures change: the workspace and buffers are created
    // on the first call and refilled in place later. The system must already exist, because the
    // command is addressed by its id. If a fill fails, nothing is queued.
    bool SendAlbedo()
    {
        if (!workspace)
        {
            materialMemory[0] = GEO_ALIGNED_MALLOC(Enlighten::CalcDynamicMaterialWorkspaceSize(materialRecord), 16, "material");
            materialMemory[1] = GEO_ALIGNED_MALLOC(Enlighten::CalcAlbedoBufferSize(workspaceRecord), 16, "material");
            materialMemory[2] = GEO_ALIGNED_MALLOC(Enlighten::CalcEmissiveBufferSize(workspaceRecord), 16, "material");
            workspace = Enlighten::CreateDynamicMaterialWorkspace(materialRecord, materialMemory[0]);
            albedo = Enlighten::CreateAlbedoBuffer(workspaceRecord, materialMemory[1]);
            emissive = Enlighten::CreateEmissiveBuffer(workspaceRecord, materialMemory[2]);
        }
        int32_t w = scene.system.width, h = scene.system.height;
        if (!Enlighten::InitialiseAlbedoBufferFromTexture(workspace, materialRecord, {scene.albedoTexture.data(), w, h, w * 4}, 1, albedo) ||
            !Enlighten::InitialiseEmissiveBufferFromTexture(workspace, materialRecord, {scene.emissionTexture.data(), w, h, w * 8}, 1,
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
        // Counts from 1, so a result above zero means success and -1 means the limit ran out.
        // MakeLive must have succeeded, as the system is used without a test.
        for (int i = 1; i <= limit; ++i)
        {
            manager->Update();
            // Each update is flushed before the solution is examined on this thread.
            manager->Flush();
            if (Enlighten::IsSolutionConverged(system->GetSolutionData()))
                return i;
        }
        return -1;
    }
};

// Updates the live scene until it converges and holds its output against the NumPy reference
// of its description: every texel of the system's rectangle of the atlas, in the output
// format, within the format's quantum; nothing outside the rectangle written; the probes' SH.
inline void ExpectSolvedToTheNumPyReference(LiveScene& live)
{
    using namespace PatchSceneFixture;
    const Enlighten::IrradianceFormatKind kind = live.manager->GetProperties().m_IrradianceFormatKind;
    int32_t n = live.scene.system.clusterCount, w = live.scene.system.width, h = live.scene.system.height;
    Reference reference = SolveWithNumPy(live.scene.path, n, int(live.scene.scene.probes.size()));
    // A fatal assertion leaves this helper but not the test that called it, so a caller that goes
    // on must check for failure itself.
    ASSERT_TRUE(reference.ok);
    ASSERT_GT(live.UpdateUntilConverged(), 0);
    EXPECT_EQ(live.space->GetOutputState(0), 1);
    EXPECT_EQ(live.space->GetOutputState(1), 1);
    EXPECT_TRUE(live.space->HasNewOutput());
    // The order matters: new output must be pending before the commit and gone after it, and the
    // atlas is compared once the commit is done.
    live.system->CommitOutput();
    if (live.probeSet)
        live.probeSet->CommitOutput();
    EXPECT_FALSE(live.space->HasNewOutput());

    // Taken from the scene's own records even when UseRecords supplied others, which works because
    // those must describe the same scene.
    const int32_t* texelMap = static_cast<const int32_t*>(live.scene.records.core.m_Blocks[0].m_Data);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // Texels are stored row by row. A negative entry belongs to no cluster and has no
            // reference value, so it is passed over.
            int32_t cluster = texelMap[y * w + x];
            if (cluster < 0)
                continue;
            float rgb[3];
            if (kind == Enlighten::IrradianceFormatKind::Rgb9e5)
            {
                uint32_t packed;
                memcpy(&packed, live.AtlasTexel(live.irradiance, x, y), 4);
                Enlighten::DecodeRgb9e5(packed, rgb);
            }
            else
                Enlighten::DecodeRgbm(live.AtlasTexel(live.irradiance, x, y), rgb);
            const float* expected = &reference.output[3 * cluster];
            float largest = std::max(expected[0], std::max(expected[1], expected[2]));
            // The error depends on the brightest channel, as all three share its scale. In RGB9E5
            // a largest value of 1.0 has steps of 1/256, so half a step is 1/512. For RGBM 1.0
            // gives about 0.0040, and the constant term, over 255 squared, keeps some tolerance
            // for black texels.
            float quantum = kind == Enlighten::IrradianceFormatKind::Rgb9e5 ? largest / 512.0f : largest / 255.0f + 5.0f / 65025.0f;
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_TRUE(Close(rgb[ch], expected[ch], quantum))
                    << "texel " << x << "," << y << " channel " << ch << ": " << rgb[ch] << " against " << expected[ch];
            EXPECT_GT(live.AtlasTexel(live.directionality, x, y)[3], 0) << "lit texels have a direction";
        }
    // Nothing outside the system's rectangle of the atlas changed.
    for (int32_t y = 0; y < live.atlasHeight; ++y)
        for (int32_t x = 0; x < LiveScene::kAtlasWidth; ++x)
        {
            // The far edges are exclusive. The atlas is 64 wide and h + 5 high, so this covers two
            // rows above the rectangle, three below it and the columns on either side.
            bool inside =
                x >= LiveScene::kOffsetX && x < LiveScene::kOffsetX + w && y >= LiveScene::kOffsetY && y < LiveScene::kOffsetY + h;
            if (!inside)
            {
                for (int b = 0; b < 4; ++b)
                    ASSERT_EQ(live.irradiance[(size_t(y) * LiveScene::kAtlasWidth + x) * 4 + b], 0xAB) << x << "," << y;
            }
        }
    // With no probes the output is empty and nothing is compared. The tolerance is absolute near
    // zero and relative above: a reference of 0.5 allows 0.0001 + 0.001 = 0.0011.
    for (size_t i = 0; i < live.probeOutput.size(); ++i)
        EXPECT_NEAR(live.probeOutput[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << "probe value " << i;
}
} // namespace KitTestObjects
