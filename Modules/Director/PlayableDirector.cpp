/*
 * Builds a graph from a playable asset, plays it and takes it down again, keeping time and play
 * state in members while no graph exists. BuildGraph creates the graph and its root from the asset
 * and hands them the stored time and wrap mode; BindOutputTargets then connects the outputs to
 * scene objects. ClearGraph detaches Animation, Audio and Texture outputs, queues the destruction
 * and nulls both handles, but touches neither m_Time nor m_PlayState, so callers set or save that
 * pair themselves. Enabling, disabling, deactivation and the playback calls all work through these
 * steps. Serialization moves the exposed references through a temporary table and upgrades fields
 * of older data.
 */
#include "Modules/Director/PlayableDirector.h"

#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/TexturePlayableOutput.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/PlayableScriptCalls.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{
namespace
{
// The serialized members are plain int32_t values, so the enum values they are compared with are
// converted once here.
constexpr int32_t kWrapNone = static_cast<int32_t>(DirectorWrapMode::None);
constexpr int32_t kStatePlaying = static_cast<int32_t>(PlayState::Playing);
constexpr int32_t kStatePaused = static_cast<int32_t>(PlayState::Paused);
constexpr int32_t kManualUpdate = static_cast<int32_t>(GraphTimeUpdateMode::Manual);

// The name of an exposed property as stored: a "string" node whose one child is the id.
struct StoredPropertyName
{
    int32_t id = 0;

    static const char* GetTypeString() { return "string"; }
    static constexpr size_t kMinimumStoredBytes = 4;
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Align();
    }
};
using StoredReference = TransferPair<StoredPropertyName, PPtr<Object>>;

// Exists only while one Transfer call runs: it gives the live table its stored form and is filled
// from it, or copied back into it, entry by entry.
struct StoredReferenceTable
{
    dynamic_array<StoredReference> references{kMemTempAlloc};

    static const char* GetTypeString() { return "ExposedReferenceTable"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The pairs go out as an array, but under the type name "map", each with the property name
        // as first and the object as second.
        transfer.TransferWithTypeString(references, "m_References", "map");
        transfer.Align();
    }
};

// An old version's list of the game objects an asset was used with.
struct DirectorSceneReferences
{
    PPtr<Object> asset;
    dynamic_array<PPtr<GameObject>> sceneReferences{kMemTempAlloc};

    static const char* GetTypeString() { return "DirectorSceneReferences"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(asset, "asset");
        transfer.Transfer(sceneReferences, "sceneReferences");
        transfer.Align();
    }
};

// Both flags must be set; data with file-local references but without the second flag is looked up
// the unlocked way.
bool UsesLockedLookup(const TransferBase& transfer)
{
    return transfer.HasFlag(kTransferOptionFileLocalReferences) && transfer.HasFlag(kTransferOptionLockedReferenceLookup);
}

// Id 0 stands for no object and answers null without a lookup.
Object* ResolveObject(InstanceID id, bool locked) { return id == 0 ? nullptr : InstanceIDToObject(id, locked); }

Object* ResolveObject(InstanceID id) { return id == 0 ? nullptr : DereferenceInstanceID(id); }

const TypeRecord* FindClass(const char* name)
{
    const TypeRecord* type = FindTypeByName(name);
    return type;
}

// Answers false for a null object and also when no class of that name is registered, so callers
// can name a class whose module may not be there.
bool IsOfClass(const Object* object, const char* className)
{
    const TypeRecord* type = FindClass(className);
    return object != nullptr && type != nullptr && object->IsDerivedFrom(type);
}

// Without the animation module's interface, or without this entry in it, the output stays as it
// is. A null animator detaches the output.
void SetAnimationTarget(PlayableOutput& output, Animator* animator)
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->SetAnimationOutputTarget != nullptr)
        animation->SetAnimationOutputTarget(output, animator);
}

// As with the animation target, this has no effect without the audio module's interface; a source
// of 0 detaches the output.
void SetAudioTarget(PlayableOutput& output, InstanceID source)
{
    const AudioModuleInterface* audio = GetAudioInterface();
    if (audio != nullptr && audio->SetAudioOutputTarget != nullptr)
        audio->SetAudioOutputTarget(output, source);
}

// The cast relies on InitializeClass registering this handler for PlayableDirector's type record.
void HandleDidDeleteMotion(Object* component, int, const MessageData&) { static_cast<PlayableDirector*>(component)->OnDidDeleteMotion(); }
} // namespace

template<class TransferFunction>
void DirectorGenericBinding::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(key, "key");
    transfer.Transfer(value, "value");
}

MORIX_IMPLEMENT_TYPE_RECORD(PlayableDirector);

// The instance size the class is registered with.
static_assert(sizeof(PlayableDirector) == 264);

// Both the initial and the current state begin as Playing, so a new director that has an asset
// builds and plays its graph when it is first added to the manager.
PlayableDirector::PlayableDirector(MemoryLabel label)
    : Behaviour(label)
    , m_InitialState(kStatePlaying)
    , m_WrapMode(kWrapNone)
    , m_DirectorUpdateMode(static_cast<int32_t>(GraphTimeUpdateMode::GameTime))
    , m_SceneBindings(kMemDynamicArray)
    , m_InitialTime(0.0)
    , m_Time(0.0)
    , m_PlayState(kStatePlaying)
    , m_Graph(kNullPlayableGraphHandle)
    , m_Playable(PlayableHandle::Null())
    , m_UsedObjects(this, kMemDynamicArray)
    , m_LateUpdateNode(this)
{
}

// The graph is gone already: the pre-destroy step cleared it.
PlayableDirector::~PlayableDirector() = default;

// The order of these calls is the stored order of the fields. One body serves reading, writing and
// reference remapping, and the transfer kind decides whether the exposed-reference table is filled
// from, copied back to, or both.
template<class TransferFunction>
void PlayableDirector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    transfer.Transfer(m_PlayableAsset, "m_PlayableAsset");
    transfer.Transfer(m_InitialState, "m_InitialState");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_DirectorUpdateMode, "m_DirectorUpdateMode");
    transfer.Transfer(m_InitialTime, "m_InitialTime");
    transfer.Transfer(m_SceneBindings, "m_SceneBindings");
    transfer.Align();

    // The table moves through its stored shape; what is read (or remapped) replaces it.
    StoredReferenceTable stored;
    // A plain write must not replace the live table. A remap does so only when it applies its
    // results; otherwise it just visits the references.
    bool replaces = TransferFunction::IsReading();
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        replaces = transfer.IsApplyingResults();
    if constexpr (!TransferFunction::IsReading())
    {
        // The elements start uninitialized, which holds only because the loop sets both the id and
        // the object of each one before the transfer sees them.
        stored.references.resize_uninitialized(m_ExposedReferences.size());
        for (size_t i = 0; i < m_ExposedReferences.size(); ++i)
        {
            stored.references[i].first.id = m_ExposedReferences[i].id;
            stored.references[i].second = PPtr<Object>::FromInstanceID(m_ExposedReferences[i].object);
        }
    }
    transfer.Transfer(stored, "m_ExposedReferences");
    if (replaces)
    {
        // The entries are collected first and handed over in one call, so the stored set replaces
        // the old table as a whole instead of being merged into it.
        dynamic_array<ExposedReferenceEntry> entries(kMemTempAlloc);
        entries.resize_uninitialized(stored.references.size());
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = ExposedReferenceEntry{stored.references[i].first.id, stored.references[i].second.GetInstanceID()};
        m_ExposedReferences.AssignStoredEntries(entries.data(), entries.size());
    }
    // Read data is put in id order whatever order it was stored in. A binary write also sorts the
    // live table, after its entries have gone out.
    if (TransferFunction::IsReading() || kIsBinaryWriteKind<TransferFunction>)
        m_ExposedReferences.SortByID();
    // Runs after the current fields have been read, because the upgrade merges the old list into
    // m_SceneBindings and must see the bindings already there.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        UpgradeLegacyFields(transfer);
}

// Data of version 1 takes both steps, version 2 only the second, and version 3, the current one,
// neither.
template<class TransferFunction>
void PlayableDirector::UpgradeLegacyFields(TransferFunction& transfer)
{
    // Version 1 kept the wrap mode under another field name; its value goes straight into
    // m_WrapMode.
    if (transfer.IsStoredVersionAtMost(1))
        transfer.Transfer(m_WrapMode, "m_ExtrapolationMode");
    if (!transfer.IsStoredVersionAtMost(2))
        return;
    dynamic_array<DirectorSceneReferences> legacy(kMemTempAlloc);
    transfer.Transfer(legacy, "m_SceneReferences");
    const bool locked = UsesLockedLookup(transfer);
    for (const DirectorSceneReferences& element : legacy)
    {
        const InstanceID asset = element.asset.GetInstanceID();
        // An element is dropped when it lists no game object or when its asset is null or cannot
        // be found, since the asset becomes the binding's key.
        if (element.sceneReferences.empty() || asset == 0 || ResolveObject(asset, locked) == nullptr)
            continue;
        // This pointer into m_SceneBindings stays good because the array grows below only when no
        // binding was found, that is, when the pointer is null.
        DirectorGenericBinding* existing = nullptr;
        for (DirectorGenericBinding& binding : m_SceneBindings)
            if (binding.key.GetInstanceID() == asset)
            {
                existing = &binding;
                break;
            }
        // A binding whose value still resolves wins over the old list; one whose value is null or
        // missing is overwritten below, so the key does not appear twice.
        if (existing != nullptr && ResolveObject(existing->value.GetInstanceID(), locked) != nullptr)
            continue;
        const InstanceID first = element.sceneReferences[0].GetInstanceID();
        // Only the first game object counts. Asset K with the list {A, B} and no binding gives K
        // bound to A, and B is dropped; if A cannot be found, K is bound to null even if B exists.
        const InstanceID value = ResolveObject(first, locked) != nullptr ? first : 0;
        if (existing != nullptr)
            existing->value = PPtr<Object>::FromInstanceID(value);
        else
            m_SceneBindings.push_back(DirectorGenericBinding{PPtr<Object>::FromInstanceID(asset), PPtr<Object>::FromInstanceID(value)});
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PlayableDirector);

void PlayableDirector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    const InstanceID asset = m_PlayableAsset.GetInstanceID();
    if (ResolveObject(asset) != nullptr && !IsPlayableAsset(asset))
        m_PlayableAsset = PPtr<Object>();
}

// The graph is looked up through its handle on every call, so callers must test for null and
// should not keep the pointer across ClearGraph.
PlayableGraph* PlayableDirector::GetGraph() const { return PlayableGraph::FromHandle(m_Graph); }

Playable* PlayableDirector::GetRootPlayable() const { return Playable::FromHandle(m_Playable); }

bool PlayableDirector::IsGraphValid() const { return PlayableGraph::IsValidHandle(m_Graph); }

bool PlayableDirector::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Must run before the graph is stopped or cleared: after Stop the state would be saved as Paused.
// Without a root m_Time keeps its value, and without a graph the state becomes Paused.
void PlayableDirector::SaveGraphState()
{
    if (Playable* root = GetRootPlayable())
        m_Time = root->GetTime();
    PlayableGraph* graph = GetGraph();
    m_PlayState = graph != nullptr && graph->IsPlaying() ? kStatePlaying : kStatePaused;
}

void PlayableDirector::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    // Every activation awakes the components again: that awake keeps what the deactivation
    // saved, so a director comes back at its time and state.
    if ((static_cast<int32_t>(awakeMode) & static_cast<int32_t>(kAwakeModeActivation)) == 0)
    {
        m_Time = m_InitialTime;
        m_PlayState = m_InitialState;
    }
    // A default awake may have brought a new wrap mode while a graph exists; the root has its own
    // copy and must be given the new one.
    if (awakeMode == kAwakeModeDefault && IsGraphValid())
        if (Playable* root = GetRootPlayable())
            root->SetWrapMode(static_cast<DirectorWrapMode>(m_WrapMode));
    Behaviour::AwakeFromLoad(awakeMode);
}

// Takes up playback when the stored state says Playing. A graph that was only stopped by disabling
// is reused; otherwise one is built from m_Time.
void PlayableDirector::AddToManager()
{
    // The late update only serves to notice a finished graph, and the node is linked in play mode
    // alone, which is why RemoveFromManager checks that it is in a list.
    if (IsPlayModeActive())
        if (BehaviourUpdateList* list = GetLateUpdateList())
            list->AddBehaviour(m_LateUpdateNode, -1);
    if (m_PlayState != kStatePlaying)
        return;
    if (!IsGraphValid())
        BuildGraph();
    // The build leaves no graph when the asset is missing or gives no root. The stored state then
    // stays Playing, so the next call tries again.
    if (IsGraphValid())
        Play();
}

void PlayableDirector::RemoveFromManager()
{
    if (m_LateUpdateNode.IsInList())
        if (BehaviourUpdateList* list = GetLateUpdateList())
            list->RemoveBehaviour(m_LateUpdateNode);
    PlayableGraph* graph = GetGraph();
    // A director that is still enabled is being removed for another reason, and Deactivate does
    // its own saving. Only disabling goes on from here and keeps the graph.
    if (graph == nullptr || GetEnabled())
        return;
    // Saved before the stop. A director disabled while playing at 2.5 stores 2.5 and Playing, so
    // enabling it again lets the same graph go on.
    SaveGraphState();
    graph->Stop();
}

void PlayableDirector::Deactivate(DeactivateOperation reason)
{
    // Either of the two lowest bits of the reason discards progress and returns to the initial
    // time and state. With neither set, the current time and state are saved for the awake that
    // follows an activation.
    if ((static_cast<int32_t>(reason) & 3) != 0)
    {
        m_Time = m_InitialTime;
        m_PlayState = m_InitialState;
        ClearGraph();
    }
    else if (IsGraphValid())
    {
        SaveGraphState();
        ClearGraph();
    }
    // The graph is gone by now, so RemoveFromManager, if it runs from here on, finds none and
    // leaves the saved time and state alone.
    Behaviour::Deactivate(reason);
}

void PlayableDirector::CleanupBeforeDestroy()
{
    m_UsedObjects.Clear();
    ClearGraph();
    Behaviour::CleanupBeforeDestroy();
}

void PlayableDirector::LateUpdate() { FinishIfDone(); }

// Acts only with the None wrap mode, and only on a graph that is playing with its root done. The
// director then returns to its initial time and state without a graph; if the initial state is
// Playing, the next AddToManager starts it from the beginning.
void PlayableDirector::FinishIfDone()
{
    if (m_WrapMode != kWrapNone)
        return;
    PlayableGraph* graph = GetGraph();
    Playable* root = GetRootPlayable();
    if (graph == nullptr || !graph->IsPlaying() || root == nullptr || !root->IsDone())
        return;
    m_Time = m_InitialTime;
    m_PlayState = m_InitialState;
    ClearGraph();
}

void PlayableDirector::Play()
{
    // Drops a finished graph first, so that Play builds a new one at the initial time instead of
    // playing a root that is already done.
    FinishIfDone();
    if (!IsGraphValid() && IsGameObjectActive())
        BuildGraph();
    if (PlayableGraph* graph = GetGraph(); graph != nullptr && GetEnabled())
        graph->Play();
    // Recorded even when no graph could be built or the director is disabled, so that AddToManager
    // starts playback later.
    m_PlayState = kStatePlaying;
}

// The graph is stopped but kept, so Resume continues from the root's time. Without a graph the
// stored state does not change.
void PlayableDirector::Pause()
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    graph->Stop();
    m_PlayState = kStatePaused;
}

void PlayableDirector::Resume()
{
    // A finished graph is cleared here, and the call then ends at the null test below: unlike
    // Play, Resume does not build a graph.
    FinishIfDone();
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr || !IsGameObjectActive() || !GetEnabled())
        return;
    m_PlayState = kStatePlaying;
    graph->Play();
}

// The reset happens with or without a graph, so the next build starts at m_InitialTime in any
// case.
void PlayableDirector::Stop()
{
    m_Time = m_InitialTime;
    m_PlayState = m_InitialState;
    ClearGraph();
}

// Builds the graph if needed, even on an inactive or disabled director, and evaluates it with a
// delta of 0, so the outputs show the current time without moving it. The play state is not
// changed.
void PlayableDirector::Evaluate()
{
    if (!IsGraphValid())
        BuildGraph();
    if (PlayableGraph* graph = GetGraph())
        graph->Evaluate(0.0);
}

// Only files a request with the graph, and, unlike Evaluate, asks for an active game object and an
// enabled director.
void PlayableDirector::EvaluateNextFrame()
{
    if (!IsGameObjectActive() || !GetEnabled())
        return;
    if (!IsGraphValid())
        BuildGraph();
    if (PlayableGraph* graph = GetGraph())
        graph->RequestEvaluation();
}

int32_t PlayableDirector::GetPlayState() const
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return kStatePaused;
    // The two modes can differ because SetTimeUpdateMode does not touch a live graph. One built as
    // Manual reports Paused after the director moves to GameTime, until it is rebuilt; a graph
    // with another mode under a Manual director passes this test.
    if (graph->GetTimeUpdateMode() == GraphTimeUpdateMode::Manual && m_DirectorUpdateMode != kManualUpdate)
        return kStatePaused;
    if (!IsAddedToManager())
        return kStatePaused;
    if (Playable* root = GetRootPlayable(); root != nullptr && root->IsDone())
        return kStatePaused;
    return graph->IsPlaying() ? kStatePlaying : kStatePaused;
}

// m_Time is written even when a root takes the time, so a call without a graph is not lost: after
// SetTime(3.0) the next build sets the root to 3.0.
void PlayableDirector::SetTime(double time)
{
    m_Time = time;
    if (IsGraphValid())
        if (Playable* root = GetRootPlayable())
            root->SetTime(time);
}

// While a root exists its own time is the answer, because m_Time is not updated as the graph
// plays.
double PlayableDirector::GetTime() const
{
    if (IsGraphValid())
        if (Playable* root = GetRootPlayable())
            return root->GetTime();
    return m_Time;
}

// A live root keeps its time, so GetTime does not change until the graph is gone.
void PlayableDirector::SetInitialTime(double time)
{
    m_InitialTime = time;
    m_Time = time;
}

void PlayableDirector::SetTimeUpdateMode(GraphTimeUpdateMode mode)
{
    if (m_DirectorUpdateMode != static_cast<int32_t>(mode))
        m_DirectorUpdateMode = static_cast<int32_t>(mode);
}

void PlayableDirector::SetWrapMode(DirectorWrapMode mode)
{
    m_WrapMode = static_cast<int32_t>(mode);
    if (Playable* root = GetRootPlayable())
        root->SetWrapMode(mode);
}

// Asks the asset and not the root, so it works without a graph. A missing asset, or one that gives
// no duration, yields 0.
double PlayableDirector::GetDuration() const
{
    const InstanceID asset = m_PlayableAsset.GetInstanceID();
    double duration = 0.0;
    if (ResolveObject(asset) == nullptr)
        return 0.0;
    if (!GetPlayableAssetDuration(asset, duration))
        return 0.0;
    return duration;
}

// The stored time and play state survive the change, so a graph built from the new asset starts at
// m_Time.
void PlayableDirector::SetPlayableAsset(Object* asset)
{
    ClearGraph();
    m_PlayableAsset = PPtr<Object>::FromInstanceID(asset != nullptr ? asset->GetInstanceID() : 0);
}

void PlayableDirector::SetGenericBinding(Object* key, Object* value)
{
    if (key != nullptr)
    {
        const InstanceID keyID = key->GetInstanceID();
        // A null value keeps the entry with id 0: HasGenericBinding then answers true for the key
        // while GetGenericBinding returns null.
        const PPtr<Object> bound = PPtr<Object>::FromInstanceID(value != nullptr ? value->GetInstanceID() : 0);
        DirectorGenericBinding* existing = nullptr;
        for (DirectorGenericBinding& binding : m_SceneBindings)
            if (binding.key.GetInstanceID() == keyID)
            {
                existing = &binding;
                break;
            }
        if (existing != nullptr)
            existing->value = bound;
        else
        {
            // Capacity doubles from 1, giving 1, 2, 4, 8; the fifth binding finds 4 of 4 used and
            // reserves 8.
            if (m_SceneBindings.size() == m_SceneBindings.capacity())
                m_SceneBindings.reserve(m_SceneBindings.empty() ? 1 : m_SceneBindings.capacity() * 2);
            m_SceneBindings.push_back(DirectorGenericBinding{PPtr<Object>::FromInstanceID(keyID), bound});
        }
    }
    BindOutputTargets();
}

Object* PlayableDirector::GetGenericBinding(Object* key) const
{
    if (key == nullptr)
        return nullptr;
    for (const DirectorGenericBinding& binding : m_SceneBindings)
        if (binding.key.GetInstanceID() == key->GetInstanceID())
            return ResolveObject(binding.value.GetInstanceID());
    return nullptr;
}

bool PlayableDirector::HasGenericBinding(Object* key) const
{
    if (key == nullptr)
        return false;
    for (const DirectorGenericBinding& binding : m_SceneBindings)
        if (binding.key.GetInstanceID() == key->GetInstanceID())
            return true;
    return false;
}

void PlayableDirector::SetReferenceValue(int32_t id, Object* value) { m_ExposedReferences.SetReferenceValue(id, value); }

InstanceID PlayableDirector::GetReferenceValue(int32_t id, bool& found) const
{
    Object* object = m_ExposedReferences.GetReferenceValue(id, found);
    return object != nullptr ? object->GetInstanceID() : 0;
}

void PlayableDirector::ClearReferenceValue(int32_t id) { m_ExposedReferences.ClearReferenceValue(id); }

// Clearing a graph only queues its destruction; this lets the manager carry out such commands now,
// provided it is idle.
void PlayableDirector::ProcessPendingGraphChanges()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->ProcessPendingCommandsIfIdle();
}

void PlayableDirector::OnDidDeleteMotion() { ClearGraph(); }

// Needs m_Graph to be valid already, since the asset creates its playables in it. If it fails at
// the first test, the caller's duration is left as passed in.
PlayableHandle PlayableDirector::InstantiatePlayableAsset(double& duration)
{
    const InstanceID asset = m_PlayableAsset.GetInstanceID();
    if (!IsGraphValid() || !IsPlayableAsset(asset))
        return PlayableHandle::Null();
    duration = std::numeric_limits<double>::infinity();
    PlayableHandle root = CreatePlayableFromAsset(asset, m_Graph, GetGameObjectPtr());
    if (!root.IsValid())
        return PlayableHandle::Null();
    Playable* playable = Playable::FromHandle(root);
    double assetDuration = 0.0;
    if (GetPlayableAssetDuration(asset, assetDuration))
        playable->SetDuration(assetDuration);
    // Read back from the playable, so an asset duration of 5.0 comes out as 5.0, and without one
    // the caller gets whatever the playable already had.
    duration = playable->GetDuration();
    return root;
}

// Does nothing when the asset or the manager is missing, and an existing graph then stays;
// otherwise the old graph is cleared first. The new graph is not started here: callers play or
// evaluate it.
void PlayableDirector::BuildGraph()
{
    const InstanceID asset = m_PlayableAsset.GetInstanceID();
    Object* assetObject = ResolveObject(asset);
    DirectorManager* manager = GetDirectorManager();
    if (assetObject == nullptr || manager == nullptr)
        return;
    ClearGraph();
    m_Graph = manager->CreateGraphHandle();
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    graph->SetTimeUpdateMode(static_cast<GraphTimeUpdateMode>(m_DirectorUpdateMode));
    // Set before the asset creates its playables, so the resolver is already in place while they
    // are being made.
    graph->SetResolver(GetOrCreateManagedObject(this));

    double duration = std::numeric_limits<double>::infinity();
    const PlayableHandle root = InstantiatePlayableAsset(duration);
    if (!root.IsValid())
    {
        // No output has been bound at this point, so the graph is queued for destruction directly;
        // nulling the handle makes the director count as having no graph.
        DirectorManager::QueueDestroy(m_Graph);
        m_Graph = kNullPlayableGraphHandle;
        MORIX_LOG_ERROR("PlayableAsset returned a null Playable on Instantiate");
        return;
    }
    m_Playable = root;
    Playable* playable = Playable::FromHandle(root);
    // Here the saved time comes back: a director deactivated at 2.5 has its new root start at 2.5.
    playable->SetTime(m_Time);
    playable->SetWrapMode(static_cast<DirectorWrapMode>(m_WrapMode));
    playable->SetDuration(duration);
    BindOutputTargets();

    // An asset that made no output still gets one script output fed by the root, with the asset as
    // its reference object.
    if (graph->GetOutputCount() == 0)
    {
        PlayableOutput* output = MORIX_NEW(ScriptPlayableOutput, kMemDirector, HashPlayableOutputName("root"), graph);
        graph->AddOutput(*output);
        output->GetHandle();
        output->SetReferenceObject(assetObject->GetInstanceID());
        output->SetSourcePlayable(playable);
        output->SetSourceInputPort(-1);
    }
}

// Binds all outputs again from the current bindings, so it can be called repeatedly. For
// Animation, Audio and Texture outputs a missing binding or a value of the wrong class sets an
// empty target, which also undoes an earlier one.
void PlayableDirector::BindOutputTargets()
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    // Emptied before the loop, which enters the Animators again; otherwise Animators that are no
    // longer bound would stay linked to this director.
    m_UsedObjects.Clear();
    const TypeRecord* animatorType = FindClass("Animator");
    for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
    {
        PlayableOutput& output = *node->output;
        // The reference object is the key into the bindings. An output without a living one is
        // skipped and keeps the target it has.
        Object* reference = ResolveObject(output.GetReferenceObject());
        if (reference == nullptr)
            continue;
        const InstanceID key = reference->GetInstanceID();
        Object* value = nullptr;
        for (const DirectorGenericBinding& binding : m_SceneBindings)
            if (binding.key.GetInstanceID() == key)
            {
                value = ResolveObject(binding.value.GetInstanceID());
                break;
            }
        switch (static_cast<PlayableType>(output.GetOutputType()))
        {
            case PlayableType::Animation:
            {
                Object* target = nullptr;
                // A binding may name the Animator itself or a game object; for the latter its
                // Animator component is looked up, and none found means a null target.
                if (value != nullptr && value->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
                    target = animatorType != nullptr ? static_cast<GameObject*>(value)->FindComponentOfType(animatorType) : nullptr;
                else if (value != nullptr && animatorType != nullptr && value->IsDerivedFrom(animatorType))
                    target = value;
                // The cast rests on the checks above: target is null or was accepted through the
                // Animator type record.
                Animator* animator = reinterpret_cast<Animator*>(target);
                SetAnimationTarget(output, animator);
                const AnimationModuleInterface* animation = GetAnimationInterface();
                if (animator != nullptr && animation != nullptr && animation->AddAnimatorObjectUser != nullptr)
                    animation->AddAnimatorObjectUser(*animator, m_UsedObjects);
                break;
            }
            case PlayableType::Audio:
                SetAudioTarget(output, IsOfClass(value, "AudioSource") ? value->GetInstanceID() : 0);
                break;
            case PlayableType::Texture:
                static_cast<TexturePlayableOutput&>(output).SetTarget(IsOfClass(value, "RenderTexture") ? value->GetInstanceID() : 0);
                break;
            case PlayableType::Script:
                // Only a value with a managed object is passed on; without one the output's user
                // data stays unchanged.
                if (value != nullptr)
                    if (MonoObject* managed = GetOrCreateManagedObject(value))
                        output.SetUserData(managed);
                break;
            default:
                break;
        }
    }
}

void PlayableDirector::ClearGraph()
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    // Targets are detached now because the graph itself is destroyed later, and until then its
    // outputs would still point at the Animator, audio source or texture.
    for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
    {
        PlayableOutput& output = *node->output;
        switch (static_cast<PlayableType>(output.GetOutputType()))
        {
            case PlayableType::Animation: SetAnimationTarget(output, nullptr); break;
            case PlayableType::Audio: SetAudioTarget(output, 0); break;
            case PlayableType::Texture: static_cast<TexturePlayableOutput&>(output).SetTarget(0); break;
            default: break;
        }
    }
    // Must come before m_Graph is nulled, as the queue needs the handle of the graph that goes.
    DirectorManager::QueueDestroy(m_Graph);
    m_Playable = PlayableHandle::Null();
    m_Graph = kNullPlayableGraphHandle;
}

void PlayableDirector::RebuildGraph()
{
    // Refused during an evaluation, since the graph being evaluated is the one that would be
    // cleared.
    if (PlayableGraph* graph = GetGraph(); graph != nullptr && graph->IsEvaluating())
    {
        MORIX_LOG_ERROR("PlayableDirector::RebuildGraph can not be called while the graph is being evaluated.");
        return;
    }
    // Read before ClearGraph, because GetPlayState answers Paused once there is no graph.
    const int32_t state = GetPlayState();
    DirectorManager* manager = GetDirectorManager();
    ClearGraph();
    // Lets an idle manager destroy the old graph before the new one is built; the second call
    // below does the same for commands queued during the build.
    if (manager != nullptr)
        manager->ProcessPendingCommandsIfIdle();
    BuildGraph();
    if (manager != nullptr)
        manager->ProcessPendingCommandsIfIdle();
    // The result is Paused unless the director was playing before and the build gave a graph.
    m_PlayState = kStatePaused;
    if (PlayableGraph* graph = GetGraph(); state == kStatePlaying && graph != nullptr)
    {
        graph->Play();
        m_PlayState = kStatePlaying;
    }
}

void PlayableDirector::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&PlayableDirector::s_TypeRecord, kOnDidDeleteMotionMessage, &HandleDidDeleteMotion, nullptr);
}

// InitializeClass is handed over as a callback and not called here, so the message handler is
// added when the class system runs it.
void RegisterClass_PlayableDirector()
{
    RegisterClass<PlayableDirector>({.className = "PlayableDirector",
                                     .module = "Director",
                                     .classID = 320,
                                     .base = &Behaviour::s_TypeRecord,
                                     .initializeClass = &PlayableDirector::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(Director, PlayableDirector);
} // namespace morix
