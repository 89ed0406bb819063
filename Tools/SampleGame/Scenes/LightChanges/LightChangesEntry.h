#pragma once
// A listed scene's light changes ("lightChanges"), which a script makes at a frame of the scene.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// What a script of a scene changes on its lighting at a frame of the scene: the flat ambient
// colour, then optionally a custom ambient probe lighting every direction by one linear colour
// in its place, the first point light's colour, intensity and range, the first spot light's cone.
struct ListedLightChanges final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kLightChanges;

    int32_t atFrame = 1;
    ColorRGBA ambientLight;
    bool hasAmbientProbe = false;
    ColorRGBA ambientProbe;
    ColorRGBA pointColor;
    float pointIntensity = 1.0f;
    float pointRange = 10.0f;
    float spotAngle = 30.0f;
};
} // namespace morix
