#pragma once
// AnimationLayerMixerPlayable: stacks its inputs as layers, input i being layer i. Each layer
// keeps a record (transform mask, human mask, weight, additive flag) at the input count; an
// override layer moves what the layers below wrote toward its own values by its port weight, an
// additive one adds its values scaled by the weight. At binding each layer gets a result of its
// own, a value mask from its transform mask (floats always pass) and whether it may give generic
// root motion. One input whose layer is not additive is evaluated straight into the destination,
// whatever its port weight.
//
// Threads: the passes on the job evaluating the tree (they write only the layer results);
// everything else on the main thread.

#include "Runtime/Director/PlayableHandles.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
class AvatarMask;
struct AnimationLayerRecord
{
    // An owned copy (the playable's allocator); null: no transform mask.
    SkeletonMask* transformMask = nullptr;
    HumanPoseMask humanMask;
    // For event collection and script queries; stored as given, negative included.
    float weight = 0.0f;
    bool additive = false;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimationLayerMixerPlayable; }
    static bool Create(const PlayableGraphHandle& graph, PlayableHandle* handle);

    void SetInputCount(int32_t count) override;
    bool ConnectInput(Playable* source, int32_t port) override;
    // Synced, Playable's set (which refuses a negative weight), synced, then stored in the layer
    // record as given.
    void SetInputWeight(int32_t port, float weight) override;
    void OnDestroy() override;

    void SetLayerWeight(int32_t index, float weight);
    // False past the records.
    bool IsLayerAdditive(int32_t index) const;
    void SetLayerAdditive(int32_t index, bool additive);
    // The layer's human mask and a copy of its transform mask (null, or one without entries:
    // none); asks for a rebind.
    void SetLayerMask(int32_t index, const HumanPoseMask& humanMask, const SkeletonMask* transformMask);
    // The mask's human body parts and its transform paths as the layer's masks.
    void SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& mask);
    // Null past the records.
    const AnimationLayerRecord* GetLayerRecord(int32_t index) const;
    AnimationLayerRecord* GetLayerRecord(int32_t index);
    int32_t GetLayerRecordCount() const { return static_cast<int32_t>(m_Records.size()); }
    // The records at the input count (new ones: full human mask, weight 0, not additive, no
    // transform mask), then a rebind asked for.
    void SyncLayerRecords();

    void AllocateBindings(const AnimationEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& events, float weight) override;

    // Binding results, for tests and the controller: the value mask and root-motion byte of layer i.
    const ValueArrayMask* GetLayerValueMask(int32_t index) const;
    bool GetLayerRootMotion(int32_t index) const;

private:
    void SyncIfNeeded();
    // Restricts a layer's result to the values its mask passes.
    void RestrictToLayerMask(int32_t layer, ValueArrayMask& mask) const;
    void FreeLayerResults();
    // The defaults a layer blends over where nothing below wrote.
    static const ValueArray* BaseValues(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input);

    dynamic_array<AnimationEvaluationOutput*> m_LayerResults;
    ValueArrayMask** m_LayerValueMasks = nullptr;
    int32_t m_LayerCount = 0;
    uint8_t* m_LayerRootMotion = nullptr;
    // Per layer, 1 when its value mask passes every value (no transform mask narrows it): the
    // mask's restriction is then skipped. In the block of m_LayerRootMotion, after its n bytes.
    uint8_t* m_LayerMaskPassesAll = nullptr;
    dynamic_array<AnimationLayerRecord> m_Records;
    // The avatar's hands, as the binding saw them.
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
};
} // namespace morix
