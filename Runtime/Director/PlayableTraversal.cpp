/*
 * Walks the playables under an output, passing one shared FrameData down and letting a visitor
 * decide at each node whether its inputs are walked too. PrepareOutput and ProcessOutputs set up
 * the frame and context, then call Traverse, which rewrites the path values before each child. The
 * prepare visitor may also change the context's delta and the play state, and the children inherit
 * what it leaves. The process pass takes its frame id from the start node's last preparation,
 * which ties it to the prepare pass before it.
 */
#include "Runtime/Director/PlayableTraversal.h"

#include <cstddef>

#include "Foundation/Logging/Log.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayableScriptCallbacks.h"

namespace morix
{
// A field moved or resized would make managed code read wrong values without any error there, so
// the build fails instead.
static_assert(offsetof(ManagedFrameData, deltaTime) == 8 && offsetof(ManagedFrameData, weight) == 16 &&
                  offsetof(ManagedFrameData, effectiveWeight) == 20 && offsetof(ManagedFrameData, effectiveParentDelay) == 24 &&
                  offsetof(ManagedFrameData, effectiveParentSpeed) == 32 && offsetof(ManagedFrameData, effectiveSpeed) == 36 &&
                  offsetof(ManagedFrameData, flags) == 40,
              "the managed side reads these offsets");

namespace
{
constexpr int32_t kPaused = static_cast<int32_t>(PlayState::Paused);
constexpr int32_t kPlaying = static_cast<int32_t>(PlayState::Playing);
constexpr int32_t kDelayed = static_cast<int32_t>(PlayState::Delayed);

// These passes only report state changes: the prepare visitor returns before it counts delays,
// advances time or stamps the frame id.
bool IsNotificationPass(PlayableEvaluationType type)
{
    return type == PlayableEvaluationType::Play || type == PlayableEvaluationType::Stop || type == PlayableEvaluationType::Destroy;
}
} // namespace

void PlayableTraversal::RootVisit(PlayableTraversalVisitor& visitor, PlayableTraversalContext& context)
{
    FrameData& frame = *context.frame;
    Playable& root = *context.playable;
    visitor.nativeOnly = true;
    frame.rootTime = root.GetTime();
    frame.effectiveWeight = context.inputWeight;
    frame.inputWeight = context.inputWeight;
    frame.effectiveParentDelay = 0.0;
    frame.effectiveParentSpeed = 1.0f;
    // The incoming state acts as the parent's. Under Paused the root can only be delayed or
    // paused, under Playing its own state counts, and any other value stays as it is.
    if (frame.effectivePlayState == kPaused)
        frame.effectivePlayState = root.GetDelay() > 0.0 ? kDelayed : kPaused;
    else if (frame.effectivePlayState == kPlaying)
        frame.effectivePlayState = root.GetPlayState();
    frame.effectiveSpeed = static_cast<float>(root.GetSpeed());
}

void PlayableTraversal::Traverse(PlayableTraversalVisitor& visitor, PlayableTraversalContext& context)
{
    if (context.parent == nullptr)
        RootVisit(visitor, context);
    FrameData& frame = *context.frame;
    Playable& node = *context.playable;
    // Once false, this stays false for the rest of the walk. With the native-only request set, the
    // first script playable therefore ends the visits for later siblings and their subtrees as
    // well.
    visitor.nativeOnly = visitor.nativeOnly && node.IsNativeOnly();
    if (frame.nativeOnlyRequest != 0 && !visitor.nativeOnly)
        return;
    // False leaves out the whole subtree, not just this node.
    if (!visitor.visit(context))
        return;
    // The children overwrite the shared frame: keep what this node left.
    const float speed = frame.effectiveSpeed;
    const int32_t playState = frame.effectivePlayState;
    const float weight = frame.effectiveWeight;
    // A node with effective speed 2, delay 0.5 and no inherited delay hands its children 2 x 0.5 +
    // 0 = 1.0.
    const double parentDelay = static_cast<double>(speed) * node.GetDelay() + frame.effectiveParentDelay;
    for (int32_t port = 0; port < node.GetInputCount(); ++port)
    {
        const PlayableInputPort input = node.GetInput(port);
        // The reserved peer is a marker value and not an object, so it must be skipped like null
        // before the dereference below.
        if (!IsPlayablePeer(input.source))
            continue;
        Playable& child = *input.source;
        PlayableTraversalContext childContext;
        childContext.frame = context.frame;
        childContext.playable = &child;
        childContext.parent = &node;
        childContext.callerIndex = context.callerIndex;
        childContext.caller = context.caller;
        // Taken after the visit, so children get the delta this node left: 0 while it is still
        // delayed, the rest of the step when its delay has just run out. Each child has its own
        // context, so its changes do not reach its siblings.
        childContext.delta = context.delta;
        childContext.inputWeight = input.weight;
        frame.effectiveWeight = weight * input.weight;
        frame.inputWeight = input.weight;
        frame.effectiveParentDelay = parentDelay;
        frame.effectiveParentSpeed = speed;
        frame.parentPlayState = playState;
        // A paused parent overrides the child's own state, except that a child with a delay shows
        // as delayed. Under a playing parent, a paused or delayed child keeps its own state. A
        // delayed parent makes everything below it delayed.
        if (playState == kPaused)
            frame.effectivePlayState = child.GetDelay() > 0.0 ? kDelayed : kPaused;
        else if (playState == kPlaying)
            frame.effectivePlayState = child.GetPlayState() == kPaused || child.GetDelay() > 0.0 ? child.GetPlayState() : kPlaying;
        else
            frame.effectivePlayState = playState;
        frame.effectiveSpeed = speed * static_cast<float>(child.GetSpeed());
        Traverse(visitor, childContext);
        // Carries a change found at any depth up to the root context, where PrepareOutput reads
        // it.
        context.topologyChanged = context.topologyChanged || childContext.topologyChanged;
    }
}

// The order matters to callbacks: graph start comes before the play-state change, and graph stop
// after it.
void PlayableTraversal::NotifyPlayState(Playable& playable, PlayableTraversalContext& context)
{
    const FrameData& frame = *context.frame;
    if (frame.evaluationType == PlayableEvaluationType::Play || frame.evaluationType == PlayableEvaluationType::ManualEvaluate)
        playable.NotifyGraphStart();
    if (frame.effectivePlayState != playable.GetLastNotifiedPlayState())
    {
        // Stored before the callbacks run, so a value that a callback sets itself is kept and
        // decides whether the next pass reports again.
        playable.SetLastNotifiedPlayState(frame.effectivePlayState);
        playable.OnPlayStateChanged(frame.effectivePlayState);
        if (playable.HasScriptInstance())
        {
            int32_t slot = -1;
            if (frame.effectivePlayState == kPlaying)
                slot = kPlayableCallbackOnBehaviourPlay;
            else if (frame.effectivePlayState == kDelayed)
                slot = kPlayableCallbackOnBehaviourDelay;
            else if (frame.effectivePlayState == kPaused)
                slot = kPlayableCallbackOnBehaviourPause;
            if (slot >= 0)
            {
                // Uses the context's delta, which a delay countdown may have cut below the
                // frame's.
                const ManagedFrameData info = MakeManagedFrameData(context, context.delta);
                playable.InvokeScriptCallback(slot, &info, nullptr);
            }
        }
    }
    // Only a playable that was told of the start, and not yet of the stop, hears of it.
    if (frame.evaluationType == PlayableEvaluationType::Stop && playable.HasFlag(kPlayableGraphStartNotified) &&
        !playable.HasFlag(kPlayableGraphStopNotified))
        playable.NotifyGraphStop();
}

bool PlayableTraversal::PrepareFrameVisitor(PlayableTraversalContext& context)
{
    FrameData& frame = *context.frame;
    Playable& node = *context.playable;
    if (IsNotificationPass(frame.evaluationType))
    {
        NotifyPlayState(node, context);
        return true;
    }
    // A node reached again by a second path or output in the same frame is cut off here with its
    // subtree, so its time advances once, with the values of the first path.
    if (node.GetLastPreparedFrameId() == frame.frameId)
        return false;
    node.SetLastPreparedFrameId(frame.frameId);

    if (frame.parentPlayState == kPlaying && node.GetDelay() > 0.0)
    {
        // Example: delay 0.5, parent speed 2 and delta 0.3 leave 0.5 - 0.6 = -0.1. The delay is
        // over, and 0.1 / 2 = 0.05 of the step remains for the node to play.
        const double remaining = node.GetDelay() - static_cast<double>(frame.effectiveParentSpeed) * context.delta;
        if (remaining > 0.0)
        {
            node.SetDelay(remaining);
            context.delta = 0.0;
        }
        else
        {
            node.Play();
            // The parent speed cannot be zero here, since a zero speed would have left the whole
            // positive delay remaining.
            context.delta = -remaining / static_cast<double>(frame.effectiveParentSpeed);
        }
        // Traverse set the state while the delay still ran, so it is replaced once Play has
        // cleared the delay; otherwise the node would lose the rest of this step.
        if (node.GetDelay() <= 0.0)
            frame.effectivePlayState = frame.parentPlayState;
    }
    // While delayed, the node's time stands still and it gets PrepareData in place of
    // PrepareFrame.
    if (frame.parentPlayState == kDelayed || node.GetDelay() > 0.0)
    {
        NotifyPlayState(node, context);
        node.PrepareData(context);
    }
    else
    {
        if (frame.effectivePlayState == kPlaying)
        {
            // Time moves before the notification and PrepareFrame, so both see the new time.
            node.AdvanceTime(static_cast<double>(frame.effectiveSpeed) * context.delta);
            if (context.parent == nullptr)
                frame.rootTime = node.GetTime();
        }
        NotifyPlayState(node, context);
        if (frame.effectivePlayState == kPlaying)
            node.PrepareFrame(context);
    }
    // Tested after the callbacks, so connections they changed count in this pass; clearing the
    // flag reports each change once.
    if (node.HasFlag(kPlayableConnectionsChanged))
    {
        node.SetFlag(kPlayableConnectionsChanged, false);
        context.topologyChanged = true;
    }
    node.SetLastPreparedFrameId(frame.frameId);
    return true;
}

bool PlayableTraversal::ProcessFrameVisitor(PlayableTraversalContext& context)
{
    const FrameData& frame = *context.frame;
    // There is no frame id check here, unlike in the prepare visitor, so a playable shared by two
    // paths is processed for each with that path's weight.
    if (frame.effectiveParentDelay > 0.0)
        return false;
    if (context.playable->GetPlayState() != kPlaying)
        return false;
    context.playable->ProcessFrame(context.callerIndex, frame, context.caller);
    return true;
}

void PlayableTraversal::PrepareOutput(PlayableOutput& output, const FrameData& passFrame)
{
    Playable* source = output.GetSourcePlayable();
    output.OnPrepareFrame(passFrame);
    if (source == nullptr)
        return;
    // Traverse overwrites the frame, so the walk gets a copy and the caller's stays fit for the
    // next output.
    FrameData frame = passFrame;
    PlayableTraversalContext context;
    context.frame = &frame;
    context.playable = source;
    context.delta = passFrame.deltaTime;
    PlayableTraversalVisitor visitor{&PrepareFrameVisitor};
    Traverse(visitor, context);
    // The walk was cut short at a script playable; marking the graph gets it moved to the
    // main-thread list later.
    if (!visitor.nativeOnly && passFrame.nativeOnlyRequest != 0 && output.GetGraph() != nullptr)
        output.GetGraph()->MarkHasScriptPlayables();
    if (context.topologyChanged)
        output.MarkSourceChanged();
}

void PlayableTraversal::ProcessOutputs(const dynamic_array<PlayableOutput*>& outputs)
{
    for (PlayableOutput* output : outputs)
    {
        if (output == nullptr)
            continue;
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        PlayableGraph* graph = output->GetGraph();
        // The flag covers one output's walk at a time, so every way out of the loop body after it
        // is set must clear it, or the graph would refuse all later evaluation.
        if (graph != nullptr && graph->IsEvaluating())
        {
            MORIX_LOG_ERROR("A PlayableGraph is being directly or indirectly evaluated recursively.");
            continue;
        }
        if (graph != nullptr)
            graph->SetEvaluating(true);
        Playable* start = source;
        Playable* parent = nullptr;
        const int32_t port = output->GetSourceInputPort();
        // A valid port limits the walk to that input's subtree; any other value starts at the
        // source itself. Setting a parent also makes Traverse skip RootVisit.
        if (port >= 0 && port < source->GetInputCount())
        {
            start = source->GetInput(port).source;
            parent = source;
            if (!IsPlayablePeer(start))
            {
                if (graph != nullptr)
                    graph->SetEvaluating(false);
                continue;
            }
        }
        const double delta = graph != nullptr ? graph->GetLastDelta() : 0.0;
        FrameData frame;
        frame.frameId = start->GetLastPreparedFrameId();
        frame.deltaTime = delta;
        frame.playerData = output->GetUserData();
        frame.evaluationType = PlayableEvaluationType::Evaluate;
        PlayableTraversalContext context;
        context.frame = &frame;
        context.playable = start;
        context.parent = parent;
        context.delta = delta;
        PlayableTraversalVisitor visitor{&ProcessFrameVisitor};
        Traverse(visitor, context);
        if (graph != nullptr)
            graph->SetEvaluating(false);
    }
}

ManagedFrameData PlayableTraversal::MakeManagedFrameData(const PlayableTraversalContext& context, double delta)
{
    return MakeManagedFrameData(*context.frame, *context.playable, delta);
}

ManagedFrameData PlayableTraversal::MakeManagedFrameData(const FrameData& frame, const Playable& playable, double delta)
{
    int32_t flags = 0;
    if (frame.evaluationType == PlayableEvaluationType::ManualEvaluate)
        flags |= kManagedFrameManualEvaluate;
    // This bit is inverted: it is set when the time did not come from an advance. A manual
    // evaluation of such a playable that also looped gives 1 | 2 | 4 = 7.
    if (!playable.HasFlag(kPlayableTimeAdvanced))
        flags |= kManagedFrameTimeSet;
    if ((playable.GetFrameFlags() & kPlayableLooped) != 0)
        flags |= kManagedFrameLooped;
    if ((playable.GetFrameFlags() & kPlayableHeld) != 0)
        flags |= kManagedFrameHeld;
    // Filled by position, so the order must match the struct; two swapped floats would still
    // compile. The managed weight is the port's own, next to the product along the path.
    return ManagedFrameData{frame.frameId,        delta, frame.inputWeight, frame.effectiveWeight, frame.effectiveParentDelay,
                            frame.effectiveParentSpeed, frame.effectiveSpeed, flags};
}
} // namespace morix
