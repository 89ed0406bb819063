// Tilemaps drawn for real on the OpenGL device (llvmpipe) through a camera's frame: the cull
// finds the visible chunks, the jobs build them and the render nodes draw them. A test shader of
// ours writes the vertex colour, so each tile shows as its sprite's square in the tile's tint
// times the tilemap's colour. The expected picture is painted here from the cells, the sprites'
// sizes and the sort order (tiles of one texture drawn in that order, later ones on top); every
// edge falls on a pixel edge, so every pixel compares exactly. The other sort order's picture
// must not match.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string TileVertexColorProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\nuniform mat4 morix_ObjectToWorld;\nuniform mat4 morix_MatrixVP;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
           "out vec4 vs_COLOR0;\nvoid main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
           "    vs_COLOR0 = in_COLOR0;\n}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\nvoid main()\n{\n"
           "    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
}

// One tile: its cell, the sprite (0 to 3: textures of their own; sprite 1 is two units wide, the
// others one), its tint, and a quarter turn about its corner.
struct PlacedTile
{
    int x, y;
    int sprite;
    ColorRGBA tint;
    bool turned = false;
};

class TilemapGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        CreatePredefinedVertexLayouts();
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

    // A 32 x 32 pixel sprite, pivot at its lower-left corner, of units x units.
    Sprite& MakeSprite(float units)
    {
        Texture2D& texture = Produce<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(32, 32, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        Sprite& sprite = Produce<Sprite>();
        sprite.AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite.SetRectAndPivot(Rectf(0, 0, 32, 32), Vector2f(0.0f, 0.0f));
        sprite.SetPixelsToUnits(32.0f / units);
        SpriteRenderData& data = sprite.GetRenderData();
        data.texture = PPtr<Texture2D>(&texture);
        data.textureRect = sprite.GetRect();
        data.GenerateQuadMesh(sprite.GetRect(), sprite.GetOffset(), 32.0f / units);
        return sprite;
    }

    static float Units(int sprite) { return sprite == 1 ? 2.0f : 1.0f; }

    // The camera of half height 2 at the origin sees the tilemap's cells 0 to 3 (the tilemap
    // sits at (-2, -2)): 16 pixels a cell. Tiles of one sprite are painted chunk by chunk, the
    // chunks and the cells within each in the sort order.
    test::GLTestImage Expected(const std::vector<PlacedTile>& tiles, int32_t sortOrder, const ColorRGBA& tilemapColor,
                               int chunkSize = 32) const
    {
        std::vector<PlacedTile> ordered = tiles;
        const bool rowsDown = sortOrder == kTilemapSortTopLeft || sortOrder == kTilemapSortTopRight;
        const bool columnsLeft = sortOrder == kTilemapSortBottomRight || sortOrder == kTilemapSortTopRight;
        auto chunkOf = [chunkSize](int cell) { return cell >= 0 ? cell / chunkSize : -((-cell + chunkSize - 1) / chunkSize); };
        std::stable_sort(ordered.begin(), ordered.end(), [&](const PlacedTile& a, const PlacedTile& b) {
            if (chunkOf(a.y) != chunkOf(b.y))
                return rowsDown ? chunkOf(a.y) > chunkOf(b.y) : chunkOf(a.y) < chunkOf(b.y);
            if (chunkOf(a.x) != chunkOf(b.x))
                return columnsLeft ? chunkOf(a.x) > chunkOf(b.x) : chunkOf(a.x) < chunkOf(b.x);
            if (a.y != b.y)
                return rowsDown ? a.y > b.y : a.y < b.y;
            return columnsLeft ? a.x > b.x : a.x < b.x;
        });
        test::GLTestImage image(Width(), Height(), test::GLTestColor{0, 0, 0, 255});
        for (const PlacedTile& tile : ordered)
        {
            const float size = Units(tile.sprite);
            // A quarter turn counter-clockwise about the cell's corner puts the square left of it.
            const float x0 = tile.turned ? float(tile.x) - size : float(tile.x);
            const test::GLTestColor color{test::GLTestUnorm8(tile.tint.r * tilemapColor.r), test::GLTestUnorm8(tile.tint.g * tilemapColor.g),
                                          test::GLTestUnorm8(tile.tint.b * tilemapColor.b), test::GLTestUnorm8(tile.tint.a * tilemapColor.a)};
            image.Fill(int(x0 * 16.0f), int(float(tile.y) * 16.0f), int(size * 16.0f), int(size * 16.0f), color);
        }
        return image;
    }

    test::GLTestImage Draw(const std::vector<PlacedTile>& tiles, int32_t sortOrder, const ColorRGBA& tilemapColor,
                           const Vector3Int& chunkSize = Vector3Int(32, 32, 32))
    {
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(2.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        test::ScenePassDesc pass;
        pass.program = TileVertexColorProgram(Level());
        pass.culling = 0;
        Material& material = MakeMaterial(MakeShader("Test/TileVertexColor", {pass}), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        m_Material = &material;
        for (int i = 0; i < 4; ++i)
            m_Sprites.push_back(&MakeSprite(Units(i)));

        GameObject& grid = Keep(CreateGameObject("Grid", "Transform", "Grid", nullptr));
        // Destroyed with the grid above it.
        GameObject& object = *CreateGameObject("Tilemap", "Transform", "Tilemap", "TilemapRenderer", nullptr);
        object.QueryTransform()->SetParent(grid.QueryTransform(), kSetParentKeepLocalPose);
        object.QueryTransform()->SetPosition(Vector3f(-2.0f, -2.0f, 0.0f));
        m_Asset = &Keep(CreateGameObject("TileAsset", "Transform", nullptr));
        Tilemap& tilemap = *object.QueryComponent<Tilemap>();
        m_Tilemap = &tilemap;
        tilemap.SetTileAnchor(Vector3f(0.0f, 0.0f, 0.0f));
        tilemap.SetTilemapColor(tilemapColor);
        TilemapRenderer& renderer = *object.QueryComponent<TilemapRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterialID(0, material.GetInstanceID());
        renderer.SetSortOrder(sortOrder);
        renderer.SetChunkSize(chunkSize);
        for (const PlacedTile& tile : tiles)
            Place(tile);
        return RenderAndReadBack();
    }

    void Place(const PlacedTile& tile)
    {
        {
            const Vector3Int cell(tile.x, tile.y, 0);
            m_Tilemap->SetTileAsset(cell, m_Asset->GetInstanceID());
            TileData data;
            data.sprite = m_Sprites[size_t(tile.sprite)]->GetInstanceID();
            data.color = tile.tint;
            if (tile.turned)
            {
                data.transform.SetIdentity();
                data.transform(0, 0) = 0.0f;
                data.transform(0, 1) = -1.0f;
                data.transform(1, 0) = 1.0f;
                data.transform(1, 1) = 0.0f;
            }
            m_Tilemap->SetTileData(cell, data);
        }
    }

    // The chunk jobs run on workers.
    test::ScopedJobWorkers m_Workers{2};
    std::vector<Object*> m_Objects;
    std::vector<Sprite*> m_Sprites;
    GameObject* m_Asset = nullptr;
    Tilemap* m_Tilemap = nullptr;
    Material* m_Material = nullptr;
};

// Four sprites of four textures; the two-unit sprite's tiles overlap one another, so the sort
// order decides which shows; one tile is turned.
const std::vector<PlacedTile> kTiles = {
    {0, 0, 1, ColorRGBA(1.0f, 0.2f, 0.2f, 1.0f)}, {1, 0, 1, ColorRGBA(0.2f, 1.0f, 0.2f, 1.0f)},
    {0, 1, 1, ColorRGBA(0.2f, 0.2f, 1.0f, 1.0f)}, {1, 1, 1, ColorRGBA(1.0f, 1.0f, 0.2f, 1.0f)},
    {3, 0, 0, ColorRGBA(0.6f, 0.4f, 1.0f, 1.0f)}, {3, 3, 2, ColorRGBA(0.4f, 1.0f, 1.0f, 1.0f), true},
    {0, 3, 3, ColorRGBA(1.0f, 0.6f, 0.8f, 1.0f)},
};

TEST_F(TilemapGLTest, TilesDrawTheirSpritesInTheBottomLeftOrder)
{
    const ColorRGBA color(1.0f, 1.0f, 0.8f, 1.0f);
    const test::GLTestImage actual = Draw(kTiles, kTilemapSortBottomLeft, color);
    EXPECT_TRUE(Matches(actual, Expected(kTiles, kTilemapSortBottomLeft, color), 0));
    EXPECT_NE(actual.Bytes(), Expected(kTiles, kTilemapSortTopRight, color).Bytes()) << "the sort order shows in the picture";
}

TEST_F(TilemapGLTest, TilesDrawTheirSpritesInTheTopRightOrder)
{
    const ColorRGBA color(0.8f, 1.0f, 1.0f, 1.0f);
    const test::GLTestImage actual = Draw(kTiles, kTilemapSortTopRight, color);
    EXPECT_TRUE(Matches(actual, Expected(kTiles, kTilemapSortTopRight, color), 0));
    EXPECT_NE(actual.Bytes(), Expected(kTiles, kTilemapSortBottomLeft, color).Bytes()) << "the sort order shows in the picture";
}
// Edits between frames make only their chunks stale (chunks of 2 x 2 cells here): the next frame
// shows the tilemap as edited, as a tilemap built fresh in that state would.
TEST_F(TilemapGLTest, EditsBetweenFramesShowInTheNextFrame)
{
    const ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
    const test::GLTestImage first = Draw(kTiles, kTilemapSortBottomLeft, color, Vector3Int(2, 2, 1));
    EXPECT_TRUE(Matches(first, Expected(kTiles, kTilemapSortBottomLeft, color), 0));
    std::vector<PlacedTile> edited = kTiles;
    // A new tint, a tile gone and a tile added, each in another chunk.
    m_Tilemap->SetColor(Vector3Int(1, 1, 0), ColorRGBA(0.2f, 0.8f, 0.8f, 1.0f));
    edited[3].tint = ColorRGBA(0.2f, 0.8f, 0.8f, 1.0f);
    m_Tilemap->SetTileAsset(Vector3Int(3, 0, 0), 0);
    edited.erase(edited.begin() + 4);
    const PlacedTile added{3, 2, 0, ColorRGBA(0.8f, 0.8f, 0.2f, 1.0f)};
    Place(added);
    edited.push_back(added);
    TilemapRenderer& renderer = *m_Tilemap->GetGameObject().QueryComponent<TilemapRenderer>();
    const uint32_t stampBefore = renderer.GetMaterialStamp();
    const int32_t dirtyBefore = renderer.GetDirtyStamp();
    const test::GLTestImage second = RenderAndReadBack();
    EXPECT_EQ(stampBefore, renderer.GetMaterialStamp()) << "material stamp moved";
    EXPECT_EQ(dirtyBefore, renderer.GetDirtyStamp()) << "dirty stamp moved";
    EXPECT_TRUE(Matches(second, Expected(edited, kTilemapSortBottomLeft, color), 0));
    EXPECT_NE(second.Bytes(), first.Bytes());
}
// A script's worth of edits every frame under two cameras and four workers: 100 frames of 50
// placements and removals of overlapping tiles, the material's content changed every tenth frame
// (every chunk stale, last at frame 94); the last picture is the one the final tiles paint.
TEST_F(TilemapGLTest, ManyFramesOfEditsUnderTwoCamerasEndInTheEditedPicture)
{
    test::ScopedJobWorkers workers(4);
    const ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
    Draw({}, kTilemapSortBottomLeft, color, Vector3Int(2, 2, 1));
    Camera& second = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    second.SetOrthographic(true);
    second.SetOrthographicSize(2.0f);
    second.SetNearClipPlane(0.3f);
    second.SetFarClipPlane(30.0f);
    const ColorRGBA palette[4] = {ColorRGBA(1.0f, 0.2f, 0.2f, 1.0f), ColorRGBA(0.2f, 1.0f, 0.2f, 1.0f), ColorRGBA(0.2f, 0.2f, 1.0f, 1.0f),
                                  ColorRGBA(1.0f, 1.0f, 0.2f, 1.0f)};
    std::map<std::pair<int, int>, PlacedTile> placed;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-1, 4);
    std::uniform_int_distribution<int> choice(0, 4);
    for (int frame = 0; frame < 100; ++frame)
    {
        for (int edit = 0; edit < 50; ++edit)
        {
            const int x = coordinate(random), y = coordinate(random), pick = choice(random);
            if (pick == 4)
            {
                m_Tilemap->SetTileAsset(Vector3Int(x, y, 0), 0);
                placed.erase({x, y});
                continue;
            }
            // A tile placed again keeps its colour: the cell is emptied first.
            const PlacedTile tile{x, y, 1, palette[pick]};
            m_Tilemap->SetTileAsset(Vector3Int(x, y, 0), 0);
            Place(tile);
            placed[{x, y}] = tile;
        }
        if (frame % 10 == 4)
            m_Material->SetColor(FastPropertyName("_Color"), ColorRGBA(1.0f, 1.0f, 1.0f, float(frame) / 100.0f));
        RenderAndReadBack();
    }
    std::vector<PlacedTile> tiles;
    for (const auto& [cell, tile] : placed)
        tiles.push_back(tile);
    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(tiles, kTilemapSortBottomLeft, color, 2), 0));
    // The chunks keep fences of these workers' jobs: they go before the workers do.
    DestroyMadeGameObjects();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
