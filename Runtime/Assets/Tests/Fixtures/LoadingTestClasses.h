#pragma once
// Assets of the loading layer's tests: named objects with a list of object references and a
// number, under the names the loading code looks for ("Texture" and "Mesh", which are
// integrated while a load goes on and whose references the unused-asset collection never
// follows; "MonoScript", which a resources load brings in first), and a plain one. Each
// records, when it is made, the progress of the operation a test names, and counts its
// awakenings by instance ID.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix::test
{
struct LoadingTestRecords
{
    // The operation whose progress every new asset records.
    static inline std::atomic<AsyncOperation*> watched{nullptr};

    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<float>& ProgressAtCreation()
    {
        static std::vector<float> s_Progress;
        return s_Progress;
    }
    static std::map<InstanceID, int>& Awakenings()
    {
        static std::map<InstanceID, int> s_Awakenings;
        return s_Awakenings;
    }
    static std::vector<InstanceID>& AwakeOrder()
    {
        static std::vector<InstanceID> s_Order;
        return s_Order;
    }
    static std::vector<std::string>& Destroyed()
    {
        static std::vector<std::string> s_Destroyed;
        return s_Destroyed;
    }
    static void RecordDestroyed(const char* name)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Destroyed().push_back(name);
    }

    static void Created()
    {
        AsyncOperation* operation = watched.load();
        if (operation == nullptr)
            return;
        std::lock_guard<std::mutex> lock(Mutex());
        ProgressAtCreation().push_back(operation->GetProgress());
    }
    static void Awoken(InstanceID instanceID)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        ++Awakenings()[instanceID];
        AwakeOrder().push_back(instanceID);
    }
    static int AwakeningsOf(InstanceID instanceID)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        auto found = Awakenings().find(instanceID);
        return found != Awakenings().end() ? found->second : 0;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        ProgressAtCreation().clear();
        Awakenings().clear();
        AwakeOrder().clear();
        Destroyed().clear();
        watched.store(nullptr);
    }
};

template<class Derived>
class LoadingTestAssetBase : public TransferredTestClass<Derived, NamedObject>
{
public:
    explicit LoadingTestAssetBase(MemoryLabel label) : TransferredTestClass<Derived, NamedObject>(label), references(label)
    {
        LoadingTestRecords::Created();
    }

    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        NamedObject::AwakeFromLoad(mode);
        LoadingTestRecords::Awoken(this->GetInstanceID());
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(references, "m_References");
        transfer.Transfer(value, "m_Value");
    }

    void AddReference(const Object* object)
    {
        references.push_back(PPtr<Object>::FromInstanceID(object != nullptr ? object->GetInstanceID() : 0));
    }

    dynamic_array<PPtr<Object>> references;
    int32_t value = 0;
};

class LoadingTestAsset : public LoadingTestAssetBase<LoadingTestAsset>
{
public:
    using LoadingTestAssetBase::LoadingTestAssetBase;
};

class LoadingTestTexture : public LoadingTestAssetBase<LoadingTestTexture>
{
public:
    using LoadingTestAssetBase::LoadingTestAssetBase;
    bool SkipsReferenceTracking() const override { return true; }
};

class LoadingTestMesh : public LoadingTestAssetBase<LoadingTestMesh>
{
public:
    using LoadingTestAssetBase::LoadingTestAssetBase;
    bool SkipsReferenceTracking() const override { return true; }
};

// Registered as "GUITexture", one of the classes the refresh after bundle patching wakes again.
class LoadingTestGuiTexture : public LoadingTestAssetBase<LoadingTestGuiTexture>
{
public:
    using LoadingTestAssetBase::LoadingTestAssetBase;
};

class LoadingTestScript : public LoadingTestAssetBase<LoadingTestScript>
{
public:
    using LoadingTestAssetBase::LoadingTestAssetBase;
    bool SkipsReferenceTracking() const override { return true; }
};

// A component and a global manager with a list of references, for the collection's roots.
class LoadingTestComponent : public TransferredTestClass<LoadingTestComponent, Component>
{
public:
    explicit LoadingTestComponent(MemoryLabel label) : TransferredTestClass(label), references(label) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(references, "m_References");
    }
    dynamic_array<PPtr<Object>> references;
};

class LoadingTestManager : public TransferredTestClass<LoadingTestManager, GlobalGameManager>
{
public:
    explicit LoadingTestManager(MemoryLabel label) : TransferredTestClass(label), references(label) {}
    ~LoadingTestManager() override { LoadingTestRecords::RecordDestroyed(recordedName.c_str()); }
    std::string recordedName = "manager";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        GlobalGameManager::Transfer(transfer);
        transfer.Transfer(references, "m_References");
    }
    dynamic_array<PPtr<Object>> references;
};

// A script component as the quit path sees one: a behaviour of the class named "MonoBehaviour",
// with the execution order of its script.
class LoadingTestBehaviour : public TransferredTestClass<LoadingTestBehaviour, Behaviour>
{
public:
    explicit LoadingTestBehaviour(MemoryLabel label) : TransferredTestClass(label) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
    }
    int32_t executionOrder = 0;
};

template<class T>
void RegisterLoadingTestClass(const char* name, int32_t classID, bool noFollow, TypeRecord* base = &NamedObject::s_TypeRecord)
{
    TypeRegistrationDesc desc = MakeClassDesc(&T::s_TypeRecord, base, name, classID, &ProduceObjectOfClass<T>, sizeof(T), false);
    if (noFollow)
    {
        desc.init.attributes = kNoFollowClassAttributes;
        desc.init.attributeCount = kNoFollowClassAttributeCount;
    }
    GetTypeRegistry().RegisterType(desc);
}

// Registered once for the test program (LoadingTestClasses.cpp).
inline void RegisterLoadingTestClasses()
{
    RegisterLoadingTestClass<LoadingTestAsset>("LoadingTestAsset", 912600, false);
    RegisterLoadingTestClass<LoadingTestTexture>("Texture", 912601, true);
    RegisterLoadingTestClass<LoadingTestMesh>("Mesh", 912602, true);
    RegisterLoadingTestClass<LoadingTestScript>("MonoScript", 912603, true);
    RegisterLoadingTestClass<LoadingTestComponent>("LoadingTestComponent", 912604, false, &Component::s_TypeRecord);
    RegisterLoadingTestClass<LoadingTestManager>("LoadingTestManager", 912605, false, &GlobalGameManager::s_TypeRecord);
    RegisterLoadingTestClass<LoadingTestBehaviour>("MonoBehaviour", 912606, false, &Behaviour::s_TypeRecord);
    RegisterLoadingTestClass<LoadingTestGuiTexture>("GUITexture", 912607, false);
}

template<class T>
T* MakeLoadingTestObject(const char* name)
{
    T* object = static_cast<T*>(ProduceObject(nullptr, T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->SetName(name);
    return object;
}
} // namespace morix::test

#include <string>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
// Writes the objects to a file of the folder and maps its name in the object store to it.
// References among them resolve inside the file; others through the writer's externals
// (MapExternalObjects of an earlier writer). Answers the path IDs in object order.
inline std::vector<int64_t> WriteLoadingTestFile(const TempFolder& folder, const std::string& name, const std::vector<Object*>& objects,
                                                 AssetFileWriter* writerToUse = nullptr)
{
    AssetFileWriter ownWriter;
    AssetFileWriter& writer = writerToUse != nullptr ? *writerToUse : ownWriter;
    std::vector<int64_t> pathIDs;
    for (Object* object : objects)
        pathIDs.push_back(writer.AddObject(*object));
    const std::string path = folder.Join(name);
    writer.WriteFile(path.c_str());
    GetObjectStore().SetPathRemap(String(name.c_str()), String(path.c_str()));
    return pathIDs;
}

inline InstanceID InstanceIDInFile(const std::string& name, int64_t pathID)
{
    return GetObjectStore().InstanceIDForFileObject(String(name.c_str()), pathID);
}
} // namespace morix::test
