/*
 * Routes the layer's and Bullet's memory requests, and the layer's error reports, through the
 * callbacks given when the one foundation is created. Allocate, Free and ReportError find those
 * callbacks through a global pointer, so they work only between creation and release. Creation
 * sets that pointer before it hooks Bullet, and release undoes both once the SDK pointer is
 * cleared. The task functions at the end stand apart: they count references and submit a task when
 * its count reaches zero.
 */
#include "PlatformLayers/PhysicsEngine/Foundation/FoundationInternal.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdio>
#include <cstring>

namespace physx
{
namespace engine
{
namespace
{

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
    std::atomic<PxErrorCode::Enum> m_Mask{PxErrorCode::eMASK_ALL};
};

Foundation* g_Foundation = nullptr;
PxPhysics* g_Physics = nullptr;
// Relaxed updates suffice because the number is only a tally and orders no other memory.
std::atomic<PxU64> g_LiveAllocations{0};

// Bullet asks for alignments of 16 bytes, which the allocator callback gives.
void* BulletAlignedAllocate(size_t size, int alignment)
{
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
    // A request for zero bytes asks for one, so an empty request is not mistaken for a failed one.
    void* memory = g_Foundation->getAllocatorCallback().allocate(size == 0 ? 1 : size, typeName, __FILE__, __LINE__);
    if (!memory)
    {
        PX_REPORT(PxErrorCode::eOUT_OF_MEMORY, "allocation of %zu bytes failed", size);
        return nullptr;
    }
    if ((reinterpret_cast<uintptr_t>(memory) & 15) != 0)
    {
        // Only reported: the misaligned block is still counted and returned to the caller.
        PX_REPORT(PxErrorCode::eINVALID_OPERATION, "the allocator returned memory not aligned to 16 bytes");
    }
    g_LiveAllocations.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

void Free(void* ptr)
{
    if (!ptr || !g_Foundation)
        return;
    g_LiveAllocations.fetch_sub(1, std::memory_order_relaxed);
    g_Foundation->getAllocatorCallback().deallocate(ptr);
}

void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    // A code passes if it shares a bit with the error level; without a foundation the report is
    // dropped.
    if (!g_Foundation || (static_cast<PxI32>(g_Foundation->getErrorLevel()) & static_cast<PxI32>(code)) == 0)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    const char* name = std::strrchr(file, '/');
    g_Foundation->getErrorCallback().reportError(code, message, name ? name + 1 : file, line);
}

bool IsLayerFoundation(const PxFoundation& foundation) { return g_Foundation != nullptr && &foundation == g_Foundation; }

void SetLayerSdk(PxPhysics* sdk) { g_Physics = sdk; }

PxPhysics* LayerSdk() { return g_Physics; }

void Foundation::release()
{
    if (g_Physics)
    {
        PX_INVALID_OPERATION("the foundation is released while the SDK exists");
        return;
    }
    // Bullet goes back to its own allocator; nothing of it may outlive the foundation.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    btAlignedAllocSetCustom(nullptr, nullptr);
    // Taken out first, because the member reference ends with the destructor while the block must
    // still go back to its allocator.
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
        // Goes straight to the caller's callback, since ReportError would drop it or send it to an
        // existing foundation's callback.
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
    // The foundation counts itself, so the count is at least one while it exists; release takes
    // this one back.
    g_LiveAllocations.fetch_add(1, std::memory_order_relaxed);
    g_Foundation = new (memory) Foundation(allocator, errorCallback);
    btAlignedAllocSetCustom(BulletAllocate, Free);
    btAlignedAllocSetCustomAligned(BulletAlignedAllocate, BulletAlignedFree);
    return g_Foundation;
}

PxU64 PxGetLiveAllocationCount() { return g_LiveAllocations.load(); }

// ---- Tasks ------------------------------------------------------------------------------------

void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
{
    mTm = &tm;
    // The starting reference belongs to whoever set the task up. With two tasks continuing into
    // this one the count is 3; it is submitted after its own removeReference and both releases.
    mRefCount.store(1);
    mCont = continuation;
    if (mCont)
        mCont->addReference();
}

// The continuation must not be null and must already have its task manager, which this task
// shares.
void PxLightCpuTask::setContinuation(PxBaseTask* continuation) { setContinuation(*continuation->getTaskManager(), continuation); }

void PxLightCpuTask::addReference() { mRefCount.fetch_add(1); }

void PxLightCpuTask::removeReference()
{
    // fetch_sub returns the value before the subtraction, so exactly one caller sees 1 and submits
    // the task.
    if (mRefCount.fetch_sub(1) == 1 && mTm && mTm->getCpuDispatcher())
        mTm->getCpuDispatcher()->submitTask(*this);
}

void PxLightCpuTask::release()
{
    // Drops the reference taken in setContinuation, which may submit the continuation on this
    // thread.
    if (mCont)
        mCont->removeReference();
}

} // namespace physx
