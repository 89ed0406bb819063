// The internal-name rules and the type check of bundle files: mount directories as a table,
// and files with and without type trees checked against the build's class and script hash
// tables (which message wins, what a missing table entry means).
#include "Runtime/Assets/Bundles/AssetBundleNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(AssetBundleNames, MountDirectoriesComeFromTheThreePrefixesOnTheWholeName)
{
    const struct
    {
        const char* name;
        const char* directory;
    } cases[] = {
        {"CAB-0a1b", "CAB-0a1b/"},
        {"CAB-0a1b.resS", "CAB-0a1b/"},
        {"cab-0a1b", ""},
        {"BuildPlayer-Level1.sharedAssets", "BuildPlayer-Level1/"},
        {"BuildPlayer-Level1", "BuildPlayer-Level1/"},
        {"CustomAssetBundle-1.resS", "CustomAssetBundle-1/"},
        {"sub/CAB-0a1b", ""},
        {"CABINET", "CABINET/"},
        {"level0", ""},
        {"", ""},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_STREQ(GetAssetBundleArchiveDirectory(String(testCase.name)).c_str(), testCase.directory) << testCase.name;
        EXPECT_EQ(std::string(GetAssetBundleArchivePath(String(testCase.name)).c_str()), std::string("archive:/") + testCase.directory)
            << testCase.name;
        EXPECT_EQ(IsAssetBundleInternalFileName(String(testCase.name)), testCase.directory[0] != '\0') << testCase.name;
    }
}

Hash128 HashOf(uint64_t value)
{
    Hash128 hash;
    hash.hash1 = value;
    hash.hash2 = ~value;
    return hash;
}

// Files of two objects (a texture and a script component, in the order asked) with the
// stored type hashes given, checked against build tables that hold the texture's hash 1 and
// the script's hash 2.
class SerializedFileCompatibilityTest : public test::BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        m_Settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Settings->runtimeClassHashes.push_back(RuntimeClassHash{test::LoadingTestTexture::GetStaticTypeRecord(), HashOf(1)});
        m_Settings->SortRuntimeClassHashes();
        // The test behaviours carry no script identity: theirs is the zero key.
        m_Settings->scriptHashes.push_back(ScriptHash{Hash128(), HashOf(2)});
        SetGameManagerByIndex(kManagerSlotBuildSettings, m_Settings);
    }
    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
        Object::Delete(m_Settings);
        BundleTest::TearDown();
    }

    // Whether the check passes, with its message.
    bool Check(bool typeTrees, bool scriptFirst, uint64_t textureHash, uint64_t scriptHash, std::string& message)
    {
        AssetFileWriter writer;
        writer.SetHasTypeTrees(typeTrees);
        auto* texture = Make<test::LoadingTestTexture>("texture");
        auto* behaviour = static_cast<test::LoadingTestBehaviour*>(
            ProduceObject(nullptr, test::LoadingTestBehaviour::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(behaviour->GetInstanceID());
        AssetFileObjectOptions textureOptions;
        textureOptions.typeHash = HashOf(textureHash);
        AssetFileObjectOptions scriptOptions;
        scriptOptions.typeHash = HashOf(scriptHash);
        if (scriptFirst)
            writer.AddObject(*behaviour, scriptOptions);
        writer.AddObject(*texture, textureOptions);
        if (!scriptFirst)
            writer.AddObject(*behaviour, scriptOptions);
        const std::string path = m_Folder.Join("file" + std::to_string(m_Files++));
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        ObjectStore& store = GetObjectStore();
        store.Lock();
        EXPECT_NE(store.OpenFile(String(path.c_str())), nullptr);
        store.Unlock();
        String error;
        const bool compatible = CheckSerializedFileCompatibility(String(path.c_str()), String("Memory"), error);
        message = error.c_str();
        return compatible;
    }

    BuildSettings* m_Settings = nullptr;
    int m_Files = 0;
};

const char* const kScriptsMessage =
    "The AssetBundle 'Memory' could not be loaded because it references scripts that are not compatible with "
    "the currently loaded ones. Rebuild the AssetBundle to fix this error.";
const char* const kClassesMessage = "The AssetBundle 'Memory' could not be loaded because it contains run-time classes of incompatible "
                                    "version. Rebuild the AssetBundle to fix this error.";

TEST_F(SerializedFileCompatibilityTest, FilesWithoutTypeTreesMustCarryTheBuildsHashes)
{
    const struct
    {
        bool typeTrees;
        bool scriptFirst;
        uint64_t textureHash;
        uint64_t scriptHash;
        const char* message;
    } cases[] = {
        {true, false, 7, 8, nullptr},
        {false, false, 1, 2, nullptr},
        {false, false, 7, 2, kClassesMessage},
        {false, false, 1, 8, kScriptsMessage},
        // The first mismatch decides the message.
        {false, true, 7, 8, kScriptsMessage},
        {false, false, 7, 8, kClassesMessage},
    };
    for (const auto& testCase : cases)
    {
        std::string message;
        const bool compatible = Check(testCase.typeTrees, testCase.scriptFirst, testCase.textureHash, testCase.scriptHash, message);
        const std::string expected = testCase.message != nullptr ? testCase.message : "";
        EXPECT_EQ(compatible, testCase.message == nullptr) << testCase.textureHash << "/" << testCase.scriptHash;
        EXPECT_EQ(message, expected) << testCase.textureHash << "/" << testCase.scriptHash;
    }
}

// A class the build's tables do not list compares as the zero hash, which no written hash is.
TEST_F(SerializedFileCompatibilityTest, AClassMissingFromTheTablesComparesAsZero)
{
    m_Settings->scriptHashes.clear();
    std::string message;
    EXPECT_FALSE(Check(false, false, 1, 2, message));
    EXPECT_EQ(message, kScriptsMessage);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
