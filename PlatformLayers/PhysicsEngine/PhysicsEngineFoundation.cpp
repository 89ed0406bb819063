/*
 * Holds the layer's process-wide state, the one foundation and the one SDK, and routes memory and
 * errors through them. Allocate and Free go to the caller's allocator and count live blocks;
 * ReportError filters by the foundation's mask and calls the caller's error callback. Bullet is
 * hooked to the same two functions while the foundation exists. The order is foundation, then SDK,
 * and the reverse at the end: each creation refuses a second instance, and the foundation refuses
 * to go while the SDK lives. The rest is the small code of tasks, geometry dispatch, material
 * mixing and descriptor checks.
 */
#include "PlatformLayers/PhysicsEngine/PhysicsEngineInternal.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdio>
#include <cstring>

namespace physx
{
namespace engine
{
namespace
{

// Lives in memory taken from the caller's allocator and keeps both callbacks by reference, so they
// must outlive it.
class Foundation final : public PxFoundation
{
public:
    Foundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : m_Allocator(allocator), m_Errors(errors) {}
    void release() override;
    void setErrorLevel(PxErrorCode::Enum mask) override { m_Mask.store(mask); }
    PxErrorCode::Enum getErrorLevel() const override { return m_Mask.load(); }
    PxErrorCallback& getErrorCallback() override { return m_Errors; }
    PxAllocatorCallback& getAllocatorCallback() override { return m_Allocator; }

private:
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_Errors;
    // Atomic because ReportError reads it on whichever thread raises the error.
    std::atomic<PxErrorCode::Enum> m_Mask{PxErrorCode::eMASK_ALL};
};

Foundation* g_Foundation = nullptr;
Physics* g_Physics = nullptr;
// Counts the foundation's own block too: 1 right after PxCreateFoundation, 0 again once everything
// is freed and the foundation released.
std::atomic<PxU64> g_LiveAllocations{0};

// Bullet asks for alignments of 16 bytes, which the allocator callback gives.
void* BulletAlignedAllocate(size_t size, int alignment)
{
    // The allocator callback promises 16 bytes and no more, so a stricter request fails instead of
    // getting memory that may be misaligned.
    if (alignment > 16)
    {
        PX_REPORT(PxErrorCode::eINTERNAL_ERROR, "Bullet asked for an alignment of %d bytes", alignment);
        return nullptr;
    }
    return Allocate(size, "Bullet");
}

void BulletAlignedFree(void* ptr) { Free(ptr); }

void* BulletAllocate(size_t size) { return Allocate(size, "Bullet"); }

} // namespace

void* Allocate(size_t size, const char* typeName)
{
    if (!g_Foundation)
        return nullptr;
    // A request for 0 bytes becomes 1, so that null can mean failure and nothing else.
    void* memory = g_Foundation->getAllocatorCallback().allocate(size == 0 ? 1 : size, typeName, __FILE__, __LINE__);
    if (!memory)
    {
        PX_REPORT(PxErrorCode::eOUT_OF_MEMORY, "allocation of %zu bytes failed", size);
        return nullptr;
    }
    // Reported but not refused: the block is still counted and returned, so a later Free balances
    // it.
    if ((reinterpret_cast<uintptr_t>(memory) & 15) != 0)
    {
        PX_REPORT(PxErrorCode::eINVALID_OPERATION, "the allocator returned memory not aligned to 16 bytes");
    }
    g_LiveAllocations.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

void Free(void* ptr)
{
    // Returns before the count is touched, so freeing null does not unbalance it.
    if (!ptr || !g_Foundation)
        return;
    g_LiveAllocations.fetch_sub(1, std::memory_order_relaxed);
    g_Foundation->getAllocatorCallback().deallocate(ptr);
}

void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    // Codes are bits: a code with no bit in the mask is dropped before the message is formatted.
    if (!g_Foundation || (static_cast<PxI32>(g_Foundation->getErrorLevel()) & static_cast<PxI32>(code)) == 0)
        return;
    // vsnprintf cuts a longer text at 1023 characters and still ends it with a zero.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // Reports the bare file name: "a/b/Scene.cpp" becomes "Scene.cpp". A path without a slash is
    // passed whole.
    const char* name = std::strrchr(file, '/');
    g_Foundation->getErrorCallback().reportError(code, message, name ? name + 1 : file, line);
}

bool IsLayerFoundation(const PxFoundation& foundation) { return g_Foundation != nullptr && &foundation == g_Foundation; }

Physics* TheSdk() { return g_Physics; }

void ForgetSdk() { g_Physics = nullptr; }

void Foundation::release()
{
    // The SDK's memory goes back through Free, which does nothing without a foundation, so the SDK
    // must be released first.
    if (g_Physics)
    {
        PX_INVALID_OPERATION("the foundation is released while the SDK exists");
        return;
    }
    // Bullet goes back to its own allocator; nothing of it may outlive the foundation.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    btAlignedAllocSetCustom(nullptr, nullptr);
    // Taken out before the destructor runs, because m_Allocator is a member of the object being
    // destroyed and the block is still to be returned.
    PxAllocatorCallback& allocator = m_Allocator;
    this->~Foundation();
    g_Foundation = nullptr;
    allocator.deallocate(this);
    g_LiveAllocations.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace engine

using namespace engine;

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != kPxPhysicsVersion)
    {
        // Calls the argument directly, as ReportError is silent while no foundation exists.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: the version does not match the layer's", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    if (g_Foundation)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation exists already", __FILE__, __LINE__);
        return nullptr;
    }
    void* memory = allocator.allocate(sizeof(Foundation), "Foundation", __FILE__, __LINE__);
    if (!memory)
        return nullptr;
    // Counted by hand: Allocate could not serve this block, since it needs the foundation that is
    // being made.
    g_LiveAllocations.fetch_add(1, std::memory_order_relaxed);
    g_Foundation = new (memory) Foundation(allocator, errorCallback);
    // Hooked after g_Foundation is set, because the hooks call Allocate, which returns null before
    // that.
    btAlignedAllocSetCustom(BulletAllocate, Free);
    btAlignedAllocSetCustomAligned(BulletAlignedAllocate, BulletAlignedFree);
    return g_Foundation;
}

PxU64 PxGetLiveAllocationCount() { return g_LiveAllocations.load(); }

namespace
{
std::atomic<PxU32> g_ShapeLimit{PxPhysics::kMaxShapes};
} // namespace

PxU32 PxGetShapeLimit() { return g_ShapeLimit.load(std::memory_order_relaxed); }
// A limit of 0 restores the built-in maximum.
void PxSetShapeLimitForTests(PxU32 limit) { g_ShapeLimit.store(limit == 0 ? PxPhysics::kMaxShapes : limit, std::memory_order_relaxed); }

PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, PxProfileZoneManager*)
{
    if (version != kPxPhysicsVersion)
    {
        PX_INVALID_PARAMETER("PxCreateBasePhysics: the version does not match the layer's");
        return nullptr;
    }
    if (&foundation != g_Foundation)
    {
        PX_INVALID_PARAMETER("PxCreateBasePhysics: unknown foundation");
        return nullptr;
    }
    if (g_Physics)
    {
        PX_INVALID_OPERATION("PxCreateBasePhysics: the SDK exists already");
        return nullptr;
    }
    // Written as !(x > 0) so that NaN, which fails every comparison, is rejected along with zero
    // and negatives. Infinity passes that test and is caught by isfinite.
    if (!(scale.length > 0) || !(scale.mass > 0) || !(scale.speed > 0) || !std::isfinite(scale.length) || !std::isfinite(scale.mass) ||
        !std::isfinite(scale.speed))
    {
        PX_INVALID_PARAMETER("PxCreateBasePhysics: invalid tolerance scale");
        return nullptr;
    }
    // New gives null when memory runs out; g_Physics then stays null and a later call may try
    // again.
    g_Physics = New<Physics>(foundation, scale);
    return g_Physics;
}

void PxRegisterHeightFields(PxPhysics&) {}

bool PxInitExtensions(PxPhysics&) { return true; }

void PxCloseExtensions() {}

// ---- Tasks ------------------------------------------------------------------------------------

void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
{
    mTm = &tm;
    // The 1 is the creator's own reference, which keeps the task from being submitted until the
    // creator drops it. The continuation gains one reference here and loses it in release(), so it
    // cannot start before this task has finished.
    mRefCount.store(1);
    mCont = continuation;
    if (mCont)
        mCont->addReference();
}

void PxLightCpuTask::setContinuation(PxBaseTask* continuation) { setContinuation(*continuation->getTaskManager(), continuation); }

void PxLightCpuTask::addReference() { mRefCount.fetch_add(1); }

void PxLightCpuTask::removeReference()
{
    // fetch_sub returns the value before the subtraction, so 1 marks the last reference. Without a
    // task manager or dispatcher nothing is submitted.
    if (mRefCount.fetch_sub(1) == 1 && mTm && mTm->getCpuDispatcher())
        mTm->getCpuDispatcher()->submitTask(*this);
}

void PxLightCpuTask::release()
{
    if (mCont)
        mCont->removeReference();
}

// ---- Geometry -------------------------------------------------------------------------------

void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: new (&m_Storage) PxSphereGeometry(static_cast<const PxSphereGeometry&>(geometry)); break;
        case PxGeometryType::eCAPSULE: new (&m_Storage) PxCapsuleGeometry(static_cast<const PxCapsuleGeometry&>(geometry)); break;
        case PxGeometryType::eBOX: new (&m_Storage) PxBoxGeometry(static_cast<const PxBoxGeometry&>(geometry)); break;
        case PxGeometryType::eCONVEXMESH: new (&m_Storage) PxConvexMeshGeometry(static_cast<const PxConvexMeshGeometry&>(geometry)); break;
        case PxGeometryType::eTRIANGLEMESH:
            new (&m_Storage) PxTriangleMeshGeometry(static_cast<const PxTriangleMeshGeometry&>(geometry));
            break;
        case PxGeometryType::eHEIGHTFIELD:
            new (&m_Storage) PxHeightFieldGeometry(static_cast<const PxHeightFieldGeometry&>(geometry));
            break;
        // An unknown type stores a default sphere, so the storage holds a constructed geometry in
        // any case.
        default: new (&m_Storage) PxSphereGeometry(); break;
    }
}

bool PxGeometryIsValid(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: return static_cast<const PxSphereGeometry&>(geometry).isValid();
        case PxGeometryType::eCAPSULE: return static_cast<const PxCapsuleGeometry&>(geometry).isValid();
        case PxGeometryType::eBOX: return static_cast<const PxBoxGeometry&>(geometry).isValid();
        case PxGeometryType::eCONVEXMESH: return static_cast<const PxConvexMeshGeometry&>(geometry).isValid();
        case PxGeometryType::eTRIANGLEMESH: return static_cast<const PxTriangleMeshGeometry&>(geometry).isValid();
        case PxGeometryType::eHEIGHTFIELD: return static_cast<const PxHeightFieldGeometry&>(geometry).isValid();
        default: return false;
    }
}

// ---- Materials ------------------------------------------------------------------------------

PxReal PxCombineMaterialValues(PxReal a, PxCombineMode::Enum modeA, PxReal b, PxCombineMode::Enum modeB)
{
    // The mode with the higher rank decides for both materials; a mode out of range counts as rank
    // 0. With eAVERAGE against eMAX and values 0.2 and 0.8 the result is 0.8, with eAVERAGE on
    // both sides it is 0.5.
    auto rank = [](PxCombineMode::Enum mode) {
        return mode >= PxCombineMode::eAVERAGE && mode <= PxCombineMode::eMAX ? static_cast<int>(mode) : 0;
    };
    switch (rank(modeA) > rank(modeB) ? rank(modeA) : rank(modeB))
    {
        case PxCombineMode::eMIN: return a < b ? a : b;
        case PxCombineMode::eMULTIPLY: return a * b;
        case PxCombineMode::eMAX: return a > b ? a : b;
        default: return (a + b) * 0.5f;
    }
}

bool PxSceneDesc::isValid() const
{
    // Filter data may be absent only with a size of 0; a size without a pointer is invalid.
    return filterShader != nullptr && cpuDispatcher != nullptr && gravity.isFinite() && std::isfinite(bounceThresholdVelocity) &&
           bounceThresholdVelocity >= 0 && (filterShaderDataSize == 0 || filterShaderData != nullptr);
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const
{
    if (!userBuffer || !contactPoints)
        return 0;
    // Contacts beyond the buffer are left out without an error: 10 contacts and room for 4 write 4
    // and return 4.
    PxU32 count = contactCount < bufferSize ? contactCount : bufferSize;
    for (PxU32 i = 0; i < count; ++i)
        userBuffer[i] = contactPoints[i];
    return count;
}

} // namespace physx
