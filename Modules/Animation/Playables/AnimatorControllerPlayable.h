#pragma once
// AnimatorControllerPlayable: runs a RuntimeAnimatorController inside a playable graph. It holds
// the controller's run-time records (the controller input, the memory with the parameter values
// and layer weights, the workspace), answers parameter operations by id with result codes,
// advances the state machines once a frame and feeds its internal tree: a layer mixer on input 0
// with one input per layer, each the state mixer of the layer's state machine and motion set.
//
//   AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(graph);
//   playable->SetAnimatorController(controller);   // records, tree, native-only answer
//   playable->SetFloat(id, 0.5f);                   // kAnimatorParameterDone
//   playable->UpdateStateMachines(deltaTime);
//
// Threads: main thread, or the state pass of the animator that owns it (one job per playable).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Evaluation/AnimatorClipTable.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"
#include "Modules/Animation/StateMachine/StateMachine.h"

namespace morix
{
class AnimationLayerMixerPlayable;
class AnimatorControllerParameter;
class MonoBehaviour;
struct AnimatorClipInfo;
class AnimatorStateMixerPlayable;
class RuntimeAnimatorController;
class StateMachineMixer;
struct ControllerConstant;
struct GenericBinding;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;
struct StateMachineConstant;
struct StateMachineMemory;

// Result bits of the parameter operations (the animator reports them).
enum AnimatorParameterResult : uint32_t
{
    kAnimatorParameterDone = 1,
    kAnimatorParameterTypeMismatch = 2,
    kAnimatorParameterMissing = 4,
    kAnimatorParameterNotInitialized = 8,
    kAnimatorParameterCurveDriven = 16,
};

// Answers of UpdateStateMachines.
enum class StateMachineUpdateResult : int32_t
{
    kDone = 0,
    // A behaviour message destroyed or reset the playable's records during the update.
    kLostMemory = 1,
};

// Which state of a layer a state query reads.
enum class AnimatorStateSelector : int32_t
{
    kCurrent = 0,
    kNext = 1,
    kExit = 2,
    kInterrupted = 3,
};

// What the queries report of a layer's running transition, as scripts receive it (eight words:
// the bools take one byte each, padded).
struct AnimatorTransitionInfo
{
    int32_t fullPathHash = 0;
    int32_t userNameHash = 0;
    int32_t nameHash = 0;
    bool hasFixedDuration = false;
    float duration = 0.0f;
    float normalizedTime = 0.0f;
    bool anyState = false;
    int32_t transitionType = 0;
};
static_assert(sizeof(AnimatorTransitionInfo) == 32, "eight words");

// The behaviour source answers the dispatcher from the playable's own behaviour instances; the
// message target lets its state machines send their messages while the records live.
class AnimatorControllerPlayable : public AnimationPlayable, public StateMachineBehaviourSource, public StateMachineMessageTarget
{
public:
    // Inputs and weights locked; it may be destroyed.
    static constexpr uint32_t kRestrictions = kPlayableInputsLocked | kPlayableWeightsLocked;

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    bool IsNativeOnly() const override { return m_MultiThreaded; }
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimatorControllerPlayable; }
    void PrepareFrame(PlayableTraversalContext& context) override;
    void OnDestroy() override;
    bool ConnectInput(Playable* source, int32_t port) override;
    void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers) override;
    // Links the user list with the controller's users.
    void RegisterControllerUser(ObjectUserList& user) override;
    Object* GetAnimationAsset() const override;

    // A different controller: the records are made again from its constant (an error logged,
    // the playable uninitialized, for a controller without one), the tree rebuilt, the
    // native-only answer taken from the controller (false without one; a change tells the graph).
    void SetAnimatorController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    // The controller's clips read again (an override controller's table changed): each clip
    // playable of the tree playing a clip of the old table plays the clip now at that index.
    void ReassignClips();
    // Destroys the internal tree, then builds it for the constant and the memory's layer weights.
    void BuildPlayableTree();
    void DestroyPlayableTree();

    virtual uint32_t GetFloat(uint32_t id, float& value) const;
    virtual uint32_t SetFloat(uint32_t id, float value);
    virtual uint32_t GetInteger(uint32_t id, int32_t& value) const;
    virtual uint32_t SetInteger(uint32_t id, int32_t value);
    virtual uint32_t GetBool(uint32_t id, bool& value) const;
    virtual uint32_t SetBool(uint32_t id, bool value);
    virtual uint32_t ResetTrigger(uint32_t id);
    virtual uint32_t SetTrigger(uint32_t id);
    virtual bool IsInitialized() const { return m_Memory != nullptr; }

    // The clips of a layer's current or next state with their weights (clip weight x state
    // weight), zero weights left out; false for a bad layer, for an empty state input and, with
    // an empty list, for the current state of an interrupted transition.
    bool GetAnimatorClipInfo(int32_t layerIndex, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    // One per parameter in order: its name from the controller, its type and its default
    // (a trigger's stays false); empty while uninitialized.
    void GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const;

    // The memory moved into one block of the allocator (16-byte aligned) for the recorder; the
    // old memory goes only once the block is written, and a refused block keeps it as it was.
    // The allocator must outlive the playable (it frees the block).
    bool CompactControllerMemory(BlobAllocator& allocator);
    // The recorded memory written over the current one (into the compact block when it fits,
    // else into a new block of the allocator); played back from then on, the state mixers
    // brought into the interruption state of their machines. False, nothing changed, when no
    // block can be had.
    bool RestoreControllerMemory(const ControllerMemory& recorded, BlobAllocator& allocator);
    // 0 while the memory is in separate blocks.
    size_t GetCompactMemorySize() const { return m_CompactSize; }

    StateMachineUpdateResult UpdateStateMachines(float deltaTime);
    void ApplyLayerWeights();
    // A first-evaluation state of "this frame" becomes "done".
    void AdvanceFirstEval();

    // The records and the tree, for the animator and the tests.
    const ControllerConstant* GetControllerConstant() const { return m_Constant; }
    ControllerMemory* GetControllerMemory() const { return m_Memory; }
    ControllerWorkspace* GetControllerWorkspace() const { return m_Workspace; }
    ControllerInput* GetControllerInput() const { return m_Input; }
    // Null once the graph destroyed it.
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    // The state mixer of a state machine's motion set; null outside the table.
    AnimatorStateMixerPlayable* GetStateMixer(uint32_t stateMachine, uint32_t motionSet) const;
    // The curve binding index driving each parameter (-1 for none); empty before binding.
    dynamic_array<int32_t>& GetParameterCurveMap() { return m_ParameterCurveMap; }

    // The loadable clips of the controller's clip list (an override's own clips in their
    // places), in its order, a clip listed twice appended twice; nothing while uninitialized.
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    // The parameter-curve map for the controller's binding table (see BuildParameterCurveMap),
    // then the base's binding.
    void AllocateBindings(const AnimationEvaluationConstant& constant) override;

    // The controller's behaviours for this playable, in the controller's order: references
    // without a loadable script kept as they are, classes carrying SharedBetweenAnimatorsAttribute
    // shared, every other one cloned (awake, hidden: flags 61). True when uninitialized or already
    // done; otherwise whether any were made. A clone's Awake that empties the controller's list
    // (a reset) or takes the playable's records ends it: the instances dropped, the records
    // released, the reset reported.
    bool InstantiateStateMachineBehaviours();
    // The clones made destroyed at once, the shared ones left; the list emptied.
    void DestroyStateMachineBehaviours();
    // The first live instance whose script class is the type or derives from it (interfaces
    // count); null when none.
    MonoBehaviour* GetBehaviour(MonoClass* type) const;
    // Every such instance's ID, in order.
    dynamic_array<InstanceID> GetBehaviours(MonoClass* type) const;
    const StateMachineBehaviourList& GetBehaviourInstances() const { return m_BehaviourInstances; }
    // The object whose managed object the behaviour messages carry (the animator); without one
    // they carry null.
    void SetBehaviourMessageOwner(Object* owner) { m_BehaviourMessageOwner = owner; }

    // For binding i = 0 ... count-1 whose class is the Animator's and whose attribute is some
    // parameter's id in values, map[that parameter] = i; a later binding overwrites an earlier
    // one, entries no binding names keep their value. map holds one entry per parameter.
    static void BuildParameterCurveMap(const ValueArrayConstant& values, uint32_t count, const GenericBinding* bindings, int32_t* map);

    // Queries and commands of scripts (and the animator) on the bound controller. Layer
    // operations check the index first (CheckLayerIndex) and answer a neutral value: 0, false,
    // an empty string; GetLayerWeight 1 for layer 0 and 0 for any other.
    // True for 0 <= layer < the layer count; false silently while uninitialized, else with the
    // warning "Invalid Layer Index '%d'" about the controller.
    bool CheckLayerIndex(int32_t layer) const;
    int32_t GetLayerCount() const;
    // The name behind the layer's hash, from the controller.
    String GetLayerName(int32_t layer) const;
    // The first layer whose hash is the name's; -1 for none.
    int32_t GetLayerIndex(const char* name, size_t length) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    // The weighted clips of the current (current true, unless the last evaluation finished a
    // transition) or next state of the layer: the state mixer's inputs but its snapshot whose
    // weight is not exactly 0 (NaN counts); 0 while the snapshot stands at input 0.
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    // False, the record untouched, for a bad layer, a next state outside a transition or a
    // state index outside the machine.
    bool GetAnimatorStateInfo(int32_t layer, AnimatorStateSelector which, AnimatorStateInfo& info) const;
    // False, the record untouched, outside a transition.
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    bool HasState(int32_t layer, int32_t stateID) const;
    // The controller's name for the hash; empty without controller.
    String ResolveHash(int32_t hash) const;
    // A go-to-state request for the layer's state machine, consumed by its next evaluation.
    // Layer -1 searches the layers that are not synchronized; a time of negative infinity keeps
    // the current state playing when it is the target (outside a transition), else means 0.
    void GotoState(int32_t layer, int32_t stateID, float normalizedTime, float transitionDuration, float transitionTime);
    void GotoStateInFixedTime(int32_t layer, int32_t stateID, float fixedTime, float transitionDuration, float transitionTime);
    // 8 uninitialized, 4 missing, 16 driven by a curve, else 1.
    uint32_t IsParameterControlledByCurve(uint32_t id) const;
    // One warning per set bit of the result, in the order 2, 4, 8, 16, about the controller; the
    // ID form names the parameter "Hash %d".
    void ReportParameterErrorByName(uint32_t result, const char* name) const;
    void ReportParameterErrorByID(uint32_t result, int32_t id) const;
    // Unchecked, for the animator's target matching: neither validity nor the index is tested.
    bool LayerInTransition(int32_t layer) const;
    StateMachineMemory* GetLayerStateMachineMemory(int32_t layer) const;

    // StateMachineBehaviourSource: the records live; behaviours made; the instances; the
    // controller's ranges.
    bool IsValid() override { return IsInitialized(); }
    bool IsReadyForStateMachineStep() override { return !m_BehaviourInstances.empty(); }
    const StateMachineBehaviourList* GetBehaviours(const StateKey& key, const ManagedCallArgs& arguments, uint32_t messageID,
                                                   bool isStateMessage) override;
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() override;

    // StateMachineMessageTarget.
    bool CanContinue() override { return IsInitialized(); }
    void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message) override;

private:
    enum class ParameterAccess
    {
        kFloat,
        kInt,
        kBool,
    };
    // Steps 1 to 4 of every parameter operation; the value index on success.
    uint32_t FindParameter(uint32_t id, ParameterAccess access, bool setter, uint32_t& index) const;
    void ReleaseRecords();
    void ReleaseMemory();
    void GotoStateRequest(int32_t layer, int32_t stateID, float time, float transitionDuration, float transitionTime, bool fixedTime);
    // The layer's state machine memory and constant; null outside the tables.
    StateMachineMemory* LayerMemory(uint32_t layer) const;
    const StateMachineConstant* LayerMachine(uint32_t layer) const;
    // The memory's blob image in one block of the allocator; null when refused.
    static ControllerMemory* FlattenMemory(const ControllerMemory& memory, BlobAllocator& allocator, size_t& size);
    void BuildClipTable();

    struct StateMachineMixers
    {
        dynamic_array<AnimatorStateMixerPlayable*> mixers{kMemAnimation};
        dynamic_array<StateMachineMixer*> interfaces{kMemAnimation};
    };

    RuntimeAnimatorController* m_Controller = nullptr;
    const ControllerConstant* m_Constant = nullptr;
    ControllerInput* m_Input = nullptr;
    ControllerMemory* m_Memory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    size_t m_CompactSize = 0;
    // The allocator of the compact block.
    BlobAllocator* m_CompactAllocator = nullptr;
    dynamic_array<int32_t> m_ParameterCurveMap{kMemAnimation};
    // By handle: a graph that is torn down may delete the tree before this playable.
    PlayableHandle m_LayerMixer;
    dynamic_array<StateMachineMixers> m_StateMachines{kMemAnimation};
    dynamic_array<AnimatorClipTableEntry> m_ClipEntries{kMemAnimation};
    AnimatorClipTable m_Clips;
    dynamic_array<float> m_MotionSetWeights{kMemAnimation};
    StateMachineBehaviourList m_BehaviourInstances{kMemDynamicArray};
    // Parallel to the instances: 1 where this playable made the instance (a clone it owns).
    dynamic_array<uint8_t> m_BehaviourIsClone{kMemDynamicArray};
    Object* m_BehaviourMessageOwner = nullptr;
    bool m_MultiThreaded = true;
};
} // namespace morix
