#pragma once
// UnloadSceneOperation: the queued unload of one scene. It takes its turn in the loading
// queue with the loads; its loading-thread step does nothing and its main-thread step
// unloads the scene it remembers by handle, when that scene is still listed (a scene that
// was dropped meanwhile, for example by a single-mode load, is left alone). Progress ends
// at 1 either way.
//
// Threads: made and integrated on the main thread.

#include <cstdint>

#include "Runtime/Assets/PreloadOperation.h"

namespace morix
{
class UnloadSceneOperation : public PreloadOperation
{
public:
    // Under the label "Default".
    static UnloadSceneOperation* Create(int32_t sceneHandle);

    UnloadSceneOperation(MemoryLabel label, int32_t sceneHandle);

    void Perform() override {}
    void IntegrateMainThread() override;

    // 0 once the unload ran.
    int32_t sceneHandle;
};
} // namespace morix
