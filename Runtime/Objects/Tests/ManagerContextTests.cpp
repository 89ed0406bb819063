/*
 * Checks the table of game manager slots: the fixed class name and ID of a slot, the type record
 * found for it, and the manager object stored in it. One manager class is registered here, so one
 * slot resolves to a type record and the rest stay null. The slots are shared state, and a deleted
 * manager leaves them through its own cleanup override, so a test that fills a slot has to delete
 * its manager again.
 */
#include "Runtime/Objects/Managers/ManagerContext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A manager that clears every slot holding it when it is deleted, as managers do.
class TimeManager : public Object
{
public:
    explicit TimeManager(MemoryLabel label) : Object(label) {}
    void CleanupBeforeDestroy() override
    {
        // Scans the whole table because one manager may sit in several slots. The comparison with
        // this leaves a slot alone if it holds another manager.
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
            if (GetGameManagerByIndexUnchecked(slot) == this)
                SetGameManagerByIndex(slot, nullptr);
    }
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TimeManager::s_TypeRecord;

void RegisterManagerTestClasses()
{
    // The name has to match the table's entry for slot 7 exactly, because the type record of a
    // slot is looked up by name.
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TimeManager::s_TypeRecord, &Object::s_TypeRecord, "TimeManager", 5,
                                                       &ProduceObjectOfClass<TimeManager>, sizeof(TimeManager), false));
}
test::TestClassRegistration s_Registration(&RegisterManagerTestClasses);

TEST(ManagerContext, SlotTableNamesTheClassesInOrder)
{
    struct Case
    {
        int slot;
        const char* name;
        int32_t classID;
    };
    // Slots 23 and 24 are both sampled because they lie on either side of kFirstLevelManagerSlot.
    const Case cases[] = {
        // clang-format off
        {0, "PlayerSettings", 129},  {5, "MonoManager", 116},    {7, "TimeManager", 5},
        {9, "PhysicsManager", 55},   {20, "MorixAnalyticsManager", 303}, {23, "PerformanceReportingManager", 305},
        // clang-format on
        {24, "OcclusionCullingSettings", 29},
        {27, "NavMeshSettings", 196},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetManagerSlotClassName(c.slot), c.name) << c.slot;
        EXPECT_EQ(GetManagerSlotClassID(c.slot), c.classID) << c.slot;
    }
    EXPECT_EQ(kFirstLevelManagerSlot, 24);
    // Past the last slot the name is an empty string rather than null, and below the first the
    // class ID is -1.
    EXPECT_STREQ(GetManagerSlotClassName(28), "");
    EXPECT_EQ(GetManagerSlotClassID(-1), -1);
}

TEST(ManagerContext, TypeRecordsAreLookedUpByNameAndMissingClassesStayNull)
{
    const ManagerContext& context = GetManagerContext();
    EXPECT_EQ(context.managerTypes[kManagerSlotTimeManager], &TimeManager::s_TypeRecord);
    EXPECT_EQ(context.managerTypes[kManagerSlotPhysicsManager], nullptr) << "this build has no PhysicsManager";
    // Registering another manager class in this test program would give its slot a type record and
    // make this loop fail.
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (slot != kManagerSlotTimeManager)
        {
            EXPECT_EQ(context.managerTypes[slot], nullptr) << slot;
        }
    }
}

TEST(ManagerContext, SlotReadsNullAgainAfterItsManagerIsDeleted)
{
    // Needs the slot to be empty on entry; the deletion at the end restores that.
    EXPECT_FALSE(IsGameManagerLoaded(kManagerSlotTimeManager));
    Object* manager = ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
    ASSERT_NE(manager, nullptr);
    SetGameManagerByIndex(kManagerSlotTimeManager, manager);
    EXPECT_TRUE(IsGameManagerLoaded(kManagerSlotTimeManager));
    EXPECT_EQ(GetGameManagerByIndex(kManagerSlotTimeManager), manager);
    EXPECT_EQ(GetManagerContext().managers[kManagerSlotTimeManager], manager);

    // Deleting runs CleanupBeforeDestroy, which finds the manager in slot 7 and sets the slot to
    // null. Without that step the slot would keep a pointer to freed memory.
    Object::Delete(manager);
    EXPECT_FALSE(IsGameManagerLoaded(kManagerSlotTimeManager));
    EXPECT_EQ(GetGameManagerByIndex(kManagerSlotTimeManager), nullptr);
}

TEST(ManagerContext, SlotsOutOfRangeAreLoggedAndReadNull)
{
    test::ExpectedLogRecords expected(
        {"Game manager slot 28 is out of range", "Game manager slot -1 is out of range", "Game manager slot 40 is out of range"});
    // Two reads and one write out of range give exactly three records, so an access is logged once
    // and not repeated by an inner call.
    test::LogCapture capture;
    EXPECT_EQ(GetGameManagerByIndex(28), nullptr);
    EXPECT_EQ(GetGameManagerByIndex(-1), nullptr);
    // The write to slot 40 is refused, so no slot keeps the address of this local after the test
    // ends.
    TimeManager stray(kMemBaseObject);
    SetGameManagerByIndex(40, &stray);
    EXPECT_EQ(capture.Records().size(), 3u);
    EXPECT_TRUE(capture.Contains("Game manager slot 40 is out of range"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
