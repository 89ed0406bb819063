#pragma once

// Shapes and meshes of the 3D physics engine: the geometry kinds a shape or a query takes,
// convex and triangle meshes, height fields, and the cooking that writes meshes as bytes.
// Threads: as PhysicsEngine.h says.

#include "PlatformLayers/PhysicsEngine/Foundation/PhysicsEngineFoundation.h"

namespace physx
{

// ---- Geometry -------------------------------------------------------------------------------

namespace PxGeometryType
{
enum Enum : PxI32
{
    eSPHERE = 0,
    ePLANE = 1,
    eCAPSULE = 2,
    eBOX = 3,
    eCONVEXMESH = 4,
    eTRIANGLEMESH = 5,
    eHEIGHTFIELD = 6,
    eGEOMETRY_COUNT = 7,
    eINVALID = -1
};
} // namespace PxGeometryType

class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return std::isfinite(radius) && radius > 0; }
    PxReal radius = 0;
};

// A capsule along its local X axis: a cylinder of 2 × halfHeight between two half spheres.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    PxCapsuleGeometry(PxReal r, PxReal hh) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(hh) {}
    bool isValid() const { return std::isfinite(radius) && std::isfinite(halfHeight) && radius > 0 && halfHeight >= 0; }
    PxReal radius = 0;
    PxReal halfHeight = 0;
};

class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    explicit PxBoxGeometry(const PxVec3& he) : PxGeometry(PxGeometryType::eBOX), halfExtents(he) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
    bool isValid() const { return halfExtents.isFinite() && halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0; }
    PxVec3 halfExtents;
};

// Scale applied to a mesh in the frame of rotation: v' = R^-1 · S · R · v.
class PxMeshScale
{
public:
    PxMeshScale() = default;
    explicit PxMeshScale(PxReal s) : scale(s) {}
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    bool isIdentity() const { return scale == PxVec3(1.0f) && rotation == PxQuat(); }
    bool isValid() const { return scale.isFinite() && rotation.isSane() && scale.x != 0 && scale.y != 0 && scale.z != 0; }
    PxVec3 transform(const PxVec3& v) const { return rotation.rotateInv(rotation.rotate(v).multiply(scale)); }
    PxVec3 scale{1.0f};
    PxQuat rotation;
};

class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH)
        , scale(s)
        , convexMesh(mesh)
    {
    }
    bool isValid() const { return convexMesh != nullptr && scale.isValid(); }
    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
};

class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eTRIANGLEMESH)
        , scale(s)
        , triangleMesh(mesh)
    {
    }
    bool isValid() const { return triangleMesh != nullptr && scale.isValid(); }
    PxMeshScale scale;
    PxU8 meshFlags = 0;
    PxTriangleMesh* triangleMesh = nullptr;
};

class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* hf, PxU8 flags, PxReal hScale, PxReal rScale, PxReal cScale)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD)
        , heightField(hf)
        , heightScale(hScale)
        , rowScale(rScale)
        , columnScale(cScale)
        , heightFieldFlags(flags)
    {
    }
    bool isValid() const
    {
        return heightField != nullptr && std::isfinite(heightScale) && std::isfinite(rowScale) && std::isfinite(columnScale) &&
               heightScale > 0 && rowScale > 0 && columnScale > 0;
    }
    PxHeightField* heightField = nullptr;
    PxReal heightScale = 1.0f;
    PxReal rowScale = 1.0f;
    PxReal columnScale = 1.0f;
    PxU8 heightFieldFlags = 0;
};

// Any one geometry, by value.
class PxGeometryHolder
{
public:
    PxGeometryHolder() { storeAny(PxSphereGeometry()); }
    PxGeometryHolder(const PxGeometry& geometry) { storeAny(geometry); }
    PxGeometryType::Enum getType() const { return any().getType(); }
    const PxGeometry& any() const { return *reinterpret_cast<const PxGeometry*>(&m_Storage); }
    PxSphereGeometry& sphere() { return *reinterpret_cast<PxSphereGeometry*>(&m_Storage); }
    const PxSphereGeometry& sphere() const { return *reinterpret_cast<const PxSphereGeometry*>(&m_Storage); }
    PxCapsuleGeometry& capsule() { return *reinterpret_cast<PxCapsuleGeometry*>(&m_Storage); }
    const PxCapsuleGeometry& capsule() const { return *reinterpret_cast<const PxCapsuleGeometry*>(&m_Storage); }
    PxBoxGeometry& box() { return *reinterpret_cast<PxBoxGeometry*>(&m_Storage); }
    const PxBoxGeometry& box() const { return *reinterpret_cast<const PxBoxGeometry*>(&m_Storage); }
    PxConvexMeshGeometry& convexMesh() { return *reinterpret_cast<PxConvexMeshGeometry*>(&m_Storage); }
    const PxConvexMeshGeometry& convexMesh() const { return *reinterpret_cast<const PxConvexMeshGeometry*>(&m_Storage); }
    PxTriangleMeshGeometry& triangleMesh() { return *reinterpret_cast<PxTriangleMeshGeometry*>(&m_Storage); }
    const PxTriangleMeshGeometry& triangleMesh() const { return *reinterpret_cast<const PxTriangleMeshGeometry*>(&m_Storage); }
    PxHeightFieldGeometry& heightField() { return *reinterpret_cast<PxHeightFieldGeometry*>(&m_Storage); }
    const PxHeightFieldGeometry& heightField() const { return *reinterpret_cast<const PxHeightFieldGeometry*>(&m_Storage); }
    void storeAny(const PxGeometry& geometry);

private:
    alignas(8) unsigned char m_Storage[sizeof(PxTriangleMeshGeometry) > sizeof(PxHeightFieldGeometry) ? sizeof(PxTriangleMeshGeometry)
                                                                                                      : sizeof(PxHeightFieldGeometry)];
};

// Finite, positive sizes and a known geometry kind with its mesh present.
bool PxGeometryIsValid(const PxGeometry& geometry);

// ---- Meshes, height fields and cooking -------------------------------------------------------
//
// Cooked bytes are the layer's own format. All counts and values are little-endian unless the
// header's big-endian flag is set (cooking for target platform 2):
//   offset 0  magic "MXPM" (4 bytes)
//   offset 4  kind (1 byte): 1 convex hull, 2 triangle mesh
//   offset 5  version (1 byte): 1
//   offset 6  flags (1 byte): 1 big-endian, 2 triangle indices are 16-bit
//   offset 7  reserved (1 byte): 0
//   offset 8  vertex count (u32), at most 1 << 20; a convex hull at most 256
//   offset 12 triangle count (u32), at most 1 << 21
//   then      vertices: 3 floats each
//             triangles: 3 indices each (u32, or u16 with flag 2), every index below the vertex count
//             triangle meshes only: the remap table, one u32 per triangle (the source triangle)
// A reader refuses (invalid parameter, null result) bytes whose counts pass these limits or the
// stream's end, indices past the vertices, or values that are not finite.

constexpr PxU32 kPxCookedMagic = 0x4D50584Du; // "MXPM" read as a little-endian word
constexpr PxU32 kPxCookedMaxVertices = 1u << 20;
constexpr PxU32 kPxCookedMaxTriangles = 1u << 21;

class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    // Copies up to count bytes; the number copied (fewer at the end of the data).
    virtual PxU32 read(void* dest, PxU32 count) = 0;
};

class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};

struct PxBoundedData
{
    PxU32 count = 0;
    PxU32 stride = 0;
    const void* data = nullptr;
};

struct PxStridedData
{
    PxU32 stride = 0;
    const void* data = nullptr;
};

namespace PxConvexFlag
{
enum Enum : PxU16
{
    e16_BIT_INDICES = 1,
    eCOMPUTE_CONVEX = 4,
    eINFLATE_CONVEX = 8
};
} // namespace PxConvexFlag
using PxConvexFlags = PxFlags<PxConvexFlag::Enum, PxU16>;

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags;
    PxU16 vertexLimit = 256;
    bool isValid() const;
};

namespace PxMeshFlag
{
enum Enum : PxU16
{
    eFLIPNORMALS = 1,
    e16_BIT_INDICES = 2
};
} // namespace PxMeshFlag
using PxMeshFlags = PxFlags<PxMeshFlag::Enum, PxU16>;

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxMeshFlags flags;
    PxStridedData materialIndices;
    PxReal convexEdgeThreshold = 0.001f;
    bool isValid() const;
};

class PxConvexMesh
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    // The hull's triangles (three indices each), outward.
    virtual PxU32 getNbTriangles() const = 0;
    virtual const PxU32* getTriangles() const = 0;
    // Mass at density 1 (the volume), inertia at density 1 about the centre of mass, that centre.
    virtual void getMassInformation(PxReal& mass, PxReal localInertia[9], PxVec3& localCenterOfMass) const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;

protected:
    virtual ~PxConvexMesh() = default;
};

namespace PxTriangleMeshFlag
{
enum Enum : PxU8
{
    e16_BIT_INDICES = 2
};
} // namespace PxTriangleMeshFlag
using PxTriangleMeshFlags = PxFlags<PxTriangleMeshFlag::Enum, PxU8>;

class PxTriangleMesh
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    virtual PxU32 getNbTriangles() const = 0;
    // 32-bit indices (or 16-bit with e16_BIT_INDICES), three per triangle.
    virtual const void* getTriangles() const = 0;
    virtual PxTriangleMeshFlags getTriangleMeshFlags() const = 0;
    // For each of the mesh's triangles, the index of the source triangle it came from.
    virtual const PxU32* getTrianglesRemap() const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;

protected:
    virtual ~PxTriangleMesh() = default;
};

namespace PxHeightFieldFormat
{
enum Enum : PxI32
{
    eS16_TM = 1 // 16-bit height, two material bytes; bit 7 of the first is the tessellation flag
};
} // namespace PxHeightFieldFormat

namespace PxHeightFieldFlag
{
enum Enum : PxU16
{
    eNO_BOUNDARY_EDGES = 1
};
} // namespace PxHeightFieldFlag
using PxHeightFieldFlags = PxFlags<PxHeightFieldFlag::Enum, PxU16>;

namespace PxMeshGeometryFlag
{
enum Enum : PxU8
{
    eDOUBLE_SIDED = 2
};
} // namespace PxMeshGeometryFlag

struct PxHeightFieldSample
{
    PxI16 height = 0;
    PxU8 materialIndex0 = 0; // bit 7: the cell's diagonal runs from (row, column) to (row + 1, column + 1)
    PxU8 materialIndex1 = 0;
    bool tessFlag() const { return (materialIndex0 & 0x80) != 0; }
};

// Rows run along X and columns along Z; sample (0, 0) sits at the actor's origin. Each cell
// (row, column) holds faces 2 (row (columns - 1) + column) and that + 1: the first is the
// triangle on the row side of the cell's diagonal, the second the one on the column side.
struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    PxReal thickness = -1.0f;
    PxReal convexEdgeThreshold = 0.0f;
    PxHeightFieldFlags flags;
    bool isValid() const;
};

class PxHeightField
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbRows() const = 0;
    virtual PxU32 getNbColumns() const = 0;
    virtual PxReal getThickness() const = 0;
    // The height of the surface at (x along rows, z along columns) in sample units, between
    // samples on the cell's triangles.
    virtual PxReal getHeight(PxReal x, PxReal z) const = 0;
    virtual PxHeightFieldSample getSample(PxU32 row, PxU32 column) const = 0;
    // Replaces the samples of a region given by a description of its own size.
    virtual bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subfieldDesc, bool shrinkBounds = false) = 0;

protected:
    virtual ~PxHeightField() = default;
};

namespace PxMeshPreprocessingFlag
{
enum Enum : PxU32
{
    eWELD_VERTICES = 1,
    eREMOVE_UNREFERENCED_VERTICES = 2,
    eREMOVE_DUPLICATED_TRIANGLES = 4,
    eDISABLE_CLEAN_MESH = 8
};
} // namespace PxMeshPreprocessingFlag
using PxMeshPreprocessingFlags = PxFlags<PxMeshPreprocessingFlag::Enum, PxU32>;

namespace PxPlatform
{
enum Enum : PxI32
{
    ePC = 0,
    eXENON = 1,
    ePLAYSTATION3 = 2, // big-endian: cooked bytes are written so
    eARM = 3
};
} // namespace PxPlatform

namespace PxMeshCookingHint
{
enum Enum : PxI32
{
    eSIM_PERFORMANCE = 0,
    eCOOKING_PERFORMANCE = 1
};
} // namespace PxMeshCookingHint

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& sc)
        : skinWidth(0.025f * sc.length)
        , areaTestEpsilon(0.06f * sc.length * sc.length)
        , scale(sc)
    {
    }
    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    PxReal skinWidth;
    PxReal areaTestEpsilon;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PxTolerancesScale scale;
    PxMeshPreprocessingFlags meshPreprocessParams;
    PxMeshCookingHint::Enum meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
    PxU32 reserved = 0;
    PxReal meshSizePerformanceTradeOff = 0.55f;
};

class PxPhysicsInsertionCallback
{
public:
    virtual ~PxPhysicsInsertionCallback() = default;
};

class PxCooking
{
public:
    virtual void release() = 0;
    virtual void setParams(const PxCookingParams& params) = 0;
    virtual const PxCookingParams& getParams() const = 0;
    // Hull of the points (eCOMPUTE_CONVEX), at most vertexLimit vertices; eINFLATE_CONVEX grows
    // it by the skin width.
    virtual bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, PxI32* condition = nullptr) = 0;
    virtual bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) = 0;
    virtual PxTriangleMesh* createTriangleMesh(const PxTriangleMeshDesc& desc, PxPhysicsInsertionCallback& insertionCallback) = 0;

protected:
    virtual ~PxCooking() = default;
};

// Null when the version is not kPxPhysicsVersion or the foundation is not the layer's.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

} // namespace physx
