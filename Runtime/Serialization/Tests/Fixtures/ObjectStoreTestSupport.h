#pragma once
// Classes and helpers for the object-store tests: registered classes whose objects are
// written to real files by the asset-file writer and read back through the store, and a
// fixture that makes the process's store for each test and deletes what it loaded.
//
// StoreItem records where and how it was awoken; StoreLink holds references that must name
// StoreItems; StoreDereferencer dereferences a handle
// from inside its read (which the store refuses); StoreBlob refers to bytes of a resource
// image. The classes register into the process's class registry once, when the first suite
// needs them, and the registry is numbered again with everything else.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/ObjectStore/ResourceImageRange.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix::test
{
constexpr int32_t kStoreItemClassID = 96001;
constexpr int32_t kStoreDereferencerClassID = 96002;
constexpr int32_t kStoreBlobClassID = 96003;
constexpr int32_t kStoreAbstractClassID = 96004;
constexpr int32_t kStoreItemRevisedClassID = 96005;
constexpr int32_t kStoreLinkClassID = 96006;
// A class ID no class claims: the reader makes a placeholder without factory.
constexpr int32_t kStoreUnknownClassID = 96999;

// What an awake saw, in call order across all test objects.
struct AwakeRecord
{
    InstanceID instanceID;
    bool onLoadingThread;
    int mode;
    std::thread::id thread;
};

class StoreTestObject : public Object
{
public:
    explicit StoreTestObject(MemoryLabel label) : Object(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void AwakeOnLoadingThread() override { Record(AwakeRecord{GetInstanceID(), true, -1, std::this_thread::get_id()}); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override
    {
        Record(AwakeRecord{GetInstanceID(), false, awakeMode, std::this_thread::get_id()});
    }

    static std::vector<AwakeRecord> TakeRecords()
    {
        std::lock_guard<std::mutex> lock(RecordMutex());
        std::vector<AwakeRecord> records;
        records.swap(Records());
        return records;
    }
    static void ClearRecords() { TakeRecords(); }

private:
    static std::mutex& RecordMutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<AwakeRecord>& Records()
    {
        static std::vector<AwakeRecord> s_Records;
        return s_Records;
    }
    static void Record(const AwakeRecord& record)
    {
        std::lock_guard<std::mutex> lock(RecordMutex());
        Records().push_back(record);
    }
};

template<class Derived, class Base = StoreTestObject>
using StoreClass = TransferredTestClass<Derived, Base>;

class StoreItem : public StoreClass<StoreItem>
{
public:
    explicit StoreItem(MemoryLabel label) : TransferredTestClass(label) {}

    int32_t m_Value = 0;
    PPtr<Object> m_Target;
    PPtr<Object> m_Other;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Other, "m_Other");
    }
};

// StoreItem's fields in another order, with one more and without m_Target: objects written
// as StoreItems and read as this class go through the stored type tree.
class StoreItemRevised : public StoreClass<StoreItemRevised>
{
public:
    explicit StoreItemRevised(MemoryLabel label) : TransferredTestClass(label) {}

    PPtr<Object> m_Other;
    float m_Added = 2.5f;
    int32_t m_Value = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Other, "m_Other");
        transfer.Transfer(m_Added, "m_Added");
        transfer.Transfer(m_Value, "m_Value");
    }
};

// References that must name StoreItems: one field and an array of them.
class StoreLink : public StoreClass<StoreLink>
{
public:
    explicit StoreLink(MemoryLabel label) : TransferredTestClass(label) {}

    PPtr<StoreItem> m_Item;
    dynamic_array<PPtr<StoreItem>> m_Items;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Item, "m_Item");
        transfer.Transfer(m_Items, "m_Items");
    }
};

class StoreDereferencer : public StoreClass<StoreDereferencer>
{
public:
    explicit StoreDereferencer(MemoryLabel label) : TransferredTestClass(label) {}

    PPtr<Object> m_Target;
    // What the dereference during the read gave.
    Object* m_SeenDuringRead = reinterpret_cast<Object*>(1);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Target, "m_Target");
        if constexpr (TransferFunction::IsReading())
            m_SeenDuringRead = m_Target.Get();
    }
};

// Bulk data in the "res" image beside the file: {slot, offset, size}.
class StoreBlob : public StoreClass<StoreBlob>
{
public:
    explicit StoreBlob(MemoryLabel label) : TransferredTestClass(label) {}

    int32_t m_Slot = 0;
    uint32_t m_Offset = 0;
    uint32_t m_Size = 0;
    std::string m_Bytes;
    bool m_Fetched = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Slot, "m_Slot");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            const uint8_t* data = FetchResourceImageRange(transfer.GetCacheReader(), m_Slot, m_Offset, m_Size);
            m_Fetched = data != nullptr;
            if (data != nullptr)
                m_Bytes.assign(reinterpret_cast<const char*>(data), m_Size);
        }
    }
};

template<class T>
Object* MakeStoreObject(MemoryLabel label, CreationMode mode)
{
    return ProduceObjectOfClass<T>(label, mode);
}

// Registers the store's test classes once and renumbers the registry.
inline void RegisterStoreTestClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    TypeRegistry& registry = GetTypeRegistry();
    struct Row
    {
        TypeRecord* record;
        TypeRecord* base;
        const char* name;
        int32_t classID;
        ObjectFactory factory;
    };
    const Row rows[] = {
        {&StoreTestObject::s_TypeRecord, &Object::s_TypeRecord, "StoreTestObject", kStoreAbstractClassID, nullptr},
        {&StoreItem::s_TypeRecord, &StoreTestObject::s_TypeRecord, "StoreItem", kStoreItemClassID, &MakeStoreObject<StoreItem>},
        {&StoreDereferencer::s_TypeRecord, &StoreTestObject::s_TypeRecord, "StoreDereferencer", kStoreDereferencerClassID,
         &MakeStoreObject<StoreDereferencer>},
        {&StoreBlob::s_TypeRecord, &StoreTestObject::s_TypeRecord, "StoreBlob", kStoreBlobClassID, &MakeStoreObject<StoreBlob>},
        {&StoreItemRevised::s_TypeRecord, &StoreTestObject::s_TypeRecord, "StoreItemRevised", kStoreItemRevisedClassID,
         &MakeStoreObject<StoreItemRevised>},
        {&StoreLink::s_TypeRecord, &StoreTestObject::s_TypeRecord, "StoreLink", kStoreLinkClassID, &MakeStoreObject<StoreLink>},
    };
    for (const Row& row : rows)
        registry.RegisterType(test::MakeClassDesc(row.record, row.base, row.name, row.classID, row.factory, -1, row.factory == nullptr));
    registry.AssignTypeIndices();
    ResolveAwakeOrderClasses(registry);
}

template<class T>
T* MakeRuntimeObject()
{
    return static_cast<T*>(ProduceObject(nullptr, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// Each test gets the process's store, a temporary folder for its files and clean-up of
// every test object it made or loaded.
class ObjectStoreFixture : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterStoreTestClasses(); }
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        StoreTestObject::ClearRecords();
    }
    void TearDown() override
    {
        DeleteWritten();
        DestroyObjectStore();
        // Whatever was loaded is deleted with the store gone, so nothing is recorded.
        dynamic_array<Object*> loaded(kMemTempAlloc);
        Object::FindAllOfType(&StoreTestObject::s_TypeRecord, loaded, false);
        for (Object* object : loaded)
            Object::DeleteWithoutStore(object);
        StoreTestObject::ClearRecords();
    }

    ObjectStore& Store() { return GetObjectStore(); }
    std::string PathOf(const std::string& name) const { return m_Folder.Join(name); }
    // Writes the writer's file under the folder; returns its path.
    std::string WriteFile(AssetFileWriter& writer, const std::string& name)
    {
        const std::string path = PathOf(name);
        EXPECT_TRUE(writer.WriteFile(path.c_str())) << path;
        return path;
    }
    // A run-time object to write; deleted by the fixture.
    template<class T>
    T* MakeForWriting()
    {
        T* object = MakeRuntimeObject<T>();
        m_Written.push_back(object);
        return object;
    }
    InstanceID IDOf(const std::string& path, int64_t pathID) { return Store().InstanceIDForFileObject(String(path.c_str()), pathID); }
    static bool IsInMemory(InstanceID instanceID) { return GetInstanceIDMap()->Find(instanceID) != nullptr; }
    // Deletes the run-time objects made for writing.
    void DeleteWritten()
    {
        for (Object* object : m_Written)
            Object::DeleteWithoutStore(object);
        m_Written.clear();
    }

    TempFolder m_Folder;
    std::vector<Object*> m_Written;
};
} // namespace morix::test
