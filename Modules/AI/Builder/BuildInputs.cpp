/*
 * Turns the build sources given by a script into the inputs that a navigation build works on, and
 * owns what those inputs hold. A state is created first, then filled by PrepareBuildInputs, which
 * drops bad sources and sends the rest down a mesh, terrain or primitive route. Mesh and terrain
 * inputs hold shared mesh data that must be given back, either by the release job or when the
 * state is destroyed. Destruction waits for the tile job before it releases anything.
 */
#include "Modules/AI/Builder/BuildInputs.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
namespace
{
// Checks all 16 matrix values and the size, whatever the shape, so a mesh source with a non-finite
// size is rejected too although its size is not used.
bool IsFiniteSource(const NavMeshBuildSource& source)
{
    for (float value : source.transform.m_Data)
        if (!std::isfinite(value))
            return false;
    return std::isfinite(source.size.x) && std::isfinite(source.size.y) && std::isfinite(source.size.z);
}

void AddMeshInput(NavMeshBuildState& state, const NavMeshBuildSource& source, int index)
{
    // An object that is not loaded yet may be loaded by this lookup, whereas the terrain route
    // accepts loaded objects only.
    Object* object = source.sourceObjectID != 0 ? DereferenceInstanceID(source.sourceObjectID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(Mesh::GetStaticTypeRecord()))
    {
        MORIX_LOG_ERROR("RuntimeNavMeshBuilder. Source Mesh missing at index: %i", index);
        return;
    }
    Mesh& mesh = *static_cast<Mesh*>(object);
    if (!mesh.GetIsReadable())
    {
        MORIX_LOG_ERROR("RuntimeNavMeshBuilder: Source mesh %s is skipped because it does not allow read access", mesh.GetName());
        return;
    }
    // Added only after every check has passed, so a skipped source leaves no half-filled input
    // behind.
    BuildInput& input = state.inputs.emplace_back();
    input.shape = kNavMeshBuildShapeMesh;
    // The narrowing loses nothing, as the caller has already limited the area to 0 to 31.
    input.area = uint8_t(source.area);
    input.transform = source.transform;
    input.meshBounds = mesh.GetBounds();
    // Takes a reference to the mesh's data, which ReleaseBuildInputs gives back; the input does
    // not need the Mesh object after this.
    input.meshData = mesh.AcquireSharedData();
}

void AddTerrainInputs(NavMeshBuildState& state, const NavMeshBuildSource& source, const Vector3f& dataPosition,
                      const Quaternionf& dataRotation, const AABB& buildBounds)
{
    const TerrainModuleInterface* terrain = GetTerrainInterface();
    // Without the terrain module, terrain sources are left out silently and the other sources
    // still build.
    if (terrain == nullptr || terrain->CollectPatchGeometry == nullptr)
        return;
    Matrix4x4f placement;
    placement.SetTR(dataPosition, dataRotation);
    MinMaxAABB world;
    // The build bounds are local to the navigation data, while patches are chosen by a world box.
    // Enclosing the turned corners can only widen the box: 2 by 2 turned by 45 degrees about the
    // vertical becomes about 2.83 by 2.83, so no patch is missed.
    TransformMinMaxBoundsByCorners(MinMaxAABB(buildBounds), placement, world);
    Object* terrainData = FindLoadedObject(source.sourceObjectID, false);
    if (terrainData == nullptr)
        return;
    // Elements 12 to 14 of the column-major matrix are its translation; rotation and scale are not
    // passed to the terrain.
    const Vector3f position(source.transform.m_Data[12], source.transform.m_Data[13], source.transform.m_Data[14]);
    dynamic_array<MeshSharedData*> meshes(kMemTempAlloc);
    if (!terrain->CollectPatchGeometry(terrainData, position, meshes, world.ToAABB()))
        return;
    for (MeshSharedData* data : meshes)
    {
        if (data == nullptr)
            continue;
        // One source becomes one input per patch, all with the same area and transform.
        BuildInput& input = state.inputs.emplace_back();
        input.shape = kNavMeshBuildShapeMesh;
        input.area = uint8_t(source.area);
        input.transform = source.transform;
        // The input takes over the collected data, which ReleaseBuildInputs later releases like
        // that of a mesh.
        input.meshData = data;
        if (!data->subMeshes.empty())
        {
            input.meshBounds = data->subMeshes[0].localAABB;
            // The patch box already includes the terrain position, which the input's transform
            // would add again. With the terrain at x = 100, a centre at x = 116 becomes 16; the
            // extents stay the same.
            input.meshBounds.m_Center -= position;
        }
    }
}
} // namespace

NavMeshBuildState* CreateBuildState() { return MORIX_NEW(NavMeshBuildState, kMemAI); }

void DestroyBuildState(NavMeshBuildState* state)
{
    if (state == nullptr)
        return;
    // The tile job must have ended first, since the inputs and the state itself are freed next.
    SyncJobGroup(state->tileJob);
    ReleaseBuildInputs(*state);
    MORIX_DELETE(state, kMemAI);
}

void PrepareBuildInputs(NavMeshBuildState& state, const NavMeshBuildSource* sources, size_t count, const Vector3f& dataPosition,
                        const Quaternionf& dataRotation, const AABB& buildBounds)
{
    InstallRecastAllocationHooks();
    state.dataPosition = dataPosition;
    state.dataRotation = dataRotation;
    // The placement is stored before this return, so a build without sources still has a valid
    // position and rotation.
    if (sources == nullptr)
        return;
    for (size_t k = 0; k < count; ++k)
    {
        const NavMeshBuildSource& source = sources[k];
        // Counts positions in the caller's list, skipped sources included, so a logged index
        // points to the script's own entry and not to an input.
        const int index = int(k);
        // An area past 31 would overflow the voxel stages' 8-bit area identifiers.
        if (source.area < 0 || source.area > kNavMeshMaxSourceArea)
        {
            MORIX_LOG_ERROR("RuntimeNavMeshBuilder: source at index %i is skipped: its area %i is not within 0 to 31", index, source.area);
            continue;
        }
        // A NaN box would pass every overlap test and poison the union of the inputs.
        if (!IsFiniteSource(source))
        {
            MORIX_LOG_ERROR("RuntimeNavMeshBuilder: source at index %i is skipped: its transform or size is not finite", index);
            continue;
        }
        if (source.shape == kNavMeshBuildShapeMesh)
            AddMeshInput(state, source, index);
        else if (source.shape == kNavMeshBuildShapeTerrain)
            AddTerrainInputs(state, source, dataPosition, dataRotation, buildBounds);
        else
        {
            // Every shape other than mesh and terrain lands here and is described by its transform
            // and size alone, with no mesh data.
            BuildInput& input = state.inputs.emplace_back();
            input.shape = uint8_t(source.shape);
            input.area = uint8_t(source.area);
            input.transform = source.transform;
            input.size = source.size;
        }
    }
}

void ReleaseBuildInputs(NavMeshBuildState& state)
{
    for (BuildInput& input : state.inputs)
    {
        // Runs for primitives as well, whose data was never set.
        ReleaseMeshSharedData(input.meshData);
        input.meshData = nullptr;
    }
    // With the list emptied, a second release does nothing, so the job and DestroyBuildState may
    // both call this. Shrinking also returns the list's memory while the state lives on.
    state.inputs.clear();
    state.inputs.shrink_to_fit();
}

void ReleaseBuildInputsJob(void* userData) { ReleaseBuildInputs(*static_cast<NavMeshBuildState*>(userData)); }

// Gets the box of a transformed primitive without visiting its eight corners: each world half
// extent is the sum of the half sizes weighted by the absolute values of one matrix row. Size (2,
// 4, 6) has halves (1, 2, 3); a quarter turn about y gives extents (3, 2, 1). The absolute values
// also keep mirrored scales from producing an inverted box.
MinMaxAABB ComputePrimitiveBounds(const Matrix4x4f& transform, const Vector3f& size)
{
    const Vector3f h = size * 0.5f;
    const float* m = transform.m_Data;
    const Vector3f centre(m[12], m[13], m[14]);
    Vector3f extent;
    for (int k = 0; k < 3; ++k)
        extent[k] = std::fabs(m[k] * h.x) + std::fabs(m[4 + k] * h.y) + std::fabs(m[8 + k] * h.z);
    return MinMaxAABB(centre - extent, centre + extent);
}
} // namespace morix
