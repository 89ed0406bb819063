// Cameras drawing their view on the OpenGL device (llvmpipe) into a 64 x 48 back buffer,
// through the camera manager's RenderCameras, the camera's cull and render, and the built-in
// forward loop: the clear of the camera's background, and quads of mesh renderers drawn by one
// unlit pass (depth test "always") with the material's "_Color". Expected images come from the
// camera's own matrices applied on the CPU and pixel-centre coverage with the top-left rule,
// tolerance 0; every pixel outside the drawn shapes is the clear colour.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
const GLTestColor kBackground{49, 77, 121, 255};

std::string UnlitProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitVersionLine(level) + test::KitPositionVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nout vec4 SV_Target0;\n"
            "void main()\n{\n    SV_Target0 = _Color;\n}\n#endif\n";
    return text;
}

// The quad's corners in its own space, counter-clockwise seen from the camera; chosen so that
// no edge passes close to a pixel centre.
const Vector3f kQuadCorners[4] = {{-0.93f, -0.61f, 0.0f}, {0.71f, -0.47f, 0.0f}, {0.57f, 0.52f, 0.0f}, {-0.62f, 0.41f, 0.0f}};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

struct Vertex
{
    float x, y, z, w;
};

class CameraRenderingGLTest : public test::GLSceneTest
{
protected:
    CameraRenderingGLTest() : GLSceneTest(kWidth, kHeight) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeShader();
        MakeQuadMesh();
    }

    void MakeShader()
    {
        ShaderPass* pass =
            test::MakeGLSLPass(GLSLProgramType(), "Test/Unlit", UnlitProgram(Level()), {kGfxCompareAlways, false, kGfxCullOff});
        m_Shader = &Keep(test::MakeShaderOfPasses("Test/Unlit", {pass}));
        m_Shader->GetRuntime()->ChooseSubShaders(m_Shader);
    }

    void MakeQuadMesh()
    {
        m_Mesh = &MakeEmptyMesh();
        m_Mesh->ResizeVertices(4, kShaderChannelMaskVertex);
        m_Mesh->SetVertices(kQuadCorners, 4);
        m_Mesh->SetSubMeshCount(1, false);
        ASSERT_TRUE(m_Mesh->SetIndices(kQuadIndices, 6, 0, kMeshTopologyTriangles, true, 0));
    }

    Camera& MakeCamera(const char* name, const Vector3f& position, float depth = 0.0f)
    {
        GameObject* gameObject = &Keep(CreateGameObject(name, "Transform", "Camera", nullptr));
        gameObject->QueryTransform()->SetPosition(position);
        Camera& camera = *gameObject->QueryComponent<Camera>();
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBA(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f));
        camera.SetDepth(depth);
        return camera;
    }

    // A mesh renderer drawing the quad in the colour (k / 255 values).
    MeshRenderer& MakeQuad(const char* name, GLTestColor color, const Vector3f& position, const Quaternionf& rotation, int layer = 0)
    {
        GameObject* gameObject = &Keep(CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr));
        gameObject->SetLayer(layer);
        Transform& transform = *gameObject->QueryTransform();
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
        Material* material = &Keep(Material::CreateWithShader(m_Shader, kHideFlagNone));
        m_QuadMaterial = material;
        const ColorRGBA value(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        // Saved as well, as a material made for a shader that declares "_Color" keeps it.
        material->GetSavedProperties().m_Colors[ShaderPropertyNameToID("_Color")] = value;
        material->SetColor(FastPropertyName("_Color"), value);
        MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(material->GetInstanceID());
        renderer.SetMaterialArray(materials);
        return renderer;
    }

    // The quad as the camera projects it, rasterised on the CPU into the image.
    static void DrawExpectedQuad(GLTestImage& image, Camera& camera, const Transform& transform, GLTestColor color, const RectInt& viewport)
    {
        const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
        const Matrix4x4f localToWorld = transform.GetLocalToWorldMatrix();
        float x[4];
        float y[4];
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f world = localToWorld.MultiplyPoint3(kQuadCorners[i]);
            const Vector4f clip(worldToClip.Get(0, 0) * world.x + worldToClip.Get(0, 1) * world.y + worldToClip.Get(0, 2) * world.z +
                                    worldToClip.Get(0, 3),
                                worldToClip.Get(1, 0) * world.x + worldToClip.Get(1, 1) * world.y + worldToClip.Get(1, 2) * world.z +
                                    worldToClip.Get(1, 3),
                                0.0f,
                                worldToClip.Get(3, 0) * world.x + worldToClip.Get(3, 1) * world.y + worldToClip.Get(3, 2) * world.z +
                                    worldToClip.Get(3, 3));
            x[i] = float(viewport.x) + (clip.x / clip.w + 1.0f) * 0.5f * float(viewport.width);
            y[i] = float(viewport.y) + (clip.y / clip.w + 1.0f) * 0.5f * float(viewport.height);
        }
        test::RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
    }

    testing::AssertionResult Matches(const GLTestImage& actual, const GLTestImage& expected, int tolerance = 0)
    {
        return GLSceneTest::Matches(actual, expected, tolerance);
    }

    static int CountColor(const GLTestImage& image, GLTestColor color)
    {
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                const GLTestColor c = image.At(x, y);
                count += c.r == color.r && c.g == color.g && c.b == color.b ? 1 : 0;
            }
        return count;
    }

    Shader* m_Shader = nullptr;
    Mesh* m_Mesh = nullptr;
    // The material of the quad made last.
    Material* m_QuadMaterial = nullptr;
};

const GLTestColor kQuadColor{200, 40, 90, 255};
const Quaternionf kTilt = Normalize(Quaternionf(0.0f, 0.0f, 0.2f, 1.0f));

TEST_F(CameraRenderingGLTest, ACameraAloneClearsEveryPixelToItsBackground)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeCamera("Camera", Vector3f(0.0f, 0.0f, -3.0f));
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(kWidth, kHeight, kBackground)));
}

// In linear space the camera clears with its background made linear per colour channel. The
// offscreen context's back buffer has no sRGB encoding, so the linear values are what is
// stored: each channel round(GammaToLinearSpace(c) * 255) within rounding.
TEST_F(CameraRenderingGLTest, ALinearSpaceClearWritesTheLinearisedBackground)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    MakeCamera("Camera", Vector3f(0.0f, 0.0f, -3.0f));
    auto linear = [](uint8_t c) { return uint8_t(std::lround(GammaToLinearSpace(c / 255.0f) * 255.0f)); };
    const GLTestColor expected{linear(kBackground.r), linear(kBackground.g), linear(kBackground.b), 255};
    EXPECT_EQ(expected.g, 19) << "an independent check of the curve: 77 / 255 is 0.0742 linear";
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(kWidth, kHeight, expected), 1));
}

TEST_F(CameraRenderingGLTest, AQuadCoversThePixelsItsProjectionCovers)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeCamera("Camera", Vector3f(0.1f, -0.05f, -1.5f));
    MeshRenderer& quad = MakeQuad("Quad", kQuadColor, Vector3f(0.05f, 0.02f, 0.5f), kTilt);
    const GLTestImage actual = RenderAndReadBack();
    GLTestImage expected(kWidth, kHeight, kBackground);
    DrawExpectedQuad(expected, camera, *quad.GetGameObject().QueryTransform(), kQuadColor, RectInt(0, 0, kWidth, kHeight));
    EXPECT_GT(CountColor(expected, kQuadColor), 600) << "the quad covers a good part of the target";
    EXPECT_TRUE(Matches(actual, expected));
}

// The scene stored in an asset file (the camera's and the quad's game objects with their
// components, the mesh and the material) beside a second file with the shader, loaded whole
// through the object store and drawn by the camera manager.
TEST_F(CameraRenderingGLTest, ASceneLoadedFromAFileDrawsThePixelsItsCameraPredicts)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    CreateObjectStore();
    test::TempFolder folder;

    // The shader file: one pass, depth test "always", no depth writes, no culling; on OpenGL
    // the vertex entry's text holds both stages and the fragment entry is empty.
    ShaderAssetDesc asset;
    asset.name = "Test/Unlit";
    asset.parsedForm.m_Name = "Test/Unlit";
    // The material keeps the values of the properties its shader declares.
    asset.parsedForm.m_PropInfo.m_Props.emplace_back().Init("_Color", "Color", kSerializedPropertyColor, dynamic_array<String>(kMemTempAlloc));
    SerializedSubShader& subShader = asset.parsedForm.m_SubShaders.emplace_back();
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.m_Name = "UNLIT";
    pass.m_State.zTest.val = float(kGfxCompareAlways);
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = float(kGfxCullOff);
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back().m_BlobIndex = 0;
    pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back().m_BlobIndex = 1;
    std::vector<std::vector<uint8_t>> entries;
    for (const std::string& text : {UnlitProgram(Level()), std::string()})
    {
        ShaderBlobEntryDesc entry;
        entry.gpuProgramType = uint32_t(GLCaps().programKinds[0]);
        if (!text.empty())
            entry.code.assign(text.c_str(), text.c_str() + text.size() + 1);
        entry.sourceMap = 1;
        // The loose parameters: the vertex entry's program reads "_Color".
        ShaderBlobConstantBufferDesc& globals = entry.constantBuffers.emplace_back();
        if (!text.empty())
            globals.parameters.push_back(ShaderBlobParameterDesc{"_Color", 0, 1, 4, 0, 0, 0});
        entries.push_back(EncodeShaderBlobEntry(entry));
    }
    const std::vector<uint8_t> blob = BuildShaderBlob(entries);
    asset.blobs = PackShaderBlobs({ShaderBlobPlatform{15, blob}, ShaderBlobPlatform{9, blob}});
    asset.baked = true;
    const std::string shaderPath = folder.Join("shaders.assets");
    {
        AssetFileWriter writer;
        ShaderAssetWriter shaders(writer);
        ASSERT_EQ(shaders.Add(asset, 1), 1);
        ASSERT_TRUE(writer.WriteFile(shaderPath.c_str()));
    }

    // The scene file, made from objects built here (the material names the in-memory shader,
    // which stands for the file's).
    Camera& camera = MakeCamera("Camera", Vector3f(-0.1f, 0.05f, -1.6f));
    MeshRenderer& quad = MakeQuad("Quad", kQuadColor, Vector3f(0.05f, -0.02f, 0.4f), kTilt);
    GLTestImage expected(kWidth, kHeight, kBackground);
    DrawExpectedQuad(expected, camera, *quad.GetGameObject().QueryTransform(), kQuadColor, RectInt(0, 0, kWidth, kHeight));
    ASSERT_GT(CountColor(expected, kQuadColor), 600);
    const std::string scenePath = folder.Join("level.assets");
    int64_t writtenCount = 0;
    {
        AssetFileWriter writer;
        writer.MapExternalReference(m_Shader->GetInstanceID(), shaderPath.c_str(), 1);
        for (GameObject* gameObject : GetMadeGameObjects())
        {
            EXPECT_NE(writer.AddObject(*gameObject), 0);
            for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
                EXPECT_NE(writer.AddObject(*gameObject->GetComponentPtrAtIndex(i)), 0);
        }
        EXPECT_NE(writer.AddObject(*m_Mesh), 0);
        EXPECT_NE(writer.AddObject(*m_QuadMaterial), 0);
        writtenCount = 9;
        ASSERT_TRUE(writer.WriteFile(scenePath.c_str()));
    }
    DestroyMadeGameObjects();
    ASSERT_EQ(GetRenderableScene().GetNodeCount(), 0);

    // Loaded as a scene's objects (not persistent, so the game objects are active), then
    // integrated and awoken as a scene load does.
    std::vector<int64_t> pathIDs;
    for (int64_t pathID = 1; pathID <= writtenCount; ++pathID)
        pathIDs.push_back(pathID);
    std::vector<InstanceID> loaded(pathIDs.size(), 0);
    EXPECT_FALSE(GetObjectStore().LoadFileObjects(String(scenePath.c_str()), pathIDs.data(), loaded.data(), writtenCount, true, nullptr));
    {
        AwakeOrderQueue queue(kMemTempAlloc);
        GetObjectStore().DropAllPending(queue);
        queue.RegisterInstanceIDs();
        queue.AwakeAll(kAwakeModeLoadedFromFile, true);
    }
    EXPECT_EQ(GetRenderableScene().GetNodeCount(), 1) << "the loaded renderer is in the scene";
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected));

    // The loaded objects go before the store.
    for (InstanceID instanceID : loaded)
    {
        Object* object = GetInstanceIDMap()->Find(instanceID);
        if (object != nullptr && object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            DestroyObjectImmediate(static_cast<GameObject*>(object));
    }
    GetRenderableScene().ApplyPendingChanges();
    loaded.push_back(GetObjectStore().InstanceIDForFileObject(String(shaderPath.c_str()), 1));
    for (InstanceID instanceID : loaded)
        if (Object* object = GetInstanceIDMap()->Find(instanceID))
            Object::Delete(object);
    DestroyObjectStore();
}

// A quad the camera does not draw: only the background is left.
struct HiddenQuadCase
{
    const char* what;
    std::function<void(Camera&, MeshRenderer&)> hide;
};

TEST_F(CameraRenderingGLTest, AQuadTheCameraDoesNotSeeLeavesTheBackgroundOnly)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const HiddenQuadCase cases[] = {
        {"renderer disabled", [](Camera&, MeshRenderer& quad) { quad.SetEnabled(false); }},
        {"mesh behind the camera",
         [](Camera&, MeshRenderer& quad) { quad.GetGameObject().QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -6.0f)); }},
        {"culling mask without its layer", [](Camera& camera, MeshRenderer&) { camera.SetCullingMask(~(1u << 3)); }},
    };
    for (const HiddenQuadCase& c : cases)
    {
        Camera& camera = MakeCamera("Camera", Vector3f(0.0f, 0.0f, -3.0f));
        MeshRenderer& quad = MakeQuad("Quad", kQuadColor, Vector3f(0.0f, 0.0f, 0.5f), kTilt, 3);
        c.hide(camera, quad);
        EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(kWidth, kHeight, kBackground))) << c.what;
        DestroyMadeGameObjects();
    }
}

TEST_F(CameraRenderingGLTest, AViewportOfTheLowerLeftQuarterClearsOnlyThatBlock)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeCamera("Camera", Vector3f(0.0f, 0.0f, -3.0f));
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    const GLTestImage actual = RenderAndReadBack();
    GLTestImage expected(kWidth, kHeight, GLTestColor{0, 0, 0, 255});
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x)
            expected.Set(x, y, kBackground);
    EXPECT_TRUE(Matches(actual, expected));
}

TEST_F(CameraRenderingGLTest, TwoCamerasByDepthDrawBothOfTheirLayers)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    // The second camera (depth 1) clears depth only, so the first one's picture stays.
    Camera& first = MakeCamera("First", Vector3f(0.0f, 0.0f, -3.0f), 0.0f);
    Camera& second = MakeCamera("Second", Vector3f(0.0f, 0.0f, -3.0f), 1.0f);
    second.SetClearFlags(kCameraClearDepth);
    first.SetCullingMask(1u << 1);
    second.SetCullingMask(1u << 2);
    const GLTestColor leftColor{30, 220, 60, 255};
    const GLTestColor rightColor{240, 200, 10, 255};
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    MeshRenderer& left = MakeQuad("Left", leftColor, Vector3f(-1.05f, 0.03f, 0.5f), none, 1);
    MeshRenderer& right = MakeQuad("Right", rightColor, Vector3f(0.95f, -0.07f, 0.5f), none, 2);
    const GLTestImage actual = RenderAndReadBack();
    GLTestImage expected(kWidth, kHeight, kBackground);
    DrawExpectedQuad(expected, first, *left.GetGameObject().QueryTransform(), leftColor, RectInt(0, 0, kWidth, kHeight));
    DrawExpectedQuad(expected, second, *right.GetGameObject().QueryTransform(), rightColor, RectInt(0, 0, kWidth, kHeight));
    EXPECT_GT(CountColor(expected, leftColor), 150);
    EXPECT_GT(CountColor(expected, rightColor), 150);
    EXPECT_TRUE(Matches(actual, expected));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
