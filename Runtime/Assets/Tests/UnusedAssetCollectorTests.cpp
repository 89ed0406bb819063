// The unused-asset collection over objects made in memory: which objects are roots, which are
// candidates and which take no part, what is reached from roots (and what the no-follow set
// stops), the asset references and the scene manager as root callbacks, the report's counts
// and the error for objects that appear while it runs.
#include "Runtime/Assets/UnusedAssetCollector.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/AssetReference.h"
#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/KeptObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{

class UnusedAssetCollectorTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (int slot : m_Slots)
            SetGameManagerByIndex(slot, nullptr);
        for (const auto& entry : m_Made)
            if (Object* object = FindInInstanceIDMap(entry.second, false))
            {
                if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
                    static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
                Object::DeleteWithoutStore(object);
            }
    }

    template<class T>
    T* Make(const std::string& name, bool persistent = false, HideFlags flags = kHideFlagNone)
    {
        T* object = static_cast<T*>(ProduceObject(nullptr, T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        object->SetPersistent(persistent);
        object->SetHideFlags(flags);
        m_Made[name] = object->GetInstanceID();
        return object;
    }

    // A game object with a transform and a referencing component.
    test::LoadingTestComponent* MakeGameObject(const std::string& name, bool persistent)
    {
        GameObject* gameObject = Make<GameObject>(name, persistent);
        Transform* transform = Make<Transform>(name + ".transform", persistent);
        transform->Reset();
        test::LoadingTestComponent* component = Make<test::LoadingTestComponent>(name + ".component", persistent);
        gameObject->AppendComponentPair(transform);
        gameObject->AppendComponentPair(component);
        return component;
    }

    bool Alive(const std::string& name) const { return FindInInstanceIDMap(m_Made.at(name), false) != nullptr; }

    std::map<std::string, bool> Survivors() const
    {
        std::map<std::string, bool> alive;
        for (const auto& entry : m_Made)
            alive[entry.first] = Alive(entry.first);
        return alive;
    }

    void PutInSlot(int slot, Object* manager)
    {
        SetGameManagerByIndex(slot, manager);
        m_Slots.push_back(slot);
    }

    std::map<std::string, InstanceID> m_Made;
    std::vector<int> m_Slots;
};

TEST_F(UnusedAssetCollectorTest, KeepsWhatRootsReachAndDeletesTheRest)
{
    test::KeptObjects others;
    // Scene objects: not persistent, so the game object and transform take no part and the
    // component is a root that keeps its asset.
    test::LoadingTestComponent* sceneComponent = MakeGameObject("scene", false);
    sceneComponent->references.push_back(PPtr<Object>::FromInstanceID(Make<test::LoadingTestAsset>("used by scene")->GetInstanceID()));
    // A run-time asset nothing refers to, and a component on no game object.
    Make<test::LoadingTestAsset>("unreferenced");
    // Hide flag 32 keeps an asset and everything it reaches: a chain, through a texture whose
    // own references are never followed.
    test::LoadingTestAsset* kept = Make<test::LoadingTestAsset>("kept", true, kHideFlagKeepLoaded);
    test::LoadingTestAsset* middle = Make<test::LoadingTestAsset>("reached through kept", true);
    test::LoadingTestTexture* texture = Make<test::LoadingTestTexture>("texture", true);
    kept->AddReference(middle);
    middle->AddReference(texture);
    texture->AddReference(Make<test::LoadingTestAsset>("only behind the texture", true));
    // A manager in a global slot is a root; one in no slot is not.
    test::LoadingTestManager* manager = Make<test::LoadingTestManager>("manager");
    PutInSlot(kManagerSlotCloudWebServicesManager, manager);
    manager->references.push_back(PPtr<Object>::FromInstanceID(Make<test::LoadingTestAsset>("used by manager", true)->GetInstanceID()));
    Make<test::LoadingTestManager>("manager in no slot");
    // A prefab (persistent game object) that nothing reaches goes with its components and
    // the asset only it uses; one that a kept asset reaches stays with them.
    test::LoadingTestComponent* unusedPrefab = MakeGameObject("unused prefab", true);
    unusedPrefab->references.push_back(
        PPtr<Object>::FromInstanceID(Make<test::LoadingTestAsset>("used by unused prefab", true)->GetInstanceID()));
    test::LoadingTestComponent* usedPrefab = MakeGameObject("used prefab", true);
    usedPrefab->references.push_back(
        PPtr<Object>::FromInstanceID(Make<test::LoadingTestAsset>("used by used prefab", true)->GetInstanceID()));
    kept->AddReference(usedPrefab->GetGameObjectPtr());
    // An asset held only through an asset reference.
    AssetReference held(Make<test::LoadingTestAsset>("held by reference", true));

    test::ConsoleCapture printed(true, true);
    UnloadUnusedAssets(false);

    const std::map<std::string, bool> expected = {
        {"scene", true},
        {"scene.transform", true},
        {"scene.component", true},
        {"used by scene", true},
        {"unreferenced", false},
        {"kept", true},
        {"reached through kept", true},
        {"texture", true},
        {"only behind the texture", false},
        {"manager", true},
        {"used by manager", true},
        {"manager in no slot", false},
        {"unused prefab", false},
        {"unused prefab.transform", false},
        {"unused prefab.component", false},
        {"used by unused prefab", false},
        {"used prefab", true},
        {"used prefab.transform", true},
        {"used prefab.component", true},
        {"used by used prefab", true},
        {"held by reference", true},
    };
    EXPECT_EQ(Survivors(), expected);
    const std::string text = printed.Text();
    const std::string count = std::to_string(GetInstanceIDMap()->GetCount());
    EXPECT_NE(text.find("\nUnloading 7 unused Assets to reduce memory usage. Loaded Objects now: " + count + ".\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" ms  DeleteObjects: "), std::string::npos) << text;
}

TEST_F(UnusedAssetCollectorTest, AnAssetReferenceProtectsUntilItsLastHandleGoes)
{
    test::KeptObjects others;
    test::LoadingTestAsset* asset = Make<test::LoadingTestAsset>("asset", true);
    {
        AssetReference first(asset);
        AssetReference second(first);
        EXPECT_EQ(asset_reference_storage::GetCount(asset->GetInstanceID()), 2);
        second = first;
        EXPECT_EQ(asset_reference_storage::GetCount(asset->GetInstanceID()), 2) << "same ID: unchanged";
        {
            AssetReference moved;
            moved = second;
            EXPECT_EQ(asset_reference_storage::GetCount(asset->GetInstanceID()), 3);
        }
        UnloadUnusedAssets(false);
        EXPECT_TRUE(Alive("asset"));
    }
    EXPECT_EQ(asset_reference_storage::GetCount(asset->GetInstanceID()), 0);
    UnloadUnusedAssets(false);
    EXPECT_FALSE(Alive("asset"));
}

TEST_F(UnusedAssetCollectorTest, ACollectionThatDeletesNothingReportsZeroAndTheCountUnchanged)
{
    test::KeptObjects others;
    test::ConsoleCapture printed(true, true);
    UnloadUnusedAssets(false);
    const std::string count = std::to_string(GetInstanceIDMap()->GetCount());
    EXPECT_NE(printed.Text().find("Unloading 0 unused Assets to reduce memory usage. Loaded Objects now: " + count + ".\n"),
              std::string::npos)
        << printed.Text();
}

// A root callback that makes an object while the collection marks.
InstanceID s_MadeDuringCollection = 0;
void MakeObjectWhileMarking(void*)
{
    Object* object = ProduceObject(nullptr, test::LoadingTestAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    s_MadeDuringCollection = object->GetInstanceID();
}

TEST_F(UnusedAssetCollectorTest, AnObjectThatAppearsWhileMarkingIsReportedAndLeftAlone)
{
    test::ExpectedLogRecords expected({"UnloadUnusedAssets incorrect caused some assets to load."});
    test::KeptObjects others;
    Make<test::LoadingTestAsset>("unused");
    GetEngineCallbacks().collectUnusedAssetRoots.Register(&MakeObjectWhileMarking);
    test::LogCapture capture;
    UnloadUnusedAssets(false);
    GetEngineCallbacks().collectUnusedAssetRoots.Unregister(&MakeObjectWhileMarking);
    EXPECT_TRUE(capture.Contains("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    EXPECT_FALSE(Alive("unused")) << "what was found unreachable still goes";
    Object* made = FindInInstanceIDMap(s_MadeDuringCollection, false);
    EXPECT_NE(made, nullptr);
    Object::Delete(made);
}

TEST_F(UnusedAssetCollectorTest, TheReferenceStorageGrowsForManyHandlesAndKeepsItsSizeThroughChurn)
{
    const size_t before = asset_reference_storage::GetEntryCount();
    std::vector<Object*> assets;
    for (int i = 0; i < 300; ++i)
        assets.push_back(Make<test::LoadingTestAsset>("asset " + std::to_string(i)));
    uint32_t buckets = 0;
    for (int round = 0; round < 4; ++round)
    {
        std::vector<AssetReference> handles;
        for (Object* asset : assets)
            handles.emplace_back(asset);
        EXPECT_EQ(asset_reference_storage::GetEntryCount(), before + assets.size());
        // Two thirds of the buckets at most are used: 300 entries need 512.
        EXPECT_GE(asset_reference_storage::GetBucketCount(), 512u);
        if (round == 0)
            buckets = asset_reference_storage::GetBucketCount();
        EXPECT_EQ(asset_reference_storage::GetBucketCount(), buckets) << "removed slots are reused, round " << round;
    }
    EXPECT_EQ(asset_reference_storage::GetEntryCount(), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
