#pragma once
// The tables merged from the occlusion culling settings of the loaded scenes. The active
// scene's settings (level-manager slot 24) name the baked data D; every loaded scene whose
// settings name D itself puts its static renderers into D's renderer table at its scene
// entry's "indexRenderers". The portal table is CreatePortalStates' own (it takes any data's
// settings). A scene entry whose ranges are negative or reach past its data's objects is
// skipped with an error naming the settings object.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class OcclusionCullingData;
class OcclusionCullingSettings;
struct OcclusionScene;

// The data the active scene's settings name, when it holds runtime data; else null.
OcclusionCullingData* GetActiveOcclusionCullingData();
// The settings of every loaded scene, in the scene manager's order.
void CollectLoadedOcclusionCullingSettings(dynamic_array<OcclusionCullingSettings*>& output);
// Whether [index, index + size) is a range within count; logs the error naming the settings
// otherwise. what names the range ("renderer" or "portal").
bool IsOcclusionSceneRangeUsable(const OcclusionCullingSettings& settings, int32_t index, int32_t size, int32_t count, const char* what);

// At the rendering layer's start-up: the merged renderer table as the renderable scene's
// occlusion source (Renderers/RenderableScene.h). The clean-up removes it.
void InstallOcclusionSceneSource();
void RemoveOcclusionSceneSource();
} // namespace morix
