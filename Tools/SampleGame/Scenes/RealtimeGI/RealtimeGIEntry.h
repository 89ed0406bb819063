#pragma once
// The realtime-GI scene (never from the scene file): the builder's --realtime-gi-scene adds it
// after the listed scenes, with its patch-scene description, and its surface changes and debug
// view when the builder's options ask for them.
//
// Threads: any; no shared state.

#include <string>

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The name of the listed scene --realtime-gi-scene adds.
constexpr const char* kRealtimeGISceneName = "RealtimeGI";

// The realtime-GI scene's surface changes (never from the scene file): at the scene's frame
// emissionAtFrame a script gives the renderer of patch emissionPatch the emission colour (gamma
// space) through DynamicGI.SetEmissive; at colourAtFrame it gives the material of patch
// colourPatch the colour and asks for the renderer's GI materials again.
struct ListedGISurfaceChanges
{
    int32_t emissionAtFrame = 1;
    int32_t emissionPatch = 0;
    ColorRGBA emission;
    int32_t colourAtFrame = 1;
    int32_t colourPatch = 0;
    ColorRGBA colour;
};

struct ListedRealtimeGI final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kRealtimeGI;

    // The patch-scene description: its patches, probes and GI data come from the GI scene writer.
    std::string patchScene;
    bool hasSurfaceChanges = false;
    ListedGISurfaceChanges surfaceChanges;
    // The GI-debug-view script: shows the realtime GI's irradiance view and plays its cycle
    // (Tools/SampleGame/Scenes/RealtimeGI/SampleGIDebugView.cs).
    bool debugView = false;
    // Written into the realtime-GI bundle (--realtime-gi-bundle) instead of a level of its own.
    bool inBundle = false;
};
} // namespace morix
