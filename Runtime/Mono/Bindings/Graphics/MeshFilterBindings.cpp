// The internal calls of "MorixEngine.MeshFilter", the last part of the registrar of "LensFlare,
// Light, MeshFilter, OcclusionArea, ...": the shared mesh as the filter
// stores it, and the mesh that belongs to the filter alone (made from the shared one on first
// read). Every set hands the mesh to the game object's renderer and announces the change, as
// the filter's own setters do. A null or dead filter throws "NullReferenceException" without a
// message. Main thread.

#include "Runtime/Mono/Bindings/Graphics/LensFlareBindings.h"

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
MonoObject* ManagedMeshOf(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// The stored reference resolved as a mesh: an ID naming an object of another class (a damaged
// file) reads as null rather than reaching scripts as a Mesh it is not.
MonoObject* MeshFilter_get_sharedMesh(MonoObject* self)
{
    MeshFilter& filter = NativeThisOrThrow<MeshFilter>(self);
    return ManagedMeshOf(PPtr<Mesh>::FromInstanceID(filter.GetSharedMeshID()).Get());
}

void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    NativeThisOrThrow<MeshFilter>(self).SetSharedMesh(GetInstanceIDOfManagedObject(mesh));
}

MonoObject* MeshFilter_get_mesh(MonoObject* self) { return ManagedMeshOf(NativeThisOrThrow<MeshFilter>(self).GetInstantiatedMesh()); }

void MeshFilter_set_mesh(MonoObject* self, MonoObject* mesh)
{
    NativeThisOrThrow<MeshFilter>(self).SetInstantiatedMesh(NativeOfManaged<Mesh>(mesh));
}

// clang-format off
#define MORIX_MESH_FILTER_CALLS(CALL) \
    CALL("MeshFilter", get_sharedMesh, MeshFilter_get_sharedMesh) \
    CALL("MeshFilter", set_sharedMesh, MeshFilter_set_sharedMesh) \
    CALL("MeshFilter", get_mesh, MeshFilter_get_mesh) \
    CALL("MeshFilter", set_mesh, MeshFilter_set_mesh)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kMeshFilter, MORIX_MESH_FILTER_CALLS)
} // namespace

void RegisterMeshFilterBindings() { RegisterInternalCallTable(kMeshFilterNames, kMeshFilterFunctions); }

// The light's newer calls, the occlusion portal's and area's, the lens flare's, the projector's,
// the skybox's, then the mesh filter's.
void RegisterLensFlareBindings()
{
    RegisterLightComponentBindings();
    RegisterOcclusionComponentBindings();
    RegisterLensFlareComponentBindings();
    RegisterProjectorBindings();
    RegisterSkyboxBindings();
    RegisterMeshFilterBindings();
}
} // namespace morix
