#pragma once

// The player's 3D physics engine: the calls the physics module makes (foundation, SDK, scene,
// actors, shapes, materials, filtering, events), run on Bullet. Bullet's headers appear only in
// this layer's sources.
//
// Use: create the foundation (version kPxPhysicsVersion, an allocator and an error callback),
// then the SDK, then a scene from a PxSceneDesc. Every allocation of the layer, Bullet's too,
// goes through the allocator at 16 bytes; errors reach the error callback filtered by the
// foundation's error level mask. Only one foundation lives at a time (Bullet's allocator hook is
// process-wide).
//
// Threads: every call runs on one thread while no step runs, except that the scene's filter
// shader and the dispatcher's tasks run during simulate. Events are delivered by fetchResults on
// the calling thread.
//
// Bad input (NaN or infinite poses, velocities, geometry; out-of-range counts) is reported as an
// invalid parameter and not applied. Releasing an actor or shape while a step runs is refused
// as an invalid operation.

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx
{

using PxU8 = std::uint8_t;
using PxU16 = std::uint16_t;
using PxI16 = std::int16_t;
using PxU32 = std::uint32_t;
using PxI32 = std::int32_t;
using PxU64 = std::uint64_t;
using PxReal = float;
using PxF32 = float;

// The only version the creation functions accept.
constexpr PxU32 kPxPhysicsVersion = 0x03030300;

struct PxVec3
{
    PxReal x = 0, y = 0, z = 0;
    constexpr PxVec3() = default;
    constexpr PxVec3(PxReal ax, PxReal ay, PxReal az) : x(ax), y(ay), z(az) {}
    explicit constexpr PxVec3(PxReal a) : x(a), y(a), z(a) {}
    constexpr PxVec3 operator+(const PxVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr PxVec3 operator-(const PxVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr PxVec3 operator-() const { return {-x, -y, -z}; }
    constexpr PxVec3 operator*(PxReal s) const { return {x * s, y * s, z * s}; }
    PxVec3& operator+=(const PxVec3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    PxVec3& operator-=(const PxVec3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr bool operator==(const PxVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const PxVec3& o) const { return !(*this == o); }
    constexpr PxReal dot(const PxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr PxVec3 cross(const PxVec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    constexpr PxVec3 multiply(const PxVec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    PxReal magnitude() const { return std::sqrt(dot(*this)); }
    constexpr PxReal magnitudeSquared() const { return dot(*this); }
    PxVec3 getNormalized() const
    {
        PxReal m = magnitude();
        return m > 0 ? *this * (1.0f / m) : PxVec3();
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

struct PxQuat
{
    PxReal x = 0, y = 0, z = 0, w = 1;
    constexpr PxQuat() = default;
    constexpr PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw) : x(ax), y(ay), z(az), w(aw) {}
    // Rotation of angle (radians) about a unit axis.
    PxQuat(PxReal angle, const PxVec3& axis)
    {
        PxReal s = std::sin(angle * 0.5f);
        x = axis.x * s;
        y = axis.y * s;
        z = axis.z * s;
        w = std::cos(angle * 0.5f);
    }
    constexpr PxQuat operator*(const PxQuat& q) const
    {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x, w * q.z + q.w * z + x * q.y - q.x * y,
                w * q.w - x * q.x - y * q.y - z * q.z};
    }
    constexpr PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    constexpr PxVec3 rotate(const PxVec3& v) const
    {
        const PxReal vx = 2.0f * v.x, vy = 2.0f * v.y, vz = 2.0f * v.z;
        const PxReal w2 = w * w - 0.5f;
        const PxReal dot2 = x * vx + y * vy + z * vz;
        return {vx * w2 + (y * vz - z * vy) * w + x * dot2, vy * w2 + (z * vx - x * vz) * w + y * dot2,
                vz * w2 + (x * vy - y * vx) * w + z * dot2};
    }
    constexpr PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    PxReal magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    PxQuat getNormalized() const
    {
        PxReal m = magnitude();
        return m > 0 ? PxQuat(x / m, y / m, z / m, w / m) : PxQuat();
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    // Finite and of unit length within 1e-3, as poses need.
    bool isSane() const { return isFinite() && std::fabs(magnitude() - 1.0f) < 1e-3f; }
    constexpr bool operator==(const PxQuat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    constexpr PxTransform() = default;
    explicit constexpr PxTransform(const PxVec3& position) : p(position) {}
    explicit constexpr PxTransform(const PxQuat& rotation) : q(rotation) {}
    constexpr PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    constexpr PxTransform operator*(const PxTransform& o) const { return {q.rotate(o.p) + p, q * o.q}; }
    constexpr PxTransform transform(const PxTransform& o) const { return *this * o; }
    constexpr PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    constexpr PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    constexpr PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
    bool isValid() const { return p.isFinite() && q.isSane(); }
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
    bool isEmpty() const { return minimum.x > maximum.x; }
};

// Four words the filter shader and the query filters read; their meaning is the caller's.
struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    constexpr PxFilterData() = default;
    constexpr PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    constexpr bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
};

// A small set of flag bits over an enum.
template<typename E, typename S>
class PxFlags
{
public:
    constexpr PxFlags() = default;
    constexpr PxFlags(E e) : m_Bits(static_cast<S>(e)) {}
    explicit constexpr PxFlags(S bits) : m_Bits(bits) {}
    constexpr bool isSet(E e) const { return (m_Bits & static_cast<S>(e)) == static_cast<S>(e); }
    constexpr PxFlags operator|(E e) const { return PxFlags(static_cast<S>(m_Bits | static_cast<S>(e))); }
    constexpr PxFlags operator|(PxFlags f) const { return PxFlags(static_cast<S>(m_Bits | f.m_Bits)); }
    constexpr PxFlags operator&(PxFlags f) const { return PxFlags(static_cast<S>(m_Bits & f.m_Bits)); }
    PxFlags& operator|=(PxFlags f)
    {
        m_Bits = static_cast<S>(m_Bits | f.m_Bits);
        return *this;
    }
    PxFlags& clear(E e)
    {
        m_Bits = static_cast<S>(m_Bits & ~static_cast<S>(e));
        return *this;
    }
    PxFlags& set(E e)
    {
        m_Bits = static_cast<S>(m_Bits | static_cast<S>(e));
        return *this;
    }
    constexpr explicit operator bool() const { return m_Bits != 0; }
    constexpr operator S() const { return m_Bits; }
    constexpr bool operator==(PxFlags f) const { return m_Bits == f.m_Bits; }

private:
    S m_Bits = 0;
};

// ---- Foundation ----------------------------------------------------------------------------

namespace PxErrorCode
{
enum Enum : PxI32
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
    eMASK_ALL = -1
};
} // namespace PxErrorCode

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    // Must return 16-byte aligned memory, or null.
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxFoundation
{
public:
    virtual void release() = 0;
    // Codes whose bit is clear in the mask are not reported.
    virtual void setErrorLevel(PxErrorCode::Enum mask = PxErrorCode::eMASK_ALL) = 0;
    virtual PxErrorCode::Enum getErrorLevel() const = 0;
    virtual PxErrorCallback& getErrorCallback() = 0;
    virtual PxAllocatorCallback& getAllocatorCallback() = 0;

protected:
    virtual ~PxFoundation() = default;
};

// Null when the version is not kPxPhysicsVersion or a foundation already exists.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);

// ---- Tasks ------------------------------------------------------------------------------------

class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called by the dispatcher after run; the task is finished with after it.
    virtual void release() = 0;
    // Reference counting of tasks that wait for others; plain tasks have none.
    virtual void addReference() {}
    virtual void removeReference() {}
    virtual PxI32 getReference() const { return 0; }
    PxTaskManager* getTaskManager() const { return mTm; }

protected:
    PxTaskManager* mTm = nullptr;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    // Runs task.run() and then task.release(), on any thread, now or later.
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : mDispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return mDispatcher; }

private:
    PxCpuDispatcher* mDispatcher;
};

// A task with a reference count: it is submitted to its manager's dispatcher when the count
// falls to zero, and its release passes one reference on to its continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    void setContinuation(PxTaskManager& tm, PxBaseTask* continuation);
    void setContinuation(PxBaseTask* continuation);
    void addReference() override;
    void removeReference() override;
    PxI32 getReference() const override { return mRefCount.load(); }
    void release() override;

protected:
    PxBaseTask* mCont = nullptr;
    std::atomic<PxI32> mRefCount{0};
};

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

// ---- Materials ------------------------------------------------------------------------------

namespace PxCombineMode
{
enum Enum : PxI32
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3,
    eN_VALUES = 4
};
} // namespace PxCombineMode

class PxMaterial
{
public:
    virtual void release() = 0;
    virtual void setDynamicFriction(PxReal value) = 0;
    virtual PxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(PxReal value) = 0;
    virtual PxReal getStaticFriction() const = 0;
    virtual void setRestitution(PxReal value) = 0;
    virtual PxReal getRestitution() const = 0;
    // Values other than the four modes act as average.
    virtual void setFrictionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getRestitutionCombineMode() const = 0;
    void* userData = nullptr;

protected:
    virtual ~PxMaterial() = default;
};

// The value two surfaces share: the higher-ranked mode of the two decides.
PxReal PxCombineMaterialValues(PxReal a, PxCombineMode::Enum modeA, PxReal b, PxCombineMode::Enum modeB);

// ---- Actors and shapes ----------------------------------------------------------------------

class PxScene;
class PxShape;
class PxRigidActor;

namespace PxActorType
{
enum Enum : PxI32
{
    eRIGID_STATIC = 0,
    eRIGID_DYNAMIC = 1,
    ePARTICLE_SYSTEM = 2,
    ePARTICLE_FLUID = 3,
    eARTICULATION_LINK = 4,
    eCLOTH = 5
};
} // namespace PxActorType

// Which actors getNbActors and getActors select.
namespace PxActorTypeSelectionFlag
{
enum Enum : PxU16
{
    eRIGID_STATIC = 1,
    eRIGID_DYNAMIC = 2,
    eCLOTH = 32
};
} // namespace PxActorTypeSelectionFlag
using PxActorTypeSelectionFlags = PxFlags<PxActorTypeSelectionFlag::Enum, PxU16>;

namespace PxActorFlag
{
enum Enum : PxU8
{
    eVISUALIZATION = 1,
    eDISABLE_GRAVITY = 2,
    // onWake and onSleep report the body at the fetch after it changed state (by the step or by a
    // call); one report per change, none when it is added.
    eSEND_SLEEP_NOTIFIES = 4,
    // Out of the step (no pairs, motion or joints; touching pairs end as lost and the bodies on
    // it wake), still seen by the queries; waking, forces and targets are refused meanwhile.
    eDISABLE_SIMULATION = 8
};
} // namespace PxActorFlag
using PxActorFlags = PxFlags<PxActorFlag::Enum, PxU8>;

class PxActor
{
public:
    virtual void release() = 0;
    virtual PxActorType::Enum getType() const = 0;
    virtual PxScene* getScene() const = 0;
    virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
    virtual PxActorFlags getActorFlags() const = 0;
    virtual PxBounds3 getWorldBounds(float inflation = 1.01f) const = 0;
    // Without RTTI: true when this actor is of class T (PxRigidActor, PxRigidStatic,
    // PxRigidBody, PxRigidDynamic).
    template<typename T>
    T* is();
    template<typename T>
    const T* is() const;
    void* userData = nullptr;

protected:
    virtual ~PxActor() = default;
};

namespace PxShapeFlag
{
enum Enum : PxU8
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
    eVISUALIZATION = 8
};
} // namespace PxShapeFlag
using PxShapeFlags = PxFlags<PxShapeFlag::Enum, PxU8>;

class PxShape
{
public:
    // Detaches the shape from its actor and destroys it.
    virtual void release() = 0;
    virtual PxGeometryType::Enum getGeometryType() const = 0;
    // Refused (invalid parameter) for a geometry of another kind or an invalid one.
    virtual void setGeometry(const PxGeometry& geometry) = 0;
    virtual PxGeometryHolder getGeometry() const = 0;
    virtual bool getSphereGeometry(PxSphereGeometry& geometry) const = 0;
    virtual bool getBoxGeometry(PxBoxGeometry& geometry) const = 0;
    virtual bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const = 0;
    virtual bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const = 0;
    virtual bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const = 0;
    virtual bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const = 0;
    virtual PxRigidActor* getActor() const = 0;
    virtual void setLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getLocalPose() const = 0;
    // Writing the simulation filter data makes the filter shader run again for the shape's
    // pairs at the next step.
    virtual void setSimulationFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getSimulationFilterData() const = 0;
    virtual void setQueryFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getQueryFilterData() const = 0;
    virtual void setMaterials(PxMaterial* const* materials, PxU16 count) = 0;
    virtual PxU16 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const = 0;
    virtual void setContactOffset(PxReal offset) = 0;
    virtual PxReal getContactOffset() const = 0;
    virtual void setRestOffset(PxReal offset) = 0;
    virtual PxReal getRestOffset() const = 0;
    virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
    virtual void setFlags(PxShapeFlags flags) = 0;
    virtual PxShapeFlags getFlags() const = 0;
    virtual bool isExclusive() const = 0;
    void* userData = nullptr;

protected:
    virtual ~PxShape() = default;
};

class PxRigidActor : public PxActor
{
public:
    virtual PxTransform getGlobalPose() const = 0;
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;
    // Null (invalid parameter) on an invalid geometry or no material; null past the SDK's limit
    // of shapes.
    virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                                 PxShapeFlags flags = PxShapeFlags(PxU8(PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                                        PxShapeFlag::eSIMULATION_SHAPE))) = 0;
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlags(PxU8(PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                                PxShapeFlag::eSIMULATION_SHAPE)))
    {
        PxMaterial* one = const_cast<PxMaterial*>(&material);
        return createShape(geometry, &one, 1, flags);
    }
    // Destroys the shape (it belongs to this actor alone).
    virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbShapes() const = 0;
    virtual PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
};

class PxRigidStatic : public PxRigidActor
{
};

namespace PxForceMode
{
enum Enum : PxI32
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3
};
} // namespace PxForceMode

namespace PxRigidBodyFlag
{
enum Enum : PxU8
{
    eKINEMATIC = 1,
    eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
    eENABLE_CCD = 4,
    eENABLE_CCD_FRICTION = 8
};
} // namespace PxRigidBodyFlag
using PxRigidBodyFlags = PxFlags<PxRigidBodyFlag::Enum, PxU8>;

class PxRigidBody : public PxRigidActor
{
public:
    // The centre of mass and the inertia's principal axes, relative to the actor.
    virtual void setCMassLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getCMassLocalPose() const = 0;
    virtual void setMass(PxReal mass) = 0;
    virtual PxReal getMass() const = 0;
    virtual PxReal getInvMass() const = 0;
    virtual void setMassSpaceInertiaTensor(const PxVec3& m) = 0;
    virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
    virtual PxVec3 getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const PxVec3& velocity, bool autowake = true) = 0;
    virtual PxVec3 getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const PxVec3& velocity, bool autowake = true) = 0;
    // Accumulated until the next step (forces and accelerations) or applied at once (impulses
    // and velocity changes), at the centre of mass.
    virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void clearForce(PxForceMode::Enum mode = PxForceMode::eFORCE) = 0;
    virtual void clearTorque(PxForceMode::Enum mode = PxForceMode::eFORCE) = 0;
    virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
    virtual void setRigidBodyFlags(PxRigidBodyFlags flags) = 0;
    virtual PxRigidBodyFlags getRigidBodyFlags() const = 0;
};

class PxRigidDynamic : public PxRigidBody
{
public:
    // Moves a kinematic body to the pose over the next step (its velocity follows from it).
    virtual void setKinematicTarget(const PxTransform& destination) = 0;
    virtual bool getKinematicTarget(PxTransform& target) const = 0;
    virtual void setLinearDamping(PxReal damping) = 0;
    virtual PxReal getLinearDamping() const = 0;
    virtual void setAngularDamping(PxReal damping) = 0;
    virtual PxReal getAngularDamping() const = 0;
    virtual void setMaxAngularVelocity(PxReal maxAngularVelocity) = 0;
    virtual PxReal getMaxAngularVelocity() const = 0;
    virtual void setMaxDepenetrationVelocity(PxReal velocity) = 0;
    virtual PxReal getMaxDepenetrationVelocity() const = 0;
    virtual bool isSleeping() const = 0;
    virtual void setSleepThreshold(PxReal threshold) = 0;
    virtual PxReal getSleepThreshold() const = 0;
    virtual void setWakeCounter(PxReal wakeCounterValue) = 0;
    virtual PxReal getWakeCounter() const = 0;
    virtual void wakeUp() = 0;
    virtual void putToSleep() = 0;
    virtual void setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters = 1) = 0;
    virtual void getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const = 0;
};

template<typename T>
T* PxActor::is()
{
    return const_cast<T*>(static_cast<const PxActor*>(this)->is<T>());
}
template<>
inline const PxActor* PxActor::is<PxActor>() const
{
    return this;
}
template<>
inline const PxRigidActor* PxActor::is<PxRigidActor>() const
{
    return getType() == PxActorType::eRIGID_STATIC || getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<const PxRigidActor*>(this)
                                                                                               : nullptr;
}
template<>
inline const PxRigidStatic* PxActor::is<PxRigidStatic>() const
{
    return getType() == PxActorType::eRIGID_STATIC ? static_cast<const PxRigidStatic*>(this) : nullptr;
}
template<>
inline const PxRigidBody* PxActor::is<PxRigidBody>() const
{
    return getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<const PxRigidBody*>(this) : nullptr;
}
template<>
inline const PxRigidDynamic* PxActor::is<PxRigidDynamic>() const
{
    return getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<const PxRigidDynamic*>(this) : nullptr;
}

// ---- Filtering and events -------------------------------------------------------------------

namespace PxFilterObjectFlag
{
enum Enum : PxU32
{
    eKINEMATIC = 16,
    eTRIGGER = 32
};
} // namespace PxFilterObjectFlag
namespace PxFilterObjectType
{
enum Enum : PxU32
{
    eRIGID_STATIC = 0,
    eRIGID_DYNAMIC = 1
};
} // namespace PxFilterObjectType
using PxFilterObjectAttributes = PxU32;

namespace PxFilterFlag
{
enum Enum : PxU16
{
    eKILL = 1,
    eSUPPRESS = 2,
    eCALLBACK = 4,
    eNOTIFY = 12,
    eDEFAULT = 0
};
} // namespace PxFilterFlag
using PxFilterFlags = PxFlags<PxFilterFlag::Enum, PxU16>;

namespace PxPairFlag
{
enum Enum : PxU16
{
    eSOLVE_CONTACT = 0x1,
    eMODIFY_CONTACTS = 0x2,
    eNOTIFY_TOUCH_FOUND = 0x4,
    eNOTIFY_TOUCH_PERSISTS = 0x8,
    eNOTIFY_TOUCH_LOST = 0x10,
    eNOTIFY_CONTACT_IMPULSES = 0x20,
    eNOTIFY_CONTACT_POINTS = 0x200,
    eDETECT_DISCRETE_CONTACT = 0x400,
    eDETECT_CCD_CONTACT = 0x800,
    eCONTACT_DEFAULT = 0x401,
    eTRIGGER_DEFAULT = 0x414
};
} // namespace PxPairFlag
using PxPairFlags = PxFlags<PxPairFlag::Enum, PxU16>;

// Called once per new shape pair (and again after either shape's simulation filter data is
// written). Runs during simulate, on the thread of the step.
using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags,
                                                   const void* constantBlock, PxU32 constantBlockSize);

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0; // negative in penetration
    PxVec3 normal;         // the direction shape 0 moves to separate from shape 1
    PxU32 internalFaceIndex0 = 0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1 = 0;
};

namespace PxContactPairFlag
{
enum Enum : PxU16
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
    eACTOR_PAIR_HAS_FIRST_TOUCH = 4,
    eACTOR_PAIR_LOST_TOUCH = 8,
    eINTERNAL_HAS_IMPULSES = 0x20
};
} // namespace PxContactPairFlag
using PxContactPairFlags = PxFlags<PxContactPairFlag::Enum, PxU16>;

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    const PxContactPairPoint* contactPoints = nullptr; // the layer's own record of the points
    PxU32 contactCount = 0;
    PxContactPairFlags flags;
    PxPairFlags events;
    // Copies up to bufferSize points; the count copied.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const;
};

namespace PxContactPairHeaderFlag
{
enum Enum : PxU16
{
    eREMOVED_ACTOR_0 = 1,
    eREMOVED_ACTOR_1 = 2
};
} // namespace PxContactPairHeaderFlag
using PxContactPairHeaderFlags = PxFlags<PxContactPairHeaderFlag::Enum, PxU16>;

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxContactPairHeaderFlags flags;
};

namespace PxTriggerPairFlag
{
enum Enum : PxU8
{
    eREMOVED_SHAPE_TRIGGER = 1,
    eREMOVED_SHAPE_OTHER = 2
};
} // namespace PxTriggerPairFlag
using PxTriggerPairFlags = PxFlags<PxTriggerPairFlag::Enum, PxU8>;

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND; // found or lost
    PxTriggerPairFlags flags;
};

class PxConstraint;

// The kind of object behind a constraint's external reference.
namespace PxConstraintExtIDs
{
enum Enum : PxU32
{
    eJOINT = 1 // the reference is the PxJoint
};
} // namespace PxConstraintExtIDs

// A broken constraint, reported by onConstraintBreak at the fetch after the step that broke it.
struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr; // the PxJoint for type eJOINT
    PxU32 type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;

protected:
    virtual ~PxSimulationEventCallback() = default;
};

// ---- Queries --------------------------------------------------------------------------------

namespace PxHitFlag
{
enum Enum : PxU16
{
    ePOSITION = 0x1,
    eNORMAL = 0x2,
    eDISTANCE = 0x4,
    eUV = 0x8,
    eINITIAL_OVERLAP = 0x10,
    // Rays report every triangle of a mesh or height field they cross (nearest first), each its
    // own hit, in place of the nearest alone. Sweeps and overlaps ignore it.
    eMESH_MULTIPLE = 0x20,
    // Any hit of a mesh will do; the layer answers with the nearest, which is one.
    eMESH_ANY = 0x40,
    // Triangle meshes and height fields are hit from behind too; without it back faces are culled.
    eMESH_BOTH_SIDES = 0x80,
    ePRECISE_SWEEP = 0x100,
    // A sweep starting in overlap reports the penetration: negative distance, separating normal.
    eMTD = 0x200,
    eDEFAULT = 0x7
};
} // namespace PxHitFlag
using PxHitFlags = PxFlags<PxHitFlag::Enum, PxU16>;

namespace PxQueryFlag
{
enum Enum : PxU16
{
    eSTATIC = 0x1,
    eDYNAMIC = 0x2,
    ePREFILTER = 0x4,
    ePOSTFILTER = 0x8,
    eANY_HIT = 0x10,
    eNO_BLOCK = 0x20
};
} // namespace PxQueryFlag
using PxQueryFlags = PxFlags<PxQueryFlag::Enum, PxU16>;

namespace PxQueryHitType
{
enum Enum : PxI32
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2
};
} // namespace PxQueryHitType

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxQueryFilterData(const PxFilterData& d, PxQueryFlags f) : data(d), flags(f) {}
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC));
};

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu; // the triangle of a mesh or height field, else 0xFFFFFFFF
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = 3.4028235e38f;
};

struct PxRaycastHit : PxLocationHit
{
    PxReal u = 0, v = 0; // barycentric: position = (1 − u − v)·v0 + u·v1 + v·v2
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

// Decides per candidate shape (before the exact test, once per shape) and per hit (after it).
class PxQueryFilterCallback
{
public:
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                           PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
    virtual ~PxQueryFilterCallback() = default;
};

// A shape the caller expects to be hit. The layer always tests every candidate, so a cache
// changes no answer (the callers pass none).
struct PxQueryCache
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};

// Where a query puts its hits: the nearest blocking hit, and touching hits in a buffer the
// handler empties whenever it fills and once at the end; a handler returning false stops.
template<typename HitType>
struct PxHitCallback
{
    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
    PxHitCallback(HitType* touchBuffer, PxU32 touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
    virtual ~PxHitCallback() = default;
    virtual bool processTouches(const HitType* buffer, PxU32 nbHits) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};

// Keeps what fits: up to the buffer's capacity of touches.
template<typename HitType>
struct PxHitBuffer : PxHitCallback<HitType>
{
    explicit PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 touchCapacity = 0) : PxHitCallback<HitType>(touchBuffer, touchCapacity) {}
    bool processTouches(const HitType*, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
    const HitType& getTouch(PxU32 index) const { return this->touches[index]; }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

// Exact tests of one geometry at a pose.
struct PxGeometryQuery
{
    // Hits of a ray: the nearest one, or with eMESH_MULTIPLE every triangle of a mesh or height
    // field it crosses, nearest first, at most maxHits (anyHit: one is enough); a start inside a
    // solid gives distance 0 and the normal against the ray.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist,
                         PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit = false);
    // geometry0 moved along unitDir against geometry1; a start in contact gives distance 0.
    static bool sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geometry0, const PxTransform& pose0,
                      const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& sweepHit,
                      PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT), PxReal inflation = 0.0f);
    static bool overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1);
    // Squared distance from the point to the geometry, 0 inside; negative for a geometry without
    // a solid (meshes, height fields).
    static PxReal pointDistance(const PxVec3& point, const PxGeometry& geometry, const PxTransform& pose, PxVec3* closestPoint = nullptr);
    // True when the two overlap: direction moves geometry0 out by depth.
    static bool computePenetration(PxVec3& direction, PxF32& depth, const PxGeometry& geometry0, const PxTransform& pose0,
                                   const PxGeometry& geometry1, const PxTransform& pose1);
    // Exact bounds (no margin), their extents scaled by inflation about the centre.
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation = 1.01f);
};

// ---- Scene ----------------------------------------------------------------------------------

namespace PxSceneFlag
{
enum Enum : PxU32
{
    eENABLE_ACTIVETRANSFORMS = 0x2,
    eENABLE_CCD = 0x4,
    eDISABLE_CCD_RESWEEP = 0x8,
    eADAPTIVE_FORCE = 0x10,
    eENABLE_KINEMATIC_STATIC_PAIRS = 0x20,
    eENABLE_KINEMATIC_PAIRS = 0x40,
    eENABLE_PCM = 0x200
};
} // namespace PxSceneFlag
using PxSceneFlags = PxFlags<PxSceneFlag::Enum, PxU32>;

namespace PxBroadPhaseType
{
enum Enum : PxI32
{
    eSAP = 0,
    eMBP = 1
};
} // namespace PxBroadPhaseType

struct PxBroadPhaseRegion
{
    PxBounds3 bounds;
    void* userData = nullptr;
};

class PxSceneDesc
{
public:
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale) {}
    bool isValid() const;
    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSceneFlags flags;
    PxBroadPhaseType::Enum broadPhaseType = PxBroadPhaseType::eSAP;
    PxReal bounceThresholdVelocity = 2.0f;
    PxTolerancesScale tolerancesScale;
    void* userData = nullptr;
};

struct PxSimulationStatistics
{
    PxU32 nbActiveConstraints = 0; // unbroken joints with an awake body
    PxU32 nbActiveDynamicBodies = 0;
    PxU32 nbActiveKinematicBodies = 0;
    PxU32 nbStaticBodies = 0;
    PxU32 nbDynamicBodies = 0; // non-kinematic dynamic bodies in the scene
    PxU32 nbShapes[PxGeometryType::eGEOMETRY_COUNT] = {};
};

class PxBatchQuery;
struct PxBatchQueryDesc;

class PxScene
{
public:
    virtual void release() = 0;
    virtual void addActor(PxActor& actor) = 0;
    virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbActors(PxActorTypeSelectionFlags types) const = 0;
    virtual PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    virtual void setGravity(const PxVec3& gravity) = 0;
    virtual PxVec3 getGravity() const = 0;
    virtual void setBounceThresholdVelocity(PxReal t) = 0;
    virtual PxReal getBounceThresholdVelocity() const = 0;
    virtual void setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client = 0) = 0;
    virtual PxSimulationEventCallback* getSimulationEventCallback(PxU32 client = 0) const = 0;
    virtual PxSceneFlags getFlags() const = 0;
    // One step of elapsedTime (no sub-steps), run as a task of the scene's dispatcher; the
    // completion task loses a reference when the step is over.
    virtual void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                          PxU32 scratchMemBlockSize = 0, bool controlSimulation = true) = 0;
    // Waits for the step (when block) and delivers its events on this thread; false when no
    // step has finished.
    virtual bool fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;
    virtual bool checkResults(bool block = false) = 0;
    virtual void getSimulationStatistics(PxSimulationStatistics& stats) const = 0;
    virtual PxTaskManager* getTaskManager() const = 0;
    virtual PxCpuDispatcher* getCpuDispatcher() const = 0;
    // Region bookkeeping of the multi-box broad phase (type 1); the pairs come from one tree.
    virtual PxU32 getNbBroadPhaseRegions() const = 0;
    virtual PxU32 getBroadPhaseRegions(PxBroadPhaseRegion* buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    virtual PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion = false) = 0;
    virtual bool removeBroadPhaseRegion(PxU32 handle) = 0;
    virtual PxBroadPhaseType::Enum getBroadPhaseType() const = 0;
    // The queries see shapes with the scene-query flag. Without a filter callback (or without
    // ePREFILTER) every shape counts as blocking.
    virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                         PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT), const PxQueryFilterData& filterData = PxQueryFilterData(),
                         PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr) const = 0;
    virtual bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                       PxSweepCallback& hitCall, PxHitFlags hitFlags = PxHitFlags(PxHitFlag::eDEFAULT),
                       const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
                       const PxQueryCache* cache = nullptr, PxReal inflation = 0.0f) const = 0;
    virtual bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                         const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const = 0;
    // Rays run together over the scene's query shapes (Vehicle/PhysicsEngineVehicle.h); null
    // (invalid parameter) for a description without result memory.
    PxBatchQuery* createBatchQuery(const PxBatchQueryDesc& desc);
    void* userData = nullptr;

protected:
    virtual ~PxScene() = default;
};

// Mass, centre of mass and inertia of a body from its shapes, force at a point, point velocity.
struct PxRigidBodyExt
{
    // Uniform density over the body's simulation shapes (spheres, boxes, capsules exactly; convex
    // hulls by their tetrahedra); sets mass, centre of mass and inertia. False when the shapes
    // give no volume.
    static bool updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose = nullptr);
    // The same, to a given total mass.
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr);
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE,
                              bool wakeup = true);
    static void addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE,
                                   bool wakeup = true);
    // A force in the body's frame at a point in the body's frame.
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                        PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos);
    static PxVec3 getLocalVelocityAtLocalPos(const PxRigidBody& body, const PxVec3& pos);
    // Sweeps every scene-query shape of the body; a filter data of four zero words means each
    // shape's own query filter data. The body's own shapes are never hit.
    static bool linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                  PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                  PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr,
                                  PxReal inflation = 0.0f);
    static PxU32 linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                     PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize, PxSweepHit& block,
                                     PxI32& blockingShapeIndex, bool& overflow, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                     PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr,
                                     PxReal inflation = 0.0f);
};

// ---- Character controllers --------------------------------------------------------------------
//
// A capsule moved by explicit displacements through the scene (collide and slide), not by the
// simulation. Each controller owns a kinematic actor with one capsule shape standing upright in
// the scene (user data of neither is set by the layer), so bodies collide with it; the
// controller never pushes what it touches, it reports it.
//
// A move runs three passes along the up axis (0, 1, 0): up (the displacement's upward part, plus
// the step offset while the move has a sideways part), sideways (collide and slide: each hit
// takes the displacement's component into the surface away, in the horizontal plane, so
// sliding never climbs), and down (the upward step taken back plus the downward part, plus a
// short probe for ground within reach). A sweep is the capsule grown by the contact offset: the
// controller comes to rest a contact offset (and a 0.001 skin) away from what it touches. Shapes
// the capsule already touches block only a motion into them. When the down pass ends, after the
// controller rose, on a surface steeper than the slope limit (its normal's up part below the
// limit's cosine) or on ground higher above the foot than the step offset (an edge its round
// bottom rests on), the move is made again without the step: neither is climbed. Passes shorter
// than the minimum move distance move nothing (the ground probe still runs). Hits are reported
// to the description's report callback after the move; the controller's own shape and trigger
// shapes are never hit. Climbing mode and non-walkable mode are kept: every controller climbs at
// most the step offset per move and never climbs a non-walkable slope.

struct PxExtendedVec3
{
    double x = 0, y = 0, z = 0;
    constexpr PxExtendedVec3() = default;
    constexpr PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

namespace PxControllerShapeType
{
enum Enum : PxI32
{
    eBOX = 0,
    eCAPSULE = 1
};
} // namespace PxControllerShapeType

namespace PxControllerNonWalkableMode
{
enum Enum : PxI32
{
    ePREVENT_CLIMBING = 0,
    ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1
};
} // namespace PxControllerNonWalkableMode

namespace PxCapsuleClimbingMode
{
enum Enum : PxI32
{
    eEASY = 0,
    eCONSTRAINED = 1
};
} // namespace PxCapsuleClimbingMode

namespace PxControllerCollisionFlag
{
enum Enum : PxU8
{
    eCOLLISION_SIDES = 1,
    eCOLLISION_UP = 2,
    eCOLLISION_DOWN = 4
};
} // namespace PxControllerCollisionFlag
using PxControllerCollisionFlags = PxFlags<PxControllerCollisionFlag::Enum, PxU8>;

class PxController;
class PxControllerManager;
class PxObstacleContext;
class PxControllerBehaviorCallback;

struct PxControllerHit
{
    PxController* controller = nullptr; // the moving controller
    PxExtendedVec3 worldPos;            // the contact point
    PxVec3 worldNormal;                 // the touched surface's normal, towards the controller
    PxVec3 dir;                         // the pass's unit direction of motion
    PxReal length = 0;                  // the pass's length of motion
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

// Called during a move, on its thread; the callbacks must not move or release controllers.
class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;

protected:
    virtual ~PxUserControllerHitReport() = default;
};

// Whether two controllers collide (false: the moving one passes through the other).
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// What a move's sweeps see: the query flags (static, dynamic, pre-filter), the filter data and
// callback the pre-filter gets, and the filter of other controllers.
struct PxControllerFilters
{
    explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr,
                                 PxControllerFilterCallback* cctFilterCallback = nullptr)
        : mFilterData(filterData)
        , mFilterCallback(callback)
        , mFilterFlags(PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)))
        , mCCTFilterCallback(cctFilterCallback)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxQueryFlags mFilterFlags;
    PxControllerFilterCallback* mCCTFilterCallback;
};

class PxControllerDesc
{
public:
    virtual ~PxControllerDesc() = default;
    // Scale coefficient and density at least 0, volume growth at least 1, slope limit at least 0,
    // step offset at least 0, contact offset above 0, a material and a finite position.
    virtual bool isValid() const;
    PxControllerShapeType::Enum getType() const { return mType; }

    PxExtendedVec3 position;              // the capsule's centre
    PxVec3 upDirection{0.0f, 1.0f, 0.0f}; // kept; the layer moves along (0, 1, 0)
    PxF32 slopeLimit = 0.707f;            // cosine of the steepest walkable slope; 0: any
    PxF32 invisibleWallHeight = 0.0f;     // kept
    PxF32 maxJumpHeight = 0.0f;           // kept
    PxF32 contactOffset = 0.1f;
    PxF32 stepOffset = 0.5f;
    PxF32 density = 10.0f;     // kept
    PxF32 scaleCoeff = 0.8f;   // kept: the kinematic capsule has the controller's size
    PxF32 volumeGrowth = 1.5f; // kept
    PxUserControllerHitReport* reportCallback = nullptr;
    PxControllerBehaviorCallback* behaviorCallback = nullptr; // kept
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    // The sweeps are precise ones (the layer's sweeps always are; kept and read back).
    bool preciseSweeps = false;
    PxMaterial* material = nullptr;
    void* userData = nullptr;

protected:
    explicit PxControllerDesc(PxControllerShapeType::Enum type) : mType(type) {}

private:
    PxControllerShapeType::Enum mType;
};

class PxCapsuleControllerDesc : public PxControllerDesc
{
public:
    PxCapsuleControllerDesc() : PxControllerDesc(PxControllerShapeType::eCAPSULE) {}
    // The base's rules, a radius and a height above 0, and a step offset within height + 2 radius.
    bool isValid() const override;
    PxF32 radius = 0.0f;
    PxF32 height = 0.0f; // the cylinder between the two half spheres
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PxController
{
public:
    // Releases the controller with its actor and shape.
    virtual void release() = 0;
    virtual PxControllerShapeType::Enum getType() const = 0;
    // Moves by the displacement (see above); elapsedTime is kept (getLastElapsedTime), the layer
    // has no moving platforms to ride. Obstacles are not supported (pass null).
    virtual PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime, const PxControllerFilters& filters,
                                            const PxObstacleContext* obstacles = nullptr) = 0;
    // Teleports the capsule's centre (no collision); false for a position that is not finite.
    virtual bool setPosition(const PxExtendedVec3& position) = 0;
    virtual const PxExtendedVec3& getPosition() const = 0;
    // The bottom of the capsule less the contact offset.
    virtual PxExtendedVec3 getFootPosition() const = 0;
    virtual PxRigidDynamic* getActor() const = 0;
    virtual void setStepOffset(PxF32 offset) = 0;
    virtual PxF32 getStepOffset() const = 0;
    virtual void setContactOffset(PxF32 offset) = 0;
    virtual PxF32 getContactOffset() const = 0;
    virtual PxF32 getSlopeLimit() const = 0;
    virtual PxVec3 getUpDirection() const = 0;
    virtual PxControllerNonWalkableMode::Enum getNonWalkableMode() const = 0;
    virtual bool getPreciseSweeps() const = 0;
    // Forgets what the last move touched (the layer keeps no cache; nothing to do).
    virtual void invalidateCache() = 0;
    virtual PxF32 getLastElapsedTime() const = 0;
    virtual PxScene* getScene() = 0;
    virtual void* getUserData() const = 0;
    virtual void setUserData(void* userData) = 0;

protected:
    virtual ~PxController() = default;
};

class PxCapsuleController : public PxController
{
public:
    // Refused (invalid parameter) for values that are not finite or not above 0.
    virtual bool setRadius(PxF32 radius) = 0;
    virtual PxF32 getRadius() const = 0;
    virtual bool setHeight(PxF32 height) = 0;
    virtual PxF32 getHeight() const = 0;
    virtual PxCapsuleClimbingMode::Enum getClimbingMode() const = 0;
};

class PxControllerManager
{
public:
    // Releases every controller, then the manager.
    virtual void release() = 0;
    virtual PxScene& getScene() const = 0;
    virtual PxU32 getNbControllers() const = 0;
    virtual PxController* getController(PxU32 index) = 0;
    // Null (invalid parameter) for a description isValid refuses, or when the actor or shape
    // cannot be made.
    virtual PxController* createController(const PxControllerDesc& desc) = 0;
    virtual void purgeControllers() = 0;
    // With recovery on (the default), a move first pushes the capsule out of shapes it overlaps.
    virtual void setOverlapRecoveryModule(bool flag) = 0;
    virtual bool getOverlapRecoveryModule() const = 0;

protected:
    virtual ~PxControllerManager() = default;
};

// Null (invalid parameter) for a scene of no SDK of the layer.
PxControllerManager* PxCreateControllerManager(PxScene& scene);

// ---- Joints -----------------------------------------------------------------------------------
//
// A joint binds two actors (either may be null: the world) through a local frame on each. It
// acts while its actors are in one scene with their simulation on; the actors of a joint do not
// collide unless eCOLLISION_ENABLED is set. Each step measures the force and torque the joint
// applies to actor 0 (the torque about the joint's point on it); when either passes the break
// force or torque the joint breaks: eBROKEN is set, it stops acting, and onConstraintBreak
// reports it at the next fetchResults. Releasing an actor breaks its joints without a report and
// leaves that actor's slot null.

namespace PxJointActorIndex
{
enum Enum : PxI32
{
    eACTOR0 = 0,
    eACTOR1 = 1
};
} // namespace PxJointActorIndex

namespace PxConstraintFlag
{
enum Enum : PxU16
{
    eBROKEN = 1,
    ePROJECT_TO_ACTOR0 = 2,
    ePROJECT_TO_ACTOR1 = 4,
    ePROJECTION = 6, // kept and read back; the layer does not project
    eCOLLISION_ENABLED = 8,
    eVISUALIZATION = 32,
    eDISABLE_PREPROCESSING = 512 // kept and read back
};
} // namespace PxConstraintFlag
using PxConstraintFlags = PxFlags<PxConstraintFlag::Enum, PxU16>;

namespace PxJointConcreteType
{
enum Enum : PxU16
{
    eSPHERICAL = 256,
    eREVOLUTE = 257,
    ePRISMATIC = 258,
    eFIXED = 259,
    eDISTANCE = 260,
    eD6 = 261
};
} // namespace PxJointConcreteType

class PxConstraint
{
public:
    // What the joint applied to actor 0 in the last step: force, and torque about the joint's
    // point on actor 0 (world frame); zero before the first step and while detached.
    virtual void getForce(PxVec3& linear, PxVec3& angular) const = 0;
    virtual PxConstraintFlags getFlags() const = 0;
    // Kept and read back (Bullet's solver has no such threshold).
    virtual void setMinResponseThreshold(PxReal threshold) = 0;
    virtual PxReal getMinResponseThreshold() const = 0;
    virtual void* getExternalReference(PxU32& typeID) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;
    virtual PxScene* getScene() const = 0;

protected:
    virtual ~PxConstraint() = default;
};

class PxD6Joint;
class PxFixedJoint;
class PxRevoluteJoint;
class PxDistanceJoint;

class PxJoint
{
public:
    // Refused (invalid operation) while the joint's scene steps.
    virtual void release() = 0;
    virtual PxU16 getConcreteType() const = 0;
    // Refused (invalid parameter) for two nulls, the same actor twice, or an actor of no SDK.
    virtual void setActors(PxRigidActor* actor0, PxRigidActor* actor1) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;
    // The frame relative to its actor (the world for a null actor).
    virtual void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) = 0;
    virtual PxTransform getLocalPose(PxJointActorIndex::Enum actor) const = 0;
    virtual void setBreakForce(PxReal force, PxReal torque) = 0;
    virtual void getBreakForce(PxReal& force, PxReal& torque) const = 0;
    // eBROKEN is the joint's own: it cannot be set or cleared.
    virtual void setConstraintFlags(PxConstraintFlags flags) = 0;
    virtual void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) = 0;
    virtual PxConstraintFlags getConstraintFlags() const = 0;
    // Inverse mass and inertia scales of each actor: kept and read back (Bullet's solver uses
    // each body's own mass for every constraint).
    virtual void setInvMassScale0(PxReal scale) = 0;
    virtual PxReal getInvMassScale0() const = 0;
    virtual void setInvInertiaScale0(PxReal scale) = 0;
    virtual PxReal getInvInertiaScale0() const = 0;
    virtual void setInvMassScale1(PxReal scale) = 0;
    virtual PxReal getInvMassScale1() const = 0;
    virtual void setInvInertiaScale1(PxReal scale) = 0;
    virtual PxReal getInvInertiaScale1() const = 0;
    virtual PxConstraint* getConstraint() const = 0;
    virtual PxScene* getScene() const = 0;
    // Without RTTI: this joint as T (PxD6Joint, PxFixedJoint, PxRevoluteJoint, PxDistanceJoint),
    // or null.
    template<typename T>
    T* is();
    void* userData = nullptr;

protected:
    virtual ~PxJoint() = default;
};

// A fixed joint holds its two frames together.
class PxFixedJoint : public PxJoint
{
public:
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

namespace PxD6Axis
{
enum Enum : PxI32
{
    eX = 0,
    eY = 1,
    eZ = 2,
    eTWIST = 3,  // about frame 0's X
    eSWING1 = 4, // about Y
    eSWING2 = 5, // about Z
    eCOUNT = 6
};
} // namespace PxD6Axis

namespace PxD6Motion
{
enum Enum : PxI32
{
    eLOCKED = 0,
    eLIMITED = 1,
    eFREE = 2
};
} // namespace PxD6Motion

namespace PxD6Drive
{
enum Enum : PxI32
{
    eX = 0,
    eY = 1,
    eZ = 2,
    eSWING = 3,
    eTWIST = 4,
    eSLERP = 5, // all three angles; used in place of swing and twist while it has a gain
    eCOUNT = 6
};
} // namespace PxD6Drive

namespace PxD6JointDriveFlag
{
enum Enum : PxU32
{
    eACCELERATION = 1
};
} // namespace PxD6JointDriveFlag
using PxD6JointDriveFlags = PxFlags<PxD6JointDriveFlag::Enum, PxU32>;

// A limit's softness (stiffness and damping 0: hard) and bounce. A soft limit, once passed,
// pulls back as an implicit spring and damper; a hard one reached faster than the bounce
// threshold leaves at restitution times the speed it came with.
struct PxJointLimitParameters
{
    PxReal restitution = 0;
    PxReal bounceThreshold = 0;
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal contactDistance = 0;
    bool isSoft() const { return stiffness > 0 || damping > 0; }
};

// Frame 1's origin stays within value of frame 0's over the limited linear axes (one axis: a
// slot, two: a disc, three: a ball).
struct PxJointLinearLimit : PxJointLimitParameters
{
    explicit PxJointLinearLimit(PxReal extent = 3.4028235e38f) : value(extent) {}
    PxReal value;
};

struct PxJointAngularLimitPair : PxJointLimitParameters
{
    PxJointAngularLimitPair(PxReal lowerLimit = -3.1415927f / 2, PxReal upperLimit = 3.1415927f / 2) : upper(upperLimit), lower(lowerLimit) {}
    PxReal upper, lower;
};

// The swing cone: with both swings limited, frame 1's X axis stays inside the ellipse of
// half-angles yAngle (turning about Y) and zAngle (about Z); with one, that angle alone.
struct PxJointLimitCone : PxJointLimitParameters
{
    PxJointLimitCone(PxReal y = 3.1415927f / 2, PxReal z = 3.1415927f / 2) : yAngle(y), zAngle(z) {}
    PxReal yAngle, zAngle;
};

// force = stiffness · (target − position) + damping · (target velocity − velocity), within
// ± forceLimit, solved implicitly (any stiffness is stable); acceleration drives scale the gains
// by the driven axis's mass.
struct PxD6JointDrive
{
    PxD6JointDrive() = default;
    PxD6JointDrive(PxReal driveStiffness, PxReal driveDamping, PxReal driveForceLimit, bool isAcceleration = false)
        : stiffness(driveStiffness)
        , damping(driveDamping)
        , forceLimit(driveForceLimit)
        , flags(isAcceleration ? PxD6JointDriveFlags(PxD6JointDriveFlag::eACCELERATION) : PxD6JointDriveFlags())
    {
    }
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal forceLimit = 3.4028235e38f;
    PxD6JointDriveFlags flags;
};

// Six axes of frame 1 against frame 0, each locked, limited or free; drives towards a pose and
// a velocity given in frame 0. All axes start locked.
class PxD6Joint : public PxJoint
{
public:
    virtual void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) = 0;
    virtual PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const = 0;
    // The current angles of frame 1 against frame 0 (radians).
    virtual PxReal getTwist() const = 0;
    virtual PxReal getSwingYAngle() const = 0;
    virtual PxReal getSwingZAngle() const = 0;
    virtual void setLinearLimit(const PxJointLinearLimit& limit) = 0;
    virtual PxJointLinearLimit getLinearLimit() const = 0;
    virtual void setTwistLimit(const PxJointAngularLimitPair& limit) = 0;
    virtual PxJointAngularLimitPair getTwistLimit() const = 0;
    virtual void setSwingLimit(const PxJointLimitCone& limit) = 0;
    virtual PxJointLimitCone getSwingLimit() const = 0;
    virtual void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) = 0;
    virtual PxD6JointDrive getDrive(PxD6Drive::Enum index) const = 0;
    virtual void setDrivePosition(const PxTransform& pose) = 0;
    virtual PxTransform getDrivePosition() const = 0;
    virtual void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) = 0;
    virtual void getDriveVelocity(PxVec3& linear, PxVec3& angular) const = 0;
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

namespace PxRevoluteJointFlag
{
enum Enum : PxU16
{
    eLIMIT_ENABLED = 1,
    eDRIVE_ENABLED = 2,
    // The drive adds no force while the joint turns faster than the drive velocity.
    eDRIVE_FREESPIN = 4
};
} // namespace PxRevoluteJointFlag
using PxRevoluteJointFlags = PxFlags<PxRevoluteJointFlag::Enum, PxU16>;

// A hinge about the frames' X axis: frame 1 turns against frame 0 about it and nothing else.
class PxRevoluteJoint : public PxJoint
{
public:
    // Frame 1's turn against frame 0 about X (radians, in (−π, π]), and its rate.
    virtual PxReal getAngle() const = 0;
    virtual PxReal getVelocity() const = 0;
    virtual void setLimit(const PxJointAngularLimitPair& limits) = 0;
    virtual PxJointAngularLimitPair getLimit() const = 0;
    // The drive turns actor 1 against actor 0 at this rate, with at most the force limit
    // (a torque).
    virtual void setDriveVelocity(PxReal velocity) = 0;
    virtual PxReal getDriveVelocity() const = 0;
    virtual void setDriveForceLimit(PxReal limit) = 0;
    virtual PxReal getDriveForceLimit() const = 0;
    virtual void setRevoluteJointFlags(PxRevoluteJointFlags flags) = 0;
    virtual void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) = 0;
    virtual PxRevoluteJointFlags getRevoluteJointFlags() const = 0;
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

namespace PxDistanceJointFlag
{
enum Enum : PxU16
{
    eMAX_DISTANCE_ENABLED = 2,
    eMIN_DISTANCE_ENABLED = 4,
    eSPRING_ENABLED = 8 // a limit passed by more than the tolerance pulls back as an (implicit) spring
};
} // namespace PxDistanceJointFlag
using PxDistanceJointFlags = PxFlags<PxDistanceJointFlag::Enum, PxU16>;

// Keeps the frames' origins between a minimum and a maximum distance; the joint acts only
// past a limit by more than the tolerance. New joints have the maximum enabled (0 to 0).
class PxDistanceJoint : public PxJoint
{
public:
    // The frames' origins' current distance.
    virtual PxReal getDistance() const = 0;
    virtual void setMinDistance(PxReal distance) = 0;
    virtual PxReal getMinDistance() const = 0;
    virtual void setMaxDistance(PxReal distance) = 0;
    virtual PxReal getMaxDistance() const = 0;
    virtual void setTolerance(PxReal tolerance) = 0;
    virtual PxReal getTolerance() const = 0;
    virtual void setStiffness(PxReal stiffness) = 0;
    virtual PxReal getStiffness() const = 0;
    virtual void setDamping(PxReal damping) = 0;
    virtual PxReal getDamping() const = 0;
    virtual void setDistanceJointFlags(PxDistanceJointFlags flags) = 0;
    virtual void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) = 0;
    virtual PxDistanceJointFlags getDistanceJointFlags() const = 0;
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

template<>
inline PxRevoluteJoint* PxJoint::is<PxRevoluteJoint>()
{
    return getConcreteType() == PxJointConcreteType::eREVOLUTE ? static_cast<PxRevoluteJoint*>(this) : nullptr;
}
template<>
inline PxDistanceJoint* PxJoint::is<PxDistanceJoint>()
{
    return getConcreteType() == PxJointConcreteType::eDISTANCE ? static_cast<PxDistanceJoint*>(this) : nullptr;
}
template<>
inline PxD6Joint* PxJoint::is<PxD6Joint>()
{
    return getConcreteType() == PxJointConcreteType::eD6 ? static_cast<PxD6Joint*>(this) : nullptr;
}
template<>
inline PxFixedJoint* PxJoint::is<PxFixedJoint>()
{
    return getConcreteType() == PxJointConcreteType::eFIXED ? static_cast<PxFixedJoint*>(this) : nullptr;
}

class PxPhysics;

// Null (invalid parameter) for two null actors, the same actor twice or invalid frames.
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                           const PxTransform& localFrame1);
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                 const PxTransform& localFrame1);
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);

// ---- SDK --------------------------------------------------------------------------------------

class PxProfileZoneManager;

class PxPhysics
{
public:
    virtual void release() = 0;
    virtual PxFoundation& getFoundation() = 0;
    virtual const PxTolerancesScale& getTolerancesScale() const = 0;
    // Null (invalid parameter) when the description lacks a filter shader or dispatcher.
    virtual PxScene* createScene(const PxSceneDesc& desc) = 0;
    virtual PxU32 getNbScenes() const = 0;
    virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
    virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;
    // Null past 65535 materials.
    virtual PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) = 0;
    virtual PxU32 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    // Every shape of the SDK; creation past kMaxShapes fails.
    virtual PxU32 getNbShapes() const = 0;
    // Meshes read from cooked bytes; null (invalid parameter) for bytes the reader refuses.
    virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
    virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
    // Null (invalid parameter) for a description the layer refuses.
    virtual PxHeightField* createHeightField(const PxHeightFieldDesc& desc) = 0;
    virtual PxPhysicsInsertionCallback& getPhysicsInsertionCallback() = 0;
    static constexpr PxU32 kMaxShapes = 262143;
    static constexpr PxU32 kMaxMaterials = 65535;

protected:
    virtual ~PxPhysics() = default;
};

// Null when the version is not kPxPhysicsVersion, the foundation is missing or an SDK exists.
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                               bool trackOutstandingAllocations = false, PxProfileZoneManager* profileZoneManager = nullptr);
// Height fields are always available; kept for the callers' start-up order.
void PxRegisterHeightFields(PxPhysics& physics);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

// The layer's own count of live allocations through the foundation's allocator (tests).
PxU64 PxGetLiveAllocationCount();

// The most shapes the SDK holds: PxPhysics::kMaxShapes, unless a test lowers it (0 restores it)
// to reach the limit without creating a quarter of a million shapes.
PxU32 PxGetShapeLimit();
void PxSetShapeLimitForTests(PxU32 limit);

} // namespace physx
