#pragma once
// The realtime GI's debug view: which renderer's system is shown, which kind of GI texture of it
// (GIDebugTexture.h), and the cycle that steps through the scene's GI renderers one by one or
// system by system, by script or every two seconds while cameras render. The cycle list is made
// on each use from the scene mapping: one entry per renderer record, its system's GUID beside
// it; a terrain split into chunk systems is listed once, through its first chunk's renderer.
// Render, called after each camera, keeps the texture of the selection (fetched anew when its
// key changes) and draws it over the camera's picture with the renderer's bounds and UV
// layout (GIDebugDrawing.h).
//
// One state lives from the runtime's start-up to its clean-up, apart from the GI manager; it
// installs the record through which cameras and scripts reach it (GIDebugVisualisationHooks.h).
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GI/Enlighten/GITextures.h"

namespace morix
{
class EnlightenSceneMapping;
class Object;
class Texture2D;

struct GIDebugCycleEntry
{
    Object* renderer = nullptr; // null when its object is not loaded
    Hash128 guid;
};

// The cycle list of the mapping.
void BuildGIDebugCycleList(const EnlightenSceneMapping& mapping, dynamic_array<GIDebugCycleEntry>& entries);

class GIDebugVisualisationState
{
public:
    GIDebugVisualisationState() = default;
    ~GIDebugVisualisationState();
    GIDebugVisualisationState(const GIDebugVisualisationState&) = delete;
    GIDebugVisualisationState& operator=(const GIDebugVisualisationState&) = delete;

    // A change resets the cycle and the selection; on starts the timer and selects the entry at
    // the cycle index.
    void SetCycleMode(bool on);
    // By count renderers (the count taken modulo the list's length, keeping its sign).
    void CycleSkipInstances(int32_t count);
    // By count systems: entries of the selected system are passed over.
    void CycleSkipSystems(int32_t count);
    // The held texture deleted and its key cleared.
    void ResetTexture();
    // Fetches the selection's texture when its key changed.
    void UpdateTexture();
    // After a camera: cycles when due, then draws the selection's texture (play mode, GI running).
    void Render();

    InstanceID selectedRenderer = 0;
    GITextureType textureType = GITextureType::Irradiance;
    Hash128 selectedSystem;
    Hash128 textureKey;
    Texture2D* texture = nullptr; // owned, unless the engine's teardown deleted it first
    InstanceID textureID = 0;     // the texture's, to tell whether it still exists
    int32_t filterMode = 0;       // point, while drawing
    bool cycleMode = false;
    bool cyclePaused = false;
    int32_t cycleIndex = 0;
    float cycleInterval = 2.0f;
    double nextCycleTime = 0.0;

private:
    void Select(const GIDebugCycleEntry& entry);
    // Forgets the texture (and its key) when it was deleted elsewhere: the engine's teardown
    // deletes every object before the runtime's clean-up frees this state.
    void ForgetDeletedTexture();
};

bool HasGIDebugVisualisationState();
GIDebugVisualisationState* GetGIDebugVisualisationState();
} // namespace morix
