#pragma once
// SceneLoadOperation: loads one scene file on the loading thread and activates it on the
// main thread. Perform lists the file's objects (global managers are never part of a scene),
// loads the shared-assets file and then the scene's objects through the object store, and
// sorts them: assets of the time-sliced classes (materials, sprites, animation clips,
// textures, audio clips, meshes) are integrated in slices while the operation heads the
// queue; everything else waits, unregistered, in the awake queue until activation, when it
// is registered in the instance-ID map and awoken with mode 3 as one scene.
//
// Activation: a single or first-scene load destroys the objects of the loaded scenes first
// (those kept through DontDestroyOnLoad survive) and installs the new level managers; an
// additive load keeps everything and the current level managers. The scene is activated
// no earlier than one integration pass after its sliced integration first finished, and
// not while scene activation is refused (unless the queue forces it).
//
// Threads: Perform on the loading thread; everything else on the main thread. The sliced
// integration list is written only by Perform and read only after the queue saw the
// performed state, so it needs no lock.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/Assets/PreloadOperation.h"

namespace morix
{
class MessageId;
// Sent to every active game object after a single-mode activation; the value is the
// scene's build index.
extern MessageId kOnLevelWasLoadedMessage;

class SceneLoadOperation : public PreloadOperation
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

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
    void IntegrateMainThread() override;

    Scene* GetScene() const { return m_Scene; }
    SceneLoadMode GetLoadMode() const { return m_LoadMode; }
    const String& GetDataFilePath() const { return m_DataFilePath; }

private:
    static void CopyLoadProgress(Object* object, void* userData);
    void SingleActivation();
    void AwakeScene();

    Scene* m_Scene;
    String m_DataFilePath;
    AwakeOrderQueue m_AwakeQueue;
    SceneLoadMode m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_OneFrameDelay = false;
    bool m_MustCompleteNextFrame;
    // Written by Perform only.
    dynamic_array<InstanceID> m_SlicedIntegration;
    size_t m_SlicedIntegrationRead = 0;
    float m_LoadingThreadProgress = 0.0f;
};
} // namespace morix
