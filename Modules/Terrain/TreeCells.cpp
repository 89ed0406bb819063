/*
 * Groups the mesh-kind trees of a terrain into a binary tree of cells and keeps the billboard
 * triangle order of a cell's batch mesh. BuildTreeCells lists the usable instances and hands them
 * to a root whose Split recursively passes them down to leaves; only leaves keep lists, as indices
 * into the database's instance array. InsertInstance walks the same split planes for a newly
 * appended tree, so it must see that tree as the last instance. TreeViewZone picks one of nine
 * camera zones, and SortBillboards turns that zone into an index order through kZoneDirections.
 * Deleting the root frees its children and their batch meshes.
 */
#include "Modules/Terrain/TreeCells.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/Terrain/TreeDatabase.h"

namespace morix
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// An inverted box is the neutral start for GrowBounds: the first box added replaces every corner,
// since any finite value is below +infinity and above -infinity.
void InvertBounds(TreeCell& cell)
{
    cell.boundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    cell.boundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

void GrowBounds(TreeCell& cell, const AABB& box)
{
    const Vector3f lo = box.GetMin(), hi = box.GetMax();
    cell.boundsMin = Vector3f(std::min(cell.boundsMin.x, lo.x), std::min(cell.boundsMin.y, lo.y), std::min(cell.boundsMin.z, lo.z));
    cell.boundsMax = Vector3f(std::max(cell.boundsMax.x, hi.x), std::max(cell.boundsMax.y, hi.y), std::max(cell.boundsMax.z, hi.z));
}

// A listed instance whose prototype index went bad since the build is skipped, not read.
const TreePrototypeData* PrototypeOf(const TreeDatabase& database, const TreeInstance& instance)
{
    const dynamic_array<TreePrototypeData>& prototypes = database.GetPrototypeData();
    return instance.index >= 0 && static_cast<size_t>(instance.index) < prototypes.size() ? &prototypes[static_cast<size_t>(instance.index)]
                                                                                          : nullptr;
}

// Measures the box over whole trees, not just their positions, so it may reach past the split
// plane and overlap the sibling's box.
void ComputeCellBounds(TreeCell& cell, const Vector3f& terrainPosition, const Vector3f& terrainSize)
{
    InvertBounds(cell);
    const dynamic_array<TreeInstance>& instances = cell.database->GetInstances();
    for (uint64_t i : cell.instances)
    {
        if (i >= instances.size())
            continue;
        const TreeInstance& instance = instances[static_cast<size_t>(i)];
        if (const TreePrototypeData* prototype = PrototypeOf(*cell.database, instance))
            GrowBounds(cell, TreePlacedBounds(*prototype, instance, TreeWorldPosition(instance, terrainPosition, terrainSize)));
    }
    // With nothing measured the box is still inverted (+infinity > -infinity), so it collapses to
    // a point at the terrain position and no infinities reach later box arithmetic.
    if (cell.boundsMin.x > cell.boundsMax.x)
        cell.boundsMin = cell.boundsMax = terrainPosition;
}

// The sort record of one tree: key is its depth along the zone direction, slot its place in the
// cell's list, which also picks its four vertices in the batch mesh.
struct BillboardKey
{
    float key;
    uint32_t slot;
};

// Indexed by TreeViewZone's result; each entry points from the box towards the camera's zone. Zone
// 2, for example, is beyond +x and +z and gives (1, 0, 1). Entry 4 is zero because inside the box
// there is no single direction to sort along.
const Vector3f kZoneDirections[9] = {Vector3f(-1.0f, 0.0f, 1.0f),  Vector3f(0.0f, 0.0f, 1.0f),  Vector3f(1.0f, 0.0f, 1.0f),
                                     Vector3f(-1.0f, 0.0f, 0.0f),  Vector3f(0.0f, 0.0f, 0.0f),  Vector3f(1.0f, 0.0f, 0.0f),
                                     Vector3f(-1.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, -1.0f), Vector3f(1.0f, 0.0f, -1.0f)};
} // namespace

Vector3f TreeWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition, const Vector3f& terrainSize)
{
    return Vector3f(instance.position.x * terrainSize.x + terrainPosition.x, instance.position.y * terrainSize.y + terrainPosition.y,
                    instance.position.z * terrainSize.z + terrainPosition.z);
}

// Leaves out the prefab scale, because localBounds already contains it, and the instance's
// rotation, because GetInstanceMatrix does not rotate mesh-kind trees.
AABB TreePlacedBounds(const TreePrototypeData& prototype, const TreeInstance& instance, const Vector3f& worldPosition)
{
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    return AABB(Scale(prototype.localBounds.GetCenter(), scale) + worldPosition, Scale(prototype.localBounds.GetExtent(), scale));
}

TreeCell::TreeCell(const TreeDatabase& owner) : database(&owner), instances(kMemTerrain) { InvertBounds(*this); }

// The cell owns its batch mesh and both children, so deleting a cell frees the whole subtree. The
// database is only referenced and must outlive the cells.
TreeCell::~TreeCell()
{
    if (batchMesh != nullptr)
        Object::Delete(batchMesh);
    delete front;
    delete back;
}

void TreeCell::Split(const Vector3f& terrainPosition, const Vector3f& terrainSize, int32_t leafLimit)
{
    ComputeCellBounds(*this, terrainPosition, terrainSize);
    if (instances.size() <= static_cast<size_t>(std::max(leafLimit, 0)))
        return;
    const dynamic_array<TreeInstance>& all = database->GetInstances();
    Vector3f lo(kInfinity, kInfinity, kInfinity), hi(-kInfinity, -kInfinity, -kInfinity);
    for (uint64_t i : instances)
    {
        const Vector3f p = TreeWorldPosition(all[static_cast<size_t>(i)], terrainPosition, terrainSize);
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // Half sizes of the box of positions. When both are about zero the trees share one spot in x
    // and z, no plane could part them, and the cell stays a leaf above the limit.
    const float hx = 0.5f * (hi.x - lo.x), hz = 0.5f * (hi.z - lo.z);
    if (std::fabs(hx) <= 1e-6f && std::fabs(hz) <= 1e-6f)
        return;
    // The plane goes through the middle of the longer side. Positions spanning x 0 to 100 and z 0
    // to 40 give hx 50 and hz 20, so the normal is +x and splitDistance is -50; a tree at x 70
    // scores 20 and goes to the front, one at exactly 50 scores 0 and goes to the back. Equal
    // sides split along z.
    splitNormal = hx > hz ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    const Vector3f centre = 0.5f * (lo + hi);
    splitDistance = -Dot(splitNormal, centre);
    dynamic_array<uint64_t> frontList(kMemTerrain), backList(kMemTerrain);
    for (uint64_t i : instances)
    {
        const Vector3f p = TreeWorldPosition(all[static_cast<size_t>(i)], terrainPosition, terrainSize);
        (Dot(splitNormal, p) + splitDistance > 0.0f ? frontList : backList).push_back(i);
    }
    // Rounding can put every tree on one side. The cell's own list is still untouched here, so it
    // simply remains a leaf, and since both children otherwise get fewer trees than the parent,
    // the recursion ends.
    if (frontList.empty() || backList.empty())
        return;
    instances.clear();
    instances.shrink_to_fit();
    front = new TreeCell(*database);
    back = new TreeCell(*database);
    front->instances.swap(frontList);
    back->instances.swap(backList);
    front->Split(terrainPosition, terrainSize, leafLimit);
    back->Split(terrainPosition, terrainSize, leafLimit);
}

bool TreeCell::InsertInstance(const Vector3f& terrainPosition, const Vector3f& terrainSize, int32_t leafLimit)
{
    const dynamic_array<TreeInstance>& all = database->GetInstances();
    if (all.empty())
        return false;
    const uint64_t n = all.size() - 1;
    const TreeInstance& instance = all[static_cast<size_t>(n)];
    const TreePrototypeData* prototype = PrototypeOf(*database, instance);
    if (prototype == nullptr)
        return false;
    const Vector3f position = TreeWorldPosition(instance, terrainPosition, terrainSize);
    const AABB placed = TreePlacedBounds(*prototype, instance, position);
    TreeCell* cell = this;
    for (;;)
    {
        // Every cell on the way down must enclose the new tree, or culling a parent would hide it.
        // The side test below must match the one in Split, with zero going to the back.
        GrowBounds(*cell, placed);
        if (cell->IsLeaf())
            break;
        cell = Dot(cell->splitNormal, position) + cell->splitDistance > 0.0f ? cell->front : cell->back;
    }
    // -1 equals none of the zones 0 to 8, so the stored triangle order no longer counts as
    // current.
    cell->sortedZone = -1;
    // A batch mesh made from the old list lacks the new tree, so it is dropped along with its
    // state.
    if (cell->batchState != 0)
    {
        cell->batchState = 0;
        if (cell->batchMesh != nullptr)
            Object::Delete(cell->batchMesh);
        cell->batchMesh = nullptr;
    }
    // An empty leaf may carry the placeholder point at the terrain position, which growing would
    // have kept inside the box, so the bounds are measured afresh.
    if (cell->instances.empty())
    {
        cell->instances.push_back(n);
        ComputeCellBounds(*cell, terrainPosition, terrainSize);
        return true;
    }
    // With a limit of 500 a leaf accepts trees until it holds 1000; the next one is refused. The
    // boxes have already grown and the batch mesh is gone by then, which the rebuild by the caller
    // makes irrelevant.
    if (cell->instances.size() >= 2 * static_cast<size_t>(std::max(leafLimit, 0)))
        return false;
    cell->instances.push_back(n);
    return true;
}

// Expects the batch mesh to hold four vertices per listed tree, in list order. Only the indices
// are rewritten, the vertices stay in place.
void TreeCell::SortBillboards(int32_t zone)
{
    if (batchMesh == nullptr)
        return;
    const size_t n = instances.size();
    dynamic_array<BillboardKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(n);
    const dynamic_array<TreeInstance>& all = database->GetInstances();
    // Zone 4 and values outside 0 to 8 skip the sort altogether: std::sort is not stable, so
    // sorting equal keys could disturb the list order.
    const bool sorted = zone >= 0 && zone < 9 && zone != 4;
    for (size_t i = 0; i < n; ++i)
    {
        const uint64_t index = instances[i];
        keys[i].slot = static_cast<uint32_t>(i);
        keys[i].key = sorted && index < all.size() ? Dot(all[static_cast<size_t>(index)].position, kZoneDirections[zone]) : 0.0f;
    }
    // Ascending keys put the trees farthest from the camera first, as the direction points towards
    // it.
    if (sorted)
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    // Past 16384 trees the corners no longer fit 16-bit indices.
    const bool wide = 4 * n > 65536;
    dynamic_array<uint32_t> wideIndices(kMemTempAlloc);
    dynamic_array<uint16_t> narrowIndices(kMemTempAlloc);
    if (wide)
        wideIndices.resize_uninitialized(6 * n);
    else
        narrowIndices.resize_uninitialized(6 * n);
    for (size_t k = 0; k < n; ++k)
    {
        const uint32_t c = 4 * keys[k].slot;
        // Two triangles sharing the edge c+1, c+2 with the same winding. Slot 3 gives c = 12 and
        // the indices 12, 13, 14, 14, 13, 15.
        const uint32_t corners[6] = {c, c + 1, c + 2, c + 2, c + 1, c + 3};
        for (int j = 0; j < 6; ++j)
        {
            if (wide)
                wideIndices[6 * k + static_cast<size_t>(j)] = corners[j];
            else
                narrowIndices[6 * k + static_cast<size_t>(j)] = static_cast<uint16_t>(corners[j]);
        }
    }
    SetBillboardIndices(*batchMesh, wide ? static_cast<const void*>(wideIndices.data()) : narrowIndices.data(),
                        static_cast<uint32_t>(6 * n), wide);
}

void SetBillboardIndices(Mesh& mesh, const void* indices, uint32_t count, bool wide)
{
    mesh.SetIndexFormat(wide ? kMeshIndexFormat32 : kMeshIndexFormat16);
    if (mesh.GetSubMeshCount() != 1)
        mesh.SetSubMeshCount(1, false);
    // The source flag must agree with the width of the data behind the untyped pointer. The range
    // check is turned off, so callers must pass only indices of existing vertices.
    const MeshSetIndicesFlags flags =
        (wide ? kMeshIndicesNone : kMeshIndicesSource16Bit) | kMeshIndicesWholeMesh | kMeshIndicesKeepBounds | kMeshIndicesNoRangeCheck;
    // A count of zero passes null and asks only for a resize, which empties the sub-mesh without
    // reading any source data.
    mesh.SetSubMeshIndices(count != 0 ? indices : nullptr, count, 0, kMeshTopologyTriangles,
                           flags | (count == 0 ? kMeshIndicesResizeOnly : kMeshIndicesNone), 0);
}

TreeCell* BuildTreeCells(const TreeDatabase& database, const Vector3f& terrainPosition, const Vector3f& terrainSize, int32_t leafLimit)
{
    dynamic_array<uint64_t> list(kMemTerrain);
    const dynamic_array<TreeInstance>& instances = database.GetInstances();
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const TreePrototypeData* prototype = PrototypeOf(database, instances[i]);
        // Other kinds and bad prototype indices never enter the cells. The list holds positions in
        // the database's array, so removing or reordering instances there makes the cells stale.
        if (prototype != nullptr && prototype->kind == kTreePrototypeMesh)
            list.push_back(i);
    }
    if (list.empty())
        return nullptr;
    auto* root = new TreeCell(database);
    root->instances.swap(list);
    root->Split(terrainPosition, terrainSize, leafLimit);
    return root;
}

void DestroyTreeCells(TreeCell* root) { delete root; }

// A point exactly on the maximum side counts as inside, one exactly on the minimum side as
// outside. For a box from 0 to 10 on both axes, the point x = 12, z = 5 gives 2 + 3 = 5.
int32_t TreeViewZone(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax)
{
    const int32_t x = point.x > boxMax.x ? 2 : point.x > boxMin.x ? 1 : 0;
    const int32_t z = point.z > boxMax.z ? 0 : point.z > boxMin.z ? 3 : 6;
    return x + z;
}

// On each axis at most one of the two differences is positive, and zero wins between the sides.
// For a box from 0 to 10, the point x = 12, z = -3 gives 2 and 3, so 13.
float BoxDistanceSqXZ(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax)
{
    const float dx = std::max({boxMin.x - point.x, 0.0f, point.x - boxMax.x});
    const float dz = std::max({boxMin.z - point.z, 0.0f, point.z - boxMax.z});
    return dx * dx + dz * dz;
}
} // namespace morix
