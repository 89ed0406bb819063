// The navigation manager's script links (a slot table behind versioned 32-bit handles), the
// owners of data, links and polygons, the link operations of link components and agents, and
// the agent types' search boxes.
#include <cmath>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// Settings are reached through this installed record. While none is set, every agent type lookup
// below yields null and the search boxes fall back to the manager's defaults.
UpCallSlot<const NavigationSettingsCalls*> s_SettingsCalls;

// Slot indices 0 to 65535: a handle keeps the index in its low 16 bits.
constexpr uint32_t kMaxLinkIndex = 65535;

const NavMeshBuildSettings* FindAgentBuildSettings(int32_t agentTypeID)
{
    const NavigationSettingsCalls* calls = s_SettingsCalls.Get();
    return calls != nullptr && calls->FindBuildSettings != nullptr ? calls->FindBuildSettings(agentTypeID) : nullptr;
}

void ReportMissingAgentType(int32_t agentTypeID)
{
    // Type -1 takes the default box silently; any other unknown type takes it too, but logs an
    // error.
    if (agentTypeID != -1)
        MORIX_LOG_ERROR("NavMeshBuildSettings for agent type ID: %d wasn't found", agentTypeID);
}

uint32_t HandleIndex(int32_t handle) { return uint32_t(handle) & 0xFFFFu; }
// The unsigned cast keeps the shift from dragging in the sign bit, since versions from 32768 up
// make the handle negative.
uint32_t HandleVersion(int32_t handle) { return uint32_t(handle) >> 16; }
} // namespace

void SetNavigationSettingsCalls(const NavigationSettingsCalls* calls) { s_SettingsCalls.Set(calls); }
const NavigationSettingsCalls* GetNavigationSettingsCalls() { return s_SettingsCalls.Get(); }

Vector3f NavigationManager::GetQueryExtents(int32_t agentTypeID) const
{
    if (const NavMeshBuildSettings* settings = FindAgentBuildSettings(agentTypeID))
        return Vector3f(settings->agentRadius, settings->agentHeight, settings->agentRadius);
    ReportMissingAgentType(agentTypeID);
    return m_DefaultQueryExtents;
}

// Differs from GetQueryExtents only in height, using the climb instead of the agent's height. With
// radius 0.5, height 2 and climb 0.4 the boxes are (0.5, 2, 0.5) and (0.5, 0.4, 0.5).
Vector3f NavigationManager::GetLinkQueryExtents(int32_t agentTypeID) const
{
    if (const NavMeshBuildSettings* settings = FindAgentBuildSettings(agentTypeID))
        return Vector3f(settings->agentRadius, settings->agentClimb, settings->agentRadius);
    ReportMissingAgentType(agentTypeID);
    return m_DefaultLinkExtents;
}

// Returns 0 when no slot was taken. Otherwise the handle is valid even if the slot's connection
// stayed 0, so a handle alone doesn't prove that the mesh holds a link.
int32_t NavigationManager::AddLink(const NavMeshLinkParams& params, const Vector3f& position, const Quaternionf& rotation)
{
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    // The not-walkable area takes no slot.
    if (params.area == 1)
        return 0;
    // A negative head means the free list is empty. The table then doubles: going from 4 to 8
    // slots chains 4, 5, 6, 7, ends the chain with -1 and makes 4 the head.
    if (m_LinkFreeHead < 0)
    {
        const size_t count = m_LinkSlots.size();
        const size_t grown = count == 0 ? 4 : count * 2;
        if (grown > 0x80000000u)
        {
            MORIX_LOG_ERROR("Failed to allocate NavMeshLink. Exceeding maximum count of %d", int(kMaxLinkIndex));
            return 0;
        }
        m_LinkSlots.resize(grown);
        if (m_LinkSlots.size() != grown)
        {
            MORIX_LOG_ERROR("Failed to allocate NavMeshLink. Exceeding maximum count of %d", int(kMaxLinkIndex));
            return 0;
        }
        // The new slots join the free list in index order.
        for (size_t i = count; i < grown; ++i)
        {
            // Versions start at 1, so slot 0 first gives handle 65536 and 0 stays free to mean "no
            // link".
            m_LinkSlots[i].version = 1;
            m_LinkSlots[i].connection = 0;
            m_LinkSlots[i].nextFree = i + 1 < grown ? int32_t(i + 1) : -1;
        }
        m_LinkFreeHead = int32_t(count);
    }
    const int32_t index = m_LinkFreeHead;
    NavMeshLinkSlot& slot = m_LinkSlots[size_t(index)];
    m_LinkFreeHead = slot.nextFree;
    slot.nextFree = 0;
    // The table can grow past the last index a handle can hold: with 65536 slots in use it doubles
    // and hands out index 65536. That slot goes back to the head of the list, so the list is no
    // longer empty and further failing calls don't grow the table again. Slots freed later go in
    // front of it and are used first.
    if (uint32_t(index) > kMaxLinkIndex)
    {
        MORIX_LOG_ERROR("Failed to allocate NavMeshLink. Exceeding maximum count of %d", int(kMaxLinkIndex));
        slot.nextFree = m_LinkFreeHead;
        m_LinkFreeHead = index;
        return 0;
    }
    if (m_NavMesh != nullptr)
    {
        Matrix4x4f placement;
        placement.SetTR(position, rotation);
        const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
        OffMeshLinkParams link;
        link.start = placement.MultiplyPoint3(params.startPosition);
        link.end = placement.MultiplyPoint3(params.endPosition);
        // The rotation's Y axis, that is (0, 1, 0) turned by the quaternion, which must be of unit
        // length. Identity gives (0, 1, 0); a quarter turn about X gives (0, 0, 1).
        link.up = Vector3f(2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w));
        link.width = params.width;
        link.costOverride = params.costModifier;
        link.bidirectional = params.bidirectional != 0 ? 1 : 0;
        // One bit per area, so area 3 gives 8. The mask keeps the shift below 32, the width of the
        // type.
        link.flags = 1u << (uint32_t(params.area) & 31u);
        link.area = uint8_t(params.area);
        link.linkType = 0;
        // The link starts without an owner; SetLinkOwner fills this in later through the handle.
        link.userId = 0;
        link.agentTypeID = params.agentTypeID;
        const Vector3f extents = GetLinkQueryExtents(params.agentTypeID);
        slot.connection = m_NavMesh->AddOffMeshLink(link, extents.x, extents.y);
    }
    // Index 3 at version 2 gives 3 + 2 * 65536 = 131075, which HandleIndex and HandleVersion split
    // again.
    return int32_t(uint32_t(index) | (slot.version << 16));
}

// A stale handle is ignored, so removing the same link twice does nothing the second time.
void NavigationManager::RemoveLink(int32_t handle)
{
    if (!IsValidLinkHandle(handle))
        return;
    const uint32_t index = HandleIndex(handle);
    NavMeshLinkSlot& slot = m_LinkSlots[index];
    // Without a mesh the slot is freed all the same: it has no connection then.
    if (m_NavMesh != nullptr && slot.connection != 0)
        m_NavMesh->RemoveOffMeshLink(slot.connection);
    // The new version makes handles already given out for this slot stale before it can be reused.
    // After 65535 it returns to 1, skipping 0 so that handle 0 never becomes valid, and staying
    // within the handle's upper 16 bits.
    slot.version = slot.version >= 65535u ? 1u : slot.version + 1u;
    slot.connection = 0;
    // The freed slot becomes the head, so the next AddLink reuses it first.
    slot.nextFree = m_LinkFreeHead;
    m_LinkFreeHead = int32_t(index);
    // Without a mesh there is nothing to discard (and the settings scripts set stay).
    if (m_NavMesh != nullptr)
        CleanupNavMeshIfUnused();
}

// Only the version is compared, not whether the slot is in use. This relies on RemoveLink raising
// the version whenever it frees a slot.
bool NavigationManager::IsValidLinkHandle(int32_t handle) const
{
    const uint32_t index = HandleIndex(handle);
    return index < m_LinkSlots.size() && HandleVersion(handle) == m_LinkSlots[index].version;
}

// The pointer leads into the slot table, which AddLink may resize, so don't keep it across that
// call.
const NavMeshLinkSlot* NavigationManager::GetLinkSlot(int32_t handle) const
{
    return IsValidLinkHandle(handle) ? &m_LinkSlots[HandleIndex(handle)] : nullptr;
}

// 0 stands for a stale handle, a missing mesh, a failed lookup and a link without an owner alike.
int32_t NavigationManager::GetLinkOwner(int32_t handle) const
{
    if (!IsValidLinkHandle(handle) || m_NavMesh == nullptr)
        return 0;
    uint32_t user = 0;
    if (NavMeshStatusFailed(m_NavMesh->GetOffMeshLinkUserId(m_LinkSlots[HandleIndex(handle)].connection, user)))
        return 0;
    return int32_t(user);
}

// True means that the handle was valid and a mesh exists; the mesh call's own result isn't passed
// on.
bool NavigationManager::SetLinkOwner(int32_t handle, int32_t owner)
{
    if (!IsValidLinkHandle(handle) || m_NavMesh == nullptr)
        return false;
    m_NavMesh->SetOffMeshLinkUserId(m_LinkSlots[HandleIndex(handle)].connection, uint32_t(owner));
    return true;
}

// A link polygon carries its owner as its own user ID, while a surface polygon has none and takes
// the owner of the data its tile came from, found by surface ID.
int32_t NavigationManager::GetPolygonOwner(PolygonRef ref) const
{
    if (m_NavMesh == nullptr)
        return 0;
    if (IsOffMeshLinkRef(ref))
    {
        uint32_t user = 0;
        return NavMeshStatusFailed(m_NavMesh->GetOffMeshLinkUserId(ref, user)) ? 0 : int32_t(user);
    }
    const NavMeshTile* tile = ref != 0 ? m_NavMesh->TileOfRef(ref) : nullptr;
    if (tile == nullptr || tile->header == nullptr)
        return 0;
    return GetDataOwner(tile->surfaceID);
}

// Unlike AddLink, this takes no slot and never creates the mesh. The caller gets the mesh's own
// reference and must pass that, not a handle, to the functions below. The end points are used as
// given, with no placement applied.
PolygonRef NavigationManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t userID, bool bidirectional, uint8_t area,
                                             int32_t agentTypeID)
{
    if (m_NavMesh == nullptr)
        return 0;
    OffMeshLinkParams link;
    link.start = start;
    link.end = end;
    link.up = Vector3f(0.0f, 1.0f, 0.0f);
    link.width = 0.0f;
    link.costOverride = -1.0f;
    link.bidirectional = bidirectional ? 1 : 0;
    link.flags = 1u << (area & 31u);
    link.area = area;
    link.linkType = 0;
    link.userId = uint32_t(userID);
    link.agentTypeID = agentTypeID;
    const Vector3f extents = GetLinkQueryExtents(agentTypeID);
    return m_NavMesh->AddOffMeshLink(link, extents.x, extents.y);
}

void NavigationManager::RemoveOffMeshLink(PolygonRef ref)
{
    if (m_NavMesh != nullptr)
        m_NavMesh->RemoveOffMeshLink(ref);
}

void NavigationManager::SetOffMeshLinkCostModifier(PolygonRef ref, float cost)
{
    if (m_NavMesh != nullptr)
        m_NavMesh->SetOffMeshLinkCostOverride(ref, cost);
}

// Zero flags are the inactive state. The area stays in the entry, so activating can rebuild the
// bit: a link of area 2 goes from 4 to 0 and back to 4. A link already in the wanted state isn't
// written.
void NavigationManager::SetOffMeshLinkActive(PolygonRef ref, bool active)
{
    if (m_NavMesh == nullptr)
        return;
    uint32_t flags = 0;
    uint8_t area = 0;
    if (const OffMeshLinkEntry* entry = m_NavMesh->GetOffMeshLinkEntry(ref))
    {
        flags = entry->flags;
        area = entry->area;
    }
    if (flags != 0 && !active)
        m_NavMesh->SetOffMeshLinkFlags(ref, 0);
    else if (flags == 0 && active)
        m_NavMesh->SetOffMeshLinkFlags(ref, 1u << (area & 31u));
}

bool NavigationManager::GetOffMeshLinkEndPoints(PolygonRef ref, Vector3f& start, Vector3f& end) const
{
    const OffMeshLinkEntry* entry = m_NavMesh != nullptr ? m_NavMesh->GetOffMeshLinkEntry(ref) : nullptr;
    // On false, start and end keep the caller's values.
    if (entry == nullptr)
        return false;
    start = entry->ends[0].position;
    end = entry->ends[1].position;
    return true;
}

// Without a crowd no link counts as occupied.
bool NavigationManager::IsOffMeshLinkOccupied(PolygonRef ref) const { return m_Crowd != nullptr && m_Crowd->IsLinkOccupied(ref); }
} // namespace morix
