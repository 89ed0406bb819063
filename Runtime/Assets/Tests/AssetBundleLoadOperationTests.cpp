// The bundle load operation over writer-made archives opened in place: synchronous and
// queued loads, one case per result code this build reaches (each logged once), the CRC
// check, the streamed-scene bundle found by path and by name and loaded as a scene, and
// truncation and bit-flip sweeps over a bundle file.
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Tests/Fixtures/NodeArchive.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/AssetsModule.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Bundles/AssetBundleUnloading.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/SceneTestObjects.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Adds one helper to the shared bundle fixture: it reduces a synchronous load to its result code
// and the errors it logged. Tests that need the bundle itself call LoadSync directly, and those
// that watch single steps work on the operation object.
class AssetBundleLoadOperationTest : public test::BundleTest
{
protected:
    // Loads synchronously and answers the result code, with how often each logged error
    // appeared.
    int32_t LoadForCode(const std::string& path, uint32_t crc, bool checks, std::vector<std::string>& errors)
    {
        // The capture has to exist before the load starts and ends with this call, so the caller
        // gets the records of this one load and none from an earlier one.
        test::LogCapture log;
        int32_t code = 0;
        // The bundle LoadSync answers is dropped here; only the code comes back, through the
        // pointer. A code of 0 alone does not prove that a bundle was loaded, as the missing file
        // in the CRC test shows.
        LoadSync(path, crc, checks, &code);
        // Repeated messages are appended each time, so comparing the result with a one-element
        // vector also proves that the error was logged exactly once. The vector is not cleared
        // here: a caller that reuses it must clear it between loads.
        for (const test::CapturedRecord& record : log.Records())
            if (record.type == kLogTypeError)
                errors.push_back(record.message);
        return code;
    }
};

TEST_F(AssetBundleLoadOperationTest, ABundleOpensInPlaceRegistersAndServesItsAssets)
{
    const std::string path = WriteProps("props.bundle");
    test::TestBundleFileOperation* operation = test::TestBundleFileOperation::Make(path);
    EXPECT_EQ(operation->GetReferenceCount(), 2) << "the creator's and the finisher's";
    // The operation takes its name from the file, extension included, while the registry below
    // knows the bundle as "props", the name stored inside it.
    EXPECT_STREQ(operation->GetBundleName().c_str(), "props.bundle");
    // With this extra reference the test can still read the operation's state, code and instance
    // ID after LoadSync. Both Release calls come after the ID has been read.
    operation->Retain();
    operation->LoadSync();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetResultCode(), 0);
    // The ID must be fetched before the releases, but the bundle it leads to does not depend on
    // the operation: everything below uses it after the operation was let go.
    AssetBundle* bundle = Remember(operation->GetAssetBundleInstanceID());
    operation->Release();
    operation->Release();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(GetAssetBundleRegistry()->FindAssetBundleByName("props"), bundle);
    ASSERT_NE(bundle->GetArchive(), nullptr);
    EXPECT_STREQ(bundle->GetArchive()->GetMountPrefix().c_str(), "CAB-props/");
    // CAB-props appears twice because the first is the mount directory of the archive and the
    // second the serialized file inside it.
    EXPECT_TRUE(GetObjectStore().IsFileOpen(String("archive:/CAB-props/CAB-props")));
    // Reading a field of the loaded object takes the check beyond the name lookup, down to object
    // data read through the mounted archive.
    Object* table = bundle->LoadAsset(String("table"), &test::BundleTestClasses::asset);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(static_cast<test::LoadingTestAsset*>(table)->value, 2);
}

TEST_F(AssetBundleLoadOperationTest, AQueuedLoadCompletesOnTheMainThreadThroughTheQueue)
{
    const std::string path = WriteProps("props.bundle");
    test::TestBundleFileOperation* operation = test::TestBundleFileOperation::Make(path);
    // Unlike the synchronous test this one adds no reference of its own: the creator's is the one
    // left once the queue has finished.
    operation->LoadAsync();
    // These two checks do not race with the background work, since completion waits for the main
    // thread to run the queue in WaitForAllOperations. Until then the instance ID stays 0.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetAssetBundleInstanceID(), 0);
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    // Make hands out a count of 2, and 1 is left after completion, so the Release below is the
    // last one.
    EXPECT_EQ(operation->GetReferenceCount(), 1) << "the job and the queue gave theirs back";
    AssetBundle* bundle = Remember(operation->GetAssetBundleInstanceID());
    operation->Release();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetContainer().size(), 2u);
}

TEST_F(AssetBundleLoadOperationTest, CancellingMakesItDoneAtOnceSilentlyAndNeverReplacesAFailure)
{
    // 4d2 is 1234 in hexadecimal, the wrong CRC given to the second operation below. The
    // calculated value depends on the bytes WriteProps writes, so changing that content changes
    // this text too.
    test::ExpectedLogRecords expected(
        {"CRC Mismatch. Provided 4d2, calculated 77039145 from data. Will not load AssetBundle 'props.bundle'"});
    const std::string path = WriteProps("props.bundle");
    {
        // This capture covers the cancelled operation alone, so its records can be required to be
        // empty although the second half of the test does log an error.
        test::LogCapture log;
        test::TestBundleFileOperation* operation = test::TestBundleFileOperation::Make(path);
        // Cancelling comes before any loading. The LoadSync that follows must find the operation
        // done and leave it so: the code stays kAssetBundleLoadCancelled, no bundle ID appears and
        // nothing is logged, although the error text is set.
        operation->Cancel();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_STREQ(operation->GetErrorText().c_str(), "Cancelled loading AssetBundle 'props.bundle'.");
        operation->Retain();
        operation->LoadSync();
        EXPECT_EQ(operation->GetResultCode(), kAssetBundleLoadCancelled);
        EXPECT_EQ(operation->GetAssetBundleInstanceID(), 0);
        operation->Release();
        EXPECT_TRUE(log.Records().empty());
    }
    test::TestBundleFileOperation* failed = test::TestBundleFileOperation::Make(path, 1234);
    failed->Retain();
    // Open performs only the opening step. The CRC failure is recorded here, while the completion
    // that reports it is a separate call further down.
    failed->Open();
    EXPECT_EQ(failed->GetResultCode(), kAssetBundleLoadCrcMismatch);
    // The first result wins. Neither a cancel nor a second SetResult may replace the CRC mismatch,
    // in the code or in the text, or the log would hide the real cause.
    failed->Cancel();
    failed->SetResult(kAssetBundleLoadInternalError, "later");
    EXPECT_EQ(failed->GetResultCode(), kAssetBundleLoadCrcMismatch);
    EXPECT_NE(std::string(failed->GetErrorText().c_str()).find("CRC Mismatch"), std::string::npos);
    // Started after Open, Cancel and SetResult, this capture sees one record, which shows that the
    // message is logged by FinishAndRelease and not at the moment of failure.
    test::LogCapture log;
    failed->FinishAndRelease();
    failed->Release();
    EXPECT_EQ(log.Records().size(), 1u);
}

// The CRC covers the uncompressed data in 32,768-byte pieces: a changed last byte of a raw
// file at the end fails it, and an expected CRC of 0 reads nothing.
TEST_F(AssetBundleLoadOperationTest, TheCrcOfTheUncompressedDataIsCheckedToTheLastPiece)
{
    // The first value is the CRC of the intact data, the second that of the data with its last
    // byte changed. The other entry gives just the start of the message that the missing file
    // causes at the end of the test.
    test::ExpectedLogRecords expectedRecords(
        {"CRC Mismatch. Provided 296f281d, calculated 5e68188b from data. Will not load AssetBundle 'crc.bundle'",
         "Unable to open archive file: "});
    AssetBundleWriter writer("CAB-props");
    AddProps(writer);
    // 70000 bytes fill two pieces of 32768 and leave 4464 for a third, so even without the
    // serialized file the data ends in a piece of its own that a check stopping early would miss.
    std::string raw(70000, 'r');
    // Added last, the raw file also ends the archive, which is what makes the last byte of the
    // file on disk the last byte of the checked data.
    writer.AddRawFile("CAB-props.resS", raw.data(), raw.size());
    uint32_t crc = 0;
    // Stored without compression, a byte changed on disk is the same byte changed in the data, and
    // the load fails on the CRC and not on unpacking.
    const std::string path = WriteBundle(writer, "crc.bundle", kCompressionNone, 1 << 20, &crc);
    // An expected CRC of 0 means no check at all, so a computed 0 would make the mismatch case
    // below pass for the wrong reason.
    ASSERT_NE(crc, 0u);

    // The uncompressed data again, with its last byte changed in the file.
    std::vector<std::pair<std::string, dynamic_array<uint8_t>>> files;
    std::vector<uint32_t> flags;
    // Builds the archive's files again in memory. Their bytes joined in order must give the CRC
    // the writer reported, which pins down that it covers file contents only, without headers or
    // the archive's directory.
    ASSERT_TRUE(writer.BuildFiles(files, flags));
    std::vector<uint8_t> data;
    for (const auto& file : files)
        data.insert(data.end(), file.second.begin(), file.second.end());
    ASSERT_GT(data.size(), 2 * kAssetBundleCrcPieceSize);
    EXPECT_EQ(ComputeCrc32(data.data(), data.size()), crc);
    {
        std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
        // Moves to the last byte so that put overwrites it, 'r' becoming 's', and the file keeps
        // its length. Closing the stream at the end of the block gets the byte to disk before the
        // load.
        stream.seekp(-1, std::ios::end);
        stream.put('s');
    }
    // The same change in memory gives the value the load must report as calculated.
    data.back() = 's';
    const uint32_t computed = ComputeCrc32(data.data(), data.size());

    std::vector<std::string> errors;
    EXPECT_EQ(LoadForCode(path, crc, true, errors), kAssetBundleLoadCrcMismatch);
    char expected[256];
    // %x prints lower-case hexadecimal without leading zeros, the form used in the message.
    std::snprintf(expected, sizeof(expected), "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle 'crc.bundle'",
                  crc, computed);
    EXPECT_EQ(errors, std::vector<std::string>{expected});
    // The CRC has to be checked before the archive is mounted, or a refused bundle would leave its
    // files open in the store.
    EXPECT_FALSE(GetObjectStore().IsFileOpen(String("archive:/CAB-props/CAB-props"))) << "nothing was mounted or loaded";

    errors.clear();
    // It is the same changed file that was just refused, so only the missing expected CRC makes
    // the difference.
    EXPECT_EQ(LoadForCode(path, 0, true, errors), 0) << "no check without an expected CRC";
    EXPECT_TRUE(errors.empty());
    errors.clear();
    // The failure shows in the log, as the second expected record above, and not in the code.
    EXPECT_EQ(LoadForCode(m_Folder.Join("missing.bundle"), 0, true, errors), 0) << "an archive that does not open sets no code";
}

// One row per code this build reaches, with its message; each is logged once, at completion.
TEST_F(AssetBundleLoadOperationTest, EveryFailureEndsWithItsCodeAndMessageLoggedOnce)
{
    // These entries are the beginnings of the messages; the table below compares the full texts.
    // 4d is the 77 of the first row in hexadecimal.
    test::ExpectedLogRecords expected(
        {"CRC Mismatch. Provided 4d, calculated 0 from data. Will not load AssetBundle 'empty.bundle'",
         "The AssetBundle 'empty.bundle' can't be loaded because it doesn't have serialized data.",
         "The AssetBundle 'raw.bundle' can't be loaded because it doesn't have serialized data.",
         "The AssetBundle 'untyped.bundle' could not be loaded because it contains run-time classes of incompatible version.",
         "The AssetBundle 'v2.bundle' could not be loaded because it is not compatible with this newer version of the Morix runtime.",
         "The AssetBundle 'none.bundle' could not be loaded because it is not compatible with this newer version of the Morix runtime.",
         "The AssetBundle 'again.bundle' can't be loaded because another AssetBundle with the same files is already loaded."});
    // An archive of nothing, and one of a raw file only.
    const std::string empty = m_Folder.Join("empty.bundle");
    // With no data to cover, the calculated CRC is 0. The first row therefore expects 77 and fails
    // the CRC check, while the second gives no CRC and gets as far as the missing serialized data.
    ASSERT_TRUE(test::WriteNodeArchive(empty, {}));
    const std::string rawOnly = m_Folder.Join("raw.bundle");
    // This archive does hold data, but a raw file does not count as serialized data, so it ends
    // with the same code as the empty one.
    ASSERT_TRUE(test::WriteNodeArchive(rawOnly, {{"CAB-raw.resS", "bytes"}}));
    // Files without type trees whose classes the build does not list.
    AssetBundleWriter untyped("CAB-untyped");
    untyped.GetMainFile().SetHasTypeTrees(false);
    AddProps(untyped);
    const std::string untypedPath = WriteBundle(untyped, "untyped.bundle");
    AssetBundleWriter version2("CAB-v2");
    version2.SetBundleVersion(2);
    AddProps(version2);
    const std::string version2Path = WriteBundle(version2, "v2.bundle");
    AssetBundleWriter noBundle("CAB-none");
    noBundle.OmitBundleObject();
    AddProps(noBundle);
    const std::string noBundlePath = WriteBundle(noBundle, "none.bundle");
    const std::string props = WriteProps("props.bundle");
    // Only the outer file name differs from props.bundle. The files inside carry the same names,
    // and those decide whether a bundle counts as already loaded.
    const std::string propsAgain = WriteProps("again.bundle");
    // This bundle has to stay loaded while the table runs: it is what makes the last row fail.
    ASSERT_NE(LoadSync(props), nullptr);

    const char* const kRuntimeMessage = "could not be loaded because it is not compatible with this newer version of the Morix runtime. "
                                        "Rebuild the AssetBundle to fix this error.";
    // Each row gives the path, the expected CRC, the code and the complete message. Rows with CRC
    // 0 skip that check and reach the later ones.
    const struct
    {
        std::string path;
        uint32_t crc;
        int32_t code;
        std::string message;
    } cases[] = {
        {empty, 77, kAssetBundleLoadCrcMismatch,
         "CRC Mismatch. Provided 4d, calculated 0 from data. Will not load AssetBundle 'empty.bundle'"},
        {empty, 0, kAssetBundleLoadNoSerializedData,
         "The AssetBundle 'empty.bundle' can't be loaded because it doesn't have serialized data."},
        {rawOnly, 0, kAssetBundleLoadNoSerializedData,
         "The AssetBundle 'raw.bundle' can't be loaded because it doesn't have serialized data."},
        {untypedPath, 0, kAssetBundleLoadIncompatible,
         "The AssetBundle 'untyped.bundle' could not be loaded because it contains run-time classes of incompatible version. Rebuild "
         "the AssetBundle to fix this error."},
        {version2Path, 0, kAssetBundleLoadIncompatible, std::string("The AssetBundle 'v2.bundle' ") + kRuntimeMessage},
        {noBundlePath, 0, kAssetBundleLoadIncompatible, std::string("The AssetBundle 'none.bundle' ") + kRuntimeMessage},
        {propsAgain, 0, kAssetBundleLoadFilesAlreadyLoaded,
         "The AssetBundle 'again.bundle' can't be loaded because another AssetBundle with the same files is already loaded."},
    };
    for (const auto& testCase : cases)
    {
        // A fresh vector for each row, so the comparison with one message also rules out a second
        // error.
        std::vector<std::string> errors;
        EXPECT_EQ(LoadForCode(testCase.path, testCase.crc, true, errors), testCase.code) << testCase.path;
        EXPECT_EQ(errors, std::vector<std::string>{testCase.message}) << testCase.path;
    }
    // A refused bundle leaves nothing behind: its files load again once the checks are off.
    for (const std::string& path : {untypedPath, version2Path})
    {
        std::vector<std::string> errors;
        // Had the refused attempt left its files mounted, this load would end with
        // kAssetBundleLoadFilesAlreadyLoaded, as the last row of the table does.
        EXPECT_EQ(LoadForCode(path, 0, false, errors), 0) << path;
        EXPECT_TRUE(errors.empty()) << path;
    }
    // Without a bundle object and without the checks, the empty bundle made for it registers.
    AssetBundle* made = LoadSync(noBundlePath, 0, false);
    // The table refused this same file with kAssetBundleLoadIncompatible. With the checks off the
    // load succeeds, but the bundle was not read from a file: its container is empty, its runtime
    // compatibility 0 and it is not persistent.
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->GetContainer().empty());
    EXPECT_EQ(made->GetRuntimeCompatibility(), 0u);
    EXPECT_FALSE(made->IsPersistent()) << "made at run time";
}

TEST_F(AssetBundleLoadOperationTest, AnOperationWhoseArchiveNeverOpenedFinishesWithoutBundleOrMessage)
{
    test::LogCapture log;
    // No file is written under this name, and Open is not called either, so no failure is
    // recorded.
    test::TestBundleFileOperation* operation = test::TestBundleFileOperation::Make(m_Folder.Join("never.bundle"));
    operation->Retain();
    // Finishing must cope with an operation that has neither an archive nor an error. The count
    // goes from 2 to 3 with the Retain and back to 2 here, as only the finisher's reference is
    // given up.
    operation->FinishAndRelease();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetAssetBundleInstanceID(), 0);
    EXPECT_EQ(operation->GetReferenceCount(), 2) << "the creator's and this test's";
    operation->Release();
    operation->Release();
    EXPECT_TRUE(log.Records().empty());
}

// Damaged copies of a bundle: each load fails cleanly, naming the bundle, or loads a bundle
// whose assets can all be asked for.
TEST_F(AssetBundleLoadOperationTest, TruncatedAndBitFlippedBundlesAreRefusedCleanly)
{
    // Which error a damaged input meets is not the point: they stay off the terminal.
    const auto damaged = test::ExpectedLogRecords::AllowingAnyErrorOrWarning();
    AssetBundleWriter writer("CAB-sweep");
    writer.GetBundle().SetAssetBundleName("sweep");
    // The dependency, the reference from chair to texture, the two container entries and the main
    // asset put many kinds of records into the file, so that the damage below falls on varied
    // data.
    writer.GetBundle().AddDependency("other");
    auto* chair = Make<test::LoadingTestAsset>("chair");
    auto* texture = Make<test::LoadingTestTexture>("texture");
    chair->AddReference(texture);
    writer.AddAsset("assets/chair", *chair, {chair, texture});
    writer.AddAsset("assets/texture", *texture, {texture});
    writer.SetMainAsset(chair, {chair, texture});
    const std::string original = WriteBundle(writer, "original.bundle", kCompressionLz4, 256);
    // The damaged copies are made from these bytes and written to another file, so the original
    // stays intact through both sweeps.
    const std::string bytes = test::TempFolder::ReadFile(original);
    ASSERT_GT(bytes.size(), 200u);

    auto attempt = [&](const std::string& damaged, const std::string& what) {
        const std::string path = m_Folder.Join("sweep.bundle");
        // The unnamed stream is closed at the end of this statement, so the whole copy is on disk
        // before LoadSync opens it. Truncating matters too, or a shorter copy would keep the tail
        // of the one before.
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        test::LogCapture log;
        // With an expected CRC of 0 the damage is not caught up front and reaches the code that
        // reads the archive and its files, which is what the sweep is meant to exercise.
        AssetBundle* bundle = LoadSync(path, 0, true);
        if (bundle == nullptr)
        {
            // One message with either the archive's file name or the name of the file inside it is
            // enough, since the damage may be met at either level.
            bool named = false;
            for (const std::string& message : log.Messages())
                named = named || message.find("sweep.bundle") != std::string::npos || message.find("CAB-sweep") != std::string::npos;
            EXPECT_TRUE(named) << what;
            return;
        }
        dynamic_array<Object*> loaded(kMemTempAlloc);
        // How many assets come back is not checked, as damage may have changed the tables. What
        // counts is that the calls return.
        bundle->LoadAllAssets(String(), &test::BundleTestClasses::object, loaded);
        bundle->LoadMainAsset();
        // Each attempt uses the same inner file names, so a bundle left loaded would make the next
        // attempt fail as already loaded and hide what its own damage does.
        AssetBundle::Unload(bundle, true, true);
    };
    // Each length up to 200 is tried and then every fifth one: 199, 200, 205, 210. The full length
    // is left out, so the copy is always shorter than the original.
    for (size_t length = 0; length < bytes.size(); length += (length < 200 ? 1 : 5))
        attempt(bytes.substr(0, length), "truncated to " + std::to_string(length));
    for (size_t position = 0; position < bytes.size(); position += 2)
    {
        std::string flipped = bytes;
        // The bit follows from the position: positions 0, 2, 4 and 6 flip the values 1, 4, 16 and
        // 64, and then the pattern repeats. Exactly one bit differs from the original.
        flipped[position] = static_cast<char>(flipped[position] ^ (1 << (position % 8)));
        attempt(flipped, "bit flipped at " + std::to_string(position));
    }
}

// A streamed-scene bundle: its scene is found by path and by name with both files in the
// store, and loading the scene brings in its preload range, here an object of another bundle.
class StreamedSceneBundleTest : public AssetBundleLoadOperationTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then a new SceneManager replaces the existing one so that
        // no scene of an earlier test is seen, and the assets module is initialized once that
        // manager exists.
        AssetBundleLoadOperationTest::SetUp();
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        InitializeAssetsModule();
    }
    void TearDown() override
    {
        // Runs against the order of SetUp: the module goes while the SceneManager still exists,
        // and the scenes' objects are destroyed before the manager and the base fixture go. A new
        // manager is made at the end because the next SetUp, and other tests, start by finding
        // one.
        CleanupAssetsModule();
        for (Scene* scene : GetSceneManager().scenes)
        {
            scene->DestroyRootGameObjects();
            scene->DestroyLevelManagers();
        }
        SceneManager::DestroyInstance(nullptr);
        AssetBundleLoadOperationTest::TearDown();
        SceneManager::CreateInstance(nullptr);
    }
};

TEST_F(StreamedSceneBundleTest, ItsSceneIsFoundByPathAndNameAndLoadsWithItsPreloads)
{
    AssetBundleWriter base("CAB-base");
    base.GetBundle().SetAssetBundleName("base");
    auto* shared = Make<test::LoadingTestTexture>("shared");
    base.AddAsset("assets/shared", *shared, {shared});

    AssetBundleWriter scenes("BuildPlayer-Level1.sharedAssets");
    scenes.GetBundle().SetAssetBundleName("level");
    scenes.GetBundle().SetIsStreamedSceneAssetBundle(true);
    scenes.GetBundle().AddDependency("base");
    // The level bundle names shared in its preload table although that object is stored in the
    // base bundle's file, so the writer has to know where the base bundle's objects are.
    scenes.MapObjectsOfBundle(base);
    auto* level = Make<test::LoadingTestAsset>("level data");
    scenes.AddObject(*level);
    // The scene's entry names what it needs from the other bundle.
    scenes.GetBundle().AddPreloadEntry(shared->GetInstanceID());
    // The range starts at 0 and has length 1, which is the single preload entry added just above.
    scenes.AddRawEntry("Assets/Maps/Level1.morix", 0, 0, 1);
    // The scene itself: one root, which the scene's clean-up destroys.
    AssetFileWriter& sceneFile = scenes.AddSerializedFile("BuildPlayer-Level1");
    test::SceneTestObjects sceneObjects;
    GameObject* root = sceneObjects.MakeGameObject("root");
    sceneFile.AddObject(*root);
    // A GameObject and its transform are separate objects in the file, so the transform has to be
    // added as well.
    sceneFile.AddObject(test::SceneTestObjects::TransformOf(root));
    AssetBundle* baseBundle = LoadSync(WriteBundle(base, "base.bundle"));
    AssetBundle* sceneBundle = LoadSync(WriteBundle(scenes, "level.bundle"));
    ASSERT_NE(baseBundle, nullptr);
    ASSERT_NE(sceneBundle, nullptr);
    // The objects made in memory have been written and must go now. If shared stayed alive,
    // finding it later would not prove that the scene load brought it in. The pointer must not be
    // used from here on.
    DeleteMadeObjects();

    // The bare name, the path without extension and the path without its leading folder must all
    // lead to the same scene and the same pair of files.
    for (const char* text : {"Level1", "Assets/Maps/Level1", "Maps/Level1.morix"})
    {
        String scenePath, dataFile, sharedAssets;
        EXPECT_TRUE(GetSceneManager().CanLoadSceneFromAssetBundle(String(text), scenePath, dataFile, sharedAssets)) << text;
        EXPECT_STREQ(scenePath.c_str(), "Assets/Maps/Level1.morix") << text;
        EXPECT_STREQ(dataFile.c_str(), "archive:/BuildPlayer-Level1/BuildPlayer-Level1") << text;
        EXPECT_STREQ(sharedAssets.c_str(), "archive:/BuildPlayer-Level1/BuildPlayer-Level1.sharedAssets") << text;
    }
    String unused;
    // Only the case of the first letter differs from the name that was found above: names are
    // compared exactly.
    EXPECT_FALSE(GetSceneManager().CanLoadSceneFromAssetBundle(String("level1"), unused, unused, unused));

    // Since the object itself is gone, its ID is asked for by file and local identifier 2. The
    // name check after the load confirms that this is shared.
    const InstanceID sharedID = GetObjectStore().InstanceIDForFileObject(String("archive:/CAB-base/CAB-base"), 2);
    // Loading both bundles must not have loaded the object yet; only then does its presence after
    // the scene load say anything about the preload range.
    ASSERT_EQ(FindInInstanceIDMap(sharedID, false), nullptr);
    AsyncOperation* load = GetSceneManager().LoadSceneByNameOrIndex(String("Level1"), -1, SceneLoadMode::Additive, false);
    ASSERT_NE(load, nullptr);
    GetPreloadQueue().WaitForAllOperations();
    load->Release();
    Object* preloaded = FindInInstanceIDMap(sharedID, false);
    ASSERT_NE(preloaded, nullptr) << "the scene's preload range came from the other bundle";
    EXPECT_STREQ(preloaded->GetName(), "shared");
    // The bundle's files stay open for its next scene load; its unload closes them.
    String scenePath, dataFile, sharedAssets;
    EXPECT_TRUE(GetSceneManager().CanLoadSceneFromAssetBundle(String("Level1"), scenePath, dataFile, sharedAssets));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
