// The navigation manager's data instances: loading a NavMeshData's tiles, height data and
// generated links into the mesh as one surface, removing them again, refreshing them after a
// run-time build, the carving scheduler's tile swaps, owners and the scenes' registrations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshCarving.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
bool IsEmptyBlob(const NavMeshTileData& tile) { return tile.m_MeshData.data() == nullptr || tile.m_MeshData.empty(); }

// AddTile takes a pointer to non-const bytes. The cast is used for baked blobs, which are added
// without the flag that would let the mesh free them.
uint8_t* BlobOf(const NavMeshTileData& tile) { return const_cast<uint8_t*>(tile.m_MeshData.data()); }

// Refuses a NaN or infinite value in any of the seven numbers, and the quaternion (0, 0, 0, 0),
// which describes no rotation.
bool IsFinitePlacement(const Vector3f& position, const Quaternionf& rotation)
{
    const float values[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    return rotation.x != 0.0f || rotation.y != 0.0f || rotation.z != 0.0f || rotation.w != 0.0f;
}

// The first instance whose ID is not below the one asked for, which is also where a new one must
// go. With IDs 2, 5 and 9, asking for 5 finds 5 and asking for 6 gives the place of 9. It needs
// the list sorted by ID; a template serves both the const and the non-const list.
template<class Instances>
auto LowerBound(Instances& instances, int32_t surfaceID)
{
    return std::lower_bound(instances.begin(), instances.end(), surfaceID,
                            [](const NavMeshDataInstance& instance, int32_t id) { return instance.surfaceID < id; });
}
} // namespace

// The pointer goes into the array itself, so it holds only until an instance is inserted or
// erased.
NavMeshDataInstance* NavigationManager::FindInstance(int32_t surfaceID)
{
    auto found = LowerBound(m_DataInstances, surfaceID);
    return found != m_DataInstances.end() && found->surfaceID == surfaceID ? &*found : nullptr;
}

const NavMeshDataInstance* NavigationManager::FindDataInstance(int32_t surfaceID) const
{
    auto found = LowerBound(m_DataInstances, surfaceID);
    return found != m_DataInstances.end() && found->surfaceID == surfaceID ? &*found : nullptr;
}

// Waits for running jobs and takes their tiles in. Methods that change the instances or their
// tiles call it first, because the jobs read both from worker threads.
void NavigationManager::ApplyCarving()
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarving();
}

// Ends with no batch pending. The order matters: a batch under way is finished first, the
// obstacles are brought up to date, and the surface is listed before UpdateCarving, which reads
// and then clears that list. Dirty areas of other surfaces are planned in the same pass.
void NavigationManager::CarveSurface(int32_t surfaceID)
{
    if (m_Carving == nullptr)
        return;
    // The obstacles cut the surface before the caller goes on: plan with the current obstacles,
    // run the jobs and take their tiles in at once.
    m_Carving->ApplyCarving();
    if (!m_Obstacles.empty())
        UpdateObstacles();
    m_Carving->RecarveSurface(surfaceID);
    m_Carving->UpdateCarving();
    m_Carving->ScheduleCarving();
    m_Carving->ApplyCarving();
}

int32_t NavigationManager::AddNavMeshData(NavMeshData* data)
{
    if (data == nullptr)
        return 0;
    return AddNavMeshDataTransformed(data, data->GetPosition(), data->GetRotation());
}

// Returns the new surface's ID, or 0 when the placement is refused, no mesh could be made or the
// load failed. The change is announced after CarveSurface, when the obstacles' holes are already
// in the tiles.
int32_t NavigationManager::AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation)
{
    if (data == nullptr || !IsFinitePlacement(position, rotation))
        return 0;
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    if (m_NavMesh == nullptr)
        return 0;
    // Carving jobs binary-search the instance list: none may run while a record goes in.
    ApplyCarving();
    const int32_t surfaceID = LoadNavMeshData(*data, position, rotation);
    if (surfaceID == 0)
    {
        // The mesh may have been created just above for this load alone, so a failure gives it the
        // chance to go again.
        CleanupNavMeshIfUnused();
        return 0;
    }
    CarveSurface(surfaceID);
    NotifyNavMeshChanged();
    return surfaceID;
}

// All or nothing for the tiles: the first one the mesh refuses undoes the earlier ones and the
// surface. The instance record is written last, so a failed load leaves none behind. Needs a mesh,
// and no carving job may be running.
int32_t NavigationManager::LoadNavMeshData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation)
{
    const NavMeshBuildSettings& settings = data.GetNavMeshBuildSettings();
    // The latest load decides the defaults for all queries. An agent of radius 0.5, height 2 and
    // climb 0.4 gives (0.5, 2, 0.5) for queries and (0.5, 0.4, 0.5) for links.
    m_DefaultQueryExtents = Vector3f(settings.agentRadius, settings.agentHeight, settings.agentRadius);
    m_DefaultLinkExtents = Vector3f(settings.agentRadius, settings.agentClimb, settings.agentRadius);

    const dynamic_array<NavMeshTileData>& tiles = data.GetNavMeshTiles();
    const int32_t surfaceID = m_NavMesh->AddSurface(int(tiles.size()), settings, position, rotation);
    if (surfaceID == 0)
        return 0;
    dynamic_array<PolygonRef> tileRefs(kMemAI);
    // One reference per tile of the data, at the same index; 0 means the mesh holds no tile for
    // it. An empty blob keeps its slot, so later tiles do not shift.
    tileRefs.resize_initialized(tiles.size(), 0);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        if (IsEmptyBlob(tiles[i]))
            continue;
        // Added without ownership: the mesh reads the asset's bytes in place.
        const NavMeshStatus status =
            m_NavMesh->AddTile(BlobOf(tiles[i]), int(tiles[i].m_MeshData.size()), kNavMeshTileNoFlags, surfaceID, &tileRefs[i]);
        if (!NavMeshStatusFailed(status))
            continue;
        tileRefs[i] = 0;
        // The status is a set of bits, so each cause is tested with a mask. A wrong format is
        // checked first and reported as such even if other bits are set.
        if ((status & (kNavMeshBadMagic | kNavMeshBadVersion)) != 0)
            MORIX_LOG_ERROR("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
        else if ((status & kNavMeshNoMemory) != 0)
            MORIX_LOG_ERROR("Loading NavMesh failed - out of memory.");
        else
            MORIX_LOG_ERROR("Loading NavMesh tile #%d failed. Error code: %x", int(i), status);
        // The earlier tiles and the surface would stay walkable with no instance to remove them.
        for (size_t k = 0; k < i; ++k)
            if (tileRefs[k] != 0)
                m_NavMesh->RemoveTile(tileRefs[k], surfaceID, nullptr, nullptr);
        m_NavMesh->RemoveSurface(surfaceID);
        return 0;
    }

    // Comes after the last tile is in, so the failure path above has no height data to take back.
    if (m_HeightQuery != nullptr)
        m_HeightQuery->AddSurface(surfaceID, data.GetHeightMeshes(), data.GetHeightmaps(), settings.cellSize, settings.agentClimb,
                                  data.GetName());

    dynamic_array<PolygonRef> linkRefs(kMemAI);
    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        OffMeshLinkParams params;
        params.start = link.m_Start;
        params.end = link.m_End;
        params.up = Vector3f(0.0f, 1.0f, 0.0f);
        params.width = 0.0f;
        params.costOverride = -1.0f;
        params.bidirectional = link.m_LinkDirection;
        // One bit per area: area 3 gives 8. The mask keeps the shift below 32, beyond which it
        // would be undefined.
        params.flags = 1u << (link.m_Area & 31u);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        // The links start without an owner, like the instance below; SetDataOwner writes the owner
        // into both.
        params.userId = 0;
        params.agentTypeID = data.GetAgentTypeID();
        // A link the mesh refuses is left out without a word.
        if (const PolygonRef ref = m_NavMesh->AddOffMeshLink(params, settings.agentRadius, settings.agentClimb); ref != 0)
            linkRefs.push_back(ref);
    }

    auto place = LowerBound(m_DataInstances, surfaceID);
    // An instance that already has this ID is overwritten rather than doubled; otherwise the
    // insert at this place keeps the list sorted for the binary searches.
    if (place == m_DataInstances.end() || place->surfaceID != surfaceID)
        place = m_DataInstances.insert(place, NavMeshDataInstance{});
    place->surfaceID = surfaceID;
    // A plain pointer, not ownership. The mesh also reads this object's tile bytes in place, so
    // the data has to stay alive and its blobs unmoved while the tiles are in;
    // RemoveDataInstancesOf takes out every instance of one data object.
    place->data = &data;
    place->tileRefs = std::move(tileRefs);
    place->linkRefs = std::move(linkRefs);
    place->owner = 0;
    return surfaceID;
}

// Undoes a load. Pending cuts are applied first, so the references read below name the tiles now
// in the mesh. An unknown ID, 0 included, changes no instance.
void NavigationManager::RemoveNavMeshData(int32_t surfaceID)
{
    ApplyCarving();
    NavMeshDataInstance* instance = FindInstance(surfaceID);
    if (instance == nullptr)
        return;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->RemoveSurface(surfaceID);
    if (m_NavMesh != nullptr)
    {
        // Tiles and links go while the instance still exists, as it holds the only list of their
        // references.
        for (const PolygonRef ref : instance->tileRefs)
            if (ref != 0)
                m_NavMesh->RemoveTile(ref, surfaceID, nullptr, nullptr);
        for (const PolygonRef ref : instance->linkRefs)
            m_NavMesh->RemoveOffMeshLink(ref);
    }
    // Read before the erase, after which the instance pointer no longer names this record.
    const NavMeshData* data = instance->data;
    m_DataInstances.erase(m_DataInstances.begin() + (instance - m_DataInstances.begin()));
    if (m_NavMesh != nullptr)
        m_NavMesh->RemoveSurface(surfaceID);
    // Called after the erase, so that this instance no longer counts as a user of the mesh.
    CleanupNavMeshIfUnused();
    // A build of the data would add its tiles back into an instance that is gone.
    const NavigationComponentCalls* calls = GetNavigationComponentCalls();
    if (calls != nullptr && calls->ForgetBuildData != nullptr)
        calls->ForgetBuildData(data);
}

// Returns false for an unknown surface. The owner is kept in the instance and copied into each
// generated link as its user ID; a negative value wraps in the cast, so -1 becomes 0xFFFFFFFF.
bool NavigationManager::SetDataOwner(int32_t surfaceID, int32_t owner)
{
    NavMeshDataInstance* instance = FindInstance(surfaceID);
    if (instance == nullptr)
        return false;
    instance->owner = owner;
    if (m_NavMesh != nullptr)
        for (const PolygonRef ref : instance->linkRefs)
            m_NavMesh->SetOffMeshLinkUserId(ref, uint32_t(owner));
    return true;
}

// 0 stands for an unknown surface as well as for one without an owner.
int32_t NavigationManager::GetDataOwner(int32_t surfaceID) const
{
    const NavMeshDataInstance* instance = FindDataInstance(surfaceID);
    return instance != nullptr ? instance->owner : 0;
}

// Appends to the list without clearing it, in ascending order of surface ID.
void NavigationManager::CollectDataInstances(const NavMeshData* data, dynamic_array<int32_t>& out) const
{
    for (const NavMeshDataInstance& instance : m_DataInstances)
        if (instance.data == data)
            out.push_back(instance.surfaceID);
}

// Removes each loaded surface of the data and its scene registrations, so that neither list points
// to it afterwards.
void NavigationManager::RemoveDataInstancesOf(const NavMeshData* data)
{
    dynamic_array<int32_t> surfaces(kMemTempAlloc);
    // The IDs are copied out first because RemoveNavMeshData erases from the list that a direct
    // loop would be walking.
    CollectDataInstances(data, surfaces);
    for (const int32_t surfaceID : surfaces)
        RemoveNavMeshData(surfaceID);
    for (size_t i = 0; i < m_SceneData.size();)
    {
        if (m_SceneData[i].data != data)
        {
            ++i;
            continue;
        }
        // The last entry fills the gap and the index stays, so the moved entry is tested too.
        // Removing A from A, B, A gives A, B and then B.
        m_SceneData[i] = m_SceneData[m_SceneData.size() - 1];
        m_SceneData.pop_back();
    }
    const NavigationComponentCalls* calls = GetNavigationComponentCalls();
    // Needed besides the call in RemoveNavMeshData: data with no loaded instance never got there,
    // yet a build of it may be under way.
    if (calls != nullptr && calls->ForgetBuildData != nullptr)
        calls->ForgetBuildData(data);
}

// Takes the listed tiles out and leaves their slots at 0, the state in which UpdateDataTiles adds
// a new blob. Indices outside the instance's slots are skipped.
void NavigationManager::RemoveTiles(int32_t surfaceID, const dynamic_array<int32_t>& tileIndices)
{
    // A build may complete from a script while carving jobs read these tiles.
    ApplyCarving();
    NavMeshDataInstance* instance = FindInstance(surfaceID);
    if (instance == nullptr || m_NavMesh == nullptr)
        return;
    for (const int32_t index : tileIndices)
    {
        if (index < 0 || size_t(index) >= instance->tileRefs.size())
            continue;
        m_NavMesh->RemoveTile(instance->tileRefs[size_t(index)], surfaceID, nullptr, nullptr);
        instance->tileRefs[size_t(index)] = 0;
    }
}

// Brings an instance in line with its data after the tile array has changed. Tiles are matched by
// the address of their blob, not by index. If old tiles a, b, c read blobs X, Y, Z and the data
// now holds X, Z, W with index 2 changed, then a stays, c moves to slot 1, b is removed and W is
// added.
void NavigationManager::UpdateDataTiles(int32_t surfaceID, const NavMeshBuildSettings& settings, const dynamic_array<int32_t>& changed)
{
    if (FindDataInstance(surfaceID) == nullptr || m_NavMesh == nullptr)
        return;
    ApplyCarving();
    // Looked up only after ApplyCarving, which may have written new references into the slots.
    NavMeshDataInstance& instance = *FindInstance(surfaceID);
    const dynamic_array<NavMeshTileData>& tiles = instance.data->GetNavMeshTiles();

    // The blob each old reference's tile reads; a used reference is crossed out.
    dynamic_array<PolygonRef> oldRefs(kMemTempAlloc);
    // The swap leaves the instance's list empty, so the resize below fills every slot with 0 and
    // no old reference stays at a wrong index.
    oldRefs.swap(instance.tileRefs);
    dynamic_array<const uint8_t*> oldBlobs(kMemTempAlloc);
    // Null stands for a reference without a tile. It matches nothing, since tiles with null data
    // are skipped in the search.
    oldBlobs.resize_initialized(oldRefs.size(), nullptr);
    for (size_t k = 0; k < oldRefs.size(); ++k)
        if (const NavMeshTile* tile = oldRefs[k] != 0 ? m_NavMesh->TileOfRef(oldRefs[k]) : nullptr; tile != nullptr)
            oldBlobs[k] = tile->data;
    instance.tileRefs.resize_initialized(tiles.size(), 0);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        if (IsEmptyBlob(tiles[i]))
            continue;
        for (size_t k = 0; k < oldRefs.size(); ++k)
            if (oldRefs[k] != 0 && oldBlobs[k] == tiles[i].m_MeshData.data())
            {
                instance.tileRefs[i] = oldRefs[k];
                // Crossing the reference out keeps it from being given to a second slot and from
                // being removed in the next loop.
                oldRefs[k] = 0;
                break;
            }
    }
    // What is left belongs to blobs the data no longer holds. These tiles go before the new ones
    // are added.
    for (const PolygonRef ref : oldRefs)
        if (ref != 0)
            m_NavMesh->RemoveTile(ref, surfaceID, nullptr, nullptr);
    for (const int32_t c : changed)
    {
        // A slot that already has a tile is passed over, so an index listed twice is added once.
        if (c < 0 || size_t(c) >= tiles.size() || IsEmptyBlob(tiles[size_t(c)]) || instance.tileRefs[size_t(c)] != 0)
            continue;
        PolygonRef ref = 0;
        const NavMeshTileData& tile = tiles[size_t(c)];
        // A refused tile leaves its slot at 0 and the others go on, unlike in LoadNavMeshData,
        // where one failure undoes the whole surface.
        if (NavMeshStatusFailed(m_NavMesh->AddTile(BlobOf(tile), int(tile.m_MeshData.size()), kNavMeshTileNoFlags, surfaceID, &ref)))
            ref = 0;
        instance.tileRefs[size_t(c)] = ref;
    }
    m_NavMesh->SetSurfaceSettings(surfaceID, settings);
    CarveSurface(surfaceID);
    NotifyNavMeshChanged();
}

// The baked tile, not the cut one. Carving jobs call this from the workers, and the pointer goes
// into the data's own array, so that array may not change until the jobs are done.
const NavMeshTileData* NavigationManager::GetTileData(int32_t surfaceID, int32_t tileIndex) const
{
    const NavMeshDataInstance* instance = FindDataInstance(surfaceID);
    if (instance == nullptr || tileIndex < 0)
        return nullptr;
    // A job planned before a build shrank the array may ask past its end.
    const dynamic_array<NavMeshTileData>& tiles = instance->data->GetNavMeshTiles();
    return size_t(tileIndex) < tiles.size() ? &tiles[size_t(tileIndex)] : nullptr;
}

const NavMeshBuildSettings* NavigationManager::GetSurfaceBuildSettings(int32_t surfaceID) const
{
    const NavMeshDataInstance* instance = FindDataInstance(surfaceID);
    return instance != nullptr ? &instance->data->GetNavMeshBuildSettings() : nullptr;
}

// Lists the baked tiles' boxes in the surface's own space, grouped by surface in ascending ID;
// UpdateCarving applies the placement. Entries already in the list stay.
void NavigationManager::CollectTileBounds(dynamic_array<TileBoundsEntry>& out) const
{
    // An upper bound, as skipped tiles are counted too; it saves growing the list step by step.
    size_t total = out.size();
    for (const NavMeshDataInstance& instance : m_DataInstances)
        total += instance.data->GetNavMeshTiles().size();
    out.reserve(total);
    for (const NavMeshDataInstance& instance : m_DataInstances)
    {
        const dynamic_array<NavMeshTileData>& tiles = instance.data->GetNavMeshTiles();
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            // Only a blob long enough for its header is read.
            if (IsEmptyBlob(tiles[i]) || tiles[i].m_MeshData.size() < sizeof(NavMeshTileHeader))
                continue;
            NavMeshTileHeader header;
            // Copied out because a byte array need not be aligned for the header type.
            std::memcpy(&header, tiles[i].m_MeshData.data(), sizeof(header));
            // The index is the tile's place in the data, not in this list: with tile 1 empty, the
            // entries for tiles 0 and 2 keep the indices 0 and 2.
            out.push_back(TileBoundsEntry{header.boundsMin, header.boundsMax, instance.surfaceID, int32_t(i)});
        }
    }
}

// Empties one slot but keeps it, so ReplaceTile or RestoreTile can fill it later.
void NavigationManager::RemoveTile(int32_t surfaceID, int32_t tileIndex)
{
    NavMeshDataInstance* instance = FindInstance(surfaceID);
    if (instance == nullptr || m_NavMesh == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size())
        return;
    m_NavMesh->RemoveTile(instance->tileRefs[size_t(tileIndex)], surfaceID, nullptr, nullptr);
    instance->tileRefs[size_t(tileIndex)] = 0;
}

// Puts the baked blob back in place of a cut one. Nothing happens for an index past the instance's
// slots or past the data's tiles, which can differ in number after a build.
void NavigationManager::RestoreTile(int32_t surfaceID, int32_t tileIndex)
{
    NavMeshDataInstance* instance = FindInstance(surfaceID);
    if (instance == nullptr || m_NavMesh == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size())
        return;
    const dynamic_array<NavMeshTileData>& tiles = instance->data->GetNavMeshTiles();
    if (size_t(tileIndex) >= tiles.size())
        return;
    const NavMeshTileData& baked = tiles[size_t(tileIndex)];
    PolygonRef& entry = instance->tileRefs[size_t(tileIndex)];
    if (entry != 0)
    {
        const NavMeshTile* tile = m_NavMesh->TileOfRef(entry);
        // The same address means the baked tile is already in. Leaving it avoids a needless
        // removal and a change notice for nothing.
        if (tile != nullptr && !IsEmptyBlob(baked) && tile->data == baked.m_MeshData.data())
            return;
        m_NavMesh->RemoveTile(entry, surfaceID, nullptr, nullptr);
        entry = 0;
    }
    // Tested after the removal: a cut tile goes even when the data has no bytes to put in its
    // place.
    if (IsEmptyBlob(baked))
        return;
    PolygonRef ref = 0;
    if (NavMeshStatusFailed(m_NavMesh->AddTile(BlobOf(baked), int(baked.m_MeshData.size()), kNavMeshTileNoFlags, surfaceID, &ref)))
        ref = 0;
    entry = ref;
    if (ref != 0)
        NotifyNavMeshChanged();
}

// Takes over the blob on every path: the mesh gets it when the tile is added, and it is freed here
// otherwise, so the caller must not touch it again. The slot should be empty beforehand, as its
// reference is overwritten without a removal.
void NavigationManager::ReplaceTile(int32_t surfaceID, int32_t tileIndex, uint8_t* blob, int32_t size)
{
    NavMeshDataInstance* instance = FindInstance(surfaceID);
    if (instance == nullptr || m_NavMesh == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size())
    {
        if (blob != nullptr)
            MORIX_FREE(kMemAI, blob);
        return;
    }
    PolygonRef ref = 0;
    // With this flag the mesh owns the bytes once the call succeeds. After a failure they are
    // still this method's to free.
    if (blob == nullptr || NavMeshStatusFailed(m_NavMesh->AddTile(blob, size, kNavMeshTileFreeData, surfaceID, &ref)))
    {
        if (blob != nullptr)
            MORIX_FREE(kMemAI, blob);
        ref = 0;
    }
    instance->tileRefs[size_t(tileIndex)] = ref;
    if (ref != 0)
        NotifyNavMeshChanged();
}

// Takes a position in the instance list, not a surface ID; positions shift when instances are
// added or removed. Null when out of range.
NavMeshData* NavigationManager::GetDataInstanceData(int32_t index) const
{
    return index >= 0 && index < GetDataInstanceCount() ? m_DataInstances[size_t(index)].data : nullptr;
}

// Scenes that register the same data share one surface: the first loads it, later ones copy its
// ID. Each call still adds an entry of its own, and RemoveSceneNavMeshData uses these entries to
// tell when the last user is gone.
void NavigationManager::AddSceneNavMeshData(int32_t sceneHandle, NavMeshData* data)
{
    if (data == nullptr)
        return;
    int32_t surfaceID = 0;
    bool shared = false;
    for (const SceneDataEntry& entry : m_SceneData)
        if (entry.data == data)
        {
            surfaceID = entry.surfaceID;
            shared = true;
            break;
        }
    if (!shared)
        surfaceID = AddNavMeshData(data);
    m_SceneData.push_back(SceneDataEntry{data, sceneHandle, surfaceID});
}

// Unloads a surface with its last entry. If scenes 1 and 2 both use surface 4, removing scene 1
// only drops its entry, and removing scene 2 then unloads the surface.
void NavigationManager::RemoveSceneNavMeshData(int32_t sceneHandle)
{
    // Every entry of the scene goes: a merge leaves the merged scene's entries under this handle.
    for (size_t i = 0; i < m_SceneData.size();)
    {
        if (m_SceneData[i].sceneHandle != sceneHandle)
        {
            ++i;
            continue;
        }
        // Saved before the last entry is copied over this one.
        const int32_t surfaceID = m_SceneData[i].surfaceID;
        m_SceneData[i] = m_SceneData[m_SceneData.size() - 1];
        m_SceneData.pop_back();
        bool stillUsed = false;
        // The scene's own entry is already out of the list here; otherwise it would count as a
        // user and the surface would never be unloaded.
        for (const SceneDataEntry& entry : m_SceneData)
            stillUsed = stillUsed || entry.surfaceID == surfaceID;
        if (!stillUsed)
            RemoveNavMeshData(surfaceID);
    }
}

// Only the handles change; the surfaces stay loaded. Afterwards one handle can have several
// entries, even for the same data, and each still counts as a user.
void NavigationManager::RemapSceneHandle(int32_t oldSceneHandle, int32_t newSceneHandle)
{
    for (SceneDataEntry& entry : m_SceneData)
        if (entry.sceneHandle == oldSceneHandle)
            entry.sceneHandle = newSceneHandle;
}
} // namespace morix
