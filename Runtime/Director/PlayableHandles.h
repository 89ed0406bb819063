#pragma once
// Handles through which scripts and components name graphs, playables and outputs: a pooled
// node and the node's version when the handle was made. An object takes a node on its first
// handle and gives it back when it dies; giving it back moves the version on, so every handle
// made before is invalid at once, also after the node serves another object.
//
// A node only circulates in the pool of its kind. Nodes are made under the label "Director"
// with version 10 and stay allocated while they are pooled; the director manager fills the
// playable pool at start-up and frees the pooled nodes when it goes (and the pools' own
// clean-up frees what is left at exit).
//
// Threads: acquire and release from any thread (each pool is a lock-free stack); the validity
// test is a plain read and belongs to the thread that uses the object.

#include <cstddef>
#include <cstdint>

#include "Foundation/LockFree/LockFreeStack.h"

namespace morix
{
struct PlayableHandleNode
{
    LockFreeNode link;
    uint32_t version;
    void* target; // the graph, playable or output; null while pooled
};

constexpr uint32_t kPlayableHandleNodeFirstVersion = 10;

enum class PlayableHandleNodeKind : int32_t
{
    Playable = 0,
    Graph = 1,
    Output = 2,
};

// A node of the kind's pool, or a new one (version 10) when the pool is empty; the caller sets
// the target.
PlayableHandleNode* AcquirePlayableHandleNode(PlayableHandleNodeKind kind);
// Adds 1 to the version, clears the target and pools the node. Null does nothing.
void ReleasePlayableHandleNode(PlayableHandleNodeKind kind, PlayableHandleNode* node);
// Nodes the kind's pool made so far, pooled and in use together.
size_t GetPlayableHandleNodeCount(PlayableHandleNodeKind kind);
// Makes count nodes and pools them already released once (version 11): the director manager's
// warm start, so that the first playables of a run allocate no node.
void FillPlayableHandleNodePool(PlayableHandleNodeKind kind, size_t count);
// Frees every pooled node of the three pools (nodes in use stay their objects').
void FreePooledPlayableHandleNodes();

// The three handle values; the managed structs have the same layout (node, version).
struct PlayableGraphHandle
{
    PlayableHandleNode* node = nullptr;
    uint32_t version = 0;
};

struct PlayableHandle
{
    PlayableHandleNode* node = nullptr;
    uint32_t version = 0;

    // The node is set and its version is the handle's.
    bool IsValid() const { return node != nullptr && node->version == version; }
    static PlayableHandle Null() { return PlayableHandle{nullptr, kPlayableHandleNodeFirstVersion}; }
};

struct PlayableOutputHandle
{
    PlayableHandleNode* node = nullptr;
    uint32_t version = 0;

    bool IsValid() const { return node != nullptr && node->version == version; }
};

static_assert(sizeof(PlayableHandle) == 16 && sizeof(PlayableGraphHandle) == 16 && sizeof(PlayableOutputHandle) == 16,
              "handles are passed to and from scripts by value");

constexpr PlayableGraphHandle kNullPlayableGraphHandle{nullptr, 69};
} // namespace morix
