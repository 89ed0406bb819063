#pragma once
// The realtime GI's debug view as the layers below it reach it: the GI layer installs this record
// while its debug state exists (from its start-up entry to its clean-up). Cameras call Render
// after each camera's post-render message, so the selected system's texture is drawn over what
// the camera rendered; the scripting bindings of "MorixEngineInternal.GIDebugVisualisation"
// steer the state through the rest. Without the record, or a member, nothing is drawn and the
// getters answer 0 or false.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
struct GIDebugVisualisationHooks
{
    // Draws the selected system's texture, its bounds and UV layout (play mode, GI running).
    void (*Render)() = nullptr;
    int32_t (*GetTextureType)() = nullptr;
    void (*SetTextureType)(int32_t type) = nullptr;
    bool (*GetCycleMode)() = nullptr;
    bool (*GetCyclePaused)() = nullptr;
    // Cycling on (a change starts afresh) and unpaused; paused; off and unpaused.
    void (*PlayCycleMode)() = nullptr;
    void (*PauseCycleMode)() = nullptr;
    void (*StopCycleMode)() = nullptr;
    void (*CycleSkipInstances)(int32_t count) = nullptr;
    void (*CycleSkipSystems)(int32_t count) = nullptr;
    // The held texture let go, so the next Render fetches it anew.
    void (*ResetTexture)() = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetGIDebugVisualisationHooks(const GIDebugVisualisationHooks* hooks);
const GIDebugVisualisationHooks* GetGIDebugVisualisationHooks();
} // namespace morix
