#pragma once
// The mesh cooking service: a Mesh's collision geometry (CollisionMeshData.h) cooked into an
// engine convex or triangle mesh, for the mesh's shared forms, for mesh colliders' private
// meshes and, through the physics module interface, for other subsystems.
//
// Cooking options (a mesh collider's m_CookingOptions): bit 0 inflates a convex hull by the
// skin width, bit 1 asks for the simulation-performance cooking hint (else cooking
// performance), bit 2 lets the engine clean the mesh, bit 3 skips the welding of equal vertex
// positions of triangle meshes. A scale type other than 0 (the transform's ScaleKind bits)
// transforms the vertices by the matrix first; its bit 2 (an odd number of negative axes)
// flips the triangles' winding so that faces keep pointing out.
//
// The cooking object's parameters are global: each call installs its own and restores the
// previous ones before returning. Main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Matrix4x4f;
class Mesh;
struct PhysicsModuleInterface;

enum MeshCookingOption : int32_t
{
    kMeshCookingInflateConvex = 1,
    kMeshCookingSimulationHint = 2,
    kMeshCookingCleanMesh = 4,
    kMeshCookingSkipWelding = 8,
    // The only options that may use a mesh's shared forms.
    kMeshCookingDefaultOptions = 14,
};

// A new engine convex mesh (convex) or triangle mesh holding one reference for the caller;
// null when the mesh gives no geometry or the cook fails (reported).
void* CreatePhysicsMesh(Mesh& mesh, bool convex, int32_t cookingOptions, const Matrix4x4f& matrix, int32_t scaleType, float skinWidth);
// The cooked bytes of the mesh as it is (no transform); the array is emptied on failure. The
// mismatched-platform flag cooks for the other byte order.
void CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool mismatchedPlatform, dynamic_array<uint8_t>& out);
// A mesh read from the engine's cooked bytes; null for bytes the bounded reader refuses.
void* CreateMeshFromBytes(bool convex, const void* bytes, size_t length);
void ReleaseTriangleMeshForm(void* form);
void ReleaseConvexMeshForm(void* form);

// Fills the interface's cooking slots (mesh forms, cooked bytes, height fields, releases).
void InstallCookingInterfaceSlots(PhysicsModuleInterface& physics);
} // namespace morix
