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
// The data folder (".../SampleGame_Data") receives "globalgamemanagers" (every global manager
// this build has: the player settings with the company and product names, the build settings
// with the scene list and graphics APIs, the scripting manager with the engine's assemblies,
// the input module's among them, and the game's ...; the quality levels with one hard shadow
// map out to the scene file's shadow distance, then one level per listed scene with shadow
// settings of its own, named after it; the graphics tiers without cascaded shadow maps but
// those a listed scene asks for, with light probe proxy volumes on when a listed scene has one;
// the screen-space shadow shader the graphics settings name),
// "globalgamemanagers.assets" (their preload list), "level0" (the scene: the "Driver" game object with the driver script and its child
// "Companion" with the companion script, their fields set through SampleGameConfiguration; the
// drawn scene of the scene's constants (Tools/SampleGame/SampleScene.json, read by the screenshot
// checker too): the "Main Camera", and the "Cube", a mesh renderer with the "Checker" material
// and texture turned by the spinner script, lit by the "Directional Light", which casts the
// cube's hard shadow onto the "Ground" square below it (the "Ground" material of one white
// texel); its render settings
// (flat ambient light of the scene file's ambient sky colour, no fog, and the "Sky" material of
// the gradient sky shader in the scene file's sky colours, which the camera clears to); and its
// lightmap settings, without lightmaps, at path ID kLevelLightmapSettingsPathID),
// "sharedassets0.assets" (a PreloadData at path ID 1 listing the TextAsset the driver reads,
// the shader "Legacy Shaders/Diffuse", which the shader name map in "globalgamemanagers"
// lists, the drawn scene's shaders "Sample/LitTextured", "Skybox/Gradient" and "Sample/CubeSky", the engine's
// "Hidden/Internal-ScreenSpaceShadows", the deferred paths' hidden shaders
// ("Hidden/Internal-PrePassLighting", "Hidden/Internal-DeferredShading",
// "Hidden/Internal-DeferredReflections", which the graphics settings name, and
// "Hidden/Internal-StencilWrite", which the name map lists), the eight blit shaders ("Hidden/BlitCopy" and its
// siblings) and the three cube filter shaders ("Hidden/CubeBlend", "Hidden/CubeCopy",
// "Hidden/CubeBlur"), which the shader name map lists (Tools/BuiltinShaders), and three meshes: a quad stored plainly
// with 16-bit indices and a cube stored quantised at level 2, which the scene's "Quad" and
// "QuantisedCube" game objects name through their mesh filters, the drawn cube and the ground) and "Resources/morix default resources" (the built-in resources of this build: the
// error and clear shaders, Tools/SampleGame/SampleGameShaders.h, the skinning compute shader and
// the three light-volume meshes, Tools/BuiltinShaders, and the unit cube "Cube.fbx" the deferred shading path draws
// reflection probes' boxes with). Each scene the scene file
// lists ("scenes") is "level1", "level2", ... in the list's order, listed in the build settings
// after "level0" as "Assets/Scenes/<name>.morix", with "sharedassets1.assets", ... beside it:
// its camera (carrying its image-effect scripts, in order), lights, ground, cubes (a cube whose material its script makes carries the
// material script, configured with the colour, beside a white stored material), script meshes (a
// game object with an empty mesh filter, a renderer of its own lit material and the mesh script,
// configured with the mesh's corners and faces, which builds the mesh when the scene loads; one
// textured by an atlas also carries the atlas script, configured with its inputs' size and
// colours, which packs the atlas and gives it to the renderer's material when the scene starts), its custom
// render texture (with its update material of the shared assets' zone shader), its movie texture
// (written from its stored form, SampleMovieAsset.h, with the audio clip its sound plays through;
// its cube carries an AudioSource and the movie script, which plays both), its reflection
// room (six walls on the room's layer, the realtime probes refreshed on awake that capture only
// that layer, and the mirror sphere of the shared assets' "Sample/ProbeMirror", whose DEFERRED pass writes a
// black, white-specular G-buffer so that a deferred camera shows it by its reflections alone) and instanced
// cubes (a game object with the instancing script, whose material has instancing on), a skinned ribbon (its mesh, its two bones
// with the bone script that turns them), its render settings' flat ambient light and its
// lightmap settings, naming the light probes it bakes when it lists them (a cube may blend them
// or sample them through a proxy volume on its game object); the
// driver in "level0" gets the scenes' names, frames, quality levels and tiers. The
// runtime, "Managed", "Plugins" and "boot.config" come from the build's layout of the data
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
// --realtime-gi-scene adds a last listed scene, "RealtimeGI" (kRealtimeGISceneName), written by
// the GI scene writer (Tools/GIDataWriter/GISceneWriter.h) from the patch-scene description: its
// patch renderers in lit materials of their albedo and emission, its light probes and lightmap
// settings with the scene mapping, non-directional, its GI data files in "Assets/Scenes/GI/RealtimeGI" under
// the data folder, and the description's lights as realtime Light components (intensity 1, the
// colour the description's linear colour taken to gamma space, so that the light bounces that
// linear colour into the solver). Given again (with another description, whose systems then differ), it adds
// "RealtimeGI2" after it, likewise.
// With --realtime-gi-bundle (and one --realtime-gi-scene) the realtime-GI scene is not listed in
// the build settings but written into "RealtimeGI.bundle" in the data folder
// (kRealtimeGIBundleFileName), a streamed-scene bundle as a build makes one: the main file
// "BuildPlayer-RealtimeGI.sharedAssets" holds the bundle object naming
// "Assets/Scenes/RealtimeGI.morix", the serialized file "BuildPlayer-RealtimeGI" the scene, and
// its GI data files lie beside them as raw files "Lightmaps/<2 digits>/<32 digits>.<kind>";
// the data folder has no GI folder of it. The driver loads it with -sample-bundle.
// With --realtime-gi-light-changes the realtime-GI scene (whose description then needs a point
// and a spot light) changes its lights at its 120th frame through the light-changes script: the
// ambient sky colour becomes 0.4 grey, the first point light (0.5, 1, 0.5) at intensity 1.5 and
// range 1.8; the spot keeps its angle.
// With --realtime-gi-surface-changes the realtime-GI scene's surfaces change through the
// GI-surface-changes script: at its 150th frame patch 0 (the closed box's floor) glows in
// (1, 0.5, 0) through DynamicGI.SetEmissive, at its 300th patch 2's material (its red wall)
// becomes (0.2, 0.2, 0.8) and the renderer asks for its GI materials again.
// With --realtime-gi-debug-view the game ships the GI debug view's three shaders ("Unlit/Color",
// "Hidden/GIDebug/TextureUV", "Hidden/GIDebug/UV1sAsPositions", which the shader name map lists),
// and the realtime-GI scene's camera stands at (0.5, 0.5, -1.2) looking along +z at the box,
// with the GI-debug-view script, which shows the irradiance view, plays the cycle and at the
// scene's 300th frame holds it at the fourth GI renderer (patch 3, the wall x = 1).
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
// A listed scene with 2D bodies ("bodies2d") gets them as game objects with Rigidbody2D,
// BoxCollider2D, a PhysicsMaterial2D each and the hinge (ZezuzOriro2D), the game's
// SamplePhysics2D script on its dynamic boxes and its stepper; the project's 2D settings take
// its gravity and iterations, and the scripting manager loads the 2D physics module's assembly.
// A listed scene with legacy animation ("legacyAnimation") gets its marker cube with a legacy
// Animation component playing the first of its two legacy clips automatically and the game's
// SampleAnimationProbe script, whose field the clips drive; the clips are written into the
// scene's own shared assets file (sharedassets<N>.assets, its preload data listing them), the
// scripting manager loads the animation module's assembly and the driver plays the scene under
// its capture frame rate.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Foundation/Hashing/CRC32.h"
#include "Runtime/Foundation/Math/ColorSpace.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Rotations.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Startup/BootConfig.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Bindings/Input/NativeInputSystemBindings.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Runtime/Player/PlayerLayer.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareLayer.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Settings/Skybox.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Bindings/AnimationBindingManager.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Clips/StreamedKeyList.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Evaluation/ValueArray.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Modules/Director/PlayableDirector.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/MeshCollider.h"
#include "Modules/Physics/Joints/CharacterJoint.h"
#include "Modules/Physics/Joints/HingeJoint.h"
#include "Modules/Physics/Joints/SpringJoint.h"
#include "Modules/Vehicles/WheelCollider.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Colliders/BoxCollider2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/SampleMovieAsset.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CompositingShader.h"
#include "Tools/BuiltinShaders/CubeFilterShaders.h"
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"
#include "Tools/BuiltinShaders/DeferredReflectionsShader.h"
#include "Tools/BuiltinShaders/DeferredShadingShaders.h"
#include "Tools/BuiltinShaders/GIDebugShaders.h"
#include "Tools/BuiltinShaders/LightVolumeMeshGeometry.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"
#include "Tools/BuiltinShaders/ScreenSpaceShadowsShader.h"
#include "Tools/BuiltinShaders/SkinningComputeShader.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/GIDataWriter/GISceneWriter.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
namespace
{
constexpr const char kGameAssembly[] = "Assembly-CSharp.dll";
constexpr int32_t kGameAssemblySlot = kEngineAssemblySlotCount;
constexpr const char kNotes[] = "The sample game's notes, read through its preload data.\n";
constexpr const char kScenePath[] = "Assets/Scenes/Sample.morix";
constexpr const char kSharedAssetsFileName[] = "sharedassets0.assets";
// The game's shader, after the preload data (1) and the notes (2).
constexpr int64_t kDiffuseShaderPathID = 3;
constexpr int64_t kQuadMeshPathID = 4;
constexpr int64_t kCubeMeshPathID = 5;
constexpr int64_t kLitShaderPathID = 6;
constexpr int64_t kLitCubeMeshPathID = 7;
constexpr int64_t kGroundMeshPathID = 8;
constexpr int64_t kSkyboxShaderPathID = 9;
// The engine's screen-space shadow collection shader, which the graphics settings name.
constexpr int64_t kScreenSpaceShadowsShaderPathID = 10;
// The engine's eight blit shaders, in blit-kind order, which the shader name map lists.
constexpr int64_t kFirstBlitShaderPathID = 11;
// The listed scenes' image-effect shader, after the blit shaders; the shader name map lists it.
constexpr int64_t kImageEffectShaderPathID = kFirstBlitShaderPathID + kBuiltinBlitShaderCount;
// The engine's three cube filter shaders (reflection probes' blend and convolution), in
// material-kind order, after the image-effect shader; the shader name map lists them.
constexpr int64_t kFirstCubeFilterShaderPathID = kImageEffectShaderPathID + 1;
// The "Cubemap" scene's cube sky shader, after them.
constexpr int64_t kCubeSkyShaderPathID = kFirstCubeFilterShaderPathID + kBuiltinCubeFilterShaderCount;
// The listed scenes' projector shader after the cube sky's, then the engine's GUI texture, GUI rounded-rectangle,
// lens-flare and halo shaders (the shader name map lists them all, the graphics settings the last two).
constexpr int64_t kProjectedColorShaderPathID = kCubeSkyShaderPathID + 1;
constexpr int64_t kFirstOverlayShaderPathID = kProjectedColorShaderPathID + 1;
// The update pass of the listed scenes' custom render textures, after the overlay shaders.
constexpr int64_t kCustomTextureZonesShaderPathID = kFirstOverlayShaderPathID + kOverlayShaderCount;
// The shader of the draws a listed scene's script issues itself, after it; the shader name map
// lists it.
constexpr int64_t kScriptDrawsShaderPathID = kCustomTextureZonesShaderPathID + 1;
// The mirror shader of the listed scenes' reflection probes, after the script draws' shader.
constexpr int64_t kProbeMirrorShaderPathID = kScriptDrawsShaderPathID + 1;
// The listed scenes' billboard shader, after the mirror shader.
constexpr int64_t kBillboardShaderPathID = kProbeMirrorShaderPathID + 1;
// The command-buffer scene's corner blit, found by name by its script.
constexpr int64_t kCommandBufferCornerShaderPathID = kBillboardShaderPathID + 1;
// The engine's colour-and-depth copy of scriptable pipelines, after it; the shader name map lists it.
constexpr int64_t kBlitCopyWithDepthShaderPathID = kCommandBufferCornerShaderPathID + 1;
// The texture mixer's compositing shader, after it; the shader name map lists it.
constexpr int64_t kCompositingShaderPathID = kBlitCopyWithDepthShaderPathID + 1;
// The deferred paths' hidden shaders, after it: the legacy deferred lighting shader and the deferred
// shading shader, which the graphics settings name, and the light volumes' stencil shader, which
// the shader name map lists.
constexpr int64_t kPrePassLightingShaderPathID = kCompositingShaderPathID + 1;
constexpr int64_t kDeferredShadingShaderPathID = kPrePassLightingShaderPathID + 1;
constexpr int64_t kStencilWriteShaderPathID = kDeferredShadingShaderPathID + 1;
// The deferred shading path's reflections shader, which the graphics settings name.
constexpr int64_t kDeferredReflectionsShaderPathID = kStencilWriteShaderPathID + 1;
// The indirect-draw scene's quads, found by name by its script, after it.
constexpr int64_t kIndirectRowShaderPathID = kDeferredReflectionsShaderPathID + 1;
// The playable scene's material effect, found by name by its script, after it.
constexpr int64_t kPlayableEffectShaderPathID = kIndirectRowShaderPathID + 1;
// The GI debug view's three shaders (--realtime-gi-debug-view), in kind order, well apart from
// the shaders every game ships.
constexpr int64_t kFirstGIDebugShaderPathID = 3000;
// The main-camera tag.
constexpr uint16_t kMainCameraTag = 5;
// The version of the data layout these files have, which the player checks against the oldest
// it reads (5.0.0a1); not the player's own version.
constexpr const char kDataLayoutVersion[] = "2017.1.0f3";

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

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "SampleGameBuilder: %s\n", message.c_str());
    std::fflush(nullptr);
    _exit(1);
}

// The game's name: the data folder's without "_Data", or the folder above a folder named "Data".
std::string GameNameOf(const std::filesystem::path& dataFolder)
{
    std::string name = dataFolder.filename().string();
    const std::string suffix = "_Data";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    if (name == "Data" && !dataFolder.parent_path().filename().empty())
        return dataFolder.parent_path().filename().string();
    return name;
}

BuilderOptions ParseOptions(int argc, char** argv)
{
    BuilderOptions options;
    if (argc < 2)
        Fail("usage: SampleGameBuilder <data folder> [--player <path>] [--template <data folder>] [--graphics-apis 17,21] "
             "[--company <name>] [--product <name>] [--no-splash] [--screen-selector] [--scene <scene json>] [--streamed-textures] [--linear-color-space] [--physics2d-body] [--physics-bodies] [--physics-joints] [--vehicles] [--disable-audio] [--physics2d-contacts] [--animator] [--managers-probe] [--without-manager <class>] [--no-echo] [--unit-fader] "
             "[--damaged-shader-blob lz4|length] [--smol-stats] [--realtime-gi-cpu-usage <percent>] [--realtime-gi-scene <patch scene>] "
             "[--realtime-gi-light-changes] [--realtime-gi-surface-changes] [--realtime-gi-debug-view]");
    options.dataFolder = std::filesystem::absolute(argv[1]);
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--player" && hasValue)
            options.player = std::filesystem::absolute(argv[++i]);
        else if (option == "--template" && hasValue)
            options.templateFolder = std::filesystem::absolute(argv[++i]);
        else if (option == "--company" && hasValue)
            options.companyName = argv[++i];
        else if (option == "--product" && hasValue)
            options.productName = argv[++i];
        else if (option == "--graphics-apis" && hasValue)
        {
            options.graphicsAPIs.clear();
            std::string list = argv[++i];
            for (size_t start = 0; start <= list.size();)
            {
                const size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start)
                    options.graphicsAPIs.push_back(std::atoi(list.substr(start, comma - start).c_str()));
                start = comma + 1;
            }
        }
        else if (option == "--no-splash")
            options.splash = false;
        else if (option == "--screen-selector")
            options.screenSelector = true;
        else if (option == "--scene" && hasValue)
            options.sceneFile = std::filesystem::absolute(argv[++i]);
        else if (option == "--streamed-textures")
            options.streamedTextures = true;
        else if (option == "--linear-color-space")
            options.linearColorSpace = true;
        else if (option == "--realtime-gi-cpu-usage" && hasValue)
            options.realtimeGICPUUsage = std::atoi(argv[++i]);
        else if (option == "--realtime-gi-scene" && hasValue)
        {
            if (options.realtimeGIScenes.size() == 2)
                Fail("--realtime-gi-scene is given at most twice");
            options.realtimeGIScenes.push_back(std::filesystem::absolute(argv[++i]));
        }
        else if (option == "--realtime-gi-bundle")
            options.realtimeGIBundle = true;
        else if (option == "--realtime-gi-light-changes")
            options.realtimeGILightChanges = true;
        else if (option == "--realtime-gi-surface-changes")
            options.realtimeGISurfaceChanges = true;
        else if (option == "--realtime-gi-debug-view")
            options.realtimeGIDebugView = true;
        else if (option == "--smol-stats")
            options.smolStats = true;
        else if (option == "--physics2d-body")
            options.physics2DBody = true;
        else if (option == "--physics-bodies")
            options.physicsBodies = true;
        else if (option == "--disable-audio")
            options.disableAudio = true;
        else if (option == "--physics-mesh-ground")
            options.physicsMeshGround = true;
        else if (option == "--physics-joints")
            options.physicsJoints = true;
        else if (option == "--vehicles")
            options.vehicles = true;
        else if (option == "--physics2d-contacts")
            options.physics2DContacts = true;
        else if (option == "--animator")
            options.animator = true;
        else if (option == "--managers-probe")
            options.managersProbe = true;
        else if (option == "--without-manager" && hasValue)
            options.withoutManagers.push_back(argv[++i]);
        else if (option == "--no-echo")
            options.noEcho = true;
        else if (option == "--unit-fader")
            options.unitFader = true;
        else if (option == "--damaged-shader-blob" && hasValue)
        {
            const std::string damage = argv[++i];
            if (damage == "lz4")
                options.shaderBlobDamage = BuilderOptions::ShaderBlobDamage::kLz4Block;
            else if (damage == "length")
                options.shaderBlobDamage = BuilderOptions::ShaderBlobDamage::kLength;
            else
                Fail("unknown shader blob damage " + damage);
        }
        else
            Fail("unknown option " + option);
    }
    if (options.realtimeGIBundle && options.realtimeGIScenes.size() != 1)
        Fail("--realtime-gi-bundle needs one --realtime-gi-scene");
    if (options.realtimeGIDebugView && options.realtimeGIScenes.empty())
        Fail("--realtime-gi-debug-view needs a --realtime-gi-scene");
    if (options.templateFolder.empty())
        options.templateFolder = options.dataFolder;
    const std::string gameName = GameNameOf(options.dataFolder);
    if (options.companyName.empty())
        options.companyName = gameName;
    if (options.productName.empty())
        options.productName = gameName;
    return options;
}

// Every entry of the template the builder does not write, copied into a new data folder with
// links followed (the build's own data folder links into the build). A link left in the new
// folder by an earlier build is replaced, never written through.
void CopyTemplate(const BuilderOptions& options)
{
    std::error_code error;
    std::filesystem::create_directories(options.dataFolder, error);
    if (std::filesystem::equivalent(options.templateFolder, options.dataFolder, error))
        return;
    for (const char* entry : {"boot.config", "Managed", "Mono", "MonoBleedingEdge", "Plugins"})
    {
        const std::filesystem::path source = options.templateFolder / entry;
        const std::filesystem::path copy = options.dataFolder / entry;
        if (!std::filesystem::exists(source))
            continue;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(copy)))
            std::filesystem::remove(copy, error);
        error.clear();
        std::filesystem::copy(source, copy, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              error);
        if (error)
            Fail("cannot copy " + source.string() + " to " + copy.string() + ": " + error.message());
    }
}

// Beyond the scene's consecutive path IDs.
constexpr int64_t kLevelLightmapSettingsPathID = 100;
// The drawn cube's texture and material in level0, where the tests of the stored scene find them.
constexpr int64_t kCheckerTexturePathID = 101;
constexpr int64_t kCheckerMaterialPathID = 102;
// The camera, the two renderers, the ground's texture and material and the light, where the
// tests of the stored scene find them: each above every path ID taken before it (the file
// numbers objects without one from the highest taken), in the order they are added.
constexpr int64_t kCameraPathID = 200;
constexpr int64_t kCubeRendererPathID = 300;
constexpr int64_t kGroundTexturePathID = 400;
constexpr int64_t kGroundMaterialPathID = 401;
constexpr int64_t kGroundRendererPathID = 500;
constexpr int64_t kLightPathID = 600;
constexpr int64_t kSkyMaterialPathID = 700;
constexpr int64_t kRenderSettingsPathID = 701;

// Where each script asset the builder writes lives: the scripting manager in
// "globalgamemanagers" lists every script, and its references must name their files.
struct ScriptHome
{
    InstanceID instanceID;
    std::string fileName;
    int64_t pathID;
};
std::vector<ScriptHome> s_ScriptHomes;

void NoteScriptHome(const MonoScript& script, const std::string& fileName, int64_t pathID)
{
    s_ScriptHomes.push_back({script.GetInstanceID(), fileName, pathID});
}

template<class T>
T* Make()
{
    Object* made = ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        Fail(std::string("cannot make a ") + T::GetStaticTypeRecord()->className);
    made->Reset();
    return static_cast<T*>(made);
}

std::string Path(const BuilderOptions& options, const char* file) { return (options.dataFolder / file).string(); }

// The scripting manager that loads the engine's assemblies and the game's, in its slot: the
// engine's first assembly, the core module, and the assemblies the player's modules look their
// managed classes up in (the input module's native input system, the director module's
// PlayableDirector, the audio module's settings events, with the physics scene the physics
// module's Collision and colliders, with the 2D contact scene the 2D module's Collision2D and
// colliders).
MonoManager* LoadScriptingManager(bool physics, bool physics2D, bool animation)
{
    MonoManager* manager = Make<MonoManager>();
    const char* const engineAssemblies[] = {"MorixEngine.dll",
                                            kCoreModuleAssemblyName,
                                            kInputModuleAssemblyName,
                                            "MorixEngine.DirectorModule.dll",
                                            "MorixEngine.AudioModule.dll",
                                            physics ? "MorixEngine.PhysicsModule.dll" : nullptr,
                                            physics2D ? "MorixEngine.Physics2DModule.dll" : nullptr,
                                            animation ? "MorixEngine.AnimationModule.dll" : nullptr};
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    names.resize(kGameAssemblySlot + 1);
    types.resize_initialized(names.size(), 0);
    for (size_t slot = 0; slot < std::size(engineAssemblies); ++slot)
        if (engineAssemblies[slot] != nullptr)
            names[slot] = engineAssemblies[slot];
    names[kGameAssemblySlot] = kGameAssembly;
    types[kGameAssemblySlot] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    SetGameManagerByIndex(kManagerSlotMonoManager, manager);
    return manager;
}

struct SampleScene
{
    MonoScript* driverScript = nullptr;
    // A root object of its own (the driver may outlive the scene) with the director that plays
    // the scene's playable asset (a script object of the game's) from the load.
    MonoScript* playableAssetScript = nullptr;
    MonoBehaviour* playableAsset = nullptr;
    GameObject* directorObject = nullptr;
    Transform* directorTransform = nullptr;
    PlayableDirector* director = nullptr;
    MonoScript* companionScript = nullptr;
    GameObject* driverObject = nullptr;
    Transform* driverTransform = nullptr;
    MonoBehaviour* driver = nullptr;
    GameObject* companionObject = nullptr;
    Transform* companionTransform = nullptr;
    MonoBehaviour* companion = nullptr;
    MonoScript* watcherScript = nullptr;
    GameObject* cameraObject = nullptr;
    Transform* cameraTransform = nullptr;
    Camera* camera = nullptr;
    MonoBehaviour* watcher = nullptr;
    GameObject* quadObject = nullptr;
    Transform* quadTransform = nullptr;
    MeshFilter* quadFilter = nullptr;
    GameObject* cubeObject = nullptr;
    Transform* cubeTransform = nullptr;
    MeshFilter* cubeFilter = nullptr;
    // With --physics2d-body: the falling 2D body.
    GameObject* body2DObject = nullptr;
    Transform* body2DTransform = nullptr;
    Rigidbody2D* body2D = nullptr;
    // With --physics-bodies: the ground, the trigger zone, the falling box and its watcher.
    GameObject* physicsObjects[3] = {nullptr, nullptr, nullptr};
    MonoScript* physicsWatcherScript = nullptr;
    MonoBehaviour* physicsWatcher = nullptr;
    // and the probe of the scripting surface, on a game object of its own.
    GameObject* physicsProbeObject = nullptr;
    MonoScript* physicsProbeScript = nullptr;
    // With --physics-joints as well: the hinged, sprung and limb bodies.
    GameObject* physicsJointObjects[3] = {nullptr, nullptr, nullptr};
    // With --vehicles as well: the car and its four wheels (children of the car).
    GameObject* carObject = nullptr;
    GameObject* wheelObjects[4] = {nullptr, nullptr, nullptr, nullptr};
    // With --physics2d-contacts: the 2D ground, trigger zone, falling box and its watcher.
    GameObject* contacts2DObjects[3] = {nullptr, nullptr, nullptr};
    MonoScript* contacts2DWatcherScript = nullptr;
    // The drawn cube.
    MonoScript* spinnerScript = nullptr;
    GameObject* litCubeObject = nullptr;
    Transform* litCubeTransform = nullptr;
    MeshFilter* litCubeFilter = nullptr;
    MeshRenderer* litCubeRenderer = nullptr;
    MonoBehaviour* spinner = nullptr;
    Shader* litShader = nullptr;
    Texture2D* checkerTexture = nullptr;
    Material* checkerMaterial = nullptr;
    RenderSettings* lighting = nullptr;
    // The sky the camera clears to (none without one in the scene file).
    Shader* skyShader = nullptr;
    Material* skyMaterial = nullptr;
    GameObject* lightObject = nullptr;
    Transform* lightTransform = nullptr;
    Light* light = nullptr;
    // The ground under the cube.
    GameObject* groundObject = nullptr;
    Transform* groundTransform = nullptr;
    MeshFilter* groundFilter = nullptr;
    MeshRenderer* groundRenderer = nullptr;
    Texture2D* groundTexture = nullptr;
    Material* groundMaterial = nullptr;
};

struct SampleMeshes
{
    Mesh* quad = nullptr;
    Mesh* cube = nullptr;
    Mesh* litCube = nullptr;
    Mesh* ground = nullptr;
};

// The vertices and triangles of a built mesh.
struct MeshParts
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;

    // A face of four vertices at (normal ± u ± v) × scale with the face's normal, its uv from
    // the corner. The corners run counter-clockwise in (u, v). The engine's space is
    // left-handed: when u x v points out of the face, u turning to v looks clockwise seen from
    // outside, so the triangles take the corners in order; otherwise backwards.
    void AddFace(const Vector3f& normal, const Vector3f& u, const Vector3f& v, float scale)
    {
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const uint16_t first = static_cast<uint16_t>(positions.size());
        for (const auto& corner : corners)
        {
            positions.push_back((normal + u * corner[0] + v * corner[1]) * scale);
            normals.push_back(normal);
            uvs.emplace_back((corner[0] + 1.0f) * 0.5f, (corner[1] + 1.0f) * 0.5f);
        }
        const bool outward = Dot(Cross(u, v), normal) > 0.0f;
        const uint16_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
        for (uint16_t index : order[outward ? 0 : 1])
            indices.push_back(static_cast<uint16_t>(first + index));
    }

    // The parts become the mesh's vertices, normals, first uv set and one triangle list;
    // failure names what could not be made.
    void SetOn(Mesh& mesh, const char* failure) const
    {
        const uint32_t count = static_cast<uint32_t>(positions.size());
        mesh.SetVertices(positions.data(), count);
        mesh.SetNormals(normals.data(), count);
        mesh.SetUVVector2(0, uvs.data(), count);
        if (!mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0))
            Fail(failure);
    }
};

// A unit quad facing the camera (-z), two triangles.
Mesh* MakeQuadMesh()
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Quad");
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUVVector2(0, uvs, 4);
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    if (!mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0))
        Fail("cannot make the quad mesh");
    return mesh;
}

// A unit cube, four vertices a face so that each face has its own normal.
Mesh* MakeCubeMesh()
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("QuantisedCube");
    MeshParts parts;
    auto& [positions, normals, uvs, indices] = parts;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float side : {-1.0f, 1.0f})
        {
            Vector3f normal(0, 0, 0);
            normal[axis] = side;
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const uint16_t first = static_cast<uint16_t>(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                Vector3f position = normal * 0.5f;
                position[u] = corner[0] * 0.5f;
                position[v] = corner[1] * 0.5f * side;
                positions.push_back(position);
                normals.push_back(normal);
                uvs.emplace_back(corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f);
            }
            for (uint16_t index : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(first + index));
        }
    }
    parts.SetOn(*mesh, "cannot make the cube mesh");
    mesh->SetMeshCompression(2);
    return mesh;
}

// The drawn cube of half-size 1, four vertices a face: each face's corners at normal ± u ± v,
// with uv = ((p . u) + 1) / 2, ((p . v) + 1) / 2. Front faces wind clockwise seen from outside.
Mesh* MakeLitCubeMesh(const SceneConstants& scene)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Cube");
    MeshParts parts;
    for (int face = 0; face < 6; ++face)
        parts.AddFace(scene.faceNormal[face], scene.faceU[face], scene.faceV[face], 1.0f);
    parts.SetOn(*mesh, "cannot make the drawn cube's mesh");
    return mesh;
}

// The built-in unit cube (-0.5 to 0.5 on each axis, faces wound outward, flat normals), which the
// deferred shading path draws reflection probes' boxes with.
Mesh* MakeUnitCubeMesh()
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Cube");
    MeshParts parts;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            Vector3f normal(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            normal[axis] = sign;
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = 1.0f;
            parts.AddFace(normal, u, v, 0.5f);
        }
    parts.SetOn(*mesh, "cannot make the built-in cube's mesh");
    return mesh;
}

// The mirror sphere: radius 1 about the origin, 48 slices by 24 stacks, normals along the radius;
// the slices and stacks put vertices at 1 on each axis, so its bounds are the true sphere's.
Mesh* MakeSphereMesh()
{
    constexpr int kSlices = 48;
    constexpr int kStacks = 24;
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Mirror Sphere");
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    for (int stack = 0; stack <= kStacks; ++stack)
    {
        const double polar = M_PI * stack / kStacks;
        for (int slice = 0; slice <= kSlices; ++slice)
        {
            const double azimuth = 2.0 * M_PI * slice / kSlices;
            positions.emplace_back(float(std::sin(polar) * std::cos(azimuth)), float(std::cos(polar)),
                                   float(std::sin(polar) * std::sin(azimuth)));
        }
    }
    for (int stack = 0; stack < kStacks; ++stack)
        for (int slice = 0; slice < kSlices; ++slice)
        {
            const uint16_t a = uint16_t(stack * (kSlices + 1) + slice), b = uint16_t(a + kSlices + 1);
            for (uint16_t index : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)})
                indices.push_back(index);
        }
    const uint32_t count = static_cast<uint32_t>(positions.size());
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(positions.data(), count);
    if (!mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0))
        Fail("cannot make the mirror sphere's mesh");
    mesh->RecalculateBounds();
    return mesh;
}

// The ground: a square of the scene's size in its object's xz plane, facing +y (clockwise seen
// from above, as the cube's top face), uv 0..1 along x and z.
Mesh* MakeGroundMesh(const SceneConstants& scene)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Ground");
    const float half = scene.groundSize * 0.5f;
    const Vector3f positions[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    const Vector3f normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUVVector2(0, uvs, 4);
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    if (!mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0))
        Fail("cannot make the ground mesh");
    return mesh;
}

// One white texel, the ground's texture: its colour is the material's alone.
Texture2D* MakeWhiteTexture()
{
    Texture2D* texture = Make<Texture2D>();
    texture->SetName("White");
    if (!texture->InitTexture(1, 1, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail("cannot make the ground's texture");
    uint8_t* texel = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
    TextureSettings& settings = texture->GetSettingsForWrite();
    settings.filterMode = 0;
    return texture;
}

// The checker: texel (x, y) has the first colour when x + y is even; point filtered, repeated,
// no mip maps.
Texture2D* MakeCheckerTexture(const SceneConstants& scene)
{
    Texture2D* texture = Make<Texture2D>();
    texture->SetName("Checker");
    const int32_t size = scene.textureSize;
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail("cannot make the checker texture");
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    const auto unorm = [](float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    for (int32_t y = 0; y < size; ++y)
    {
        for (int32_t x = 0; x < size; ++x)
        {
            const ColorRGBA& color = scene.textureColors[(x + y) % 2];
            uint8_t* texel = texels + 4 * (y * size + x);
            texel[0] = unorm(color.r);
            texel[1] = unorm(color.g);
            texel[2] = unorm(color.b);
            texel[3] = unorm(color.a);
        }
    }
    TextureSettings& settings = texture->GetSettingsForWrite();
    settings.filterMode = 0;
    settings.wrapU = 0;
    settings.wrapV = 0;
    settings.wrapW = 0;
    return texture;
}

// A material of the lit shader (stored in the shared assets): "_MainTex" the texture, "_Color"
// the colour ("Checker": the scene's material colour; "Ground": the ground's).
Material* MakeLitMaterial(const char* name, Shader& shader, Texture& texture, const ColorRGBA& color)
{
    Material* material = Make<Material>();
    material->SetName(name);
    material->SetShader(&shader);
    MorixPropertySheet& saved = material->GetSavedProperties();
    saved.Clear();
    saved.m_Colors[FastPropertyName("_Color").GetId()] = color;
    MorixTexEnv env;
    env.m_Texture = &texture;
    env.m_Scale = Vector2f(1.0f, 1.0f);
    env.m_Offset = Vector2f(0.0f, 0.0f);
    saved.m_TexEnvs[FastPropertyName("_MainTex").GetId()] = env;
    return material;
}

// The sky's material: the gradient shader (stored in the shared assets) with the scene file's
// three sky colours.
Material* MakeSkyMaterial(Shader& shader, const SceneConstants& scene)
{
    Material* material = Make<Material>();
    material->SetName("Sky");
    material->SetShader(&shader);
    MorixPropertySheet& saved = material->GetSavedProperties();
    saved.Clear();
    saved.m_Colors[FastPropertyName("_SkyTopColor").GetId()] = scene.skyTop;
    saved.m_Colors[FastPropertyName("_SkyHorizonColor").GetId()] = scene.skyHorizon;
    saved.m_Colors[FastPropertyName("_SkyBottomColor").GetId()] = scene.skyBottom;
    return material;
}

void MakeMeshNode(const char* name, const Mesh& mesh, const Vector3f& position, GameObject*& gameObject, Transform*& transform,
                  MeshFilter*& filter)
{
    gameObject = Make<GameObject>();
    gameObject->SetName(name);
    gameObject->SetIsActiveInternal(true);
    transform = Make<Transform>();
    gameObject->AppendComponentPair(transform);
    transform->SetLocalPosition(position);
    filter = Make<MeshFilter>();
    gameObject->AppendComponentPair(filter);
    filter->SetSharedMesh(mesh.GetInstanceID());
}

// A script behaviour of the object, its script set; the build fails when the script makes no
// instance ("the <what> has no instance").
MonoBehaviour* AddScriptBehaviour(GameObject& gameObject, MonoScript& script, const char* what)
{
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    gameObject.AppendComponentPair(behaviour);
    behaviour->SetScript(script.GetInstanceID());
    if (behaviour->GetInstance() == nullptr)
        Fail(std::string("the ") + what + " has no instance");
    return behaviour;
}

// A watcher script of the game's assembly written into the first scene; the options name it as
// the script of the behaviours that run it.
MonoScript* AddWatcherScript(MonoManager& manager, AssetFileWriter& writer, const char* className, const char* what,
                             AssetFileObjectOptions& options)
{
    MonoClass* watcherClass = manager.FindClassInAssembly(className, "", kGameAssembly);
    if (watcherClass == nullptr)
        Fail(std::string("the game's ") + what + " is missing from Assembly-CSharp.dll");
    MonoScript* script = CreateMonoScriptForClass(watcherClass);
    const int64_t scriptPathID = writer.AddObject(*script);
    if (scriptPathID == 0)
        Fail(std::string("cannot add the ") + what + " script");
    NoteScriptHome(*script, "level0", scriptPathID);
    options.scriptTypeIndex = writer.AddScriptReference(0, scriptPathID);
    return script;
}

// A looping clip of three dense curves on the local position of "AnimatedArm": two frames one
// second apart (from, then to), linear between them.
AnimationClip* MakeArmClip(const char* name, const Vector3f& from, const Vector3f& to)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(name);
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    if (curves == nullptr)
        Fail(std::string("cannot make the clip ") + name);
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    const float frames[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
    auto* samples = static_cast<float*>(blocks.Allocate(sizeof(frames), alignof(float)));
    std::copy(std::begin(frames), std::end(frames), samples);
    dense.m_SampleArray.Assign(samples, 6);
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    if (muscle == nullptr)
        Fail(std::string("cannot make the muscle clip of ") + name);
    // No muscle channel: the curves are generic.
    for (int32_t& entry : muscle->m_IndexArray)
        entry = -1;
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    clip->SetMuscleClip(muscle, 4096);
    GenericBinding binding;
    CreateTransformBinding(String("AnimatedArm"), kTransformPropertyPosition, binding);
    clip->GetBindingConstant().genericBindings.push_back(binding);
    return clip;
}

// The stored form of an AnimatorController around a built constant, written with the
// controller's own transfers and read into the object the file gets.
struct StoredAnimatorController
{
    static const char* GetTypeString() { return "AnimatorController"; }

    String name;
    uint32_t controllerSize = 16384;
    ControllerConstant* constant = nullptr;
    LinearBlobAllocator* allocator = nullptr;
    AnimatorController::NameTable names{kMemTempAlloc};
    AnimationClipList clips{kMemTempAlloc};
    StateMachineBehaviourVectorDescription behaviourRanges;
    StateMachineBehaviourList behaviours{kMemTempAlloc};
    bool multiThreaded = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.SetUserData(allocator);
        TransferControllerConstantPair(transfer, controllerSize, constant, *allocator, SIZE_MAX);
        transfer.TransferWithTypeString(names, "m_TOS", "map");
        transfer.Transfer(clips, "m_AnimationClips");
        transfer.Align();
        transfer.Transfer(behaviourRanges, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(behaviours, "m_StateMachineBehaviours");
        transfer.Align();
        transfer.Transfer(multiThreaded, "m_MultiThreadedStateMachine");
        transfer.Align();
    }
};

// Writes a built controller constant with its name table and clip list in the controller's
// stored form and reads it back into a new AnimatorController (the object the file gets).
AnimatorController* ReadBackController(StoredAnimatorController& stored, LinearBlobAllocator& allocator)
{
    std::sort(stored.names.begin(), stored.names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter writeCache(bytes);
    BinaryWriteTransfer write(kTransferOptionNone, &allocator);
    write.GetCacheWriter().InitWrite(writeCache);
    stored.Transfer(write);
    write.GetCacheWriter().CompleteWriting();
    AnimatorController* controller = Make<AnimatorController>();
    MemoryStreamCacheReader readCache(bytes);
    BinaryReadTransfer read(kTransferOptionNone, kMemTempAlloc);
    read.GetCacheReader().InitRead(readCache, 0, bytes.size());
    controller->VirtualTransfer(read);
    read.GetCacheReader().EndReading();
    if (controller->GetControllerConstant(false) == nullptr || controller->GetClipList().size() != stored.clips.size())
        Fail(std::string("cannot read the controller ") + stored.name.c_str());
    controller->AwakeFromLoad(kAwakeModeDefault);
    return controller;
}

// "ArmController": one layer, one state machine, the state "Raise" playing the clip.
AnimatorController* MakeArmController(const AnimationClip& clip)
{
    LinearBlobAllocator allocator(kMemTempAlloc);
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstant settings;
    settings.m_NameID = ComputeCrc32("Raise", 5);
    settings.m_PathID = ComputeCrc32("Base Layer.Raise", 16);
    settings.m_Loop = true;
    StateConstant* state = CreateStateConstant(0, nullptr, 1, &tree, settings, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(1, &state, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(nullptr, 0, allocator);
    ValueArray* defaults = values != nullptr ? ValueArrayAlloc(*values, allocator) : nullptr;
    StoredAnimatorController stored;
    stored.name = "ArmController";
    stored.allocator = &allocator;
    stored.constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    if (stored.constant == nullptr)
        Fail("cannot build the arm controller's constant");
    stored.names.emplace_back().first = settings.m_NameID;
    stored.names.back().second = "Raise";
    stored.names.emplace_back().first = settings.m_PathID;
    stored.names.back().second = "Base Layer.Raise";
    stored.clips.emplace_back().m_InstanceID = clip.GetInstanceID();
    return ReadBackController(stored, allocator);
}

// The animation assets of the animated object: the clip "ArmRaise" (the arm from one unit to
// three units up) in "ArmController"'s state, "ArmOverride" over that controller playing
// "ArmSwing" (the arm from (0, 1, 0) to (2, 1, 4)) in its place, and "ArmMask" (the head and
// left arm off; the paths of the hierarchy, the arm's weighted 0.5). The Animator plays the
// override controller, so that its binding table is the one built over the effective clips.
void AddAnimatorAssets(AssetFileWriter& writer, Animator& animator, Transform& root)
{
    AnimationClip* raise = MakeArmClip("ArmRaise", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f));
    AnimationClip* swing = MakeArmClip("ArmSwing", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, 1.0f, 4.0f));
    AnimatorController* controller = MakeArmController(*raise);
    AnimatorOverrideController* overrideController = Make<AnimatorOverrideController>();
    overrideController->SetName("ArmOverride");
    overrideController->SetAnimatorController(controller->GetInstanceID());
    overrideController->SetClip(raise->GetInstanceID(), swing->GetInstanceID(), true);
    if (overrideController->GetClipList().size() != 1 || overrideController->GetClipList()[0].m_InstanceID != swing->GetInstanceID())
        Fail("the arm's override controller does not play its override");
    AvatarMask* mask = Make<AvatarMask>();
    mask->SetName("ArmMask");
    mask->SetHumanoidBodyPartActive(2, false);
    mask->SetHumanoidBodyPartActive(5, false);
    mask->AddTransformPath(root, true);
    if (mask->GetTransformCount() != 2)
        Fail("the arm's mask misses its paths");
    mask->SetTransformWeight(1, 0.5f);
    animator.SetRuntimeAnimatorController(overrideController);
    if (writer.AddObject(*raise) == 0 || writer.AddObject(*swing) == 0 || writer.AddObject(*controller) == 0 ||
        writer.AddObject(*overrideController) == 0 || writer.AddObject(*mask) == 0)
        Fail("cannot add the animation assets");
}

// "Animated" at (0, 0, 3) with its Animator and the child "AnimatedArm" one unit above it; the
// Animator plays the animation assets (AddAnimatorAssets).
void AddAnimatedObject(AssetFileWriter& writer)
{
    GameObject* animated = Make<GameObject>();
    animated->SetName("Animated");
    animated->SetIsActiveInternal(true);
    Transform* animatedTransform = Make<Transform>();
    animated->AppendComponentPair(animatedTransform);
    animatedTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, 3.0f));
    Animator* animator = Make<Animator>();
    animated->AppendComponentPair(animator);
    GameObject* arm = Make<GameObject>();
    arm->SetName("AnimatedArm");
    arm->SetIsActiveInternal(true);
    Transform* armTransform = Make<Transform>();
    arm->AppendComponentPair(armTransform);
    armTransform->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    armTransform->SetParentInternal(animatedTransform);
    animatedTransform->GetChildrenInternal().push_back(armTransform);
    AddAnimatorAssets(writer, *animator, *animatedTransform);
    if (writer.AddObject(*animated) == 0 || writer.AddObject(*animatedTransform) == 0 || writer.AddObject(*animator) == 0 ||
        writer.AddObject(*arm) == 0 || writer.AddObject(*armTransform) == 0)
        Fail("cannot add the animated object");
}

uint32_t NameHash(const std::string& name) { return ComputeCrc32(name.c_str(), name.size()); }

// A clip of the ribbon's Animator (ListedAnimatorClip): its streamed part keys both bones' local
// rotations (curves 0 to 3 "Bone 0", 4 to 7 "Bone 1"), each component a cubic Hermite segment
// between keys with the neighbouring slopes as tangents; its range is its keys' and it loops as
// the scene file says.
AnimationClip* MakeAnimatorClip(const ListedAnimatorClip& listed)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(listed.name.c_str());
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    StreamedKeyList* list = StreamedKeyList::Create(8, 64);
    if (curves == nullptr || list == nullptr)
        Fail("cannot make the clip " + listed.name);
    for (int b = 0; b < 2; ++b)
    {
        const std::vector<ListedBoneKey>& keys = listed.bones[b];
        const std::vector<Quaternionf> slopes = AnimatorBoneSlopes(keys);
        AnimationCurveTpl<Quaternionf> curve;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            KeyframeQuaternion key(keys[k].time, AnimatorBoneValue(keys[k]));
            key.inSlope = slopes[k];
            key.outSlope = slopes[k];
            curve.AddKey(key);
        }
        curve.SetPreInfinity(kCurveWrapClamp);
        curve.SetPostInfinity(kCurveWrapClamp);
        list->AddQuaternionCurve(4 * b, curve);
    }
    const bool built = list->Build(curves->m_StreamedClip, blocks);
    StreamedKeyList::Destroy(list);
    if (!built)
        Fail("cannot build the key stream of " + listed.name);
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    if (muscle == nullptr)
        Fail("cannot make the muscle clip of " + listed.name);
    muscle->m_StartTime = listed.bones[0].front().time;
    muscle->m_StopTime = listed.bones[0].back().time;
    muscle->m_LoopTime = listed.loop;
    clip->SetMuscleClip(muscle, 4096);
    for (int b = 0; b < 2; ++b)
    {
        GenericBinding binding;
        CreateTransformBinding(String(("Bone " + std::to_string(b)).c_str()), kTransformPropertyRotation, binding);
        clip->GetBindingConstant().genericBindings.push_back(binding);
    }
    return clip;
}

// The ribbon's controller (ListedAnimator): one layer whose state machine starts in the rest
// state (its one clip) and leaves it by one transition without conditions, at the exit time,
// of a fixed duration and the offset, to the sway state: a 1D blend tree on the float parameter
// whose two leaves play the sway clips at their thresholds. Its clip list is the scene file's
// clips in order.
AnimatorController* MakeRibbonController(const ListedAnimator& animated, const std::vector<AnimationClip*>& clips)
{
    LinearBlobAllocator allocator(kMemTempAlloc);
    const std::string restPath = animated.layerName + "." + animated.restState;
    const std::string swayPath = animated.layerName + "." + animated.swayState;
    const uint32_t parameterID = NameHash(animated.parameter);

    TransitionConstant leave;
    leave.m_DestinationState = 1;
    leave.m_FullPathID = NameHash(restPath + " -> " + swayPath);
    leave.m_ID = NameHash(animated.restState + " -> " + animated.swayState);
    leave.m_TransitionDuration = animated.transitionDuration;
    leave.m_TransitionOffset = animated.transitionOffset;
    leave.m_ExitTime = animated.exitTime;
    leave.m_HasExitTime = true;
    leave.m_HasFixedDuration = true;
    TransitionConstant* transition = CreateTransitionConstant(0, nullptr, leave, allocator);

    BlendTreeConstant* restTree = CreateSingleClipBlendTree(uint32_t(animated.restClip), allocator);
    StateConstant restSettings;
    restSettings.m_NameID = NameHash(animated.restState);
    restSettings.m_PathID = NameHash(restPath);
    restSettings.m_FullPathID = restSettings.m_PathID;
    restSettings.m_Loop = false;
    StateConstant* rest = CreateStateConstant(1, &transition, 1, &restTree, restSettings, allocator);

    const uint32_t children[2] = {1, 2};
    BlendTreeNodeConstant* nodes[3] = {
        CreateBlendTreeNode1D(parameterID, 2, children, animated.thresholds, allocator),
        CreateBlendTreeLeafNode(uint32_t(animated.swayClips[0]), false, 1.0f, 0.0f, allocator),
        CreateBlendTreeLeafNode(uint32_t(animated.swayClips[1]), false, 1.0f, 0.0f, allocator)};
    BlendTreeConstant* swayTree = CreateBlendTreeConstant(nodes, 3, allocator);
    StateConstant swaySettings;
    swaySettings.m_NameID = NameHash(animated.swayState);
    swaySettings.m_PathID = NameHash(swayPath);
    swaySettings.m_FullPathID = swaySettings.m_PathID;
    swaySettings.m_Loop = true;
    StateConstant* sway = CreateStateConstant(0, nullptr, 1, &swayTree, swaySettings, allocator);
    if (transition == nullptr || restTree == nullptr || rest == nullptr || swayTree == nullptr || sway == nullptr)
        Fail("cannot build the states of " + animated.controllerName);

    StateConstant* states[2] = {rest, sway};
    StateMachineConstant* machine = CreateStateMachineConstant(2, states, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    const uint32_t types[1] = {kFloatType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, allocator);
    if (machine == nullptr || layer == nullptr || values == nullptr)
        Fail("cannot build the state machine of " + animated.controllerName);
    values->m_ValueArray[0].m_ID = parameterID;
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    StoredAnimatorController stored;
    stored.name = animated.controllerName.c_str();
    stored.allocator = &allocator;
    stored.constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    if (defaults == nullptr || stored.constant == nullptr)
        Fail("cannot build the constant of " + animated.controllerName);
    for (const std::string& name : {animated.layerName, animated.restState, animated.swayState, restPath, swayPath, animated.parameter})
    {
        stored.names.emplace_back().first = NameHash(name);
        stored.names.back().second = name.c_str();
    }
    for (const AnimationClip* clip : clips)
        stored.clips.emplace_back().m_InstanceID = clip->GetInstanceID();
    return ReadBackController(stored, allocator);
}

// The physics scene of --physics-bodies, made and written into the first scene: the static
// ground, the trigger zone and the falling box with its rigid body and watcher script.
void AddPhysicsScene(SampleScene& scene, MonoManager& manager, AssetFileWriter& writer, bool meshGround)
{
    Mesh* groundMesh = nullptr;
    if (meshGround)
    {
        groundMesh = Make<Mesh>();
        groundMesh->SetName("PhysicsGroundMesh");
        const Vector3f corners[] = {{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
        const uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
        groundMesh->SetVertices(corners, 4);
        if (!groundMesh->SetIndices(triangles, 6, 0, kMeshTopologyTriangles, true, 0) || writer.AddObject(*groundMesh) == 0)
            Fail("cannot add the physics ground mesh");
    }
    struct Node
    {
        const char* name;
        Vector3f position;
        Vector3f scale;
    };
    const Node nodes[3] = {{"PhysicsGround", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f)},
                           {"PhysicsZone", Vector3f(0.0f, 2.5f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f)},
                           {"PhysicsBox", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)}};
    AssetFileObjectOptions watcherOptions;
    scene.physicsWatcherScript = AddWatcherScript(manager, writer, "SamplePhysicsWatcher", "physics watcher", watcherOptions);
    for (int i = 0; i < 3; ++i)
    {
        GameObject* gameObject = Make<GameObject>();
        scene.physicsObjects[i] = gameObject;
        gameObject->SetName(nodes[i].name);
        gameObject->SetIsActiveInternal(true);
        Transform* transform = Make<Transform>();
        gameObject->AppendComponentPair(transform);
        transform->SetLocalPositionRotationScale(nodes[i].position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), nodes[i].scale);
        Collider* collider = nullptr;
        if (i == 0 && groundMesh != nullptr)
        {
            MeshCollider* meshCollider = Make<MeshCollider>();
            gameObject->AppendComponentPair(meshCollider);
            meshCollider->SetSharedMesh(groundMesh->GetInstanceID());
            collider = meshCollider;
        }
        else
        {
            collider = Make<BoxCollider>();
            gameObject->AppendComponentPair(collider);
            collider->SetIsTrigger(i == 1);
        }
        Rigidbody* body = nullptr;
        if (i == 2)
        {
            body = Make<Rigidbody>();
            gameObject->AppendComponentPair(body);
            body->SetInterpolation(kRigidbodyInterpolate);
            scene.physicsWatcher = AddScriptBehaviour(*gameObject, *scene.physicsWatcherScript, "physics watcher");
        }
        if (writer.AddObject(*gameObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*collider) == 0 ||
            (body != nullptr && writer.AddObject(*body) == 0) ||
            (scene.physicsWatcher != nullptr && i == 2 && writer.AddObject(*scene.physicsWatcher, watcherOptions) == 0))
            Fail(std::string("cannot add ") + nodes[i].name);
    }
    AssetFileObjectOptions probeOptions;
    scene.physicsProbeScript = AddWatcherScript(manager, writer, "SamplePhysicsProbe", "physics probe", probeOptions);
    GameObject* probe = Make<GameObject>();
    scene.physicsProbeObject = probe;
    probe->SetName("PhysicsProbe");
    probe->SetIsActiveInternal(true);
    Transform* probeTransform = Make<Transform>();
    probe->AppendComponentPair(probeTransform);
    MonoBehaviour* probeBehaviour = AddScriptBehaviour(*probe, *scene.physicsProbeScript, "physics probe");
    if (writer.AddObject(*probe) == 0 || writer.AddObject(*probeTransform) == 0 || writer.AddObject(*probeBehaviour, probeOptions) == 0)
        Fail("cannot add PhysicsProbe");
}

// The global managers' probe of --managers-probe, on a game object of its own in the first scene.
void AddManagersProbe(MonoManager& manager, AssetFileWriter& writer)
{
    AssetFileObjectOptions probeOptions;
    MonoScript* script = AddWatcherScript(manager, writer, "SampleManagersProbe", "managers probe", probeOptions);
    GameObject* probe = Make<GameObject>();
    probe->SetName("ManagersProbe");
    probe->SetIsActiveInternal(true);
    Transform* transform = Make<Transform>();
    probe->AppendComponentPair(transform);
    MonoBehaviour* behaviour = AddScriptBehaviour(*probe, *script, "managers probe");
    if (writer.AddObject(*probe) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*behaviour, probeOptions) == 0)
        Fail("cannot add ManagersProbe");
}

// The jointed bodies of --physics-joints, made and written into the first scene.
void AddPhysicsJoints(SampleScene& scene, AssetFileWriter& writer)
{
    const char* names[3] = {"PhysicsHinge", "PhysicsBob", "PhysicsLimb"};
    const Vector3f positions[3] = {Vector3f(6.0f, 5.0f, 0.0f), Vector3f(-6.0f, 3.9f, 0.0f), Vector3f(11.0f, 5.0f, 0.0f)};
    for (int i = 0; i < 3; ++i)
    {
        GameObject* gameObject = Make<GameObject>();
        scene.physicsJointObjects[i] = gameObject;
        gameObject->SetName(names[i]);
        Transform* transform = Make<Transform>();
        gameObject->AppendComponentPair(transform);
        transform->SetLocalPosition(positions[i]);
        Rigidbody* body = Make<Rigidbody>();
        gameObject->AppendComponentPair(body);
        body->SetUseGravity(i != 0);
        Joint* joint = nullptr;
        if (i == 0)
        {
            HingeJoint* hinge = Make<HingeJoint>();
            hinge->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
            hinge->SetSpring(JointSpring{20.0f, 8.0f, 30.0f});
            hinge->SetUseSpring(true);
            joint = hinge;
        }
        else if (i == 1)
        {
            SpringJoint* spring = Make<SpringJoint>();
            spring->SetAutoConfigureConnectedAnchor(false);
            spring->SetConnectedAnchor(Vector3f(-6.0f, 5.0f, 0.0f));
            spring->SetMaxDistance(1.0f);
            spring->SetSpring(100.0f);
            spring->SetDamper(5.0f);
            joint = spring;
        }
        else
        {
            CharacterJoint* limb = Make<CharacterJoint>();
            limb->SetAnchor(Vector3f(-1.0f, 0.0f, 0.0f));
            limb->SetSwing2Limit(SoftJointLimit{40.0f, 0.0f, 0.0f});
            joint = limb;
        }
        gameObject->AppendComponentPair(joint);
        gameObject->SetIsActiveInternal(true);
        if (writer.AddObject(*gameObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*body) == 0 ||
            writer.AddObject(*joint) == 0)
            Fail(std::string("cannot add ") + names[i]);
    }
}

// The car of --vehicles, made and written into the first scene.
void AddPhysicsCar(SampleScene& scene, AssetFileWriter& writer)
{
    GameObject* car = Make<GameObject>();
    scene.carObject = car;
    car->SetName("PhysicsCar");
    Transform* carTransform = Make<Transform>();
    car->AppendComponentPair(carTransform);
    carTransform->SetLocalPosition(Vector3f(-5.0f, 0.8f, 5.0f));
    Rigidbody* body = Make<Rigidbody>();
    car->AppendComponentPair(body);
    body->SetMass(1500.0f);
    BoxCollider* chassis = Make<BoxCollider>();
    car->AppendComponentPair(chassis);
    chassis->SetSize(Vector3f(2.0f, 0.5f, 4.0f));
    car->SetIsActiveInternal(true);
    if (writer.AddObject(*car) == 0 || writer.AddObject(*carTransform) == 0 || writer.AddObject(*body) == 0 ||
        writer.AddObject(*chassis) == 0)
        Fail("cannot add PhysicsCar");
    const Vector3f places[4] = {Vector3f(-0.8f, -0.3f, 1.25f), Vector3f(0.8f, -0.3f, 1.25f), Vector3f(-0.8f, -0.3f, -1.25f),
                                Vector3f(0.8f, -0.3f, -1.25f)};
    for (int i = 0; i < 4; ++i)
    {
        GameObject* wheelObject = Make<GameObject>();
        scene.wheelObjects[i] = wheelObject;
        wheelObject->SetName("PhysicsWheel");
        Transform* transform = Make<Transform>();
        wheelObject->AppendComponentPair(transform);
        transform->SetLocalPosition(places[i]);
        transform->SetParentInternal(carTransform);
        carTransform->GetChildrenInternal().push_back(transform);
        WheelCollider* wheel = Make<WheelCollider>();
        wheelObject->AppendComponentPair(wheel);
        wheel->SetRadius(0.35f);
        wheelObject->SetIsActiveInternal(true);
        if (writer.AddObject(*wheelObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*wheel) == 0)
            Fail("cannot add PhysicsWheel");
    }
}

// The 2D contact scene of --physics2d-contacts, made and written into the first scene: the
// static ground, the trigger zone and the falling box with its rigidbody and watcher script.
void AddContacts2DScene(SampleScene& scene, MonoManager& manager, AssetFileWriter& writer)
{
    struct Node
    {
        const char* name;
        Vector3f position;
        Vector2f size;
    };
    const Node nodes[3] = {{"Ground2D", Vector3f(0.0f, -0.5f, 0.0f), Vector2f(20.0f, 1.0f)},
                           {"Zone2D", Vector3f(0.0f, 2.5f, 0.0f), Vector2f(4.0f, 1.0f)},
                           {"Box2D", Vector3f(0.0f, 5.0f, 0.0f), Vector2f(1.0f, 1.0f)}};
    AssetFileObjectOptions watcherOptions;
    scene.contacts2DWatcherScript = AddWatcherScript(manager, writer, "SamplePhysics2DWatcher", "2D physics watcher", watcherOptions);
    for (int i = 0; i < 3; ++i)
    {
        GameObject* gameObject = Make<GameObject>();
        scene.contacts2DObjects[i] = gameObject;
        gameObject->SetName(nodes[i].name);
        gameObject->SetIsActiveInternal(true);
        Transform* transform = Make<Transform>();
        gameObject->AppendComponentPair(transform);
        transform->SetLocalPosition(nodes[i].position);
        BoxCollider2D* collider = Make<BoxCollider2D>();
        gameObject->AppendComponentPair(collider);
        collider->SetSize(nodes[i].size);
        collider->SetIsTrigger(i == 1);
        Rigidbody2D* body = nullptr;
        MonoBehaviour* watcher = nullptr;
        if (i == 2)
        {
            body = Make<Rigidbody2D>();
            gameObject->AppendComponentPair(body);
            watcher = AddScriptBehaviour(*gameObject, *scene.contacts2DWatcherScript, "2D physics watcher");
        }
        if (writer.AddObject(*gameObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*collider) == 0 ||
            (body != nullptr && writer.AddObject(*body) == 0) || (watcher != nullptr && writer.AddObject(*watcher, watcherOptions) == 0))
            Fail(std::string("cannot add ") + nodes[i].name);
    }
}

// A call of the game's SampleGameConfiguration method, to be given its arguments and run by
// RunConfiguration, which fails the build (naming the method) when it throws.
ManagedMethodCall ConfigurationCall(const char* method)
{
    ManagedMethodCall call;
    call.InitByPath(kGameAssembly, "", "SampleGameConfiguration", method);
    return call;
}

void RunConfiguration(ManagedMethodCall& call, const char* method)
{
    // A pack of too many arguments is refused without a call: the configuration would be lost.
    if (call.Arguments().HasOverflowed())
        Fail(std::string("SampleGameConfiguration.") + method + " is called with too many arguments");
    MonoException* exception = nullptr;
    call.InvokeNoResult(&exception);
    if (exception != nullptr)
        Fail(std::string("SampleGameConfiguration.") + method + " threw");
}

void MakeNode(const char* name, MonoScript& script, GameObject*& gameObject, Transform*& transform, MonoBehaviour*& behaviour)
{
    gameObject = Make<GameObject>();
    gameObject->SetName(name);
    gameObject->SetIsActiveInternal(true);
    transform = Make<Transform>();
    gameObject->AppendComponentPair(transform);
    behaviour = Make<MonoBehaviour>();
    gameObject->AppendComponentPair(behaviour);
    behaviour->SetScript(script.GetInstanceID());
    if (behaviour->GetInstance() == nullptr)
        Fail(std::string("the script of ") + name + " has no instance");
}

void DamageShaderBlob(BuilderOptions::ShaderBlobDamage damage, PackedShaderBlobs& blobs)
{
    for (size_t i = 0; i < blobs.platforms.size(); ++i)
    {
        if (damage == BuilderOptions::ShaderBlobDamage::kLength)
            blobs.decompressedLengths[i] = 0x7FFFFFFF;
        else if (damage == BuilderOptions::ShaderBlobDamage::kLz4Block)
        {
            // A token asking for a match at offset 0xFFFF before any literal: no decoder accepts it.
            for (uint32_t at = blobs.offsets[i]; at < blobs.offsets[i] + blobs.compressedLengths[i]; ++at)
                blobs.compressedBlob[at] = (at - blobs.offsets[i]) % 3 == 0 ? 0x0F : 0xFF;
        }
    }
}

// A game object the builder made, with its components.
void DeleteGameObject(GameObject* gameObject)
{
    while (gameObject->GetComponentCount() > 0)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
        gameObject->GetComponentContainerInternal().pop_back();
        component->SetGameObjectInternal(nullptr);
        Object::Delete(component);
    }
    Object::Delete(gameObject);
}

void WriteSharedAssets(const BuilderOptions& options, AssetFileWriter& writer, TextAsset& notes, const SampleMeshes& meshes)
{
    PreloadData* preload = Make<PreloadData>();
    const InstanceID listed[] = {notes.GetInstanceID()};
    preload->SetAssets(listed, 1);
    AssetFileObjectOptions first;
    first.pathID = 1;
    if (writer.AddObject(*preload, first) != 1 || writer.AddObject(notes) == 0)
        Fail("cannot add the shared assets");
    ShaderAssetWriter shaders(writer);
    ShaderAssetDesc diffuse = MakeDiffuseShaderAsset();
    if (shaders.Add(diffuse, kDiffuseShaderPathID) != kDiffuseShaderPathID)
        Fail("cannot add the game's shader");
    ShaderAssetDesc lit = MakeLitTexturedShaderAsset();
    DamageShaderBlob(options.shaderBlobDamage, lit.blobs);
    if (shaders.Add(lit, kLitShaderPathID) != kLitShaderPathID)
        Fail("cannot add the drawn scene's shader");
    ShaderAssetDesc sky = MakeSkyboxShaderAsset();
    if (shaders.Add(sky, kSkyboxShaderPathID) != kSkyboxShaderPathID)
        Fail("cannot add the sky's shader");
    ShaderAssetDesc screenSpaceShadows = MakeScreenSpaceShadowsShaderAsset();
    if (shaders.Add(screenSpaceShadows, kScreenSpaceShadowsShaderPathID) != kScreenSpaceShadowsShaderPathID)
        Fail("cannot add the screen-space shadows' shader");
    for (int kind = 0; kind < kBuiltinBlitShaderCount; ++kind)
    {
        ShaderAssetDesc blit = MakeBuiltinBlitShaderAsset(static_cast<BlitMaterialKind>(kind));
        if (shaders.Add(blit, kFirstBlitShaderPathID + kind) != kFirstBlitShaderPathID + kind)
            Fail("cannot add the blit shaders");
    }
    ShaderAssetDesc imageEffect = MakeImageEffectShaderAsset();
    if (shaders.Add(imageEffect, kImageEffectShaderPathID) != kImageEffectShaderPathID)
        Fail("cannot add the image-effect shader");
    for (int kind = 0; kind < kBuiltinCubeFilterShaderCount; ++kind)
    {
        ShaderAssetDesc filter = MakeBuiltinCubeFilterShaderAsset(static_cast<CubeFilterMaterialKind>(kind));
        if (shaders.Add(filter, kFirstCubeFilterShaderPathID + kind) != kFirstCubeFilterShaderPathID + kind)
            Fail("cannot add the cube filter shaders");
    }
    ShaderAssetDesc cubeSky = MakeCubeSkyShaderAsset();
    if (shaders.Add(cubeSky, kCubeSkyShaderPathID) != kCubeSkyShaderPathID)
        Fail("cannot add the cube sky shader");
    ShaderAssetDesc projected = MakeProjectedColorShaderAsset();
    if (shaders.Add(projected, kProjectedColorShaderPathID) != kProjectedColorShaderPathID)
        Fail("cannot add the projector shader");
    for (int kind = 0; kind < kOverlayShaderCount; ++kind)
    {
        ShaderAssetDesc overlay = MakeOverlayShaderAsset(static_cast<OverlayShaderKind>(kind));
        if (shaders.Add(overlay, kFirstOverlayShaderPathID + kind) != kFirstOverlayShaderPathID + kind)
            Fail("cannot add the GUI and flare shaders");
    }
    ShaderAssetDesc zones = MakeCustomTextureZonesShaderAsset();
    if (shaders.Add(zones, kCustomTextureZonesShaderPathID) != kCustomTextureZonesShaderPathID)
        Fail("cannot add the custom textures' zone shader");
    ShaderAssetDesc scriptDraws = MakeScriptDrawsShaderAsset();
    if (shaders.Add(scriptDraws, kScriptDrawsShaderPathID) != kScriptDrawsShaderPathID)
        Fail("cannot add the script draws' shader");
    ShaderAssetDesc mirror = MakeProbeMirrorShaderAsset();
    if (shaders.Add(mirror, kProbeMirrorShaderPathID) != kProbeMirrorShaderPathID)
        Fail("cannot add the reflection probes' mirror shader");
    ShaderAssetDesc billboardShader = MakeBillboardShaderAsset();
    if (shaders.Add(billboardShader, kBillboardShaderPathID) != kBillboardShaderPathID)
        Fail("cannot add the billboard shader");
    ShaderAssetDesc corner = MakeCommandBufferCornerShaderAsset();
    if (shaders.Add(corner, kCommandBufferCornerShaderPathID) != kCommandBufferCornerShaderPathID)
        Fail("cannot add the command-buffer corner shader");
    ShaderAssetDesc copyWithDepth = MakeBlitCopyWithDepthShaderAsset();
    if (shaders.Add(copyWithDepth, kBlitCopyWithDepthShaderPathID) != kBlitCopyWithDepthShaderPathID)
        Fail("cannot add the colour-and-depth copy shader");
    ShaderAssetDesc compositing = MakeCompositingShaderAsset();
    if (shaders.Add(compositing, kCompositingShaderPathID) != kCompositingShaderPathID)
        Fail("cannot add the compositing shader");
    ShaderAssetDesc prePassLighting = MakePrePassLightingShaderAsset();
    ShaderAssetDesc deferredShading = MakeDeferredShadingShaderAsset();
    ShaderAssetDesc stencilWrite = MakeStencilWriteShaderAsset();
    ShaderAssetDesc deferredReflections = MakeDeferredReflectionsShaderAsset();
    if (shaders.Add(prePassLighting, kPrePassLightingShaderPathID) != kPrePassLightingShaderPathID ||
        shaders.Add(deferredShading, kDeferredShadingShaderPathID) != kDeferredShadingShaderPathID ||
        shaders.Add(stencilWrite, kStencilWriteShaderPathID) != kStencilWriteShaderPathID ||
        shaders.Add(deferredReflections, kDeferredReflectionsShaderPathID) != kDeferredReflectionsShaderPathID)
        Fail("cannot add the deferred paths' shaders");
    ShaderAssetDesc indirectRow = MakeIndirectRowShaderAsset();
    if (shaders.Add(indirectRow, kIndirectRowShaderPathID) != kIndirectRowShaderPathID)
        Fail("cannot add the indirect draws' shader");
    ShaderAssetDesc playableEffect = MakePlayableEffectShaderAsset();
    if (shaders.Add(playableEffect, kPlayableEffectShaderPathID) != kPlayableEffectShaderPathID)
        Fail("cannot add the playable effect's shader");
    for (int kind = 0; options.realtimeGIDebugView && kind < kGIDebugShaderCount; ++kind)
    {
        ShaderAssetDesc debugShader = MakeGIDebugShaderAsset(static_cast<GIDebugShaderKind>(kind));
        if (shaders.Add(debugShader, kFirstGIDebugShaderPathID + kind) != kFirstGIDebugShaderPathID + kind)
            Fail("cannot add the GI debug view's shaders");
    }
    AssetFileObjectOptions litCube;
    litCube.pathID = kLitCubeMeshPathID;
    if (writer.AddObject(*meshes.litCube, litCube) != kLitCubeMeshPathID)
        Fail("cannot add the drawn cube's mesh");
    AssetFileObjectOptions ground;
    ground.pathID = kGroundMeshPathID;
    if (writer.AddObject(*meshes.ground, ground) != kGroundMeshPathID)
        Fail("cannot add the ground's mesh");
    AssetFileObjectOptions quad;
    quad.pathID = kQuadMeshPathID;
    AssetFileObjectOptions cube;
    cube.pathID = kCubeMeshPathID;
    if (writer.AddObject(*meshes.quad, quad) != kQuadMeshPathID || writer.AddObject(*meshes.cube, cube) != kCubeMeshPathID)
        Fail("cannot add the game's meshes");
    if (!writer.WriteFile(Path(options, kSharedAssetsFileName).c_str()))
        Fail("cannot write sharedassets0.assets");
    Object::Delete(preload);
}

// The index of each listed scene's own quality level (after the project's levels), -1 for a
// scene that plays under scene 0's.
std::vector<int32_t> ListedQualityLevels(const SceneConstants& constants)
{
    QualitySettings* settings = Make<QualitySettings>();
    int32_t next = static_cast<int32_t>(settings->GetLevelsForWriting().size());
    Object::Delete(settings);
    std::vector<int32_t> levels;
    for (const ListedScene& listed : constants.scenes)
        levels.push_back(listed.hasQuality ? next++ : -1);
    return levels;
}

// The clip's WAV: 16-bit PCM, one tone per channel, raised-cosine edges, silence after the burst.
std::vector<uint8_t> MakeSoundWav(const SceneSound& sound)
{
    const uint32_t rate = static_cast<uint32_t>(sound.sampleRate);
    const uint32_t frames = static_cast<uint32_t>(std::lround(sound.length * rate));
    const uint32_t burst = static_cast<uint32_t>(std::lround(sound.burst * rate));
    const uint32_t dataBytes = frames * 2 * 2;
    std::vector<uint8_t> wav;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        wav.push_back(static_cast<uint8_t>(v));
        wav.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* four) { wav.insert(wav.end(), four, four + 4); };
    tag("RIFF");
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    tag("data");
    put32(dataBytes);
    const double pi = 3.14159265358979323846;
    for (uint32_t n = 0; n < frames; ++n)
    {
        const double t = static_cast<double>(n) / rate;
        double window = 0.0;
        if (n < burst)
        {
            window = 1.0;
            const double fromEnd = static_cast<double>(sound.burst) - t;
            if (sound.edge > 0.0f && t < sound.edge)
                window = 0.5 - 0.5 * std::cos(pi * t / sound.edge);
            else if (sound.edge > 0.0f && fromEnd < sound.edge)
                window = 0.5 - 0.5 * std::cos(pi * fromEnd / sound.edge);
        }
        for (int c = 0; c < 2; ++c)
        {
            const double value = 32767.0 * sound.amplitude * window * std::sin(2.0 * pi * sound.frequencies[c] * t);
            put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))));
        }
    }
    return wav;
}

// The game's sound in the first scene: the clip (its WAV in "level0.res", after a block of
// padding so that it starts past the file's first byte), the mixer with its master group and the
// group of the fader and echo, the source on "Speaker" at the camera playing into that group on
// awake, and the camera's listener. Nothing draws: "Speaker" has no renderer. "Speaker" is a child
// of the driver (at the origin), which outlives scene 0 when the game plays its listed scenes:
// the clip and its echoes are heard to their end however fast the frames go.
// The sound's objects, added to level0 last (WriteSoundObjects) at path IDs of their own from
// kFirstSoundPathID, in this order.
struct SoundObjects
{
    std::vector<Object*> objects;
};
constexpr int64_t kFirstSoundPathID = 900;

SoundObjects AddSound(const BuilderOptions& options, const SceneConstants& constants, GameObject& cameraObject, Transform& driverTransform,
                      AssetFileWriter& writer)
{
    if (!constants.hasSound)
        return {};
    const SceneSound& sound = constants.sound;
    const std::vector<uint8_t> wav = MakeSoundWav(sound);
    const uint8_t padding[16] = {};
    writer.AddResourceData(kAssetFileResourceImageRes, padding, sizeof(padding));
    const uint32_t offset = writer.AddResourceData(kAssetFileResourceImageRes, wav.data(), wav.size());
    if (offset == 0)
        Fail("cannot add the sound's WAV to level0.res");
    AudioClip* clip = Make<AudioClip>();
    clip->SetName(sound.clipName.c_str());
    clip->m_Channels = 2;
    clip->m_Frequency = sound.sampleRate;
    clip->m_BitsPerSample = 16;
    clip->m_Length = static_cast<float>(std::lround(sound.length * sound.sampleRate)) / static_cast<float>(sound.sampleRate);
    clip->m_LoadType = kAudioClipDecompressOnLoad;
    clip->m_PreloadAudioData = true;
    clip->m_Resource.m_Source = String("level0.res");
    clip->m_Resource.m_Offset = offset;
    clip->m_Resource.m_Size = wav.size();

    test::MixerConstantBuilder constant;
    constant.AddGroup("Master");
    const uint32_t group = constant.AddGroup(sound.groupName, 0, options.unitFader ? 0.0f : sound.groupVolume);
    if (!options.noEcho)
    {
        const uint32_t echo = constant.AddEffect(FMOD_DSP_TYPE_ECHO, group);
        // The unit's parameters in its order: delay (ms), decay, channels (0: all), dry, wet.
        for (float value : {sound.echoDelay, sound.echoDecay, 0.0f, sound.echoDry, sound.echoWet})
            constant.AddEffectParameter(echo, value);
    }
    AudioMixer* mixer = Make<AudioMixer>();
    mixer->SetName(sound.mixerName.c_str());
    // Never suspended while idle: a suspended mixer's faders come up from silence over the block
    // that wakes it, which would shape the clip's start.
    mixer->SetEnableSuspend(false);
    std::vector<AudioMixerGroup*> groups;
    for (uint32_t g = 0; g < constant.GroupCount(); ++g)
    {
        AudioMixerGroup* made = Make<AudioMixerGroup>();
        made->SetName(constant.GroupName(g).c_str());
        made->SetGroupID(test::MixerConstantBuilder::GroupGUID(g));
        made->SetAudioMixer(mixer);
        groups.push_back(made);
    }
    groups[0]->GetChildren().push_back(groups[group]);
    mixer->SetMasterGroup(groups[0]);
    AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>();
    snapshot->SetName(constant.SnapshotName(0).c_str());
    snapshot->SetAudioMixer(mixer);
    mixer->GetSnapshots().push_back(snapshot);
    mixer->SetStartSnapshot(snapshot);
    mixer->SetConstant(constant.Build(mixer->GetBlobAllocator()));

    // Stored inactive: the driver activates it once the mixer has run (its faders come up from
    // silence over their first block after the mixer is made).
    GameObject* speaker = Make<GameObject>();
    speaker->SetName("Speaker");
    speaker->SetIsActiveInternal(false);
    Transform* speakerTransform = Make<Transform>();
    speaker->AppendComponentPair(speakerTransform);
    speakerTransform->SetLocalPosition(constants.cameraPosition);
    speakerTransform->SetParentInternal(&driverTransform);
    driverTransform.GetChildrenInternal().push_back(speakerTransform);
    AudioSource* source = Make<AudioSource>();
    speaker->AppendComponentPair(source);
    source->SetClip(clip);
    source->SetOutputAudioMixerGroup(groups[group]->GetInstanceID());
    source->SetSpatialBlend(0.0f);
    source->SetVolume(sound.sourceVolume);
    source->SetPlayOnAwake(true);
    source->SetLoop(false);
    AudioListener* listener = Make<AudioListener>();
    cameraObject.AppendComponentPair(listener);

    return {{clip, mixer, groups[0], groups[1], snapshot, speaker, speakerTransform, source, listener}};
}

void WriteSoundObjects(const SoundObjects& sound, AssetFileWriter& writer)
{
    for (size_t i = 0; i < sound.objects.size(); ++i)
    {
        AssetFileObjectOptions objectOptions;
        objectOptions.pathID = kFirstSoundPathID + static_cast<int64_t>(i);
        if (writer.AddObject(*sound.objects[i], objectOptions) != objectOptions.pathID)
            Fail("cannot add the sound's objects");
    }
}

void WriteLevel(const BuilderOptions& options, const AssetFileWriter& sharedAssets, TextAsset& notes, MonoManager& manager,
                const SampleMeshes& meshes, const SceneConstants& constants, SampleScene& scene)
{
    MonoClass* driverClass = manager.FindClassInAssembly("SampleDriver", "", kGameAssembly);
    MonoClass* companionClass = manager.FindClassInAssembly("SampleCompanion", "", kGameAssembly);
    if (driverClass == nullptr || companionClass == nullptr)
        Fail("the game's scripts are missing from Assembly-CSharp.dll");
    scene.driverScript = CreateMonoScriptForClass(driverClass);
    scene.companionScript = CreateMonoScriptForClass(companionClass);
    MakeNode("Driver", *scene.driverScript, scene.driverObject, scene.driverTransform, scene.driver);
    MakeNode("Companion", *scene.companionScript, scene.companionObject, scene.companionTransform, scene.companion);
    MonoClass* playableAssetClass = manager.FindClassInAssembly("SamplePlayableAsset", "", kGameAssembly);
    if (playableAssetClass == nullptr)
        Fail("the game's playable asset is missing from Assembly-CSharp.dll");
    scene.playableAssetScript = CreateMonoScriptForClass(playableAssetClass);
    scene.playableAsset = Make<MonoBehaviour>();
    scene.playableAsset->SetScript(scene.playableAssetScript->GetInstanceID());
    scene.directorObject = Make<GameObject>();
    scene.directorObject->SetName("Director");
    scene.directorObject->SetIsActiveInternal(true);
    scene.directorTransform = Make<Transform>();
    scene.directorObject->AppendComponentPair(scene.directorTransform);
    scene.director = Make<PlayableDirector>();
    scene.directorObject->AppendComponentPair(scene.director);
    scene.director->SetPlayableAsset(scene.playableAsset);
    scene.companionTransform->SetParentInternal(scene.driverTransform);
    scene.driverTransform->GetChildrenInternal().push_back(scene.companionTransform);
    // The camera, ten units back, looking at the origin, with the script that counts its messages.
    MonoClass* watcherClass = manager.FindClassInAssembly("SampleCameraWatcher", "", kGameAssembly);
    if (watcherClass == nullptr)
        Fail("the game's camera script is missing from Assembly-CSharp.dll");
    scene.watcherScript = CreateMonoScriptForClass(watcherClass);
    MakeNode("Main Camera", *scene.watcherScript, scene.cameraObject, scene.cameraTransform, scene.watcher);
    // The main camera of the drawn scene: cleared to the sky (to its background colour without
    // one), forward path, no HDR or MSAA.
    scene.cameraObject->SetTag(kMainCameraTag);
    scene.cameraTransform->SetLocalPosition(constants.cameraPosition);
    scene.cameraTransform->SetLocalRotation(constants.cameraRotation);
    scene.camera = Make<Camera>();
    scene.cameraObject->AppendComponentPair(scene.camera);
    scene.camera->SetClearFlags(constants.hasSky ? kCameraClearSkybox : kCameraClearSolidColor);
    scene.camera->SetBackgroundColor(constants.background);
    scene.camera->SetFieldOfView(constants.fieldOfView);
    scene.camera->SetNearClipPlane(constants.nearClip);
    scene.camera->SetFarClipPlane(constants.farClip);
    scene.camera->SetRenderingPath(kCameraRenderingPathForward);
    scene.camera->SetAllowHDR(false);
    scene.camera->SetAllowMSAA(false);
    scene.camera->SetDepth(0.0f);
    scene.camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The scene's one light: directional, its colour, intensity, rotation and shadows (none or
    // hard, of the file's strength; the bias and normal bias as a new light has them) from the
    // scene file.
    scene.lightObject = Make<GameObject>();
    scene.lightObject->SetName("Directional Light");
    scene.lightObject->SetIsActiveInternal(true);
    scene.lightTransform = Make<Transform>();
    scene.lightObject->AppendComponentPair(scene.lightTransform);
    scene.lightTransform->SetLocalRotation(constants.lightRotation);
    scene.light = Make<Light>();
    scene.lightObject->AppendComponentPair(scene.light);
    scene.light->SetType(LightType::Directional);
    scene.light->SetColor(constants.lightColor);
    scene.light->SetIntensity(constants.lightIntensity);
    scene.light->SetShadowType(constants.lightShadowType);
    scene.light->SetShadowStrength(constants.lightShadowStrength);
    // The stored meshes, drawn by nothing: their game objects carry filters only.
    MakeMeshNode("Quad", *meshes.quad, Vector3f(-1.5f, 0.0f, 0.0f), scene.quadObject, scene.quadTransform, scene.quadFilter);
    MakeMeshNode("QuantisedCube", *meshes.cube, Vector3f(1.5f, 0.0f, 0.0f), scene.cubeObject, scene.cubeTransform, scene.cubeFilter);
    // The drawn cube: its mesh, the checker material and the spinner.
    MonoClass* spinnerClass = manager.FindClassInAssembly("SampleSpinner", "", kGameAssembly);
    if (spinnerClass == nullptr)
        Fail("the game's spinner script is missing from Assembly-CSharp.dll");
    scene.spinnerScript = CreateMonoScriptForClass(spinnerClass);
    MakeMeshNode("Cube", *meshes.litCube, constants.cubePosition, scene.litCubeObject, scene.litCubeTransform, scene.litCubeFilter);
    scene.litShader = Make<Shader>();
    scene.checkerTexture = MakeCheckerTexture(constants);
    scene.checkerMaterial = MakeLitMaterial("Checker", *scene.litShader, *scene.checkerTexture, constants.materialColor);
    scene.litCubeRenderer = Make<MeshRenderer>();
    scene.litCubeObject->AppendComponentPair(scene.litCubeRenderer);
    scene.litCubeRenderer->SetMaterialCount(1);
    scene.litCubeRenderer->SetMaterialID(0, scene.checkerMaterial->GetInstanceID());
    // The cube throws the light's shadow onto the ground and takes none itself, so that its
    // pixels are those of its own lighting alone.
    scene.litCubeRenderer->SetShadowCastingMode(kShadowCastingOn);
    scene.litCubeRenderer->SetReceiveShadows(false);
    scene.spinner = AddScriptBehaviour(*scene.litCubeObject, *scene.spinnerScript, "spinner script");
    // The ground: the scene file's square at its height under the cube, one white texel times
    // its colour; it receives the cube's shadow and casts none.
    MakeMeshNode("Ground", *meshes.ground, Vector3f(constants.groundCenterX, constants.groundHeight, constants.groundCenterZ),
                 scene.groundObject, scene.groundTransform, scene.groundFilter);
    scene.groundTexture = MakeWhiteTexture();
    if (options.linearColorSpace)
    {
        scene.checkerTexture->SetColorSpaceMode(1);
        scene.groundTexture->SetColorSpaceMode(1);
    }
    scene.groundMaterial = MakeLitMaterial("Ground", *scene.litShader, *scene.groundTexture, constants.groundColor);
    scene.groundRenderer = Make<MeshRenderer>();
    scene.groundObject->AppendComponentPair(scene.groundRenderer);
    scene.groundRenderer->SetMaterialCount(1);
    scene.groundRenderer->SetMaterialID(0, scene.groundMaterial->GetInstanceID());
    scene.groundRenderer->SetShadowCastingMode(kShadowCastingOff);
    scene.groundRenderer->SetReceiveShadows(true);

    ManagedMethodCall configure = ConfigurationCall("Configure");
    configure.Arguments().AddObject(scene.driver->GetInstance());
    configure.Arguments().AddObject(scene.companion->GetInstance());
    configure.Arguments().AddObject(GetOrCreateManagedObject(&notes));
    configure.Arguments().AddString(kNotes);
    RunConfiguration(configure, "Configure");
    if (constants.hasSound)
    {
        // The clip, its eight echoes and a quarter second of the quiet after them.
        ManagedMethodCall configureSound = ConfigurationCall("ConfigureSound");
        configureSound.Arguments().AddObject(scene.driver->GetInstance());
        configureSound.Arguments().AddFloat(constants.sound.length + 8.0f * constants.sound.echoDelay / 1000.0f + 0.25f);
        RunConfiguration(configureSound, "ConfigureSound");
    }
    ManagedMethodCall configureSpinner = ConfigurationCall("ConfigureSpinner");
    configureSpinner.Arguments().AddObject(scene.spinner->GetInstance());
    configureSpinner.Arguments().AddFloat(constants.degreesPerFrame);
    RunConfiguration(configureSpinner, "ConfigureSpinner");
    // The scenes the driver plays after this one, with the quality level and tier of each.
    const std::vector<int32_t> qualityLevels = ListedQualityLevels(constants);
    for (size_t i = 0; i < constants.scenes.size(); ++i)
    {
        const ListedScene& listed = constants.scenes[i];
        ManagedMethodCall configureScene = ConfigurationCall("ConfigureScene");
        configureScene.Arguments().AddObject(scene.driver->GetInstance());
        configureScene.Arguments().AddString(listed.name.c_str());
        configureScene.Arguments().AddInt(listed.frames);
        configureScene.Arguments().AddInt(listed.earlierShot);
        configureScene.Arguments().AddInt(qualityLevels[i]);
        configureScene.Arguments().AddInt(listed.hasTier ? listed.tier.tier : -1);
        RunConfiguration(configureScene, "ConfigureScene");
        ManagedMethodCall configureCapture = ConfigurationCall("ConfigureSceneCaptureFramerate");
        configureCapture.Arguments().AddObject(scene.driver->GetInstance());
        configureCapture.Arguments().AddInt(listed.hasLegacyAnimation ? listed.legacyAnimation.captureFramerate
                                            : listed.hasAnimator     ? listed.animator.captureFramerate
                                                                     : 0);
        RunConfiguration(configureCapture, "ConfigureSceneCaptureFramerate");
        ManagedMethodCall configureAnimator = ConfigurationCall("ConfigureSceneAnimator");
        configureAnimator.Arguments().AddObject(scene.driver->GetInstance());
        configureAnimator.Arguments().AddString(listed.hasAnimator ? listed.animator.parameter.c_str() : "");
        configureAnimator.Arguments().AddFloat(listed.hasAnimator ? listed.animator.parameterValue : 0.0f);
        RunConfiguration(configureAnimator, "ConfigureSceneAnimator");
    }

    AssetFileWriter writer;
    writer.MapExternalObjects(sharedAssets, kSharedAssetsFileName);
    writer.MapExternalReference(scene.litShader->GetInstanceID(), kSharedAssetsFileName, kLitShaderPathID);
    if (constants.hasSky)
    {
        scene.skyShader = Make<Shader>();
        scene.skyMaterial = MakeSkyMaterial(*scene.skyShader, constants);
        writer.MapExternalReference(scene.skyShader->GetInstanceID(), kSharedAssetsFileName, kSkyboxShaderPathID);
    }
    if (writer.AddObject(*scene.driverScript) != 1 || writer.AddObject(*scene.companionScript) != 2 ||
        writer.AddObject(*scene.watcherScript) != 3 || writer.AddObject(*scene.spinnerScript) != 4 ||
        writer.AddObject(*scene.playableAssetScript) != 5)
        Fail("cannot add the scripts");
    int64_t scriptPathID = 1;
    for (const MonoScript* script : {scene.driverScript, scene.companionScript, scene.watcherScript, scene.spinnerScript,
                                     scene.playableAssetScript})
        NoteScriptHome(*script, "level0", scriptPathID++);
    const int16_t driverScriptIndex = writer.AddScriptReference(0, 1);
    const int16_t companionScriptIndex = writer.AddScriptReference(0, 2);
    const int16_t watcherScriptIndex = writer.AddScriptReference(0, 3);
    const int16_t spinnerScriptIndex = writer.AddScriptReference(0, 4);
    AssetFileObjectOptions playableAssetOptions;
    playableAssetOptions.scriptTypeIndex = writer.AddScriptReference(0, 5);
    if (writer.AddObject(*scene.playableAsset, playableAssetOptions) == 0)
        Fail("cannot add the scene's playable asset");
    AssetFileObjectOptions driverOptions;
    driverOptions.scriptTypeIndex = driverScriptIndex;
    AssetFileObjectOptions companionOptions;
    companionOptions.scriptTypeIndex = companionScriptIndex;
    // Before the driver and the camera, which hold the speaker and the listener.
    const SoundObjects sound = AddSound(options, constants, *scene.cameraObject, *scene.driverTransform, writer);
    if (writer.AddObject(*scene.driverObject) == 0 || writer.AddObject(*scene.driverTransform) == 0 ||
        writer.AddObject(*scene.driver, driverOptions) == 0 || writer.AddObject(*scene.companionObject) == 0 ||
        writer.AddObject(*scene.companionTransform) == 0 || writer.AddObject(*scene.companion, companionOptions) == 0 ||
        writer.AddObject(*scene.directorObject) == 0 || writer.AddObject(*scene.directorTransform) == 0 ||
        writer.AddObject(*scene.director) == 0)
        Fail("cannot add the scene's objects");
    AssetFileObjectOptions watcherOptions;
    watcherOptions.scriptTypeIndex = watcherScriptIndex;
    AssetFileObjectOptions cameraOptions;
    cameraOptions.pathID = kCameraPathID;
    if (writer.AddObject(*scene.cameraObject) == 0 || writer.AddObject(*scene.cameraTransform) == 0 ||
        writer.AddObject(*scene.camera, cameraOptions) != kCameraPathID || writer.AddObject(*scene.watcher, watcherOptions) == 0)
        Fail("cannot add the camera");
    if (writer.AddObject(*scene.quadObject) == 0 || writer.AddObject(*scene.quadTransform) == 0 || writer.AddObject(*scene.quadFilter) == 0 ||
        writer.AddObject(*scene.cubeObject) == 0 || writer.AddObject(*scene.cubeTransform) == 0 || writer.AddObject(*scene.cubeFilter) == 0)
        Fail("cannot add the mesh objects");
    if (options.physics2DBody)
    {
        scene.body2DObject = Make<GameObject>();
        scene.body2DObject->SetName("Body2D");
        scene.body2DObject->SetIsActiveInternal(true);
        scene.body2DTransform = Make<Transform>();
        scene.body2DObject->AppendComponentPair(scene.body2DTransform);
        scene.body2DTransform->SetLocalPosition(Vector3f(0.0f, 10.0f, 0.0f));
        scene.body2D = Make<Rigidbody2D>();
        scene.body2DObject->AppendComponentPair(scene.body2D);
        if (writer.AddObject(*scene.body2DObject) == 0 || writer.AddObject(*scene.body2DTransform) == 0 ||
            writer.AddObject(*scene.body2D) == 0)
            Fail("cannot add the 2D body");
    }
    if (options.physicsBodies)
        AddPhysicsScene(scene, manager, writer, options.physicsMeshGround);
    if (options.physicsBodies && options.physicsJoints)
        AddPhysicsJoints(scene, writer);
    if (options.physicsBodies && options.vehicles)
        AddPhysicsCar(scene, writer);
    if (options.physics2DContacts)
        AddContacts2DScene(scene, manager, writer);
    if (options.animator)
        AddAnimatedObject(writer);
    if (options.managersProbe)
        AddManagersProbe(manager, writer);
    AssetFileObjectOptions spinnerOptions;
    spinnerOptions.scriptTypeIndex = spinnerScriptIndex;
    // Streamed texels go to "level0.resS", named relative to the data folder (the player's working
    // folder), as a build names them.
    const char* streamedDataPath = options.streamedTextures ? "level0.resS" : nullptr;
    AssetFileObjectOptions textureOptions;
    textureOptions.pathID = kCheckerTexturePathID;
    textureOptions.streamedDataPath = streamedDataPath;
    AssetFileObjectOptions materialOptions;
    materialOptions.pathID = kCheckerMaterialPathID;
    AssetFileObjectOptions cubeRendererOptions;
    cubeRendererOptions.pathID = kCubeRendererPathID;
    if (writer.AddObject(*scene.checkerTexture, textureOptions) != kCheckerTexturePathID ||
        writer.AddObject(*scene.checkerMaterial, materialOptions) != kCheckerMaterialPathID ||
        writer.AddObject(*scene.litCubeObject) == 0 || writer.AddObject(*scene.litCubeTransform) == 0 ||
        writer.AddObject(*scene.litCubeFilter) == 0 || writer.AddObject(*scene.litCubeRenderer, cubeRendererOptions) != kCubeRendererPathID ||
        writer.AddObject(*scene.spinner, spinnerOptions) == 0)
        Fail("cannot add the drawn cube");
    AssetFileObjectOptions groundTextureOptions;
    groundTextureOptions.pathID = kGroundTexturePathID;
    groundTextureOptions.streamedDataPath = streamedDataPath;
    AssetFileObjectOptions groundMaterialOptions;
    groundMaterialOptions.pathID = kGroundMaterialPathID;
    AssetFileObjectOptions groundRendererOptions;
    groundRendererOptions.pathID = kGroundRendererPathID;
    if (writer.AddObject(*scene.groundTexture, groundTextureOptions) != kGroundTexturePathID ||
        writer.AddObject(*scene.groundMaterial, groundMaterialOptions) != kGroundMaterialPathID ||
        writer.AddObject(*scene.groundObject) == 0 || writer.AddObject(*scene.groundTransform) == 0 ||
        writer.AddObject(*scene.groundFilter) == 0 || writer.AddObject(*scene.groundRenderer, groundRendererOptions) != kGroundRendererPathID)
        Fail("cannot add the ground");
    AssetFileObjectOptions lightOptions;
    lightOptions.pathID = kLightPathID;
    if (writer.AddObject(*scene.lightObject) == 0 || writer.AddObject(*scene.lightTransform) == 0 ||
        writer.AddObject(*scene.light, lightOptions) != kLightPathID)
        Fail("cannot add the light");
    // The scene's lightmap settings: no lightmaps, the default GI settings.
    LightmapSettings* lightmapSettings = Make<LightmapSettings>();
    AssetFileObjectOptions lightmapOptions;
    lightmapOptions.pathID = kLevelLightmapSettingsPathID;
    const bool addedLightmapSettings = writer.AddObject(*lightmapSettings, lightmapOptions) != 0;
    Object::Delete(lightmapSettings);
    if (!addedLightmapSettings)
        Fail("cannot add the lightmap settings");
    // The scene's lighting: one flat ambient colour (SampleScene.json's "ambientSkyColor"), no
    // fog, the sky's material. Made without a reset, which would look for the built-in spot
    // cookie.
    scene.lighting = static_cast<RenderSettings*>(
        ProduceObject(RenderSettings::GetStaticTypeRecord(), RenderSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (scene.lighting == nullptr)
        Fail("cannot make the render settings");
    scene.lighting->SetAmbientMode(kAmbientModeFlat);
    scene.lighting->SetAmbientSkyColor(constants.ambientSkyColor);
    scene.lighting->SetUseFog(false);
    if (scene.skyMaterial != nullptr)
    {
        AssetFileObjectOptions skyOptions;
        skyOptions.pathID = kSkyMaterialPathID;
        if (writer.AddObject(*scene.skyMaterial, skyOptions) != kSkyMaterialPathID)
            Fail("cannot add the sky's material");
        scene.lighting->SetSkyboxMaterial(scene.skyMaterial);
    }
    AssetFileObjectOptions lightingOptions;
    lightingOptions.pathID = kRenderSettingsPathID;
    if (writer.AddObject(*scene.lighting, lightingOptions) != kRenderSettingsPathID)
        Fail("cannot add the render settings");
    WriteSoundObjects(sound, writer);
    if (!writer.WriteFile(Path(options, "level0").c_str()))
        Fail("cannot write level0");
}

// The first build index of the listed scenes (scene 0 is build index 0).
constexpr int32_t kFirstListedSceneIndex = 1;

// The path of a scene of the build settings.
std::string ScenePathOf(const std::string& name) { return "Assets/Scenes/" + name + ".morix"; }

constexpr const char* kRealtimeGIBundleFileName = "RealtimeGI.bundle";

bool InRealtimeGIBundle(const BuilderOptions& options, const ListedScene& listed)
{
    return options.realtimeGIBundle && listed.name == kRealtimeGISceneName;
}

// The objects of one listed level, deleted once it is written.
struct ListedLevelObjects
{
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> assets;
    // Transforms given a parent, unlinked before the game objects go.
    std::vector<Transform*> children;
    // The realtime-GI scene's objects, deleted with their record.
    std::unique_ptr<GISceneObjects> giObjects;

    ~ListedLevelObjects()
    {
        for (Transform* child : children)
        {
            if (Transform* parent = child->GetParent())
                parent->GetChildrenInternal().clear();
            child->SetParentInternal(nullptr);
        }
        for (GameObject* gameObject : gameObjects)
            DeleteGameObject(gameObject);
        giObjects.reset();
        for (Object* asset : assets)
            Object::Delete(asset);
    }
};

GameObject* MakeGameObject(const char* name, ListedLevelObjects& made)
{
    GameObject* gameObject = Make<GameObject>();
    gameObject->SetName(name);
    gameObject->SetIsActiveInternal(true);
    gameObject->AppendComponentPair(Make<Transform>());
    made.gameObjects.push_back(gameObject);
    return gameObject;
}

Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.GetComponentPtrAtIndex(0)); }

void SetParent(GameObject& child, GameObject& parent, ListedLevelObjects& made)
{
    TransformOf(child).SetParentInternal(&TransformOf(parent));
    TransformOf(parent).GetChildrenInternal().push_back(&TransformOf(child));
    made.children.push_back(&TransformOf(child));
}

// The skinned ribbon's mesh (ListedSkinnedRibbon): two vertices a column edge, bottom then top,
// two triangles a column wound clockwise seen from -z, the one white texel's uv everywhere.
Mesh* MakeRibbonMesh(const ListedSkinnedRibbon& ribbon)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Ribbon");
    MeshParts parts;
    std::vector<BoneWeights4> weights;
    for (int32_t i = 0; i <= ribbon.columns; ++i)
        for (float y : {ribbon.bottom, ribbon.top})
        {
            const float x = ribbon.left + ribbon.columnWidth * float(i);
            parts.positions.emplace_back(x, y, 0.0f);
            parts.normals.emplace_back(0.0f, 0.0f, -1.0f);
            parts.uvs.emplace_back(0.0f, 0.0f);
            BoneWeights4 w;
            w.weight[1] = std::clamp((x - ribbon.blendFrom) / (ribbon.blendTo - ribbon.blendFrom), 0.0f, 1.0f);
            w.weight[0] = 1.0f - w.weight[1];
            w.boneIndex[1] = 1;
            weights.push_back(w);
        }
    for (int32_t i = 0; i < ribbon.columns; ++i)
    {
        const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        parts.indices.insert(parts.indices.end(), {a, b, c, b, d, c});
    }
    parts.SetOn(*mesh, "cannot make the ribbon mesh");
    const uint32_t count = static_cast<uint32_t>(parts.positions.size());
    Matrix4x4f bindPoses[2];
    for (int b = 0; b < 2; ++b)
        bindPoses[b].SetTranslate(-ribbon.bones[b].bind);
    mesh->SetBindposes(bindPoses, 2);
    if (!mesh->SetBoneWeights(weights.data(), count))
        Fail("cannot give the ribbon mesh its bone weights");
    return mesh;
}

// A renderer of the mesh with the one material, casting and receiving as asked.
// Without a mesh the filter is left empty (a script of the object gives it one).
void AddMeshRenderer(GameObject& gameObject, const Mesh* mesh, const Material& material, bool castShadows, bool receiveShadows)
{
    MeshFilter* filter = Make<MeshFilter>();
    gameObject.AppendComponentPair(filter);
    filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : InstanceID(0));
    MeshRenderer* renderer = Make<MeshRenderer>();
    gameObject.AppendComponentPair(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    renderer->SetShadowCastingMode(castShadows ? kShadowCastingOn : kShadowCastingOff);
    renderer->SetReceiveShadows(receiveShadows);
}

// A listed scene's probes as a bake leaves them: each cell's matrix takes a point to its
// barycentric weights ((v0 - v3, v1 - v3, v2 - v3) inverted, kept column by column), each face
// names the cell behind it, or the cell itself on the hull; each probe's harmonics hold its
// colour in their constant terms.
LightProbes* MakeLightProbes(const ListedLightProbes& listed)
{
    LightProbeData data;
    data.m_Positions.assign(listed.positions.data(), listed.positions.data() + listed.positions.size());
    const size_t count = listed.tetrahedra.size();
    for (size_t c = 0; c < count; ++c)
    {
        const std::array<int32_t, 4>& corners = listed.tetrahedra[c];
        Tetrahedron cell;
        for (int k = 0; k < 4; ++k)
            cell.indices[k] = corners[k];
        Matrix3x3f edges;
        for (int column = 0; column < 3; ++column)
        {
            const Vector3f edge = listed.positions[corners[column]] - listed.positions[corners[3]];
            for (int row = 0; row < 3; ++row)
                edges.Get(row, column) = edge[row];
        }
        if (!edges.Invert())
            Fail("a tetrahedron of the scene file's light probes is flat");
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                cell.matrix[3 * column + row] = edges.Get(row, column);
        // The face opposite corner k: the other cell holding its three probes.
        for (int k = 0; k < 4; ++k)
        {
            cell.neighbors[k] = static_cast<int32_t>(c);
            for (size_t other = 0; other < count; ++other)
            {
                int shared = 0;
                for (int j = 0; j < 4; ++j)
                    if (j != k && std::find(listed.tetrahedra[other].begin(), listed.tetrahedra[other].end(), corners[j]) !=
                                      listed.tetrahedra[other].end())
                        ++shared;
                if (other != c && shared == 3)
                    cell.neighbors[k] = static_cast<int32_t>(other);
            }
        }
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    }
    LightProbes* probes = Make<LightProbes>();
    probes->SetName("Light Probes");
    probes->SetData(data);
    std::vector<SphericalHarmonicsL2> baked(listed.colors.size());
    for (size_t i = 0; i < baked.size(); ++i)
    {
        baked[i].sh[0] = listed.colors[i].r;
        baked[i].sh[9] = listed.colors[i].g;
        baked[i].sh[18] = listed.colors[i].b;
    }
    probes->SetBakedCoefficients(baked.data(), baked.size());
    return probes;
}

// The light's full inner angle where the scene's (first) spot light has its smooth edge begin;
// the lit shader reads it from the material.
float SpotInnerAngleOf(const ListedScene& listed)
{
    for (const ListedLight& light : listed.lights)
        if (light.type == SampleLightType::kSpot)
            return light.innerSpotAngle;
    return 0.0f;
}

// The description's lights as the GI scene's lights: the linear colour c the solver is to get
// becomes the gamma colour whose product with intensity 1 and bounce 1 linearises to c.
void AddRealtimeGILights(ListedScene& listed)
{
    std::ifstream in(listed.realtimeGIScene, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GIDataWriter::PatchScene scene;
    std::string error;
    if (!GIDataWriter::ParsePatchScene(text, scene, error))
        Fail(listed.realtimeGIScene + ": " + error);
    for (const GIDataWriter::SceneLight& light : scene.lights)
    {
        ListedLight entry;
        entry.type = light.kind == "spot" ? SampleLightType::kSpot : light.kind == "point" ? SampleLightType::kPoint : SampleLightType::kDirectional;
        entry.color = ColorRGBA(LinearToGammaSpace(light.colour[0]), LinearToGammaSpace(light.colour[1]), LinearToGammaSpace(light.colour[2]), 1.0f);
        entry.intensity = 1.0f;
        entry.position = Vector3f(light.position[0], light.position[1], light.position[2]);
        entry.range = light.range;
        entry.spotAngle = light.angle;
        const Vector3f direction = Normalize(Vector3f(light.direction[0], light.direction[1], light.direction[2]));
        const Vector3f up = std::fabs(direction.y) > 0.99f ? Vector3f(0.0f, 0.0f, 1.0f) : Vector3f(0.0f, 1.0f, 0.0f);
        if (!LookRotationToQuaternion(direction, up, entry.rotation))
            entry.rotation = Quaternionf::identity();
        listed.lights.push_back(entry);
    }
}

// The realtime-GI scene's objects (GISceneWriter.h): the patch renderers, each in a lit material
// of its patch's albedo and emission, added to the level's writer with the light probes, the lightmap settings filled, and
// the GI data files beside the data.
void WriteRealtimeGIObjects(const BuilderOptions& options, AssetFileWriter& writer, const ListedScene& listed, Texture2D& white,
                            Shader& litShader, LightmapSettings& lightmapSettings, ListedLevelObjects& made, AssetBundleWriter* bundle)
{
    std::ifstream in(listed.realtimeGIScene, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GIDataWriter::PatchScene scene;
    std::string error;
    if (!in.good() && !in.eof())
        Fail("cannot read " + listed.realtimeGIScene);
    if (!GIDataWriter::ParsePatchScene(text, scene, error))
        Fail(listed.realtimeGIScene + ": " + error);
    if (listed.hasLightProbes)
        Fail("the realtime-GI scene brings light probes of its own");
    const GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
    Material* material = MakeLitMaterial("GI Surface", litShader, white, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    made.assets.push_back(material);
    if (writer.AddObject(*material) == 0)
        Fail("cannot add the material of " + listed.name);
    GISceneObjects* objects = new GISceneObjects;
    made.giObjects.reset(objects);
    if (!MakeGISceneObjects(scene, system, *material, kLightmapsModeNonDirectional, lightmapSettings, *objects, error))
        Fail(listed.name + ": " + error);
    // Each patch in a lit material of its albedo and (realtime) emission, which the lit shader's
    // meta pass draws for the solver.
    for (size_t p = 0; p < objects->renderers.size() && p < scene.patches.size(); ++p)
    {
        const GIDataWriter::Patch& patch = scene.patches[p];
        Material* surface = MakeLitMaterial(("GI Surface " + std::to_string(p)).c_str(), litShader, white,
                                            ColorRGBA(patch.albedo[0], patch.albedo[1], patch.albedo[2], 1.0f));
        // Realtime emission on every patch, black where it has none: each patch then covers its
        // own texels of the emission image, and no neighbour's glow runs into them.
        surface->GetSavedProperties().m_Colors[FastPropertyName("_EmissionColor").GetId()] =
            ColorRGBA(patch.emission[0], patch.emission[1], patch.emission[2], 1.0f);
        surface->SetLightmapFlags(1);
        made.assets.push_back(surface);
        if (writer.AddObject(*surface) == 0)
            Fail("cannot add a material of " + listed.name);
        objects->renderers[p]->SetMaterialID(0, surface->GetInstanceID());
    }
    if (!AddGISceneObjects(writer, *objects, error))
        Fail(listed.name + ": " + error);
    if (bundle == nullptr)
    {
        if (!WriteSceneGIData(options.dataFolder.string(), ScenePathOf(listed.name), scene, system, error))
            Fail(listed.name + ": " + error);
        return;
    }
    // The bundle's GI files: written to a folder of their own, then taken in under "Lightmaps".
    const std::filesystem::path staging = options.dataFolder / "RealtimeGI.bundle.files";
    std::error_code removed;
    std::filesystem::remove_all(staging, removed);
    if (!GIDataWriter::WriteGIDataFiles(staging.string(), scene, system))
        Fail("cannot write the GI data files of " + listed.name);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staging))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string name = "Lightmaps/" + std::filesystem::relative(entry.path(), staging).generic_string();
        bundle->AddRawFile(name.c_str(), bytes.data(), bytes.size());
    }
    std::filesystem::remove_all(staging, removed);
}

// A listed scene as level<buildIndex> with its shared assets' preload data
// ("sharedassets<buildIndex>.assets", listing nothing): its "Main Camera", its lights, the ground
// and cubes of the lit shader (each its own material, the checker texture or one white texel),
// the "Instanced Cubes" game object whose script draws the instanced cubes, the skinned ribbon
// ("Rig" holding "Bone 0" and "Bone 1", turned by the bone script, and "Ribbon", the skinned mesh
// renderer of the ribbon mesh in the lit shader with one white texel), the cube room (its six
// walls, the disabled "Cube Camera" whose script renders them into the scene's cube render
// texture once, and the cube sky material showing that texture), the "Second Camera" of two
// views whose script on the "Main Camera" sets them up, its lightmap settings and its
// render settings (flat ambient light, no fog; no sky unless the room's: the camera clears to
// its background colour).
// The scene's 2D physics (ListedBodies2D), in the list's order: each box a game object at its
// start pose with its Rigidbody2D (dynamic boxes) ahead of its BoxCollider2D, so that the body
// exists when the collider makes its fixture; the collider the unit square's size 2 x 2 under
// the transform's scale (the half size, and the depth the cube is drawn with), a material of
// its own; the hinge about its world point to the static world; the drawn cube in its colour
// (not the trigger); the script on each dynamic box and, last, on the stepper that takes the
// world through the scene's frames. The behaviours come back for their script references.
std::vector<MonoBehaviour*> AddBodies2D(const ListedScene& listed, MonoScript& script, const Mesh& cube,
                                        const std::function<Material*(const std::string&, const ColorRGBA&)>& makeMaterial,
                                        AssetFileWriter& writer, ListedLevelObjects& made)
{
    std::vector<MonoBehaviour*> behaviours;
    const ListedBodies2D& physics = listed.bodies2D;
    const auto configure = [&](MonoBehaviour& behaviour, int32_t stepsPerFrame, const Vector2f& velocity) {
        ManagedMethodCall call = ConfigurationCall("ConfigurePhysics2D");
        call.Arguments().AddObject(behaviour.GetInstance());
        call.Arguments().AddInt(stepsPerFrame);
        call.Arguments().AddFloat(physics.step);
        call.Arguments().AddInt(listed.frames);
        call.Arguments().AddFloat(velocity.x);
        call.Arguments().AddFloat(velocity.y);
        RunConfiguration(call, "ConfigurePhysics2D");
        behaviours.push_back(&behaviour);
    };
    for (const ListedBody2D& entry : physics.bodies)
    {
        GameObject* gameObject = MakeGameObject(entry.name.c_str(), made);
        Transform& transform = TransformOf(*gameObject);
        transform.SetLocalPosition(Vector3f(entry.position.x, entry.position.y, 0.0f));
        transform.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(entry.angle * 0.5f), std::cos(entry.angle * 0.5f)));
        transform.SetLocalScale(Vector3f(entry.halfSize.x, entry.halfSize.y, entry.depth));
        if (!entry.trigger)
            AddMeshRenderer(*gameObject, &cube, *makeMaterial("Body " + entry.name, entry.color), false, false);
        Rigidbody2D* body = nullptr;
        if (!entry.isStatic)
        {
            body = Make<Rigidbody2D>();
            gameObject->AppendComponentPair(body);
            body->SetBodyType(kRigidbodyType2DDynamic);
            body->SetDrag(entry.linearDrag);
            body->SetAngularDrag(entry.angularDrag);
            if (entry.bullet)
                body->SetCollisionDetectionMode(kCollisionDetectionMode2DContinuous);
        }
        BoxCollider2D* collider = Make<BoxCollider2D>();
        gameObject->AppendComponentPair(collider);
        collider->SetSize(Vector2f(2.0f, 2.0f));
        collider->SetIsTrigger(entry.trigger);
        if (!entry.trigger)
        {
            PhysicsMaterial2D* material = Make<PhysicsMaterial2D>();
            material->SetName(("Body " + entry.name).c_str());
            material->SetFriction(entry.friction);
            material->SetBounciness(entry.bounciness);
            made.assets.push_back(material);
            if (writer.AddObject(*material) == 0)
                Fail("cannot add the 2D material of " + entry.name + " of " + listed.name);
            collider->SetSharedMaterial(material->GetInstanceID());
        }
        if (entry.hasHinge)
        {
            // The own anchor in the body's unscaled space, the connected one in the world's.
            const float c = std::cos(entry.angle), s = std::sin(entry.angle);
            const Vector2f offset(entry.hinge.x - entry.position.x, entry.hinge.y - entry.position.y);
            ZezuzOriro2D* hinge = Make<ZezuzOriro2D>();
            gameObject->AppendComponentPair(hinge);
            hinge->SetAutoConfigureConnectedAnchor(false);
            hinge->SetAnchor(Vector2f((c * offset.x + s * offset.y) / entry.halfSize.x, (-s * offset.x + c * offset.y) / entry.halfSize.y));
            hinge->SetConnectedAnchor(entry.hinge);
        }
        if (body != nullptr)
            configure(*AddScriptBehaviour(*gameObject, script, "2D physics script"), 0, entry.velocity);
    }
    configure(*AddScriptBehaviour(*MakeGameObject("Physics2D Stepper", made), script, "2D physics stepper"), physics.stepsPerFrame,
              Vector2f());
    return behaviours;
}

// A legacy clip of the marker (ListedLegacyClip): its key tables on the marker's own transform
// (path "": local position and Euler angles) and on the probe's field (class MonoBehaviour, the
// probe's script), its wrap mode, frame rate and events.
AnimationClip* MakeLegacyClip(const ListedLegacyClip& listed, const ListedLegacyAnimation& animation, const MonoScript& probe)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(listed.name.c_str());
    clip->SetLegacy(true);
    clip->SetWrapMode(static_cast<ClipWrapMode>(listed.wrapMode));
    const auto vectorCurve = [](AnimationClip::Vector3Curves& list, const std::vector<ListedVectorKey>& keys) {
        Vector3Curve& curve = AppendClipCurve(list);
        curve.curve.ResizeKeys(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i)
        {
            KeyframeTpl<Vector3f>& key = curve.curve.GetKey(static_cast<int>(i));
            key = KeyframeTpl<Vector3f>(keys[i].time, keys[i].value);
            key.inSlope = keys[i].inSlope;
            key.outSlope = keys[i].outSlope;
        }
        curve.curve.InvalidateCache();
    };
    vectorCurve(clip->GetPositionCurves(), listed.position);
    vectorCurve(clip->GetEulerCurves(), listed.euler);
    FloatCurve& field = AppendClipCurve(clip->GetFloatCurves());
    field.attribute = animation.fieldName.c_str();
    field.classType = MonoBehaviour::GetStaticTypeRecord();
    field.script = probe.GetInstanceID();
    field.curve.ResizeKeys(static_cast<int>(listed.field.size()));
    for (size_t i = 0; i < listed.field.size(); ++i)
    {
        Keyframe& key = field.curve.GetKey(static_cast<int>(i));
        key = Keyframe(listed.field[i].time, listed.field[i].value);
        key.inSlope = listed.field[i].inSlope;
        key.outSlope = listed.field[i].outSlope;
    }
    field.curve.InvalidateCache();
    for (const ListedClipEvent& listedEvent : listed.events)
    {
        AnimationEvent& event = clip->GetEvents().emplace_back();
        event.time = listedEvent.time;
        event.functionName = listedEvent.functionName.c_str();
        event.intParameter = listedEvent.intParameter;
    }
    clip->SetSampleRate(listed.frameRate);
    clip->InvalidateRange();
    return clip;
}

// The marker of a scene's legacy animation: its cube at the first clip's first pose, its
// Animation component playing the first clip automatically (culling type 0) with both clips
// listed, and the probe script configured from the scene; the clips go into the scene's shared
// assets file (its writer, at path IDs from 2 on), which maps the probe's script to the level.
// Returns the probe's behaviour; the clips are appended to clips.
MonoBehaviour* AddLegacyAnimation(const ListedScene& listed, MonoScript& probeScript, int64_t probeScriptPathID,
                                  const std::string& levelName, const Mesh& cube, Material& markerMaterial, AssetFileWriter& writer,
                                  AssetFileWriter& sharedWriter, const std::string& sharedName, std::vector<AnimationClip*>& clips,
                                  ListedLevelObjects& made)
{
    const ListedLegacyAnimation& animated = listed.legacyAnimation;
    sharedWriter.MapExternalReference(probeScript.GetInstanceID(), levelName.c_str(), probeScriptPathID);
    for (const ListedLegacyClip& entry : animated.clips)
    {
        AnimationClip* clip = MakeLegacyClip(entry, animated, probeScript);
        made.assets.push_back(clip);
        AssetFileObjectOptions at;
        at.pathID = static_cast<int64_t>(2 + clips.size());
        if (sharedWriter.AddObject(*clip, at) != at.pathID)
            Fail("cannot add the legacy clip " + entry.name + " of " + listed.name);
        writer.MapExternalReference(clip->GetInstanceID(), sharedName.c_str(), at.pathID);
        clips.push_back(clip);
    }
    GameObject* marker = MakeGameObject(animated.markerName.c_str(), made);
    Transform& transform = TransformOf(*marker);
    transform.SetLocalPosition(animated.clips[0].position[0].value);
    transform.SetLocalScale(Vector3f(animated.markerScale, animated.markerScale, animated.markerScale));
    AddMeshRenderer(*marker, &cube, markerMaterial, false, false);
    Animation* animation = Make<Animation>();
    marker->AppendComponentPair(animation);
    animation->SetPlayAutomatically(true);
    // The default, always animate, needs no call (its setter would link the component into the
    // animation manager, which the builder has not made).
    if (animated.cullingType != kLegacyCullingAlwaysAnimate)
        animation->SetCullingType(animated.cullingType);
    if (!animated.componentEnabled)
        animation->SetEnabled(false);
    animation->SetDefaultClip(clips[0]->GetInstanceID());
    for (AnimationClip* clip : clips)
        animation->GetClipList().push_back(PPtr<AnimationClip>(clip));
    MonoBehaviour* probe = AddScriptBehaviour(*marker, probeScript, "animation probe");
    std::string stateNames;
    for (const ListedLegacyClip& entry : animated.clips)
        stateNames += (stateNames.empty() ? "" : " ") + entry.name;
    ManagedMethodCall configure = ConfigurationCall("ConfigureAnimationProbe");
    configure.Arguments().AddObject(probe->GetInstance());
    configure.Arguments().AddFloat(animated.fieldInitial);
    configure.Arguments().AddString(listed.name.c_str());
    configure.Arguments().AddString(stateNames.c_str());
    configure.Arguments().AddString(animated.crossFadeClip.c_str());
    configure.Arguments().AddInt(animated.crossFadeFrame);
    configure.Arguments().AddFloat(animated.crossFadeLength);
    RunConfiguration(configure, "ConfigureAnimationProbe");
    return probe;
}

// The ribbon's Animator (ListedAnimator) on its rig: no avatar (the Animator builds its generic
// skeleton from the rig's hierarchy), the transform hierarchy kept, always animating in the
// normal update without root motion (the defaults, set without their setters, which would link
// the component into the animation managers the builder has not made), playing the ribbon's
// controller over the scene file's clips; the clips and controller go into the level's file.
void AddRibbonAnimator(const ListedScene& listed, GameObject& rig, AssetFileWriter& writer, ListedLevelObjects& made)
{
    const ListedAnimator& animated = listed.animator;
    std::vector<AnimationClip*> clips;
    for (const ListedAnimatorClip& entry : animated.clips)
    {
        AnimationClip* clip = MakeAnimatorClip(entry);
        made.assets.push_back(clip);
        if (writer.AddObject(*clip) == 0)
            Fail("cannot add the clip " + entry.name + " of " + listed.name);
        clips.push_back(clip);
    }
    AnimatorController* controller = MakeRibbonController(animated, clips);
    made.assets.push_back(controller);
    if (writer.AddObject(*controller) == 0)
        Fail("cannot add the controller " + animated.controllerName + " of " + listed.name);
    Animator* animator = Make<Animator>();
    rig.AppendComponentPair(animator);
    animator->SetApplyRootMotion(false);
    if (!animator->GetHasTransformHierarchy() || animator->GetCullingMode() != AnimatorCullingMode::AlwaysAnimate ||
        animator->GetUpdateMode() != AnimatorUpdateMode::Normal)
        Fail("a new Animator is not an always-animating one of the normal update over its hierarchy");
    animator->SetRuntimeAnimatorController(controller);
}

void WriteListedLevel(const BuilderOptions& options, const AssetFileWriter& sharedAssets, MonoManager& manager, const SampleMeshes& meshes,
                      const SceneConstants& constants, const ListedScene& listed, int32_t buildIndex, Shader& litShader)
{
    ListedLevelObjects made;
    const std::string levelName = "level" + std::to_string(buildIndex);
    const std::string streamedName = levelName + ".resS";
    const char* streamedDataPath = options.streamedTextures ? streamedName.c_str() : nullptr;
    // A bundled scene is the bundle's scene file, named as a build names it.
    std::unique_ptr<AssetBundleWriter> bundle;
    AssetFileWriter levelWriter;
    if (InRealtimeGIBundle(options, listed))
    {
        bundle = std::make_unique<AssetBundleWriter>(("BuildPlayer-" + listed.name + ".sharedAssets").c_str());
        bundle->GetBundle().SetAssetBundleName("realtimegi");
        bundle->GetBundle().SetIsStreamedSceneAssetBundle(true);
        bundle->AddRawEntry(ScenePathOf(listed.name).c_str(), 0, 0, 0);
    }
    AssetFileWriter& writer = bundle != nullptr ? bundle->AddSerializedFile(("BuildPlayer-" + listed.name).c_str()) : levelWriter;
    writer.MapExternalObjects(sharedAssets, kSharedAssetsFileName);
    writer.MapExternalReference(litShader.GetInstanceID(), kSharedAssetsFileName, kLitShaderPathID);

    // The scene's scripts, first in the file, each once when the scene has what needs it: the
    // script asset and its path ID, or null and 0.
    struct AddedScript
    {
        MonoScript* script = nullptr;
        int64_t pathID = 0;
    };
    const auto addScript = [&](bool needed, const char* className, const char* what) {
        AddedScript added;
        if (!needed)
            return added;
        MonoClass* klass = manager.FindClassInAssembly(className, "", kGameAssembly);
        if (klass == nullptr)
            Fail(std::string("the game's ") + what + " script is missing from Assembly-CSharp.dll");
        added.script = CreateMonoScriptForClass(klass);
        made.assets.push_back(added.script);
        added.pathID = writer.AddObject(*added.script);
        if (added.pathID == 0)
            Fail(std::string("cannot add the ") + what + " script of " + listed.name);
        NoteScriptHome(*added.script, levelName, added.pathID);
        return added;
    };
    // The instanced cubes' script is first (its script reference names path ID 1); then the one
    // that gives cubes their material when the scene loads, the camera's image-effect script and
    // the one that builds its object's mesh when the scene loads.
    const AddedScript instancedAdded = addScript(listed.hasInstancedCubes, "SampleInstancedCubes", "instanced-cubes");
    if (instancedAdded.script != nullptr && instancedAdded.pathID != 1)
        Fail("the instanced-cubes script of " + listed.name + " is not the file's first object");
    MonoScript* instancedScript = instancedAdded.script;
    const bool materialsByScript = std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.scriptMaterial; });
    const AddedScript materialAdded = addScript(materialsByScript, "SampleScriptMaterial", "material");
    MonoScript* materialScript = materialAdded.script;
    const int64_t materialScriptPathID = materialAdded.pathID;
    const AddedScript effectAdded = addScript(!listed.imageEffects.empty(), "SampleImageEffect", "image-effect");
    MonoScript* effectScript = effectAdded.script;
    const int64_t effectScriptPathID = effectAdded.pathID;
    const AddedScript meshAdded = addScript(!listed.scriptMeshes.empty(), "SampleScriptMesh", "mesh");
    MonoScript* meshScript = meshAdded.script;
    const int64_t meshScriptPathID = meshAdded.pathID;
    // The skinned ribbon's bone script, last.
    const AddedScript boneAdded = addScript(listed.hasSkinnedRibbon && !listed.hasAnimator, "SampleBoneTurner", "bone");
    MonoScript* boneScript = boneAdded.script;
    const int64_t boneScriptPathID = boneAdded.pathID;
    const bool atlasByScript =
        std::any_of(listed.scriptMeshes.begin(), listed.scriptMeshes.end(), [](const ListedScriptMesh& mesh) { return mesh.atlasTexture; });
    const AddedScript atlasAdded = addScript(atlasByScript, "SampleTextureScripts", "texture-atlas");

    // The one that renders the cube room into its cube, last.
    const AddedScript captureAdded = addScript(listed.hasCubemap, "SampleCubemapCapture", "cube capture");
    MonoScript* captureScript = captureAdded.script;
    const int64_t captureScriptPathID = captureAdded.pathID;
    // The camera's script that draws into a render texture of its own and shows it, after it.
    const AddedScript drawsAdded = addScript(listed.hasScriptDraws, "SampleScriptDraws", "script-draws");
    // The camera's script that builds the texture playables' graph and shows its output, after it.
    const AddedScript texturePlayablesAdded = addScript(listed.hasTexturePlayables, "SampleTexturePlayables", "texture-playables");
    // The camera's script that draws its quads with counts from a buffer, after it.
    const AddedScript indirectDrawsAdded = addScript(listed.hasIndirectDraws, "SampleIndirectDraws", "indirect-draws");
    // The one that gives the custom render texture its zones when the scene starts, after it.
    const bool customTextureCube =
        std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.customTexture; });
    const AddedScript customAdded = addScript(listed.hasCustomTexture && customTextureCube, "SampleCustomTexture", "custom-texture");
    // The one that plays the movie texture of its cube and its sound when the scene starts.
    const bool movieCube = std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.movieTexture; });
    const AddedScript movieAdded = addScript(listed.hasMovie && movieCube, "SampleMovie", "movie");
    // The main camera's script that sets up the two views, after it.
    const AddedScript viewsAdded = addScript(listed.hasCameraViews, "SampleCameraScripts", "camera-views");
    // The camera's command-buffer script, last.
    const AddedScript commandBufferAdded = addScript(listed.hasCommandBuffer, "SampleCommandBuffer", "command-buffer");
    // The camera's script that sets the game's pipeline asset while the scene plays.
    const AddedScript pipelineAdded = addScript(listed.pipeline, "SamplePipeline", "pipeline");
    const bool checksPath = listed.camera.renderingPath != kCameraRenderingPathForward;
    const AddedScript cameraPathAdded = addScript(checksPath, "SampleCameraPath", "camera-path");

    // The occlusion scene's door and watcher scripts, after it.
    const AddedScript doorAdded = addScript(listed.hasOcclusion, "SampleOcclusionDoor", "occlusion door");
    const AddedScript watcherAdded = addScript(listed.hasOcclusion && !listed.occlusion.watched.empty(), "SampleOcclusionWatcher",
                                               "occlusion watcher");
    // The script that changes the lights at a frame of the scene, last.
    const AddedScript lightChangesAdded = addScript(listed.hasLightChanges, "SampleLightChanges", "light-changes");
    const AddedScript surfaceChangesAdded = addScript(listed.hasGISurfaceChanges, "SampleGISurfaceChanges", "GI-surface-changes");
    const AddedScript giDebugViewAdded = addScript(listed.hasGIDebugView, "SampleGIDebugView", "GI-debug-view");
    // The 2D physics scene's script, on its boxes and its stepper.
    const AddedScript physics2DAdded = addScript(listed.hasBodies2D, "SamplePhysics2D", "2D physics");
    // The legacy animation scene's marker script.
    const AddedScript probeAdded = addScript(listed.hasLegacyAnimation, "SampleAnimationProbe", "animation probe");
    // The script that gives the projector its material and the camera's skybox its sky, last.
    const AddedScript componentMaterialAdded = addScript(listed.hasProjector || listed.hasCubemap, "SampleComponentMaterial", "component-material");
    std::vector<MonoBehaviour*> componentMaterialScripts;
    // The material a script gives the component of the game object when the scene loads.
    const auto materialByScript = [&](GameObject& gameObject, Material& material) {
        MonoBehaviour* behaviour = AddScriptBehaviour(gameObject, *componentMaterialAdded.script, "component-material script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureComponentMaterial");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddObject(GetOrCreateManagedObject(&material));
        RunConfiguration(configure, "ConfigureComponentMaterial");
        componentMaterialScripts.push_back(behaviour);
    };

    // Textures and materials ahead of the renderers that name them.
    Texture2D* checker = MakeCheckerTexture(constants);
    Texture2D* white = MakeWhiteTexture();
    made.assets.push_back(checker);
    made.assets.push_back(white);
    if (options.linearColorSpace)
    {
        checker->SetColorSpaceMode(1);
        white->SetColorSpaceMode(1);
    }
    AssetFileObjectOptions textureOptions;
    textureOptions.streamedDataPath = streamedDataPath;
    if (writer.AddObject(*checker, textureOptions) == 0 || writer.AddObject(*white, textureOptions) == 0)
        Fail("cannot add the textures of " + listed.name);
    // The scene's custom render texture: its update material (the zone shader of the shared
    // assets, one colour a zone) ahead of it, then the texture, 32-bit colour without depth,
    // sampled point-filtered, initialised and updated once when it loads; its zones come from
    // the script of the cube it textures, which asks for both again once it has set them.
    CustomRenderTexture* customTexture = nullptr;
    if (listed.hasCustomTexture)
    {
        const ListedCustomTexture& custom = listed.customTexture;
        Shader* zoneShader = Make<Shader>();
        made.assets.push_back(zoneShader);
        writer.MapExternalReference(zoneShader->GetInstanceID(), kSharedAssetsFileName, kCustomTextureZonesShaderPathID);
        Material* zoneMaterial = Make<Material>();
        made.assets.push_back(zoneMaterial);
        zoneMaterial->SetName("Custom Texture Zones");
        zoneMaterial->SetShader(zoneShader);
        MorixPropertySheet& saved = zoneMaterial->GetSavedProperties();
        saved.Clear();
        for (size_t i = 0; i < custom.zones.size(); ++i)
            saved.m_Colors[FastPropertyName(("_ZoneColor" + std::to_string(i)).c_str()).GetId()] = custom.zones[i].color;
        if (writer.AddObject(*zoneMaterial) == 0)
            Fail("cannot add the custom texture's material of " + listed.name);
        customTexture = Make<CustomRenderTexture>();
        made.assets.push_back(customTexture);
        customTexture->SetName("Custom Texture");
        customTexture->SetWidth(custom.size);
        customTexture->SetHeight(custom.size);
        customTexture->SetDepthFormat(kDepthFormatNone);
        customTexture->GetSettingsForWrite().filterMode = kTexFilterNearest;
        customTexture->SetMaterial(zoneMaterial->GetInstanceID());
        customTexture->SetInitColor(custom.initColor);
        customTexture->SetInitializationMode(CustomRenderTexture::UpdateMode::Once);
        customTexture->SetUpdateMode(CustomRenderTexture::UpdateMode::Once);
        if (writer.AddObject(*customTexture) == 0)
            Fail("cannot add the custom texture of " + listed.name);
    }
    // The scene's movie texture, written from its stored form (the builder has no movie class):
    // its clip first, then the texture, which stands for the instance ID of a texture made
    // here only to be named by the materials that show the movie.
    Texture2D* movieStandIn = nullptr;
    if (listed.hasMovie)
    {
        const ListedMovie& movie = listed.movie;
        AudioClip* clip = Make<AudioClip>();
        made.assets.push_back(clip);
        clip->SetName("Movie Audio");
        clip->m_Channels = 2;
        clip->m_Frequency = movie.audioRate;
        clip->m_BitsPerSample = 16;
        clip->m_Length = static_cast<float>(movie.pictures) / static_cast<float>(movie.frameRate);
        // Its sound is the movie's, queued by the movie as it decodes: nothing of its own to load.
        clip->m_LoadType = kAudioClipStreaming;
        clip->m_PreloadAudioData = false;
        const int64_t clipPathID = writer.AddObject(*clip);
        if (clipPathID == 0)
            Fail("cannot add the movie's audio clip of " + listed.name);
        movieStandIn = Make<Texture2D>();
        made.assets.push_back(movieStandIn);
        if (AddMovieTexture(writer, movie, "Movie", clipPathID, options.linearColorSpace ? 1 : 0, movieStandIn->GetInstanceID()) == 0)
            Fail("cannot write the movie texture of " + listed.name);
    }
    const float innerAngle = SpotInnerAngleOf(listed);
    const auto material = [&](const char* name, bool whiteTexture, const ColorRGBA& color, bool instanced, bool custom = false,
                              bool movie = false) {
        Texture& texture = movie && movieStandIn != nullptr       ? static_cast<Texture&>(*movieStandIn)
                           : custom && customTexture != nullptr ? static_cast<Texture&>(*customTexture)
                           : whiteTexture                       ? *white
                                                                : *checker;
        Material* made_ = MakeLitMaterial(name, litShader, texture, color);
        made_->GetSavedProperties().m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = innerAngle;
        made_->SetEnableInstancing(instanced);
        made.assets.push_back(made_);
        if (writer.AddObject(*made_) == 0)
            Fail("cannot add a material of " + listed.name);
        return made_;
    };

    GameObject* cameraObject = MakeGameObject("Main Camera", made);
    cameraObject->SetTag(kMainCameraTag);
    TransformOf(*cameraObject).SetLocalPosition(listed.camera.position);
    TransformOf(*cameraObject).SetLocalRotation(listed.camera.rotation);
    Camera* camera = Make<Camera>();
    cameraObject->AppendComponentPair(camera);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(listed.camera.background);
    camera->SetFieldOfView(listed.camera.fieldOfView);
    if (listed.camera.orthographic)
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(listed.camera.orthographicSize);
    }
    camera->SetNearClipPlane(listed.camera.nearClip);
    camera->SetFarClipPlane(listed.camera.farClip);
    camera->SetRenderingPath(static_cast<CameraRenderingPath>(listed.camera.renderingPath));
    camera->SetAllowHDR(listed.camera.hdr);
    camera->SetAllowMSAA(false);
    camera->SetDepth(0.0f);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The camera's "OnRenderImage" steps, in their order on the camera's game object.
    std::vector<MonoBehaviour*> effectScripts;
    for (const ListedImageEffect& effect : listed.imageEffects)
    {
        MonoBehaviour* behaviour = AddScriptBehaviour(*cameraObject, *effectScript, "image-effect script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureImageEffect");
        configure.Arguments().AddObject(behaviour->GetInstance());
        std::string numbers;
        for (const ColorRGBA& value : {effect.scale, effect.offset, effect.divisor})
            for (float channel : {value.r, value.g, value.b, value.a})
            {
                char number[32];
                std::snprintf(number, sizeof(number), "%.9g ", channel);
                numbers += number;
            }
        configure.Arguments().AddString(numbers.c_str());
        RunConfiguration(configure, "ConfigureImageEffect");
        effectScripts.push_back(behaviour);
    }
    // The script that checks the camera draws on the scene's rendering path.
    MonoBehaviour* cameraPathBehaviour = nullptr;
    if (checksPath)
    {
        cameraPathBehaviour = AddScriptBehaviour(*cameraObject, *cameraPathAdded.script, "camera-path script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureCameraPath");
        configure.Arguments().AddObject(cameraPathBehaviour->GetInstance());
        configure.Arguments().AddInt(listed.camera.renderingPath);
        RunConfiguration(configure, "ConfigureCameraPath");
    }
    // The script that sets the game's pipeline asset while the scene plays.
    MonoBehaviour* pipelineBehaviour =
        listed.pipeline ? AddScriptBehaviour(*cameraObject, *pipelineAdded.script, "pipeline script") : nullptr;
    // The script that records the camera's command buffer and adds it at its event.
    MonoBehaviour* commandBufferBehaviour = nullptr;
    if (listed.hasCommandBuffer)
    {
        const ListedCommandBuffer& entry = listed.commandBuffer;
        commandBufferBehaviour = AddScriptBehaviour(*cameraObject, *commandBufferAdded.script, "command-buffer script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureCommandBuffer");
        configure.Arguments().AddObject(commandBufferBehaviour->GetInstance());
        configure.Arguments().AddInt(entry.event);
        configure.Arguments().AddInt(entry.size);
        std::string numbers;
        const float values[] = {entry.clearColor.r, entry.clearColor.g, entry.clearColor.b, entry.clearColor.a, entry.tint[0], entry.tint[1],
                                entry.tint[2],      entry.tint[3],      entry.rect[0],      entry.rect[1],      entry.rect[2], entry.rect[3]};
        for (float value : values)
        {
            char number[32];
            std::snprintf(number, sizeof(number), "%.9g ", value);
            numbers += number;
        }
        configure.Arguments().AddString(numbers.c_str());
        RunConfiguration(configure, "ConfigureCommandBuffer");
    }

    // The script's render texture, checker, triangle, copy and quad, as the scene file gives them.
    if (listed.hasScriptDraws)
    {
        const ListedScriptDraws& draws = listed.scriptDraws;
        MonoBehaviour* behaviour = AddScriptBehaviour(*cameraObject, *drawsAdded.script, "script-draws script");
        std::string colors;
        for (const ColorRGBA& color : {draws.clearColor, draws.triangleColor, draws.checkerColors[0], draws.checkerColors[1]})
            for (float channel : {color.r, color.g, color.b, color.a})
            {
                char number[32];
                std::snprintf(number, sizeof(number), "%.9g ", channel);
                colors += number;
            }
        ManagedMethodCall configure = ConfigurationCall("ConfigureScriptDraws");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddInt(draws.size);
        configure.Arguments().AddFloat(draws.triangleCorner);
        configure.Arguments().AddInt(draws.checkerSize);
        configure.Arguments().AddInt(draws.checkerCell);
        configure.Arguments().AddInt(draws.copyX);
        configure.Arguments().AddInt(draws.copyY);
        configure.Arguments().AddString(colors.c_str());
        configure.Arguments().AddFloat(draws.quadPosition.x);
        configure.Arguments().AddFloat(draws.quadPosition.y);
        configure.Arguments().AddFloat(draws.quadPosition.z);
        configure.Arguments().AddFloat(draws.quadScale);
        RunConfiguration(configure, "ConfigureScriptDraws");
    }
    // The script's cameras, weights and quad, as the scene file gives them.
    if (listed.hasTexturePlayables)
    {
        const ListedTexturePlayables& playables = listed.texturePlayables;
        MonoBehaviour* behaviour = AddScriptBehaviour(*cameraObject, *texturePlayablesAdded.script, "texture-playables script");
        std::string colors;
        for (const ColorRGBA& color : {playables.firstColor, playables.secondColor})
            for (float channel : {color.r, color.g, color.b, color.a})
            {
                char number[32];
                std::snprintf(number, sizeof(number), "%.9g ", channel);
                colors += number;
            }
        ManagedMethodCall configure = ConfigurationCall("ConfigureTexturePlayables");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddInt(playables.size);
        configure.Arguments().AddString(colors.c_str());
        configure.Arguments().AddFloat(playables.firstWeight);
        configure.Arguments().AddFloat(playables.secondWeight);
        configure.Arguments().AddFloat(playables.quadPosition.x);
        configure.Arguments().AddFloat(playables.quadPosition.y);
        configure.Arguments().AddFloat(playables.quadPosition.z);
        configure.Arguments().AddFloat(playables.quadScale);
        configure.Arguments().AddBool(playables.materialEffect);
        RunConfiguration(configure, "ConfigureTexturePlayables");
    }
    // The script's quads, their count, step and colour, as the scene file gives them.
    if (listed.hasIndirectDraws)
    {
        const ListedIndirectDraws& draws = listed.indirectDraws;
        MonoBehaviour* behaviour = AddScriptBehaviour(*cameraObject, *indirectDrawsAdded.script, "indirect-draws script");
        std::string numbers;
        for (float value : {draws.quadPosition.x, draws.quadPosition.y, draws.quadPosition.z, draws.quadScale, draws.step.x, draws.step.y,
                            draws.step.z, draws.color.r, draws.color.g, draws.color.b, draws.color.a, draws.releasedOffset.x,
                            draws.releasedOffset.y, draws.releasedOffset.z})
        {
            char number[32];
            std::snprintf(number, sizeof(number), "%.9g ", value);
            numbers += number;
        }
        ManagedMethodCall configure = ConfigurationCall("ConfigureIndirectDraws");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddInt(draws.count);
        configure.Arguments().AddString(numbers.c_str());
        RunConfiguration(configure, "ConfigureIndirectDraws");
    }

    // The two views: the main camera's script, configured once the cubes are made, and the
    // second camera as the script finds it (whole screen, field of view 60, every layer), drawn
    // after the main one.
    MonoBehaviour* viewsBehaviour = nullptr;
    if (listed.hasCameraViews)
    {
        const SceneCamera& entry = listed.cameraViews.second;
        viewsBehaviour = AddScriptBehaviour(*cameraObject, *viewsAdded.script, "camera-views script");
        GameObject* secondObject = MakeGameObject("Second Camera", made);
        TransformOf(*secondObject).SetLocalPosition(entry.position);
        TransformOf(*secondObject).SetLocalRotation(entry.rotation);
        Camera* second = Make<Camera>();
        secondObject->AppendComponentPair(second);
        second->SetClearFlags(kCameraClearSolidColor);
        second->SetBackgroundColor(entry.background);
        second->SetFieldOfView(60.0f);
        second->SetNearClipPlane(entry.nearClip);
        second->SetFarClipPlane(entry.farClip);
        second->SetRenderingPath(kCameraRenderingPathForward);
        second->SetAllowHDR(false);
        second->SetAllowMSAA(false);
        second->SetDepth(1.0f);
        second->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    }

    for (size_t i = 0; i < listed.lights.size(); ++i)
    {
        const ListedLight& entry = listed.lights[i];
        const char* names[] = {"Spot Light", "Directional Light", "Point Light"};
        GameObject* lightObject = MakeGameObject(names[static_cast<int32_t>(entry.type)], made);
        TransformOf(*lightObject).SetLocalPosition(entry.position);
        TransformOf(*lightObject).SetLocalRotation(entry.rotation);
        Light* light = Make<Light>();
        lightObject->AppendComponentPair(light);
        light->SetType(static_cast<LightType>(entry.type));
        light->SetColor(entry.color);
        light->SetIntensity(entry.intensity);
        light->SetRange(entry.range);
        light->SetSpotAngle(entry.spotAngle);
        light->SetShadowType(entry.shadowType);
        light->SetShadowStrength(entry.shadowStrength);
        light->SetDrawHalo(entry.drawHalo);
    }

    // The game object whose script changes the lights at its frame.
    MonoBehaviour* lightChangesBehaviour = nullptr;
    if (listed.hasLightChanges)
    {
        const ListedLightChanges& changes = listed.lightChanges;
        lightChangesBehaviour = AddScriptBehaviour(*MakeGameObject("Light Changes", made), *lightChangesAdded.script, "light-changes script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureLightChanges");
        configure.Arguments().AddObject(lightChangesBehaviour->GetInstance());
        configure.Arguments().AddInt(changes.atFrame);
        configure.Arguments().AddFloat(changes.ambientLight.r);
        configure.Arguments().AddFloat(changes.ambientLight.g);
        configure.Arguments().AddFloat(changes.ambientLight.b);
        configure.Arguments().AddFloat(changes.pointColor.r);
        configure.Arguments().AddFloat(changes.pointColor.g);
        configure.Arguments().AddFloat(changes.pointColor.b);
        configure.Arguments().AddFloat(changes.pointIntensity);
        configure.Arguments().AddFloat(changes.pointRange);
        configure.Arguments().AddFloat(changes.spotAngle);
        float spotInnerAngle = 0.0f;
        for (auto light = listed.lights.rbegin(); light != listed.lights.rend(); ++light)
            if (light->type == SampleLightType::kSpot)
                spotInnerAngle = light->innerSpotAngle;
        configure.Arguments().AddFloat(spotInnerAngle);
        RunConfiguration(configure, "ConfigureLightChanges");
        if (changes.hasAmbientProbe)
        {
            ManagedMethodCall probe = ConfigurationCall("ConfigureLightChangesProbe");
            probe.Arguments().AddObject(lightChangesBehaviour->GetInstance());
            probe.Arguments().AddFloat(changes.ambientProbe.r);
            probe.Arguments().AddFloat(changes.ambientProbe.g);
            probe.Arguments().AddFloat(changes.ambientProbe.b);
            RunConfiguration(probe, "ConfigureLightChangesProbe");
        }
    }

    // The game object whose script changes the realtime-GI scene's surfaces at its frames.
    MonoBehaviour* surfaceChangesBehaviour = nullptr;
    if (listed.hasGISurfaceChanges)
    {
        const ListedGISurfaceChanges& changes = listed.giSurfaceChanges;
        surfaceChangesBehaviour =
            AddScriptBehaviour(*MakeGameObject("GI Surface Changes", made), *surfaceChangesAdded.script, "GI-surface-changes script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureGISurfaceChanges");
        configure.Arguments().AddObject(surfaceChangesBehaviour->GetInstance());
        configure.Arguments().AddInt(changes.emissionAtFrame);
        configure.Arguments().AddInt(changes.emissionPatch);
        configure.Arguments().AddFloat(changes.emission.r);
        configure.Arguments().AddFloat(changes.emission.g);
        configure.Arguments().AddFloat(changes.emission.b);
        configure.Arguments().AddInt(changes.colourAtFrame);
        configure.Arguments().AddInt(changes.colourPatch);
        configure.Arguments().AddFloat(changes.colour.r);
        configure.Arguments().AddFloat(changes.colour.g);
        configure.Arguments().AddFloat(changes.colour.b);
        RunConfiguration(configure, "ConfigureGISurfaceChanges");
    }
    // The game object whose script drives the GI debug view.
    MonoBehaviour* giDebugViewBehaviour = nullptr;
    if (listed.hasGIDebugView)
        giDebugViewBehaviour = AddScriptBehaviour(*MakeGameObject("GI Debug View", made), *giDebugViewAdded.script, "GI-debug-view script");

    // The lens flare of a light: a flare asset of one element over the white texel, the camera
    // drawing flares.
    Flare* flareAsset = nullptr;
    if (listed.hasFlare)
    {
        flareAsset = Make<Flare>();
        flareAsset->SetName("Flare");
        flareAsset->Reset();
        flareAsset->SetTexture(white);
        flareAsset->SetTextureLayout(2);
        flareAsset->SetUseFog(false);
        FlareElement& element = flareAsset->GetElements()[0];
        element.m_Size = listed.flare.size;
        element.m_Zoom = false;
        element.m_UseLightColor = false;
        element.m_Color = listed.flare.color;
        made.assets.push_back(flareAsset);
        if (writer.AddObject(*flareAsset) == 0)
            Fail("cannot add the flare of " + listed.name);
        cameraObject->AppendComponentPair(Make<FlareLayer>());
    }
    if (listed.hasGUITexture)
        cameraObject->AppendComponentPair(Make<GUILayer>());
    if (flareAsset != nullptr)
    {
        Light* flaredLight = nullptr;
        size_t lightIndex = 0;
        for (GameObject* gameObject : made.gameObjects)
            if (Light* light = gameObject->QueryComponent<Light>())
                if (lightIndex++ == static_cast<size_t>(listed.flare.light))
                    flaredLight = light;
        if (flaredLight == nullptr)
            Fail("the flare of " + listed.name + " names no light");
        flaredLight->SetFlare(flareAsset);
    }
    if (listed.hasProjector)
    {
        const ListedProjector& entry = listed.projector;
        Shader* projectedShader = Make<Shader>();
        made.assets.push_back(projectedShader);
        writer.MapExternalReference(projectedShader->GetInstanceID(), kSharedAssetsFileName, kProjectedColorShaderPathID);
        Material* projectedMaterial = Make<Material>();
        projectedMaterial->SetName("Projected");
        projectedMaterial->SetShader(projectedShader);
        projectedMaterial->GetSavedProperties().Clear();
        projectedMaterial->GetSavedProperties().m_Colors[FastPropertyName("_Color").GetId()] = entry.color;
        projectedMaterial->GetSavedProperties().m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = innerAngle;
        made.assets.push_back(projectedMaterial);
        if (writer.AddObject(*projectedMaterial) == 0)
            Fail("cannot add the projector material of " + listed.name);
        GameObject* projectorObject = MakeGameObject("Projector", made);
        TransformOf(*projectorObject).SetLocalPosition(entry.position);
        TransformOf(*projectorObject).SetLocalRotation(entry.rotation);
        Projector* projector = Make<Projector>();
        projectorObject->AppendComponentPair(projector);
        projector->Reset();
        projector->SetOrthographic(true);
        projector->SetOrthographicSize(entry.size);
        projector->SetAspectRatio(entry.aspect);
        projector->SetNearClipPlane(entry.nearClip);
        projector->SetFarClipPlane(entry.farClip);
        materialByScript(*projectorObject, *projectedMaterial);
    }
    if (listed.hasGUITexture)
    {
        const ListedGUITexture& entry = listed.guiTexture;
        GameObject* guiObject = MakeGameObject("GUI Texture", made);
        // Placed by its pixel inset alone.
        TransformOf(*guiObject).SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
        GUITexture* gui = Make<GUITexture>();
        guiObject->AppendComponentPair(gui);
        gui->Reset();
        gui->SetPixelInset(Rectf(entry.x, entry.y, entry.width, entry.height));
        gui->SetColor(entry.color);
        gui->SetTexture(white);
    }

    // A room of six walls about the origin, each one white texel times its colour (+x, -x, +y,
    // -y, +z, -z) on the layer: cubes of half-size wallHalfSize whose inner faces lie
    // halfSize from the origin, so the six overlap only outside the room. Their cube mesh is
    // stored with the scene, apart from the other scenes' drawn cube.
    auto addWallRoom = [&](float halfSize, float wallHalfSize, const ColorRGBA (&walls)[6], int32_t layer) {
        Mesh* wallMesh = MakeLitCubeMesh(constants);
        made.assets.push_back(wallMesh);
        wallMesh->SetName("Wall");
        if (writer.AddObject(*wallMesh) == 0)
            Fail("cannot add the wall mesh of " + listed.name);
        const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                     Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
        for (int32_t wall = 0; wall < 6; ++wall)
        {
            Material* wallMaterial = material("Wall", true, walls[wall], false);
            GameObject* wallObject = MakeGameObject(("Wall " + std::to_string(wall)).c_str(), made);
            wallObject->SetLayer(layer);
            TransformOf(*wallObject)
                .SetLocalPositionRotationScale(normals[wall] * (halfSize + wallHalfSize), Quaternionf::identity(),
                                               Vector3f(wallHalfSize, wallHalfSize, wallHalfSize));
            AddMeshRenderer(*wallObject, wallMesh, *wallMaterial, false, false);
        }
    };

    if (listed.hasGround)
    {
        const SceneGround& ground = listed.ground;
        Material* groundMaterial = material("Ground", true, ground.color, false);
        GameObject* groundObject = MakeGameObject("Ground", made);
        // The shared ground mesh is scene 0's square, scaled to this one's sizes.
        TransformOf(*groundObject).SetLocalPosition(Vector3f(ground.centerX, ground.height, ground.centerZ));
        TransformOf(*groundObject).SetLocalScale(Vector3f(ground.sizeX / constants.groundSize, 1.0f, ground.sizeZ / constants.groundSize));
        AddMeshRenderer(*groundObject, meshes.ground, *groundMaterial, false, true);
    }
    // The billboards: each a renderer of an asset of its own (the quad of two triangles, of the
    // scene's size) naming a material of its colour, all stored with the scene.
    if (!listed.billboards.empty())
    {
        Shader* billboardShader = Make<Shader>();
        made.assets.push_back(billboardShader);
        writer.MapExternalReference(billboardShader->GetInstanceID(), kSharedAssetsFileName, kBillboardShaderPathID);
        const Vector2f corners[4] = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f), Vector2f(0.5f, 1.0f), Vector2f(-0.5f, 1.0f)};
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        for (size_t i = 0; i < listed.billboards.size(); ++i)
        {
            const ListedBillboard& entry = listed.billboards[i];
            Material* billboardMaterial = Make<Material>();
            made.assets.push_back(billboardMaterial);
            billboardMaterial->SetName("Billboard");
            billboardMaterial->SetShader(billboardShader);
            billboardMaterial->GetSavedProperties().Clear();
            billboardMaterial->GetSavedProperties().m_Colors[FastPropertyName("_Color").GetId()] = entry.color;
            billboardMaterial->GetSavedProperties().m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = innerAngle;
            if (writer.AddObject(*billboardMaterial) == 0)
                Fail("cannot add a billboard material of " + listed.name);
            BillboardAsset* asset = Make<BillboardAsset>();
            made.assets.push_back(asset);
            asset->SetName("Billboard");
            asset->SetWidth(listed.billboardAsset.width);
            asset->SetHeight(listed.billboardAsset.height);
            asset->SetBottom(listed.billboardAsset.bottom);
            asset->SetVertices(corners, 4);
            asset->SetIndices(indices, 6);
            asset->SetMaterial(billboardMaterial->GetInstanceID());
            if (writer.AddObject(*asset) == 0)
                Fail("cannot add a billboard asset of " + listed.name);
            GameObject* billboardObject = MakeGameObject(("Billboard " + std::to_string(i)).c_str(), made);
            TransformOf(*billboardObject).SetLocalPosition(entry.position);
            TransformOf(*billboardObject).SetLocalScale(Vector3f(entry.scaleX, entry.scaleY, 1.0f));
            BillboardRenderer* renderer = Make<BillboardRenderer>();
            billboardObject->AppendComponentPair(renderer);
            renderer->SetBillboard(asset->GetInstanceID());
        }
    }
    // The room, the capture camera with its script, the cube it renders into and the sky that
    // shows it: the scene's camera sees everything but the room's layer and clears to the sky.
    MonoBehaviour* captureBehaviour = nullptr;
    Material* cubeSkyMaterial = nullptr;
    if (listed.hasCubemap)
    {
        const ListedCubemap& room = listed.cubemap;
        RenderTexture* cube = Make<RenderTexture>();
        made.assets.push_back(cube);
        cube->SetName("Room Cube");
        cube->SetWidth(room.size);
        cube->SetHeight(room.size);
        cube->SetDimension(kTexDimCube);
        cube->SetDepthFormat(kDepthFormatNone);
        cube->SetUseMipMap(false);
        if (writer.AddObject(*cube) == 0)
            Fail("cannot add the cube render texture of " + listed.name);
        Shader* cubeSky = Make<Shader>();
        made.assets.push_back(cubeSky);
        writer.MapExternalReference(cubeSky->GetInstanceID(), kSharedAssetsFileName, kCubeSkyShaderPathID);
        cubeSkyMaterial = Make<Material>();
        made.assets.push_back(cubeSkyMaterial);
        cubeSkyMaterial->SetName("Cube Sky");
        cubeSkyMaterial->SetShader(cubeSky);
        MorixPropertySheet& saved = cubeSkyMaterial->GetSavedProperties();
        saved.Clear();
        MorixTexEnv env;
        env.m_Texture = cube;
        saved.m_TexEnvs[FastPropertyName("_Tex").GetId()] = env;
        if (writer.AddObject(*cubeSkyMaterial) == 0)
            Fail("cannot add the cube sky material of " + listed.name);
        // The camera's own sky, which a script gives its Skybox when the scene loads.
        cameraObject->AppendComponentPair(Make<Skybox>());
        materialByScript(*cameraObject, *cubeSkyMaterial);
        camera->SetClearFlags(kCameraClearSkybox);
        camera->SetCullingMask(~(1u << room.layer));

        // Walls of cubes of half-size 2 about the room of half-size 1.
        addWallRoom(1.0f, 2.0f, room.walls, room.layer);

        GameObject* captureObject = MakeGameObject("Cube Camera", made);
        TransformOf(*captureObject).SetLocalPosition(room.capturePosition);
        Camera* capture = Make<Camera>();
        captureObject->AppendComponentPair(capture);
        capture->SetEnabled(false);
        capture->SetClearFlags(kCameraClearSolidColor);
        capture->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        capture->SetCullingMask(1u << room.layer);
        capture->SetNearClipPlane(0.05f);
        capture->SetFarClipPlane(10.0f);
        capture->SetRenderingPath(kCameraRenderingPathForward);
        capture->SetAllowHDR(false);
        capture->SetAllowMSAA(false);
        captureBehaviour = AddScriptBehaviour(*captureObject, *captureScript, "cube capture script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureCubemapCapture");
        configure.Arguments().AddObject(captureBehaviour->GetInstance());
        configure.Arguments().AddObject(GetOrCreateManagedObject(capture));
        configure.Arguments().AddObject(GetOrCreateManagedObject(cube));
        RunConfiguration(configure, "ConfigureCubemapCapture");
    }

    // The reflection probes' room, the realtime probes that capture it when the scene wakes
    // (they see only the room's layer), and the mirror sphere between them.
    if (listed.hasReflections)
    {
        const ListedReflections& room = listed.reflections;
        // Walls of cubes of the room's own half-size.
        addWallRoom(room.roomHalfSize, room.roomHalfSize, room.walls, room.layer);
        for (size_t i = 0; i < room.probes.size(); ++i)
        {
            const ListedReflectionProbe& entry = room.probes[i];
            GameObject* probeObject = MakeGameObject(("Reflection Probe " + std::to_string(i)).c_str(), made);
            TransformOf(*probeObject).SetLocalPosition(entry.position);
            ReflectionProbe* probe = Make<ReflectionProbe>();
            probeObject->AppendComponentPair(probe);
            probe->Reset();
            probe->SetMode(kReflectionProbeModeRealtime);
            probe->SetRefreshMode(static_cast<ReflectionProbeRefreshMode>(entry.refreshMode));
            probe->SetTimeSlicingMode(kReflectionProbeTimeSliceNone);
            probe->SetResolution(entry.resolution);
            probe->SetBoxSize(entry.boxSize);
            probe->SetCullingMask(entry.seesScene ? ~(1u << room.sphereLayer) : 1u << room.layer);
            probe->SetShadowDistance(entry.shadowDistance);
            probe->SetClearFlags(kCameraClearSolidColor);
            probe->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
            // Plain colours need no HDR capture, and a headless game has no HDR format to warn about.
            probe->SetHDR(false);
        }
        Mesh* sphereMesh = MakeSphereMesh();
        made.assets.push_back(sphereMesh);
        if (writer.AddObject(*sphereMesh) == 0)
            Fail("cannot add the mirror sphere's mesh of " + listed.name);
        Shader* mirrorShader = Make<Shader>();
        made.assets.push_back(mirrorShader);
        writer.MapExternalReference(mirrorShader->GetInstanceID(), kSharedAssetsFileName, kProbeMirrorShaderPathID);
        Material* mirrorMaterial = Make<Material>();
        made.assets.push_back(mirrorMaterial);
        mirrorMaterial->SetName("Mirror");
        mirrorMaterial->SetShader(mirrorShader);
        mirrorMaterial->GetSavedProperties().Clear();
        if (writer.AddObject(*mirrorMaterial) == 0)
            Fail("cannot add the mirror material of " + listed.name);
        GameObject* sphereObject = MakeGameObject("Mirror Sphere", made);
        sphereObject->SetLayer(room.sphereLayer);
        const float r = room.sphereRadius;
        TransformOf(*sphereObject).SetLocalPositionRotationScale(room.spherePosition, Quaternionf::identity(), Vector3f(r, r, r));
        AddMeshRenderer(*sphereObject, sphereMesh, *mirrorMaterial, false, false);
    }

    std::vector<MonoBehaviour*> materialScripts;
    std::vector<MonoBehaviour*> customScripts;
    std::vector<GameObject*> cubeObjects;
    for (size_t i = 0; i < listed.cubes.size(); ++i)
    {
        const ListedCube& cube = listed.cubes[i];
        // A cube whose script makes its material stores a white one: only the script's shows
        // the listed colour.
        Material* cubeMaterial =
            material("Cube", cube.whiteTexture, cube.scriptMaterial ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f) : cube.color, false, cube.customTexture,
                     cube.movieTexture);
        GameObject* cubeObject = MakeGameObject(("Cube " + std::to_string(i)).c_str(), made);
        cubeObject->SetLayer(cube.layer);
        TransformOf(*cubeObject).SetLocalPositionRotationScale(cube.position, cube.rotation, cube.scale);
        AddMeshRenderer(*cubeObject, meshes.litCube, *cubeMaterial, cube.castShadows, cube.receiveShadows);
        cubeObject->QueryComponent<MeshRenderer>()->SetLightProbeUsage(cube.lightProbeUsage);
        if (cube.lightProbeUsage == kLightProbeUsageProxyVolume)
        {
            LightProbeProxyVolume* volume = Make<LightProbeProxyVolume>();
            volume->Reset();
            cubeObject->AppendComponentPair(volume);
        }
        if (cube.customTexture && customAdded.script != nullptr)
        {
            MonoBehaviour* zonesBehaviour = AddScriptBehaviour(*cubeObject, *customAdded.script, "custom-texture script");
            std::string zones;
            char number[32];
            for (const ListedTextureZone& zone : listed.customTexture.zones)
                for (float value : {zone.centerX, zone.centerY, zone.sizeX, zone.sizeY})
                {
                    std::snprintf(number, sizeof(number), "%.9g ", value);
                    zones += number;
                }
            ManagedMethodCall configure = ConfigurationCall("ConfigureCustomTexture");
            configure.Arguments().AddObject(zonesBehaviour->GetInstance());
            configure.Arguments().AddString(zones.c_str());
            RunConfiguration(configure, "ConfigureCustomTexture");
            customScripts.push_back(zonesBehaviour);
        }
        if (cube.movieTexture && movieAdded.script != nullptr)
        {
            // The movie's sound plays through a source of the cube's own, 2D, at full volume.
            AudioSource* source = Make<AudioSource>();
            cubeObject->AppendComponentPair(source);
            source->SetSpatialBlend(0.0f);
            source->SetVolume(1.0f);
            source->SetPlayOnAwake(false);
            source->SetLoop(listed.movie.loop);
            AddScriptBehaviour(*cubeObject, *movieAdded.script, "movie script");
        }
        cubeObjects.push_back(cubeObject);
        if (!cube.scriptMaterial)
            continue;
        MonoBehaviour* behaviour = AddScriptBehaviour(*cubeObject, *materialScript, "material script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureScriptMaterial");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddFloat(cube.color.r);
        configure.Arguments().AddFloat(cube.color.g);
        configure.Arguments().AddFloat(cube.color.b);
        configure.Arguments().AddFloat(cube.color.a);
        RunConfiguration(configure, "ConfigureScriptMaterial");
        materialScripts.push_back(behaviour);
    }
    // The scene's baked occlusion data and its settings: the cubes are the baked static
    // objects in their order, the door is the one baked portal.
    MonoBehaviour* doorBehaviour = nullptr;
    std::vector<MonoBehaviour*> watcherScripts;
    OcclusionCullingData* occlusionData = nullptr;
    OcclusionCullingSettings* occlusionSettings = nullptr;
    if (listed.hasOcclusion)
    {
        const ListedOcclusion& occlusion = listed.occlusion;
        for (int32_t index : occlusion.watched)
        {
            MonoBehaviour* watcher = Make<MonoBehaviour>();
            cubeObjects[static_cast<size_t>(index)]->AppendComponentPair(watcher);
            watcher->SetScript(watcherAdded.script->GetInstanceID());
            watcherScripts.push_back(watcher);
        }
        GameObject* door = MakeGameObject("Door", made);
        OcclusionPortal* portal = Make<OcclusionPortal>();
        door->AppendComponentPair(portal);
        doorBehaviour = AddScriptBehaviour(*door, *doorAdded.script, "occlusion door's script");
        ManagedMethodCall configure = ConfigurationCall("ConfigureOcclusionDoor");
        configure.Arguments().AddObject(doorBehaviour->GetInstance());
        configure.Arguments().AddInt(occlusion.closeAtFrame);
        RunConfiguration(configure, "ConfigureOcclusionDoor");

        // A cube's world box: its half-size 1, scaled and turned, about its position.
        const auto cubeBox = [&](const ListedCube& cube) {
            const Vector3f x = RotateVectorByQuat(cube.rotation, Vector3f(cube.scale.x, 0, 0)),
                           y = RotateVectorByQuat(cube.rotation, Vector3f(0, cube.scale.y, 0)),
                           z = RotateVectorByQuat(cube.rotation, Vector3f(0, 0, cube.scale.z));
            const Vector3f half(std::fabs(x.x) + std::fabs(y.x) + std::fabs(z.x), std::fabs(x.y) + std::fabs(y.y) + std::fabs(z.y),
                                std::fabs(x.z) + std::fabs(y.z) + std::fabs(z.z));
            const Vector3f low = cube.position - half, high = cube.position + half;
            return occlusion::Box{{low.x, low.y, low.z}, {high.x, high.y, high.z}};
        };
        OcclusionBakeDescription bake;
        for (size_t i = 0; i < listed.cubes.size(); ++i)
            bake.objects.push_back({cubeBox(listed.cubes[i]), static_cast<int32_t>(i)});
        for (const ListedOcclusionCell& cell : occlusion.cells)
            bake.cells.push_back(occlusion::Box{{cell.min.x, cell.min.y, cell.min.z}, {cell.max.x, cell.max.y, cell.max.z}});
        for (int32_t index : occlusion.occluders)
            bake.AddSolidBox(cubeBox(listed.cubes[static_cast<size_t>(index)]));
        occlusion::Gate gate{};
        for (int c = 0; c < 4; ++c)
            gate.corners[c] = occlusion::Vec3{occlusion.portalCorners[c].x, occlusion.portalCorners[c].y, occlusion.portalCorners[c].z};
        // Portal user values follow the renderer table's slots.
        gate.userValue = static_cast<int32_t>(listed.cubes.size());
        gate.cellA = occlusion.portalCells[0];
        gate.cellB = occlusion.portalCells[1];
        bake.gates.push_back(gate);
        const std::vector<uint8_t> baked = BakeOcclusionData(bake);

        // The builder runs without the player's modules: it loads the bake through an interface
        // of its own.
        static OcclusionCullingInterface builderOcclusion;
        if (GetOcclusionCullingInterface() == nullptr)
        {
            FillOcclusionCullingInterface(builderOcclusion);
            SetOcclusionCullingInterface(&builderOcclusion);
        }
        occlusionData = Make<OcclusionCullingData>();
        made.assets.push_back(occlusionData);
        occlusionData->SetName(listed.name.c_str());
        occlusionData->SetBakedBytes(baked.data(), static_cast<int32_t>(baked.size()));
        if (occlusionData->GetRuntimeData() == nullptr)
            Fail("the occlusion runtime refuses the baked data of " + listed.name);
        // Any GUID both name: the data finds the scene's slice by it.
        const GUID sceneGUID(0x4F43434Cu, static_cast<uint32_t>(buildIndex), 0u, 1u);
        OcclusionScene entry;
        entry.sizeRenderers = static_cast<int32_t>(listed.cubes.size());
        entry.sizePortals = 1;
        entry.scene = sceneGUID;
        occlusionData->GetScenes().push_back(entry);
        occlusionSettings = Make<OcclusionCullingSettings>();
        made.assets.push_back(occlusionSettings);
        occlusionSettings->SetSceneGUID(sceneGUID);
        occlusionSettings->SetOcclusionCullingData(occlusionData);
        for (GameObject* cubeObject : cubeObjects)
            occlusionSettings->GetStaticRenderers().push_back(cubeObject->QueryComponent<MeshRenderer>());
        occlusionSettings->GetPortals().push_back(portal);
    }
    if (viewsBehaviour != nullptr)
    {
        const ListedCameraViews& views = listed.cameraViews;
        const auto rectText = [](const float* rect) {
            char text[96];
            std::snprintf(text, sizeof(text), "%.9g %.9g %.9g %.9g", rect[0], rect[1], rect[2], rect[3]);
            return std::string(text);
        };
        GameObject* swappedObject = nullptr;
        for (GameObject* gameObject : made.gameObjects)
            if (std::string(gameObject->GetName()) == "Cube " + std::to_string(views.swapCube))
                swappedObject = gameObject;
        if (swappedObject == nullptr)
            Fail("the camera views of " + listed.name + " swap the material of a cube that is not made");
        ManagedMethodCall configure = ConfigurationCall("ConfigureCameraScripts");
        configure.Arguments().AddObject(viewsBehaviour->GetInstance());
        configure.Arguments().AddString(rectText(views.mainRect).c_str());
        configure.Arguments().AddString(rectText(views.secondRect).c_str());
        configure.Arguments().AddFloat(views.second.fieldOfView);
        configure.Arguments().AddInt(int32_t(views.secondCullingMask));
        configure.Arguments().AddObject(GetOrCreateManagedObject(swappedObject->QueryComponent<MeshRenderer>()));
        configure.Arguments().AddFloat(views.swapColor.r);
        configure.Arguments().AddFloat(views.swapColor.g);
        configure.Arguments().AddFloat(views.swapColor.b);
        configure.Arguments().AddFloat(views.swapColor.a);
        RunConfiguration(configure, "ConfigureCameraScripts");
    }
    std::vector<MonoBehaviour*> meshScripts;
    std::vector<MonoBehaviour*> atlasScripts;
    for (const ListedScriptMesh& listedMesh : listed.scriptMeshes)
    {
        Material* meshMaterial = material(listedMesh.name.c_str(), listedMesh.whiteTexture, listedMesh.color, false);
        GameObject* meshObject = MakeGameObject(listedMesh.name.c_str(), made);
        TransformOf(*meshObject).SetLocalPositionRotationScale(listedMesh.position, listedMesh.rotation,
                                                               Vector3f(listedMesh.scale, listedMesh.scale, listedMesh.scale));
        AddMeshRenderer(*meshObject, nullptr, *meshMaterial, false, false);
        MonoBehaviour* behaviour = AddScriptBehaviour(*meshObject, *meshScript, "mesh script");
        std::string corners;
        std::string faces;
        // Room for three "%.9g " numbers of the longest form ("-1.23456789e-308 ").
        char number[64];
        for (const Vector3f& corner : listedMesh.corners)
        {
            std::snprintf(number, sizeof(number), "%.9g %.9g %.9g ", corner.x, corner.y, corner.z);
            corners += number;
        }
        for (const std::vector<ScriptMeshFaceCorner>& face : listedMesh.faces)
        {
            faces += std::to_string(face.size()) + " ";
            for (const ScriptMeshFaceCorner& corner : face)
            {
                std::snprintf(number, sizeof(number), "%d %.9g %.9g ", corner.corner, corner.u, corner.v);
                faces += number;
            }
        }
        ManagedMethodCall configure = ConfigurationCall("ConfigureScriptMesh");
        configure.Arguments().AddObject(behaviour->GetInstance());
        configure.Arguments().AddString(corners.c_str());
        configure.Arguments().AddString(faces.c_str());
        RunConfiguration(configure, "ConfigureScriptMesh");
        meshScripts.push_back(behaviour);
        if (!listedMesh.atlasTexture)
            continue;
        // The script that packs the mesh's texture when the scene starts, after the mesh script.
        MonoBehaviour* atlasBehaviour = AddScriptBehaviour(*meshObject, *atlasAdded.script, "texture-atlas script");
        std::string colors;
        for (const ColorRGBA& color : listedMesh.atlasColors)
            for (float channel : {color.r, color.g, color.b, color.a})
            {
                std::snprintf(number, sizeof(number), "%.9g ", channel);
                colors += number;
            }
        ManagedMethodCall configureAtlas = ConfigurationCall("ConfigureTextureScripts");
        configureAtlas.Arguments().AddObject(atlasBehaviour->GetInstance());
        configureAtlas.Arguments().AddInt(listedMesh.atlasInputSize);
        configureAtlas.Arguments().AddString(colors.c_str());
        RunConfiguration(configureAtlas, "ConfigureTextureScripts");
        atlasScripts.push_back(atlasBehaviour);
    }
    // The skinned ribbon: "Rig" holding "Bone 0", "Bone 1" (each with the bone script) and
    // "Ribbon", whose skinned mesh renderer the bones deform.
    std::vector<MonoBehaviour*> boneScripts;
    if (listed.hasSkinnedRibbon)
    {
        const ListedSkinnedRibbon& ribbon = listed.skinnedRibbon;
        Mesh* ribbonMesh = MakeRibbonMesh(ribbon);
        made.assets.push_back(ribbonMesh);
        if (writer.AddObject(*ribbonMesh) == 0)
            Fail("cannot add the ribbon mesh of " + listed.name);
        Material* ribbonMaterial = material("Ribbon", true, ribbon.color, false);
        GameObject* rig = MakeGameObject("Rig", made);
        TransformOf(*rig).SetLocalPosition(ribbon.rig);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (int b = 0; b < 2; ++b)
        {
            const ListedRibbonBone& entry = ribbon.bones[b];
            GameObject* bone = MakeGameObject(("Bone " + std::to_string(b)).c_str(), made);
            SetParent(*bone, *rig, made);
            TransformOf(*bone).SetLocalPosition(entry.position);
            bones.push_back(PPtr<Transform>(&TransformOf(*bone)));
            if (listed.hasAnimator)
                continue;
            MonoBehaviour* behaviour = AddScriptBehaviour(*bone, *boneScript, "bone script");
            ManagedMethodCall configure = ConfigurationCall("ConfigureBoneTurner");
            configure.Arguments().AddObject(behaviour->GetInstance());
            configure.Arguments().AddFloat(entry.degrees);
            configure.Arguments().AddFloat(entry.degreesPerFrame);
            configure.Arguments().AddInt(entry.turnFrames);
            RunConfiguration(configure, "ConfigureBoneTurner");
            boneScripts.push_back(behaviour);
        }
        GameObject* body = MakeGameObject("Ribbon", made);
        SetParent(*body, *rig, made);
        SkinnedMeshRenderer* skinned = Make<SkinnedMeshRenderer>();
        body->AppendComponentPair(skinned);
        skinned->SetMaterialCount(1);
        skinned->SetMaterialID(0, ribbonMaterial->GetInstanceID());
        skinned->SetShadowCastingMode(kShadowCastingOff);
        skinned->SetReceiveShadows(false);
        skinned->SetMeshAndBones(ribbonMesh, bones);
        skinned->SetQuality(2);
        if (listed.hasAnimator)
            AddRibbonAnimator(listed, *rig, writer, made);
    }
    MonoBehaviour* instancedCubes = nullptr;
    if (listed.hasInstancedCubes)
    {
        const ListedInstancedCubes& instanced = listed.instancedCubes;
        Material* instancedMaterial = material("Instanced", true, instanced.color, true);
        GameObject* instancedObject = MakeGameObject("Instanced Cubes", made);
        instancedCubes = AddScriptBehaviour(*instancedObject, *instancedScript, "instanced-cubes script");
        // Row by row, as the scene file gives them.
        std::string numbers;
        for (const Matrix4x4f& matrix : instanced.matrices)
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                {
                    char number[32];
                    std::snprintf(number, sizeof(number), "%.9g ", matrix.Get(row, column));
                    numbers += number;
                }
        ManagedMethodCall configure = ConfigurationCall("ConfigureInstancedCubes");
        configure.Arguments().AddObject(instancedCubes->GetInstance());
        configure.Arguments().AddObject(GetOrCreateManagedObject(meshes.litCube));
        configure.Arguments().AddObject(GetOrCreateManagedObject(instancedMaterial));
        configure.Arguments().AddString(numbers.c_str());
        configure.Arguments().AddBool(instanced.castShadows);
        configure.Arguments().AddBool(instanced.receiveShadows);
        RunConfiguration(configure, "ConfigureInstancedCubes");
    }

    std::vector<MonoBehaviour*> physics2DScripts;
    if (listed.hasBodies2D)
        physics2DScripts = AddBodies2D(
            listed, *physics2DAdded.script, *meshes.litCube,
            [&](const std::string& name, const ColorRGBA& color) { return material(name.c_str(), true, color, false); }, writer, made);

    // The scene's own shared assets: its preload data (path ID 1, written last) and the legacy
    // clips.
    AssetFileWriter levelShared;
    const std::string sharedName = "sharedassets" + std::to_string(buildIndex) + ".assets";
    std::vector<AnimationClip*> legacyClips;
    MonoBehaviour* probeBehaviour = nullptr;
    if (listed.hasLegacyAnimation)
    {
        const ListedLegacyAnimation& animated = listed.legacyAnimation;
        Material* markerMaterial = material("Marker", !animated.markerChecker, animated.markerColor, false);
        probeBehaviour = AddLegacyAnimation(listed, *probeAdded.script, probeAdded.pathID, levelName, *meshes.litCube, *markerMaterial,
                                            writer, levelShared, sharedName, legacyClips, made);
    }

    const int16_t instancedScriptIndex = instancedScript != nullptr ? writer.AddScriptReference(0, 1) : int16_t(-1);
    const int16_t materialScriptIndex = materialScript != nullptr ? writer.AddScriptReference(0, materialScriptPathID) : int16_t(-1);
    const int16_t effectScriptIndex = effectScript != nullptr ? writer.AddScriptReference(0, effectScriptPathID) : int16_t(-1);
    const int16_t meshScriptIndex = meshScript != nullptr ? writer.AddScriptReference(0, meshScriptPathID) : int16_t(-1);
    const int16_t boneScriptIndex = boneScript != nullptr ? writer.AddScriptReference(0, boneScriptPathID) : int16_t(-1);
    const int16_t atlasScriptIndex = atlasAdded.script != nullptr ? writer.AddScriptReference(0, atlasAdded.pathID) : int16_t(-1);
    const int16_t captureScriptIndex = captureScript != nullptr ? writer.AddScriptReference(0, captureScriptPathID) : int16_t(-1);
    const int16_t customScriptIndex = customAdded.script != nullptr ? writer.AddScriptReference(0, customAdded.pathID) : int16_t(-1);
    const int16_t doorScriptIndex = doorAdded.script != nullptr ? writer.AddScriptReference(0, doorAdded.pathID) : int16_t(-1);
    const int16_t watcherScriptIndex = watcherAdded.script != nullptr ? writer.AddScriptReference(0, watcherAdded.pathID) : int16_t(-1);
    const int16_t commandBufferScriptIndex =
        commandBufferAdded.script != nullptr ? writer.AddScriptReference(0, commandBufferAdded.pathID) : int16_t(-1);
    const int16_t pipelineScriptIndex = pipelineAdded.script != nullptr ? writer.AddScriptReference(0, pipelineAdded.pathID) : int16_t(-1);
    const int16_t cameraPathScriptIndex =
        cameraPathAdded.script != nullptr ? writer.AddScriptReference(0, cameraPathAdded.pathID) : int16_t(-1);
    const int16_t lightChangesScriptIndex =
        lightChangesAdded.script != nullptr ? writer.AddScriptReference(0, lightChangesAdded.pathID) : int16_t(-1);
    const int16_t surfaceChangesScriptIndex =
        surfaceChangesAdded.script != nullptr ? writer.AddScriptReference(0, surfaceChangesAdded.pathID) : int16_t(-1);
    const int16_t giDebugViewScriptIndex =
        giDebugViewAdded.script != nullptr ? writer.AddScriptReference(0, giDebugViewAdded.pathID) : int16_t(-1);
    const int16_t componentMaterialScriptIndex =
        componentMaterialAdded.script != nullptr ? writer.AddScriptReference(0, componentMaterialAdded.pathID) : int16_t(-1);
    const int16_t physics2DScriptIndex =
        physics2DAdded.script != nullptr ? writer.AddScriptReference(0, physics2DAdded.pathID) : int16_t(-1);
    const int16_t probeScriptIndex = probeAdded.script != nullptr ? writer.AddScriptReference(0, probeAdded.pathID) : int16_t(-1);
    for (GameObject* gameObject : made.gameObjects)
    {
        if (writer.AddObject(*gameObject) == 0)
            Fail("cannot add the game object " + std::string(gameObject->GetName()) + " of " + listed.name);
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            AssetFileObjectOptions componentOptions;
            if (component == instancedCubes)
                componentOptions.scriptTypeIndex = instancedScriptIndex;
            else if (std::find(materialScripts.begin(), materialScripts.end(), component) != materialScripts.end())
                componentOptions.scriptTypeIndex = materialScriptIndex;
            else if (std::find(effectScripts.begin(), effectScripts.end(), component) != effectScripts.end())
                componentOptions.scriptTypeIndex = effectScriptIndex;
            else if (std::find(meshScripts.begin(), meshScripts.end(), component) != meshScripts.end())
                componentOptions.scriptTypeIndex = meshScriptIndex;
            else if (std::find(boneScripts.begin(), boneScripts.end(), component) != boneScripts.end())
                componentOptions.scriptTypeIndex = boneScriptIndex;
            else if (std::find(atlasScripts.begin(), atlasScripts.end(), component) != atlasScripts.end())
                componentOptions.scriptTypeIndex = atlasScriptIndex;
            else if (component == captureBehaviour)
                componentOptions.scriptTypeIndex = captureScriptIndex;
            else if (std::find(customScripts.begin(), customScripts.end(), component) != customScripts.end())
                componentOptions.scriptTypeIndex = customScriptIndex;
            else if (doorBehaviour != nullptr && component == doorBehaviour)
                componentOptions.scriptTypeIndex = doorScriptIndex;
            else if (std::find(watcherScripts.begin(), watcherScripts.end(), component) != watcherScripts.end())
                componentOptions.scriptTypeIndex = watcherScriptIndex;
            else if (component == commandBufferBehaviour)
                componentOptions.scriptTypeIndex = commandBufferScriptIndex;
            else if (lightChangesBehaviour != nullptr && component == lightChangesBehaviour)
                componentOptions.scriptTypeIndex = lightChangesScriptIndex;
            else if (surfaceChangesBehaviour != nullptr && component == surfaceChangesBehaviour)
                componentOptions.scriptTypeIndex = surfaceChangesScriptIndex;
            else if (giDebugViewBehaviour != nullptr && component == giDebugViewBehaviour)
                componentOptions.scriptTypeIndex = giDebugViewScriptIndex;
            else if (pipelineBehaviour != nullptr && component == pipelineBehaviour)
                componentOptions.scriptTypeIndex = pipelineScriptIndex;
            else if (cameraPathBehaviour != nullptr && component == cameraPathBehaviour)
                componentOptions.scriptTypeIndex = cameraPathScriptIndex;
            else if (std::find(componentMaterialScripts.begin(), componentMaterialScripts.end(), component) != componentMaterialScripts.end())
                componentOptions.scriptTypeIndex = componentMaterialScriptIndex;
            else if (std::find(physics2DScripts.begin(), physics2DScripts.end(), component) != physics2DScripts.end())
                componentOptions.scriptTypeIndex = physics2DScriptIndex;
            else if (probeBehaviour != nullptr && component == probeBehaviour)
                componentOptions.scriptTypeIndex = probeScriptIndex;
            if (writer.AddObject(*component, componentOptions) == 0)
                Fail("cannot add a component of " + std::string(gameObject->GetName()) + " of " + listed.name);
        }
    }
    LightmapSettings* lightmapSettings = Make<LightmapSettings>();
    made.assets.push_back(lightmapSettings);
    RenderSettings* lighting = static_cast<RenderSettings*>(ProduceObject(
        RenderSettings::GetStaticTypeRecord(), RenderSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (lighting == nullptr)
        Fail("cannot make the render settings");
    made.assets.push_back(lighting);
    lighting->SetAmbientMode(kAmbientModeFlat);
    lighting->SetAmbientSkyColor(listed.ambientSkyColor);
    lighting->SetUseFog(false);
    // Flares show at once, whatever the frames' times.
    if (listed.hasFlare)
        lighting->SetFlareFadeSpeed(1000.0f);
    if (!listed.realtimeGIScene.empty())
        WriteRealtimeGIObjects(options, writer, listed, *white, litShader, *lightmapSettings, made, bundle.get());
    if (listed.hasLightProbes)
    {
        LightProbes* probes = MakeLightProbes(listed.lightProbes);
        made.assets.push_back(probes);
        if (writer.AddObject(*probes) == 0)
            Fail("cannot add the light probes of " + listed.name);
        lightmapSettings->SetLightProbes(probes);
    }
    if (writer.AddObject(*lightmapSettings) == 0 || writer.AddObject(*lighting) == 0)
        Fail("cannot add the lighting of " + listed.name);
    if (occlusionData != nullptr && (writer.AddObject(*occlusionData) == 0 || writer.AddObject(*occlusionSettings) == 0))
        Fail("cannot add the baked occlusion data of " + listed.name);
    if (bundle != nullptr)
    {
        if (!bundle->Write(Path(options, kRealtimeGIBundleFileName).c_str()))
            Fail(std::string("cannot write ") + kRealtimeGIBundleFileName);
        return;
    }
    if (!writer.WriteFile(Path(options, levelName.c_str()).c_str()))
        Fail("cannot write " + levelName);

    PreloadData* preload = Make<PreloadData>();
    made.assets.push_back(preload);
    std::vector<InstanceID> preloaded;
    for (AnimationClip* clip : legacyClips)
        preloaded.push_back(clip->GetInstanceID());
    if (!preloaded.empty())
        preload->SetAssets(preloaded.data(), preloaded.size());
    AssetFileObjectOptions first;
    first.pathID = 1;
    if (levelShared.AddObject(*preload, first) != 1 || !levelShared.WriteFile(Path(options, sharedName.c_str()).c_str()))
        Fail("cannot write " + sharedName);
}

// The project's 2D settings: those a listed scene's 2D physics asks for (one set for every
// scene: the settings are the project's), --physics2d-body's gravity over them.
void WritePhysics2DSettings(const BuilderOptions& options, const SceneConstants& constants, Physics2DSettings& settings)
{
    const ListedBodies2D* asked = nullptr;
    for (const ListedScene& listed : constants.scenes)
        if (listed.hasBodies2D)
        {
            const ListedBodies2D& physics = listed.bodies2D;
            if (asked != nullptr && (asked->gravity != physics.gravity || asked->velocityIterations != physics.velocityIterations ||
                                     asked->positionIterations != physics.positionIterations))
                Fail("the listed scenes ask for different 2D settings: " + listed.name);
            asked = &physics;
        }
    if (asked != nullptr)
    {
        settings.SetGravity(asked->gravity);
        settings.SetVelocityIterations(asked->velocityIterations);
        settings.SetPositionIterations(asked->positionIterations);
    }
    if (options.physics2DBody)
        settings.SetGravity(Vector2f(0.0f, -20.0f));
}

void WriteGlobalManagers(const BuilderOptions& options, MonoManager& manager, const SceneConstants& constants)
{
    PlayerSettings* player = Make<PlayerSettings>();
    player->companyName = String(options.companyName.c_str());
    player->productName = String(options.productName.c_str());
    player->defaultIsFullScreen = false;
    player->defaultScreenWidth = 1024;
    player->defaultScreenHeight = 768;
    player->runInBackground = true;
    player->m_SplashScreen.m_ShowMorixSplashScreen = options.splash;
    player->displayResolutionDialog = options.screenSelector ? 1 : 0;
    player->SetColorSpace(options.linearColorSpace ? kColorSpaceLinear : kColorSpaceGamma);
    BuildSettings* build = Make<BuildSettings>();
    dynamic_array<String> scenes;
    scenes.push_back(String(kScenePath));
    for (const ListedScene& listed : constants.scenes)
        if (!InRealtimeGIBundle(options, listed))
            scenes.push_back(String(ScenePathOf(listed.name).c_str()));
    build->SetScenes(scenes);
    build->m_Version = kDataLayoutVersion;
    for (int32_t api : options.graphicsAPIs)
        build->m_GraphicsAPIs.push_back(api);
    // Loaded before the graphics device, the game's plug-in hears its initialisation.
    build->preloadedPlugins.push_back(String("SampleGameNative"));

    AssetFileWriter writer;
    for (const ScriptHome& home : s_ScriptHomes)
        writer.MapExternalReference(home.instanceID, home.fileName.c_str(), home.pathID);
    std::vector<Object*> made = {player, build};
    for (const std::string& left : options.withoutManagers)
    {
        bool known = false;
        for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
            known = known || (GetManagerContext().managerTypes[slot] != nullptr && left == GetManagerContext().managerTypes[slot]->className);
        if (!known)
            Fail("--without-manager names no global manager of this build: " + left);
    }
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const TypeRecord* type = GetManagerContext().managerTypes[slot];
        if (type == nullptr || std::find(options.withoutManagers.begin(), options.withoutManagers.end(), type->className) !=
                                   options.withoutManagers.end())
            continue;
        Object* object = slot == kManagerSlotPlayerSettings  ? player
                         : slot == kManagerSlotBuildSettings ? build
                         : slot == kManagerSlotMonoManager   ? static_cast<Object*>(&manager)
                                                             : nullptr;
        if (object == nullptr)
        {
            object = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
            if (object == nullptr)
                Fail(std::string("cannot make the manager ") + type->className);
            object->Reset();
            made.push_back(object);
        }
        // The shader name map lists the game's shaders that scripts find by name, which live in
        // the shared assets.
        if (slot == kManagerSlotScriptMapper)
        {
            const InstanceID diffuse = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kDiffuseShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kDiffuseShaderName), diffuse);
            writer.MapExternalReference(diffuse, kSharedAssetsFileName, kDiffuseShaderPathID);
            const InstanceID lit = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kLitShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kLitTexturedShaderName), lit);
            writer.MapExternalReference(lit, kSharedAssetsFileName, kLitShaderPathID);
            for (int kind = 0; kind < kBuiltinBlitShaderCount; ++kind)
            {
                const int64_t pathID = kFirstBlitShaderPathID + kind;
                const InstanceID blit = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), pathID);
                static_cast<ScriptMapper*>(object)->AddShaderWithName(String(GetBuiltinBlitShaderName(static_cast<BlitMaterialKind>(kind))), blit);
                writer.MapExternalReference(blit, kSharedAssetsFileName, pathID);
            }
            const InstanceID effect = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kImageEffectShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kImageEffectShaderName), effect);
            writer.MapExternalReference(effect, kSharedAssetsFileName, kImageEffectShaderPathID);
            const InstanceID draws = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kScriptDrawsShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kScriptDrawsShaderName), draws);
            writer.MapExternalReference(draws, kSharedAssetsFileName, kScriptDrawsShaderPathID);
            const InstanceID corner = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kCommandBufferCornerShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kCommandBufferCornerShaderName), corner);
            writer.MapExternalReference(corner, kSharedAssetsFileName, kCommandBufferCornerShaderPathID);
            const InstanceID indirectRow = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kIndirectRowShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kIndirectRowShaderName), indirectRow);
            writer.MapExternalReference(indirectRow, kSharedAssetsFileName, kIndirectRowShaderPathID);
            const InstanceID playableEffect = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kPlayableEffectShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kPlayableEffectShaderName), playableEffect);
            writer.MapExternalReference(playableEffect, kSharedAssetsFileName, kPlayableEffectShaderPathID);
            const InstanceID copyWithDepth = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kBlitCopyWithDepthShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(GetBlitCopyWithDepthShaderName()), copyWithDepth);
            writer.MapExternalReference(copyWithDepth, kSharedAssetsFileName, kBlitCopyWithDepthShaderPathID);
            const InstanceID compositing = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kCompositingShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(GetCompositingShaderName()), compositing);
            writer.MapExternalReference(compositing, kSharedAssetsFileName, kCompositingShaderPathID);
            const InstanceID stencilWrite = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kStencilWriteShaderPathID);
            static_cast<ScriptMapper*>(object)->AddShaderWithName(String(kStencilWriteShaderName), stencilWrite);
            writer.MapExternalReference(stencilWrite, kSharedAssetsFileName, kStencilWriteShaderPathID);
            for (int kind = 0; kind < kBuiltinCubeFilterShaderCount; ++kind)
            {
                const int64_t pathID = kFirstCubeFilterShaderPathID + kind;
                const InstanceID filter = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), pathID);
                static_cast<ScriptMapper*>(object)->AddShaderWithName(
                    String(GetCubeFilterShaderName(static_cast<CubeFilterMaterialKind>(kind))), filter);
                writer.MapExternalReference(filter, kSharedAssetsFileName, pathID);
            }
            for (int kind = 0; kind < kOverlayShaderCount; ++kind)
            {
                const int64_t pathID = kFirstOverlayShaderPathID + kind;
                const InstanceID overlay = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), pathID);
                static_cast<ScriptMapper*>(object)->AddShaderWithName(String(GetOverlayShaderName(static_cast<OverlayShaderKind>(kind))), overlay);
                writer.MapExternalReference(overlay, kSharedAssetsFileName, pathID);
            }
            for (int kind = 0; options.realtimeGIDebugView && kind < kGIDebugShaderCount; ++kind)
            {
                const int64_t pathID = kFirstGIDebugShaderPathID + kind;
                const InstanceID debugShader = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), pathID);
                static_cast<ScriptMapper*>(object)->AddShaderWithName(String(GetGIDebugShaderName(static_cast<GIDebugShaderKind>(kind))),
                                                                      debugShader);
                writer.MapExternalReference(debugShader, kSharedAssetsFileName, pathID);
            }
        }
        if (slot == kManagerSlotPhysics2DSettings)
            WritePhysics2DSettings(options, constants, *static_cast<Physics2DSettings*>(object));
        if (slot == kManagerSlotAudioManager && options.disableAudio)
            static_cast<AudioManager*>(object)->GetSettings().disableAudio = true;
        if (slot == kManagerSlotAudioManager && constants.hasSound)
        {
            AudioSettings& settings = static_cast<AudioManager*>(object)->GetSettings();
            settings.sampleRate = constants.sound.sampleRate;
            settings.dspBufferSize = constants.sound.dspBufferSize;
            settings.speakerMode = constants.sound.speakerMode;
        }
        // The sample paces itself with the frame limiter, not the display.
        if (slot == kManagerSlotQualitySettings)
        {
            // Every level draws hard shadows of one map out to the scene file's distance.
            auto& levels = static_cast<QualitySettings*>(object)->GetLevelsForWriting();
            for (QualitySetting& level : levels)
            {
                level.vSyncCount = 0;
                level.shadows = 1;
                level.shadowCascades = 1;
                level.shadowDistance = constants.shadowDistance;
            }
            // A listed scene with shadow settings of its own plays under a level of its own,
            // scene 0's current level with those settings, named after the scene.
            const QualitySetting current = static_cast<QualitySettings*>(object)->GetCurrent();
            for (const ListedScene& listed : constants.scenes)
            {
                if (!listed.hasQuality)
                    continue;
                QualitySetting level = current;
                level.name = listed.name.c_str();
                level.shadowDistance = listed.quality.shadowDistance;
                level.shadowCascades = listed.quality.shadowCascades;
                level.shadowProjection = listed.quality.shadowProjection;
                level.shadowResolution = listed.quality.shadowResolution;
                levels.push_back(level);
            }
        }
        // No tier splits the light's shadow into cascades (the lit pass samples the one map
        // itself, and no screen-space mask is made) but the tier a listed scene plays under
        // when it asks for them; the screen-space mask's shader is the engine's.
        if (slot == kManagerSlotGraphicsSettings)
        {
            GraphicsSettings* graphics = static_cast<GraphicsSettings*>(object);
            for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
                graphics->GetTierSettings(tier).useCascadedShadowMaps = false;
            for (const ListedScene& listed : constants.scenes)
                if (listed.hasTier)
                    graphics->GetTierSettings(listed.tier.tier).useCascadedShadowMaps = listed.tier.useCascadedShadowMaps;
            // Proxy volumes fill only on tiers that allow them: every tier does when a listed
            // scene has one.
            bool proxyVolumes = false;
            for (const ListedScene& listed : constants.scenes)
                for (const ListedCube& cube : listed.cubes)
                    proxyVolumes = proxyVolumes || cube.lightProbeUsage == kLightProbeUsageProxyVolume;
            for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
            {
                graphics->GetTierSettings(tier).enableLPPV = proxyVolumes;
                graphics->GetTierSettings(tier).realtimeGICPUUsage = options.realtimeGICPUUsage;
            }
            const InstanceID screenSpaceShadows =
                GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), kScreenSpaceShadowsShaderPathID);
            graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = screenSpaceShadows;
            writer.MapExternalReference(screenSpaceShadows, kSharedAssetsFileName, kScreenSpaceShadowsShaderPathID);
            const int64_t flarePathID = kFirstOverlayShaderPathID + kOverlayShaderFlare;
            const InstanceID flare = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), flarePathID);
            graphics->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = flare;
            writer.MapExternalReference(flare, kSharedAssetsFileName, flarePathID);
            // "m_LightHalo": the glow of lights that draw a halo and of halo components.
            const int64_t haloPathID = kFirstOverlayShaderPathID + kOverlayShaderHalo;
            const InstanceID halo = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), haloPathID);
            graphics->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = halo;
            writer.MapExternalReference(halo, kSharedAssetsFileName, haloPathID);
            // The deferred paths' lighting and reflections shaders (the "Lights" scene is drawn
            // again by each path).
            const struct
            {
                BuiltinShaderType type;
                int64_t pathID;
            } deferred[] = {{kBuiltinShaderLegacyDeferredLighting, kPrePassLightingShaderPathID},
                            {kBuiltinShaderDeferredShading, kDeferredShadingShaderPathID},
                            {kBuiltinShaderDeferredReflections, kDeferredReflectionsShaderPathID}};
            for (const auto& entry : deferred)
            {
                const InstanceID shader = GetObjectStore().InstanceIDForFileObject(String(kSharedAssetsFileName), entry.pathID);
                graphics->GetBuiltinShaderSettings(entry.type).m_Shader = shader;
                writer.MapExternalReference(shader, kSharedAssetsFileName, entry.pathID);
            }
            // A listed scene's HDR camera draws HDR only where its tier allows it.
            bool hdr = false;
            for (const ListedScene& listed : constants.scenes)
                hdr = hdr || listed.camera.hdr;
            for (int32_t tier = 0; tier < kGraphicsTierCount && hdr; ++tier)
                graphics->GetTierSettings(tier).useHDR = true;
        }
        AssetFileObjectOptions objectOptions;
        objectOptions.pathID = slot + 1;
        if (writer.AddObject(*object, objectOptions) == 0)
            Fail(std::string("cannot add the manager ") + type->className);
    }
    if (!writer.WriteFile(Path(options, kGlobalGameManagersFileName).c_str()))
        Fail("cannot write globalgamemanagers");

    // The managers' assets: their preload list, at path ID 1, names nothing in this game.
    PreloadData* preload = Make<PreloadData>();
    made.push_back(preload);
    AssetFileWriter assets;
    AssetFileObjectOptions first;
    first.pathID = 1;
    if (assets.AddObject(*preload, first) != 1 || !assets.WriteFile(Path(options, kGlobalGameManagersAssetsFileName).c_str()))
        Fail("cannot write globalgamemanagers.assets");
    for (Object* object : made)
        Object::Delete(object);
}

void WriteBuiltinResources(const BuilderOptions& options)
{
    std::error_code error;
    std::filesystem::create_directories(options.dataFolder / "Resources", error);
    // Each shader under the path ID the built-in resource table gives its name.
    InitializeBuiltinResources();
    const BuiltinResourceTable* table = GetBuiltinResourceTable();
    const auto pathIDOf = [table](const char* name) {
        for (const BuiltinResourceEntry& entry : table->GetEntries())
            if (std::strcmp(entry.name, name) == 0 && entry.type == Shader::GetStaticTypeRecord())
                return entry.localIdentifier;
        Fail(std::string("the built-in resource table has no shader ") + name);
    };
    AssetFileWriter writer;
    ShaderAssetWriter shaders(writer);
    ShaderAssetDesc errorShader = MakeErrorShaderAsset();
    ShaderAssetDesc clearShader = MakeClearShaderAsset();
    const int64_t errorPathID = pathIDOf("Internal-ErrorShader.shader");
    const int64_t clearPathID = pathIDOf("Internal-Clear.shader");
    if (shaders.Add(errorShader, errorPathID) != errorPathID || shaders.Add(clearShader, clearPathID) != clearPathID)
        Fail("cannot add the built-in shaders");
    // The default spot-light cookie: a round spot that fades out towards its rim.
    int64_t cookiePathID = 0;
    for (const BuiltinResourceEntry& entry : table->GetEntries())
        if (std::strcmp(entry.name, "Soft.psd") == 0 && entry.type == Texture2D::GetStaticTypeRecord())
            cookiePathID = entry.localIdentifier;
    if (cookiePathID == 0)
        Fail("the built-in resource table has no texture Soft.psd");
    constexpr int32_t kCookieSize = 32;
    Texture2D* cookie = Make<Texture2D>();
    cookie->SetName("Soft");
    if (!cookie->InitTexture(kCookieSize, kCookieSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0))
        Fail("cannot make the spot cookie");
    for (int32_t y = 0; y < kCookieSize; ++y)
        for (int32_t x = 0; x < kCookieSize; ++x)
        {
            const float dx = (x + 0.5f) / kCookieSize * 2.0f - 1.0f, dy = (y + 0.5f) / kCookieSize * 2.0f - 1.0f;
            const float falloff = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            cookie->SetPixel(0, x, y, ColorRGBA(falloff, falloff, falloff, falloff));
        }
    AssetFileObjectOptions cookieOptions;
    cookieOptions.pathID = cookiePathID;
    if (writer.AddObject(*cookie, cookieOptions) != cookiePathID)
        Fail("cannot add the spot cookie");
    // The skinning compute shader that GPU skinning dispatches where compute is available.
    int64_t skinningPathID = 0;
    for (const BuiltinResourceEntry& entry : table->GetEntries())
        if (std::strcmp(entry.name, kSkinningComputeShaderName) == 0 && entry.type == ComputeShader::GetStaticTypeRecord())
            skinningPathID = entry.localIdentifier;
    if (skinningPathID == 0)
        Fail(std::string("the built-in resource table has no compute shader ") + kSkinningComputeShaderName);
    ComputeShader* skinning = Make<ComputeShader>();
    FillSkinningComputeShader(*skinning);
    AssetFileObjectOptions skinningOptions;
    skinningOptions.pathID = skinningPathID;
    if (writer.AddObject(*skinning, skinningOptions) != skinningPathID)
        Fail("cannot add the skinning compute shader");
    // The meshes the deferred lighting paths draw lights with.
    std::vector<Mesh*> lightVolumes;
    for (LightVolumeMeshKind kind : {LightVolumeMeshKind::Icosahedron, LightVolumeMeshKind::Icosphere, LightVolumeMeshKind::Pyramid})
    {
        int64_t meshPathID = 0;
        for (const BuiltinResourceEntry& entry : table->GetEntries())
            if (std::strcmp(entry.name, LightVolumeMeshName(kind)) == 0 && entry.type == Mesh::GetStaticTypeRecord())
                meshPathID = entry.localIdentifier;
        Mesh* mesh = meshPathID != 0 ? MakeLightVolumeMesh(kind) : nullptr;
        if (mesh == nullptr)
            Fail(std::string("cannot make the built-in mesh ") + LightVolumeMeshName(kind));
        lightVolumes.push_back(mesh);
        AssetFileObjectOptions meshOptions;
        meshOptions.pathID = meshPathID;
        if (writer.AddObject(*mesh, meshOptions) != meshPathID)
            Fail(std::string("cannot add the built-in mesh ") + LightVolumeMeshName(kind));
    }
    // The cube the deferred shading path draws reflection probes' boxes with.
    int64_t cubePathID = 0;
    for (const BuiltinResourceEntry& entry : table->GetEntries())
        if (std::strcmp(entry.name, "Cube.fbx") == 0 && entry.type == Mesh::GetStaticTypeRecord())
            cubePathID = entry.localIdentifier;
    if (cubePathID == 0)
        Fail("the built-in resource table has no mesh Cube.fbx");
    Mesh* unitCube = MakeUnitCubeMesh();
    lightVolumes.push_back(unitCube);
    AssetFileObjectOptions cubeOptions;
    cubeOptions.pathID = cubePathID;
    if (writer.AddObject(*unitCube, cubeOptions) != cubePathID)
        Fail("cannot add the built-in mesh Cube.fbx");
    if (!writer.WriteFile(Path(options, "Resources/morix default resources").c_str()))
        Fail("cannot write the built-in resources");
    for (Mesh* mesh : lightVolumes)
        Object::Delete(mesh);
    Object::Delete(skinning);
    Object::Delete(cookie);
}

// The game's executable: the player under the game's name, a hard link (a copy across file
// systems), never a symbolic link, whose target's folder the player would take for its own.
void LinkPlayer(const BuilderOptions& options)
{
    if (options.player.empty())
        return;
    std::string name = options.dataFolder.filename().string();
    const std::string suffix = "_Data";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        Fail("the data folder's name does not end in _Data");
    name.resize(name.size() - suffix.size());
    const std::filesystem::path game = options.dataFolder.parent_path() / name;
    std::error_code error;
    std::filesystem::remove(game, error);
    std::filesystem::create_hard_link(options.player, game, error);
    if (error)
        std::filesystem::copy_file(options.player, game, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        Fail("cannot place the player at " + game.string());
}

void DeleteScene(SampleScene& scene)
{
    scene.driverTransform->GetChildrenInternal().clear();
    scene.companionTransform->SetParentInternal(nullptr);
    for (GameObject* gameObject : {scene.cameraObject, scene.companionObject, scene.driverObject, scene.quadObject, scene.cubeObject,
                                   scene.litCubeObject, scene.lightObject, scene.groundObject})
        DeleteGameObject(gameObject);
    if (scene.body2DObject != nullptr)
        DeleteGameObject(scene.body2DObject);
    for (GameObject* gameObject : scene.physicsObjects)
        if (gameObject != nullptr)
            DeleteGameObject(gameObject);
    if (scene.physicsWatcherScript != nullptr)
        Object::Delete(scene.physicsWatcherScript);
    if (scene.physicsProbeObject != nullptr)
        DeleteGameObject(scene.physicsProbeObject);
    if (scene.physicsProbeScript != nullptr)
        Object::Delete(scene.physicsProbeScript);
    for (GameObject* gameObject : scene.physicsJointObjects)
        if (gameObject != nullptr)
            DeleteGameObject(gameObject);
    if (scene.carObject != nullptr)
    {
        scene.carObject->QueryTransform()->GetChildrenInternal().clear();
        for (GameObject* wheel : scene.wheelObjects)
        {
            wheel->QueryTransform()->SetParentInternal(nullptr);
            DeleteGameObject(wheel);
        }
        DeleteGameObject(scene.carObject);
    }
    for (GameObject* gameObject : scene.contacts2DObjects)
        if (gameObject != nullptr)
            DeleteGameObject(gameObject);
    if (scene.contacts2DWatcherScript != nullptr)
        Object::Delete(scene.contacts2DWatcherScript);
    if (scene.lighting != nullptr)
        Object::Delete(scene.lighting);
    if (scene.skyMaterial != nullptr)
        Object::Delete(scene.skyMaterial);
    if (scene.skyShader != nullptr)
        Object::Delete(scene.skyShader);
    Object::Delete(scene.driverScript);
    Object::Delete(scene.companionScript);
    Object::Delete(scene.watcherScript);
    Object::Delete(scene.spinnerScript);
    Object::Delete(scene.checkerMaterial);
    Object::Delete(scene.checkerTexture);
    Object::Delete(scene.groundMaterial);
    Object::Delete(scene.groundTexture);
    Object::Delete(scene.litShader);
}
} // namespace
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
    const bool listsBodies2D =
        std::any_of(constants.scenes.begin(), constants.scenes.end(), [](const ListedScene& listed) { return listed.hasBodies2D; });
    const bool listsLegacyAnimation =
        std::any_of(constants.scenes.begin(), constants.scenes.end(), [](const ListedScene& listed) { return listed.hasLegacyAnimation; });
    MonoManager* manager = LoadScriptingManager(options.physicsBodies || options.managersProbe,
                                                options.physics2DContacts || listsBodies2D || options.managersProbe, listsLegacyAnimation);
    TextAsset* notes = Make<TextAsset>();
    notes->SetName("Notes");
    notes->SetScript(String(kNotes));
    for (size_t i = 0; i < options.realtimeGIScenes.size(); ++i)
    {
        ListedScene gi;
        gi.name = i == 0 ? kRealtimeGISceneName : std::string(kRealtimeGISceneName) + "2";
        gi.frames = 10;
        gi.ambientSkyColor = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
        gi.realtimeGIScene = options.realtimeGIScenes[i].string();
        AddRealtimeGILights(gi);
        if (options.realtimeGILightChanges && i == 0)
        {
            gi.hasLightChanges = true;
            ListedLightChanges& changes = gi.lightChanges;
            changes.atFrame = 120;
            changes.ambientLight = ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f);
            changes.pointColor = ColorRGBA(0.5f, 1.0f, 0.5f, 1.0f);
            changes.pointIntensity = 1.5f;
            changes.pointRange = 1.8f;
            for (const ListedLight& light : gi.lights)
                if (light.type == SampleLightType::kSpot)
                    changes.spotAngle = light.spotAngle;
        }
        if (options.realtimeGISurfaceChanges && i == 0)
        {
            gi.hasGISurfaceChanges = true;
            ListedGISurfaceChanges& changes = gi.giSurfaceChanges;
            changes.emissionAtFrame = 150;
            changes.emissionPatch = 0;
            changes.emission = ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);
            changes.colourAtFrame = 300;
            changes.colourPatch = 2;
            changes.colour = ColorRGBA(0.2f, 0.2f, 0.8f, 1.0f);
        }
        if (options.realtimeGIDebugView && i == 0)
        {
            gi.hasGIDebugView = true;
            gi.camera.position = Vector3f(0.5f, 0.5f, -1.2f);
        }
        constants.scenes.push_back(gi);
    }
    SampleMeshes meshes{MakeQuadMesh(), MakeCubeMesh(), MakeLitCubeMesh(constants), MakeGroundMesh(constants)};
    AssetFileWriter sharedAssets;
    WriteSharedAssets(options, sharedAssets, *notes, meshes);
    SampleScene scene;
    WriteLevel(options, sharedAssets, *notes, *manager, meshes, constants, scene);
    for (size_t i = 0; i < constants.scenes.size(); ++i)
        WriteListedLevel(options, sharedAssets, *manager, meshes, constants, constants.scenes[i], kFirstListedSceneIndex + int32_t(i),
                         *scene.litShader);
    WriteGlobalManagers(options, *manager, constants);
    WriteBuiltinResources(options);
    LinkPlayer(options);
    std::printf("SampleGameBuilder: wrote %s\n", options.dataFolder.string().c_str());
    PrintSPIRVFamilyStats();

    DeleteScene(scene);
    Object::Delete(notes);
    Object::Delete(meshes.quad);
    Object::Delete(meshes.cube);
    Object::Delete(meshes.litCube);
    Object::Delete(meshes.ground);
    SetGameManagerByIndex(kManagerSlotMonoManager, nullptr);
    Object::Delete(manager);
    DestroyObjectStore();
    CleanupPlayerLayer();
    return 0;
}
