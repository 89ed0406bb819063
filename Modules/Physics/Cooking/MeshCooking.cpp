/*
 * Cooks meshes into engine meshes or bytes, and turns such bytes back into meshes.
 * CreatePhysicsMesh and CookMeshToBytes first install their parameters on the shared cooking
 * object, then fetch the geometry through PrepareGeometry. Triangle meshes for direct use are
 * created straight in the SDK, while convex meshes and byte output pass through a
 * PhysicsMemoryStream. The slot functions adapt these calls to the module interface, which other
 * subsystems reach once InstallCookingInterfaceSlots has run.
 */
#include "Modules/Physics/Cooking/MeshCooking.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/Physics/Cooking/CollisionMeshData.h"
#include "Modules/Physics/Cooking/PhysicsMemoryStream.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
constexpr int32_t kScaleTypeOddNegative = 4;
constexpr physx::PxU16 kConvexVertexLimit = 256;
constexpr float kConvexEdgeThreshold = 0.001f;

// The collision vertices (transformed unless the scale type is 0) and triangles of the mesh.
bool PrepareGeometry(Mesh& mesh, const Matrix4x4f& matrix, int32_t scaleType, bool skipWeld, dynamic_array<Vector3f>& vertices,
                     dynamic_array<uint32_t>& indices)
{
    // Cooking has no use for the way back to the mesh's own vertices, so the remap is dropped.
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap, skipWeld))
        return false;
    // Scale type 0 skips the matrix altogether, including any rotation or translation in it.
    // Welding has already run, so it compares untransformed positions.
    if (scaleType != 0)
        for (Vector3f& vertex : vertices)
            vertex = matrix.MultiplyPoint3(vertex);
    return true;
}

// The description only points into both arrays, so they must stay alive and unchanged until the
// cook is done.
physx::PxTriangleMeshDesc TriangleDescription(const dynamic_array<Vector3f>& vertices, const dynamic_array<uint32_t>& indices,
                                              int32_t scaleType)
{
    physx::PxTriangleMeshDesc desc;
    desc.points.count = static_cast<physx::PxU32>(vertices.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = vertices.data();
    // Three 32-bit indices make a triangle: 36 indices give 12 triangles, each 12 bytes apart.
    desc.triangles.count = static_cast<physx::PxU32>(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint32_t);
    desc.triangles.data = indices.data();
    // Mirroring on an odd number of axes reverses the winding. Scale type 6 has the bit (6 & 4 is
    // 4) and flips; scale type 3 does not.
    if ((scaleType & kScaleTypeOddNegative) != 0)
        desc.flags.set(physx::PxMeshFlag::eFLIPNORMALS);
    desc.convexEdgeThreshold = kConvexEdgeThreshold;
    return desc;
}

bool CookMeshIntoStream(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, int32_t scaleType, PhysicsMemoryStream& stream)
{
    physx::PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // This route welds in every case, as it has no skip option to pass on.
    if (!PrepareGeometry(mesh, matrix, scaleType, false, vertices, indices))
        return false;
    // A failed triangle cook is returned without a message from here; only the convex cook below
    // logs one.
    if (!convex)
        return cooking->cookTriangleMesh(TriangleDescription(vertices, indices, scaleType), stream);

    physx::PxConvexMeshDesc desc;
    desc.points.count = static_cast<physx::PxU32>(vertices.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = vertices.data();
    // The engine builds the hull from the points alone, so the triangle indices are not handed
    // over.
    desc.flags.set(physx::PxConvexFlag::eCOMPUTE_CONVEX);
    // The amount comes from the skin width in the installed cooking parameters, which must
    // therefore be set before this call.
    if (inflate)
        desc.flags.set(physx::PxConvexFlag::eINFLATE_CONVEX);
    desc.vertexLimit = kConvexVertexLimit;
    if (cooking->cookConvexMesh(desc, stream, nullptr))
        return true;
    MORIX_LOG_ERROR_OBJECT(mesh.GetInstanceID(),
                           "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface "
                           "regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and "
                           "increase the Skin Width sufficiently for this mesh.",
                           mesh.GetName());
    return false;
}

physx::PxTriangleMesh* CreateTriangleMeshFromMesh(Mesh& mesh, const Matrix4x4f& matrix, int32_t scaleType, bool skipWeld)
{
    physx::PxCooking* cooking = GetPhysicsCooking();
    physx::PxPhysics* sdk = GetPhysicsSDK();
    if (cooking == nullptr || sdk == nullptr)
        return nullptr;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    if (!PrepareGeometry(mesh, matrix, scaleType, skipWeld, vertices, indices))
        return nullptr;
    // The insertion callback puts the cooked mesh directly into the SDK, which saves writing it to
    // a stream and reading it back.
    return cooking->createTriangleMesh(TriangleDescription(vertices, indices, scaleType), sdk->getPhysicsInsertionCallback());
}

// Installs a modified copy of the cooking parameters for one cook and puts the saved ones
// back when it goes.
class ScopedCookingParameters
{
public:
    // The saved parameters are a copy, so a later Install cannot change what the destructor puts
    // back.
    explicit ScopedCookingParameters(physx::PxCooking& cooking) : m_Cooking(cooking), m_Saved(cooking.getParams()) {}
    // Restoring here covers early and failed returns too.
    ~ScopedCookingParameters() { m_Cooking.setParams(m_Saved); }
    ScopedCookingParameters(const ScopedCookingParameters&) = delete;
    ScopedCookingParameters& operator=(const ScopedCookingParameters&) = delete;
    physx::PxCookingParams Copy() const { return m_Saved; }
    void Install(const physx::PxCookingParams& params) { m_Cooking.setParams(params); }

private:
    physx::PxCooking& m_Cooking;
    const physx::PxCookingParams m_Saved;
};

void* CookMeshFormSlot(Mesh& mesh, MeshPhysicsForm form, int32_t cookingOptions, const Matrix4x4f& transform, int32_t transformFlags,
                       float skinWidth)
{
    // A form other than convex is treated as a triangle mesh.
    return CreatePhysicsMesh(mesh, form == kMeshPhysicsFormConvex, cookingOptions, transform, transformFlags, skinWidth);
}

void CookMeshToBytesSlot(Mesh& mesh, MeshPhysicsForm form, bool inflate, bool mismatchedPlatform, dynamic_array<uint8_t>& out)
{
    CookMeshToBytes(mesh, form == kMeshPhysicsFormConvex, inflate, mismatchedPlatform, out);
}

void* CreateMeshFormFromCookedDataSlot(MeshPhysicsForm form, const void* bytes, size_t length)
{
    return CreateMeshFromBytes(form == kMeshPhysicsFormConvex, bytes, length);
}

void* CreateHeightFieldSlot(const void* description)
{
    physx::PxPhysics* sdk = GetPhysicsSDK();
    if (sdk == nullptr || description == nullptr)
        return nullptr;
    // The interface passes an untyped pointer, so the caller must really supply a
    // PxHeightFieldDesc; the cast checks nothing.
    return sdk->createHeightField(*static_cast<const physx::PxHeightFieldDesc*>(description));
}
} // namespace

void* CreatePhysicsMesh(Mesh& mesh, bool convex, int32_t cookingOptions, const Matrix4x4f& matrix, int32_t scaleType, float skinWidth)
{
    physx::PxCooking* cooking = GetPhysicsCooking();
    physx::PxPhysics* sdk = GetPhysicsSDK();
    if (cooking == nullptr || sdk == nullptr)
        return nullptr;
    // With no data and no capacity the stream allocates nothing until the first write, so the
    // triangle route pays nothing for it.
    PhysicsMemoryStream stream(kMemTempAlloc, nullptr, 0);
    ScopedCookingParameters parameters(*cooking);
    physx::PxCookingParams params = parameters.Copy();
    params.skinWidth = skinWidth;
    // Options of 14 (8 + 4 + 2) ask for the simulation hint, mesh cleaning and no welding, but no
    // inflation.
    params.meshCookingHint = (cookingOptions & kMeshCookingSimulationHint) != 0 ? physx::PxMeshCookingHint::eSIM_PERFORMANCE
                                                                                : physx::PxMeshCookingHint::eCOOKING_PERFORMANCE;
    // The engine's flag has the opposite sense: it turns cleaning off, so the cleaning option
    // clears it and a missing option sets it.
    if ((cookingOptions & kMeshCookingCleanMesh) != 0)
        params.meshPreprocessParams.clear(physx::PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH);
    else
        params.meshPreprocessParams.set(physx::PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH);
    parameters.Install(params);

    // Skipping the weld counts only on this route, and the inflate option only on the convex one.
    if (!convex)
        return CreateTriangleMeshFromMesh(mesh, matrix, scaleType, (cookingOptions & kMeshCookingSkipWelding) != 0);
    if (!CookMeshIntoStream(mesh, true, (cookingOptions & kMeshCookingInflateConvex) != 0, matrix, scaleType, stream))
        return nullptr;
    // Loading has to start at the first cooked byte.
    stream.Rewind();
    return sdk->createConvexMesh(stream);
}

void CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool mismatchedPlatform, dynamic_array<uint8_t>& out)
{
    physx::PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
    {
        // An empty array is the only sign of failure the caller gets, and its storage is given
        // back as well.
        out.clear();
        out.shrink_to_fit();
        return;
    }
    PhysicsMemoryStream stream(kMemTempAlloc, nullptr, 0);
    ScopedCookingParameters parameters(*cooking);
    physx::PxCookingParams params = parameters.Copy();
    // The console target is chosen for its big-endian byte order. Skin width, cooking hint and
    // preprocessing stay as the shared cooking object has them, so an inflated hull uses that
    // object's skin width.
    params.targetPlatform = mismatchedPlatform ? physx::PxPlatform::ePLAYSTATION3 : physx::PxPlatform::ePC;
    parameters.Install(params);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Scale type 0 means that the identity matrix is passed but not applied.
    if (!CookMeshIntoStream(mesh, convex, inflate, identity, 0, stream))
    {
        out.clear();
        out.shrink_to_fit();
        return;
    }
    // The bytes are copied out because the stream frees its buffer when this function returns.
    out.resize_uninitialized(stream.GetWrittenLength());
    if (stream.GetWrittenLength() != 0)
        std::memcpy(out.data(), stream.GetData(), stream.GetWrittenLength());
}

void* CreateMeshFromBytes(bool convex, const void* bytes, size_t length)
{
    physx::PxPhysics* sdk = GetPhysicsSDK();
    // The stream counts in 32 bits. Without the upper limit, a length of 4294967306 would be cut
    // to 10 by the cast below.
    if (sdk == nullptr || bytes == nullptr || length == 0 || length > UINT32_MAX)
        return nullptr;
    // The stream only reads the caller's bytes; the engine's reader bounds every count by them.
    PhysicsMemoryStream stream(kMemPhysics, static_cast<uint8_t*>(const_cast<void*>(bytes)), static_cast<uint32_t>(length));
    // The flag has to match the kind of mesh the bytes were cooked as.
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}

void ReleaseTriangleMeshForm(void* form)
{
    // The pointer has lost its type, so a convex form must go to ReleaseConvexMeshForm instead.
    // Null is accepted and does nothing.
    if (form != nullptr)
        static_cast<physx::PxTriangleMesh*>(form)->release();
}

void ReleaseConvexMeshForm(void* form)
{
    if (form != nullptr)
        static_cast<physx::PxConvexMesh*>(form)->release();
}

void InstallCookingInterfaceSlots(PhysicsModuleInterface& physics)
{
    physics.CookMeshForm = &CookMeshFormSlot;
    physics.CookMeshToBytes = &CookMeshToBytesSlot;
    physics.CreateHeightField = &CreateHeightFieldSlot;
    physics.ReleaseTriangleMeshForm = &ReleaseTriangleMeshForm;
    physics.ReleaseConvexMeshForm = &ReleaseConvexMeshForm;
    physics.CreateMeshFormFromCookedData = &CreateMeshFormFromCookedDataSlot;
}
} // namespace morix
