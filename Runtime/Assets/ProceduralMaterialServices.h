#pragma once
// What the loading layer asks of the procedural-material system: whether it has generation
// work pending, its main-thread step, and the count of running loads every objects or scene
// load raises when its loading-thread step starts. The procedural-material module installs
// the record (see Foundation/Callbacks/UpCallSlot.h); without it there is no system
// and nothing is pending.
//
// Threads: addRunningLoad on the loading thread; the rest on the main thread.

namespace morix
{
struct ProceduralMaterialServices
{
    bool (*hasPendingWork)() = nullptr;
    // Hands finished work to the main thread, starts queued work and applies outputs; with
    // the flag no worker thread may be started.
    void (*mainThreadStep)(bool forbidStartingThreads) = nullptr;
    void (*addRunningLoad)() = nullptr;
    // Returns once the generation queues are empty, integrating on the main thread meanwhile.
    void (*waitForGenerationQueues)() = nullptr;
    // After the textures were reloaded (the master texture limit changed, the device dropped
    // or re-made its textures): unloads and/or regenerates every procedural texture.
    void (*reloadAll)(bool unload, bool upload) = nullptr;
};

void SetProceduralMaterialServices(const ProceduralMaterialServices* services);
const ProceduralMaterialServices* GetProceduralMaterialServices();
} // namespace morix
