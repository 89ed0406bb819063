// Scenes drawn by the built-in forward path on the OpenGL device (llvmpipe, 64 x 64 back
// buffer) through RenderCameras, with the GL shader kit's programs, against a NumPy ray-cast of
// the same scene description at pixel centres (Tests/Fixtures/ForwardSceneReference.py), which
// knows nothing of the engine's matrices, culling or passes:
// - a floor and three cubes (one of them mirrored by a negative scale) under one directional
//   and two point lights with flat ambient: the forward base pass (ambient harmonics and the
//   main light) and one additive pass per point light, tolerance 2 (8-bit rounding of three
//   passes);
// - transparent polygons in front of and behind an opaque cube, made in an order that is
//   neither far to near nor near to far: blended far to near over what the opaque queue drew,
//   tolerance 2 (rounding of each blend).
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const ColorRGBA kBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f);

// A turn of degrees about one axis.
Quaternionf AxisTurn(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}

// The scene description the reference reads, written as the scene is built.
class SceneDescription
{
public:
    SceneDescription() { m_Text << std::setprecision(9); }
    void Line(const char* kind, std::initializer_list<float> values)
    {
        m_Text << kind;
        for (float v : values)
            m_Text << ' ' << v;
        m_Text << '\n';
    }
    void Placed(const char* kind, const Vector3f& p, const Quaternionf& q, const Vector3f& s, const std::vector<float>& rest)
    {
        m_Text << kind << ' ' << p.x << ' ' << p.y << ' ' << p.z << ' ' << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w << ' ' << s.x
               << ' ' << s.y << ' ' << s.z;
        for (float v : rest)
            m_Text << ' ' << v;
        m_Text << '\n';
    }
    std::string Text() const { return m_Text.str(); }

private:
    std::ostringstream m_Text;
};

class ForwardSceneGLTest : public test::GLSceneTest
{
protected:
    Camera& MakeSceneCamera(const Vector3f& position, const Quaternionf& rotation)
    {
        Camera& camera = MakeCamera(position, rotation, kBackground);
        // A short depth range keeps the depth buffer's steps small where surfaces meet.
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(20.0f);
        m_Description.Line("size", {float(Width()), float(Height())});
        m_Description.Line("camera", {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w,
                                      camera.GetFieldOfView()});
        m_Description.Line("background", {49, 77, 121, 255});
        return camera;
    }

    void AddAmbient(const ColorRGBA& ambient)
    {
        InstallFlatAmbient(ambient);
        m_Description.Line("ambient", {ambient.r, ambient.g, ambient.b});
    }

    void AddDirectional(const Quaternionf& rotation, const ColorRGBA& color)
    {
        MakeDirectionalLight(rotation, color);
        m_Description.Line("directional", {rotation.x, rotation.y, rotation.z, rotation.w, color.r, color.g, color.b});
    }

    void AddPoint(const Vector3f& position, float range, const ColorRGBA& color)
    {
        MakePointLight(position, range, color);
        m_Description.Line("point", {position.x, position.y, position.z, range, color.r, color.g, color.b});
    }

    Shader& LitShader()
    {
        if (m_Lit == nullptr)
        {
            test::ScenePassDesc base;
            base.program = test::KitForwardBaseProgram(Level());
            base.lightMode = "FORWARDBASE";
            test::ScenePassDesc add;
            add.program = test::KitForwardAddProgram(Level());
            add.lightMode = "FORWARDADD";
            add.srcBlend = kShaderBlendOne;
            add.destBlend = kShaderBlendOne;
            add.zWrite = false;
            m_Lit = &MakeShader("Test/ForwardLit", {base, add});
        }
        return *m_Lit;
    }

    void AddCube(const char* name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, const ColorRGBA& albedo)
    {
        if (m_Cube == nullptr)
            m_Cube = &MakeCubeMesh();
        MakeRenderer(name, *m_Cube, MakeMaterial(LitShader(), albedo), position, rotation, scale);
        m_Description.Placed("box", position, rotation, scale, {albedo.r, albedo.g, albedo.b});
    }

    // An unlit polygon of the transparent queue blended by its alpha.
    void AddBlended(const char* name, const std::vector<Vector3f>& corners, const Vector3f& position, const ColorRGBA& color)
    {
        if (m_Blended == nullptr)
        {
            test::ScenePassDesc pass;
            pass.program = test::KitUnlitColorProgram(Level());
            pass.srcBlend = kShaderBlendSrcAlpha;
            pass.destBlend = kShaderBlendOneMinusSrcAlpha;
            pass.zWrite = false;
            m_Blended = &MakeShader("Test/Blended", {pass});
        }
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        const Vector3f one(1.0f, 1.0f, 1.0f);
        MakeRenderer(name, MakePolygonMesh(corners), MakeMaterial(*m_Blended, color, 3000), position, none, one);
        std::vector<float> rest = {color.r, color.g, color.b, color.a, float(corners.size())};
        for (const Vector3f& c : corners)
            rest.insert(rest.end(), {c.x, c.y, c.z});
        m_Description.Placed("blend", position, none, one, rest);
    }

    GLTestImage Reference()
    {
        GLTestImage image;
        EXPECT_TRUE(RunSceneReference("ForwardSceneReference.py", m_Description.Text(), image));
        return image;
    }

    SceneDescription m_Description;
    Shader* m_Lit = nullptr;
    Shader* m_Blended = nullptr;
    Mesh* m_Cube = nullptr;
};

// The camera looks down on the floor (a flat box) from behind; the cubes stand on it, the
// middle one mirrored in x (its faces wind the other way: drawn right only when the device
// turns its front-face rule for it); the directional light comes from the upper left, the two
// point lights stand between the cubes, each reaching part of the floor only.
TEST_F(ForwardSceneGLTest, TheLitSceneMatchesItsRayCastReference)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeSceneCamera(Vector3f(0.05f, 2.3f, -4.1f), AxisTurn(Vector3f(1, 0, 0), 26.0f));
    AddAmbient(ColorRGBA(0.32f, 0.3f, 0.36f, 1.0f));
    AddDirectional(AxisTurn(Vector3f(0, 1, 0), 35.0f) * AxisTurn(Vector3f(1, 0, 0), 50.0f), ColorRGBA(0.5f, 0.46f, 0.4f, 1.0f));
    AddPoint(Vector3f(-0.35f, 1.1f, -0.4f), 3.3f, ColorRGBA(0.75f, 0.5f, 0.2f, 1.0f));
    AddPoint(Vector3f(1.15f, 0.95f, 1.9f), 2.9f, ColorRGBA(0.2f, 0.45f, 0.8f, 1.0f));
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    AddCube("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(6.0f, 0.1f, 6.0f), ColorRGBA(0.8f, 0.8f, 0.78f, 1.0f));
    AddCube("Left", Vector3f(-1.25f, 0.5f, 0.65f), AxisTurn(Vector3f(0, 1, 0), 31.0f), Vector3f(1.0f, 1.0f, 1.0f),
            ColorRGBA(0.9f, 0.3f, 0.2f, 1.0f));
    AddCube("Mirrored", Vector3f(0.32f, 0.4f, 1.55f), AxisTurn(Vector3f(0, 1, 0), -22.0f), Vector3f(-0.8f, 0.8f, 0.8f),
            ColorRGBA(0.2f, 0.7f, 0.3f, 1.0f));
    AddCube("Right", Vector3f(1.55f, 0.36f, 0.2f), AxisTurn(Vector3f(0, 1, 0), 41.0f) * AxisTurn(Vector3f(1, 0, 0), 13.0f),
            Vector3f(0.7f, 0.7f, 0.7f), ColorRGBA(0.3f, 0.4f, 0.9f, 1.0f));
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
}

// Three polygons of the transparent queue at three depths, overlapping, made middle, near, far;
// an opaque cube (lit by the ambient alone) stands between the middle and the far one and hides
// part of the far one.
TEST_F(ForwardSceneGLTest, TransparentPolygonsBlendFarToNearOverTheOpaqueQueue)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeSceneCamera(Vector3f(0.0f, 0.0f, -3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    AddAmbient(ColorRGBA(0.9f, 0.85f, 0.8f, 1.0f));
    const std::vector<Vector3f> square = {{-0.63f, -0.58f, 0.0f}, {0.61f, -0.57f, 0.0f}, {0.62f, 0.59f, 0.0f}, {-0.61f, 0.6f, 0.0f}};
    AddBlended("Middle", square, Vector3f(0.13f, -0.17f, 0.9f), ColorRGBA(0.1f, 0.85f, 0.2f, 0.5f));
    AddBlended("Near", square, Vector3f(-0.27f, 0.21f, 0.1f), ColorRGBA(0.9f, 0.15f, 0.1f, 0.6f));
    AddBlended("Far", square, Vector3f(0.41f, 0.33f, 1.9f), ColorRGBA(0.15f, 0.2f, 0.95f, 0.7f));
    AddCube("Opaque", Vector3f(0.93f, 0.71f, 1.4f), AxisTurn(Vector3f(0, 1, 0), 20.0f), Vector3f(0.6f, 0.6f, 0.6f),
            ColorRGBA(0.8f, 0.7f, 0.2f, 1.0f));
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
