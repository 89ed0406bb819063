// Sprite renderers drawn with the engine's own sprite shader on the OpenGL device (llvmpipe):
// a 4 x 4 texel texture sampled nearest, tinted, flipped, simple, sliced and tiled, against the NumPy
// picture of Tests/Fixtures/SpriteImageReference.py (every texel edge falls on a pixel edge, so
// pixel centres sample one texel; the tint's product may round either way by one). The draw
// counts of the sprite batches come from the device's frame statistics; sorting groups decide
// which of overlapping sprites shows.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Tests/Fixtures/TexturedSpriteScene.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/Rendering/Tests/GL/ScriptableDrawLoop.h"
#include "Tools/BuiltinShaders/SpriteShader.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TexturedSprite;

class SpriteShaderGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Before any shader, texture or layout is made, so that all of them are the client's.
        if (m_ThroughRenderThread)
            StartRenderThreadClient();
        CreatePredefinedVertexLayouts();
        ShaderAssetDesc asset = MakeSpriteDefaultShaderAsset();
        m_Shader = test::LoadStoredShader(asset);
        ASSERT_NE(m_Shader, nullptr);
        m_Objects.push_back(m_Shader);
        m_Material = &Produce<Material>();
        m_Material->SetShader(m_Shader);
        m_Texture = &Produce<Texture2D>();
        ASSERT_TRUE(test::FillTexturedSpriteTexture(*m_Texture));
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        ResetPredefinedVertexLayouts();
        test::GLSceneTest::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
    }

    template<class T>
    T& Produce()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    Sprite& MakeSprite()
    {
        Sprite& sprite = Produce<Sprite>();
        test::SetUpTexturedSprite(sprite, *m_Texture);
        return sprite;
    }

    Sprite& MakeStripSprite(uint32_t quadCount, uint32_t indicesPerQuad)
    {
        Sprite& sprite = MakeSprite();
        test::MakeStripOfTexturedSprite(sprite, quadCount, indicesPerQuad);
        return sprite;
    }

    Camera& MakeSpriteCamera()
    {
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(2.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        return camera;
    }

    SpriteRenderer& Place(Sprite& sprite, const TexturedSprite& placed)
    {
        GameObject& object = Keep(CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr));
        object.QueryTransform()->SetPosition(placed.position);
        SpriteRenderer& renderer = *object.QueryComponent<SpriteRenderer>();
        test::PlaceTexturedSprite(renderer, *m_Material, sprite, placed);
        return renderer;
    }

    std::string Description(const std::vector<TexturedSprite>& sprites, bool withFlips) const
    {
        return test::TexturedSpriteDescription(Width(), Height(), sprites, withFlips);
    }

    // The sorting-group scene below, drawn through the frame's render loop.
    void ExpectSortingGroupsDrawAsUnits();

    // The draws of one frame of the scene's camera.
    int32_t DrawCallsOfFrame()
    {
        const int32_t before = m_Device->GetFrameStats().drawCalls;
        m_Last = RenderAndReadBack();
        return m_Device->GetFrameStats().drawCalls - before;
    }

    test::ScopedJobWorkers m_Workers{2};
    // Drawn through the recording client of the render thread (set by the constructor).
    bool m_ThroughRenderThread = false;
    std::vector<Object*> m_Objects;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Texture2D* m_Texture = nullptr;
    test::GLTestImage m_Last;
};

TEST_F(SpriteShaderGLTest, TexturedSpritesShowTheirTexelsTintedFlippedAndSliced)
{
    const std::vector<TexturedSprite> sprites = {
        {Vector3f(-1.75f, 0.5f, 0.0f), ColorRGBA32(255, 200, 100, 255)},
        {Vector3f(1.25f, 0.5f, 0.0f), ColorRGBA32(128, 255, 255, 255), true, false},
        {Vector3f(-1.75f, -1.75f, 0.0f), ColorRGBA32(255, 255, 255, 255), false, false, kSpriteDrawModeSliced, Vector2f(2.0f, 1.0f)},
        {Vector3f(0.5f, -0.25f, 0.0f), ColorRGBA32(200, 255, 160, 255), false, true, kSpriteDrawModeSliced, Vector2f(1.0f, 1.5f)},
        {Vector3f(-0.5f, -0.5f, 0.0f), ColorRGBA32(160, 200, 255, 255), false, false, kSpriteDrawModeSliced, Vector2f(0.75f, 0.75f)},
    };
    Sprite& sprite = MakeSprite();
    MakeSpriteCamera();
    for (const TexturedSprite& placed : sprites)
        Place(sprite, placed);
    test::GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(sprites, true), expected));
    const test::GLTestImage actual = RenderAndReadBack();
    EXPECT_TRUE(Matches(actual, expected, 1));
    // Negative control: the picture without the flips is another one.
    test::GLTestImage unflipped;
    ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(sprites, false), unflipped));
    EXPECT_NE(actual.Bytes(), unflipped.Bytes()) << "the flips must show";
}

// Tiled sprites, continuous with their last tiles cut short and adaptive with whole tiles
// stretched over the centre, flipped and tinted: the tiled meshes' texels where the model puts
// them. Negative control: the adaptive ones tiled continuously are another picture.
TEST_F(SpriteShaderGLTest, TiledSpritesRepeatTheirCentreTexelsContinuouslyAndAdaptively)
{
    const std::vector<TexturedSprite> sprites = test::TiledTexturedSprites();
    Sprite& sprite = MakeSprite();
    MakeSpriteCamera();
    for (const TexturedSprite& placed : sprites)
        Place(sprite, placed);
    test::GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(sprites, true), expected));
    const test::GLTestImage actual = RenderAndReadBack();
    EXPECT_TRUE(Matches(actual, expected, 1));
    test::GLTestImage continuous;
    ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(test::ContinuouslyTiled(sprites), true), continuous));
    EXPECT_GT(test::DifferingPixels(actual, continuous, 1), 0) << "adaptive tiling must show";
    test::GLTestImage unflipped;
    ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(sprites, false), unflipped));
    EXPECT_GT(test::DifferingPixels(actual, unflipped, 1), 0) << "the flips must show";
}

// Rows of the dynamic batches: the sprites stand one behind the other so that the transparent
// queue draws them in the listed order.
struct BatchRow
{
    const char* name;
    uint32_t firstQuads;
    uint32_t firstIndicesPerQuad;
    uint32_t secondQuads;
    uint32_t secondIndicesPerQuad;
    int32_t secondMaskInteraction;
    int32_t draws;
};

TEST_F(SpriteShaderGLTest, SmallSpritesShareDynamicBatchesWithinTheirLimits)
{
    const BatchRow rows[] = {
        {"two quads", 1, 6, 1, 6, 0, 1},
        {"two sprites of 300 vertices", 75, 6, 75, 6, 0, 1},
        {"301 vertices first start no batch", 76, 6, 75, 6, 0, 2},
        {"different mask interactions", 1, 6, 1, 6, 2, 2},
        {"31998 indices together", 75, 6 * 35 + 3, 75, 6 * 35 + 3, 0, 1},
        {"32004 indices stop the run", 75, 213 + 1, 75, 213 + 1, 0, 2},
    };
    MakeSpriteCamera();
    for (const BatchRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        Sprite& first = MakeStripSprite(row.firstQuads, row.firstIndicesPerQuad);
        Sprite& second = MakeStripSprite(row.secondQuads, row.secondIndicesPerQuad);
        SpriteRenderer& back = Place(first, {Vector3f(-1.5f, -0.5f, 2.0f), ColorRGBA32(255, 255, 255, 255)});
        TexturedSprite front{Vector3f(0.5f, -0.5f, 1.0f), ColorRGBA32(255, 255, 255, 255)};
        front.maskInteraction = row.secondMaskInteraction;
        SpriteRenderer& ahead = Place(second, front);
        EXPECT_EQ(DrawCallsOfFrame(), row.draws);
        back.GetGameObject().SetActive(false);
        ahead.GetGameObject().SetActive(false);
    }
}

TEST_F(SpriteShaderGLTest, IncompleteMeshesWarnEveryFrameAndEmptyOnesAreSilent)
{
    MakeSpriteCamera();
    Sprite& twoSubMeshes = MakeSprite();
    twoSubMeshes.GetRenderData().UploadMesh();
    {
        MeshSharedData* mesh = twoSubMeshes.GetRenderData().GetWritableMeshData();
        mesh->subMeshes.push_back(mesh->subMeshes[0]);
        ReleaseMeshSharedData(mesh);
    }
    twoSubMeshes.GetRenderData().SetUploadDirty();
    Sprite& empty = MakeSprite();
    empty.GetRenderData().SetVertices(nullptr, 0, empty);
    SpriteRenderer& split = Place(twoSubMeshes, {Vector3f(-1.5f, -0.5f, 0.0f), ColorRGBA32(255, 255, 255, 255)});
    SpriteRenderer& none = Place(empty, {Vector3f(0.5f, -0.5f, 0.0f), ColorRGBA32(255, 255, 255, 255)});
    (void)none;
    for (int frame = 0; frame < 2; ++frame)
    {
        test::LogCapture log;
        EXPECT_EQ(DrawCallsOfFrame(), 0);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u) << "frame " << frame;
        EXPECT_EQ(messages[0], "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
        EXPECT_EQ(log.Records()[0].instanceID, 0) << "without an object";
    }
    split.GetGameObject().SetActive(false);
    test::LogCapture log;
    EXPECT_EQ(DrawCallsOfFrame(), 0);
    EXPECT_TRUE(log.Messages().empty()) << "zero vertices draw nothing and say nothing";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Sprites of one material with instancing on, of one sprite mesh too large for the dynamic
// batches (304 vertices): one instanced draw shows each sprite's tint and flips from the
// instancing buffer, the same picture as the draws one by one without instancing.
TEST_F(SpriteShaderGLTest, InstancedSpritesShowTheirTintsAndFlipsInOneDraw)
{
    const GraphicsCapabilities& caps = Api().GetCapabilities();
    const InstancingCapabilities instancing =
        ComputeInstancingCapabilities((caps.shaderCaps & kShaderRequireInstancing) != 0, caps.maxConstantBufferSize, m_Device->GetRenderer());
    if (!instancing.supported)
        GTEST_SKIP() << "no instancing at " << Level().name;
    const InstancingCapabilities saved = GetInstancingCapabilities();
    SetInstancingCapabilities(instancing);
    const std::vector<TexturedSprite> sprites = {
        {Vector3f(-1.75f, 0.5f, 0.0f), ColorRGBA32(255, 200, 100, 255)},
        {Vector3f(1.25f, 0.5f, 0.0f), ColorRGBA32(128, 255, 255, 255), true, false},
        {Vector3f(0.5f, -0.25f, 0.0f), ColorRGBA32(200, 255, 160, 255), true, true},
    };
    Sprite& sprite = MakeStripSprite(76, 6);
    MakeSpriteCamera();
    // One behind the other, so that the transparent queue keeps them in the listed order.
    for (size_t i = 0; i < sprites.size(); ++i)
    {
        TexturedSprite placed = sprites[i];
        placed.position.z = 1.0f - 0.5f * float(i);
        Place(sprite, placed);
    }
    test::GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(sprites, true), expected));
    m_Material->SetEnableInstancing(true);
    EXPECT_EQ(DrawCallsOfFrame(), 1) << "one instanced draw";
    EXPECT_TRUE(Matches(m_Last, expected, 1));
    m_Material->SetEnableInstancing(false);
    EXPECT_EQ(DrawCallsOfFrame(), 3) << "without instancing each sprite draws alone";
    EXPECT_TRUE(Matches(m_Last, expected, 1));
    SetInstancingCapabilities(saved);
}

// Overlapping white sprites whose tints tell them apart, in sorting groups whose orders cross the
// renderers' own: the colour seen where two overlap is the one the groups put on top.
TEST_F(SpriteShaderGLTest, SortingGroupsDrawTheirRenderersAsOneUnitAtTheGroupsOrder) { ExpectSortingGroupsDrawAsUnits(); }

// The same scene through the scriptable pipeline's draws, sorted as transparent 2D draws are.
TEST_F(SpriteShaderGLTest, ScriptableDrawsOrderSortingGroupsAsTheBuiltInLoopDoes)
{
    test::ScriptableDrawLoop loop;
    loop.shape = [](DrawRenderersRecord& record) {
        record.settings.shaderPassNames[0] = ShaderTagToID("SRPDEFAULTUNLIT");
        record.settings.sortFlags = kDrawSortSortingLayer | kDrawSortRenderQueue | kDrawSortBackToFront;
    };
    UseRenderLoop(&loop);
    ExpectSortingGroupsDrawAsUnits();
    UseRenderLoop(nullptr);
}

void SpriteShaderGLTest::ExpectSortingGroupsDrawAsUnits()
{
    bool ownsManager = false;
    if (GetSortingGroupManagerPtr() == nullptr)
    {
        CreateSortingGroupManager();
        ownsManager = true;
    }
    std::vector<ColorRGBA32> white(16, ColorRGBA32(255, 255, 255, 255));
    m_Texture->SetPixels32(0, white.data(), 16);
    m_Texture->Apply(false, false);
    MakeSpriteCamera();
    Sprite& sprite = MakeSprite();
    const auto group = [&](const char* name, GameObject* parent, int32_t order) -> SortingGroup& {
        GameObject& object = Keep(CreateGameObject(name, "Transform", "SortingGroup", nullptr));
        if (parent != nullptr)
            object.QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
        SortingGroup& made = *object.QueryComponent<SortingGroup>();
        made.SetSortingOrder(order);
        return made;
    };
    const auto member = [&](SortingGroup& owner, const Vector3f& position, ColorRGBA32 tint, int16_t order) -> SpriteRenderer& {
        SpriteRenderer& renderer = Place(sprite, {position, tint});
        renderer.GetGameObject().QueryTransform()->SetParent(owner.GetGameObject().QueryTransform(), kSetParentKeepWorldPose);
        renderer.SetSortingOrder(order);
        return renderer;
    };
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    // A (order 0) holds the red sprite (order 10) and the nested C (order 5) with the blue one
    // (order -100); B (order 1) holds the green one (order -10).
    SortingGroup& a = group("A", nullptr, 0);
    SortingGroup& b = group("B", nullptr, 1);
    SortingGroup& c = group("C", &a.GetGameObject(), 5);
    SpriteRenderer& redSprite = member(a, Vector3f(-0.5f, -0.5f, 0.0f), red, 10);
    SpriteRenderer& greenSprite = member(b, Vector3f(0.0f, -0.5f, 0.0f), green, -10);
    SpriteRenderer& blueSprite = member(c, Vector3f(-1.0f, -0.5f, 0.0f), blue, -100);
    GetSortingGroupManagerPtr()->Update();
    EXPECT_EQ(redSprite.GetSortingGroupID(0), a.GetIndex());

    const test::GLTestImage image = RenderAndReadBack();
    // World x to pixel column at 16 pixels a unit; row 32 is y = 0.
    const auto at = [&](float x) { return image.At(int((x + 2.0f) * 16.0f), 32); };
    const auto same = [](test::GLTestColor seen, ColorRGBA32 want) { return seen.r == want.r && seen.g == want.g && seen.b == want.b; };
    EXPECT_TRUE(same(at(0.25f), green)) << "B draws after all of A, although its sprite's own order is lower";
    EXPECT_TRUE(same(at(-0.25f), red)) << "inside A the red sprite (10) draws after the nested C (5)";
    EXPECT_TRUE(same(at(-0.75f), blue)) << "the blue sprite alone";
    EXPECT_TRUE(same(at(0.75f), green)) << "the green sprite alone";

    // Without the groups the renderers' own orders decide: red (10) over green (-10) and blue.
    b.SetEnabled(false);
    a.SetEnabled(false);
    c.SetEnabled(false);
    GetSortingGroupManagerPtr()->Update();
    const test::GLTestImage plain = RenderAndReadBack();
    EXPECT_TRUE(same(plain.At(int((0.25f + 2.0f) * 16.0f), 32), red)) << "negative control: the groups changed the picture";
    // Every made object a root again, so that the fixture destroys each once.
    for (Component* child : std::initializer_list<Component*>{&redSprite, &greenSprite, &blueSprite, &c})
        child->GetGameObject().QueryTransform()->SetParent(nullptr, kSetParentKeepWorldPose);
    DestroyMadeGameObjects();
    if (ownsManager)
        DestroySortingGroupManager();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The same sprites drawn through the recording client of the render thread: the sprites' single
// and batched draws (their vertices written into the client's dynamic geometry) replayed on the
// OpenGL device give the model's pictures in two frames running.
class SpriteShaderThreadedGLTest : public SpriteShaderGLTest
{
protected:
    SpriteShaderThreadedGLTest() { m_ThroughRenderThread = true; }
    void TearDown() override
    {
        // What the client made goes while its render thread still runs.
        DestroyMadeGameObjects();
        ResetPredefinedVertexLayouts();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
        StopRenderThreadClient();
        SpriteShaderGLTest::TearDown();
    }

    // The frame through the client, read back from the device once the render thread drew it.
    test::GLTestImage RenderThroughClient()
    {
        GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(CurrentGfxDevice());
        RenderCameras(GetCameraManager(), 0, nullptr);
        if (client.IsInsideFrame())
            client.EndFrame();
        test::GLTestImage image(Width(), Height());
        EXPECT_TRUE(client.CaptureScreenshot(RectInt{0, 0, Width(), Height()}, image.Bytes().data()));
        client.SetDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
        return image;
    }

    void ExpectScene(const std::vector<TexturedSprite>& sprites)
    {
        Sprite& sprite = MakeSprite();
        MakeSpriteCamera();
        for (const TexturedSprite& placed : sprites)
            Place(sprite, placed);
        test::GLTestImage expected;
        ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(sprites, true), expected));
        test::GLTestImage unflipped;
        ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", Description(sprites, false), unflipped));
        for (int frame = 0; frame < 2; ++frame)
        {
            const test::GLTestImage actual = RenderThroughClient();
            EXPECT_TRUE(Matches(actual, expected, 1)) << "frame " << frame;
            EXPECT_GT(test::DifferingPixels(actual, unflipped, 1), 0) << "the flips must show, frame " << frame;
        }
    }
};

TEST_F(SpriteShaderThreadedGLTest, TintedFlippedAndSlicedSpritesDrawThroughTheRenderThread)
{
    ExpectScene({
        {Vector3f(-1.75f, 0.5f, 0.0f), ColorRGBA32(255, 200, 100, 255)},
        {Vector3f(1.25f, 0.5f, 0.0f), ColorRGBA32(128, 255, 255, 255), true, false},
        {Vector3f(-1.75f, -1.75f, 0.0f), ColorRGBA32(255, 255, 255, 255), false, false, kSpriteDrawModeSliced, Vector2f(2.0f, 1.0f)},
        {Vector3f(0.5f, -0.25f, 0.0f), ColorRGBA32(200, 255, 160, 255), false, true, kSpriteDrawModeSliced, Vector2f(1.0f, 1.5f)},
        {Vector3f(-0.5f, -0.5f, 0.0f), ColorRGBA32(160, 200, 255, 255), false, false, kSpriteDrawModeSliced, Vector2f(0.75f, 0.75f)},
    });
}

TEST_F(SpriteShaderThreadedGLTest, TiledSpritesDrawThroughTheRenderThread) { ExpectScene(test::TiledTexturedSprites()); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
