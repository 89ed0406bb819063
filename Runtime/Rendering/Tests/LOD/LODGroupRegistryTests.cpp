// The registry as a container: removal by moving the last record (group and camera states
// follow), the record limit, camera states made on first use, reused within the update interval
// and pruned when stale, and the main registry's start-up state.
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Exercises registries built apart from the main one, so that limits, times and camera states can
// be set freely. The fixture owns both the registries and the groups; AddLODGroup returns an
// index, which the caller then passes on to the group as a separate step. GetLODVisibility creates
// or refreshes a camera's state, whose masks and fades run parallel to the records, with entry 0
// for the placeholder. The tests change records or update times and then look at the states
// through FindCameraState.
class LODGroupRegistryTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (LODGroupRegistry* registry : m_Registries)
        {
            // Registries go before the groups, because their records point at the groups.
            registry->Destroy();
            delete registry;
        }
        // The groups were told indices of these registries, not of the main one.
        for (LODGroup* group : m_Groups)
        {
            // Index 0 stands for no record, so deleting the group does not act on a main-registry
            // record that happens to have the same number.
            group->SetLODGroupIndex(0);
            Object::Delete(group);
        }
    }

    // maximumRecords counts the placeholder too: 3 leaves room for two groups.
    LODGroupRegistry& MakeRegistry(uint32_t maximumRecords = kMaximumLODGroupRecords)
    {
        auto* registry = new LODGroupRegistry(kMemRenderer, maximumRecords);
        registry->Init(kMemRenderer);
        m_Registries.push_back(registry);
        return *registry;
    }

    LODGroup& MakeGroup()
    {
        // Made without a game object and not yet in a registry. The default LODs give the distance
        // test levels to choose from.
        auto* group = static_cast<LODGroup*>(
            ProduceObject(&LODGroup::s_TypeRecord, &LODGroup::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        group->ResetDefaultLODs();
        m_Groups.push_back(group);
        return *group;
    }

    // Records 1..count, each group told its index.
    std::vector<LODGroup*> Fill(LODGroupRegistry& registry, int count)
    {
        std::vector<LODGroup*> groups;
        for (int i = 0; i < count; ++i)
        {
            LODGroup& group = MakeGroup();
            // In a fresh registry x equals the index, so a record can still be told by its x after
            // it has moved.
            group.SetLODGroupIndex(registry.AddLODGroup(group, Vector3f(static_cast<float>(i + 1), 0.0f, 0.0f), false, 1.0f));
            groups.push_back(&group);
        }
        return groups;
    }

    std::vector<LODGroupRegistry*> m_Registries;
    std::vector<LODGroup*> m_Groups;
};

TEST_F(LODGroupRegistryTest, StartsWithTheZeroPlaceholderAndDefaults)
{
    LODGroupRegistry& registry = MakeRegistry();
    ASSERT_EQ(registry.GetRecordCount(), 1u);
    const LODGroupRecord& placeholder = registry.GetRecord(0);
    EXPECT_EQ(placeholder.lodCount, 0u);
    EXPECT_EQ(placeholder.group, nullptr);
    EXPECT_EQ(placeholder.cullDistance, 0.0f);
    EXPECT_EQ(registry.GetLODBias(), 1.0f);
    EXPECT_EQ(registry.GetMaximumLODLevel(), 0);
    EXPECT_EQ(registry.GetCrossFadeAnimationDuration(), 0.5f);
    EXPECT_NE(registry.GetLODSetIndex(), 0) << "the main registry holds set index 0";

    // No test here makes the main registry, so it must already exist, with both of its transform
    // systems registered.
    LODGroupRegistry* main = GetLODGroupRegistry();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetLODSetIndex(), 0);
    EXPECT_NE(main->GetPositionRotationSystem(), -1);
    EXPECT_NE(main->GetScaleSystem(), -1);
}

TEST_F(LODGroupRegistryTest, RemovalMovesTheLastRecordAndEveryCameraEntry)
{
    LODGroupRegistry& registry = MakeRegistry();
    std::vector<LODGroup*> groups = Fill(registry, 5);
    // Distinct forced masks make each record's camera entry recognisable.
    for (uint32_t index = 1; index <= 5; ++index)
        registry.SetForcedLODMask(index, static_cast<uint8_t>(0x10 + index));
    LODSetVisibility first;
    LODSetVisibility second;
    // The first call for a camera ID creates its state, so two IDs give two states that a removal
    // has to keep in step.
    registry.GetLODVisibility(first, 11, LodCameraParameters(), 0.0f);
    registry.GetLODVisibility(second, 22, LodCameraParameters(), 0.0f);
    ASSERT_EQ(first.count, 6u);
    // A forced mask reaches the camera's entry unchanged: record 5 has 0x10 + 5 = 0x15.
    ASSERT_EQ(first.masks[5], 0x15);

    // Record 5 fills the gap at 3 and record 4 stays put, so x = 5 and mask 0x15 turn up at index
    // 3.
    registry.RemoveLODGroup(3);
    ASSERT_EQ(registry.GetRecordCount(), 5u);
    EXPECT_EQ(registry.GetRecord(3).group, groups[4]);
    EXPECT_EQ(registry.GetRecord(3).worldReferencePoint.x, 5.0f);
    EXPECT_EQ(registry.GetRecord(3).forcedLODMask, 0x15) << "the forced mask moves with the record";
    EXPECT_EQ(groups[4]->GetLODGroupIndex(), 3u);
    for (InstanceID camera : {11, 22})
    {
        const CameraLODState& state = *registry.FindCameraState(camera);
        ASSERT_EQ(state.masks.size(), 5u);
        ASSERT_EQ(state.fades.size(), 5u);
        EXPECT_EQ(state.masks[3], 0x15);
        EXPECT_EQ(state.masks[4], 0x14);
    }
    // Adding appends mask 0 and fade 0 to every state.
    LODGroup& added = MakeGroup();
    // Index 5 is in use again after having held mask 0x15; the zeros below show that nothing of
    // the old entry is left.
    EXPECT_EQ(registry.AddLODGroup(added, Vector3f(), false, 1.0f), 5u);
    EXPECT_EQ(registry.FindCameraState(22)->masks.size(), 6u);
    EXPECT_EQ(registry.FindCameraState(22)->masks[5], 0);
    EXPECT_EQ(registry.GetRecord(5).forcedLODMask, 0);
}

TEST_F(LODGroupRegistryTest, AFullRegistryRefusesWithAWarning)
{
    LODGroupRegistry& registry = MakeRegistry(3);
    Fill(registry, 2);
    LODGroup& refused = MakeGroup();
    // Capturing starts after the registry is full, so the one message counted belongs to the
    // refused call.
    test::LogCapture log;
    // 0 is the placeholder's index and so doubles as the answer for no record.
    EXPECT_EQ(registry.AddLODGroup(refused, Vector3f(), false, 1.0f), 0u);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Reaching maximum allowed number of LODGroups. Skipping.");
    EXPECT_EQ(log.Records()[0].instanceID, refused.GetInstanceID());
    EXPECT_EQ(registry.GetRecordCount(), 3u);
}

TEST_F(LODGroupRegistryTest, ACameraStateIsRecomputedOnlyAfterTheInterval)
{
    LODGroupRegistry& registry = MakeRegistry();
    LODGroup& group = MakeGroup();
    const uint32_t index = registry.AddLODGroup(group, Vector3f(), false, 1.0f);
    LodCameraParameters nearCamera;
    nearCamera.cameraPosition = Vector3f(0.0f, 0.0f, -1.0f);
    LodCameraParameters farCamera;
    farCamera.cameraPosition = Vector3f(0.0f, 0.0f, -2.0f);
    LODSetVisibility visibility;
    registry.GetLODVisibility(visibility, 7, nearCamera, 0.0f);
    // No camera is added or removed while this pointer is held.
    CameraLODState* state = registry.FindCameraState(7);
    ASSERT_NE(state, nullptr);
    // Updated just now: a second cull reuses the decisions.
    state->lastUpdateTime = SecondsSinceLaunch();
    // A planted value: the far camera at distance 2 would compute 0x02, so 0x01 in the result must
    // come from the kept decisions.
    state->masks[index] = 0x01;
    registry.GetLODVisibility(visibility, 7, farCamera, 0.0f);
    EXPECT_EQ(visibility.masks[index], 0x01);
    // Past the interval it is recomputed.
    state->lastUpdateTime = SecondsSinceLaunch() - 0.002;
    // The state is now 2 ms old, so the far camera's distance counts and selects LOD 1.
    registry.GetLODVisibility(visibility, 7, farCamera, 0.0f);
    EXPECT_EQ(visibility.masks[index], 0x02);
    EXPECT_EQ(registry.GetCameraStateCount(), 1u);
}

TEST_F(LODGroupRegistryTest, PruningDropsStaleStatesAndExaminesTheMovedOne)
{
    LODGroupRegistry& registry = MakeRegistry();
    Fill(registry, 1);
    LODSetVisibility visibility;
    for (InstanceID camera : {1, 2, 3, 4})
        registry.GetLODVisibility(visibility, camera, LodCameraParameters(), 0.0f);
    // A made-up time, passed in explicitly, keeps the ages independent of the real clock.
    const double now = 100.0;
    // 1 and 4 are stale: removing 1 moves 4 into its place, which is examined again.
    registry.FindCameraState(1)->lastUpdateTime = now - 0.6;
    registry.FindCameraState(2)->lastUpdateTime = now - 0.5;
    registry.FindCameraState(3)->lastUpdateTime = now - 0.1;
    registry.FindCameraState(4)->lastUpdateTime = now - 0.7;
    // The limit is the cross-fade duration, 0.5 by default. Cameras 1 to 4 have ages 0.6, 0.5, 0.1
    // and 0.7; stepping on after removing 1 would skip camera 4 in its place.
    registry.PruneStaleCamerasAt(now);
    ASSERT_EQ(registry.GetCameraStateCount(), 2u);
    EXPECT_EQ(registry.FindCameraState(1), nullptr);
    EXPECT_EQ(registry.FindCameraState(4), nullptr);
    EXPECT_NE(registry.FindCameraState(2), nullptr) << "exactly the duration is not stale";
    // With the limit at 0.25, camera 2 at age 0.5 goes and camera 3 at 0.1 stays.
    registry.SetCrossFadeAnimationDuration(0.25f);
    registry.PruneStaleCamerasAt(now);
    EXPECT_EQ(registry.GetCameraStateCount(), 1u);
    registry.RemoveCamera(3);
    // An unknown camera ID is ignored.
    registry.RemoveCamera(99);
    EXPECT_EQ(registry.GetCameraStateCount(), 0u);
}

TEST_F(LODGroupRegistryTest, ClearKeepsThePlaceholderAndOneEntryPerState)
{
    LODGroupRegistry& registry = MakeRegistry();
    Fill(registry, 3);
    LODSetVisibility visibility;
    registry.GetLODVisibility(visibility, 5, LodCameraParameters(), 0.0f);
    // Reserved space must not show in the counts after Clear.
    registry.Reserve(64);
    // Camera 5's state survives, cut back to one entry so that it still matches the single record.
    registry.Clear();
    EXPECT_EQ(registry.GetRecordCount(), 1u);
    EXPECT_EQ(registry.FindCameraState(5)->masks.size(), 1u);
    EXPECT_EQ(registry.FindCameraState(5)->fades.size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
