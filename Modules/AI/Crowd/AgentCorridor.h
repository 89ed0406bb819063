#pragma once
// AgentCorridor: the polygon path an agent follows, from the polygon it stands on to the one of
// its target, with its position, its target, validity and partial flags and the mesh version
// it was made for (0: stale). The position only changes by a move along the surface from the
// first polygon, after which the path start is repaired; the path is shortened in place when a
// raycast or a short local search finds a better start. Once reset it always holds at least
// one entry (possibly one null polygon).
//
// Threads: one corridor belongs to one agent. The crowd's update jobs call FindCorners,
// OptimizePathVisibility, SnapToTarget, MovePosition and the flag setters for their own agents
// in parallel, each with its worker's own query; everything else runs on the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
class NavMesh;
class NavMeshPathQuery;
struct PathFilter;

enum AgentPathFlags : uint8_t
{
    kPathValid = 0x01,
    kPathPartial = 0x02,
};

// The corner flags the corridor reads (those of the straight-path query).
enum AgentCornerFlags : uint8_t
{
    kAgentCornerEnd = 0x02,
    kAgentCornerOffMeshLink = 0x04,
};

constexpr int kAgentMaxCorners = 4;

// The corner rule of FindCorners on a straight-path answer of count corners: leading corners
// within a horizontal squared distance of 0.0001 of position go (a link's start never does), the
// rest move to the front, and the list ends after the first link start. Returns the kept count.
int PruneAgentCorners(Vector3f* positions, uint8_t* flags, PolygonRef* polygons, int count, const Vector3f& position);

class AgentCorridor
{
public:
    static constexpr bool kTriviallyRelocatable = true;
    static constexpr int kMoveVisitedPolygons = 16;
    static constexpr int kVisibilityVisitedPolygons = 32;
    static constexpr int kTopologyIterations = 8;
    static constexpr int kTopologyPolygons = 8;

    AgentCorridor() = default;

    void ClearPath() { m_Path.clear(); }
    // ref 0: one null polygon, flags 0, position and target kept.
    void Reset(PolygonRef ref, const Vector3f& point);
    void Invalidate();
    void SnapToTarget();
    // Returns the status of the target's height placement on the last polygon.
    NavMeshStatus SetPath(const Vector3f& target, const NavMeshPathQuery& query, const PolygonRef* polygons, int count, bool partial);
    NavMeshStatus FindCorners(Vector3f* positions, uint8_t* flags, PolygonRef* polygons, int& count, int maximum,
                              const NavMeshPathQuery& query) const;
    void MovePosition(const Vector3f& point, NavMeshPathQuery& query, const PathFilter& filter);
    void OptimizePathVisibility(const Vector3f& point, const NavMeshPathQuery& query, const PathFilter& filter);
    bool OptimizePathTopology(NavMeshPathQuery& query, const PathFilter& filter);
    bool MoveOverOffMeshLink(PolygonRef link, const Vector3f& agentPosition, Vector3f& linkStart, Vector3f& linkEnd,
                             const NavMeshPathQuery& query);
    bool MoveTargetInLastPolygon(PolygonRef ref, const Vector3f& point);

    // The two path-start repairs; true when a common polygon was found and the path changed.
    bool MergeStartShortcut(const PolygonRef* list, int count);
    bool MergeStartMoved(const PolygonRef* visited, int count);

    bool IsStale() const;
    void SetStale(bool stale);
    // The version a delivered search result was made for (0: stale).
    void SetMeshVersion(uint32_t version) { m_MeshVersion = version; }
    void SetValid(bool on) { SetFlags(on, kPathValid); }
    void SetPartial(bool on) { SetFlags(on, kPathPartial); }
    void SetFlags(bool on, uint8_t bits) { m_PathFlags = on ? uint8_t(m_PathFlags | bits) : uint8_t(m_PathFlags & ~bits); }
    bool IsValid() const { return (m_PathFlags & kPathValid) != 0; }
    bool IsPartial() const { return (m_PathFlags & kPathPartial) != 0; }

    void SetMesh(const NavMesh* mesh) { m_Mesh = mesh; }
    const NavMesh* GetMesh() const { return m_Mesh; }
    const Vector3f& GetPosition() const { return m_Position; }
    const Vector3f& GetTarget() const { return m_Target; }
    const PolygonRef* GetPath() const { return m_Path.data(); }
    int GetPathCount() const { return int(m_Path.size()); }
    size_t GetPathCapacity() const { return m_Path.capacity(); }
    PolygonRef GetFirstPolygon() const { return m_Path.empty() ? 0 : m_Path[0]; }
    PolygonRef GetLastPolygon() const { return m_Path.empty() ? 0 : m_Path.back(); }
    uint8_t GetPathFlags() const { return m_PathFlags; }
    uint32_t GetMeshVersion() const { return m_MeshVersion; }

private:
    uint32_t CurrentMeshVersion() const;
    // Replaces the path with head[0..headCount) followed by path[from..end).
    bool Splice(const PolygonRef* head, int headCount, bool reversed, int from);

    Vector3f m_Position = Vector3f::zero;
    Vector3f m_Target = Vector3f::zero;
    dynamic_array<PolygonRef> m_Path{kMemAI};
    uint8_t m_PathFlags = 0;
    uint32_t m_MeshVersion = 0;
    const NavMesh* m_Mesh = nullptr;
};
} // namespace morix
