// Sprite masks drawn for real on the OpenGL device (llvmpipe) through a camera's frame, into a
// window that has a stencil buffer: masks with a 4 x 4 texel alpha pattern write their shape into
// the stencil over their sorting range, and sprite renderers with interaction none, inside and
// outside show where the NumPy model of Tests/Fixtures/SpriteMaskImageReference.py says (the
// mask's coverage where the texel's alpha reaches the cutoff, a per-pixel stencil count applied
// in sort order, each renderer tested against reference 1; a sorting group's members in order
// at the group's place). Every texel and rectangle edge falls on a pixel edge, so every pixel
// compares exactly.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <sstream>
#include <string>
#include <vector>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/SpriteMask/SpriteMaskNodes.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/SpriteShader.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Rows from the bottom; 40 lies below the default cutoff (0.2 of 255 is 51), 60 above it.
constexpr uint8_t kMaskAlphas[16] = {0, 255, 255, 60, 255, 255, 255, 255, 255, 40, 255, 255, 60, 255, 255, 0};

struct PlacedMask
{
    Vector2f position;
    Vector2f size;
    float cutoff = 0.2f;
    // With a custom range: the back and front orders on the default layer.
    bool customRange = false;
    int16_t backOrder = 0;
    int16_t frontOrder = 0;
    // A member of the scene's sorting group.
    bool grouped = false;
};

struct PlacedRenderer
{
    Vector2f position;
    Vector2f size;
    ColorRGBA32 tint;
    int32_t interaction;
    int16_t order;
    bool grouped = false;
};

// The default layer's key of an order.
uint32_t DefaultLayerKey(int32_t order) { return (32768u << 16) | uint32_t(order + 32768); }

class SpriteMaskGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        // The device's window gets a stencil buffer; the attribute is put back afterwards. The
        // program's context comes first: starting SDL's video resets the attributes.
        ASSERT_NE(test::GLTestContext::Get(), nullptr) << test::GLTestContext::GetFailure();
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        GLSceneTest::SetUp();
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        if (HasFatalFailure())
            return;
        int stencilBits = 0;
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencilBits);
        ASSERT_GE(stencilBits, 8) << "the device's window has no stencil buffer";
        CreatePredefinedVertexLayouts();
        m_OwnsSortingGroups = GetSortingGroupManagerPtr() == nullptr;
        if (m_OwnsSortingGroups)
            CreateSortingGroupManager();
        // The stencil states the renderers and masks draw with, as a device start makes them.
        SpriteRenderer::CreateStencilStates();
        SpriteMask::CreateStencilStates();
        m_SpriteMaterial = &MakeBuiltinMaterial(MakeSpriteDefaultShaderAsset());
        m_MaskMaterial = &MakeBuiltinMaterial(MakeSpriteMaskShaderAsset());
        std::vector<ColorRGBA32> white(16, ColorRGBA32(255, 255, 255, 255));
        m_SpriteSprite = &MakeSprite(white);
        std::vector<ColorRGBA32> pattern;
        for (uint8_t alpha : kMaskAlphas)
            pattern.push_back(ColorRGBA32(255, 255, 255, alpha));
        m_MaskSprite = &MakeSprite(pattern);
        MakeSpriteCamera();
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        if (m_OwnsSortingGroups)
            DestroySortingGroupManager();
        m_OwnsSortingGroups = false;
        SpriteMask::ForgetStencilStates();
        SpriteRenderer::ForgetDeviceResources();
        ResetPredefinedVertexLayouts();
        test::GLSceneTest::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
    }

    // Orthographic, half height 2 at the origin: 16 pixels a unit over 64 x 64.
    void MakeSpriteCamera()
    {
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(2.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
    }

    template<class T>
    T& Produce()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    Material& MakeBuiltinMaterial(ShaderAssetDesc asset)
    {
        Shader* shader = test::LoadStoredShader(asset);
        EXPECT_NE(shader, nullptr);
        m_Objects.push_back(shader);
        Material& material = Produce<Material>();
        material.SetShader(shader);
        return material;
    }

    // A 4 x 4 texel texture (sampled nearest) whole at 4 pixels a unit, pivot at the lower-left
    // corner: a unit square from the position, which the transform's scale stretches.
    Sprite& MakeSprite(const std::vector<ColorRGBA32>& texels)
    {
        Texture2D& texture = Produce<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        texture.SetPixels32(0, texels.data(), 16);
        texture.GetSettingsForWrite().filterMode = kTexFilterNearest;
        texture.Apply(false, false);
        texture.ApplySettings();
        Sprite& sprite = Produce<Sprite>();
        sprite.AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite.SetRectAndPivot(Rectf(0, 0, 4, 4), Vector2f(0.0f, 0.0f));
        sprite.SetPixelsToUnits(4.0f);
        SpriteRenderData& data = sprite.GetRenderData();
        data.texture = PPtr<Texture2D>(&texture);
        data.textureRect = sprite.GetRect();
        data.GenerateQuadMesh(sprite.GetRect(), sprite.GetOffset(), 4.0f);
        return sprite;
    }

    GameObject& PlaceObject(const char* component, const Vector2f& position, const Vector2f& size)
    {
        GameObject& object = Keep(CreateGameObject(component, "Transform", component, nullptr));
        object.QueryTransform()->SetPosition(Vector3f(position.x, position.y, 0.0f));
        object.QueryTransform()->SetLocalScale(Vector3f(size.x, size.y, 1.0f));
        return object;
    }

    SpriteMask& Place(const PlacedMask& placed)
    {
        SpriteMask& mask = *PlaceObject("SpriteMask", placed.position, placed.size).QueryComponent<SpriteMask>();
        mask.SetMaterialCount(1);
        mask.SetMaterialID(0, m_MaskMaterial->GetInstanceID());
        mask.SetSprite(m_MaskSprite->GetInstanceID());
        mask.SetAlphaCutoff(placed.cutoff);
        if (placed.customRange)
        {
            mask.SetCustomRangeActive(true);
            mask.SetFrontSortingOrder(placed.frontOrder);
            mask.SetBackSortingOrder(placed.backOrder);
        }
        return mask;
    }

    SpriteRenderer& Place(const PlacedRenderer& placed)
    {
        SpriteRenderer& renderer = *PlaceObject("SpriteRenderer", placed.position, placed.size).QueryComponent<SpriteRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterialID(0, m_SpriteMaterial->GetInstanceID());
        renderer.SetSprite(m_SpriteSprite->GetInstanceID());
        renderer.SetColor(ColorRGBA(placed.tint.r / 255.0f, placed.tint.g / 255.0f, placed.tint.b / 255.0f, 1.0f));
        renderer.SetMaskInteraction(placed.interaction);
        renderer.SetSortingOrder(placed.order);
        return renderer;
    }

    std::string Description(const std::vector<PlacedMask>& masks, const std::vector<PlacedRenderer>& renderers, bool decrement,
                            int16_t groupOrder) const
    {
        std::ostringstream text;
        text << "size " << Width() << " " << Height() << "\ncamera 0 0 2\nbackground 0 0 0 255\ngroup g " << DefaultLayerKey(groupOrder)
             << "\n";
        if (!decrement)
            text << "nodecrement\n";
        for (const PlacedMask& m : masks)
        {
            const uint32_t back = m.customRange ? DefaultLayerKey(m.backOrder) : 0u;
            const uint32_t front = m.customRange ? DefaultLayerKey(m.frontOrder) : 0xFFFFFFFFu;
            text << "mask " << m.position.x << " " << m.position.y << " " << m.size.x << " " << m.size.y << " " << m.cutoff << " " << back
                 << " " << front;
            for (uint8_t alpha : kMaskAlphas)
                text << " " << int(alpha);
            text << (m.grouped ? " g\n" : "\n");
        }
        for (const PlacedRenderer& r : renderers)
            text << "sprite " << r.position.x << " " << r.position.y << " " << r.size.x << " " << r.size.y << " " << int(r.tint.r) << " "
                 << int(r.tint.g) << " " << int(r.tint.b) << " 255 " << r.interaction << " " << DefaultLayerKey(r.order)
                 << (r.grouped ? " g\n" : "\n");
        return text.str();
    }

    // The render nodes are built as the player builds them, by a job pass and the main pass.
    test::ScopedJobWorkers m_Workers{2};
    bool m_OwnsSortingGroups = false;
    std::vector<Object*> m_Objects;
    Material* m_SpriteMaterial = nullptr;
    Material* m_MaskMaterial = nullptr;
    Sprite* m_SpriteSprite = nullptr;
    Sprite* m_MaskSprite = nullptr;
};

const ColorRGBA32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kYellow(255, 255, 0, 255),
    kCyan(0, 255, 255, 255);

struct MaskScene
{
    const char* name;
    std::vector<PlacedMask> masks;
    std::vector<PlacedRenderer> renderers;
    // Whether the model without the decrements must give another picture.
    bool decrementShows;
    // The order of the sorting group of the grouped members (none without them).
    int16_t groupOrder = 0;
};

// Strips across the whole view, 0.75 units (12 pixels) high, from y = -1.5 up.
PlacedRenderer Strip(int row, ColorRGBA32 tint, int32_t interaction, int16_t order, bool grouped = false)
{
    return {Vector2f(-2.0f, -1.5f + 0.75f * float(row)), Vector2f(4.0f, 0.75f), tint, interaction, order, grouped};
}

TEST_F(SpriteMaskGLTest, RenderersShowInsideOrOutsideTheMasksOverTheirSortingRange)
{
    const MaskScene scenes[] = {
        {"one mask over the whole order: none, inside, outside",
         {{Vector2f(-1.0f, -1.5f), Vector2f(2.0f, 3.0f)}},
         {Strip(0, kRed, 0, 0), Strip(1, kGreen, 1, 1), Strip(2, kBlue, 2, 2), Strip(3, kYellow, 1, 3)},
         false},
        {"a custom range: renderers before, inside and after it",
         {{Vector2f(-1.0f, -1.5f), Vector2f(2.0f, 3.0f), 0.5f, true, -5, 5}},
         {Strip(0, kGreen, 1, -10), Strip(1, kYellow, 1, 0), Strip(2, kCyan, 1, 10), Strip(3, kBlue, 2, 10)},
         true},
        {"two overlapping masks add up",
         {{Vector2f(-1.5f, -1.5f), Vector2f(2.0f, 3.0f)}, {Vector2f(-0.5f, -1.5f), Vector2f(2.0f, 3.0f)}},
         {Strip(0, kRed, 0, 0), Strip(1, kGreen, 1, 1), Strip(2, kBlue, 2, 2), Strip(3, kYellow, 1, 3)},
         false},
        // The group (order 0) holds the mask (range -5 to 5) and a renderer inside the range; the
        // renderers of orders 1 and -1 outside the group sort after and before the whole group.
        {"a mask in a sorting group clips its group's renderers only",
         {{Vector2f(-1.0f, -1.5f), Vector2f(2.0f, 3.0f), 0.2f, true, -5, 5, true}},
         {Strip(0, kGreen, 1, 0, true), Strip(1, kYellow, 1, 1), Strip(2, kCyan, 1, -1), Strip(3, kBlue, 2, 1)},
         false, 0},
    };
    for (const MaskScene& scene : scenes)
    {
        SCOPED_TRACE(scene.name);
        GameObject& group = Keep(CreateGameObject("Group", "Transform", "SortingGroup", nullptr));
        group.QueryComponent<SortingGroup>()->SetSortingOrder(scene.groupOrder);
        std::vector<Transform*> members;
        for (const PlacedMask& mask : scene.masks)
        {
            Component& made = Place(mask);
            if (mask.grouped)
                members.push_back(made.GetGameObject().QueryTransform());
        }
        for (const PlacedRenderer& renderer : scene.renderers)
        {
            Component& made = Place(renderer);
            if (renderer.grouped)
                members.push_back(made.GetGameObject().QueryTransform());
        }
        for (Transform* member : members)
            member->SetParent(group.QueryTransform(), kSetParentKeepWorldPose);
        GetSortingGroupManagerPtr()->Update();
        test::GLTestImage expected;
        ASSERT_TRUE(RunSceneReference("SpriteMaskImageReference.py", Description(scene.masks, scene.renderers, true, scene.groupOrder),
                                      expected));
        const test::GLTestImage actual = RenderAndReadBack();
        EXPECT_TRUE(Matches(actual, expected, 0));
        if (scene.decrementShows)
        {
            // Negative control: without the front bound's decrement the renderer after it
            // would show inside the mask.
            test::GLTestImage faulty;
            ASSERT_TRUE(RunSceneReference("SpriteMaskImageReference.py", Description(scene.masks, scene.renderers, false, scene.groupOrder),
                                          faulty));
            EXPECT_NE(actual.Bytes(), faulty.Bytes()) << "the decrement must show";
        }
        // Every made object a root again, so that the fixture destroys each once.
        for (Transform* member : members)
            member->SetParent(nullptr, kSetParentKeepWorldPose);
        DestroyMadeGameObjects();
        // The camera went with the made objects: the next scene makes its own.
        MakeSpriteCamera();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A command buffer's draw of one mask whose sprite was never drawn: the single node uploads the
// sprite's mesh first, so that its draw has device buffers to draw from.
TEST_F(SpriteMaskGLTest, ASingleMaskNodeUploadsItsSpritesMesh)
{
    SpriteMask& mask = Place(PlacedMask{Vector2f(-1.0f, -1.0f), Vector2f(2.0f, 2.0f)});
    RenderNodeQueue queue(kMemRenderer);
    queue.AddRenderer(mask);
    ASSERT_EQ(queue.GetNodeCount(), 1);
    const auto* record = static_cast<const SpriteMaskNodeData*>(queue.GetNode(0).customData);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->buffers, nullptr);
    EXPECT_NE(record->buffers->GetVertexLayout(), nullptr);
    EXPECT_NE(record->buffers->GetIndexBuffer(), nullptr);
    queue.Clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
