#pragma once
// The sprite-mask scene the mask pictures draw on each device, over the device's scene fixture
// (SceneBase: Keep, MakeCamera, DestroyMadeGameObjects, RenderAndReadBack, Matches, Width and
// Height): masks with a 4 x 4 texel alpha pattern or a 16 x 16 texel disc of alpha (a soft rim
// that the cutoff trims) and white sprite renderers with interaction none, inside and outside (in
// strips or a grid; and tilemaps of white tiles with the same interactions), placed as
// rectangles from their positions by their transforms' scale, in the scenes ExpectMaskScenes
// draws against the NumPy model of Tests/Fixtures/SpriteMaskImageReference.py (the mask's
// coverage where the texel's alpha reaches the cutoff, a per-pixel stencil count applied in sort
// order, each renderer tested against reference 1; a sorting group's members in order at the
// group's place). Every texel and rectangle edge falls on a pixel edge, so every pixel compares
// exactly. A fixture gives the stored shaders of its device (MakeStoredShader) and the model's
// picture (Reference).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/BuiltinShaders/SpriteShader.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix::test
{
// Rows from the bottom; 40 lies below the default cutoff (0.2 of 255 is 51), 60 above it.
constexpr uint8_t kSpriteMaskAlphas[16] = {0, 255, 255, 60, 255, 255, 255, 255, 255, 40, 255, 255, 60, 255, 255, 0};

// The disc mask's texels across a side.
constexpr int kDiscTexels = 16;
// The disc: texels by the distance of their centre from the texture's centre, opaque inside 5.5
// texels, then a rim falling through 220, 160, 90 and 40 to clear beyond 8. No alpha lies near
// the cutoffs the scenes use (0.2 and 0.5 of 255: 51 and 127.5), so that each texel is inside or
// outside for certain. Rows from the bottom.
inline std::vector<uint8_t> DiscMaskAlphas()
{
    std::vector<uint8_t> alphas;
    for (int y = 0; y < kDiscTexels; ++y)
        for (int x = 0; x < kDiscTexels; ++x)
        {
            const float dx = float(x) + 0.5f - 0.5f * kDiscTexels, dy = float(y) + 0.5f - 0.5f * kDiscTexels;
            const float distance = std::sqrt(dx * dx + dy * dy);
            const struct
            {
                float below;
                uint8_t alpha;
            } rings[] = {{5.5f, 255}, {6.5f, 220}, {7.0f, 160}, {7.5f, 90}, {8.0f, 40}};
            uint8_t alpha = 0;
            for (auto it = std::rbegin(rings); it != std::rend(rings); ++it)
                if (distance < it->below)
                    alpha = it->alpha;
            alphas.push_back(alpha);
        }
    return alphas;
}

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
    // The disc's sprite in place of the 4 x 4 pattern's.
    bool disc = false;
};

// A disc mask over the rectangle, over the whole order or a custom range.
inline PlacedMask DiscMask(const Vector2f& position, const Vector2f& size, float cutoff, bool customRange = false, int16_t backOrder = 0,
                           int16_t frontOrder = 0)
{
    PlacedMask mask{position, size, cutoff, customRange, backOrder, frontOrder};
    mask.disc = true;
    return mask;
}

struct PlacedMaskedRenderer
{
    Vector2f position;
    Vector2f size;
    ColorRGBA32 tint;
    int32_t interaction;
    int16_t order;
    bool grouped = false;
    // Drawn by a tilemap of one-unit white tiles over the rectangle (the tilemap's scale
    // stretching the cells) in place of a sprite renderer: the model sees the same rectangle.
    bool tilemap = false;
};

// The default layer's key of an order.
inline uint32_t DefaultLayerKey(int32_t order) { return (32768u << 16) | uint32_t(order + 32768); }

template<class SceneBase>
class SpriteMaskScene : public SceneBase
{
protected:
    void SetUp() override
    {
        SceneBase::SetUp();
        if (this->HasFatalFailure())
            return;
        CreatePredefinedVertexLayouts();
        m_OwnsSortingGroups = GetSortingGroupManagerPtr() == nullptr;
        if (m_OwnsSortingGroups)
            CreateSortingGroupManager();
        // The stencil states the renderers and masks draw with, as a device start makes them.
        SpriteRenderer::CreateStencilStates();
        SpriteMask::CreateStencilStates();
        TilemapRenderer::CreateStencilStates();
        m_SpriteMaterial = &MakeBuiltinMaterial(MakeSpriteDefaultShaderAsset());
        m_MaskMaterial = &MakeBuiltinMaterial(MakeSpriteMaskShaderAsset());
        std::vector<ColorRGBA32> white(16, ColorRGBA32(255, 255, 255, 255));
        m_SpriteSprite = &MakeSprite(white, 4);
        std::vector<ColorRGBA32> pattern;
        for (uint8_t alpha : kSpriteMaskAlphas)
            pattern.push_back(ColorRGBA32(255, 255, 255, alpha));
        m_MaskSprite = &MakeSprite(pattern, 4);
        std::vector<ColorRGBA32> disc;
        for (uint8_t alpha : DiscMaskAlphas())
            disc.push_back(ColorRGBA32(255, 255, 255, alpha));
        m_DiscSprite = &MakeSprite(disc, kDiscTexels);
        MakeSpriteCamera();
    }
    void TearDown() override
    {
        this->DestroyMadeGameObjects();
        if (m_OwnsSortingGroups)
            DestroySortingGroupManager();
        m_OwnsSortingGroups = false;
        SpriteMask::ForgetStencilStates();
        TilemapRenderer::ClearStencilStates();
        SpriteRenderer::ForgetDeviceResources();
        // The assets go while the device that holds their textures lives.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
        ResetPredefinedVertexLayouts();
        SceneBase::TearDown();
    }

    // The device's program of the stored shader asset; the scene deletes it.
    virtual Shader* MakeStoredShader(ShaderAssetDesc& asset) = 0;
    // The model's picture of the description.
    virtual testing::AssertionResult Reference(const std::string& description, GLTestImage& image) = 0;

    // Orthographic, half height 2 at the origin: 16 pixels a unit over 64 x 64.
    void MakeSpriteCamera()
    {
        Camera& camera = this->MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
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
        Shader* shader = MakeStoredShader(asset);
        EXPECT_NE(shader, nullptr);
        m_Objects.push_back(shader);
        Material& material = Produce<Material>();
        material.SetShader(shader);
        return material;
    }

    // A side x side texel texture (sampled nearest) whole at side pixels a unit, pivot at the
    // lower-left corner: a unit square from the position, which the transform's scale stretches.
    Sprite& MakeSprite(const std::vector<ColorRGBA32>& texels, int side)
    {
        EXPECT_EQ(texels.size(), size_t(side * side));
        Texture2D& texture = Produce<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(side, side, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        texture.SetPixels32(0, texels.data(), side * side);
        texture.GetSettingsForWrite().filterMode = kTexFilterNearest;
        texture.Apply(false, false);
        texture.ApplySettings();
        Sprite& sprite = Produce<Sprite>();
        sprite.AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite.SetRectAndPivot(Rectf(0, 0, float(side), float(side)), Vector2f(0.0f, 0.0f));
        sprite.SetPixelsToUnits(float(side));
        SpriteRenderData& data = sprite.GetRenderData();
        data.texture = PPtr<Texture2D>(&texture);
        data.textureRect = sprite.GetRect();
        data.GenerateQuadMesh(sprite.GetRect(), sprite.GetOffset(), float(side));
        return sprite;
    }

    GameObject& PlaceObject(const char* component, const Vector2f& position, const Vector2f& size)
    {
        GameObject& object = this->Keep(CreateGameObject(component, "Transform", component, nullptr));
        object.QueryTransform()->SetPosition(Vector3f(position.x, position.y, 0.0f));
        object.QueryTransform()->SetLocalScale(Vector3f(size.x, size.y, 1.0f));
        return object;
    }

    SpriteMask& Place(const PlacedMask& placed)
    {
        SpriteMask& mask = *PlaceObject("SpriteMask", placed.position, placed.size).template QueryComponent<SpriteMask>();
        mask.SetMaterialCount(1);
        mask.SetMaterialID(0, m_MaskMaterial->GetInstanceID());
        mask.SetSprite((placed.disc ? m_DiscSprite : m_MaskSprite)->GetInstanceID());
        mask.SetAlphaCutoff(placed.cutoff);
        if (placed.customRange)
        {
            mask.SetCustomRangeActive(true);
            mask.SetFrontSortingOrder(placed.frontOrder);
            mask.SetBackSortingOrder(placed.backOrder);
        }
        return mask;
    }

    SpriteRenderer& Place(const PlacedMaskedRenderer& placed)
    {
        SpriteRenderer& renderer =
            *PlaceObject("SpriteRenderer", placed.position, placed.size).template QueryComponent<SpriteRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterialID(0, m_SpriteMaterial->GetInstanceID());
        renderer.SetSprite(m_SpriteSprite->GetInstanceID());
        renderer.SetColor(ColorRGBA(placed.tint.r / 255.0f, placed.tint.g / 255.0f, placed.tint.b / 255.0f, 1.0f));
        renderer.SetMaskInteraction(placed.interaction);
        renderer.SetSortingOrder(placed.order);
        return renderer;
    }

    // A tilemap under a grid of its own (destroyed with the grid), its cells 0 to n - 1 of row 0
    // holding the white sprite in the tint, scaled over the rectangle.
    TilemapRenderer& PlaceTilemap(const PlacedMaskedRenderer& placed)
    {
        const int cells = int(placed.size.x + 0.5f);
        GameObject& grid = this->Keep(CreateGameObject("Grid", "Transform", "Grid", nullptr));
        GameObject& object = *CreateGameObject("Tilemap", "Transform", "Tilemap", "TilemapRenderer", nullptr);
        object.QueryTransform()->SetParent(grid.QueryTransform(), kSetParentKeepLocalPose);
        object.QueryTransform()->SetPosition(Vector3f(placed.position.x, placed.position.y, 0.0f));
        object.QueryTransform()->SetLocalScale(Vector3f(placed.size.x / float(cells), placed.size.y, 1.0f));
        GameObject& asset = this->Keep(CreateGameObject("TileAsset", "Transform", nullptr));
        Tilemap& tilemap = *object.template QueryComponent<Tilemap>();
        tilemap.SetTileAnchor(Vector3f(0.0f, 0.0f, 0.0f));
        for (int x = 0; x < cells; ++x)
        {
            const Vector3Int cell(x, 0, 0);
            tilemap.SetTileAsset(cell, asset.GetInstanceID());
            TileData data;
            data.sprite = m_SpriteSprite->GetInstanceID();
            data.color = ColorRGBA(placed.tint.r / 255.0f, placed.tint.g / 255.0f, placed.tint.b / 255.0f, 1.0f);
            tilemap.SetTileData(cell, data);
        }
        TilemapRenderer& renderer = *object.template QueryComponent<TilemapRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterialID(0, m_SpriteMaterial->GetInstanceID());
        renderer.SetMaskInteraction(placed.interaction);
        renderer.SetSortingOrder(placed.order);
        return renderer;
    }

    std::string Description(const std::vector<PlacedMask>& masks, const std::vector<PlacedMaskedRenderer>& renderers, bool decrement,
                            int16_t groupOrder) const
    {
        std::ostringstream text;
        text << "size " << this->Width() << " " << this->Height() << "\ncamera 0 0 2\nbackground 0 0 0 255\ngroup g "
             << DefaultLayerKey(groupOrder) << "\n";
        if (!decrement)
            text << "nodecrement\n";
        for (const PlacedMask& m : masks)
        {
            const uint32_t back = m.customRange ? DefaultLayerKey(m.backOrder) : 0u;
            const uint32_t front = m.customRange ? DefaultLayerKey(m.frontOrder) : 0xFFFFFFFFu;
            text << "mask " << m.position.x << " " << m.position.y << " " << m.size.x << " " << m.size.y << " " << m.cutoff << " " << back
                 << " " << front;
            if (m.disc)
            {
                for (uint8_t alpha : DiscMaskAlphas())
                    text << " " << int(alpha);
            }
            else
            {
                for (uint8_t alpha : kSpriteMaskAlphas)
                    text << " " << int(alpha);
            }
            text << (m.grouped ? " g\n" : "\n");
        }
        for (const PlacedMaskedRenderer& r : renderers)
            text << "sprite " << r.position.x << " " << r.position.y << " " << r.size.x << " " << r.size.y << " " << int(r.tint.r) << " "
                 << int(r.tint.g) << " " << int(r.tint.b) << " 255 " << r.interaction << " " << DefaultLayerKey(r.order)
                 << (r.grouped ? " g\n" : "\n");
        return text.str();
    }

    // The scenes: one mask over the whole order, a custom range, overlapping masks and a mask in
    // a sorting group, each drawn through a camera's frame against the model; where the front
    // bound's decrement decides a renderer, the model without it must give another picture.
    void ExpectMaskScenes();

    // The render nodes are built as the player builds them, by a job pass and the main pass.
    ScopedJobWorkers m_Workers{2};
    bool m_OwnsSortingGroups = false;
    std::vector<Object*> m_Objects;
    Material* m_SpriteMaterial = nullptr;
    Material* m_MaskMaterial = nullptr;
    Sprite* m_SpriteSprite = nullptr;
    Sprite* m_MaskSprite = nullptr;
    Sprite* m_DiscSprite = nullptr;
};

struct SpriteMaskSceneRow
{
    const char* name;
    std::vector<PlacedMask> masks;
    std::vector<PlacedMaskedRenderer> renderers;
    // Whether the model without the decrements must give another picture.
    bool decrementShows;
    // The order of the sorting group of the grouped members (none without them).
    int16_t groupOrder = 0;
};

// Strips across the whole view, 0.75 units (12 pixels) high, from y = -1.5 up.
inline PlacedMaskedRenderer MaskedStrip(int row, ColorRGBA32 tint, int32_t interaction, int16_t order, bool grouped = false)
{
    return {Vector2f(-2.0f, -1.5f + 0.75f * float(row)), Vector2f(4.0f, 0.75f), tint, interaction, order, grouped};
}

// The cells of a 4 x 4 grid over the whole view, 14 pixels square on a 16-pixel pitch; cell
// (column, row) counted from the bottom left takes interaction (column + row) % 3 (none, inside,
// outside in turn), a tint of the palette by column and row, and the order orders[row].
inline std::vector<PlacedMaskedRenderer> MaskedGrid(const std::array<int16_t, 4>& orders)
{
    const ColorRGBA32 palette[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},  {255, 255, 0, 255},
                                   {0, 255, 255, 255}, {255, 0, 255, 255}, {255, 128, 0, 255}};
    std::vector<PlacedMaskedRenderer> cells;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            cells.push_back({Vector2f(-2.0f + float(column) + 0.0625f, -2.0f + float(row) + 0.0625f), Vector2f(0.875f, 0.875f),
                             palette[(column + 2 * row) % 7], (column + row) % 3, orders[size_t(row)]});
    return cells;
}

// The same strip drawn by a tilemap.
inline PlacedMaskedRenderer TilemapStrip(int row, ColorRGBA32 tint, int32_t interaction, int16_t order)
{
    PlacedMaskedRenderer strip = MaskedStrip(row, tint, interaction, order);
    strip.tilemap = true;
    return strip;
}

template<class SceneBase>
void SpriteMaskScene<SceneBase>::ExpectMaskScenes()
{
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255), yellow(255, 255, 0, 255), cyan(0, 255, 255, 255);
    const SpriteMaskSceneRow scenes[] = {
        // The disc (3 units, 3 pixels a texel) covers the middle cells whole and the outer ones
        // in part; its rim's 160 and 220 texels reach the cutoff of 0.5, its 40 and 90 ones not.
        {"a disc mask over a grid: none, inside, outside",
         {DiscMask(Vector2f(-1.5f, -1.5f), Vector2f(3.0f, 3.0f), 0.5f)},
         MaskedGrid({0, 1, 2, 3}),
         false},
        // The rows sort before, inside (two) and after the disc's range: the inside cells of the
        // first and the last row show nowhere, the outside ones everywhere over them.
        {"a disc mask's custom range over a grid: rows before, inside and after it",
         {DiscMask(Vector2f(-1.5f, -1.5f), Vector2f(3.0f, 3.0f), 0.2f, true, -5, 5)},
         MaskedGrid({-10, 0, 4, 10}),
         true},
        {"one mask over the whole order: none, inside, outside",
         {{Vector2f(-1.0f, -1.5f), Vector2f(2.0f, 3.0f)}},
         {MaskedStrip(0, red, 0, 0), MaskedStrip(1, green, 1, 1), MaskedStrip(2, blue, 2, 2), MaskedStrip(3, yellow, 1, 3)},
         false},
        {"a custom range: renderers before, inside and after it",
         {{Vector2f(-1.0f, -1.5f), Vector2f(2.0f, 3.0f), 0.5f, true, -5, 5}},
         {MaskedStrip(0, green, 1, -10), MaskedStrip(1, yellow, 1, 0), MaskedStrip(2, cyan, 1, 10), MaskedStrip(3, blue, 2, 10)},
         true},
        {"two overlapping masks add up",
         {{Vector2f(-1.5f, -1.5f), Vector2f(2.0f, 3.0f)}, {Vector2f(-0.5f, -1.5f), Vector2f(2.0f, 3.0f)}},
         {MaskedStrip(0, red, 0, 0), MaskedStrip(1, green, 1, 1), MaskedStrip(2, blue, 2, 2), MaskedStrip(3, yellow, 1, 3)},
         false},
        // The group (order 0) holds the mask (range -5 to 5) and a renderer inside the range; the
        // renderers of orders 1 and -1 outside the group sort after and before the whole group.
        {"a mask in a sorting group clips its group's renderers only",
         {{Vector2f(-1.0f, -1.5f), Vector2f(2.0f, 3.0f), 0.2f, true, -5, 5, true}},
         {MaskedStrip(0, green, 1, 0, true), MaskedStrip(1, yellow, 1, 1), MaskedStrip(2, cyan, 1, -1), MaskedStrip(3, blue, 2, 1)},
         false, 0},
        {"tilemaps show inside or outside a mask as sprite renderers do",
         {{Vector2f(-1.0f, -1.5f), Vector2f(2.0f, 3.0f), 0.5f, true, -5, 5}},
         {TilemapStrip(0, green, 1, 0), TilemapStrip(1, blue, 2, 1), TilemapStrip(2, cyan, 1, 10), TilemapStrip(3, red, 0, 0)},
         true},
    };
    for (const SpriteMaskSceneRow& scene : scenes)
    {
        SCOPED_TRACE(scene.name);
        GameObject& group = this->Keep(CreateGameObject("Group", "Transform", "SortingGroup", nullptr));
        group.QueryComponent<SortingGroup>()->SetSortingOrder(scene.groupOrder);
        std::vector<Transform*> members;
        for (const PlacedMask& mask : scene.masks)
        {
            Component& made = Place(mask);
            if (mask.grouped)
                members.push_back(made.GetGameObject().QueryTransform());
        }
        for (const PlacedMaskedRenderer& renderer : scene.renderers)
        {
            Component& made = renderer.tilemap ? static_cast<Component&>(PlaceTilemap(renderer)) : Place(renderer);
            if (renderer.grouped)
                members.push_back(made.GetGameObject().QueryTransform());
        }
        for (Transform* member : members)
            member->SetParent(group.QueryTransform(), kSetParentKeepWorldPose);
        GetSortingGroupManagerPtr()->Update();
        GLTestImage expected;
        ASSERT_TRUE(Reference(Description(scene.masks, scene.renderers, true, scene.groupOrder), expected));
        const GLTestImage actual = this->RenderAndReadBack();
        EXPECT_TRUE(this->Matches(actual, expected, 0));
        if (scene.decrementShows)
        {
            // Negative control: without the front bound's decrement the renderer after it would
            // show inside the mask.
            GLTestImage faulty;
            ASSERT_TRUE(Reference(Description(scene.masks, scene.renderers, false, scene.groupOrder), faulty));
            EXPECT_NE(actual.Bytes(), faulty.Bytes()) << "the decrement must show";
        }
        // Every made object a root again, so that the fixture destroys each once.
        for (Transform* member : members)
            member->SetParent(nullptr, kSetParentKeepWorldPose);
        this->DestroyMadeGameObjects();
        // The camera went with the made objects: the next scene makes its own.
        MakeSpriteCamera();
    }
}
} // namespace morix::test
