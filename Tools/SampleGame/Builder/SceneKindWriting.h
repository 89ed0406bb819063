#pragma once
// How a kind of listed scene (its folder Tools/SampleGame/Scenes/<Kind>/, a row of the table
// SceneKinds.inc) takes part in the build: its folder's <Kind>Level.cpp defines
// `const SceneKindWriting k<Kind>Writing`, whose steps the builder calls, each for every kind the
// scene holds in the table's order, and whose game-wide parts it calls once. Every member may stay empty.
//
// The steps of a listed level (ListedLevel::Write), in their order in the file:
//   scripts       the kind's scripts (ListedLevel::AddScript), which head the file
//   textures      textures and materials the cubes may show (ListedLevel::cubeTextures), after
//                 the checker and the white texel
//   camera        components of the main camera and cameras of the kind's own, after the camera
//   afterLights   what changes or decorates the lights, and layers of the camera, after them
//   beforeGround  objects made before the ground, then beforeCubes after it
//   cube          components of each cube, after its renderer
//   afterCubes    objects that need the cubes, after them
//   lighting      the level's lightmap and render settings, before they are written
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Tools/SampleGame/SampleSceneKinds.h"

namespace morix
{
class GameObject;
class LightmapSettings;
class ListedLevel;
class Object;
class RenderSettings;
class SharedAssets;
struct BuilderOptions;
struct ListedScene;
struct SceneConstants;

// What the game's driver does while it plays a listed scene, as its kinds ask.
struct ListedSceneDriving
{
    // The Time.captureFramerate the scene plays under (0: the game's own).
    int32_t captureFramerate = 0;
    // Whether the scene's animation probe must see its Animation component advance a state.
    bool animationProbe = false;
    // The Animator parameter the driver sets when the scene loads, and its value ("": none).
    std::string animatorParameter;
    float animatorValue = 0.0f;
};

struct SceneKindWriting
{
    // Whether the scene holds the kind; null: when the scene has the kind's record.
    bool (*holds)(const ListedScene& listed) = nullptr;
    // The kind's scripts head the file, before every other script.
    bool scriptsFirst = false;

    void (*scripts)(ListedLevel& level) = nullptr;
    void (*textures)(ListedLevel& level) = nullptr;
    void (*camera)(ListedLevel& level) = nullptr;
    void (*afterLights)(ListedLevel& level) = nullptr;
    void (*beforeGround)(ListedLevel& level) = nullptr;
    void (*beforeCubes)(ListedLevel& level) = nullptr;
    void (*cube)(ListedLevel& level, size_t index, GameObject& cube) = nullptr;
    void (*afterCubes)(ListedLevel& level) = nullptr;
    void (*lighting)(ListedLevel& level, LightmapSettings& lightmaps, RenderSettings& lighting) = nullptr;

    // The game-wide parts. The kind's shaders in the shared assets (for every game, whether a
    // scene holds the kind or not).
    void (*sharedAssets)(const BuilderOptions& options, SharedAssets& shared) = nullptr;
    // The engine assembly the scripting manager loads when a listed scene holds the kind, and
    // others it needs (null: none).
    const char* assembly = nullptr;
    const char* otherAssemblies[2] = {nullptr, nullptr};
    // Settings of a global manager (its slot) the kind's scenes ask for, before it is written.
    void (*manager)(int32_t slot, Object& manager, const SceneConstants& constants) = nullptr;
    // What the driver does while it plays a scene that holds the kind.
    void (*driving)(const ListedScene& listed, ListedSceneDriving& driving) = nullptr;
    // Listed scenes the kind adds after the scene file's, from the builder's options.
    void (*addScenes)(const BuilderOptions& options, SceneConstants& constants) = nullptr;
    // The name of the streamed-scene bundle ("<scene>.bundle" in the data folder) the scene is
    // written into instead of a level of its own, or null.
    const char* (*bundle)(const ListedScene& listed) = nullptr;
};

// Each kind's part of the build (Scenes/<Kind>/<Kind>Level.cpp), for the kinds the build lists.
#define MORIX_SAMPLE_SCENE_KIND_WRITING(Folder) extern const SceneKindWriting k##Folder##Writing;
#include "SampleSceneKindWritings.inc"
#undef MORIX_SAMPLE_SCENE_KIND_WRITING

// Whether the listed scene holds the kind.
bool HoldsKind(const ListedScene& listed, SampleSceneKind kind);
// The writing of each kind (indexed by SampleSceneKind), null for a kind the builder takes no
// part of.
const SceneKindWriting* KindWriting(SampleSceneKind kind);
} // namespace morix
