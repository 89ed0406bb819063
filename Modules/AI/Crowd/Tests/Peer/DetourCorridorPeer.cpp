/*
 * Runs Detour's path corridor, local boundary, proximity grid, crowd and obstacle avoidance on
 * plain numbers and vectors. Outside the merge functions, polygons go in and out as triples of
 * tile x, tile y and polygon index, which two helpers turn into references and back. The mesh and
 * the query come from the DetourGridQuery passed in and must outlive the run objects, which own
 * only their corridors, grid or crowd. A corridor gets its position from Reset before SetCorridor,
 * and is then moved and read. Building a DetourCrowdRun writes into the shared mesh, which later
 * users of that grid will see.
 */
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"

#include <algorithm>
#include <memory>

#include <DetourCrowd.h>
#include <DetourLocalBoundary.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourPathCorridor.h>
#include <DetourProximityGrid.h>

namespace morix::test
{
namespace
{
using Merge = int (*)(dtPolyRef*, int, int, const dtPolyRef*, int);

// Detour merges in place and returns the new length, so the path is copied into a buffer that
// holds both it and maxPath entries: 5 polygons with a maximum of 3 get 5 slots. The lists are
// copied element by element because dtPolyRef can be wider than 32 bits.
std::vector<uint32_t> Run(Merge merge, const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath)
{
    std::vector<dtPolyRef> buffer(size_t(maxPath) > path.size() ? size_t(maxPath) : path.size());
    for (size_t i = 0; i < path.size(); ++i)
        buffer[i] = dtPolyRef(path[i]);
    std::vector<dtPolyRef> list(visited.begin(), visited.end());
    const int n = merge(buffer.data(), int(path.size()), maxPath, list.data(), int(list.size()));
    return std::vector<uint32_t>(buffer.begin(), buffer.begin() + n);
}
} // namespace

// The visited list runs from the old polygon to the new one and is put in front backwards, down to
// the last polygon both lists share: path 1 2 3 with visited 1 4 becomes 4 1 2 3.
std::vector<uint32_t> DetourMergeStartMoved(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath)
{
    return Run(&dtMergeCorridorStartMoved, path, visited, maxPath);
}

// Here the visited list leaves the path and joins it again further on, so it is put in front in
// its own order: path 1 2 3 4 with visited 1 5 3 becomes 1 5 3 4.
std::vector<uint32_t> DetourMergeStartShortcut(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath)
{
    return Run(&dtMergeCorridorStartShortcut, path, visited, maxPath);
}

struct DetourCorridorRun::State
{
    dtNavMesh* mesh;
    dtNavMeshQuery* query;
    dtQueryFilter filter;
    dtPathCorridor corridor;
};

namespace
{
// The tile's base reference has its polygon bits at zero, so the index can be or-ed in. Only layer
// 0 is looked up, a missing tile gives the null reference 0, and the index is not checked, so it
// must be one of the tile's polygons.
dtPolyRef RefOfTriple(const dtNavMesh* mesh, const int* triple)
{
    const dtMeshTile* tile = mesh->getTileAt(triple[0], triple[1], 0);
    return tile == nullptr ? 0 : (mesh->getPolyRefBase(tile) | dtPolyRef(triple[2]));
}

// Adds three ints for any reference, -1 three times when it is null or does not resolve, so entry
// i of a list stays at 3 * i.
void AppendTriple(const dtNavMesh* mesh, dtPolyRef ref, std::vector<int>& out)
{
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (ref == 0 || dtStatusFailed(mesh->getTileAndPolyByRef(ref, &tile, &poly)))
    {
        out.insert(out.end(), {-1, -1, -1});
        return;
    }
    out.insert(out.end(), {tile->header->x, tile->header->y, int(poly - tile->polys)});
}
} // namespace

DetourCorridorRun::DetourCorridorRun(const DetourGridQuery& grid, int maxPath)
{
    m_State = new State;
    m_State->mesh = static_cast<dtNavMesh*>(grid.DetourMesh());
    m_State->query = static_cast<dtNavMeshQuery*>(grid.DetourQuery());
    m_State->corridor.init(maxPath);
}

DetourCorridorRun::~DetourCorridorRun() { delete m_State; }

void DetourCorridorRun::Reset(const int* triple, const float* position)
{
    m_State->corridor.reset(RefOfTriple(m_State->mesh, triple), position);
}

// Replaces the target and the path but not the position, so Reset comes first. Detour asserts at
// least one polygon and fewer than the maxPath given to the constructor.
void DetourCorridorRun::SetCorridor(const float* target, const std::vector<int>& triples)
{
    std::vector<dtPolyRef> refs;
    for (size_t i = 0; i + 2 < triples.size(); i += 3)
        refs.push_back(RefOfTriple(m_State->mesh, &triples[i]));
    m_State->corridor.setCorridor(target, refs.data(), int(refs.size()));
}

// Detour drops corners the position has all but reached and those after an off-mesh connection, so
// fewer may come back than StraightPath gives for the same corridor.
DetourCorridorRun::Corners DetourCorridorRun::FindCorners(int maxCorners) const
{
    std::vector<float> positions(size_t(maxCorners) * 3);
    std::vector<unsigned char> flags(static_cast<size_t>(maxCorners));
    std::vector<dtPolyRef> refs(static_cast<size_t>(maxCorners));
    const int n = m_State->corridor.findCorners(positions.data(), flags.data(), refs.data(), maxCorners, m_State->query, &m_State->filter);
    Corners corners;
    corners.positions.assign(positions.begin(), positions.begin() + n * 3);
    corners.flags.assign(flags.begin(), flags.begin() + n);
    // When the target itself is among the corners, its reference is 0 and comes out as -1 -1 -1.
    for (int i = 0; i < n; ++i)
        AppendTriple(m_State->mesh, refs[size_t(i)], corners.polygons);
    return corners;
}

DetourCorridorRun::Corners DetourCorridorRun::StraightPath(int maxCorners) const
{
    std::vector<float> positions(static_cast<size_t>(maxCorners) * 3);
    std::vector<unsigned char> flags(static_cast<size_t>(maxCorners));
    std::vector<dtPolyRef> refs(static_cast<size_t>(maxCorners));
    // Stays 0 when the query fails, which gives empty corners.
    int n = 0;
    m_State->query->findStraightPath(m_State->corridor.getPos(), m_State->corridor.getTarget(), m_State->corridor.getPath(),
                                     m_State->corridor.getPathCount(), positions.data(), flags.data(), refs.data(), &n, maxCorners);
    Corners corners;
    corners.positions.assign(positions.begin(), positions.begin() + n * 3);
    corners.flags.assign(flags.begin(), flags.begin() + n);
    for (int i = 0; i < n; ++i)
        AppendTriple(m_State->mesh, refs[size_t(i)], corners.polygons);
    return corners;
}

// The position slides along the mesh towards the point and may stop short at a wall; the front of
// the path is merged to match.
bool DetourCorridorRun::MovePosition(const float* point) { return m_State->corridor.movePosition(point, m_State->query, &m_State->filter); }

void DetourCorridorRun::OptimizePathVisibility(const float* point, float range)
{
    m_State->corridor.optimizePathVisibility(point, range, m_State->query, &m_State->filter);
}

std::vector<int> DetourCorridorRun::Path() const
{
    std::vector<int> triples;
    const dtPolyRef* path = m_State->corridor.getPath();
    for (int i = 0; i < m_State->corridor.getPathCount(); ++i)
        AppendTriple(m_State->mesh, path[i], triples);
    return triples;
}

const float* DetourCorridorRun::Position() const { return m_State->corridor.getPos(); }
const float* DetourCorridorRun::Target() const { return m_State->corridor.getTarget(); }

struct DetourCorridorBatch::State
{
    dtNavMeshQuery* query;
    dtQueryFilter filter;
    std::unique_ptr<dtPathCorridor[]> corridors; // not copyable: one block
    std::vector<CorridorCase> cases;
};

DetourCorridorBatch::DetourCorridorBatch(const DetourGridQuery& grid, const std::vector<CorridorCase>& cases)
{
    m_State = new State;
    dtNavMesh* mesh = static_cast<dtNavMesh*>(grid.DetourMesh());
    m_State->query = static_cast<dtNavMeshQuery*>(grid.DetourQuery());
    m_State->cases = cases;
    m_State->corridors.reset(new dtPathCorridor[cases.size()]);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        dtPathCorridor& corridor = m_State->corridors[i];
        corridor.init(256);
        // Must come before setCorridor: reset makes the path one polygon and the target the
        // position, so the other way round it would wipe the path.
        corridor.reset(RefOfTriple(mesh, cases[i].start), cases[i].from);
        std::vector<dtPolyRef> refs;
        for (size_t k = 0; k + 2 < cases[i].path.size(); k += 3)
            refs.push_back(RefOfTriple(mesh, &cases[i].path[k]));
        corridor.setCorridor(cases[i].target, refs.data(), int(refs.size()));
    }
}

DetourCorridorBatch::~DetourCorridorBatch() { delete m_State; }

// Each corridor moves to its case's second point and back to the first, so the next call starts
// from about the same place. The sum mixes corner counts with an x coordinate; it only ties the
// result to the work done and measures nothing itself.
float DetourCorridorBatch::MoveAndCornersAll()
{
    float sum = 0.0f;
    float corners[4 * 3];
    unsigned char flags[4];
    dtPolyRef refs[4];
    for (size_t i = 0; i < m_State->cases.size(); ++i)
    {
        dtPathCorridor& corridor = m_State->corridors[i];
        corridor.movePosition(m_State->cases[i].to, m_State->query, &m_State->filter);
        sum += float(corridor.findCorners(corners, flags, refs, 4, m_State->query, &m_State->filter));
        corridor.movePosition(m_State->cases[i].from, m_State->query, &m_State->filter);
        sum += float(corridor.findCorners(corners, flags, refs, 4, m_State->query, &m_State->filter)) + corridor.getPos()[0];
    }
    return sum;
}

// Returns six floats per wall segment, start point then end point. A triple without a tile gives
// the null reference, which empties the boundary, so the result is empty.
std::vector<float> DetourLocalBoundary(const DetourGridQuery& grid, const int* triple, const float* position, float range,
                                       unsigned includeMask)
{
    const dtNavMesh* mesh = static_cast<const dtNavMesh*>(grid.DetourMesh());
    dtNavMeshQuery* query = static_cast<dtNavMeshQuery*>(grid.DetourQuery());
    dtQueryFilter filter;
    filter.setIncludeFlags(static_cast<unsigned short>(includeMask));
    filter.setExcludeFlags(0);
    auto boundary = std::make_unique<dtLocalBoundary>();
    boundary->update(RefOfTriple(mesh, triple), position, range, query, &filter);
    std::vector<float> segments;
    for (int i = 0; i < boundary->getSegmentCount(); ++i)
        segments.insert(segments.end(), boundary->getSegment(i), boundary->getSegment(i) + 6);
    return segments;
}
// One boundary object serves all positions, as update discards the walls of the one before. There
// must be three floats in positions for each triple, because only the triples bound the loop.
int DetourLocalBoundaryAll(const DetourGridQuery& grid, const std::vector<int>& triples, const std::vector<float>& positions, float range)
{
    const dtNavMesh* mesh = static_cast<const dtNavMesh*>(grid.DetourMesh());
    dtNavMeshQuery* query = static_cast<dtNavMeshQuery*>(grid.DetourQuery());
    dtQueryFilter filter;
    auto boundary = std::make_unique<dtLocalBoundary>();
    int walls = 0;
    for (size_t i = 0; i * 3 + 2 < triples.size(); ++i)
    {
        boundary->update(RefOfTriple(mesh, &triples[i * 3]), &positions[i * 3], range, query, &filter);
        walls += boundary->getSegmentCount();
    }
    return walls;
}

struct DetourProximityGridRun::State
{
    dtProximityGrid* grid;
};

DetourProximityGridRun::DetourProximityGridRun(int poolSize, float cellSize)
{
    dtProximityGrid* grid = dtAllocProximityGrid();
    if (grid == nullptr || !grid->init(poolSize, cellSize))
    {
        // Also reached with a null grid, which the free function accepts. No State is made then,
        // and FillAndQuery answers 0.
        dtFreeProximityGrid(grid);
        return;
    }
    m_State = new State{grid};
}

DetourProximityGridRun::~DetourProximityGridRun()
{
    if (m_State != nullptr)
        dtFreeProximityGrid(m_State->grid);
    delete m_State;
}

// Clears the grid first, so repeated calls with the same input give the same total. Items and
// queries take four floats each, both minima and then both maxima. An item found by two queries
// counts twice.
int64_t DetourProximityGridRun::FillAndQuery(const std::vector<float>& items, const std::vector<float>& queries, int maxIds)
{
    if (m_State == nullptr)
        return 0;
    dtProximityGrid& grid = *m_State->grid;
    grid.clear();
    for (size_t i = 0; i * 4 + 3 < items.size(); ++i)
        grid.addItem(static_cast<unsigned short>(i), items[i * 4], items[i * 4 + 1], items[i * 4 + 2], items[i * 4 + 3]);
    std::vector<unsigned short> ids(size_t(maxIds > 0 ? maxIds : 1));
    int64_t found = 0;
    for (size_t i = 0; i * 4 + 3 < queries.size(); ++i)
        found += grid.queryItems(queries[i * 4], queries[i * 4 + 1], queries[i * 4 + 2], queries[i * 4 + 3], ids.data(), maxIds);
    return found;
}
struct DetourCrowdRun::State
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    dtQueryFilter filter;
};

namespace
{
// The grid's detail triangles come without edge flags (dtCreateNavMeshData copies them as given),
// and Detour's closest point on a polygon follows the flagged boundary edges only: an edge joining
// two polygon corners next to each other is marked as the polygon's boundary.
void FlagDetailBoundaryEdges(dtNavMesh* mesh)
{
    for (int t = 0; t < mesh->getMaxTiles(); ++t)
    {
        // Through a const mesh the call picks the public getTile, the other overload being
        // private; the cast then allows the write. Slots without a tile have no header.
        dtMeshTile* tile = const_cast<dtMeshTile*>(static_cast<const dtNavMesh*>(mesh)->getTile(t));
        if (tile == nullptr || tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtPoly& poly = tile->polys[p];
            const dtPolyDetail& detail = tile->detailMeshes[p];
            const int nv = poly.vertCount;
            for (int i = 0; i < detail.triCount; ++i)
            {
                unsigned char* tri = &tile->detailTris[(detail.triBase + unsigned(i)) * 4];
                unsigned char flags = 0;
                for (int k = 0; k < 3; ++k)
                {
                    // Numbers below nv are polygon corners, the others extra detail vertices. With
                    // nv = 4 the edge 3-0 is marked because (3 + 1) % 4 = 0, while 0-2 is a
                    // diagonal and stays unmarked. Edge k takes the two bits from k * 2.
                    const int a = tri[k], b = tri[(k + 1) % 3];
                    if (a < nv && b < nv && (b == (a + 1) % nv || a == (b + 1) % nv))
                        flags = (unsigned char)(flags | (DT_DETAIL_EDGE_BOUNDARY << (k * 2)));
                }
                tri[3] = flags;
            }
        }
    }
}
} // namespace

// The edges are flagged before any agent is placed, as placing one already asks for closest
// points. A crowd that fails to start is freed and left null: Add then gives -1, RequestMove
// false, and Update does nothing, but the position, velocity and polygon getters need a crowd.
DetourCrowdRun::DetourCrowdRun(const DetourGridQuery& grid, int maxAgents, float maxRadius)
{
    m_State = new State;
    m_State->mesh = static_cast<dtNavMesh*>(grid.DetourMesh());
    m_State->query = static_cast<dtNavMeshQuery*>(grid.DetourQuery());
    FlagDetailBoundaryEdges(m_State->mesh);
    m_State->crowd = dtAllocCrowd();
    if (m_State->crowd != nullptr && !m_State->crowd->init(maxAgents, maxRadius, m_State->mesh))
    {
        dtFreeCrowd(m_State->crowd);
        m_State->crowd = nullptr;
    }
}

DetourCrowdRun::~DetourCrowdRun()
{
    dtFreeCrowd(m_State->crowd);
    delete m_State;
}

int DetourCrowdRun::Add(const float* position, const AgentSetup& setup)
{
    if (m_State->crowd == nullptr)
        return -1;
    // Zeroed so that the avoidance and filter types, not set below, are 0, the first of each.
    dtCrowdAgentParams params{};
    params.radius = setup.radius;
    params.height = setup.height;
    params.maxAcceleration = setup.maxAcceleration;
    params.maxSpeed = setup.maxSpeed;
    params.collisionQueryRange = setup.collisionRange;
    params.pathOptimizationRange = setup.optimizationRange;
    params.separationWeight = setup.separationWeight;
    params.updateFlags = (unsigned char)setup.updateFlags;
    return m_State->crowd->addAgent(position, &params);
}

// The target is snapped to the nearest polygon within the crowd's search box, and the snapped
// point is what gets requested.
bool DetourCrowdRun::RequestMove(int agent, const float* target)
{
    // The search can succeed without finding a polygon, leaving this at 0, so the status and the
    // reference are both tested.
    dtPolyRef ref = 0;
    float nearest[3];
    if (m_State->crowd == nullptr ||
        dtStatusFailed(m_State->query->findNearestPoly(target, m_State->crowd->getQueryHalfExtents(), &m_State->filter, &ref, nearest)) ||
        ref == 0)
        return false;
    return m_State->crowd->requestMoveTarget(agent, ref, nearest);
}

void DetourCrowdRun::Update(float dt)
{
    if (m_State->crowd != nullptr)
        m_State->crowd->update(dt, nullptr);
}

const float* DetourCrowdRun::Position(int agent) const { return m_State->crowd->getAgent(agent)->npos; }
const float* DetourCrowdRun::Velocity(int agent) const { return m_State->crowd->getAgent(agent)->vel; }

void DetourCrowdRun::FirstPolygon(int agent, int* triple) const
{
    std::vector<int> out;
    AppendTriple(m_State->mesh, m_State->crowd->getAgent(agent)->corridor.getFirstPoly(), out);
    std::copy(out.begin(), out.end(), triple);
}
int DetourCrowdRun::PendingRequests() const
{
    int pending = 0;
    // The agent count covers all slots, used or not, which is why the active flag is tested as
    // well.
    for (int i = 0; m_State->crowd != nullptr && i < m_State->crowd->getAgentCount(); ++i)
    {
        const dtCrowdAgent* agent = m_State->crowd->getAgent(i);
        pending += agent->active && agent->targetState != DT_CROWDAGENT_TARGET_VALID && agent->targetState != DT_CROWDAGENT_TARGET_NONE &&
                   agent->targetState != DT_CROWDAGENT_TARGET_FAILED;
    }
    return pending;
}

// Returns the samples taken over all cases, or -1 when the query cannot be set up. Velocities, if
// wanted, are appended in case order, three floats each, after whatever the vector already holds.
int64_t DetourSampleVelocityAll(const std::vector<AvoidanceCase>& cases, const AvoidanceSettings& settings, std::vector<float>* velocities)
{
    dtObstacleAvoidanceQuery* query = dtAllocObstacleAvoidanceQuery();
    // Room for 104 circles and 104 segments per case; Detour leaves out further ones.
    if (query == nullptr || !query->init(104, 104))
    {
        dtFreeObstacleAvoidanceQuery(query);
        return -1;
    }
    dtObstacleAvoidanceParams params{};
    params.velBias = settings.velocityBias;
    params.weightDesVel = settings.desiredWeight;
    params.weightCurVel = settings.currentWeight;
    params.weightSide = settings.sideWeight;
    params.weightToi = settings.impactWeight;
    params.horizTime = settings.horizon;
    // Read by Detour's grid sampler, not by the adaptive one used here.
    params.gridSize = 33;
    params.adaptiveDivs = (unsigned char)settings.divisions;
    params.adaptiveRings = (unsigned char)settings.rings;
    params.adaptiveDepth = (unsigned char)settings.depth;
    int64_t samples = 0;
    for (const AvoidanceCase& c : cases)
    {
        // Without this the obstacles of earlier cases would stay and count in this one.
        query->reset();
        // Ten floats per circle: position at 0, velocity at 3, desired velocity at 6, radius at 9.
        // An incomplete last group is ignored.
        for (size_t i = 0; i + 10 <= c.circles.size(); i += 10)
            query->addCircle(&c.circles[i], c.circles[i + 9], &c.circles[i + 3], &c.circles[i + 6]);
        for (size_t i = 0; i + 6 <= c.segments.size(); i += 6)
            query->addSegment(&c.segments[i], &c.segments[i + 3]);
        float out[3];
        samples += query->sampleVelocityAdaptive(c.position, c.radius, c.maxSpeed, c.velocity, c.desired, out, &params);
        if (velocities != nullptr)
            velocities->insert(velocities->end(), out, out + 3);
    }
    dtFreeObstacleAvoidanceQuery(query);
    return samples;
}
} // namespace morix::test
