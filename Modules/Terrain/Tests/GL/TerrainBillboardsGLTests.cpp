// 400 mesh trees of a terrain drawn by a camera of the built-in loop on OpenGL (llvmpipe,
// 256 x 128), seen from above at 45 degrees: the prefab's own material draws the near trees red,
// and a test shader registered as "Hidden/TerrainEngine/BillboardTree" (the billboard vertex
// format: the tree's position, its corner offset in the second texture coordinates, spread along
// "_TreeBillboardCameraRight" and "_TreeBillboardCameraUp") draws the far ones blue. The class of
// every tree comes from the closed rule: a billboard when its horizontal distance to the camera is
// at least the billboard distance plus the cross-fade length, a mesh tree when nearer. At each
// tree's projected centre the pixel has its class's colour (trees another nearer tree may cover
// there, and trees within a unit of the threshold, are left out). Then the built-in billboard
// shader's picture of 400 trees against a NumPy ray cast of the quads showing the atlas strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Tools/BuiltinShaders/TreeBillboardShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kWidth = 256;
constexpr int kHeight = 128;
constexpr float kSide = 200.0f;
constexpr int kGrid = 20;
constexpr float kTreeSize = 4.0f;
constexpr float kBillboardDistance = 100.0f;
constexpr float kCrossFade = 5.0f;
const Vector3f kEye(100.0f, 100.0f, -50.0f);
constexpr float kPitch = 45.0f * 3.14159265f / 180.0f;

// What a scene of the fixture varies: where the camera looks from, the distances, the tree's
// box (its mesh, its prefab's bounds) and whether the built-in billboard shader draws the far
// trees (else the blue test shader).
struct BillboardScene
{
    Vector3f eye = kEye;
    float pitch = kPitch;
    float billboardDistance = kBillboardDistance;
    float crossFade = kCrossFade;
    Vector3f boxCentre = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f boxExtent = Vector3f(0.5f * kTreeSize, 0.5f * kTreeSize, 0.5f * kTreeSize);
    bool builtinShader = false;
};
const test::GLTestColor kRed{255, 0, 0, 255};
const test::GLTestColor kBlue{0, 0, 255, 255};

bool Same(const test::GLTestColor& a, const test::GLTestColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The billboard corners spread from the tree's position along the camera's axes, in blue.
std::string BillboardProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "uniform vec4 _TreeBillboardCameraRight;\n"
           "uniform vec4 _TreeBillboardCameraUp;\n"
           "in vec4 in_POSITION0;\n"
           "in vec2 in_TEXCOORD1;\n"
           "void main()\n{\n"
           "    vec3 p = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + _TreeBillboardCameraUp.xyz * "
           "in_TEXCOORD1.y;\n"
           "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
           "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3];\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = vec4(0.0, 0.0, 1.0, 1.0);\n}\n#endif\n";
}

class TerrainBillboardsGLTest : public test::GLSceneTest
{
protected:
    explicit TerrainBillboardsGLTest(const BillboardScene& scene = BillboardScene()) : GLSceneTest(kWidth, kHeight), m_Scene(scene) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTerrainManager(), nullptr);
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        test::ScenePassDesc unlit;
        unlit.program = test::KitUnlitColorProgram(Level());
        const SplatShaderNames* names = GetSplatShaderNames(0);
        ASSERT_NE(names, nullptr);
        for (const char* name :
             {names->firstPass, names->addPass, names->baseMap, "Diffuse", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
              "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
            m_Mapper->AddShaderWithName(String(name), MakeShader(name, {unlit}).GetInstanceID());
        if (m_Scene.builtinShader)
        {
            ShaderAssetDesc asset = MakeTreeBillboardShaderAsset();
            Shader* shader = test::LoadStoredShader(asset);
            ASSERT_NE(shader, nullptr);
            m_Mapper->AddShaderWithName(String(kTreeBillboardShaderName), Keep(shader).GetInstanceID());
        }
        else
        {
            test::ScenePassDesc billboard;
            billboard.program = BillboardProgram(Level());
            billboard.culling = 0; // kGfxCullOff: the quads' winding follows the camera's axes
            m_Mapper->AddShaderWithName(String("Hidden/TerrainEngine/BillboardTree"),
                                        MakeShader("Hidden/TerrainEngine/BillboardTree", {billboard}).GetInstanceID());
        }
        const float pitch = m_Scene.pitch;
        m_Camera = &MakeCamera(m_Scene.eye, Quaternionf(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)),
                               ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
        m_Camera->SetFarClipPlane(1000.0f);

        // The mesh tree: a red box around the tree's position (a mesh tree's node only places it:
        // the box has its size itself; a cube of kTreeSize unless the scene says); the prefab
        // stands behind the camera. Under the built-in billboard shader it is white and the far
        // trees blue by their instance colour (the atlas shows the white box).
        GameObject& prefab = Keep(CreateGameObject("CubeTree", "Transform", static_cast<const char*>(nullptr)));
        prefab.QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -500.0f));
        std::vector<Vector3f> corners, normals;
        for (int k = 0; k < 8; ++k)
        {
            const Vector3f& c = m_Scene.boxCentre;
            const Vector3f& e = m_Scene.boxExtent;
            corners.emplace_back(c.x + (k & 1 ? e.x : -e.x), c.y + (k & 2 ? e.y : -e.y), c.z + (k & 4 ? e.z : -e.z));
            normals.push_back(Normalize(corners.back() - c));
        }
        const std::vector<uint16_t> faces = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                             2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        Mesh& cube = MakeMesh(corners, normals, faces);
        // The billboard's size comes from the mesh's bounds.
        cube.RecalculateBounds();
        static_cast<MeshFilter*>(AddComponentByName(prefab, "MeshFilter"))->SetSharedMesh(cube.GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(prefab, "MeshRenderer"));
        renderer->SetMaterialCount(1);
        test::ScenePassDesc meshTree = unlit;
        meshTree.culling = 0; // both sides: the faces' winding does not matter
        const ColorRGBA meshColour = m_Scene.builtinShader ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
        renderer->SetMaterialID(0, MakeMaterial(MakeShader("Test/TreeRed", {meshTree}), meshColour).GetInstanceID());

        TerrainData& data = m_Terrains.Make(2, Vector3f(kSide, 10.0f, kSide), 0);
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
            {
                TreeInstance tree;
                tree.position = Vector3f((5.0f + 10.0f * float(i)) / kSide, 0.0f, (5.0f + 10.0f * float(j)) / kSide);
                // Blue (bytes R, G, B, A): the billboards' vertex colour.
                tree.color = 0xFFFF0000u;
                data.GetTreeDatabase().AddTree(tree);
            }
        GameObject& gameObject = Keep(CreateGameObject("Terrain", "Transform", static_cast<const char*>(nullptr)));
        m_Terrain = static_cast<Terrain*>(AddComponentByName(gameObject, "Terrain"));
        ASSERT_NE(m_Terrain, nullptr);
        m_Terrain->SetTerrainData(data.GetInstanceID());
        m_Terrain->m_DrawHeightmap = false;
        m_Terrain->m_TreeBillboardDistance = m_Scene.billboardDistance;
        m_Terrain->m_TreeCrossFadeLength = m_Scene.crossFade;
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        DestroyMadeGameObjects();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }

    BillboardScene m_Scene;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Camera* m_Camera = nullptr;
    Terrain* m_Terrain = nullptr;
    test::TerrainDataSet m_Terrains;
};

TEST_F(TerrainBillboardsGLTest, EveryTreeShowsTheColourOfItsClass)
{
    const test::GLTestImage image = RenderAndReadBack();
    ScriptableCullingParameters culling;
    ASSERT_TRUE(GetCameraCullingParameters(*m_Camera, false, culling));
    const float t = std::tan(culling.fieldOfView * 3.14159265f / 360.0f), aspect = float(kWidth) / float(kHeight);
    const Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, std::cos(kPitch), std::sin(kPitch)),
        forward(0.0f, -std::sin(kPitch), std::cos(kPitch));
    struct Placed
    {
        float x, y, depth, radius;
        bool billboard;
    };
    std::vector<Placed> trees;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            const Vector3f p(5.0f + 10.0f * float(i), 0.0f, 5.0f + 10.0f * float(j));
            const Vector3f d = p - kEye;
            Placed placed;
            placed.depth = Dot(d, forward);
            placed.x = (Dot(d, right) / placed.depth / (t * aspect) + 1.0f) * 0.5f * float(kWidth);
            placed.y = (Dot(d, up) / placed.depth / t + 1.0f) * 0.5f * float(kHeight);
            // The bounding sphere of the cube (and of its billboard square) in pixels.
            placed.radius = 0.5f * kTreeSize * 1.7321f / placed.depth / t * 0.5f * float(kHeight);
            const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
            placed.billboard = horizontal >= kBillboardDistance + kCrossFade;
            if (std::fabs(horizontal - (kBillboardDistance + kCrossFade)) < 1.0f)
                placed.radius = -1.0f; // at the threshold: left out
            trees.push_back(placed);
        }
    int checked = 0, meshes = 0, billboards = 0;
    bool mismatch = false;
    for (size_t k = 0; k < trees.size(); ++k)
    {
        const Placed& a = trees[k];
        if (a.radius < 0.0f || a.x < 2.0f || a.y < 2.0f || a.x > float(kWidth - 2) || a.y > float(kHeight - 2))
            continue;
        bool covered = false;
        for (const Placed& b : trees)
            covered |= &b != &a && b.depth < a.depth && std::hypot(b.x - a.x, b.y - a.y) < std::fabs(b.radius) + 1.5f;
        if (covered)
            continue;
        const test::GLTestColor pixel = image.At(int(std::floor(a.x)), int(std::floor(a.y)));
        const bool ok = Same(pixel, a.billboard ? kBlue : kRed);
        EXPECT_TRUE(ok) << "tree " << k << (a.billboard ? " (billboard)" : " (mesh)") << " at " << a.x << ", " << a.y << ": "
                        << int(pixel.r) << " " << int(pixel.g) << " " << int(pixel.b);
        mismatch |= !ok;
        ++checked;
        (a.billboard ? billboards : meshes) += 1;
    }
    EXPECT_GT(meshes, 20) << "near trees drawn as meshes";
    EXPECT_GT(billboards, 100) << "far trees drawn as billboards";
    RecordProperty("checkedTrees", checked);
    if (mismatch)
        test::WriteGLTestPng(image, "terrain_billboards.png");
}

// The silhouette scene: a lower camera (25 up, pitched 20 degrees), billboards from 62 on
// (no tree within 1.5 of that), and a box standing off its tree's axis to the right, so that a
// strip read from the wrong side shows.
BillboardScene SilhouetteScene()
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

class TerrainBillboardSilhouettesGLTest : public TerrainBillboardsGLTest
{
protected:
    TerrainBillboardSilhouettesGLTest() : TerrainBillboardsGLTest(SilhouetteScene()) {}
};

// Pixels of one mask with no pixel of the other within 2 pixels (either way).
int OutsideEachOther(const std::vector<std::vector<bool>>& a, const std::vector<std::vector<bool>>& b)
{
    int outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (!a[size_t(y)][size_t(x)])
                continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx)
                {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < kWidth && v < kHeight && b[size_t(v)][size_t(u)];
                }
            outside += near ? 0 : 1;
        }
    return outside;
}

// 400 trees through the built-in "Hidden/TerrainEngine/BillboardTree": the far trees show the
// atlas strip (read back from the device) on quads along the camera's axes, blue by their
// instance colour, the near ones their white box. Every blue and every white pixel lies within
// 2 pixels of the same class in the picture the NumPy ray cast of the quads and boxes gives
// (tree_billboard_silhouette_reference.py), and the other way round; the model reading the strip
// mirrored parts from the picture.
TEST_F(TerrainBillboardSilhouettesGLTest, BillboardsShowTheImposterStripWithinTwoPixels)
{
    const test::GLTestImage image = RenderAndReadBack();
    CameraRenderers* set = m_Terrain->GetCameraRenderers({~0u, m_Camera->GetInstanceID()}, false);
    ASSERT_NE(set, nullptr);
    TreeImposters* imposters = set->treeRenderer->GetImposters();
    ASSERT_NE(imposters, nullptr);
    ASSERT_NE(imposters->GetTexture(), nullptr);
    const test::GLTestImage atlas = ReadSurface(imposters->GetTexture()->GetColorSurfaceHandle());
    const Rectf area = imposters->GetAreas()[0];
    const TreePrototypeData& record = set->treeRenderer->GetDatabase()->GetPrototypeData()[0];
    ScriptableCullingParameters culling;
    ASSERT_TRUE(GetCameraCullingParameters(*m_Camera, false, culling));

    const float pitch = m_Scene.pitch;
    const Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, std::cos(pitch), std::sin(pitch)), forward(0.0f, -std::sin(pitch), std::cos(pitch));
    std::ostringstream input;
    input.precision(9);
    input << "image " << kWidth << " " << kHeight << "\ncamera";
    for (const Vector3f& v : {m_Scene.eye, right, up, forward})
        input << " " << v.x << " " << v.y << " " << v.z;
    input << " " << std::tan(culling.fieldOfView * 3.14159265f / 360.0f) << "\n";
    // The atlas mask where the billboard shader keeps a texel (alpha at least its 0.3 cut-off).
    input << "atlas " << atlas.GetWidth() << " " << atlas.GetHeight() << "\n";
    int stripTexels = 0;
    for (int y = 0; y < atlas.GetHeight(); ++y)
    {
        for (int x = 0; x < atlas.GetWidth(); ++x)
        {
            const bool kept = atlas.At(x, y).a >= 77;
            stripTexels += kept ? 1 : 0;
            input << (kept ? '1' : '0');
        }
        input << "\n";
    }
    EXPECT_GT(stripTexels, atlas.GetWidth() * atlas.GetHeight() / 10) << "the box fills a part of its strip";
    // The quad of a tree at scale 1: half width w / 2, from t - h - pad to t + pad about its foot,
    // a wide tree made square by pad = max(0, (w - h) / 2).
    const float h = record.billboardHeight, t = record.billboardTop, w = record.billboardWidth;
    const float pad = std::max(0.0f, 0.5f * (w - h));
    const float fadeEnd = m_Scene.billboardDistance + m_Scene.crossFade;
    int billboardTrees = 0;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            const Vector3f p(5.0f + 10.0f * float(i), 0.0f, 5.0f + 10.0f * float(j));
            if (std::hypot(p.x - m_Scene.eye.x, p.z - m_Scene.eye.z) >= fadeEnd)
            {
                input << "billboard " << p.x << " " << p.y << " " << p.z << " " << 0.5f * w << " " << h - t + pad << " " << t + pad << " "
                      << area.x << " " << area.width << "\n";
                ++billboardTrees;
            }
            else
            {
                const Vector3f lo = p + m_Scene.boxCentre - m_Scene.boxExtent, hi = p + m_Scene.boxCentre + m_Scene.boxExtent;
                input << "box " << lo.x << " " << lo.y << " " << lo.z << " " << hi.x << " " << hi.y << " " << hi.z << "\n";
            }
        }
    EXPECT_GT(billboardTrees, 300);
    const std::string script = std::string(MORIX_TERRAIN_FIXTURES) + "/tree_billboard_silhouette_reference.py";
    const auto model = [&](const char* variant) {
        std::istringstream text(test::RunPythonFixture(script, {}, input.str(), {variant}));
        std::vector<std::string> rows;
        for (std::string row; std::getline(text, row);)
            rows.push_back(row);
        return rows;
    };
    const std::vector<std::string> expected = model("plain"), mirrored = model("mirrored");
    ASSERT_EQ(expected.size(), size_t(kHeight));
    ASSERT_EQ(mirrored.size(), size_t(kHeight));

    const auto classMask = [&](const std::vector<std::string>& rows, char c) {
        std::vector<std::vector<bool>> mask(kHeight, std::vector<bool>(kWidth, false));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth && size_t(x) < rows[size_t(y)].size(); ++x)
                mask[size_t(y)][size_t(x)] = rows[size_t(y)][size_t(x)] == c;
        return mask;
    };
    std::vector<std::vector<bool>> blue(kHeight, std::vector<bool>(kWidth, false)), white = blue;
    int bluePixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const test::GLTestColor c = image.At(x, y);
            blue[size_t(y)][size_t(x)] = c.b > 128 && c.r < 100 && c.g < 100;
            white[size_t(y)][size_t(x)] = c.r > 128 && c.g > 128 && c.b > 128;
            bluePixels += blue[size_t(y)][size_t(x)] ? 1 : 0;
        }
    const auto billboards = classMask(expected, '2'), meshes = classMask(expected, '1');
    const int drawnAway = OutsideEachOther(blue, billboards), modelAway = OutsideEachOther(billboards, blue);
    EXPECT_GT(bluePixels, 1500) << "billboards drawn";
    EXPECT_EQ(drawnAway, 0) << "billboard pixels farther than 2 pixels from the model's";
    EXPECT_EQ(modelAway, 0) << "the model's billboard pixels farther than 2 pixels from the drawn ones";
    EXPECT_EQ(OutsideEachOther(white, meshes), 0) << "mesh tree pixels";
    EXPECT_EQ(OutsideEachOther(meshes, white), 0);
    const auto mirroredBillboards = classMask(mirrored, '2');
    const int mirroredAway = OutsideEachOther(blue, mirroredBillboards) + OutsideEachOther(mirroredBillboards, blue);
    EXPECT_GT(mirroredAway, 50) << "the strip read mirrored must not match";
    RecordProperty("billboardPixels", bluePixels);
    RecordProperty("mirroredOutliers", mirroredAway);
    if (drawnAway + modelAway != 0)
        test::WriteGLTestPng(image, "terrain_billboard_silhouettes.png");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
