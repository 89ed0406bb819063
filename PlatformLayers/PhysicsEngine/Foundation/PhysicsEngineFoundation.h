#pragma once

// The floor of the 3D physics engine everything else stands on: its scalar and vector types,
// flag sets, filter words, the foundation with its allocator and error callbacks, and the tasks
// a scene's step runs as. Threads: as PhysicsEngine.h says; the foundation's callbacks may be
// called from the dispatcher's threads during a step.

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

} // namespace physx
