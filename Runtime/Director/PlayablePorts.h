#pragma once
// The ports of a playable live in a pooled record of one of five size classes, so that making
// playables and connecting them rarely allocates. Class c starts with room for 4 << c entries in
// each array (4 to 64); a record whose array is full is traded for one of the next class
// (PlayablePortsPool::Grow), and only class 4 grows its arrays in place. A class that ran dry is
// topped up at the start of the next frame (DirectorManager::BeginFrame), by as many records as it
// had made so far.
//
// Threads: acquire, release and grow from any thread (lock-free free lists, atomic counters);
// top-up and freeing on the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/LockFree/LockFreeStack.h"

namespace morix
{
class Playable;

// Not a playable: a peer that counts as connected. An input port holding it cannot be
// overwritten; an output port holding it can.
inline Playable* ReservedPeer() { return reinterpret_cast<Playable*>(uintptr_t{2}); }
inline bool IsPlayablePeer(const Playable* peer) { return peer != nullptr && peer != ReservedPeer(); }

struct PlayableInputPort
{
    float weight = 0.0f;
    Playable* source = nullptr;
};

struct PlayableOutputPort
{
    float weight = 0.0f;
    Playable* destination = nullptr;
};

static_assert(sizeof(PlayableInputPort) == 16 && sizeof(PlayableOutputPort) == 16, "ports are 16-byte entries");

struct alignas(16) PlayablePorts
{
    LockFreeNode link;
    dynamic_array<PlayableInputPort> inputs{kMemDynamicArray};
    dynamic_array<PlayableOutputPort> outputs{kMemDynamicArray};
    int32_t sizeClass = 0;
};

class PlayablePortsPool
{
public:
    static constexpr int kClassCount = 5;

    // A record of the class with both arrays empty (their capacity kept); a new one when the
    // class's free list is empty. Null only when memory runs out.
    static PlayablePorts* Acquire(int32_t sizeClass);
    // Back to its class's free list. Null does nothing.
    static void Release(PlayablePorts* record);
    // Room for more entries: class 4 doubles both arrays in place; a lower class hands back a
    // record of the next class holding copies of both arrays, the old one released.
    static PlayablePorts* Grow(PlayablePorts* record);
    // Refills every class that ran dry since the last top-up; nothing unless one did.
    static void TopUp();
    // Frees every pooled record (records in use stay their playables').
    static void FreeAll();
    // Counters and flag back to their start values (the director manager's start-up).
    static void Reset();

    static int32_t GetTotal(int32_t sizeClass);
    static int32_t GetOutstanding(int32_t sizeClass);
    static bool HasGrown();
};
} // namespace morix
