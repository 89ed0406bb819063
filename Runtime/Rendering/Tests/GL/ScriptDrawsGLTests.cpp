// Immediate draws of scripts on the OpenGL device (llvmpipe, 64 x 64 back buffer): after the
// pass a script set, DrawMeshNow and DrawProcedural cover the pixels a CPU rasteriser predicts
// for the corners taken through the matrices (identity view and projection, so the world
// position is the clip position); without a usable pass they log and leave the target alone.
// Colours are k / 255, tolerance 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Scripting/ScriptDraws.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// Equal to the ColorRGBA(0, 0, 0, 1) clears in the tests, so a pixel no draw touched compares
// equal at tolerance 0.
const GLTestColor kBackground{0, 0, 0, 255};
// MakeUnlitMaterial divides these bytes by 255 (51 / 255 = 0.2), so an 8-bit target stores exactly
// the same bytes again.
const GLTestColor kDrawn{51, 153, 204, 255};

// One triangle of three fixed clip positions from the vertex index, no vertex inputs.
std::string ProceduralTriangleProgram(const test::GLTestLevelInfo& level)
{
    // The version line has to come first in GLSL, ahead of the stage blocks. The modulo lets a
    // draw of more than three vertices repeat the same triangle, which the 300-vertex statistics
    // test relies on. The corners are repeated in the DrawProcedural test and must change together
    // with it.
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\n"
           "void main()\n{\n"
           "    vec2 corners[3] = vec2[3](vec2(-0.6, -0.7), vec2(0.8, -0.2), vec2(-0.1, 0.75));\n"
           "    gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = _Color;\n}\n#endif\n";
}

// Fixture for the immediate draws. Two pieces of state outlive a test, the shader capability bits
// and the record of the last pass a script set, so SetUp and TearDown both deal with them.
class ScriptDrawsGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the device is used.
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        // Saved before a test switches capability bits on or off; TearDown writes the value back.
        m_SavedCaps = GraphicsCapabilitiesInstance().shaderCaps;
        m_Device->SetProjectionMatrix(Matrix4x4f::Identity());
        m_Device->SetViewMatrix(Matrix4x4f::Identity());
        // Each test starts with no recorded pass, whatever ran before it, so a draw succeeds only
        // through the test's own SetPass.
        RecordLastScriptSetPass(0, 0, 0);
    }
    void TearDown() override
    {
        // Leaves no record that names a shader or material of this test.
        RecordLastScriptSetPass(0, 0, 0);
        GraphicsCapabilitiesInstance().shaderCaps = m_SavedCaps;
        GLSceneTest::TearDown();
    }

    // Depth test, depth write and culling are all neutralised, so the covered pixels depend on the
    // geometry alone and not on winding or on what an earlier draw left in the depth buffer.
    Material& MakeUnlitMaterial(const std::string& program)
    {
        test::ScenePassDesc pass;
        pass.program = program;
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("ScriptDraw", {pass});
        return MakeMaterial(shader, ColorRGBA(kDrawn.r / 255.0f, kDrawn.g / 255.0f, kDrawn.b / 255.0f, 1.0f));
    }

    // What Material.SetPass records for the immediate draws.
    static int32_t SetPass(Material& material)
    {
        const int32_t result = material.SetPassOfSubShader(0, *GetGlobalShaderPassContext(), 0, true);
        // The result is recorded even when it is -1, the value the tests treat as failure; the
        // draws then refuse with the "successful material.SetPass" message.
        RecordLastScriptSetPass(material.GetShaderID(), result, material.GetInstanceID());
        return result;
    }

    // Two unit squares side by side, the left one sub-mesh 0 and the right one sub-mesh 1.
    Mesh& MakeTwoSquareMesh()
    {
        // Each square is 0.8 wide and high in clip space, with a gap from x = -0.1 to 0.1, so a
        // wrongly drawn neighbour never overlaps the expected one.
        const std::vector<Vector3f> positions = {{-0.9f, -0.4f, 0.0f}, {-0.1f, -0.4f, 0.0f}, {-0.1f, 0.4f, 0.0f}, {-0.9f, 0.4f, 0.0f},
                                                 {0.1f, -0.4f, 0.0f},  {0.9f, -0.4f, 0.0f},  {0.9f, 0.4f, 0.0f},  {0.1f, 0.4f, 0.0f}};
        const std::vector<Vector3f> normals(positions.size(), Vector3f(0.0f, 0.0f, -1.0f));
        Mesh& mesh = MakeEmptyMesh();
        mesh.ResizeVertices(8, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
        mesh.SetVertices(positions.data(), 8);
        mesh.SetNormals(normals.data(), 8);
        // SetIndices below addresses sub-mesh 1, so both sub-meshes are set up first.
        mesh.SetSubMeshCount(2, false);
        // Both lists index the one shared vertex array, hence 4 to 7 for the right square. The
        // split along the first and third corner is the one ExpectQuad predicts.
        const uint16_t left[6] = {0, 1, 2, 0, 2, 3};
        const uint16_t right[6] = {4, 5, 6, 4, 6, 7};
        EXPECT_TRUE(mesh.SetIndices(left, 6, 0, kMeshTopologyTriangles, true, 0));
        EXPECT_TRUE(mesh.SetIndices(right, 6, 1, kMeshTopologyTriangles, true, 0));
        return mesh;
    }

    // The clip-space corners to window coordinates of the 64 x 64 back buffer.
    static void ExpectTriangle(GLTestImage& image, const Vector3f (&clip)[3])
    {
        // With w = 1 there is no perspective divide, and the range -1 to 1 maps straight onto the
        // image: x = -0.6 at width 64 gives 0.4 * 0.5 * 64 = 12.8.
        float x[3];
        float y[3];
        for (int i = 0; i < 3; ++i)
        {
            x[i] = (clip[i].x + 1.0f) * 0.5f * float(image.GetWidth());
            y[i] = (clip[i].y + 1.0f) * 0.5f * float(image.GetHeight());
        }
        test::RasteriseTriangle(image, x, y, kDrawn);
    }
    static void ExpectQuad(GLTestImage& image, const Matrix4x4f& world, const Vector3f (&corners)[4])
    {
        // Callers pass view * world as the matrix when a view is in force. The corners must run
        // round the perimeter, since the quad is split into 0-1-2 and 0-2-3; pixels both triangles
        // might claim get the same colour, so the overlap does no harm.
        Vector3f p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = world.MultiplyPoint3(corners[i]);
        ExpectTriangle(image, {p[0], p[1], p[2]});
        ExpectTriangle(image, {p[0], p[2], p[3]});
    }

    GLTestImage Background() const { return GLTestImage(Width(), Height(), kBackground); }
    // A failed read is reported without ending the test, because a function that returns a value
    // cannot use the ASSERT macros.
    GLTestImage Drawn()
    {
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    // Shader capability bits as SetUp found them.
    uint32_t m_SavedCaps = 0;
};

// Listed round the perimeter, as ExpectQuad needs; the centre lies at the origin, so scaling keeps
// it in place.
const Vector3f kSquareCorners[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};

// Uses a view and a world matrix that both differ from identity, so dropping either one, or
// multiplying in the wrong order, moves the quad away from the prediction.
TEST_F(ScriptDrawsGLTest, DrawMeshNowAfterSetPassCoversTheQuadAndRestoresTheMatrices)
{
    Material& material = MakeUnlitMaterial(test::KitUnlitColorProgram(Level()));
    Mesh& quad = MakePolygonMesh({kSquareCorners[0], kSquareCorners[1], kSquareCorners[2], kSquareCorners[3]});
    ASSERT_NE(SetPass(material), -1);

    // Without a current camera the device's view stays in force.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.1f, 0.05f, 0.0f));
    m_Device->SetViewMatrix(view);
    Matrix4x4f world;
    world.SetTRS(Vector3f(0.15f, -0.2f, 0.0f), Quaternionf::identity(), Vector3f(0.9f, 0.7f, 1.0f));
    test::LogCapture log;
    DrawMeshNowFromScript(quad, 0, world, kScriptDrawTransformPlain);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

    GLTestImage expected = Background();
    // The corner (0.5, 0.5) goes to (0.6, 0.15) through the world matrix and to (0.7, 0.2) through
    // the view, which is window position (54.4, 38.4).
    ExpectQuad(expected, view * world, kSquareCorners);
    EXPECT_TRUE(Matches(Drawn(), expected, 0));
    // The view the script found is put back, which leaves the world matrix at identity.
    EXPECT_TRUE(m_Device->GetViewMatrix().CompareApproximately(view));
    EXPECT_TRUE(m_Device->GetWorldMatrix().CompareApproximately(Matrix4x4f::Identity()));
}

TEST_F(ScriptDrawsGLTest, DrawMeshNowViewsThroughTheCurrentCameraAndPutsTheDeviceViewBack)
{
    Material& material = MakeUnlitMaterial(test::KitUnlitColorProgram(Level()));
    Mesh& quad = MakePolygonMesh({kSquareCorners[0], kSquareCorners[1], kSquareCorners[2], kSquareCorners[3]});
    ASSERT_NE(SetPass(material), -1);
    Camera& camera = MakeCamera(Vector3f(0.25f, -0.125f, 0.0f), Quaternionf::identity(), ColorRGBA(0, 0, 0, 1));
    GetCameraManager().SetCurrentCamera(&camera);
    Matrix4x4f deviceView;
    deviceView.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    // Set after the camera became current and far from the camera's own view, so the wrong choice
    // shows: the corner (0.5, 0.5) lands at (0.15, 0.525) through the camera but at (0.9, 0.9)
    // through this matrix.
    m_Device->SetViewMatrix(deviceView);

    Matrix4x4f world;
    world.SetTRS(Vector3f(0.0f, 0.1f, 0.0f), Quaternionf::identity(), Vector3f(0.8f, 0.6f, 1.0f));
    DrawMeshNowFromScript(quad, 0, world, kScriptDrawTransformPlain);
    // The manager outlives this call, so the camera is taken out of it before the checks.
    GetCameraManager().SetCurrentCamera(nullptr);

    // The camera looks along +z from its position: x and y move by minus its position.
    Matrix4x4f cameraView;
    cameraView.SetTranslate(Vector3f(-0.25f, 0.125f, 0.0f));
    GLTestImage expected = Background();
    // No camera projection enters the prediction: the draw takes only the view from the camera,
    // and the identity projection from SetUp stays in force.
    ExpectQuad(expected, cameraView * world, kSquareCorners);
    EXPECT_TRUE(Matches(Drawn(), expected, 0));
    EXPECT_TRUE(m_Device->GetViewMatrix().CompareApproximately(deviceView));
}

TEST_F(ScriptDrawsGLTest, DrawMeshNowWithoutAUsablePassLogsAndDrawsNothing)
{
    struct Case
    {
        const char* name;
        int setUp; // 0 no pass, 1 pass of a material destroyed since, 2 failed pass
        const char* message;
    };
    const Case cases[] = {
        {"no pass", 0, "DrawMesh requires material.SetPass before!"},
        {"material destroyed", 1, "DrawMesh requires material.SetPass before!"},
        {"failed pass", 2, "DrawMesh requires a successful material.SetPass before!"},
    };
    Mesh& quad = MakePolygonMesh({kSquareCorners[0], kSquareCorners[1], kSquareCorners[2], kSquareCorners[3]});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so pixels from an earlier one cannot decide the comparison.
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        // Case 0 relies on this reset alone; the other two overwrite the record.
        RecordLastScriptSetPass(0, 0, 0);
        if (c.setUp == 1)
        {
            test::ScenePassDesc pass;
            pass.program = test::KitUnlitColorProgram(Level());
            // The test deletes this material itself, after SetPass. The record then still holds a
            // valid pass result, but its instance ID no longer names a live object.
            Material* gone = Material::CreateWithShader(&MakeShader("Gone", {pass}), kHideFlagNone);
            ASSERT_NE(SetPass(*gone), -1);
            Object::Delete(gone);
        }
        else if (c.setUp == 2)
        {
            Material& material = MakeUnlitMaterial(test::KitUnlitColorProgram(Level()));
            // Shader and material are alive here and only the result is -1, which separates this
            // case from the destroyed material and earns the other message.
            RecordLastScriptSetPass(material.GetShaderID(), -1, material.GetInstanceID());
        }
        test::LogCapture log;
        DrawMeshNowFromScript(quad, 0, Matrix4x4f::Identity(), kScriptDrawTransformPlain);
        // Fatal on a mismatch, because the next lines read the first record.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, c.message);
        // The mode is a set of flags, so only the error bits are compared.
        EXPECT_EQ(log.Records()[0].mode & kLogModeError, kLogModeError);
        EXPECT_TRUE(Matches(Drawn(), Background(), 0));
    }
}

TEST_F(ScriptDrawsGLTest, SubMeshIndexPastTheLastDrawsTheLastAndMinusOneDrawsAll)
{
    Material& material = MakeUnlitMaterial(test::KitUnlitColorProgram(Level()));
    Mesh& mesh = MakeTwoSquareMesh();
    const Vector3f left[4] = {{-0.9f, -0.4f, 0.0f}, {-0.1f, -0.4f, 0.0f}, {-0.1f, 0.4f, 0.0f}, {-0.9f, 0.4f, 0.0f}};
    const Vector3f right[4] = {{0.1f, -0.4f, 0.0f}, {0.9f, -0.4f, 0.0f}, {0.9f, 0.4f, 0.0f}, {0.1f, 0.4f, 0.0f}};
    struct Case
    {
        int32_t subMesh;
        bool left;
        bool right;
    };
    // Index 7 is past the end and falls back to sub-mesh 1. Only -1 itself means all sub-meshes:
    // -5 also ends at the last one.
    const Case cases[] = {{0, true, false}, {1, false, true}, {7, false, true}, {-1, true, true}, {-5, false, true}};
    // One SetPass serves every case, since a draw does not use up the recorded pass.
    ASSERT_NE(SetPass(material), -1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sub-mesh " << c.subMesh);
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        DrawMeshNowFromScript(mesh, c.subMesh, Matrix4x4f::Identity(), kScriptDrawTransformPlain);
        GLTestImage expected = Background();
        if (c.left)
            ExpectQuad(expected, Matrix4x4f::Identity(), left);
        if (c.right)
            ExpectQuad(expected, Matrix4x4f::Identity(), right);
        EXPECT_TRUE(Matches(Drawn(), expected, 0));
    }
}

TEST_F(ScriptDrawsGLTest, DrawProceduralCoversItsTriangleAndRefusesInstancesWithoutInstancing)
{
    Material& material = MakeUnlitMaterial(ProceduralTriangleProgram(Level()));
    ASSERT_NE(SetPass(material), -1);
    GLTestImage expected = Background();
    // The same three corners as in ProceduralTriangleProgram, which computes them without any
    // vertex buffer.
    ExpectTriangle(expected, {{-0.6f, -0.7f, 0.0f}, {0.8f, -0.2f, 0.0f}, {-0.1f, 0.75f, 0.0f}});

    DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_TRUE(Matches(Drawn(), expected, 0));

    // Without instancing one instance still draws; two are refused.
    GraphicsCapabilitiesInstance().shaderCaps &= ~kShaderRequireInstancing;
    // Without this clear the triangle of the first draw would satisfy the second comparison.
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_TRUE(Matches(Drawn(), expected, 0));
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    // Starts after the draws that succeed, so the single record expected belongs to the draw of
    // two instances.
    test::LogCapture log;
    DrawProcedural(kPrimitiveTriangles, 3, 2);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Can't do instanced Graphics.DrawProcedural");
    EXPECT_TRUE(Matches(Drawn(), Background(), 0));
}

TEST_F(ScriptDrawsGLTest, ProceduralDrawsCountOneDrawAndTheirVerticesTimesInstances)
{
    Material& material = MakeUnlitMaterial(ProceduralTriangleProgram(Level()));
    ASSERT_NE(SetPass(material), -1);
    // Switched on whatever the device reported, so the draw of four instances is not refused.
    GraphicsCapabilitiesInstance().shaderCaps |= kShaderRequireInstancing;
    // Has to be a copy: the later reference sees the counters the draw has advanced, and a
    // reference here would make every difference zero.
    const GfxDeviceStats before = m_Device->GetFrameStats();
    DrawProcedural(kPrimitiveTriangles, 300, 4);
    const GfxDeviceStats& after = m_Device->GetFrameStats();
    EXPECT_EQ(after.drawCalls - before.drawCalls, 1);
    EXPECT_EQ(after.batches - before.batches, 1);
    // The counter takes 300 vertices * 4 instances = 1200 and does not divide by three corners per
    // triangle; batchedPrimitives and vertices get the same number.
    EXPECT_EQ(after.triangles - before.triangles, 1200);
    EXPECT_EQ(after.batchedPrimitives - before.batchedPrimitives, 1200);
    EXPECT_EQ(after.vertices - before.vertices, 1200);
}

TEST_F(ScriptDrawsGLTest, IndirectProceduralDrawsNeedInstancingComputeAndABuffer)
{
    struct Case
    {
        uint32_t caps;
        const char* message;
    };
    // The first two cases lack one capability each. The buffer is null in all three, so their
    // messages also show that capabilities are checked before the buffer.
    const Case cases[] = {
        {kShaderRequireInstancing, "Can't do indirect Graphics.DrawProcedural"},
        {kShaderRequireCompute, "Can't do indirect Graphics.DrawProcedural"},
        {kShaderRequireInstancing | kShaderRequireCompute, "Graphics.DrawProceduralIndirect with invalid buffer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Both bits are removed before the case adds its own, so neither the device's real support
        // nor the previous case leaks in.
        GraphicsCapabilitiesInstance().shaderCaps = (m_SavedCaps & ~(kShaderRequireInstancing | kShaderRequireCompute)) | c.caps;
        const int32_t drawsBefore = m_Device->GetFrameStats().drawCalls;
        test::LogCapture log;
        DrawProceduralIndirect(kPrimitiveTriangles, nullptr, 0);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, c.message);
        // The refusal must come before any draw is counted, not merely be logged.
        EXPECT_EQ(m_Device->GetFrameStats().drawCalls, drawsBefore);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
