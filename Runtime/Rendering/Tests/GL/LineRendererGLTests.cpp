// Line and trail renderers drawn on the OpenGL device (llvmpipe) as a camera's frame draws them:
// the cull schedules each renderer's geometry job, the node draws its range of the chunk. A
// camera-facing world-space line of five points, and a trail whose transform moved through five
// positions, each with a two-key width curve and a two-key gradient, under an unlit
// vertex-colour shader, against the strip the reference computes
// (Tests/Lines/Fixtures/StripReference.py, with the camera's view matrix worked out here),
// projected and rasterised here with perspective-correct colours at pixel centres. The pixels
// next to the strip's outline are left out; colours within 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/Rendering/Tests/Lines/Fixtures/StripReferenceRun.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string VertexColorProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "in vec4 in_POSITION0;\n"
           "in vec4 in_COLOR0;\n"
           "out vec4 vs_COLOR0;\n"
           "void main()\n{\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4morix_MatrixVP[1] * in_POSITION0.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
           "    vs_COLOR0 = in_COLOR0;\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
}

struct ProjectedVertex
{
    float x;
    float y;
    float w;
    float color[4];
};

class LineRendererGLTest : public test::GLSceneTest
{
protected:
    // The strip layouts, as the player makes them once its device exists.
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        CreatePredefinedVertexLayouts();
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        ResetPredefinedVertexLayouts();
        GLSceneTest::TearDown();
    }

    // A camera at (0, 0.5, -6) looking along +z, field of view 60 degrees, square target: view
    // space x = world x, y = world y - 0.5, z = -(world z + 6).
    static Matrix4x4f View()
    {
        Matrix4x4f view = Matrix4x4f::Identity();
        view.Get(1, 3) = -0.5f;
        view.Get(2, 2) = -1.0f;
        view.Get(2, 3) = -6.0f;
        return view;
    }

    ProjectedVertex Project(const std::vector<double>& vertex) const
    {
        const double x = vertex[0], y = vertex[1] - 0.5, depth = vertex[2] + 6.0;
        const double tanHalf = std::tan(30.0 * 3.14159265358979 / 180.0);
        ProjectedVertex out;
        out.x = float((x / (depth * tanHalf) + 1.0) * 0.5 * Width());
        out.y = float((y / (depth * tanHalf) + 1.0) * 0.5 * Height());
        out.w = float(depth);
        for (int k = 0; k < 4; ++k)
            out.color[k] = float(vertex[3 + k]);
        return out;
    }

    // Triangle (a, b, c) covers pixel centres inside it (either winding); their colour is the
    // perspective-correct blend of the vertices'.
    void Rasterise(test::GLTestImage& image, std::vector<bool>& covered, const ProjectedVertex& a, const ProjectedVertex& b,
                   const ProjectedVertex& c) const
    {
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(area) < 1e-6f)
            return;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                float w2 = 1.0f - w0 - w1;
                if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f)
                    continue;
                w0 /= a.w;
                w1 /= b.w;
                w2 /= c.w;
                const float sum = w0 + w1 + w2;
                test::GLTestColor color;
                uint8_t* channels[4] = {&color.r, &color.g, &color.b, &color.a};
                for (int k = 0; k < 4; ++k)
                    *channels[k] = uint8_t(std::lround((w0 * a.color[k] + w1 * b.color[k] + w2 * c.color[k]) / sum));
                image.Set(x, y, color);
                covered[size_t(y) * size_t(Width()) + size_t(x)] = true;
            }
    }

    Material& MakeVertexColorMaterial();
    void DrawAndCompare();
    void DrawTrailAndCompare();
    // The camera's frame against the reference strip's triangles rasterised here.
    void ExpectFrameShowsStrip(const std::vector<std::vector<double>>& vertices);
};

// Without job workers the camera's nodes are made one renderer at a time (each line prepared
// again for the camera rendering); with them, by the node builders after the cull's jobs.
TEST_F(LineRendererGLTest, ACameraFacingLineDrawsTheReferenceStrip) { DrawAndCompare(); }

TEST_F(LineRendererGLTest, ACameraFacingLineDrawsTheReferenceStripWithJobWorkers)
{
    test::ScopedJobWorkers workers(2);
    DrawAndCompare();
}

// The trail's points come from its transform's moves (each followed by the sync pass every cull
// begins with); the strip runs from the transform back to the oldest point.
TEST_F(LineRendererGLTest, AMovedTrailDrawsTheReferenceStripFromItsTransformBack) { DrawTrailAndCompare(); }

TEST_F(LineRendererGLTest, AMovedTrailDrawsTheReferenceStripFromItsTransformBackWithJobWorkers)
{
    test::ScopedJobWorkers workers(2);
    DrawTrailAndCompare();
}

Material& LineRendererGLTest::MakeVertexColorMaterial()
{
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.5f, -6.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(30.0f);
    test::ScenePassDesc pass;
    pass.program = VertexColorProgram(Level());
    pass.culling = 0;
    Shader& shader = MakeShader("Test/LineVertexColor", {pass});
    return MakeMaterial(shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
}

void LineRendererGLTest::DrawTrailAndCompare()
{
    Material& material = MakeVertexColorMaterial();
    GameObject& object = Keep(CreateGameObject("Trail", "Transform", "TrailRenderer", nullptr));
    TrailRenderer& trail = *object.QueryComponent<TrailRenderer>();
    trail.SetMaterialCount(1);
    trail.SetMaterialID(0, material.GetInstanceID());
    trail.SetTime(1000.0f);
    trail.SetMinVertexDistance(0.1f);

    const std::vector<Vector3f> path = {Vector3f(2.0f, -0.6f, 1.2f), Vector3f(1.1f, 0.7f, 0.6f), Vector3f(0.0f, 0.2f, 0.0f),
                                        Vector3f(-1.2f, 1.1f, 0.4f), Vector3f(-2.1f, -0.3f, 1.0f)};
    Transform& transform = *object.QueryTransform();
    transform.SetPosition(path[0]);
    trail.Clear();
    for (const Vector3f& position : path)
    {
        transform.SetPosition(position);
        GetRendererTransformSync().UpdateChangedRenderers(GetRenderableScene());
    }
    // The last move is shorter than the minimum distance: the head moves, no point is recorded.
    const Vector3f head = path.back() + Vector3f(0.05f, 0.05f, 0.0f);
    transform.SetPosition(head);
    ASSERT_EQ(trail.GetPositionCount(), int32_t(path.size()));

    test::StripCase c;
    c.name = "trail";
    c.widthMultiplier = 1.6f;
    c.keys = {KeyframeTpl<float>(0.0f, 1.0f), KeyframeTpl<float>(1.0f, 0.6f)};
    const GradientColorKey colors[2] = {{ColorRGBA(0.1f, 1.0f, 0.2f, 1.0f), 0.0f}, {ColorRGBA(1.0f, 0.2f, 0.6f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    c.gradient.SetKeys(colors, 2, alphas, 2);
    c.A = View();
    View().InvertAffine(c.B);
    c.points = {head};
    for (size_t k = path.size(); k-- > 0;)
        c.points.push_back(path[k]);
    LineParameters& parameters = trail.GetWritableParameters();
    parameters.widthMultiplier = c.widthMultiplier;
    parameters.widthCurve.Assign(c.keys.data(), c.keys.data() + c.keys.size());
    parameters.colorGradient = c.gradient;

    const auto reference = test::RunStripReference({c});
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_EQ(reference[0].size(), c.VertexCount());
    ExpectFrameShowsStrip(reference[0]);
}

void LineRendererGLTest::DrawAndCompare()
{
    Material& material = MakeVertexColorMaterial();

    const std::vector<Vector3f> points = {Vector3f(-2.2f, -0.8f, 1.0f), Vector3f(-1.0f, 0.6f, 0.5f), Vector3f(0.2f, 0.9f, 0.0f),
                                          Vector3f(1.3f, 0.0f, 0.8f), Vector3f(2.1f, 1.4f, 1.5f)};
    GameObject& object = Keep(CreateGameObject("Line", "Transform", "LineRenderer", nullptr));
    LineRenderer& line = *object.QueryComponent<LineRenderer>();
    line.SetMaterialCount(1);
    line.SetMaterialID(0, material.GetInstanceID());
    line.SetPositionCount(int32_t(points.size()));
    line.SetPositions(points.data(), int32_t(points.size()));

    test::StripCase c;
    c.name = "five-points";
    c.widthMultiplier = 1.2f;
    c.keys = {KeyframeTpl<float>(0.0f, 1.0f), KeyframeTpl<float>(1.0f, 0.4f)};
    const GradientColorKey colors[2] = {{ColorRGBA(1.0f, 0.1f, 0.0f, 1.0f), 0.0f}, {ColorRGBA(0.1f, 0.3f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    c.gradient.SetKeys(colors, 2, alphas, 2);
    c.A = View();
    View().InvertAffine(c.B);
    c.points = points;
    LineParameters& parameters = line.GetWritableParameters();
    parameters.widthMultiplier = c.widthMultiplier;
    parameters.widthCurve.Assign(c.keys.data(), c.keys.data() + c.keys.size());
    parameters.colorGradient = c.gradient;

    const auto reference = test::RunStripReference({c});
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_EQ(reference[0].size(), c.VertexCount());
    ExpectFrameShowsStrip(reference[0]);
}

void LineRendererGLTest::ExpectFrameShowsStrip(const std::vector<std::vector<double>>& vertices)
{
    test::GLTestImage expected(Width(), Height(), test::GLTestColor{0, 0, 0, 255});
    std::vector<bool> covered(size_t(Width()) * size_t(Height()), false);
    for (size_t i = 0; i + 2 < vertices.size(); ++i)
        Rasterise(expected, covered, Project(vertices[i]), Project(vertices[i + 1]), Project(vertices[i + 2]));

    const int32_t drawsBefore = m_Device->GetFrameStats().drawCalls;
    test::GLTestImage actual = RenderAndReadBack();
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls - drawsBefore, 1) << "one draw of the strip's range";
    int compared = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            // Pixels next to the outline (any neighbour of the other coverage) are not compared.
            const bool inside = covered[size_t(y) * size_t(Width()) + size_t(x)];
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < Width() && ny < Height())
                        edge = covered[size_t(ny) * size_t(Width()) + size_t(nx)] != inside;
                }
            if (edge)
                actual.Set(x, y, expected.At(x, y));
            else if (inside)
                ++compared;
        }
    EXPECT_GT(compared, 150) << "the strip covers a fair part of the target";
    EXPECT_TRUE(Matches(actual, expected, 1));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
