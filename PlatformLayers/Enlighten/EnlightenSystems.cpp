/*
 * Carries solver results from the command thread to the caller's memory through pairs of buffers.
 * A solve refreshes its input if something changed, runs one bounce, writes into a back buffer and
 * swaps it to the front under a lock; a later commit copies the front buffer out under the same
 * lock. Systems and probe sets follow this same pattern. Results that are not committed in time
 * are replaced by newer ones. Cores, workspaces and destinations are borrowed, so they must
 * outlive the objects that point to them.
 */
#include "PlatformLayers/Enlighten/EnlightenSystems.h"

#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace Enlighten
{
IGpuTextureUpdater::~IGpuTextureUpdater() = default;
IGpuTexture::~IGpuTexture() = default;

CpuSolutionSpace::CpuSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures, IrradianceFormatKind kind)
    : m_Core(core)
    , m_Textures{textures ? textures[0] : nullptr, textures ? textures[1] : nullptr}
    , m_Kind(kind)
{
}

// The swaps move allocations between back and front, so both sides have to be looked at. The core
// is borrowed and stays.
CpuSolutionSpace::~CpuSolutionSpace()
{
    for (IGpuTexture* texture : m_Textures)
        if (texture)
            texture->Release();
    for (int output = 0; output < 2; ++output)
    {
        if (m_Back[output].texels)
            GEO_ALIGNED_FREE(m_Back[output].texels, "SolutionSpaceOutput");
        if (m_Front[output].texels)
            GEO_ALIGNED_FREE(m_Front[output].texels, "SolutionSpaceOutput");
    }
}

// Allocates on first use and keeps the memory for later solves. Since the swap brings an empty
// buffer to the back after the first hand-over, the second solve allocates again; from then on the
// two buffers alternate.
uint8_t* CpuSolutionSpace::BufferTexels(Buffer& buffer)
{
    if (!buffer.texels)
    {
        size_t bytes = size_t(m_Core->m_Head.m_OutputWidth) * size_t(m_Core->m_Head.m_OutputHeight) * 4;
        buffer.texels = static_cast<uint8_t*>(GEO_ALIGNED_MALLOC(bytes > 0 ? bytes : 4, 16, "SolutionSpaceOutput"));
    }
    return buffer.texels;
}

void CpuSolutionSpace::WriteOutput(const SystemSolver& solver, float outputScale, bool directional)
{
    int32_t width = m_Core->m_Head.m_OutputWidth, height = m_Core->m_Head.m_OutputHeight;
    const int32_t* texelMap = static_cast<const int32_t*>(m_Core->m_Blocks[0].m_Data);
    const int32_t rowBytes = width * 4;
    for (int output = 0; output < 2; ++output)
    {
        Buffer& back = m_Back[output];
        // The buffer may come back from an earlier swap with its old state, which must not vouch
        // for texels this solve does not write.
        back.state = 0;
        // The updater says where the output will go; the rectangle must lie inside what it
        // describes, anything else is not written.
        IGpuTextureUpdater* updater = m_Textures[output] ? m_Textures[output]->GetUpdater() : nullptr;
        bool fits = updater && updater->GetTextureBuffer() && int64_t(width) * 4 <= updater->GetPitch() && width <= updater->GetWidth() &&
                    height <= updater->GetHeight();
        uint8_t* texels = fits ? BufferTexels(back) : nullptr;
        if (!texels)
            continue;
        if (output == 0)
        {
            // Rgb9e5 wins when the updater accepts both formats. If it accepts neither, the state
            // stays 0.
            if (updater->IsFormat(int32_t(TextureFormatCode::Rgb9e5)))
                solver.WriteIrradiance(texels, rowBytes, width, height, texelMap, TextureFormatCode::Rgb9e5, outputScale), back.state = 1;
            else if (updater->IsFormat(int32_t(TextureFormatCode::Rgba8)))
                solver.WriteIrradiance(texels, rowBytes, width, height, texelMap, TextureFormatCode::Rgba8, outputScale), back.state = 1;
        }
        else if (directional && updater->IsFormat(int32_t(TextureFormatCode::Rgba8)))
        {
            solver.WriteDirectionality(texels, rowBytes, width, height, texelMap);
            back.state = 1;
        }
    }
    // The lock covers the swap alone, so a commit does not wait while texels are computed. Skipped
    // outputs are swapped too, which lets their state of 0 reach the next commit.
    std::lock_guard<std::mutex> lock(m_HandOver);
    for (int output = 0; output < 2; ++output)
        std::swap(m_Back[output], m_Front[output]);
    m_NewOutput.store(true, std::memory_order_release);
}

void CpuSolutionSpace::Commit()
{
    std::lock_guard<std::mutex> lock(m_HandOver);
    if (!m_NewOutput.load(std::memory_order_acquire))
        return;
    int32_t width = m_Core->m_Head.m_OutputWidth, height = m_Core->m_Head.m_OutputHeight;
    for (int output = 0; output < 2; ++output)
    {
        const Buffer& front = m_Front[output];
        IGpuTextureUpdater* updater = m_Textures[output] ? m_Textures[output]->GetUpdater() : nullptr;
        uint8_t* destination = updater ? static_cast<uint8_t*>(updater->GetTextureBuffer()) : nullptr;
        // Copied row by row because the destination's pitch may be larger than a packed row: at
        // width 10 and pitch 64, 40 bytes are written and the remaining 24 are left alone.
        if (front.state && front.texels && destination)
            for (int32_t y = 0; y < height; ++y)
                memcpy(destination + int64_t(y) * updater->GetPitch(), front.texels + int64_t(y) * width * 4, size_t(width) * 4);
        m_OutputState[output].store(front.state, std::memory_order_release);
    }
    m_NewOutput.store(false, std::memory_order_release);
}

bool IsSolutionConverged(const RadiositySolution* solution) { return solution && solution->converged.load(std::memory_order_acquire); }

CpuSystem::CpuSystem() = default;
CpuSystem::~CpuSystem() = default;

// The destructor call is virtual, so a subclass is torn down fully before its memory goes back.
// The object must have come from the kit allocator and cannot be touched afterwards.
void CpuSystem::Release()
{
    this->~CpuSystem();
    GEO_ALIGNED_FREE(this, "BaseSystem this");
}

bool CpuSystem::Bind(const InputWorkspace* workspace, const void* visibility)
{
    m_Id = workspace->m_SystemId;
    m_Workspace = workspace;
    m_Visibility = visibility;
    m_Solver.Bind(workspace, visibility);
    return true;
}

void CpuSystem::CommitOutput()
{
    CpuSolutionSpace* space = GetSolutionSpace(0);
    // The flag is tested first to spare the lock when nothing is new. The space must stay alive
    // through the call, as the system's own lock is already released.
    if (space && space->HasNewOutput())
        space->Commit();
}

void CpuSystem::SetAlbedoData(const AlbedoRecord& record)
{
    JournalCall("SetAlbedoData", m_Id);
    int32_t count = m_Solver.GetClusterCount();
    // Each buffer is optional, and one whose cluster count differs from the solver's is passed
    // over, leaving the solver's colours as they were.
    if (record.m_Albedo && GetBufferClusterCount(record.m_Albedo) == count)
        m_Solver.SetAlbedo(GetAlbedoColours(record.m_Albedo));
    if (record.m_Emissive && GetBufferClusterCount(record.m_Emissive) == count)
        m_Solver.SetEmission(GetEmissiveColours(record.m_Emissive));
    m_AlbedoChanged = true;
}

void CpuSystem::SetPendingUpdateCount(int32_t count) { m_PendingUpdates.store(count, std::memory_order_release); }

void CpuSystem::SetEnvironmentId(uint64_t a, uint64_t b)
{
    JournalCall("SetSystemEnvironmentId", m_Id);
    Geo::GeoGuid id{a, b};
    if (id != m_EnvironmentId)
    {
        m_EnvironmentId = id;
        m_AlbedoChanged = true; // the input changes with the environment
    }
}

double CpuSystem::GetTimeSpent() const { return m_TimeSpent; }

const RadiositySolution* CpuSystem::GetSolutionData() const
{
    // Null until the first solve has finished. Solve raises the counter after storing the change
    // and convergence, so a reader who sees it above 0 sees those values too.
    return m_Solution.updates.load(std::memory_order_acquire) > 0 ? &m_Solution : nullptr;
}

bool CpuSystem::SetSolutionSpaces(CpuSolutionSpace* const* spaces, int count)
{
    JournalCall("SetSolutionSpaces", m_Id);
    CpuSolutionSpace* space = count > 0 && spaces ? spaces[0] : nullptr;
    // The core's texel map indexes the solver's clusters, so both must describe the same system. A
    // refused space leaves the former one in use, while a null one detaches it.
    if (space && (space->GetCore()->m_Head.m_ClusterCount != m_Solver.GetClusterCount() || space->GetCore()->m_Head.m_SystemId != m_Id))
    {
        Geo::GeoReportError(Geo::Severity::Error, "SetSolutionSpaces: corrupt data (the core describes another system)");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_SpaceMutex);
    m_Space = space;
    return true;
}

CpuSolutionSpace* CpuSystem::GetSolutionSpace(int index) const
{
    if (index != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_SpaceMutex);
    return m_Space;
}

void CpuSystem::Solve(MultithreadCpuWorker& worker, bool relight)
{
    auto start = std::chrono::steady_clock::now();
    if (relight)
    {
        m_Solver.Reset();
        m_Solution.converged.store(false, std::memory_order_release);
    }
    // The changed flag starts out true, so the first solve computes its input whatever the
    // worker's version is. Later solves reuse the input and just add a bounce.
    if (relight || m_AlbedoChanged || m_InputVersion != worker.GetInputVersion())
    {
        m_Solver.ComputeInput(worker.GetLights(), worker.EnvironmentOf(m_EnvironmentId));
        m_InputVersion = worker.GetInputVersion();
        m_AlbedoChanged = false;
    }
    const SolverSettings& settings = worker.GetSettings();
    float change = m_Solver.Bounce(settings.m_BounceScale);
    m_Solution.lastChange.store(change, std::memory_order_relaxed);
    m_Solution.converged.store(change <= kConvergenceThreshold, std::memory_order_release);
    m_Solution.updates.fetch_add(1, std::memory_order_acq_rel);
    if (CpuSolutionSpace* space = GetSolutionSpace(0))
        space->WriteOutput(m_Solver, settings.m_IndirectOutputScale, worker.DirectionalOutput());
    int32_t pending = m_PendingUpdates.load(std::memory_order_acquire);
    // Counts down without going below 0 and without losing a count stored meanwhile. If 3 was read
    // and another thread sets 5, the exchange fails, reloads 5 and stores 4.
    while (pending > 0 && !m_PendingUpdates.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel))
    {
    }
    m_TimeSpent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CpuProbeSet::CpuProbeSet(MultithreadCpuUpdateManager* manager, const RadProbeSetCore* core, const void* positions, float* output)
    : m_Manager(manager)
    , m_Core(core)
    , m_Positions(positions)
    , m_Output(output)
{
}

CpuProbeSet::~CpuProbeSet()
{
    if (m_Back)
        GEO_ALIGNED_FREE(m_Back, "ProbeSetOutput");
    if (m_Front)
        GEO_ALIGNED_FREE(m_Front, "ProbeSetOutput");
}

// Null when there are no probes, in which case Evaluate does nothing. 100 probes take 100 x 27 x 4
// = 10800 bytes. A hand-over can leave this slot empty, hence the test on each call.
float* CpuProbeSet::BackBuffer()
{
    if (!m_Back && m_Core->m_Head.m_ProbeCount > 0)
        m_Back = static_cast<float*>(GEO_ALIGNED_MALLOC(size_t(m_Core->m_Head.m_ProbeCount) * 27 * sizeof(float), 16, "ProbeSetOutput"));
    return m_Back;
}

void CpuProbeSet::HandOver()
{
    std::lock_guard<std::mutex> lock(m_HandOver);
    std::swap(m_Back, m_Front);
    m_NewOutput.store(true, std::memory_order_release);
}

void CpuProbeSet::CommitOutput()
{
    if (!m_NewOutput.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_HandOver);
    // Tested again under the lock, since another commit may have taken the output after the first
    // look.
    if (!m_NewOutput.load(std::memory_order_acquire) || !m_Front)
        return;
    if (m_Output)
        memcpy(m_Output, m_Front, size_t(m_Core->m_Head.m_ProbeCount) * 27 * sizeof(float));
    m_NewOutput.store(false, std::memory_order_release);
    // Counts commits, not evaluations: three evaluations between two commits raise the version by
    // one. It goes up after the copy, so a reader who sees the new version also sees the new data.
    m_OutputVersion.fetch_add(1, std::memory_order_acq_rel);
}

void CpuProbeSet::SetEnvironmentId(uint64_t a, uint64_t b)
{
    JournalCall("SetProbeSetEnvironmentId", GetId());
    m_EnvironmentId = {a, b};
}
} // namespace Enlighten
