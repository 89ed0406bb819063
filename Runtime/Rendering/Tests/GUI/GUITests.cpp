// Screen-space GUI: the GUI texture's stored form, screen rectangle and "_MainTex" scale, the
// element registry's queue, the GUI layer's hit tests, the nine-sliced geometry, and
// DrawGUITexture's alignment, pass choice, refusals and rounded-rectangle properties.
#include "Runtime/Rendering/GUI/GUITexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the GUI code against a recording device, so that stored bytes, rectangles, hit tests and
// vertices can be compared with hand-computed values. The fixture installs the device and vertex
// layouts, creates elements and textures, and tears them down again. Enabling, disabling or
// destroying an element only queues a change, so tests call ApplyQueue before they rely on the
// registry or a hit test. Tests of pure functions use no fixture, while the drawing tests extend
// it with a two-pass material and read back the recorded chunk draws.
class GUITest : public test::CameraTestWorld
{
protected:
    void SetUp() override
    {
        test::CameraTestWorld::SetUp();
        // A full copy, because a test may overwrite a capability; TearDown writes it back so the
        // change can't reach later tests.
        m_SavedCaps = GraphicsCapabilitiesInstance();
        device.SetExpectOwnerThread(false);
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        CreatePredefinedVertexLayouts();
        ASSERT_NE(GetGUIVertexLayout(), nullptr);
        // The context is global and may already exist, so only one created here is flagged for
        // TearDown to destroy.
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            m_OwnsContext = true;
        }
    }
    // Order matters: elements go first, the draw then drains their queued removals while the
    // device and global context still exist, and only afterwards are those released. The device is
    // a member of the fixture, so both global pointers must be cleared before it dies.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Elements)
            DestroyObjectImmediate(gameObject);
        // The queue of the destroyed elements goes with the next layer draw.
        ShaderPassContext context(kMemTempAlloc);
        GUILayer::RenderGUILayer(0u, context, Rectf(0, 0, 1, 1));
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        test::CameraTestWorld::TearDown();
    }

    // The returned reference stays valid until TearDown, which destroys whatever is listed in
    // m_Elements; a test should not destroy the object itself. Position and scale are in viewport
    // units, with the position at the centre of the element.
    GUITexture& MakeElement(const Vector3f& position, const Vector3f& scale, const char* name = "Element")
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "GUITexture", nullptr);
        m_Elements.push_back(gameObject);
        Transform& transform = *gameObject->QueryTransform();
        transform.SetLocalPosition(position);
        transform.SetLocalScale(scale);
        return *gameObject->QueryComponent<GUITexture>();
    }
    Texture2D& MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = m_Managers.Make<Texture2D>();
        // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and can't be
        // used in a function that returns a reference.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        return *texture;
    }
    // The draw is made for its side effect of applying queued registrations and removals. Its 100
    // x 50 rectangle matches the screen size the hit tests assume.
    void ApplyQueue()
    {
        ShaderPassContext context(kMemTempAlloc);
        GUILayer::RenderGUILayer(0u, context, Rectf(0, 0, 100, 50));
    }

    test::ChunkSpyDevice device;
    test::MadeManagers m_Managers;
    std::vector<GameObject*> m_Elements;
    GraphicsCapabilities m_SavedCaps;
    bool m_OwnsContext = false;
};

// The expected bytes are built by hand for each byte order. Writing is compared only in
// little-endian form; reading is tried in both, with the swapping reader for big-endian. Distinct
// values per field make a swapped pair show up, such as the borders 5, 6, 7, 8, whose last is the
// bottom one.
TEST_F(GUITest, TheGUITextureStoresItsTextureColourInsetAndBorders)
{
    GUITexture& element = MakeElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    element.SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    element.SetPixelInset(Rectf(1.0f, 2.0f, -3.0f, 4.5f));
    element.SetBorders(5, 6, 7, 8);
    for (const bool bigEndian : {false, true})
    {
        test::HandWrittenBytes expected(bigEndian);
        expected.UInt8(1).Align().Reference(0, 0).Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f);
        expected.Float(1.0f).Float(2.0f).Float(-3.0f).Float(4.5f).Int32(5).Int32(6).Int32(7).Int32(8);
        if (!bigEndian)
        {
            const dynamic_array<uint8_t> written = test::WriteObjectBytes(element, kTransferOptionNoComponentLinks);
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
        }
        GUITexture& read = MakeElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1), "Read");
        const uint64_t consumed = bigEndian
                                      ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(expected.ToArray(), read, kTransferOptionNoComponentLinks)
                                      : test::ReadObjectBytes(expected.ToArray(), read, kTransferOptionNoComponentLinks);
        // Equal sizes show that the reader neither stopped before the last border nor ran past it.
        EXPECT_EQ(consumed, expected.Size());
        EXPECT_EQ(read.GetColor().b, 0.75f);
        EXPECT_EQ(read.GetPixelInset(), Rectf(1.0f, 2.0f, -3.0f, 4.5f));
        EXPECT_EQ(read.GetBottomBorder(), 8);
    }
    // An untouched element pins the default colour, which is half intensity and half alpha rather
    // than opaque white.
    GUITexture& fresh = MakeElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1), "Fresh");
    EXPECT_EQ(fresh.GetColor().r, 0.5f);
    EXPECT_EQ(fresh.GetColor().a, 0.5f);
}

// Each edge is computed separately, then the size is the difference. In x: left is 0.4 * 200 + 3 =
// 83, right is 0.6 * 200 + 13 = 133, so the width is 50. In y the scale of -0.5 swaps the edges:
// 0.5 * 100 - 2 = 48 and 0 * 100 + 2 = 2, so the height is -46. The viewport's own offset of 40,
// 30 does not enter the result.
TEST_F(GUITest, TheScreenRectangleIsTheTransformInViewportUnitsPlusTheInset)
{
    GUITexture& element = MakeElement(Vector3f(0.5f, 0.25f, 0), Vector3f(0.2f, -0.5f, 1));
    element.SetPixelInset(Rectf(3.0f, -2.0f, 10.0f, 4.0f));
    const Rectf rect = element.GetScreenRect(Rectf(40, 30, 200, 100));
    EXPECT_FLOAT_EQ(rect.x, (0.5f - 0.1f) * 200 + 3);
    EXPECT_FLOAT_EQ(rect.width, (0.5f + 0.1f) * 200 + 13 - rect.x);
    EXPECT_FLOAT_EQ(rect.y, (0.25f + 0.25f) * 100 - 2);
    EXPECT_FLOAT_EQ(rect.height, (0.25f - 0.25f) * 100 + 2 - rect.y) << "a negative scale is not normalised";
}

TEST_F(GUITest, TheRegistryChangesOnlyWhenALayerDraws)
{
    // Starts from an empty queue, otherwise operations left by earlier work would be included in
    // the count below.
    ApplyQueue();
    GUITexture& kept = MakeElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1), "Kept");
    GUITexture& brief = MakeElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1), "Brief");
    brief.SetEnabled(false);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    GetRegisteredGUIElements(ids);
    EXPECT_TRUE(ids.empty()) << "queued, not applied";
    // Two additions plus the removal queued by disabling the second element; the pair for that
    // element is not cancelled out before the draw.
    EXPECT_EQ(GetPendingGUIElementOperationCount(), 3u);
    ApplyQueue();
    GetRegisteredGUIElements(ids);
    EXPECT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()), std::vector<InstanceID>{kept.GetInstanceID()});
    EXPECT_EQ(GetPendingGUIElementOperationCount(), 0u);
}

// The greater z wins where elements overlap. Left and bottom edges belong to an element, right and
// top edges don't: x 20 hits but x 60 misses. The last three points lie outside the 100 x 50
// viewport.
TEST_F(GUITest, TheLayerHitsTheFrontMostElementInsideTheViewport)
{
    Camera& camera = MakeCamera("Camera");
    GUILayer& layer = *static_cast<GUILayer*>(AddComponentByName(camera.GetGameObject(), "GUILayer"));
    // The screen is 100 x 50; both elements cover x 20..60 and y 10..30 in pixels.
    GUITexture& back = MakeElement(Vector3f(0.4f, 0.4f, 1), Vector3f(0.4f, 0.4f, 1), "Back");
    GUITexture& front = MakeElement(Vector3f(0.4f, 0.4f, 2), Vector3f(0.4f, 0.4f, 1), "Front");
    GUITexture& ignored = MakeElement(Vector3f(0.8f, 0.8f, 5), Vector3f(0.2f, 0.2f, 1), "Ignore Raycast");
    // This element has the greatest z and covers x 70..90 and y 35..45, so the probe at 80, 40
    // lands inside it and still has to return null because of its layer.
    ignored.GetGameObject().SetLayer(2);
    ApplyQueue();
    const struct
    {
        float x, y;
        const GUIElement* expected;
    } cases[] = {
        {40, 20, &front},   {20, 10, &front},  {60, 20, nullptr},  {40, 30, nullptr}, {19.9f, 20, nullptr},
        {80, 40, nullptr},  {-1, 20, nullptr}, {100, 20, nullptr}, {50, 50, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layer.HitTest(c.x, c.y), c.expected) << c.x << ", " << c.y;
    // With the front element gone from the registry, the same point must reach the one behind it,
    // which shows that the earlier hits were chosen by depth.
    front.SetEnabled(false);
    ApplyQueue();
    EXPECT_EQ(layer.HitTest(40, 20), &back);
    (void)back;
}

// The camera owns the right half of the screen, so its pixels start at screen x 50. The hit test
// has to subtract that offset before comparing, because the element's rectangle is relative to the
// viewport: 70 - 50 = 20 is within 0..25, 90 - 50 = 40 is not.
TEST_F(GUITest, AHitTestOfASmallerViewportUsesTheCamerasOwnPixels)
{
    Camera& camera = MakeCamera("Camera");
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    GUILayer& layer = *static_cast<GUILayer*>(AddComponentByName(camera.GetGameObject(), "GUILayer"));
    // Covers the left half of the camera's 50 x 50 pixels.
    GUITexture& element = MakeElement(Vector3f(0.25f, 0.5f, 0), Vector3f(0.5f, 1.0f, 1));
    ApplyQueue();
    EXPECT_EQ(element.GetScreenRect(camera.GetPixelRect()), Rectf(0, 0, 25, 50));
    EXPECT_EQ(layer.HitTest(70, 25), &element) << "screen x 70 is camera pixel 20";
    EXPECT_EQ(layer.HitTest(90, 25), nullptr) << "camera pixel 40 is right of the element";
}

TEST_F(GUITest, ThePaddedTexturesScaleGoesToMainTexST)
{
    // Without support for non-power-of-two sizes, a 100 x 60 texture is padded to 128 x 64, and
    // the scale must cover just the used part: 100 / 128 = 0.78125 and 60 / 64 = 0.9375.
    GraphicsCapabilitiesInstance().npotSupport = 0;
    GUITexture& element = MakeElement(Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1));
    const int32_t mainTexST = ShaderPropertyNameToID("_MainTex_ST");
    const struct
    {
        int32_t width, height;
        float sx, sy;
    } cases[] = {{100, 60, 0.78125f, 0.9375f}, {128, 64, 1.0f, 1.0f}};
    // Both textures go to the same element, so the second pass also checks that a scale of 1
    // replaces the padded one left in the property store.
    for (const auto& c : cases)
    {
        Texture2D& texture = MakeTexture(c.width, c.height);
        ASSERT_EQ(texture.GetGLWidth(), 128);
        element.SetTexture(&texture);
        const ShaderPropertyStore* store = element.GetPropertyStore();
        ASSERT_NE(store, nullptr);
        const int32_t index = store->FindEntry(mainTexST, kShaderPropertyVector);
        ASSERT_GE(index, 0);
        const Vector4f st = store->GetVectorAt(index);
        EXPECT_FLOAT_EQ(st.x, c.sx) << c.width;
        EXPECT_FLOAT_EQ(st.y, c.sy) << c.width;
    }
}

// Red 2 clamps to FF, green -1 to 00, and blue 0.5 gives 127.5 + 0.5 = 128, or 80. Alpha takes the
// top byte and red the lowest.
TEST(GUIColor, ChannelsAreClampedAndRounded)
{
    EXPECT_EQ(PackGUIColor(ColorRGBA(2.0f, -1.0f, 0.5f, 1.0f)), 0xFF8000FFu);
}

// NaN must become 0 in whichever channel it appears, without disturbing its neighbours; positive
// infinity packs as 255 and negative infinity as 0.
TEST(GUIColor, NaNAndInfiniteChannelsPackAsTheirLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        ColorRGBA color;
        uint32_t packed;
    };
    // Channel bytes r | g << 8 | b << 16 | a << 24; 0.25 rounds to 64 (63.75 + 0.5).
    const Case cases[] = {
        {ColorRGBA(nan, 1.0f, 0.0f, 1.0f), 0xFF00FF00u},
        {ColorRGBA(1.0f, nan, nan, 0.25f), 0x400000FFu},
        {ColorRGBA(nan, nan, nan, nan), 0x00000000u},
        {ColorRGBA(inf, -inf, 0.25f, inf), 0xFF4000FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackGUIColor(c.color), c.packed) << std::hex << c.packed;
}

// Reads four consecutive floats, so the named property must hold at least that many. A missing
// property gives an empty vector, which fails a comparison with the expected four values.
std::vector<float> Floats(const ShaderPropertyStore& store, const char* name)
{
    const int32_t index = store.FindEntry(ShaderPropertyNameToID(name), kShaderPropertyFloat);
    if (index < 0)
        return {};
    const float* values = static_cast<const float*>(store.GetValuePointerAt(index));
    return std::vector<float>(values, values + 4);
}

TEST(GUIRoundedRect, RadiiAndBorderWidthsAreClampedToTheRectangle)
{
    ShaderPropertyStore store(kMemTempAlloc);
    // The shorter side is 50, so radii are limited to 25: 30 and 60 become 25, -5 becomes 0, and
    // 10 stays. Border widths that are zero on all four sides are replaced by the rectangle's own
    // width and height.
    SetGUIRoundedRectProperties(store, Rectf(5, 6, 100, 50), Vector4f(0, 0, 0, 0), Vector4f(30, -5, 10, 60));
    EXPECT_EQ(Floats(store, "_Rect"), (std::vector<float>{5, 6, 100, 50}));
    EXPECT_EQ(Floats(store, "_CornerRadiuses"), (std::vector<float>{25, 0, 10, 25}));
    EXPECT_EQ(Floats(store, "_BorderWidths"), (std::vector<float>{100, 50, 100, 50}));
    // Reuses the store, so these values must overwrite the first set. Here other sides have a
    // width, so the negative one stays at 0 instead of being widened to the height.
    SetGUIRoundedRectProperties(store, Rectf(0, 0, -20, 50), Vector4f(4, -1, 200, 3), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Floats(store, "_Rect")[2], 0.0f) << "a negative width";
    const std::vector<float> widths = Floats(store, "_BorderWidths");
    EXPECT_EQ(widths[1], 0.0f);
    EXPECT_EQ(widths[3], 3.0f);
}

TEST(GUIAlignment, TheIdentityMatrixRoundsTheCorners)
{
    EXPECT_EQ(AlignRectToDevice(Rectf(0.4f, 0.6f, 10.2f, 10.2f)), Rectf(0, 1, 11, 10));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    Matrix4x4f inverse;
    inverse.SetScale(Vector3f(0.5f, 0.5f, 1));
    SetGUIMatrix(scale, inverse);
    const Vector2f aligned = AlignPointToDevice(Vector2f(1.3f, 2.2f));
    EXPECT_FLOAT_EQ(aligned.x, 1.5f);
    EXPECT_FLOAT_EQ(aligned.y, 2.0f);
    // The GUI matrix is global state; left at a scale of 2 it would change the alignment in the
    // drawing tests.
    SetGUIMatrix(Matrix4x4f::Identity(), Matrix4x4f::Identity());
}

class DrawGUITextureTest : public GUITest
{
protected:
    // One subshader with two passes is the smallest shader that can tell "every pass" from "one
    // pass". The material is listed for destruction in TearDown.
    Material& TwoPassMaterial()
    {
        Shader* shader = m_Scene.MakeShader({test::LoopTestScene::MakeSubShader({nullptr, nullptr})});
        Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
        m_Materials.push_back(material);
        return *material;
    }
    // Materials are destroyed before the base TearDown, while the graphics device is still
    // installed.
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyObjectImmediate(material);
        GUITest::TearDown();
    }
    test::LoopTestScene m_Scene;
    std::vector<Material*> m_Materials;
};

// With two passes, valid indices are 0 and 1. Index 2 is the first one past the end and must log
// an error and record no draw, while -1 is a request for both passes and logs nothing.
TEST_F(DrawGUITextureTest, PassMinusOneDrawsEveryPassAndAPassPastTheEndDrawsNothing)
{
    Material& material = TwoPassMaterial();
    Texture2D& texture = MakeTexture(64, 64);
    const struct
    {
        int32_t pass;
        size_t draws;
        bool error;
    } cases[] = {{-1, 2, false}, {1, 1, false}, {0, 1, false}, {2, 0, true}};
    for (const auto& c : cases)
    {
        test::LogCapture log;
        // Recorded draws accumulate on the device, so they are cleared to count each case alone.
        device.Chunks().draws.clear();
        DrawGUITexture(Rectf(0, 0, 10, 10), &texture, 0xFFFFFFFFu, &material, c.pass);
        EXPECT_EQ(device.Chunks().draws.size(), c.draws) << c.pass;
        EXPECT_EQ(log.Contains("Invalid pass number (2) for Graphics.DrawTexture. Material="), c.error) << c.pass;
    }
    test::LogCapture log;
    DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, 0xFFFFFFFFu, &material, -1);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
}

TEST_F(DrawGUITextureTest, TheQuadRunsFromTheBottomLeftAndBordersSliceItInNine)
{
    Material& material = TwoPassMaterial();
    Texture2D& texture = MakeTexture(64, 64);
    device.Chunks().draws.clear();
    // The rectangle is aligned before the vertices are built: its corners become 0, 1 and 11, 11.
    // The bottom edge is therefore y 11, and it carries v 0 because y grows downwards while v
    // grows upwards.
    DrawGUITexture(Rectf(0.4f, 0.6f, 10.2f, 10.2f), &texture, Rectf(0, 0, 1, 1), 0x11223344u, &material, 0);
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    const test::RecordedChunkDraw& quad = device.Chunks().draws[0];
    EXPECT_EQ(quad.vertexCount, 4u);
    EXPECT_EQ(quad.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    const GUIVertex first = quad.VertexAt<GUIVertex>(0);
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(first.y, 11.0f) << "vertex 0 is (X0, Y3)";
    EXPECT_EQ(first.u, 0.0f);
    EXPECT_EQ(first.v, 0.0f);
    EXPECT_EQ(first.color, 0x11223344u);
    EXPECT_EQ(quad.VertexAt<GUIVertex>(3).x, 11.0f);
    EXPECT_EQ(quad.VertexAt<GUIVertex>(3).v, 1.0f);

    device.Chunks().draws.clear();
    // Only the left border is set, yet the full 4 x 4 grid is emitted: 9 cells of 6 indices make
    // 54. A row holds four vertices, hence the step from 0 to 4 in the first triangle. The border
    // scale affects the texture coordinate alone; the border on screen stays 4 wide.
    DrawGUITexture(Rectf(0, 0, 40, 20), &texture, 4, 0, 0, 0, 2.0f, 0xFFFFFFFFu, &material, 0);
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    const test::RecordedChunkDraw& sliced = device.Chunks().draws[0];
    EXPECT_EQ(sliced.vertexCount, 16u);
    ASSERT_EQ(sliced.indices.size(), 54u);
    EXPECT_EQ(std::vector<uint16_t>(sliced.indices.begin(), sliced.indices.begin() + 6), (std::vector<uint16_t>{0, 4, 1, 1, 4, 5}));
    EXPECT_EQ(sliced.VertexAt<GUIVertex>(1).x, 4.0f);
    EXPECT_FLOAT_EQ(sliced.VertexAt<GUIVertex>(1).u, 0.125f) << "4 pixels x border scale 2 x texel 1/64";

    // The caller's material took the texture and the rectangle.
    const std::vector<float> rect = Floats(material.GetSharedData()->properties, "_Rect");
    EXPECT_EQ(rect, (std::vector<float>{0, 0, 40, 20}));
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
