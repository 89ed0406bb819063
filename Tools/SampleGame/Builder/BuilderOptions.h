#pragma once
// The sample-game builder's command line (SampleGameBuilder.cpp says what each option writes).
//
// Threads: main thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morix
{
struct BuilderOptions
{
    std::filesystem::path dataFolder;
    std::filesystem::path templateFolder;
    std::filesystem::path player;
    std::string companyName;
    std::string productName;
    // OpenGL core, the device the game draws through, then Vulkan, which "-force-vulkan" picks
    // (-nographics runs it headless on the null device).
    std::vector<int32_t> graphicsAPIs = {17, 21};
    bool splash = true;
    // The resolution dialog before the window opens (off: the sample ships no dialog library).
    bool screenSelector = false;
    std::filesystem::path sceneFile = MORIX_SAMPLE_SCENE_FILE;
    bool streamedTextures = false;
    bool linearColorSpace = false;
    // Every graphics tier's share of the processors for the realtime-GI workers, in percent.
    int32_t realtimeGICPUUsage = 0;
    // The patch-scene description of the realtime-GI scene; empty for none.
    std::vector<std::filesystem::path> realtimeGIScenes;
    // The realtime-GI scene in a streamed-scene bundle instead of the build settings' list.
    bool realtimeGIBundle = false;
    bool realtimeGILightChanges = false;
    bool realtimeGISurfaceChanges = false;
    // The GI debug view's shaders shipped and driven by a script of the realtime-GI scene.
    bool realtimeGIDebugView = false;
    // Prints the SMOL-V statistics of the Vulkan programs packed.
    bool smolStats = false;
    // The 2D physics settings' gravity (0, -20) and a game object "Body2D" with a Rigidbody2D at
    // (0, 10, 0) in the first scene.
    bool physics2DBody = false;
    // The 3D physics scene in the first scene (ground, trigger zone, falling box with its watcher).
    bool physicsBodies = false;
    // The audio manager's "m_DisableAudio": the player makes no sound system.
    bool disableAudio = false;
    // The physics scene's ground as a mesh collider.
    bool physicsMeshGround = false;
    // The physics scene's hinge, spring and character joints.
    bool physicsJoints = false;
    // The physics scene's car on four wheel colliders.
    bool vehicles = false;
    // The 2D contact scene in the first scene (ground, trigger zone, falling box with its watcher).
    bool physics2DContacts = false;
    // The game object "Animated" with an Animator and a child in the first scene.
    bool animator = false;
    // The game object "ManagersProbe" with the global managers' probe in the first scene.
    bool managersProbe = false;
    // The global managers (by class name) "globalgamemanagers" leaves out.
    std::vector<std::string> withoutManagers;
    // Prefabs listed in the network manager's asset map, by name, in the order given: each a
    // root game object with a Transform and a NetworkView in the managers' assets, under the
    // GUID NetworkPrefabGUID gives its position in this list.
    std::vector<std::string> networkPrefabs;
    // The sound's mixer group without its echo, or with its fader at 0 dB (the sound check
    // must then fail).
    bool noEcho = false;
    bool unitFader = false;
    enum class ShaderBlobDamage
    {
        kNone,
        kLz4Block,
        kLength,
    } shaderBlobDamage = ShaderBlobDamage::kNone;
};

// The options of the command line; fails the build (with the usage) on one it does not know.
BuilderOptions ParseOptions(int argc, char** argv);
// The game's name: the data folder's without "_Data", or the folder above a folder named "Data".
std::string GameNameOf(const std::filesystem::path& dataFolder);
} // namespace morix
