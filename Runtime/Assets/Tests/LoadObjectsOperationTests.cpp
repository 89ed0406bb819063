// LoadObjectsOperation on the real loading thread and the real object store: progress as
// objects start loading, the heavy classes integrated in slices, an upload still in flight
// holding back the rest, the integration lock only ever tried, and an ID queued twice
// integrated once.
#include "Runtime/Assets/LoadObjectsOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/AsyncUploadServices.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class LoadObjectsOperationTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        CreateObjectStore();
        test::LoadingTestRecords::Clear();
    }
    void TearDown() override
    {
        m_Queue.StopThread();
        if (m_Operation != nullptr)
            m_Operation->Release();
        test::LoadingTestRecords::Clear();
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        DestroyObjectStore();
    }

    // A file of count objects, the kinds in turn as given; answers their instance IDs.
    std::vector<InstanceID> WriteFile(const char* name, const std::vector<int>& kinds)
    {
        std::vector<Object*> made;
        for (int kind : kinds)
        {
            if (kind == 0)
                made.push_back(test::MakeLoadingTestObject<test::LoadingTestAsset>("asset"));
            else if (kind == 1)
                made.push_back(test::MakeLoadingTestObject<test::LoadingTestTexture>("texture"));
            else
                made.push_back(test::MakeLoadingTestObject<test::LoadingTestMesh>("mesh"));
        }
        const std::vector<int64_t> pathIDs = test::WriteLoadingTestFile(m_Folder, name, made);
        for (Object* object : made)
            Object::Delete(object);
        std::vector<InstanceID> ids;
        for (int64_t pathID : pathIDs)
            ids.push_back(test::InstanceIDInFile(name, pathID));
        m_Loaded.insert(m_Loaded.end(), ids.begin(), ids.end());
        return ids;
    }

    LoadObjectsOperation* Queue(const std::vector<InstanceID>& ids)
    {
        StartLoadingThread();
        m_Operation = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
        for (InstanceID instanceID : ids)
            m_Operation->GetInstanceIDs().push_back(instanceID);
        test::LoadingTestRecords::watched.store(m_Operation);
        m_Queue.AddOperation(m_Operation);
        return m_Operation;
    }

    // The loading thread is started on an empty operation of its own, integrated before the
    // test queues anything: a pass that starts the thread could otherwise find the test's
    // operation already performed (the thread can win the race) and integrate it there.
    void StartLoadingThread()
    {
        if (m_Queue.IsThreadRunning())
            return;
        LoadObjectsOperation* first = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
        m_Queue.AddOperation(first);
        for (int frame = 0; frame < 5000 && !first->IsDone(); ++frame)
        {
            m_Queue.Update();
            Thread::SleepSeconds(0.001);
        }
        ASSERT_TRUE(first->IsDone());
        first->Release();
    }

    // Waits until the operation's Perform has returned on the running loading thread, with no
    // integration pass in between.
    void PerformWithoutIntegrating()
    {
        for (int i = 0; i < 5000 && m_Operation->GetState() != PreloadOperation::kStatePerformed; ++i)
            Thread::SleepSeconds(0.001);
        ASSERT_EQ(m_Operation->GetState(), PreloadOperation::kStatePerformed);
    }

    void UpdateUntilDone()
    {
        for (int frame = 0; frame < 5000 && !m_Operation->IsDone(); ++frame)
        {
            m_Queue.Update();
            Thread::SleepSeconds(0.001);
        }
        ASSERT_TRUE(m_Operation->IsDone());
    }

    PreloadQueue m_Queue;
    LoadObjectsOperation* m_Operation = nullptr;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(LoadObjectsOperationTest, AnEmptyListSetsTheProgressToOneAndCompletesAtTheNextPass)
{
    Queue({});
    PerformWithoutIntegrating();
    EXPECT_FLOAT_EQ(m_Operation->GetProgress(), 1.0f);
    EXPECT_FALSE(m_Operation->IsDone());
    m_Queue.Update();
    EXPECT_TRUE(m_Operation->IsDone());
}

TEST_F(LoadObjectsOperationTest, ProgressIsNineTenthsOfTheObjectsStartedThenOne)
{
    const std::vector<InstanceID> ids = WriteFile("objects.assets", std::vector<int>(10, 0));
    Queue(ids);
    UpdateUntilDone();
    std::vector<float> expected;
    for (int loaded = 1; loaded <= 10; ++loaded)
        expected.push_back(loaded * 0.9f / 10.0f);
    const std::vector<float>& seen = test::LoadingTestRecords::ProgressAtCreation();
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_FLOAT_EQ(seen[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(m_Operation->GetProgress(), 1.0f);
    for (InstanceID instanceID : ids)
    {
        EXPECT_NE(FindInInstanceIDMap(instanceID, false), nullptr);
        EXPECT_EQ(test::LoadingTestRecords::AwakeningsOf(instanceID), 1);
    }
}

// The texture module's upload manager as a spy: every texture has an upload in flight until
// the test lets them finish.
std::atomic<bool> s_UploadsFinished{false};
std::atomic<int> s_UploadChecks{0};
const AsyncUploadServices kSpyUploads = {
    nullptr,
    [](const Object* object, void*& command, int32_t& fence) {
        if (!object->IsDerivedFrom(test::LoadingTestTexture::GetStaticTypeRecord()))
            return false;
        command = const_cast<Object*>(object);
        fence = 7;
        return true;
    },
    [](void* command, int32_t fence) {
        ++s_UploadChecks;
        return command != nullptr && fence == 7 && s_UploadsFinished.load();
    },
};

TEST_F(LoadObjectsOperationTest, AnUploadInFlightHoldsBackEveryLaterIntegration)
{
    s_UploadsFinished = false;
    s_UploadChecks = 0;
    SetAsyncUploadServices(&kSpyUploads);
    const std::vector<InstanceID> ids = WriteFile("uploads.assets", {1, 2, 1, 0});
    Queue(ids);
    PerformWithoutIntegrating();
    for (int frame = 0; frame < 20; ++frame)
        m_Queue.Update();
    EXPECT_FALSE(m_Operation->IsDone());
    EXPECT_GT(s_UploadChecks.load(), 0);
    // The mesh waits behind the textures' uploads, and the plain asset with it.
    for (InstanceID instanceID : ids)
        EXPECT_EQ(test::LoadingTestRecords::AwakeningsOf(instanceID), 0) << instanceID;

    s_UploadsFinished = true;
    UpdateUntilDone();
    for (InstanceID instanceID : ids)
        EXPECT_EQ(test::LoadingTestRecords::AwakeningsOf(instanceID), 1) << instanceID;
    SetAsyncUploadServices(nullptr);
}

TEST_F(LoadObjectsOperationTest, ABusyIntegrationLockPostponesThePassAndEveryObjectIsIntegratedOnce)
{
    const std::vector<InstanceID> ids = WriteFile("locked.assets", {1, 2, 0, 1});
    Queue(ids);
    // Nothing is integrated while loading, so the textures and the mesh are queued both as
    // they arrive and with everything still waiting at the end.
    PerformWithoutIntegrating();

    Semaphore locked;
    Semaphore release;
    std::thread holder([&] {
        GetObjectStore().LockPending();
        locked.Signal();
        release.WaitForSignal();
        GetObjectStore().UnlockPending();
    });
    locked.WaitForSignal();
    {
        test::LogCapture capture;
        for (int frame = 0; frame < 10; ++frame)
            m_Queue.Update();
        EXPECT_TRUE(capture.Records().empty());
    }
    EXPECT_FALSE(m_Operation->IsDone());
    for (InstanceID instanceID : ids)
        EXPECT_EQ(FindInInstanceIDMap(instanceID, false), nullptr);
    release.Signal();
    holder.join();

    UpdateUntilDone();
    for (InstanceID instanceID : ids)
    {
        EXPECT_NE(FindInInstanceIDMap(instanceID, false), nullptr);
        EXPECT_EQ(test::LoadingTestRecords::AwakeningsOf(instanceID), 1) << instanceID;
    }
    // The heavy classes first, the rest after them.
    const std::vector<InstanceID>& order = test::LoadingTestRecords::AwakeOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.back(), ids[2]);
}
// A chain of references a thousand long, loaded on the loading thread's own stack (131,072
// bytes outside the sanitizer builds): the store resolves each reference to its instance ID
// without descending into the object it names.
TEST_F(LoadObjectsOperationTest, AThousandDeepChainLoadsOnTheLoadingThreadsStack)
{
    constexpr int kDepth = 1000;
    std::vector<test::LoadingTestAsset*> chain;
    for (int i = 0; i < kDepth; ++i)
        chain.push_back(test::MakeLoadingTestObject<test::LoadingTestAsset>("link"));
    for (int i = 0; i + 1 < kDepth; ++i)
        chain[i]->AddReference(chain[i + 1]);
    std::vector<Object*> objects(chain.begin(), chain.end());
    const std::vector<int64_t> pathIDs = test::WriteLoadingTestFile(m_Folder, "chain.assets", objects);
    for (Object* object : objects)
        Object::Delete(object);
    std::vector<InstanceID> ids;
    for (int64_t pathID : pathIDs)
        ids.push_back(test::InstanceIDInFile("chain.assets", pathID));
    m_Loaded = ids;
    Queue(ids);
    UpdateUntilDone();
    for (InstanceID instanceID : ids)
        ASSERT_NE(FindInInstanceIDMap(instanceID, false), nullptr) << instanceID;
    const test::LoadingTestAsset* last = static_cast<const test::LoadingTestAsset*>(FindInInstanceIDMap(ids.back(), false));
    EXPECT_TRUE(last->references.empty());
    EXPECT_EQ(static_cast<const test::LoadingTestAsset*>(FindInInstanceIDMap(ids[kDepth - 2], false))->references[0].GetInstanceID(),
              ids.back());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
