// A tilemap's life: what each awake mode does (the grid found without a message, start-up
// pending, animations restarted while playing, code 2), re-parenting under another grid, and
// the update list it joins only while enabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::gHeard;
using Heard = std::vector<std::string>;

using TilemapLifecycleTest = test::TilemapSceneTest;

// Each row gets a fresh tilemap under one shared grid node, so no row starts from the state
// another left behind.
TEST_F(TilemapLifecycleTest, EachAwakeModeDoesItsPart)
{
    struct Row
    {
        AwakeFromLoadMode mode;
        bool startUp;
        Heard heard;
    };
    // The modes fall in two groups: the first three set start-up pending again and stay silent,
    // the last two leave it finished and send only code 2.
    const Row rows[] = {
        {kAwakeModeLoadedFromFile, true, {}},
        {kAwakeModeClone, true, {}},
        {kAwakeModeActivation, true, {}},
        {kAwakeModeDefault, false, {"changed 2"}},
        {kAwakeModeAnimatedWrite, false, {"changed 2"}},
    };
    GameObject& gridNode = Node("grid", nullptr, "Grid");
    for (const Row& row : rows)
    {
        Tilemap& tilemap = MakeTilemap(&gridNode);
        // A finished start-up pass clears the flag the creation set.
        tilemap.Update();
        // Start-up must be finished here, or a true result after the awake could be left over from
        // creation.
        ASSERT_FALSE(tilemap.IsStartUpPending());
        // Drops what creation and the update sent, since the list is compared whole below.
        gHeard.clear();
        tilemap.AwakeFromLoad(row.mode);
        EXPECT_EQ(tilemap.IsStartUpPending(), row.startUp) << row.mode;
        EXPECT_EQ(gHeard, row.heard) << row.mode;
        EXPECT_EQ(tilemap.GetLayoutGrid(), gridNode.QueryComponent<Grid>()->GetInstanceID()) << row.mode;
    }
}

TEST_F(TilemapLifecycleTest, AnAwakeWhilePlayingRestartsEveryAnimation)
{
    // Play mode outlives this test, so the old value is put back at the end. A failing ASSERT in
    // between would return early and skip that; the checks here are EXPECTs.
    const bool was = IsPlayModeActive();
    SetPlayModeActive(true);
    Tilemap& tilemap = MakeTilemap();
    const Vector3Int cell(0, 0, 0);
    tilemap.SetTileAsset(cell, Asset("tile"));
    TileAnimationFrames frames;
    frames.sprites.push_back(Asset("sprite"));
    frames.sprites.push_back(Asset("sprite"));
    frames.startTime = 0.75f;
    tilemap.SetTileAnimationData(cell, frames);
    // Gives the cell a frame sprite and its flag, so that the awake has something to empty and
    // clear.
    tilemap.SetTileFrameSprite(cell, frames.sprites[1]);
    // A reference into the tilemap's own records: the edits below reach the tilemap, and the
    // checks after the awake read the same record.
    TileAnimationData& record = tilemap.GetAnimatedTilesForEdit().at(cell);
    // All three values differ from a restarted record's: frame 1 becomes -1, time 9.0 returns to
    // the start time 0.75, and 123.0 must be replaced.
    record.m_CurrentFrame = 1;
    record.m_AnimationTime = 9.0f;
    record.m_LastUpdateTime = 123.0;
    tilemap.AwakeFromLoad(kAwakeModeClone);
    EXPECT_EQ(record.m_CurrentFrame, -1);
    EXPECT_EQ(record.m_AnimationTime, 0.75f);
    EXPECT_NE(record.m_LastUpdateTime, 123.0);
    EXPECT_TRUE(tilemap.GetFrameSpriteArray().empty());
    // No tile keeps pointing into the emptied frame sprites.
    EXPECT_EQ(tilemap.GetTileFlags(cell) & kTileFlagFrameSpriteSet, 0);
    SetPlayModeActive(was);
}

TEST_F(TilemapLifecycleTest, ReparentingUnderAnotherGridFindsItAndSendsCodeFour)
{
    GameObject& first = Node("first", nullptr, "Grid");
    GameObject& second = Node("second", nullptr, "Grid");
    Tilemap& tilemap = MakeTilemap(&first);
    EXPECT_EQ(tilemap.GetLayoutGrid(), first.QueryComponent<Grid>()->GetInstanceID());
    gHeard.clear();
    // Only the transform is touched; the tilemap has to pick up its new grid from the parent
    // change itself.
    tilemap.GetGameObject().QueryTransform()->SetParent(second.QueryTransform(), kSetParentKeepLocalPose);
    EXPECT_EQ(tilemap.GetLayoutGrid(), second.QueryComponent<Grid>()->GetInstanceID());
    // Searches rather than compares the whole list, so other messages may accompany the code.
    EXPECT_NE(std::find(gHeard.begin(), gHeard.end(), "changed 4"), gHeard.end());
    // Out from under every grid: none, and the code again.
    gHeard.clear();
    tilemap.GetGameObject().QueryTransform()->SetParent(nullptr, kSetParentKeepLocalPose);
    EXPECT_EQ(tilemap.GetLayoutGrid(), 0);
    EXPECT_NE(std::find(gHeard.begin(), gHeard.end(), "changed 4"), gHeard.end());
}

TEST_F(TilemapLifecycleTest, OnlyAnEnabledTilemapIsUpdatedByTheFrame)
{
    BehaviourUpdateList& list = *GetUpdateList();
    // Active and pending are summed so that the check holds whichever of the two a newly enabled
    // tilemap is in; the baseline allows for behaviours already listed.
    const size_t before = list.CountActive(0) + list.CountPending(0);
    Tilemap& tilemap = MakeTilemap();
    EXPECT_EQ(list.CountActive(0) + list.CountPending(0), before + 1);
    tilemap.SetEnabled(false);
    EXPECT_EQ(list.CountActive(0) + list.CountPending(0), before);
    // Disabled: the frame's pass leaves its start-up pending.
    list.ExecuteUpdate(0);
    EXPECT_TRUE(tilemap.IsStartUpPending());
    tilemap.SetEnabled(true);
    // One pass after enabling completes the start-up that the disabled tilemap kept pending.
    list.ExecuteUpdate(0);
    EXPECT_FALSE(tilemap.IsStartUpPending());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
