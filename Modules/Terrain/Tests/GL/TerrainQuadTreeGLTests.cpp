// A terrain's heightmap drawn for real through its quad tree (OpenGL on llvmpipe, 128 x 128, an
// unlit one-colour material with back faces culled, so that a wrong winding draws nothing): a
// 129 x 129 analytic terrain (long hills with a fine ripple) seen at a grazing angle, so that
// every level is drawn. The covered pixels are compared with a NumPy rasterisation of the drawn
// level-of-detail surface (Tests/Fixtures/terrain_patch_coverage_reference.py: each drawn
// patch's triangles for its edge mask over its 17 x 17 heightmap positions, pixel centres tested
// against the projected triangles): at most 0.5% of the pixels differ, all of them on
// silhouettes, and no background pixel shows inside the covered area. Forcing full sides on
// every patch must open cracks there.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/TerrainPatchGeometry.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kReference = std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/terrain_patch_coverage_reference.py";
const test::GLTestColor kBackground{0, 0, 255, 255};
const ColorRGBA kGround(0.2f, 0.8f, 0.3f, 1.0f);
constexpr int kSize = 128;
// 257 x 257 samples: four levels below the root, so that four can be drawn beside each other.
constexpr int32_t kSide = 257;

// The scene: a 256 x 256 terrain 40 high with a ripple of 0.4 on long hills, the camera 30 above
// and 24 before its near edge, pitched 14 degrees down; pixel error 0.8 draws levels 0 to 3.
constexpr float kRipple = 0.01f;
constexpr float kPitchDegrees = 14.0f;
constexpr float kEyeHeight = 30.0f;
constexpr float kPixelError = 0.8f;

// Drawn on the device directly and through the render thread's client (buffers made, filled and
// deleted through it).
class TerrainQuadTreeGLTest : public test::GLSceneTest, public testing::WithParamInterface<GfxThreadingMode>
{
protected:
    TerrainQuadTreeGLTest() : GLSceneTest(kSize, kSize) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        if (GetParam() != kGfxThreadingModeDirect)
            m_Client = &StartRenderThreadClient(GetParam());
    }
    test::GLTestImage Draw()
    {
        if (m_Client == nullptr)
            return RenderAndReadBack();
        RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
        if (m_Client->IsInsideFrame())
            m_Client->EndFrame();
        test::GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Client->CaptureScreenshot(RectInt{0, 0, Width(), Height()}, image.Bytes().data()));
        return image;
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        m_Tree.reset();
        GLSceneTest::TearDown();
    }

    // Draws the scene's tree for the camera; the reference input (the camera and every drawn
    // patch's triangles in world space) into reference. With forceFullSides the drawn nodes
    // keep mask 15's index buffer, while the reference keeps the stitched surface.
    void DrawTerrain(bool forceFullSides, std::set<int32_t>& levels, std::set<int32_t>& masks, std::string& reference)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        Material& material = MakeMaterial(MakeShader("Test/Terrain", {pass}), kGround);
        TerrainData& data = m_Terrains.Make(4, Vector3f(256.0f, 40.0f, 256.0f), 0);
        Heightmap& map = data.GetHeightmap();
        std::vector<float> values(size_t(kSide) * size_t(kSide));
        for (int32_t iz = 0; iz < kSide; ++iz)
            for (int32_t ix = 0; ix < kSide; ++ix)
                values[size_t(iz) * size_t(kSide) + size_t(ix)] = 0.45f +
                                                                  0.3f * std::sin(float(ix) * 0.03f) * std::cos(float(iz) * 0.0225f) +
                                                                  kRipple * std::sin(float(ix) * 0.95f) * std::sin(float(iz) * 0.65f);
        map.SetHeights(0, 0, kSide, kSide, values.data());
        m_Tree = std::make_unique<TerrainQuadTree>(data.GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));

        const float pitch = kPitchDegrees * 3.14159265f / 180.0f;
        const Vector3f eye(128.0f, kEyeHeight, -24.0f);
        Camera& camera =
            MakeCamera(eye, Quaternionf(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        camera.SetFarClipPlane(2000.0f);
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        ScriptableCullingParameters culling;
        EXPECT_TRUE(GetCameraCullingParameters(camera, false, culling));
        culling.cameraInstanceID = camera.GetInstanceID();
        m_Tree->ComputeLOD(culling, 0, kPixelError, 0.0f);
        m_Tree->EnforceNeighbourLevels();
        TerrainRenderArguments arguments;
        arguments.basemapMaterial = material.GetInstanceID();
        m_Tree->Render(culling, arguments);

        std::ostringstream out;
        out.precision(9);
        out << "camera " << kSize << " " << kSize << " " << culling.fieldOfView << " " << eye.x << " " << eye.y << " " << eye.z
            << " 1 0 0 0 " << std::cos(pitch) << " " << std::sin(pitch) << " 0 " << -std::sin(pitch) << " " << std::cos(pitch) << "\n";
        for (QuadTreeNode& node : m_Tree->GetNodes())
        {
            if (node.state != kQuadTreeNodeDrawn)
                continue;
            levels.insert(node.level);
            masks.insert(node.edgeMask);
            Vector3f positions[kTerrainPatchVertexCount];
            map.GetPatchPositions(node.x, node.y, node.level, positions, sizeof(Vector3f));
            dynamic_array<uint16_t> list(kMemTempAlloc);
            GetTerrainPatchTriangleList(node.edgeMask, list);
            for (size_t i = 0; i + 2 < list.size(); i += 3)
            {
                out << "tri";
                for (size_t k = 0; k < 3; ++k)
                {
                    const Vector3f& p = positions[list[i + k]];
                    out << " " << p.x << " " << p.y << " " << p.z;
                }
                out << "\n";
            }
            // The renderers read the node's index buffer when the camera builds their nodes.
            if (forceFullSides)
                node.indexBuffer = m_Tree->GetIndexBuffer(kTerrainPatchEdgesFull);
        }
        reference = out.str();
    }

    struct Comparison
    {
        int mismatches = 0;
        int offSilhouette = 0;
        int holes = 0;
        int covered = 0;
    };
    static Comparison Compare(const test::GLTestImage& image, const std::vector<std::string>& reference)
    {
        Comparison result;
        const auto at = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < kSize && y < kSize ? reference[size_t(y)][size_t(x)] == '#' : false;
        };
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const test::GLTestColor c = image.At(x, y);
                const bool drawn = !(c.r == kBackground.r && c.g == kBackground.g && c.b == kBackground.b);
                const bool want = at(x, y);
                result.covered += want ? 1 : 0;
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        edge |= at(x + dx, y + dy) != want;
                if (drawn != want)
                {
                    ++result.mismatches;
                    result.offSilhouette += edge ? 0 : 1;
                }
                if (!drawn && want && !edge)
                    ++result.holes;
            }
        return result;
    }
    static std::vector<std::string> RunReference(const std::string& input)
    {
        std::istringstream answer(test::RunPythonFixture(kReference, {}, input));
        std::vector<std::string> rows;
        std::string row;
        while (std::getline(answer, row))
            if (row.size() == size_t(kSize))
                rows.push_back(row);
        return rows;
    }

    GfxDeviceClient* m_Client = nullptr;
    test::TerrainDataSet m_Terrains;
    std::unique_ptr<TerrainQuadTree> m_Tree;
};

TEST_P(TerrainQuadTreeGLTest, EveryLevelDrawnStitchedCoversWhatTheSurfaceCoversWithoutCracks)
{
    std::set<int32_t> levels, masks;
    std::string input;
    DrawTerrain(false, levels, masks, input);
    EXPECT_EQ(levels.size(), 4u) << "levels 0 to 3 drawn; drawn from " << *levels.begin() << " to " << *levels.rbegin();
    EXPECT_GT(masks.size(), 1u) << "some sides stitched";
    const test::GLTestImage image = Draw();
    const std::vector<std::string> reference = RunReference(input);
    ASSERT_EQ(reference.size(), size_t(kSize));
    const Comparison c = Compare(image, reference);
    EXPECT_GT(c.covered, kSize * kSize / 4);
    EXPECT_LT(c.covered, kSize * kSize);
    EXPECT_LE(c.mismatches, kSize * kSize / 200) << "within 0.5% of the pixels";
    EXPECT_EQ(c.offSilhouette, 0);
    EXPECT_EQ(c.holes, 0);
    RecordProperty("mismatchedPixels", c.mismatches);
    RecordProperty("coveredPixels", c.covered);
    if (c.mismatches > kSize * kSize / 200 || c.offSilhouette != 0 || c.holes != 0)
        test::WriteGLTestPng(image, "terrain_quadtree_drawn.png");
}

// The negative control: full sides everywhere leave the T-junctions open.
TEST_P(TerrainQuadTreeGLTest, FullSidesEverywhereShowCracks)
{
    std::set<int32_t> levels, masks;
    std::string input;
    DrawTerrain(true, levels, masks, input);
    ASSERT_GT(masks.size(), 1u);
    const test::GLTestImage image = Draw();
    const std::vector<std::string> reference = RunReference(input);
    ASSERT_EQ(reference.size(), size_t(kSize));
    EXPECT_GT(Compare(image, reference).holes, 0);
}
INSTANTIATE_TEST_SUITE_P(Modes, TerrainQuadTreeGLTest, testing::Values(kGfxThreadingModeDirect, kGfxThreadingModeThreaded),
                         [](const testing::TestParamInfo<GfxThreadingMode>& info) {
                             return info.param == kGfxThreadingModeDirect ? std::string("Direct") : std::string("RenderThread");
                         });
} // namespace MORIX_TEST_LOCAL
} // namespace morix
