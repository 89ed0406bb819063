/*
 * Checks how an override controller stands in for the controller it wraps: which clips count as
 * originals, which clip a lookup answers, when the cached clip list and binding table are renewed,
 * and who hears of a change. The main fixture puts an override controller on a base controller
 * that lists A, A, A, B and attaches a recording user, so a message can be followed from clip to
 * controller to override controller to user. Other tests pass hand-written bytes through reading,
 * writing, the type tree and the remap pass, and load the objects from asset files.
 */
#include "Modules/Animation/Assets/AnimatorOverrideController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"
#include "Modules/Animation/Tests/Fixtures/RecordingAssetUser.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Reduces a clip list to its instance IDs so that a whole list is compared at once. Order and
// repeats are kept as they are, because the tests check both.
std::vector<InstanceID> IDs(const AnimationClipList& clips)
{
    std::vector<InstanceID> ids;
    for (const AnimationClipReference& clip : clips)
        ids.push_back(clip.m_InstanceID);
    return ids;
}

// The override bytes as the plain binary form lays them out; references as {instance ID, 0}.
std::vector<uint8_t> OverrideBytes(const std::string& name, InstanceID controller,
                                   const std::vector<std::pair<InstanceID, InstanceID>>& clips)
{
    // The fields go out in the order in which the object reads them: name, controller, entry
    // count, then the original before the override in each entry. The count is taken from the
    // list, so an empty list ends the bytes after a count of 0.
    test::HandWrittenBytes bytes;
    bytes.Text(name).Reference(controller, 0).Int32(int32_t(clips.size()));
    for (const auto& [original, override] : clips)
        bytes.Reference(original, 0).Reference(override, 0);
    return bytes.Get();
}

// A controller playing A, A, A, B; D and E are spare clips; C was a clip and is gone.
class OverrideControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"A", "B", "C", "D", "E"})
        {
            AnimationClip* clip = test::ProduceForTest<AnimationClip>();
            clip->SetName(name);
            m_Clips.push_back(clip);
        }
        a = m_Clips[0]->GetInstanceID();
        b = m_Clips[1]->GetInstanceID();
        c = m_Clips[2]->GetInstanceID();
        d = m_Clips[3]->GetInstanceID();
        e = m_Clips[4]->GetInstanceID();
        // C goes only after its ID was taken, so c is an ID whose clip no longer loads. Erasing
        // the pointer keeps TearDown from deleting C again and leaves m_Clips as A, B, D, E: from
        // here on index 2 is D.
        Object::Delete(m_Clips[2]);
        m_Clips.erase(m_Clips.begin() + 2);
        controller = test::ProduceForTest<AnimatorController>();
        test::StoredTables tables;
        // A is listed three times so that a result which keeps the controller's slots (four) can
        // be told from one that lists each original once (two).
        tables.clips = {a, a, a, b};
        test::ReadObject(*controller, test::ControllerObjectBytes("Base", test::EmptyPair(), tables));
        controller->AwakeFromLoad(kAwakeModeLoadedFromFile);
        over = MakeOverride("Over");
        // Besides storing the reference this makes the override controller a user of the
        // controller, the one entry that the later user counts start from.
        over->SetAnimatorController(controller->GetInstanceID());
        // Attached after the controller is set, so the set-up's own change is not among the
        // messages it counts.
        user = test::ProduceForTest<test::RecordingAssetUser>();
        over->AddObjectUser(user->users);
    }
    void TearDown() override
    {
        // Goes from the listener to what is listened to: user, override controllers, other
        // controllers, clips. Deleting a controller sends a message to its users, so the users go
        // first.
        Object::Delete(user);
        for (Object* object : m_Objects)
            Object::Delete(object);
        Object::Delete(controller);
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
    }
    AnimatorOverrideController* MakeOverride(const char* name)
    {
        AnimatorOverrideController* made = test::ProduceForTest<AnimatorOverrideController>();
        made->SetName(name);
        made->AwakeFromLoad(kAwakeModeClone);
        // Put at the front, while tests push plain controllers and clips to the back: TearDown
        // walks the list forwards and so deletes override controllers before the controllers they
        // refer to.
        m_Objects.insert(m_Objects.begin(), made);
        return made;
    }

    std::vector<AnimationClip*> m_Clips;
    std::vector<Object*> m_Objects;
    InstanceID a = 0, b = 0, c = 0, d = 0, e = 0;
    // TearDown deletes this one too, so a test that deletes it has to set the pointer to null.
    AnimatorController* controller = nullptr;
    AnimatorOverrideController* over = nullptr;
    test::RecordingAssetUser* user = nullptr;
};

TEST_F(OverrideControllerTest, OriginalsAreTheControllersClipsSortedAsSignedIDsOnce)
{
    // The clips get their IDs at run time, so the test does not assume which of a and b is smaller
    // and sorts them itself.
    std::vector<InstanceID> sorted = {a, b};
    std::sort(sorted.begin(), sorted.end(), [](InstanceID x, InstanceID y) { return int32_t(x) < int32_t(y); });
    EXPECT_EQ(over->GetOverridesCount(), 2);
    EXPECT_EQ(over->GetOriginalClip(0), sorted[0]);
    EXPECT_EQ(over->GetOriginalClip(1), sorted[1]);
    // With two originals the valid indices are 0 and 1; the index on either side of that range
    // answers 0, no clip.
    EXPECT_EQ(over->GetOriginalClip(-1), 0);
    EXPECT_EQ(over->GetOriginalClip(2), 0);
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{a, a, a, b}));
    over->SetClip(a, d, true);
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{d, d, d, b})) << "order, repeats and length kept";
    // One slot for each original, in the sorted order, with 0 where there is no override. Only a
    // has one, so its place depends on how a and b sort.
    const dynamic_array<InstanceID> overrides = over->GetOverrideClipList();
    EXPECT_EQ(std::vector<InstanceID>(overrides.begin(), overrides.end()),
              (sorted[0] == a ? std::vector<InstanceID>{d, 0} : std::vector<InstanceID>{0, d}));
    EXPECT_EQ(overrides.GetLabel(), kMemDynamicArray);

    // A clip loaded from a file (positive ID) and ones made at run time (negative) mixed.
    Object* loaded = ProduceObject(AnimationClip::GetStaticTypeRecord(), AnimationClip::GetStaticTypeRecord(), 1000002, kMemBaseObject,
                                   CreationMode::kRegister);
    ASSERT_NE(loaded, nullptr);
    m_Objects.push_back(loaded);
    AnimatorController* mixed = test::ProduceForTest<AnimatorController>();
    m_Objects.push_back(mixed);
    test::StoredTables tables;
    // As a is negative, -a is positive. Signed order puts a first, while comparing the IDs as
    // unsigned would put it last. The test makes no clip under -a: an original is listed by its ID
    // alone.
    tables.clips = {1000002, a, -a};
    test::ReadObject(*mixed, test::ControllerObjectBytes("Mixed", test::EmptyPair(), tables));
    over->SetAnimatorController(mixed->GetInstanceID());
    std::vector<InstanceID> signedOrder = {1000002, a, -a};
    std::sort(signedOrder.begin(), signedOrder.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(over->GetOriginalClip(i), signedOrder[size_t(i)]) << i;
    over->SetAnimatorController(controller->GetInstanceID());
}

TEST_F(OverrideControllerTest, ClipsAnswerTheirOverrideWhenItLoadsElseTheOriginal)
{
    // The column effective is the answer of GetClip with its flag set, which falls back to the
    // original; raw is the stored override as it stands, whether it loads or not.
    struct Case
    {
        const char* what;
        InstanceID original, override;
        InstanceID effective, raw;
    };
    // The rows share one override controller and build on each other: the second clears what the
    // first set, and after the third the entries are (a, 0) and (b, c).
    const Case cases[] = {
        {"overridden", a, d, d, d},
        {"override removed: the entry stays", a, 0, a, 0},
        {"an override that does not load", b, c, b, c},
    };
    for (const Case& k : cases)
    {
        over->SetClip(k.original, k.override, true);
        EXPECT_EQ(over->GetClip(k.original, true), k.effective) << k.what;
        EXPECT_EQ(over->GetClip(k.original, false), k.raw) << k.what;
        EXPECT_EQ(over->GetOverrideClip(k.original), k.raw) << k.what;
    }
    // Two entries remain although no override is in force: 0 and the deleted C both fail to load,
    // so the effective list is the controller's own again.
    EXPECT_EQ(over->GetClips().size(), 2u);
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{a, a, a, b}));
    // Clips the controller does not play are no originals.
    over->SetClip(e, d, true);
    // The call for e added no entry, and the lookup answers 0 rather than e itself. The same goes
    // for c, which is stored only as an override, and for 0.
    EXPECT_EQ(over->GetClips().size(), 2u);
    EXPECT_EQ(over->GetClip(e, true), 0);
    EXPECT_EQ(over->GetClip(c, true), 0);
    EXPECT_EQ(over->GetClip(0, true), 0);
}

TEST_F(OverrideControllerTest, NamesFindTheFirstLoadedClipOfTheControllersList)
{
    EXPECT_EQ(over->GetOriginalClipByName("B"), b);
    EXPECT_EQ(over->GetOriginalClipByName("b"), 0) << "case-sensitive";
    EXPECT_EQ(over->GetOriginalClipByName(""), 0);
    // D is a loaded clip, but the controller does not list it, and only that list is searched.
    EXPECT_EQ(over->GetOriginalClipByName("D"), 0);
    user->Forget();
    over->SetClipByName("B", d);
    EXPECT_EQ(user->modifiedOverride, 1);
    // The name stays that of the original: "B" still finds the entry although the clip now
    // answered is called D.
    EXPECT_EQ(over->GetClipByName("B", true), d);
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{a, a, a, d})) << "by name always notifies";
    // With no entry for A even the raw lookup answers the original. That differs from an entry
    // whose override was cleared, for which the raw answer is 0.
    EXPECT_EQ(over->GetClipByName("A", false), a);
    EXPECT_EQ(over->GetClipByName("Z", true), 0);
}

TEST_F(OverrideControllerTest, WithoutNotifyTheCachesStayUntilSendNotification)
{
    // This read fills the cached list. Without it the list would first be built after the change
    // below and could not show the old clips.
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{a, a, a, b}));
    user->Forget();
    over->SetClip(b, e, false);
    EXPECT_EQ(user->modifiedOverride, 1) << "the message goes whatever notify says";
    // The entry for b already holds e, but the cached list was not cleared and still ends in b.
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{a, a, a, b}));
    over->SendNotification();
    // SendNotification sends a message of its own besides clearing the caches, hence two since
    // Forget.
    EXPECT_EQ(user->modifiedOverride, 2);
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{a, a, a, e}));
    EXPECT_EQ(user->modifiedController, 0);
}

TEST_F(OverrideControllerTest, ControllersAreSetOnceAndNeverNested)
{
    // This one has no controller of its own, so no loop could arise: it is refused for being an
    // override controller at all.
    AnimatorOverrideController* other = MakeOverride("Other");
    user->Forget();
    {
        test::LogCapture log;
        over->SetAnimatorController(other->GetInstanceID());
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Cannot nest AnimatorOverrideController 'Other' with 'Over'."});
        EXPECT_EQ(log.Records()[0].instanceID, 0);
    }
    EXPECT_EQ(over->GetAnimatorController(), controller->GetInstanceID());
    over->SetAnimatorController(controller->GetInstanceID());
    // The count runs since Forget, so it also shows that the refused call above sent nothing.
    EXPECT_EQ(user->Total(), 0) << "the same controller does nothing";
    over->SetAnimatorController(0);
    // Setting 0 is a real change: the users hear of it once, and the originals, which come from
    // the controller, drop from 2 to 0.
    EXPECT_EQ(user->modifiedController, 1);
    EXPECT_EQ(over->GetOverridesCount(), 0);
    EXPECT_EQ(controller->GetObjectUsers().GetEntryCount(), 0u) << "the old controller's list is left";
    over->SetAnimatorController(controller->GetInstanceID());
    EXPECT_EQ(controller->GetObjectUsers().GetEntryCount(), 1u);
    EXPECT_EQ(over->GetOverridesCount(), 2);
}

TEST_F(OverrideControllerTest, ChangesOfTheControllerAndOfItsClipsReachTheUsers)
{
    over->SetClip(a, d, true);
    EXPECT_EQ(IDs(over->GetAnimationClips()), (std::vector<InstanceID>{d, d, d, b}));
    user->Forget();
    controller->NotifyControllerModified();
    EXPECT_EQ(user->modifiedController, 1);
    // A clip the controller plays changes: the controller tells the override controller, which
    // tells its users.
    user->Forget();
    m_Clips[1]->NotifyObjectUsers(kOnDidModifyMotionMessage);
    // It arrives as one controller change, although it started at a clip.
    EXPECT_EQ(user->modifiedController, 1);
    EXPECT_EQ(user->modifiedOverride, 0);
    // The table is built over the effective clips.
    GenericBindingTable* table = over->GetAnimationSetBindings();
    ASSERT_NE(table, nullptr);
    // Four and not two: the table keeps the controller's slots, so D fills the three places of A
    // and B the last one.
    ASSERT_EQ(table->clipSet->clipCount, 4u);
    EXPECT_EQ(table->clipSet->clips[0].clip, m_Clips[2]) << "D";
    EXPECT_EQ(table->clipSet->clips[3].clip, m_Clips[1]);
    EXPECT_EQ(over->GetBindingTable(), table) << "kept until the caches clear";
    // Building the table linked it to its override clips, once per original whatever the
    // controller's repeats: an override clip the controller does not list reaches the users too.
    user->Forget();
    m_Clips[2]->NotifyObjectUsers(kOnDidModifyMotionMessage);
    // A has three slots, yet one change of D gives one message, which is what the single link per
    // original is for.
    EXPECT_EQ(user->modifiedController, 1);
    // Fetched again instead of reusing the old pointer, since a change can clear the caches and
    // the table with them.
    table = over->GetAnimationSetBindings();
    ASSERT_NE(table, nullptr);
    // The controller going away tells the override controller, and through it its users.
    user->Forget();
    Object::Delete(controller);
    controller = nullptr;
    EXPECT_EQ(user->modifiedController, 1);
    EXPECT_EQ(over->GetControllerConstant(true), nullptr);
}

TEST_F(OverrideControllerTest, RebuildingWithoutAUsableControllerEmptiesTheTable)
{
    over->SetClip(a, d, true);
    // Nothing is read into this controller, so it can be set like any other but has no constant to
    // build a table from.
    AnimatorController* empty = test::ProduceForTest<AnimatorController>();
    m_Objects.push_back(empty);
    over->SetAnimatorController(empty->GetInstanceID());
    // Changing the controller keeps the entry for a. It is dropped only when the table is asked
    // for and cannot be built, so the count goes from 1 to 0 between the two checks.
    EXPECT_EQ(over->GetClips().size(), 1u);
    EXPECT_EQ(over->GetAnimationSetBindings(), nullptr) << "no constant";
    EXPECT_EQ(over->GetClips().size(), 0u);
}

TEST_F(OverrideControllerTest, TheStoredFormReadsAndWritesTwentyFourBytesAnEntryAndTheFirstEntryWins)
{
    AnimatorOverrideController* stored = test::ProduceForTest<AnimatorOverrideController>();
    m_Objects.insert(m_Objects.begin(), stored);
    // Two entries for the same original: lookups use the first, which gives d, while the second
    // stays in the list and is written back.
    const std::vector<uint8_t> bytes = OverrideBytes("Stored", controller->GetInstanceID(), {{a, d}, {a, e}});
    test::ReadObject(*stored, bytes);
    stored->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_STREQ(stored->GetName(), "Stored");
    EXPECT_EQ(stored->GetAnimatorController(), controller->GetInstanceID());
    ASSERT_EQ(stored->GetClips().size(), 2u);
    EXPECT_EQ(stored->GetClip(a, true), d);
    EXPECT_EQ(IDs(stored->GetAnimationClips()), (std::vector<InstanceID>{d, d, d, b}));
    // The fixture's override controller is the first user, this one the second.
    EXPECT_EQ(controller->GetObjectUsers().GetEntryCount(), 2u) << "the awake links it to its controller";
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*stored);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes);
    // The length takes 4 bytes, "Stored" is padded from 6 to 8, the controller takes 12, the count
    // 4 and the two entries 2 * 24 = 48: 76 in all. An entry is two references of 12 bytes.
    EXPECT_EQ(bytes.size(), 4 + 8 + 12 + 4 + 2 * 24u);
}

// Notes every ID the pass asks about and answers with its entry in next, or with the ID itself. It
// takes a single step: an ID mapped to b is not looked up again under b.
class ForwardingRemap : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        // Asks count first because operator[] would insert a 0 for an unknown ID and so turn its
        // reference into null.
        return next.count(instanceID) != 0 ? next[instanceID] : instanceID;
    }
    std::vector<InstanceID> seen;
    std::map<InstanceID, InstanceID> next;
};

TEST_F(OverrideControllerTest, TheTypeTreeAndTheRemapPassCoverTheControllerAndBothClipsOfEveryEntry)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*over, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> fields;
    // Rows of depth 1 are the object's own fields. The fields of a vector's element lie three
    // levels below the vector's row, so the two clip references are found at depth 4.
    for (const test::NodeRow& row : rows)
        if (row.depth == 1 || (row.depth == 4 && row.type.rfind("PPtr", 0) == 0))
            fields.push_back(row.name + " " + row.type);
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name string", "m_Controller PPtr<RuntimeAnimatorController>", "m_Clips vector",
                                                "m_OriginalClip PPtr<AnimationClip>", "m_OverrideClip PPtr<AnimationClip>"}));
    over->SetClip(a, d, true);
    // Setting 0 on an original without an entry still makes one, so the pass also has to visit a
    // null reference: the last 0 in the list of seen IDs.
    over->SetClip(b, 0, true);
    AnimatorController* other = test::ProduceForTest<AnimatorController>();
    m_Objects.push_back(other);
    ForwardingRemap remap;
    // The first entry is to go from (a, d) to (e, b). The second, (b, 0), has no mapping and
    // stays.
    remap.next[controller->GetInstanceID()] = other->GetInstanceID();
    remap.next[a] = e;
    remap.next[d] = b;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    over->VirtualTransfer(transfer);
    // The order is that of the stored form: the controller, then original and override of each
    // entry in turn.
    EXPECT_EQ(remap.seen, (std::vector<InstanceID>{controller->GetInstanceID(), a, d, b, 0}));
    EXPECT_EQ(over->GetAnimatorController(), other->GetInstanceID());
    EXPECT_EQ(over->GetClips()[0].m_OriginalClip.m_InstanceID, e);
    EXPECT_EQ(over->GetClips()[0].m_OverrideClip.m_InstanceID, b);
    // Relinked to the new controller before the old one goes in the fixture's tear-down.
    over->AwakeFromLoad(kAwakeModeLoadedFromFile);
}

TEST_F(OverrideControllerTest, TheBaseControllerIsFoundThroughTheChainAndALoopGivesNull)
{
    EXPECT_EQ(AnimatorOverrideController::GetBaseAnimatorController(nullptr), nullptr);
    EXPECT_EQ(AnimatorOverrideController::GetBaseAnimatorController(controller), controller);
    EXPECT_EQ(AnimatorOverrideController::GetBaseAnimatorController(over), controller);
    // Stored data can chain override controllers, and loop them.
    AnimatorOverrideController* first = test::ProduceForTest<AnimatorOverrideController>();
    AnimatorOverrideController* second = test::ProduceForTest<AnimatorOverrideController>();
    m_Objects.insert(m_Objects.begin(), {first, second});
    // Only read, with no awake: the walk follows the stored reference, here from first to the
    // fixture's override controller and on to its controller.
    test::ReadObject(*first, OverrideBytes("First", over->GetInstanceID(), {}));
    EXPECT_EQ(AnimatorOverrideController::GetBaseAnimatorController(first), controller);
    test::ReadObject(*first, OverrideBytes("First", second->GetInstanceID(), {}));
    // Now first leads to second and second back to first, so the walk has to notice the loop and
    // end instead of going round.
    test::ReadObject(*second, OverrideBytes("Second", first->GetInstanceID(), {}));
    EXPECT_EQ(AnimatorOverrideController::GetBaseAnimatorController(first), nullptr);
    test::ReadObject(*second, OverrideBytes("Second", 0, {}));
    EXPECT_EQ(AnimatorOverrideController::GetBaseAnimatorController(first), nullptr) << "a missing reference";
}
// A file holding a controller, an override controller of it and a mask, loaded through the
// object store with and without type trees; the override's reference is file-local.
class AnimationAssetFileTest : public test::LoadedGameObjectTest
{
protected:
    // Adds one object of class T made from hand-written bytes. The T produced here only serves to
    // describe the fields for the type tree; its own values are not written. The result is the
    // writer's path ID, which the test expects to be the one asked for.
    template<class T>
    int64_t Add(AssetFileWriter& writer, int32_t classID, const std::vector<uint8_t>& object, int64_t pathID)
    {
        T* model = test::ProduceForTest<T>();
        TypeTree tree;
        GenerateTypeTree(*model, tree, kTransferOptionNone);
        Object::Delete(model);
        AssetFileTypeDesc type;
        type.classID = classID;
        type.tree = &tree;
        return writer.AddObjectData(writer.AddType(type), object.data(), object.size(), pathID);
    }
};

TEST_F(AnimationAssetFileTest, MasksAndOverrideControllersLoadFromAFileAndLinkToTheirController)
{
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without");
        AssetFileWriter writer;
        writer.SetHasTypeTrees(typeTrees);
        test::StoredTables tables;
        EXPECT_EQ(Add<AnimatorController>(writer, 91, test::ControllerObjectBytes("Base", test::EmptyPair(), tables), 1), 1);
        test::HandWrittenBytes over;
        // File index 0 with path ID 1 means the controller added just before to the same file.
        // Loading has to turn this pair into the controller's instance ID.
        over.Text("Over").Reference(0, 1).Int32(0);
        EXPECT_EQ(Add<AnimatorOverrideController>(writer, 221, over.Get(), 2), 2);
        test::HandWrittenBytes mask;
        // After the name come thirteen body-part flags, all 1 except the one at index 3, then one
        // transform path with its weight.
        mask.Text("Upper").Int32(13);
        for (int i = 0; i < 13; ++i)
            mask.UInt32(i == 3 ? 0 : 1);
        mask.Int32(1).Text("Hips/Spine").Float(0.5f);
        EXPECT_EQ(Add<AvatarMask>(writer, 319, mask.Get(), 3), 3);
        // The two passes write under different file names. The IDs are used in the order of the
        // path IDs: controller, override controller, mask.
        const std::vector<InstanceID> loaded =
            Load(WriteFile(writer, typeTrees ? "assets.assets" : "assets_binary.assets"), 3, test::LoadKind::kPrefab);
        AnimatorController* controller = Find<AnimatorController>(loaded[0]);
        AnimatorOverrideController* overrideController = Find<AnimatorOverrideController>(loaded[1]);
        AvatarMask* avatarMask = Find<AvatarMask>(loaded[2]);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(overrideController, nullptr);
        ASSERT_NE(avatarMask, nullptr);
        EXPECT_EQ(overrideController->GetAnimatorController(), controller->GetInstanceID());
        EXPECT_EQ(controller->GetObjectUsers().GetEntryCount(), 1u) << "linked by its awake";
        EXPECT_NE(overrideController->GetControllerConstant(true), nullptr) << "forwarded";
        EXPECT_NE(overrideController->GetAnimationSetBindings(), nullptr);
        EXPECT_STREQ(avatarMask->GetName(), "Upper");
        // Index 3 is the flag written as 0, and 12 is the last one, so the flags were read to
        // their end.
        EXPECT_FALSE(avatarMask->GetHumanoidBodyPartActive(3));
        EXPECT_TRUE(avatarMask->GetHumanoidBodyPartActive(12));
        EXPECT_EQ(std::string(avatarMask->GetTransformPath(0).c_str()), "Hips/Spine");
        EXPECT_EQ(avatarMask->GetTransformWeight(0), 0.5f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
