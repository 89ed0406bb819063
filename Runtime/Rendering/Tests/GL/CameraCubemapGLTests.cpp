// Cameras rendering into cube textures on the OpenGL device (llvmpipe): six walls of six
// colours around the camera, one on each axis, drawn by an unlit pass with culling off; each
// face of the cube must hold its wall's colour at its centre (the ray through a face's centre
// meets only that face's wall). A Cubemap is read back from its own texels, a cube render
// texture through a read of its face. Also the validation messages and what the call puts back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Tests/GL/CubeTextureGLFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const ColorRGBA32 kUntouched(7, 9, 11, 255);

std::string CopyProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nuniform vec4 _MainTex_ST;\n"
           "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nout vec2 v_UV;\n"
           "void main()\n{\n    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
           "    v_UV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = texture(_MainTex, v_UV);\n}\n#endif\n";
}

class CameraCubemapGLTest : public test::CubeTextureGLTest
{
protected:
    void SetUp() override
    {
        CubeTextureGLTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeHiddenShader("Hidden/BlitCopy", CopyProgram(Level()), {"_MainTex"}, kTexDim2D);

        MakeWallRoom(kEye);
        m_Camera = &MakeCamera(kEye, Quaternionf::identity(), ColorRGBA(0, 0, 0, 1));
    }

    Cubemap& MakeCubemap(TextureFormat format = kTexFormatRGBA32)
    {
        Cubemap* cube = Produce<Cubemap>();
        KeepObject(cube);
        EXPECT_TRUE(cube->InitTexture(kCubeSize, kCubeSize, format, kTexture2DCreateNone, 6, 1, 0));
        if (format == kTexFormatRGBA32)
        {
            for (int face = 0; face < 6; ++face)
            {
                ImageBuffer view;
                EXPECT_TRUE(cube->GetWritableImage(view, face, 0));
                for (int y = 0; y < kCubeSize; ++y)
                    for (int x = 0; x < kCubeSize; ++x)
                    {
                        uint8_t* texel = view.GetData() + y * view.GetRowBytes() + x * 4;
                        texel[0] = kUntouched.r, texel[1] = kUntouched.g, texel[2] = kUntouched.b, texel[3] = kUntouched.a;
                    }
            }
        }
        return *cube;
    }

    static ColorRGBA32 CentreOf(const Cubemap& cube, int face)
    {
        ColorRGBA32 c(0, 0, 0, 0);
        EXPECT_TRUE(cube.GetPixels32Block(kCubeSize / 2, kCubeSize / 2, 1, 1, 0, &c, face));
        return c;
    }

    ColorRGBA32 CentreOf(RenderTexture& cube, int face) { return ReadFace(cube, face)[(kCubeSize / 2) * kCubeSize + kCubeSize / 2]; }

    const Vector3f kEye{1.0f, 2.0f, -3.0f};
    Camera* m_Camera = nullptr;
};

TEST_F(CameraCubemapGLTest, EachFaceOfACubemapHoldsTheWallInItsDirection)
{
    Cubemap& cube = MakeCubemap();
    cube.SetWrapMode(kTexWrapRepeat);
    test::LogCapture log;
    ASSERT_TRUE(m_Camera->RenderToCubemap(&cube, 63));
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("_CameraDepth"), std::string::npos) << "a frame without depth textures has none to keep: " << message;
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(Near(CentreOf(cube, face), kWallColors[face])) << "face " << face;
    EXPECT_EQ(cube.GetSettings().wrapU, kTexWrapClamp);
}

TEST_F(CameraCubemapGLTest, ACubeRenderTextureReceivesTheSameFaces)
{
    RenderTexture& cube = MakeRenderTexture(kTexDimCube);
    ASSERT_TRUE(m_Camera->RenderToCubemap(&cube, 63));
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(Near(CentreOf(cube, face), kWallColors[face])) << "face " << face;
}

// The wall (face order) through which the ray from the point leaves the room of half-size 3
// about the eye, or -1 when it leaves within the margin of a wall's edge.
int ExitWall(const Vector3f& from, const Vector3f& direction, const Vector3f& eye, float margin)
{
    const float origin[3] = {from.x - eye.x, from.y - eye.y, from.z - eye.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    int axis = -1;
    float nearest = 1e30f;
    for (int i = 0; i < 3; ++i)
    {
        if (d[i] == 0.0f)
            continue;
        const float t = ((d[i] > 0 ? 3.0f : -3.0f) - origin[i]) / d[i];
        if (t < nearest)
            nearest = t, axis = i;
    }
    for (int i = 0; i < 3; ++i)
        if (i != axis && std::fabs(origin[i] + d[i] * nearest) > 3.0f - margin)
            return -1;
    return axis * 2 + (d[axis] < 0 ? 1 : 0);
}

// The direction of texel (i, j) of a face of n texels, rows from t = 0, in OpenGL's face layout.
Vector3f TexelDirection(int face, int i, int j, int n)
{
    const float sc = 2.0f * (float(i) + 0.5f) / float(n) - 1.0f, tc = 2.0f * (float(j) + 0.5f) / float(n) - 1.0f;
    const Vector3f directions[6] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc}, {sc, -1, -tc}, {sc, -tc, 1}, {-sc, -tc, -1}};
    return directions[face];
}

// From a point off the room's centre every face sees several walls: each texel holds the wall
// its ray leaves through (texels within a texel of a wall's edge are left out), up to the face's
// edges, so that sampling across a seam reads the neighbouring face's edge and not the face's
// own far side. Cubemaps are read from their texels; cube render textures, copied face by face
// through the engine's own blit shader, through a read of the face.
TEST_F(CameraCubemapGLTest, EveryTexelUpToTheFaceEdgesHoldsTheWallItsRayMeets)
{
    LoadBuiltinShader(MakeBuiltinBlitShaderAsset(kBlitMaterialCopy));
    ClearBlitMaterials();
    const Vector3f offset(1.2f, -0.9f, -1.5f);
    Camera& camera = MakeCamera(kEye + offset, Quaternionf::identity(), ColorRGBA(0, 0, 0, 1));
    Cubemap& cubemap = MakeCubemap();
    RenderTexture& cube = MakeRenderTexture(kTexDimCube);
    ASSERT_TRUE(camera.RenderToCubemap(&cubemap, 63));
    ASSERT_TRUE(camera.RenderToCubemap(&cube, 63));
    const float margin = 6.0f * 2.0f / kCubeSize;
    for (int face = 0; face < 6; ++face)
    {
        std::vector<ColorRGBA32> fromCubemap(kCubeSize * kCubeSize, ColorRGBA32(0, 0, 0, 0));
        ASSERT_TRUE(cubemap.GetPixels32Block(0, 0, kCubeSize, kCubeSize, 0, fromCubemap.data(), face));
        const std::vector<ColorRGBA32> fromTexture = ReadFace(cube, face);
        for (int j = 0; j < kCubeSize; ++j)
            for (int i = 0; i < kCubeSize; ++i)
            {
                const int wall = ExitWall(kEye + offset, TexelDirection(face, i, j, kCubeSize), kEye, margin);
                if (wall < 0)
                    continue;
                EXPECT_TRUE(Near(fromCubemap[size_t(j * kCubeSize + i)], kWallColors[wall])) << "cubemap face " << face << " texel " << i << ", " << j;
                EXPECT_TRUE(Near(fromTexture[size_t(j * kCubeSize + i)], kWallColors[wall])) << "render texture face " << face << " texel " << i << ", " << j;
            }
    }
}

TEST_F(CameraCubemapGLTest, TheMaskChoosesTheFacesAndAnEmptyMaskDrawsNothing)
{
    Cubemap& cube = MakeCubemap();
    ASSERT_TRUE(m_Camera->RenderToCubemap(&cube, 0));
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(Near(CentreOf(cube, face), kUntouched)) << "face " << face;
    ASSERT_TRUE(m_Camera->RenderToCubemap(&cube, (1u << 2) | (1u << 5)));
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(Near(CentreOf(cube, face), face == 2 || face == 5 ? kWallColors[face] : kUntouched)) << "face " << face;
}

TEST_F(CameraCubemapGLTest, TexturesThatCannotTakeTheFacesAreRefusedWithTheirMessage)
{
    Cubemap& unreadable = MakeCubemap();
    unreadable.SetIsReadable(false);
    Cubemap& alpha = MakeCubemap(kTexFormatAlpha8);
    RenderTexture& flat = MakeRenderTexture(kTexDim2D);
    Texture2D* plain = Produce<Texture2D>();
    KeepObject(plain);
    ASSERT_TRUE(plain->InitTexture(kCubeSize, kCubeSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    struct Case
    {
        Texture* texture;
        const char* message;
        bool withCamera;
    };
    const Case cases[] = {
        {nullptr, "A valid Cubemap texture or render texture must be provided", true},
        {&flat, "Render texture must be a cubemap", true},
        {plain, "A valid Cubemap texture or render texture must be provided", true},
        {&unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'", false},
        {&alpha, "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf", true},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        EXPECT_FALSE(m_Camera->RenderToCubemap(c.texture, 63)) << c.message;
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].message, c.message);
        EXPECT_EQ(records[0].type, kLogTypeError);
        EXPECT_EQ(records[0].instanceID, c.withCamera ? m_Camera->GetInstanceID() : 0) << c.message;
    }
}

TEST_F(CameraCubemapGLTest, TheCameraRendersAsASquareRightAngleCameraAndGetsItsSettingsBack)
{
    // What the camera is while it renders a face, seen from the engine's pre-render callbacks.
    struct Seen
    {
        float fieldOfView;
        float aspect;
        int32_t path;
        bool invertCulling;
        RenderTexture* target;
    };
    static std::vector<Seen> seen;
    seen.clear();
    const auto record = [](void*, Camera* camera) {
        seen.push_back({camera->GetFieldOfView(), camera->GetAspect(), camera->GetSerializedRenderingPath(),
                        CurrentGfxDevice()->GetInvertCulling(), camera->GetTargetTexture()});
    };
    ASSERT_TRUE(GetEngineCallbacks().cameraPreRender.Register(record, nullptr));
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const bool savedShading = caps.hasDeferredShading, savedLighting = caps.hasDeferredLighting;
    caps.hasDeferredShading = caps.hasDeferredLighting = true;

    Camera& camera = *m_Camera;
    camera.SetFieldOfView(47.0f);
    Matrix4x4f scripted;
    scripted.SetTranslate(Vector3f(5, 5, 5));
    camera.SetWorldToCameraMatrix(scripted);
    const float aspect = camera.GetAspect();
    RenderTexture& cube = MakeRenderTexture(kTexDimCube);
    // Stored path 2 renders the faces forward (1); 3 keeps its own.
    for (const int32_t path : {2, 3})
    {
        seen.clear();
        camera.SetRenderingPath(static_cast<CameraRenderingPath>(path));
        ASSERT_TRUE(camera.RenderToCubemap(&cube, 1));
        ASSERT_EQ(seen.size(), 1u) << "path " << path;
        EXPECT_EQ(seen[0].fieldOfView, 90.0f);
        EXPECT_EQ(seen[0].aspect, 1.0f);
        EXPECT_EQ(seen[0].path, path == 2 ? 1 : 3);
        EXPECT_TRUE(seen[0].invertCulling);
        EXPECT_NE(seen[0].target, nullptr);
        EXPECT_NE(seen[0].target, &cube) << "the faces are drawn into a temporary";
        EXPECT_EQ(camera.GetSerializedRenderingPath(), path);
    }
    GetEngineCallbacks().cameraPreRender.Unregister(record, nullptr);
    caps.hasDeferredShading = savedShading;
    caps.hasDeferredLighting = savedLighting;

    EXPECT_EQ(camera.GetFieldOfView(), 47.0f);
    EXPECT_EQ(camera.GetAspect(), aspect);
    EXPECT_TRUE(camera.IsAspectImplicit());
    EXPECT_TRUE(camera.IsWorldToCameraImplicit()) << "the scripted matrix gives way to the transform's";
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_FALSE(CurrentGfxDevice()->GetInvertCulling());
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0) << "the temporary is released";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
