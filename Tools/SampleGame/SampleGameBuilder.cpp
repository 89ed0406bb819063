// The sample-game builder: writes the sample game's data with the engine's own writers, beside
// a hard link of the player named after the game.
//
//   SampleGameBuilder <data folder> [--player <player executable>] [--template <data folder>]
//       [--company <name>] [--product <name>]
//       [--graphics-apis 17,21] [--no-splash] [--screen-selector] [--scene <scene json>]
//       [--streamed-textures] [--linear-color-space] [--damaged-shader-blob lz4|length]
//       [--realtime-gi-cpu-usage <percent>] [--realtime-gi-scene <patch scene>] [--physics2d-body] [--physics-bodies]
//       [--disable-audio] [--realtime-gi-bundle] [--physics-mesh-ground] [--physics2d-contacts]
//       [--realtime-gi-debug-view]
//
// The data folder (".../SampleGame_Data") receives "globalgamemanagers" and its assets (with
// every script the scenes name, one a class, as a game's build stores them), the built-in resources (Builder/GameManagers.h), "sharedassets0.assets" (Builder/SharedAssets.h),
// "level0" (scene 0 of the scene file's top level, Builder/FirstLevel.h: the "Driver" game object
// with the driver script and its child "Companion", their fields set through
// SampleGameConfiguration; the "Main Camera", the "Cube" turned by the spinner script and lit by
// the "Directional Light", which casts its hard shadow onto the "Ground"; the sky; the stored
// meshes; the game's sound) and each scene the scene file lists ("scenes") as "level1",
// "level2", ... in the list's order, listed in the build settings after "level0" as
// "Assets/Scenes/<name>.morix", with "sharedassets1.assets", ... beside it (Builder/ListedLevel.h:
// its camera, lights, ground and cubes, and what each kind of content it holds writes, in the
// order of the kinds' table, SceneKinds.inc; each kind's folder says what it writes); the
// driver in "level0" gets the scenes' names, frames, quality levels and tiers.
// The runtime, "Managed", "Plugins" and "boot.config" come from the build's layout of the data
// folder; --template names another such folder whose entries are copied into a new one (the
// tests' variants, a game of one's own), links followed, so the game stands on its own when the
// build is cleaned or the folder moves. The player settings' company and product name, which
// name the game's log, lock and preferences folder, are --company and --product, both the
// game's name (the data folder's without "_Data") unless given. The builder boots the scripting runtime from the template (or the data
// folder itself) to make the scripts and their fields. How many frames the game runs and how it
// quits are the game's own command-line options (Tools/SampleGame/Scripts/SampleDriver.cs).
// With --streamed-textures the texels of level0's two textures are kept in "level0.resS" beside
// it, as a build streams them, and the player uploads them through its streamed upload.
// With --linear-color-space the player settings choose the linear colour space and the two
// textures hold sRGB colours (sampled decoded), as a game made for linear lighting has them.
// --damaged-shader-blob damages the program blob of "Sample/LitTextured", the cube's and the
// ground's shader, on every platform: "lz4" overwrites each compressed block with bytes that
// are no LZ4 block, "length" gives each a decompressed length of 0x7FFFFFFF.
// --realtime-gi-scene, --realtime-gi-bundle, --realtime-gi-light-changes,
// --realtime-gi-surface-changes and --realtime-gi-debug-view add the realtime-GI scene after the
// listed ones (Tools/SampleGame/Scenes/RealtimeGI/README.md).
// With --physics2d-body the 2D physics settings' gravity is (0, -20) and the first scene holds
// "Body2D", a game object with a Rigidbody2D at (0, 10, 0), which falls as the game runs.
// With --physics-bodies the first scene holds the 3D physics scene: "PhysicsGround", a static
// 20 x 1 x 20 box collider whose top is at height 0; "PhysicsZone", a trigger box 4 x 1 x 4
// around (0, 2.5, 0); and "PhysicsBox", a unit box collider with an interpolating Rigidbody at
// (0, 5, 0) and the SamplePhysicsWatcher script, which falls through the zone onto the ground;
// and "PhysicsProbe" with the SamplePhysicsProbe script, which logs what the scripting surface
// answers about that scene and objects of its own making; the scripting manager then loads the
// physics module's assembly too. With --physics-mesh-ground
// as well, the ground collides through a MeshCollider over "PhysicsGroundMesh", the top face of
// the unit box (two triangles facing up), instead of its box collider. With --physics-joints as
// well, it also holds three jointed bodies without colliders or gravity unless said: "PhysicsHinge"
// at (6, 5, 0), hinged to the world about Z with its spring (20, 8) towards 30 degrees;
// "PhysicsBob" at (-6, 3.9, 0) with gravity, on a spring joint (maximum 1, spring 100, damper 5)
// from the world point (-6, 5, 0); and "PhysicsLimb" at (11, 5, 0) with gravity, on a character
// joint at (10, 5, 0) whose second swing limit is 40 degrees. With --vehicles as well, it also
// holds "PhysicsCar" at (-5, 0.8, 5): a 1500 kg Rigidbody with a 2 x 0.5 x 4 box collider and four
// children "PhysicsWheel" at (+-0.8, -0.3, +-1.25), each a WheelCollider of radius 0.35 (the other
// settings the defaults), resting on the ground with no jounce.
// With --disable-audio the audio manager's "m_DisableAudio" is set: the player makes no sound
// system.
// With --physics2d-contacts the first scene holds the 2D contact scene: "Ground2D", a static
// 20 x 1 box collider whose top is at height 0; "Zone2D", a 4 x 1 trigger box around (0, 2.5);
// and "Box2D", a unit box collider with a dynamic Rigidbody2D at (0, 5) and the
// SamplePhysics2DWatcher script, which falls through the zone onto the ground; the scripting
// manager then loads the 2D physics module's assembly too.
// With --managers-probe the first scene holds "ManagersProbe" with the SampleManagersProbe
// script, which logs what the global managers' scripting members answer and how far a 3D and a
// 2D body of its own fall, then quits; the scripting manager then loads the physics and 2D
// physics modules' assemblies too. --without-manager <class> (any number of times) leaves that
// global manager out of "globalgamemanagers", as a game whose data lacks it.
// With --animator the first scene holds "Animated", a game object with an Animator (no avatar:
// it builds the generic skeleton of its hierarchy and its graph when the scene loads) and the
// child "AnimatedArm" below it, and the animation assets the Animator plays: the clips
// "ArmRaise" and "ArmSwing" (each moving the arm's local position), "ArmController" with
// "ArmRaise" in its state "Raise", "ArmOverride" over it playing "ArmSwing" in its place (the
// Animator's controller) and the avatar mask "ArmMask".
// The scene file's "sound" makes the first scene's sound (AddSound); --no-echo leaves the echo
// out of its mixer group and --unit-fader sets that group's fader to 0 dB, variants the sound
// check (Tools/SampleGame/check_audio.py) must fail.

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Player/PlayerLayer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/Builder/BuilderOptions.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/Builder/BuiltinSkin.h"
#include "Tools/SampleGame/Builder/FirstLevel.h"
#include "Tools/SampleGame/Builder/GameManagers.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Builder/SharedAssets.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"

namespace morix
{
const SceneKindWriting* KindWriting(SampleSceneKind kind)
{
    static const std::array<const SceneKindWriting*, kSampleSceneKindCount> writings = [] {
        std::array<const SceneKindWriting*, kSampleSceneKindCount> made{};
#define MORIX_SAMPLE_SCENE_KIND_WRITING(Folder) made[static_cast<size_t>(SampleSceneKind::k##Folder)] = &k##Folder##Writing;
#include "SampleSceneKindWritings.inc"
#undef MORIX_SAMPLE_SCENE_KIND_WRITING
        return made;
    }();
    const size_t index = static_cast<size_t>(kind);
    return index < writings.size() ? writings[index] : nullptr;
}

bool HoldsKind(const ListedScene& listed, SampleSceneKind kind)
{
    const SceneKindWriting* writing = KindWriting(kind);
    if (writing != nullptr && writing->holds != nullptr)
        return writing->holds(listed);
    return listed.Has(kind);
}
} // namespace morix

int main(int argc, char** argv)
{
    using namespace morix;
    const BuilderOptions options = ParseOptions(argc, argv);
    CopyTemplate(options);
    // Every GLSL program also gets its Vulkan form, compiled once per text into the build's cache.
    EnableSPIRVFamily(MORIX_SPIRV_CACHE_FOLDER, options.smolStats);

    char program[] = "SampleGameBuilder";
    char* arguments[] = {program, nullptr};
    SetupCommandLine(1, arguments);
    InitializePlayerLayer(1, arguments);
    const std::string runtimeFolder = options.templateFolder.string();
    SetApplicationPath(String(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    LocalFileSystem::SetDataFolder(runtimeFolder.c_str());
    SetCurrentDirectory(String(runtimeFolder.c_str()));
    GetBootConfigData().InitFromFileFormatted(nullptr, 0, "%s/%s", runtimeFolder.c_str(), "boot.config");
    if (!StartScriptingRuntime(1, arguments))
        Fail("the scripting runtime did not start from " + runtimeFolder);
    CreateObjectStore();

    SceneConstants constants;
    std::string sceneError;
    if (!ReadSceneConstants(options.sceneFile.string(), constants, sceneError))
        Fail(sceneError);
    // Sliced sprites make their meshes on a job as they are set up.
    InitializeJobSystem();
    StartSkinServices();
    MonoManager* manager = LoadScriptingManager(options, constants);
    TextAsset* notes = Make<TextAsset>();
    notes->SetName("Notes");
    notes->SetScript(String(kNotes));
    for (const SampleSceneKindRow& row : kSampleSceneKinds)
        if (const SceneKindWriting* writing = KindWriting(row.kind); writing != nullptr && writing->addScenes != nullptr)
            writing->addScenes(options, constants);
    SampleMeshes meshes = MakeSampleMeshes(constants);
    SharedAssets shared;
    shared.AddGameShaders(options);
    for (const SampleSceneKindRow& row : kSampleSceneKinds)
        if (const SceneKindWriting* writing = KindWriting(row.kind); writing != nullptr && writing->sharedAssets != nullptr)
            writing->sharedAssets(options, shared);
    AssetFileWriter sharedAssets;
    shared.Write(options, sharedAssets, *notes, meshes);
    FirstScene scene;
    WriteFirstLevel(options, sharedAssets, *notes, *manager, meshes, constants, scene);
    for (size_t i = 0; i < constants.scenes.size(); ++i)
    {
        ListedLevel level(options, constants, constants.scenes[i], *manager, sharedAssets, meshes, *scene.litShader,
                          kFirstListedSceneIndex + int32_t(i));
        level.Write();
    }
    NoteBuiltinSkinScript();
    WriteGlobalManagers(options, *manager, constants, shared);
    WriteBuiltinResources(options);
    LinkPlayer(options);
    std::printf("SampleGameBuilder: wrote %s\n", options.dataFolder.string().c_str());
    PrintSPIRVFamilyStats();

    DeleteFirstScene(scene);
    Object::Delete(notes);
    Object::Delete(meshes.quad);
    Object::Delete(meshes.cube);
    Object::Delete(meshes.litCube);
    Object::Delete(meshes.ground);
    StopSkinServices();
    ShutdownJobSystem();
    SetGameManagerByIndex(kManagerSlotMonoManager, nullptr);
    Object::Delete(manager);
    DestroyObjectStore();
    CleanupPlayerLayer();
    return 0;
}
