/*
 * Reads and writes a baked navigation asset and repacks its tile array after a run-time build.
 * Transfer moves the fields in one fixed order, upgrades settings stored under version 1, and ends
 * a cache read either by dropping the four content arrays or by vetting the height meshes.
 * Destruction and repacking both disturb blobs that others read in place, so each first calls up
 * through the record in s_DataCalls. An emptied blob is the mark by which repacking recognises a
 * tile to drop.
 */
#include "Modules/AI/Data/NavMeshData.h"

#include <type_traits>
#include <utility>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"

namespace morix
{
namespace
{
UpCallSlot<const NavMeshDataCalls*> s_DataCalls;

// The four settings of the first stored form, read by name into the build settings.
struct NavMeshParams
{
    // The kTypeName and the field names passed to Transfer are what stored data is matched
    // against, so renaming any of them stops old settings from being found.
    static constexpr const char* kTypeName = "NavMeshParams";
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(walkableHeight, "walkableHeight");
        transfer.Transfer(walkableRadius, "walkableRadius");
        transfer.Transfer(walkableClimb, "walkableClimb");
        transfer.Transfer(cellSize, "cellSize");
    }
};

// A tile stored in the other byte order: the header first, so the sections' counts read right.
// A failure leaves the tile as read; the mesh refuses it when the data is added.
template<class T>
void FreeArray(dynamic_array<T>& array)
{
    // Clearing alone may keep the capacity; the shrink asks for the memory back, which matters for
    // large tile blobs.
    array.clear();
    array.shrink_to_fit();
}

// The blob travels as an array of single bytes, so the transfer cannot swap the wider values
// inside it; that has to happen here, in place, once the bytes have been read.
void SwapTileByteOrder(dynamic_array<uint8_t>& data)
{
    if (data.empty())
        return;
    // The swap functions take the size as an int, so a larger blob is capped instead of wrapping
    // to a negative size.
    const int size = data.size() > size_t(INT32_MAX) ? INT32_MAX : int(data.size());
    if (!NavMeshHeaderSwapEndian(&data[0], size))
    {
        MORIX_LOG_ERROR("!NavMeshHeaderSwapEndian(&data[0])");
        return;
    }
    if (!NavMeshDataSwapEndian(&data[0], size))
        MORIX_LOG_ERROR("!NavMeshDataSwapEndian(&data[0], data.size())");
}
} // namespace

// The slot holds a pointer, so the installed record must stay alive for as long as it is set.
void SetNavMeshDataCalls(const NavMeshDataCalls* calls) { s_DataCalls.Set(calls); }
const NavMeshDataCalls* GetNavMeshDataCalls() { return s_DataCalls.Get(); }

template<class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_MeshData, "m_MeshData");
    transfer.Align();
    // Only the tolerant read converts: the binary kinds carry the machine's order.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.ConvertEndianess())
            SwapTileByteOrder(m_MeshData);
    }
    transfer.Transfer(m_Hash, "m_Hash");
}

template<class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start", kMetaFlagVectorField);
    transfer.Transfer(m_End, "m_End", kMetaFlagVectorField);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_LinkType, "m_LinkType");
    transfer.Transfer(m_Area, "m_Area");
    // The last three fields take 2 + 1 + 1 = 4 bytes, so a record ends on a 4-byte boundary
    // without an Align call.
    transfer.Transfer(m_LinkDirection, "m_LinkDirection");
}

MORIX_IMPLEMENT_TYPE_RECORD(NavMeshData);

NavMeshData::NavMeshData(MemoryLabel label)
    : NamedObject(label)
    , m_NavMeshTiles(kMemAI)
    , m_Heightmaps(kMemDynamicArray)
    , m_HeightMeshes(kMemAI)
    , m_OffMeshLinks(kMemAI)
{
}

// Does not contact the manager: instances are removed in CleanupBeforeDestroy, which must run
// before this.
NavMeshData::~NavMeshData() = default;

void NavMeshData::CleanupBeforeDestroy()
{
    if (const NavMeshDataCalls* calls = GetNavMeshDataCalls(); calls != nullptr && calls->RemoveDataInstancesOf != nullptr)
        calls->RemoveDataInstancesOf(*this);
    NamedObject::CleanupBeforeDestroy();
}

// The order of these calls is the stored layout for readers that do not match by name, so a moved,
// added or removed field changes the format.
template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    transfer.Align();
    transfer.Transfer(m_NavMeshBuildSettings, "m_NavMeshBuildSettings");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Align();
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Align();
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
    transfer.Align();
    transfer.Transfer(m_SourceBounds, "m_SourceBounds");
    transfer.Transfer(m_Rotation, "m_Rotation", kMetaFlagVectorField);
    transfer.Transfer(m_Position, "m_Position", kMetaFlagVectorField);
    transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Runs after m_NavMeshBuildSettings has been transferred, because params starts from those
        // values and then overwrites them. Only these four settings are touched.
        if (transfer.IsStoredVersion(1))
        {
            // A float that is not stored keeps the settings' value.
            NavMeshParams params{m_NavMeshBuildSettings.agentHeight, m_NavMeshBuildSettings.agentRadius, m_NavMeshBuildSettings.agentClimb,
                                 m_NavMeshBuildSettings.cellSize};
            transfer.Transfer(params, "m_NavMeshParams");
            m_NavMeshBuildSettings.agentHeight = params.walkableHeight;
            m_NavMeshBuildSettings.agentRadius = params.walkableRadius;
            m_NavMeshBuildSettings.agentClimb = params.walkableClimb;
            m_NavMeshBuildSettings.cellSize = params.cellSize;
        }
    }
    if constexpr (TransferFunction::IsReading() && requires { transfer.GetCacheReader().IsOutOfBounds(); })
    {
        // Running out of bytes is only looked at here, after the last field, so everything above
        // may hold partial values until this point. The check on height meshes is skipped in that
        // case since the arrays are emptied anyway.
        if (transfer.GetCacheReader().IsOutOfBounds())
            ClearContents();
        else
            CheckHeightMeshes();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(NavMeshData);

// Empties the four arrays only; build settings, bounds, placement and agent type keep whatever the
// read gave them.
void NavMeshData::ClearContents()
{
    FreeArray(m_NavMeshTiles);
    FreeArray(m_Heightmaps);
    FreeArray(m_HeightMeshes);
    FreeArray(m_OffMeshLinks);
}

void NavMeshData::CheckHeightMeshes()
{
    for (size_t i = 0; i < m_HeightMeshes.size(); ++i)
    {
        HeightMeshData& mesh = m_HeightMeshes[i];
        if (IsHeightMeshSound(mesh))
            continue;
        MORIX_LOG_ERROR("NavMeshData '%s': height mesh %d is damaged (an index, tree node or box out of range) and is left empty.",
                        GetName(), int(i));
        // The damaged mesh is emptied but stays in the array, so the meshes after it keep their
        // indices.
        FreeArray(mesh.m_Vertices);
        FreeArray(mesh.m_Indices);
        FreeArray(mesh.m_Nodes);
        mesh.m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
}

// Works by moving all tiles aside, blanking the removed ones, then refilling from the front. With
// tiles A, B, C, removed {1} and added {D}, previous becomes A, empty, C; the array is refilled as
// A, C, D and out is {2}. C went from index 2 to 1, so indices held from before the call may no
// longer fit.
void NavMeshData::UpdateTiles(const dynamic_array<int32_t>& removed, dynamic_array<NavMeshTileData>& added, dynamic_array<int32_t>& out)
{
    out.clear();
    // Carving jobs read these blobs in place; a freed or moved one must not be under them.
    if (const NavMeshDataCalls* calls = GetNavMeshDataCalls(); calls != nullptr && calls->FinishTileReaders != nullptr)
        calls->FinishTileReaders();
    const size_t oldCount = m_NavMeshTiles.size();
    dynamic_array<NavMeshTileData> previous(kMemAI);
    previous.resize(oldCount);
    for (size_t i = 0; i < oldCount; ++i)
        previous[i] = std::move(m_NavMeshTiles[i]);
    // Indices refer to the old order, which previous still has. Freeing the blob is what makes the
    // refill skip the tile, and a repeated index just frees an empty array again.
    for (const int32_t index : removed)
    {
        if (index < 0 || size_t(index) >= oldCount)
            continue;
        FreeArray(previous[size_t(index)].m_MeshData);
        previous[size_t(index)].m_Hash = Hash128();
    }
    // Room for every survivor and addition (an index listed twice must not shrink it below
    // what the moves fill); the array is cut to what was filled at the end.
    m_NavMeshTiles.resize(oldCount + added.size());
    size_t k = 0;
    for (NavMeshTileData& tile : previous)
        if (!tile.m_MeshData.empty())
            m_NavMeshTiles[k++] = std::move(tile);
    for (NavMeshTileData& tile : added)
    {
        // No test for an empty blob here, unlike for survivors: each added tile gets a slot so
        // that out matches added entry for entry.
        m_NavMeshTiles[k] = std::move(tile);
        out.push_back(int32_t(k));
        ++k;
    }
    m_NavMeshTiles.resize(k);
    FreeArray(added);
}

void RegisterClass_NavMeshData()
{
    RegisterClass<NavMeshData>({.className = "NavMeshData", .module = "AI", .classID = 238, .base = &NamedObject::s_TypeRecord});
}
} // namespace morix
