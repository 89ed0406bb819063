// The tilemap renderer's chunks: the cache map against a Python transcription of its hash and
// probing, the chunk of a cell against exact floor division, the visible cell rectangle
// against NumPy's plane test of every chunk block, trimming by count and age, rebuild
// scheduling, and the chunk meshes the build jobs write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Rendering/TilemapBlockCulling.h"
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCache.h"
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs one mode of the Python reference script on the given input and returns the text it prints.
// The tests build that input while they run the C++ code, so both sides see the same operations.
// Extra arguments switch on altered models such as "nofloor" and "noreverse", which serve as
// negative controls.
std::string Model(const char* mode, const std::string& input, const std::vector<std::string>& extra = {})
{
    return test::RunPythonFixture(std::string(MORIX_TILEMAP_FIXTURES) + "/tilemap_reference.py", {mode}, input, extra);
}

// Blank lines are dropped, so a trailing newline in the script's output adds no row. For the same
// reason a row that is meant to be compared must not be empty, or the two lists would stop lining
// up.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Each of the 10000 steps gives one row, and each 1000th step adds a dump of all buckets, 10010
// rows in all. The dump compares where entries lie in the table, which the counts and lookups
// alone would not show.
TEST(TilemapChunkMap, BucketsMatchTheModelThroughRandomInsertsErasesAndLookups)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> key(-40, 40);
    std::uniform_int_distribution<int> kind(0, 9);
    std::ostringstream input;
    std::vector<std::string> ours;
    TilemapChunkMap map(kMemTilemap);
    // Chunks owned by the test: the map holds pointers only.
    std::vector<TilemapChunk> storage(1);
    for (int step = 0; step < 10000; ++step)
    {
        // The keys come from 81 x 81 pairs, few enough that inserts hit keys already present and
        // erases hit absent ones. The factor spreads y over a wide range yet stays within an int:
        // 40 * 1000003 is 40000120.
        const int x = key(random), y = key(random) * 1000003;
        const int k = kind(random);
        // Half the steps insert (0 to 4), three in ten erase (5 to 7) and the rest (8 and 9) only
        // look up, so the map tends to grow while deleted buckets keep appearing.
        const char op = k < 5 ? 'i' : (k < 8 ? 'e' : 'f');
        input << op << " " << x << " " << y << "\n";
        // The lookup comes before the operation and the counts are read after it. Inserting a new
        // key into an empty map therefore logs found 0 with count 1, and the model must keep the
        // same order.
        const bool found = map.Find(x, y) != nullptr;
        if (op == 'i')
        {
            // Insert must also report success for a key that is already in the map, since repeated
            // keys are common here.
            EXPECT_TRUE(map.Insert(x, y, &storage[0]));
        }
        else if (op == 'e')
            map.Erase(x, y);
        ours.push_back(std::to_string(found ? 1 : 0) + " " + std::to_string(map.GetCount()) + " " + std::to_string(map.GetBucketCount()));
        if (step % 1000 == 999)
        {
            // Asks the model for its bucket dump at this same point; the dump built below is the
            // matching row. Leaving out either one would shift all the rows after it.
            input << "d\n";
            std::string dump;
            for (uint32_t i = 0; i < map.GetBucketCount(); ++i)
            {
                const TilemapChunkMap::Bucket& bucket = map.GetBuckets()[i];
                char text[48];
                // The tag is printed for dead buckets too, so empty and deleted ones are told
                // apart. Their coordinates are printed as 0 because what an unused bucket holds is
                // not part of the comparison.
                const bool live = bucket.tag < TilemapChunkMap::kDeletedTag;
                std::snprintf(text, sizeof(text), "%s%08x %d %d", i == 0 ? "" : " ", bucket.tag, live ? bucket.x : 0, live ? bucket.y : 0);
                dump += text;
            }
            ours.push_back(dump);
        }
    }
    const std::vector<std::string> model = Lines(Model("chunkmap", input.str()));
    // The sizes must agree before the loop indexes the model's rows with our count.
    ASSERT_EQ(model.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
    {
        // The loop stops at the first differing row: each state follows from the one before, so
        // the rows after a difference say nothing new.
        ASSERT_EQ(ours[i], model[i]) << "line " << i;
    }
}

TEST(TilemapChunkMap, AnEmptyMapAllocatesNothingAndChurnDoesNotGrowIt)
{
    TilemapChunkMap map(kMemTilemap);
    EXPECT_EQ(map.GetBucketCount(), 0u);
    EXPECT_EQ(map.Find(0, 0), nullptr);
    TilemapChunk chunk;
    // 16 live chunks with a long stream of replacements: deleted buckets are reclaimed.
    for (int i = 0; i < 5000; ++i)
    {
        // Key i goes in before key i - 16 comes out, so the map briefly holds 17 chunks. At i = 16
        // the key erased is (0, 0), the first one inserted.
        ASSERT_TRUE(map.Insert(i, -i, &chunk));
        if (i >= 16)
        {
            // Erase hands back the stored pointer, which lets a caller dispose of the chunk it
            // took out of the map.
            EXPECT_EQ(map.Erase(i - 16, 16 - i), &chunk);
        }
    }
    EXPECT_EQ(map.GetCount(), 16u);
    // 5000 different keys passed through, yet the table stays at 64 buckets. If deleted buckets
    // were not reused or cleaned out, the table would fill with them and have to grow or probe
    // ever further.
    EXPECT_EQ(map.GetBucketCount(), 64u);
    // Key 4983 is the last one erased and 4999 the last one inserted, so the two lookups check
    // both edges of the window of live keys, 4984 to 4999.
    EXPECT_EQ(map.Find(4999 - 16, 16 - 4999), nullptr);
    EXPECT_EQ(map.Find(4999, -4999), &chunk);
}

TEST(TilemapChunkOfCell, IsExactFloorDivisionFarBeyondFloatPrecision)
{
    struct Row
    {
        int32_t cell, size, chunk;
    };
    // The negative rows separate floor from C++ division, which rounds toward zero: -1 / 32 would
    // give 0 and -33 / 32 would give -1, where the chunks are -1 and -2. The last row checks that
    // the lowest int32 survives without overflow.
    const Row rows[] = {{-1, 32, -1}, {31, 32, 0}, {32, 32, 1}, {0, 32, 0}, {-32, 32, -1}, {-33, 32, -2}, {INT32_MIN, 1, INT32_MIN}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(ChunkOfCell(row.cell, row.size), row.chunk) << row.cell << " / " << row.size;
    }
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> cell(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> size(1, 40);
    std::ostringstream input;
    std::vector<std::string> ours;
    for (int i = 0; i < 2000; ++i)
    {
        // Half near the float boundary at 2^24, half anywhere.
        const int32_t c = i % 2 == 0 ? (1 << 24) + int32_t(random() % 200) - 100 : cell(random);
        // Every third size is 3, whose quotients are not exact in floating point. Cell 16777221
        // with size 3 is exactly chunk 5592407, but as a float the cell rounds to 16777220 and the
        // floor of its quotient is 5592406.
        const int32_t s = i % 3 == 0 ? 3 : size(random);
        input << c << " " << s << "\n";
        ours.push_back(std::to_string(ChunkOfCell(c, s)));
    }
    EXPECT_EQ(ours, Lines(Model("chunkof", input.str())));
}

// Gives chunk tests a scene with a spy graphics device, a time manager driven by a hand-moved
// clock, and helpers that make renderers, textures, sprites and tile batches. It swaps
// process-wide state in SetUp and puts it back in TearDown, so tests using it cannot share a
// process in parallel.
class TilemapChunkTest : public test::TilemapSceneTest
{
protected:
    void SetUp() override
    {
        // The whole capabilities struct is copied before the two fields below are changed, so
        // TearDown can restore it with one assignment.
        m_Caps = GraphicsCapabilitiesInstance();
        // Textures take their ids from the back-end device; draws go to its recording buffer.
        m_PreviousMain = GetMainGfxDevice();
        m_PreviousBackend = BackendGfxDevice();
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        GraphicsCapabilitiesInstance().maxTextureSize = 16384;
        GraphicsCapabilitiesInstance().npotSupport = 2;
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // The manager is put in its slot before it is reset and woken, so code that looks the time
        // manager up by slot finds this one and not the previous one.
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        TimeManagerClock clock;
        // The clock reads m_Seconds through userData, so time stands still unless Advance moves
        // it. The pointer leads into the fixture, which outlives the manager because TearDown
        // deletes the manager first.
        clock.now = [](void* seconds) { return *static_cast<double*>(seconds); };
        clock.userData = &m_Seconds;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
        Advance();
    }
    // The order matters: the scene goes first because its tilemaps refer to the sprites and
    // textures, then the assets, then the time manager, and the devices last because textures take
    // their ids from them. The manager leaves its slot before it is deleted, so the slot never
    // points at a dead object.
    void TearDown() override
    {
        test::TilemapSceneTest::TearDown();
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            Object::Delete(*it);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
        SetBackendGfxDevice(m_PreviousBackend);
        SetMainGfxDevice(m_PreviousMain);
        GraphicsCapabilitiesInstance() = m_Caps;
    }
    // Each frame adds 0.02 seconds and one manager update. Chunk stamps and ages are counted in
    // frames, so a test calls this when it needs two events to carry different stamps.
    void Advance(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            m_Seconds += 0.02;
            m_Time->Update();
        }
    }
    int32_t Frame() const { return m_Time->GetFrameCount(); }

    // Builds a grid object with a tilemap below it and puts the renderer on the tilemap's own
    // object, where it finds its Tilemap. The reference belongs to the scene and holds until the
    // base TearDown. gridOut lets a caller reach the Grid component to change the cell layout.
    TilemapRenderer& MakeRenderer(GameObject** gridOut = nullptr)
    {
        GameObject& grid = Node("grid", nullptr, "Grid");
        if (gridOut != nullptr)
            *gridOut = &grid;
        Tilemap& tilemap = MakeTilemap(&grid);
        AddComponent(tilemap.GetGameObject(), TilemapRenderer::GetStaticTypeRecord());
        return *tilemap.GetGameObject().QueryComponent<TilemapRenderer>();
    }
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Textures go to the front of the list while sprites and materials go to the back.
        // TearDown walks the list backwards, so each sprite is deleted before the texture it
        // refers to, whatever order a test made them in.
        m_Assets.insert(m_Assets.begin(), texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        return texture;
    }
    // A quad sprite of the whole texture, one unit per 16 pixels, pivot at its centre.
    Sprite* MakeQuadSprite(Texture2D* texture)
    {
        auto* sprite =
            static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Assets.push_back(sprite);
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        const Rectf rect(0.0f, 0.0f, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        sprite->SetRectAndPivot(rect, Vector2f(0.5f, 0.5f));
        sprite->SetPixelsToUnits(16.0f);
        SpriteRenderData& data = sprite->GetRenderData();
        data.texture = PPtr<Texture2D>(texture);
        data.textureRect = rect;
        // At 16 pixels a unit with a centred pivot, a 16 x 16 texture gives a quad from -0.5 to
        // 0.5 on both axes, and a 32 x 16 one a quad 2 units wide and 1 high.
        data.GenerateQuadMesh(rect, sprite->GetOffset(), 16.0f);
        return sprite;
    }
    // Puts a tile in the cell and writes its data directly. A null sprite still places a tile,
    // with sprite id 0, so the cell is occupied but draws nothing.
    void Place(Tilemap& tilemap, const Vector3Int& cell, const Sprite* sprite)
    {
        tilemap.SetTileAsset(cell, Asset("tile"));
        TileData data;
        data.sprite = sprite != nullptr ? sprite->GetInstanceID() : 0;
        tilemap.SetTileData(cell, data);
    }
    // The batches one chunk's tile job makes.
    TilemapChunkBuild BuildTiles(TilemapRenderer& renderer, const Vector2Int& chunk)
    {
        // Fills in by hand the job description and runs the tile step on the calling thread. The
        // result can be read at once without a fence, and the mesh step is left for the test to
        // run or skip.
        TilemapRebuildJob job;
        job.tilemap = renderer.GetTilemap();
        job.chunkSize = renderer.GetChunkSize();
        job.sortOrder = renderer.GetSortOrder();
        job.snapshot = CreateTilemapSpriteSnapshot(*job.tilemap, nullptr);
        TilemapChunkBuild build;
        BuildChunkTiles(job, chunk, build);
        // This gives back the reference made a few lines up. The batches hold references of their
        // own, so the snapshot stays alive as long as the build needs it.
        job.snapshot->Release();
        return build;
    }
    // For tests that stop after the tile step: each batch's snapshot reference has to be given
    // back by hand. Tests that go on to BuildChunkMeshes do not call this. Clearing the list keeps
    // a second call from releasing the same references again.
    static void ReleaseBatches(TilemapChunkBuild& build)
    {
        for (TilemapChunkBatch& batch : build.batches)
            batch.snapshot->Release();
        build.batches.clear();
    }

    test::ChunkSpyDevice device;
    GfxDevice* m_PreviousMain = nullptr;
    GfxDevice* m_PreviousBackend = nullptr;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    double m_Seconds = 10.0;
    GraphicsCapabilities m_Caps;
    std::vector<Object*> m_Assets;
};

// Writes the matrix row by row with a leading space, so it can follow a keyword directly. Nine
// significant digits are enough for a float to be read back as the same value, so the model works
// on the very matrices the renderer used.
std::string Text(const Matrix4x4f& m)
{
    std::ostringstream out;
    out.precision(9);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out << " " << m(row, column);
    return out.str();
}

struct VisibleCase
{
    bool perspective;
    Vector3f cameraPosition;
    // In degrees; Cull converts it to radians before it makes the quaternion.
    Vector3f tilemapEuler;
    Vector3f tilemapScale;
    Vector3f cellSize, cellGap;
    int32_t swizzle;
    Vector3Int origin, size;
    Vector3Int chunkSize;
    // Camera yaw and pitch in degrees (the camera looks along +z unturned).
    float cameraYaw = 0.0f, cameraPitch = 0.0f;
};

// The cases vary projection, tilt, mirrored scale, gaps, swizzle, negative origins and bounds with
// z size 0. The flat case is the only one with a positive camera z, and the first visibility test
// picks it out by that sign, so a new case with a positive z would also be run through the
// "nofloor" control.
const VisibleCase kVisibleCases[] = {
    {false, Vector3f(10, 8, -10), Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 1, 0), Vector3f(0, 0, 0), 0, Vector3Int(0, 0, 0),
     Vector3Int(64, 64, 1), Vector3Int(32, 32, 32)},
    {true, Vector3f(30, 20, -25), Vector3f(0, 0, 30), Vector3f(2, 0.5f, 1), Vector3f(1, 1, 0), Vector3f(0.25f, 0.5f, 0), 0,
     Vector3Int(-100, -60, 0), Vector3Int(400, 300, 1), Vector3Int(10, 10, 1)},
    {true, Vector3f(5, 5, -8), Vector3f(20, 10, 0), Vector3f(1, 1, 1), Vector3f(0.5f, 2, 1), Vector3f(0.1f, 0, 0), 1, Vector3Int(-7, 3, 0),
     Vector3Int(40 * 8, 40 * 8, 0), Vector3Int(8, 8, 1)},
    {false, Vector3f(-4, 3, -10), Vector3f(0, 0, -45), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(0, 0, 0), 2, Vector3Int(0, 0, 0),
     Vector3Int(31, 17, 2), Vector3Int(3, 5, 1)},
    // A flat tilemap at z 0.5 behind the near plane at 0.55 but for the least half depth.
    {false, Vector3f(0, 0, 0.25f), Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(0, 0, 0), 0, Vector3Int(-5, -5, 0),
     Vector3Int(10, 10, 0), Vector3Int(4, 4, 1)},
    {true, Vector3f(200, 200, -5), Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 1, 0), Vector3f(0, 0, 0), 0, Vector3Int(0, 0, 0),
     Vector3Int(64, 64, 1), Vector3Int(32, 32, 32)},
};

// The renderer's rectangle for a case, as "minx miny maxx maxy", and the model's input.
struct VisibleRun
{
    std::string ours;
    // Kept so that a test can run the model again on the same scene with another switch.
    std::string input;
    bool seen = false;
};

class TilemapVisibilityTest : public TilemapChunkTest
{
protected:
    // Builds a fresh scene for the case, culls it and returns both the renderer's rectangle and
    // the text from which the model works out its own. mostBlocksWalked is the largest range
    // tested block by block; 0 sends every range to the search instead.
    VisibleRun Cull(const VisibleCase& c, uint64_t mostBlocksWalked, const std::string& extraInput = {})
    {
        GameObject* gridObject = nullptr;
        TilemapRenderer& renderer = MakeRenderer(&gridObject);
        Grid& grid = *gridObject->QueryComponent<Grid>();
        grid.SetCellSize(c.cellSize);
        grid.SetCellGap(c.cellGap);
        grid.SetCellSwizzle(c.swizzle);
        Tilemap& tilemap = *renderer.GetTilemap();
        tilemap.SetOrigin(c.origin);
        tilemap.SetSize(c.size);
        Transform& transform = *tilemap.GetGameObject().QueryTransform();
        // The offset keeps the tilemap's local space apart from world space in every case, so
        // leaving out its transform would show. Its z of 0.5 is also what the flat case's distance
        // to the near plane is worked out from.
        transform.SetLocalPosition(Vector3f(1.5f, -2.0f, 0.5f));
        transform.SetLocalRotation(EulerToQuaternion(c.tilemapEuler * (3.14159265f / 180.0f)));
        transform.SetLocalScale(c.tilemapScale);
        renderer.SetChunkSize(c.chunkSize);

        Matrix4x4f projection, view;
        if (c.perspective)
            projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        else
            projection.SetOrtho(-12.0f, 12.0f, -8.0f, 8.0f, 0.3f, 1000.0f);
        // The camera looks along +z: view space looks down -z.
        Matrix4x4f flip;
        // The inverse camera transform leaves points ahead at positive z, while the projection
        // expects them at negative z. In the first case the camera is at z -10 and the tilemap at
        // 0.5: the inverse gives 10.5 and the flip -10.5, inside the depth range of 0.3 to 1000.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        view.SetTRInverse(c.cameraPosition, EulerToQuaternion(Vector3f(c.cameraPitch, c.cameraYaw, 0.0f) * (3.14159265f / 180.0f)));
        view = flip * view;
        const Matrix4x4f clip = projection * view;
        const Matrix4x4f world = transform.GetLocalToWorldMatrix();

        VisibleRun run;
        std::ostringstream input;
        // The model gets the finished world and clip matrices, not the angles and positions they
        // came from. A difference in its answer therefore lies in the plane test or the cell
        // layout and not in how the two sides build a matrix.
        input << "matrix" << Text(world) << "\nclip" << Text(clip) << "\ngrid " << c.cellSize.x << " " << c.cellSize.y << " "
              << c.cellSize.z << " " << c.cellGap.x << " " << c.cellGap.y << " " << c.cellGap.z << " " << c.swizzle << "\nbounds "
              << c.origin.x << " " << c.origin.y << " " << c.origin.z << " " << c.size.x << " " << c.size.y << " " << c.size.z << "\nchunk "
              << c.chunkSize.x << " " << c.chunkSize.y << "\n"
              << extraInput;
        run.input = input.str();
        EXPECT_TRUE(renderer.ComputeVisibleCellRect(clip, mostBlocksWalked));
        const TilemapCellRect& rect = renderer.GetVisibleCellRect();
        std::ostringstream ours;
        // The edges are floats, and 2147483647.0f is really 2^31, one more than an int32 holds. A
        // plain cast of such an edge would be undefined; the saturating one clamps it to the int32
        // range so that it prints as an exact integer.
        ours << SaturatingToInt32(rect.minX) << " " << SaturatingToInt32(rect.minY) << " " << SaturatingToInt32(rect.maxX) << " "
             << SaturatingToInt32(rect.maxY);
        run.ours = ours.str();
        run.seen = renderer.GetVisibleChunkCount() != 0;
        return run;
    }
};

TEST_F(TilemapVisibilityTest, TheVisibleRectangleMatchesNumPysPlaneTestOfEveryBlock)
{
    int seen = 0;
    for (const VisibleCase& c : kVisibleCases)
    {
        // With the renderer's own limit a small range is walked block by block. The next test runs
        // the same cases with limit 0, so between them both ways of culling are held to one model.
        const VisibleRun run = Cull(c, TilemapRenderer::kMostChunkBlocksWalked);
        const std::vector<std::string> model = Lines(Model("visible", run.input));
        ASSERT_EQ(model.size(), 1u);
        EXPECT_EQ(run.ours, model[0]) << "camera at " << c.cameraPosition.x << " " << c.cameraPosition.y;
        seen += run.seen ? 1 : 0;
        // True for the flat case alone. Its camera is at z 0.25 with the near plane 0.3 ahead, at
        // 0.55, just past the tilemap at 0.5.
        if (c.cameraPosition.z > 0.0f)
        {
            // Without the 0.1 floor on the half depth a flat tilemap's blocks differ.
            EXPECT_NE(run.ours, Lines(Model("visible", run.input, {"nofloor"}))[0]);
        }
    }
    // The last camera looks past the tilemap; the others see part of it.
    EXPECT_EQ(seen, 5);
}

// The search that stands in for the walk of every block of a large range finds the same
// rectangle as NumPy's walk: the cases above and turned cameras over turned tilemaps, every
// range searched however small.
TEST_F(TilemapVisibilityTest, TheSearchOfTheSeenBlocksMatchesNumPysWalkOfEveryBlock)
{
    std::vector<VisibleCase> cases(std::begin(kVisibleCases), std::end(kVisibleCases));
    std::mt19937 random(4271);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f), angle(-40.0f, 40.0f), scale(0.3f, 2.5f);
    std::uniform_int_distribution<int> chunk(1, 6);
    for (int i = 0; i < 14; ++i)
    {
        // The six base cases are used in turn and supply just the cell size, gap and swizzle here;
        // the camera, the tilemap's transform, the bounds and the chunk size are all replaced
        // below.
        VisibleCase c = kVisibleCases[size_t(i) % std::size(kVisibleCases)];
        c.perspective = i % 3 != 0;
        // The camera stays between 10 and 40 units in front of z 0, since half of at most 60 is
        // added to the 10. With yaw and pitch up to 40 degrees, most views still meet the tilemap.
        c.cameraPosition = Vector3f(position(random), position(random), -10.0f - std::fabs(position(random)) * 0.5f);
        c.cameraYaw = angle(random);
        c.cameraPitch = angle(random);
        c.tilemapEuler = Vector3f(angle(random) * 0.5f, angle(random) * 0.5f, angle(random) * 4.0f);
        c.tilemapScale = Vector3f(scale(random), scale(random), 1.0f);
        c.chunkSize = Vector3Int(chunk(random), chunk(random), 1);
        c.origin = Vector3Int(-60, -50, 0);
        // Bounds with z size 0 and z size 1 alternate, so flat bounds are searched as well as ones
        // with a layer of depth.
        c.size = Vector3Int(120, 110, i % 2);
        cases.push_back(c);
    }
    int seen = 0;
    for (const VisibleCase& c : cases)
    {
        // Limit 0 means no range is small enough to be walked, so the search is used even where a
        // walk would be cheap.
        const VisibleRun run = Cull(c, 0);
        const std::vector<std::string> model = Lines(Model("visible", run.input));
        ASSERT_EQ(model.size(), 1u);
        // The whole input is printed on a mismatch, so the failing random case can be given to the
        // script again by itself.
        EXPECT_EQ(run.ours, model[0]) << run.input;
        seen += run.seen ? 1 : 0;
    }
    // Most cameras see part of their tilemap: the cases test found blocks, not only empty ones.
    EXPECT_GE(seen, 12);
}

// Tiles at the four int32 corners: the bounds span 2^27 x 2^27 chunk blocks, which the search
// crosses with a few thousand tests. The rectangle is NumPy's walk of a window of blocks that
// holds all the camera can see (the tilemap is flat and unturned under an unturned camera).
TEST_F(TilemapVisibilityTest, TilesAtTheInt32CornersAreCulledWithoutWalkingTheirBounds)
{
    GameObject* gridObject = nullptr;
    TilemapRenderer& renderer = MakeRenderer(&gridObject);
    Tilemap& tilemap = *renderer.GetTilemap();
    for (const Vector3Int& corner : {Vector3Int(INT32_MIN, INT32_MIN, 0), Vector3Int(INT32_MAX, INT32_MIN, 0),
                                     Vector3Int(INT32_MIN, INT32_MAX, 0), Vector3Int(INT32_MAX, INT32_MAX, 0)})
        tilemap.SetTileAsset(corner, Asset("tile"));
    // Shows that the bounds grew from the corner tiles themselves, with the origin at the lowest
    // int32. The full extent is 2^32 cells each way, more than an int32 size can hold.
    ASSERT_EQ(tilemap.GetOrigin(), Vector3Int(INT32_MIN, INT32_MIN, 0));
    struct Case
    {
        bool perspective;
        Vector3f camera;
    };
    // The third camera has a negative x so that rounding below zero is covered. The last one
    // stands at z 5 looking along +z, so the tilemap at z 0 is behind it and nothing should be
    // seen.
    const Case cases[] = {
        {false, Vector3f(0, 0, -10)}, {true, Vector3f(3, -70, -20)}, {false, Vector3f(-200, 100, -10)}, {true, Vector3f(0, 0, 5)}};
    for (const Case& c : cases)
    {
        Matrix4x4f projection, view, flip;
        if (c.perspective)
            projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        else
            projection.SetOrtho(-12.0f, 12.0f, -8.0f, 8.0f, 0.3f, 1000.0f);
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        view.SetTranslate(-c.camera);
        const Matrix4x4f clip = projection * flip * view;
        ASSERT_TRUE(renderer.ComputeVisibleCellRect(clip));
        const TilemapCellRect& rect = renderer.GetVisibleCellRect();
        std::ostringstream ours, input;
        ours << SaturatingToInt32(rect.minX) << " " << SaturatingToInt32(rect.minY) << " " << SaturatingToInt32(rect.maxX) << " "
             << SaturatingToInt32(rect.maxY);
        // 40 blocks of 32 cells each way from the camera: more than a 60-degree view sees of a
        // plane 20 units away.
        const int32_t bx = int32_t(std::floor(c.camera.x / 32.0f)), by = int32_t(std::floor(c.camera.y / 32.0f));
        // The bounds as far as the int32 range goes: 2^32 cells from its lowest.
        input << "matrix" << Text(Matrix4x4f::Identity()) << "\nclip" << Text(clip) << "\ngrid 1 1 0 0 0 0 0\nbounds " << INT32_MIN << " "
              << INT32_MIN << " 0 4294967296 4294967296 1\nchunk 32 32\nwindow " << bx - 40 << " " << by - 40 << " " << bx + 40 << " "
              << by + 40 << "\n";
        const std::vector<std::string> model = Lines(Model("visible", input.str()));
        ASSERT_EQ(model.size(), 1u);
        EXPECT_EQ(ours.str(), model[0]) << "camera at " << c.camera.x << " " << c.camera.y << " " << c.camera.z;

        Plane planes[kFrustumPlaneCount];
        ExtractFrustumPlanes(clip, planes);
        // A second culler with the same planes and chunk size is run here to count its plane
        // tests. The renderer's result above shows what was found, and this shows what finding it
        // cost.
        const TilemapBlockCuller culler(tilemap, Matrix4x4f::Identity(), planes, 32, 32);
        // A saturated size reaches the end of the int32 range: the blocks up to 2^31 / 32.
        const TilemapBlockRect all{INT32_MIN / 32, INT32_MIN / 32, int64_t(1) << 26, int64_t(1) << 26};
        culler.FindVisibleBlockExtremes(all);
        // The limit is 20000 tests for a range of about 2^54 blocks. A search that fell back to
        // walking rows or columns would go far past it.
        EXPECT_LT(culler.GetLastSearchTests(), 20000u) << "camera at " << c.camera.x << " " << c.camera.y << " " << c.camera.z;
    }
}

// Bounds from damaged data: ones that leave the tiles outside are said once and replaced by the
// tiles' extent, ones that hold the tiles but reach across most of the int32 range stay (nothing
// contradicts them). Either way the frame's culling ends and the chunks of the tiles the camera
// sees are built with their tiles.
TEST_F(TilemapVisibilityTest, DamagedBoundsAreSaidAndTheirTilesStillDrawn)
{
    struct Case
    {
        Vector3Int origin, size;
        bool said;
    };
    // The first bounds begin at x 1065353216, far to the right of the tiles, so they contradict
    // them. The second begin at -1073741824 and end near 1073741176 on both axes: huge, but the
    // three tiles lie inside.
    const Case cases[] = {
        {Vector3Int(1065353216, 0, 0), Vector3Int(1065353216, 1065353216, 1065353216), true},
        {Vector3Int(-1073741824, -1073741824, 0), Vector3Int(2147483000, 2147483000, 1), false},
    };
    for (const Case& c : cases)
    {
        TilemapRenderer& renderer = MakeRenderer();
        Tilemap& tilemap = *renderer.GetTilemap();
        Sprite* sprite = MakeQuadSprite(MakeTexture(16, 16));
        Place(tilemap, Vector3Int(1, 1, 0), sprite);
        Place(tilemap, Vector3Int(2, 3, 0), sprite);
        Place(tilemap, Vector3Int(-3, -2, 0), sprite);
        // The bad bounds are set without going through a normal edit and then written out with the
        // object, so the bytes read back below carry real tiles together with damaged bounds.
        tilemap.SetBoundsInternal(c.origin, c.size);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(tilemap);
        {
            test::LogCapture log;
            // Reading over the same tilemap is what checks the bounds. The byte count must match
            // as well, so replacing the bounds must not disturb how much of the data is consumed.
            ASSERT_EQ(test::ReadObjectBytes(bytes, tilemap), bytes.size());
            EXPECT_EQ(log.Contains("Tilemap bounds read from the data (origin (" + std::to_string(c.origin.x)), c.said);
            // Counting all records, and not just the matching one, catches a repeated message in
            // the first case and an unexpected one in the second.
            EXPECT_EQ(log.Records().size(), c.said ? 1u : 0u);
        }
        if (c.said)
        {
            // The tiles at (1, 1), (2, 3) and (-3, -2) span x from -3 to 2 and y from -2 to 3.
            // Both ends count, so the size is 6 x 6 x 1.
            EXPECT_EQ(tilemap.GetOrigin(), Vector3Int(-3, -2, 0));
            EXPECT_EQ(tilemap.GetSize(), Vector3Int(6, 6, 1));
        }
        Matrix4x4f projection, view, flip;
        projection.SetOrtho(-12.0f, 12.0f, -8.0f, 8.0f, 0.3f, 1000.0f);
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        view.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
        ASSERT_TRUE(renderer.ComputeVisibleCellRect(projection * flip * view));
        // The view is 24 units wide and 16 high around the origin, so with chunks of 32 cells it
        // touches the chunks on both sides of zero. The upper limit on the count proves the range
        // follows the camera and not the damaged bounds.
        const TilemapChunkRange range = renderer.GetChunkRange(renderer.GetVisibleCellRect());
        EXPECT_LE(range.firstX, -1);
        EXPECT_LE(range.firstY, -1);
        EXPECT_GE(range.lastX, 0);
        EXPECT_GE(range.lastY, 0);
        EXPECT_LE(range.GetCount(), 16u);
        renderer.ScheduleChunkRebuild(range, nullptr);
        // Chunk (0, 0) holds the tiles at (1, 1) and (2, 3); chunk (-1, -1) holds the one at (-3,
        // -2).
        for (const auto& [x, y, tiles] : {std::tuple{0, 0, 2}, std::tuple{-1, -1, 1}})
        {
            TilemapChunk* chunk = renderer.FindChunk(x, y);
            ASSERT_NE(chunk, nullptr);
            // The tile count is written by the build job, so the fence must be waited for before
            // it is read.
            SyncJobGroup(chunk->geometry->buildFence);
            EXPECT_EQ(chunk->geometry->tileCount, tiles) << "chunk " << x << " " << y;
        }
    }
}

// A camera that sees the whole int32 range over tiles at its four corners: a visible range of
// 2^54 chunks. Only the four chunks that hold tiles are made and built, a node's list has room
// for the cached chunks alone, and it takes them in the sort order.
TEST_F(TilemapVisibilityTest, AViewOfTheWholeInt32RangeBuildsAndTakesOnlyTheOccupiedChunks)
{
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    Sprite* sprite = MakeQuadSprite(MakeTexture(16, 16));
    for (const Vector3Int& corner : {Vector3Int(INT32_MIN, INT32_MIN, 0), Vector3Int(INT32_MAX, INT32_MIN, 0),
                                     Vector3Int(INT32_MIN, INT32_MAX, 0), Vector3Int(INT32_MAX, INT32_MAX, 0)})
        Place(tilemap, corner, sprite);
    Matrix4x4f projection, view, flip;
    // Half the view is 3e9 units, more than the 2^31 (about 2.15e9) cells on either side of zero,
    // so the whole int32 range is on screen.
    projection.SetOrtho(-3e9f, 3e9f, -3e9f, 3e9f, 0.3f, 100.0f);
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    view.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
    ASSERT_TRUE(renderer.ComputeVisibleCellRect(projection * flip * view));
    // The true number of visible chunks, 2^54, does not fit the return type, so it saturates.
    // Nothing may be allocated from this number; the capacity checked further down is what node
    // lists are sized by.
    EXPECT_EQ(renderer.GetVisibleChunkCount(), UINT32_MAX);
    renderer.UpdateVisibleChunks(nullptr);
    // With chunks of 32 cells, the lowest int32 lies in chunk -2^26 and the highest, 2^31 - 1, in
    // chunk 2^26 - 1. The chunk range is therefore not symmetric about zero.
    const int32_t low = -(1 << 26), high = (1 << 26) - 1;
    ASSERT_EQ(renderer.GetChunkCount(), 4u);
    for (const int32_t y : {low, high})
        for (const int32_t x : {low, high})
        {
            TilemapChunk* chunk = renderer.FindChunk(x, y);
            ASSERT_NE(chunk, nullptr) << x << " " << y;
            SyncJobGroup(chunk->geometry->buildFence);
            EXPECT_EQ(chunk->geometry->tileCount, 1) << x << " " << y;
        }
    // Fresh now: the next update schedules nothing.
    const TilemapChunkGeometry* built = renderer.FindChunk(low, low)->geometry;
    // The same geometry pointer after a second update shows that the chunk was not handed a new
    // one for another build.
    renderer.UpdateVisibleChunks(nullptr);
    EXPECT_EQ(renderer.FindChunk(low, low)->geometry, built);
    EXPECT_EQ(renderer.GetVisibleChunkCapacity(), 4u);

    struct Order
    {
        int32_t sortOrder;
        std::vector<Vector2Int> expected;
    };
    const Order orders[] = {
        {kTilemapSortBottomLeft, {Vector2Int(low, low), Vector2Int(high, low), Vector2Int(low, high), Vector2Int(high, high)}},
        {kTilemapSortTopRight, {Vector2Int(high, high), Vector2Int(low, high), Vector2Int(high, low), Vector2Int(low, low)}},
    };
    for (const Order& order : orders)
    {
        renderer.SetSortOrder(order.sortOrder);
        renderer.UpdateVisibleChunks(nullptr);
        // The list is sized by the capacity, as a render node's would be. Had that come from the
        // visible count, this line would ask for 2^32 - 1 pointers.
        std::vector<TilemapChunkGeometry*> chunks(renderer.GetVisibleChunkCapacity());
        TilemapRenderNodeData data;
        data.chunks = chunks.data();
        data.capacity = uint32_t(chunks.size());
        renderer.CollectVisibleChunks(data);
        ASSERT_EQ(data.chunkCount, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(data.chunks[i], renderer.FindChunk(order.expected[size_t(i)].x, order.expected[size_t(i)].y)->geometry)
                << "sort order " << order.sortOrder << " place " << i;
            // Collecting takes a reference for each geometry it stores, and whoever owns the list
            // gives it back. Missing one here would leak the geometry.
            data.chunks[i]->Release();
        }
    }
}

TEST_F(TilemapChunkTest, TrimmingDropsTheOldestChunksAboveTheCountOnly)
{
    TilemapRenderer& renderer = MakeRenderer();
    // Moves the frame count on, so that a stamp 20 frames in the past still names a frame that
    // could have happened.
    Advance(40);
    const int32_t now = Frame();
    struct Row
    {
        int32_t oldChunks;
        size_t left;
    };
    // 20 chunks, 16 allowed, age 16: six used 20 frames ago lose four; all recent lose none.
    for (const Row& row : {Row{6, 16}, Row{0, 20}, Row{20, 16}})
    {
        // Each row starts from an empty cache; otherwise chunks left from the row before would
        // count toward the limit.
        renderer.ClearChunkCache();
        for (int32_t i = 0; i < 20; ++i)
        {
            TilemapChunk& chunk = renderer.FindOrAddChunk(i, 0);
            // With an allowed age of 16, 20 frames ago is too old and 3 frames ago is recent. With
            // six old chunks only four go, since 20 - 4 reaches the limit of 16: age picks the
            // candidates and the count says how many. With none old, all 20 stay although that is
            // above the limit.
            chunk.lastUsedFrame = i < row.oldChunks ? now - 20 : now - 3;
        }
        renderer.TrimChunkCache();
        EXPECT_EQ(renderer.GetChunkCount(), row.left) << row.oldChunks;
        // The recent ones always stay.
        for (int32_t i = row.oldChunks; i < 20; ++i)
        {
            EXPECT_NE(renderer.FindChunk(i, 0), nullptr);
        }
    }
    // Chunks taken this frame are never dropped.
    renderer.ClearChunkCache();
    for (int32_t i = 0; i < 20; ++i)
        renderer.FindOrAddChunk(i, 0).lastUsedFrame = now - 100;
    // The maximum is inclusive: cells 0 to 639 by 0 to 31 in chunks of 32 cells are exactly chunks
    // 0 to 19 of row 0. All of them were last stamped 100 frames ago, so without being collected
    // four would be dropped.
    renderer.SetVisibleCellRect(TilemapCellRect{0, 0, 32 * 20 - 1, 31});
    TilemapChunkGeometry* taken[20] = {};
    TilemapRenderNodeData data;
    data.chunks = taken;
    data.capacity = 20;
    renderer.CollectVisibleChunks(data);
    EXPECT_EQ(data.chunkCount, 20);
    renderer.TrimChunkCache();
    EXPECT_EQ(renderer.GetChunkCount(), 20u);
    // The references are given back after the trim, so the check above runs while the geometries
    // are still held, as they would be during a frame.
    for (int32_t i = 0; i < data.chunkCount; ++i)
        taken[i]->Release();
}

TEST_F(TilemapChunkTest, CollectingVisitsChunksInTheSortOrder)
{
    TilemapRenderer& renderer = MakeRenderer();
    // With chunks of one cell, cell and chunk coordinates are the same, so the rectangle below
    // reads directly as chunks.
    renderer.SetChunkSize(Vector3Int(1, 1, 1));
    std::vector<TilemapChunkGeometry*> order;
    // FindOrAddChunk is enough here: the order depends on the chunks' places, so no tile is placed
    // and no mesh built. Collecting takes chunks without meshes too.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            order.push_back(renderer.FindOrAddChunk(x, y).geometry);
    renderer.SetVisibleCellRect(TilemapCellRect{0, 0, 1, 1});
    EXPECT_EQ(renderer.GetVisibleChunkCount(), 4u);
    // Chunks (0,0), (1,0), (0,1), (1,1) are 0..3.
    const std::vector<std::vector<int>> expected = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    // Against order 0, order 1 runs each row from right to left, order 2 takes the rows from the
    // top down, and order 3 does both. Order 1 therefore starts with chunk (1, 0), which is index
    // 1.
    for (int32_t sort = 0; sort < 4; ++sort)
    {
        renderer.SetSortOrder(sort);
        TilemapChunkGeometry* taken[4] = {};
        TilemapRenderNodeData data;
        data.chunks = taken;
        data.capacity = 4;
        renderer.CollectVisibleChunks(data);
        ASSERT_EQ(data.chunkCount, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(taken[i], order[size_t(expected[size_t(sort)][size_t(i)])]) << sort << " " << i;
            taken[i]->Release();
        }
    }
    // An empty rectangle (nothing seen) gives no chunks.
    renderer.SetVisibleCellRect(TilemapCellRect{2147483647.0f, 2147483647.0f, -2147483648.0f, -2147483648.0f});
    EXPECT_EQ(renderer.GetVisibleChunkCount(), 0u);
}

TEST_F(TilemapChunkTest, SchedulingCreatesStampsAndReplacesGeometriesStillHeld)
{
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    Texture2D* texture = MakeTexture(16, 16);
    Sprite* sprite = MakeQuadSprite(texture);
    Place(tilemap, Vector3Int(1, 1, 0), sprite);
    renderer.SetChunkSize(Vector3Int(4, 4, 1));
    Advance();
    // Both ends of the range are included, so it covers 2 x 2 chunks. Cell (1, 1) lies in chunk
    // (0, 0), and the other three chunks are made with nothing in them.
    const TilemapChunkRange range{0, 0, 1, 1};
    renderer.ScheduleChunkRebuild(range, nullptr);
    ASSERT_EQ(renderer.GetChunkCount(), 4u);
    TilemapChunk* chunk = renderer.FindChunk(0, 0);
    ASSERT_NE(chunk, nullptr);
    // The build stamp is taken when the job is scheduled, not when it ends, which is why it can be
    // checked before the fence is waited for.
    EXPECT_EQ(chunk->builtStamp, renderer.GetDirtyStamp());
    SyncJobGroup(chunk->geometry->buildFence);
    ASSERT_EQ(chunk->geometry->meshes.size(), 1u);
    EXPECT_EQ(chunk->geometry->tileCount, 1);
    EXPECT_TRUE(renderer.FindChunk(1, 1)->geometry->meshes.empty());

    // A node of an earlier camera still holds the geometry: the rebuild takes a fresh one and
    // the old one lives until the node lets go.
    TilemapChunkGeometry* held = chunk->geometry->Retain();
    // Reports a colour change without making one, which is enough to make the tile's chunk stale.
    tilemap.SendTileChanged(Vector3Int(1, 1, 0), kTileChangeColor);
    renderer.ScheduleChunkRebuild(range, nullptr);
    EXPECT_NE(chunk->geometry, held);
    // The cache has dropped its reference to the old geometry, leaving just the one taken above.
    // The Release below is therefore the last one.
    EXPECT_EQ(held->referenceCount.load(), 1);
    EXPECT_EQ(held->meshes.size(), 1u) << "the held geometry is not rewritten";
    held->Release();
    SyncJobGroup(chunk->geometry->buildFence);
    EXPECT_EQ(chunk->geometry->meshes.size(), 1u);
    // Fresh chunks are not scheduled again.
    const TilemapChunkGeometry* current = chunk->geometry;
    renderer.ScheduleChunkRebuild(range, nullptr);
    EXPECT_EQ(chunk->geometry, current);
    EXPECT_EQ(chunk->geometry->meshes.size(), 1u);
}

TEST_F(TilemapChunkTest, AMaterialContentChangeMakesEveryVisibleChunkStale)
{
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    Place(tilemap, Vector3Int(1, 1, 0), MakeQuadSprite(MakeTexture(16, 16)));
    renderer.SetChunkSize(Vector3Int(4, 4, 1));
    auto* material =
        static_cast<Material*>(ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    m_Assets.push_back(material);
    renderer.SetMaterialID(0, material->GetInstanceID());
    // Without a camera the rectangle stays as set: 2 x 2 chunks.
    renderer.SetVisibleCellRect(TilemapCellRect{0, 0, 7, 7});
    Advance();
    renderer.UpdateVisibleChunks(nullptr);
    ASSERT_EQ(renderer.GetChunkCount(), 4u);
    // Remembered so that a later stamp can be compared with it. The Advance calls between updates
    // make sure that a rebuild would leave a different frame number.
    const int32_t first = Frame();
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            EXPECT_EQ(renderer.FindChunk(x, y)->builtStamp, first);
        }
    // Nothing changed: nothing is scheduled again.
    Advance();
    renderer.UpdateVisibleChunks(nullptr);
    EXPECT_EQ(renderer.FindChunk(1, 1)->builtStamp, first);
    // The material's content changes: every visible chunk is rebuilt.
    const uint32_t before = material->ComputeContentCrc();
    material->EnableKeyword("TILEMAP_TINTED");
    // Guards the test itself: if the keyword did not change the checksum, the renderer would have
    // no change to notice and the checks below would fail for the wrong reason.
    ASSERT_NE(material->ComputeContentCrc(), before);
    Advance();
    renderer.UpdateVisibleChunks(nullptr);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            EXPECT_EQ(renderer.FindChunk(x, y)->builtStamp, Frame());
        }
    // The renderer keeps the checksum of the content it last built with, and compares against
    // that. This is how it notices a change although no tile or renderer setting was touched.
    EXPECT_EQ(renderer.GetMaterialStamp(), material->ComputeContentCrc());
    SyncJobGroup(renderer.FindChunk(0, 0)->geometry->buildFence);
    EXPECT_EQ(renderer.FindChunk(0, 0)->geometry->tileCount, 1);
}

// The tile cells of a chunk's batches, in record order.
std::vector<std::string> Cells(const TilemapChunkBuild& build)
{
    // One string per batch, with a space before each tile's "x,y,z". The cells are read from the
    // translation of each record's matrix and rounded, which holds as long as the anchor, the
    // tile's own transform and the grid add no offset.
    std::vector<std::string> cells;
    for (const TilemapChunkBatch& batch : build.batches)
    {
        std::string text;
        for (const TilemapTileRecord& tile : batch.tiles)
            text += " " + std::to_string(int(std::lround(tile.matrix(0, 3)))) + "," + std::to_string(int(std::lround(tile.matrix(1, 3)))) +
                    "," + std::to_string(int(std::lround(tile.matrix(2, 3))));
        cells.push_back(text);
    }
    return cells;
}

TEST_F(TilemapChunkTest, TheTileJobOrdersBatchesBySortOrderAndTexture)
{
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    // The anchor at the cell's corner so that a record's translation is its cell.
    tilemap.SetTileAnchor(Vector3f(0, 0, 0));
    // The sprites use different textures, so they can never share a batch.
    Sprite* a = MakeQuadSprite(MakeTexture(16, 16));
    Sprite* b = MakeQuadSprite(MakeTexture(32, 16));
    Place(tilemap, Vector3Int(0, 0, 0), a);
    Place(tilemap, Vector3Int(1, 0, 0), a);
    Place(tilemap, Vector3Int(0, 1, 0), a);
    struct Row
    {
        int32_t sort;
        const char* order;
    };
    // Order 1 flips x within a row and order 2 flips the rows. The empty cell (1, 1) makes the
    // four results differ from one another, not just in direction.
    const Row rows[] = {{0, " 0,0,0 1,0,0 0,1,0"}, {1, " 1,0,0 0,0,0 0,1,0"}, {2, " 0,1,0 0,0,0 1,0,0"}, {3, " 0,1,0 1,0,0 0,0,0"}};
    for (const Row& row : rows)
    {
        renderer.SetSortOrder(row.sort);
        TilemapChunkBuild build = BuildTiles(renderer, Vector2Int(0, 0));
        EXPECT_EQ(Cells(build), std::vector<std::string>{row.order}) << row.sort;
        ReleaseBatches(build);
    }
    // Two z values in one cell: z order, reversed for the right-to-left orders.
    tilemap.ClearAllTiles();
    // The higher z is placed first, so the expected order cannot simply come from the order of
    // placement.
    Place(tilemap, Vector3Int(0, 0, 1), a);
    Place(tilemap, Vector3Int(0, 0, 0), a);
    renderer.SetSortOrder(0);
    TilemapChunkBuild zs = BuildTiles(renderer, Vector2Int(0, 0));
    EXPECT_EQ(Cells(zs), std::vector<std::string>{" 0,0,0 0,0,1"});
    ReleaseBatches(zs);
    renderer.SetSortOrder(1);
    zs = BuildTiles(renderer, Vector2Int(0, 0));
    EXPECT_EQ(Cells(zs), std::vector<std::string>{" 0,0,1 0,0,0"});
    ReleaseBatches(zs);
    // Alternating textures along a row: two batches, each in row order; a missing sprite
    // takes no room.
    tilemap.ClearAllTiles();
    renderer.SetSortOrder(0);
    // Sprite a takes columns 0, 2 and 4 and sprite b columns 1 and 3. Starting a new batch at each
    // texture change would give five batches; grouping by texture gives two.
    for (int32_t x = 0; x < 5; ++x)
        Place(tilemap, Vector3Int(x, 0, 0), x % 2 == 0 ? a : b);
    Place(tilemap, Vector3Int(5, 0, 0), nullptr);
    TilemapChunkBuild alternating = BuildTiles(renderer, Vector2Int(0, 0));
    EXPECT_EQ(Cells(alternating), (std::vector<std::string>{" 0,0,0 2,0,0 4,0,0", " 1,0,0 3,0,0"}));
    ReleaseBatches(alternating);
    // A tile with z -2147483648 at the chunk's first column belongs to the chunk on its left.
    tilemap.ClearAllTiles();
    renderer.SetChunkSize(Vector3Int(4, 4, 1));
    Place(tilemap, Vector3Int(4, 0, INT32_MIN), a);
    Place(tilemap, Vector3Int(4, 0, 0), a);
    // Both neighbours are built so that the tile is seen to land in exactly one of them: had it
    // been lost, or counted twice, one of the two sizes would be wrong.
    TilemapChunkBuild left = BuildTiles(renderer, Vector2Int(0, 0));
    TilemapChunkBuild right = BuildTiles(renderer, Vector2Int(1, 0));
    ASSERT_EQ(left.batches.size(), 1u);
    ASSERT_EQ(right.batches.size(), 1u);
    EXPECT_EQ(left.batches[0].tiles.size(), 1u);
    EXPECT_EQ(right.batches[0].tiles.size(), 1u);
    ReleaseBatches(left);
    ReleaseBatches(right);
}

// Parses "chunk", "batch <texture>" and position lines into comparable rows.
struct GeometryRow
{
    // Holds the whole line for a "chunk" or "batch" header and stays empty for a position, so a
    // header can never match a position row. The texture number is part of the text and is
    // compared with it.
    std::string word;
    float values[3] = {0.0f, 0.0f, 0.0f};
};

std::vector<GeometryRow> GeometryRows(const std::string& text)
{
    std::vector<GeometryRow> rows;
    for (const std::string& line : Lines(text))
    {
        GeometryRow row;
        std::istringstream in(line);
        if (line.rfind("chunk", 0) == 0 || line.rfind("batch", 0) == 0)
            row.word = line;
        else
            in >> row.values[0] >> row.values[1] >> row.values[2];
        rows.push_back(row);
    }
    return rows;
}

// Compares row by row and describes the first difference in where, which is left untouched when
// the two agree.
bool SameGeometry(const std::vector<GeometryRow>& a, const std::vector<GeometryRow>& b, std::string& where)
{
    if (a.size() != b.size())
    {
        where = "row counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        bool same = a[i].word == b[i].word;
        // The tolerance is 1e-4 for values up to 1 and grows with the model's value beyond that:
        // at 20 it is 0.002. A NaN on either side makes the comparison false, so it is reported as
        // a difference.
        for (int k = 0; k < 3; ++k)
            same = same && std::fabs(a[i].values[k] - b[i].values[k]) <= 1e-4f * std::max(1.0f, std::fabs(b[i].values[k]));
        if (!same)
        {
            where = "row " + std::to_string(i) + ": " + a[i].word + " " + std::to_string(a[i].values[0]) + " vs " + b[i].word + " " +
                    std::to_string(b[i].values[0]);
            return false;
        }
    }
    return true;
}

TEST_F(TilemapChunkTest, ChunkMeshesMatchTheModelForRandomTilemapsInEverySortOrder)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> cellRange(-6, 6);
    Texture2D* textures[2] = {MakeTexture(16, 16), MakeTexture(32, 16)};
    Sprite* sprites[3] = {MakeQuadSprite(textures[0]), MakeQuadSprite(textures[1]), MakeQuadSprite(textures[0])};
    // The third sprite: the first texture's, half a unit across.
    sprites[2]->GetRenderData().GenerateQuadMesh(Rectf(0, 0, 8, 8), sprites[2]->GetOffset(), 16.0f);
    // Each round uses a new grid with its own cell size, gap, swizzle and anchor. Round 0 has no
    // gap in x and a plain layout, and the later rounds add the gap and the other swizzles.
    for (int round = 0; round < 3; ++round)
    {
        GameObject* gridObject = nullptr;
        TilemapRenderer& renderer = MakeRenderer(&gridObject);
        Grid& grid = *gridObject->QueryComponent<Grid>();
        const Vector3f cellSize(1.0f + 0.5f * float(round), 1.0f, 0.5f);
        const Vector3f cellGap(0.25f * float(round), 0.1f, 0.0f);
        const int32_t swizzle = round;
        grid.SetCellSize(cellSize);
        grid.SetCellGap(cellGap);
        grid.SetCellSwizzle(swizzle);
        Tilemap& tilemap = *renderer.GetTilemap();
        const Vector3f anchor(0.25f * float(round), 0.5f, 0.0f);
        tilemap.SetTileAnchor(anchor);
        Matrix4x4f orientation = Matrix4x4f::Identity();
        // The middle round turns tiles by 90 degrees with a custom matrix. The matrix is read back
        // below in every round, so the model gets whatever the tilemap really uses.
        if (round == 1)
        {
            orientation(0, 0) = 0.0f;
            orientation(0, 1) = -1.0f;
            orientation(1, 0) = 1.0f;
            orientation(1, 1) = 0.0f;
            tilemap.SetOrientation(Tilemap::kCustomOrientation);
            tilemap.SetOrientationMatrix(orientation);
        }
        const Matrix4x4f usedOrientation = tilemap.GetOrientationMatrix();
        const InstanceID asset = Asset("tile");
        // 70 picks among 13 x 13 x 2 = 338 cells leave gaps and some cells set twice, where the
        // later tile wins. Picks 3 and 4 give a tile without a sprite.
        for (int i = 0; i < 70; ++i)
        {
            const Vector3Int cell(cellRange(random), cellRange(random), int(random() % 2));
            const int pick = int(random() % 5);
            tilemap.SetTileAsset(cell, asset);
            TileData data;
            data.sprite = pick < 3 ? sprites[pick]->GetInstanceID() : 0;
            const float angle = unit(random) * 3.0f;
            data.transform.SetIdentity();
            // Rotation, uneven scale along one axis and an offset together, so that applying the
            // matrices in the wrong order, or transposed, moves the vertices visibly.
            data.transform(0, 0) = std::cos(angle) * (1.0f + 0.5f * unit(random));
            data.transform(0, 1) = -std::sin(angle);
            data.transform(1, 0) = std::sin(angle);
            data.transform(1, 1) = std::cos(angle);
            data.transform(0, 3) = unit(random);
            data.transform(1, 3) = unit(random);
            tilemap.SetTileData(cell, data);
        }
        // Taken once for the model's benefit: its entries are in the order that the tiles' sprite
        // indices refer to, so the "sprite" lines can be numbered simply by their place.
        TilemapSpriteSnapshot* snapshot = CreateTilemapSpriteSnapshot(tilemap, nullptr);
        std::ostringstream input;
        input.precision(9);
        input << "grid " << cellSize.x << " " << cellSize.y << " " << cellSize.z << " " << cellGap.x << " " << cellGap.y << " " << cellGap.z
              << " " << swizzle << "\nanchor " << anchor.x << " " << anchor.y << " " << anchor.z << "\norient" << Text(usedOrientation)
              << "\n";
        for (const TilemapSpriteEntry& entry : snapshot->entries)
        {
            input << "sprite " << (entry.textureID == int32_t(textures[1]->GetTextureID()) ? 1 : 0);
            const VertexData& vertices = entry.mesh->vertexData;
            for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v)
            {
                float position[3];
                std::memcpy(position,
                            vertices.GetChannelDataPtr(kShaderChannelVertex) + v * vertices.GetChannelStride(kShaderChannelVertex),
                            sizeof(position));
                input << " " << position[0] << " " << position[1] << " " << position[2];
            }
            input << "\n";
        }
        snapshot->Release();
        for (const auto& [cell, tile] : tilemap.GetTiles())
        {
            // A sprite index past the end of the array marks a tile without a sprite, and the
            // model is given -1 for it.
            const bool sprited = tile.m_TileSpriteIndex < tilemap.GetTileSpriteArray().size();
            input << "tile " << cell.x << " " << cell.y << " " << cell.z << " " << (sprited ? int(tile.m_TileSpriteIndex) : -1)
                  << Text(tilemap.GetTileMatrixArray()[tile.m_TileMatrixIndex].m_Data) << "\n";
        }
        std::ostringstream ours;
        ours.precision(9);
        // Sizes are 1, 3 and 5 in round 0, 2 and 4 in round 1, 3 and 5 in round 2. Chunks are one
        // cell higher than wide, so swapping the axes would give different meshes.
        for (int32_t sort = 0; sort < 4; ++sort)
            for (int32_t size = 1 + round; size <= 5; size += 2)
            {
                renderer.SetSortOrder(sort);
                renderer.SetChunkSize(Vector3Int(size, size + 1, 1));
                // Covers each chunk a tile can lie in, from cell -6 to 6. For size 3 that is
                // columns -2 to 2, and rows -2 to 1 since the height is 4.
                for (int32_t cy = ChunkOfCell(-6, size + 1); cy <= ChunkOfCell(6, size + 1); ++cy)
                    for (int32_t cx = ChunkOfCell(-6, size); cx <= ChunkOfCell(6, size); ++cx)
                    {
                        input << "chunk " << cx << " " << cy << " " << size << " " << size + 1 << " " << sort << "\n";
                        TilemapChunkBuild build = BuildTiles(renderer, Vector2Int(cx, cy));
                        build.geometry = TilemapChunkGeometry::Create();
                        // The texture is noted from the batches before the meshes are built and
                        // then matched by position, so this relies on mesh b being made from batch
                        // b.
                        std::vector<int> textureOfBatch;
                        for (const TilemapChunkBatch& batch : build.batches)
                            textureOfBatch.push_back(batch.textureID == int32_t(textures[1]->GetTextureID()) ? 1 : 0);
                        BuildChunkMeshes(build);
                        // Written for a chunk without tiles as well, so that both lists name each
                        // chunk and one side dropping or adding a chunk shows at once.
                        ours << "chunk\n";
                        for (size_t b = 0; b < build.geometry->meshes.size(); ++b)
                        {
                            ours << "batch " << textureOfBatch[b] << "\n";
                            const VertexData& vertices = build.geometry->meshes[b].mesh->vertexData;
                            for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v)
                            {
                                float position[3];
                                // The built mesh keeps its channels interleaved in stream 0 with
                                // the position first, so a step of one stride leads from one
                                // position to the next.
                                std::memcpy(position, vertices.GetDataPtr() + size_t(v) * vertices.GetStream(0).stride, sizeof(position));
                                ours << position[0] << " " << position[1] << " " << position[2] << "\n";
                            }
                        }
                        build.geometry->Release();
                        build.geometry = nullptr;
                    }
            }
        std::string where;
        const std::vector<GeometryRow> mine = GeometryRows(ours.str());
        EXPECT_TRUE(SameGeometry(mine, GeometryRows(Model("chunkgeom", input.str())), where)) << "round " << round << ": " << where;
        // Negative control: a model that keeps the right-to-left rows unreversed differs.
        EXPECT_FALSE(SameGeometry(mine, GeometryRows(Model("chunkgeom", input.str(), {"noreverse"})), where)) << round;
        // Keeps the comparison from passing on next to nothing, such as two lists made up of chunk
        // headers.
        EXPECT_GT(mine.size(), 200u);
    }
}

TEST_F(TilemapChunkTest, AFullChunkOfQuadsSplitsAfter666Tiles)
{
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    Sprite* a = MakeQuadSprite(MakeTexture(16, 16));
    // Fills all 32 x 32 = 1024 cells of chunk (0, 0) with one sprite, so nothing but the size of a
    // batch can split it.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            Place(tilemap, Vector3Int(x, y, 0), a);
    TilemapChunkBuild build = BuildTiles(renderer, Vector2Int(0, 0));
    ASSERT_EQ(build.batches.size(), 2u);
    EXPECT_EQ(build.batches[0].tiles.size(), 666u);
    // 666 quads make 666 * 6 = 3996 indices and 2664 vertices; one more would make 4002 and 2668.
    // A batch ends on a whole tile, and the other 358 go to the next.
    EXPECT_EQ(build.batches[0].indexTotal, 3996u);
    EXPECT_EQ(build.batches[1].tiles.size(), 1024u - 666u);
    ReleaseBatches(build);
}

// A row of tiles alternating a quad sprite (4 vertices, 6 indices) and a triangle sprite of the
// same texture (3 vertices, 3 indices): each tile's counts are its own sprite's, and its
// indices are its sprite's moved by the vertices of the tiles before it.
TEST_F(TilemapChunkTest, TilesOfSpritesOfDifferentCountsEachAddTheirOwn)
{
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    Texture2D* texture = MakeTexture(16, 16);
    Sprite* quad = MakeQuadSprite(texture);
    Sprite* triangle = MakeQuadSprite(texture);
    const Vector2f corners[3] = {Vector2f(0, 0), Vector2f(16, 0), Vector2f(0, 16)};
    const uint16_t triangleIndices[3] = {0, 1, 2};
    // Starts from a quad sprite and replaces its geometry. The corners are in pixels of the
    // texture's 16 x 16 area, and the check that follows makes sure that three vertices are left
    // before the counts below rely on it.
    triangle->GetRenderData().SetVertices(corners, 3, *triangle);
    triangle->GetRenderData().SetIndices(triangleIndices, 3);
    ASSERT_EQ(triangle->GetRenderData().GetMeshData()->vertexData.GetVertexCount(), 3u);
    // The two triangles side by side and the quad after them matter: an offset worked out as tile
    // number times the first sprite's vertex count would put the third tile at 8 and not at 7.
    const Sprite* order[5] = {quad, triangle, triangle, quad, triangle};
    for (int x = 0; x < 5; ++x)
        Place(tilemap, Vector3Int(x, 0, 0), order[x]);
    TilemapChunkBuild build = BuildTiles(renderer, Vector2Int(0, 0));
    ASSERT_EQ(build.batches.size(), 1u);
    // 2 quads and 3 triangles.
    EXPECT_EQ(build.batches[0].vertexTotal, 2u * 4u + 3u * 3u);
    EXPECT_EQ(build.batches[0].indexTotal, 2u * 6u + 3u * 3u);
    build.geometry = TilemapChunkGeometry::Create();
    BuildChunkMeshes(build);
    ASSERT_EQ(build.geometry->meshes.size(), 1u);
    const MeshSharedData& mesh = *build.geometry->meshes[0].mesh;
    EXPECT_EQ(mesh.vertexData.GetVertexCount(), 17u);
    // Indices are 16 bits wide, so 21 of them take 42 bytes. This must hold before the copy below,
    // which uses the buffer's size and would run past the vector if it were larger.
    ASSERT_EQ(mesh.indexBuffer.size(), 21u * 2u);
    // The quad's indices are 0 1 2 2 1 3; the tiles start at vertices 0, 4, 7, 10 and 14.
    const std::vector<uint16_t> expected = {0, 1, 2, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 11, 13, 14, 15, 16};
    std::vector<uint16_t> indices(21);
    std::memcpy(indices.data(), mesh.indexBuffer.data(), mesh.indexBuffer.size());
    // The fourth tile is a quad starting at vertex 10, after 4 + 3 + 3 vertices, so its 0 1 2 2 1
    // 3 becomes 10 11 12 12 11 13.
    EXPECT_EQ(indices, expected);
    build.geometry->Release();
    build.geometry = nullptr;
}

TEST_F(TilemapChunkTest, MeshesCarryPlacedAndTintedTiles)
{
    TilemapRenderer& renderer = MakeRenderer();
    Tilemap& tilemap = *renderer.GetTilemap();
    tilemap.SetTileAnchor(Vector3f(0.5f, 0.5f, 0));
    tilemap.SetTilemapColor(ColorRGBA(1, 0, 0, 1));
    Texture2D* texture = MakeTexture(16, 16);
    Sprite* a = MakeQuadSprite(texture);
    const Vector3Int cell(2, 3, 0);
    Place(tilemap, cell, a);
    Matrix4x4f lift = Matrix4x4f::Identity();
    lift(1, 3) = 0.5f;
    // The lift and the colour are set after Place, which writes tile data of its own to the cell.
    tilemap.SetTransformMatrix(cell, lift);
    tilemap.SetColor(cell, ColorRGBA(0.5f, 1, 1, 1));
    TilemapChunkBuild build = BuildTiles(renderer, Vector2Int(0, 0));
    ASSERT_EQ(build.batches.size(), 1u);
    const TilemapTileRecord& tile = build.batches[0].tiles[0];
    // x is cell 2 plus the anchor's 0.5. y is cell 3 plus the anchor's 0.5 plus the lift's 0.5,
    // which gives 4.
    EXPECT_FLOAT_EQ(tile.matrix(0, 3), 2.5f);
    EXPECT_FLOAT_EQ(tile.matrix(1, 3), 4.0f);
    EXPECT_FLOAT_EQ(tile.matrix(2, 3), 0.0f);
    EXPECT_EQ(build.batches[0].textureID, int32_t(texture->GetTextureID()));
    EXPECT_FLOAT_EQ(build.batches[0].texelSize.x, 1.0f / 16.0f);

    // The mesh: the quad (half a unit each way at 16 pixels a unit) about (2.5, 4), colour
    // (0.5, 0, 0, 1) packed in gamma space, indices of the quad.
    build.geometry = TilemapChunkGeometry::Create();
    // Leaves the colour in gamma space, so 0.5 is stored directly as 0.5 * 255 = 127.5, rounded to
    // 128. Converted to linear it would be a much smaller byte.
    build.linearColors = false;
    BuildChunkMeshes(build);
    ASSERT_EQ(build.geometry->meshes.size(), 1u);
    const MeshSharedData& mesh = *build.geometry->meshes[0].mesh;
    EXPECT_EQ(build.geometry->tileCount, 1);
    ASSERT_EQ(mesh.vertexData.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.vertexData.GetChannelMask(), uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0));
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
    const uint8_t* vertex = mesh.vertexData.GetDataPtr();
    const uint32_t stride = mesh.vertexData.GetStream(0).stride;
    // 12 bytes of position, 4 of packed colour and 8 for two texture coordinates. The colour is
    // read at offset 12 below, which depends on this layout.
    EXPECT_EQ(stride, 24u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (uint32_t v = 0; v < 4; ++v)
    {
        float p[3];
        std::memcpy(p, vertex + v * stride, sizeof(p));
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
        uint8_t color[4];
        std::memcpy(color, vertex + v * stride + 12, 4);
        // The tile's colour times the tilemap's: (0.5, 1, 1, 1) by (1, 0, 0, 1) is (0.5, 0, 0, 1).
        // Green and blue vanish because of the tilemap, and red is halved because of the tile.
        EXPECT_EQ(color[0], 128);
        EXPECT_EQ(color[1], 0);
        EXPECT_EQ(color[2], 0);
        EXPECT_EQ(color[3], 255);
    }
    // The one-unit quad reaches half a unit each way from (2.5, 4). Checking the extremes leaves
    // the order of the four corners open.
    EXPECT_FLOAT_EQ(minX, 2.0f);
    EXPECT_FLOAT_EQ(maxX, 3.0f);
    EXPECT_FLOAT_EQ(minY, 3.5f);
    EXPECT_FLOAT_EQ(maxY, 4.5f);
    build.geometry->Release();
    build.geometry = nullptr;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
