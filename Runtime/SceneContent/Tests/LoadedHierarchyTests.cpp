// Transform trees written to real asset files with the asset-file writer and loaded back
// through the object store, then awoken: the values, the links and the hierarchy storage
// built from them, and damaged links in the stored data.
#include "Runtime/SceneContent/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tests search the captured log for these texts and spell the same texts again in their
// ExpectedLogRecords lists, so a reworded message has to be changed in both places.
constexpr const char* kCycleError = "CheckConsistency: Transform parent links form a cycle; the transform was detached from its parent";
constexpr const char* kUnloadableChildError = "CheckConsistency: Transform child can't be loaded";

// Components are x, y, z, w. A turn of 90 degrees stores the sine and cosine of half the angle,
// and both are 0.70710678 at 45 degrees.
const Quaternionf kQuarterTurnAboutY(0.0f, 0.70710678f, 0.0f, 0.70710678f);

// How the loaded objects are awoken: the whole-file load (mode 3, no repair pass), or the
// integration of a load whose transforms' consistency is checked before anything wakes.
enum class Integration
{
    kWholeFile,
    kCheckedQueue,
};

const char* IntegrationName(Integration integration) { return integration == Integration::kWholeFile ? "whole file" : "checked queue"; }

// One way of storing and loading a file.
struct LoadCase
{
    Integration integration;
    // A big-endian file is read through its stored type trees, every value swapped.
    bool bigEndian;
    // Must differ between cases: loaded objects are looked up by path and path ID, and those of
    // earlier cases stay alive until TearDown.
    const char* fileName;
};

// Compares each component with an absolute tolerance, because the rounded quaternion makes rotated
// positions inexact.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Tracks two groups of objects. Run-time transforms sit in m_Written until their file is written;
// loaded ones are not kept as pointers but found again from m_Paths and the path IDs 1 to
// m_HighestPathID. A test that writes a file without WriteFile would leave its loaded objects out
// of the cleanup.
class LoadedHierarchyTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
    }
    void TearDown() override
    {
        DeleteWritten();
        // The IDs are gathered while the store still exists, since IDOf asks the store for them.
        // Deletion comes after the store is destroyed and needs just the instance ID map.
        dynamic_array<InstanceID> loaded(kMemTempAlloc);
        // Each path is combined with the highest path ID of any file, so a shorter file
        // contributes IDs without an object. The null check below skips those.
        for (const std::string& path : m_Paths)
            for (int64_t pathID = 1; pathID <= m_HighestPathID; ++pathID)
                loaded.push_back(IDOf(path, pathID));
        DestroyObjectStore();
        for (InstanceID instanceID : loaded)
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                Object::DeleteWithoutStore(object);
    }

    // Run-time transforms to be linked by the test and written.
    std::vector<Transform*> MakeTransforms(size_t count)
    {
        // The transforms are owned by the fixture through m_Written. The returned pointers dangle
        // after the next WriteFile or DeleteWritten, so tests read nothing through them once the
        // file is written.
        std::vector<Transform*> made;
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = static_cast<Transform*>(ProduceObject(Transform::GetStaticTypeRecord(), Transform::GetStaticTypeRecord(),
                                                                         0, kMemBaseObject, CreationMode::kRegister));
            transform->Reset();
            made.push_back(transform);
            m_Written.push_back(transform);
        }
        return made;
    }

    static void Link(Transform* parent, Transform* child)
    {
        // Sets both sides of the link directly and checks nothing, which is what lets a test build
        // a cycle. The order of the calls is the order of the parent's children. Linking a child a
        // second time would leave its entry in the first parent's list.
        child->SetParentInternal(parent);
        parent->GetChildrenInternal().push_back(child);
    }

    // Writes the transforms with path IDs 1, 2, ... in the order given; the run-time ones are
    // deleted afterwards.
    std::string WriteTransforms(const std::string& name, const std::vector<Transform*>& order, bool bigEndian = false)
    {
        // The position in the order decides the path ID: the third transform becomes path ID 3,
        // and tests load it by that number. The length of the order is therefore also the highest
        // path ID.
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        for (Transform* transform : order)
            EXPECT_NE(writer.AddObject(*transform), 0);
        return WriteFile(writer, name, static_cast<int64_t>(order.size()));
    }

    std::string WriteFile(AssetFileWriter& writer, const std::string& name, int64_t objectCount)
    {
        // objectCount has to reach the highest path ID in the file, because TearDown looks no
        // further than the largest count it was given. The run-time objects are deleted here,
        // before any load, so loaded transforms never coexist with the ones they were written
        // from.
        const std::string path = m_Folder.Join(name);
        EXPECT_TRUE(writer.WriteFile(path.c_str())) << path;
        m_Paths.push_back(path);
        m_HighestPathID = std::max(m_HighestPathID, objectCount);
        DeleteWritten();
        return path;
    }

    void DeleteWritten()
    {
        // The links were made by hand and are dropped by hand, so deletion sees plain objects.
        for (Transform* transform : m_Written)
        {
            // All links are cleared before the first deletion. With a single loop, a transform
            // could be deleted while another one, still waiting its turn, points to it as parent
            // or child.
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
        for (Transform* transform : m_Written)
            Object::DeleteWithoutStore(transform);
        // Emptying the list makes a repeated call harmless: WriteFile calls this, and TearDown
        // calls it again.
        m_Written.clear();
    }

    void Load(const std::string& path, Integration integration)
    {
        if (integration == Integration::kWholeFile)
        {
            // Both load calls are expected to return false. That holds for the damaged files too:
            // their problems show up in the log and in the loaded objects, not in this result.
            EXPECT_FALSE(Store().LoadWholeFile(String(path.c_str())));
            return;
        }
        // This call only reads. The objects stay pending in the store until AwakeLoaded takes them
        // out, so a test can call the two steps itself and look at the objects in between.
        EXPECT_FALSE(Store().LoadFileObjects(String(path.c_str()), nullptr, nullptr, -1, false, nullptr));
        AwakeLoaded();
    }

    // The objects read so far, registered, repaired and awoken as a scene's are.
    void AwakeLoaded()
    {
        // The order matters: the queue first takes over the pending objects, then enters them
        // under their instance IDs, and only then wakes them. Loaded searches the instance ID map,
        // so it is meant to be used after this.
        AwakeOrderQueue queue(kMemTempAlloc);
        Store().DropAllPending(queue);
        queue.RegisterInstanceIDs();
        queue.AwakeAll(kAwakeModeLoadedFromFile, true);
    }

    ObjectStore& Store() { return GetObjectStore(); }
    InstanceID IDOf(const std::string& path, int64_t pathID) { return Store().InstanceIDForFileObject(String(path.c_str()), pathID); }
    Transform* Loaded(const std::string& path, int64_t pathID)
    {
        // Gives null both for an ID without an object and for an object of another class. The
        // class check has to come before the static_cast, which verifies nothing itself.
        Object* object = GetInstanceIDMap()->Find(IDOf(path, pathID));
        if (object == nullptr || !object->IsDerivedFrom(Transform::GetStaticTypeRecord()))
            return nullptr;
        return static_cast<Transform*>(object);
    }

    std::vector<Transform*> m_Written;
    std::vector<std::string> m_Paths;
    int64_t m_HighestPathID = 0;
};

TEST_F(LoadedHierarchyTest, LoadedTreeGetsOneHierarchyWithItsLocalAndWorldValues)
{
    const LoadCase cases[] = {
        {Integration::kWholeFile, false, "tree_whole.assets"},
        {Integration::kCheckedQueue, false, "tree_checked.assets"},
        {Integration::kWholeFile, true, "tree_big_endian.assets"},
    };
    for (const LoadCase& entry : cases)
    {
        SCOPED_TRACE(entry.fileName);
        const Integration integration = entry.integration;
        // root -> {a -> {grandchild}, b}; the file holds children before their parents.
        std::vector<Transform*> made = MakeTransforms(4);
        Transform* root = made[0];
        Transform* a = made[1];
        Transform* grandchild = made[2];
        Transform* b = made[3];
        // The root has a turn, an offset and a uniform scale, while the transforms below it have
        // simple offsets along different axes, so a mistake in combining parent and child shows up
        // in a different component for each.
        root->SetSerializedLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), kQuarterTurnAboutY, Vector3f(2.0f, 2.0f, 2.0f));
        a->SetSerializedLocalTRS(Vector3f(1.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
        grandchild->SetSerializedLocalTRS(Vector3f(0.0f, 1.0f, 0.0f), Quaternionf::identity(), Vector3f(0.5f, 0.5f, 0.5f));
        b->SetSerializedLocalTRS(Vector3f(0.0f, 0.0f, -1.0f), Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
        Link(root, a);
        Link(a, grandchild);
        Link(root, b);
        // Path IDs become grandchild 1, a 2, root 3, b 4. Depth-first order visits them as 3, 2,
        // 1, 4, so storage filled in file order would fail the element checks below.
        const std::string path = WriteTransforms(entry.fileName, {grandchild, a, root, b}, entry.bigEndian);
        Load(path, integration);

        Transform* loadedGrandchild = Loaded(path, 1);
        Transform* loadedA = Loaded(path, 2);
        Transform* loadedRoot = Loaded(path, 3);
        Transform* loadedB = Loaded(path, 4);
        ASSERT_NE(loadedGrandchild, nullptr);
        ASSERT_NE(loadedA, nullptr);
        ASSERT_NE(loadedRoot, nullptr);
        ASSERT_NE(loadedB, nullptr);

        EXPECT_EQ(loadedRoot->GetParent(), nullptr);
        ASSERT_EQ(loadedRoot->GetChildCount(), 2u);
        EXPECT_EQ(loadedRoot->GetChild(0), loadedA);
        EXPECT_EQ(loadedRoot->GetChild(1), loadedB);
        EXPECT_EQ(loadedA->GetParent(), loadedRoot);
        ASSERT_EQ(loadedA->GetChildCount(), 1u);
        EXPECT_EQ(loadedA->GetChild(0), loadedGrandchild);
        EXPECT_EQ(loadedGrandchild->GetParent(), loadedA);
        EXPECT_EQ(loadedGrandchild->GetChildCount(), 0u);
        EXPECT_EQ(loadedB->GetParent(), loadedRoot);

        // One storage for the tree, in depth-first order from the root.
        TransformHierarchy* hierarchy = loadedRoot->GetHierarchy();
        ASSERT_NE(hierarchy, nullptr);
        EXPECT_EQ(loadedRoot->GetHierarchyCount(), 4u);
        // The capacity equals the count: storage built by a load is sized for the tree, with no
        // spare elements.
        EXPECT_EQ(loadedRoot->GetHierarchyCapacity(), 4u);
        const Transform* depthFirst[] = {loadedRoot, loadedA, loadedGrandchild, loadedB};
        // Each entry is the element index of the parent, with -1 for the root. b is element 3 but
        // hangs below the root, so its entry is 0 and not the element before it.
        const int32_t parentElements[] = {-1, 0, 1, 0};
        for (int32_t element = 0; element < 4; ++element)
        {
            SCOPED_TRACE(element);
            EXPECT_EQ(depthFirst[element]->GetHierarchy(), hierarchy);
            EXPECT_EQ(depthFirst[element]->GetElementIndex(), element);
            EXPECT_EQ(hierarchy->transforms[element], depthFirst[element]);
            EXPECT_EQ(hierarchy->parentIndices[element], parentElements[element]);
        }

        ExpectNear(loadedRoot->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
        ExpectNear(loadedRoot->GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));
        ExpectNear(loadedGrandchild->GetLocalScale(), Vector3f(0.5f, 0.5f, 0.5f));
        // a has no rotation of its own, so its world rotation is the root's.
        EXPECT_NEAR(loadedA->GetRotation().y, kQuarterTurnAboutY.y, 1e-5f);
        // A quarter turn about y takes x to -z and z to x, after the root's scale of 2.
        ExpectNear(loadedRoot->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
        // a: (1, 0, 0) scaled to (2, 0, 0), turned to (0, 0, -2), plus (1, 2, 3) gives (1, 2, 1).
        ExpectNear(loadedA->GetPosition(), Vector3f(1.0f, 2.0f, 1.0f));
        // Grandchild: (0, 1, 0) scaled by the root to (0, 2, 0), unchanged by the turn, added to
        // a's position. Its own scale of 0.5 does not affect its position.
        ExpectNear(loadedGrandchild->GetPosition(), Vector3f(1.0f, 4.0f, 1.0f));
        // b: (0, 0, -1) scaled to (0, 0, -2), turned to (-2, 0, 0), plus (1, 2, 3) gives (-1, 2,
        // 3).
        ExpectNear(loadedB->GetPosition(), Vector3f(-1.0f, 2.0f, 3.0f));
        // The scales multiply down the chain: 2 * 1 * 0.5 = 1.
        ExpectNear(loadedGrandchild->GetWorldScaleLossy(), Vector3f(1.0f, 1.0f, 1.0f));
    }
}

TEST_F(LoadedHierarchyTest, ParentCycleInLoadedDataIsBrokenWithItsError)
{
    test::ExpectedLogRecords expected(
        {"CheckConsistency: Transform parent links form a cycle; the transform was detached from its parent"});
    for (Integration integration : {Integration::kWholeFile, Integration::kCheckedQueue})
    {
        SCOPED_TRACE(IntegrationName(integration));
        // first and second name each other as parent and child; third hangs below second.
        std::vector<Transform*> made = MakeTransforms(3);
        Link(made[0], made[1]);
        Link(made[1], made[0]);
        // The child lists are now first: {second} and second: {first, third}. The counts expected
        // after the load follow from these.
        Link(made[1], made[2]);
        const std::string path =
            WriteTransforms(std::string("cycle_") + (integration == Integration::kWholeFile ? "a" : "b") + ".assets", made);

        // Capturing starts after the file is written, so the message found below has to come from
        // the load.
        test::LogCapture log;
        Load(path, integration);
        Transform* loaded[] = {Loaded(path, 1), Loaded(path, 2), Loaded(path, 3)};
        for (Transform* transform : loaded)
            ASSERT_NE(transform, nullptr);
        EXPECT_TRUE(log.Contains(kCycleError));

        // Exactly one of the pair became the root of a tree holding all three.
        Transform* root = loaded[0]->GetParent() == nullptr ? loaded[0] : loaded[1];
        // Which of the two gets detached is left open, so the checks are phrased in terms of root
        // and other.
        Transform* other = root == loaded[0] ? loaded[1] : loaded[0];
        EXPECT_EQ(root->GetParent(), nullptr);
        EXPECT_EQ(other->GetParent(), root);
        EXPECT_EQ(loaded[2]->GetParent(), loaded[1]);
        // If second is the root it keeps first and third, which makes 2. If first is the root it
        // has just second, and third stays below second.
        EXPECT_EQ(root->GetChildCount(), root == loaded[1] ? 2u : 1u);
        EXPECT_EQ(Transform::FindChildEntry(*root, other) < root->GetChildCount(), true);
        // FindChildEntry returns the child count when there is no such entry, so equality here
        // means absent and a smaller value in the line above means found.
        EXPECT_EQ(Transform::FindChildEntry(*other, root), other->GetChildCount()) << "the link back is gone";
        ASSERT_NE(root->GetHierarchy(), nullptr);
        EXPECT_EQ(root->GetElementIndex(), 0);
        EXPECT_EQ(root->GetHierarchyCount(), 3u);
        for (Transform* transform : loaded)
            EXPECT_EQ(transform->GetHierarchy(), root->GetHierarchy());
    }
}

TEST_F(LoadedHierarchyTest, UnresolvableChildReadsAsNullAndIsRemovedByTheRepair)
{
    test::ExpectedLogRecords expected({"The serialized file \"", "CheckConsistency: Transform child can't be loaded"});
    std::vector<Transform*> made = MakeTransforms(2);
    Link(made[0], made[1]);
    AssetFileWriter writer;
    // A child in a file that does not exist.
    Transform* lost = MakeTransforms(1)[0];
    // Appended after the resolvable child, so the list is {made[1], lost} and the null is expected
    // at index 1.
    made[0]->GetChildrenInternal().push_back(lost);
    lost->SetParentInternal(made[0]);
    // lost itself is never added to the writer. Its instance ID is mapped to an object in another
    // file, so the stored child entry refers to that file. WriteFile still deletes it, since
    // MakeTransforms recorded it.
    writer.MapExternalReference(lost->GetInstanceID(), m_Folder.Join("missing.assets").c_str(), 5);
    writer.AddObject(*made[0]);
    writer.AddObject(*made[1]);
    const std::string path = WriteFile(writer, "lost_child.assets", 2);

    // Calls the store directly instead of Load, because the parent has to be examined before the
    // repair changes its list.
    EXPECT_FALSE(Store().LoadFileObjects(String(path.c_str()), nullptr, nullptr, -1, false, nullptr));
    // As read: the entry is kept as null, so the list keeps its stored length.
    Object* pending = Store().FindPendingObject(IDOf(path, 1));
    ASSERT_NE(pending, nullptr);
    Transform* parent = static_cast<Transform*>(pending);
    ASSERT_EQ(parent->GetChildCount(), 2u);
    EXPECT_NE(parent->GetChild(0), nullptr);
    EXPECT_EQ(parent->GetChild(1), nullptr);

    // Created after the read, so the child message must come from the repair in AwakeLoaded. The
    // parent pointer taken above remains in use, as waking keeps the same object.
    test::LogCapture log;
    AwakeLoaded();
    ASSERT_EQ(parent->GetChildCount(), 1u);
    EXPECT_EQ(parent->GetChild(0), Loaded(path, 2));
    EXPECT_TRUE(log.Contains(kUnloadableChildError));
    // The parent and the one child that could be resolved; the removed entry takes up no element.
    EXPECT_EQ(parent->GetHierarchyCount(), 2u);
}

// Little-endian stored bytes of a transform with file-local references.
class StoredBytes
{
public:
    // Copies the value's bytes as the host holds them, so the result is little-endian on a
    // little-endian host. The type decides the stored width, which is why callers spell out
    // int32_t and int64_t.
    template<class T>
    StoredBytes& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // Takes 12 bytes: a 4-byte file index of 0 for the same file, then the 8-byte path ID. Path ID
    // 0 makes a null reference.
    StoredBytes& Reference(int64_t pathID) { return Put<int32_t>(0).Put<int64_t>(pathID); }
    StoredBytes& Values(const Vector3f& position)
    {
        // Identity rotation as x, y, z, w, then the position, then a scale of 1: ten floats, 40
        // bytes. The order has to match the stored field order of the transform.
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f, position.x, position.y, position.z, 1.0f, 1.0f, 1.0f})
            Put(value);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

TEST_F(LoadedHierarchyTest, ChildCountLargerThanTheDataLoadsWithoutChildren)
{
    // The sizes come from the bytes built below: 12 for the reference, 40 for the values and 4 for
    // the count are 56 read, and the last reference of 12 brings the object to 68.
    test::ExpectedLogRecords expected({"is corrupted! Remove it and launch morix again!",
                                       "Mismatched serialization in the builtin class 'Transform'. (Read 56 bytes but expected 68 bytes)"});
    Transform* sample = MakeTransforms(1)[0];
    TypeTree tree;
    GenerateTypeTree(*sample, tree, kTransferOptionNone);
    // The sample served only to generate the type tree, which stays valid without it.
    DeleteWritten();

    AssetFileTypeDesc type;
    type.classID = Transform::GetStaticTypeRecord()->classID;
    // Only a pointer to the tree is set here, so the tree has to outlive every use of the
    // description in the loop.
    type.tree = &tree;
    // One count is huge: 2^30 references of 12 bytes are about 12 GB, beyond a 32-bit size. The
    // other is just one more than fits, 24 bytes where 12 remain.
    for (int32_t count : {1 << 30, 2})
    {
        SCOPED_TRACE(count);
        // Path ID 1 claims count children with room for one reference, which names 2.
        StoredBytes hostile;
        hostile.Reference(0).Values(Vector3f(5.0f, 6.0f, 7.0f)).Put<int32_t>(count).Reference(2);
        StoredBytes child;
        // With a count of 0, the reference after it is not a child entry but belongs to what
        // follows the list, so this object is also 68 bytes but well-formed.
        child.Reference(0).Values(Vector3f(1.0f, 1.0f, 1.0f)).Put<int32_t>(0).Reference(0);
        AssetFileWriter file;
        const int32_t fileType = file.AddType(type);
        ASSERT_EQ(file.AddObjectData(fileType, hostile.Bytes().data(), hostile.Bytes().size(), 1), 1);
        ASSERT_EQ(file.AddObjectData(fileType, child.Bytes().data(), child.Bytes().size(), 2), 2);
        const std::string path = WriteFile(file, "hostile_" + std::to_string(count) + ".assets", 2);

        test::LogCapture log;
        Load(path, Integration::kCheckedQueue);
        Transform* parent = Loaded(path, 1);
        Transform* other = Loaded(path, 2);
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(log.Contains("corrupted")) << "the damaged object is reported";
        // No partial list either: with a count of 2 the first reference would fit, yet no child is
        // taken.
        EXPECT_EQ(parent->GetChildCount(), 0u);
        EXPECT_EQ(parent->GetParent(), nullptr);
        // The position lies before the count in the data, so it has been read by the time the
        // damage is met and is kept.
        ExpectNear(parent->GetLocalPosition(), Vector3f(5.0f, 6.0f, 7.0f));
        EXPECT_EQ(other->GetParent(), nullptr);
        ASSERT_NE(parent->GetHierarchy(), nullptr);
        EXPECT_EQ(parent->GetHierarchyCount(), 1u);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
