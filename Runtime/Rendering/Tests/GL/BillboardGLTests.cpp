// Billboards drawn on the OpenGL device (llvmpipe) through the camera's forward path: a test
// shader of ours expands each vertex along the camera's billboard tangent and the vertical by
// the asset's size and the renderer's scales, so the drawn rectangle shows that the corners,
// positions, scales and camera vectors reached the program. The expected coverage is worked
// out here from the asset's corners and the camera's basis (rasterised at pixel centres); the
// pixels within half a pixel of an edge are left out. Billboards of one asset draw as one batch,
// one draw call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Corner (x, y) of the asset, scaled by the asset's width and height times the renderer's
// scales, placed along the camera's tangent and the vertical above the bottom.
std::string BillboardProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "uniform vec4 morix_BillboardTangent;\n"
           "uniform vec4 morix_BillboardSize;\n"
           "in vec4 in_POSITION0;\n"
           "in vec2 in_TEXCOORD0;\n"
           "in vec4 in_TEXCOORD1;\n"
           "void main()\n{\n"
           "    float across = in_TEXCOORD0.x * morix_BillboardSize.x * in_TEXCOORD1.x;\n"
           "    float up = (in_TEXCOORD0.y * morix_BillboardSize.y + morix_BillboardSize.z) * in_TEXCOORD1.y;\n"
           "    vec3 world = in_POSITION0.xyz + morix_BillboardTangent.xyz * across + vec3(0.0, up, 0.0);\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = _Color;\n}\n#endif\n";
}

struct Placed
{
    Vector3f position;
    float widthScale;
    float heightScale;
};

class BillboardGLTest : public test::GLSceneTest
{
protected:
    void TearDown() override
    {
        test::GLSceneTest::TearDown();
        if (m_Asset != nullptr)
            Object::Delete(m_Asset);
    }

    BillboardAsset& MakeAsset(Material& material)
    {
        m_Asset = static_cast<BillboardAsset*>(
            ProduceObject(&BillboardAsset::s_TypeRecord, &BillboardAsset::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Asset->Reset();
        const Vector2f corners[] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        m_Asset->SetVertices(corners, 4);
        m_Asset->SetIndices(indices, 6);
        m_Asset->SetWidth(kWidth);
        m_Asset->SetHeight(kHeight);
        m_Asset->SetBottom(kBottom);
        m_Asset->SetMaterial(material.GetInstanceID());
        return *m_Asset;
    }

    void MakeBillboard(BillboardAsset& asset, const Placed& placed)
    {
        GameObject& object = Keep(CreateGameObject("Billboard", "Transform", "BillboardRenderer", nullptr));
        // A turn of the billboard's own does not show: the shader faces the camera.
        object.QueryTransform()->SetPositionAndRotation(placed.position, Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f));
        object.QueryTransform()->SetLocalScale(Vector3f(placed.widthScale, placed.heightScale, 3.0f));
        object.QueryComponent<BillboardRenderer>()->SetBillboard(asset.GetInstanceID());
    }

    // The billboard's rectangle as the camera at cameraPosition with the yaw (radians, 60 degree
    // field of view, square target) sees it, added to the image, and its edges added to the
    // band of pixels not compared.
    void Rasterise(test::GLTestImage& image, std::vector<bool>& band, const Vector3f& cameraPosition, float yaw, const Placed& placed,
                   test::GLTestColor color) const
    {
        const Vector3f forward(std::sin(yaw), 0.0f, std::cos(yaw));
        const Vector3f right(std::cos(yaw), 0.0f, -std::sin(yaw));
        const Vector3f up(0.0f, 1.0f, 0.0f);
        const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
        const float corners[4][2] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}};
        float wx[4];
        float wy[4];
        for (int k = 0; k < 4; ++k)
        {
            const float across = corners[k][0] * kWidth * placed.widthScale;
            const float height = (corners[k][1] * kHeight + kBottom) * placed.heightScale;
            const Vector3f world = placed.position + right * across + up * height;
            const Vector3f d = world - cameraPosition;
            const float depth = Dot(d, forward);
            wx[k] = (Dot(d, right) / (depth * tanHalf) + 1.0f) * 0.5f * float(Width());
            wy[k] = (Dot(d, up) / (depth * tanHalf) + 1.0f) * 0.5f * float(Height());
        }
        const float a[3] = {wx[0], wx[1], wx[2]}, b[3] = {wy[0], wy[1], wy[2]};
        const float c[3] = {wx[0], wx[2], wx[3]}, e[3] = {wy[0], wy[2], wy[3]};
        test::RasteriseTriangle(image, a, b, color);
        test::RasteriseTriangle(image, c, e, color);
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                for (int k = 0; k < 4; ++k)
                {
                    const float x0 = wx[k], y0 = wy[k], x1 = wx[(k + 1) % 4], y1 = wy[(k + 1) % 4];
                    const float length = std::hypot(x1 - x0, y1 - y0);
                    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                    const float t = std::fmax(0.0f, std::fmin(1.0f, ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (length * length)));
                    if (std::hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0))) < 0.5f)
                        band[size_t(y) * size_t(Width()) + size_t(x)] = true;
                }
    }

    void DrawAndCompare(float yawDegrees, const std::vector<Placed>& billboards)
    {
        const float yaw = yawDegrees * 3.14159265f / 180.0f;
        const Vector3f cameraPosition = Vector3f(-std::sin(yaw) * 6.0f, 1.0f, -std::cos(yaw) * 6.0f);
        Camera& camera = MakeCamera(cameraPosition, Quaternionf(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)),
                                    ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        test::ScenePassDesc pass;
        pass.program = BillboardProgram(Level());
        pass.culling = 0;
        Shader& shader = MakeShader("Test/Billboard", {pass});
        Material& material = MakeMaterial(shader, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
        BillboardAsset& asset = MakeAsset(material);
        for (const Placed& placed : billboards)
            MakeBillboard(asset, placed);

        test::GLTestImage expected(Width(), Height(), test::GLTestColor{0, 0, 0, 255});
        std::vector<bool> band(size_t(Width()) * size_t(Height()), false);
        for (const Placed& placed : billboards)
            Rasterise(expected, band, cameraPosition, yaw, placed, test::GLTestColor{0, 255, 0, 255});
        const int32_t drawsBefore = m_Device->GetFrameStats().drawCalls;
        test::GLTestImage actual = RenderAndReadBack();
        EXPECT_EQ(m_Device->GetFrameStats().drawCalls - drawsBefore, 1) << "the billboards of one asset draw with one draw call";
        int covered = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                if (band[size_t(y) * size_t(Width()) + size_t(x)])
                    actual.Set(x, y, expected.At(x, y));
                else if (expected.At(x, y).g == 255)
                    ++covered;
            }
        EXPECT_GT(covered, 40 * int(billboards.size())) << "the billboards cover a fair part of the target";
        EXPECT_TRUE(Matches(actual, expected, 0));
    }

    static constexpr float kWidth = 2.0f;
    static constexpr float kHeight = 1.5f;
    static constexpr float kBottom = 0.25f;
    BillboardAsset* m_Asset = nullptr;
};

TEST_F(BillboardGLTest, ABillboardFacesTheCamera)
{
    DrawAndCompare(0.0f, {{Vector3f(0.5f, 0.0f, 0.0f), 1.2f, 0.8f}});
}

TEST_F(BillboardGLTest, ABillboardFacesACameraTurnedAside)
{
    DrawAndCompare(30.0f, {{Vector3f(-0.25f, 0.2f, 0.5f), 1.0f, 1.5f}});
}

TEST_F(BillboardGLTest, SeveralBillboardsOfOneAssetDrawEachRectangle)
{
    DrawAndCompare(30.0f, {{Vector3f(-1.5f, 0.0f, 0.0f), 0.5f, 0.5f}, {Vector3f(0.0f, -0.5f, 1.0f), 0.6f, 0.7f}, {Vector3f(1.5f, 0.5f, 2.0f), 0.4f, 1.0f}});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
