// Tile animation: the answers stored in a cell (records inserted, replaced and removed with
// their messages), the frame sprite shown, the regions kept only while playing, and the
// playback over 300 frames against the Python model (float32 times, double game time).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tests/TilemapTestSupport.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::gHeard;
using Heard = std::vector<std::string>;

// Sets the process-wide play mode for a block and puts the earlier value back at its end, also
// when an ASSERT leaves the test early. Scopes may be nested, since each one remembers the value
// it found.
class PlayModeScope
{
public:
    // m_Was is initialised before the body runs, so it holds the state from before the switch.
    explicit PlayModeScope(bool playing = true) : m_Was(IsPlayModeActive()) { SetPlayModeActive(playing); }
    ~PlayModeScope() { SetPlayModeActive(m_Was); }
    // A copy would restore the saved state a second time, possibly in the middle of another scope.
    PlayModeScope(const PlayModeScope&) = delete;
    PlayModeScope& operator=(const PlayModeScope&) = delete;

private:
    bool m_Was;
};

class TilemapAnimationTest : public test::TilemapSceneTest
{
protected:
    // Builds an answer whose frame i is m_Sprites[i] in every call of a test, so a shown frame can
    // be checked by its index. The pool grows just as far as the largest count asked for:
    // Frames(3) and then Frames(4) add one asset, not four.
    TileAnimationFrames Frames(size_t count, float speed, float start)
    {
        TileAnimationFrames frames;
        while (m_Sprites.size() < count)
            m_Sprites.push_back(Asset("sprite"));
        for (size_t i = 0; i < count; ++i)
            frames.sprites.push_back(m_Sprites[i]);
        frames.speed = speed;
        frames.startTime = start;
        return frames;
    }
    std::vector<InstanceID> m_Sprites;
};

TEST_F(TilemapAnimationTest, AnimationRecordsAreInsertedReplacedAndRemovedWithTheirMessages)
{
    Tilemap& tilemap = MakeTilemap();
    const Vector3Int cell(0, 0, 0);
    tilemap.SetTileAsset(cell, Asset("tile"));
    // Placing the tile sent messages too. They are dropped so that the lists below hold nothing
    // but the animation's.
    gHeard.clear();
    // No sprites on a cell without animation: the lone pre-change.
    tilemap.SetTileAnimationData(cell, TileAnimationFrames());
    EXPECT_EQ(gHeard, Heard({"pre 0 0 0 0x40000"}));
    gHeard.clear();
    tilemap.SetTileAnimationData(cell, Frames(3, 2.0f, 0.5f));
    EXPECT_EQ(gHeard, Heard({"pre 0 0 0 0x40000", "post 0 0 0 0x40000"}));
    const TileAnimationData& record = tilemap.GetAnimatedTiles().at(cell);
    EXPECT_TRUE(record.m_IsLooping);
    EXPECT_EQ(record.m_AnimatedSprites.size(), 3u);
    // The playback time begins at the start time, and a current frame of -1 means that no frame
    // has been shown yet.
    EXPECT_EQ(record.m_AnimationTime, 0.5f);
    EXPECT_EQ(record.m_CurrentFrame, -1);
    gHeard.clear();
    // This removes the record from the map, so the reference taken above must not be read from
    // here on.
    tilemap.SetTileAnimationData(cell, TileAnimationFrames());
    // A removal sends the same lone pre-change as the call that had nothing to remove. The empty
    // map below is what tells them apart.
    EXPECT_EQ(gHeard, Heard({"pre 0 0 0 0x40000"}));
    EXPECT_TRUE(tilemap.GetAnimatedTiles().empty());
}

TEST_F(TilemapAnimationTest, FrameSpritesShareEntriesAndSetTheFrameBit)
{
    Tilemap& tilemap = MakeTilemap();
    const InstanceID tile = Asset("tile");
    const InstanceID sprite = Asset("sprite");
    tilemap.SetTileAsset(Vector3Int(0, 0, 0), tile);
    tilemap.SetTileAsset(Vector3Int(1, 0, 0), tile);
    tilemap.SetTileFrameSprite(Vector3Int(0, 0, 0), sprite);
    tilemap.SetTileFrameSprite(Vector3Int(1, 0, 0), sprite);
    // The cell already shows this sprite, so setting it again must not count twice: the shared
    // entry stays at 2, one for each cell.
    tilemap.SetTileFrameSprite(Vector3Int(0, 0, 0), sprite);
    ASSERT_EQ(tilemap.GetFrameSpriteArray().size(), 1u);
    EXPECT_EQ(tilemap.GetFrameSpriteArray()[0].m_RefCount, 2u);
    EXPECT_NE(tilemap.GetTileFlags(Vector3Int(0, 0, 0)) & kTileFlagFrameSpriteSet, 0);
    // No frame sprite: the bit set, no entry.
    tilemap.SetTileFrameSprite(Vector3Int(1, 0, 0), 0);
    // The cell that lets go gives back its share, and the entry stays because the other cell still
    // uses it.
    EXPECT_EQ(tilemap.GetFrameSpriteArray()[0].m_RefCount, 1u);
    EXPECT_EQ(tilemap.GetTile(Vector3Int(1, 0, 0))->m_FrameSpriteIndex, kTileNoIndex);
    // An empty cell takes nothing and says nothing.
    gHeard.clear();
    tilemap.SetTileFrameSprite(Vector3Int(5, 0, 0), sprite);
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(TilemapAnimationTest, RegionsAreKeptOnlyWhilePlayingAndEmptiedByTheUpdate)
{
    Tilemap& tilemap = MakeTilemap();
    {
        // Lives until the closing brace, so the stopped state is gone again before the playing
        // scope below begins.
        PlayModeScope stopped(false);
        tilemap.AddAnimationRegion(Vector3Int(0, 0, 0), Vector3Int(3, 3, 0));
        EXPECT_TRUE(tilemap.GetAnimationRegions().empty());
    }
    PlayModeScope playing;
    tilemap.AddAnimationRegion(Vector3Int(0, 0, 0), Vector3Int(3, 3, 0));
    EXPECT_EQ(tilemap.GetAnimationRegions().size(), 1u);
    // The update empties the list, so a region has to be added again for each frame that should
    // animate.
    tilemap.Update();
    EXPECT_TRUE(tilemap.GetAnimationRegions().empty());
}

TEST_F(TilemapAnimationTest, FourFramesAtOneFramePerSecondWrapPastTheEnd)
{
    PlayModeScope playing;
    Tilemap& tilemap = MakeTilemap();
    const Vector3Int cell(2, 1, 0);
    tilemap.SetTileAsset(cell, Asset("tile"));
    tilemap.SetTileAnimationData(cell, Frames(4, 1.0f, 0.0f));
    // Added once for all the playback calls of this test, which works because none of them is
    // followed by an Update.
    tilemap.AddAnimationRegion(Vector3Int(0, 0, 0), Vector3Int(4, 4, 0));
    // The arguments are the game time, the scaled step, the time scale and the unscaled step. At
    // 2.5 s and one frame per second the record is halfway through frame 2.
    tilemap.AnimateTilesAt(2.5, 0.1f, 1.0f, 0.1f);
    const TileAnimationData& record = tilemap.GetAnimatedTiles().at(cell);
    EXPECT_EQ(record.m_CurrentFrame, 2);
    // The cell holds an index into the shared frame sprites, so this follows it to the sprite
    // really shown and not just to the frame number.
    EXPECT_EQ(tilemap.GetFrameSpriteArray()[tilemap.GetTile(cell)->m_FrameSpriteIndex].m_Data.GetInstanceID(), m_Sprites[2]);
    tilemap.AnimateTilesAt(4.2, 0.1f, 1.0f, 0.1f);
    EXPECT_EQ(record.m_CurrentFrame, 0);
    // The time since the last call is added and wrapped by the length of four seconds: 2.5 + 1.7 =
    // 4.2, which leaves 0.2 and frame 0. The tolerance is there because the record's time is a
    // float.
    EXPECT_NEAR(record.m_AnimationTime, 0.2f, 1e-5f);
    // Not looping and on its last frame: it stays there.
    tilemap.GetAnimatedTilesForEdit().at(cell).m_IsLooping = false;
    // 0.2 + 3.3 = 3.5 s, inside the last frame.
    tilemap.AnimateTilesAt(7.5, 0.1f, 1.0f, 0.1f);
    EXPECT_EQ(record.m_CurrentFrame, 3);
    // Another 1.5 s makes 5.0, past the end. A looping record would wrap to 1.0 and show frame 1.
    tilemap.AnimateTilesAt(9.0, 0.1f, 1.0f, 0.1f);
    EXPECT_EQ(record.m_CurrentFrame, 3);
}

// Regions as tall and wide as the int32 range, with animated tiles at its corners: the playback
// visits only the rows that hold records (a walk of every row would never end), and a region
// still bounds its columns and rows. One frame per second and four frames: frame 2 at 2.5 s.
TEST_F(TilemapAnimationTest, RegionsSpanningTheInt32RangeAnimateOnlyTheRecordsInside)
{
    PlayModeScope playing;
    Tilemap& tilemap = MakeTilemap();
    const InstanceID tile = Asset("tile");
    // Four corners of the x and y range and two cells near the middle. Their z values also differ
    // from the 0 used in every region, as z takes no part in deciding what animates.
    const std::vector<Vector3Int> cells = {Vector3Int(INT32_MIN, INT32_MIN, 0), Vector3Int(INT32_MAX, INT32_MIN, 0),
                                           Vector3Int(0, 0, INT32_MIN),         Vector3Int(5, 0, 3),
                                           Vector3Int(INT32_MIN, INT32_MAX, 0), Vector3Int(INT32_MAX, INT32_MAX, INT32_MAX)};
    for (const Vector3Int& cell : cells)
    {
        tilemap.SetTileAsset(cell, tile);
        tilemap.SetTileAnimationData(cell, Frames(4, 1.0f, 0.0f));
    }
    struct Case
    {
        Vector3Int min, max;
        std::vector<int> expected; // frame per cell, -1: not animated
    };
    // Both ends of a region belong to it. In the second case the columns start one past INT32_MIN,
    // which drops cells 0 and 4, and the rows end one before INT32_MAX, which drops 4 and 5.
    const Case cases[] = {
        {Vector3Int(INT32_MIN, INT32_MIN, 0), Vector3Int(INT32_MAX, INT32_MAX, 0), {2, 2, 2, 2, 2, 2}},
        // The columns bound the walk in every row, the rows bound which rows are visited.
        {Vector3Int(INT32_MIN + 1, INT32_MIN, 0), Vector3Int(INT32_MAX, INT32_MAX - 1, 0), {-1, 2, 2, 2, -1, -1}},
        {Vector3Int(INT32_MIN, 0, 0), Vector3Int(4, INT32_MAX, 0), {-1, -1, 2, -1, 2, -1}},
        {Vector3Int(1, INT32_MIN, 0), Vector3Int(INT32_MAX, -1, 0), {-1, 2, -1, -1, -1, -1}},
        // An upside-down region holds nothing.
        {Vector3Int(INT32_MIN, INT32_MAX, 0), Vector3Int(INT32_MAX, INT32_MIN, 0), {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        // Puts every record back to its start. Otherwise the last update time would already be 2.5
        // after the first case, no time would pass, and an old frame number could be taken for a
        // visit.
        for (const Vector3Int& cell : cells)
        {
            TileAnimationData& record = tilemap.GetAnimatedTilesForEdit().at(cell);
            record.m_CurrentFrame = -1;
            record.m_AnimationTime = 0.0f;
            record.m_LastUpdateTime = 0.0;
        }
        tilemap.AddAnimationRegion(c.min, c.max);
        tilemap.AnimateTilesAt(2.5, 0.1f, 1.0f, 0.1f);
        // Drops this case's region after the playback, so the next case is judged by its own
        // region alone.
        tilemap.Update();
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(tilemap.GetAnimatedTiles().at(cells[i]).m_CurrentFrame, c.expected[i])
                << "cell " << i << " in the region from " << c.min.x << " " << c.min.y << " to " << c.max.x << " " << c.max.y;
    }
}

// Whatever the tilemap is given is also written as text for the model, and both sides then report
// frame and time of every record after every frame. A value changed on one side must be changed on
// the other, or the comparison means nothing.
TEST_F(TilemapAnimationTest, PlaybackFollowsThePythonModelFrameForFrame)
{
    PlayModeScope playing;
    Tilemap& tilemap = MakeTilemap();
    tilemap.SetAnimationFrameRate(7.5f);
    // The fixed seed makes a failure repeatable. The model reads the drawn values from the input,
    // so it needs no random generator that matches this one.
    std::mt19937 random(3847);
    std::uniform_real_distribution<float> speed(0.0f, 3.0f);
    std::uniform_real_distribution<float> start(-4.0f, 4.0f);
    std::uniform_int_distribution<int> frames(1, 8);
    std::ostringstream input;
    // Read back from the tilemap, so the model gets the rate as stored and not as requested. The
    // start offset below is treated the same way.
    input << "rate " << test::FloatText(tilemap.GetAnimationFrameRate()) << "\n";
    const InstanceID tile = Asset("tile");
    std::vector<Vector3Int> cells;
    for (int i = 0; i < 200; ++i)
    {
        // 200 cells fill 20 columns and 10 rows, from (0, 0) to (19, 9), which is exactly the
        // region added in each frame.
        const Vector3Int cell(i % 20, i / 20, 0);
        cells.push_back(cell);
        tilemap.SetTileAsset(cell, tile);
        // Some records stand still, some start before time 0.
        const float recordSpeed = i % 17 == 0 ? 0.0f : speed(random);
        // Drawn in a statement of its own, because the order in which function arguments are
        // evaluated isn't fixed and the draws would differ between compilers.
        const size_t count = static_cast<size_t>(frames(random));
        tilemap.SetTileAnimationData(cell, Frames(count, recordSpeed, start(random)));
        const bool looping = i % 5 != 0;
        // Has to follow SetTileAnimationData, which creates the record and makes it loop. Every
        // fifth record is then set to stop at its end.
        tilemap.GetAnimatedTilesForEdit().at(cell).m_IsLooping = looping;
        input << "record " << count << " " << test::FloatText(recordSpeed) << " "
              << test::FloatText(tilemap.GetAnimatedTiles().at(cell).m_AnimationTimeOffset) << " " << (looping ? 1 : 0) << "\n";
    }
    std::uniform_real_distribution<float> delta(0.0f, 0.05f);
    std::ostringstream actual;
    double now = 0.0;
    for (int frame = 0; frame < 300; ++frame)
    {
        // Now and then the game is paused (time scale 0) with real time running, or stands still.
        const bool paused = frame % 23 == 7;
        // Frames 3, 44, 85 and so on have a step of 0, while in a paused frame such as 7 or 30 the
        // real step still runs and only the scaled one is 0.
        const float step = frame % 41 == 3 ? 0.0f : delta(random);
        const float scaled = paused ? 0.0f : step;
        now += scaled;
        tilemap.AddAnimationRegion(Vector3Int(0, 0, 0), Vector3Int(19, 9, 0));
        tilemap.AnimateTilesAt(now, scaled, paused ? 0.0f : 1.0f, step);
        char text[64];
        // 17 significant digits bring a double back exactly, so the model works with the same game
        // time. The longest such text is well within the 64 characters.
        std::snprintf(text, sizeof(text), "frame %.17g ", now);
        input << text << test::FloatText(scaled) << " " << (paused ? "0" : "1") << " " << test::FloatText(step) << "\n";
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const TileAnimationData& record = tilemap.GetAnimatedTiles().at(cells[i]);
            actual << (i != 0 ? " " : "") << record.m_CurrentFrame << " " << test::FloatText(record.m_AnimationTime);
        }
        actual << "\n";
        // Comes after the records are read and empties the regions, so they don't pile up over the
        // 300 frames.
        tilemap.Update();
    }
    EXPECT_EQ(actual.str(), test::RunTilemapModel("animation", input.str()));
    // The model without wrapping has to give something else. If both agreed, the input would never
    // have carried a record past its end and the check above would say nothing about wrapping.
    EXPECT_NE(actual.str(), test::RunTilemapModel("animation", input.str(), "nowrap"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
