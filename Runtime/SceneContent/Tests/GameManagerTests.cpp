/*
 * Checks that deleting a manager empties the global slots pointing at it, and that the level and
 * global manager bases report their class name while transferring no data. Two empty subclasses
 * give those bases something that can be produced, and a namespace-scope registration object
 * passes their type records to the registry. The slot table is shared state, so the first test
 * deletes both managers and leaves its slots null.
 */
#include "Runtime/SceneContent/GameObjects/GameManager.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TestLevelManager : public LevelGameManager
{
public:
    explicit TestLevelManager(MemoryLabel label) : LevelGameManager(label) {}
    // The address of this record is the identity of the class: GetTypeRecord returns it and
    // RegisterTestManagers registers the same address, so there must be one record per class.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

class TestGlobalManager : public GlobalGameManager
{
public:
    explicit TestGlobalManager(MemoryLabel label) : GlobalGameManager(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

void RegisterTestManagers()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestLevelManager::s_TypeRecord, &LevelGameManager::s_TypeRecord, "TestLevelManager",
                                                       771005, &ProduceObjectOfClass<TestLevelManager>, sizeof(TestLevelManager), false));
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestGlobalManager::s_TypeRecord, &GlobalGameManager::s_TypeRecord,
                                                       "TestGlobalManager", 771006, &ProduceObjectOfClass<TestGlobalManager>,
                                                       sizeof(TestGlobalManager), false));
}
test::TestClassRegistration s_Registration(&RegisterTestManagers);

TEST(GameManager, DestroyedManagerClearsEverySlotThatHoldsIt)
{
    TestLevelManager* manager = test::ProduceForTest<TestLevelManager>();
    TestGlobalManager* other = test::ProduceForTest<TestGlobalManager>();
    // One manager sits in two slots and another in slot 20. That tells clearing by pointer apart
    // from stopping at the first match (17 would stay set) and from wiping the whole table (20
    // would be lost).
    const int slots[] = {3, 17};
    for (int slot : slots)
        SetGameManagerByIndex(slot, manager);
    SetGameManagerByIndex(20, other);
    EXPECT_EQ(GetManagerFromContext(3), manager);
    Object::Delete(manager);
    for (int slot : slots)
        EXPECT_EQ(GetGameManagerByIndex(slot), nullptr) << slot;
    EXPECT_EQ(GetGameManagerByIndex(20), other);
    Object::Delete(other);
    EXPECT_EQ(GetGameManagerByIndex(20), nullptr);
}

TEST(GameManager, ManagerBasesAnswerTheirClassNameAndTransferNothing)
{
    TestLevelManager* level = test::ProduceForTest<TestLevelManager>();
    TestGlobalManager* global = test::ProduceForTest<TestGlobalManager>();
    EXPECT_STREQ(level->GetName(), "TestLevelManager");
    EXPECT_STREQ(global->GetName(), "TestGlobalManager");
    // HasContent answers true even though the loop below finds no transferred bytes, so it must
    // not be read as "has serialized data".
    EXPECT_TRUE(level->HasContent());
    for (Object* manager : {static_cast<Object*>(level), static_cast<Object*>(global)})
    {
        EXPECT_TRUE(test::WriteObjectBytes(*manager).empty());
        TypeTree tree;
        test::BuildObjectTypeTree(*manager, tree);
        // The tree still has its root node, which carries the class name, and just lacks children.
        EXPECT_STREQ(tree.Root().FieldName(), "Base");
        EXPECT_STREQ(tree.Root().TypeName(), manager->GetTypeRecord()->className);
        EXPECT_EQ(tree.Root().ChildCount(), 0);
    }
    Object::Delete(level);
    Object::Delete(global);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
