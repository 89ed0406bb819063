/*
 * Drives a controller through its life: read from hand-built bytes, awakened, linked to clips,
 * remapped, written back, cleared and deleted. The bytes reach it by one of two paths, either
 * straight through ReadObject or wrapped in an asset file that the fixture writes and loads. A
 * motion and a component defined here take the places on both sides of the controller, so that a
 * message sent by a motion can be followed through the controller to the components using it. The
 * later tests cover parameters, which report their changes through the controller they name by
 * instance id, and the sorted search for behaviour ranges.
 */
#include "Modules/Animation/Assets/AnimatorController.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/Motion.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ControllerObjectBytes;
using test::EmptyPair;
using test::HandWrittenBytes;
using test::ReadObject;
using test::StoredTables;

// A motion that plays nothing, as clips will be.
class TestMotion final : public Motion
{
public:
    explicit TestMotion(MemoryLabel label) : Motion(label) {}
    // The address of this record identifies the class: registration fills it in, and the static
    // and the virtual getter must both return this same one.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    float GetAverageDuration() override { return 1.0f; }
    float GetAverageAngularSpeed() override { return 0.0f; }
    Vector3f GetAverageSpeed() override { return Vector3f(0, 0, 0); }
    float GetApparentSpeed() override { return 0.0f; }
    bool IsHumanMotion() override { return false; }
    bool IsLooping() override { return false; }
    bool IsLegacy() override { return false; }
};

// A component using a controller, counting what the controller tells it; it may unlink itself
// while it hears a message.
class ControllerUser final : public Component
{
public:
    explicit ControllerUser(MemoryLabel label) : Component(label), users(this, kMemDynamicArray) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Constructed with this component as its owner. Passing it to AddObjectUser makes the
    // component a user of the controller, and clearing it ends that link.
    ObjectUserList users;
    int heard = 0;
    bool unlinkWhenHeard = false;

    // Every user that heard a message, in order.
    static inline std::vector<ControllerUser*> s_Heard;

    // The cast relies on the handler being registered under ControllerUser's own type record. The
    // count and the shared list are updated before the optional unlink, so a user that leaves is
    // still recorded as having heard. Clearing the list here changes the sender's user list while
    // the message is being delivered.
    static void Hear(Object* object, int, const MessageData&)
    {
        ControllerUser* user = static_cast<ControllerUser*>(object);
        ++user->heard;
        s_Heard.push_back(user);
        if (user->unlinkWhenHeard)
            user->users.Clear();
    }
};

// Run through the type's initializeClass hook instead of being called directly by the registration
// function below.
void InitializeControllerUser()
{
    GetMessageHandlerTable().RegisterHandler(&ControllerUser::s_TypeRecord, kOnDidModifyAnimatorControllerMessage, &ControllerUser::Hear,
                                             nullptr);
}

void RegisterControllerTestClasses()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestMotion::s_TypeRecord, &Motion::s_TypeRecord, "TestMotion", 772001,
                                                       &ProduceObjectOfClass<TestMotion>, sizeof(TestMotion), false));
    TypeRegistrationDesc user = test::MakeClassDesc(&ControllerUser::s_TypeRecord, &Component::s_TypeRecord, "ControllerUser", 772002,
                                                    &ProduceObjectOfClass<ControllerUser>, sizeof(ControllerUser), false);
    // Must be set before RegisterType is given the description; otherwise the type is registered
    // without the hook, no handler is added and the heard counts stay at zero.
    user.initializeClass = &InitializeControllerUser;
    GetTypeRegistry().RegisterType(user);
}
// Constructed during static initialisation, so the registration function is handed over before a
// test body runs.
test::TestClassRegistration s_ControllerTestClasses(&RegisterControllerTestClasses);

// The stored fields of a controller after its name and blob pair.

// The Python writer's stream of one seed with its dump.
std::pair<dynamic_array<uint8_t>, std::vector<std::string>> WriterStream(int seed, uint32_t controllerSize)
{
    // The script gets the seed on its standard input and answers with one line of hex followed by
    // the lines of the dump.
    std::istringstream output(test::RunReference(MORIX_CONTROLLER_STREAM_WRITER_SCRIPT, "stream", std::to_string(seed) + "\n"));
    std::string line;
    std::getline(output, line);
    // Skips the four characters that stand before the hex digits on the first line.
    const std::vector<uint8_t> hex = test::BytesFromHex(line.substr(4));
    dynamic_array<uint8_t> bytes(hex.data(), hex.data() + hex.size(), kMemTempAlloc);
    // The stream starts with the controller size. Overwriting it lets a test choose the
    // reservation freely while the rest of the blob stays as the script wrote it.
    std::memcpy(bytes.data(), &controllerSize, 4);
    std::vector<std::string> dump;
    // The first dump line must exist, since its number is replaced next. "controller size=" is 16
    // characters long, so the search from index 16 finds the space after the old number: with a
    // new size of 24576, "controller size=100 x" becomes "controller size=24576 x".
    while (std::getline(output, line))
        dump.push_back(line);
    // The dump names the size the stream had.
    dump[0] = "controller size=" + std::to_string(controllerSize) + dump[0].substr(dump[0].find(' ', 16));
    return {bytes, dump};
}

// Runs the object's own transfer into memory. CompleteWriting has to come before the bytes are
// copied out, because the array holds the finished output only after it. The result is a
// std::vector so that tests can compare it directly with hand-built bytes.
std::vector<uint8_t> WriteObject(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(kTransferOptionNone);
    transfer.GetCacheWriter().InitWrite(cache);
    object.VirtualTransfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}


// Adds the writing half to the loading fixture: one controller's raw bytes go into an asset file
// that the inherited Load can open.
class AnimatorControllerFileTest : public test::LoadedGameObjectTest
{
protected:
    std::string WriteController(const std::vector<uint8_t>& object, bool typeTrees, const std::string& name)
    {
        // A throwaway controller serves as the model for the type tree. The tree describes the
        // fields and not this object's values, so the model can be deleted before the file is
        // written.
        AnimatorController* model = test::ProduceForTest<AnimatorController>();
        TypeTree tree;
        GenerateTypeTree(*model, tree, kTransferOptionNone);
        Object::Delete(model);
        AssetFileWriter writer;
        writer.SetHasTypeTrees(typeTrees);
        AssetFileTypeDesc type;
        type.classID = 91;
        // The type description points at the local tree, which therefore has to stay alive until
        // WriteFile has run.
        type.tree = &tree;
        EXPECT_EQ(writer.AddObjectData(writer.AddType(type), object.data(), object.size(), 1), 1);
        // The two forms get different endings, so writing one does not replace the other under the
        // same name.
        return WriteFile(writer, name + (typeTrees ? ".assets" : "_binary.assets"));
    }
};

// Fixes the starting state that ClearContents must return to: no constant, no binding table, no
// blob block, and the multi-threaded flag on.
TEST(AnimatorController, ANewControllerHasNoBlobAndAwakeBuildsNothing)
{
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    EXPECT_EQ(controller->GetTypeRecord()->classID, 91);
    EXPECT_STREQ(controller->GetTypeRecord()->module, "Animation");
    EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    // Awakening without a constant must not allocate, which the block count of zero checks.
    controller->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(controller->GetBlobAllocator().GetBlockCount(), 0u);
    EXPECT_TRUE(controller->ResolveHash(5).empty());
    const TypeRecord* motion = FindTypeByName("Motion");
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->classID, 207);
    // Motion has no factory, since it is a base that cannot be produced by itself; TestMotion
    // supplies its own.
    EXPECT_EQ(motion->factory, nullptr);
    EXPECT_EQ(FindTypeByName("RuntimeAnimatorController")->classID, 93);
    Object::Delete(controller);
}

TEST(AnimatorController, TypeTreeListsTheFieldsInStoredOrderUnderVersion5)
{
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    TypeTree tree;
    GenerateTypeTree(*controller, tree, kTransferOptionNone);
    Object::Delete(controller);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> shallow;
    // Depth 0 is the root and depth 1 its direct fields. Name, type and one letter for each of two
    // flag bits are joined into one string, so a single comparison covers order, types and flags:
    // a row with both bits set reads "m_Name string a h".
    for (const test::NodeRow& row : rows)
        if (row.depth <= 1)
            shallow.push_back(row.name + " " + row.type + ((row.metaFlags & 0x4000) ? " a" : "") + ((row.metaFlags & 1) ? " h" : ""));
    EXPECT_EQ(shallow, (std::vector<std::string>{"Base AnimatorController", "m_Name string a h", "m_ControllerSize unsigned int",
                                                 "m_Controller ControllerConstant", "m_TOS map", "m_AnimationClips vector a",
                                                 "m_StateMachineBehaviourVectorDescription StateMachineBehaviourVectorDescription",
                                                 "m_StateMachineBehaviours vector a", "m_MultiThreadedStateMachine bool a h"}));
    EXPECT_EQ(tree.Root().Node().version, 5);
    // Name, type and depth must match in the same row, because a name such as "data" occurs under
    // several containers. A map at depth 1 has its pairs at depth 3 and their halves at 4; the
    // range map sits one deeper, at 2, so its pairs are at 4, the key at 5 and the key's fields at
    // 6.
    const auto has = [&rows](int depth, const char* name, const char* type) {
        for (const test::NodeRow& row : rows)
            if (row.depth == depth && row.name == name && row.type == type)
                return true;
        return false;
    };
    EXPECT_TRUE(has(3, "data", "pair"));
    EXPECT_TRUE(has(4, "first", "unsigned int"));
    EXPECT_TRUE(has(4, "second", "string"));
    EXPECT_TRUE(has(3, "data", "PPtr<AnimationClip>"));
    EXPECT_TRUE(has(3, "data", "PPtr<MonoBehaviour>"));
    EXPECT_TRUE(has(2, "m_StateMachineBehaviourRanges", "map"));
    EXPECT_TRUE(has(6, "m_StateID", "unsigned int"));
    EXPECT_TRUE(has(6, "m_LayerIndex", "int"));
    EXPECT_TRUE(has(6, "m_StartIndex", "unsigned int"));
}

TEST_F(AnimatorControllerFileTest, WrittenControllersLoadIntoOneBlockAndWriteBackTheSameBytes)
{
    // Both file forms must give the same controller: one carries its own description of the
    // layout, the other relies on the layout built into the class.
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without");
        // A reservation the blob fits in, well inside the bound the stored bytes give.
        auto [pair, dump] = WriterStream(5, 6 * 4096);
        StoredTables tables;
        // Stored out of order on purpose, with 0x500 twice and one id above 0x7FFFFFFF, to
        // exercise sorting, the dropping of repeats and unsigned comparison.
        tables.names = {{0x500, "Run"}, {0x300, "Base Layer"}, {0x500, "Walk"}, {0xFFFFFFF0u, "Jump"}};
        // State id, layer, start and count. The first range covers entries 0 and 1 of the index
        // list, the second covers entry 2.
        tables.ranges = {{0x10, 0, 0, 2}, {0x10, 1, 2, 1}};
        tables.indices = {0, 1, 0};
        const std::vector<uint8_t> object = ControllerObjectBytes("Locomotion", pair, tables);
        // The reservation is limited to 16 times the stored bytes. 6 * 4096 is 24576, so the
        // object must be larger than 1536 bytes; with a smaller one the limit would apply and the
        // block size checked below would be a different number.
        ASSERT_LT(6u * 4096, 16u * object.size());
        const std::string path = WriteController(object, typeTrees, "controller");
        const std::vector<InstanceID> loaded = Load(path, 1, test::LoadKind::kPrefab);
        AnimatorController* controller = Find<AnimatorController>(loaded[0]);
        ASSERT_NE(controller, nullptr);
        EXPECT_STREQ(controller->GetName(), "Locomotion");
        ControllerConstant* root = controller->GetControllerConstant(false);
        ASSERT_NE(root, nullptr);
        // Compares the constant built in memory with the script's independent dump, including the
        // size the controller reports.
        EXPECT_EQ(test::DumpControllerConstant(*root, controller->GetControllerSize()), dump);
        // One block means that the whole blob fitted in the first reservation.
        EXPECT_EQ(controller->GetBlobAllocator().GetBlockCount(), 1u);
        EXPECT_EQ(controller->GetBlobAllocator().GetFirstBlock()->dataSize, 6u * 4096);
        // Ascending and unique, the first of a repeated id kept.
        EXPECT_EQ(std::string(controller->ResolveHash(0x500).c_str()), "Run");
        // With its top bit set, this id would sort before the others under a signed comparison,
        // and the search could miss it.
        EXPECT_EQ(std::string(controller->ResolveHash(0xFFFFFFF0u).c_str()), "Jump");
        EXPECT_TRUE(controller->ResolveHash(0x400).empty());
        // Four names were stored and three remain, since the second 0x500 is dropped.
        ASSERT_EQ(controller->GetNameTable().size(), 3u);
        EXPECT_EQ(controller->GetNameTable()[0].first, 0x300u);
        // A new controller starts with true, so false can only have come from the stored bytes.
        // The flag is the last field, which also shows that the arrays before it were read to
        // their proper ends.
        EXPECT_FALSE(controller->GetMultiThreadedStateMachine());
        const StateRange range = FindStateMachineBehaviourRange(controller->GetStateMachineBehaviourVectorDescription(), StateKey{0x10, 1});
        EXPECT_EQ(range.m_StartIndex, 2u);
        EXPECT_EQ(range.m_Count, 1u);
        // A key that is not in the table gives an empty range, so callers can tell a miss by its
        // zero count.
        EXPECT_EQ(FindStateMachineBehaviourRange(controller->GetStateMachineBehaviourVectorDescription(), StateKey{0x11, 0}).m_Count, 0u);

        // Written back: the stored bytes but the name table, which now holds each id once.
        StoredTables unique = tables;
        unique.names = {{0x300, "Base Layer"}, {0x500, "Run"}, {0xFFFFFFF0u, "Jump"}};
        EXPECT_EQ(WriteObject(*controller), ControllerObjectBytes("Locomotion", pair, unique));

        // A second read keeps the root and reads into fresh storage of the same allocator.
        ReadObject(*controller, object);
        // The pointer itself must be unchanged, so code holding the root from the first read still
        // sees the controller's data.
        EXPECT_EQ(controller->GetControllerConstant(false), root);
        EXPECT_EQ(test::DumpControllerConstant(*root, controller->GetControllerSize()), dump);

        // Returns the controller to the state of a new one: blob blocks, tables and bindings go,
        // and the flag is back to true although false had been read.
        controller->ClearContents();
        EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
        EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
        EXPECT_EQ(controller->GetBlobAllocator().GetBlockCount(), 0u);
        EXPECT_TRUE(controller->GetNameTable().empty());
        EXPECT_TRUE(controller->GetClipList().empty());
        EXPECT_TRUE(controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.empty());
        EXPECT_TRUE(controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices.empty());
        EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    }
}

// Damage of either kind must leave an object that exists but has no constant, with one error
// naming it. Both rows use the form without type trees.
TEST_F(AnimatorControllerFileTest, ADamagedControllerIsRefusedWithOneErrorAndNoConstant)
{
    auto [pair, dump] = WriterStream(2, 4096);
    struct Row
    {
        const char* name;
        // Where to write 0xFFFF in the stored stream (0 = nowhere), and how many bytes to keep.
        size_t poke;
        // Counted in bytes of the blob stream, not of the whole object; SIZE_MAX keeps everything.
        size_t keep;
        const char* error;
        // A separate file name per row, so the rows do not write over each other's file.
        const char* file;
    };
    // The first layer's state-machine index sits after the size and the layer count.
    const Row rows[] = {{"an index out of range", 8, SIZE_MAX, "state machine is not one", "index"},
                        {"cut short", 0, pair.size() / 2, "cut short", "cut"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so the damage of one does not carry over to the next.
        dynamic_array<uint8_t> damaged(pair.begin(), pair.end(), kMemTempAlloc);
        if (row.poke != 0)
            damaged[row.poke] = 0xFF, damaged[row.poke + 1] = 0xFF;
        std::vector<uint8_t> object = ControllerObjectBytes("Broken", damaged, StoredTables{});
        // The name comes first: 4 bytes of length, then the 6 letters of "Broken" padded to 8.
        // Keeping 12 bytes plus row.keep therefore ends the object inside the blob stream and
        // drops the tables after it.
        if (row.keep != SIZE_MAX)
            object.resize(4 + 8 + row.keep);
        // Has to exist before the load starts, since the error is logged while the object is being
        // read.
        test::LogCapture log;
        const std::vector<InstanceID> loaded = Load(WriteController(object, false, row.file), 1, test::LoadKind::kPrefab);
        AnimatorController* controller = Find<AnimatorController>(loaded[0]);
        ASSERT_NE(controller, nullptr) << ::testing::PrintToString(log.Messages());
        EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
        // Records that do not name this controller are ignored, so unrelated log output cannot
        // upset the count. Exactly one is required: neither silence nor a second report of the
        // same damage passes.
        int errors = 0;
        for (const test::CapturedRecord& record : log.Records())
            if (record.message.find("AnimatorController 'Broken'") != std::string::npos)
            {
                ++errors;
                EXPECT_NE(record.message.find(row.error), std::string::npos) << record.message;
            }
        EXPECT_EQ(errors, 1);
    }
}

// The stored size is a hint from the data: a huge one reserves no more than 16 times the
// object's stored bytes, and the blob goes on in further blocks when that is too little.
TEST_F(AnimatorControllerFileTest, AHugeStoredSizeReservesAtMostSixteenTimesTheStoredBytes)
{
    // 0x7FFFFFF0 asks for almost 2 GiB, far more than 16 times the small object stored here.
    auto [pair, dump] = WriterStream(7, 0x7FFFFFF0u);
    const std::vector<uint8_t> object = ControllerObjectBytes("Greedy", pair, StoredTables{});
    const std::vector<InstanceID> loaded = Load(WriteController(object, false, "greedy"), 1, test::LoadKind::kPrefab);
    AnimatorController* controller = Find<AnimatorController>(loaded[0]);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetControllerConstant(false), nullptr);
    // The limit is worked out from the bytes of the whole object, name and tables included: 2000
    // stored bytes would allow a first block of 32000.
    EXPECT_EQ(controller->GetBlobAllocator().GetFirstBlock()->dataSize, 16 * object.size());
    // The dump carries the stored size, 2147483632, so GetControllerSize must keep reporting the
    // number from the data and not the smaller reservation.
    EXPECT_EQ(test::DumpControllerConstant(*controller->GetControllerConstant(false), controller->GetControllerSize()), dump);
}

// Answers from a prepared map and notes the ids it is asked about, so a test can check both which
// references a pass visits and in what order.
class RecordingRemap : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        // Looks the id up with count first, because operator[] on a missing id would insert a zero
        // entry and return that. An id without an entry is returned unchanged.
        return next.count(instanceID) != 0 ? next[instanceID] : instanceID;
    }
    std::vector<InstanceID> seen;
    std::map<InstanceID, InstanceID> next;
};


TEST(AnimatorController, TheRemapPassRewritesTheClipsThenTheBehaviours)
{
    // Each reference is handed on as the next object's: a1 -> b1, a2 -> b2, c -> d.
    std::vector<TestMotion*> objects;
    // Three pairs: the even positions are referenced by the stored controller, and the odd
    // position after each is its replacement.
    for (int i = 0; i < 6; ++i)
        objects.push_back(test::ProduceForTest<TestMotion>());
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    StoredTables tables;
    tables.clips = {objects[0]->GetInstanceID(), objects[2]->GetInstanceID()};
    // A motion's id serves as a behaviour reference here, as the test follows the ids and does not
    // resolve this one as a behaviour.
    tables.behaviours = {objects[4]->GetInstanceID()};
    ReadObject(*controller, ControllerObjectBytes("Remapped", EmptyPair(), tables));
    // Even an empty blob pair yields a constant, unlike a controller that was never read.
    ASSERT_NE(controller->GetControllerConstant(false), nullptr);
    RecordingRemap remap;
    for (size_t i = 0; i < objects.size(); i += 2)
        remap.next[objects[i]->GetInstanceID()] = objects[i + 1]->GetInstanceID();
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    controller->VirtualTransfer(transfer);
    // Compares the full list of visits, so a reference that is skipped, visited twice or visited
    // out of order fails here.
    EXPECT_EQ(remap.seen, (std::vector<InstanceID>{objects[0]->GetInstanceID(), objects[2]->GetInstanceID(), objects[4]->GetInstanceID()}));
    const AnimationClipList clips = controller->GetAnimationClips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].m_InstanceID, objects[1]->GetInstanceID());
    EXPECT_EQ(clips[1].m_InstanceID, objects[3]->GetInstanceID());
    // The clip list handed out must carry the same memory label as the controller's own.
    EXPECT_EQ(clips.GetLabel(), controller->GetClipList().GetLabel());
    EXPECT_EQ(controller->GetStateMachineBehaviours()[0].m_InstanceID, objects[5]->GetInstanceID());
    Object::Delete(controller);
    for (TestMotion* object : objects)
        Object::Delete(object);
}

// Messages travel in two steps: the controller is a user of its motions, and the components are
// users of the controller. A component therefore hears of a motion's change only because the
// controller passes it on as a message of its own.
TEST(AnimatorController, UsersHearWhenAMotionTheControllerListsChangesAndADeletedMotionUnlinks)
{
    TestMotion* motion = test::ProduceForTest<TestMotion>();
    TestMotion* other = test::ProduceForTest<TestMotion>();
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    StoredTables tables;
    tables.clips = {motion->GetInstanceID(), 0, other->GetInstanceID()};
    ReadObject(*controller, ControllerObjectBytes("Listening", EmptyPair(), tables));
    controller->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(motion->GetObjectUsers().GetEntryCount(), 1u);
    // Three references are stored, but the zero one makes no link.
    EXPECT_EQ(controller->GetUsedObjects().GetEntryCount(), 2u);

    ControllerUser* users[3];
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (ControllerUser*& user : users)
    {
        user = test::ProduceForTest<ControllerUser>();
        controller->AddObjectUser(user->users);
    }
    motion->NotifyObjectUsers(kOnDidModifyMotionMessage);
    for (ControllerUser* user : users)
        EXPECT_EQ(user->heard, 1);

    // A user leaving while it hears makes no other miss the message.
    users[1]->unlinkWhenHeard = true;
    // Sends just the message; the motion still exists and stays linked, which is why one used
    // object remains after the other motion is deleted.
    other->NotifyObjectUsers(kOnDidDeleteMotionMessage);
    for (ControllerUser* user : users)
        EXPECT_EQ(user->heard, 2);
    EXPECT_EQ(controller->GetObjectUsers().GetEntryCount(), 2u);

    // A destroyed motion unlinks its users first.
    Object::Delete(motion);
    EXPECT_EQ(controller->GetUsedObjects().GetEntryCount(), 1u);

    // The controller going away tells its users once more and leaves their lists.
    Object::Delete(controller);
    // From 2 to 3: the controller's own deletion was heard, while deleting the motion before it
    // sent these users nothing.
    EXPECT_EQ(users[0]->heard, 3);
    // Unlinked itself during the second message, so the deletion no longer reaches it.
    EXPECT_EQ(users[1]->heard, 2);
    // Emptied from the controller's side, as this user never cleared its list; a link left here
    // would point to a deleted object.
    EXPECT_EQ(users[0]->users.GetEntryCount(), 0u);
    EXPECT_EQ(other->GetObjectUsers().GetEntryCount(), 0u);
    // The element type is written out because the pointers are of two classes and no common type
    // would be deduced.
    for (Object* object : std::initializer_list<Object*>{other, users[0], users[1], users[2]})
        Object::Delete(object);
}
// The table comes from AwakeFromLoad, stays through a second awakening and is dropped by
// ClearContents.
TEST(AnimatorController, AwakeBuildsTheBindingTableOfItsClipsOnce)
{
    test::ClipRecipe recipe;
    recipe.streamed = 3;
    recipe.bindings = {test::TransformBind(0x1234u, 1)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    StoredTables tables;
    tables.clips = {clip->GetInstanceID(), 0};
    ReadObject(*controller, ControllerObjectBytes("Bound", EmptyPair(), tables));
    controller->AwakeFromLoad(kAwakeModeLoadedFromFile);
    GenericBindingTable* table = controller->GetAnimationSetBindings();
    ASSERT_NE(table, nullptr);
    // The zero reference keeps its slot with a null clip, so positions in the set match those in
    // the stored clip list. The user links behave differently and leave zero references out.
    ASSERT_EQ(table->clipSet->clipCount, 2u);
    EXPECT_EQ(table->clipSet->clips[0].clip, clip);
    EXPECT_EQ(table->clipSet->clips[1].clip, nullptr);
    ASSERT_EQ(table->transformCount, 1u);
    EXPECT_EQ(table->transformBindings[0].path, 0x1234u);
    controller->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // The same pointer as before: a second awakening must not replace a table that others may
    // already hold.
    EXPECT_EQ(controller->GetAnimationSetBindings(), table);
    controller->ClearContents();
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    Object::Delete(controller);
    Object::Delete(clip);
}
// Each access runs on a new parameter of a given type and must either log nothing or log one exact
// error. A refused getter still returns zero or false.
TEST(AnimatorControllerParameter, DefaultsAreReadAndWrittenOnlyThroughTheirOwnType)
{
    AnimatorControllerParameter parameter;
    EXPECT_EQ(parameter.GetType(), kAnimatorParameterFloat);
    EXPECT_STREQ(parameter.GetName().c_str(), "");
    EXPECT_EQ(parameter.GetController(), 0);
    // The shared part of the messages; the cases put "Can't get " or "Can't set " in front.
    const std::string floatMessage = "DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
    const std::string intMessage = "DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
    const std::string boolMessage =
        "DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";
    struct Case
    {
        AnimatorControllerParameterType type;
        std::function<void(AnimatorControllerParameter&)> access;
        std::string message; // empty: no error
    };
    // The trigger row with no message shows that a trigger shares the bool default, while its
    // float default is refused like that of another type.
    const std::vector<Case> cases = {
        {kAnimatorParameterFloat, [](AnimatorControllerParameter& p) { EXPECT_EQ(p.GetDefaultFloat(), 0.0f); }, ""},
        {kAnimatorParameterInt, [](AnimatorControllerParameter& p) { EXPECT_EQ(p.GetDefaultFloat(), 0.0f); }, "Can't get " + floatMessage},
        {kAnimatorParameterInt, [](AnimatorControllerParameter& p) { p.SetDefaultFloat(2.0f); }, "Can't set " + floatMessage},
        {kAnimatorParameterFloat, [](AnimatorControllerParameter& p) { EXPECT_EQ(p.GetDefaultInt(), 0); }, "Can't get " + intMessage},
        {kAnimatorParameterFloat, [](AnimatorControllerParameter& p) { p.SetDefaultInt(4); }, "Can't set " + intMessage},
        {kAnimatorParameterInt, [](AnimatorControllerParameter& p) { EXPECT_FALSE(p.GetDefaultBool()); }, "Can't get " + boolMessage},
        {kAnimatorParameterFloat, [](AnimatorControllerParameter& p) { p.SetDefaultBool(true); }, "Can't set " + boolMessage},
        {kAnimatorParameterTrigger,
         [](AnimatorControllerParameter& p) {
             p.SetDefaultBool(true);
             EXPECT_TRUE(p.GetDefaultBool());
         },
         ""},
        {kAnimatorParameterTrigger, [](AnimatorControllerParameter& p) { EXPECT_EQ(p.GetDefaultFloat(), 0.0f); }, "Can't get " + floatMessage},
    };
    for (const Case& c : cases)
    {
        AnimatorControllerParameter p;
        p.SetType(c.type);
        // Opened after SetType, so the records hold only what the access itself logs.
        test::LogCapture log;
        c.access(p);
        const std::vector<test::CapturedRecord> records = log.Records();
        if (c.message.empty())
        {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].message, c.message);
        EXPECT_EQ(records[0].type, kLogTypeError);
        // The error is tied to no object, since this parameter names no controller.
        EXPECT_EQ(records[0].instanceID, 0);
    }
    // A refused setter leaves the value.
    AnimatorControllerParameter refused;
    refused.SetType(kAnimatorParameterInt);
    refused.SetDefaultInt(6);
    refused.SetType(kAnimatorParameterFloat);
    refused.SetDefaultInt(8);
    // The type has to be set back to int before the value can be read. Getting 6 shows both that
    // the refused 8 was not stored and that changing the type keeps the int default.
    refused.SetType(kAnimatorParameterInt);
    EXPECT_EQ(refused.GetDefaultInt(), 6);
}

TEST(AnimatorControllerParameter, AChangeTellsTheControllersUsersOnceAndLastLinkedFirst)
{
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    ControllerUser* first = test::ProduceForTest<ControllerUser>();
    ControllerUser* second = test::ProduceForTest<ControllerUser>();
    controller->AddObjectUser(first->users);
    controller->AddObjectUser(second->users);
    AnimatorControllerParameter parameter;
    // The parameter refers to its controller by instance id, not by pointer, which is what lets it
    // outlive the controller further down.
    parameter.SetController(controller->GetInstanceID());
    // The list is static and shared by the tests of this program, so entries from earlier ones
    // must go before the order is checked.
    ControllerUser::s_Heard.clear();
    parameter.SetDefaultFloat(0.5f);
    parameter.SetDefaultFloat(0.5f);
    // Two users and one message make two entries; the second call sets an equal value and sends
    // nothing.
    ASSERT_EQ(ControllerUser::s_Heard.size(), 2u);
    EXPECT_EQ(ControllerUser::s_Heard[0], second);
    EXPECT_EQ(ControllerUser::s_Heard[1], first);
    parameter.SetName("Speed");
    parameter.SetName("Speed");
    // One message for the float and one for the name, as repeating the name is no change either.
    EXPECT_EQ(first->heard, 2);

    // A controller that no longer exists: the value changes silently.
    const InstanceID gone = controller->GetInstanceID();
    Object::Delete(controller);
    // The third message comes from the controller's deletion, not from the parameter.
    EXPECT_EQ(first->heard, 3);
    EXPECT_EQ(second->heard, 3);
    EXPECT_EQ(first->users.GetEntryCount() + second->users.GetEntryCount(), 0u);
    parameter.SetController(gone);
    parameter.SetDefaultFloat(0.75f);
    EXPECT_EQ(parameter.GetDefaultFloat(), 0.75f);
    EXPECT_EQ(first->heard, 3);
    Object::Delete(first);
    Object::Delete(second);
}

TEST(AnimatorControllerParameter, StoredFormAlignsAfterTheBool)
{
    AnimatorControllerParameter parameter;
    parameter.SetName("Run");
    // The int is set while the type is int because the setter would refuse it later. It stays in
    // the object after the type becomes bool, so the stored form must hold the 7 although the
    // parameter is now a bool.
    parameter.SetType(kAnimatorParameterInt);
    parameter.SetDefaultInt(7);
    parameter.SetType(kAnimatorParameterBool);
    parameter.SetDefaultBool(true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(kTransferOptionNone);
    transfer.GetCacheWriter().InitWrite(cache);
    parameter.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    // Written by hand: the name (length, bytes, padding), type 4, float 0, int 7, the bool with
    // three bytes of padding, the reference's file id and path id.
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 'R', 'u', 'n', 0, 4, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 36 bytes in all: 8 for the name, 4 each for type, float, int and padded bool, and 12 for the
    // reference.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // Read back from bytes of another parameter: a trigger with float 1.5 and int -2.
    const std::vector<uint8_t> stored = {2, 0, 0, 0, 'G', 'o', 0, 0, 9, 0, 0, 0, 0, 0, 0xC0, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Multi-byte values are little-endian: 00 00 C0 3F is 0x3FC00000, the float 1.5, and FE FF FF
    // FF is -2. "Go" needs two bytes of padding where "Run" needed one.
    dynamic_array<uint8_t> storedBytes(stored.data(), stored.data() + stored.size(), kMemTempAlloc);
    MemoryStreamCacheReader reader(storedBytes);
    BinaryReadTransfer read(kTransferOptionNone);
    read.GetCacheReader().InitRead(reader, 0, storedBytes.size());
    AnimatorControllerParameter loaded;
    loaded.Transfer(read);
    // The reader must end exactly after the last byte; forgetting the padding after the bool would
    // leave it three bytes short.
    EXPECT_EQ(read.GetCacheReader().EndReading(), stored.size());
    EXPECT_STREQ(loaded.GetName().c_str(), "Go");
    EXPECT_EQ(loaded.GetType(), kAnimatorParameterTrigger);
    EXPECT_TRUE(loaded.GetDefaultBool());
    // Switching the type gives access to the other stored defaults, which loading kept although
    // the parameter is a trigger.
    loaded.SetType(kAnimatorParameterFloat);
    EXPECT_EQ(loaded.GetDefaultFloat(), 1.5f);
    loaded.SetType(kAnimatorParameterInt);
    EXPECT_EQ(loaded.GetDefaultInt(), -2);
}

TEST(RuntimeAnimatorController, ClipLinksSkipZeroAndDestroyedClips)
{
    TestMotion* kept = test::ProduceForTest<TestMotion>();
    TestMotion* destroyed = test::ProduceForTest<TestMotion>();
    // Taken before the deletion, since the object cannot be asked for its id afterwards.
    const InstanceID destroyedID = destroyed->GetInstanceID();
    Object::Delete(destroyed);
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    StoredTables tables;
    tables.clips = {0, destroyedID, kept->GetInstanceID(), 0};
    ReadObject(*controller, ControllerObjectBytes("Links", EmptyPair(), tables));
    controller->RebuildClipLinks();
    // Of the four references two are zero and one names a deleted object, which leaves a single
    // link. Both ends are counted, the controller's and the motion's.
    EXPECT_EQ(controller->GetUsedObjects().GetEntryCount(), 1u);
    EXPECT_EQ(kept->GetObjectUsers().GetEntryCount(), 1u);
    // A rebuild drops the old links first.
    controller->RebuildClipLinks();
    // Without dropping the old links first, the motion would now list the controller twice.
    EXPECT_EQ(kept->GetObjectUsers().GetEntryCount(), 1u);
    Object::Delete(controller);
    EXPECT_EQ(kept->GetObjectUsers().GetEntryCount(), 0u);
    Object::Delete(kept);
}
// Ranges sorted by state id compared unsigned, then by layer compared signed.
TEST(StateMachineBehaviourRanges, BinarySearchComparesIdsUnsignedAndLayersSigned)
{
    StateMachineBehaviourVectorDescription description;
    // Listed in the order the search needs. A signed comparison of ids would put 0x80000000 before
    // 5, and an unsigned one of layers would put -1 after 2.
    const struct
    {
        uint32_t state;
        int32_t layer;
    } keys[] = {{5, -1}, {5, 0}, {5, 2}, {0x80000000u, -3}, {0x80000000u, 1}, {0xFFFFFFF0u, 0}};
    uint32_t start = 0;
    for (const auto& key : keys)
    {
        // Appended as they come; nothing sorts the table afterwards, so the keys above must
        // already be in order.
        auto& entry = description.m_StateMachineBehaviourRanges.emplace_back();
        entry.first = StateKey{key.state, key.layer};
        // Starts run 0, 10, 20 up to 50 and counts 1, 11, 21 up to 51, so no two entries are alike
        // and no stored count is zero.
        entry.second = StateRange{start, start + 1};
        start += 10;
    }
    start = 0;
    for (const auto& key : keys)
    {
        const StateRange range = FindStateMachineBehaviourRange(description, StateKey{key.state, key.layer});
        EXPECT_EQ(range.m_StartIndex, start) << key.state << " " << key.layer;
        EXPECT_EQ(range.m_Count, start + 1);
        start += 10;
    }
    // Two keys fall in gaps between layers of a state that exists, one lies before the first entry
    // and one after the last, so the search is tried at both ends as well as inside.
    for (const StateKey& absent : {StateKey{5, 1}, StateKey{0x80000000u, 0}, StateKey{4, -1}, StateKey{0xFFFFFFFFu, 0}})
    {
        const StateRange range = FindStateMachineBehaviourRange(description, absent);
        EXPECT_EQ(range.m_StartIndex, 0u);
        // The count is what proves the miss: the first stored range also starts at 0, but its
        // count is 1.
        EXPECT_EQ(range.m_Count, 0u);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
