/*
 * Renders texture outputs by walking the playables that feed each one and then moving the start
 * playable's image into the output's target. CollectPhaseCallbacks asks for the static
 * RenderOutputs, which calls Render on each texture output it is handed. Render fills one
 * FrameData and passes it to TraverseTextures, whose recursion rewrites that shared frame for each
 * child and restores it before the node itself is processed. The image is fetched only after the
 * walk, because processing may replace the start's texture.
 */
#include "Runtime/Director/TexturePlayableOutput.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Runtime/Director/TexturePlayable.h"

namespace morix
{
namespace
{
constexpr int32_t kPlayingState = static_cast<int32_t>(PlayState::Playing);
constexpr int32_t kTextureRenderPhase = 6;

// Post-order: every playable is offered to the visitor after all the playables feeding it. A
// child plays only when its parent does and its own state is playing.
void TraverseTextures(PlayableTraversalVisitor& visitor, PlayableTraversalContext& context)
{
    // When Render starts on an input port it passes the source as parent, so this step is skipped
    // and the walk begins with the frame as Render filled it.
    if (context.parent == nullptr)
        PlayableTraversal::RootVisit(visitor, context);
    FrameData& frame = *context.frame;
    Playable& node = *context.playable;
    // The visitor is shared by reference, so one node that is not native-only turns the flag off
    // for the rest of the walk.
    visitor.nativeOnly = visitor.nativeOnly && node.IsNativeOnly();
    // Copies are needed because the children write into the same frame; each child's values must
    // be derived from this node's, not from its previous sibling's.
    const float weight = frame.effectiveWeight;
    const float inputWeight = frame.inputWeight;
    const float speed = frame.effectiveSpeed;
    const int32_t playState = frame.effectivePlayState;
    for (int32_t port = 0; port < node.GetInputCount(); ++port)
    {
        const PlayableInputPort input = node.GetInput(port);
        if (!IsPlayablePeer(input.source))
            continue;
        Playable& child = *input.source;
        PlayableTraversalContext childContext;
        childContext.frame = context.frame;
        childContext.playable = &child;
        childContext.parent = &node;
        childContext.callerIndex = context.callerIndex;
        childContext.caller = context.caller;
        childContext.delta = context.delta;
        childContext.inputWeight = input.weight;
        frame.inputWeight = input.weight;
        // Weights multiply down the tree: a node at 0.5 with an input weight of 0.5 gives the
        // child 0.25, and a further 0.5 below gives 0.125.
        frame.effectiveWeight = weight * input.weight;
        frame.effectiveSpeed = speed * static_cast<float>(child.GetSpeed());
        // A child that is not playing passes 0 on to its whole subtree, which is still visited.
        frame.effectivePlayState = playState == kPlayingState && child.GetPlayState() == kPlayingState ? kPlayingState : 0;
        TraverseTextures(visitor, childContext);
    }
    // The node sees its own values, not its last child's.
    frame.effectiveWeight = weight;
    frame.inputWeight = inputWeight;
    frame.effectiveSpeed = speed;
    frame.effectivePlayState = playState;
    PlayableTraversal::ProcessFrameVisitor(context);
}
} // namespace

Object* TexturePlayableOutput::GetTarget() const { return m_Target != 0 ? DereferenceInstanceID(m_Target) : nullptr; }

void TexturePlayableOutput::OnDestroy()
{
    const TexturePlayableServices* services = GetTexturePlayableServices();
    Object* target = GetTarget();
    // The target may no longer resolve by now, in which case there is nothing to clear.
    if (target != nullptr && services != nullptr && services->clearRenderTexture != nullptr)
        services->clearRenderTexture(target);
}

void TexturePlayableOutput::CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests)
{
    requests.push_back(PhaseCallbackRequest{&TexturePlayableOutput::RenderOutputs, kTextureRenderPhase});
}

void TexturePlayableOutput::RenderOutputs(const dynamic_array<PlayableOutput*>& outputs)
{
    // The array holds base pointers, so the type is tested before the cast.
    for (PlayableOutput* output : outputs)
        if (output != nullptr && output->GetOutputType() == static_cast<int32_t>(PlayableType::Texture))
            static_cast<TexturePlayableOutput*>(output)->Render();
}

void TexturePlayableOutput::Render()
{
    const TexturePlayableServices* services = GetTexturePlayableServices();
    // Tested before the walk, so a missing entry means that no playable is processed either.
    if (services == nullptr || services->getTextureSize == nullptr || services->copyTexture == nullptr ||
        services->blitTexture == nullptr || services->clearRenderTexture == nullptr)
        return;
    Object* target = GetTarget();
    if (target == nullptr)
        return;
    Playable* source = GetSourcePlayable();
    if (source == nullptr)
        return;
    Playable* start = source;
    Playable* parent = nullptr;
    const int32_t port = GetSourceInputPort();
    // With two inputs, port 1 starts the walk at the second input, while -1 or 2 is out of range
    // and starts it at the source itself.
    if (port >= 0 && port < source->GetInputCount())
    {
        start = source->GetInput(port).source;
        parent = source;
        if (!IsPlayablePeer(start))
            return;
    }
    // A script playable is not rendered here: its own output serves it.
    if (start->GetType() != PlayableType::Texture)
        return;

    PlayableGraph* graph = GetGraph();
    const double delta = graph != nullptr ? graph->GetLastDelta() : 0.0;
    FrameData frame;
    // The ID of the start's last prepared frame is reused, so processing carries the same frame
    // number as that preparation.
    frame.frameId = start->GetLastPreparedFrameId();
    frame.deltaTime = delta;
    frame.playerData = GetUserData();
    frame.evaluationType = PlayableEvaluationType::Evaluate;
    PlayableTraversalContext context;
    context.frame = &frame;
    context.playable = start;
    context.parent = parent;
    context.delta = delta;
    PlayableTraversalVisitor visitor{&PlayableTraversal::ProcessFrameVisitor};
    TraverseTextures(visitor, context);

    Object* image = static_cast<TexturePlayable*>(start)->GetTexture();
    int32_t imageWidth = 0, imageHeight = 0, targetWidth = 0, targetHeight = 0;
    if (image == nullptr || !services->getTextureSize(image, &imageWidth, &imageHeight))
    {
        services->clearRenderTexture(target);
        return;
    }
    // The result is not tested: a size left at zero differs from that of an image with pixels,
    // which leads to the blit below.
    services->getTextureSize(target, &targetWidth, &targetHeight);
    // A copy refused (formats that differ) falls back to drawing, so the target is not left stale.
    if (imageWidth == targetWidth && imageHeight == targetHeight && services->copyTexture(image, target))
        return;
    services->blitTexture(image, target);
}
} // namespace morix
