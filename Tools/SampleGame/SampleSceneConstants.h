#pragma once
// The drawn scene's constants (SampleScene.json, which the configure step writes from
// Tools/SampleGame/SampleSceneTop.json and the kinds' scene entries): the builder writes the scene
// from them, and the screenshot checker casts its rays through the same file. Scene 0 is the
// file's top level; the scenes of its "scenes" list, which the game plays after it, are
// ListedScene records: the members every listed scene has, and one record per kind of content
// (Tools/SampleGame/Scenes/<Kind>/<Kind>Entry.h) the entry holds, found by ListedScene::Find.
//
// Threads: any; no shared state.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Tools/SampleGame/SampleSceneKinds.h"

namespace morix
{
// The most frames a listed scene may run before its screenshot.
constexpr int32_t kMaxListedSceneFrames = 12;

// A light's kind, numbered as the engine's light types.
enum class SampleLightType : int32_t
{
    kSpot = 0,
    kDirectional = 1,
    kPoint = 2,
};

struct SceneCamera
{
    Vector3f position;
    Quaternionf rotation;
    float fieldOfView = 60.0f;
    float nearClip = 0.3f;
    float farClip = 100.0f;
    ColorRGBA background;
    // "renderingPath": 1 forward (the default), 2 legacy deferred lighting, 3 deferred shading;
    // "hdr": the camera draws into a floating-point target (off by default).
    int32_t renderingPath = 1;
    bool hdr = false;
    // "orthographicSize" (half the view's height in world units): an orthographic camera, whose
    // field of view then goes unused.
    bool orthographic = false;
    float orthographicSize = 5.0f;
};

// A rectangle of one white texel times its colour in the plane y = height, centred on
// (centerX, height, centerZ), sizeX by sizeZ.
struct SceneGround
{
    float centerX = 0.0f;
    float centerZ = 0.0f;
    float height = 0.0f;
    float sizeX = 0.0f;
    float sizeZ = 0.0f;
    ColorRGBA color;
};

// The drawn cube (half-size 1) turned, scaled and placed; textured by the checker, by one white
// texel or by a texture a kind of the scene makes (kindTexture, the name the cube's "texture"
// gives it), times its colour. With scriptMaterial its stored material is white and a script
// gives it a material of its own in the colour when the scene loads.
struct ListedCube
{
    Vector3f position;
    Quaternionf rotation;
    // "scale": one number, or one per axis.
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
    bool whiteTexture = false;
    // The name of a kind's texture ("custom", "movie"; SampleSceneKindReading::cubeTexture), empty
    // for the checker or the white texel.
    std::string kindTexture;
    ColorRGBA color;
    bool scriptMaterial = false;
    bool castShadows = true;
    bool receiveShadows = false;
    // Its renderer's light-probe usage ("lightProbeUsage": "off" 0, "blendProbes" 1, the
    // default, or "proxyVolume" 2, which also gives its game object a light probe proxy volume
    // of the component's own settings).
    uint32_t lightProbeUsage = 1;
    // Its game object's layer ("layer", 0 by default).
    int32_t layer = 0;
};

struct ListedLight
{
    SampleLightType type = SampleLightType::kDirectional;
    ColorRGBA color;
    float intensity = 1.0f;
    // Point and spot lights.
    Vector3f position;
    float range = 10.0f;
    // Directional and spot lights.
    Quaternionf rotation;
    // Spot lights, full angles in degrees: the cone, and where its smooth edge begins.
    float spotAngle = 30.0f;
    float innerSpotAngle = 0.0f;
    // 0 none, 1 hard.
    int32_t shadowType = 0;
    float shadowStrength = 1.0f;
    // Glows with a halo of the scene's halo strength times its range.
    bool drawHalo = false;
};

// The shadow settings of the quality level a listed scene plays under, when it has one.
struct ListedQuality
{
    float shadowDistance = 0.0f;
    int32_t shadowCascades = 1;
    int32_t shadowProjection = 0;
    int32_t shadowResolution = 0;
};

// The graphics tier a listed scene plays under, when it names one.
struct ListedTier
{
    int32_t tier = 0;
    bool useCascadedShadowMaps = false;
};

struct ListedScene
{
    std::string name;
    // The frames it runs from its load to its screenshot (1 to kMaxListedSceneFrames).
    int32_t frames = 1;
    // A frame before that of an earlier screenshot too ("earlierShot"; 0 for none).
    int32_t earlierShot = 0;
    SceneCamera camera;
    ColorRGBA ambientSkyColor;
    bool hasGround = false;
    SceneGround ground;
    std::vector<ListedCube> cubes;
    std::vector<ListedLight> lights;
    bool hasQuality = false;
    ListedQuality quality;
    bool hasTier = false;
    ListedTier tier;

    // The record of the kind Entry::kKind, null when the entry holds none.
    template<class Entry>
    const Entry* Find() const
    {
        return static_cast<const Entry*>(m_Kinds[static_cast<size_t>(Entry::kKind)].get());
    }
    bool Has(SampleSceneKind kind) const { return m_Kinds[static_cast<size_t>(kind)] != nullptr; }
    template<class Entry>
    void Set(Entry entry)
    {
        m_Kinds[static_cast<size_t>(Entry::kKind)] = std::make_shared<const Entry>(std::move(entry));
    }
    void Set(SampleSceneKind kind, std::shared_ptr<const ListedKindEntry> entry) { m_Kinds[static_cast<size_t>(kind)] = std::move(entry); }

private:
    // Shared: a copy of the scene shares its kinds' records, which nothing changes once read.
    std::array<std::shared_ptr<const ListedKindEntry>, kSampleSceneKindCount> m_Kinds;
};

// The drawn scene's constants, as the scene file gives them.
// The game's sound ("sound"): the audio manager's settings, the clip the builder makes (a tone
// burst of "burst" seconds, one "frequencies" entry per channel at "amplitude", raised-cosine
// edges of "edge" seconds, silence to "length" seconds), the mixer group's fader ("volume", dB)
// and echo ("delay" ms, "decay", "dry", "wet"), and the source's volume.
struct SceneSound
{
    int32_t sampleRate = 48000;
    int32_t dspBufferSize = 1024;
    int32_t speakerMode = 2;
    std::string clipName;
    float burst = 0.0f;
    float length = 0.0f;
    float frequencies[2] = {0.0f, 0.0f};
    float amplitude = 0.0f;
    float edge = 0.0f;
    std::string mixerName;
    std::string groupName;
    float groupVolume = 0.0f;
    float echoDelay = 0.0f;
    float echoDecay = 0.0f;
    float echoDry = 0.0f;
    float echoWet = 0.0f;
    float sourceVolume = 1.0f;
};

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
    // The scenes played after this one, in order.
    std::vector<ListedScene> scenes;
    // The game's sound, when the file has one.
    bool hasSound = false;
    SceneSound sound;
};

// Reads the file; false with a line saying what is wrong when it is missing, is not JSON, or
// lacks a value of the right kind.
bool ReadSceneConstants(const std::string& path, SceneConstants& out, std::string& error);
} // namespace morix
