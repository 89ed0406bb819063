/*
 * Guards native containers with version numbers: a handle remembers the number its node held when
 * it was made, and an access passes while the two still agree. Nodes come from the lock-free pool
 * behind s_Pool; Create takes one, Release raises both of its words by 8 and pushes it back for
 * reuse. The checks read one word without a lock and report a mismatch through Raise. Release and
 * CheckWriteAndBumpSecondaryVersion swap the 64-bit pair as a whole, so neither loses the other's
 * update.
 */
#include "Foundation/Threads/AtomicSafetyHandle.h"

#include <atomic>
#include <cstdio>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
constexpr int kInitialPoolNodes = 256;
constexpr uint32_t kVersionStep = 8;
constexpr size_t kExceptionMessageSize = 512;
const char kDeallocatedMessage[] = "The Buffer has been deallocated.";
const char kAlreadyReleasedMessage[] = "The Handle has already been released.";

struct SafetyHandlePool
{
    LockFreeStack freeNodes;
    std::atomic<uint32_t> nodeCount{0};
};

std::atomic<SafetyHandlePool*> s_Pool{nullptr};
std::atomic<SafetyHandleExceptionHandler> s_ExceptionHandler{nullptr};

inline uint32_t LoadWord(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

AtomicSafetyNode* NewNode(SafetyHandlePool& pool)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(AtomicSafetyNode), 16);
    if (memory == nullptr)
        return nullptr;
    AtomicSafetyNode* node = new (memory) AtomicSafetyNode;
    node->link.next = nullptr;
    node->bothVersions = 0;
    pool.nodeCount.fetch_add(1, std::memory_order_relaxed);
    return node;
}

SafetyHandlePool* GetPool()
{
    SafetyHandlePool* pool = s_Pool.load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    // First use before start-up ran: install an empty pool; a racing thread keeps the other.
    SafetyHandlePool* created = MORIX_NEW(SafetyHandlePool, kMemPoolAlloc);
    if (created == nullptr)
        return nullptr;
    // On failure the exchange stores the winner's pointer in pool, which is what the losing thread
    // returns after deleting its own.
    if (!s_Pool.compare_exchange_strong(pool, created, std::memory_order_acq_rel))
    {
        MORIX_DELETE(created, kMemPoolAlloc);
        return pool;
    }
    return created;
}

AtomicSafetyNode* NodeOfWord(uint32_t* word)
{
    // The primary word sits 8 bytes into the node, the secondary 12.
    const uintptr_t address = reinterpret_cast<uintptr_t>(word);
    // With a node at 0x1000 the secondary word is at 0x100C: its low three bits are 4, so 4 comes
    // off, giving 0x1008, and the offset of 8 then leads back to 0x1000.
    const uintptr_t primary = (address & 7) == 4 ? address - 4 : address;
    return reinterpret_cast<AtomicSafetyNode*>(primary - offsetof(AtomicSafetyNode, versions));
}

bool Raise()
{
    char message[kExceptionMessageSize];
    std::snprintf(message, sizeof(message), "%s", kDeallocatedMessage);
    if (SafetyHandleExceptionHandler handler = s_ExceptionHandler.load(std::memory_order_acquire))
        handler(message);
    else
        MORIX_LOG_ERROR("%s", message);
    return false;
}

void PostReleaseError() { MORIX_LOG_ERROR("%s", kAlreadyReleasedMessage); }

void PoolInitialize(void*) { CreateSafetyHandlePool(); }
void PoolCleanup(void*) { DestroySafetyHandlePool(); }

RegisterRuntimeInitializeAndCleanup s_SafetyHandlePoolRegistration(&PoolInitialize, &PoolCleanup, kRuntimeInitializeOrderDefault);
} // namespace

void CreateSafetyHandlePool()
{
    // A pool made by an earlier first use is kept as it is, without the initial nodes; Create then
    // allocates them one at a time as it needs them.
    if (s_Pool.load(std::memory_order_acquire) != nullptr)
        return;
    SafetyHandlePool* pool = GetPool();
    if (pool == nullptr)
        return;
    for (int i = 0; i < kInitialPoolNodes; ++i)
        if (AtomicSafetyNode* node = NewNode(*pool))
            pool->freeNodes.Push(&node->link);
}

void DestroySafetyHandlePool()
{
    SafetyHandlePool* pool = s_Pool.exchange(nullptr, std::memory_order_acq_rel);
    if (pool == nullptr)
        return;
    // Live nodes stay allocated: copies of their handles may still be checked.
    while (LockFreeNode* node = pool->freeNodes.Pop())
        MORIX_FREE(kMemPoolAlloc, node);
    MORIX_DELETE(pool, kMemPoolAlloc);
}

uint32_t GetSafetyHandleNodeCount()
{
    SafetyHandlePool* pool = s_Pool.load(std::memory_order_acquire);
    return pool != nullptr ? pool->nodeCount.load(std::memory_order_relaxed) : 0;
}

void SetSafetyHandleExceptionHandler(SafetyHandleExceptionHandler handler) { s_ExceptionHandler.store(handler, std::memory_order_release); }

AtomicSafetyHandle AtomicSafetyHandle::Create()
{
    AtomicSafetyHandle handle;
    SafetyHandlePool* pool = GetPool();
    if (pool == nullptr)
        return handle;
    // The link is the first member, so its address is the node's. A null from Pop stays null and
    // leads to a new node.
    AtomicSafetyNode* node = reinterpret_cast<AtomicSafetyNode*>(pool->freeNodes.Pop());
    if (node == nullptr)
        node = NewNode(*pool);
    if (node == nullptr)
        return handle;
    handle.versionNode = &node->versions[0];
    handle.version = LoadWord(&node->versions[0]);
    return handle;
}

void AtomicSafetyHandle::Release(const AtomicSafetyHandle& handle)
{
    if (handle.versionNode == nullptr)
    {
        PostReleaseError();
        return;
    }
    AtomicSafetyNode* node = NodeOfWord(handle.versionNode);
    const int wordIndex = IsSecondary(handle) ? 1 : 0;
    uint64_t both = __atomic_load_n(&node->bothVersions, __ATOMIC_ACQUIRE);
    for (;;)
    {
        uint32_t words[2];
        static_assert(sizeof(words) == sizeof(both));
        __builtin_memcpy(words, &both, sizeof(words));
        // The shift leaves the permissions out of the comparison. It runs again after a failed
        // swap, which reloads both: for a primary handle a bump of the secondary word only costs
        // another round, while a release by another thread ends here.
        if ((handle.version >> 3) != (words[wordIndex] >> 3))
        {
            PostReleaseError();
            return;
        }
        // Clears bits 0 and 1, keeps bit 2 and adds the step: a pair of 0 and 16 becomes 8 and 24.
        // Both words move, so primary and secondary handles go stale together.
        words[0] = (words[0] & ~3u) + kVersionStep;
        words[1] = (words[1] & ~3u) + kVersionStep;
        uint64_t released;
        __builtin_memcpy(&released, words, sizeof(released));
        // Both words change in one step, so of two racing releases exactly one succeeds;
        // the other sees the new versions and reports the handle as released.
        if (__atomic_compare_exchange_n(&node->bothVersions, &both, released, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            break;
    }
    // Pushed only after the swap, so whoever pops the node next reads the raised number.
    if (SafetyHandlePool* pool = GetPool())
        pool->freeNodes.Push(&node->link);
}

void AtomicSafetyHandle::Recreate(AtomicSafetyHandle& handle)
{
    // GetNode compares without logging, so a stale or empty handle does not reach Release and its
    // error.
    if (GetNode(handle) != nullptr)
        Release(handle);
    handle = Create();
}

void AtomicSafetyHandle::UseSecondaryVersion(AtomicSafetyHandle& handle)
{
    if (handle.versionNode == nullptr || IsSecondary(handle))
        return;
    // One word further is the secondary. The number comes from the stored word and the permissions
    // from the handle: stored 24 and a handle version of 9 give 25.
    handle.versionNode += 1;
    handle.version = (LoadWord(handle.versionNode) & ~kPermissionMask) | (handle.version & kPermissionMask);
}

namespace
{
// A read or write passes when the handle's own bit for it waives the check, or when its
// version matches the node's once the other access kind's bit is set aside.
bool CheckAccess(const AtomicSafetyHandle& handle, uint32_t waiverBit, uint32_t otherWaiverBit)
{
    if (handle.versionNode == nullptr)
        return Raise();
    // Stored 10 is 8 plus the write bit 2. A read masks that bit out and compares with 8, so a
    // handle at 8 passes; a write masks out bit 1 instead, compares with 10 and raises.
    if ((handle.version & waiverBit) != 0 || handle.version == (LoadWord(handle.versionNode) & ~otherWaiverBit))
        return true;
    return Raise();
}
} // namespace

bool AtomicSafetyHandle::CheckRead(const AtomicSafetyHandle& handle)
{
    return CheckAccess(handle, kReadWithoutVersionCheck, kWriteWithoutVersionCheck);
}

bool AtomicSafetyHandle::CheckWrite(const AtomicSafetyHandle& handle)
{
    return CheckAccess(handle, kWriteWithoutVersionCheck, kReadWithoutVersionCheck);
}

uint32_t AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion(const AtomicSafetyHandle& handle)
{
    if (!CheckWrite(handle))
        return 0;
    AtomicSafetyNode* node = NodeOfWord(handle.versionNode);
    // Through the pair, so that it cannot interleave with a release's swap of both words.
    uint64_t both = __atomic_load_n(&node->bothVersions, __ATOMIC_ACQUIRE);
    uint32_t words[2];
    for (;;)
    {
        __builtin_memcpy(words, &both, sizeof(words));
        // The primary word goes back unchanged. A secondary word of 16 becomes 24, so views made
        // at 16 fail while primary handles still pass.
        words[1] += kVersionStep;
        uint64_t bumped;
        __builtin_memcpy(&bumped, words, sizeof(bumped));
        if (__atomic_compare_exchange_n(&node->bothVersions, &both, bumped, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return words[1];
    }
}

bool AtomicSafetyHandle::CheckDeallocate(const AtomicSafetyHandle& handle)
{
    // The bit in the handle refuses outright. The same bit in the stored word is masked out below,
    // so it does not make an otherwise matching handle fail.
    if (handle.versionNode == nullptr || (handle.version & kDisallowDeallocate) != 0)
        return Raise();
    if (handle.version == (LoadWord(handle.versionNode) & ~kDisallowDeallocate))
        return true;
    return Raise();
}

AtomicSafetyNode* AtomicSafetyHandle::GetNode(const AtomicSafetyHandle& handle)
{
    if (handle.versionNode == nullptr)
        return nullptr;
    if ((LoadWord(handle.versionNode) >> 3) != (handle.version >> 3))
        return nullptr;
    return NodeOfWord(handle.versionNode);
}
} // namespace morix
