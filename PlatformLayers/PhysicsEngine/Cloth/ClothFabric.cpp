/*
 * Turns a mesh description of points, weights, triangles and quads into a cloth fabric:
 * constraints grouped into phases, plus optional tethers to fixed particles. Creation runs one
 * way: validate the description, copy its indices into packed lists, collect unique edges, sort
 * the constraints into phases, then work out tethers from the same edges. The later steps index
 * points without checking, so they rely on the earlier checks having passed. Cloth must first be
 * registered for the current SDK, which also hands the scene its cloth hooks. The finished fabric
 * answers phase queries and refuses release while it is still referenced.
 */
#include "PlatformLayers/PhysicsEngine/Cloth/ClothInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>

namespace physx
{
namespace
{
// Written only by registration and by ForgetClothRegistration; null means cloth is not registered.
const PxPhysics* g_ClothPhysics = nullptr;

// Returns a reference into the caller's buffer, so that memory must stay in place for the whole
// build.
const PxVec3& PointAt(const PxClothMeshDesc& desc, PxU32 i)
{
    return *reinterpret_cast<const PxVec3*>(static_cast<const PxU8*>(desc.points.data) + size_t(i) * desc.points.stride);
}

PxReal WeightAt(const PxClothMeshDesc& desc, PxU32 i)
{
    // Without a weight buffer each particle weighs 1, so none counts as fixed and no tethers are
    // built.
    if (!desc.invMasses.data)
        return 1.0f;
    PxReal w;
    std::memcpy(&w, static_cast<const PxU8*>(desc.invMasses.data) + size_t(i) * desc.invMasses.stride, sizeof(w));
    return w;
}

// Drops the stride padding so later code can walk a flat array. With count 2, perElement 3 and
// stride 16, bytes 0-11 and 16-27 become out[0..5]. A count of 0 leaves the list empty and never
// touches data.data.
void ReadIndices(const PxBoundedData& data, PxU32 perElement, engine::Vector<PxU32>& out)
{
    out.resize(size_t(data.count) * perElement);
    for (PxU32 e = 0; e < data.count; ++e)
        std::memcpy(&out[size_t(e) * perElement], static_cast<const PxU8*>(data.data) + size_t(e) * data.stride,
                    perElement * sizeof(PxU32));
}

// Puts the smaller index in the high half, so both directions of an edge share one key: (5, 2) and
// (2, 5) both give (2 << 32) | 5.
PxU64 EdgeKey(PxU32 a, PxU32 b) { return a < b ? (PxU64(a) << 32) | b : (PxU64(b) << 32) | a; }
} // namespace

bool PxClothMeshDesc::isValid() const
{
    if (points.count == 0 || !points.data || points.stride < sizeof(PxVec3))
        return false;
    if (invMasses.data && invMasses.stride < sizeof(PxReal))
        return false;
    // Faces are optional: a zero count passes whatever the pointer and stride hold, so a
    // description with points alone is valid.
    if (triangles.count && (!triangles.data || triangles.stride < 3 * sizeof(PxU32)))
        return false;
    if (quads.count && (!quads.data || quads.stride < 4 * sizeof(PxU32)))
        return false;
    return true;
}

// The scene reaches its cloths through these from the registration on.
constexpr engine::SceneClothHooks kSceneClothHooks{engine::ClothJoinScene, engine::ClothLeaveScene, engine::ClothSceneGone,
                                                   engine::StepCloths};

void PxRegisterCloth(PxPhysics& physics)
{
    g_ClothPhysics = &physics;
    engine::SetSceneClothHooks(&kSceneClothHooks);
}

namespace engine
{
// Comparing with the current SDK means a registration made for a different instance does not
// count.
bool ClothRegistered() { return g_ClothPhysics != nullptr && g_ClothPhysics == TheSdk(); }
void ForgetClothRegistration() { g_ClothPhysics = nullptr; }

void ClothFabric::release()
{
    // The count must be zero before deletion, since cloths still refer to the fabric; a refused
    // release leaves it intact.
    if (m_References != 0)
    {
        PX_INVALID_OPERATION("PxClothFabric::release: cloths still use the fabric");
        return;
    }
    Delete(this);
}

PxClothFabricPhaseType::Enum ClothFabric::getPhaseType(PxU32 phase) const
{
    return phase < m_Phases.size() ? m_Phases[phase].type : PxClothFabricPhaseType::eINVALID;
}

PxU32 ClothFabric::getNbConstraints(PxU32 phase) const
{
    return phase < m_Phases.size() ? static_cast<PxU32>(m_Phases[phase].constraints.size()) : 0;
}

// The pointer leads into the phase's own storage and is good only while the fabric lives. Its
// length comes from getNbConstraints, which gives 0 for the same out-of-range phases that give
// null here.
const PxClothFabricConstraint* ClothFabric::getConstraints(PxU32 phase) const
{
    return phase < m_Phases.size() ? m_Phases[phase].constraints.data() : nullptr;
}
} // namespace engine

namespace
{
// A mesh edge with the corners opposite it: an edge seen from two faces gives a bending pair.
struct EdgeInfo
{
    PxU32 a, b;
    // Both slots start with the first face's corner; the second is overwritten when another face
    // shares the edge.
    PxU32 opposite[2];
    // Counts every face on the edge and may pass 2, although only two corners are kept.
    PxU32 faces = 0;
};

// The description's indices, read into the lists; false (reported) for a point or weight that
// is not finite or an index past the points.
bool ReadFabricInput(const PxClothMeshDesc& desc, engine::Vector<PxU32>& triangles, engine::Vector<PxU32>& quads)
{
    const PxU32 n = desc.points.count;
    for (PxU32 i = 0; i < n; ++i)
    {
        // Negative weights are refused here as well as non-finite ones.
        if (!PointAt(desc, i).isFinite() || !std::isfinite(WeightAt(desc, i)) || WeightAt(desc, i) < 0)
        {
            PX_INVALID_PARAMETER("PxClothFabricCreate: a point or weight is not finite");
            return false;
        }
    }
    ReadIndices(desc.triangles, 3, triangles);
    ReadIndices(desc.quads, 4, quads);
    for (PxU32 index : triangles)
    {
        if (index >= n)
        {
            PX_INVALID_PARAMETER("PxClothFabricCreate: a triangle index is past the points");
            return false;
        }
    }
    for (PxU32 index : quads)
    {
        if (index >= n)
        {
            PX_INVALID_PARAMETER("PxClothFabricCreate: a quad index is past the points");
            return false;
        }
    }
    return true;
}

// The edges of the triangles and quads, and the quads' diagonals as shearing constraints.
void CollectEdges(const PxClothMeshDesc& desc, const engine::Vector<PxU32>& triangles, const engine::Vector<PxU32>& quads,
                  engine::Vector<EdgeInfo>& edges, engine::Vector<PxClothFabricConstraint>& shearing)
{
    // Maps an edge key to a position in edges. Positions stay correct when the vector grows, where
    // pointers would not.
    engine::HashMap<PxU64, PxU32> edgeIndex;
    auto addEdge = [&](PxU32 a, PxU32 b, PxU32 opposite) {
        // A face that repeats an index has a side of no extent, which is dropped.
        if (a == b)
            return;
        // For a known edge emplace leaves the map alone and returns the existing entry, so
        // it->second is the right position either way.
        auto [it, added] = edgeIndex.emplace(EdgeKey(a, b), static_cast<PxU32>(edges.size()));
        if (added)
            edges.push_back({std::min(a, b), std::max(a, b), {opposite, opposite}, 0});
        EdgeInfo& edge = edges[it->second];
        if (edge.faces < 2)
            edge.opposite[edge.faces] = opposite;
        ++edge.faces;
    };
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const PxU32 a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        addEdge(a, b, c);
        addEdge(b, c, a);
        addEdge(c, a, b);
    }
    for (size_t q = 0; q + 3 < quads.size(); q += 4)
    {
        const PxU32 a = quads[q], b = quads[q + 1], c = quads[q + 2], d = quads[q + 3];
        // A quad side has no single opposite corner, so it passes the largest PxU32. That value
        // fails the c < n and e < n tests in BuildPhases, which keeps quad sides from producing
        // bending pairs.
        addEdge(a, b, std::numeric_limits<PxU32>::max());
        addEdge(b, c, std::numeric_limits<PxU32>::max());
        addEdge(c, d, std::numeric_limits<PxU32>::max());
        addEdge(d, a, std::numeric_limits<PxU32>::max());
        // The diagonals' rest lengths come from the points as given: a unit square yields two
        // constraints of about 1.414.
        shearing.push_back({a, c, (PointAt(desc, a) - PointAt(desc, c)).magnitude()});
        shearing.push_back({b, d, (PointAt(desc, b) - PointAt(desc, d)).magnitude()});
    }
}

// The phases, in solving order: the edges split by their slope against gravity into vertical
// and horizontal ones, the bending pairs, the shearing diagonals; empty phases are left out.
void BuildPhases(const PxClothMeshDesc& desc, const PxVec3& gravityDir, const engine::Vector<EdgeInfo>& edges,
                 engine::Vector<PxClothFabricConstraint>&& shearing, engine::ClothFabric& fabric)
{
    const PxU32 n = desc.points.count;
    const PxVec3 down = gravityDir.getNormalized();
    engine::ClothFabric::Phase vertical{PxClothFabricPhaseType::eVERTICAL, {}};
    engine::ClothFabric::Phase horizontal{PxClothFabricPhaseType::eHORIZONTAL, {}};
    engine::ClothFabric::Phase bending{PxClothFabricPhaseType::eBENDING, {}};
    engine::HashMap<PxU64, bool> bendSeen;
    for (const EdgeInfo& edge : edges)
    {
        const PxVec3 d = PointAt(desc, edge.b) - PointAt(desc, edge.a);
        const PxReal length = d.magnitude();
        // The absolute value makes the edge's direction irrelevant, and the length test avoids
        // dividing by zero, sending coincident points to horizontal. The limit 0.7071 is the
        // cosine of 45 degrees: with down (0, -1, 0), d = (1, 2, 0) gives 2 / 2.236 = 0.894 and is
        // vertical.
        const PxReal cosine = length > 0 ? std::fabs(d.dot(down)) / length : 0.0f;
        (cosine >= 0.7071f ? vertical : horizontal).constraints.push_back({edge.a, edge.b, length});
        const PxU32 c = edge.opposite[0], e = edge.opposite[1];
        // Triangles (0, 1, 2) and (2, 1, 3) share edge 1-2, whose opposite corners 0 and 3 become
        // a bending pair. Edges with one face, or more than two, give none. The emplace must stay
        // last, so that only usable pairs are recorded; it also stops two edges with the same
        // corners from adding the pair twice.
        if (edge.faces == 2 && c != e && c < n && e < n && bendSeen.emplace(EdgeKey(c, e), true).second)
            bending.constraints.push_back({std::min(c, e), std::max(c, e), (PointAt(desc, c) - PointAt(desc, e)).magnitude()});
    }
    for (engine::ClothFabric::Phase* phase : {&vertical, &horizontal, &bending})
    {
        if (!phase->constraints.empty())
            fabric.m_Phases.push_back(std::move(*phase));
    }
    if (!shearing.empty())
        fabric.m_Phases.push_back({PxClothFabricPhaseType::eSHEARING, std::move(shearing)});
}

// Each particle's nearest fixed particle along the edges (multi-source Dijkstra).
void GeodesicTethers(const PxClothMeshDesc& desc, const engine::Vector<EdgeInfo>& edges, const engine::Vector<PxU32>& fixedParticles,
                     engine::ClothFabric& fabric)
{
    using namespace engine;
    const PxU32 n = desc.points.count;
    // Neighbours are packed into one array, with particle i owning the range adjacencyStart[i] to
    // adjacencyStart[i + 1]. Counts are stored one slot late so that the running sum turns them
    // into starts: the chain 0-1-2 counts 0, 1, 2, 1 and sums to 0, 1, 3, 4.
    Vector<PxU32> adjacencyStart(n + 1, 0), adjacency;
    for (const EdgeInfo& edge : edges)
    {
        ++adjacencyStart[edge.a + 1];
        ++adjacencyStart[edge.b + 1];
    }
    for (PxU32 i = 0; i < n; ++i)
        adjacencyStart[i + 1] += adjacencyStart[i];
    adjacency.resize(adjacencyStart[n]);
    // A separate write cursor per particle, because adjacencyStart itself is still needed for the
    // search.
    Vector<PxU32> fill(adjacencyStart.begin(), adjacencyStart.end() - 1);
    for (const EdgeInfo& edge : edges)
    {
        adjacency[fill[edge.a]++] = edge.b;
        adjacency[fill[edge.b]++] = edge.a;
    }
    Vector<double> distance(n, std::numeric_limits<double>::infinity());
    using Entry = std::pair<double, PxU32>;
    // std::greater puts the shortest distance on top; equal distances come out by lower index.
    std::priority_queue<Entry, Vector<Entry>, std::greater<Entry>> open;
    for (PxU32 f : fixedParticles)
    {
        distance[f] = 0;
        open.push({0.0, f});
    }
    while (!open.empty())
    {
        const auto [d, i] = open.top();
        open.pop();
        // Entries are not updated in place, so a particle may be queued several times; those
        // beaten by a shorter path are skipped here.
        if (d > distance[i])
            continue;
        for (PxU32 k = adjacencyStart[i]; k < adjacencyStart[i + 1]; ++k)
        {
            const PxU32 j = adjacency[k];
            const double nd = d + (PointAt(desc, i) - PointAt(desc, j)).magnitude();
            if (nd < distance[j])
            {
                distance[j] = nd;
                // The anchor is handed on from neighbour to neighbour. This works because
                // BuildTethers first makes every particle its own anchor, which is already right
                // for the fixed ones.
                fabric.m_TetherAnchors[j] = fabric.m_TetherAnchors[i];
                open.push({nd, j});
            }
        }
    }
    for (PxU32 i = 0; i < n; ++i)
    {
        // Particles still at infinity keep the self anchor and zero length set by BuildTethers.
        if (std::isfinite(distance[i]))
            fabric.m_TetherLengths[i] = static_cast<PxReal>(distance[i]);
    }
}

// Each particle's nearest fixed particle in a straight line.
void StraightTethers(const PxClothMeshDesc& desc, const engine::Vector<PxU32>& fixedParticles, engine::ClothFabric& fabric)
{
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        PxReal best = std::numeric_limits<PxReal>::infinity();
        for (PxU32 f : fixedParticles)
        {
            const PxReal d = (PointAt(desc, i) - PointAt(desc, f)).magnitude();
            // The strict comparison lets the first listed fixed particle win a tie. A fixed
            // particle finds itself at distance 0.
            if (d < best)
            {
                best = d;
                fabric.m_TetherAnchors[i] = f;
            }
        }
        fabric.m_TetherLengths[i] = best;
    }
}

// Tethers: each particle to its nearest fixed particle, along the edges or in a straight line.
// Particles no fixed one reaches get no tether (anchor = itself, length 0).
void BuildTethers(const PxClothMeshDesc& desc, const engine::Vector<EdgeInfo>& edges, bool useGeodesicTether, engine::ClothFabric& fabric)
{
    const PxU32 n = desc.points.count;
    engine::Vector<PxU32> fixedParticles;
    for (PxU32 i = 0; i < n; ++i)
    {
        // Exactly zero marks a particle as fixed; any small positive weight is still free.
        if (WeightAt(desc, i) == 0.0f)
            fixedParticles.push_back(i);
    }
    if (fixedParticles.empty())
        return;
    fabric.m_TetherAnchors.resize(n);
    fabric.m_TetherLengths.assign(n, 0.0f);
    for (PxU32 i = 0; i < n; ++i)
        fabric.m_TetherAnchors[i] = i;
    // The two measures differ around corners: with edges (0,0)-(1,0)-(1,1) and the first point
    // fixed, the last gets length 2 along the edges but about 1.414 straight.
    if (useGeodesicTether)
        GeodesicTethers(desc, edges, fixedParticles, fabric);
    else
        StraightTethers(desc, fixedParticles, fabric);
}
} // namespace

PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravityDir, bool useGeodesicTether)
{
    using namespace engine;
    if (!ClothRegistered())
    {
        PX_INVALID_OPERATION("PxClothFabricCreate: cloth is not registered");
        return nullptr;
    }
    // Must precede ReadFabricInput, which reads through the pointers and strides checked here.
    if (!desc.isValid())
    {
        PX_INVALID_PARAMETER("PxClothFabricCreate: invalid mesh description");
        return nullptr;
    }
    Vector<PxU32> triangles, quads;
    if (!ReadFabricInput(desc, triangles, quads))
        return nullptr;

    // Allocated only after all the checks, so no refusal has a fabric to free. The caller gives
    // the result back through release().
    ClothFabric* fabric = New<ClothFabric>();
    fabric->m_ParticleCount = desc.points.count;
    fabric->m_Triangles = triangles;
    Vector<EdgeInfo> edges;
    Vector<PxClothFabricConstraint> shearing;
    CollectEdges(desc, triangles, quads, edges, shearing);
    BuildPhases(desc, gravityDir, edges, std::move(shearing), *fabric);
    BuildTethers(desc, edges, useGeodesicTether, *fabric);
    return fabric;
}

} // namespace physx
