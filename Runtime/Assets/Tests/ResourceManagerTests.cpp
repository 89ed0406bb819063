// ResourceManager: its stored form against bytes written by hand from the layout, lookups
// by exact lower-cased path, the dependency walks over cycles and deep chains with scripts
// loaded first, and the asynchronous load of a path.
#include "Runtime/Assets/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/ResourcesLoadOperation.h"
#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ResourceManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<ResourceManager*>(
            ProduceObject(nullptr, ResourceManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override { Object::Delete(m_Manager); }

    std::vector<InstanceID> Find(const char* path) const
    {
        std::vector<InstanceID> found;
        const ResourceManager::Range range = m_Manager->FindPath(String(path));
        for (auto entry = range.first; entry != range.second; ++entry)
            found.push_back(entry->second);
        return found;
    }

    ResourceManager* m_Manager = nullptr;
};

// The stored form: an int32 count, then per entry the path (length, bytes, padding) and a
// 12-byte reference; then the dependency records, each a reference, a count and references,
// padded after each list. Without reference conversion a reference is the instance ID and 8
// bytes that are skipped.
test::HandWrittenBytes StoredManager()
{
    test::HandWrittenBytes bytes;
    bytes.Int32(3);
    bytes.Text("textures/wall").Reference(40, 0);
    bytes.Text("textures/wall").Reference(42, 0);
    bytes.Text("ui/icon").Reference(44, 0);
    // Written unsorted: 44 before 40.
    bytes.Int32(2);
    bytes.Reference(44, 0).Int32(1).Reference(46, 0).Align();
    bytes.Reference(40, 0).Int32(2).Reference(48, 0).Reference(50, 0).Align();
    bytes.Align();
    return bytes;
}

TEST_F(ResourceManagerTest, ReadsItsStoredFormAndSortsTheDependencies)
{
    ASSERT_TRUE(ReadObjectFromVector(*m_Manager, StoredManager().ToArray()));
    ASSERT_EQ(m_Manager->GetContainer().size(), 3u);
    EXPECT_EQ(Find("textures/wall"), (std::vector<InstanceID>{40, 42})) << "equal keys keep the stored order";
    const dynamic_array<ResourceManager_Dependency>& dependencies = m_Manager->GetDependentAssets();
    ASSERT_EQ(dependencies.size(), 2u);
    EXPECT_EQ(dependencies[0].m_Object.GetInstanceID(), 40);
    EXPECT_EQ(dependencies[1].m_Object.GetInstanceID(), 44);
    dynamic_array<InstanceID> list(kMemTempAlloc);
    m_Manager->CollectDependencies(44, list);
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{44, 46}));

    // Written back in key order, the table sorted.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToVector(*m_Manager, written));
    test::HandWrittenBytes expected;
    expected.Int32(3).Text("textures/wall").Reference(40, 0).Text("textures/wall").Reference(42, 0).Text("ui/icon").Reference(44, 0);
    expected.Int32(2);
    expected.Reference(40, 0).Int32(2).Reference(48, 0).Reference(50, 0).Align();
    expected.Reference(44, 0).Int32(1).Reference(46, 0).Align();
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

// The stored tree names the table's fields as the build writes them, and the read that the
// stored tree guides sorts the dependencies too.
TEST_F(ResourceManagerTest, ItsTypeTreeNamesTheStoredFieldsAndGuidesAReadThatSorts)
{
    ASSERT_TRUE(ReadObjectFromVector(*m_Manager, StoredManager().ToArray()));
    TypeTree tree;
    test::BuildObjectTypeTree(*m_Manager, tree);
    const struct
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"m_Container", "map"},
        {"m_Container.Array.data", "pair"},
        {"m_Container.Array.data.first", "string"},
        {"m_Container.Array.data.second", "PPtr<Object>"},
        {"m_DependentAssets", "vector"},
        {"m_DependentAssets.Array.data", "ResourceManager_Dependency"},
        {"m_DependentAssets.Array.data.m_Object", "PPtr<Object>"},
        {"m_DependentAssets.Array.data.m_Dependencies.Array.data", "PPtr<Object>"},
    };
    for (const auto& node : nodes)
        EXPECT_STREQ(tree.Root().FindByPath(node.path).TypeName(), node.type) << node.path;

    ResourceManager* tolerant = static_cast<ResourceManager*>(
        ProduceObject(nullptr, ResourceManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, StoredManager().ToArray(), *tolerant), ~uint64_t(0));
    ASSERT_EQ(tolerant->GetDependentAssets().size(), 2u);
    EXPECT_EQ(tolerant->GetDependentAssets()[0].m_Object.GetInstanceID(), 40);
    EXPECT_EQ(tolerant->GetContainer().size(), 3u);
    Object::Delete(tolerant);
}

TEST_F(ResourceManagerTest, FindsTheExactPathLowerCasedInAsciiOnly)
{
    m_Manager->AddEntry(String("textures/wall"), 2);
    m_Manager->AddEntry(String("textures/wall"), 4);
    m_Manager->AddEntry(String("textures/wallpaper"), 6);
    m_Manager->AddEntry(String("caf\xc3\x89"), 8);
    const struct
    {
        const char* query;
        std::vector<InstanceID> found;
    } cases[] = {
        {"textures/wall", {2, 4}}, {"Textures/WALL", {2, 4}}, {"textures/wall.png", {}}, {"textures\\wall", {}},
        {"textures", {}},          {"CAF\xc3\x89", {8}},      {"caf\xc3\xa9", {}},       {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.query), c.found) << c.query;
    // Every entry, in key order ("caf..." before "textures/...").
    std::vector<InstanceID> all;
    for (auto entry = m_Manager->AllEntries().first; entry != m_Manager->AllEntries().second; ++entry)
        all.push_back(entry->second);
    EXPECT_EQ(all, (std::vector<InstanceID>{8, 2, 4, 6}));
}

TEST_F(ResourceManagerTest, CollectingListsEachIdOnceDepthFirstAndEndsOnACycle)
{
    const InstanceID a[] = {20, 30};
    const InstanceID b[] = {40, 10};
    const InstanceID c[] = {10};
    m_Manager->AddDependencies(10, a, 2);
    m_Manager->AddDependencies(20, b, 2);
    m_Manager->AddDependencies(40, c, 1);
    dynamic_array<InstanceID> list(kMemTempAlloc);
    list.push_back(30);
    m_Manager->CollectDependencies(10, list);
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{30, 10, 20, 40}));
}

TEST_F(ResourceManagerTest, AHundredThousandDeepChainIsWalkedWithoutTheThreadsStack)
{
    constexpr InstanceID kDepth = 100000;
    for (InstanceID id = 2; id < 2 * kDepth; id += 2)
    {
        const InstanceID next = id + 2;
        m_Manager->AddDependencies(id, &next, 1);
    }
    dynamic_array<InstanceID> list(kMemTempAlloc);
    m_Manager->CollectDependencies(2, list);
    ASSERT_EQ(list.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(list.back(), 2 * kDepth);
    // Nothing of it can be loaded: both passes go down the whole chain and come back.
    m_Manager->LoadDependencies(2);
}

class ResourceLoadingTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        CreateObjectStore();
        test::LoadingTestRecords::Clear();
        m_Manager = static_cast<ResourceManager*>(
            ProduceObject(nullptr, ResourceManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotResourceManager, m_Manager);
        // A -> B -> S (a script) and A -> C; the files hold S, C, B, A in that order.
        std::vector<Object*> made = {
            test::MakeLoadingTestObject<test::LoadingTestScript>("S"), test::MakeLoadingTestObject<test::LoadingTestAsset>("C"),
            test::MakeLoadingTestObject<test::LoadingTestAsset>("B"), test::MakeLoadingTestObject<test::LoadingTestAsset>("A")};
        const std::vector<int64_t> pathIDs = test::WriteLoadingTestFile(m_Folder, "resources.assets", made);
        for (Object* object : made)
            Object::Delete(object);
        for (int64_t pathID : pathIDs)
            m_IDs.push_back(test::InstanceIDInFile("resources.assets", pathID));
        const InstanceID a[] = {B(), C()};
        const InstanceID b[] = {S()};
        m_Manager->AddDependencies(A(), a, 2);
        m_Manager->AddDependencies(B(), b, 1);
        m_Manager->AddEntry(String("level/a"), A());
        m_Manager->AddEntry(String("level/c"), C());
        // The store lists the file's classes once it is open.
        GetObjectStore().OpenFile(String("resources.assets"));
    }
    void TearDown() override
    {
        GetPreloadQueue().StopThread();
        SetGameManagerByIndex(kManagerSlotResourceManager, nullptr);
        Object::Delete(m_Manager);
        for (InstanceID instanceID : m_IDs)
            DeleteObjectByInstanceID(instanceID, false);
        test::LoadingTestRecords::Clear();
        DestroyObjectStore();
    }

    InstanceID S() const { return m_IDs[0]; }
    InstanceID C() const { return m_IDs[1]; }
    InstanceID B() const { return m_IDs[2]; }
    InstanceID A() const { return m_IDs[3]; }

    ResourceManager* m_Manager = nullptr;
    std::vector<InstanceID> m_IDs;
};

TEST_F(ResourceLoadingTest, DependenciesLoadScriptsFirstThenTheRestButNotTheAssetItself)
{
    m_Manager->LoadDependencies(A());
    // The script is reached only through B, and still comes first.
    EXPECT_EQ(test::LoadingTestRecords::AwakeOrder(), (std::vector<InstanceID>{S(), B(), C()}));
    EXPECT_EQ(FindInInstanceIDMap(A(), false), nullptr);
}

TEST_F(ResourceLoadingTest, TheEmptyPathLoadsEveryEntryWithItsDependencies)
{
    ResourcesLoadOperation* operation = ResourcesLoadOperation::Create(String(""));
    EXPECT_FALSE(operation->GetKeepOrder());
    const dynamic_array<InstanceID>& listed = operation->GetInstanceIDs();
    EXPECT_EQ(std::vector<InstanceID>(listed.begin(), listed.end()), (std::vector<InstanceID>{A(), B(), S(), C()}));
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    for (InstanceID instanceID : m_IDs)
        EXPECT_NE(FindInInstanceIDMap(instanceID, false), nullptr) << instanceID;
    operation->Release();

    // A queued operation's list is the loading thread's once it runs: the thread (started by the
    // wait) is stopped before the next operation is read, and started again to finish it.
    GetPreloadQueue().StopThread();
    ResourcesLoadOperation* nothing = ResourcesLoadOperation::Create(String("Level/A.asset"));
    EXPECT_TRUE(nothing->GetInstanceIDs().empty());
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_TRUE(nothing->IsDone());
    nothing->Release();
}

TEST(ResourceManagerClass, IsTheManagerOfSlot12AndIsNeverFollowed)
{
    EXPECT_EQ(ResourceManager::GetStaticTypeRecord()->classID, 147);
    EXPECT_STREQ(GetManagerSlotClassName(kManagerSlotResourceManager), "ResourceManager");
    EXPECT_TRUE(GetNoFollowClassSet().Contains(ResourceManager::GetStaticTypeRecord()));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
