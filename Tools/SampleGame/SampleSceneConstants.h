#pragma once
// The drawn scene's constants (Tools/SampleGame/SampleScene.json): the builder writes the scene
// from them, and the screenshot checker casts its rays through the same file.
//
// Threads: any; no shared state.

#include <cstdint>
#include <string>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

namespace morix
{
// The drawn scene's constants, as the scene file gives them.
struct SceneConstants
{
    Vector3f cameraPosition;
    Quaternionf cameraRotation;
    float fieldOfView = 60.0f;
    float nearClip = 0.3f;
    float farClip = 100.0f;
    ColorRGBA background;
    ColorRGBA lightColor;
    float lightIntensity = 1.0f;
    Quaternionf lightRotation;
    // 0 none, 1 hard.
    int32_t lightShadowType = 0;
    float lightShadowStrength = 1.0f;
    // The quality level's shadow distance.
    float shadowDistance = 0.0f;
    ColorRGBA ambientSkyColor;
    // The sky the camera clears to, when the file has one (else its background colour).
    bool hasSky = false;
    ColorRGBA skyTop;
    ColorRGBA skyHorizon;
    ColorRGBA skyBottom;
    Vector3f cubePosition;
    float degreesPerFrame = 0.0f;
    // Per face: the outward normal and the axes its u and v follow.
    Vector3f faceNormal[6];
    Vector3f faceU[6];
    Vector3f faceV[6];
    int32_t textureSize = 8;
    ColorRGBA textureColors[2];
    ColorRGBA materialColor;
    // The ground: a square of groundSize in the plane y = groundHeight, centred on
    // (groundCenterX, groundHeight, groundCenterZ).
    float groundCenterX = 0.0f;
    float groundCenterZ = 0.0f;
    float groundHeight = 0.0f;
    float groundSize = 0.0f;
    ColorRGBA groundColor;
};

// Reads the file; false with a line saying what is wrong when it is missing, is not JSON, or
// lacks a value of the right kind.
bool ReadSceneConstants(const std::string& path, SceneConstants& out, std::string& error);
} // namespace morix
