#pragma once
// Animator (class 95): the component that animates the hierarchy under its game object through
// a playable graph of its own. The graph holds one AnimationPlayableOutput named "AnimatorOuput"
// and, with a RuntimeAnimatorController, the internal AnimatorControllerPlayable feeding it.
// Outputs of other graphs may target the Animator too; every output that targets it and has a
// live source is a bound output. The Animator binds its Avatar (or, without one, a generic
// skeleton of its own hierarchy) and the curves of what plays on it to transforms and
// properties, hands the result to the bound playables as its evaluation constant, follows the
// visibility of the renderers below it for culling, and links itself to its avatar, controller
// and clips so that their edits release or rebuild it.
//
//   animator->SetRuntimeAnimatorController(controller);  // graph, playable and bindings rebuilt
//   animator->EnsureInitialized();                        // after a release: binds again
//
// A release (ReleaseBindings) keeps the graph; the next evaluation pass, parameter read or state
// query rebuilds through EnsureInitialized. Every rebuild is refused while the write pass runs
// (flag kAnimatorInWritePass).
//
// Virtual operations after Behaviour's, in this order (the table later hooks extend at its end):
// ApplyUpdateModeToGraph, ForwardToControllerPlayable, ReturnsZero.
//
// Threads: main thread. Evaluation jobs read the binding sets; every release first waits for
// m_PendingJob.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Animator/AnimatorRecorder.h"
#include "Modules/Animation/Playables/AnimationEvaluation.h"

namespace morix
{
class AnimationClip;
class AnimationPlayable;
class AnimationPlayableOutput;
class AnimatorControllerPlayable;
class Avatar;
class Playable;
class PlayableGraph;
class PlayableOutput;
class RuntimeAnimatorController;
class Transform;
struct AnimatorBindingSet;
struct AvatarConstant;
struct AvatarEvalMemory;
struct AvatarEvalOutput;
struct AvatarFrameInput;
struct AvatarHumanWorkspace;
struct AvatarTransformBindings;
struct HumanPose;
struct GenericBindingTable;
class AnimatorControllerParameter;
class MonoBehaviour;
struct AnimatorClipInfo;
struct AnimatorSkeletonPose;
struct TransformHierarchyHandle;
struct AnimatorStateInfo;
struct AnimatorTransitionInfo;

// What the Animator's parameter operations answer beyond the controller playables' bits
// (kAnimatorParameterDone ... kAnimatorParameterCurveDriven): no bound output at all, or bound
// outputs without any controller playable (0).
enum AnimatorParameterAnswer : uint32_t
{
    kAnimatorParameterNoControllerPlayable = 0,
    kAnimatorParameterNoBoundOutput = 64,
};

// The IK goals and the target-matching body parts.
enum class AvatarIKGoal : int32_t
{
    LeftFoot = 0,
    RightFoot = 1,
    LeftHand = 2,
    RightHand = 3,
};
constexpr int32_t kAvatarIKGoalCount = 4;
constexpr int32_t kAvatarTargetCount = 6;

// The fixed orientation of a goal's frame relative to the bone it moves (x, y, z, w).
Quaternionf GetGoalOrientationOffset(int32_t goal);
// set: q times the offset's inverse; get: stored times the offset, normalized.
Quaternionf GoalRotationToStored(int32_t goal, const Quaternionf& rotation);
Quaternionf GoalRotationFromStored(int32_t goal, const Quaternionf& stored);

struct MatchTargetWeightMask
{
    Vector3f positionXYZWeight;
    float rotationWeight = 0.0f;
};

enum class AnimatorCullingMode : int32_t
{
    AlwaysAnimate = 0,
    CullUpdateTransforms = 1,
    CullCompletely = 2,
};

enum class AnimatorUpdateMode : int32_t
{
    Normal = 0,
    AnimatePhysics = 1,
    UnscaledTime = 2,
};

// The Animator's transient state bits.
enum AnimatorFlag : uint32_t
{
    kAnimatorInRootMotion = 0x02,
    kAnimatorInIKCallback = 0x04,
    kAnimatorFiringEvents = 0x08,
    kAnimatorInWritePass = 0x10,
    kAnimatorSamplingClip = 0x20,
};

enum class AnimatorRecorderMode : int32_t
{
    Off = 0,
    Playback = 1,
    Record = 2,
};

// One output bound to the Animator: the output, the playable its source leads to (through
// playables of other kinds along the output's port; null when the chain ends in an empty port)
// and the output's source port.
struct AnimatorBoundOutput
{
    PlayableOutputHandle output;
    PlayableHandle source;
    int32_t port = -1;
};

// The avatar side of the bindings. The constant is freed only when the Animator built it.
struct AnimatorAvatarBindingSet
{
    const AvatarConstant* constant = nullptr;
    AvatarFrameInput* input = nullptr;
    AvatarEvalOutput* output = nullptr;
    AvatarEvalMemory* memory = nullptr;
    AvatarHumanWorkspace* workspace = nullptr;
    AvatarTransformBindings* skeletonBindings = nullptr;
    // Non-zero only for a memory copied by CopyAvatarMemoryBlob.
    uint64_t memorySize = 0;
    bool ownsConstant = false;
    bool bound = false;
};

// The controller side: the binding set over the binding description (the controller's own, or
// one built from the bound clips and released by its routine).
struct AnimatorControllerBindingSet
{
    AnimatorBindingSet* set = nullptr;
    MemoryLabel descriptionLabel = kMemAnimation;
    void (*releaseDescription)(GenericBindingTable* description, BlobAllocator& allocator) = nullptr;
    GenericBindingTable* description = nullptr;
};

class Animator : public Behaviour
{
public:
    static constexpr int32_t kClassVersion = 3;
    // CRC-32 of the 13 bytes of "AnimatorOuput" (sic: the stored name of the Animator's output).
    static constexpr uint32_t kOutputNameHash = 0x2E09C37Cu;

    explicit Animator(MemoryLabel label);
    ~Animator() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The object model's hooks.
    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Culling AlwaysAnimate, no root motion, update Normal, a transform hierarchy, in this
    // order; nothing else (no base reset, no notification).
    void Reset() override;
    void Deactivate(DeactivateOperation reason) override;
    void FixedUpdate() override {}
    void AddToManager() override;
    void RemoveFromManager() override;
    // 36: the graph's update phase from the update mode (0 for AnimatePhysics, else 3).
    virtual void ApplyUpdateModeToGraph();
    // 37: the internal controller playable's state-machine behaviour instances (a
    // StateMachineBehaviourList); null without a controller reference, even with that playable,
    // or without that playable.
    virtual const void* ForwardToControllerPlayable(void* first, void* second, void* third, void* fourth, void* fifth);
    // 38
    virtual int32_t ReturnsZero() { return 0; }

    // Building and releasing.
    void Initialize();
    void Rebind(bool writeDefaultValues);
    // Initializes when a binding set is missing; true when both exist.
    bool EnsureInitialized();
    void ReleaseBindings();
    void WriteDefaultValues();
    void CreatePlayableGraph();
    void CreateInternalControllerPlayable();
    void ClearInternalControllerPlayable();
    void FillEvaluationConstant();
    void PrepareBoundPlayables();
    void RebuildControllerBindings();
    // After a scripting domain reload: the internal controller playable made again, the
    // bindings rebuilt and culling refreshed; nothing in the write pass.
    void RebuildAfterDomainReload();

    // The bound outputs (AnimationPlayableOutput calls them).
    void AddBoundOutput(PlayableOutput& output);
    void RemoveBoundOutput(PlayableOutput& output);
    void OnBoundGraphChanged(Playable* sourcePlayable, int32_t port);
    const dynamic_array<AnimatorBoundOutput>& GetBoundOutputs() const { return m_BoundOutputs; }
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }

    // Setters of the serialized fields.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    void SetAvatar(Avatar* avatar);
    void SetUpdateMode(AnimatorUpdateMode mode);
    void SetCullingMode(AnimatorCullingMode mode);
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    // A change releases the bindings (not in the write pass).
    void SetHasTransformHierarchy(bool value);

    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    InstanceID GetControllerID() const { return m_Controller.GetInstanceID(); }
    Avatar* GetAvatar() const;
    InstanceID GetAvatarID() const { return m_Avatar.GetInstanceID(); }
    AnimatorUpdateMode GetUpdateMode() const { return static_cast<AnimatorUpdateMode>(m_UpdateMode); }
    int32_t GetStoredUpdateMode() const { return m_UpdateMode; }
    AnimatorCullingMode GetCullingMode() const { return static_cast<AnimatorCullingMode>(m_CullingMode); }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    bool IsInitialized() const { return m_AvatarBindingSet.bound && m_ControllerBindingSet.set != nullptr; }
    bool IsVisible() const { return m_Visible; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlag(AnimatorFlag flag, bool set) { m_Flags = set ? (m_Flags | flag) : (m_Flags & ~uint32_t(flag)); }
    AnimatorRecorderMode GetRecorderMode() const { return m_RecorderMode; }
    void SetRecorderMode(AnimatorRecorderMode mode) { m_RecorderMode = mode; }

    // A director's user list joins the Animator's users.
    void AddUser(ObjectUserList& user) { m_Users.AddUser(user); }
    const ObjectUserList& GetUsers() const { return m_Users; }
    void SetOutputWeight(float weight);
    // The null handle when the graph is not valid.
    PlayableGraphHandle GetCurrentGraph() const;
    PlayableGraph* GetGraph() const;
    AnimationPlayableOutput* GetOutput() const;
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    const dynamic_array<AnimationClip*>& GetAnimationClips() const { return m_AnimationClips; }
    const AnimationEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    const AnimatorAvatarBindingSet& GetAvatarBindingSet() const { return m_AvatarBindingSet; }
    const AnimatorControllerBindingSet& GetControllerBindingSet() const { return m_ControllerBindingSet; }
    JobGroupHandle& GetPendingJob() { return m_PendingJob; }
    // Skinning without bone transforms (AnimatorSkinningPose.cpp): the evaluated skeleton in world
    // space under the Animator's transform, one matrix per node, and the root node's world
    // rotation; null until the write job has marked the frame's pose written
    // (m_SkeletonPoseOutputReady). Give it back with ReleaseSkeletonPose. Any thread, once the
    // Animator's evaluation job is done.
    AnimatorSkeletonPose* GetGlobalSkeletonPose(uint32_t rootNode, const TransformHierarchyHandle& transform, Quaternionf& rootRotation) const;
    static void ReleaseSkeletonPose(AnimatorSkeletonPose* pose);
    const dynamic_array<InstanceID>& GetVisibilityRenderers() const { return m_VisibilityRenderers; }
    const dynamic_array<InstanceID>& GetPropertyBlockRenderers() const { return m_PropertyBlockRenderers; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }

    // Culling.
    void UpdateVisibilityListeners();
    void OnVisibilityChanged(bool visible);
    void ApplyCullingToOutputs();
    static void OnRendererEvent(void* userData, Object* renderer, ObjectEventKind kind);

    // Message handlers (registered by the class initialisation).
    void OnDidModifyAnimatorController();
    void OnDidModifyOverrideClip();
    void OnDidModifyMotion();
    void OnDidModifyAvatar();
    void OnDidAddRenderer();

    // Script operations (AnimatorParameters.cpp). Parameter setters go to every controller
    // playable and OR their bits; getters zero their output, then the first playable answers.
    uint32_t SetFloat(uint32_t id, float value);
    uint32_t SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime);
    uint32_t SetInteger(uint32_t id, int32_t value);
    uint32_t SetBool(uint32_t id, bool value);
    uint32_t SetTrigger(uint32_t id);
    uint32_t ResetTrigger(uint32_t id);
    uint32_t GetFloat(uint32_t id, float& value);
    uint32_t GetInteger(uint32_t id, int32_t& value);
    uint32_t GetBool(uint32_t id, bool& value);
    uint32_t IsParameterControlledByCurve(uint32_t id);
    int32_t GetParameterCount();
    void GetParameters(dynamic_array<AnimatorControllerParameter>& parameters);
    // The player writes no text for failed parameter operations (code 5 and the like have none).
    void ReportParameterError(uint32_t result, const char* name) const;
    void ReportParameterErrorByHash(uint32_t result, int32_t hash) const;
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool value) { m_FireEvents = value; }

    // Layers and states: neutral answers without a controller playable.
    int32_t GetLayerCount();
    String GetLayerName(int32_t layer);
    int32_t GetLayerIndex(const char* name, size_t length);
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info);
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info);
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current);
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips);
    bool IsInTransition(int32_t layer);
    bool HasState(int32_t layer, int32_t stateID);
    String ResolveHash(int32_t hash);
    void CrossFade(int32_t layer, int32_t stateID, float normalizedTime, float transitionDuration, float normalizedTransitionTime);
    void CrossFadeInFixedTime(int32_t layer, int32_t stateID, float fixedTime, float transitionDuration, float normalizedTransitionTime);

    // Root motion, body and IK.
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetVelocity() const { return m_Velocity; }
    Vector3f GetAngularVelocity() const { return m_AngularVelocity; }
    Vector3f GetPivotPosition() const { return m_PivotPosition; }
    Vector3f GetTargetPosition() const { return m_MatchPosition; }
    Quaternionf GetTargetRotation() const;
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetIKPosition(int32_t goal) const;
    void SetIKPosition(int32_t goal, const Vector3f& position);
    Quaternionf GetIKRotation(int32_t goal) const;
    void SetIKRotation(int32_t goal, const Quaternionf& rotation);
    float GetIKPositionWeight(int32_t goal) const;
    float SetIKPositionWeight(int32_t goal, float weight);
    float GetIKRotationWeight(int32_t goal) const;
    float SetIKRotationWeight(int32_t goal, float weight);
    Vector3f GetIKHintPosition(int32_t hint) const;
    void SetIKHintPosition(int32_t hint, const Vector3f& position);
    float GetIKHintPositionWeight(int32_t hint) const;
    float SetIKHintPositionWeight(int32_t hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    // Stored as {clamp, weight x body, weight x head, weight x eyes}.
    void SetLookAtWeights(float weight, float body, float head, float eyes, float clamp);
    void SetLookAtBodyWeight(float weight);
    void SetLookAtHeadWeight(float weight);
    void SetLookAtEyesWeight(float weight);
    void SetLookAtClampWeight(float weight);
    Vector4f GetLookAtWeights() const;
    bool IsHuman() const;
    bool IsOptimizable() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    bool IsRootPositionOrRotationControlledByCurves() const;
    float GetGravityWeight() const;
    float GetPivotWeight() const;
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float value);
    // Internal human bone ids (HumanTrait::BoneIndexFromPublic). The local-rotation override
    // maps the bone; the avatar workspace keeps no overrides yet, so nothing more happens.
    void SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation);
    Transform* GetBoneTransform(int32_t humanBone) const;
    bool IsBoneTransform(const Transform* transform) const;
    Transform* GetAvatarRoot() const;
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool value);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool value);
    bool CheckIfInIKPass() const { return (m_Flags & kAnimatorInIKCallback) != 0; }

    // Target matching.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t bodyPart, const MatchTargetWeightMask& mask,
                     float startNormalizedTime, float targetNormalizedTime);
    void InterruptMatchTarget(bool completeMatch);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    bool GetMatchComplete() const { return m_MatchComplete; }
    float GetMatchStartTime() const { return m_MatchStartTime; }
    int32_t GetMatchStateID() const { return m_MatchStateID; }
    const MatchTargetWeightMask& GetMatchWeightMask() const { return m_MatchWeightMask; }
    void SetTarget(int32_t bodyPart, float normalizedTime);

    // Speed, recording and playback.
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    bool GetReversePlayback() const { return m_ReversePlayback; }
    void StartRecording(int32_t frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    float GetPlaybackTime() const;
    void SetPlaybackTime(float time);
    // The first and last recorded frame's time; -1 before a frame is recorded.
    float GetRecorderStartTime() const { return m_Recorder.GetStartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.GetStopTime(); }
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }
    // The passes' side. Playback moved to the recorded frame for the time: the controller
    // playable and the avatar memory restored from it, the rest of the time left to step; false
    // without frames.
    bool MovePlaybackTo(float time);
    // The write pass's frame: recorded only with a controller and its internal playable, while
    // recording at a speed not below 0, with the time step times the speed.
    void RecordFrame(float timeStep);

    // State-machine behaviours (AnimatorBehaviourMessages.cpp). The passes call
    // SendStateMachineMessages with mask 7 after the events, 8 in the root-motion step and 16 in a
    // layer's IK callbacks (that layer alone; -1 walks every layer); true when some behaviour
    // method ran without an exception.
    bool SendStateMachineMessages(uint32_t mask, int32_t onlyLayer = -1);
    MonoBehaviour* GetBehaviour(MonoClass* type);
    dynamic_array<InstanceID> GetBehaviours(MonoClass* type);
    dynamic_array<InstanceID> GetBehavioursByKey(int32_t fullPathHash, int32_t layer);

    // The clips' curve statistics as three lines (AnimatorStats.cpp).
    String GetStats();

    static void InitializeClass();
    static void CleanupClass();
    // The CRC-32 of the output's name, computed by the class initialisation.
    static uint32_t GetOutputNameHash();

private:
    // The evaluation passes' own view of the transient state.
    friend struct AnimatorPassAccess;

    bool InWritePass() const { return (m_Flags & kAnimatorInWritePass) != 0; }
    bool IsGameObjectActive() const;
    bool IsGraphValid() const;
    void BindAvatar();
    void InitializeAvatarBindingSet(const AvatarConstant* constant);
    void ReleaseAvatarBindingSet();
    void BindController();
    void ReleaseControllerBindingSet();
    void ClearAnimationClips();
    void CollectControllerPlayables();
    void CollectPropertyBlockRenderers();
    void UnregisterVisibilityRenderers();
    bool AnyRendererVisible() const;
    // Visibility set, the passes' kept lists dropped when it changes.
    void SetVisibleState(bool visible);
    Transform* FindBindingRoot() const;
    // The common tail of a controller or avatar change.
    void RebuildAfterAssetChange();
    void StopGraph();
    void PlayGraph();
    // The pre-destroy step's part on graphs: the internal playable cleared, the own output's
    // source and target dropped, the graph's destruction queued, the users cleared and every
    // output still bound told to let go.
    void LeaveGraphs();
    // The avatar memory moved into one block of its allocator once (for the recorder's copies to
    // be written over); false when it cannot be.
    bool CloneAvatarMemory();
    // The avatar output's second human pose (the one the IK solves from) when the avatar is bound
    // and human; else null.
    HumanPose* BoundHumanPose() const;

    static uint32_t s_OutputNameHash;

    AnimationEvaluationConstant m_EvaluationConstant;
    dynamic_array<AnimatorBoundOutput> m_BoundOutputs;
    bool m_Visible = true;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    uint32_t m_Flags = 0;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    // The clips' binding description and the recorder's snapshot, under the Animator's label.
    HeapBlobAllocator m_Allocator;
    AnimatorAvatarBindingSet m_AvatarBindingSet;
    HeapBlobAllocator m_AvatarAllocator;
    // The generic avatar constant of the hierarchy, made again on every binding: its pieces in
    // one run of blocks, given back at once.
    BlockBlobAllocator m_HierarchyAvatarBlocks;
    AnimatorControllerBindingSet m_ControllerBindingSet;
    HeapBlobAllocator m_ControllerAllocator;
    // The clips of the description as the playables find them.
    dynamic_array<AnimationClipBindingEntry> m_ClipBindingEntries;
    JobGroupHandle m_PendingJob;

    // Root motion results of the latest evaluation.
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_DeltaRotation = Quaternionf::identity();
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_PivotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf::identity();

    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    bool m_HasStateMachineBehaviours = false;

    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables;
    int32_t m_MaxLayerCount = 0;
    dynamic_array<InstanceID> m_VisibilityRenderers;
    dynamic_array<InstanceID> m_PropertyBlockRenderers;
    ObjectUserList m_AvatarUser;
    ObjectUserList m_ClipUsers;
    ObjectUserList m_ControllerUsers;
    ObjectUserList m_Users;
    // Its frames come from m_Allocator, declared before it.
    AnimatorRecorder m_Recorder{m_Allocator};
    AnimatorRecorderMode m_RecorderMode = AnimatorRecorderMode::Off;
    float m_PlaybackDelta = 0.0f;
    float m_PlaybackTime = 0.0f;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationClip*> m_AnimationClips;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph;
    PlayableOutputHandle m_Output;

    // Target matching: running while the start time is at least 0.
    MatchTargetWeightMask m_MatchWeightMask;
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchStateID = -1;
    Vector3f m_MatchPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_MatchRotation = Quaternionf::identity();
    bool m_MatchComplete = false;
    bool m_ReversePlayback = false;
};

// Class 95 (module "Core"). Main thread, before type indices are assigned.
void RegisterClass_Animator();
// The class start-up registers it, without user data, in the engine's list of callbacks run
// after a scripting domain reload: every loaded Animator rebuilds. Main thread.
void AnimatorRebuildCallback();
// The class clean-up: the human trait name tables and the 200 human curve names released, and
// the first registration of AnimatorRebuildCallback without user data removed (the later
// entries move down; entries with user data stay). Main thread, at shutdown.
void AnimatorClassCleanup();
} // namespace morix
