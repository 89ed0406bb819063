/*
 * Ties the Animator component's life to its playable graph, its bindings and its renderer
 * callbacks. Loading initialises it; joining the manager creates the graph and the internal
 * controller playable where they are missing and plays the graph; leaving stops it, and
 * destruction lets go of everything. Messages about changed assets arrive through static handlers
 * that release or rebuild bindings and, for a new controller, also drop the controller playable.
 * The graph and its output are held as handles, resolved at each use, and may turn out to be gone.
 */
#include "Modules/Animation/Animator/Animator.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{

namespace
{
Animator& AsAnimatorComponent(Object* object) { return *static_cast<Animator*>(object); }

void HandleDidModifyAnimatorController(Object* animator, int, const MessageData&)
{
    AsAnimatorComponent(animator).OnDidModifyAnimatorController();
}
void HandleDidModifyOverrideClip(Object* animator, int, const MessageData&) { AsAnimatorComponent(animator).OnDidModifyOverrideClip(); }
void HandleDidModifyMotion(Object* animator, int, const MessageData&) { AsAnimatorComponent(animator).OnDidModifyMotion(); }
void HandleDidModifyAvatar(Object* animator, int, const MessageData&) { AsAnimatorComponent(animator).OnDidModifyAvatar(); }

// The message carries the new component as an address in data.value. Only a Renderer leads to an
// update of the visibility listeners; null and other components are ignored.
void HandleDidAddComponent(Object* animator, int, const MessageData& data)
{
    const Object* component = reinterpret_cast<const Object*>(data.value);
    if (component != nullptr && component->IsDerivedFrom(Renderer::GetStaticTypeRecord()))
        AsAnimatorComponent(animator).OnDidAddRenderer();
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Animator);

Animator::Animator(MemoryLabel label)
    : Behaviour(label)
    , m_BoundOutputs(kMemDynamicArray)
    , m_Allocator(label)
    , m_AvatarAllocator(kMemAnimation)
    , m_HierarchyAvatarBlocks(kMemAnimation)
    , m_ControllerAllocator(kMemAnimation)
    , m_ClipBindingEntries(kMemAnimation)
    , m_ControllerPlayables(kMemAnimation)
    , m_VisibilityRenderers(kMemDynamicArray)
    , m_PropertyBlockRenderers(kMemDynamicArray)
    , m_AvatarUser(this, kMemDynamicArray)
    , m_ClipUsers(this, kMemDynamicArray)
    , m_ControllerUsers(this, kMemDynamicArray)
    , m_Users(this, kMemDynamicArray)
    , m_AnimationClips(kMemDynamicArray)
    , m_Graph(kNullPlayableGraphHandle)
{
}

// An Animator destroyed without its pre-destroy step (never loaded into the store) still
// leaves nothing behind: no renderer keeps a callback into it, no binding stays allocated.
Animator::~Animator()
{
    InvalidateAnimatorPassLists();
    UnregisterVisibilityRenderers();
    // The pending job may still be working on the binding sets, so it must finish before they are
    // released.
    SyncJobGroup(m_PendingJob);
    ReleaseAvatarBindingSet();
    ReleaseControllerBindingSet();
    // After CleanupBeforeDestroy the graph handle is null and the bound list empty, so this repeat
    // finds no graph or output left to release.
    LeaveGraphs();
}

// Cuts the ties in both directions: this Animator's own graph first, then the remaining outputs
// that still name it as their target. An output missed here would keep a pointer to a deleted
// Animator.
void Animator::LeaveGraphs()
{
    InvalidateAnimatorPassLists();
    if (GetGraph() != nullptr)
    {
        ClearInternalControllerPlayable();
        if (AnimationPlayableOutput* output = GetOutput())
        {
            output->SetSourcePlayable(nullptr);
            // The graph outlives this Animator until the manager deletes it.
            output->ReleaseTarget(*this);
        }
        DirectorManager::QueueDestroy(m_Graph);
        m_Graph = kNullPlayableGraphHandle;
        m_Output = PlayableOutputHandle{};
    }
    m_Users.Clear();
    // The loop runs over a copy because ReleaseTarget leads back to RemoveBoundOutput, which
    // changes m_BoundOutputs. Each handle is resolved in turn, as its output may have died.
    const dynamic_array<AnimatorBoundOutput> bound(m_BoundOutputs, kMemTempAlloc);
    for (const AnimatorBoundOutput& record : bound)
        if (PlayableOutput* output = PlayableOutput::FromHandle(record.output);
            output != nullptr && output->GetOutputType() == static_cast<int32_t>(PlayableType::Animation))
            static_cast<AnimationPlayableOutput*>(output)->ReleaseTarget(*this);
    m_BoundOutputs.clear();
}

void Animator::Reset()
{
    InvalidateAnimatorPassLists();
    m_CullingMode = static_cast<int32_t>(AnimatorCullingMode::AlwaysAnimate);
    m_ApplyRootMotion = false;
    m_UpdateMode = static_cast<int32_t>(AnimatorUpdateMode::Normal);
    m_HasTransformHierarchy = true;
}

bool Animator::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool Animator::IsGraphValid() const { return PlayableGraph::IsValidHandle(m_Graph); }

PlayableGraph* Animator::GetGraph() const { return PlayableGraph::FromHandle(m_Graph); }

AnimationPlayableOutput* Animator::GetOutput() const { return static_cast<AnimationPlayableOutput*>(PlayableOutput::FromHandle(m_Output)); }

// A handle whose graph is gone comes back as the null handle, never as a stale one.
PlayableGraphHandle Animator::GetCurrentGraph() const { return IsGraphValid() ? m_Graph : kNullPlayableGraphHandle; }

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return m_Controller.Get(); }

Avatar* Animator::GetAvatar() const { return m_Avatar.Get(); }

// Acts on a live output only: without one the weight is dropped, not kept for a later graph.
void Animator::SetOutputWeight(float weight)
{
    if (AnimationPlayableOutput* output = GetOutput())
        output->SetWeight(weight);
}

void Animator::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    if (InWritePass())
        return;
    Initialize();
    UpdateVisibilityListeners();
}

// May run repeatedly: the graph and the controller playable are created only when missing. The
// graph comes first, so that it exists when the playable is made.
void Animator::AddToManager()
{
    InvalidateAnimatorPassLists();
    if (!IsAddedToManager())
        return;
    if (!IsGraphValid())
        CreatePlayableGraph();
    if (m_ControllerPlayable == nullptr)
        CreateInternalControllerPlayable();
    PlayGraph();
}

void Animator::RemoveFromManager()
{
    InvalidateAnimatorPassLists();
    // The opposite test to AddToManager: the graph stops only once the component no longer counts
    // as added. It is stopped, not destroyed, so a later AddToManager can play it again.
    if (!IsAddedToManager())
        StopGraph();
}

void Animator::Deactivate(DeactivateOperation reason)
{
    Behaviour::Deactivate(reason);
    for (InstanceID id : m_PropertyBlockRenderers)
        if (Object* object = DereferenceInstanceID(id); object != nullptr && object->IsDerivedFrom(Renderer::GetStaticTypeRecord()))
            static_cast<Renderer*>(object)->ClearPropertyBlock();
    m_PropertyBlockRenderers.clear();
    if (!InWritePass())
        ReleaseBindings();
    UnregisterVisibilityRenderers();
}

void Animator::CleanupBeforeDestroy()
{
    if (!InWritePass())
        ReleaseBindings();
    LeaveGraphs();
    UnregisterVisibilityRenderers();
    Behaviour::CleanupBeforeDestroy();
}

void Animator::ApplyUpdateModeToGraph()
{
    // In play mode these are also the phases AnimationPlayableOutput picks for its state pass: 0
    // for AnimatePhysics, 3 for Normal and UnscaledTime.
    if (PlayableGraph* graph = GetGraph())
        graph->SetUpdatePhase(m_UpdateMode == static_cast<int32_t>(AnimatorUpdateMode::AnimatePhysics) ? 0 : 3);
}

// The five arguments are ignored. The result points into the controller playable, so it must not
// be used once that playable is cleared; null means there is no controller or no playable.
const void* Animator::ForwardToControllerPlayable(void*, void*, void*, void*, void*)
{
    // The playable may outlive the controller reference (cleared before the rebuild).
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return nullptr;
    return &m_ControllerPlayable->GetBehaviourInstances();
}

void Animator::RebuildAfterDomainReload()
{
    if (InWritePass())
        return;
    // The behaviour instances and the script-field bindings belong to the unloaded domain.
    ClearInternalControllerPlayable();
    Initialize();
    UpdateVisibilityListeners();
}

void AnimatorRebuildCallback()
{
    dynamic_array<InstanceID> animators(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(Animator::GetStaticTypeRecord(), animators, false);
    // By instance ID: a rebuild may run scripts that destroy other Animators.
    for (InstanceID id : animators)
    {
        // An ID whose object was destroyed by an earlier rebuild gives null here, and the type is
        // checked again before the cast.
        Object* object = DereferenceInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(Animator::GetStaticTypeRecord()))
            static_cast<Animator*>(object)->RebuildAfterDomainReload();
    }
}

void Animator::StopGraph()
{
    if (PlayableGraph* graph = GetGraph())
        graph->Stop();
}

void Animator::PlayGraph()
{
    if (PlayableGraph* graph = GetGraph())
        graph->Play();
}

// During a write pass the bindings stay, but the controller playable is cleared either way;
// AddToManager creates a new one when it finds none.
void Animator::OnDidModifyAnimatorController()
{
    if (!InWritePass())
        ReleaseBindings();
    ClearInternalControllerPlayable();
}

void Animator::OnDidModifyOverrideClip() { RebuildControllerBindings(); }

void Animator::OnDidModifyMotion()
{
    if (!InWritePass())
        ReleaseBindings();
    // Passes the change on to the Animator's own users. They get the deletion message in both
    // cases, since modified and deleted motions share this handler.
    m_Users.SendMessage(kOnDidDeleteMotionMessage);
}

void Animator::OnDidModifyAvatar()
{
    if (!InWritePass())
        ReleaseBindings();
}

void Animator::OnDidAddRenderer()
{
    if (IsGameObjectActive())
        UpdateVisibilityListeners();
}

void Animator::InitializeClass()
{
    MessageHandlerTable& handlers = GetMessageHandlerTable();
    handlers.RegisterHandler(&s_TypeRecord, kOnDidModifyAnimatorControllerMessage, &HandleDidModifyAnimatorController, nullptr);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidModifyOverrideClipMessage, &HandleDidModifyOverrideClip, nullptr);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidModifyMotionMessage, &HandleDidModifyMotion, nullptr);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidDeleteMotionMessage, &HandleDidModifyMotion, nullptr);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidModifyAvatarMessage, &HandleDidModifyAvatar, nullptr);
    // Of these handlers only this one names a type, Component, which matches the pointer
    // HandleDidAddComponent reads from data.value.
    handlers.RegisterHandler(&s_TypeRecord, kOnDidAddComponentMessage, &HandleDidAddComponent, &Component::s_TypeRecord);
    // Old controller and avatar data name these fields as they once were.
    RegisterControllerConstantRenames();
    RegisterBuiltinFieldRenames("StateConstant");
    RegisterAvatarConstantRenames();
    GetOutputNameHash();
    HumanTrait::InitializeNameTables();
    GetEngineCallbacks().assemblyReloadCompleted.Register(&AnimatorRebuildCallback);
}

void Animator::CleanupClass() { AnimatorClassCleanup(); }

// Takes back the name tables and the reload callback of InitializeClass. AnimationModuleCleanup
// also calls CleanupHumanCurveChannelNames, so that function must bear being called twice.
void AnimatorClassCleanup()
{
    HumanTrait::ReleaseNameTables();
    CleanupHumanCurveChannelNames();
    // Only the first registration without user data: the one the class start-up made.
    GetEngineCallbacks().assemblyReloadCompleted.Unregister(&AnimatorRebuildCallback);
}

// Start-up and clean-up are handed over as a pair of function pointers, so a resource added to
// InitializeClass needs its release in AnimatorClassCleanup.
void RegisterClass_Animator()
{
    RegisterClass<Animator>({.className = "Animator",
                             .classID = 95,
                             .base = &Behaviour::s_TypeRecord,
                             .initializeClass = &Animator::InitializeClass,
                             .cleanupClass = &Animator::CleanupClass});
}
} // namespace morix
