#pragma once
// AnimatorOverrideController (class 221): plays another controller's state machines with some
// of its clips replaced. What belongs to the state machines (constant, names, behaviours) it
// forwards to the controller it overrides; the clip list and the binding table built over it
// it answers itself, each overridden clip replaced by its override when that loads.
//
// It links itself as a user of its controller and of the clips it plays, and on their changes
// clears its caches and tells its own users "OnDidModifyAnimatorController"; its own clip
// changes it tells as "OnDidModifyOverrideClip". Override controllers do not nest: the
// controller it overrides is never another override controller.
//
// Stored form (no version of its own): "m_Name", "m_Controller" (PPtr<RuntimeAnimatorController>),
// "m_Clips" (vector of AnimationClipOverride: "m_OriginalClip", "m_OverrideClip").
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"

namespace morix
{
struct AnimationClipOverride
{
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    static constexpr size_t kMinimumStoredBytes = 24;
    static constexpr bool kTriviallyRelocatable = true;

    AnimationClipReference m_OriginalClip;
    // 0: not overridden.
    AnimationClipReference m_OverrideClip;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

using AnimationClipOverrideList = dynamic_array<AnimationClipOverride>;

class AnimatorOverrideController final : public RuntimeAnimatorController
{
public:
    explicit AnimatorOverrideController(MemoryLabel label);
    ~AnimatorOverrideController() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void MainThreadCleanup() override;

    // Forwarded to the controller it overrides (null, empty or neutral without one).
    ControllerConstant* GetControllerConstant(bool forBinding) override;
    String ResolveHash(uint32_t id) override;
    const StateMachineBehaviourList& GetStateMachineBehaviours() override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() override;
    bool GetMultiThreadedStateMachine() override;
    // Its own: the table over the effective clips (built on first use) and those clips.
    GenericBindingTable* GetAnimationSetBindings() override { return GetBindingTable(); }
    const AnimationClipList& GetClipList() override;
    AnimationClipList GetAnimationClips() override { return AnimationClipList(GetClipList(), kMemDynamicArray); }
    const void* GetOverrideClips() override { return &m_Clips; }

    GenericBindingTable* GetBindingTable();
    // Drops the clip caches and the binding table.
    void ClearCaches();
    // ClearCaches, then the clip links and the table again (without a usable controller the
    // override table is emptied).
    void Rebuild();

    // Refuses an override controller with an error; the same controller changes nothing.
    void SetAnimatorController(InstanceID controller);
    InstanceID GetAnimatorController() const { return m_Controller.GetInstanceID(); }
    // The raw override of the first entry for the original; 0 without one.
    InstanceID GetOverrideClip(InstanceID original) const;
    bool IsOriginalClip(InstanceID clip);
    InstanceID GetClip(InstanceID original, bool returnEffective);
    void SetClip(InstanceID original, InstanceID override, bool notify);
    InstanceID GetOriginalClipByName(const char* name);
    InstanceID GetClipByName(const char* name, bool returnEffective);
    void SetClipByName(const char* name, InstanceID override);
    // The controller's clips, ascending as signed IDs, each once.
    const dynamic_array<InstanceID>& GetOriginalClips();
    int32_t GetOverridesCount() { return static_cast<int32_t>(GetOriginalClips().size()); }
    // 0 outside the range.
    InstanceID GetOriginalClip(int32_t index);
    // One raw override (or 0) per original clip, in their order.
    dynamic_array<InstanceID> GetOverrideClipList();
    void SendNotification();

    const AnimationClipOverrideList& GetClips() const { return m_Clips; }

    // The controller behind nested override controllers: itself when it is none, null when a
    // reference of the chain is missing or the chain loops.
    static RuntimeAnimatorController* GetBaseAnimatorController(RuntimeAnimatorController* controller);

    static void InitializeClass();
    // What a change of its controller or of a clip it plays does.
    void HandleSourceChanged();

private:
    RuntimeAnimatorController* LoadController() const { return m_Controller.Get(); }
    InstanceID EffectiveClip(const AnimationClipOverride& entry) const;
    const AnimationClipOverride* FindEntry(InstanceID original) const;
    void StoreOverride(InstanceID original, InstanceID override);
    // Links the override clips into the used list, after dropping the old links.
    void RefreshOverrideClipLinks();

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideList m_Clips;
    GenericBindingTable* m_BindingTable = nullptr;
    HeapBlobAllocator m_Allocator;
    ObjectUserNode m_UserNode;
    dynamic_array<InstanceID> m_OriginalClipsCache;
    AnimationClipList m_EffectiveClipsCache;
};

void RegisterClass_AnimatorOverrideController();
} // namespace morix
