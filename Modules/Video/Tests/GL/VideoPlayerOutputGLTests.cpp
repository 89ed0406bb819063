// A VideoPlayer's render-texture pass on the OpenGL device (llvmpipe) over ffmpeg's fixture: a
// target of the video's own size takes the frames without a pass, and a square target gets the
// frame fitted to its width, centred between transparent black bands, and a camera in the far
// plane mode gets it in its own frame, both against ffmpeg's frame scaled by Pillow's bilinear
// resize (or, for the camera's 5-fold reduction, its bilinear samples); a cube target gets the
// cells of a cross layout, against the cells cut from ffmpeg's frame; a renderer whose texture
// property the player overrides draws the frames, against the same bilinear samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/VideoPlacement.h"
#include "Modules/Video/VideoPlayer.h"
#include "Tools/BuiltinShaders/VideoDecodeShaders.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// clip.webm and ffmpeg's first frame of it, scaled to 256 x 192 by Pillow's bilinear resize and to
// 64 x 48 by NumPy sampling it bilinearly at the pixel centres, as a texture without mipmaps is
// sampled (Pillow's resize filters over the whole 5 x 5 footprint); RGB, top row first.
struct PassFixture
{
    test::TempFolder folder;
    std::vector<uint8_t> scaled;
    std::vector<uint8_t> small;
    bool made = false;
    PassFixture()
    {
        test::CommandOutput("sh '" MORIX_VIDEO_FIXTURES "/make_webm_fixtures.sh' '" + folder.Path() + "' 2>&1");
        test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + folder.Join("clip.webm") +
                            "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -y '" + folder.Join("frame0.rgb") + "' 2>&1");
        test::CommandOutput(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; "
            "i = Image.frombytes('RGB', (320, 240), open(sys.argv[1], 'rb').read()); "
            "open(sys.argv[2], 'wb').write(i.resize((256, 192), Image.BILINEAR).tobytes()); "
            "import numpy as n; a = n.frombuffer(i.tobytes(), n.uint8).reshape(240, 320, 3).astype(float); "
            "u = n.clip((n.arange(64) + 0.5) * 5 - 0.5, 0, 319); v = n.clip((n.arange(48) + 0.5) * 5 - 0.5, 0, 239); "
            "x0 = n.floor(u).astype(int); y0 = n.floor(v).astype(int); x1 = n.minimum(x0 + 1, 319); y1 = n.minimum(y0 + 1, 239); "
            "fx = (u - x0)[None, :, None]; fy = (v - y0)[:, None, None]; "
            "b = (a[y0][:, x0] * (1 - fx) + a[y0][:, x1] * fx) * (1 - fy) + (a[y1][:, x0] * (1 - fx) + a[y1][:, x1] * fx) * fy; "
            "open(sys.argv[3], 'wb').write(n.round(b).astype(n.uint8).tobytes())\" '" +
            folder.Join("frame0.rgb") + "' '" + folder.Join("scaled.rgb") + "' '" + folder.Join("small.rgb") + "' 2>&1");
        std::ifstream stream(folder.Join("scaled.rgb"), std::ios::binary);
        scaled.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        std::ifstream smallStream(folder.Join("small.rgb"), std::ios::binary);
        small.assign(std::istreambuf_iterator<char>(smallStream), std::istreambuf_iterator<char>());
        made = scaled.size() == size_t(256) * 192 * 3 && small.size() == size_t(64) * 48 * 3;
    }
};

PassFixture& SharedPassFixture()
{
    static PassFixture fixture;
    return fixture;
}

class VideoPlayerOutputGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(SharedPassFixture().made) << "ffmpeg or Pillow made no reference";
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        RenderTextureSurfaceMap::Create();
        UseTemporaryTargets();
        m_OwnsBuiltinTextures = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        VideoDecodeCleanup();
        ShaderAssetDesc asset = MakeVideoDecodeShaderAsset();
        m_Shader = test::LoadStoredShader(asset);
        m_Mapper->AddShader(m_Shader);
        VideoDecodeInitComposite();
        m_MadePool = TempRenderTexturePool::Instance() == nullptr;
        if (m_MadePool)
            TempRenderTexturePool::CreateInstance();
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectImmediate(m_GameObject);
        for (int i = 0; i < 500 && VideoPlaybackService::GetScheduler() != nullptr; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_MadePool)
            TempRenderTexturePool::Destroy();
        VideoDecodeCleanup();
        RenderTexture::SetActive(nullptr);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (m_OwnsBuiltinTextures)
            CleanupBuiltinTextures();
        GLSceneTest::TearDown();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
    }

    RenderTexture& Target(int width, int height)
    {
        auto* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->Create();
        return *texture;
    }
    VideoPlayer* Player(RenderTexture& target)
    {
        m_GameObject = CreateGameObject("video", "Transform", "VideoPlayer", nullptr);
        auto* player = m_GameObject->QueryComponent<VideoPlayer>();
        player->m_PlayOnAwake = false;
        player->m_DataSource = kVideoSourceUrl;
        player->m_Url = SharedPassFixture().folder.Join("clip.webm").c_str();
        player->m_RenderMode = kVideoRenderRenderTexture;
        player->m_TargetTexture = &target;
        player->m_AspectRatio = kVideoAspectFitHorizontally;
        return player;
    }
    static void Frame()
    {
        if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
            queue->ProcessCallbacks();
        GetVideoManager()->Update();
    }
    bool Presenting(VideoPlayer* player)
    {
        player->Play();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!player->HasPresentedFirstFrame() && player->GetPlayback() != nullptr)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return player->HasPresentedFirstFrame();
    }

    test::ScopedTestTimeManager m_Time;
    GameObject* m_GameObject = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Shader* m_Shader = nullptr;
    std::vector<Object*> m_Objects;
    bool m_OwnsSurfaceMap = false;
    bool m_OwnsBuiltinTextures = false;
    bool m_MadePool = false;
};

TEST_F(VideoPlayerOutputGLTest, ASquareTargetGetsTheFrameFittedToItsWidthBetweenTransparentBands)
{
    RenderTexture& target = Target(256, 256);
    VideoPlayer* player = Player(target);
    ASSERT_TRUE(Presenting(player));
    ASSERT_NE(player->GetTexture(), &target) << "another size: a pooled output texture";
    // Something in the target that the pass's clear must take away.
    RenderTexture::SetActive(&target);
    CurrentGfxDevice()->Clear(kGfxClearAll, ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    RenderTexture::SetActive(nullptr);
    GetVideoManager()->RenderToTextures();
    const test::GLTestImage image = ReadSurface(target.GetColorSurfaceHandle());
    ASSERT_EQ(image.GetWidth(), 256);
    // 320 x 240 fitted to 256 wide is 192 high: rows 32 to 223 from the bottom, bands around.
    int bandPixels = 0, bandWrong = 0;
    double difference = 0.0;
    const std::vector<uint8_t>& scaled = SharedPassFixture().scaled;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const test::GLTestColor c = image.At(x, y);
            if (y < 32 || y >= 224)
            {
                ++bandPixels;
                bandWrong += c.r != 0 || c.g != 0 || c.b != 0 || c.a != 0;
                continue;
            }
            // The reference's rows run from the top.
            const uint8_t* r = &scaled[3 * (size_t(223 - y) * 256 + size_t(x))];
            difference += std::abs(c.r - r[0]) + std::abs(c.g - r[1]) + std::abs(c.b - r[2]);
            EXPECT_EQ(c.a, 255) << x << ", " << y;
        }
    EXPECT_EQ(bandWrong, 0) << "of " << bandPixels << " band pixels not transparent black";
    const double mean = difference / (256.0 * 192.0 * 3.0);
    EXPECT_LE(mean, 2.0) << "mean difference per channel against Pillow's bilinear resize";
}

TEST_F(VideoPlayerOutputGLTest, ATargetOfTheVideosSizeTakesTheFramesWithoutAPass)
{
    RenderTexture& target = Target(320, 240);
    VideoPlayer* player = Player(target);
    ASSERT_TRUE(Presenting(player));
    EXPECT_EQ(player->GetTexture(), &target);
    const test::GLTestImage presented = ReadSurface(target.GetColorSurfaceHandle());
    const GfxDeviceStats before = CurrentGfxDevice()->GetFrameStats();
    GetVideoManager()->RenderToTextures();
    const GfxDeviceStats& after = CurrentGfxDevice()->GetFrameStats();
    EXPECT_EQ(after.drawCalls, before.drawCalls) << "no draw";
    EXPECT_EQ(after.setPassCalls, before.setPassCalls) << "no pass set up";
    EXPECT_TRUE(Matches(ReadSurface(target.GetColorSurfaceHandle()), presented, 0));
}

// The far plane through the camera's own frame: the hook at the stage before the opaque pass
// draws the frame fitted to the 64-pixel width (48 rows, centred) over the camera's clear.
TEST_F(VideoPlayerOutputGLTest, TheFarPlaneModeDrawsIntoTheCamerasFrame)
{
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    RenderTexture& unused = Target(8, 8);
    VideoPlayer* player = Player(unused);
    player->m_TargetTexture = nullptr;
    player->m_RenderMode = kVideoRenderCameraFarPlane;
    player->m_TargetCamera = &camera;
    ASSERT_TRUE(Presenting(player));
    EXPECT_EQ(player->GetHookedCameraStage(), 0);
    const test::GLTestImage image = RenderAndReadBack();
    ASSERT_EQ(image.GetWidth(), 64);
    const std::vector<uint8_t>& small = SharedPassFixture().small;
    int backgroundWrong = 0;
    double difference = 0.0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const test::GLTestColor c = image.At(x, y);
            if (y < 8 || y >= 56)
            {
                backgroundWrong += c.r != 0 || c.g != 255 || c.b != 0;
                continue;
            }
            const uint8_t* r = &small[3 * (size_t(55 - y) * 64 + size_t(x))];
            difference += std::abs(c.r - r[0]) + std::abs(c.g - r[1]) + std::abs(c.b - r[2]);
        }
    EXPECT_EQ(backgroundWrong, 0) << "the camera's clear above and below the frame";
    EXPECT_LE(difference / (64.0 * 48.0 * 3.0), 4.0) << "mean difference per channel against the bilinear samples";
}

// A 128 x 96 video (ratio 4 / 3: the horizontal cross of 4 x 3 cells of 32 pixels) into a cube
// of 32-pixel faces: each face is its cell of ffmpeg's frame, cut out here, drawn upside down.
TEST_F(VideoPlayerOutputGLTest, ACubeTargetGetsTheCellsOfTheHorizontalCross)
{
    test::TempFolder folder;
    test::CommandOutput("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=128x96:rate=30 -frames:v 10 -c:v libvpx -b:v 2M '" +
                        folder.Join("cross.webm") + "' 2>&1");
    test::CommandOutput("ffmpeg -nostdin -v error -y -c:v vp8 -i '" + folder.Join("cross.webm") +
                        "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + folder.Join("cross.rgb") + "' 2>&1");
    std::ifstream stream(folder.Join("cross.rgb"), std::ios::binary);
    const std::vector<uint8_t> frame{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    ASSERT_EQ(frame.size(), size_t(128) * 96 * 3);

    auto* cube = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                           kMemBaseObject, CreationMode::kRegister));
    m_Objects.push_back(cube);
    cube->SetDimension(kTexDimCube);
    cube->SetWidth(32);
    cube->SetHeight(32);
    cube->SetDepthFormat(kDepthFormatNone);
    cube->SetColorFormat(kRTFormatARGB32);
    ASSERT_TRUE(cube->Create());
    VideoPlayer* player = Player(*cube);
    player->m_Url = folder.Join("cross.webm").c_str();
    ASSERT_TRUE(Presenting(player));
    GetVideoManager()->RenderToTextures();

    GLApi& api = m_Device->GetGLApi();
    // Cells (column, row from the bottom) of faces 0 to 5 in the horizontal cross.
    const int cells[6][2] = {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {3, 1}};
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        RenderTexture::SetActive(cube, 0, face, 0);
        // The device binds a target only when something draws: bound now, to read it.
        m_Device->GetFramebufferManager()->ApplyPendingTargets();
        const GLObjectHandle drawn = api.GetBoundFramebuffer(kGLDrawFramebuffer);
        const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
        api.BindFramebuffer(kGLReadFramebuffer, drawn);
        test::GLTestImage image(32, 32);
        api.gl.glReadPixels(0, 0, 32, 32, 0x1908, 0x1401, image.Bytes().data());
        api.BindFramebuffer(kGLReadFramebuffer, before);
        // Face row y (from the bottom) shows the cell's row y counted from its top.
        const int top = 96 - 32 * (cells[face][1] + 1);
        double difference = 0.0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const test::GLTestColor c = image.At(x, y);
                const uint8_t* r = &frame[3 * (size_t(top + y) * 128 + size_t(32 * cells[face][0] + x))];
                difference += std::abs(c.r - r[0]) + std::abs(c.g - r[1]) + std::abs(c.b - r[2]);
            }
        EXPECT_LE(difference / (32.0 * 32.0 * 3.0), 3.0) << "mean difference per channel against the cell";
    }
    RenderTexture::SetActive(nullptr);
}

// An opaque red cube in front of the camera: the far plane's frame is hidden behind it, the near
// plane's (hooked after the opaque pass) is drawn over it.
TEST_F(VideoPlayerOutputGLTest, TheFarPlaneLiesBehindTheSceneAndTheNearPlaneInFrontOfIt)
{
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    test::ScenePassDesc unlit;
    unlit.program = test::KitUnlitColorProgram(Level());
    Material& red = MakeMaterial(MakeShader("Test/VideoUnlit", {unlit}), ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    MakeRenderer("cube", MakeCubeMesh(), red, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(2.0f, 2.0f, 2.0f));
    RenderTexture& unused = Target(8, 8);
    VideoPlayer* player = Player(unused);
    player->m_TargetTexture = nullptr;
    player->m_TargetCamera = &camera;
    const std::vector<uint8_t>& small = SharedPassFixture().small;
    struct Row
    {
        int32_t mode;
        int32_t stage;
        bool cubeSeen;
    } rows[] = {{kVideoRenderCameraFarPlane, 0, true}, {kVideoRenderCameraNearPlane, 1, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        player->Stop();
        player->m_RenderMode = row.mode;
        ASSERT_TRUE(Presenting(player));
        EXPECT_EQ(player->GetHookedCameraStage(), row.stage);
        const test::GLTestImage image = RenderAndReadBack();
        // The centre is inside the cube's picture (about 22 pixels across).
        for (const int point : {28, 32, 35})
        {
            const test::GLTestColor c = image.At(point, point);
            const bool red = c.r == 255 && c.g == 0 && c.b == 0;
            EXPECT_EQ(red, row.cubeSeen) << point << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b);
            if (!row.cubeSeen)
            {
                const uint8_t* r = &small[3 * (size_t(55 - point) * 64 + size_t(point))];
                EXPECT_NEAR(c.r, r[0], 16);
                EXPECT_NEAR(c.g, r[1], 16);
                EXPECT_NEAR(c.b, r[2], 16);
            }
        }
        // Outside the cube the frame shows in both.
        const test::GLTestColor corner = image.At(2, 10);
        EXPECT_FALSE(corner.r == 0 && corner.g == 255 && corner.b == 0) << "the frame, not the clear";
    }
}
// A quad of 2 x 1.5 world units before an orthographic camera of half height 1: 64 x 48 pixels,
// rows 8 to 55, centred. Its program reads "_MainTex" at the quad's own coordinates (from the
// world position), so each pixel samples the frame bilinearly at its centre, as the far-plane
// reference does.
std::string ScreenProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) + test::KitVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nin vec3 vs_WORLD0;\nin vec3 vs_NORMAL0;\n"
           "out vec4 SV_Target0;\nvoid main()\n{\n"
           "    SV_Target0 = texture(_MainTex, vec2((vs_WORLD0.x + 1.0) * 0.5, (vs_WORLD0.y + 0.75) / 1.5));\n}\n#endif\n";
}

// The material override on a mesh renderer of another game object: before the first frame the
// quad shows the material's own blue texture; from the first presented frame the renderer's
// property block puts the player's output texture in its place and the quad draws ffmpeg's
// frame; after a stop the material's texture is back.
TEST_F(VideoPlayerOutputGLTest, AnOverriddenMaterialPropertyDrawsTheFramesOnTheRenderer)
{
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    test::ScenePassDesc pass;
    pass.program = ScreenProgram(Level());
    pass.culling = kGfxCullOff;
    Material& material = MakeMaterial(MakeShader("Test/VideoScreen", {pass}), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    auto* blue = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Objects.push_back(blue);
    ASSERT_TRUE(blue->InitTexture(1, 1, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    const ColorRGBA32 texel(0, 0, 255, 255);
    blue->SetPixels32(0, &texel, 1);
    blue->Apply(false, false);
    material.SetTexture(FastPropertyName("_MainTex"), blue);
    Mesh& quad = MakePolygonMesh({{-1.0f, -0.75f, 0.0f}, {1.0f, -0.75f, 0.0f}, {1.0f, 0.75f, 0.0f}, {-1.0f, 0.75f, 0.0f}});
    MeshRenderer& screen = MakeRenderer("screen", quad, material, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());

    RenderTexture& unused = Target(8, 8);
    VideoPlayer* player = Player(unused);
    player->m_TargetTexture = nullptr;
    player->m_RenderMode = kVideoRenderMaterialOverride;
    player->m_TargetMaterialRenderer = &screen;

    // Counts the pixels of the quad's rows that are not the colour, and of the rows around it
    // that are not the camera's green.
    const auto wrongPixels = [](const test::GLTestImage& image, test::GLTestColor quadColor, int& quadWrong, int& aroundWrong) {
        quadWrong = aroundWrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const test::GLTestColor c = image.At(x, y);
                const test::GLTestColor expected = y < 8 || y >= 56 ? test::GLTestColor{0, 255, 0, 255} : quadColor;
                (y < 8 || y >= 56 ? aroundWrong : quadWrong) += c.r != expected.r || c.g != expected.g || c.b != expected.b;
            }
    };
    int quadWrong = 0, aroundWrong = 0;
    wrongPixels(RenderAndReadBack(), test::GLTestColor{0, 0, 255, 255}, quadWrong, aroundWrong);
    EXPECT_EQ(quadWrong, 0) << "the material's own texture before the first frame";
    EXPECT_EQ(aroundWrong, 0);

    ASSERT_TRUE(Presenting(player));
    Texture* output = player->GetTexture();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(player->GetOverriddenRenderer(), screen.GetInstanceID());
    const test::GLTestImage image = RenderAndReadBack();
    ASSERT_EQ(image.GetWidth(), 64);
    const std::vector<uint8_t>& small = SharedPassFixture().small;
    double difference = 0.0;
    for (int y = 8; y < 56; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const test::GLTestColor c = image.At(x, y);
            const uint8_t* r = &small[3 * (size_t(55 - y) * 64 + size_t(x))];
            difference += std::abs(c.r - r[0]) + std::abs(c.g - r[1]) + std::abs(c.b - r[2]);
        }
    EXPECT_LE(difference / (64.0 * 48.0 * 3.0), 4.0) << "mean difference per channel against the bilinear samples";
    wrongPixels(image, test::GLTestColor{0, 0, 255, 255}, quadWrong, aroundWrong);
    EXPECT_EQ(aroundWrong, 0) << "the quad alone shows the frame";
    EXPECT_GT(quadWrong, 64 * 48 / 2) << "the frame, not the material's blue";

    // The stop takes the override away: the block's property holds no texture, and the
    // material's own shows again.
    player->Stop();
    wrongPixels(RenderAndReadBack(), test::GLTestColor{0, 0, 255, 255}, quadWrong, aroundWrong);
    EXPECT_EQ(quadWrong, 0) << "the material's blue after the stop";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
