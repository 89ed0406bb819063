#pragma once
// SceneLoadOperation: loads one scene file on the loading thread and activates it on the
// main thread. It is a LoadObjectsOperation: Perform first loads the scene's preload list
// (the assets of the PreloadData at path ID 1 of its shared-assets file, counted in the
// progress), then the shared-assets file, then the scene's objects (global managers are
// never part of a scene), and sorts them: assets of the time-sliced classes (materials,
// sprites, animation clips, textures, audio clips, meshes) are integrated in slices, also
// while the rest still loads; everything else waits, unregistered, in the awake queue until
// activation, when it is registered in the instance-ID map and awoken with mode 3 as one
// scene. Objects of the scene file are allocated under "SceneLoad".
//
// Activation: a single or first-scene load destroys the objects of the loaded scenes first
// (those kept through DontDestroyOnLoad survive) and installs the new level managers; an
// additive load keeps everything and the current level managers. The scene is activated
// no earlier than one integration pass after its sliced integration first finished, and
// not while scene activation is refused (unless the queue forces it).
//
// A load the loading queue stops while it reads (the player quits) is abandoned whole: the
// store stopped between objects, so what was read may point at objects never read. Nothing of
// it is registered or awoken; its objects are deleted on the main thread, the scene leaves the
// scene manager's lists, and the loaded scenes stay as they were.
//
// Completion reports the load's times to the scene-load timing listeners
// (SceneLoadServices.h). Modules not in the build (realtime GI, audio, lighting, input) are
// skipped while absent.
//
// Threads: Perform on the loading thread; everything else on the main thread. The awake
// queue is written only by Perform and read only after the queue saw the performed state.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/Assets/LoadObjectsOperation.h"

namespace morix
{
class MessageId;
// Sent to every active game object after a single-mode activation; the value is the
// scene's build index.
extern MessageId kOnLevelWasLoadedMessage;

class SceneLoadOperation : public LoadObjectsOperation
{
public:
    // Under the label "File"; takes a reference on the scene. The data file path is the
    // scene file's path in the object store.
    static SceneLoadOperation* Create(Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustCompleteNextFrame);

    SceneLoadOperation(MemoryLabel label, Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustCompleteNextFrame);
    // Drops the scene reference (the last one deletes the record).
    ~SceneLoadOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }

    void ReportLoadTimes(float performTime, float mainThreadIntegrationTime, float timeSlicedIntegrationTime, float totalTime) override;
    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
    void IntegrateMainThread() override;

    Scene* GetScene() const { return m_Scene; }
    SceneLoadMode GetLoadMode() const { return m_LoadMode; }
    const String& GetDataFilePath() const { return m_DataFilePath; }

private:
    // The instance IDs the PreloadData at path ID 1 of the shared-assets file lists.
    void CollectPreloadList(ObjectStore& store, const String& sharedAssetsPath, dynamic_array<InstanceID>& preloadList);
    void SingleActivation();
    void AwakeScene();
    // The progress handler that counts the loading thread's steps for the step hooks.
    static void CountObjectRead(Object* object, void* userData);
    // One step of the activation: the loading queue's wait callbacks and the step hooks.
    void ActivationStepDone();
    void TellStepHooks(bool last);
    // Deletes what an abandoned load read and takes its scene out of the manager's lists.
    void DropAbandonedLoad();

    Scene* m_Scene;
    String m_DataFilePath;
    AwakeOrderQueue m_AwakeQueue;
    // What an abandoned load read, never registered. Written by Perform, read after it.
    AwakeOrderQueue m_AbandonedObjects;
    bool m_Abandoned = false;
    // Steps of the load so far: the loading thread's, then the main thread's.
    int32_t m_Step = 0;
    SceneLoadMode m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_OneFrameDelay = false;
    bool m_MustCompleteNextFrame;
};
} // namespace morix
