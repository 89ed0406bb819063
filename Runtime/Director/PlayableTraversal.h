#pragma once
// The walks of a graph's evaluation: depth first from an output's source through the input
// ports, each node visited with the values its path gives it (weights multiplied, speeds
// multiplied, delays summed, play states handed down). The PrepareFrame pass counts delays
// down, advances times, reports play-state changes and prepares each playable once per frame
// id; the ProcessFrame pass hands each playing node under no delayed ancestor its frame work,
// once per path.
//
// Threads: the graph's thread; a pass with the native-only request runs in a job and visits no
// playable that could call managed code.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Playable;
class PlayableOutput;
struct FrameData;

struct PlayableTraversalContext
{
    FrameData* frame = nullptr;
    Playable* playable = nullptr;
    Playable* parent = nullptr;
    int32_t callerIndex = 0;
    void* caller = nullptr;
    double delta = 0.0;
    float inputWeight = 1.0f;
    bool topologyChanged = false;
};

struct PlayableTraversalVisitor
{
    bool (*visit)(PlayableTraversalContext& context) = nullptr;
    // True at every root until a playable that is not native-only is met.
    bool nativeOnly = true;
};

// The value copy of a FrameData handed to managed callbacks (little-endian, 44 bytes of fields).
struct ManagedFrameData
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    int32_t flags;
};
enum ManagedFrameDataFlag : int32_t
{
    kManagedFrameManualEvaluate = 1 << 0,
    kManagedFrameTimeSet = 1 << 1,
    kManagedFrameLooped = 1 << 2,
    kManagedFrameHeld = 1 << 3,
};

class PlayableTraversal
{
public:
    // The node step; the root visit comes first when the context has no parent.
    static void Traverse(PlayableTraversalVisitor& visitor, PlayableTraversalContext& context);
    static void RootVisit(PlayableTraversalVisitor& visitor, PlayableTraversalContext& context);
    // The PrepareFrame pass of one output (PlayableGraph::EvaluateOutputs runs it per output).
    static void PrepareOutput(PlayableOutput& output, const FrameData& frame);
    // The ProcessFrame pass over script outputs.
    static void ProcessOutputs(const dynamic_array<PlayableOutput*>& outputs);

    static bool PrepareFrameVisitor(PlayableTraversalContext& context);
    static bool ProcessFrameVisitor(PlayableTraversalContext& context);
    static void NotifyPlayState(Playable& playable, PlayableTraversalContext& context);

    // The managed copy: the context's delta, the frame's weights and speeds, the playable's bits.
    static ManagedFrameData MakeManagedFrameData(const PlayableTraversalContext& context, double delta);
    static ManagedFrameData MakeManagedFrameData(const FrameData& frame, const Playable& playable, double delta);
};
} // namespace morix
