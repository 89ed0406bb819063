// A projector drawn by the forward path on the OpenGL device (llvmpipe, 64 x 64) through
// RenderCameras: a camera and an orthographic projector both look straight down at a floor,
// with a raised quad on a layer the projector ignores. The projector's program writes the
// texture coordinates "morix_Projector" gives each pixel as its colour and discards outside the
// square; a NumPy ray-cast of the scene description (Tests/Fixtures/ProjectorReference.py),
// which knows nothing of the engine's matrices, gives the expected picture away from edges,
// tolerance 2.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kIgnoredLayer = 4;

Quaternionf LookingDown()
{
    const float half = 90.0f * 3.14159265358979f / 360.0f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}

std::string ProjectedUVProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "uniform vec4 hlslcc_mtx4x4morix_Projector[4];\n"
           "in vec4 in_POSITION0;\n"
           "out vec4 vs_TEXCOORD0;\n"
           "void main()\n{\n"
           "    vec4 p = in_POSITION0;\n"
           "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
           "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
           "    vs_TEXCOORD0 = hlslcc_mtx4x4morix_Projector[0] * p.x + hlslcc_mtx4x4morix_Projector[1] * p.y +\n"
           "                   hlslcc_mtx4x4morix_Projector[2] * p.z + hlslcc_mtx4x4morix_Projector[3] * p.w;\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_TEXCOORD0;\nout vec4 SV_Target0;\n"
           "void main()\n{\n"
           "    vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;\n"
           "    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)\n        discard;\n"
           "    SV_Target0 = vec4(uv, 0.5, 1.0);\n"
           "}\n#endif\n";
}

class ProjectorGLTest : public test::GLSceneTest
{
};

TEST_F(ProjectorGLTest, TheProjectorPaintsItsSquareOnTheFloorAndLeavesTheIgnoredLayer)
{
    std::ostringstream description;
    description << std::setprecision(9);
    const Vector3f cameraPosition(0.0f, 5.0f, 0.0f);
    Camera& camera = MakeCamera(cameraPosition, LookingDown(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(20.0f);
    description << "size " << Width() << ' ' << Height() << '\n';
    description << "camera 0 5 0 " << camera.GetFieldOfView() << '\n';

    test::ScenePassDesc unlit;
    unlit.program = test::KitUnlitColorProgram(Level());
    Shader& unlitShader = MakeShader("Test/Unlit", {unlit});
    const ColorRGBA floorColour(0.25f, 0.25f, 0.25f, 1.0f);
    const ColorRGBA quadColour(0.0f, 0.75f, 0.0f, 1.0f);
    Mesh& square = MakePolygonMesh({Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)});
    // The polygon faces -z; a quarter turn about x makes it face up.
    MakeRenderer("Floor", square, MakeMaterial(unlitShader, floorColour), Vector3f(0, 0, 0), LookingDown(), Vector3f(3, 3, 1));
    MeshRenderer& quad =
        MakeRenderer("Raised", square, MakeMaterial(unlitShader, quadColour), Vector3f(0.6f, 1.0f, 0.5f), LookingDown(), Vector3f(0.3f, 0.3f, 1));
    quad.GetGameObject().SetLayer(kIgnoredLayer);
    description << "floor 0.25 0.25 0.25 1\n";
    // The quad's local y is the world's z.
    description << "quad 1 0.3 0.9 0.2 0.8 0 0.75 0 1\n";

    test::ScenePassDesc projected;
    projected.program = ProjectedUVProgram(Level());
    projected.zWrite = false;
    Shader& projectorShader = MakeShader("Test/ProjectedUV", {projected});
    GameObject& projectorObject = Keep(CreateGameObject("Projector", "Transform", "Projector", nullptr));
    projectorObject.QueryTransform()->SetPositionAndRotation(Vector3f(0.2f, 5.0f, 0.1f), LookingDown());
    Projector& projector = *projectorObject.QueryComponent<Projector>();
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(1.0f);
    projector.SetAspectRatio(1.25f);
    projector.SetNearClipPlane(0.1f);
    projector.SetFarClipPlane(10.0f);
    projector.SetMaterial(&MakeMaterial(projectorShader, ColorRGBA(1, 1, 1, 1)));
    projector.SetIgnoreLayers(1u << kIgnoredLayer);
    // The material's queue is read when the projector joins the registry.
    projector.AddToManager();
    description << "projector 0.2 0.1 1 1.25\n";

    for (const bool quadIgnored : {true, false})
    {
        projector.SetIgnoreLayers(quadIgnored ? 1u << kIgnoredLayer : 0u);
        std::ostringstream scene;
        scene << description.str() << "quadprojected " << (quadIgnored ? 0 : 1) << '\n';
        GLTestImage expected;
        ASSERT_TRUE(RunSceneReference("ProjectorReference.py", scene.str(), expected));
        GLTestImage actual = RenderAndReadBack();
        int compared = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                if (expected.At(x, y).a == 0)
                    actual.Set(x, y, expected.At(x, y));
                else
                    ++compared;
            }
        EXPECT_GT(compared, Width() * Height() / 2);
        EXPECT_TRUE(Matches(actual, expected, 2)) << (quadIgnored ? "quad ignored" : "quad projected");
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
