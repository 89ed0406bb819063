#pragma once
// PlayableDirector: the component that turns a playable asset (a script object whose managed
// class derives from PlayableAsset) into a PlayableGraph on its game object and plays it. The
// director advances no time itself: once its graph plays, the director manager evaluates it in
// its phases with the time of the graph's update mode; the director keeps the play state across
// enabling, disabling and deactivation, binds the graph's outputs to scene objects through its
// generic bindings, and lends the playables the objects of its exposed-reference table (its
// managed object is the graph's resolver).
//
// Without a graph, m_Time holds the time and m_PlayState the state to restore when a graph is
// built; a cleared graph is destroyed later by the manager's deferred commands, the director's
// handle being null at once.
//
// Threads: main thread only (awake, enable, disable, deactivation, destruction, LateUpdate,
// messages and the scripting calls).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Runtime/Director/ExposedReferenceTable.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
class PlayableGraph;
class Playable;

// A generic binding: the object that asks (in practice an output's reference object) and the
// scene object bound to it.
struct DirectorGenericBinding
{
    PPtr<Object> key;
    PPtr<Object> value;

    static const char* GetTypeString() { return "DirectorGenericBinding"; }
    static constexpr size_t kMinimumStoredBytes = 24;
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class PlayableDirector : public Behaviour
{
public:
    explicit PlayableDirector(MemoryLabel label);
    ~PlayableDirector() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr int32_t kClassVersion = 3;

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Clears an asset that exists and is not a playable asset; a missing one stays.
    void CheckConsistency() override;
    // The pre-destroy step: unlinks from the Animators, then clears the graph.
    void CleanupBeforeDestroy() override;
    void Deactivate(DeactivateOperation reason) override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The director's own virtual operations, after Behaviour's.
    virtual double GetTime() const;
    // Reserved: its meaning is not used by the player; it answers 3.
    virtual int32_t GetReservedKind() const { return 3; }

    void Play();
    void Pause();
    void Resume();
    void Stop();
    void Evaluate();
    void EvaluateNextFrame();
    void RebuildGraph();
    // 1 when the graph is valid, its update mode agrees with the director's about manual
    // updates, the director is listed, the root is not done and the graph plays; else 0.
    int32_t GetPlayState() const;

    void SetTime(double time);
    void SetInitialTime(double time);
    double GetInitialTime() const { return m_InitialTime; }
    // An existing graph keeps its mode until it is rebuilt.
    void SetTimeUpdateMode(GraphTimeUpdateMode mode);
    int32_t GetTimeUpdateMode() const { return m_DirectorUpdateMode; }
    // The root playable (when valid) takes the mode at once.
    void SetWrapMode(DirectorWrapMode mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetInitialState() const { return m_InitialState; }
    void SetInitialState(int32_t state) { m_InitialState = state; }
    double GetDuration() const;

    // Clears the graph; no graph is built.
    void SetPlayableAsset(Object* asset);
    InstanceID GetPlayableAssetID() const { return m_PlayableAsset.GetInstanceID(); }
    // A null key changes no binding; the outputs are bound again in every case.
    void SetGenericBinding(Object* key, Object* value);
    Object* GetGenericBinding(Object* key) const;
    bool HasGenericBinding(Object* key) const;
    const dynamic_array<DirectorGenericBinding>& GetSceneBindings() const { return m_SceneBindings; }

    void SetReferenceValue(int32_t id, Object* value);
    InstanceID GetReferenceValue(int32_t id, bool& found) const;
    void ClearReferenceValue(int32_t id);
    const ExposedReferenceTable& GetExposedReferences() const { return m_ExposedReferences; }

    void ProcessPendingGraphChanges();
    // The handler of "OnDidDeleteMotion": the graph goes.
    void OnDidDeleteMotion();

    const PlayableGraphHandle& GetGraphHandle() const { return m_Graph; }
    const PlayableHandle& GetRootPlayableHandle() const { return m_Playable; }
    PlayableGraph* GetGraph() const;
    Playable* GetRootPlayable() const;
    int32_t GetStoredPlayState() const { return m_PlayState; }
    bool IsInLateUpdateList() const { return m_LateUpdateNode.IsInList(); }
    const ObjectUserList& GetUsedObjects() const { return m_UsedObjects; }

    static void InitializeClass();

private:
    void BuildGraph();
    void ClearGraph();
    void BindOutputTargets();
    PlayableHandle InstantiatePlayableAsset(double& duration);
    void FinishIfDone();
    bool IsGraphValid() const;
    bool IsRootValid() const { return m_Playable.IsValid(); }
    bool IsGameObjectActive() const;
    // The time and play state of a graph that goes: the root's time, whether it played.
    void SaveGraphState();
    template<class TransferFunction>
    void UpgradeLegacyFields(TransferFunction& transfer);

    PPtr<Object> m_PlayableAsset;
    int32_t m_InitialState;
    int32_t m_WrapMode;
    int32_t m_DirectorUpdateMode;
    dynamic_array<DirectorGenericBinding> m_SceneBindings;
    double m_InitialTime;
    double m_Time;
    int32_t m_PlayState;
    PlayableGraphHandle m_Graph;
    PlayableHandle m_Playable;
    ExposedReferenceTable m_ExposedReferences;
    ObjectUserList m_UsedObjects;
    BehaviourListNode m_LateUpdateNode;
};

// Class 320 (module "Director"). Main thread, before type indices are assigned.
void RegisterClass_PlayableDirector();
} // namespace morix
