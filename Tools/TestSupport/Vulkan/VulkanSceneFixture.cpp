/*
 * Builds a small scene around the test device, draws it through the camera manager and hands back
 * pixels for comparison with reference pictures. Set-up swaps in the fixture's own screen and
 * targets and creates the engine services that are absent, noting which of them it made. Made game
 * objects and kept assets collect in lists during the test. Tear-down empties those lists, then
 * removes only the services set-up created and puts the saved screen and surfaces back before the
 * base fixture ends.
 */
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

#include <algorithm>
#include <fstream>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::test
{
void VulkanSceneTest::SetUp()
{
    VulkanPictureTest::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so it has to be
    // checked here. GoogleTest still calls TearDown after such a failure, which is why the members
    // TearDown reads start out null or false.
    if (HasFatalFailure())
        return;
    ASSERT_NE(GetCameraManagerPtr(), nullptr);
    ASSERT_NE(GetRenderableScenePtr(), nullptr);
    m_SavedScreen = ScreenManagerInstance();
    // The size is copied here because a derived test's constructor may have changed it after
    // m_Screen took its defaults.
    m_Screen.width = m_PictureWidth;
    m_Screen.height = m_PictureHeight;
    SetScreenManagerInstance(&m_Screen);
    // The fixture's targets are the display the cameras draw to.
    m_SavedBackBufferColor = m_Gfx->GetBackBufferColorSurface();
    m_SavedBackBufferDepth = m_Gfx->GetBackBufferDepthSurface();
    m_Gfx->SetBackBufferSurfaces(m_Color, m_Depth);
    // Marks the two saved surfaces as real values. Without it, a tear-down after an early return
    // would install null surfaces.
    m_SwappedBackBuffer = true;
    m_OwnsContext = GetGlobalShaderPassContext() == nullptr;
    if (m_OwnsContext)
        CreateGlobalShaderPassContext();
    m_OwnsObjectStore = GetObjectStorePtr() == nullptr;
    if (m_OwnsObjectStore)
        CreateObjectStore();
    CreatePredefinedVertexLayouts();
    // Asked before the initialisation, which would otherwise make the answer always look as if the
    // textures had already been there.
    m_MadeBuiltins = !AreBuiltinTexturesInitialized();
    InitializeBuiltinTextures();
    EnableSPIRVFamily(MORIX_SPIRV_CACHE_FOLDER);
}

void VulkanSceneTest::TearDown()
{
    if (m_Gfx != nullptr)
        m_Gfx->FinishRendering();
    DestroyMadeGameObjects();
    // Reverse order lets users go before what they use: a material made from a kept shader was
    // kept later, so it is destroyed first.
    for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
        DestroyObjectImmediate(*it);
    m_Assets.clear();
    if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
        manager->ClearDeclarations();
    if (m_MadeBuiltins)
        CleanupBuiltinTextures();
    m_MadeBuiltins = false;
    ResetPredefinedVertexLayouts();
    if (m_OwnsObjectStore)
        DestroyObjectStore();
    m_OwnsObjectStore = false;
    if (m_OwnsContext)
        DestroyGlobalShaderPassContext();
    m_OwnsContext = false;
    ProcessDeferredReleases();
    ProcessDeferredReleases();
    if (m_SwappedBackBuffer)
        m_Gfx->SetBackBufferSurfaces(m_SavedBackBufferColor, m_SavedBackBufferDepth);
    m_SwappedBackBuffer = false;
    // A null saved screen can mean that none was installed or that set-up never got this far. Only
    // in the first case is m_Screen the current one, and null must then go back, since m_Screen
    // dies with the fixture.
    if (m_SavedScreen != nullptr || ScreenManagerInstance() == &m_Screen)
        SetScreenManagerInstance(m_SavedScreen);
    VulkanPictureTest::TearDown();
}

Shader* VulkanSceneTest::LoadStoredShader(ShaderAssetDesc& asset)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree;
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // This read is not guided by the tree, so the bytes must follow the shader's current field
    // order. The awake call comes last, when fields and name are in place.
    ReadObjectBytes(bytes, *shader);
    shader->SetName(asset.name.c_str());
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    return &KeepAsset(shader);
}

Camera& VulkanSceneTest::MakeCamera(const Vector3f& position, const Quaternionf& rotation, const ColorRGBA& background)
{
    GameObject& gameObject = Keep(CreateGameObject("Camera", "Transform", "Camera", nullptr));
    gameObject.QueryTransform()->SetPositionAndRotation(position, rotation);
    Camera& camera = *gameObject.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(background);
    camera.SetRenderingPath(kCameraRenderingPathForward);
    return camera;
}

GameObject& VulkanSceneTest::Keep(GameObject* gameObject)
{
    m_Made.push_back(gameObject);
    // The ID is taken while the object is certainly alive and shares its index with m_Made. The
    // two lists must grow and be cleared together.
    m_MadeIDs.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

void VulkanSceneTest::ForgetAsset(Object* object) { m_Assets.erase(std::remove(m_Assets.begin(), m_Assets.end(), object), m_Assets.end()); }

// If a parent at index 0 takes its child at index 1 along, the lookup of the child's ID no longer
// yields the stored pointer, which is compared but not dereferenced. A test may call this midway:
// the cleared lists leave tear-down nothing to repeat.
void VulkanSceneTest::DestroyMadeGameObjects()
{
    // A parent may have taken some along: only those still alive are destroyed, found by ID.
    for (size_t i = 0; i < m_Made.size(); ++i)
        if (FindInInstanceIDMap(m_MadeIDs[i], false) == m_Made[i])
            DestroyObjectImmediate(m_Made[i]);
    m_Made.clear();
    m_MadeIDs.clear();
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->ApplyPendingChanges();
}

GLTestImage VulkanSceneTest::RenderAndReadBack()
{
    RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
    // The last camera may have left another target bound.
    RenderTargetsDesc targets;
    targets.colors[0] = m_Color;
    targets.colorCount = 1;
    targets.depth = m_Depth;
    m_Gfx->SetRenderTargets(targets);
    return ReadBack();
}

GLTestImage VulkanSceneTest::ReadSurface(RenderSurfaceHandle surface)
{
    // The 1, 2, 3, 4 fill makes pixels that a failed capture never wrote recognisable, as the
    // expectation below does not stop the function.
    GLTestImage image(surface->width, surface->height, GLTestColor{1, 2, 3, 4});
    RenderTargetsDesc targets;
    targets.colors[0] = surface;
    targets.colorCount = 1;
    m_Gfx->SetRenderTargets(targets);
    EXPECT_TRUE(m_Gfx->CaptureScreenshot(RectInt(0, 0, surface->width, surface->height), image.Bytes().data()));
    targets.colors[0] = m_Color;
    targets.depth = m_Depth;
    m_Gfx->SetRenderTargets(targets);
    return image;
}

Mesh& VulkanSceneTest::MakeMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                                const std::vector<uint16_t>& indices)
{
    Mesh& mesh =
        KeepAsset(static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
    const int32_t count = static_cast<int32_t>(positions.size());
    mesh.ResizeVertices(count, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh.SetVertices(positions.data(), count);
    // The vertex count comes from positions, so normals must hold at least as many entries.
    mesh.SetNormals(normals.data(), count);
    mesh.SetSubMeshCount(1, false);
    EXPECT_TRUE(mesh.SetIndices(indices.data(), static_cast<int32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0));
    return mesh;
}

Material& VulkanSceneTest::MakeMaterial(Shader& shader, const ColorRGBA& color)
{
    Material& material = KeepAsset(Material::CreateWithShader(&shader, kHideFlagNone));
    material.GetSavedProperties().m_Colors[ShaderPropertyNameToID("_Color")] = color;
    material.SetColor(FastPropertyName("_Color"), color);
    return material;
}

int32_t VulkanSceneTest::DrawCallsOfFrame(GLTestImage& picture)
{
    // The result is a difference, so earlier draws don't count: 12 before and 15 after give 3. It
    // relies on the device's count running on through the frame.
    const int32_t before = m_Gfx->GetFrameStats().drawCalls;
    picture = RenderAndReadBack();
    return m_Gfx->GetFrameStats().drawCalls - before;
}

testing::AssertionResult VulkanSceneTest::Matches(const GLTestImage& actual, const GLTestImage& expected, int tolerance)
{
    // GoogleTest gives null here when no test is running, so this is for calls from within a test.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return ImagesMatch(actual, expected, tolerance, std::string(info->test_suite_name()) + "-" + info->name() + "-vulkan");
}

testing::AssertionResult VulkanSceneTest::RunSceneReference(const std::string& scriptPath, const std::string& description,
                                                            GLTestImage& image)
{
    TempFolder folder;
    // The inner block closes the file, flushing the description to disk before the script opens
    // it.
    const std::string input = folder.Join("scene.txt");
    {
        std::ofstream file(input, std::ios::binary);
        file << description;
    }
    // Error output is merged in so that a Python traceback shows up in the failure message. A
    // script must therefore print nothing but the image when it succeeds.
    const std::string output = CommandOutput("/usr/bin/python3 " + scriptPath + " < " + input + " 2>&1");
    std::string hex;
    for (char c : output)
        if (c != '\n' && c != '\r')
            hex += c;
    std::vector<uint8_t> bytes = BytesFromHex(hex);
    // Four bytes a pixel: a 64 x 64 picture needs 16384 bytes, which is 32768 hexadecimal digits
    // once line breaks are dropped. On a mismatch the caller's image stays untouched.
    if (bytes.size() != size_t(Width()) * size_t(Height()) * 4)
        return testing::AssertionFailure() << scriptPath << " printed no image of " << Width() << " x " << Height() << ": " << output;
    image = GLTestImage(Width(), Height());
    image.Bytes() = std::move(bytes);
    return testing::AssertionSuccess();
}
} // namespace morix::test
