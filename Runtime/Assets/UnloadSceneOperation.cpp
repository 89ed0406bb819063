/*
 * Unloads one scene as a queued step: only its handle is kept until the main-thread step looks the
 * scene up again through the scene manager.
 */
#include "Runtime/Assets/UnloadSceneOperation.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"

namespace morix
{
UnloadSceneOperation* UnloadSceneOperation::Create(int32_t handle)
{
    return MORIX_NEW(UnloadSceneOperation, kMemDefault, kMemDefault, handle);
}

UnloadSceneOperation::UnloadSceneOperation(MemoryLabel label, int32_t handle) : PreloadOperation(label), sceneHandle(handle) {}

void UnloadSceneOperation::IntegrateMainThread()
{
    SceneManager* manager = GetSceneManagerPtr();
    Scene* scene = manager != nullptr && sceneHandle != 0 ? manager->GetSceneByHandle(sceneHandle) : nullptr;
    // The "DontDestroyOnLoad" scene is found by handle too, but it is never unloaded.
    if (scene != nullptr && scene != &manager->GetDontDestroyOnLoadScene())
    {
        // The contents go while the manager still lists the scene; the pointer is not used after
        // RemoveScene.
        manager->UnloadSceneContents(scene);
        manager->RemoveScene(scene);
    }
    sceneHandle = 0;
    SetProgress(1.0f);
}
} // namespace morix
