/*
 * Checks when a behaviour enters and leaves its manager's lists, and that its enabled flag and
 * game object link survive being written and read. The list tests use a behaviour that appends
 * lines such as "b Awake 8" to one shared log, the number being the awake mode, so comparing the
 * log checks the calls and their order together. Append logs no awake by itself, so a test calls
 * AwakeFromLoad or activates the game object, and clears the log where the setup should not count.
 * The last test queries the type records instead.
 */
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::EventLog;
using test::RecordingBehaviour;

class BehaviourTest : public test::RecordingGameObjectTest
{
};

// Adding the component awakens it at once, with mode 8 on an active game object and mode 0 on an
// inactive one. AddToManager follows only when both conditions hold, which is why the last two
// rows end after the awake line.
TEST_F(BehaviourTest, UpdateListRuleFollowsEnabledAndActivity)
{
    struct Case
    {
        const char* name;
        bool gameObjectActive;
        bool enabled;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"active and enabled", true, true, {"b Awake 8", "b AddToManager"}},
        {"active and disabled", true, false, {"b Awake 8"}},
        {"inactive and enabled", false, true, {"b Awake 0"}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // The log outlives a pass of the loop, so without this the second row would also see the
        // lines of the first.
        EventLog().clear();
        GameObject* gameObject = m_Builder.MakeGameObject("owner", entry.gameObjectActive);
        RecordingBehaviour* behaviour = test::ProduceForTest<RecordingBehaviour>();
        behaviour->label = "b";
        // The flag is set before the behaviour has a game object, so the change itself logs
        // nothing and the awake already finds it disabled. A new behaviour starts enabled, so the
        // other rows need no call.
        if (!entry.enabled)
            behaviour->SetEnabled(false);
        gameObject->AddComponentInternal(behaviour);
        EXPECT_EQ(EventLog(), entry.expected);
        EXPECT_EQ(behaviour->IsAddedToManager(), entry.gameObjectActive && entry.enabled);
    }
}

TEST_F(BehaviourTest, EnablingOnAnInactiveGameObjectWaitsForActivation)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingBehaviour* behaviour = m_Builder.Append<RecordingBehaviour>(*gameObject, "b");
    // Both calls really change the flag, so the empty log below shows that the inactive game
    // object holds the list calls back, not that the value stayed the same.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_TRUE(EventLog().empty());
    // Activation awakens the behaviour first and then adds it, using the enabled value stored
    // while the game object was inactive.
    gameObject->SetActive(true);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"b Awake 8", "b AddToManager"}));
}

TEST_F(BehaviourTest, SettingTheCurrentValueCallsNeitherListOperation)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", true);
    RecordingBehaviour* behaviour = m_Builder.Append<RecordingBehaviour>(*gameObject, "b");
    behaviour->AwakeFromLoad(kAwakeModeActivation);
    EventLog().clear();
    behaviour->SetEnabled(true);
    EXPECT_TRUE(EventLog().empty());
    // The first call takes the behaviour out of the lists and the second finds the flag already
    // false, so two calls leave one RemoveFromManager line.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(false);
    EXPECT_EQ(EventLog(), std::vector<std::string>{"b RemoveFromManager"});
    EXPECT_FALSE(behaviour->GetEnabled());
}

TEST_F(BehaviourTest, FlagChangesBeforeTheListCallSoReentryIsIgnored)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", true);
    RecordingBehaviour* behaviour = m_Builder.Append<RecordingBehaviour>(*gameObject, "b");
    int reentries = 0;
    // The callback runs inside AddToManager and asks for the same state again. Because the added
    // flag is already true by then, the nested call finds nothing to do; if the flag were set
    // afterwards, each nested call would add once more and recurse.
    behaviour->onAddToManager = [&](RecordingBehaviour& self) {
        ++reentries;
        EXPECT_TRUE(self.IsAddedToManager());
        self.UpdateManagerState(true);
    };
    behaviour->AwakeFromLoad(kAwakeModeActivation);
    EXPECT_EQ(reentries, 1);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"b Awake 8", "b AddToManager"}));
}

TEST_F(BehaviourTest, DeactivateLeavesTheListsButKeepsEnabled)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", true);
    RecordingBehaviour* behaviour = m_Builder.Append<RecordingBehaviour>(*gameObject, "b");
    behaviour->AwakeFromLoad(kAwakeModeActivation);
    EventLog().clear();
    // Deactivate is logged ahead of the removal. The enabled flag stays true, so it still holds
    // the behaviour's own setting apart from the game object's activity.
    gameObject->SetActive(false);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"b Deactivate 0", "b RemoveFromManager"}));
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    // A behaviour without a game object is never listed.
    RecordingBehaviour* detached = test::ProduceForTest<RecordingBehaviour>();
    detached->UpdateManagerState(true);
    EXPECT_FALSE(detached->IsAddedToManager());
    Object::Delete(detached);
}

// Reading only stores the flag. The awake that follows decides on the lists from it, so a copy
// that started enabled must log its awake, mode 3 for a load from file, and nothing more.
TEST_F(BehaviourTest, ReadWithEnabledFalseIsNeverAddedByAwake)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", true);
    RecordingBehaviour* source = m_Builder.Append<RecordingBehaviour>(*gameObject, "source");
    source->SetEnabled(false);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*source);
    RecordingBehaviour* copy = m_Builder.Append<RecordingBehaviour>(*gameObject, "copy");
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy), bytes.size());
    EXPECT_FALSE(copy->GetEnabled());
    EventLog().clear();
    copy->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(EventLog(), std::vector<std::string>{"copy Awake 3"});
}

TEST_F(BehaviourTest, BinaryFormHoldsTheGameObjectLinkThenTheAlignedFlag)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingBehaviour* behaviour = m_Builder.Append<RecordingBehaviour>(*gameObject, "b");
    struct Case
    {
        uint32_t flags;
        std::vector<uint8_t> expected;
    };
    const int32_t id = gameObject->GetInstanceID();
    // The link takes a 4-byte file ID and an 8-byte path ID, so the flag sits at offset 12 and
    // three padding bytes bring the total to 16. Here the file ID slot carries the instance ID and
    // the path ID stays zero. Without the link, the flag and its padding make 4 bytes.
    std::vector<uint8_t> linked(16, 0);
    std::memcpy(linked.data(), &id, 4);
    linked[12] = 1;
    const Case cases[] = {{0, linked}, {kTransferOptionNoComponentLinks, {1, 0, 0, 0}}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.flags);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*behaviour, static_cast<TransferOptionFlags>(entry.flags));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), entry.expected);
    }

    // Reading the linked form into a detached behaviour restores the link and the flag.
    RecordingBehaviour* copy = test::ProduceForTest<RecordingBehaviour>();
    // Starting from false means that the true expected below can only have come from the bytes.
    copy->SetEnabled(false);
    const dynamic_array<uint8_t> bytes(linked.data(), linked.data() + linked.size());
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy), 16u);
    EXPECT_EQ(copy->GetGameObjectPtr(), gameObject);
    EXPECT_TRUE(copy->GetEnabled());
    // With 0x4000 the link is neither read nor changed.
    copy->SetGameObjectInternal(nullptr);
    const dynamic_array<uint8_t> unlinked = test::WriteObjectBytes(*behaviour, kTransferOptionNoComponentLinks);
    EXPECT_EQ(test::ReadObjectBytes(unlinked, *copy, kTransferOptionNoComponentLinks), 4u);
    EXPECT_EQ(copy->GetGameObjectPtr(), nullptr);
    Object::Delete(copy);
}

TEST_F(BehaviourTest, TypeTreeDescribesComponentFieldThenEnabledAndReadsBackByName)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingBehaviour* source = m_Builder.Append<RecordingBehaviour>(*gameObject, "source");
    source->SetEnabled(false);
    TypeTree tree;
    test::BuildObjectTypeTree(*source, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.FieldName(), "Base");
    EXPECT_STREQ(root.TypeName(), "RecordingBehaviour");
    ASSERT_EQ(root.ChildCount(), 2);
    const TypeTreeCursor link = root.FirstChild();
    EXPECT_STREQ(link.FieldName(), "m_GameObject");
    EXPECT_STREQ(link.TypeName(), "PPtr<GameObject>");
    // Comparing the masked value with the mask itself requires both bits, 0x40 and 0x01, and lets
    // other bits be set as well. A plain non-zero test would pass with just one of them.
    EXPECT_EQ(link.Node().metaFlags & 0x41u, 0x41u);
    ASSERT_EQ(link.ChildCount(), 2);
    EXPECT_STREQ(link.FirstChild().FieldName(), "m_FileID");
    EXPECT_STREQ(link.FirstChild().TypeName(), "int");
    EXPECT_STREQ(link.FirstChild().NextSibling().FieldName(), "m_PathID");
    EXPECT_STREQ(link.FirstChild().NextSibling().TypeName(), "SInt64");
    const TypeTreeCursor enabled = link.NextSibling();
    EXPECT_STREQ(enabled.FieldName(), "m_Enabled");
    EXPECT_STREQ(enabled.TypeName(), "UInt8");
    // The size counts the flag alone. The padding behind it is expressed by the align bit checked
    // below, so it does not show up as a larger field or as a child of its own.
    EXPECT_EQ(enabled.Node().byteSize, 1);
    EXPECT_EQ(enabled.Node().metaFlags & 0x101u, 0x101u);
    EXPECT_NE(enabled.Node().metaFlags & kMetaFlagAlignBytes, 0u);

    // The source was disabled because a new behaviour is enabled, so a false in the copy proves
    // that the field was found by name. The 13 bytes read are 4 + 8 for the link and 1 for the
    // flag, out of 16 written.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*source);
    RecordingBehaviour* copy = test::ProduceForTest<RecordingBehaviour>();
    // Everything up to the flag is read; the padding after the last field is not.
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *copy), 13u);
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->GetGameObjectPtr(), gameObject);

    // Without the links only the flag is described.
    TypeTree unlinked;
    test::BuildObjectTypeTree(*source, unlinked, kTransferOptionNoComponentLinks);
    ASSERT_EQ(unlinked.Root().ChildCount(), 1);
    EXPECT_STREQ(unlinked.Root().FirstChild().FieldName(), "m_Enabled");
    Object::Delete(copy);
}

TEST_F(BehaviourTest, FindAllDerivedTypesOfBehaviourSkipsAbstractClasses)
{
    dynamic_array<const TypeRecord*> all;
    FindAllDerivedTypes(Behaviour::GetStaticTypeRecord(), all, false);
    ASSERT_FALSE(all.empty());
    // The queried type belongs to its own result and comes first.
    EXPECT_EQ(all[0], Behaviour::GetStaticTypeRecord());
    dynamic_array<const TypeRecord*> concrete;
    FindAllDerivedTypes(Behaviour::GetStaticTypeRecord(), concrete, true);
    bool sawRecording = false;
    for (const TypeRecord* record : concrete)
    {
        EXPECT_EQ(record->isAbstract, 0) << record->className;
        sawRecording = sawRecording || record == RecordingBehaviour::GetStaticTypeRecord();
    }
    EXPECT_TRUE(sawRecording);
    size_t abstractCount = 0;
    for (const TypeRecord* record : all)
        abstractCount += record->isAbstract != 0 ? 1 : 0;
    // At least one abstract type must exist, or the filter would have had nothing to skip and the
    // sum below would hold trivially.
    EXPECT_GE(abstractCount, 1u);
    // The loop above showed that no abstract type got through. Equal totals then show that the
    // filter dropped as many types as are abstract, so no concrete type was lost.
    EXPECT_EQ(concrete.size() + abstractCount, all.size());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
