#pragma once
// The drawn scene's constants (Tools/SampleGame/SampleScene.json): the builder writes the scene
// from them, and the screenshot checker casts its rays through the same file. Scene 0 is the
// file's top level; the scenes of its "scenes" list, which the game plays after it, are
// ListedScene records.
//
// Threads: any; no shared state.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"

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

// The drawn cube (half-size 1) turned, scaled and placed; textured by the checker or by one
// white texel, times its colour. With scriptMaterial its stored material is white and a script
// gives it a material of its own in the colour when the scene loads.
struct ListedCube
{
    Vector3f position;
    Quaternionf rotation;
    // "scale": one number, or one per axis.
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
    bool whiteTexture = false;
    // Textured by the scene's custom render texture ("texture" "custom").
    bool customTexture = false;
    // Textured by the scene's movie texture ("texture" "movie").
    bool movieTexture = false;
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

// A scene's baked light probes ("lightProbes"): their positions, each probe's lighting as the
// constant term of its harmonics per channel ("colors"), and the tetrahedra (four probe
// indices each) that fill their hull. The builder works out each cell's matrix and its
// neighbours (a face on the hull names the cell itself: no point the scene samples lies
// outside).
struct ListedLightProbes
{
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA> colors;
    std::vector<std::array<int32_t, 4>> tetrahedra;
};

// The drawn cube once per world matrix, by one instanced draw of a script each frame.
struct ListedInstancedCubes
{
    ColorRGBA color;
    std::vector<Matrix4x4f> matrices;
    bool castShadows = true;
    bool receiveShadows = false;
};

// One corner of a face of a script-built mesh, with its texture coordinates.
struct ScriptMeshFaceCorner
{
    int32_t corner = 0;
    float u = 0.0f;
    float v = 0.0f;
};

// A convex mesh that a script of its game object builds when the scene loads, from its corners
// (model space) and its planar faces, each of three or more corners wound clockwise seen from
// outside; turned, scaled and placed; textured by the checker or by one white texel, times its
// colour. It casts and receives no shadows.
struct ListedScriptMesh
{
    std::string name;
    Vector3f position;
    Quaternionf rotation;
    float scale = 1.0f;
    bool whiteTexture = false;
    ColorRGBA color;
    std::vector<Vector3f> corners;
    std::vector<std::vector<ScriptMeshFaceCorner>> faces;
    // Textured instead ("texture" "atlas") by an atlas a second script packs when the scene
    // starts: from square textures of one colour each, then a render texture cleared to the
    // last colour and read back, all of atlasInputSize texels a side.
    bool atlasTexture = false;
    int32_t atlasInputSize = 0;
    std::vector<ColorRGBA> atlasColors;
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

// One "OnRenderImage" step on the listed scene's camera: every pixel of its image becomes
// (texel * scale + offset) / (1 + texel * divisor) (inverting: scale -1, offset 1; tinting: scale
// the tint; an HDR image into bytes: scale 1, divisor 1, c / (1 + c)).
struct ListedImageEffect
{
    ColorRGBA scale;
    ColorRGBA offset;
    ColorRGBA divisor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
};

// One bone of the skinned ribbon: bound at bind (its bind pose translates by -bind), placed at
// position under the rig and turned about z by degrees + degreesPerFrame x min(frames since the
// scene's load, turnFrames) by the bone script (the three absent, 0, in a scene whose Animator
// turns the bones).
struct ListedRibbonBone
{
    Vector3f bind;
    Vector3f position;
    float degrees = 0.0f;
    float degreesPerFrame = 0.0f;
    int32_t turnFrames = 0;
};

// A two-bone ribbon drawn by a skinned mesh renderer at the rig's origin: columns quads from
// x = left, columnWidth wide, from y = bottom to top at z = 0, normals (0, 0, -1); bone 1's
// weight rises from 0 at x = blendFrom to 1 at blendTo, bone 0 has the rest. One white texel
// times its colour, lit.
struct ListedSkinnedRibbon
{
    ColorRGBA color;
    Vector3f rig;
    int32_t columns = 1;
    float left = 0.0f;
    float columnWidth = 1.0f;
    float bottom = 0.0f;
    float top = 1.0f;
    float blendFrom = 0.0f;
    float blendTo = 1.0f;
    ListedRibbonBone bones[2];
};

// A room of six walls, the box from (-1, -1, -1) to (1, 1, 1) seen from inside, each wall one
// white texel times its colour (walls in the order +x, -x, +y, -y, +z, -z), on a layer of its
// own: a capture camera at capturePosition renders them into a cube render texture of size
// texels a face, once, and the scene's camera, which does not see the layer, clears to that
// cube as its sky.
struct ListedCubemap
{
    Vector3f capturePosition;
    int32_t size = 64;
    int32_t layer = 8;
    ColorRGBA walls[6];
};

// An orthographic projector looking along its +z (rotation) that paints a solid colour on the
// renderers in its square: half-size size, its aspect, near and far planes.
struct ListedProjector
{
    Vector3f position;
    Quaternionf rotation;
    float size = 1.0f;
    float aspect = 1.0f;
    float nearClip = 0.1f;
    float farClip = 10.0f;
    ColorRGBA color;
};

// A GUI texture of one white texel over a pixel rectangle (x, y from the bottom left), tinted
// by its colour (the GUI shader doubles it).
struct ListedGUITexture
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    ColorRGBA color;
};

// The lens flare of one of the scene's lights: one element of one white texel, of the size (in
// hundredths of the view depth) and colour, neither zoomed nor coloured by the light.
struct ListedFlare
{
    int32_t light = 0;
    float size = 10.0f;
    ColorRGBA color;
};

// One zone of a custom render texture: its centre and size as fractions of the texture, and
// the colour its update pass writes there.
struct ListedTextureZone
{
    float centerX = 0.5f;
    float centerY = 0.5f;
    float sizeX = 1.0f;
    float sizeY = 1.0f;
    ColorRGBA color;
};

// A square custom render texture of the scene ("customTexture"), sampled point-filtered:
// initialised once to its colour, then updated once by a pass that fills its zones, each with
// its colour (the pass tells the zones apart by their primitive ids).
struct ListedCustomTexture
{
    int32_t size = 64;
    ColorRGBA initColor;
    std::vector<ListedTextureZone> zones;
};

// The scene's movie texture ("movie"): an Ogg movie of `pictures` identical pictures of width x
// height at frameRate, each a grid of flat blocks (`columns` across, rows top first, each block
// one Y'CbCr colour), with a Vorbis track of `audioRate` Hz, one sine a channel (its frequency,
// `amplitude` each), as long as the pictures; the texture loops when `loop`, its Theora comments
// are `comments`. A script of the cube it textures plays it and its sound when the scene starts.
struct ListedMovie
{
    int32_t width = 64;
    int32_t height = 64;
    int32_t frameRate = 10;
    int32_t pictures = 1;
    bool loop = true;
    int32_t columns = 1;
    struct Block
    {
        uint8_t y = 0, cb = 128, cr = 128;
    };
    std::vector<Block> blocks;
    std::vector<std::string> comments;
    int32_t audioRate = 0;
    float frequencies[2] = {};
    float amplitude = 0.0f;
};

// A graph of texture playables a script of the camera builds ("texturePlayables"): two cameras of
// its own clearing render textures of size texels a side to firstColor and secondColor, a camera
// playable of each feeding a texture mixer at firstWeight and secondWeight, the mixer the source
// of a texture output whose target (point-sampled) the script shows after the camera renders on
// the quad of corners (+-1, +-1, 0), uv 0 to 1, placed at quadPosition and scaled by quadScale,
// unlit. With materialEffect ("effect" true) the two camera playables feed, in that order, a
// material effect playable of the playable effect shader in place of the mixer, the weights its
// material's.
struct ListedTexturePlayables
{
    int32_t size = 16;
    ColorRGBA firstColor;
    float firstWeight = 1.0f;
    ColorRGBA secondColor;
    float secondWeight = 0.0f;
    Vector3f quadPosition;
    float quadScale = 1.0f;
    bool materialEffect = false;
};

// The quads a script of the camera draws each frame with counts a compute buffer holds
// ("indirectDraws"): the quad of corners (+-1, +-1, 0) scaled by quadScale about quadPosition,
// drawn by one indirect draw whose buffer asks for count instances, instance i moved by i x step,
// unlit in color. Each frame it also asks for the same draw moved by releasedOffset from a buffer
// it releases at once, which therefore draws nothing.
struct ListedIndirectDraws
{
    int32_t count = 1;
    ColorRGBA color;
    Vector3f quadPosition;
    float quadScale = 1.0f;
    Vector3f step;
    Vector3f releasedOffset;
};

// What a script of the camera draws itself ("scriptDraws"): into a render texture of size
// texels a side (32-bit colour, a depth buffer, point-sampled) that it makes the target, it
// clears it to clearColor and draws one triangle procedurally in triangleColor, corners
// (-1, -1), (triangleCorner, -1) and (-1, triangleCorner) in clip space; then it copies a
// checker texture of checkerSize texels (cells of checkerCell texels, colour 0 where the cells'
// x + y is even) into it at texel (copyX, copyY) on the device, and after the camera renders
// draws the quad of corners (+-1, +-1, 0), uv 0 to 1, placed at quadPosition and scaled by
// quadScale, with that texture unlit.
struct ListedScriptDraws
{
    int32_t size = 16;
    ColorRGBA clearColor;
    float triangleCorner = 1.0f;
    ColorRGBA triangleColor;
    int32_t checkerSize = 8;
    int32_t checkerCell = 4;
    ColorRGBA checkerColors[2];
    int32_t copyX = 0;
    int32_t copyY = 0;
    Vector3f quadPosition;
    float quadScale = 1.0f;
};

// Realtime reflection probes around a mirror sphere: a room of six walls, the box of half-size
// roomHalfSize about the origin seen from inside, each one white texel times its colour (in the
// order +x, -x, +y, -y, +z, -z) on a layer only the probes capture; one or two probes refreshed
// on awake, each at its position with its box; the sphere between them, of the game's mirror
// shader, which reflects the view about its normal into the probes' cubes and blends the two.
struct ListedReflectionProbe
{
    Vector3f position;
    Vector3f boxSize;
    int32_t resolution = 64;
    // The probe captures every layer but the sphere's, not the room's layer alone.
    bool seesScene = false;
    // How far from the probe its own renders draw shadows.
    float shadowDistance = 100.0f;
    // "refreshMode": "onAwake" (the default: once, when the scene wakes), "everyFrame" or
    // "viaScripting", stored as the probe's refresh mode.
    int32_t refreshMode = 0;
};

struct ListedReflections
{
    float roomHalfSize = 4.0f;
    int32_t layer = 9;
    ColorRGBA walls[6];
    Vector3f spherePosition;
    float sphereRadius = 1.0f;
    int32_t sphereLayer = 0;
    std::vector<ListedReflectionProbe> probes;
};

// Baked occlusion data of a scene, written with the occlusion baker: its cubes are the baked
// static objects in their order; view cells, the cubes baked as solid occluders, one portal
// (a door quad between two cells) that a script closes at a frame of the scene, and the cubes
// whose visibility changes are logged.
struct ListedOcclusionCell
{
    Vector3f min;
    Vector3f max;
};

struct ListedOcclusion
{
    std::vector<ListedOcclusionCell> cells;
    std::vector<int32_t> occluders;
    Vector3f portalCorners[4];
    int32_t portalCells[2] = {0, 0};
    int32_t closeAtFrame = 1;
    std::vector<int32_t> watched;
};

// What a script of a scene changes on its lighting at a frame of the scene: the flat ambient
// colour, then optionally a custom ambient probe lighting every direction by one linear colour
// in its place, the first point light's colour, intensity and range, the first spot light's cone.
struct ListedLightChanges
{
    int32_t atFrame = 1;
    ColorRGBA ambientLight;
    bool hasAmbientProbe = false;
    ColorRGBA ambientProbe;
    ColorRGBA pointColor;
    float pointIntensity = 1.0f;
    float pointRange = 10.0f;
    float spotAngle = 30.0f;
};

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

// The listed scenes' billboard geometry: the quad from (-0.5, 0) to (0.5, 1), two triangles,
// of the asset's width and height above its bottom.
struct ListedBillboardAsset
{
    float width = 1.0f;
    float height = 1.0f;
    float bottom = 0.0f;
};

// One billboard of that asset: its renderer's place, its x and y scales, its material's colour.
struct ListedBillboard
{
    Vector3f position;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    ColorRGBA color;
};

// Two views of a scene that a script of its main camera sets up when the scene starts: it finds
// that camera through Camera.main and gives it mainRect, then gives the scene's other camera
// ("second", drawn after it, whose field of view the builder leaves at 60, its rect whole and its
// culling mask everything) its rect, field of view and culling mask; and it gives the renderer of
// cube swapCube a copy of its material in swapColor. Rects are x, y, width, height as fractions
// of the screen from its bottom left.
struct ListedCameraViews
{
    float mainRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    SceneCamera second;
    float secondRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t secondCullingMask = 0xFFFFFFFFu;
    int32_t swapCube = 0;
    ColorRGBA swapColor;
};

// A command buffer a script of the camera records and adds at a camera event
// ("commandBuffer"): a temporary render texture of "size" texels cleared to "clearColor", then
// blitted over the camera's target through a material that keeps the target outside "rect"
// (x0, y0, x1, y1 as fractions of the target from its bottom left, a global vector) and writes
// texel x "tint" (a global vector, as given) inside it.
struct ListedCommandBuffer
{
    int32_t event = 11;
    int32_t size = 16;
    ColorRGBA clearColor;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// One box of a scene's 2D physics ("bodies2d"): a game object in the xy plane with a
// BoxCollider2D of its half size, drawn as the cube scaled by (halfSize, depth) unless it is the
// trigger; a static or dynamic Rigidbody2D at its start pose (angle in radians) and velocity, its
// collider's friction and bounciness (a PhysicsMaterial2D of its own), continuous collision for
// the bullet, and optionally a hinge (ZezuzOriro2D) about the world point "hinge" to the static
// world. The trigger has no rigidbody and no mesh.
struct ListedBody2D
{
    std::string name;
    bool isStatic = false;
    bool trigger = false;
    bool bullet = false;
    Vector2f halfSize = Vector2f(0.5f, 0.5f);
    float depth = 0.5f;
    Vector2f position;
    float angle = 0.0f;
    Vector2f velocity;
    float friction = 0.4f;
    float bounciness = 0.0f;
    // The body's drags, Box2D's damping ("linearDrag", "angularDrag"; 0 unless given).
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    bool hasHinge = false;
    Vector2f hinge;
    ColorRGBA color;
};

// A scene's 2D physics: the project's 2D settings it asks for (gravity, iterations) and the step
// a script of the scene takes the world by, stepsPerFrame times each frame, auto simulation off
// while the scene plays, so that the poses at the scene's last frame follow from its frames alone.
struct ListedBodies2D
{
    Vector2f gravity = Vector2f(0.0f, -9.81f);
    float step = 0.02f;
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;
    int32_t stepsPerFrame = 1;
    std::vector<ListedBody2D> bodies;
};

// A key of a legacy clip's float curve, and of its vector curves (one value and two slopes per
// component), as the scene file gives them.
struct ListedFloatKey
{
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

struct ListedVectorKey
{
    float time = 0.0f;
    Vector3f value;
    Vector3f inSlope;
    Vector3f outSlope;
};

// One event of a legacy clip: the method of its name called with its int parameter.
struct ListedClipEvent
{
    float time = 0.0f;
    std::string functionName;
    int32_t intParameter = 0;
};

// A legacy clip of the marker ("legacyAnimation" "clips"): its wrap mode in the scripts'
// numbers (1 once, 2 loop), frame rate, the marker's local position and Euler angles (degrees)
// and the probe's field, each a key table, and its events.
struct ListedLegacyClip
{
    std::string name;
    int32_t wrapMode = 0;
    float frameRate = 30.0f;
    std::vector<ListedVectorKey> position;
    std::vector<ListedVectorKey> euler;
    std::vector<ListedFloatKey> field;
    std::vector<ListedClipEvent> events;
};

// A scene's legacy animation ("legacyAnimation"): the marker cube with its Animation component
// playing the first clip automatically, the probe script whose float field the clips drive, the
// capture frame rate the driver sets while the scene plays, the frame from which the state's
// time runs, and the cross-fade the probe asks for at a frame of the scene.
struct ListedLegacyAnimation
{
    int32_t captureFramerate = 30;
    int32_t startFrame = 1;
    // The component's culling type ("cullingType", 0 by default: always animate; 1: only while a
    // renderer of the marker is visible, never in batch mode).
    int32_t cullingType = 0;
    // Whether the component is enabled ("enabled", true by default; a disabled one never steps).
    bool componentEnabled = true;
    std::string markerName;
    float markerScale = 1.0f;
    bool markerChecker = true;
    ColorRGBA markerColor;
    std::string fieldName;
    float fieldInitial = 0.0f;
    std::string crossFadeClip;
    int32_t crossFadeFrame = 1;
    float crossFadeLength = 0.0f;
    std::vector<ListedLegacyClip> clips;
};

// A key of a bone's rotation about z in an Animator clip ("animator" "clips" "bones"): its
// four quaternion components (0, 0, sin(degrees / 2), cos(degrees / 2)) are keyed at the time.
struct ListedBoneKey
{
    float time = 0.0f;
    float degrees = 0.0f;
};

// A clip of the ribbon's Animator: per bone a key table of its local rotation, whose tangents
// are the neighbouring slopes (AnimatorBoneSlopes), and whether it loops.
struct ListedAnimatorClip
{
    std::string name;
    bool loop = false;
    std::vector<ListedBoneKey> bones[2];
};

// A scene's Animator ("animator") on the ribbon's rig: its controller of one layer whose state
// rest plays its clip once and leaves by a transition at an exit time, of a fixed duration and
// offset and without conditions, to the state sway, a 1D blend tree on the float parameter over
// two looping clips at their thresholds; the driver sets the parameter and the capture frame
// rate when the scene loads and logs the bones' local rotations every frame.
struct ListedAnimator
{
    int32_t captureFramerate = 10;
    std::string parameter;
    float parameterValue = 0.0f;
    std::string controllerName;
    std::string layerName;
    std::string restState;
    int32_t restClip = 0;
    float exitTime = 1.0f;
    float transitionDuration = 0.0f;
    float transitionOffset = 0.0f;
    std::string swayState;
    int32_t swayClips[2] = {1, 2};
    float thresholds[2] = {0.0f, 1.0f};
    std::vector<ListedAnimatorClip> clips;
};

// The slopes of a bone key table's rotation component values at its keys: the slope between the
// neighbouring keys (the one segment's at the first and last key; 0 for a single key).
std::vector<Quaternionf> AnimatorBoneSlopes(const std::vector<ListedBoneKey>& keys);
// The four keyed components of a key: (0, 0, sin(degrees / 2), cos(degrees / 2)).
Quaternionf AnimatorBoneValue(const ListedBoneKey& key);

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
    bool hasInstancedCubes = false;
    ListedInstancedCubes instancedCubes;
    std::vector<ListedScriptMesh> scriptMeshes;
    std::vector<ListedLight> lights;
    bool hasQuality = false;
    ListedQuality quality;
    bool hasTier = false;
    ListedTier tier;
    // In the order of the camera's components.
    std::vector<ListedImageEffect> imageEffects;
    bool hasSkinnedRibbon = false;
    ListedSkinnedRibbon skinnedRibbon;
    bool hasCubemap = false;
    ListedCubemap cubemap;
    bool hasProjector = false;
    ListedProjector projector;
    bool hasGUITexture = false;
    ListedGUITexture guiTexture;
    bool hasFlare = false;
    ListedFlare flare;
    bool hasCustomTexture = false;
    ListedCustomTexture customTexture;
    bool hasMovie = false;
    ListedMovie movie;
    bool hasScriptDraws = false;
    ListedScriptDraws scriptDraws;
    bool hasTexturePlayables = false;
    ListedTexturePlayables texturePlayables;
    bool hasIndirectDraws = false;
    ListedIndirectDraws indirectDraws;
    bool hasLightProbes = false;
    ListedLightProbes lightProbes;
    bool hasReflections = false;
    ListedReflections reflections;
    bool hasOcclusion = false;
    ListedOcclusion occlusion;
    ListedBillboardAsset billboardAsset;
    std::vector<ListedBillboard> billboards;
    bool hasCameraViews = false;
    ListedCameraViews cameraViews;
    bool hasCommandBuffer = false;
    ListedCommandBuffer commandBuffer;
    bool hasLightChanges = false;
    ListedLightChanges lightChanges;
    // ("pipeline" true): a script of the camera sets a pipeline asset of the game's own in the
    // graphics settings while the scene plays, whose pipeline draws the scene in place of the
    // built-in loop.
    bool pipeline = false;
    bool hasBodies2D = false;
    ListedBodies2D bodies2D;
    bool hasLegacyAnimation = false;
    ListedLegacyAnimation legacyAnimation;
    // With a skinned ribbon only: its rig's Animator turns its bones.
    bool hasAnimator = false;
    ListedAnimator animator;
    // The realtime-GI scene's patch-scene description (the builder's --realtime-gi-scene; never
    // from the scene file): its patches, probes and GI data come from the GI scene writer.
    std::string realtimeGIScene;
    bool hasGISurfaceChanges = false;
    ListedGISurfaceChanges giSurfaceChanges;
    // The GI-debug-view script (the builder's --realtime-gi-debug-view): shows the realtime GI's
    // irradiance view and plays its cycle (Tools/SampleGame/Scripts/SampleGIDebugView.cs).
    bool hasGIDebugView = false;
};

// The name of the listed scene --realtime-gi-scene adds.
constexpr const char* kRealtimeGISceneName = "RealtimeGI";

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
