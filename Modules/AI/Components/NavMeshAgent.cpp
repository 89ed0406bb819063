/*
 * Couples a scene component to one agent slot in the navigation manager's crowd, holding the
 * settings here and handing copies of them to the crowd. AddToManager registers the component and
 * tries to create the slot; a non-zero m_AgentHandle then marks it as placed, and
 * RemoveFromManager undoes both. Setters write the raw value first and rely on
 * ApplyParametersToCrowd to clamp it and forward it when a slot exists. Two file-wide change
 * system ids, registered in InitializeClass, let transform edits be noticed and pushed to the
 * crowd. The manager reaches this code through a table of function pointers that InitializeClass
 * fills and CleanupClass empties.
 */
#include "Modules/AI/Components/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/AI/Components/NavigationComponentRecord.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"

namespace morix
{
namespace
{
// Both ids are also used as shift counts for change masks, so each shift must stay behind a test
// for >= 0.
int32_t s_AgentTransformSystem = -1;
int32_t s_AgentScaleSystem = -1;

} // namespace

CrowdSimulation* NavMeshAgent::GetCrowd()
{
    NavigationManager* manager = GetNavigationManager();
    return manager != nullptr ? manager->m_Crowd : nullptr;
}

Transform* NavMeshAgent::GetAgentTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

int32_t NavMeshAgent::GetAgentTransformSystem() { return s_AgentTransformSystem; }
int32_t NavMeshAgent::GetAgentScaleSystem() { return s_AgentScaleSystem; }

// These defaults are repeated in Reset, so a changed default has to be changed in both places. The
// handle, manager index and update flags get theirs from the class declaration.
NavMeshAgent::NavMeshAgent(MemoryLabel label) : Behaviour(label)
{
    m_AgentTypeID = 0;
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    avoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
}

// RemoveFromManager ran when the behaviour left its update list: no crowd agent is left.
NavMeshAgent::~NavMeshAgent() = default;

template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // A pass that only remaps object references can stop here, because the fields below are plain
    // numbers and bools.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_AgentTypeID, "m_AgentTypeID", kMetaFlagNotAnimatable);
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Acceleration, "m_Acceleration");
        transfer.Transfer(avoidancePriority, "avoidancePriority");
        transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
        transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
        transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
        transfer.Transfer(m_AutoBraking, "m_AutoBraking");
        transfer.Transfer(m_AutoRepath, "m_AutoRepath");
        // The three bools take one byte each, so padding is needed before m_Height to bring the
        // stream back to a four-byte boundary.
        transfer.Align();
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_BaseOffset, "m_BaseOffset");
        transfer.Transfer(m_WalkableMask, "m_WalkableMask");
        transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
    }
}

MORIX_IMPLEMENT_TYPE_RECORD(NavMeshAgent);
MORIX_IMPLEMENT_OBJECT_TRANSFER(NavMeshAgent);

// Loaded values arrive unchecked. ApplyParametersToCrowd clamps them even when there is no crowd
// agent yet, so a later CreateCrowdAgent starts from values in range.
void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    ApplyParametersToCrowd();
}

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // The upper bound of 99 matters to MakeCrowdParameters, which stores 99 minus this value in an
    // unsigned byte; 120 would give -21 and wrap to 235.
    avoidancePriority = std::clamp(avoidancePriority, 0, 99);
    // A NaN speed fails both tests and is made 0 rather than kept.
    if (m_Speed < 0.0f || std::isnan(m_Speed))
        m_Speed = 0.0f;
    else if (m_Speed > kMaximumSpeed)
        m_Speed = kMaximumSpeed;
    // The test is written as "keep if greater", so a NaN fails it and takes the fallback along
    // with negative values: -3 and NaN both become 0. The next four lines follow the same pattern,
    // with kMinimumSize as the floor for the two sizes.
    m_StoppingDistance = m_StoppingDistance > 0.0f ? m_StoppingDistance : 0.0f;
    m_Acceleration = m_Acceleration > 0.0f ? m_Acceleration : 0.0f;
    m_AngularSpeed = m_AngularSpeed > 0.0f ? m_AngularSpeed : 0.0f;
    m_Height = m_Height > kMinimumSize ? m_Height : kMinimumSize;
    m_Radius = m_Radius > kMinimumSize ? m_Radius : kMinimumSize;
}

// Only settings are restored. m_AgentHandle and m_ManagerIndex stay as they are, so an agent that
// is already placed keeps its crowd slot, and nothing is pushed to the crowd from here.
void NavMeshAgent::Reset()
{
    Behaviour::Reset();
    m_AgentTypeID = 0;
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    avoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_UpdateFlags |= kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis;
}

// Works in two stages: first the sizes are taken from the renderer bounds, then the agent type is
// picked by comparing the clamped and scaled sizes with the project's build settings. The type
// must come last because it depends on the sizes.
void NavMeshAgent::ResetToRendererBounds()
{
    // These values stay in use when there is no game object or no renderer bounds to read.
    float radius = 0.5f, height = 2.0f, baseOffset = 0.0f;
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && GetRendererLocalBounds(gameObject, bounds))
    {
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        // For bounds centred on the origin with extent (0.5, 1, 0.25) this gives radius 0.5,
        // height 2 and base offset 1, which puts the foot point (0, -1, 0) on the bottom of the
        // box.
        radius = std::max(c.x + e.x, c.z + e.z);
        height = 2.0f * (c.y + e.y);
        baseOffset = c.y + e.y;
    }
    m_Radius = radius;
    ApplyParametersToCrowd();
    m_Height = height;
    ApplyParametersToCrowd();
    m_BaseOffset = baseOffset;
    // The base offset is not among the crowd parameters; it shows only in where the transform sits
    // relative to the agent, so the transform is moved instead.
    if (IsOnNavMesh() && GetUpdatePosition())
        PlaceTransformOnAgent();

    float scaledRadius = 0.0f, scaledHeight = 0.0f;
    ComputeScaledDimensions(scaledRadius, scaledHeight);
    // Type 0 remains when there are no project settings or no usable entry.
    int32_t chosen = 0;
    if (const NavMeshProjectSettings* project = GetNavMeshProjectSettings())
    {
        float best = INFINITY;
        for (int32_t i = 0; i < project->GetSettingsCount(); ++i)
        {
            const NavMeshBuildSettings* settings = project->GetSettingsByIndex(i);
            if (settings == nullptr)
                continue;
            const float dr = settings->agentRadius - scaledRadius;
            // The radius difference is squared and the height difference is not. For a scaled size
            // of 0.5 by 2, an entry of 0.75 by 2 scores 0.0625 and one of 0.5 by 2.5 scores 0.5,
            // so the first wins. The strict comparison below keeps the earlier entry on a tie.
            const float score = dr * dr + std::fabs(settings->agentHeight - scaledHeight);
            if (score < best)
            {
                best = score;
                chosen = settings->agentTypeID;
            }
        }
    }
    m_AgentTypeID = chosen;
}

void NavMeshAgent::AddToManager()
{
    if (NavigationManager* manager = GetNavigationManager())
        manager->RegisterAgent(this, m_ManagerIndex);
    // The handle is 0 here: the already-on-the-mesh test of CreateCrowdAgent has nothing to find.
    CreateCrowdAgent();
}

// The crowd slot is released while the component is still registered, the reverse of the order in
// AddToManager.
void NavMeshAgent::RemoveFromManager()
{
    DestroyCrowdAgent();
    if (NavigationManager* manager = GetNavigationManager())
        manager->UnregisterAgent(m_ManagerIndex);
}

// Each early return leaves m_AgentHandle at 0, which the rest of the class reads as "not on the
// mesh", so a failed attempt needs no clean-up and can be repeated. The handle is stored only
// after the crowd has accepted the agent.
void NavMeshAgent::CreateCrowdAgent()
{
    if (m_AgentHandle != 0 || !IsPlayModeActive() || !IsAddedToManager())
        return;
    NavigationManager* manager = GetNavigationManager();
    CrowdSimulation* crowd = manager != nullptr ? manager->m_Crowd : nullptr;
    if (manager == nullptr || !manager->HasNavMesh() || crowd == nullptr)
    {
        PostLogMessage("Failed to create agent because there is no valid NavMesh", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeWarning);
        return;
    }
    Transform* transform = GetAgentTransform();
    if (transform == nullptr)
        return;
    // The crowd works with the foot point, not the pivot. With base offset 1, no rotation and unit
    // scale, a transform at y = 5 starts its agent at y = 4.
    const Vector3f start = transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
    const CrowdHandle handle = crowd->AddAgent(start, m_WalkableMask, m_AgentTypeID, MakeCrowdParameters());
    if (handle == 0)
    {
        PostLogMessage("Failed to create agent because it is not close enough to the NavMesh", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeWarning, GetInstanceID());
        return;
    }
    m_AgentHandle = handle;
    // A new slot takes its area costs from the project settings, or 1 for each area without them.
    // Costs set on an earlier slot are therefore not carried over when the agent is re-created.
    float costs[NavMeshProjectSettings::kAreaCount];
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    for (int32_t area = 0; area < NavMeshProjectSettings::kAreaCount; ++area)
        costs[area] = project != nullptr ? project->GetAreaCost(area) : 1.0f;
    crowd->SetAgentAreaCosts(handle, costs, NavMeshProjectSettings::kAreaCount);

    // Both systems see the transform as changed, so the next frame step pushes the position and
    // the scaled size.
    uint64_t changed = 0;
    // With position updates off, the transform is not watched for moves, so it and the crowd agent
    // can drift apart. Scale is watched regardless, since it feeds the agent's radius and height.
    if (GetUpdatePosition() && s_AgentTransformSystem >= 0)
    {
        transform->SetSystemInterested(s_AgentTransformSystem, true);
        changed |= uint64_t(1) << s_AgentTransformSystem;
    }
    if (s_AgentScaleSystem >= 0)
    {
        transform->SetSystemInterested(s_AgentScaleSystem, true);
        changed |= uint64_t(1) << s_AgentScaleSystem;
    }
    // The bits are set before the hierarchy is queued. For system ids 3 and 4 the mask is 8 | 16 =
    // 24; a mask of 0 means neither system is watching and nothing is queued.
    if (TransformHierarchy* hierarchy = transform->GetHierarchy(); hierarchy != nullptr && changed != 0)
    {
        hierarchy->SetElementChangedBits(transform->GetElementIndex(), changed, true);
        transform->QueueChangeDispatch();
    }
}

// Does nothing without a crowd agent, so it can be called repeatedly. The handle is cleared even
// when the transform or the crowd is already gone, so no stale handle is left behind.
void NavMeshAgent::DestroyCrowdAgent()
{
    if (m_AgentHandle == 0)
        return;
    if (Transform* transform = GetAgentTransform())
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        TransformHierarchy* hierarchy = transform->GetHierarchy();
        // Interest in moves is optional, as CreateCrowdAgent adds it only with position updates
        // on, so it is checked before being withdrawn.
        if (dispatch != nullptr && hierarchy != nullptr && s_AgentTransformSystem >= 0 &&
            dispatch->IsSystemInterested(*hierarchy, transform->GetElementIndex(), s_AgentTransformSystem))
            transform->SetSystemInterested(s_AgentTransformSystem, false);
        if (s_AgentScaleSystem >= 0)
            transform->SetSystemInterested(s_AgentScaleSystem, false);
    }
    if (CrowdSimulation* crowd = GetCrowd())
        crowd->RemoveAgent(m_AgentHandle);
    m_AgentHandle = 0;
}

// The larger horizontal scale decides the radius, and absolute values make mirrored scales count
// as their size. With scale (2, 3, -4), radius 0.5 and height 2, the result is radius 2 and height
// 6. Without a transform the scale counts as 1.
void NavMeshAgent::ComputeScaledDimensions(float& radius, float& height) const
{
    const Transform* transform = GetAgentTransform();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    radius = std::max(std::fabs(scale.x), std::fabs(scale.z)) * m_Radius;
    height = std::fabs(scale.y) * m_Height;
    // Written so that a NaN also becomes the minimum.
    radius = radius >= kMinimumSize ? radius : kMinimumSize;
    height = height >= kMinimumSize ? height : kMinimumSize;
}

// Builds a full parameter set from the current fields and does not clamp the settings itself, so
// CheckConsistency must have run since they last changed. Angular speed and base offset are not
// part of the set.
CrowdAgentParams NavMeshAgent::MakeCrowdParameters() const
{
    CrowdAgentParams params;
    ComputeScaledDimensions(params.radius, params.height);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    // The scale is turned round for the crowd: 0 becomes 99, 50 becomes 49 and 99 becomes 0.
    params.priority = static_cast<uint8_t>(99 - avoidancePriority);
    uint8_t flags = 0;
    if (m_ObstacleAvoidanceType != 0)
        flags |= kAvoidance;
    if (m_AutoTraverseOffMeshLink)
        flags |= kAutoTraverseOffMeshLink;
    if (m_AutoBraking)
        flags |= kAutoBraking;
    if (m_AutoRepath)
        flags |= kAutoRepath;
    params.updateFlags = flags;
    params.obstacleAvoidanceType = static_cast<uint8_t>(m_ObstacleAvoidanceType);
    return params;
}

// The common end of most setters. Clamping comes before the handle test, so values are corrected
// off the mesh as well; for example, an avoidance priority of 150 is stored as 99 either way.
void NavMeshAgent::ApplyParametersToCrowd()
{
    CheckConsistency();
    if (m_AgentHandle == 0)
        return;
    CrowdSimulation* crowd = GetCrowd();
    if (crowd == nullptr)
        return;
    crowd->SetAgentParams(m_AgentHandle, MakeCrowdParameters());
    // The area mask and agent type travel separately from the parameters, so both calls are needed
    // to bring the crowd fully up to date.
    crowd->UpdateAgentFilter(m_AgentHandle, m_WalkableMask, m_AgentTypeID);
}

void NavMeshAgent::PlaceTransformOnAgent()
{
    CrowdSimulation* crowd = GetCrowd();
    Transform* transform = GetAgentTransform();
    if (crowd == nullptr || transform == nullptr)
        return;
    // A move made from outside has to reach the crowd first. Otherwise the agent's older position
    // would be written over it below and the move would be lost.
    if (HasPendingTransformChange())
        SynchronizeSimulation(*crowd, 0);
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    if (agent == nullptr)
        return;
    transform->SetPositionWithLocalOffset(agent->position, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// Tests the element's bit for the position and rotation system; with system id 5 the mask is 32.
// Without a hierarchy or a registered system nothing counts as pending.
bool NavMeshAgent::HasPendingTransformChange() const
{
    const Transform* transform = GetAgentTransform();
    const TransformHierarchy* hierarchy = transform != nullptr ? transform->GetHierarchy() : nullptr;
    if (hierarchy == nullptr || s_AgentTransformSystem < 0)
        return false;
    return (hierarchy->elementChanged[transform->GetElementIndex()] & (uint64_t(1) << s_AgentTransformSystem)) != 0;
}

// ---- Properties.

void NavMeshAgent::SetSpeed(float value)
{
    m_Speed = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetAngularSpeed(float value)
{
    m_AngularSpeed = value;
    // Angular speed is not sent to the crowd, so for this setter the call matters for its
    // clamping.
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetAcceleration(float value)
{
    m_Acceleration = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetStoppingDistance(float value)
{
    m_StoppingDistance = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetRadius(float value)
{
    m_Radius = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetHeight(float value)
{
    m_Height = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetAvoidancePriority(int32_t value)
{
    avoidancePriority = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetObstacleAvoidanceType(int32_t value)
{
    m_ObstacleAvoidanceType = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetAutoTraverseOffMeshLink(bool value)
{
    m_AutoTraverseOffMeshLink = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetAutoBraking(bool value)
{
    m_AutoBraking = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetAutoRepath(bool value)
{
    m_AutoRepath = value;
    ApplyParametersToCrowd();
}

void NavMeshAgent::SetWalkableMask(uint32_t value)
{
    m_WalkableMask = value;
    ApplyParametersToCrowd();
}

// The value is stored as given, since CheckConsistency sets no range for it. With position updates
// off, the transform stays where it is.
void NavMeshAgent::SetBaseOffset(float value)
{
    m_BaseOffset = value;
    if (IsOnNavMesh() && GetUpdatePosition())
        PlaceTransformOnAgent();
}

void NavMeshAgent::SetAgentTypeID(int32_t value)
{
    if (value == m_AgentTypeID)
        return;
    // The old slot has to go first, because CreateCrowdAgent returns at once while a handle is
    // set. If the new type finds no mesh nearby, the component is left without a crowd agent.
    DestroyCrowdAgent();
    m_AgentTypeID = value;
    CreateCrowdAgent();
}

void NavMeshAgent::SetUpdateRotation(bool value)
{
    // The arithmetic promotes to int, hence the casts back to the byte that holds the flags. Only
    // the bit changes; nothing is pushed to the crowd.
    m_UpdateFlags = value ? uint8_t(m_UpdateFlags | kAgentUpdateRotation) : uint8_t(m_UpdateFlags & ~kAgentUpdateRotation);
}

void NavMeshAgent::SetUpdateUpAxis(bool value)
{
    m_UpdateFlags = value ? uint8_t(m_UpdateFlags | kAgentUpdateUpAxis) : uint8_t(m_UpdateFlags & ~kAgentUpdateUpAxis);
}

// ---- Class life and the manager's calls.

namespace
{

// Fills or clears the whole set of calls together. The unary plus turns each captureless lambda
// into a plain function pointer, which the conditional needs to share a type with nullptr.
void FillAgentCalls(NavigationComponentCalls& calls, bool on)
{
    calls.CreateCrowdAgent = on ? +[](NavMeshAgent* agent) { agent->CreateCrowdAgent(); } : nullptr;
    calls.DestroyCrowdAgent = on ? +[](NavMeshAgent* agent) { agent->DestroyCrowdAgent(); } : nullptr;
    calls.GetCurrentOffMeshLink = on ? +[](NavMeshAgent* agent) { return agent->GetCurrentOffMeshLink(); } : nullptr;
    calls.SetCurrentOffMeshLink = on ? +[](NavMeshAgent* agent, PolygonRef link) { agent->SetCurrentOffMeshLink(link); } : nullptr;
    calls.HandOverAgentTransforms = on ? &SynchronizeNavMeshAgents : nullptr;
    calls.WriteBackAgentTransforms = on ? +[](float deltaTime) {
        NavigationManager* manager = GetNavigationManager();
        if (manager == nullptr)
            return;
        const auto& entries = manager->GetAgents();
        dynamic_array<NavMeshAgent*> agents(kMemTempAlloc);
        // The elements start uninitialised, so the loop must write every one before the array is
        // handed on.
        agents.resize_uninitialized(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            agents[i] = entries[i].agent;
        UpdateNavMeshAgentTransforms(agents.data(), int32_t(agents.size()), deltaTime);
    }
                                       : nullptr;
}
} // namespace

// The systems are registered before the calls are published, so the manager cannot create an agent
// through them before the ids are set. Without a dispatch the ids stay -1 and agents simply go
// unwatched.
void NavMeshAgent::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        // Rotation counts as well as position because turning the transform moves the foot point
        // when the base offset is not 0. The test for a negative id keeps a repeated call from
        // registering twice.
        if (s_AgentTransformSystem < 0)
            s_AgentTransformSystem = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation);
        if (s_AgentScaleSystem < 0)
            s_AgentScaleSystem = dispatch->RegisterSystem(kTransformChangeScale);
    }
    SetTypeAwakeOrder(&s_TypeRecord, kAwakeBucket, kAwakeOrder);
    FillAgentCalls(GetNavigationComponentRecord(), true);
    PublishNavigationComponentRecord();
}

// The calls are withdrawn and published first, so the manager no longer reaches this class through
// them once the systems are unregistered. Setting the ids to -1 then turns off each test that
// guards their use.
void NavMeshAgent::CleanupClass()
{
    FillAgentCalls(GetNavigationComponentRecord(), false);
    PublishNavigationComponentRecord();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_AgentTransformSystem);
        dispatch->UnregisterSystem(s_AgentScaleSystem);
    }
    s_AgentTransformSystem = -1;
    s_AgentScaleSystem = -1;
}

void RegisterClass_NavMeshAgent()
{
    RegisterClass<NavMeshAgent>({.className = "NavMeshAgent",
                                 .module = "AI",
                                 .classID = NavMeshAgent::kClassID,
                                 .base = &Behaviour::s_TypeRecord,
                                 .initializeClass = &NavMeshAgent::InitializeClass,
                                 .cleanupClass = &NavMeshAgent::CleanupClass});
}
} // namespace morix
