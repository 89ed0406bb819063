/*
 * Checks how the build settings find scenes by name or path, name level files, store and read
 * their data, refuse data of old versions and preload plug-ins. Lookup tests fill a manager
 * through SetScenes; transfer tests pass bytes through the binary and the tolerant read and
 * compare the fields. The stored layout is spelled out separately in StoredSettings, the defaults
 * test, the type tree test and the offsets of the damaged-count test, so a layout change must
 * reach all four. The transfer fixture replaces the version check's exit with a counter, because
 * the normal one ends the process.
 */
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LayoutImages.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds three scenes whose build indices the tests rely on: Main is 0, Menu is 1 and Bonus is 2.
// Bonus lies outside the assets folder on purpose, since such paths are shortened differently.
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(m_Settings, nullptr);
        dynamic_array<String> scenes(kMemTempAlloc);
        scenes.push_back(String("Assets/Levels/Main.morix"));
        scenes.push_back(String("Assets/Levels/Menu.morix"));
        scenes.push_back(String("Extra/Bonus.morix"));
        // SetScenes also builds levelFileNames, one name per scene, which the tests below read.
        m_Settings->SetScenes(scenes);
    }
    void TearDown() override { Object::Delete(m_Settings); }

    BuildSettings* m_Settings = nullptr;
};

// A reference matches the bare file name, the whole stored path, or the path without the assets
// folder and extension, in any letter case. "Assets/Levels/Main.morix" is thus found by "Main", by
// itself and by "Levels/Main". Half-shortened forms match nothing: "Levels/Main.morix" still has
// the extension and "Assets/Levels/Main" still has the folder, so both give -1. "Levels" is only a
// folder and gives -1 too.
TEST_F(BuildSettingsTest, FindSceneIndexMatchesNamesAndPathsIgnoringCase)
{
    struct Case
    {
        const char* reference;
        int expected;
    };
    const Case cases[] = {
        {"Main", 0},
        {"main", 0},
        {"MAIN", 0},
        {"Menu", 1},
        {"Bonus", 2},
        {"Levels", -1},
        {"", -1},
        {"Assets/Levels/Main.morix", 0},
        {"assets/levels/menu.MORIX", 1},
        {"Levels/Main", 0},
        {"Levels/Main.morix", -1},
        // Only stored paths in the assets folder lose their first folder.
        {"Extra/Bonus", 2},
        {"Bonus.morix", -1},
        {"Assets/Levels/Main", -1},
    };
    for (const Case& entry : cases)
    {
        EXPECT_EQ(m_Settings->FindSceneIndex(String(entry.reference)), entry.expected) << entry.reference;
    }
}

// The level name is "level" followed by the build index, so a reference to "menu" finds index 1
// and gives "level1". Both 3, one past the last scene, and -1 give an empty string instead of
// failing.
TEST_F(BuildSettingsTest, LevelFileNamesFollowTheSceneListAndOutOfRangeGivesEmpty)
{
    test::ExpectedLogRecords expected({"Level Nowhere couldn't be found because it has not been added to the build settings."});
    ASSERT_EQ(m_Settings->levelFileNames.size(), 3u);
    EXPECT_STREQ(m_Settings->GetLevelFileName(0).c_str(), "level0");
    EXPECT_STREQ(m_Settings->GetLevelFileName(2).c_str(), "level2");
    EXPECT_TRUE(m_Settings->GetLevelFileName(3).empty());
    EXPECT_TRUE(m_Settings->GetLevelFileName(-1).empty());
    EXPECT_STREQ(m_Settings->GetLevelFileNameForScene(String("menu")).c_str(), "level1");
    EXPECT_TRUE(m_Settings->GetLevelFileNameForScene(String("Nowhere")).empty());
    EXPECT_STREQ(m_Settings->GetSceneName(2).c_str(), "Bonus");
    EXPECT_TRUE(m_Settings->GetSceneName(-1).empty());

    // Created only now, so the check below concerns the message of FindSceneIndexOrLogError and
    // not an earlier lookup.
    test::LogCapture capture;
    EXPECT_EQ(m_Settings->FindSceneIndexOrLogError(String("Nowhere")), -1);
    EXPECT_TRUE(capture.Contains("Level Nowhere couldn't be found because it has not been added to the build settings."));
}

TEST_F(BuildSettingsTest, SceneNamesAndTheLevelErrorFollowTheBuildOrder)
{
    test::ExpectedLogRecords expected({"Level Gone couldn't be found because it has not been added to the build settings."});
    EXPECT_STREQ(m_Settings->GetSceneName(1).c_str(), "Menu");
    EXPECT_TRUE(m_Settings->GetSceneName(3).empty());
    EXPECT_STREQ(m_Settings->GetScenePath(2).c_str(), "Extra/Bonus.morix");
    EXPECT_TRUE(m_Settings->GetScenePath(-1).empty());

    // Two scenes of one file name: the name finds the lower build index.
    dynamic_array<String> scenes(kMemTempAlloc);
    scenes.push_back(String("Assets/B/Main.morix"));
    scenes.push_back(String("Assets/A/Main.morix"));
    // Replaces the whole list, and the level names with it: two are left of the former three. B is
    // listed before A, so the result 0 for "Main" follows the build order and not the alphabet.
    m_Settings->SetScenes(scenes);
    EXPECT_EQ(m_Settings->FindSceneIndex(String("Main")), 0);
    // The shortened path tells the two scenes apart where the bare name cannot.
    EXPECT_EQ(m_Settings->FindSceneIndex(String("A/Main")), 1);
    ASSERT_EQ(m_Settings->levelFileNames.size(), 2u);

    test::LogCapture capture;
    EXPECT_EQ(m_Settings->FindSceneIndexOrLogError(String("Gone")), -1);
    const std::vector<std::string> messages = capture.Messages();
    // One failed lookup logs exactly one message, whose second line tells the user where to add
    // the scene.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Level Gone couldn't be found because it has not been added to the build settings.\nTo add a level to the "
                           "build settings use the menu File->Build Settings...");

    // An empty list answers -1 for every reference; a load without scenes leaves no level names.
    m_Settings->SetScenes(dynamic_array<String>(kMemTempAlloc));
    EXPECT_EQ(m_Settings->FindSceneIndex(String("Main")), -1);
    EXPECT_EQ(m_Settings->FindSceneIndex(String("Assets/B/Main.morix")), -1);
    EXPECT_TRUE(m_Settings->levelFileNames.empty());
}

// The full path gets "Assets/" in front and ".morix" at the end only where they are missing,
// compared without regard to case; what is there keeps its spelling, so "ASSETS/x" becomes
// "ASSETS/x.morix". "Assets" without the slash does not count as the folder and becomes
// "Assets/Assets.morix". The relative path drops both parts, so "Levels/Main.MORIX" gives
// "Levels/Main".
TEST(BuildSettings, FullAndRelativeScenePathsAddOnlyWhatIsMissing)
{
    struct Case
    {
        const char* input;
        const char* full;
        const char* relative;
    };
    const Case cases[] = {
        {"Levels/Main", "Assets/Levels/Main.morix", "Levels/Main"},
        {"assets/Levels/Main.MORIX", "assets/Levels/Main.MORIX", "Levels/Main"},
        {"Main", "Assets/Main.morix", "Main"},
        {"Assets", "Assets/Assets.morix", "Assets"},
        {"Extra/Bonus.morix", "Assets/Extra/Bonus.morix", "Extra/Bonus"},
        {"Levels/Main.MORIX", "Assets/Levels/Main.MORIX", "Levels/Main"},
        {"ASSETS/x", "ASSETS/x.morix", "x"},
        // Exactly the folder: it begins with it, and only the extension is added.
        {"Assets/", "Assets/.morix", ""},
        {"Assets/Levels/Main.morix", "Assets/Levels/Main.morix", "Levels/Main"},
    };
    for (const Case& entry : cases)
    {
        EXPECT_STREQ(BuildSettings::GetFullScenePath(String(entry.input)).c_str(), entry.full) << entry.input;
        EXPECT_STREQ(BuildSettings::GetAssetRelativeScenePath(String(entry.input)).c_str(), entry.relative) << entry.input;
    }
}

// Both accessors give null while the slot is empty, but GetBuildSettings also logs an error, so
// code that can do without the settings should ask through GetBuildSettingsIfPresent.
TEST(BuildSettings, SlotAccessorsAnswerOnlyForTheInstalledManager)
{
    test::ExpectedLogRecords expected({"GetBuildSettings: the build settings are not loaded"});
    EXPECT_EQ(GetBuildSettingsIfPresent(), nullptr);
    {
        test::LogCapture capture;
        EXPECT_EQ(GetBuildSettings(), nullptr);
        EXPECT_FALSE(capture.Records().empty());
    }
    BuildSettings* settings = static_cast<BuildSettings*>(
        ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotBuildSettings, settings);
    EXPECT_EQ(GetBuildSettings(), settings);
    // The stored tables further down use 141 as the class ID that must resolve to the
    // BuildSettings type.
    EXPECT_EQ(settings->GetTypeRecord()->classID, 141);
    // The slot is not emptied first: deleting the manager clears it, as the next check shows.
    Object::Delete(settings);
    EXPECT_EQ(GetBuildSettingsIfPresent(), nullptr);
}

// ---- Stored layout, version check and hash tables.

// A class ID no class of this build claims.
constexpr int32_t kUnknownClassID = 771999;

// Sixteen consecutive values, so 0x20 gives 0x20 to 0x2F. Starting values that lie 0x10 apart
// share no byte, which makes a hash read from the wrong offset visible.
std::vector<uint8_t> HashBytes(uint8_t first)
{
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 16; ++i)
        bytes.push_back(static_cast<uint8_t>(first + i));
    return bytes;
}

// Builds the expected hash from the same bytes that StoredSettings writes, so a test need not know
// how they map to the two words.
Hash128 HashOf(uint8_t first)
{
    const std::vector<uint8_t> bytes = HashBytes(first);
    return Hash128FromBytes(bytes.data(), bytes.size());
}

// Sets the two words directly, for tests where the sort order of the hashes should be plain from
// the numbers.
Hash128 Words(uint64_t first, uint64_t second)
{
    Hash128 hash;
    hash.hash1 = first;
    hash.hash2 = second;
    return hash;
}

// One class hash entry to be written: firstByte is expanded to the sixteen hash bytes by
// HashBytes.
struct StoredClassHash
{
    int32_t classID;
    uint8_t firstByte;
};

// The stored bytes of the manager, row by row from the layout table; the class hashes are
// written in the order given.
test::HandWrittenBytes StoredSettings(const std::string& version, const std::vector<StoredClassHash>& classHashes, bool bigEndian = false)
{
    test::HandWrittenBytes bytes(bigEndian);
    // Four lists in stored order: scenes, preloadedPlugins, enabledVRDevices and buildTags, the
    // last one empty.
    bytes.Texts({"Assets/Levels/Main.morix", "Extra/Bonus.morix"});
    bytes.Texts({"alpha"});
    bytes.Texts({"None", "Oculus"});
    bytes.Texts({});
    // The four words of buildGUID. The bytes of the last word all differ, so a wrong byte order
    // cannot go unnoticed.
    bytes.UInt32(1).UInt32(2).UInt32(3).UInt32(0xA0B0C0D0u);
    // Six bytes nothing reads, hasShadows, hasSoftShadows, hasLocalLightShadows, a seventh,
    // enableDynamicBatching, isDebugBuild, usesOnMouseEvents, hasClusterRendering.
    for (uint8_t value : {1, 0, 2, 0, 3, 0, 0, 1, 0, 9, 0, 1, 0, 1})
        bytes.UInt8(value);
    // The fourteen flag bytes start on a multiple of 4, so two padding bytes follow before the
    // version text.
    bytes.Align();
    bytes.Text(version);
    bytes.Text("token");
    // A count, then 20 bytes for each entry: a 4-byte class ID and the 16 bytes of its hash.
    bytes.UInt32(static_cast<uint32_t>(classHashes.size()));
    for (const StoredClassHash& entry : classHashes)
        bytes.Int32(entry.classID).Raw(HashBytes(entry.firstByte));
    // Two script hashes as key and value: 0x20 leads to 0x30 and 0x40 to 0x50.
    bytes.UInt32(2).Raw(HashBytes(0x20)).Raw(HashBytes(0x30)).Raw(HashBytes(0x40)).Raw(HashBytes(0x50));
    // The graphics list comes last and takes 16 bytes. The damaged-count test finds the tables by
    // counting back from the end, so it depends on the sizes of these last three blocks.
    bytes.UInt32(3).Int32(13).Int32(17).Int32(21);
    return bytes;
}

// Turns engine strings into standard ones, so that a whole list can be compared in one expectation
// and printed when it differs.
std::vector<std::string> Texts(const dynamic_array<String>& list)
{
    std::vector<std::string> texts;
    for (const String& text : list)
        texts.push_back(text.c_str());
    return texts;
}

// Records the version check's exit instead of ending the process, and hands the normal
// exit back when the test ends.
class RecordedExit
{
public:
    // The count is static and outlives the object, so it is reset here to keep one test's exits
    // out of the next.
    RecordedExit()
    {
        s_Count = 0;
        SetIncompatibleBuildSettingsExit(&Record);
    }
    ~RecordedExit() { SetIncompatibleBuildSettingsExit(nullptr); }
    // A copy would restore the normal exit when it is destroyed, while the first object still
    // counts on its own hook.
    RecordedExit(const RecordedExit&) = delete;
    RecordedExit& operator=(const RecordedExit&) = delete;
    int Count() const { return s_Count; }
    void Clear() { s_Count = 0; }

private:
    static void Record() { ++s_Count; }
    // Static because the exit hook is a plain function pointer and carries no object. Two
    // recorders alive at once would share this count.
    static inline int s_Count = 0;
};

// Keeps what Make produces until the test ends, so tests can use several settings side by side and
// must not delete them. The recorded exit is a member too and covers the whole test body.
class BuildSettingsTransferTest : public testing::Test
{
protected:
    BuildSettings* Make()
    {
        BuildSettings* settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(settings);
        return settings;
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }

    // A read through the binary kind (both byte orders), then AwakeFromLoad as loading does.
    template<class Read = BinaryReadTransfer>
    BuildSettings* ReadBinary(const dynamic_array<uint8_t>& bytes, uint64_t* consumed = nullptr)
    {
        BuildSettings* settings = Make();
        // The helper returns how far the read came; tests compare it with the size of the data to
        // show that nothing was left over.
        const uint64_t end = test::ReadObjectBytes<Read>(bytes, *settings);
        if (consumed != nullptr)
            *consumed = end;
        // The level names are not part of the stored bytes. They are built from the scenes in this
        // step, so without it ExpectStoredFields would find none.
        settings->AwakeFromLoad(kAwakeModeLoadedFromFile);
        return settings;
    }

    // Expects the values StoredSettings writes for version "2017.1.0b3". The class hashes differ
    // between callers and are left to them.
    static void ExpectStoredFields(const BuildSettings& settings)
    {
        EXPECT_EQ(Texts(settings.scenes), (std::vector<std::string>{"Assets/Levels/Main.morix", "Extra/Bonus.morix"}));
        EXPECT_EQ(Texts(settings.levelFileNames), (std::vector<std::string>{"level0", "level1"}));
        EXPECT_EQ(Texts(settings.preloadedPlugins), (std::vector<std::string>{"alpha"}));
        EXPECT_EQ(Texts(settings.enabledVRDevices), (std::vector<std::string>{"None", "Oculus"}));
        EXPECT_TRUE(settings.buildTags.empty());
        EXPECT_EQ(settings.buildGUID, GUID(1, 2, 3, 0xA0B0C0D0u));
        // The first six are stored together, but the seventh, 9, sits between hasLocalLightShadows
        // and enableDynamicBatching. Values such as 2, 3 and 9 must come through as bytes and not
        // be reduced to 0 or 1.
        const uint8_t reserved[] = {1, 0, 2, 0, 3, 0, 9};
        for (int i = 0; i < kBuildSettingsReservedFlagCount; ++i)
        {
            EXPECT_EQ(settings.reservedFlags[i], reserved[i]) << i;
        }
        EXPECT_FALSE(settings.hasShadows);
        EXPECT_TRUE(settings.hasSoftShadows);
        EXPECT_FALSE(settings.hasLocalLightShadows);
        EXPECT_FALSE(settings.enableDynamicBatching);
        EXPECT_TRUE(settings.isDebugBuild);
        EXPECT_FALSE(settings.usesOnMouseEvents);
        EXPECT_TRUE(settings.hasClusterRendering);
        EXPECT_STREQ(settings.m_Version.c_str(), "2017.1.0b3");
        EXPECT_STREQ(settings.m_AuthToken.c_str(), "token");
        ASSERT_EQ(settings.scriptHashes.size(), 2u);
        EXPECT_EQ(settings.scriptHashes[1].key, HashOf(0x40));
        EXPECT_EQ(settings.GetScriptHash(HashOf(0x20)), HashOf(0x30));
        EXPECT_EQ(settings.GetScriptHash(HashOf(0x40)), HashOf(0x50));
        ASSERT_EQ(settings.m_GraphicsAPIs.size(), 3u);
        EXPECT_EQ(settings.m_GraphicsAPIs[2], 21);
    }

    std::vector<Object*> m_Made;
    // Every read of a test returns from the version check, whatever it decides.
    RecordedExit m_Exit;
};

// Two other tests lean on these defaults: DefaultsWriteTheTableLayout writes them out byte by
// byte, and the version check expects "1.6.0" to be refused when the data holds no version.
TEST_F(BuildSettingsTransferTest, ConstructionGivesTheDefaults)
{
    const BuildSettings& settings = *Make();
    EXPECT_STREQ(settings.m_Version.c_str(), "1.6.0");
    EXPECT_TRUE(settings.enableDynamicBatching && settings.hasShadows && settings.hasSoftShadows && settings.hasLocalLightShadows &&
                settings.isDebugBuild && settings.usesOnMouseEvents);
    EXPECT_FALSE(settings.hasClusterRendering);
    EXPECT_FALSE(settings.buildGUID.IsValid());
    EXPECT_TRUE(settings.scenes.empty() && settings.runtimeClassHashes.empty() && settings.scriptHashes.empty() &&
                settings.m_GraphicsAPIs.empty() && settings.m_AuthToken.empty());
}

// Bytes written out by hand from the layout table read into the fields; the class hashes
// come out sorted (the null type first) with their types resolved, and a write puts every
// byte back, the class hashes in their sorted order with the same class IDs.
TEST_F(BuildSettingsTransferTest, HandWrittenBytesReadAndWriteBackByteForByte)
{
    // The null type, stored as -1, is put last on purpose, so that its place at the front after
    // the read proves the sorting.
    const std::vector<StoredClassHash> stored = {{141, 0x60}, {kUnknownClassID, 0x70}, {-1, 0x80}};
    const dynamic_array<uint8_t> bytes = StoredSettings("2017.1.0b3", stored).ToArray();
    uint64_t consumed = 0;
    BuildSettings& settings = *ReadBinary(bytes, &consumed);
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(m_Exit.Count(), 0);
    ExpectStoredFields(settings);

    ASSERT_EQ(settings.runtimeClassHashes.size(), 3u);
    EXPECT_EQ(settings.runtimeClassHashes[0].type, nullptr);
    EXPECT_EQ(settings.runtimeClassHashes[0].hash, HashOf(0x80));
    // An ID that no class claims still gets a type record, a placeholder that keeps the ID. This
    // lets the entry be looked up and written back unchanged.
    const TypeRecord* unknown = FindOrCreateTypeByClassID(kUnknownClassID);
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown->className, "[UNREGISTERED]");
    EXPECT_EQ(settings.GetRuntimeClassHash(BuildSettings::GetStaticTypeRecord()), HashOf(0x60));
    EXPECT_EQ(settings.GetRuntimeClassHash(unknown), HashOf(0x70));
    // The null type is a key like the others, while a type without an entry gives an invalid hash.
    EXPECT_EQ(settings.GetRuntimeClassHash(nullptr), HashOf(0x80));
    EXPECT_FALSE(settings.GetRuntimeClassHash(GlobalGameManager::GetStaticTypeRecord()).IsValid());
    // 0x30 is stored as a value, not as a key, so the lookup must not find it.
    EXPECT_FALSE(settings.GetScriptHash(HashOf(0x30)).IsValid());

    // The order of the two entries with a type is taken from the settings, not assumed. The loop
    // turns each entry back into a class ID and a first byte, so the expected bytes can be written
    // in that same order.
    std::vector<StoredClassHash> sorted;
    for (const RuntimeClassHash& entry : settings.runtimeClassHashes)
        sorted.push_back({entry.type != nullptr ? entry.type->classID : -1, entry.hash == HashOf(0x60)   ? uint8_t(0x60)
                                                                            : entry.hash == HashOf(0x70) ? uint8_t(0x70)
                                                                                                         : uint8_t(0x80)});
    EXPECT_EQ(test::AsVector(test::WriteObjectBytes(settings)), StoredSettings("2017.1.0b3", sorted).Get());
}

// The same fields are written with big-endian numbers and read by the swapping kind. The expected
// hashes do not change, so their bytes must be taken as they stand and only the numbers swapped.
TEST_F(BuildSettingsTransferTest, SwappingReadTakesTheSameFieldsFromBigEndianBytes)
{
    const dynamic_array<uint8_t> bytes = StoredSettings("2017.1.0b3", {{kUnknownClassID, 0x70}}, true).ToArray();
    uint64_t consumed = 0;
    const BuildSettings& settings = *ReadBinary<SwappedBinaryReadTransfer>(bytes, &consumed);
    EXPECT_EQ(consumed, bytes.size());
    ExpectStoredFields(settings);
    ASSERT_EQ(settings.runtimeClassHashes.size(), 1u);
    EXPECT_EQ(settings.runtimeClassHashes[0].type, FindOrCreateTypeByClassID(kUnknownClassID));
}

// Every string, list and the flag block end on a multiple of 4; the two tables add nothing.
TEST_F(BuildSettingsTransferTest, DefaultsWriteTheTableLayout)
{
    BuildSettings& settings = *Make();
    test::HandWrittenBytes expected;
    // Four empty lists, each a zero count, followed by the four zero words of the unset GUID.
    expected.UInt32(0).UInt32(0).UInt32(0).UInt32(0).UInt32(0).UInt32(0).UInt32(0).UInt32(0);
    // Six reserved bytes, the three shadow flags on, the seventh reserved byte, then batching,
    // debug build and mouse events on and cluster rendering off.
    for (uint8_t value : {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0})
        expected.UInt8(value);
    // The last three zeros are the counts of the class hashes, the script hashes and the graphics
    // list.
    expected.Align().Text("1.6.0").Text("").UInt32(0).UInt32(0).UInt32(0);
    EXPECT_EQ(test::AsVector(test::WriteObjectBytes(settings)), expected.Get());
}

// Writes one filled object and reads it back twice, directly and through a type tree, so that both
// kinds of read have to agree with the source.
TEST_F(BuildSettingsTransferTest, EveryKindCarriesFullTablesThroughAWriteAndARead)
{
    BuildSettings& source = *Make();
    dynamic_array<String> scenes(kMemTempAlloc);
    scenes.push_back(String("Assets/A.morix"));
    source.SetScenes(scenes);
    source.buildTags.push_back(String("nightly"));
    source.buildGUID = GUID(9, 8, 7, 6);
    source.reservedFlags[6] = 4;
    source.hasClusterRendering = true;
    source.usesOnMouseEvents = false;
    source.m_Version = "5.6.1f1";
    // Even numbers get the BuildSettings type and odd ones null, which gives twenty entries of
    // each and so many duplicates. The first hash word is i, so the sorted order can be told in
    // advance.
    for (int i = 0; i < 40; ++i)
    {
        source.runtimeClassHashes.push_back(RuntimeClassHash{i % 2 == 0 ? BuildSettings::GetStaticTypeRecord() : nullptr, Words(i, 7)});
        source.scriptHashes.push_back(ScriptHash{Words(0, static_cast<uint64_t>(i)), Words(static_cast<uint64_t>(i), 1)});
    }
    source.m_GraphicsAPIs.push_back(17);
    source.m_GraphicsAPIs.push_back(21);

    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(source);
    BuildSettings& binary = *Make();
    EXPECT_EQ(test::ReadObjectBytes(bytes, binary), bytes.size());

    TypeTree tree;
    // The tree is built from the source itself, so the tolerant read meets the same layout the
    // bytes were written in.
    test::BuildObjectTypeTree(source, tree);
    BuildSettings& tolerant = *Make();
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, tolerant), bytes.size());

    // The reads sort the class hashes; the source, sorted too, holds the same fields.
    source.SortRuntimeClassHashes();
    for (BuildSettings* read : {&binary, &tolerant})
    {
        EXPECT_TRUE(CompareSerializedData(source, *read));
        EXPECT_EQ(Texts(read->buildTags), std::vector<std::string>{"nightly"});
        EXPECT_EQ(read->reservedFlags[6], 4);
        // Sorted after the read: the null types first, then by hash words.
        ASSERT_EQ(read->runtimeClassHashes.size(), 40u);
        EXPECT_EQ(read->runtimeClassHashes[0].type, nullptr);
        EXPECT_EQ(read->runtimeClassHashes[0].hash, Words(1, 7));
        // The twenty null entries fill positions 0 to 19, beginning with i = 1, so position 20
        // holds the first entry with a type, i = 0.
        EXPECT_EQ(read->runtimeClassHashes[20].hash, Words(0, 7));
        // Duplicate types: the first in sort order answers.
        EXPECT_EQ(read->GetRuntimeClassHash(BuildSettings::GetStaticTypeRecord()), Words(0, 7));
        EXPECT_EQ(read->GetScriptHash(Words(0, 39)), Words(39, 1));
        // Keys run from 0 to 39, so 40 is the first one missing.
        EXPECT_FALSE(read->GetScriptHash(Words(0, 40)).IsValid());
    }
    EXPECT_EQ(m_Exit.Count(), 0);
}

// Compares the flattened tree with a hand-made list of rows, each giving depth, name, type, size
// and flags, with -1 where the size is not fixed. Rows are compared in order, so a field that
// moves fails here even if reading and writing still agree with each other.
TEST_F(BuildSettingsTransferTest, TypeTreeFollowsTheLayoutTable)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*Make(), tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // The layout below that stands for older data sets version 1.
    EXPECT_EQ(tree.Root().Node().version, 2);

    using test::NodeRow;
    std::vector<NodeRow> expected = {{0, "Base", "BuildSettings", -1, 0x8000}};
    // A list of strings is two arrays deep: the outer one holds the strings and the inner one
    // their characters.
    const auto stringList = [&expected](const char* name) {
        expected.push_back({1, name, "vector", -1, 0x8000});
        expected.push_back({2, "Array", "Array", -1, 0xC000});
        expected.push_back({3, "size", "int", 4, 0});
        expected.push_back({3, "data", "string", -1, 0x8000});
        expected.push_back({4, "Array", "Array", -1, 0x4001});
        expected.push_back({5, "size", "int", 4, 0x1});
        expected.push_back({5, "data", "char", 1, 0x1});
    };
    const auto text = [&expected](const char* name) {
        expected.push_back({1, name, "string", -1, 0x8000});
        expected.push_back({2, "Array", "Array", -1, 0x4001});
        expected.push_back({3, "size", "int", 4, 0x1});
        expected.push_back({3, "data", "char", 1, 0x1});
    };
    // Takes the depth because the hashes appear inside pairs, at depth 4. Each is a 16-byte node
    // with one single-byte child for every name in kByteFieldNames.
    const auto hash = [&expected](int depth, const char* name) {
        expected.push_back({depth, name, "Hash128", 16, 0});
        for (const char* byte : Hash128::kByteFieldNames)
            expected.push_back({depth + 1, byte, "UInt8", 1, 0});
    };
    stringList("scenes");
    stringList("preloadedPlugins");
    stringList("enabledVRDevices");
    stringList("buildTags");
    expected.push_back({1, "buildGUID", "GUID", 16, 0});
    for (const char* word : {"data[0]", "data[1]", "data[2]", "data[3]"})
        expected.push_back({2, word, "unsigned int", 4, 0});
    for (const char* name :
         {"reservedFlag0", "reservedFlag1", "reservedFlag2", "reservedFlag3", "reservedFlag4", "reservedFlag5", "hasShadows",
          "hasSoftShadows", "hasLocalLightShadows", "reservedFlag6", "enableDynamicBatching", "isDebugBuild", "usesOnMouseEvents"})
        expected.push_back({1, name, "bool", 1, 0});
    expected.push_back({1, "hasClusterRendering", "bool", 1, 0x4000});
    text("m_Version");
    text("m_AuthToken");
    expected.push_back({1, "runtimeClassHashes", "map", -1, 0});
    expected.push_back({2, "Array", "Array", -1, 0});
    expected.push_back({3, "size", "int", 4, 0});
    // 20 bytes: 4 for the class ID and 16 for the hash. The script hash pair below holds two
    // hashes and takes 32.
    expected.push_back({3, "data", "pair", 20, 0});
    expected.push_back({4, "first", "Type*", 4, 0});
    hash(4, "second");
    expected.push_back({1, "scriptHashes", "map", -1, 0});
    expected.push_back({2, "Array", "Array", -1, 0});
    expected.push_back({3, "size", "int", 4, 0});
    expected.push_back({3, "data", "pair", 32, 0});
    hash(4, "first");
    hash(4, "second");
    expected.push_back({1, "m_GraphicsAPIs", "vector", -1, 0x8000});
    expected.push_back({2, "Array", "Array", -1, 0x4000});
    expected.push_back({3, "size", "int", 4, 0});
    expected.push_back({3, "data", "int", 4, 0});
    EXPECT_EQ(rows, expected);
}

// An older layout: no feature switches and no class hashes, the class IDs of its entries
// stored as "int".
struct OlderBuildSettingsLayout
{
    dynamic_array<String> scenes;
    String m_Version;
    dynamic_array<int32_t> m_GraphicsAPIs;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The tolerant read finds fields by name, so these names must match the ones BuildSettings
        // uses.
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(m_Version, "m_Version");
        transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    }
};

TEST_F(BuildSettingsTransferTest, TolerantReadKeepsWhatOlderDataLacksAndStillSorts)
{
    OlderBuildSettingsLayout older;
    older.scenes.push_back(String("Assets/Old.morix"));
    older.m_Version = "5.0.0";
    older.m_GraphicsAPIs.push_back(8);
    // Stored under the name "BuildSettings", so that the data passes for an earlier form of the
    // same class.
    test::StoredLayoutImage<OlderBuildSettingsLayout> image(older, "BuildSettings");

    BuildSettings& settings = *Make();
    // Values set before the read show which fields it leaves alone: the older data has no flags,
    // no token and no class hashes.
    settings.hasShadows = true;
    settings.hasClusterRendering = false;
    settings.m_AuthToken = "kept";
    // Added in the wrong order, with the null type second. The data brings no class hashes, so
    // finding the null type first afterwards proves that the sort runs regardless.
    settings.runtimeClassHashes.push_back(RuntimeClassHash{BuildSettings::GetStaticTypeRecord(), Words(1, 0)});
    settings.runtimeClassHashes.push_back(RuntimeClassHash{nullptr, Words(2, 0)});
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, settings), image.bytes.size());
    EXPECT_EQ(Texts(settings.scenes), std::vector<std::string>{"Assets/Old.morix"});
    EXPECT_STREQ(settings.m_Version.c_str(), "5.0.0");
    EXPECT_TRUE(settings.hasShadows);
    EXPECT_FALSE(settings.hasClusterRendering);
    EXPECT_STREQ(settings.m_AuthToken.c_str(), "kept");
    ASSERT_EQ(settings.m_GraphicsAPIs.size(), 1u);
    EXPECT_EQ(settings.m_GraphicsAPIs[0], 8);
    EXPECT_EQ(settings.runtimeClassHashes[0].type, nullptr);
    EXPECT_EQ(m_Exit.Count(), 0);
}

// Stores a token and no version, so the tolerant read has to fall back on what the object already
// holds.
struct VersionOnlyLayout
{
    String m_AuthToken;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AuthToken, "m_AuthToken");
    }
};

// The limit lies between "5.0.0a0", which stops, and "5.0.0a1", which passes; a plain "5.0.0"
// passes as well. Text that cannot be parsed stops too and logs the reason first, while an empty
// version stops without a parse message.
TEST_F(BuildSettingsTransferTest, VersionCheckStopsDataOlderThanTheMinimumInBothReadKinds)
{
    test::ExpectedLogRecords expectedRecords({"Incompatible build settings.",
                                              "Invalid version provided - separator (.) or end of string expected, got ,",
                                              "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q",
                                              "Invalid version provided - number digit(0 - 9) or end of string expected, got x"});
    struct Case
    {
        const char* version;
        bool stops;
        // Null where the version text is accepted by the parser or empty, so that no parse message
        // is looked for.
        const char* parseError;
    };
    const Case cases[] = {
        {"5.0.0a1", false, nullptr},
        {"5.0.0", false, nullptr},
        {"2017.1.0b3", false, nullptr},
        {"5.0.1a0", false, nullptr},
        {"4.7.2f1", true, nullptr},
        {"5.0.0a0", true, nullptr},
        {"", true, nullptr},
        {"5,0", true, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"5.0.0q1", true, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"5.x", true, "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.version);
        const dynamic_array<uint8_t> bytes = StoredSettings(entry.version, {}).ToArray();
        for (bool tolerant : {false, true})
        {
            // Both kinds of read run in this loop, so the count starts at zero for each to show
            // one exit per read.
            m_Exit.Clear();
            test::LogCapture capture;
            BuildSettings& settings = *Make();
            if (tolerant)
            {
                // A second object supplies the type tree, so the one being read into is still
                // fresh.
                BuildSettings& writer = *Make();
                TypeTree tree;
                test::BuildObjectTypeTree(writer, tree);
                EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, settings), bytes.size());
            }
            else
                EXPECT_EQ(test::ReadObjectBytes(bytes, settings), bytes.size());
            EXPECT_EQ(m_Exit.Count(), entry.stops ? 1 : 0) << (tolerant ? "tolerant" : "binary");
            EXPECT_EQ(capture.Contains("Incompatible build settings."), entry.stops);
            if (entry.parseError != nullptr)
            {
                EXPECT_TRUE(capture.Contains(entry.parseError));
            }
            // The read goes on once the exit returns.
            ASSERT_EQ(settings.m_GraphicsAPIs.size(), 3u);
        }
    }

    // A tolerant read of data without "m_Version" keeps the default "1.6.0", which stops.
    m_Exit.Clear();
    VersionOnlyLayout layout;
    test::StoredLayoutImage<VersionOnlyLayout> image(layout, "BuildSettings");
    BuildSettings& settings = *Make();
    test::ReadObjectWithStoredTree(image.tree, image.bytes, settings);
    EXPECT_EQ(m_Exit.Count(), 1);
}

// The body of the death test, run in the child process. No RecordedExit is alive here, so the
// version check takes its normal exit inside the read, and nothing after the read needs cleaning
// up.
void ReadSettingsOfEngine472()
{
    // EXPECT_EXIT matches its pattern against the child's standard error, so the log has to be
    // sent there.
    SetConsoleHook(&test::EchoConsoleToStderr);
    const dynamic_array<uint8_t> bytes = StoredSettings("4.7.2f1", {}).ToArray();
    BuildSettings* settings = static_cast<BuildSettings*>(
        ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    test::ReadObjectBytes(bytes, *settings);
}

// A plain TEST on purpose: the transfer fixture would replace the exit with its counter and the
// process would live on.
TEST(BuildSettingsDeathTest, DataOfEngine472EndsTheProcessWithStatus1)
{
    // In this style the child starts the test program again and runs just this test, instead of
    // going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 1, not "the statement returned": the process ended inside the read.
    EXPECT_EXIT(ReadSettingsOfEngine472(), testing::ExitedWithCode(1), "Incompatible build settings\\.");
}

// Counts that cannot fit the bytes left are refused before anything is sized: the list stays
// empty and the rest of the data reads as zeros, as if it had ended there.
TEST_F(BuildSettingsTransferTest, OversizedAndTruncatedCountsReadAsDataThatEndedEarly)
{
    test::ExpectedLogRecords expected(
        {"The file 'MemoryStream' is corrupted! Remove it and launch morix again!", "Incompatible build settings."});
    struct Case
    {
        const char* label;
        size_t offset; // of the count to damage (0: truncate the bytes at cut instead)
        uint32_t count;
        size_t cut;
    };
    const dynamic_array<uint8_t> good = StoredSettings("5.6.0f1", {{141, 0x60}}).ToArray();
    // The three last blocks are a class table of 24 bytes, a script table of 68 and a graphics
    // list of 16, so the tables start 108 bytes before the end.
    const size_t tablesStart = good.size() - (4 + 20) - (4 + 64) - (4 + 12);
    // Some counts are only just too large. Three script hashes need 96 bytes where 80 are left,
    // and four graphics entries need 16 where 12 are left. Offset 4 is the length of the first
    // scene's text, and the cut leaves the class count with 6 of the 20 bytes of its entry.
    const Case cases[] = {
        {"scenes count", 0, 0x7FFFFFFF, 0},
        {"negative scenes count", 0, 0xFFFFFFFF, 0},
        {"string length", 4, 0x10000000, 0},
        {"class hash count", tablesStart, 1000, 0},
        {"script hash count", tablesStart + 24, 3, 0},
        {"graphics count", good.size() - 16, 4, 0},
        {"cut inside the class hashes", 0, 0, tablesStart + 10},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.label);
        // A new copy for each case, so the damage does not add up.
        std::vector<uint8_t> damaged(good.begin(), good.end());
        // Offset 0 is a real target, the scene count, so the cut alone decides between truncating
        // and overwriting. The count goes in with its low byte first, so 0x10000000 becomes 00 00
        // 00 10.
        if (entry.cut != 0)
            damaged.resize(entry.cut);
        else
            for (int i = 0; i < 4; ++i)
                damaged[entry.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(entry.count >> (8 * i));
        test::LogCapture capture;
        const dynamic_array<uint8_t> bytes = test::BytesOf(damaged.data(), damaged.size());
        uint64_t consumed = 0;
        const BuildSettings& settings = *ReadBinary(bytes, &consumed);
        EXPECT_LE(consumed, bytes.size() + 3);
        EXPECT_TRUE(capture.Contains("corrupted"));
        EXPECT_TRUE(settings.m_GraphicsAPIs.empty());
        // The level names follow the scenes that were really read, even when that is none.
        EXPECT_EQ(settings.levelFileNames.size(), settings.scenes.size());
    }
    // The damaged scene counts leave m_Version empty, which the version check stops.
    EXPECT_EQ(m_Exit.Count(), 3);
}

// ---- The plug-in preload callback.

std::vector<std::string> s_PreloadedPlugins;
// The loader holds a plain function pointer, so the names go to a variable outside the fixture,
// which a test has to clear before use.
void RecordPreload(const String& name) { s_PreloadedPlugins.push_back(name.c_str()); }
const NativePluginLoader s_RecordingLoader = {&RecordPreload};

// Making a settings object registers the callback, and making another must not add a second one,
// or the plug-ins would be loaded twice.
TEST_F(BuildSettingsTransferTest, PreloadCallbackIsRegisteredOnceAndLoadsThePluginsInOrder)
{
    CallbackList<void()>& list = GetEngineCallbacks().engineInitializedNoGraphics;
    Make();
    ASSERT_TRUE(list.Contains(&PluginPreloadCallback));
    const uint32_t count = list.GetCount();
    Make();
    EXPECT_EQ(list.GetCount(), count);

    s_PreloadedPlugins.clear();
    SetNativePluginLoader(&s_RecordingLoader);
    // Settings objects exist at this point, but none is installed in the manager slot, and the
    // callback looks only there.
    list.Invoke();
    EXPECT_TRUE(s_PreloadedPlugins.empty()) << "no build settings loaded";

    BuildSettings& settings = *Make();
    settings.preloadedPlugins.push_back(String("first"));
    settings.preloadedPlugins.push_back(String("second"));
    SetGameManagerByIndex(kManagerSlotBuildSettings, &settings);
    list.Invoke();
    EXPECT_EQ(s_PreloadedPlugins, (std::vector<std::string>{"first", "second"}));

    SetNativePluginLoader(nullptr);
    list.Invoke();
    // Without a loader the callback does nothing, so the two names from the previous run are still
    // all there is.
    EXPECT_EQ(s_PreloadedPlugins.size(), 2u);
    // The slot belongs to the process, and SlotAccessorsAnswerOnlyForTheInstalledManager expects
    // to find it empty.
    SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
}

// A filler that takes up slots in the callback list.
void Nothing() {}

TEST_F(BuildSettingsTransferTest, AFullCallbackListRefusesTheRegistrationButTheSettingsStillLoad)
{
    test::ExpectedLogRecords expected({"Callback registration failed. Increase kMaxCallback."});
    CallbackList<void()>& list = GetEngineCallbacks().engineInitializedNoGraphics;
    // An earlier test may have left the callback registered, and then making new settings would
    // not need a free slot.
    list.Unregister(&PluginPreloadCallback);
    // Counts the fillers, so that exactly as many are removed at the end and callbacks of others
    // stay. Register accepts the same function repeatedly, which is what lets the loop fill the
    // list.
    uint32_t added = 0;
    while (list.GetCount() < CallbackListBase::kSlotCount)
    {
        list.Register(&Nothing);
        ++added;
    }
    test::LogCapture capture;
    // Construction tries to register the callback, finds no free slot and logs that, yet the
    // object still comes out with its defaults.
    BuildSettings& settings = *Make();
    EXPECT_TRUE(capture.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_FALSE(list.Contains(&PluginPreloadCallback));
    EXPECT_STREQ(settings.m_Version.c_str(), "1.6.0");
    for (uint32_t i = 0; i < added; ++i)
        list.Unregister(&Nothing);
    // The list is shared by the whole process, so the callback taken out above is put back once
    // the fillers have made room.
    list.RegisterUnique(&PluginPreloadCallback);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
