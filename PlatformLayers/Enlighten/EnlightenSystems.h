#pragma once
// The kit's live objects: systems (CpuSystem, which the caller may subclass through the update
// manager's system-creation hook), their solution spaces and output textures, and probe sets.
// Threads: a system's solver state belongs to the update manager's command thread; what the
// main thread reads while the solver runs (pending-update counter, convergence, new-output
// state, probe output version) is atomic. The solver writes its output into buffers of the
// kit's own; the caller's destinations (the output texture's updater, a probe set's output)
// receive it only when the output is committed, on the thread that commits (the update
// request's), so the caller may read them between its own update requests.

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
// the space. The solver writes each output into a back buffer of the space's own and hands it
// over (swapping it with the front buffer) under the space's lock; Commit copies the front
// buffers into the output textures' destinations under the same lock. The solver thus never
// writes where the caller reads, and the caller sees whole outputs only.
class CpuSolutionSpace
{
public:
    CpuSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures, IrradianceFormatKind kind);
    ~CpuSolutionSpace();

    // Any thread.
    bool HasNewOutput() const { return m_NewOutput.load(std::memory_order_acquire); }
    // The caller's thread (the update request's): the newest handed-over output into the
    // destinations; nothing without new output.
    void Commit();
    // Whether output i (0 irradiance, 1 directionality) of the last commit holds valid texels.
    uint8_t GetOutputState(int i) const { return i >= 0 && i < 2 ? m_OutputState[i].load(std::memory_order_acquire) : 0; }

    const RadSystemCore* GetCore() const { return m_Core; }
    // Any thread: the output handle i (0 irradiance, 1 directionality) given at construction,
    // or null.
    IGpuTexture* GetOutputTexture(int i) const { return i >= 0 && i < 2 ? m_Textures[i] : nullptr; }
    // The solver's side (command thread or a worker of its phase).
    void WriteOutput(const SystemSolver& solver, float outputScale, bool directional);

private:
    struct Buffer
    {
        uint8_t* texels = nullptr; // width x height texels of 4 bytes, rows packed
        uint8_t state = 0;         // 1 when the texels were written
    };
    uint8_t* BufferTexels(Buffer& buffer);

    const RadSystemCore* m_Core;
    IGpuTexture* m_Textures[2];
    IrradianceFormatKind m_Kind;
    std::mutex m_HandOver; // guards m_Front and the copy out of it
    Buffer m_Back[2];      // the solver's only
    Buffer m_Front[2];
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

// A probe set evaluates into a buffer of its own and hands it over under its lock; the update
// request copies the newest one into the caller's output (27 floats a probe) and counts it in
// the output version.
class CpuProbeSet
{
public:
    CpuProbeSet(MultithreadCpuUpdateManager* manager, const RadProbeSetCore* core, const void* positions, float* output);
    ~CpuProbeSet();
    // Main thread: a probe set the manager does not hold (never added, or refused) is
    // destroyed and freed through the kit allocator.
    void Release();
    // The caller's thread (the update request's): the newest evaluation into the output.
    void CommitOutput();
    Geo::GeoGuid GetId() const { return m_Core->m_Head.m_ProbeSetId; }
    int32_t GetOutputVersion() const { return m_OutputVersion.load(std::memory_order_acquire); }
    void SetEnvironmentId(uint64_t a, uint64_t b);
    Geo::GeoGuid GetEnvironmentId() const { return m_EnvironmentId; }

private:
    friend class MultithreadCpuWorker;
    friend class MultithreadCpuUpdateManager;
    // The solver's side: evaluates into the back buffer and hands it over.
    template<typename FindRadiosity>
    void Evaluate(const Environment& environment, FindRadiosity findRadiosity);
    float* BackBuffer();
    void HandOver();

    MultithreadCpuUpdateManager* m_Manager;
    const RadProbeSetCore* m_Core;
    const void* m_Positions;
    float* m_Output;
    Geo::GeoGuid m_EnvironmentId;
    std::mutex m_HandOver; // guards m_Front and the copy out of it
    float* m_Back = nullptr;
    float* m_Front = nullptr;
    std::atomic<bool> m_NewOutput{false};
    std::atomic<int32_t> m_OutputVersion{0};
};

template<typename FindRadiosity>
void CpuProbeSet::Evaluate(const Environment& environment, FindRadiosity findRadiosity)
{
    if (float* back = BackBuffer())
    {
        EvaluateProbes(m_Core, environment, back, findRadiosity);
        HandOver();
    }
}
} // namespace Enlighten
