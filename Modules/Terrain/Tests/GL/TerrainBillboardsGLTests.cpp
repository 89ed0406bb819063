// 400 mesh trees of a terrain drawn by a camera of the built-in loop on OpenGL (llvmpipe,
// 256 x 128), seen from above at 45 degrees: the prefab's own material draws the near trees red,
// and a test shader registered as "Hidden/TerrainEngine/BillboardTree" (the billboard vertex
// format: the tree's position, its corner offset in the second texture coordinates, spread along
// "_TreeBillboardCameraRight" and "_TreeBillboardCameraUp") draws the far ones blue. The class of
// every tree comes from the closed rule: a billboard when its horizontal distance to the camera is
// at least the billboard distance plus the cross-fade length, a mesh tree when nearer. At each
// tree's projected centre the pixel has its class's colour (trees another nearer tree may cover
// there, and trees within a unit of the threshold, are left out).
#include <gtest/gtest.h>

#include <cmath>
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
#include "Modules/Terrain/TreeRenderer.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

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
    TerrainBillboardsGLTest() : GLSceneTest(kWidth, kHeight) {}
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
        test::ScenePassDesc billboard;
        billboard.program = BillboardProgram(Level());
        billboard.culling = 0; // kGfxCullOff: the quads' winding follows the camera's axes
        m_Mapper->AddShaderWithName(String("Hidden/TerrainEngine/BillboardTree"),
                                    MakeShader("Hidden/TerrainEngine/BillboardTree", {billboard}).GetInstanceID());
        m_Camera =
            &MakeCamera(kEye, Quaternionf(std::sin(kPitch * 0.5f), 0.0f, 0.0f, std::cos(kPitch * 0.5f)), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
        m_Camera->SetFarClipPlane(1000.0f);

        // The mesh tree: a red cube of kTreeSize around the tree's position (a mesh tree's node
        // only places it: the cube has that size itself); the prefab stands behind the camera.
        GameObject& prefab = Keep(CreateGameObject("CubeTree", "Transform", static_cast<const char*>(nullptr)));
        prefab.QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -500.0f));
        std::vector<Vector3f> corners, normals;
        for (int k = 0; k < 8; ++k)
        {
            corners.emplace_back((k & 1 ? 0.5f : -0.5f) * kTreeSize, (k & 2 ? 0.5f : -0.5f) * kTreeSize,
                                 (k & 4 ? 0.5f : -0.5f) * kTreeSize);
            normals.push_back(Normalize(corners.back()));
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
        renderer->SetMaterialID(0, MakeMaterial(MakeShader("Test/TreeRed", {meshTree}), ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)).GetInstanceID());

        TerrainData& data = m_Terrains.Make(2, Vector3f(kSide, 10.0f, kSide), 0);
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
            {
                TreeInstance tree;
                tree.position = Vector3f((5.0f + 10.0f * float(i)) / kSide, 0.0f, (5.0f + 10.0f * float(j)) / kSide);
                data.GetTreeDatabase().AddTree(tree);
            }
        GameObject& gameObject = Keep(CreateGameObject("Terrain", "Transform", static_cast<const char*>(nullptr)));
        m_Terrain = static_cast<Terrain*>(AddComponentByName(gameObject, "Terrain"));
        ASSERT_NE(m_Terrain, nullptr);
        m_Terrain->SetTerrainData(data.GetInstanceID());
        m_Terrain->m_DrawHeightmap = false;
        m_Terrain->m_TreeBillboardDistance = kBillboardDistance;
        m_Terrain->m_TreeCrossFadeLength = kCrossFade;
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
