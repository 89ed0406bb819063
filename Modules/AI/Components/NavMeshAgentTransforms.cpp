// The agents and their transforms kept in step: outside moves pushed into the crowd (at once or
// through the change dispatch at the start of the frame step), scale changes re-sent as
// parameters, and after the crowd update every agent's results written into its transform by
// parallel jobs, one hierarchy never split between two of them.
#include "Modules/AI/Components/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace morix
{
namespace
{
constexpr float kTurnSpeedSquaredThreshold = 0.001f;
constexpr float kHeadingLengthThreshold = 0.001f;
constexpr int32_t kMaxAgentJobs = 16;

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// The rotation taking direction from onto direction to: (from x to, from . to + |from||to|),
// normalised. For opposite directions that quaternion is zero; the half-turn about the first of
// the two axes (the transform's own, as the caller picks them) made perpendicular to from is
// taken instead, so the answer stays a unit rotation that depends on nothing but the pose.
Quaternionf ShortestRotation(const Vector3f& from, const Vector3f& to, const Vector3f& firstAxis, const Vector3f& secondAxis)
{
    const Vector3f c = Cross(from, to);
    const float lengths = SqrMagnitude(from) * SqrMagnitude(to);
    const Quaternionf q(c.x, c.y, c.z, Dot(from, to) + std::sqrt(lengths));
    const float n = SqrMagnitude(q);
    if (n > 1e-12f * lengths && n > 1e-30f)
        return q / std::sqrt(n);
    const float fromLength = SqrMagnitude(from);
    if (!(fromLength > 1e-30f))
        return Quaternionf::identity();
    for (const Vector3f& axis : {firstAxis, secondAxis})
    {
        const Vector3f perpendicular = axis - from * (Dot(axis, from) / fromLength);
        const float length = SqrMagnitude(perpendicular);
        if (length > 1e-12f * SqrMagnitude(axis) && length > 1e-30f)
        {
            const Vector3f unit = perpendicular / std::sqrt(length);
            return Quaternionf(unit.x, unit.y, unit.z, 0.0f);
        }
    }
    return Quaternionf::identity();
}

// Stores a world rotation as the element's local one; a non-finite result is not written.
bool StoreWorldRotation(TransformHierarchy& hierarchy, int32_t element, const Quaternionf& world)
{
    const Quaternionf local = hierarchy.InverseTransformRotation(hierarchy.parentIndices[element], world);
    if (!IsFinite(local))
        return false;
    return hierarchy.SetLocalRotation(element, local);
}

// The synchronisation dispatch's callbacks (job workers).
NavMeshAgent* AgentOfElement(const TransformHierarchyHandle& handle)
{
    Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<NavMeshAgent*>(gameObject->FindComponentOfType(NavMeshAgent::GetStaticTypeRecord()));
}

void SynchronizeMovedAgents(void* userData, uint32_t jobIndex, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    CrowdSimulation& crowd = *static_cast<CrowdSimulation*>(userData);
    for (uint32_t i = 0; i < count; ++i)
        if (NavMeshAgent* agent = AgentOfElement(handles[i]); agent != nullptr && agent->GetUpdatePosition())
            agent->SynchronizeSimulation(crowd, int(jobIndex));
}

void NavMeshAgentScaleChanged(void*, uint32_t, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (NavMeshAgent* agent = AgentOfElement(handles[i]))
            agent->ApplyParametersToCrowd();
}

// One job's share of the write-back.
struct AgentJobRecord
{
    NavMeshAgent* const* agents;
    const TransformHierarchyHandle* handles;
    int32_t* changed;
    int32_t count;
    float deltaTime;
};

void UpdateNavMeshAgentTransformsJob(void* userData, uint32_t index)
{
    const AgentJobRecord& record = static_cast<const AgentJobRecord*>(userData)[index];
    for (int32_t i = 0; i < record.count; ++i)
    {
        const TransformHierarchyHandle& handle = record.handles[i];
        record.changed[i] = handle.hierarchy != nullptr &&
                            record.agents[i]->UpdateTransformFromSimulation(*handle.hierarchy, int32_t(handle.index), record.deltaTime);
    }
}

bool s_RunJobsHere = false;
#if MORIX_TEST_FAULTS
int32_t s_LastJobSizes[kMaxAgentJobs] = {};
int32_t s_LastJobCount = 0;
#endif
} // namespace

void NavMeshAgent::SynchronizeSimulation(CrowdSimulation& crowd, int worker)
{
    if (!GetUpdatePosition() || m_AgentHandle == 0)
        return;
    const Transform* transform = GetAgentTransform();
    if (transform == nullptr)
        return;
    const Vector3f up = crowd.GetAgentUpVector(m_AgentHandle);
    const float sy = transform->GetWorldScaleLossy().y;
    const Vector3f foot = transform->GetPosition() - up * (m_BaseOffset * sy);
    crowd.MoveAgentOnWorker(m_AgentHandle, worker, foot);
}

void NavMeshAgent::SynchronizeSimulationIfMoved()
{
    if (!BeginOperation(kAgentOperationSynchronizeSimulationIfMoved))
        return;
    if (HasPendingTransformChange())
        SynchronizeSimulation(*GetCrowd(), 0);
}

void NavMeshAgent::SetUpdatePosition(bool value)
{
    if (GetUpdatePosition() == value)
        return;
    if (m_AgentHandle != 0)
    {
        if (!value)
            SynchronizeSimulationIfMoved();
        if (Transform* transform = GetAgentTransform(); transform != nullptr && GetAgentTransformSystem() >= 0)
            transform->SetSystemInterested(GetAgentTransformSystem(), value);
    }
    m_UpdateFlags = value ? uint8_t(m_UpdateFlags | kAgentUpdatePosition) : uint8_t(m_UpdateFlags & ~kAgentUpdatePosition);
}

bool NavMeshAgent::UpdateTransformFromSimulation(TransformHierarchy& hierarchy, int32_t element, float deltaTime)
{
    if (m_AgentHandle == 0)
        return false;
    const CrowdSimulation* crowd = NavMeshAgent::GetCrowd();
    const CrowdAgent* agent = crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr)
        return false;
    const Vector3f up = crowd->GetAgentUpVector(m_AgentHandle);
    const int32_t parent = hierarchy.parentIndices[element];
    bool changed = false;

    if (GetUpdateUpAxis())
    {
        const Vector3f worldX = hierarchy.TransformDirection(element, Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f worldZ = hierarchy.TransformDirection(element, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f currentUp = hierarchy.TransformDirection(element, Vector3f(0.0f, 1.0f, 0.0f));
        Quaternionf rotation = ShortestRotation(currentUp, up, worldX, worldZ) * hierarchy.GetWorldRotation(element);
        // The heading kept: the old forward laid onto the surface.
        const Vector3f heading = worldZ - up * Dot(worldZ, up);
        if (Magnitude(heading) > kHeadingLengthThreshold)
        {
            const Vector3f forward = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
            // Forward and heading both lie across the surface: a half-turn, if any, is about its up axis.
            const Vector3f rotatedX = RotateVectorByQuat(rotation, Vector3f(1.0f, 0.0f, 0.0f));
            rotation = ShortestRotation(forward, heading, up, rotatedX) * rotation;
        }
        changed |= StoreWorldRotation(hierarchy, element, rotation);
    }

    if (GetUpdatePosition())
    {
        // The lossy scale's y: row y of R(W)^T times column y of the world rotation-and-scale
        // matrix, that is the world up axis dotted with the scaled world image of local up.
        const Vector3f worldUp = RotateVectorByQuat(hierarchy.GetWorldRotation(element), Vector3f(0.0f, 1.0f, 0.0f));
        const float sy = Dot(worldUp, hierarchy.TransformVector(element, Vector3f(0.0f, 1.0f, 0.0f)));
        const float offset = TestFaultTakesEffect(kTestFaultAgentBaseOffsetNegated) ? -m_BaseOffset : m_BaseOffset;
        const Vector3f pivot = agent->position + up * (offset * sy);
        const Vector3f local = hierarchy.InverseTransformPoint(parent, pivot);
        // A non-finite crowd position leaves the transform where it was.
        if (IsFinite(local))
            changed |= hierarchy.SetLocalPosition(element, local);
    }

    if (GetUpdateRotation())
    {
        const Vector3f v = hierarchy.InverseTransformDirection(element, agent->velocity);
        const float speedSquared = v.x * v.x + v.z * v.z;
        if (speedSquared > kTurnSpeedSquaredThreshold)
        {
            const float angle = std::atan2(v.x, v.z);
            const float limit = m_AngularSpeed / 360.0f * 2.0f * 3.1415927f;
            const float rate = std::min((std::sqrt(speedSquared) + 1.0f) * std::fabs(angle), limit);
            float step = std::min(rate * deltaTime, std::fabs(angle));
            if (angle < 0.0f)
                step = -step;
            const Quaternionf turn(0.0f, std::sin(step * 0.5f), 0.0f, std::cos(step * 0.5f));
            changed |= StoreWorldRotation(hierarchy, element, hierarchy.GetWorldRotation(element) * turn);
        }
    }
    return changed;
}

void SynchronizeNavMeshAgents()
{
    CrowdSimulation* crowd = NavMeshAgent::GetCrowd();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (crowd == nullptr || dispatch == nullptr)
        return;
    const int32_t moved = NavMeshAgent::GetAgentTransformSystem();
    const int32_t scaled = NavMeshAgent::GetAgentScaleSystem();
    if (moved >= 0)
        dispatch->ForEachChangedHierarchy(uint64_t(1) << moved, &SynchronizeMovedAgents, crowd, nullptr);
    if (scaled >= 0)
        dispatch->ForEachChangedHierarchy(uint64_t(1) << scaled, &NavMeshAgentScaleChanged, nullptr, nullptr);
}

void UpdateNavMeshAgentTransforms(NavMeshAgent* const* agents, int32_t count, float deltaTime)
{
    if (agents == nullptr || count <= 0)
        return;
    const size_t n = size_t(count);
    dynamic_array<int32_t> order(kMemTempAlloc);
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dynamic_array<NavMeshAgent*> sorted(kMemTempAlloc);
    dynamic_array<int32_t> changed(kMemTempAlloc);
    order.resize_uninitialized(n);
    transforms.resize_uninitialized(n);
    handles.resize_uninitialized(n);
    sorted.resize_uninitialized(n);
    changed.resize_initialized(n, 0);

    for (size_t i = 0; i < n; ++i)
    {
        order[i] = int32_t(i);
        transforms[i] = agents[i]->GetAgentTransform();
        handles[i] = transforms[i] != nullptr ? transforms[i]->GetHierarchyHandle() : TransformHierarchyHandle{};
    }
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const TransformHierarchyHandle& x = handles[size_t(a)];
        const TransformHierarchyHandle& y = handles[size_t(b)];
        if (x.hierarchy != y.hierarchy)
            return std::less<const TransformHierarchy*>()(x.hierarchy, y.hierarchy);
        if (x.index != y.index)
            return x.index < y.index;
        return a < b;
    });
    // The agents in that order, then their transforms and handles read again in place.
    for (size_t i = 0; i < n; ++i)
        sorted[i] = agents[size_t(order[i])];
    for (size_t i = 0; i < n; ++i)
    {
        transforms[i] = sorted[i]->GetAgentTransform();
        handles[i] = transforms[i] != nullptr ? transforms[i]->GetHierarchyHandle() : TransformHierarchyHandle{};
    }

    // Groups of about equal size, each end moved past the rest of its hierarchy.
    const int32_t jobs = std::min(count / 10 + 1, kMaxAgentJobs);
    AgentJobRecord records[kMaxAgentJobs];
    int32_t recordCount = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < jobs && start < count; ++i)
    {
        int32_t end = start + (count - start) / (jobs - i);
        while (end < count && end > 0 && handles[size_t(end)].hierarchy == handles[size_t(end - 1)].hierarchy)
            ++end;
        records[recordCount++] =
            AgentJobRecord{sorted.data() + start, handles.data() + start, changed.data() + start, end - start, deltaTime};
        start = end;
    }
#if MORIX_TEST_FAULTS
    s_LastJobCount = recordCount;
    for (int32_t i = 0; i < recordCount; ++i)
        s_LastJobSizes[i] = records[i].count;
#endif
    if (s_RunJobsHere)
        RunIterationsHere(&UpdateNavMeshAgentTransformsJob, records, uint32_t(recordCount), nullptr, JobGroupHandle());
    else
    {
        JobGroupHandle group;
        group.SubmitIterationsOrRunHere(&UpdateNavMeshAgentTransformsJob, records, uint32_t(recordCount), nullptr, kJobFlagStartAtOnce);
        SyncJobGroup(group);
    }

    for (size_t i = 0; i < n; ++i)
        if (changed[i] != 0 && transforms[i] != nullptr)
            transforms[i]->QueueChangeDispatch();
    // The agents' own writes are no outside moves.
    const int32_t moved = NavMeshAgent::GetAgentTransformSystem();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && moved >= 0)
        dispatch->AnyTransformChanged(uint64_t(1) << moved);
}

#if MORIX_TEST_FAULTS
int32_t GetLastNavMeshAgentJobSizes(int32_t* sizes, int32_t capacity)
{
    for (int32_t i = 0; i < s_LastJobCount && i < capacity; ++i)
        sizes[i] = s_LastJobSizes[i];
    return s_LastJobCount;
}
#endif

void SetNavMeshAgentJobsRunHere(bool runHere) { s_RunJobsHere = runHere; }
} // namespace morix
