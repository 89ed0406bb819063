#pragma once
// The terrain tree scenes that the drawing tests draw on OpenGL (llvmpipe) and on Vulkan
// (lavapipe) alike, with the checks of their pictures: one set-up and one check per scene, the
// device's fixture reached through TreeSceneHost.
// - LOD trees: three trees of a prefab whose LOD 0 is a red cube and LOD 1 a green one, at
//   distances that pick LOD 0, LOD 1 and nothing; at each tree's projected centre the pixel has
//   the colour of the LOD the LOD groups' rule gives in Python (tree_lod_selection_reference.py).
// - Billboard trees: 400 mesh trees on a flat terrain seen from above; near ones draw their box,
//   far ones a billboard. With the blue test shader standing in for the billboard shader, every
//   tree's projected centre has its class's colour (the closed rule: a billboard from the
//   billboard distance plus the cross-fade length on); with the built-in billboard shader, the
//   billboards show the atlas strip (read back from the device) within 2 pixels of a NumPy ray
//   cast of the quads and boxes (tree_billboard_silhouette_reference.py); under XR the
//   camera-facing renderer's quads, each turned to the viewer, likewise (the band trees, mesh and
//   fading billboard at once, left out).
// - Box imposter: a box-shaped mesh tree's strip of the imposter atlas, seen from a pitched and
//   turned camera, against the orthographic silhouette a NumPy model computes
//   (imposter_silhouette_reference.py); the box seen from the mirrored yaw must part from it.
// Shaders are the tests' own GLSL over the families' macros, packed as the built-in ones are.
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
class Camera;
class GameObject;
class Material;
class Mesh;
class Object;
class ScriptMapper;
class Shader;
class Terrain;
class TerrainData;
class TreeImposters;

namespace test
{
// What the scenes need of a drawing fixture.
class TreeSceneHost
{
public:
    virtual ~TreeSceneHost() = default;
    // The game object destroyed at tear-down.
    virtual GameObject& KeepGameObject(GameObject* gameObject) = 0;
    virtual Camera& MakeSceneCamera(const Vector3f& position, const Quaternionf& rotation, const ColorRGBA& background) = 0;
    virtual Mesh& MakeSceneMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                                const std::vector<uint16_t>& indices) = 0;
    virtual Material& MakeSceneMaterial(Shader& shader, const ColorRGBA& color) = 0;
    // The shader of the asset, loaded from its stored bytes and deleted at tear-down.
    virtual Shader& LoadSceneShader(ShaderAssetDesc& asset) = 0;
    virtual int PictureWidth() const = 0;
    virtual int PictureHeight() const = 0;
};

// A shader of the tests' own, one pass, both sides drawn, depth tested and written: "_Color" as
// it is (unlit), or blue billboards spread from the tree's position along
// "_TreeBillboardCameraRight" and "_TreeBillboardCameraUp" by the corner offset.
enum class TreeTestProgram
{
    kUnlitColour,
    kBlueBillboard,
};
ShaderAssetDesc MakeTreeTestShaderAsset(const char* name, TreeTestProgram program);

// A script mapper in the game-manager slot, with every shader name a terrain looks up (the
// splat shaders, "Diffuse", the detail shaders) answered by an unlit shader of that name, and
// one more unlit shader for the scenes' trees; the previous mapper comes back and the made one
// goes with Remove.
class TreeSceneMapper
{
public:
    bool Install(TreeSceneHost& host);
    void Remove();
    ScriptMapper* Get() const { return m_Mapper; }
    Shader* Unlit() const { return m_Unlit; }

private:
    ScriptMapper* m_Mapper = nullptr;
    Object* m_Previous = nullptr;
    Shader* m_Unlit = nullptr;
};

// The terrain game object of the data, its component returned.
Terrain* MakeSceneTerrain(TreeSceneHost& host, TerrainData& data);

struct LODTreeScene
{
    Camera* camera = nullptr;
    Terrain* terrain = nullptr;
    TerrainData* data = nullptr;
};
// False (with a failure) when a piece could not be made.
bool BuildLODTreeScene(TreeSceneHost& host, TreeSceneMapper& mapper, TerrainDataSet& terrains, LODTreeScene& scene);
void ExpectLODTreeColours(const GLTestImage& image, const LODTreeScene& scene, const char* pngName);

// What a billboard scene varies: where the camera looks from, the distances, the tree's box (its
// mesh, its prefab's bounds) and whether the built-in billboard shader draws the far trees (else
// the blue test shader).
struct BillboardScene
{
    Vector3f eye = Vector3f(100.0f, 100.0f, -50.0f);
    float pitch = 45.0f * 3.14159265f / 180.0f;
    float billboardDistance = 100.0f;
    float crossFade = 5.0f;
    Vector3f boxCentre = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f boxExtent = Vector3f(2.0f, 2.0f, 2.0f);
    bool builtinShader = false;
    // The camera-facing variant (its built-in shader; the test keeps an XR device active while
    // the terrain makes its renderer, ScopedActiveXRDevice).
    bool cameraFacing = false;
};
// The silhouette scene: a lower camera (25 up, pitched 20 degrees), billboards from 62 on (no
// tree within 1.5 of that), and a box standing off its tree's axis to the right, so that a strip
// read from the wrong side shows; the built-in shader.
BillboardScene SilhouetteBillboardScene();
// The same under XR: the camera-facing renderer with B 65, F 3, so that meshes stand nearer
// than 62, both mesh and faded billboard in [62, 68) and billboards alone from 68 on (no tree
// within 1.2 of either edge).
BillboardScene CameraFacingBillboardScene();

// An XR device that reports itself active (and nothing else) for the scope's life.
class ScopedActiveXRDevice
{
public:
    ScopedActiveXRDevice();
    ~ScopedActiveXRDevice();
    ScopedActiveXRDevice(const ScopedActiveXRDevice&) = delete;
    ScopedActiveXRDevice& operator=(const ScopedActiveXRDevice&) = delete;

private:
    const void* m_Previous = nullptr;
    void* m_Device = nullptr;
};

struct BillboardTrees
{
    BillboardScene scene;
    Camera* camera = nullptr;
    Terrain* terrain = nullptr;
};
bool BuildBillboardScene(TreeSceneHost& host, TreeSceneMapper& mapper, TerrainDataSet& terrains, const BillboardScene& scene,
                         BillboardTrees& trees);
// The blue test shader's picture: every uncovered tree's class colour at its projected centre.
void ExpectBillboardClasses(const GLTestImage& image, const BillboardTrees& trees, int minimumMeshes, int minimumBillboards,
                            const char* pngName);
// The atlas the scene's billboards show: the tree renderer's, or under XR its camera-facing one;
// null before the first render.
TreeImposters* BillboardAtlasOf(const BillboardTrees& trees);
// The built-in shader's picture against the ray cast; atlas is the imposter texture read back.
// Under XR band trees (both mesh and fading billboard) are left out, with 2 pixels around them.
void ExpectBillboardSilhouettes(const GLTestImage& image, const GLTestImage& atlas, const BillboardTrees& trees, const char* pngName);

// The box of the imposter scene: off the axis (0.35, 0.8, 0.15) by (0.12, 0.8, 0.1), its
// prototype record 1.6 high, 1.6 at the top, 1.9 x 0.47 wide (twice the corner farthest from
// the axis): an atlas 128 wide.
struct BoxImposterScene
{
    Vector3f centre = Vector3f(0.35f, 0.8f, 0.15f);
    Vector3f extent = Vector3f(0.12f, 0.8f, 0.1f);
    TerrainData* data = nullptr;
};
// The box prefab drawn with the shader in white, the only prototype of a new terrain data.
bool BuildBoxImposterScene(TreeSceneHost& host, Shader& unlit, TerrainDataSet& terrains, BoxImposterScene& scene);
// The imposters' texture (read back as atlas) after UpdateImposters(angleX, angleY): its strip
// within 1% of the strip's pixels of the silhouette, the clear colour outside the strip.
void ExpectBoxStrip(const GLTestImage& atlas, const TreeImposters& imposters, const BoxImposterScene& scene, float angleX, float angleY);
} // namespace test
} // namespace morix
