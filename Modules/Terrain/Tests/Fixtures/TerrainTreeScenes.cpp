/*
 * Builds tree scenes on flat terrains and judges the rendered pictures against reference models
 * run as Python scripts. A TreeSceneMapper must be installed before the LOD and billboard builders
 * run, because they take its unlit shader and the billboard builder adds a shader name to it; the
 * box imposter builder takes a shader directly. The checks of camera pictures look up the renderer
 * set that the camera's own pass left in the terrain, so the picture has to be rendered between
 * building and checking. Flat colours stand for classes (mesh, billboard, sky), which lets a check
 * read a tree's kind from a pixel. Several checks also run a mirrored model or demand minimum
 * counts, so that an empty or symmetric picture cannot pass.
 */
#include "Modules/Terrain/Tests/Fixtures/TerrainTreeScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Terrain/CameraFacingTreeRenderer.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/BuiltinShaders/TreeBillboardShaders.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix::test
{
namespace
{
// The LOD scene: 128 x 128 on OpenGL; the camera 2 up looking along +z; the prefab's group size
// and its two LODs' screen relative heights; where the three trees stand (x, z).
const Vector3f kLODEye(100.0f, 2.0f, 0.0f);
// Tree positions are stored as fractions of the terrain's size, so world places are divided by
// this side: x = 97 becomes 0.485.
constexpr float kLODTerrainSide = 200.0f;
constexpr float kGroupSize = 2.0f;
constexpr float kLODHeights[2] = {0.1f, 0.03f};
constexpr float kLODTrees[3][2] = {{97.0f, 10.0f}, {103.0f, 30.0f}, {100.0f, 80.0f}};
const GLTestColor kRed{255, 0, 0, 255};
const GLTestColor kGreen{0, 255, 0, 255};
const GLTestColor kBlue{0, 0, 255, 255};

// The billboard scene's terrain and grid: 20 x 20 trees 10 apart on a 200 square.
constexpr float kBillboardSide = 200.0f;
constexpr int kGrid = 20;

// Alpha is left out, so only the visible colour decides a pixel's class.
bool Same(const GLTestColor& a, const GLTestColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Reads nothing but the position, so it must be paired with kPositionChannels; the colour comes
// wholly from the material's _Color, without lighting.
const char kUnlitBody[] = "#ifdef VERTEX\n"
                          "MORIX_ATTRIBUTE highp vec4 in_POSITION0;\n"
                          "uniform highp mat4 morix_ObjectToWorld;\n"
                          "uniform highp mat4 morix_MatrixVP;\n"
                          "void main()\n{\n"
                          "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                          "}\n#endif\n"
                          "#ifdef FRAGMENT\n#ifdef GL_ES\nprecision highp float;\n#endif\n"
                          "uniform vec4 _Color;\n"
                          "MORIX_FRAGMENT_OUTPUT\n"
                          "void main()\n{\n    SV_Target0 = _Color;\n}\n#endif\n";

// Each vertex starts at the tree's position and moves along the camera's right and up by the
// offsets in texture coordinate 1. The atlas is never sampled, so the whole quad is solid blue and
// not just the tree's outline.
const char kBlueBillboardBody[] =
    "#ifdef VERTEX\n"
    "MORIX_ATTRIBUTE highp vec4 in_POSITION0;\n"
    "MORIX_ATTRIBUTE highp vec2 in_TEXCOORD1;\n"
    "uniform highp mat4 morix_ObjectToWorld;\n"
    "uniform highp mat4 morix_MatrixVP;\n"
    "uniform highp vec4 _TreeBillboardCameraRight;\n"
    "uniform highp vec4 _TreeBillboardCameraUp;\n"
    "void main()\n{\n"
    "    highp vec3 p = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + _TreeBillboardCameraUp.xyz * "
    "in_TEXCOORD1.y;\n"
    "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(p, 1.0));\n"
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#ifdef GL_ES\nprecision highp float;\n#endif\n"
    "MORIX_FRAGMENT_OUTPUT\n"
    "void main()\n{\n    SV_Target0 = vec4(0.0, 0.0, 1.0, 1.0);\n}\n#endif\n";

// Position only; position and texture coordinate 1.
constexpr uint32_t kPositionChannels = 1u << 0;
// Has to list what kBlueBillboardBody reads: position, and the corner offsets in texture
// coordinate 1.
constexpr uint32_t kBillboardTestChannels = (1u << 0) | (1u << 4);

// A rotation about x by the angle in radians. A positive pitch looks down: forward becomes (0,
// -sin, cos), the same basis the billboard checks write out by hand, so the two must change
// together.
Quaternionf Pitched(float pitch) { return Quaternionf(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)); }

// A box of the centre and extent: 8 corners, 12 triangles.
Mesh& MakeBoxMesh(TreeSceneHost& host, const Vector3f& c, const Vector3f& e)
{
    // The bits of k choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101)
    // is therefore +x, -y, +z, and the face list depends on this order.
    std::vector<Vector3f> corners, normals;
    for (int k = 0; k < 8; ++k)
    {
        corners.emplace_back(c.x + (k & 1 ? e.x : -e.x), c.y + (k & 2 ? e.y : -e.y), c.z + (k & 4 ? e.z : -e.z));
        // Corner normals point away from the centre, so the three sides meeting at a corner share
        // one normal.
        normals.push_back(Normalize(corners.back() - c));
    }
    // Six indices per side, in the order -z, +z, -y, +y, -x, +x. The test shaders draw with
    // culling off, so the winding does not decide what they show.
    const std::vector<uint16_t> faces = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    Mesh& mesh = host.MakeSceneMesh(corners, normals, faces);
    mesh.RecalculateBounds();
    return mesh;
}

// Pixels of one mask with no pixel of the other within 2 pixels (Chebyshev).
int OutsideEachOther(const std::vector<std::vector<bool>>& a, const std::vector<std::vector<bool>>& b)
{
    // Counts in one direction only: pixels of a that b lacks. Callers swap the masks to test the
    // other direction. Both masks must have the same size, since b is indexed within a's bounds;
    // an empty a gives 0.
    const int height = int(a.size()), width = height > 0 ? int(a[0].size()) : 0;
    int outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (!a[size_t(y)][size_t(x)])
                continue;
            // Searches a 5 x 5 window and stops at the first hit. Places outside the image count
            // as unset, so pixel (0, 0) sees only a 3 x 3 part of the window.
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx)
                {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < width && v < height && b[size_t(v)][size_t(u)];
                }
            outside += near ? 0 : 1;
        }
    return outside;
}

// The camera's instance ID is part of the key, so each camera finds its own set. The result can be
// null, and callers test it before use.
CameraRenderers* RenderersOf(Terrain& terrain, Camera& camera) { return terrain.GetCameraRenderers({~0u, camera.GetInstanceID()}, false); }
} // namespace

// Both programs share one opaque depth-tested state and differ in source, vertex channels and
// whether a colour property is declared.
ShaderAssetDesc MakeTreeTestShaderAsset(const char* name, TreeTestProgram program)
{
    // One flag picks both the source and the channel mask, which keeps the attributes a program
    // reads in step with those it is given.
    const bool billboard = program == TreeTestProgram::kBlueBillboard;
    ShaderAssetDesc shader = MakeOnePassShaderAsset(name, billboard ? kBlueBillboardBody : kUnlitBody,
                                                    billboard ? kBillboardTestChannels : kPositionChannels, GLSLPreludePrecision{});
    if (!billboard)
    {
        // Only the unlit program has a uniform to set; the billboard program writes a constant
        // blue. The default is white in all four components.
        SerializedProperty colour;
        colour.m_Name = "_Color";
        colour.m_Description = "Colour";
        colour.m_Type = kSerializedPropertyColor;
        for (float& v : colour.m_DefValue)
            v = 1.0f;
        shader.parsedForm.m_PropInfo.m_Props.push_back(colour);
    }
    SerializedPass& pass = OnePassOf(shader);
    // Depth test and depth writes make the nearer tree win whatever the draw order, which the
    // colour checks count on. With culling off a quad or box side shows from both sides.
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = kGfxCullOff;
    return shader;
}

// Puts a fresh script mapper into the manager slot and keeps the former one for Remove. A false
// return comes after the slot was already replaced, so Remove is needed in that case too.
bool TreeSceneMapper::Install(TreeSceneHost& host)
{
    m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
    m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                        kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
    ShaderAssetDesc unlit = MakeTreeTestShaderAsset("Test/TerrainUnlit", TreeTestProgram::kUnlitColour);
    // Kept apart from the named shaders below: the scene builders make their mesh materials from
    // this one through Unlit().
    m_Unlit = &host.LoadSceneShader(unlit);
    const SplatShaderNames* names = GetSplatShaderNames(0);
    EXPECT_NE(names, nullptr);
    if (names == nullptr)
        return false;
    // The mapper answers a name with a shader of that name: one unlit shader each.
    for (const char* name :
         {names->firstPass, names->addPass, names->baseMap, "Diffuse", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
          "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
    {
        ShaderAssetDesc named = MakeTreeTestShaderAsset(name, TreeTestProgram::kUnlitColour);
        m_Mapper->AddShaderWithName(String(name), host.LoadSceneShader(named).GetInstanceID());
    }
    return true;
}

// Does nothing when no mapper is held, so calling it twice, or without Install, is harmless.
void TreeSceneMapper::Remove()
{
    if (m_Mapper == nullptr)
        return;
    // The former manager goes back into the slot before the deletion, so the slot never holds a
    // pointer to a deleted mapper.
    SetGameManagerByIndex(kManagerSlotScriptMapper, m_Previous);
    Object::Delete(m_Mapper);
    m_Mapper = nullptr;
}

// Returns null, with the test already marked as failed, when the component could not be added; the
// scene builders turn that into a false result. The data is attached by instance ID and is owned
// by the TerrainDataSet, not by the terrain.
Terrain* MakeSceneTerrain(TreeSceneHost& host, TerrainData& data)
{
    GameObject& gameObject = host.KeepGameObject(CreateGameObject("Terrain", "Transform", static_cast<const char*>(nullptr)));
    auto* terrain = static_cast<Terrain*>(AddComponentByName(gameObject, "Terrain"));
    EXPECT_NE(terrain, nullptr);
    if (terrain != nullptr)
        terrain->SetTerrainData(data.GetInstanceID());
    return terrain;
}

// Colours carry the answer: LOD 0 is red, LOD 1 green, the sky blue, and the terrain must be none
// of these. The mapper has to be installed, as its unlit shader is dereferenced here. False means
// that there is no terrain component.
bool BuildLODTreeScene(TreeSceneHost& host, TreeSceneMapper& mapper, TerrainDataSet& terrains, LODTreeScene& scene)
{
    // The identity rotation looks along +z, which ExpectLODTreeColours assumes when it projects
    // the trees without a view matrix.
    scene.camera = &host.MakeSceneCamera(kLODEye, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    scene.camera->SetFarClipPlane(1000.0f);

    // The prefab stands behind the camera: only its parts' places relative to its root count.
    GameObject& prefab = host.KeepGameObject(CreateGameObject("LODTree", "Transform", static_cast<const char*>(nullptr)));
    prefab.QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -500.0f));
    // The cube of side 1 around the origin.
    Mesh& cube = MakeBoxMesh(host, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    dynamic_array<LOD> lods(kMemTempAlloc);
    lods.resize(2);
    const ColorRGBA colours[2] = {ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f)};
    for (int l = 0; l < 2; ++l)
    {
        GameObject& part = host.KeepGameObject(CreateGameObject("Part", "Transform", static_cast<const char*>(nullptr)));
        // The part is parented first and then given its local pose, so the root's place at z =
        // -500 does not enter into the numbers below.
        part.QueryTransform()->SetParent(prefab.QueryTransform(), kSetParentKeepLocalPose);
        part.QueryTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        // Scale 2 turns the cube of side 1 into one of side 2, centred 1 above the root. It spans
        // y = 0 to 2, so it stands on the ground and its centre is the point the colour check
        // samples.
        part.QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        static_cast<MeshFilter*>(AddComponentByName(part, "MeshFilter"))->SetSharedMesh(cube.GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(part, "MeshRenderer"));
        renderer->SetMaterialCount(1);
        renderer->SetMaterialID(0, host.MakeSceneMaterial(*mapper.Unlit(), colours[l]).GetInstanceID());
        // Heights fall from 0.1 to 0.03 while the index grows, so the red part serves the larger
        // screen sizes and the green part the smaller ones.
        lods[size_t(l)].screenRelativeHeight = kLODHeights[l];
        lods[size_t(l)].renderers.push_back(LODRenderer{renderer->GetInstanceID()});
    }
    auto* group = static_cast<LODGroup*>(AddComponentByName(prefab, "LODGroup"));
    group->SetLODs(lods);
    group->SetSize(kGroupSize);

    // Two levels give 16 x 4 + 1 = 65 samples per side, and seed 0 leaves them flat, so every
    // tree's foot is at height 0 as the model's input says.
    TerrainData& data = terrains.Make(2, Vector3f(kLODTerrainSide, 10.0f, kLODTerrainSide), 0);
    scene.data = &data;
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    for (const auto& place : kLODTrees)
    {
        TreeInstance tree;
        // The tree at (97, 10) is stored as (0.485, 0, 0.05).
        tree.position = Vector3f(place[0] / kLODTerrainSide, 0.0f, place[1] / kLODTerrainSide);
        data.GetTreeDatabase().AddTree(tree);
    }
    // The terrain is made last, so it is given data that already holds the prototype and all three
    // trees.
    scene.terrain = MakeSceneTerrain(host, data);
    return scene.terrain != nullptr;
}

// Asks the reference model which LOD each tree should show, then compares one pixel per tree. Call
// it after the camera has rendered. A failed ASSERT leaves only this function, so the calling test
// goes on.
void ExpectLODTreeColours(const GLTestImage& image, const LODTreeScene& scene, const char* pngName)
{
    CameraRenderers* set = RenderersOf(*scene.terrain, *scene.camera);
    ASSERT_NE(set, nullptr) << "the camera's pass made the terrain's set";
    ASSERT_EQ(set->treeRenderer->GetLODTreeNodes().size(), 6u) << "three LOD-group trees of two LODs each";
    ScriptableCullingParameters culling;
    // The field of view is taken from the culling parameters and the bias from the renderer's own
    // LOD groups, so the model works with the values used for drawing instead of repeated
    // constants.
    ASSERT_TRUE(GetCameraCullingParameters(*scene.camera, false, culling));

    // The model's input: the camera, then each tree's reference point (its foot on the flat
    // terrain), world size (group size at scale 1) and the LODs' heights.
    std::ostringstream input;
    // Nine significant digits carry a float through text unchanged; the stream's default of six
    // could shift a value near an LOD threshold.
    input.precision(9);
    input << "camera " << kLODEye.x << " " << kLODEye.y << " " << kLODEye.z << " " << culling.fieldOfView << " "
          << set->treeRenderer->GetLODGroups().GetLODBias() << "\n";
    for (const auto& place : kLODTrees)
        input << "tree " << place[0] << " 0 " << place[1] << " " << kGroupSize << " " << kLODHeights[0] << " " << kLODHeights[1] << "\n";
    std::istringstream model(RunPythonFixture(std::string(MORIX_TERRAIN_FIXTURES) + "/tree_lod_selection_reference.py", {}, input.str()));
    // -2 is not an answer the layout expects (0, 1 or -1), so an entry left unread because the
    // script printed too little fails the expectations below.
    int chosen[3] = {-2, -2, -2};
    for (int& c : chosen)
        model >> c;
    // Checks the scene before the picture: one tree must fall into each case, otherwise the colour
    // loop would leave a case untested.
    EXPECT_EQ(chosen[0], 0) << "the layout: LOD 0, LOD 1, nothing";
    EXPECT_EQ(chosen[1], 1);
    EXPECT_EQ(chosen[2], -1);

    // Dividing by 360 and not 180 halves the angle while turning it into radians: 60 degrees gives
    // tan(30 degrees) = 0.577.
    const float t = std::tan(culling.fieldOfView * 3.14159265f / 360.0f);
    const float aspect = float(image.GetWidth()) / float(image.GetHeight());
    bool mismatch = false;
    for (int k = 0; k < 3; ++k)
    {
        // The cube's centre, one unit above the tree's foot, seen by the camera looking along +z.
        const Vector3f d = Vector3f(kLODTrees[k][0], 1.0f, kLODTrees[k][1]) - kLODEye;
        // Perspective projection to pixels, with rows counted from the bottom. Tree 0 has d = (-3,
        // -1, 10); at 60 degrees and 128 x 128 pixels x is (1 - 0.3 / 0.577) x 64 = 30.7, so
        // column 30, and y is (1 - 0.1 / 0.577) x 64 = 52.9, so row 52.
        const int px = int(std::floor((d.x / d.z / (t * aspect) + 1.0f) * 0.5f * float(image.GetWidth())));
        const int py = int(std::floor((d.y / d.z / t + 1.0f) * 0.5f * float(image.GetHeight())));
        const GLTestColor pixel = image.At(px, py);
        SCOPED_TRACE(testing::Message() << "tree " << k << " at pixel " << px << ", " << py << ": " << int(pixel.r) << " " << int(pixel.g)
                                        << " " << int(pixel.b));
        if (chosen[k] == 0)
            EXPECT_TRUE(Same(pixel, kRed));
        else if (chosen[k] == 1)
            EXPECT_TRUE(Same(pixel, kGreen));
        else
            EXPECT_TRUE(!Same(pixel, kRed) && !Same(pixel, kGreen) && !Same(pixel, kBlue)) << "the terrain, not a tree, nor the sky";
        mismatch |= chosen[k] == 0 ? !Same(pixel, kRed) : chosen[k] == 1 ? !Same(pixel, kGreen) : Same(pixel, kRed) || Same(pixel, kGreen);
    }
    if (mismatch)
        WriteGLTestPng(image, pngName);
}

// The box reaches from x = -0.5 to 3.5 and from y = 0 to 6 around the tree's foot. Its shift of
// 1.5 in x makes the outline lopsided, which the mirrored control in ExpectBillboardSilhouettes
// needs. Billboards stand alone from 57 + 5 = 62 on.
BillboardScene SilhouetteBillboardScene()
{
    BillboardScene scene;
    scene.eye = Vector3f(100.0f, 25.0f, -30.0f);
    scene.pitch = 20.0f * 3.14159265f / 180.0f;
    scene.billboardDistance = 57.0f;
    scene.crossFade = 5.0f;
    scene.boxCentre = Vector3f(1.5f, 3.0f, 0.0f);
    scene.boxExtent = Vector3f(2.0f, 3.0f, 1.0f);
    scene.builtinShader = true;
    return scene;
}

// Keeps the camera and the box of the silhouette scene but moves the distances: the band where
// both kinds may show runs from 65 - 3 = 62 to 65 + 3 = 68.
BillboardScene CameraFacingBillboardScene()
{
    BillboardScene scene = SilhouetteBillboardScene();
    scene.billboardDistance = 65.0f;
    scene.crossFade = 3.0f;
    scene.cameraFacing = true;
    return scene;
}

namespace
{
bool ReportsActive() { return true; }
} // namespace

// Makes the engine see an active XR device for as long as the object lives. Scopes that overlap
// must end in reverse order, because each puts back the interface it found.
ScopedActiveXRDevice::ScopedActiveXRDevice()
{
    auto* device = new VRDeviceModuleInterface();
    device->IsActive = &ReportsActive;
    m_Device = device;
    // Read before the new interface is set; afterwards the former one could no longer be found.
    m_Previous = GetVRDeviceInterface();
    SetVRDeviceInterface(device);
}

// Restores first and deletes second, so the registered interface never points at freed memory.
ScopedActiveXRDevice::~ScopedActiveXRDevice()
{
    SetVRDeviceInterface(static_cast<const VRDeviceModuleInterface*>(m_Previous));
    delete static_cast<VRDeviceModuleInterface*>(m_Device);
}

// Returns null while the camera has no renderer set or the set has no tree renderer. The cast for
// the camera-facing kind is unchecked, so trees.scene.cameraFacing must agree with the renderer
// the terrain really made.
TreeImposters* BillboardAtlasOf(const BillboardTrees& trees)
{
    CameraRenderers* set = RenderersOf(*trees.terrain, *trees.camera);
    if (set == nullptr || set->treeRenderer == nullptr)
        return nullptr;
    // The scene says which kind the terrain made (the build has no type information).
    if (trees.scene.cameraFacing)
        return static_cast<CameraFacingTreeRenderer*>(set->treeRenderer)->GetFacingImposter();
    return set->treeRenderer->GetImposters();
}

// Builds the grid of box trees that both billboard checks read. The mapper must be installed
// first. False means that the terrain component could not be made.
bool BuildBillboardScene(TreeSceneHost& host, TreeSceneMapper& mapper, TerrainDataSet& terrains, const BillboardScene& scene,
                         BillboardTrees& trees)
{
    // The checks later read distances, pitch and box from here. In the shader choice below
    // cameraFacing comes before builtinShader, while builtinShader alone decides the mesh colour
    // further down.
    trees.scene = scene;
    ShaderAssetDesc billboard = scene.cameraFacing    ? MakeCameraFacingTreeBillboardShaderAsset()
                                : scene.builtinShader ? MakeTreeBillboardShaderAsset()
                                                      : MakeTreeTestShaderAsset(kTreeBillboardShaderName, TreeTestProgram::kBlueBillboard);
    // Registered under the shader's own name before the terrain exists, so a lookup by that name
    // can already find it when the terrain makes its tree renderer.
    mapper.Get()->AddShaderWithName(String(billboard.name.c_str()), host.LoadSceneShader(billboard).GetInstanceID());
    // The green clear colour is neither a mesh colour nor the billboards' blue, so background
    // cannot pass for a tree.
    trees.camera = &host.MakeSceneCamera(scene.eye, Pitched(scene.pitch), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    trees.camera->SetFarClipPlane(1000.0f);
    // Under XR the camera still draws one picture to the screen, not a pair of eyes.
    if (scene.cameraFacing)
        trees.camera->SetStereoTargetEye(0);

    // The mesh tree: a box around the tree's position (a mesh tree's node only places it: the box
    // has its size itself); the prefab stands behind the camera. Red under the test shader; under
    // the built-in one white, the far trees blue by their instance colour (the atlas shows the
    // white box).
    GameObject& prefab = host.KeepGameObject(CreateGameObject("BoxTree", "Transform", static_cast<const char*>(nullptr)));
    prefab.QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -500.0f));
    Mesh& box = MakeBoxMesh(host, scene.boxCentre, scene.boxExtent);
    static_cast<MeshFilter*>(AddComponentByName(prefab, "MeshFilter"))->SetSharedMesh(box.GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(prefab, "MeshRenderer"));
    renderer->SetMaterialCount(1);
    const ColorRGBA meshColour = scene.builtinShader ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    renderer->SetMaterialID(0, host.MakeSceneMaterial(*mapper.Unlit(), meshColour).GetInstanceID());

    TerrainData& data = terrains.Make(2, Vector3f(kBillboardSide, 10.0f, kBillboardSide), 0);
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            TreeInstance tree;
            // Trees stand in the middle of 10 x 10 cells: i = 0 gives x = 5, stored as 0.025, and
            // i = 19 gives 195, stored as 0.975.
            tree.position = Vector3f((5.0f + 10.0f * float(i)) / kBillboardSide, 0.0f, (5.0f + 10.0f * float(j)) / kBillboardSide);
            // Blue (bytes R, G, B, A): the billboards' vertex colour.
            tree.color = 0xFFFF0000u;
            data.GetTreeDatabase().AddTree(tree);
        }
    trees.terrain = MakeSceneTerrain(host, data);
    if (trees.terrain == nullptr)
        return false;
    // Without the ground the picture holds only trees over the clear colour, and no terrain can
    // hide a tree or add another colour.
    trees.terrain->m_DrawHeightmap = false;
    trees.terrain->m_TreeBillboardDistance = scene.billboardDistance;
    trees.terrain->m_TreeCrossFadeLength = scene.crossFade;
    return true;
}

// Predicts for each uncovered tree whether it is a mesh or a billboard and compares the pixel at
// its centre. It expects red meshes and blue billboards, so it fits scenes built without the
// built-in shader, where meshes are white.
void ExpectBillboardClasses(const GLTestImage& image, const BillboardTrees& trees, int minimumMeshes, int minimumBillboards,
                            const char* pngName)
{
    ScriptableCullingParameters culling;
    ASSERT_TRUE(GetCameraCullingParameters(*trees.camera, false, culling));
    const int width = image.GetWidth(), height = image.GetHeight();
    const float t = std::tan(culling.fieldOfView * 3.14159265f / 360.0f), aspect = float(width) / float(height);
    const float pitch = trees.scene.pitch, fadeEnd = trees.scene.billboardDistance + trees.scene.crossFade;
    // The camera's axes written out for a pitch about x, matching the rotation of Pitched. At
    // pitch 0 they are the world axes.
    const Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, std::cos(pitch), std::sin(pitch)), forward(0.0f, -std::sin(pitch), std::cos(pitch));
    // The full length of the box's longest side: extents (2, 3, 1) give 6. A cube of this side
    // encloses the box, and its half diagonal is the radius used below.
    const float size = 2.0f * std::max({trees.scene.boxExtent.x, trees.scene.boxExtent.y, trees.scene.boxExtent.z});
    struct Placed
    {
        float x, y, depth, radius;
        bool billboard;
    };
    std::vector<Placed> placed;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            const Vector3f d = Vector3f(5.0f + 10.0f * float(i), 0.0f, 5.0f + 10.0f * float(j)) + trees.scene.boxCentre - trees.scene.eye;
            Placed p;
            // Distance along the view direction, not the straight distance. Both projections
            // divide by it, so the trees have to lie ahead of the camera.
            p.depth = Dot(d, forward);
            p.x = (Dot(d, right) / p.depth / (t * aspect) + 1.0f) * 0.5f * float(width);
            p.y = (Dot(d, up) / p.depth / t + 1.0f) * 0.5f * float(height);
            // The bounding sphere of the box (and of its billboard square) in pixels.
            p.radius = 0.5f * size * 1.7321f / p.depth / t * 0.5f * float(height);
            // Height is ignored in the choice between mesh and billboard; only the distance over x
            // and z counts. Trees within 1 unit of the threshold are marked by a radius of -1 and
            // not sampled.
            const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
            p.billboard = horizontal >= fadeEnd;
            if (std::fabs(horizontal - fadeEnd) < 1.0f)
                p.radius = -1.0f; // at the threshold: left out
            placed.push_back(p);
        }
    int checked = 0, meshes = 0, billboards = 0;
    bool mismatch = false;
    for (size_t k = 0; k < placed.size(); ++k)
    {
        const Placed& a = placed[k];
        // Leaves out threshold trees and centres outside the picture or within 2 pixels of its
        // edge, so the pixel read below is always inside the image.
        if (a.radius < 0.0f || a.x < 2.0f || a.y < 2.0f || a.x > float(width - 2) || a.y > float(height - 2))
            continue;
        // A tree is skipped when a nearer one's disc, widened by 1.5 pixels, reaches its centre,
        // since the pixel might then show the other tree. The disc is generous, so some visible
        // trees are skipped too.
        bool covered = false;
        for (const Placed& b : placed)
            covered |= &b != &a && b.depth < a.depth && std::hypot(b.x - a.x, b.y - a.y) < std::fabs(b.radius) + 1.5f;
        if (covered)
            continue;
        const GLTestColor pixel = image.At(int(std::floor(a.x)), int(std::floor(a.y)));
        const bool ok = Same(pixel, a.billboard ? kBlue : kRed);
        EXPECT_TRUE(ok) << "tree " << k << (a.billboard ? " (billboard)" : " (mesh)") << " at " << a.x << ", " << a.y << ": "
                        << int(pixel.r) << " " << int(pixel.g) << " " << int(pixel.b);
        mismatch |= !ok;
        ++checked;
        (a.billboard ? billboards : meshes) += 1;
    }
    // If nearly all trees were skipped the loop would have compared nothing, so both kinds must
    // have been seen more often than the caller's minimum.
    EXPECT_GT(meshes, minimumMeshes) << "near trees drawn as meshes";
    EXPECT_GT(billboards, minimumBillboards) << "far trees drawn as billboards";
    testing::Test::RecordProperty("checkedTrees", checked);
    if (mismatch)
        WriteGLTestPng(image, pngName);
}

// Compares whole outlines instead of single pixels. The model gets the camera, the atlas as a mask
// and one line per tree, and answers with a character per pixel: 1 for a mesh, 2 for a billboard,
// 3 for a tree in the band. Drawn and expected masks must then agree within 2 pixels in both
// directions.
void ExpectBillboardSilhouettes(const GLTestImage& image, const GLTestImage& atlas, const BillboardTrees& trees, const char* pngName)
{
    CameraRenderers* set = RenderersOf(*trees.terrain, *trees.camera);
    ASSERT_NE(set, nullptr);
    TreeImposters* imposters = BillboardAtlasOf(trees);
    ASSERT_NE(imposters, nullptr);
    ASSERT_FALSE(imposters->GetAreas().empty());
    // The scene has a single prototype, so entry 0 is its strip in the atlas and entry 0 of the
    // prototype data is its size record.
    const Rectf area = imposters->GetAreas()[0];
    const TreePrototypeData& record = set->treeRenderer->GetDatabase()->GetPrototypeData()[0];
    ScriptableCullingParameters culling;
    ASSERT_TRUE(GetCameraCullingParameters(*trees.camera, false, culling));
    const BillboardScene& scene = trees.scene;
    const int width = image.GetWidth(), height = image.GetHeight();

    const float pitch = scene.pitch;
    const Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, std::cos(pitch), std::sin(pitch)), forward(0.0f, -std::sin(pitch), std::cos(pitch));
    std::ostringstream input;
    input.precision(9);
    input << "image " << width << " " << height << "\ncamera";
    for (const Vector3f& v : {scene.eye, right, up, forward})
        input << " " << v.x << " " << v.y << " " << v.z;
    input << " " << std::tan(culling.fieldOfView * 3.14159265f / 360.0f) << "\n";
    // The atlas mask where a billboard shows: at least the plain shader's 0.3 cut-off of the
    // texel's alpha; a camera-facing billboard keeps what reaches 0.05 and blends it over the
    // green clear (a far one's texels, filtered from small mip levels, faintly).
    const int keptAlpha = scene.cameraFacing ? 13 : 77;
    input << "atlas " << atlas.GetWidth() << " " << atlas.GetHeight() << "\n";
    int stripTexels = 0;
    for (int y = 0; y < atlas.GetHeight(); ++y)
    {
        for (int x = 0; x < atlas.GetWidth(); ++x)
        {
            // The limits are the smallest bytes that reach the cut-offs: 0.3 x 255 = 76.5 gives
            // 77, and 0.05 x 255 = 12.75 gives 13.
            const bool kept = atlas.At(x, y).a >= keptAlpha;
            stripTexels += kept ? 1 : 0;
            input << (kept ? '1' : '0');
        }
        input << "\n";
    }
    EXPECT_GT(stripTexels, atlas.GetWidth() * atlas.GetHeight() / 10) << "the box fills a part of its strip";
    // The quad of a tree at scale 1: half width w / 2, from t - h - pad to t + pad about its foot,
    // a wide tree made square by pad = max(0, (w - h) / 2).
    const float h = record.billboardHeight, t = record.billboardTop, w = record.billboardWidth;
    // Only a tree wider than high is padded. With w = 6, h = 4 and t = 5 the pad is 1, and the
    // quad runs from 0 to 6, as high as it is wide.
    const float pad = std::max(0.0f, 0.5f * (w - h));
    // Billboards alone from B + L on; under XR meshes alone below B - L, both between.
    const float fadeEnd = scene.billboardDistance + scene.crossFade;
    // Without camera facing both ends are equal, so the band is empty and each tree is either a
    // mesh or a billboard. With 65 and 3 the band covers distances from 62 up to 68.
    const float meshEnd = scene.cameraFacing ? scene.billboardDistance - scene.crossFade : fadeEnd;
    int billboardTrees = 0, bandTrees = 0;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            const Vector3f p(5.0f + 10.0f * float(i), 0.0f, 5.0f + 10.0f * float(j));
            // Measured over the ground from the tree's foot, not from the centre of its box.
            const float distance = std::hypot(p.x - scene.eye.x, p.z - scene.eye.z);
            const Vector3f lo = p + scene.boxCentre - scene.boxExtent, hi = p + scene.boxCentre + scene.boxExtent;
            std::ostringstream quad;
            quad.precision(9);
            // The lower edge is written as a length downwards from the foot, so h - t + pad is t -
            // h - pad with its sign turned; the upper edge is a length upwards.
            quad << p.x << " " << p.y << " " << p.z << " " << 0.5f * w << " " << h - t + pad << " " << t + pad;
            if (distance >= fadeEnd)
            {
                input << (scene.cameraFacing ? "facing " : "billboard ") << quad.str() << " " << area.x << " " << area.width << "\n";
                ++billboardTrees;
            }
            else if (distance >= meshEnd)
            {
                // A band tree may show its quad, its box or both, so the model gets both shapes
                // and marks the pixels as class 3, which is later left out.
                input << "band " << quad.str() << " " << lo.x << " " << lo.y << " " << lo.z << " " << hi.x << " " << hi.y << " " << hi.z
                      << "\n";
                ++bandTrees;
            }
            else
                input << "box " << lo.x << " " << lo.y << " " << lo.z << " " << hi.x << " " << hi.y << " " << hi.z << "\n";
        }
    if (scene.cameraFacing)
    {
        EXPECT_GT(bandTrees, 5) << "trees in the band";
    }
    // More than 300 of the 400 trees must be billboards, so that a wrong distance cannot quietly
    // turn the scene into one of meshes.
    EXPECT_GT(billboardTrees, 300);
    const std::string script = std::string(MORIX_TERRAIN_FIXTURES) + "/tree_billboard_silhouette_reference.py";
    // Both runs get the same input and differ only in the variant argument, so any difference
    // between their answers comes from how the strip is read.
    const auto model = [&](const char* variant) {
        std::istringstream text(RunPythonFixture(script, {}, input.str(), {variant}));
        std::vector<std::string> rows;
        for (std::string row; std::getline(text, row);)
            rows.push_back(row);
        return rows;
    };
    const std::vector<std::string> expected = model("plain"), mirrored = model("mirrored");
    // The masks below index the answer by image row, so a script that failed or printed too little
    // has to stop the check here.
    ASSERT_EQ(expected.size(), size_t(height));
    ASSERT_EQ(mirrored.size(), size_t(height));

    // Turns one class character into a mask. Columns missing from a short row stay false instead
    // of being read past the end.
    const auto classMask = [&](const std::vector<std::string>& rows, char c) {
        std::vector<std::vector<bool>> mask(size_t(height), std::vector<bool>(size_t(width), false));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width && size_t(x) < rows[size_t(y)].size(); ++x)
                mask[size_t(y)][size_t(x)] = rows[size_t(y)][size_t(x)] == c;
        return mask;
    };
    std::vector<std::vector<bool>> blue(size_t(height), std::vector<bool>(size_t(width), false)), white = blue;
    int bluePixels = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const GLTestColor c = image.At(x, y);
            // Camera-facing billboards blend over green, so a faint blue of 13 already counts and
            // green has no upper limit; low red keeps white meshes out. The other billboards are
            // opaque and must be clearly blue.
            blue[size_t(y)][size_t(x)] = scene.cameraFacing ? c.b >= 13 && c.r < 100 : c.b > 128 && c.r < 100 && c.g < 100;
            white[size_t(y)][size_t(x)] = c.r > 128 && c.g > 128 && c.b > 128;
            bluePixels += blue[size_t(y)][size_t(x)] ? 1 : 0;
        }
    // Pixels at or within 2 of a band tree's are left out on both sides.
    const auto band = classMask(expected, '3');
    // The band's mask grown by 2 pixels each way, the same reach as the tolerance in
    // OutsideEachOther.
    std::vector<std::vector<bool>> nearBand(size_t(height), std::vector<bool>(size_t(width), false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < width && v < height && band[size_t(v)][size_t(u)])
                        nearBand[size_t(y)][size_t(x)] = true;
                }
    // Takes the mask by value and edits that copy, so the caller's full mask stays usable as the
    // other side of a comparison.
    const auto withoutBand = [&](std::vector<std::vector<bool>> mask) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                mask[size_t(y)][size_t(x)] = mask[size_t(y)][size_t(x)] && !nearBand[size_t(y)][size_t(x)];
        return mask;
    };
    // Each side's pixels away from the band must find the other side's within 2 pixels.
    const auto billboards = classMask(expected, '2'), meshes = classMask(expected, '1');
    // Only the mask being counted loses its band pixels; the mask searched stays whole. Otherwise
    // a pixel just outside the cleared zone could miss a partner that lies within it.
    const int drawnAway = OutsideEachOther(withoutBand(blue), billboards), modelAway = OutsideEachOther(withoutBand(billboards), blue);
    // At least a twenty-fifth of the picture must be billboards, because two nearly empty masks
    // would agree as well.
    EXPECT_GT(bluePixels, width * height / 25) << "billboards drawn";
    EXPECT_EQ(drawnAway, 0) << "billboard pixels farther than 2 pixels from the model's";
    EXPECT_EQ(modelAway, 0) << "the model's billboard pixels farther than 2 pixels from the drawn ones";
    EXPECT_EQ(OutsideEachOther(withoutBand(white), meshes), 0) << "mesh tree pixels";
    EXPECT_EQ(OutsideEachOther(withoutBand(meshes), white), 0);
    const auto mirroredBillboards = classMask(mirrored, '2');
    // The same comparison against the model with the strip flipped. If that matched too, the check
    // could not tell a mirrored billboard from a right one.
    const int mirroredAway =
        OutsideEachOther(withoutBand(blue), mirroredBillboards) + OutsideEachOther(withoutBand(mirroredBillboards), blue);
    EXPECT_GT(mirroredAway, 50) << "the strip read mirrored must not match";
    testing::Test::RecordProperty("billboardPixels", bluePixels);
    testing::Test::RecordProperty("mirroredOutliers", mirroredAway);
    if (drawnAway + modelAway != 0)
        WriteGLTestPng(image, pngName);
}

// Prepares a single tree prototype for drawing into an atlas: no terrain component is made and no
// tree is placed, since only the prototype's record is needed. The unlit white material makes the
// box stand out from the atlas's dark clear colour.
bool BuildBoxImposterScene(TreeSceneHost& host, Shader& unlit, TerrainDataSet& terrains, BoxImposterScene& scene)
{
    Material& material = host.MakeSceneMaterial(unlit, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    Mesh& box = MakeBoxMesh(host, scene.centre, scene.extent);
    box.SetBounds(AABB(scene.centre, scene.extent));
    GameObject& prefab = host.KeepGameObject(CreateGameObject("Box", "Transform", static_cast<const char*>(nullptr)));
    static_cast<MeshFilter*>(AddComponentByName(prefab, "MeshFilter"))->SetSharedMesh(box.GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(prefab, "MeshRenderer"));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    // One level gives 33 samples per side, all flat; the terrain only serves as the holder of the
    // tree database.
    scene.data = &terrains.Make(1, Vector3f(100.0f, 10.0f, 100.0f), 0);
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    scene.data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    // Read after SetTreePrototypes, because the checks need the record of the prototype just set.
    const TreePrototypeData& record = scene.data->GetTreeDatabase().GetPrototypeData()[0];
    EXPECT_EQ(record.kind, kTreePrototypeMesh);
    EXPECT_EQ(record.billboardMaterials.size(), 1u);
    // H = 1.6, T = 1.6, W = 1.9 x 0.47, A = W / H: S = 143.9, the atlas 128 wide.
    EXPECT_FLOAT_EQ(record.billboardAspect, 1.9f * 0.47f / 1.6f);
    // Only the kind and the material count decide the result. A wrong aspect marks the test as
    // failed but lets the caller go on.
    return record.kind == kTreePrototypeMesh && record.billboardMaterials.size() == 1;
}

// Compares the box drawn in the atlas with a computed outline, pixel by pixel inside the strip,
// and checks that nothing was drawn outside it. The yaw must not be 0, or the mirrored control
// would equal the real view.
void ExpectBoxStrip(const GLTestImage& atlas, const TreeImposters& imposters, const BoxImposterScene& scene, float angleX, float angleY)
{
    ASSERT_EQ(imposters.GetWidth(), 128);
    ASSERT_EQ(atlas.GetWidth(), 128);
    ASSERT_EQ(atlas.GetHeight(), 256);
    const TreePrototypeData& record = scene.data->GetTreeDatabase().GetPrototypeData()[0];
    const Rectf area = imposters.GetAreas()[0];
    const auto silhouette = [&](float yaw) {
        std::ostringstream input;
        input.precision(9);
        // The view is described by half the larger of width and height and by the height of the
        // middle of the tree. With height and top both 1.6 and a width of 0.893, each of these is
        // 0.8.
        input << 128 << " " << 256 << " " << area.x << " " << area.width << " "
              << 0.5f * std::max(record.billboardWidth, record.billboardHeight) << " " << record.billboardAspect << " " << angleX << " "
              << yaw << " " << record.billboardTop - 0.5f * record.billboardHeight << " " << scene.centre.x << " " << scene.centre.y << " "
              << scene.centre.z << " " << scene.extent.x << " " << scene.extent.y << " " << scene.extent.z;
        std::istringstream model(
            RunPythonFixture(std::string(MORIX_TERRAIN_FIXTURES) + "/imposter_silhouette_reference.py", {}, input.str()));
        std::vector<std::string> rows;
        for (std::string row; std::getline(model, row);)
            rows.push_back(row);
        return rows;
    };
    const std::vector<std::string> rows = silhouette(angleY);
    ASSERT_EQ(rows.size(), 256u);
    // The negative control: the box seen from the mirrored yaw parts from the picture.
    const std::vector<std::string> mirrored = silhouette(-angleY);
    ASSERT_EQ(mirrored.size(), 256u);
    int stripPixels = 0, differing = 0, covered = 0, differingMirrored = 0, outsideCleared = 0, outside = 0;
    // Rounds inwards, so only columns lying wholly in the strip are compared. A strip from 0.1 to
    // 0.6 gives 12.8 and 76.8, so columns 13 to 75 count as inside, while 12 and 76 are cut by an
    // edge and belong to neither side.
    const int first = static_cast<int>(std::ceil(area.x * 128.0f)), last = static_cast<int>(std::floor((area.x + area.width) * 128.0f));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // The box is white and the clear colour dark, so the middle of the byte range
            // separates them; the red channel is enough for greys.
            const bool drawn = atlas.At(x, y).r > 128;
            if (x >= first && x < last)
            {
                ++stripPixels;
                covered += rows[size_t(y)][size_t(x)] == '1';
                differing += drawn != (rows[size_t(y)][size_t(x)] == '1');
                differingMirrored += drawn != (mirrored[size_t(y)][size_t(x)] == '1');
            }
            else if (x < first - 1 || x > last)
            {
                // Outside the strip the clear colour (0.2, 0.2, 0.2, 0) stays.
                ++outside;
                // 0.2 x 255 = 51, so an untouched texel has exactly this red value, and the test
                // below allows no exception.
                outsideCleared += atlas.At(x, y).r == 51 ? 1 : 0;
            }
        }
    EXPECT_EQ(outsideCleared, outside) << "the clear colour outside the strip";
    EXPECT_GT(covered, stripPixels / 10) << "the box fills a part of the strip";
    // With the lower limit above, this keeps the outline between a tenth and half of the strip, so
    // a blank or filled model answer cannot pass.
    EXPECT_LT(covered, stripPixels / 2);
    // One pixel in a hundred may differ, which leaves room for rounding along the outline; the
    // mirrored view has to differ in more than five in a hundred.
    EXPECT_LE(differing, stripPixels / 100) << differing << " of " << stripPixels << " strip pixels differ";
    EXPECT_GT(differingMirrored, stripPixels / 20) << "the mirrored view must not match";
}
} // namespace morix::test
