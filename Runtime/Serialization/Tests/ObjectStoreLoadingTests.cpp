/*
 * Exercises the store's path from a file on disk to live objects: an object is produced, then
 * read, then waits as pending until it is integrated and awoken. The tests write small files of
 * StoreItems that refer to each other, load them by handle, by batch or as a whole file, and
 * compare the records the objects leave when they are read and awoken. Those records are shared by
 * the whole process, so tests take or clear them between phases. The last two tests run the same
 * path from several threads at once.
 */
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/Tests/Fixtures/ObjectStoreTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AwakeRecord;
using test::StoreItem;
using test::StoreTestObject;

class ObjectStoreLoadingTest : public test::ObjectStoreFixture
{
protected:
    // count StoreItems with values 10, 11, ... and path IDs 1, 2, ...; each refers to the
    // next (the last to the first).
    std::string WriteChain(const std::string& name, int count)
    {
        AssetFileWriter writer;
        std::vector<StoreItem*> items;
        for (int i = 0; i < count; ++i)
            items.push_back(MakeForWriting<StoreItem>());
        // A second loop, because each item points at the next one and all must exist first. With
        // count 4 the targets are 2, 3, 4, 1; with count 1 the item refers to itself.
        for (int i = 0; i < count; ++i)
        {
            items[i]->m_Value = 10 + i;
            items[i]->m_Target = items[(i + 1) % count];
            writer.AddObject(*items[i]);
        }
        const std::string path = WriteFile(writer, name);
        // The source items are dropped only after the file has been written from them.
        DeleteWritten();
        return path;
    }

    // Keeps the order of the records, so the result is the order in which objects were awoken by
    // integration.
    static std::vector<InstanceID> AwokenOnMain(const std::vector<AwakeRecord>& records)
    {
        std::vector<InstanceID> ids;
        for (const AwakeRecord& record : records)
            if (!record.onLoadingThread)
                ids.push_back(record.instanceID);
        return ids;
    }
    // The counterpart of AwokenOnMain. The flag marks the reading phase and not a particular
    // thread: several tests read on their own thread and still expect their objects here.
    static std::vector<InstanceID> ReadOrder(const std::vector<AwakeRecord>& records)
    {
        std::vector<InstanceID> ids;
        for (const AwakeRecord& record : records)
            if (record.onLoadingThread)
                ids.push_back(record.instanceID);
        return ids;
    }
};

TEST_F(ObjectStoreLoadingTest, ReadPendingObjectIsIntegratedWithoutTheStoreMutex)
{
    const std::string path = WriteChain("chain.assets", 2);
    const InstanceID first = IDOf(path, 1);
    // Reads the object but leaves it pending, so that only the integration remains for the
    // dereference below.
    Store().LoadObjects(&first, 1, nullptr, false);
    ASSERT_NE(Store().FindReadPendingObject(first), nullptr);
    EXPECT_EQ(FindLoadedObject(first, true), Store().FindReadPendingObject(first)) << "the locked lookup sees read objects in flight";
    EXPECT_FALSE(IsInMemory(first));
    // Drops the record left by the read; the single record expected at the end is then the one
    // from the integration.
    StoreTestObject::ClearRecords();

    // Another thread holds the store mutex: the integration of a read object must not wait.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        Store().Lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        Store().Unlock();
    });
    // Waits until the mutex is really held. Otherwise Get could finish before the other thread
    // locks it, and the test would prove nothing.
    while (!held)
        std::this_thread::yield();
    // The holder lets go only after this call has returned. If Get waited for the store mutex, the
    // test would hang here.
    Object* object = PPtr<Object>::FromInstanceID(first).Get();
    release = true;
    // Joined before the first assertion that may leave the function, as destroying a joinable
    // std::thread terminates the process.
    holder.join();

    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(IsInMemory(first));
    EXPECT_EQ(Store().FindPendingObject(first), nullptr);
    const std::vector<AwakeRecord> records = StoreTestObject::TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mode, kAwakeModeLoadedFromFile);
}

TEST_F(ObjectStoreLoadingTest, DereferenceDuringAReadIsRefusedAndTheOuterObjectStillLoads)
{
    test::ExpectedLogRecords expected({"Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                                       "(Constructors of C# classes may not load objects either. See stacktrace.)"});
    AssetFileWriter writer;
    // The outer object is added first and gets path ID 1, the inner one path ID 2. Loading 1 makes
    // it dereference its target in the middle of its own read.
    test::StoreDereferencer* outer = MakeForWriting<test::StoreDereferencer>();
    StoreItem* inner = MakeForWriting<StoreItem>();
    inner->m_Value = 5;
    outer->m_Target = inner;
    writer.AddObject(*outer);
    writer.AddObject(*inner);
    const std::string path = WriteFile(writer, "recursive.assets");
    DeleteWritten();

    test::LogCapture log;
    auto* loaded = static_cast<test::StoreDereferencer*>(PPtr<Object>::FromInstanceID(IDOf(path, 1)).Get());
    ASSERT_NE(loaded, nullptr);
    // The refused dereference yields null, but it does not spoil the read of the outer object,
    // which was returned above.
    EXPECT_EQ(loaded->m_SeenDuringRead, nullptr);
    EXPECT_TRUE(log.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
                             "classes may not load objects either. See stacktrace.)"));
    // Afterwards the handle loads normally.
    StoreItem* target = static_cast<StoreItem*>(loaded->m_Target.Get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Value, 5);
}

TEST_F(ObjectStoreLoadingTest, ProducedObjectsAreReadLaterInFileOrder)
{
    const std::string path = WriteChain("order.assets", 5);
    // Produced in reverse order, as references met while reading might produce them.
    std::vector<Object*> produced;
    // Path ID 5 is asked for first, so produced[0] is object 5 and produced[2] is object 3.
    for (int64_t pathID = 5; pathID >= 1; --pathID)
        produced.push_back(InstanceIDToObject(IDOf(path, pathID), true));
    for (Object* object : produced)
        ASSERT_NE(object, nullptr);
    EXPECT_TRUE(StoreTestObject::TakeRecords().empty()) << "producing reads nothing";
    // Produced but not yet read, so the value is still the default 0 and not the 14 stored in the
    // file.
    EXPECT_EQ(static_cast<StoreItem*>(produced[0])->m_Value, 0);
    EXPECT_TRUE(Store().HasUnrequestedPending());
    EXPECT_EQ(Store().FindReadPendingObject(IDOf(path, 3)), nullptr);
    EXPECT_EQ(InstanceIDToObject(IDOf(path, 3), true), produced[2]) << "a pending object is handed out again";

    Store().ReadRemainingProduced();
    EXPECT_FALSE(Store().HasUnrequestedPending());
    const std::vector<InstanceID> expected = {IDOf(path, 1), IDOf(path, 2), IDOf(path, 3), IDOf(path, 4), IDOf(path, 5)};
    EXPECT_EQ(ReadOrder(StoreTestObject::TakeRecords()), expected);
    // The same pointer now holds the stored state: object 5 is the fifth item, 10 + 4 = 14.
    // Reading fills the produced object in place.
    EXPECT_EQ(static_cast<StoreItem*>(produced[0])->m_Value, 14);

    // The bulk integration wakes them by ascending instance ID (the IDs were handed out in
    // reverse path-ID order).
    Store().IntegrateAllPending();
    EXPECT_FALSE(Store().HasPendingObjects());
    EXPECT_EQ(AwokenOnMain(StoreTestObject::TakeRecords()), std::vector<InstanceID>(expected.rbegin(), expected.rend()));
    for (InstanceID id : expected)
        EXPECT_TRUE(IsInMemory(id));
}

TEST_F(ObjectStoreLoadingTest, BatchesSkipKnownObjectsAndReportProgress)
{
    const std::string path = WriteChain("batch.assets", 4);
    // Object 2 is loaded and integrated before the batch, which makes it the known object among
    // the requested IDs.
    Object* already = PPtr<Object>::FromInstanceID(IDOf(path, 2)).Get();
    ASSERT_NE(already, nullptr);
    StoreTestObject::ClearRecords();

    std::vector<InstanceID> handled;
    LoadProgress progress;
    std::atomic<float> reported{0.0f};
    progress.progressOut = &reported;
    // The progress is scaled, so a batch can stand for a part of a larger load.
    progress.scale = 0.5f;
    progress.total = 4;
    progress.handlers.push_back(LoadProgress::Handler{
        [](Object* object, void* userData) { static_cast<std::vector<InstanceID>*>(userData)->push_back(object->GetInstanceID()); },
        &handled});
    // Deliberately unsorted, with a 0 and a known ID in between, so that 3 before 4 in the results
    // can only come from sorting.
    const InstanceID ids[] = {IDOf(path, 4), 0, IDOf(path, 2), IDOf(path, 3)};
    Store().LoadObjects(ids, std::size(ids), &progress, true);
    // All four requested IDs count: 4 / 4 * 0.5 = 0.5, although only two of them are read.
    EXPECT_FLOAT_EQ(reported.load(), 0.5f);
    EXPECT_EQ(handled, (std::vector<InstanceID>{IDOf(path, 3), IDOf(path, 4)})) << "sorted by path ID; known and 0 IDs are not read";
    // 4 refers to 1: the reference gets its ID, nothing more is read.
    EXPECT_EQ(ReadOrder(StoreTestObject::TakeRecords()), (std::vector<InstanceID>{IDOf(path, 3), IDOf(path, 4)}));
    // Objects 3 and 4. Object 3 refers to 4, which is in the batch anyway, and object 1 has an ID
    // but no object.
    EXPECT_EQ(Store().GetPendingCount(), 2u);
    EXPECT_FALSE(IsInMemory(IDOf(path, 1)));

    // The loading queue's integration: IDs in awake order, integrated one at a time.
    dynamic_array<InstanceID> queue(kMemTempAlloc);
    Store().PushPendingInstanceIDs(queue);
    ASSERT_EQ(queue.size(), 2u);
    for (InstanceID id : queue)
    {
        // The caller takes the pending lock before each IntegrateLoadedObject and does not unlock
        // it afterwards; handing it back is up to that call.
        ASSERT_TRUE(Store().TryLockPending());
        EXPECT_NE(Store().IntegrateLoadedObject(id), nullptr);
    }
    const InstanceID integratedID = IDOf(path, 3);
    // The same protocol holds when there is nothing to integrate: the call returns null, and the
    // pending state can be queried right after it.
    Store().LockPending();
    EXPECT_EQ(Store().IntegrateLoadedObject(integratedID), nullptr) << "already integrated";
    EXPECT_FALSE(Store().HasPendingObjects());
}

TEST_F(ObjectStoreLoadingTest, AnAbortStopsBatchLoadsBetweenObjects)
{
    const std::string path = WriteChain("aborted.assets", 4);
    const String file(path.c_str());

    // Set before the load: nothing is mapped, produced or read.
    Store().SetAbort(true);
    // Null arrays with a count of -1 ask for all objects of the file. An abort returns false just
    // like a complete load, so the checks below have to look at the state. True stands for a
    // failure, as with the absent file in the whole-file test.
    EXPECT_FALSE(Store().LoadFileObjects(file, nullptr, nullptr, -1, false, nullptr));
    EXPECT_FALSE(Store().LoadWholeFile(file));
    // The remapper is looked at only while the store mutex is held.
    Store().Lock();
    EXPECT_EQ(Store().GetRemapper().GetMappingCount(), 0u);
    Store().Unlock();
    EXPECT_FALSE(Store().HasPendingObjects());

    // Set while the first object is produced (as the loading queue does when it stops): that
    // object is read, no later one.
    Store().SetAbort(false);
    // The hook is a plain function pointer, so the lambda captures nothing and gets the store
    // through userData.
    Store().SetProduceHook(
        [](void* userData, InstanceID, const TypeRecord*, Object*) -> void* {
            static_cast<ObjectStore*>(userData)->SetAbort(true);
            return nullptr;
        },
        &Store());
    EXPECT_FALSE(Store().LoadFileObjects(file, nullptr, nullptr, -1, false, nullptr));
    // Cleared before the next load; the hook would otherwise set the abort again at the first
    // object produced.
    Store().SetProduceHook(nullptr, nullptr);
    EXPECT_EQ(ReadOrder(StoreTestObject::TakeRecords()), (std::vector<InstanceID>{IDOf(path, 1)}));

    Store().SetAbort(false);
    // Object 1 is still pending from the aborted load. The whole-file load must bring it into
    // memory together with the three that were not read.
    EXPECT_FALSE(Store().LoadWholeFile(file));
    for (int64_t pathID = 1; pathID <= 4; ++pathID)
        EXPECT_TRUE(IsInMemory(IDOf(path, pathID))) << pathID;
}

TEST_F(ObjectStoreLoadingTest, WholeFileLoadIntegratesEverything)
{
    const std::string path = WriteChain("whole.assets", 3);
    EXPECT_FALSE(Store().LoadWholeFile(String(path.c_str())));
    EXPECT_FALSE(Store().HasPendingObjects());
    for (int64_t pathID = 1; pathID <= 3; ++pathID)
    {
        // Looks only in the map of objects in memory. A dereference would load an object on demand
        // and hide one that was not integrated.
        Object* object = GetInstanceIDMap()->Find(IDOf(path, pathID));
        ASSERT_NE(object, nullptr);
        // Path IDs start at 1 and values at 10, so object 3 holds 9 + 3 = 12.
        EXPECT_EQ(static_cast<StoreItem*>(object)->m_Value, 9 + pathID);
    }
    EXPECT_TRUE(Store().LoadWholeFile(String(PathOf("absent.assets").c_str())));
}

TEST_F(ObjectStoreLoadingTest, RangeModeGivesConsecutiveIDsOutsideTheRemapper)
{
    AssetFileWriter writer;
    const int64_t pathIDs[] = {3, 10};
    StoreItem* a = MakeForWriting<StoreItem>();
    StoreItem* b = MakeForWriting<StoreItem>();
    a->m_Target = b;
    AssetFileObjectOptions options;
    // Explicit path IDs with a gap between them, to show that the instance IDs follow the path IDs
    // and not the positions in the request.
    options.pathID = 3;
    writer.AddObject(*a, options);
    options.pathID = 10;
    writer.AddObject(*b, options);
    const std::string path = WriteFile(writer, "scene.assets");
    DeleteWritten();

    Store().Lock();
    // Fixes the starting point, so the IDs given out below can be computed.
    Store().SetHighestInstanceID(100);
    Store().Unlock();
    InstanceID out[2] = {};
    EXPECT_FALSE(Store().LoadFileObjects(String(path.c_str()), pathIDs, out, 2, true, nullptr));
    // Each ID is a common base plus twice the path ID: 102 + 6 = 108 for path ID 3 and 102 + 20 =
    // 122 for path ID 10.
    EXPECT_EQ(out[0], 102 + 2 * 3);
    EXPECT_EQ(out[1], 102 + 2 * 10);
    Object* first = Store().FindReadPendingObject(out[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsPersistent());
    // The reference stored in the file is resolved through the same range, so it matches the ID
    // returned for the second object.
    EXPECT_EQ(static_cast<StoreItem*>(first)->m_Target.GetInstanceID(), out[1]);
    FileObjectReference reference;
    // No mapping leads from a range ID back to the file, which fits the object not being
    // persistent.
    EXPECT_FALSE(Store().InstanceIDToFileReference(out[0], reference));
    AwakeOrderQueue queue(kMemTempAlloc);
    // Moving takes the objects out of the pending set. From here the queue is what brings them
    // into memory, and their IDs are registered before any object is awoken.
    Store().MovePendingToAwakeQueue(out, 2, queue);
    EXPECT_EQ(queue.GetEntryCount(), 2u);
    EXPECT_FALSE(Store().HasPendingObjects());
    queue.RegisterInstanceIDs();
    queue.SortAndAwakeAll();
    EXPECT_TRUE(IsInMemory(out[1]));
}

TEST_F(ObjectStoreLoadingTest, RangeModeWithPathIDsThatDoNotFitARangeStillLoadsEveryObject)
{
    constexpr InstanceID kMax = std::numeric_limits<InstanceID>::max();
    // Each case breaks the formula base + 2 * path ID in its own way: a path ID beyond 32 bits, a
    // negative one, and one that overflows when doubled. In the last case, path ID 10 would need 2
    // + 20 = 22 IDs above the highest, but only 12 are left.
    struct Case
    {
        int64_t pathIDs[2];
        InstanceID highest;
    };
    // Highest IDs only grow from case to case: the objects of earlier cases stay loaded.
    const Case cases[] = {
        {{3, int64_t(1) << 40}, 100},
        {{-5, 3}, 1000},
        {{3, int64_t(kMax)}, 2000},
        // Room for two more IDs, not for a range up to path ID 10.
        {{3, 10}, kMax - 12},
    };
    int fileNumber = 0;
    for (const Case& c : cases)
    {
        AssetFileWriter writer;
        StoreItem* a = MakeForWriting<StoreItem>();
        StoreItem* b = MakeForWriting<StoreItem>();
        a->m_Value = 1;
        b->m_Value = 2;
        a->m_Target = b;
        AssetFileObjectOptions options;
        options.pathID = c.pathIDs[0];
        writer.AddObject(*a, options);
        options.pathID = c.pathIDs[1];
        writer.AddObject(*b, options);
        // A new file name per case, so that no case finds the path of an earlier one already known
        // to the store.
        const std::string path = WriteFile(writer, "scene" + std::to_string(fileNumber++) + ".assets");
        DeleteWritten();

        Store().Lock();
        Store().SetHighestInstanceID(c.highest);
        Store().Unlock();
        InstanceID out[2] = {};
        test::LogCapture log;
        EXPECT_FALSE(Store().LoadFileObjects(String(path.c_str()), c.pathIDs, out, 2, true, nullptr));
        // Doing without a range is an ordinary outcome and must not be logged.
        EXPECT_TRUE(log.Records().empty()) << path;
        ASSERT_NE(out[0], 0) << path;
        ASSERT_NE(out[1], 0) << path;
        EXPECT_NE(out[0], out[1]);
        for (int i = 0; i < 2; ++i)
        {
            Object* object = Store().FindReadPendingObject(out[i]);
            ASSERT_NE(object, nullptr) << path << " object " << i;
            EXPECT_FALSE(object->IsPersistent());
            // The value tells which object it is: out[0] must belong to the first path ID and
            // out[1] to the second, however the IDs were chosen.
            EXPECT_EQ(static_cast<StoreItem*>(object)->m_Value, i + 1);
            // As after a range: nothing maps the scene's objects back to the file.
            FileObjectReference reference;
            EXPECT_FALSE(Store().InstanceIDToFileReference(out[i], reference)) << path;
        }
        // The reference between the two objects must hold without a range as well.
        EXPECT_EQ(static_cast<StoreItem*>(Store().FindReadPendingObject(out[0]))->m_Target.GetInstanceID(), out[1]);
        Store().Lock();
        // A range left reserved would carry over into the next load.
        EXPECT_FALSE(Store().GetRemapper().HasReservedRange());
        Store().Unlock();

        AwakeOrderQueue queue(kMemTempAlloc);
        Store().MovePendingToAwakeQueue(out, 2, queue);
        EXPECT_FALSE(Store().HasPendingObjects());
        queue.RegisterInstanceIDs();
        queue.SortAndAwakeAll();
        EXPECT_TRUE(IsInMemory(out[0]));
        EXPECT_TRUE(IsInMemory(out[1]));
    }
}

TEST_F(ObjectStoreLoadingTest, ObjectsOfClassesWithoutFactoryAreSkippedWithAMessage)
{
    // The number is spelled out here, while the check below builds it from kStoreUnknownClassID.
    // The two must be kept in step.
    test::ExpectedLogRecords expected({"Could not produce class with ID 96999."});
    AssetFileWriter writer;
    AssetFileObjectOptions unknown;
    // Only the class ID of the first object is replaced, so path ID 1 cannot be produced while
    // path ID 2 is an ordinary StoreItem.
    unknown.classID = test::kStoreUnknownClassID;
    writer.AddObject(*MakeForWriting<StoreItem>(), unknown);
    writer.AddObject(*MakeForWriting<StoreItem>());
    const std::string path = WriteFile(writer, "unknown.assets");

    test::LogCapture log;
    EXPECT_EQ(PPtr<Object>::FromInstanceID(IDOf(path, 1)).Get(), nullptr);
    EXPECT_TRUE(log.Contains("Could not produce class with ID " + std::to_string(test::kStoreUnknownClassID) + "."));
    // The failed object leaves no pending entry behind, and its neighbour in the same file still
    // loads.
    EXPECT_FALSE(Store().HasPendingObjects());
    EXPECT_NE(PPtr<Object>::FromInstanceID(IDOf(path, 2)).Get(), nullptr);
}

TEST_F(ObjectStoreLoadingTest, ReloadReadsTheStoredStateAgain)
{
    test::ExpectedLogRecords expected({"Trying to reload asset from disk that is not stored on disk"});
    const std::string path = WriteChain("reload.assets", 1);
    StoreItem* item = static_cast<StoreItem*>(PPtr<Object>::FromInstanceID(IDOf(path, 1)).Get());
    ASSERT_NE(item, nullptr);
    // Changed in memory only. The reload must bring back the 10 from the file into the same
    // object, which the old pointer shows.
    item->m_Value = -1;
    EXPECT_TRUE(Store().ReloadObjectFromDisk(item));
    EXPECT_EQ(item->m_Value, 10);

    test::LogCapture log;
    // This object was created in memory and not loaded from a file, so there is no stored state to
    // return to: the call reports false and logs.
    StoreItem* runtime = MakeForWriting<StoreItem>();
    EXPECT_FALSE(Store().ReloadObjectFromDisk(runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
}

TEST_F(ObjectStoreLoadingTest, ProduceHookSeesEveryProducedObjectBeforeItIsRead)
{
    const std::string path = WriteChain("hooked.assets", 2);
    // The value is copied inside the hook, because by the time the test looks at it the object has
    // been read.
    struct Seen
    {
        InstanceID instanceID;
        const TypeRecord* type;
        int32_t valueWhenProduced;
    };
    std::vector<Seen> seen;
    Store().SetProduceHook(
        [](void* userData, InstanceID instanceID, const TypeRecord* type, Object* object) -> void* {
            static_cast<std::vector<Seen>*>(userData)->push_back(Seen{instanceID, type, static_cast<StoreItem*>(object)->m_Value});
            return nullptr;
        },
        &seen);
    const InstanceID first = IDOf(path, 1);
    ASSERT_NE(PPtr<Object>::FromInstanceID(first).Get(), nullptr);
    // The hook holds the address of a local vector, so it must be cleared before the test ends.
    Store().SetProduceHook(nullptr, nullptr);
    // Object 1 refers to object 2, but loading it does not produce its target, so the hook ran
    // once.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].instanceID, first);
    EXPECT_EQ(seen[0].type, &StoreItem::s_TypeRecord);
    // The file holds 10 for this object; 0 shows that the hook ran before the read.
    EXPECT_EQ(seen[0].valueWhenProduced, 0);
    ASSERT_NE(PPtr<Object>::FromInstanceID(IDOf(path, 2)).Get(), nullptr);
    EXPECT_EQ(seen.size(), 1u) << "a cleared hook is not called";
}

TEST_F(ObjectStoreLoadingTest, UnloadAllFilesClosesEverythingAndKeepsDestroyedLists)
{
    const std::string path = WriteChain("all.assets", 3);
    const InstanceID first = IDOf(path, 1);
    ASSERT_NE(PPtr<Object>::FromInstanceID(first).Get(), nullptr);
    // Object 2 has not been loaded at this point. Recording it as destroyed works on the file's
    // entry and needs no object in memory.
    Store().MakeObjectUnpersistent(IDOf(path, 2), kUnpersistRecordDestroyed);
    Store().UnloadAllFiles();
    EXPECT_FALSE(Store().IsFileOpen(String(path.c_str())));
    Store().Lock();
    // The path still leads to a file entry after unloading; what is gone is the open file and the
    // table of its IDs. The entry is inspected under the store mutex.
    const int32_t index = Store().PathToFileIndex(String(path.c_str()), false);
    EXPECT_TRUE(Store().GetLocalToGlobal(index)->empty());
    ASSERT_NE(Store().GetFileEntry(index)->destroyedObjects, nullptr);
    EXPECT_EQ(Store().GetFileEntry(index)->destroyedObjects->size(), 1u);
    Store().Unlock();
    // Reopened on demand: the destroyed object stays gone, the others keep their IDs.
    dynamic_array<int64_t> listed(kMemTempAlloc);
    Store().ListObjectsOfFile(String(path.c_str()), listed);
    // Objects 1 and 3 remain of the three, so the second listed path ID is 3.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], 3);
    EXPECT_EQ(IDOf(path, 1), first);
}

// The loading thread reads a whole file while the main thread integrates what it has read
// and, meanwhile, dereferences handles into a second file.
TEST_F(ObjectStoreLoadingTest, LoadingThreadReadsAndMainThreadIntegrates)
{
    constexpr int kObjects = 40;
    const std::string background = WriteChain("background.assets", kObjects);
    const std::string foreground = WriteChain("foreground.assets", 8);
    std::vector<InstanceID> foregroundIDs;
    // The IDs are collected before the loading thread starts; the loop below then only
    // dereferences them.
    for (int64_t pathID = 1; pathID <= 8; ++pathID)
        foregroundIDs.push_back(IDOf(foreground, pathID));

    // Carries IDs from the loading thread to the main thread. The mutex guards the vector, which
    // both sides change.
    struct Handed
    {
        std::mutex mutex;
        std::vector<InstanceID> ids;
    } handed;
    std::atomic<bool> done{false};
    // A plain variable is enough: the loading thread writes it, and it is read only after join.
    std::thread::id loaderThread;
    std::thread loader([&] {
        loaderThread = std::this_thread::get_id();
        LoadProgress progress;
        progress.handlers.push_back(LoadProgress::Handler{[](Object* object, void* userData) {
                                                              Handed* target = static_cast<Handed*>(userData);
                                                              std::lock_guard<std::mutex> lock(target->mutex);
                                                              target->ids.push_back(object->GetInstanceID());
                                                          },
                                                          &handed});
        EXPECT_FALSE(Store().LoadFileObjects(String(background.c_str()), nullptr, nullptr, -1, false, &progress));
        EXPECT_EQ(progress.total, kObjects);
        // Set last, when all handlers have run, so a true value means that no further ID will be
        // handed over.
        done = true;
    });

    std::set<InstanceID> integrated;
    size_t nextForeground = 0;
    while (true)
    {
        // Must be read before the IDs are taken. In the opposite order, the loader could hand over
        // its last IDs and finish in between, and the loop would end with them still waiting.
        const bool finished = done.load();
        std::vector<InstanceID> ready;
        {
            std::lock_guard<std::mutex> lock(handed.mutex);
            // Swapping keeps the lock short; the loader can hand over more IDs while this batch is
            // integrated.
            ready.swap(handed.ids);
        }
        for (InstanceID id : ready)
        {
            Store().LockPending();
            // A null result is tolerated; what matters is checked afterwards on the objects in
            // memory and their awake records.
            if (Object* object = Store().IntegrateLoadedObject(id))
                integrated.insert(object->GetInstanceID());
        }
        // One dereference per round, so that loads from the main thread are spread between the
        // integrations.
        if (nextForeground < foregroundIDs.size())
        {
            EXPECT_NE(PPtr<Object>::FromInstanceID(foregroundIDs[nextForeground]).Get(), nullptr);
            ++nextForeground;
        }
        if (finished && ready.empty() && nextForeground == foregroundIDs.size())
            break;
        std::this_thread::yield();
    }
    loader.join();
    // Whatever was read but not handed over yet (objects only referenced) integrates now.
    Store().IntegrateAllPending();

    for (int64_t pathID = 1; pathID <= kObjects; ++pathID)
    {
        StoreItem* item = static_cast<StoreItem*>(GetInstanceIDMap()->Find(IDOf(background, pathID)));
        ASSERT_NE(item, nullptr) << pathID;
        EXPECT_EQ(item->m_Value, 9 + pathID);
    }
    const std::set<InstanceID> backgroundIDs = [&] {
        std::set<InstanceID> ids;
        for (int64_t pathID = 1; pathID <= kObjects; ++pathID)
            ids.insert(IDOf(background, pathID));
        return ids;
    }();
    int loadingSide = 0;
    // A multiset, so that an object awoken twice appears twice and fails the comparison with the
    // set of expected IDs.
    std::multiset<InstanceID> awokenOnMain;
    for (const AwakeRecord& record : StoreTestObject::TakeRecords())
    {
        // The records also cover the foreground file, whose objects are read and awoken on the
        // main thread. They are left out here.
        if (backgroundIDs.count(record.instanceID) == 0)
            continue;
        if (record.onLoadingThread)
        {
            ++loadingSide;
            EXPECT_EQ(record.thread, loaderThread);
        }
        else
        {
            awokenOnMain.insert(record.instanceID);
            EXPECT_EQ(record.thread, std::this_thread::get_id());
            EXPECT_EQ(record.mode, kAwakeModeLoadedFromFile);
        }
    }
    // Forty reads for forty objects, all of them on the loading thread, as checked for each record
    // above.
    EXPECT_EQ(loadingSide, kObjects);
    EXPECT_EQ(awokenOnMain, std::multiset<InstanceID>(backgroundIDs.begin(), backgroundIDs.end())) << "each awoken once";
    for (InstanceID id : integrated)
        EXPECT_EQ(backgroundIDs.count(id), 1u);
}

// Two loading threads read the same and different files at once; every object is read
// once and ends in memory once.
TEST_F(ObjectStoreLoadingTest, TwoLoadingThreadsShareTheStore)
{
    constexpr int kObjects = 24;
    const std::string first = WriteChain("first.assets", kObjects);
    const std::string second = WriteChain("second.assets", kObjects);
    auto load = [&](const std::string& a, const std::string& b) {
        EXPECT_FALSE(Store().LoadFileObjects(String(a.c_str()), nullptr, nullptr, -1, false, nullptr));
        EXPECT_FALSE(Store().LoadFileObjects(String(b.c_str()), nullptr, nullptr, -1, false, nullptr));
    };
    // The threads take the files in opposite order, so they start on different files and each
    // later asks for one the other has requested too.
    std::thread one(load, first, second);
    std::thread two(load, second, first);
    // The main thread probes what is pending meanwhile.
    for (int i = 0; i < 200; ++i)
        Store().FindReadPendingObject(IDOf(first, 1 + i % kObjects));
    one.join();
    two.join();
    // Both loaders only read. With them joined, one integration on the main thread brings
    // everything into memory.
    Store().IntegrateAllPending();

    int loadingSide = 0;
    for (const AwakeRecord& record : StoreTestObject::TakeRecords())
        loadingSide += record.onLoadingThread ? 1 : 0;
    // Each file was requested twice, which would make 96 reads if nothing were shared; 2 * 24 = 48
    // shows that each object was read once.
    EXPECT_EQ(loadingSide, 2 * kObjects);
    for (const std::string* path : {&first, &second})
        for (int64_t pathID = 1; pathID <= kObjects; ++pathID)
            EXPECT_TRUE(IsInMemory(IDOf(*path, pathID)));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
