/*
 * Tests the object store by writing small asset files to disk, turning a path and a path ID into
 * an instance ID, and dereferencing that ID so that the store opens the file and reads the object.
 * The fixture supplies the store, the writing helpers and the paths; ConsoleCapture and the log
 * helpers collect what is printed or logged, so messages are compared as well as objects. Most
 * expectations rest on order: path IDs and file indices follow the order of adding, and a file
 * stays closed until something asks for its content. The PendingTable and LoadProgress tests at
 * the end use neither the fixture nor any file.
 */
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/ObjectStore/MismatchedSerialization.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/Tests/Fixtures/ObjectStoreTestSupport.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::StoreItem;

// Plain console lines (LogPrintf) written while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        // The lines are static because the hook is a plain function pointer that carries no
        // instance. Clearing them here keeps an earlier capture's output out of this one, but it
        // also means a second capture made while the first lives would empty the first one's
        // lines.
        s_Lines.clear();
        m_Previous = GetConsoleHook();
        SetConsoleHook(&ConsoleCapture::Hook);
    }
    // Puts back the hook found at construction, so nested captures have to end in reverse order of
    // their creation; otherwise a hook that was already replaced would be installed again.
    ~ConsoleCapture() { SetConsoleHook(m_Previous); }
    static const std::vector<std::string>& Lines() { return s_Lines; }

private:
    static bool Hook(ConsoleKind, const char* format, va_list arguments)
    {
        char buffer[512];
        // A line longer than 511 characters is cut, since vsnprintf counts the terminating zero
        // within the buffer's 512 bytes.
        vsnprintf(buffer, sizeof(buffer), format, arguments);
        s_Lines.push_back(buffer);
        return false;
    }
    static inline std::vector<std::string> s_Lines;
    ConsoleHook m_Previous;
};

// Tests built on this class follow one pattern: write a file, get an instance ID for one of its
// path IDs with IDOf, and dereference it. Only the dereference loads the object, which lets a test
// look at the store between the steps.
class ObjectStoreTest : public test::ObjectStoreFixture
{
protected:
    // One StoreItem of the value at the path ID, written alone into a file.
    std::string WriteSingleItem(const std::string& name, int32_t value, int64_t pathID = 1)
    {
        AssetFileWriter writer;
        StoreItem* item = MakeForWriting<StoreItem>();
        item->m_Value = value;
        AssetFileObjectOptions options;
        options.pathID = pathID;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // do not compile in a function that returns a string. On a mismatch the test fails but the
        // file is still written.
        EXPECT_EQ(writer.AddObject(*item, options), pathID);
        return WriteFile(writer, name);
    }

    // Get() is what makes the store load the object; the result is null when it cannot. The cast
    // is unchecked, so the ID must belong to a StoreItem. Objects of other classes are fetched
    // through their own PPtr type or through PPtr<Object> in the tests below.
    StoreItem* Load(InstanceID instanceID) { return static_cast<StoreItem*>(PPtr<StoreItem>::FromInstanceID(instanceID).Get()); }
};

// The second argument of PathToFileIndex decides whether an unknown path is added (true) or merely
// looked up (false, giving -1). The order of the calls matters: 'other.assets' is looked up before
// 'Other.assets' is added, so the -1 followed by index 1 shows that a lookup leaves no entry
// behind.
TEST_F(ObjectStoreTest, PathsMatchWithoutRegardToAsciiCaseAndKeepTheirFirstSpelling)
{
    ObjectStore& store = Store();
    store.Lock();
    const int32_t first = store.PathToFileIndex(String("Folder/Level.ASSETS"), true);
    const int32_t again = store.PathToFileIndex(String("folder/level.assets"), true);
    const int32_t absent = store.PathToFileIndex(String("other.assets"), false);
    const int32_t second = store.PathToFileIndex(String("Other.assets"), true);
    store.Unlock();

    EXPECT_EQ(first, 0);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(absent, -1);
    EXPECT_EQ(second, 1);
    // Two spellings are kept per file: the lower-case one, by which paths are compared, and the
    // one first given, by which the file is opened. The second request for index 0 used another
    // spelling and did not replace the first.
    EXPECT_STREQ(store.FileIndexToPath(0).c_str(), "folder/level.assets");
    EXPECT_STREQ(store.FileIndexToOpenPath(0).c_str(), "Folder/Level.ASSETS");
    EXPECT_EQ(store.GetFileCount(), 2);
    EXPECT_STREQ(store.FileIndexToExternalReference(1).pathName.c_str(), "other.assets");
}

// Opening has to use the spelling that was first given. With the lower-cased table path, a
// case-sensitive disk would not find 'MixedCase.assets' and the load below would give null.
TEST_F(ObjectStoreTest, FilesOpenOnFirstUseUnderTheirOwnSpellingOnACaseSensitiveDisk)
{
    // The folder name has upper-case letters of its own; the path table lower-cases them.
    const std::string path = WriteSingleItem("MixedCase.assets", 41);
    // Getting an instance ID enters the path into the table but does not open the file, which the
    // next line checks. The file opens inside Load.
    const InstanceID instanceID = IDOf(path, 1);
    EXPECT_FALSE(Store().IsFileOpen(String(path.c_str())));

    StoreItem* item = Load(instanceID);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_Value, 41);
    EXPECT_TRUE(Store().IsFileOpen(String(path.c_str())));
}

// Follows the numbering of files from disk to store. Inside a file, ID 0 is the file itself and
// IDs from 1 on are its externals in the order they were added; the store maps these local numbers
// to its own global indices when it opens the file.
TEST_F(ObjectStoreTest, ExternalsGetGlobalIndicesWhenTheirFileOpens)
{
    AssetFileWriter other;
    StoreItem* remote = MakeForWriting<StoreItem>();
    remote->m_Value = 7;
    other.AddObject(*remote);
    const std::string otherPath = WriteFile(other, "other.assets");
    AssetFileWriter third;
    StoreItem* far = MakeForWriting<StoreItem>();
    third.AddObject(*far);
    const std::string thirdPath = WriteFile(third, "third.assets");

    AssetFileWriter writer;
    // Mapping tells the writer which file the objects of the other writer live in, so the pointers
    // to remote and far can be written as external references. The order of these two calls fixes
    // the local IDs checked below: other.assets becomes 1 and third.assets becomes 2.
    writer.MapExternalObjects(other, otherPath.c_str());
    writer.MapExternalObjects(third, thirdPath.c_str());
    StoreItem* local = MakeForWriting<StoreItem>();
    local->m_Target = remote;
    local->m_Other = far;
    writer.AddObject(*local);
    const std::string mainPath = WriteFile(writer, "main.assets");

    ObjectStore& store = Store();
    store.Lock();
    const int32_t mainIndex = store.PathToFileIndex(String(mainPath.c_str()), true);
    // GetFile opens main.assets, and that registers its externals. The two lookups that follow
    // pass false, so they would give -1 if opening had not added the paths.
    ASSERT_NE(store.GetFile(mainIndex), nullptr);
    const int32_t otherIndex = store.PathToFileIndex(String(otherPath.c_str()), false);
    const int32_t thirdIndex = store.PathToFileIndex(String(thirdPath.c_str()), false);
    ASSERT_NE(otherIndex, -1);
    ASSERT_NE(thirdIndex, -1);
    EXPECT_EQ(store.GetFileEntry(otherIndex)->file, nullptr) << "an external gets an index, not an open";

    int32_t value = -1;
    const FileIDMap* localToGlobal = store.GetLocalToGlobal(mainIndex);
    ASSERT_TRUE(localToGlobal->Find(0, value));
    EXPECT_EQ(value, mainIndex);
    ASSERT_TRUE(localToGlobal->Find(1, value));
    EXPECT_EQ(value, otherIndex);
    ASSERT_TRUE(localToGlobal->Find(2, value));
    EXPECT_EQ(value, thirdIndex);
    // The opposite map serves for turning a global index back into the number the file itself
    // uses: the third file's global index gives 2 again.
    ASSERT_TRUE(store.GetGlobalToLocal(mainIndex)->Find(thirdIndex, value));
    EXPECT_EQ(value, 2);

    struct Case
    {
        LocalReference reference;
        int32_t fileIndex; // -1: resolves to 0
        int64_t pathID;
    };
    // Path ID 5 does not exist in third.assets, yet {2, 5} resolves, because turning a reference
    // into an ID does not look into the target file. The three refused cases are a file ID past
    // the two externals, path ID 0, which is the null reference, and a negative file ID.
    const Case cases[] = {
        {{0, 1}, mainIndex, 1}, {{1, 1}, otherIndex, 1}, {{2, 5}, thirdIndex, 5}, {{3, 1}, -1, 0}, {{1, 0}, -1, 0}, {{-1, 4}, -1, 0},
    };
    for (const Case& c : cases)
    {
        const InstanceID resolved = store.LocalReferenceToInstanceIDInFile(mainIndex, c.reference);
        if (c.fileIndex == -1)
        {
            EXPECT_EQ(resolved, 0) << c.reference.m_FileID << "/" << c.reference.m_PathID;
            continue;
        }
        FileObjectReference back;
        // Translating the new instance ID back has to give the same file index and path ID, so
        // both directions of the remapper are checked at once.
        ASSERT_TRUE(store.GetRemapper().InstanceIDToFileReference(resolved, back));
        EXPECT_EQ(back.serializedFileIndex, c.fileIndex);
        EXPECT_EQ(back.pathID, c.pathID);
    }
    // Without an active read file only the file itself could be meant, and it is unknown.
    EXPECT_EQ(store.LocalReferenceToInstanceID(LocalReference{1, 1}), 0);
    store.Unlock();
}

// The two level objects point at each other and one of them also points into a second file, so
// this covers a cycle and a cross-file reference together. Nothing is loaded beyond the object
// asked for until one of its references is dereferenced.
TEST_F(ObjectStoreTest, ReferencesResolveAcrossTwoFilesAndLoadWhenDereferenced)
{
    AssetFileWriter shared;
    StoreItem* texture = MakeForWriting<StoreItem>();
    texture->m_Value = 300;
    shared.AddObject(*texture);
    const std::string sharedPath = WriteFile(shared, "shared.assets");

    AssetFileWriter level;
    level.MapExternalObjects(shared, sharedPath.c_str());
    StoreItem* first = MakeForWriting<StoreItem>();
    StoreItem* second = MakeForWriting<StoreItem>();
    first->m_Value = 1;
    first->m_Target = second;
    first->m_Other = texture;
    second->m_Value = 2;
    second->m_Target = first;
    level.AddObject(*first);
    level.AddObject(*second);
    const std::string levelPath = WriteFile(level, "level.assets");
    DeleteWritten();

    StoreItem* loaded = Load(IDOf(levelPath, 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Value, 1);
    EXPECT_TRUE(loaded->IsPersistent());
    // References get their IDs without loading what they name.
    EXPECT_EQ(loaded->m_Target.GetInstanceID(), IDOf(levelPath, 2));
    EXPECT_EQ(loaded->m_Other.GetInstanceID(), IDOf(sharedPath, 1));
    EXPECT_FALSE(IsInMemory(loaded->m_Target.GetInstanceID()));
    EXPECT_FALSE(IsInMemory(loaded->m_Other.GetInstanceID()));
    // The shared file has an index by now, as its instance ID was compared above, but reading a
    // reference into it did not open it.
    EXPECT_FALSE(Store().IsFileOpen(String(sharedPath.c_str())));

    // This dereference opens shared.assets and loads the texture from it; the one for the sibling
    // reads from the level file, which is open already.
    StoreItem* remote = static_cast<StoreItem*>(loaded->m_Other.Get());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->m_Value, 300);
    StoreItem* sibling = static_cast<StoreItem*>(loaded->m_Target.Get());
    ASSERT_NE(sibling, nullptr);
    EXPECT_EQ(sibling->m_Value, 2);
    EXPECT_EQ(sibling->m_Target.Get(), loaded) << "the back reference finds the object already in memory";

    // Each object was awoken once on each side, with mode 3.
    int loadingAwakes = 0;
    int mainAwakes = 0;
    // Three objects were loaded in all, the two of the level and the shared one, so both counters
    // must end at 3. The back reference from the sibling adds no record because it found the
    // object in memory.
    for (const test::AwakeRecord& record : test::StoreTestObject::TakeRecords())
    {
        if (record.onLoadingThread)
            ++loadingAwakes;
        else
        {
            ++mainAwakes;
            EXPECT_EQ(record.mode, kAwakeModeLoadedFromFile);
        }
    }
    EXPECT_EQ(loadingAwakes, 3);
    EXPECT_EQ(mainAwakes, 3);
}

// Slot 0 holds the image of the '.resG' companion and slot 1 that of '.res'. A '.resS' file beside
// the asset file gets no image, so slot 2 stays null in the cases below even when that file
// exists.
TEST_F(ObjectStoreTest, ResourceImagesAreMadeOnlyForResGAndRes)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> companions;
        bool slot0;
        bool slot1;
    };
    const Case cases[] = {
        {"none.assets", {}, false, false},
        {"onlyS.assets", {"resS"}, false, false},
        {"onlyRes.assets", {"res"}, false, true},
        {"onlyG.assets", {"resG"}, true, false},
        {"all.assets", {"resG", "res", "resS"}, true, true},
    };
    for (const Case& c : cases)
    {
        const std::string path = WriteSingleItem(c.name, 1);
        // Sizes differ by position so that the slots can be told apart: for all.assets, resG gets
        // 10 bytes, res 11 and resS 12. Swapped slots would show up in the size checks below,
        // which run just for the case with both images.
        for (size_t i = 0; i < c.companions.size(); ++i)
            std::ofstream(path + "." + c.companions[i]) << std::string(10 + i, 'x');
        Store().Lock();
        AssetFile* file = Store().GetFileForPath(String(path.c_str()));
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(file->GetResourceImage(0) != nullptr, c.slot0) << c.name;
        EXPECT_EQ(file->GetResourceImage(1) != nullptr, c.slot1) << c.name;
        EXPECT_EQ(file->GetResourceImage(2), nullptr) << c.name;
        if (c.slot0 && c.slot1)
        {
            EXPECT_EQ(file->GetResourceImage(0)->GetSize(), 10u) << "read whole";
            EXPECT_EQ(file->GetResourceImage(1)->GetSize(), 11u);
        }
        Store().Unlock();
    }
}

TEST_F(ObjectStoreTest, ResourceImageRangesAreCheckedAgainstTheImage)
{
    // These are beginnings of messages, not whole ones, since the rest contains a path that
    // depends on the test folder. The numbers in them follow from the cases below: an offset of 16
    // + 1 = 17, a size of 16 - 0 + 1 = 17, and 0xFFFFFFF0, which is 4294967280 in decimal.
    test::ExpectedLogRecords expected({"Resource image data at offset 17 lies outside the 16 bytes of the image for '",
                                       "Resource image range of 17 bytes at offset 0 does not fit its image",
                                       "Resource image data at offset 4294967280 lies outside the 16 bytes of the image for '",
                                       "Resource image for '"});
    AssetFileWriter writer;
    const char payload[] = "0123456789abcdef";
    const uint32_t offset = writer.AddResourceData(kAssetFileResourceImageRes, payload, 16);
    const uint32_t imageSize = static_cast<uint32_t>(writer.GetResourceImage(kAssetFileResourceImageRes).size());
    struct Case
    {
        int32_t slot;
        uint32_t offset;
        uint32_t size;
        bool fetched;
    };
    // The payload is 16 bytes at offset 0 of a 16-byte image. The first two cases end exactly at
    // the image's end, the third reads one byte past it, and the fourth starts past it with size
    // 0, which is refused too. In the fifth, 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a
    // check that adds offset and size in that width would let it through. The last names slot 0,
    // for which no data was added.
    const Case cases[] = {
        {1, offset, 16, true},        {1, offset + 4, 12, true},     {1, offset, imageSize - offset + 1, false},
        {1, imageSize + 1, 0, false}, {1, 0xFFFFFFF0u, 0x20, false}, {0, 0, 1, false},
    };
    std::vector<int64_t> pathIDs;
    for (const Case& c : cases)
    {
        test::StoreBlob* blob = MakeForWriting<test::StoreBlob>();
        blob->m_Slot = c.slot;
        blob->m_Offset = c.offset;
        blob->m_Size = c.size;
        pathIDs.push_back(writer.AddObject(*blob));
    }
    const std::string path = WriteFile(writer, "blobs.assets");
    ASSERT_TRUE(std::filesystem::exists(path + ".res"));

    test::LogCapture log;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        auto* blob = static_cast<test::StoreBlob*>(PPtr<test::StoreBlob>::FromInstanceID(IDOf(path, pathIDs[i])).Get());
        // A refused range leaves the blob itself loaded; it shows in m_Fetched and not as a null
        // object.
        ASSERT_NE(blob, nullptr) << i;
        EXPECT_EQ(blob->m_Fetched, cases[i].fetched) << i;
        if (cases[i].fetched)
        {
            // The stored offset is relative to the image, so subtracting the payload's offset
            // gives the place in the payload: the second case, at offset + 4 with 12 bytes, must
            // yield '456789abcdef'.
            EXPECT_EQ(blob->m_Bytes, std::string(payload + (cases[i].offset - offset), cases[i].size)) << i;
        }
    }
    EXPECT_FALSE(log.Records().empty()) << "every refused range is logged";
}

// Four files are opened, and three of them have a reason to stay: one has a destroyed object on
// record, one is a stream and one carries the keep-loaded flag. Just the plain file may go.
TEST_F(ObjectStoreTest, UnloadUnusedFilesKeepsStreamsAndFilesWithDestroyedObjects)
{
    const std::string plain = WriteSingleItem("plain.assets", 1);
    const std::string destroyed = WriteSingleItem("destroyed.assets", 2);
    const std::string streamData = WriteSingleItem("stream.data", 3);
    const std::string keep = WriteSingleItem("keep.assets", 4);
    const String streamName("archive:/cab-1/stream.assets");

    const InstanceID plainID = IDOf(plain, 1);
    ASSERT_NE(Load(plainID), nullptr);
    const InstanceID destroyedID = IDOf(destroyed, 1);
    ASSERT_NE(Load(destroyedID), nullptr);
    // The stream is registered under an archive name that is no path on disk, while its bytes come
    // from stream.data. Later calls have to use the archive name, as the store knows the stream by
    // that.
    ASSERT_TRUE(Store().OpenStreamFile(streamName, String(streamData.c_str()), kTransferOptionObjectStoreRead, 0, AssetFile::kWholeFile));
    Store().Lock();
    Store().GetFileForPath(String(keep.c_str()))->SetKeepLoaded(true);
    Store().Unlock();

    // Deleting a persistent object records it as destroyed in its file.
    Object::Delete(GetInstanceIDMap()->Find(destroyedID));
    EXPECT_FALSE(Store().IsObjectAvailable(destroyedID));
    dynamic_array<int64_t> listed(kMemTempAlloc);
    Store().ListObjectsOfFile(String(destroyed.c_str()), listed);
    EXPECT_TRUE(listed.empty());

    {
        ConsoleCapture console;
        Store().UnloadUnusedFiles();
        ASSERT_EQ(console.Lines().size(), 1u);
        // Four files were loaded (plain, destroyed, the stream and keep) and one goes, so the
        // message counts 1 unloaded and 3 left.
        EXPECT_EQ(console.Lines()[0], "Unloading 1 Unused Serialized files (Serialized files now loaded: 3)\n");
    }
    EXPECT_FALSE(Store().IsFileOpen(String(plain.c_str())));
    EXPECT_TRUE(Store().IsFileOpen(String(destroyed.c_str())));
    EXPECT_TRUE(Store().IsFileOpen(streamName));
    EXPECT_TRUE(Store().IsFileOpen(String(keep.c_str())));
    EXPECT_TRUE(Store().IsStreamFile(streamName));

    // The unloaded file opens again on demand and its object keeps its ID.
    Object::DeleteWithoutStore(GetInstanceIDMap()->Find(plainID));
    StoreItem* reloaded = Load(plainID);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetInstanceID(), plainID);
    EXPECT_EQ(reloaded->m_Value, 1);

    // Forgetting the destroyed objects lets the file go; a stream leaves the stream set.
    Store().UnloadFile(String(destroyed.c_str()), true);
    Store().UnloadFile(streamName, false);
    EXPECT_FALSE(Store().IsStreamFile(streamName));
    EXPECT_TRUE(Store().IsObjectAvailable(IDOf(destroyed, 1)));
}

// A second open under the same name is refused with an error and must leave the first stream
// working, which the load at the end proves by reading the value 5.
TEST_F(ObjectStoreTest, SecondStreamOpenOfOnePathIsRefused)
{
    test::ExpectedLogRecords expected({"Tryng to load a stream which is already loaded."});
    const std::string data = WriteSingleItem("bundle.data", 5);
    const String name("archive:/cab/level.assets");
    ASSERT_TRUE(Store().OpenStreamFile(name, String(data.c_str()), kTransferOptionObjectStoreRead, 0, AssetFile::kWholeFile));
    test::LogCapture log;
    EXPECT_FALSE(Store().OpenStreamFile(name, String(data.c_str()), kTransferOptionObjectStoreRead, 0, AssetFile::kWholeFile));
    EXPECT_TRUE(log.Contains("Tryng to load a stream which is already loaded."));
    // This name is new, so the refusal comes from the data file that does not exist and not from
    // the check for a stream loaded twice.
    EXPECT_FALSE(Store().OpenStreamFile(String("archive:/cab/missing.assets"), String(PathOf("missing.data").c_str()),
                                        kTransferOptionObjectStoreRead, 0, AssetFile::kWholeFile));
    StoreItem* item = Load(IDOf("archive:/cab/level.assets", 1));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_Value, 5);
}

// An empty error message does not mean that a load succeeded: the good file and the missing one
// both give it. The table therefore checks the object and the message separately.
TEST_F(ObjectStoreTest, LoadErrorsGiveTheirMessagesAndNullObjects)
{
    test::ExpectedLogRecords expected({"Invalid serialized file header (file size 0, metadata size 4, data offset 0, 24 bytes readable)."});
    const std::string good = WriteSingleItem("good.assets", 1);
    // A 20-byte big-endian header of format version 18.
    const std::string newer = PathOf("newer.assets");
    {
        const unsigned char header[20] = {0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0};
        // The ofstream is a temporary, so it is closed, and its bytes are on disk, at the end of
        // this statement and before the store looks at the path.
        std::ofstream(newer, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    // Format version 17 with a file size of 0.
    const std::string garbage = PathOf("garbage.assets");
    {
        const unsigned char header[24] = {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
        std::ofstream(garbage, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    const std::string missing = PathOf("missing.assets");

    struct Case
    {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {good, ""},
        {newer, "Failed to load '" + newer + "' because its serialized file version is higher than what this version of Morix supports."},
        {garbage, "Unknown error occurred while loading '" + garbage + "'."},
        {missing, ""},
    };
    test::LogCapture log;
    for (const Case& c : cases)
    {
        const InstanceID instanceID = IDOf(c.path, 1);
        StoreItem* item = Load(instanceID);
        // Just the good file may give an object. The other three must give null and leave the
        // store able to go on with the next case.
        EXPECT_EQ(item != nullptr, c.path == good) << c.path;
        EXPECT_STREQ(Store().GetLoadErrorMessage(String(c.path.c_str())).c_str(), c.message.c_str());
    }
    EXPECT_STREQ(Store().GetLoadErrorMessage(String("")).c_str(), "");
}

// Every dereference of a reference into a file that cannot be had asks the store again (a
// material's shader is looked up at each frame): a missing file that another file names is
// reported once, by name, and a file that fails to open gives its reader's message once and is
// not read again until it changes on disk. A file asked for by path alone is reported by whoever
// asked for it (scene loading, the player's start-up), not by the store.
TEST_F(ObjectStoreTest, AFileThatCannotBeHadIsReportedOnceAndNotReopenedUntilItChanges)
{
    // The sizes 380, 329 and 352 are read from the header of source.assets, so a change to
    // StoreItem's layout or to what the writer puts into a file changes them. The 30 readable
    // bytes are the length to which the file is cut below.
    test::ExpectedLogRecords expected(
        {"The serialized file \"",
         "Invalid serialized file header (file size 380, metadata size 329, data offset 352, 30 bytes readable)."});
    const std::string source = WriteSingleItem("source.assets", 7);
    std::ifstream input(source, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 40u);
    const std::string missing = PathOf("missing.assets");
    const std::string truncated = PathOf("truncated.assets");
    // A level whose two objects name path ID 1 of each of the two shared files.
    std::string levelPath;
    {
        AssetFileWriter level;
        for (const std::string& shared : {missing, truncated})
        {
            StoreItem* item = MakeForWriting<StoreItem>();
            item->m_Other = PPtr<Object>::FromInstanceID(IDOf(shared, 1));
            // There is no object behind this instance ID, because neither shared file exists yet.
            // The writer has to be told which path and path ID the ID stands for before AddObject
            // writes the reference.
            level.MapExternalReference(item->m_Other.GetInstanceID(), shared.c_str(), 1);
            level.AddObject(*item);
        }
        levelPath = WriteFile(level, "level.assets");
        DeleteWritten();
    }
    // Writes the first 30 bytes of a good file, too few for its contents. The file named by
    // missing is deliberately not created until the end of the test.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 30);
    const auto countRecords = [](const test::LogCapture& log, const std::string& text) {
        int count = 0;
        for (const test::CapturedRecord& record : log.Records())
            count += record.message.find(text) != std::string::npos ? 1 : 0;
        return count;
    };

    test::LogCapture log;
    for (int64_t pathID : {1, 2})
    {
        StoreItem* referrer = Load(IDOf(levelPath, pathID));
        ASSERT_NE(referrer, nullptr);
        const InstanceID named = referrer->m_Other.GetInstanceID();
        // Five rounds of three queries make fifteen requests per reference. All of them must
        // answer null or false, and together they may add one record per file.
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(referrer->m_Other.Get(), nullptr);
            EXPECT_FALSE(Store().IsObjectAvailable(named));
            EXPECT_EQ(Store().ClassOfInstanceID(named), nullptr);
        }
    }
    EXPECT_EQ(countRecords(log, "The serialized file \"" + missing + "\" is missing: the objects it holds cannot be loaded."), 1);
    EXPECT_EQ(countRecords(log, "Invalid serialized file header"), 1) << "read once";
    // Two records exist in all, and the other one is about the missing file, so the record that
    // names the truncated path has to be the header error itself.
    EXPECT_EQ(countRecords(log, truncated), 1);
    EXPECT_EQ(log.Records().size(), 2u);
    EXPECT_STREQ(Store().GetLoadErrorMessage(String(truncated.c_str())).c_str(),
                 ("Unknown error occurred while loading '" + truncated + "'.").c_str());
    // Asked for by path, a missing file leaves its report to the caller.
    const std::string unnamed = PathOf("unnamed.assets");
    // No file refers to unnamed.assets, so the load gives null without a record and the count
    // stays at 2.
    EXPECT_EQ(Load(IDOf(unnamed, 1)), nullptr);
    EXPECT_EQ(log.Records().size(), 2u);

    // Once there, or whole again, each file opens at the next access.
    std::ofstream(missing, std::ios::binary) << bytes;
    // Replaces the 30 bytes by the whole file. The earlier failure is remembered for the file as
    // it was, so this change has to make the store try again; the same holds for the missing file,
    // which now appears. Both are copies of the source and must give its value 7.
    std::ofstream(truncated, std::ios::binary | std::ios::trunc) << bytes;
    for (const std::string& path : {missing, truncated})
    {
        StoreItem* item = Load(IDOf(path, 1));
        ASSERT_NE(item, nullptr) << path;
        EXPECT_EQ(item->m_Value, 7);
    }
    EXPECT_EQ(log.Records().size(), 2u);
}

// Feeds the loader many broken variants of one good file. Each variant gets its own file name, so
// a failure remembered for one path cannot hide how the next one is handled.
TEST_F(ObjectStoreTest, DamagedFilesNeverCrashAndGiveNullObjects)
{
    // Which error a damaged input meets is not the point: they stay off the terminal.
    const auto damaged = test::ExpectedLogRecords::AllowingAnyErrorOrWarning();
    const std::string good = WriteSingleItem("source.assets", 9);
    std::ifstream input(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 40u);

    test::LogCapture log;
    int loaded = 0;
    // Cuts at 0, 3, 6 and so on, staying below the full length, so each file lacks at least its
    // last byte and none may give an object.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        const std::string path = PathOf("cut" + std::to_string(cut) + ".assets");
        std::ofstream(path, std::ios::binary) << bytes.substr(0, cut);
        if (StoreItem* item = Load(IDOf(path, 1)))
        {
            ++loaded;
            EXPECT_LE(item->m_Value, 9);
        }
    }
    for (size_t flip = 0; flip < bytes.size(); flip += 5)
    {
        std::string damaged = bytes;
        // XOR with a value other than zero is sure to change the byte.
        damaged[flip] = static_cast<char>(damaged[flip] ^ 0x5A);
        const std::string path = PathOf("flip" + std::to_string(flip) + ".assets");
        std::ofstream(path, std::ios::binary) << damaged;
        // The result is ignored on purpose: a changed byte may fall where the object still loads,
        // for example within its value. The test asks just that the call returns.
        Load(IDOf(path, 1));
    }
    EXPECT_EQ(loaded, 0) << "no truncated file opens";
}

// One writer produces two files with the same content: no type trees and a foreign engine version.
// Just the path they are asked for by differs, so the difference in outcome comes from the store's
// special handling of the built-in resources.
TEST_F(ObjectStoreTest, BuiltinResourcesOpenWithoutVersionCheckAndHideTheirObjects)
{
    test::ExpectedLogRecords expected({"Invalid serialized file version."});
    AssetFileWriter writer;
    writer.SetHasTypeTrees(false);
    writer.SetEngineVersion("0.0.1x-other");
    StoreItem* item = MakeForWriting<StoreItem>();
    item->m_Value = 77;
    writer.AddObject(*item);
    const std::string builtin = WriteFile(writer, "builtin.resources");
    const std::string ordinary = WriteFile(writer, "ordinary.assets");

    // The remap sends the well-known resource path to the file made for this test. It has to be in
    // place before the first load by that path.
    Store().SetPathRemap(String(kDefaultResourcesPath), String(builtin.c_str()));
    test::LogCapture log;
    StoreItem* hidden = Load(IDOf("Library/Morix Default Resources", 1));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->m_Value, 77);
    EXPECT_EQ(hidden->GetHideFlags(), 63u);
    // The ordinary file is refused because without type trees its layout cannot be matched to
    // another engine version. This is the source of the expected 'Invalid serialized file
    // version.' record.
    EXPECT_EQ(Load(IDOf(ordinary, 1)), nullptr) << "another engine version without type trees does not open";
    EXPECT_STREQ(Store().RemapPath(String(kDefaultResourcesPath)).c_str(), builtin.c_str());

    // An empty to path removes the pair.
    Store().SetPathRemap(String(kDefaultResourcesPath), String());
    // With the pair gone, RemapPath gives the same result as plain file system resolution.
    EXPECT_STREQ(Store().RemapPath(String(kDefaultResourcesPath)).c_str(), ResolveFileSystemPath(String(kDefaultResourcesPath)).c_str());
}

// Shows two ways to detach an object from its file without loading it first. The recording mode
// makes the path ID count as destroyed; the forgetting mode cuts just the tie between this
// instance ID and the path ID.
TEST_F(ObjectStoreTest, UnpersistentObjectsLeaveTheirFile)
{
    AssetFileWriter writer;
    for (int i = 0; i < 3; ++i)
        writer.AddObject(*MakeForWriting<StoreItem>());
    const std::string path = WriteFile(writer, "three.assets");
    const InstanceID second = IDOf(path, 2);
    EXPECT_TRUE(Store().IsObjectAvailable(second));

    // Afterwards the path ID is gone from the listing, which leaves 1 and 3, and the instance ID
    // no longer leads to any file.
    Store().MakeObjectUnpersistent(second, kUnpersistRecordDestroyed);
    EXPECT_FALSE(Store().IsObjectAvailable(second));
    dynamic_array<int64_t> listed(kMemTempAlloc);
    Store().ListObjectsOfFile(String(path.c_str()), listed);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], 1);
    EXPECT_EQ(listed[1], 3);
    FileObjectReference reference;
    EXPECT_FALSE(Store().InstanceIDToFileReference(second, reference));

    // Mode 0 detaches without recording: a new ID for the path ID still loads it.
    const InstanceID third = IDOf(path, 3);
    Store().MakeObjectUnpersistent(third, kUnpersistForgetFile);
    // The old instance ID no longer stands for path ID 3, so asking again creates another one. The
    // object itself is still available under the new ID, unlike the destroyed one above.
    const InstanceID renewed = IDOf(path, 3);
    EXPECT_NE(renewed, third);
    EXPECT_TRUE(Store().IsObjectAvailable(renewed));
}

// Classes are answered from the file's own type information, before any object is loaded. The test
// sets apart three levels of knowledge: a class that can be produced, a class known just by its
// number, and an ID that belongs to nothing.
TEST_F(ObjectStoreTest, ClassQueriesAnswerFromTheFile)
{
    AssetFileWriter writer;
    writer.AddObject(*MakeForWriting<StoreItem>());
    writer.AddObject(*MakeForWriting<test::StoreBlob>());
    AssetFileObjectOptions unknown;
    unknown.classID = test::kStoreUnknownClassID;
    // Writes StoreItem's data under a class ID for which there is no factory, so path ID 3 is a
    // well-formed object that cannot be produced.
    writer.AddObject(*MakeForWriting<StoreItem>(), unknown);
    const std::string path = WriteFile(writer, "classes.assets");

    const InstanceID ids[] = {IDOf(path, 1), IDOf(path, 2), IDOf(path, 3), 0, 12345};
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    // One answer per ID comes back in the same order. The ID 0 and the unmapped 12345 get null
    // entries and are not skipped, so the positions still match the input.
    Store().ClassesOfInstanceIDs(ids, std::size(ids), classes);
    ASSERT_EQ(classes.size(), 5u);
    EXPECT_EQ(classes[0], &StoreItem::s_TypeRecord);
    EXPECT_EQ(classes[1], &test::StoreBlob::s_TypeRecord);
    ASSERT_NE(classes[2], nullptr);
    EXPECT_EQ(classes[2]->classID, test::kStoreUnknownClassID);
    EXPECT_EQ(classes[3], nullptr);
    EXPECT_EQ(classes[4], nullptr);
    EXPECT_EQ(GetProducibleClassOfInstanceID(ids[0]), &StoreItem::s_TypeRecord);
    EXPECT_EQ(GetProducibleClassOfInstanceID(ids[2]), nullptr) << "a class without factory cannot be produced";
    // Availability asks only that the recorded class is not abstract.
    EXPECT_TRUE(Store().IsObjectAvailable(ids[2]));

    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> listedClasses(kMemTempAlloc);
    Store().ListObjectsAndClassesOfFile(String(path.c_str()), pathIDs, listedClasses);
    ASSERT_EQ(pathIDs.size(), 2u) << "only producible objects are listed";
    EXPECT_EQ(listedClasses[1], &test::StoreBlob::s_TypeRecord);

    std::set<InstanceID> collected;
    Store().CollectInstanceIDsOfFile(String(path.c_str()), collected);
    // Path ID 3 is missing here for the same reason as in the listing above: its class cannot be
    // produced.
    EXPECT_EQ(collected, (std::set<InstanceID>{ids[0], ids[1]}));
    EXPECT_STREQ(Store().PathOfInstanceID(ids[1]).c_str(), AssignLowercase(String(path.c_str())).c_str());
    EXPECT_EQ(Store().PathIDOfInstanceID(ids[1]), 2);
}

// The wording depends on how much is known of the class: no type record at all, a record with a
// factory, or a record with just a class ID.
TEST_F(ObjectStoreTest, MismatchReportsNameTheClass)
{
    test::ExpectedLogRecords expectedRecords(
        {"Mismatched serialization in an unknown class. (Read 12 bytes but expected 16 bytes)",
         "Mismatched serialization in the builtin class 'StoreItem'. (Read 12 bytes but expected 16 bytes)",
         "Mismatched serialization in the unknown class with type id '4321'. (Read 12 bytes but expected 16 bytes)"});
    StoreItem* object = MakeForWriting<StoreItem>();
    TypeRecord noFactory;
    noFactory.classID = 4321;
    struct Case
    {
        const TypeRecord* type;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "Mismatched serialization in an unknown class. (Read 12 bytes but expected 16 bytes)"},
        {&StoreItem::s_TypeRecord, "Mismatched serialization in the builtin class 'StoreItem'. (Read 12 bytes but expected 16 bytes)"},
        {&noFactory, "Mismatched serialization in the unknown class with type id '4321'. (Read 12 bytes but expected 16 bytes)"},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        // The expected size comes before the size read, in the opposite order to the message,
        // which names the 12 bytes read first.
        ReportMismatchedSerialization(c.type, 16, 12, *object);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, c.message);
        EXPECT_EQ(records[0].type, kLogTypeError);
    }
}

// While a file is the active write file, translating an instance ID into a local reference can
// change that file: a target in another file is added to its list of externals. Without an active
// write file the same call gives the null reference.
TEST_F(ObjectStoreTest, ActiveWriteFileGainsExternalsForReferencedFiles)
{
    const std::string target = WriteSingleItem("target.assets", 1);
    const std::string output = WriteSingleItem("output.assets", 2);
    ObjectStore& store = Store();
    store.Lock();
    // Neither path ID 4 in the target nor 3 in the output exists; the translation works on the
    // numbers and does not ask whether an object is there.
    const InstanceID referenced = IDOf(target, 4);
    const InstanceID own = IDOf(output, 3);
    EXPECT_EQ(store.InstanceIDToLocalReference(referenced).m_PathID, 0) << "no active write file";
    const int32_t outputIndex = store.PathToFileIndex(String(output.c_str()), true);
    AssetFile* file = store.GetFile(outputIndex);
    ASSERT_NE(file, nullptr);
    // The count is taken before the first translation, because that call adds the external. A new
    // external at list position n gets file ID n + 1, as file ID 0 means the file itself; with no
    // externals before, the target gets file ID 1 and sits at position 0.
    const size_t externals = file->GetExternalCount();
    store.SetActiveFile(ObjectStore::kActiveWriteFile, outputIndex);
    const LocalReference toTarget = store.InstanceIDToLocalReference(referenced);
    const LocalReference again = store.InstanceIDToLocalReference(referenced);
    const LocalReference toSelf = store.InstanceIDToLocalReference(own);
    // The active file is cleared before the checks, so nothing after this point can add externals
    // to it.
    store.ClearActiveFile(ObjectStore::kActiveWriteFile);
    EXPECT_EQ(toTarget.m_FileID, static_cast<int32_t>(externals + 1));
    EXPECT_EQ(toTarget.m_PathID, 4);
    EXPECT_EQ(again.m_FileID, toTarget.m_FileID) << "the file is added once";
    EXPECT_EQ(file->GetExternalCount(), externals + 1);
    EXPECT_STREQ(file->GetExternal(externals).pathName.c_str(), AssignLowercase(String(target.c_str())).c_str());
    // An object of the active write file itself is written with file ID 0 and adds no external.
    EXPECT_EQ(toSelf.m_FileID, 0);
    EXPECT_EQ(toSelf.m_PathID, 3);
    EXPECT_EQ(store.InstanceIDToLocalReference(0).m_PathID, 0);
    store.Unlock();
}

// Takes the store down and sets it up again to see what creation alone provides. Loading by ID
// without a store must give null, as the object model reaches the store through these hooks.
TEST_F(ObjectStoreTest, SetUpFillsTheObjectModelHooksAndTheConversions)
{
    DestroyObjectStore();
    EXPECT_EQ(GetObjectStoreHooks(), nullptr);
    EXPECT_EQ(LoadObjectByInstanceID(2), nullptr);
    // The table of conversions is emptied first; otherwise the entries made when the fixture set
    // up its store could satisfy the checks below.
    ClearConversions();
    CreateObjectStore();
    ASSERT_NE(GetObjectStoreHooks(), nullptr);
    EXPECT_NE(GetObjectStoreHooks()->loadObject, nullptr);
    // The count is tied to the set of registered conversions, so adding or removing one means
    // changing this number too.
    EXPECT_EQ(GetConversionCount(), 79u);
    EXPECT_NE(FindConversion("int", "float"), nullptr);
}

// Opening the file adds 70 more paths to the file table while the file's own entry is in use. If
// the table moves its entries as it grows, anything still pointing at the old place would go
// wrong, and the value or the last reference would not come out right.
TEST_F(ObjectStoreTest, ManyExternalsRegisterWhileTheFileTableGrows)
{
    constexpr int kExternals = 70;
    AssetFileWriter writer;
    std::vector<std::string> externals;
    for (int i = 0; i < kExternals; ++i)
    {
        externals.push_back(PathOf("ext" + std::to_string(i) + ".assets"));
        writer.AddExternal(externals.back().c_str());
    }
    StoreItem* item = MakeForWriting<StoreItem>();
    // The path is that of the last external already added, so the reference uses it and no 71st
    // external appears. The ID -4000 serves just as a key that ties the pointer on the next line
    // to path ID 9 of that file.
    writer.MapExternalReference(-4000, externals.back().c_str(), 9);
    item->m_Target = PPtr<Object>::FromInstanceID(-4000);
    item->m_Value = 3;
    writer.AddObject(*item);
    const std::string path = WriteFile(writer, "many.assets");

    StoreItem* loaded = Load(IDOf(path, 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Value, 3);
    EXPECT_EQ(loaded->m_Target.GetInstanceID(), IDOf(externals.back(), 9));
    // 70 externals and many.assets itself make 71 entries. The local map of the file has the same
    // size: file ID 0 for itself and 1 to 70 for the externals. It is found under index 0 because
    // many.assets was the first path registered.
    EXPECT_EQ(Store().GetFileCount(), kExternals + 1);
    Store().Lock();
    EXPECT_EQ(Store().GetLocalToGlobal(0)->size(), static_cast<size_t>(kExternals + 1));
    Store().Unlock();
}

// The file stores StoreItem's fields under the class ID of StoreItemRevised, which has one field
// more. Loading therefore has to go by the stored type tree and match fields, instead of reading
// the bytes in the order of the current class.
TEST_F(ObjectStoreTest, ChangedLayoutsAreReadThroughTheStoredTree)
{
    test::ExpectedLogRecords expected({"The stored layout of StoreItemRevised in \""});
    AssetFileWriter writer;
    StoreItem* target = MakeForWriting<StoreItem>();
    StoreItem* item = MakeForWriting<StoreItem>();
    item->m_Value = 12;
    item->m_Other = target;
    AssetFileObjectOptions revised;
    revised.classID = test::kStoreItemRevisedClassID;
    writer.AddObject(*item, revised);
    // The target is added after the item that refers to it, and the reference still comes out as
    // path ID 2. The order of adding gives path IDs 1 (revised), 2 (target) and 3 (revised).
    writer.AddObject(*target);
    writer.AddObject(*MakeForWriting<StoreItem>(), revised);
    const std::string path = WriteFile(writer, "revised.assets");

    test::LogCapture log;
    auto* loaded = static_cast<test::StoreItemRevised*>(PPtr<Object>::FromInstanceID(IDOf(path, 1)).Get());
    ASSERT_NE(loaded, nullptr);
    // The load went through PPtr<Object> and an unchecked cast, so the class is verified before
    // the members of StoreItemRevised are used further.
    ASSERT_TRUE(loaded->IsDerivedFrom(&test::StoreItemRevised::s_TypeRecord));
    EXPECT_EQ(loaded->m_Value, 12);
    EXPECT_FLOAT_EQ(loaded->m_Added, 2.5f) << "a field the file lacks keeps its value";
    EXPECT_EQ(loaded->m_Other.GetInstanceID(), IDOf(path, 2));
    // Loads a second object of the same stored type, so that the single message expected below
    // proves the report is made per type.
    ASSERT_NE(PPtr<Object>::FromInstanceID(IDOf(path, 3)).Get(), nullptr);
    // The field the stored layout lacks is named once for the type, not once an object.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"The stored layout of StoreItemRevised in \"" + path +
                                       "\" differs from the one this player reads, and its objects keep their defaults where "
                                       "it does: 'm_Added' (float) is not stored."});
}

// Builds an object by hand whose stored size is larger than what its class reads. The load still
// succeeds, and the difference is reported as an error.
TEST_F(ObjectStoreTest, ObjectsWhoseStoredSizeDiffersAreReportedByClass)
{
    test::ExpectedLogRecords expectedRecords(
        {"Mismatched serialization in the builtin class 'StoreItem'. (Read 28 bytes but expected 32 bytes)"});
    StoreItem* shape = MakeForWriting<StoreItem>();
    TypeTree tree;
    GenerateTypeTree(*shape, tree, kTransferOptionNone);
    AssetFileWriter writer;
    AssetFileTypeDesc desc;
    desc.classID = test::kStoreItemClassID;
    // The description holds a pointer to the tree. The tree is declared before the writer, so it
    // lives longer than the writer that was given it.
    desc.tree = &tree;
    const int32_t typeIndex = writer.AddType(desc);
    // m_Value 5, two null references, then four bytes the class does not read.
    uint8_t bytes[32] = {5};
    bytes[28] = 0xEE;
    ASSERT_EQ(writer.AddObjectData(typeIndex, bytes, sizeof(bytes), 1), 1);
    const std::string path = WriteFile(writer, "longer.assets");

    test::LogCapture log;
    StoreItem* item = Load(IDOf(path, 1));
    ASSERT_NE(item, nullptr) << "the object keeps what was read";
    EXPECT_EQ(item->m_Value, 5);
    EXPECT_TRUE(log.Contains("Mismatched serialization in the builtin class 'StoreItem'. (Read 28 bytes but expected 32 bytes)"));
}

TEST_F(ObjectStoreTest, TolerantReadsThatEndShortOfTheObjectByMoreThanItsPaddingAreReported)
{
    test::ExpectedLogRecords expectedRecords(
        {"The stored layout of StoreItemRevised in \"",
         "Mismatched serialization in the builtin class 'StoreItemRevised'. (Read 28 bytes but expected 32 bytes)",
         "Mismatched serialization in the builtin class 'StoreItemRevised'. (Read 28 bytes but expected 60 bytes)"});
    // StoreItem's 28 bytes read as StoreItemRevised through the stored tree, with padding after
    // them: the read walks every stored field and ends after the 28.
    StoreItem* shape = MakeForWriting<StoreItem>();
    TypeTree tree;
    GenerateTypeTree(*shape, tree, kTransferOptionNone);
    AssetFileWriter writer;
    AssetFileTypeDesc desc;
    desc.classID = test::kStoreItemRevisedClassID;
    desc.tree = &tree;
    const int32_t typeIndex = writer.AddType(desc);
    struct Case
    {
        int64_t pathID;
        size_t size;
        bool reported;
    };
    // The read ends after 28 bytes in each case. Up to three bytes more pass as padding, so 28 and
    // 31 are accepted, while 32 and 60 leave 4 and 32 bytes unread and are reported.
    const Case cases[] = {{1, 28, false}, {2, 31, false}, {3, 32, true}, {4, 60, true}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(c.size, 0);
        // The first byte is the low byte of m_Value, so each object carries its own path ID as its
        // value. That shows the right object was read even where its size is reported as wrong.
        bytes[0] = static_cast<uint8_t>(c.pathID);
        ASSERT_EQ(writer.AddObjectData(typeIndex, bytes.data(), bytes.size(), c.pathID), c.pathID);
    }
    const std::string path = WriteFile(writer, "short.assets");
    for (const Case& c : cases)
    {
        test::LogCapture log;
        auto* item = static_cast<test::StoreItemRevised*>(PPtr<Object>::FromInstanceID(IDOf(path, c.pathID)).Get());
        ASSERT_NE(item, nullptr) << c.size;
        EXPECT_EQ(item->m_Value, c.pathID);
        const std::string mismatch = "Mismatched serialization in the builtin class 'StoreItemRevised'. (Read 28 bytes but expected " +
                                     std::to_string(c.size) + " bytes)";
        EXPECT_EQ(log.Contains(mismatch), c.reported) << c.size;
    }
}

// Stored bytes written out by hand, little-endian as the writer lays them out.
struct StoredBytes
{
    // Grows with each call. The calls return the object itself so that they can be chained in the
    // order of the class's fields, and nothing checks the result against a type.
    std::vector<uint8_t> bytes;

    StoredBytes& Int32(int32_t value)
    {
        // Lowest byte first: 300, which is 0x12C, becomes 2C 01 00 00. The cast to unsigned makes
        // the shift well defined for negative values as well.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        return *this;
    }
    StoredBytes& Reference(int32_t fileID, int64_t pathID)
    {
        // A stored reference takes 12 bytes, the file ID first and the 64-bit path ID after it
        // without a gap.
        Int32(fileID);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(pathID) >> (8 * i)));
        return *this;
    }
};

int32_t AddStoredType(AssetFileWriter& writer, Object& shape, int32_t classID, TypeTree& tree)
{
    // Fills the caller's tree and hands the writer its address, so the tree has to stay alive
    // while the writer may use it. Shape and class ID need not belong together: the tests pass a
    // StoreItem with the class ID of StoreItemRevised to get a type whose stored layout differs
    // from its class.
    GenerateTypeTree(shape, tree, kTransferOptionNone);
    AssetFileTypeDesc desc;
    desc.classID = classID;
    desc.tree = &tree;
    return writer.AddType(desc);
}

// References to things that do not exist, or are of the wrong class, must not stop a load. They
// become null or find nothing, and a message says which object and field holds them and why.
TEST_F(ObjectStoreTest, StoredReferencesThatNameNothingAreReportedOncePerObjectAndField)
{
    test::ExpectedLogRecords expectedRecords({"The StoreItem with path ID 10 of \"", "The StoreLink with path ID 12 of \"",
                                              "The stored layout of StoreItemRevised in \"", "The StoreItemRevised with path ID 13 of \""});
    AssetFileWriter writer;
    TypeTree itemTree;
    TypeTree linkTree;
    const int32_t itemType = AddStoredType(writer, *MakeForWriting<StoreItem>(), test::kStoreItemClassID, itemTree);
    const int32_t linkType = AddStoredType(writer, *MakeForWriting<test::StoreLink>(), test::kStoreLinkClassID, linkTree);
    // StoreItem's bytes read as StoreItemRevised, through the stored tree.
    const int32_t revisedType = AddStoredType(writer, *MakeForWriting<StoreItem>(), test::kStoreItemRevisedClassID, itemTree);
    // Objects 1 and 2 are the targets of the cases below: a StoreItem that may be referred to, and
    // an object of a class that a StoreItem field may not hold.
    ASSERT_EQ(writer.AddObject(*MakeForWriting<StoreItem>()), 1);
    AssetFileObjectOptions atTwo;
    atTwo.pathID = 2;
    ASSERT_EQ(writer.AddObject(*MakeForWriting<test::StoreDereferencer>(), atTwo), 2);
    struct Case
    {
        int64_t pathID;
        int32_t type;
        StoredBytes stored;
    };
    // Object 10 names a missing path ID and a file ID 4 where the file lists no others. Object 12
    // names the wrong class in m_Item; then comes an array of three, of which 98 and 97 are
    // missing and 1 is fine. Object 13 has a good reference to object 10 and a missing one to 96.
    const Case cases[] = {
        {10, itemType, StoredBytes().Int32(7).Reference(0, 99).Reference(4, 1)},
        // Held references that name what they may, and a null one: nothing to say.
        {11, itemType, StoredBytes().Int32(8).Reference(0, 1).Reference(0, 0)},
        {12, linkType, StoredBytes().Reference(0, 2).Int32(3).Reference(0, 98).Reference(0, 1).Reference(0, 97)},
        {13, revisedType, StoredBytes().Int32(9).Reference(0, 10).Reference(0, 96)},
    };
    for (const Case& c : cases)
        ASSERT_EQ(writer.AddObjectData(c.type, c.stored.bytes.data(), c.stored.bytes.size(), c.pathID), c.pathID);
    const std::string path = WriteFile(writer, "dangling.assets");

    test::LogCapture log;
    for (const Case& c : cases)
        ASSERT_NE(PPtr<Object>::FromInstanceID(IDOf(path, c.pathID)).Get(), nullptr) << c.pathID;
    const auto record = [&](const char* object, const char* field, const std::string& why) {
        return "The " + std::string(object) + " holds a reference in '" + field + "' that names nothing (" + why + "): it stays null.";
    };
    const std::string file = "\"" + path + "\"";
    const std::vector<std::string> expected = {
        record(("StoreItem with path ID 10 of " + file).c_str(), "m_Target", "path ID 99 is not in " + file + " (file index 0)"),
        record(("StoreItem with path ID 10 of " + file).c_str(), "m_Other",
               "file index 4 (path ID 1) is not one of the 0 other files the file lists"),
        record(("StoreLink with path ID 12 of " + file).c_str(), "m_Item",
               "path ID 2 of " + file + " (file index 0) is a StoreDereferencer, not a StoreItem"),
        record(("StoreLink with path ID 12 of " + file).c_str(), "m_Items",
               "path ID 98 is not in " + file + " (file index 0) (and 1 more of its references)"),
        record(("StoreItemRevised with path ID 13 of " + file).c_str(), "m_Other", "path ID 96 is not in " + file + " (file index 0)"),
    };
    std::vector<std::string> reported;
    // The log also holds the message about the layout of StoreItemRevised, so the records are
    // filtered before the comparison. Their order has to be that of the loads and, within an
    // object, that of the fields.
    for (const std::string& message : log.Messages())
        if (message.find("that names nothing") != std::string::npos)
            reported.push_back(message);
    EXPECT_EQ(reported, expected);

    // A reference to a missing object keeps the ID its file reference has, and finds nothing.
    auto* first = static_cast<StoreItem*>(PPtr<Object>::FromInstanceID(IDOf(path, 10)).Get());
    EXPECT_EQ(first->m_Target.GetInstanceID(), IDOf(path, 99));
    EXPECT_EQ(first->m_Target.Get(), nullptr);
    // File ID 4 leads to no file, so there is nothing to make an ID from and the reference reads
    // as 0. The missing path ID above is different: its file is known, so it keeps an ID that
    // finds nothing.
    EXPECT_EQ(first->m_Other.GetInstanceID(), 0);
}

// A reference into a closed file cannot be checked when it is read, because reading opens nothing.
// The check waits, and the messages appear when the target file opens for some other reason.
TEST_F(ObjectStoreTest, ReferencesIntoAFileNotOpenYetAreLookedForWhenItOpens)
{
    test::ExpectedLogRecords expectedRecords(
        {"The StoreItem with path ID 4 of \"", "The StoreLink with path ID 6 of \"", "The serialized file \""});
    AssetFileWriter shared;
    ASSERT_EQ(shared.AddObject(*MakeForWriting<StoreItem>()), 1);
    const std::string sharedPath = WriteFile(shared, "shared.assets");
    AssetFileWriter level;
    TypeTree tree;
    const int32_t type = AddStoredType(level, *MakeForWriting<StoreItem>(), test::kStoreItemClassID, tree);
    ASSERT_EQ(level.AddExternal(sharedPath.c_str()), 1);
    ASSERT_EQ(level.AddExternal(PathOf("gone.assets").c_str()), 2);
    // One reference names an object the shared file lacks, one names its object, one a file
    // that is not there.
    const StoredBytes stored = StoredBytes().Int32(1).Reference(1, 77).Reference(1, 1);
    const StoredBytes toGone = StoredBytes().Int32(2).Reference(2, 5).Reference(0, 0);
    ASSERT_EQ(level.AddObjectData(type, stored.bytes.data(), stored.bytes.size(), 4), 4);
    ASSERT_EQ(level.AddObjectData(type, toGone.bytes.data(), toGone.bytes.size(), 5), 5);
    // A field whose first reference names its object and two later ones nothing.
    TypeTree linkTree;
    const int32_t linkType = AddStoredType(level, *MakeForWriting<test::StoreLink>(), test::kStoreLinkClassID, linkTree);
    // The good reference comes first, then 88 and 87, which the shared file lacks. The report must
    // start with 88, the first one that fails, and count 87 as one more.
    const StoredBytes links = StoredBytes().Reference(1, 1).Int32(3).Reference(1, 1).Reference(1, 88).Reference(1, 87);
    ASSERT_EQ(level.AddObjectData(linkType, links.bytes.data(), links.bytes.size(), 6), 6);
    const std::string levelPath = WriteFile(level, "level.assets");

    test::LogCapture log;
    StoreItem* item = Load(IDOf(levelPath, 4));
    ASSERT_NE(item, nullptr);
    StoreItem* other = Load(IDOf(levelPath, 5));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(PPtr<Object>::FromInstanceID(IDOf(levelPath, 6)).Get(), nullptr);
    EXPECT_FALSE(Store().IsFileOpen(String(sharedPath.c_str()))) << "reading a reference opens nothing";
    // Three objects with four bad references have been read by now, but neither target file has
    // been looked at, so nothing may be reported yet.
    EXPECT_TRUE(log.Records().empty());

    // Asking for the one valid target opens shared.assets, and that settles the waiting checks for
    // objects 4 and 6, in the order in which they were read.
    ASSERT_NE(item->m_Other.Get(), nullptr);
    const std::string quotedShared = "\"" + sharedPath + "\"";
    const std::vector<std::string> expected = {
        "The StoreItem with path ID 4 of \"" + levelPath + "\" holds a reference in 'm_Target' that names nothing (path ID 77 is not in " +
            quotedShared + " (file index 1)): it stays null.",
        "The StoreLink with path ID 6 of \"" + levelPath + "\" holds a reference in 'm_Items' that names nothing (path ID 88 is not in " +
            quotedShared + " (file index 1) (and 1 more of its references)): it stays null.",
    };
    EXPECT_EQ(log.Messages(), expected);
    // Cleared so that the next comparison sees just what the dereference into gone.assets adds.
    log.Clear();
    EXPECT_EQ(other->m_Target.Get(), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"The serialized file \"" + PathOf("gone.assets") +
                                                       "\" is missing: the objects it holds cannot be loaded."})
        << "a file that is not there is reported as such, not each reference into it";
}

// The shared file is let go once its objects are loaded, as the managers' file is after start-up,
// and the level that names them is read again and again, as a scene reloaded: a reference to a
// loaded object is checked at once, and only one to an object not loaded waits for the file,
// once however often its referrer was read.
TEST_F(ObjectStoreTest, ReferencesIntoAFileLetGoAreCheckedAgainstItsLoadedObjects)
{
    test::ExpectedLogRecords expected({"The StoreLink with path ID 6 of \"", "The StoreItem with path ID 4 of \""});
    AssetFileWriter shared;
    ASSERT_EQ(shared.AddObject(*MakeForWriting<StoreItem>()), 1);
    AssetFileObjectOptions atTwo;
    atTwo.pathID = 2;
    ASSERT_EQ(shared.AddObject(*MakeForWriting<test::StoreDereferencer>(), atTwo), 2);
    const std::string sharedPath = WriteFile(shared, "shared.assets");
    AssetFileWriter level;
    ASSERT_EQ(level.AddExternal(sharedPath.c_str()), 1);
    TypeTree itemTree;
    TypeTree linkTree;
    const int32_t itemType = AddStoredType(level, *MakeForWriting<StoreItem>(), test::kStoreItemClassID, itemTree);
    const int32_t linkType = AddStoredType(level, *MakeForWriting<test::StoreLink>(), test::kStoreLinkClassID, linkTree);
    // The item names the shared item and an object the shared file lacks; the link's item is
    // the shared object of another class.
    const StoredBytes item = StoredBytes().Int32(1).Reference(1, 1).Reference(1, 77);
    const StoredBytes link = StoredBytes().Reference(1, 2).Int32(0);
    ASSERT_EQ(level.AddObjectData(itemType, item.bytes.data(), item.bytes.size(), 4), 4);
    ASSERT_EQ(level.AddObjectData(linkType, link.bytes.data(), link.bytes.size(), 6), 6);
    const std::string levelPath = WriteFile(level, "level.assets");

    StoreItem* sharedItem = Load(IDOf(sharedPath, 1));
    ASSERT_NE(sharedItem, nullptr);
    ASSERT_NE(PPtr<Object>::FromInstanceID(IDOf(sharedPath, 2)).Get(), nullptr);
    // Closes the file while its two objects stay in memory. From here on the class of path ID 1
    // and 2 is known from the loaded objects, whereas path ID 77 can be judged just by opening the
    // file.
    Store().UnloadFile(String(sharedPath.c_str()), false);
    ASSERT_FALSE(Store().IsFileOpen(String(sharedPath.c_str())));

    const std::string quotedShared = "\"" + sharedPath + "\"";
    const std::string wrongClass = "The StoreLink with path ID 6 of \"" + levelPath +
                                   "\" holds a reference in 'm_Item' that names nothing (path ID 2 of " + quotedShared +
                                   " (file index 1) is a StoreDereferencer, not a StoreItem): it stays null.";
    for (int read = 1; read <= 3; ++read)
    {
        SCOPED_TRACE(read);
        // In the first round nothing of the level is in memory, so this loop does nothing. In the
        // later rounds it removes the copies, and unloading the file makes the next Load read the
        // level anew.
        for (int64_t pathID : {4, 6})
            if (Object* loaded = GetInstanceIDMap()->Find(IDOf(levelPath, pathID)))
                Object::DeleteWithoutStore(loaded);
        Store().UnloadFile(String(levelPath.c_str()), false);
        test::LogCapture log;
        StoreItem* levelItem = Load(IDOf(levelPath, 4));
        ASSERT_NE(levelItem, nullptr);
        ASSERT_NE(PPtr<Object>::FromInstanceID(IDOf(levelPath, 6)).Get(), nullptr);
        EXPECT_EQ(levelItem->m_Target.Get(), sharedItem);
        // The wrong class is reported again in every round, since the link is read anew each time
        // and its target is in memory for an immediate check.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{wrongClass});
        // The count stays at 1 after the second and third read. Without matching a waiting check
        // to the one already there, it would grow by one per reload.
        EXPECT_EQ(Store().GetDeferredReferenceCheckCount(), 1u) << "the reference to path ID 77 waits, once";
    }
    EXPECT_FALSE(Store().IsFileOpen(String(sharedPath.c_str())));

    // The shared file opens for an object loaded again: the waiting reference is reported once.
    Object::DeleteWithoutStore(sharedItem);
    test::LogCapture log;
    ASSERT_NE(Load(IDOf(sharedPath, 1)), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"The StoreItem with path ID 4 of \"" + levelPath +
                                                       "\" holds a reference in 'm_Other' that names nothing (path ID 77 is not in " +
                                                       quotedShared + " (file index 1)): it stays null."});
    EXPECT_EQ(Store().GetDeferredReferenceCheckCount(), 0u);
}

// The table lets two thirds of its buckets be used: 64 * 2 / 3 = 42 in whole numbers. The loop
// inserts the even IDs from 2 to 84, which are 42 entries, and so spends the budget exactly; the
// 43rd insert has to double the table.
TEST(PendingTable, GrowsTo64ThenDoublesWhenTheFreeCountIsSpent)
{
    PendingTable table(kMemTempAlloc);
    EXPECT_EQ(table.GetBucketCount(), 0u);
    EXPECT_EQ(table.Find(2), nullptr);
    for (InstanceID id = 2; id <= 2 * 42; id += 2)
    {
        PendingEntry entry;
        entry.instanceID = id;
        ASSERT_NE(table.Insert(entry), nullptr);
    }
    EXPECT_EQ(table.GetBucketCount(), 64u);
    EXPECT_EQ(table.GetFreeCount(), 0u);
    PendingEntry next;
    next.instanceID = 1000;
    table.Insert(next);
    EXPECT_EQ(table.GetBucketCount(), 128u);
    EXPECT_EQ(table.size(), 43u);
    // Doubling moves the entries to new buckets, so the old IDs are looked up again to show that
    // none was lost.
    for (InstanceID id = 2; id <= 2 * 42; id += 2)
        ASSERT_NE(table.Find(id), nullptr) << id;

    // A removed ID's bucket is reused without spending the free count.
    const uint32_t freeCount = table.GetFreeCount();
    EXPECT_TRUE(table.Erase(1000));
    EXPECT_FALSE(table.Erase(1000));
    next.requested = true;
    table.Insert(next);
    // Had the new entry taken a fresh bucket, the free count would be one lower. The second Erase
    // above returns false because the ID is gone already.
    EXPECT_EQ(table.GetFreeCount(), freeCount);
    EXPECT_TRUE(table.Find(1000)->requested);
    // Inserting a present ID keeps its entry.
    next.requested = false;
    // Insert hands back the entry already stored, with requested still true, and ignores the one
    // passed in. Callers that want to change a present entry must do it through the returned
    // pointer.
    EXPECT_TRUE(table.Insert(next)->requested);
    table.Clear();
    // Clear gives up the buckets as well as the entries, back to the state of a table just
    // constructed.
    EXPECT_EQ(table.GetBucketCount(), 0u);
    EXPECT_TRUE(table.empty());
}

TEST(PendingTable, ReserveMakesRoomInOneGrowthAndKeepsTheEntries)
{
    PendingTable table(kMemTempAlloc);
    for (InstanceID id = 2; id <= 20; id += 2)
    {
        PendingEntry entry;
        entry.instanceID = id;
        table.Insert(entry);
    }
    // 10 entries and 1,000 more need room for 1,010. A table of 1,024 buckets has a budget of 682,
    // which is too small; 2,048 buckets give 1,365. The free count is then 1,365 - 10 = 1,355.
    table.Reserve(1000);
    // The smallest doubling of 64 whose two thirds hold the 10 entries and 1,000 more.
    EXPECT_EQ(table.GetBucketCount(), 2048u);
    EXPECT_EQ(table.GetFreeCount(), 2048u * 2 / 3 - 10);
    for (InstanceID id = 2; id <= 20; id += 2)
        EXPECT_NE(table.Find(id), nullptr) << id;
    // These 1,000 IDs start above the ones already present, so each insert adds an entry and uses
    // up the reserved room as intended.
    for (InstanceID id = 1000; id < 1000 + 2 * 1000; id += 2)
    {
        PendingEntry entry;
        entry.instanceID = id;
        table.Insert(entry);
    }
    EXPECT_EQ(table.GetBucketCount(), 2048u) << "the reserved room needed no further growth";
    // Room already there changes nothing.
    table.Reserve(10);
    EXPECT_EQ(table.GetBucketCount(), 2048u);
}

// Objects pass through the table with new IDs every time, as a long run's loads make them:
// the deleted buckets they leave are purged by rebuilding at the same size, not by doubling.
TEST(PendingTable, InsertAndEraseChurnKeepsTheSizeOfWhatIsLive)
{
    struct Case
    {
        int live;
        int passes;
        uint32_t buckets;
    };
    // 41 live entries fill more than half of a 64-bucket table's budget: it must double once.
    for (const Case& c : {Case{0, 10000, 64}, Case{1, 10000, 64}, Case{20, 10000, 64}, Case{41, 10000, 128}})
    {
        PendingTable table(kMemTempAlloc);
        // The counter runs on through both loops, so no ID comes twice. A repeated ID could find
        // its own deleted bucket again and the test would not put the table under pressure.
        InstanceID next = 2;
        for (int i = 0; i < c.live; ++i, next += 2)
        {
            PendingEntry entry;
            entry.instanceID = next;
            ASSERT_NE(table.Insert(entry), nullptr);
        }
        for (int pass = 0; pass < c.passes; ++pass, next += 2)
        {
            PendingEntry entry;
            entry.instanceID = next;
            ASSERT_NE(table.Insert(entry), nullptr) << pass;
            ASSERT_TRUE(table.Erase(next)) << pass;
        }
        // Ten thousand IDs went through the table. If deleted buckets counted as content when it
        // is resized, it would have grown far beyond this.
        EXPECT_EQ(table.GetBucketCount(), c.buckets) << c.live << " live";
        EXPECT_EQ(table.size(), size_t(c.live));
        for (InstanceID id = 2; id < 2 + 2 * c.live; id += 2)
            EXPECT_NE(table.Find(id), nullptr) << id;
    }
}

TEST(PendingTable, ReserveAfterChurnRebuildsAtTheSizeThatHoldsTheEntries)
{
    PendingTable table(kMemTempAlloc);
    for (InstanceID id = 2; id <= 10; id += 2)
    {
        PendingEntry entry;
        entry.instanceID = id;
        table.Insert(entry);
    }
    // Spend the free count on entries that come and go.
    for (InstanceID id = 1000; table.GetFreeCount() > 0; id += 2)
    {
        PendingEntry entry;
        entry.instanceID = id;
        table.Insert(entry);
        table.Erase(id);
    }
    EXPECT_EQ(table.GetBucketCount(), 64u);
    // 5 live entries and 30 more make 35, within the budget of 42 for 64 buckets. The free count
    // of 0 must therefore lead to a rebuild at the same size, after which 42 - 5 = 37 places are
    // free.
    table.Reserve(30);
    EXPECT_EQ(table.GetBucketCount(), 64u) << "5 live entries and 30 more fit 64 buckets once the deleted ones are gone";
    EXPECT_EQ(table.GetFreeCount(), 64u * 2 / 3 - 5);
    for (InstanceID id = 2; id <= 10; id += 2)
        EXPECT_NE(table.Find(id), nullptr) << id;
    table.Reserve(100);
    // 5 and 100 make 105. A table of 128 buckets takes 85 and one of 256 takes 170, so the size
    // goes straight to 256.
    EXPECT_EQ(table.GetBucketCount(), 256u);
}

// The reported value is scale * steps / total: one step of four at a scale of 0.9 gives 0.225. The
// fifth step goes past the total and must stay at 0.9, so one operation cannot run into the share
// of the next.
TEST(LoadProgress, StoresItsShareOfTheOperation)
{
    // Starts below zero, a value no step here reports, so the first comparison fails if Step
    // stores nothing.
    std::atomic<float> reported{-1.0f};
    LoadProgress progress;
    progress.progressOut = &reported;
    progress.scale = 0.9f;
    progress.total = 4;
    const float expected[] = {0.225f, 0.45f, 0.675f, 0.9f, 0.9f};
    for (float value : expected)
    {
        progress.Step();
        EXPECT_FLOAT_EQ(reported.load(), value);
    }
    LoadProgress empty;
    empty.progressOut = &reported;
    // Neither total nor scale is set here. A single step must then report the whole operation as
    // done, 1.0, and not a value spoiled by a missing total.
    empty.Step();
    EXPECT_FLOAT_EQ(reported.load(), 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
