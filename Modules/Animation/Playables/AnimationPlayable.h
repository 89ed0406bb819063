#pragma once
// AnimationPlayable: the base of every node of an animation tree inside a playable graph. It
// adds to Playable the flags an animator reads to decide when to bind and prepare a tree, the
// allocator of its binding-time storage (label "Animation"), a counted reference that keeps its
// asset loaded, and the tree walks over its resolved inputs.
//
// Inputs are resolved through playables of other categories: an audio, texture or script
// playable between two animation playables is looked through at the same port index
// (ResolveAnimationInput). No walk needs a depth guard of its own: Playable::Connect refuses a
// link that would close a cycle, and animation playables connect only through it.
//
// Threads: creation, connection, binding and the walks on the main thread.

#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Assets/AssetReference.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Animation/Events/AnimationEventFiringMode.h"
#include "Modules/Animation/Playables/AnimationEvaluation.h"

namespace morix
{
// Binding-time and per-evaluation storage of animation playables: the heap blob allocator under
// one label ("Animation" for a playable's own, "TempJobAlloc" for a pass's scratch).
using AnimationAllocator = HeapBlobAllocator;

class Object;
class AnimationClip;
class AnimationClipPlayable;
class ObjectUserList;

// One clip's events to fire this frame: the range of clip time the clip played through.
struct AnimationClipEventRange
{
    const AnimationClip* clip = nullptr;
    float endTime = 0.0f;
    float startTime = 0.0f;
    // The playing state's information (zero outside controllers).
    uint32_t stateInfo[9] = {};
    InstanceID clipID = 0;
    float weight = 0.0f;
    // Its sign is the playback direction.
    float directionFactor = 1.0f;
    bool includeEnd = true;
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override = default;

    // Playable's, then the playable reports its inputs changed.
    bool ConnectInput(Playable* source, int32_t port) override;
    // The bindings go first, then Playable's.
    void OnDestroy() override;

    // The tree's operations, in their fixed order. To forward is to call the same operation on
    // every resolved input in port order.
    // AllocateBindings with the same constant.
    virtual void Bind(const AnimationEvaluationConstant& constant);
    // The root pass: root values, float values and root motion. Forwards.
    virtual void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                   AnimationEvaluationOutput& output);
    // The pose pass: every value and the human poses. Forwards with the same records.
    virtual void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                  AnimationEvaluationOutput& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    // Clears inputs-changed and forwards.
    virtual void PrepareEvaluation();
    // Forwards to input i with weight x input weight i.
    virtual void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& events, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips);
    virtual void RegisterControllerUser(ObjectUserList& user);
    // Marks the playable bound; classes with per-binding storage make it here.
    virtual void AllocateBindings(const AnimationEvaluationConstant& constant);
    virtual void DeallocateBindings();
    // Its own inputs-changed, or any resolved input's answer.
    virtual bool HasInputChanges() const;
    // Any resolved input's answer; false without inputs.
    virtual bool HasMotionXToDelta() const;
    // The asset the playable plays (clip, controller); null here.
    virtual Object* GetAnimationAsset() const { return nullptr; }
    virtual void SetEventFiringMode(AnimationEventFiringMode) {}

    AnimationAllocator& GetAllocator() { return m_Allocator; }
    bool GetInputsChanged() const { return m_InputsChanged; }
    void SetInputsChanged(bool changed) { m_InputsChanged = changed; }
    bool GetPrepareRequested() const { return m_PrepareRequested; }
    void SetPrepareRequested(bool requested) { m_PrepareRequested = requested; }
    bool GetNeedsBind() const { return m_NeedsBind; }
    void SetNeedsBind(bool needs) { m_NeedsBind = needs; }
    bool GetSubtreeNeedsBind() const { return m_SubtreeNeedsBind; }
    void SetSubtreeNeedsBind(bool needs) { m_SubtreeNeedsBind = needs; }
    bool IsBound() const { return m_Bound; }
    InstanceID GetAssetReferenceID() const { return m_AssetReference.GetInstanceID(); }
    // Counts the object (none for null) and drops the previous reference.
    void SetAssetReference(const Object* object) { m_AssetReference = AssetReference(object); }

private:
    AnimationAllocator m_Allocator;
    bool m_InputsChanged = false;
    bool m_PrepareRequested = false;
    bool m_NeedsBind = false;
    bool m_SubtreeNeedsBind = false;
    bool m_Bound = false;
    AssetReference m_AssetReference;
};

// A new playable of class T made for a graph (PlayableGraph::NewPlayable: a block the graph
// recycles, label "Director", the graph told of script playables when T is not native-only).
template<class T, class... Args>
T* AddAnimationPlayable(PlayableGraph& graph, Args&&... arguments)
{
    return graph.NewPlayable<T>(static_cast<Args&&>(arguments)...);
}

// The animation playable feeding port of p: null for a null p, a port past the count or an
// empty port; a playable of another category is looked through at the same port index.
AnimationPlayable* ResolveAnimationInput(const Playable* p, int32_t port);
// Marks p for binding and the top animation playable of its single-output chain for a rebind
// of its subtree.
void RequestRebind(AnimationPlayable* p);
// Playable::Connect (-1 source port is 0, -1 destination port appends a port of weight 1.0),
// then inputs-changed cleared on both; false, nothing connected, for a refused link.
bool ConnectAnimationInput(AnimationPlayable* source, AnimationPlayable* destination, int32_t sourcePort, int32_t destinationPort);
void DisconnectAnimationInput(AnimationPlayable* playable, int32_t port);

// The weighted mix of the inputs of p (a mixer's passes): inputs of weight > 0 that resolve and
// are not delayed. None: the pass's clear step (the default result). One at exactly 1.0: its
// pass writes the output itself, with no scratch. Otherwise the pass's prepare step, each input
// into one scratch result ("TempJobAlloc") added with its weight, then the finish step with the
// weight sum. Scratch is freed on every path.
void WeightedMixRootMotion(const Playable& p, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationEvaluationOutput& output);
void WeightedMixAnimation(const Playable& p, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output);

// The mix's steps. The root pass takes the root slots when the constant has them, the float
// values when the input writes values, and the root motion record when the constant asks for
// root motion or is humanoid; the pose pass takes every value and, when humanoid, the human
// poses. Clear writes the default result; prepare starts an accumulation (mask cleared, motion
// and poses zeroed); blend adds one input's result with weight w, rotations sign-aligned with
// the running sum and ints taken from the heaviest input (the first on a tie); finish completes
// values of summed weight below 1 with the defaults (the input's override, else the constant's;
// none when additive), normalises rotations and ends the motion and pose sums with the total.
void ClearRootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output);
void PrepareRootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output);
void BlendRootPassInput(AnimationEvaluationOutput& output, const AnimationEvaluationConstant& constant,
                        const AnimationEvaluationInput& input, const AnimationEvaluationOutput& inputResult, ValueArrayWeight& weights,
                        float weight);
void FinishRootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output,
                    const ValueArrayWeight& weights, float totalWeight);
void ClearPosePass(AnimationEvaluationOutput& output);
void PreparePosePass(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput& output);
void BlendPosePassInput(AnimationEvaluationOutput& output, const AnimationEvaluationConstant& constant,
                        const AnimationEvaluationOutput& inputResult, ValueArrayWeight& weights, float weight);
void FinishPosePass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output,
                    const ValueArrayWeight& weights, float totalWeight);
} // namespace morix
