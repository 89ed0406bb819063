#pragma once
// AnimatorController (class 91): an animator controller in its runtime form. The controller
// blob lives in the object's own LinearBlobAllocator, read once (later reads reuse the root and
// give its arrays fresh storage, all freed together by ClearContents); "m_TOS" maps the blob's
// name hashes back to names; the clip list names the motions its states play, and the
// behaviour tables locate the state-machine behaviours of each state.
//
// A stored blob is outside input: a read that runs out of data or whose blob fails the check
// (ControllerConstantValidation.h) logs one error naming the controller and leaves it without a
// constant; GetControllerConstant then answers null, which its users treat as no controller.
//
// Stored form (version 5): "m_Name", "m_ControllerSize" and "m_Controller", "m_TOS",
// "m_AnimationClips", "m_StateMachineBehaviourVectorDescription", "m_StateMachineBehaviours",
// "m_MultiThreadedStateMachine". The JSON kinds move everything but the blob.
//
// Threads: main thread, or the loading thread while it is read; after load the constant is
// read by evaluation jobs without locks.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"

namespace morix
{
struct StateKey
{
    static const char* GetTypeString() { return "StateKey"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    static const char* GetTypeString() { return "StateRange"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// The behaviours of a state: m_StateMachineBehaviours[indices[m_StartIndex + i]] for i below
// m_Count of its range. The ranges keep their stored order (ascending by state id, compared
// unsigned, then by layer).
struct StateMachineBehaviourVectorDescription
{
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }

    dynamic_array<TransferPair<StateKey, StateRange>> m_StateMachineBehaviourRanges{kMemDynamicArray};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
        transfer.Align();
    }
};

// The range of the state, by binary search of the ranges; {0, 0} when the state has none.
StateRange FindStateMachineBehaviourRange(const StateMachineBehaviourVectorDescription& description, const StateKey& key);

class AnimatorController final : public RuntimeAnimatorController
{
public:
    static constexpr int kClassVersion = 5;
    using NameTable = dynamic_array<TransferPair<uint32_t, String>>;

    explicit AnimatorController(MemoryLabel label);
    ~AnimatorController() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void MainThreadCleanup() override;

    ControllerConstant* GetControllerConstant(bool forBinding) override;
    GenericBindingTable* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    const AnimationClipList& GetClipList() override;
    String ResolveHash(uint32_t id) override;
    const StateMachineBehaviourList& GetStateMachineBehaviours() override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    bool GetMultiThreadedStateMachine() override { return m_MultiThreadedStateMachine; }
    AnimationClipList GetAnimationClips() override;

    // Tells every user of the controller that it changed, last linked first.
    void NotifyControllerModified();
    // Frees the blob storage and empties every table; a later read starts afresh.
    void ClearContents();

    // The name table, ascending by id with unique ids.
    const NameTable& GetNameTable() const { return m_TOS; }
    const LinearBlobAllocator& GetBlobAllocator() const { return m_Allocator; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }

    static void InitializeClass();

private:
    template<class TransferFunction>
    void TransferController(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferNameTable(TransferFunction& transfer);

    AnimationClipList m_AnimationClips;
    LinearBlobAllocator m_Allocator;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    GenericBindingTable* m_AnimationSetBindings = nullptr;
    NameTable m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourList m_StateMachineBehaviours;
};

void RegisterClass_AnimatorController();
} // namespace morix
