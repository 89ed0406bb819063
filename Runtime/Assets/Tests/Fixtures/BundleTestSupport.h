#pragma once
// What the bundle tests share: a scripting runtime of managed classes for the loading tests'
// classes (installed as the script component query table), the file source of the bundle
// load (opening the writer's archives in place with OpenArchiveAtPath, as the file source
// does), and a fixture with an object store of its own that unloads every bundle a test left
// loaded.
//
// The test runtime's managed classes: Object at the root; LoadingTestAsset, Texture, Mesh
// and MonoBehaviour below it; two script classes below MonoBehaviour. A behaviour's script
// class is decided by its enabled state (enabled: EnabledScript, else DisabledScript), so a
// file can hold components of both scripts.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
struct ScriptingClass
{
    const char* name;
    const ScriptingClass* base;
};
} // namespace morix

namespace morix::test
{
struct BundleTestClasses
{
    static inline const ScriptingClass object{"Object", nullptr};
    static inline const ScriptingClass asset{"LoadingTestAsset", &object};
    static inline const ScriptingClass texture{"Texture", &object};
    static inline const ScriptingClass mesh{"Mesh", &object};
    static inline const ScriptingClass monoBehaviour{"MonoBehaviour", &object};
    static inline const ScriptingClass enabledScript{"EnabledScript", &monoBehaviour};
    static inline const ScriptingClass disabledScript{"DisabledScript", &monoBehaviour};
};

inline std::vector<std::string> Names(const dynamic_array<String>& names)
{
    std::vector<std::string> result;
    for (const String& name : names)
        result.push_back(name.c_str());
    return result;
}

inline std::vector<std::string> ObjectNames(const dynamic_array<Object*>& objects)
{
    std::vector<std::string> result;
    for (const Object* object : objects)
        result.push_back(object != nullptr ? object->GetName() : "<null>");
    return result;
}

inline int CountMessages(const LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class ScopedBundleTestScripting
{
public:
    ScopedBundleTestScripting()
    {
        m_Hooks.getClassForTypeIndex = [](uint32_t typeIndex) -> ScriptingClassPtr {
            const std::pair<const TypeRecord*, const ScriptingClass*> classes[] = {
                {LoadingTestAsset::GetStaticTypeRecord(), &BundleTestClasses::asset},
                {LoadingTestTexture::GetStaticTypeRecord(), &BundleTestClasses::texture},
                {LoadingTestMesh::GetStaticTypeRecord(), &BundleTestClasses::mesh},
                {LoadingTestBehaviour::GetStaticTypeRecord(), &BundleTestClasses::monoBehaviour},
            };
            for (const auto& [type, managedClass] : classes)
                if (type->typeIndex == typeIndex)
                    return managedClass;
            return nullptr;
        };
        m_Hooks.isSubclassOf = [](ScriptingClassPtr managedClass, ScriptingClassPtr baseClass) {
            for (ScriptingClassPtr walk = managedClass; walk != nullptr; walk = walk->base)
                if (walk == baseClass)
                    return true;
            return false;
        };
        m_Hooks.getBehaviourScriptClass = [](const Component& behaviour) -> ScriptingClassPtr {
            return static_cast<const Behaviour&>(behaviour).GetEnabled() ? &BundleTestClasses::enabledScript
                                                                         : &BundleTestClasses::disabledScript;
        };
        SetScriptComponentQueryHooks(&m_Hooks);
    }
    ~ScopedBundleTestScripting() { SetScriptComponentQueryHooks(nullptr); }
    ScopedBundleTestScripting(const ScopedBundleTestScripting&) = delete;
    ScopedBundleTestScripting& operator=(const ScopedBundleTestScripting&) = delete;

private:
    ScriptComponentQueryHooks m_Hooks;
};

// The file source of a bundle load: the archive opened in place at the path; an archive that
// would need converting ends the load with code 9, as the converter does for data it cannot
// decode.
class TestBundleFileOperation : public AssetBundleLoadOperation
{
public:
    TestBundleFileOperation(const std::string& path, uint64_t offset)
        : AssetBundleLoadOperation(kMemDefault)
        , m_Path(path.c_str())
        , m_Offset(offset)
    {
        SetBundleName(LastPathComponent(m_Path));
    }

    static TestBundleFileOperation* Make(const std::string& path, uint32_t crc = 0, bool checkCompatibility = true, uint64_t offset = 0)
    {
        TestBundleFileOperation* operation = MORIX_NEW(TestBundleFileOperation, kMemDefault, path, offset);
        operation->SetExpectedCrc(crc);
        operation->SetCheckCompatibility(checkCompatibility);
        return operation;
    }

    void Open()
    {
        if (GetResultCode() == kAssetBundleLoadCancelled)
            return;
        if (OpenArchiveAtPath(m_Path, m_Offset) == kAssetBundleOpenNeedsConversion)
            SetResult(kAssetBundleLoadDecompressionFailure);
    }
    // Opens on the calling thread and completes at once.
    void LoadSync()
    {
        Open();
        FinishAndRelease();
    }
    // Opens on a background thread, which then queues the operation.
    void LoadAsync()
    {
        std::thread job([this] {
            Open();
            QueueAndRelease();
        });
        job.join();
    }

private:
    String m_Path;
    uint64_t m_Offset;
};

class BundleTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        CreateObjectStore();
        LoadingTestRecords::Clear();
    }
    void TearDown() override
    {
        GetPreloadQueue().WaitForAllOperations();
        for (InstanceID instanceID : m_Bundles)
        {
            Object* object = FindInInstanceIDMap(instanceID, false);
            if (object != nullptr && object->IsDerivedFrom(AssetBundle::GetStaticTypeRecord()))
                AssetBundle::Unload(static_cast<AssetBundle*>(object), true, true);
        }
        for (InstanceID instanceID : m_Made)
            DeleteObjectByInstanceID(instanceID, false);
        LoadingTestRecords::Clear();
        DestroyObjectStore();
    }

    template<class T>
    T* Make(const char* name, int32_t value = 0)
    {
        T* object = MakeLoadingTestObject<T>(name);
        object->value = value;
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    // Objects made for a writer go before the bundles are loaded, so that their IDs are not
    // taken for objects of the files.
    void DeleteMadeObjects()
    {
        for (InstanceID instanceID : m_Made)
            DeleteObjectByInstanceID(instanceID, false);
        m_Made.clear();
    }

    std::string WriteBundle(AssetBundleWriter& writer, const char* fileName, CompressionType compression = kCompressionNone,
                            uint32_t chunkSize = AssetBundleWriter::kDefaultChunkSize, uint32_t* crc = nullptr)
    {
        const std::string path = m_Folder.Join(fileName);
        EXPECT_TRUE(writer.Write(path.c_str(), compression, chunkSize, crc));
        return path;
    }

    // A bundle "props" of two assets, the second preloading the first.
    void AddProps(AssetBundleWriter& writer)
    {
        writer.GetBundle().SetAssetBundleName("props");
        auto* chair = Make<test::LoadingTestAsset>("chair", 1);
        auto* table = Make<test::LoadingTestAsset>("table", 2);
        writer.AddAsset("assets/props/chair.prefab", *chair, {chair});
        writer.AddAsset("assets/props/table.prefab", *table, {table, chair});
    }
    std::string WriteProps(const char* fileName, CompressionType compression = kCompressionLz4, uint32_t* crc = nullptr)
    {
        AssetBundleWriter writer("CAB-props");
        AddProps(writer);
        return WriteBundle(writer, fileName, compression, 1024, crc);
    }

    // The bundle, or null; the result code when asked.
    AssetBundle* LoadSync(const std::string& path, uint32_t crc = 0, bool checkCompatibility = true, int32_t* code = nullptr)
    {
        TestBundleFileOperation* operation = TestBundleFileOperation::Make(path, crc, checkCompatibility);
        operation->LoadSync();
        const InstanceID bundleID = operation->GetAssetBundleInstanceID();
        if (code != nullptr)
            *code = operation->GetResultCode();
        operation->Release();
        return Remember(bundleID);
    }

    AssetBundle* Remember(InstanceID bundleID)
    {
        if (bundleID == 0)
            return nullptr;
        m_Bundles.push_back(bundleID);
        return static_cast<AssetBundle*>(FindInInstanceIDMap(bundleID, false));
    }

    ScopedBundleTestScripting m_Scripting;
    std::vector<InstanceID> m_Made;
    std::vector<InstanceID> m_Bundles;
};
} // namespace morix::test
