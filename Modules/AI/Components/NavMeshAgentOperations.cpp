// The operations scripts call on a placed agent: destinations, explicit paths and their copies,
// queries from the corridor position with the agent's own filter, stops, warps, moves, next
// positions and the off-mesh link read-outs. Each one's guard and sync-first step come from
// AgentGuardNames.inc.
#include "Modules/AI/Components/NavMeshAgent.h"

#include <cmath>
#include <limits>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"

namespace morix
{
namespace
{
// One row of per-operation settings. A null guard makes BeginOperation refuse the call without
// posting an error; syncFirst asks it to push an outside transform move into the crowd before the
// operation runs.
struct AgentOperationRow
{
    const char* guard;
    bool syncFirst;
};

// The macro keeps two of the four columns and drops the operation's name, so a row is tied to its
// enumerator only by its position. The assert below catches a missing or extra row, but not two
// rows in the wrong order.
constexpr AgentOperationRow kAgentOperations[] = {
#define MORIX_AGENT_OPERATION(operation, guard, syncFirst, offResult) {guard, syncFirst},
#include "Modules/AI/Components/AgentGuardNames.inc"
#undef MORIX_AGENT_OPERATION
};
static_assert(sizeof(kAgentOperations) / sizeof(kAgentOperations[0]) == kAgentOperationCount, "one row per operation");

UpCallSlot<const NavMeshAgentLinkComponentCalls*> s_LinkComponentCalls;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One NaN or infinite component is enough to reject the whole vector.
bool IsFinitePosition(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The mesh is read from the manager at each use and not kept, so a replaced mesh is picked up by
// the next call. Callers must handle null.
NavMesh* CurrentNavMesh()
{
    NavigationManager* manager = GetNavigationManager();
    return manager != nullptr ? manager->m_NavMesh : nullptr;
}

// Gives the polygon's area as a single bit: area 3 yields 8. The result is 0 without a mesh, for
// reference 0 and for a reference the mesh no longer holds, and a zero mask passes no filter.
uint32_t AreaMaskOf(PolygonRef polygon)
{
    const NavMesh* mesh = CurrentNavMesh();
    if (mesh == nullptr || polygon == 0 || !mesh->IsLiveRef(polygon))
        return 0;
    // The mask keeps the shift count below 32; shifting a 32-bit value further is undefined.
    return uint32_t(1) << (mesh->GetRefArea(polygon) & 31u);
}

// The connection's own fields of a link record; false when the mesh has no such link.
bool FillLinkFields(PolygonRef link, OffMeshLinkData& data)
{
    // On failure data is left untouched, so a caller that wants an empty record must clear it. The
    // two end positions are not filled here; they depend on the direction of crossing and come
    // from the callers.
    const NavMesh* mesh = CurrentNavMesh();
    const OffMeshLinkEntry* entry = mesh != nullptr ? mesh->GetOffMeshLinkEntry(link) : nullptr;
    if (entry == nullptr)
        return false;
    data.valid = 1;
    data.activated = entry->flags != 0 ? 1 : 0;
    data.owner = int32_t(entry->userId);
    data.linkType = int32_t(entry->linkType);
    return true;
}
} // namespace

const char* GetAgentOperationGuardName(NavMeshAgentOperation operation)
{
    // The unsigned comparison also catches negative values, which turn into very large ones, so an
    // unknown operation reads no row.
    return uint32_t(operation) < uint32_t(kAgentOperationCount) ? kAgentOperations[operation].guard : nullptr;
}

bool AgentOperationSyncsFirst(NavMeshAgentOperation operation)
{
    return uint32_t(operation) < uint32_t(kAgentOperationCount) && kAgentOperations[operation].syncFirst;
}

void SetNavMeshAgentLinkComponentCalls(const NavMeshAgentLinkComponentCalls* calls) { s_LinkComponentCalls.Set(calls); }

// When this returns true, the crowd exists and holds an agent under m_AgentHandle. The callers
// rely on that and use GetCrowd() and GetAgent() without testing them again.
bool NavMeshAgent::BeginOperation(NavMeshAgentOperation operation)
{
    CrowdSimulation* crowd = GetCrowd();
    // A handle that is not zero is no proof of placement, so the crowd is asked for the agent as
    // well.
    if (m_AgentHandle == 0 || crowd == nullptr || crowd->GetAgent(m_AgentHandle) == nullptr)
    {
        if (const char* guard = GetAgentOperationGuardName(operation))
            PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                                 "\"%s\" can only be called on an active agent that has been placed on a NavMesh.", guard);
        return false;
    }
    // Without this step the operation would start from the place the agent had before its
    // transform was moved from outside. SynchronizeSimulation itself does nothing when position
    // updating is off.
    if (AgentOperationSyncsFirst(operation) && HasPendingTransformChange())
        SynchronizeSimulation(*crowd, 0);
    return true;
}

// Used after a direct move of the crowd agent, so the transform follows at once. The agent
// position is the foot; the base offset, negated, describes that foot in the transform's local
// space. Nothing happens without a transform or a live agent.
void NavMeshAgent::PlaceTransformAtAgentPosition()
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (Transform* transform = GetAgentTransform(); transform != nullptr && agent != nullptr)
        transform->SetPositionWithLocalOffset(agent->position, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!BeginOperation(kAgentOperationSetDestination))
        return false;
    // The result only says whether the crowd took the request. How the path turns out is read
    // later through IsPathPending and GetPathStatus.
    return GetCrowd()->RequestMoveTarget(m_AgentHandle, target);
}

// A silent read-out: an agent that is not placed gets infinity in all three components and no
// error is posted.
Vector3f NavMeshAgent::GetDestination() const
{
    if (m_AgentHandle == 0 || GetCrowd() == nullptr)
        return Vector3f(kInfinity, kInfinity, kInfinity);
    return GetCrowd()->GetDestination(m_AgentHandle);
}

// Infinity for an unplaced agent keeps a test such as "remaining distance below 0.5" from taking
// it for one that has arrived.
float NavMeshAgent::GetRemainingDistance()
{
    if (!BeginOperation(kAgentOperationGetRemainingDistance))
        return kInfinity;
    return GetCrowd()->GetRemainingDistance(m_AgentHandle);
}

// Plans a path without giving it to the agent; SetPath does that. The guard runs before the target
// test, so an unplaced agent posts an error, while a target that is not finite just returns 0. In
// both cases path keeps its old contents.
int32_t NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path)
{
    if (!BeginOperation(kAgentOperationCalculatePolygonPath) || !IsFinitePosition(target))
        return 0;
    CrowdSimulation* crowd = GetCrowd();
    const QueryFilter* filter = crowd->GetAgentFilter(m_AgentHandle);
    NavigationManager* manager = GetNavigationManager();
    if (filter == nullptr || manager == nullptr)
        return 0;
    // The search starts at the corridor position and not at the transform, and uses the agent's
    // own area mask and costs, so the answer fits what this agent may walk on.
    return manager->CalculatePolygonPath(path, crowd->GetAgent(m_AgentHandle)->corridor.GetPosition(), target, *filter);
}

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!BeginOperation(kAgentOperationSetPath))
        return false;
    const dynamic_array<PolygonRef>& polygons = path.GetPolygons();
    // An empty or invalid path is taken as a request to drop the current one, yet still reports
    // false.
    if (polygons.empty() || path.status == kNavMeshPathInvalid)
    {
        ResetPath();
        return false;
    }
    CrowdSimulation* crowd = GetCrowd();
    crowd->SetAgentPath(m_AgentHandle, path.startPosition, path.endPosition, polygons.data(), int32_t(polygons.size()),
                        path.status == kNavMeshPathPartial);
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    // Success means the corridor now ends on the same polygon as the given path. If the crowd kept
    // only part of it, the result is false although the agent may already hold that part.
    return agent != nullptr && agent->corridor.GetPathCount() > 0 && agent->corridor.GetLastPolygon() == polygons.back();
}

// Copies the fields that SetPath reads, so a copy can be handed back later. Without an agent the
// polygons are cleared and the status is invalid, but the two positions keep their old values.
void NavMeshAgent::CopyPathTo(NavMeshPath& path) const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    dynamic_array<PolygonRef>& polygons = path.GetPolygons();
    if (agent == nullptr)
    {
        polygons.clear();
        path.status = kNavMeshPathInvalid;
        return;
    }
    const AgentCorridor& corridor = agent->corridor;
    polygons.assign(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount());
    path.startPosition = corridor.GetPosition();
    path.endPosition = corridor.GetTarget();
    path.status = NavMeshPathStatus(GetPathStatus());
}

void NavMeshAgent::ResetPath()
{
    if (BeginOperation(kAgentOperationResetPath))
        GetCrowd()->ResetAgentPath(m_AgentHandle);
}

// Measures from the corridor position with the agent's filter. When the guard fails or there is no
// filter, hit is not written.
bool NavMeshAgent::DistanceToEdge(NavMeshQueryHit& hit)
{
    if (!BeginOperation(kAgentOperationDistanceToEdge))
        return false;
    CrowdSimulation* crowd = GetCrowd();
    const QueryFilter* filter = crowd->GetAgentFilter(m_AgentHandle);
    if (filter == nullptr)
        return false;
    return GetNavigationManager()->FindClosestEdge(hit, crowd->GetAgent(m_AgentHandle)->corridor.GetPosition(), *filter);
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshQueryHit& hit)
{
    if (!BeginOperation(kAgentOperationRaycast))
        return false;
    CrowdSimulation* crowd = GetCrowd();
    const QueryFilter* filter = crowd->GetAgentFilter(m_AgentHandle);
    if (filter == nullptr)
        return false;
    return GetNavigationManager()->Raycast(hit, crowd->GetAgent(m_AgentHandle)->corridor.GetPosition(), target, *filter);
}

// Walks the straight corners ahead of the agent for up to maxDistance, casting a ray along each
// stretch. True means something blocked the way; false means the distance or the corners ran out
// first.
bool NavMeshAgent::SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshQueryHit& hit)
{
    if (!BeginOperation(kAgentOperationSamplePathPosition))
        return false;
    CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent& agent = *crowd->GetAgent(m_AgentHandle);
    const QueryFilter* agentFilter = crowd->GetAgentFilter(m_AgentHandle);
    NavigationManager* manager = GetNavigationManager();
    // A NaN budget walks nothing, as a budget of 0 does.
    if (std::isnan(maxDistance))
        maxDistance = 0.0f;
    // With nothing to walk, the answer is the agent's own position at distance 0. The last field
    // mirrors the return value: 0 here, 1 in the blocked case below.
    if (agent.cornerCount == 0 || maxDistance <= 0.0f || agentFilter == nullptr)
    {
        hit = NavMeshQueryHit{agent.position, Vector3f::zero, 0.0f, GetCurrentPolygonAreaMask(), 0};
        return false;
    }
    // A copy is narrowed, because changing the agent's own filter would alter its later path
    // finding. An areaMask of -1 has all bits set and narrows nothing.
    QueryFilter filter = *agentFilter;
    filter.includeMask &= uint32_t(areaMask);
    const AgentCorridor& corridor = agent.corridor;
    // The agent already stands on an area the mask excludes, so it is blocked at distance 0. A
    // first polygon that is no longer live has mask 0 and ends here too.
    if ((AreaMaskOf(corridor.GetFirstPolygon()) & filter.includeMask) == 0)
    {
        hit = NavMeshQueryHit{corridor.GetPosition(), Vector3f::zero, 0.0f, GetCurrentPolygonAreaMask(), 1};
        return true;
    }
    Vector3f start = corridor.GetPosition();
    float walked = 0.0f;
    // The corner array holds kAgentMaxCorners entries, so the count is capped before it is used as
    // an index.
    const int32_t count = agent.cornerCount < kAgentMaxCorners ? agent.cornerCount : kAgentMaxCorners;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f corner = agent.cornerPositions[i];
        const float d = Magnitude(corner - start);
        const float left = maxDistance - walked;
        // The distance ends on this stretch. With maxDistance 5 and stretches of 3 and 4, the
        // first leaves 2, and the sample lies 2/4 of the way along the second. An infinite
        // maxDistance does not get here and walks all the corners.
        if (d >= left)
        {
            const Vector3f sample = start + (corner - start) * (left / d);
            if (manager->Raycast(hit, start, sample, filter))
            {
                // The ray measures from the start of its own stretch, so the earlier ones are
                // added: a block 1 unit into the second stretch of that example is reported at 4.
                hit.distance += walked;
                return true;
            }
            hit.distance = maxDistance;
            return false;
        }
        if (manager->Raycast(hit, start, corner, filter))
        {
            hit.distance += walked;
            return true;
        }
        start = corner;
        walked += d;
    }
    // The corners ended before the distance did. The other fields of hit come from the last ray,
    // and the distance is the length really walked, which is less than maxDistance.
    hit.distance = walked;
    return false;
}

// Skips BeginOperation, since it may be called on an agent that is not placed yet and can place
// it.
bool NavMeshAgent::Warp(const Vector3f& position)
{
    if (!IsFinitePosition(position))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Warp: the position is not finite; the agent stays where it is");
        return false;
    }
    // CreateCrowdAgent takes no position, so the transform must be moved before it is called. The
    // transform keeps the new position even when the agent finds no mesh there and the result is
    // false.
    DestroyCrowdAgent();
    if (Transform* transform = GetAgentTransform())
        transform->SetPosition(position);
    CreateCrowdAgent();
    return IsOnNavMesh();
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!IsFinitePosition(offset))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Move: the offset is not finite; the agent stays where it is");
        return;
    }
    if (!BeginOperation(kAgentOperationMove))
        return;
    CrowdSimulation* crowd = GetCrowd();
    // The offset is added to the crowd agent's position, read after BeginOperation has pushed any
    // outside move, so both moves count.
    crowd->MoveAgent(m_AgentHandle, crowd->GetAgent(m_AgentHandle)->position + offset);
    // The transform is written now; otherwise it would show the old place until the results of the
    // next crowd update are written back.
    if (GetUpdatePosition())
        PlaceTransformAtAgentPosition();
}

// Sets only the stopped state; the path is not reset here, and Resume clears the same state.
void NavMeshAgent::Stop()
{
    if (BeginOperation(kAgentOperationStop))
        GetCrowd()->SetAgentStopped(m_AgentHandle, true);
}

void NavMeshAgent::Resume()
{
    if (BeginOperation(kAgentOperationResume))
        GetCrowd()->SetAgentStopped(m_AgentHandle, false);
}

// False can also mean that the agent is not placed; in that case the guard has reported it.
bool NavMeshAgent::IsStopped()
{
    if (!BeginOperation(kAgentOperationIsStopped))
        return false;
    return GetCrowd()->IsAgentStopped(m_AgentHandle);
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (BeginOperation(kAgentOperationCompleteOffMeshLink))
        GetCrowd()->CompleteOffMeshLink(m_AgentHandle);
}

void NavMeshAgent::SetAreaCost(int32_t area, float cost)
{
    if (!BeginOperation(kAgentOperationSetAreaCost))
        return;
    // Areas run from 0 to 31, one per mask bit. As an unsigned value -1 is far above 31, so one
    // comparison covers both ends. The guard comes first, so an unplaced agent gets the placement
    // error and not this one.
    if (uint32_t(area) > 31u)
    {
        MORIX_LOG_ERROR("Area index out of bounds");
        return;
    }
    GetCrowd()->SetAgentAreaCost(m_AgentHandle, area, cost);
}

float NavMeshAgent::GetAreaCost(int32_t area)
{
    if (!BeginOperation(kAgentOperationGetAreaCost))
        return 0.0f;
    if (uint32_t(area) > 31u)
    {
        MORIX_LOG_ERROR("Area index out of bounds");
        return 0.0f;
    }
    const QueryFilter* filter = GetCrowd()->GetAgentFilter(m_AgentHandle);
    return filter != nullptr ? filter->areaCost[area] : 0.0f;
}

// Returns the measured velocity, which is a different field from the one GetDesiredVelocity reads
// and from the one that turns the transform. An unplaced agent reads zero with no error posted.
Vector3f NavMeshAgent::GetVelocity() const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr ? agent->measuredVelocity : Vector3f::zero;
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (CrowdSimulation* crowd = GetCrowd(); crowd != nullptr && m_AgentHandle != 0)
        crowd->SetAgentVelocity(m_AgentHandle, velocity);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr ? agent->newVelocity : Vector3f::zero;
}

// Without a live agent the target is the transform's own position, so a direction computed towards
// it has no length.
Vector3f NavMeshAgent::GetSteeringTarget() const
{
    const CrowdSimulation* crowd = GetCrowd();
    if (m_AgentHandle == 0 || crowd == nullptr || crowd->GetAgent(m_AgentHandle) == nullptr)
    {
        const Transform* transform = GetAgentTransform();
        return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    }
    return crowd->GetSteeringTarget(m_AgentHandle);
}

// Converts the crowd's foot position to the transform's pivot. With a base offset of 0.5 and a
// world scale of 2 in y, the pivot lies 1 unit along the agent's up vector. The transform is
// fetched before the guard because its position is the fallback.
Vector3f NavMeshAgent::GetNextPosition()
{
    Transform* transform = GetAgentTransform();
    if (!BeginOperation(kAgentOperationGetNextPosition))
        return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    CrowdSimulation* crowd = GetCrowd();
    const float sy = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    return crowd->GetAgent(m_AgentHandle)->position + crowd->GetAgentUpVector(m_AgentHandle) * (m_BaseOffset * sy);
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    if (!IsFinitePosition(position))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "nextPosition: the position is not finite; the agent stays where it is");
        return;
    }
    if (!BeginOperation(kAgentOperationSetNextPosition))
        return;
    CrowdSimulation* crowd = GetCrowd();
    const Transform* transform = GetAgentTransform();
    const float sy = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    // The reverse of GetNextPosition: the scaled base offset is taken off to get the foot the
    // crowd works with. The two formulas and the one in SynchronizeSimulation must stay alike, or
    // the agent would shift by the difference on each exchange.
    crowd->MoveAgent(m_AgentHandle, position - crowd->GetAgentUpVector(m_AgentHandle) * (m_BaseOffset * sy));
    if (GetUpdatePosition())
        PlaceTransformAtAgentPosition();
}

// The end the corridor currently leads to, or the transform's own position when there is no agent.
Vector3f NavMeshAgent::GetPathEndPosition() const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr)
    {
        const Transform* transform = GetAgentTransform();
        return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    }
    return agent->corridor.GetTarget();
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr && agent->state == kAgentOnOffMeshLink;
}

bool NavMeshAgent::HasPath() const
{
    const CrowdSimulation* crowd = GetCrowd();
    return m_AgentHandle != 0 && crowd != nullptr && crowd->HasPath(m_AgentHandle);
}

bool NavMeshAgent::IsPathPending() const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr && (agent->agentFlags & kAgentRequestPending) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr && agent->corridor.IsStale();
}

// An invalid corridor is reported before the partial flag is looked at. CopyPathTo casts this
// result to NavMeshPathStatus, so it must stay one of that enum's values.
int32_t NavMeshAgent::GetPathStatus() const
{
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr || !agent->corridor.IsValid())
        return kNavMeshPathInvalid;
    return agent->corridor.IsPartial() ? kNavMeshPathPartial : kNavMeshPathComplete;
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    // Clearing first means that every false return leaves an empty record and not stale values.
    data = OffMeshLinkData{};
    CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr || agent->state != kAgentOnOffMeshLink)
        return false;
    const OffMeshTraversal* traversal = crowd->GetAgentTraversal(m_AgentHandle);
    if (traversal == nullptr || !FillLinkFields(traversal->link, data))
    {
        data = OffMeshLinkData{};
        return false;
    }
    // The ends come from the running traversal and not from the mesh, so they describe the
    // crossing this agent is making.
    data.startPosition = traversal->linkStart;
    data.endPosition = traversal->linkEnd;
    return true;
}

// Finds the first link ahead in the corridor. If that link cannot be read, the search stops and
// reports none; a later link is not offered in its place.
bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    data = OffMeshLinkData{};
    const CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    const NavMesh* mesh = CurrentNavMesh();
    if (agent == nullptr || mesh == nullptr || !agent->corridor.IsValid())
        return false;
    const AgentCorridor& corridor = agent->corridor;
    const PolygonRef* path = corridor.GetPath();
    const int32_t count = corridor.GetPathCount();
    // The scan starts at 1, because the mesh needs the polygon before a link to know from which
    // side it is entered. For a path A, B, L, C the link is found at 2, with B as previous and C
    // as next.
    for (int32_t i = 1; i < count; ++i)
    {
        const PolygonRef link = path[i];
        if (!IsOffMeshLinkRef(link))
            continue;
        const OffMeshLinkEntry* entry = mesh->GetOffMeshLinkEntry(link);
        if (entry == nullptr || !FillLinkFields(link, data))
            break;
        const PolygonRef previous = path[i - 1];
        NavMeshStatus status;
        if (entry->width > 0.0f)
        {
            // A link that closes the path has no polygon after it, which is passed on as 0.
            const PolygonRef next = i + 1 < count ? path[i + 1] : 0;
            // The crossing is placed from the first corner that is a link, else the agent.
            Vector3f reference = agent->position;
            for (int32_t c = 0; c < agent->cornerCount && c < kAgentMaxCorners; ++c)
                if ((agent->cornerFlags[c] & kAgentCornerOffMeshLink) != 0)
                {
                    reference = agent->cornerPositions[c];
                    break;
                }
            status = mesh->GetOffMeshLinkCrossing(previous, link, next, reference, data.startPosition, data.endPosition);
        }
        else
            status = mesh->GetOffMeshLinkEndpoints(previous, link, data.startPosition, data.endPosition);
        if (NavMeshStatusFailed(status))
            break;
        return true;
    }
    // The link fields may already be filled when placing the ends fails, so the record is cleared
    // again.
    data = OffMeshLinkData{};
    return false;
}

// Switching off remembers the link and its owner; switching on acts on that remembered pair and
// then forgets it. Both need the agent to be on a link, otherwise the call does nothing and the
// pair is kept.
void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr || agent->state != kAgentOnOffMeshLink)
        return;
    if (!activated)
    {
        const OffMeshTraversal* traversal = crowd->GetAgentTraversal(m_AgentHandle);
        m_DeactivatedLink = traversal != nullptr ? traversal->link : 0;
        uint32_t owner = 0;
        const NavMesh* mesh = CurrentNavMesh();
        // A failed lookup sets the owner to 0, which sends the change to the link itself and
        // replaces any owner remembered earlier.
        if (mesh == nullptr || NavMeshStatusFailed(mesh->GetOffMeshLinkUserId(m_DeactivatedLink, owner)))
            owner = 0;
        m_DeactivatedLinkOwner = int32_t(owner);
    }
    // The owning component when it is one; else the link itself (a stale reference changes nothing).
    const NavMeshAgentLinkComponentCalls* calls = s_LinkComponentCalls.Get();
    // The tests run left to right, so the component is called only when an owner and a callback
    // exist. If it answers false, the manager switches the link directly.
    const bool viaComponent = m_DeactivatedLinkOwner != 0 && calls != nullptr && calls->SetActivated != nullptr &&
                              calls->SetActivated(m_DeactivatedLinkOwner, activated);
    if (!viaComponent)
        if (NavigationManager* manager = GetNavigationManager())
            manager->SetOffMeshLinkActive(m_DeactivatedLink, activated);
    if (activated)
    {
        m_DeactivatedLink = 0;
        m_DeactivatedLinkOwner = 0;
    }
}

Object* NavMeshAgent::GetOwner() const
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr || m_AgentHandle == 0)
        return nullptr;
    // While the agent crosses a link, CurrentPolygon is the link, so the owner found is the link's
    // and not that of the surface below. Owner 0 means none.
    const int32_t owner = manager->GetPolygonOwner(CurrentPolygon());
    return owner != 0 ? DereferenceInstanceID(owner) : nullptr;
}

PolygonRef NavMeshAgent::CurrentPolygon() const
{
    CrowdSimulation* crowd = GetCrowd();
    const CrowdAgent* agent = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr)
        return 0;
    const OffMeshTraversal* traversal = crowd->GetAgentTraversal(m_AgentHandle);
    // A traversal with a link takes precedence over the corridor, whose first polygon is used only
    // when no link is being crossed.
    if (traversal != nullptr && traversal->link != 0)
        return traversal->link;
    return agent->corridor.GetFirstPolygon();
}

uint32_t NavMeshAgent::GetCurrentPolygonAreaMask() const { return AreaMaskOf(CurrentPolygon()); }

// Gives the link stored in the traversal without checking the agent's state, unlike
// IsOnOffMeshLink; 0 means there is none.
PolygonRef NavMeshAgent::GetCurrentOffMeshLink() const
{
    CrowdSimulation* crowd = GetCrowd();
    const OffMeshTraversal* traversal = m_AgentHandle != 0 && crowd != nullptr ? crowd->GetAgentTraversal(m_AgentHandle) : nullptr;
    return traversal != nullptr ? traversal->link : PolygonRef(0);
}

// Writes the link that GetCurrentOffMeshLink and CurrentPolygon read, so the area mask and owner
// they lead to change with it.
void NavMeshAgent::SetCurrentOffMeshLink(PolygonRef link)
{
    if (CrowdSimulation* crowd = GetCrowd(); crowd != nullptr && m_AgentHandle != 0)
        crowd->SetAgentTraversalLink(m_AgentHandle, link);
}
} // namespace morix
