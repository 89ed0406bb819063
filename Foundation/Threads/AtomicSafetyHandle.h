#pragma once
// AtomicSafetyHandle: how scripts own native containers shared with jobs. A handle is a
// pointer to a pooled version word plus the version it was made with; releasing the
// container bumps the stored word by 8, so every copy of the old handle fails its checks
// from then on, even after the node is reused (version words only grow).
//
// Bits 0-2 of a handle's version are its permissions (1: read without comparing versions,
// 2: write without comparing, 4: may not deallocate); bits 3-31 must match the stored
// word. A node holds a primary and a secondary word; a handle switched to the secondary
// word (for views that are invalidated separately) points 4 bytes past an 8-byte boundary.
//
// A failed check hands "The Buffer has been deallocated." to the exception handler that
// the scripting layer installs (it raises a managed InvalidOperationException and does not
// return); without one the message is logged as an error. Checks return whether they
// passed. A failed release only logs.
//
// Create and Release may run on any thread (the pool is lock-free and a release is one
// compare-and-swap over both version words, so two threads releasing the same handle
// cannot both return its node). Checks are plain atomic reads and race harmlessly with a
// release: they see either version.

#include <cstddef>
#include <cstdint>

#include "Foundation/LockFree/LockFreeStack.h"

namespace morix
{
struct AtomicSafetyNode
{
    LockFreeNode link;
    // Primary word at an 8-byte boundary, secondary right after it. Both only ever grow.
    union
    {
        uint64_t bothVersions;
        uint32_t versions[2];
    };
};

static_assert(sizeof(AtomicSafetyNode) == 16, "link and two version words");
static_assert(offsetof(AtomicSafetyNode, versions) == 8, "the primary word follows the link");

struct AtomicSafetyHandle
{
    enum Permission : uint32_t
    {
        kReadWithoutVersionCheck = 1,
        kWriteWithoutVersionCheck = 2,
        kDisallowDeallocate = 4,
        kPermissionMask = 7,
    };

    uint32_t* versionNode = nullptr;
    uint32_t version = 0;

    // A handle to a pooled node (a new node when the pool is empty).
    static AtomicSafetyHandle Create();
    // Bumps both version words and returns the node to the pool; a handle that no longer
    // matches logs "The Handle has already been released." and changes nothing.
    static void Release(const AtomicSafetyHandle& handle);
    // Releases the handle when still valid, then creates a new one into it.
    static void Recreate(AtomicSafetyHandle& handle);
    static void UseSecondaryVersion(AtomicSafetyHandle& handle);
    static bool IsSecondary(const AtomicSafetyHandle& handle) { return (reinterpret_cast<uintptr_t>(handle.versionNode) & 7) == 4; }

    static bool CheckRead(const AtomicSafetyHandle& handle);
    static bool CheckWrite(const AtomicSafetyHandle& handle);
    // CheckWrite, then bumps the node's secondary word by 8 (the handle must point at the
    // primary word); returns the new secondary word, 0 when the check failed.
    static uint32_t CheckWriteAndBumpSecondaryVersion(const AtomicSafetyHandle& handle);
    static bool CheckDeallocate(const AtomicSafetyHandle& handle);
    static bool CheckGetSecondaryDataPointer(const AtomicSafetyHandle&) { return true; }
    // The node when the stored word matches the version in bits 3-31, else null.
    static AtomicSafetyNode* GetNode(const AtomicSafetyHandle& handle);
};

// The process-wide pool of free nodes. Created at start-up by the initialisation registry
// (order 0) with 256 nodes, and on first use when start-up has not run; destroyed by the
// clean-up, which frees only the pooled nodes. Main thread only.
void CreateSafetyHandlePool();
void DestroySafetyHandlePool();
// Nodes allocated since the pool was created (pooled and live together).
uint32_t GetSafetyHandleNodeCount();

// Installed by the scripting layer; receives the message of a failed check.
using SafetyHandleExceptionHandler = void (*)(const char* message);
void SetSafetyHandleExceptionHandler(SafetyHandleExceptionHandler handler);
} // namespace morix
