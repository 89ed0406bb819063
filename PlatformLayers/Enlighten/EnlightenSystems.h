#pragma once
// The kit's live objects: systems (CpuSystem, which the caller may subclass through the update
// manager's system-creation hook), their solution spaces and output textures, and probe sets.
// Threads: a system's solver state belongs to the update manager's command thread; what the
// main thread reads while the solver runs (pending-update counter, convergence, new-output
// state, probe output version) is atomic. Output texels are written only by the solver, into
// the destination the output texture's updater names.

#include "PlatformLayers/Enlighten/EnlightenMaterials.h"
#include "PlatformLayers/Enlighten/RadiositySolver.h"

#include <atomic>
#include <mutex>

namespace Enlighten
{
// Where one output of one system goes: width x height texels in the kit format the updater
// accepts (IsFormat), row by row from the texture buffer with the updater's pitch.
class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater();
    virtual void* GetTextureBuffer() = 0;
    virtual int32_t GetPitch() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetOutputIndex() const = 0;
    virtual bool IsFormat(int32_t code) const = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture();
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

enum class IrradianceFormatKind : int32_t
{
    Rgb9e5 = 5,
    Rgbm = 6,
};

// Owns a system's output: its two output textures (irradiance, directionality), released with
// the space.
class CpuSolutionSpace
{
public:
    CpuSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures, IrradianceFormatKind kind);
    ~CpuSolutionSpace();

    bool HasNewOutput() const { return m_NewOutput.load(std::memory_order_acquire); }
    void Commit() { m_NewOutput.store(false, std::memory_order_release); }
    // Whether output i (0 irradiance, 1 directionality) holds valid texels.
    uint8_t GetOutputState(int i) const { return i >= 0 && i < 2 ? m_OutputState[i].load(std::memory_order_acquire) : 0; }

    const RadSystemCore* GetCore() const { return m_Core; }
    // The solver's side (command thread).
    void WriteOutput(const SystemSolver& solver, float outputScale, bool directional);

private:
    const RadSystemCore* m_Core;
    IGpuTexture* m_Textures[2];
    IrradianceFormatKind m_Kind;
    std::atomic<bool> m_NewOutput{false};
    std::atomic<uint8_t> m_OutputState[2] = {0, 0};
};

// The solution a system has reached.
struct RadiositySolution
{
    std::atomic<bool> converged{false};
    std::atomic<int64_t> updates{0};
    std::atomic<float> lastChange{0.0f};
};
bool IsSolutionConverged(const RadiositySolution* solution);

// The argument record of a system's albedo operation: the system's albedo and emissive
// buffers, read when the operation runs.
struct AlbedoRecord
{
    uint64_t m_Reserved[2] = {0, 0};
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emissive = nullptr;
    uint64_t m_Reserved2 = 0;
    bool m_Changed = true;
};

class MultithreadCpuUpdateManager;
class MultithreadCpuWorker;

class CpuSystem
{
public:
    CpuSystem();
    // Destroys and frees the system through the kit allocator ("BaseSystem this").
    virtual void Release();
    virtual ~CpuSystem();
    // Takes the first solution space's new output into use (the update request runs it on
    // every live system, on the calling thread).
    virtual void CommitOutput();
    // The albedo operation (command thread): copies the buffers' colours into the solver.
    virtual void SetAlbedoData(const AlbedoRecord& record);
    virtual void SetPendingUpdateCount(int32_t count);
    // The environment the system is lit by (command thread; the two words of its GUID).
    virtual void SetEnvironmentId(uint64_t a, uint64_t b);
    virtual double GetTimeSpent() const;

    int32_t GetPendingUpdateCount() const { return m_PendingUpdates.load(std::memory_order_acquire); }
    const RadiositySolution* GetSolutionData() const;
    Geo::GeoGuid GetId() const { return m_Id; }
    // Any thread; the space is used from the next solver update on.
    bool SetSolutionSpaces(CpuSolutionSpace* const* spaces, int count);
    CpuSolutionSpace* GetSolutionSpace(int index) const;
    Geo::GeoGuid GetEnvironmentId() const { return m_EnvironmentId; }

private:
    friend class MultithreadCpuUpdateManager;
    friend class MultithreadCpuWorker;
    bool Bind(const InputWorkspace* workspace, const void* visibility);
    void Solve(MultithreadCpuWorker& worker, bool relight);

    Geo::GeoGuid m_Id = Geo::GeoGuid::Invalid;
    const InputWorkspace* m_Workspace = nullptr;
    const void* m_Visibility = nullptr;
    SystemSolver m_Solver;
    RadiositySolution m_Solution;
    bool m_Solved = false;
    std::atomic<int32_t> m_PendingUpdates{0};
    Geo::GeoGuid m_EnvironmentId;
    uint64_t m_InputVersion = ~0ull;
    bool m_AlbedoChanged = true;
    double m_TimeSpent = 0.0;
    mutable std::mutex m_SpaceMutex;
    CpuSolutionSpace* m_Space = nullptr;
};

class CpuProbeSet
{
public:
    CpuProbeSet(MultithreadCpuUpdateManager* manager, const RadProbeSetCore* core, const void* positions, float* output);
    // Main thread: a probe set the manager does not hold (never added, or refused) is
    // destroyed and freed through the kit allocator.
    void Release();
    Geo::GeoGuid GetId() const { return m_Core->m_Head.m_ProbeSetId; }
    int32_t GetOutputVersion() const { return m_OutputVersion.load(std::memory_order_acquire); }
    void SetEnvironmentId(uint64_t a, uint64_t b);
    Geo::GeoGuid GetEnvironmentId() const { return m_EnvironmentId; }

private:
    friend class MultithreadCpuWorker;
    friend class MultithreadCpuUpdateManager;
    MultithreadCpuUpdateManager* m_Manager;
    const RadProbeSetCore* m_Core;
    const void* m_Positions;
    float* m_Output;
    Geo::GeoGuid m_EnvironmentId;
    std::atomic<int32_t> m_OutputVersion{0};
};
} // namespace Enlighten
