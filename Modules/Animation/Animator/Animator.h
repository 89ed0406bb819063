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

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Runtime/Director/PlayableHandles.h"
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
struct GenericBindingTable;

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
    void CheckConsistency() override {}
    // Culling AlwaysAnimate, update Normal, no root motion, a transform hierarchy; the avatar,
    // the controller and the two other flags stay.
    void Reset() override;
    void Deactivate(DeactivateOperation reason) override;
    void FixedUpdate() override {}
    void AddToManager() override;
    void RemoveFromManager() override;
    // 36: the graph's update phase from the update mode (0 for AnimatePhysics, else 3).
    virtual void ApplyUpdateModeToGraph();
    // 37: the internal controller playable's state-machine behaviour instances; null without a
    // controller or without that playable.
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
    Transform* FindBindingRoot() const;
    // The common tail of a controller or avatar change.
    void RebuildAfterAssetChange();
    void StopGraph();
    void PlayGraph();
    // The pre-destroy step's part on graphs: the internal playable cleared, the own output's
    // source and target dropped, the graph's destruction queued, the users cleared and every
    // output still bound told to let go.
    void LeaveGraphs();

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
    AnimatorRecorderMode m_RecorderMode = AnimatorRecorderMode::Off;
    float m_PlaybackDelta = 0.0f;
    float m_PlaybackTime = 0.0f;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationClip*> m_AnimationClips;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph;
    PlayableOutputHandle m_Output;
};

// Class 95 (module "Core"). Main thread, before type indices are assigned.
void RegisterClass_Animator();
} // namespace morix
