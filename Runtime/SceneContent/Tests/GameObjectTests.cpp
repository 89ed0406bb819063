/*
 * Tests GameObject by driving its public calls on small objects and comparing the result with
 * exact expected values. Recording components write a line to the shared EventLog when a callback
 * reaches them, so a test can check which components were told, in what order and that nothing
 * else happened. The log outlives a single test, so the fixture empties it around each one, and
 * many tests empty it again just before the step they examine. Objects come from the fixture's
 * builder or straight from ProduceForTest; components that a test takes out of their owner are
 * deleted by hand.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DerivedRecordingComponent;
using test::EventLog;
using test::GameObjectBuilder;
using test::RecordingBehaviour;
using test::RecordingComponent;

class GameObjectTest : public testing::Test
{
protected:
    // Expected logs are compared as whole vectors, so a single line left over from an earlier test
    // would break the comparison.
    void SetUp() override { EventLog().clear(); }
    void TearDown() override { EventLog().clear(); }

    GameObjectBuilder m_Builder;
};

// Copies the chosen active list into a vector in list order, which lets tests check both
// membership and position: back() is the entry at the end of the list. The result is a snapshot of
// raw pointers, so it has to be taken again after each change.
std::vector<GameObject*> TaggedListEntries(bool tagged)
{
    std::vector<GameObject*> entries;
    GameObjectList& list = tagged ? GetActiveGameObjectLists()->tagged : GetActiveGameObjectLists()->untagged;
    // End() marks the position past the last node and carries no game object, so an empty list
    // yields an empty vector.
    for (GameObjectListNode* node = list.First(); node != list.End(); node = node->next)
        entries.push_back(node->gameObject);
    return entries;
}

// Compares addresses only and never reads through the pointers.
bool Contains(const std::vector<GameObject*>& entries, const GameObject* gameObject)
{
    for (const GameObject* entry : entries)
        if (entry == gameObject)
            return true;
    return false;
}

TEST_F(GameObjectTest, ConstructionAndResetGiveTheDocumentedDefaults)
{
    // Made without the builder, so this test deletes the object itself at the end.
    GameObject* gameObject = test::ProduceForTest<GameObject>();
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    // Only the top bit is set. The cast matters: shifting a plain int by 63 would be undefined.
    EXPECT_EQ(gameObject->GetStoredSceneCullingMask(), uint64_t(1) << 63);
    EXPECT_FALSE(gameObject->IsActive());
    // Unknown is a state of its own, distinct from a cached answer of inactive.
    EXPECT_EQ(gameObject->GetActiveInHierarchyCache(), GameObject::kActiveCacheUnknown);
    EXPECT_EQ(gameObject->GetActivationState(), 0u);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    EXPECT_STREQ(gameObject->GetName(), "");
    EXPECT_FALSE(gameObject->IsInActiveList());
    // Non-zero values go in first; otherwise the zero checks after Reset could pass without Reset
    // doing anything.
    gameObject->SetLayer(7);
    gameObject->SetTag(3);
    gameObject->Reset();
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    EXPECT_EQ(gameObject->GetTag(), 0);
    EXPECT_FALSE(gameObject->IsStatic());
    EXPECT_FALSE(gameObject->IsStaticBatchable());
    Object::Delete(gameObject);
}

TEST_F(GameObjectTest, AttachStepsLinkCopyHideFlagsAndAwakeByActivity)
{
    // The same attach runs on an active and an inactive owner. Only the number logged with Awake
    // may differ, 8 against 0; link, flags, mask and index must come out the same.
    struct Case
    {
        bool active;
        const char* expectedAwake;
    };
    const Case cases[] = {{true, "c Awake 8"}, {false, "c Awake 0"}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.active);
        // The second pass would otherwise still see the Awake line of the first.
        EventLog().clear();
        GameObject* gameObject = m_Builder.MakeGameObject("owner", entry.active);
        // Set before the component is attached, so the 5 found on the component later must have
        // been copied during the attach.
        gameObject->SetHideFlags(static_cast<HideFlags>(5));
        RecordingComponent* component = test::ProduceForTest<RecordingComponent>();
        component->label = "c";
        component->supportedMessages = 0x10;
        gameObject->AddComponentInternal(component);
        EXPECT_EQ(component->GetGameObjectPtr(), gameObject);
        EXPECT_EQ(component->GetHideFlags(), 5u);
        // The mask was set on the component before attaching, and no explicit update is called
        // here: attaching alone has to refresh the owner's union.
        EXPECT_EQ(gameObject->GetSupportedMessages(), 0x10u);
        EXPECT_EQ(EventLog(), std::vector<std::string>{entry.expectedAwake});
        EXPECT_EQ(gameObject->GetComponentIndex(component), 0);
        // The pair keeps the type index next to the component, and it must match the record of the
        // component's real class.
        EXPECT_EQ(gameObject->GetComponentTypeIndexAtIndex(0), static_cast<int32_t>(RecordingComponent::GetStaticTypeRecord()->typeIndex));
    }
}

TEST_F(GameObjectTest, AddAtFrontInsertsBeforeExistingComponents)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingComponent* second = m_Builder.Append<RecordingComponent>(*gameObject, "second");
    RecordingComponent* first = test::ProduceForTest<RecordingComponent>();
    first->label = "first";
    // The list goes from {second} to {first, second}: the existing component moves from index 0 to
    // 1, and the new one gets its owner link just as with an ordinary add.
    gameObject->AddComponentAtFront(first);
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), first);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), second);
    EXPECT_EQ(first->GetGameObjectPtr(), gameObject);
}

// Lookups on an object with no components answer nullptr or -1, while calls that would change the
// list log a record and leave it alone.
TEST_F(GameObjectTest, IndexLookupsAnswerNeutralValuesOutOfRange)
{
    test::ExpectedLogRecords expected({"Component index 0 is out of range (the game object has 0 components)",
                                       "Component indices 0 and 1 are out of range (the game object has 0 components)"});
    GameObject* gameObject = m_Builder.MakeGameObject("empty");
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), nullptr);
    // A negative index has to be refused as well, not only one at or past the count.
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(-1), nullptr);
    EXPECT_EQ(gameObject->GetComponentIndex(nullptr), -1);
    EXPECT_EQ(gameObject->FindComponentOfType(Component::GetStaticTypeRecord()), nullptr);
    EXPECT_EQ(gameObject->FindComponentOfExactType(Component::GetStaticTypeRecord()), nullptr);
    // The capture starts after the lookups, so the count of three below belongs to the three
    // modifying calls alone.
    test::LogCapture log;
    gameObject->RemoveComponentAtIndex(0);
    gameObject->SwapComponents(0, 1);
    gameObject->SetComponentAtIndex(0, 0);
    EXPECT_EQ(log.Records().size(), 3u);
}

TEST_F(GameObjectTest, RemoveComponentAtIndexNotifiesTheRemainingComponents)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingComponent* first = m_Builder.Append<RecordingComponent>(*gameObject, "a");
    RecordingComponent* removed = m_Builder.Append<RecordingComponent>(*gameObject, "b");
    RecordingComponent* last = m_Builder.Append<RecordingComponent>(*gameObject, "c");
    // The mask changes after the component was added, so the owner learns of it only through the
    // explicit update on the next line.
    removed->supportedMessages = 4;
    gameObject->UpdateSupportedMessages();
    ASSERT_EQ(gameObject->GetSupportedMessages(), 4u);

    // Takes b out of {a, b, c}, so c moves from index 2 to 1. The call clears the owner link,
    // sends the removal message and recomputes the mask.
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(removed->GetGameObjectPtr(), nullptr);
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), last);
    // The removed component is no longer in the list, so only the others hear of it.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"a Message OnDidRemoveComponent b", "c Message OnDidRemoveComponent b"}));
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    // The 4 comes from the explicit update above, the 0 from the recount after the removal: b was
    // the only component that contributed a bit.
    EXPECT_EQ(first->notifiedMasks, (std::vector<uint32_t>{4, 0}));
    // Removal unlinks the component but does not destroy it, so it still has to be deleted here.
    Object::Delete(removed);
}

// Detaching is the quiet counterpart of RemoveComponentAtIndex: it drops the pair and the owner
// link but sends no message and leaves the mask as it was.
TEST_F(GameObjectTest, DetachFromGameObjectRemovesOnlyItsOwnPairSilently)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingComponent* first = m_Builder.Append<RecordingComponent>(*gameObject, "a");
    RecordingComponent* detached = m_Builder.Append<RecordingComponent>(*gameObject, "b");
    RecordingComponent* last = m_Builder.Append<RecordingComponent>(*gameObject, "c");
    detached->supportedMessages = 2;
    gameObject->UpdateSupportedMessages();
    detached->DetachFromGameObject();
    EXPECT_EQ(detached->GetGameObjectPtr(), nullptr);
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), first);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), last);
    EXPECT_TRUE(EventLog().empty());
    // The union still holds the 2 of the component that has left, because detaching does not
    // recount. It stays until the next mask update.
    EXPECT_EQ(gameObject->GetSupportedMessages(), 2u);
    // A second call, now without an owner, must do nothing.
    detached->DetachFromGameObject();
    Object::Delete(detached);
}

// FindComponentOfType returns the first component, in list order, whose class is the given one or
// derives from it. FindComponentOfExactType accepts the class itself only.
TEST_F(GameObjectTest, FindComponentOfTypeUsesTheTypeIndexRange)
{
    // The order {behaviour, derived, plain} decides the answers. A search for RecordingComponent
    // stops at derived, index 1, while the exact search passes over it and takes plain, index 2.
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingBehaviour* behaviour = m_Builder.Append<RecordingBehaviour>(*gameObject, "behaviour");
    DerivedRecordingComponent* derived = m_Builder.Append<DerivedRecordingComponent>(*gameObject, "derived");
    RecordingComponent* plain = m_Builder.Append<RecordingComponent>(*gameObject, "plain");
    struct Case
    {
        const TypeRecord* type;
        Component* derivedMatch;
        Component* exactMatch;
    };
    // Component and Behaviour have no exact match because no entry is precisely of that class.
    // GameObject is no component class, so both searches come back empty.
    const Case cases[] = {
        {Component::GetStaticTypeRecord(), behaviour, nullptr},
        {Behaviour::GetStaticTypeRecord(), behaviour, nullptr},
        {RecordingComponent::GetStaticTypeRecord(), derived, plain},
        {DerivedRecordingComponent::GetStaticTypeRecord(), derived, derived},
        {RecordingBehaviour::GetStaticTypeRecord(), behaviour, behaviour},
        {GameObject::GetStaticTypeRecord(), nullptr, nullptr},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.type->className);
        EXPECT_EQ(gameObject->FindComponentOfType(entry.type), entry.derivedMatch);
        EXPECT_EQ(gameObject->FindComponentOfExactType(entry.type), entry.exactMatch);
    }
    // The template form follows the derived rule, so it answers derived rather than plain.
    EXPECT_EQ(gameObject->QueryComponent<RecordingComponent>(), derived);
}

TEST_F(GameObjectTest, SetComponentAtIndexRefreshesTheCachedTypeIndex)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingComponent* old = m_Builder.Append<RecordingComponent>(*gameObject, "old");
    RecordingBehaviour* replacement = test::ProduceForTest<RecordingBehaviour>();
    // The new component is named by instance ID, not by pointer, so the call has to look it up and
    // store the type index that goes with it.
    gameObject->SetComponentAtIndex(replacement->GetInstanceID(), 0);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), replacement);
    EXPECT_EQ(gameObject->FindComponentOfType(Behaviour::GetStaticTypeRecord()), replacement);
    // A type index left over from the old component would still produce a match here.
    EXPECT_EQ(gameObject->FindComponentOfType(RecordingComponent::GetStaticTypeRecord()), nullptr);

    // An ID that names no component leaves the missing pair.
    gameObject->SetComponentAtIndex(gameObject->GetInstanceID(), 0);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), nullptr);
    // The type index is reset along with the pointer. Type searches therefore pass over the pair,
    // even a search for the base class Component.
    EXPECT_EQ(gameObject->GetComponentTypeIndexAtIndex(0), ComponentPair::kMissingTypeIndex);
    EXPECT_EQ(gameObject->FindComponentOfType(Component::GetStaticTypeRecord()), nullptr);
    gameObject->SetComponentAtIndex(replacement->GetInstanceID(), 0);
    // Storing over a pair never deletes the component it held.
    EXPECT_TRUE(Object::IsAvailable(old->GetInstanceID()));
    // The old component is in no list any more, so nothing reaches it through the game object.
    Object::Delete(old);
}

TEST_F(GameObjectTest, SwapComponentsRedoesTheUpdateListEntriesOfEnabledBehaviours)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", true);
    RecordingBehaviour* enabled = m_Builder.Append<RecordingBehaviour>(*gameObject, "enabled");
    RecordingBehaviour* disabled = m_Builder.Append<RecordingBehaviour>(*gameObject, "disabled");
    RecordingComponent* plain = m_Builder.Append<RecordingComponent>(*gameObject, "plain");
    // Three kinds of entry are needed: an enabled behaviour, a disabled one and a component that
    // is no behaviour. Only the first may produce log lines during a swap.
    disabled->SetEnabled(false);
    // Puts the enabled behaviour into the update list; the swap can only redo an entry that
    // exists.
    enabled->AwakeFromLoad(kAwakeModeActivation);
    ASSERT_TRUE(enabled->IsAddedToManager());
    EventLog().clear();

    gameObject->SwapComponents(0, 2);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), plain);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(2), enabled);
    // The list is now {plain, disabled, enabled}. The cached type indices must have moved with the
    // pointers, so the first behaviour found is the disabled one at index 1.
    EXPECT_EQ(gameObject->FindComponentOfType(Behaviour::GetStaticTypeRecord()), disabled);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"enabled RemoveFromManager", "enabled AddToManager"}));

    EventLog().clear();
    // Both swapped entries are behaviours this time, giving {plain, enabled, disabled}, yet only
    // the enabled one leaves and rejoins the update list.
    gameObject->SwapComponents(1, 2);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"enabled RemoveFromManager", "enabled AddToManager"}));
    // The swap works on the update list entry only; the enabled flags of both behaviours stay as
    // they were.
    EXPECT_TRUE(enabled->GetEnabled());
    EXPECT_FALSE(disabled->GetEnabled());
    EXPECT_FALSE(disabled->IsAddedToManager());
}

TEST_F(GameObjectTest, SetLayerRejectsValuesOutsideZeroToThirtyOne)
{
    // One expected text stands for all three refused values further down.
    test::ExpectedLogRecords expected({"A game object can only be in one layer. The layer needs to be in the range [0...31]"});
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    m_Builder.Append<RecordingComponent>(*gameObject, "c");
    gameObject->SetLayer(4);
    struct Case
    {
        int layer;
        bool accepted;
    };
    // The layer is 4 to begin with: the first case and the repeated 31 leave it unchanged.
    const Case cases[] = {{4, true}, {0, true}, {31, true}, {31, true}, {4, true}, {32, false}, {-1, false}, {1000, false}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.layer);
        EventLog().clear();
        // A new capture for each case keeps the record count per call: none when accepted, exactly
        // one when refused.
        test::LogCapture log;
        const uint32_t before = gameObject->GetLayer();
        gameObject->SetLayer(entry.layer);
        if (entry.accepted)
        {
            EXPECT_EQ(gameObject->GetLayer(), static_cast<uint32_t>(entry.layer));
            // Sent even when the value did not change.
            EXPECT_EQ(EventLog(), std::vector<std::string>{"c Message OnLayersChanged"});
            EXPECT_TRUE(log.Records().empty());
        }
        else
        {
            EXPECT_EQ(gameObject->GetLayer(), before);
            EXPECT_TRUE(EventLog().empty());
            ASSERT_EQ(log.Records().size(), 1u);
            EXPECT_EQ(log.Records()[0].message, "A game object can only be in one layer. The layer needs to be in the range [0...31]");
            // The record carries instance ID 0, so it does not point at the game object, unlike
            // the record for a refused activation.
            EXPECT_EQ(log.Records()[0].instanceID, 0);
        }
    }
}

// An active game object is in exactly one of two lists, untagged for tag 0 and tagged for any
// other. Changing the tag moves it, and it joins at the end.
TEST_F(GameObjectTest, ActiveListsFollowTheTagOfActiveGameObjects)
{
    GameObject* active = m_Builder.MakeGameObject("active", true);
    GameObject* inactive = m_Builder.MakeGameObject("inactive", false);
    GameObject* other = m_Builder.MakeGameObject("other", true);
    m_Builder.Append<RecordingComponent>(*active, "c");
    // Waking is what enters an active object into a list; the same call on the inactive one adds
    // nothing.
    active->AwakeFromLoad(kAwakeModeLoadedFromFile);
    inactive->AwakeFromLoad(kAwakeModeLoadedFromFile);
    other->SetTag(5);
    other->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_TRUE(Contains(TaggedListEntries(false), active));
    EXPECT_FALSE(Contains(TaggedListEntries(true), active));
    EXPECT_FALSE(Contains(TaggedListEntries(false), inactive));
    EXPECT_FALSE(Contains(TaggedListEntries(true), inactive));
    EXPECT_TRUE(Contains(TaggedListEntries(true), other));

    EventLog().clear();
    active->SetTag(2);
    EXPECT_FALSE(Contains(TaggedListEntries(false), active));
    // Calling back() on an empty vector is undefined, so the test has to stop here if the list is
    // empty.
    ASSERT_FALSE(TaggedListEntries(true).empty());
    EXPECT_EQ(TaggedListEntries(true).back(), active);
    // A tag change sends the same message as a layer change, and moving between the lists adds no
    // message of its own.
    EXPECT_EQ(EventLog(), std::vector<std::string>{"c Message OnLayersChanged"});

    // The new tag is stored, but an inactive object must not slip into the tagged list because of
    // it.
    inactive->SetTag(2);
    EXPECT_FALSE(inactive->IsInActiveList());

    active->SetTag(0);
    EXPECT_EQ(TaggedListEntries(false).back(), active);
    EXPECT_FALSE(Contains(TaggedListEntries(true), active));

    // Deactivation takes the object out of its list, and activation adds it again at the end of
    // the list for its current tag.
    active->SetActive(false);
    EXPECT_FALSE(active->IsInActiveList());
    active->SetActive(true);
    EXPECT_EQ(TaggedListEntries(false).back(), active);
}

TEST_F(GameObjectTest, DeletedGameObjectLeavesItsActiveList)
{
    GameObject* gameObject = test::ProduceForTest<GameObject>();
    // Sets the object's own flag before waking, since the wake call is what enters it into the
    // list.
    gameObject->SetIsActiveInternal(true);
    gameObject->AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_TRUE(Contains(TaggedListEntries(false), gameObject));
    // After the delete the pointer must not be used, so the test compares counts. The count is
    // relative because other objects may be in the list.
    const size_t before = GetActiveGameObjectLists()->untagged.CountEntries();
    Object::Delete(gameObject);
    EXPECT_EQ(GetActiveGameObjectLists()->untagged.CountEntries(), before - 1);
}

TEST_F(GameObjectTest, PersistentGameObjectIsNeverActiveInHierarchy)
{
    GameObject* gameObject = m_Builder.MakeGameObject("asset", true);
    gameObject->SetPersistent(true);
    gameObject->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_FALSE(gameObject->IsActiveInHierarchy());
    EXPECT_FALSE(gameObject->IsInActiveList());
    // This query follows only the active flags and ignores persistence, so it still says true
    // while the hierarchy answer is false.
    EXPECT_TRUE(gameObject->IsSelfAndParentsActive());
    // Turns the object back into a run-time one before the fixture goes away.
    gameObject->SetPersistent(false);
}

TEST_F(GameObjectTest, SupportedMessagesNotifyOnlyWhenTheUnionChanges)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingComponent* a = m_Builder.Append<RecordingComponent>(*gameObject, "a");
    RecordingComponent* b = m_Builder.Append<RecordingComponent>(*gameObject, "b");
    a->supportedMessages = 0x1;
    b->supportedMessages = 0x6;
    gameObject->UpdateSupportedMessages();
    // The owner's mask is the bitwise union of its components' masks: 0x1 | 0x6 = 0x7.
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0x7u);
    EXPECT_EQ(a->notifiedMasks, std::vector<uint32_t>{0x7});
    EXPECT_EQ(b->notifiedMasks, std::vector<uint32_t>{0x7});

    // The recount gives 0x7 again, so the components are not told a second time.
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(a->notifiedMasks.size(), 1u);

    // Bits 0x6 vanish from the union, leaving 0x1. This is a real change, so the unchanged
    // notification count shows that the silent variant was honoured.
    b->supportedMessages = 0x1;
    gameObject->UpdateSupportedMessagesWithoutNotification();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0x1u);
    EXPECT_EQ(a->notifiedMasks.size(), 1u);

    // While being destroyed the mask is only cleared, no component is asked or told.
    gameObject->WillDestroyGameObject();
    gameObject->UpdateSupportedMessages();
    // Both components still report 0x1, so a normal recount would have given 0x1 instead of zero.
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    EXPECT_EQ(a->notifiedMasks.size(), 1u);
}

TEST_F(GameObjectTest, WillDestroyMarksTheObjectAndRefusesActivation)
{
    test::ExpectedLogRecords expected({"GameObjects can not be made active when they are being destroyed."});
    GameObject* gameObject = m_Builder.MakeGameObject("doomed", false);
    m_Builder.Append<RecordingComponent>(*gameObject, "a");
    m_Builder.Append<RecordingComponent>(*gameObject, "b");
    // Tells the components in list order and marks the object, which is still alive afterwards and
    // can be queried.
    gameObject->WillDestroyGameObject();
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"a WillDestroy", "b WillDestroy"}));
    EXPECT_TRUE(gameObject->IsBeingDestroyed());

    EventLog().clear();
    test::LogCapture log;
    gameObject->SetActive(true);
    // The refusal comes before anything is stored: even the object's own active flag stays false,
    // and no component hears of the attempt.
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(gameObject->IsActiveInHierarchy());
    EXPECT_TRUE(EventLog().empty());
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "GameObjects can not be made active when they are being destroyed.");
    EXPECT_EQ(log.Records()[0].instanceID, gameObject->GetInstanceID());
}

// The send loop has to compare its index with the current component count on each pass, not with a
// count taken at the start.
TEST_F(GameObjectTest, SendMessageReachesComponentsAddedDuringTheLoop)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingComponent* first = m_Builder.Append<RecordingComponent>(*gameObject, "first");
    bool added = false;
    first->onMessage = [&](RecordingComponent&, const MessageId& message) {
        // Messages are told apart by address. The added flag limits the callback to one new
        // component, however often it is called.
        if (&message != &test::kRecordedTestMessage || added)
            return;
        added = true;
        m_Builder.Append<RecordingComponent>(*gameObject, "added");
    };
    gameObject->SendMessage(test::kRecordedTestMessage);
    // The new component lands at index 1 while index 0 is being served, so the loop reaches it
    // next.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"first Message OnRecordedTestMessage", "added Message OnRecordedTestMessage"}));
}

TEST_F(GameObjectTest, SendMessageSurvivesComponentsDestroyedDuringTheLoop)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    RecordingComponent* first = m_Builder.Append<RecordingComponent>(*gameObject, "first");
    m_Builder.Append<RecordingComponent>(*gameObject, "victim");
    m_Builder.Append<RecordingComponent>(*gameObject, "skipped");
    m_Builder.Append<RecordingComponent>(*gameObject, "last");
    first->onMessage = [&](RecordingComponent& self, const MessageId& message) {
        if (&message != &test::kRecordedTestMessage)
            return;
        // The victim is deleted outright, then the first removes itself: the loop must never
        // read either again.
        Component* victim = gameObject->GetComponentPtrAtIndex(1);
        // Detaching comes before the delete so that the owner's list never holds a pointer to a
        // destroyed component.
        victim->DetachFromGameObject();
        Object::Delete(victim);
        self.DetachFromGameObject();
    };
    gameObject->SendMessage(test::kRecordedTestMessage);
    // After index 0 the list is {skipped, last}: index 1 is "last", "skipped" took index 0.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"first Message OnRecordedTestMessage", "last Message OnRecordedTestMessage"}));
    // The first component only took itself out of the list, so it is still alive and is deleted
    // here.
    Object::Delete(first);
}

TEST_F(GameObjectTest, SendMessageWhileRestrictedWarnsAndStillSends)
{
    test::ExpectedLogRecords expected({"SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"});
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    m_Builder.Append<RecordingComponent>(*gameObject, "c");
    // The restriction is global state, so the previous value is kept and put back right after the
    // send. An assertion that fails can end the test early, and the restriction would then spill
    // into later tests.
    const ObjectCallbackRestrictions previous = SetObjectCallbackRestrictions(kObjectCallbackRestrictSendMessage);
    test::LogCapture log;
    gameObject->SendMessage(test::kRecordedTestMessage);
    SetObjectCallbackRestrictions(previous);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate");
    EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    EXPECT_EQ(EventLog(), std::vector<std::string>{"c Message OnRecordedTestMessage"});
}

// A message counts as handled once some component class in the list has a handler for it; with no
// components the answer is no.
TEST_F(GameObjectTest, WillHandleAndInvokeMessageFollowTheHandlerTable)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    EXPECT_FALSE(gameObject->WillHandleMessage(test::kRecordedTestMessage));
    RecordingComponent* component = m_Builder.Append<RecordingComponent>(*gameObject, "c");
    EXPECT_TRUE(gameObject->WillHandleMessage(test::kRecordedTestMessage));

    component->InvokeMessage(test::kRecordedTestMessage, MessageData{});
    EXPECT_EQ(EventLog(), std::vector<std::string>{"c Message OnRecordedTestMessage"});

    // A plain component has no handler: nothing is called.
    Component* plain = test::ProduceForTest<Component>();
    gameObject->AppendComponentPair(plain);
    // Drops the line from the first invocation, so an empty log afterwards speaks for the plain
    // component alone.
    EventLog().clear();
    plain->InvokeMessage(test::kRecordedTestMessage, MessageData{});
    EXPECT_TRUE(EventLog().empty());
}

TEST_F(GameObjectTest, NameAndHideFlagsReachTheComponents)
{
    GameObject* gameObject = m_Builder.MakeGameObject("before", false);
    RecordingComponent* component = m_Builder.Append<RecordingComponent>(*gameObject, "c");
    std::vector<GameObject*> changed;
    // The callback lambda captures nothing, so it reaches the local vector through a static
    // pointer. The pointer is set in a separate statement because a static initializer runs only
    // once, while the vector is new on each run.
    static std::vector<GameObject*>* s_Changed = nullptr;
    s_Changed = &changed;
    GameObject::SetChangedCallback([](GameObject& object) { s_Changed->push_back(&object); });
    // Renaming through the component renames its owner, and the component reports the owner's
    // name.
    component->SetName("after");
    gameObject->AwakeFromLoad(kAwakeModeDefault);
    // Removed before the checks, since the callback writes to a local vector that is gone once the
    // test returns.
    GameObject::SetChangedCallback(nullptr);
    EXPECT_STREQ(gameObject->GetName(), "after");
    EXPECT_STREQ(component->GetName(), "after");
    // One entry is for the rename and one for the wake call, and both name the game object rather
    // than the component.
    EXPECT_EQ(changed, (std::vector<GameObject*>{gameObject, gameObject}));

    gameObject->SetHideFlags(static_cast<HideFlags>(3));
    EXPECT_EQ(gameObject->GetHideFlags(), 3u);
    EXPECT_EQ(component->GetHideFlags(), 3u);
}

TEST_F(GameObjectTest, CopySettingsFromTakesLayerTagActivityAndName)
{
    GameObject* source = m_Builder.MakeGameObject("source", true);
    source->SetLayer(9);
    source->SetTag(4);
    source->AwakeFromLoad(kAwakeModeLoadedFromFile);
    GameObject* copy = m_Builder.MakeGameObject("copy", false);
    // Asks for the activity first, so the unknown cache seen at the end is the work of the copy
    // and not the value a new object starts with.
    ASSERT_FALSE(copy->IsActiveInHierarchy());
    copy->CopySettingsFrom(*source);
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), 4);
    EXPECT_TRUE(copy->IsActive());
    EXPECT_STREQ(copy->GetName(), "source");
    EXPECT_EQ(copy->GetActiveInHierarchyCache(), GameObject::kActiveCacheUnknown);
}

TEST_F(GameObjectTest, GameObjectWithoutTransformBelongsToNoSceneMask)
{
    GameObject* gameObject = m_Builder.MakeGameObject("loose", true);
    // With no transform the answer is all 64 bits, not the stored default, in which only bit 63 is
    // set.
    EXPECT_EQ(gameObject->GetSceneCullingMask(), ~uint64_t(0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
