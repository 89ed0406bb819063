// Off-mesh links of NavMesh: point and wide links joining places no polygon connects, attached
// to the polygons under their ends as tiles come and go.
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"

namespace morix
{
namespace
{
constexpr float kUnbounded = std::numeric_limits<float>::infinity();
constexpr int kMaxSegmentPolygons = 32;

void GrowBounds(Vector3f& low, Vector3f& high, const Vector3f& point)
{
    low = Vector3f(std::fmin(low.x, point.x), std::fmin(low.y, point.y), std::fmin(low.z, point.z));
    high = Vector3f(std::fmax(high.x, point.x), std::fmax(high.y, point.y), std::fmax(high.z, point.z));
}

Vector3f NormalisedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

uint8_t RangeByte(float t) { return uint8_t(int(t * 255.0f)); }

float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }
} // namespace

bool NavMesh::GrowOffMeshTable()
{
    const uint32_t capacity = NextNavMeshPoolCapacity(m_OffMeshCapacity, 0x10000u);
    OffMeshLinkEntry* grown =
        capacity == 0 ? nullptr
                      : static_cast<OffMeshLinkEntry*>(MORIX_MALLOC_MAY_FAIL(m_Label, size_t(capacity) * sizeof(OffMeshLinkEntry), 16));
    if (grown == nullptr)
        return false;
    if (m_OffMeshLinks != nullptr)
    {
        std::memcpy(static_cast<void*>(grown), m_OffMeshLinks, size_t(m_OffMeshCapacity) * sizeof(OffMeshLinkEntry));
        MORIX_FREE(m_Label, m_OffMeshLinks);
    }
    m_OffMeshLinks = grown;
    for (uint32_t i = m_OffMeshCapacity; i < capacity; ++i)
    {
        OffMeshLinkEntry& entry = m_OffMeshLinks[i];
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.boundsMin = Vector3f(kUnbounded, kUnbounded, kUnbounded);
        entry.boundsMax = Vector3f(-kUnbounded, -kUnbounded, -kUnbounded);
        entry.firstLink = -1;
        entry.generation = 1;
        entry.next = i + 1 < capacity ? int(i + 1) : -1;
    }
    m_OffMeshFreeHead = int(m_OffMeshCapacity);
    m_OffMeshCapacity = capacity;
    return true;
}

OffMeshLinkEntry* NavMesh::LiveOffMeshLink(PolygonRef ref) { return const_cast<OffMeshLinkEntry*>(GetOffMeshLinkEntry(ref)); }

const OffMeshLinkEntry* NavMesh::GetOffMeshLinkEntry(PolygonRef ref) const
{
    if (!IsOffMeshLinkRef(ref) || GetRefTileIndex(ref) != kOffMeshLinkTileIndex)
        return nullptr;
    const uint32_t slot = GetRefPolygonIndex(ref);
    if (slot >= m_OffMeshCapacity || (m_OffMeshLinks[slot].generation & 0xFFFFu) != GetRefGeneration(ref))
        return nullptr;
    return &m_OffMeshLinks[slot];
}

const OffMeshLinkEntry* NavMesh::FirstOffMeshLinkEntry() const
{
    return m_OffMeshActiveHead >= 0 ? &m_OffMeshLinks[m_OffMeshActiveHead] : nullptr;
}

const OffMeshLinkEntry* NavMesh::NextOffMeshLinkEntry(const OffMeshLinkEntry* entry) const
{
    return entry != nullptr && entry->next >= 0 ? &m_OffMeshLinks[entry->next] : nullptr;
}

PolygonRef NavMesh::OffMeshLinkRefOf(const OffMeshLinkEntry* entry) const
{
    return entry != nullptr ? MakeOffMeshLinkRef(entry->generation, uint32_t(entry - m_OffMeshLinks)) : 0;
}

void NavMesh::AddLink(int* head, PolygonRef target, int edge, int side, int rangeMin, int rangeMax)
{
    // The slot is taken first: the pool may move, the heads (in tiles and link entries) do not.
    const int link = AllocLinkSlot();
    if (link < 0)
        return;
    m_Links[link] = PolyLink{target, *head, uint8_t(edge), uint8_t(side), uint8_t(rangeMin), uint8_t(rangeMax)};
    *head = link;
}

PolygonRef NavMesh::AddOffMeshLink(const OffMeshLinkParams& params, float radius, float climb)
{
    if (m_OffMeshFreeHead < 0 && !GrowOffMeshTable())
        return 0;
    const int slot = m_OffMeshFreeHead;
    OffMeshLinkEntry& entry = m_OffMeshLinks[slot];
    m_OffMeshFreeHead = entry.next;
    const uint32_t generation = entry.generation;
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.generation = generation;
    entry.next = m_OffMeshActiveHead;
    m_OffMeshActiveHead = slot;

    entry.ends[0].position = params.start;
    entry.ends[1].position = params.end;
    entry.up = params.up;
    entry.width = params.width;
    entry.costOverride = params.costOverride;
    entry.bidirectional = params.bidirectional;
    entry.flags = params.flags;
    entry.area = params.area;
    entry.linkType = params.linkType;
    entry.userId = params.userId;
    entry.agentTypeID = params.agentTypeID;

    Vector3f direction = NormalisedOrZero(params.end - params.start);
    if (Magnitude(direction) < 0.00001f)
        direction = Vector3f(0.0f, 0.0f, 1.0f);
    entry.right = Cross(params.up, direction);
    entry.forward = Cross(entry.right, params.up);

    entry.boundsMin = Vector3f(kUnbounded, kUnbounded, kUnbounded);
    entry.boundsMax = Vector3f(-kUnbounded, -kUnbounded, -kUnbounded);
    if (params.width > 0.0f)
    {
        const Vector3f h = NormalisedOrZero(entry.right) * (params.width * 0.5f);
        GrowBounds(entry.boundsMin, entry.boundsMax, params.start - h);
        GrowBounds(entry.boundsMin, entry.boundsMax, params.start + h);
        GrowBounds(entry.boundsMin, entry.boundsMax, params.end - h);
        GrowBounds(entry.boundsMin, entry.boundsMax, params.end + h);
    }
    else
    {
        GrowBounds(entry.boundsMin, entry.boundsMax, params.start);
        GrowBounds(entry.boundsMin, entry.boundsMax, params.end);
    }
    entry.firstLink = -1;
    AttachOffMeshLink(slot, radius, climb);
    BumpChangeCounter();
    return MakeOffMeshLinkRef(m_OffMeshLinks[slot].generation, uint32_t(slot));
}

void NavMesh::AttachOffMeshLink(int slot, float radius, float climb)
{
    OffMeshLinkEntry& entry = m_OffMeshLinks[slot];
    const PolygonRef self = MakeOffMeshLinkRef(entry.generation, uint32_t(slot));
    if (entry.width > 0.0f)
    {
        // Wide links are relinked from scratch; an end that finds nothing keeps its attachment.
        for (int link = entry.firstLink; link >= 0;)
        {
            const int next = m_Links[link].next;
            UnlinkTarget(m_Links[link].target, self);
            FreeLinkSlot(link);
            link = next;
        }
        entry.firstLink = -1;
        for (int end = 0; end < 2; ++end)
        {
            Vector3f across = NormalisedOrZero(entry.right);
            if (end == 1)
                across = -across;
            const Vector3f h = across * (entry.width * 0.5f);
            OffMeshLinkEnd& at = entry.ends[end];
            at.segmentA = at.position - h;
            at.segmentB = at.position + h;
            PolygonRef refs[kMaxSegmentPolygons];
            float intervals[kMaxSegmentPolygons * 2];
            int count = 0;
            CollectPolygonsAlongSegment(*this, entry.agentTypeID, at.segmentA, at.segmentB, refs, intervals, climb, count,
                                        kMaxSegmentPolygons);
            for (int k = 0; k < count; ++k)
            {
                const PolygonRef ref = refs[k];
                if (IsOffMeshLinkRef(ref) || !IsLiveRef(ref))
                    continue;
                at.attachment = ref;
                const uint8_t rangeMin = RangeByte(intervals[k * 2]);
                const uint8_t rangeMax = RangeByte(intervals[k * 2 + 1]);
                if (rangeMin >= rangeMax)
                    continue;
                AddLink(&entry.firstLink, ref, end, kPolyLinkInnerSide, rangeMin, rangeMax);
                if (end == 0 || (entry.bidirectional & 1) != 0)
                    AddLink(&m_Tiles[GetRefTileIndex(ref)].firstLinks[GetRefPolygonIndex(ref)], self, end, kPolyLinkInnerSide, rangeMin,
                            rangeMax);
            }
        }
        return;
    }
    for (int end = 0; end < 2; ++end)
    {
        OffMeshLinkEnd& at = entry.ends[end];
        if (at.attachment != 0)
            continue;
        Vector3f nearest;
        const PolygonRef ref = FindNearestPolygon(*this, entry.agentTypeID, at.position, Vector3f(radius, climb, radius), &nearest);
        if (ref == 0 || IsOffMeshLinkRef(ref) || !IsLiveRef(ref))
            continue;
        const float dx = nearest.x - at.position.x, dz = nearest.z - at.position.z;
        if (!(dx * dx + dz * dz <= radius * radius) || !(std::fabs(nearest.y - at.position.y) <= climb))
            continue;
        at.segmentA = at.segmentB = nearest;
        at.attachment = ref;
        AddLink(&entry.firstLink, ref, end, kPolyLinkInnerSide, 0, 0);
        if (end == 0 || (entry.bidirectional & 1) != 0)
            AddLink(&m_Tiles[GetRefTileIndex(ref)].firstLinks[GetRefPolygonIndex(ref)], self, end, kPolyLinkInnerSide, 0, 0);
    }
}

void NavMesh::ReattachOffMeshLinksForTile(int tileIndex)
{
    const NavMeshTile& tile = m_Tiles[tileIndex];
    const NavMeshTileHeader& header = *tile.header;
    Vector3f low = header.boundsMin, high = header.boundsMax;
    if (tile.hasTransform != 0)
    {
        low = Vector3f(kUnbounded, kUnbounded, kUnbounded);
        high = Vector3f(-kUnbounded, -kUnbounded, -kUnbounded);
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f local((corner & 1) ? header.boundsMax.x : header.boundsMin.x,
                                 (corner & 2) ? header.boundsMax.y : header.boundsMin.y,
                                 (corner & 4) ? header.boundsMax.z : header.boundsMin.z);
            GrowBounds(low, high, tile.rotation * local + tile.position);
        }
    }
    const NavMeshSurface* surface = GetOrCreateSurface(tile.surfaceID);
    const float radius = surface->settings.agentRadius;
    const float climb = surface->settings.agentClimb;
    const int agentTypeID = header.agentTypeID;
    for (int slot = m_OffMeshActiveHead; slot >= 0; slot = m_OffMeshLinks[slot].next)
    {
        const OffMeshLinkEntry& entry = m_OffMeshLinks[slot];
        if (entry.agentTypeID != agentTypeID)
            continue;
        const bool overlap = entry.boundsMin.x <= high.x && entry.boundsMax.x >= low.x && entry.boundsMin.y <= high.y &&
                             entry.boundsMax.y >= low.y && entry.boundsMin.z <= high.z && entry.boundsMax.z >= low.z;
        if (overlap)
            AttachOffMeshLink(slot, radius, climb);
    }
}

void NavMesh::DetachOffMeshLink(int slot)
{
    OffMeshLinkEntry& entry = m_OffMeshLinks[slot];
    const PolygonRef self = MakeOffMeshLinkRef(entry.generation, uint32_t(slot));
    for (int link = entry.firstLink; link >= 0;)
    {
        const int next = m_Links[link].next;
        UnlinkTarget(m_Links[link].target, self);
        FreeLinkSlot(link);
        link = next;
    }
    m_OffMeshLinks[slot].firstLink = -1;
}

NavMeshStatus NavMesh::RemoveOffMeshLink(PolygonRef ref)
{
    if (LiveOffMeshLink(ref) == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const int slot = int(GetRefPolygonIndex(ref));
    // Both the polygons' and other links' links back are removed; another link loses its end.
    DetachOffMeshLink(slot);
    for (int* at = &m_OffMeshActiveHead; *at >= 0; at = &m_OffMeshLinks[*at].next)
    {
        if (*at == slot)
        {
            *at = m_OffMeshLinks[slot].next;
            break;
        }
    }
    OffMeshLinkEntry& entry = m_OffMeshLinks[slot];
    entry.generation = NextGeneration(entry.generation);
    entry.next = m_OffMeshFreeHead;
    m_OffMeshFreeHead = slot;
    BumpChangeCounter();
    return kNavMeshStatusSuccess;
}

void NavMesh::DetachOffMeshLinksFromTile(int tileIndex)
{
    for (int slot = m_OffMeshActiveHead; slot >= 0; slot = m_OffMeshLinks[slot].next)
    {
        const OffMeshLinkEntry& entry = m_OffMeshLinks[slot];
        if (entry.ends[0].attachment == 0 && entry.ends[1].attachment == 0)
            continue;
        const PolygonRef linkRef = MakeOffMeshLinkRef(entry.generation, uint32_t(slot));
        int link = entry.firstLink;
        while (link >= 0)
        {
            const int next = m_Links[link].next;
            const PolygonRef target = m_Links[link].target;
            if (!IsOffMeshLinkRef(target) && int(GetRefTileIndex(target)) == tileIndex)
            {
                UnlinkTarget(linkRef, target);
                UnlinkTarget(target, linkRef);
            }
            link = next;
        }
    }
}
NavMeshStatus NavMesh::GetOffMeshLinkEndpoints(PolygonRef previous, PolygonRef link, Vector3f& start, Vector3f& end) const
{
    const OffMeshLinkEntry* entry = GetOffMeshLinkEntry(link);
    if (entry == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    for (int index = entry->firstLink; index >= 0; index = m_Links[index].next)
    {
        if (m_Links[index].target != previous)
            continue;
        const int edge = m_Links[index].edge;
        if (edge > 1)
            return kNavMeshStatusFailure;
        start = entry->ends[edge].position;
        end = entry->ends[1 - edge].position;
        return kNavMeshStatusSuccess;
    }
    return kNavMeshStatusFailure;
}

NavMeshStatus NavMesh::GetOffMeshLinkCrossing(PolygonRef previous, PolygonRef link, PolygonRef next, const Vector3f& position,
                                              Vector3f& start, Vector3f& end) const
{
    const OffMeshLinkEntry* entry = GetOffMeshLinkEntry(link);
    if (entry == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const PolyLink* entering = nullptr;
    const PolyLink* leaving = nullptr;
    for (int index = entry->firstLink; index >= 0; index = m_Links[index].next)
    {
        if (entering == nullptr && m_Links[index].target == previous)
            entering = &m_Links[index];
        if (leaving == nullptr && m_Links[index].target == next)
            leaving = &m_Links[index];
    }
    if (entering == nullptr || leaving == nullptr || entering->edge > 1)
        return kNavMeshStatusFailure;
    const int edge = entering->edge;
    if (entry->width <= 0.0f)
    {
        start = entry->ends[edge].position;
        end = entry->ends[1 - edge].position;
        return kNavMeshStatusSuccess;
    }
    const OffMeshLinkEnd& near = entry->ends[edge];
    const OffMeshLinkEnd& far = entry->ends[1 - edge];
    float t = 0.0f;
    SegmentPointDistanceSqXZ(t, position, near.segmentA, near.segmentB);
    // The far end's segment runs the other way.
    const float s = Clamp(t, float(entering->rangeMin) / 255.0f, float(entering->rangeMax) / 255.0f);
    const float u = Clamp(1.0f - t, float(leaving->rangeMin) / 255.0f, float(leaving->rangeMax) / 255.0f);
    start = near.segmentA * (1.0f - s) + near.segmentB * s;
    end = far.segmentA * (1.0f - u) + far.segmentB * u;
    return kNavMeshStatusSuccess;
}

NavMeshStatus NavMesh::SetOffMeshLinkCostOverride(PolygonRef ref, float cost)
{
    OffMeshLinkEntry* entry = LiveOffMeshLink(ref);
    if (entry == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    entry->costOverride = cost >= 0.0f ? cost : -1.0f;
    BumpChangeCounter();
    return kNavMeshStatusSuccess;
}

NavMeshStatus NavMesh::SetOffMeshLinkFlags(PolygonRef ref, uint32_t mask)
{
    OffMeshLinkEntry* entry = LiveOffMeshLink(ref);
    if (entry == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    entry->flags = mask;
    BumpChangeCounter();
    return kNavMeshStatusSuccess;
}

NavMeshStatus NavMesh::GetOffMeshLinkUserId(PolygonRef ref, uint32_t& id) const
{
    const OffMeshLinkEntry* entry = GetOffMeshLinkEntry(ref);
    if (entry == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    id = entry->userId;
    return kNavMeshStatusSuccess;
}

NavMeshStatus NavMesh::SetOffMeshLinkUserId(PolygonRef ref, uint32_t id)
{
    OffMeshLinkEntry* entry = LiveOffMeshLink(ref);
    if (entry == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    entry->userId = id;
    return kNavMeshStatusSuccess;
}
} // namespace morix
