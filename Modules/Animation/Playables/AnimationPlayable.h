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

#include "Runtime/Assets/AssetReference.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Playables/AnimationEvaluation.h"

namespace morix
{
// Binding-time and per-evaluation storage of animation playables: the heap blob allocator under
// one label ("Animation" for a playable's own, "TempJobAlloc" for a pass's scratch).
using AnimationAllocator = HeapBlobAllocator;

class Object;

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override = default;

    // Playable's, then the playable reports its inputs changed.
    bool ConnectInput(Playable* source, int32_t port) override;
    // The bindings go first, then Playable's.
    void OnDestroy() override;

    // The pose pass: forwards to every resolved input with the same records.
    virtual void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                  AnimationEvaluationOutput& output);
    // Clears inputs-changed and forwards to every resolved input.
    virtual void PrepareEvaluation();
    // Marks the playable bound; classes with per-binding storage make it here.
    virtual void AllocateBindings();
    virtual void DeallocateBindings();
    // Its own inputs-changed, or any resolved input's answer.
    virtual bool HasInputChanges() const;
    // Any resolved input's answer; false without inputs.
    virtual bool HasMotionXToDelta() const;
    // The asset the playable plays (clip, controller); null here.
    virtual Object* GetAnimationAsset() const { return nullptr; }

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

// The weighted mix of the pose pass over the inputs of p: inputs of weight > 0 that resolve and
// are not delayed. None: the output's mask is cleared (the default result). One at exactly 1.0:
// its pass writes the output itself, with no scratch. Otherwise each writes a scratch result
// ("TempJobAlloc") that is added with its weight; the sum is completed with the defaults (the
// input's override, else the constant's; none when additive). Scratch is freed on every path.
void WeightedMixAnimation(const Playable& p, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output);
} // namespace morix
