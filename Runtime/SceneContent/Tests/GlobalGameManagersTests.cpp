// Global managers stored in "globalgamemanagers" / "globalgamemanagers.assets" files written by
// the asset-file writer into a temporary data folder and loaded through the object store.
// Each test gives the manager slots it uses a class of its own (the table's classes that this
// build lacks are test classes here) and leaves the table as it found it.
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The load steps return their error as text, with an empty string for success. This is the text
// for a manager-assets file that has no PreloadData at path ID 1.
constexpr const char* kPreloadMissing = "PreloadData is missing. It should always be there.";

// A global manager with one stored value, and what its life cycle calls did.
template<int kClassID>
class TestGlobalManager : public GlobalGameManager
{
public:
    explicit TestGlobalManager(MemoryLabel label) : GlobalGameManager(label) {}
    // Each template argument yields a class with a record of its own, so a slot set to one test
    // manager class rejects an object of the other.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Counting calls shows whether a manager was created with defaults (one call) or left alone
    // (none).
    void Reset() override { ++resetCount; }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override { lastAwakeMode = awakeMode; }

    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(*this);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base class's data goes first, then the value. The same function describes the object
        // for writing and for reading, so the order cannot differ between the two.
        GlobalGameManager::Transfer(transfer);
        transfer.Transfer(value, "m_Value");
    }

    int32_t value = 0;
    int resetCount = 0;
    // Stays at -1 until the object is awakened, so a manager that never got the call can be told
    // from one awakened in some mode.
    int lastAwakeMode = -1;
};
using TestSettingsManager = TestGlobalManager<771301>;
using TestInputManager = TestGlobalManager<771302>;

// A level manager whose answer to HasContent a test can switch, for the filter in
// CollectLevelGameManagerIDs.
class TestLevelContentManager : public LevelGameManager
{
public:
    explicit TestLevelContentManager(MemoryLabel label) : LevelGameManager(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    bool HasContent() const override { return hasContent; }
    bool hasContent = true;
};

// A named object that is no manager at all. It serves as content for preload lists and as the
// wrong kind of object where a manager or a PreloadData is expected.
class TestPreloadedAsset : public NamedObject
{
public:
    explicit TestPreloadedAsset(MemoryLabel label) : NamedObject(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// The base records given here decide what the derived-class checks accept: two classes below
// GlobalGameManager, one below LevelGameManager and one directly below NamedObject. The template
// argument of the test managers only keeps their types apart; the class ID the registry sees is
// the number written here, so the two are kept equal.
void RegisterGlobalManagerTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(test::MakeClassDesc(&TestSettingsManager::s_TypeRecord, &GlobalGameManager::s_TypeRecord, "TestSettingsManager",
                                              771301, &ProduceObjectOfClass<TestSettingsManager>, sizeof(TestSettingsManager), false));
    registry.RegisterType(test::MakeClassDesc(&TestInputManager::s_TypeRecord, &GlobalGameManager::s_TypeRecord, "TestInputManager", 771302,
                                              &ProduceObjectOfClass<TestInputManager>, sizeof(TestInputManager), false));
    registry.RegisterType(test::MakeClassDesc(&TestLevelContentManager::s_TypeRecord, &LevelGameManager::s_TypeRecord,
                                              "TestLevelContentManager", 771303, &ProduceObjectOfClass<TestLevelContentManager>,
                                              sizeof(TestLevelContentManager), false));
    registry.RegisterType(test::MakeClassDesc(&TestPreloadedAsset::s_TypeRecord, &NamedObject::s_TypeRecord, "TestPreloadedAsset", 771304,
                                              &ProduceObjectOfClass<TestPreloadedAsset>, sizeof(TestPreloadedAsset), false));
}
test::TestClassRegistration s_Registration(&RegisterGlobalManagerTestClasses);

class GlobalGameManagersTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // The manager context is shared by the whole process. It is copied before anything is
        // cleared, and TearDown puts the copy back.
        m_SavedContext = GetManagerContext();
        ManagerContext& context = GetManagerContext();
        // With every slot and every slot class empty, a test sees only the managers and classes it
        // sets itself.
        std::fill(std::begin(context.managers), std::end(context.managers), nullptr);
        std::fill(std::begin(context.managerTypes), std::end(context.managerTypes), nullptr);
        CreateObjectStore();
    }
    // The order matters. Instance IDs of file objects come from the store, so they are collected
    // while it still exists; then the store goes, then the objects it loaded, then those made by
    // the test, and the saved context returns last.
    void TearDown() override
    {
        dynamic_array<InstanceID> loaded(kMemTempAlloc);
        // Goes through every path ID up to the highest one written to any file. With two files and
        // a highest ID of 11 that makes 22 IDs, many without an object; the lookup in the deletion
        // loop skips those.
        for (const std::string& path : m_Paths)
            for (int64_t pathID = 1; pathID <= m_HighestPathID; ++pathID)
                loaded.push_back(IDOf(path, pathID));
        DestroyObjectStore();
        for (InstanceID instanceID : loaded)
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                Object::DeleteWithoutStore(object);
        for (Object* object : m_Made)
            Object::Delete(object);
        GetManagerContext() = m_SavedContext;
    }

    // A run-time object deleted when the test ends. Build settings carry an engine version
    // new enough for their read to accept them.
    template<class T>
    T* Make()
    {
        T* object = test::ProduceForTest<T>();
        // The branch has to be resolved at compile time, because the other classes made here need
        // not have an m_Version member.
        if constexpr (std::is_same_v<T, BuildSettings>)
            object->m_Version = kMinimumBuildSettingsVersion;
        // From here on TearDown deletes the object, so a test must not delete it itself.
        m_Made.push_back(object);
        return object;
    }

    // A slot without a class is left alone by the load steps, so a test sets a class only for the
    // slots it is about.
    static void SetSlotClass(int slot, const TypeRecord* type) { GetManagerContext().managerTypes[slot] = type; }

    // An object and the path ID it gets in the file. The object is only borrowed for writing. In a
    // managers file the path ID is the slot index plus one, so the manager for slot 2 is stored
    // under 3.
    struct Stored
    {
        int64_t pathID;
        Object* object;
    };
    // Writes the objects into the data folder under the name, each with its path ID.
    std::string Write(const char* name, const std::vector<Stored>& objects)
    {
        AssetFileWriter writer;
        for (const Stored& stored : objects)
        {
            AssetFileObjectOptions options;
            options.pathID = stored.pathID;
            // A result of 0 means that the writer did not take the object.
            EXPECT_NE(writer.AddObject(*stored.object, options), 0) << stored.pathID;
            // TearDown depends on this maximum: an object loaded from a higher path ID would not
            // be deleted.
            m_HighestPathID = std::max(m_HighestPathID, stored.pathID);
        }
        const std::string path = m_Folder.Join(name);
        EXPECT_TRUE(writer.WriteFile(path.c_str())) << path;
        // The returned path is also the key for IDOf and Loaded, so tests pass on exactly this
        // string.
        m_Paths.push_back(path);
        return path;
    }

    // A manager-assets file whose preload list names path IDs 2 and 3 (not 4).
    std::string WriteManagerAssets(const char* name = kGlobalGameManagersAssetsFileName)
    {
        TestPreloadedAsset* first = Make<TestPreloadedAsset>();
        first->SetName("First");
        TestPreloadedAsset* second = Make<TestPreloadedAsset>();
        second->SetName("Second");
        TestPreloadedAsset* unlisted = Make<TestPreloadedAsset>();
        unlisted->SetName("Unlisted");
        PreloadData* preload = Make<PreloadData>();
        // The list is given the run-time IDs of the made objects. After loading it holds the IDs
        // of the file's own objects 2 and 3, because the references are stored as path IDs within
        // the file.
        const InstanceID listed[] = {first->GetInstanceID(), second->GetInstanceID()};
        preload->SetAssets(listed, 2);
        return Write(name, {{1, preload}, {2, first}, {3, second}, {4, unlisted}});
    }

    // The value travels through the file, which lets a test tell which stored object ended up in a
    // slot when several slots share one class.
    template<class T>
    T* ValueOf(int value)
    {
        T* manager = Make<T>();
        manager->value = value;
        return manager;
    }

    ObjectStore& Store() { return GetObjectStore(); }
    InstanceID IDOf(const std::string& path, int64_t pathID) { return Store().InstanceIDForFileObject(String(path.c_str()), pathID); }
    // Looks the object up among those that already exist and gives null otherwise, so it shows
    // whether a load step really brought the object in.
    Object* Loaded(const std::string& path, int64_t pathID) { return GetInstanceIDMap()->Find(IDOf(path, pathID)); }
    static Object* Slot(int slot) { return GetGameManagerByIndex(slot); }
    template<class T>
    static T* SlotAs(int slot)
    {
        // Gives null both for an empty slot and for an object of an unrelated class; the class
        // check is what makes the cast valid.
        Object* object = Slot(slot);
        return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
    }

    std::vector<Object*> m_Made;
    std::vector<std::string> m_Paths;
    int64_t m_HighestPathID = 0;
    ManagerContext m_SavedContext{};
};

// Local IDs 3, 8 and 11 belong to slots 2, 7 and 10. The resource manager slot has a class but no
// stored object, and the player settings slot has neither, so both must stay empty without an
// error.
TEST_F(GlobalGameManagersTest, FullStepFillsTheSlotsFromTheirLocalIDsAndLoadsTheManagerAssets)
{
    SetSlotClass(kManagerSlotTagManager, TagManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotTimeManager, TestSettingsManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotBuildSettings, BuildSettings::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotResourceManager, TestInputManager::GetStaticTypeRecord());
    TagManager* tags = Make<TagManager>();
    tags->RegisterDefaultTag(kFirstUserTag, String("Enemy"));
    const std::string managers =
        Write(kGlobalGameManagersFileName, {{3, tags}, {8, ValueOf<TestSettingsManager>(42)}, {11, Make<BuildSettings>()}});
    const std::string assets = WriteManagerAssets();

    test::LogCapture capture;
    EXPECT_STREQ(LoadGlobalManagers(String(managers.c_str()), String(assets.c_str()), kAllGlobalManagerSlots).c_str(), "");
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(capture.Records().empty()) << capture.Messages().front();

    ASSERT_NE(GetTagManager(), nullptr);
    EXPECT_EQ(GetTagManager(), Loaded(managers, 3));
    EXPECT_EQ(GetTagManager()->StringToTag(String("Enemy")), 20000);
    ASSERT_NE(SlotAs<TestSettingsManager>(kManagerSlotTimeManager), nullptr);
    EXPECT_EQ(SlotAs<TestSettingsManager>(kManagerSlotTimeManager)->value, 42);
    EXPECT_EQ(SlotAs<TestSettingsManager>(kManagerSlotTimeManager)->lastAwakeMode, kAwakeModeLoadedFromFile);
    EXPECT_EQ(Slot(kManagerSlotBuildSettings), Loaded(managers, 11));
    // Without this line the comparison above would also pass if the slot and the lookup were both
    // null.
    EXPECT_NE(Slot(kManagerSlotBuildSettings), nullptr);
    // No object with local ID 13, and slots without a class are left alone.
    EXPECT_EQ(Slot(kManagerSlotResourceManager), nullptr);
    EXPECT_EQ(Slot(kManagerSlotPlayerSettings), nullptr);

    // Indexed by path ID. Index 0 is unused because path IDs start at 1, and the PreloadData at 1
    // has no name to check.
    const char* names[] = {nullptr, nullptr, "First", "Second", "Unlisted"};
    // Object 4 is not in the preload list, yet it must be there too: the step loads the whole
    // manager-assets file and not just what the list names.
    for (int64_t pathID = 1; pathID <= 4; ++pathID)
    {
        SCOPED_TRACE(pathID);
        Object* object = Loaded(assets, pathID);
        ASSERT_NE(object, nullptr);
        if (names[pathID] != nullptr)
        {
            EXPECT_STREQ(object->GetName(), names[pathID]);
        }
    }
    ASSERT_TRUE(Loaded(assets, 1)->IsDerivedFrom(PreloadData::GetStaticTypeRecord()));
    dynamic_array<InstanceID> preloaded(kMemTempAlloc);
    static_cast<PreloadData*>(Loaded(assets, 1))->GetAssets(preloaded);
    // The list keeps its order and leaves out object 4, although that object was loaded.
    EXPECT_EQ(std::vector<InstanceID>(preloaded.begin(), preloaded.end()), (std::vector<InstanceID>{IDOf(assets, 2), IDOf(assets, 3)}));
}

TEST_F(GlobalGameManagersTest, MaskSelectsTheSlotsButThePreloadDataIsAlwaysRequired)
{
    SetSlotClass(kManagerSlotTagManager, TagManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotTimeManager, TestSettingsManager::GetStaticTypeRecord());
    const std::string managers = Write(kGlobalGameManagersFileName, {{3, Make<TagManager>()}, {8, ValueOf<TestSettingsManager>(7)}});
    const std::string assets = WriteManagerAssets();
    const std::string noAssets = m_Folder.Join("absent.assets");

    struct Case
    {
        uint32_t mask;
        const std::string* assetsPath;
        bool tagManagerLoaded;
        bool timeManagerLoaded;
        const char* result;
    };
    // Bit n of the mask selects slot n, so 1 << 7 loads just the time manager and its complement
    // everything else. A mask of 0 loads no manager and still succeeds if the preload data is
    // there. In the last row both managers are loaded although the result is an error, because the
    // slots are filled before the assets file is looked at.
    const Case cases[] = {
        {0, &assets, false, false, ""},
        {1u << kManagerSlotTimeManager, &assets, false, true, ""},
        {~(1u << kManagerSlotTimeManager), &assets, true, false, ""},
        {0, &noAssets, false, false, kPreloadMissing},
        {kAllGlobalManagerSlots, &noAssets, true, true, kPreloadMissing},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << entry.mask << " " << *entry.assetsPath);
        // The cases share the same files and slots, so a manager left from the case before would
        // look as if this mask had loaded it.
        SetGameManagerByIndex(kManagerSlotTagManager, nullptr);
        SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
        EXPECT_STREQ(LoadGlobalManagers(String(managers.c_str()), String(entry.assetsPath->c_str()), entry.mask).c_str(), entry.result);
        EXPECT_EQ(Slot(kManagerSlotTagManager) != nullptr, entry.tagManagerLoaded);
        EXPECT_EQ(Slot(kManagerSlotTimeManager) != nullptr, entry.timeManagerLoaded);
    }
}

TEST_F(GlobalGameManagersTest, AnythingButAPreloadDataAtLocalIDOneIsRefused)
{
    SetSlotClass(kManagerSlotTagManager, TagManager::GetStaticTypeRecord());
    const std::string managers = Write(kGlobalGameManagersFileName, {{3, Make<TagManager>()}});
    PreloadData* preload = Make<PreloadData>();
    // This file does hold a PreloadData, but at path ID 2. The loader looks only at path ID 1 and
    // does not search for the class.
    const std::string wrongClass = Write("wrong_class.assets", {{1, Make<TestPreloadedAsset>()}, {2, preload}});
    // Here path ID 1 has no object at all, which gives the same result as an object of the wrong
    // class.
    const std::string notFirst = Write("not_first.assets", {{2, Make<PreloadData>()}});
    for (const std::string* assets : {&wrongClass, &notFirst})
    {
        SCOPED_TRACE(*assets);
        EXPECT_STREQ(LoadGlobalManagers(String(managers.c_str()), String(assets->c_str()), kAllGlobalManagerSlots).c_str(),
                     kPreloadMissing);
        // The slots filled before the failure keep their managers.
        EXPECT_NE(GetTagManager(), nullptr);
    }
}

TEST_F(GlobalGameManagersTest, AnObjectOfAnotherClassLeavesItsSlotEmptyAndLoadingGoesOn)
{
    // The index in the text is the slot, not the local ID: the object stored under 3 is reported
    // as #2 and the one under 8 as #7.
    test::ExpectedLogRecords expected(
        {"Failed to load TagManager (internal index #2): the stored object is a BuildSettings and is not used",
         "Failed to load TestSettingsManager (internal index #7): the stored object is a TestInputManager and is not used"});
    SetSlotClass(kManagerSlotTagManager, TagManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotBuildSettings, BuildSettings::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotTimeManager, TestSettingsManager::GetStaticTypeRecord());
    const std::string managers =
        Write(kGlobalGameManagersFileName, {{3, Make<BuildSettings>()}, {8, ValueOf<TestInputManager>(5)}, {11, Make<BuildSettings>()}});
    const std::string assets = WriteManagerAssets();

    test::LogCapture capture;
    EXPECT_STREQ(LoadGlobalManagers(String(managers.c_str()), String(assets.c_str()), kAllGlobalManagerSlots).c_str(), "");
    EXPECT_EQ(Slot(kManagerSlotTagManager), nullptr);
    EXPECT_EQ(GetTagManager(), nullptr);
    EXPECT_EQ(Slot(kManagerSlotTimeManager), nullptr);
    EXPECT_EQ(Slot(kManagerSlotBuildSettings), Loaded(managers, 11));
    EXPECT_NE(Slot(kManagerSlotBuildSettings), nullptr);
    // The manager-assets file was still loaded after the two refusals, which here are logged and
    // not returned as an error.
    EXPECT_NE(Loaded(assets, 4), nullptr);

    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].message.find("Failed to load TagManager (internal index #2)"), std::string::npos) << records[0].message;
    EXPECT_NE(records[0].message.find("BuildSettings"), std::string::npos);
    // The record points to the stored object that was refused, since the slot itself has nothing
    // to point to.
    EXPECT_EQ(records[0].instanceID, IDOf(managers, 3));
    EXPECT_NE(records[1].message.find("Failed to load TestSettingsManager (internal index #7)"), std::string::npos) << records[1].message;
    for (const test::CapturedRecord& record : records)
        EXPECT_NE(record.mode & kLogModeError, 0);
}

// Gives the early slots their classes. Four of the six share TestSettingsManager, so a class check
// alone cannot show that two of them were mixed up; the stored values and path IDs do that.
class PreGraphicsTest : public GlobalGameManagersTest
{
protected:
    void SetUp() override
    {
        // Has to come first: the base set-up clears the table of slot classes and would wipe out
        // the ones set below.
        GlobalGameManagersTest::SetUp();
        SetSlotClass(kManagerSlotPlayerSettings, TestSettingsManager::GetStaticTypeRecord());
        SetSlotClass(kManagerSlotInputManager, TestInputManager::GetStaticTypeRecord());
        SetSlotClass(kManagerSlotBuildSettings, BuildSettings::GetStaticTypeRecord());
        SetSlotClass(kManagerSlotGraphicsSettings, TestSettingsManager::GetStaticTypeRecord());
        SetSlotClass(kManagerSlotQualitySettings, TestSettingsManager::GetStaticTypeRecord());
        SetSlotClass(kManagerSlotRuntimeInitializeOnLoadManager, TestSettingsManager::GetStaticTypeRecord());
    }

    // The six early managers at their local IDs, each test manager holding its local ID as value.
    std::vector<Stored> EarlyManagers()
    {
        // The path IDs 1, 2, 11, 7, 12 and 19 stand in the order of kEarlySlots, each one above
        // its slot. One test relies on the first entry being the player settings when it erases
        // that entry.
        return {{1, ValueOf<TestSettingsManager>(1)}, {2, ValueOf<TestInputManager>(2)},      {11, Make<BuildSettings>()},
                {7, ValueOf<TestSettingsManager>(7)}, {12, ValueOf<TestSettingsManager>(12)}, {19, ValueOf<TestSettingsManager>(19)}};
    }

    // Builds the expected text from the class the slot asks for, not the class of the object found
    // there. The line breaks inside are a carriage return and a line feed.
    static std::string FailedToLoad(const char* className, int slot)
    {
        return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot) +
               ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
    }

    // Listed in the order in which the step loads them, not by index: the build settings (slot 10)
    // come before the graphics settings (slot 6). The test for a failing slot walks this array and
    // takes everything behind the failure as not yet loaded, so reordering it would break that
    // test.
    static constexpr int kEarlySlots[] = {kManagerSlotPlayerSettings,  kManagerSlotInputManager,
                                          kManagerSlotBuildSettings,   kManagerSlotGraphicsSettings,
                                          kManagerSlotQualitySettings, kManagerSlotRuntimeInitializeOnLoadManager};
};

TEST_F(PreGraphicsTest, LoadsTheSixEarlyManagersAndTheFullStepFindsTheSameObjects)
{
    std::vector<Stored> objects = EarlyManagers();
    // A later slot's manager is not an early one.
    SetSlotClass(kManagerSlotTimeManager, TestInputManager::GetStaticTypeRecord());
    // Stored in the file so that the early step could load it; the slot must stay empty until the
    // full step runs.
    objects.push_back({8, ValueOf<TestInputManager>(8)});
    const std::string managers = Write(kGlobalGameManagersFileName, objects);
    const std::string assets = WriteManagerAssets();

    EXPECT_STREQ(LoadPreGraphicsGlobalManagers(String(managers.c_str())).c_str(), "");
    for (int slot : kEarlySlots)
    {
        SCOPED_TRACE(slot);
        EXPECT_NE(Slot(slot), nullptr);
        EXPECT_EQ(Slot(slot), Loaded(managers, slot + 1));
    }
    EXPECT_EQ(SlotAs<TestSettingsManager>(kManagerSlotQualitySettings)->value, 12);
    EXPECT_EQ(Slot(kManagerSlotTimeManager), nullptr);

    Object* early[kManagerSlotCount] = {};
    for (int slot : kEarlySlots)
        early[slot] = Slot(slot);
    // The managers made for writing are alive as well and are counted here, so only the difference
    // between the two counts means something.
    dynamic_array<Object*> before(kMemTempAlloc);
    Object::FindAllOfType(GameManager::GetStaticTypeRecord(), before, false);

    EXPECT_STREQ(LoadGlobalManagers(String(managers.c_str()), String(assets.c_str()), kAllGlobalManagerSlots).c_str(), "");
    // The full step goes over the early slots again and must find the objects already loaded. A
    // second copy would change these pointers.
    for (int slot : kEarlySlots)
        EXPECT_EQ(Slot(slot), early[slot]) << slot;
    ASSERT_NE(SlotAs<TestInputManager>(kManagerSlotTimeManager), nullptr);
    EXPECT_EQ(SlotAs<TestInputManager>(kManagerSlotTimeManager)->value, 8);
    dynamic_array<Object*> after(kMemTempAlloc);
    Object::FindAllOfType(GameManager::GetStaticTypeRecord(), after, false);
    // Only the time manager was new.
    EXPECT_EQ(after.size(), before.size() + 1);
}

TEST_F(PreGraphicsTest, StopsAtTheFirstSlotWithoutAnObjectOfItsClass)
{
    // Each case spoils one entry of an otherwise complete file: the object with replacedPathID is
    // either left out or swapped for an input manager, depending on removed.
    struct Case
    {
        const char* label;
        int64_t replacedPathID;
        bool removed;
        int failingSlot;
        const char* className;
    };
    // The failures sit at different places in the load order. Without ID 1 the very first slot
    // fails and nothing is loaded; without ID 19 the five slots before it are filled; with the
    // wrong object at 11 two slots are filled and three are not reached.
    const Case cases[] = {
        {"input manager where the build settings belong", 11, false, kManagerSlotBuildSettings, "BuildSettings"},
        {"no object for local ID 1", 1, true, kManagerSlotPlayerSettings, "TestSettingsManager"},
        {"no object for local ID 19", 19, true, kManagerSlotRuntimeInitializeOnLoadManager, "TestSettingsManager"},
    };
    int fileNumber = 0;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.label);
        std::vector<Stored> objects = EarlyManagers();
        for (Stored& stored : objects)
        {
            if (stored.pathID == entry.replacedPathID)
                stored.object = entry.removed ? nullptr : ValueOf<TestInputManager>(-1);
        }
        // A null object marks the entry to leave out; it has to go before writing, as Write uses
        // each object.
        std::erase_if(objects, [](const Stored& stored) { return stored.object == nullptr; });
        // Every case writes a file of its own, so its objects have their own IDs and cannot be
        // mistaken for those loaded in an earlier case.
        const std::string managers = Write((std::string("early") + std::to_string(fileNumber++)).c_str(), objects);

        // Slots after the failing one keep what they held.
        Object* sentinel = Make<TestSettingsManager>();
        // Filling all early slots with a known object separates three outcomes: a loaded slot
        // holds the file's object, a slot never reached still holds the sentinel, and a failing
        // slot without an object holds null.
        for (int slot : kEarlySlots)
            SetGameManagerByIndex(slot, sentinel);
        EXPECT_EQ(std::string(LoadPreGraphicsGlobalManagers(String(managers.c_str())).c_str()),
                  FailedToLoad(entry.className, entry.failingSlot));

        bool reachedFailure = false;
        for (int slot : kEarlySlots)
        {
            SCOPED_TRACE(slot);
            if (slot == entry.failingSlot)
            {
                // Set for the rest of the walk, so every later slot in load order is compared with
                // the sentinel. For the build settings case that includes the graphics settings,
                // though their index is lower.
                reachedFailure = true;
                // The failing slot keeps what was stored in it: nothing, or the wrong object.
                EXPECT_EQ(Slot(slot), entry.removed ? nullptr : Loaded(managers, entry.replacedPathID));
                // For a swapped object the slot and the lookup could both be null and still be
                // equal, so its presence is checked separately.
                if (!entry.removed)
                {
                    EXPECT_NE(Slot(slot), nullptr);
                }
            }
            else if (reachedFailure)
            {
                EXPECT_EQ(Slot(slot), sentinel);
            }
            else
            {
                EXPECT_EQ(Slot(slot), Loaded(managers, slot + 1));
            }
        }
    }
}

// The failures are printed lines, as the player's start-up prints its steps: no log record
// (no callback, listener or error count sees them).
TEST_F(PreGraphicsTest, StartUpStepsCheckTheDataFolderAndPrintFailuresAsThePlayerDoes)
{
    const String folder(m_Folder.Path().c_str());
    {
        // The two captures watch separate channels: the failure text has to appear on the console
        // while the log stays empty.
        test::LogCapture records;
        test::ConsoleCapture printed(true);
        EXPECT_FALSE(LoadGlobalManagersWithoutGraphics(folder));
        EXPECT_EQ(printed.Text(), "No GlobalGameManagers file was found at " + m_Folder.Path() + ", quitting player!\n");
        EXPECT_TRUE(records.Records().empty()) << records.Records()[0].message;
    }

    std::vector<Stored> objects = EarlyManagers();
    // Drops the player settings at local ID 1, so the step fails at slot 0, the first one it
    // loads.
    objects.erase(objects.begin());
    Write(kGlobalGameManagersFileName, objects);
    {
        test::LogCapture records;
        test::ConsoleCapture printed(true);
        EXPECT_FALSE(LoadGlobalManagersWithoutGraphics(folder));
        EXPECT_EQ(printed.Text(), "PlayerInitEngineNoGraphics settings: " + FailedToLoad("TestSettingsManager", 0) + "\n");
        EXPECT_TRUE(records.Records().empty()) << records.Records()[0].message;
    }

    // A folder of its own keeps the complete managers file apart from the incomplete one already
    // loaded from the parent folder. It must exist before Write puts a file into it.
    const std::string complete = m_Folder.Join("complete");
    std::filesystem::create_directories(complete);
    const String completeFolder(complete.c_str());
    Write("complete/globalgamemanagers", EarlyManagers());
    {
        test::LogCapture records;
        test::ConsoleCapture printed(true);
        // The step without graphics needs only the managers file and passes. The step with
        // graphics also needs the manager-assets file, which is not there yet, so it fails with
        // the preload message behind its own prefix.
        EXPECT_TRUE(LoadGlobalManagersWithoutGraphics(completeFolder));
        EXPECT_FALSE(LoadGlobalManagersWithGraphics(completeFolder));
        EXPECT_EQ(printed.Text(), std::string("PlayerInitEngineGraphics: ") + kPreloadMissing + "\n");
        EXPECT_TRUE(records.Records().empty()) << records.Records()[0].message;
    }
    WriteManagerAssets("complete/globalgamemanagers.assets");
    {
        test::LogCapture records;
        test::ConsoleCapture printed(true);
        // After a failed try the step can be run again once the assets file exists; the step
        // without graphics does not have to be repeated.
        EXPECT_TRUE(LoadGlobalManagersWithGraphics(completeFolder));
        EXPECT_TRUE(records.Records().empty());
        EXPECT_EQ(printed.Text(), "");
    }
}

TEST_F(GlobalGameManagersTest, CreateMissingGlobalManagersFillsOnlyTheEmptySlotsWithNamedDefaults)
{
    SetSlotClass(kManagerSlotTagManager, TagManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotTimeManager, TestSettingsManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotResourceManager, TestInputManager::GetStaticTypeRecord());
    TestSettingsManager* existing = Make<TestSettingsManager>();
    // This slot is already filled, so its manager must come out as the same object and without a
    // Reset.
    SetGameManagerByIndex(kManagerSlotTimeManager, existing);

    CreateMissingGlobalManagers();
    TagManager* tags = GetTagManager();
    TestInputManager* input = SlotAs<TestInputManager>(kManagerSlotResourceManager);
    ASSERT_NE(tags, nullptr);
    ASSERT_NE(input, nullptr);
    // These two were created by the call under test and not by Make, so they are handed to
    // TearDown for deletion here.
    m_Made.push_back(tags);
    m_Made.push_back(input);

    EXPECT_EQ(Slot(kManagerSlotTimeManager), existing);
    EXPECT_EQ(existing->resetCount, 0);
    // A default manager goes through Reset once and is then awakened in the default mode, not in
    // the mode for objects read from a file.
    EXPECT_EQ(input->resetCount, 1);
    EXPECT_EQ(input->lastAwakeMode, kAwakeModeDefault);
    // The new manager has a negative instance ID and is found in the ID map under it, although no
    // file stands behind it.
    EXPECT_LT(input->GetInstanceID(), 0);
    EXPECT_EQ(FindInInstanceIDMap(input->GetInstanceID(), false), input);
    EXPECT_STREQ(input->GetName(), "TestInputManager");
    EXPECT_EQ(tags->StringToTag(String("MainCamera")), 5);
    // A slot without a class has nothing to be created from and stays empty. Only global slots are
    // walked, as the level manager slots come after them.
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        if (slot != kManagerSlotTagManager && slot != kManagerSlotTimeManager && slot != kManagerSlotResourceManager)
        {
            EXPECT_EQ(Slot(slot), nullptr) << slot;
        }
    }
}

TEST_F(GlobalGameManagersTest, RegisteringAManagerReplacesTheSlotAndReportsADifferentOne)
{
    test::ExpectedLogRecords expected({"GlobalGameManager of type 'TagManager' already exists."});
    SetSlotClass(kManagerSlotTagManager, TagManager::GetStaticTypeRecord());
    TagManager* first = Make<TagManager>();
    TagManager* second = Make<TagManager>();
    struct Step
    {
        Object* manager;
        Object* slotAfter;
        bool reported;
    };
    // The steps build on each other, so their order counts. Registering the same object twice is
    // silent; a different one takes the slot and is reported once, after which it is the known
    // one. Null, an object that is no manager and a manager whose class has no slot all leave the
    // second tag manager in place without a message.
    const Step steps[] = {
        {first, first, false},
        {first, first, false},
        {second, second, true},
        {second, second, false},
        {nullptr, second, false},
        // Neither a global manager nor a class with a slot.
        {Make<TestPreloadedAsset>(), second, false},
        {Make<TestSettingsManager>(), second, false},
    };
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(index++);
        test::LogCapture capture;
        RegisterGlobalGameManager(step.manager);
        EXPECT_EQ(Slot(kManagerSlotTagManager), step.slotAfter);
        if (step.reported)
        {
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{"GlobalGameManager of type 'TagManager' already exists."});
        }
        else
        {
            EXPECT_TRUE(capture.Records().empty());
        }
    }
    // Checked after the last step: the manager without a slot of its own must not have landed in
    // some other slot.
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (slot != kManagerSlotTagManager)
        {
            EXPECT_EQ(Slot(slot), nullptr) << slot;
        }
    }
}

TEST_F(GlobalGameManagersTest, CollectLevelGameManagerIDsListsLevelManagersInSlotOrder)
{
    // Made first but placed in the later slot, so a list in creation order would differ from the
    // expected list in slot order.
    TestLevelContentManager* withContent = Make<TestLevelContentManager>();
    TestLevelContentManager* empty = Make<TestLevelContentManager>();
    empty->hasContent = false;
    SetGameManagerByIndex(kFirstLevelManagerSlot + 1, empty);
    SetGameManagerByIndex(kFirstLevelManagerSlot + 3, withContent);
    // Neither this global manager nor the plain asset in the first level slot may be listed: the
    // first is outside the level slots, the second is in one but is no level manager.
    SetGameManagerByIndex(kManagerSlotTagManager, Make<TagManager>());
    SetGameManagerByIndex(kFirstLevelManagerSlot, Make<TestPreloadedAsset>());

    for (bool onlyWithContent : {false, true})
    {
        SCOPED_TRACE(onlyWithContent);
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        // An ID already in the array has to survive at the front, which shows that the call
        // appends and does not clear.
        ids.push_back(77);
        CollectLevelGameManagerIDs(ids, onlyWithContent);
        // With the filter only the manager that has content follows the 77. Without it both do,
        // the one at offset 1 before the one at offset 3.
        const std::vector<InstanceID> expected = onlyWithContent
                                                     ? std::vector<InstanceID>{77, withContent->GetInstanceID()}
                                                     : std::vector<InstanceID>{77, empty->GetInstanceID(), withContent->GetInstanceID()};
        EXPECT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()), expected);
    }
}

// The check counts existing objects by class and not what the slots hold, since no manager is put
// into a slot here. One level content manager is right, no settings manager is missing, and two
// input managers are repeated.
TEST_F(GlobalGameManagersTest, ValidationReportsMissingAndRepeatedManagersInOneError)
{
    test::ExpectedLogRecords expected({"No managers are loaded of type: TestSettingsManager"});
    SetSlotClass(kManagerSlotScriptMapper, TestLevelContentManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotPhysicsManager, TestSettingsManager::GetStaticTypeRecord());
    SetSlotClass(kManagerSlotQualitySettings, TestInputManager::GetStaticTypeRecord());
    Make<TestLevelContentManager>();
    Make<TestInputManager>();
    Make<TestInputManager>();
    {
        test::LogCapture capture;
        ValidateLoadedGameManagers();
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].mode & kLogModeError, 0);
        const std::string& message = records[0].message;
        const size_t missing = message.find("No managers are loaded of type: TestSettingsManager\n");
        const size_t repeated = message.find("Multiple managers are loaded of type: TestInputManager");
        ASSERT_NE(missing, std::string::npos) << message;
        ASSERT_NE(repeated, std::string::npos) << message;
        // Missing classes come before repeated ones within the single message.
        EXPECT_LT(missing, repeated);
        EXPECT_EQ(message.find("TestLevelContentManager"), std::string::npos);
    }

    // With the two offending classes taken out of the table, only the script mapper slot still
    // asks for a class, and that class has exactly one object. The same live objects therefore no
    // longer cause a message.
    SetSlotClass(kManagerSlotPhysicsManager, nullptr);
    SetSlotClass(kManagerSlotQualitySettings, nullptr);
    test::LogCapture capture;
    ValidateLoadedGameManagers();
    EXPECT_TRUE(capture.Records().empty());
}

TEST(PreloadDataClass, IsAConcreteNamedObjectWithClassID150)
{
    const TypeRecord* type = FindTypeByName("PreloadData");
    // The lookup by name must give the very record the class itself uses. This stops the test on a
    // null result too, before the record is read below.
    ASSERT_EQ(type, PreloadData::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 150);
    EXPECT_EQ(type->base, NamedObject::GetStaticTypeRecord());
    // A class that can be created has a factory in its record, which loading it from a file relies
    // on.
    EXPECT_NE(type->factory, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
