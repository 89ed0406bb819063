/*
 * Keeps one debug state that cameras and scripts reach through a record of hook functions, and
 * draws the selected system's GI texture after a camera. The start-up entry makes the state and
 * its clean-up frees it; without a state the hooks do nothing or answer zero or false. Stepping
 * rebuilds the entry list from the scene mapping, moves the cycle index and copies that entry's
 * renderer ID and system GUID into the selection. Render first steps the cycle when its time has
 * come, then refreshes the held texture if its key changed, and draws it.
 */
#include "Runtime/GI/Debug/GIDebugVisualisation.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GI/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Debug/GIDebugTexture.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
GIDebugVisualisationState* s_DebugState = nullptr;

const EnlightenSceneMapping* CycleMapping()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// Clears first, so without lightmap settings the callers find an empty list and stop before they
// index it.
void BuildCurrentCycleList(dynamic_array<GIDebugCycleEntry>& entries)
{
    entries.clear();
    if (const EnlightenSceneMapping* mapping = CycleMapping())
        BuildGIDebugCycleList(*mapping, entries);
}

// Into [0, count - 1]: one count off when at or past it, one count on when negative.
int32_t CycleIndexInRange(int32_t index, int32_t count)
{
    // With a count of 5, index 6 becomes 1 and index -2 becomes 3.
    if (index >= count)
        index -= count;
    if (index < 0)
        index += count;
    // Only one count is taken off or put on above, so an index further out ends at the nearer end:
    // 12 of 5 becomes 7, then 4. The count must be at least 1, which the callers ensure by
    // returning on an empty list.
    return index < 0 ? 0 : (index > count - 1 ? count - 1 : index);
}

// Looked up by name and possibly null, which Render tests before it compares types.
const TypeRecord* SelectedTerrainType() { return FindTypeByName("Terrain"); }

// The record cameras and scripts reach the state through.
int32_t HookGetTextureType() { return s_DebugState != nullptr ? static_cast<int32_t>(s_DebugState->textureType) : 0; }
void HookSetTextureType(int32_t type)
{
    if (s_DebugState != nullptr)
        s_DebugState->textureType = static_cast<GITextureType>(type);
}
bool HookGetCycleMode() { return s_DebugState != nullptr && s_DebugState->cycleMode; }
bool HookGetCyclePaused() { return s_DebugState != nullptr && s_DebugState->cyclePaused; }
void HookPlayCycleMode()
{
    if (s_DebugState == nullptr)
        return;
    // When the mode is already on, this keeps the index, restarts the interval and selects the
    // entry at that index again, so playing after a pause carries on from the same place.
    s_DebugState->SetCycleMode(true);
    s_DebugState->cyclePaused = false;
}
void HookPauseCycleMode()
{
    // The mode stays on: Render stops its timed steps, while the skip hooks still move the
    // selection.
    if (s_DebugState != nullptr)
        s_DebugState->cyclePaused = true;
}
void HookStopCycleMode()
{
    if (s_DebugState == nullptr)
        return;
    s_DebugState->SetCycleMode(false);
    s_DebugState->cyclePaused = false;
}
void HookCycleSkipInstances(int32_t count)
{
    if (s_DebugState != nullptr)
        s_DebugState->CycleSkipInstances(count);
}
void HookCycleSkipSystems(int32_t count)
{
    if (s_DebugState != nullptr)
        s_DebugState->CycleSkipSystems(count);
}
void HookResetTexture()
{
    if (s_DebugState != nullptr)
        s_DebugState->ResetTexture();
}
void HookRender()
{
    if (s_DebugState != nullptr)
        s_DebugState->Render();
}

GIDebugVisualisationHooks MakeDebugStateHooks()
{
    GIDebugVisualisationHooks hooks;
    hooks.Render = &HookRender;
    hooks.GetTextureType = &HookGetTextureType;
    hooks.SetTextureType = &HookSetTextureType;
    hooks.GetCycleMode = &HookGetCycleMode;
    hooks.GetCyclePaused = &HookGetCyclePaused;
    hooks.PlayCycleMode = &HookPlayCycleMode;
    hooks.PauseCycleMode = &HookPauseCycleMode;
    hooks.StopCycleMode = &HookStopCycleMode;
    hooks.CycleSkipInstances = &HookCycleSkipInstances;
    hooks.CycleSkipSystems = &HookCycleSkipSystems;
    hooks.ResetTexture = &HookResetTexture;
    return hooks;
}
// The hook setter gets this object's address, so it must live as long as it is installed; the
// clean-up compares the same address.
const GIDebugVisualisationHooks s_DebugStateHooks = MakeDebugStateHooks();

void CreateDebugState(void*)
{
    if (s_DebugState != nullptr)
        return;
    void* memory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(GIDebugVisualisationState), 16);
    s_DebugState = new (memory) GIDebugVisualisationState();
    SetGIDebugVisualisationHooks(&s_DebugStateHooks);
}

void DestroyDebugState(void*)
{
    // The record is taken out before the state is freed, and only if it is still this one, so a
    // record installed by other code stays in place.
    if (GetGIDebugVisualisationHooks() == &s_DebugStateHooks)
        SetGIDebugVisualisationHooks(nullptr);
    if (s_DebugState == nullptr)
        return;
    // The state was built by placement new in separately allocated memory, so it is destroyed by
    // hand and then freed under the same label. The destructor deletes the held texture.
    s_DebugState->~GIDebugVisualisationState();
    MORIX_FREE(kMemGI, s_DebugState);
    s_DebugState = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_DebugStateEntry(&CreateDebugState, &DestroyDebugState, kRuntimeInitializeOrderDefault);
} // namespace

void BuildGIDebugCycleList(const EnlightenSceneMapping& mapping, dynamic_array<GIDebugCycleEntry>& entries)
{
    const auto& renderers = mapping.GetRenderers();
    const auto& systems = mapping.GetSystems();
    // A terrain split into chunk systems is listed once: through the first renderer record of its
    // first chunk system; its chunks' other records are left out.
    dynamic_array<bool> skipped(kMemTempAlloc);
    skipped.resize_initialized(renderers.size(), false);
    for (const EnlightenTerrainChunksInformation& chunks : mapping.GetTerrainChunkRecords())
    {
        // Multiplied in 64 bits so that two large chunk counts cannot overflow.
        const int64_t count = int64_t(chunks.numChunksInX) * chunks.numChunksInY;
        for (int64_t k = 0; k < count; ++k)
        {
            const int64_t system = int64_t(chunks.firstSystemId) + k;
            if (system < 0 || system >= int64_t(systems.size()))
                break;
            const EnlightenSystemInformation& info = systems[size_t(system)];
            // The chunk systems have consecutive IDs from firstSystemId. If the first has records
            // 4 and 5 and the second has record 6, then 5 and 6 are marked and 4 stands for the
            // terrain.
            for (uint64_t r = k == 0 ? 1 : 0; r < info.rendererSize; ++r)
                if (const uint64_t index = uint64_t(info.rendererIndex) + r; index < renderers.size())
                    skipped[size_t(index)] = true;
        }
    }
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        if (skipped[i])
            continue;
        const EnlightenRendererInformation& record = renderers[i];
        GIDebugCycleEntry entry;
        entry.renderer = record.renderer != 0 ? FindLoadedObject(record.renderer, false) : nullptr;
        // A record without a valid system is still listed, with a default GUID.
        if (record.systemId >= 0 && size_t(record.systemId) < systems.size())
            entry.guid = systems[size_t(record.systemId)].inputSystemHash;
        entries.push_back(entry);
    }
}

GIDebugVisualisationState::~GIDebugVisualisationState() { ResetTexture(); }

void GIDebugVisualisationState::Select(const GIDebugCycleEntry& entry)
{
    // The ID is kept instead of the pointer, because the renderer may be deleted before the next
    // Render, which looks it up again. A null renderer gives 0, which Render takes as nothing
    // selected.
    selectedRenderer = entry.renderer != nullptr ? entry.renderer->GetInstanceID() : 0;
    selectedSystem = entry.guid;
}

void GIDebugVisualisationState::SetCycleMode(bool on)
{
    if (on != cycleMode)
    {
        cycleIndex = 0;
        selectedRenderer = 0;
        ResetTexture();
        selectedSystem = Hash128();
    }
    cycleMode = on;
    if (!on)
        return;
    nextCycleTime = SecondsSinceLaunch() + cycleInterval;
    dynamic_array<GIDebugCycleEntry> entries(kMemTempAlloc);
    BuildCurrentCycleList(entries);
    if (entries.empty())
        return;
    cycleIndex = CycleIndexInRange(cycleIndex, int32_t(entries.size()));
    // An entry whose object is not loaded leaves the selection as it is, though the index stays on
    // it.
    if (entries[size_t(cycleIndex)].renderer != nullptr)
        Select(entries[size_t(cycleIndex)]);
}

void GIDebugVisualisationState::CycleSkipInstances(int32_t count)
{
    dynamic_array<GIDebugCycleEntry> entries(kMemTempAlloc);
    BuildCurrentCycleList(entries);
    if (entries.empty())
        return;
    const int32_t size = int32_t(entries.size());
    // The remainder keeps the sign of count and is smaller than size, so the sum is at most one
    // turn out of range. With size 5, index 3 and count -9, it is -4 + 3 = -1, which becomes 4.
    cycleIndex = CycleIndexInRange(count % size + cycleIndex, size);
    if (entries[size_t(cycleIndex)].renderer != nullptr)
        Select(entries[size_t(cycleIndex)]);
}

void GIDebugVisualisationState::CycleSkipSystems(int32_t count)
{
    dynamic_array<GIDebugCycleEntry> entries(kMemTempAlloc);
    BuildCurrentCycleList(entries);
    if (entries.empty() || count == 0)
        return;
    const int32_t size = int32_t(entries.size());
    const int32_t step = count > 0 ? 1 : -1;
    // From the index in range (the list may have shrunk since), so a full turn comes back to it.
    cycleIndex = CycleIndexInRange(cycleIndex, size);
    int32_t index = cycleIndex;
    while (count != 0)
    {
        index += step;
        if (index >= size)
            index = 0;
        if (index < 0)
            index = size - 1;
        const GIDebugCycleEntry& entry = entries[size_t(index)];
        // Passing over an entry does not use up count. With systems A, A, B, index 0 and A
        // selected, a count of 1 passes index 1 and selects index 2.
        if (entry.guid == selectedSystem)
        {
            // Back where it started: no other system.
            if (index == cycleIndex)
                return;
            continue;
        }
        cycleIndex = index;
        Select(entry);
        count -= step;
    }
}

void GIDebugVisualisationState::ForgetDeletedTexture()
{
    // Compares the object now found under the ID with the pointer and never reads through the
    // pointer, which may dangle.
    if (texture == nullptr || FindInInstanceIDMap(textureID, false) == texture)
        return;
    texture = nullptr;
    textureID = 0;
    textureKey = Hash128();
}

void GIDebugVisualisationState::ResetTexture()
{
    // Must come first, or a texture already deleted elsewhere would be deleted a second time.
    ForgetDeletedTexture();
    textureKey = Hash128();
    if (texture != nullptr)
        Object::Delete(texture);
    texture = nullptr;
    textureID = 0;
}

void GIDebugVisualisationState::UpdateTexture()
{
    RealtimeGIManager* manager = GetRealtimeGIManager();
    if (manager == nullptr)
        return;
    ForgetDeletedTexture();
    const Hash128 key = GetDebugTextureKey(*manager, selectedSystem, textureType);
    if (key == textureKey)
        return;
    // This also clears the key, so the new one is stored only at the end.
    ResetTexture();
    const int32_t id = GetDebugTexture(*manager, selectedSystem, textureType);
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    texture = object != nullptr && object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()) ? static_cast<Texture2D*>(object) : nullptr;
    textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // Stored even when no texture came back, so a failed fetch is not repeated after every camera
    // but waits until the key changes.
    textureKey = key;
}

void GIDebugVisualisationState::Render()
{
    if (!IsPlayModeActive() || !HasRealtimeGIManager())
        return;
    if (cycleMode && !cyclePaused)
    {
        const double now = SecondsSinceLaunch();
        if (now > nextCycleTime)
        {
            // Counted from now, not from the missed time, so a long gap without rendering gives
            // one step and not a burst. When several cameras render in a frame, the first one past
            // the due time takes the step.
            nextCycleTime = now + cycleInterval;
            CycleSkipInstances(1);
        }
    }
    if (selectedRenderer == 0)
        return;
    Object* object = DereferenceInstanceID(selectedRenderer);
    if (object == nullptr)
        return;
    UpdateTexture();
    int32_t ownFilter = 0;
    if (texture != nullptr)
    {
        // The texture's own filter is put back after drawing, so the debug filter applies to this
        // draw only.
        ownFilter = texture->GetSettings().filterMode;
        texture->SetFilterMode(static_cast<TextureFilterMode>(filterMode));
    }
    if (texture != nullptr)
    {
        const TypeRecord* terrain = SelectedTerrainType();
        if (object->IsDerivedFrom(Renderer::GetStaticTypeRecord()))
            DrawGIDebugBounds(static_cast<Renderer*>(object)->GetWorldAABB());
        else if (terrain != nullptr && object->IsDerivedFrom(terrain))
        {
            // Without the module or its function the bounds are left out, but the texture is still
            // drawn.
            const TerrainModuleInterface* module = GetTerrainInterface();
            if (module != nullptr && module->GetTerrainBounds != nullptr)
                DrawGIDebugBounds(module->GetTerrainBounds(*object));
        }
        DrawGIDebugTexture(texture, 1, object, textureType, 1.0f);
        texture->SetFilterMode(static_cast<TextureFilterMode>(ownFilter));
    }
}

bool HasGIDebugVisualisationState() { return s_DebugState != nullptr; }
GIDebugVisualisationState* GetGIDebugVisualisationState() { return s_DebugState; }
} // namespace morix
