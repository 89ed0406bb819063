/*
 * Checks the local-disk handler behind the virtual file system against real files, links, pipes
 * and locks, most of them in a temporary folder that belongs to one test. Some calls enter through
 * the virtual file system or a VfsFile and are passed on to the handler, while others go straight
 * to it through Local() with a LocalEntry. Expected results are read back with the standard
 * library or POSIX calls, so the handler is not judged by its own answers. Environment variables,
 * the working directory, the application path and the data folder belong to the whole process, so
 * tests that change them put them back or do the work in a child process.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ChildProcess.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

// Cuts the folder and one separator off each listed path. The base must come without a trailing
// '/', or the first letter of each name would go too; a listed path equal to the base would make
// substr throw.
std::vector<std::string> ListedNames(const VfsDirectoryList& list, const std::string& base)
{
    std::vector<std::string> names;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        names.push_back(std::string(list[i].path).substr(base.size() + 1));
    // Directory order is up to the file system, so names are sorted to be comparable. The order is
    // by byte: '.' before capitals, capitals before small letters, which is why expected lists run
    // ".git", "CVS", "a.TMP".
    std::sort(names.begin(), names.end());
    return names;
}

class LocalFileSystemListing : public testing::Test
{
protected:
    // Flags come in as a plain integer so that a table can hold 0 as well as the named filter
    // values.
    std::vector<std::string> List(uint32_t flags, bool recursive = false)
    {
        VfsDirectoryList list;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. After a failure the comparison in the caller still runs on
        // whatever was listed.
        EXPECT_TRUE(
            GetVirtualFileSystem()->EnumerateDirectory(m_Folder.Path().c_str(), list, recursive, static_cast<VfsListingFilter>(flags)));
        return ListedNames(list, m_Folder.Path());
    }
    test::TempFolder m_Folder;
};

TEST_F(LocalFileSystemListing, ListsItemsWithTheirKinds)
{
    m_Folder.WriteFile("file.txt");
    m_Folder.WriteFile(".hidden");
    m_Folder.MakeFolder("folder");
    // The link points at a folder, so the item must report both facts: a link itself, and a
    // directory by what it leads to.
    fs::create_directory_symlink(m_Folder.Join("folder"), m_Folder.Join("link"));
    VfsDirectoryList list;
    // The folder is passed with a trailing '/' here. Joining it to the names without a check would
    // give "//", which the path comparison in the loop would catch.
    ASSERT_TRUE(GetVirtualFileSystem()->EnumerateDirectory((m_Folder.Path() + "/").c_str(), list, false, kVfsListAll));
    ASSERT_EQ(list.GetCount(), 4u);
    for (uint64_t i = 0; i < list.GetCount(); ++i)
    {
        const VfsDirectoryItem& item = list[i];
        const std::string name = fs::path(item.path).filename().string();
        EXPECT_EQ(std::string(item.path), m_Folder.Join(name)) << "one '/' between folder and name";
        EXPECT_EQ(item.isDirectory, name == "folder" || name == "link") << name;
        EXPECT_EQ(item.isLink, name == "link") << name;
        EXPECT_EQ(item.isHidden, name == ".hidden") << name;
        // A write time that was never filled in, or converted from zero seconds, would be no later
        // than the epoch and fail here.
        EXPECT_GT(item.lastWriteTime.ticks, DateTime::kUnixEpochTicks) << name;
    }
}

// The names are chosen so that each filter has something close to its target that it must leave
// alone: a folder with a temporary-looking name, a backup name without a leading dot, and a dot
// name of each kind.
TEST_F(LocalFileSystemListing, FilterFlagsDropWhatTheyName)
{
    m_Folder.WriteFile("a.TMP");
    m_Folder.MakeFolder("b.tmp");
    m_Folder.MakeFolder(".git");
    m_Folder.MakeFolder("CVS");
    m_Folder.WriteFile("backup~");
    m_Folder.WriteFile(".profile");
    m_Folder.WriteFile("plain");
    m_Folder.MakeFolder("visible");
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> names;
    };
    // Each row lists what survives, in the byte order ListedNames produces. Skipping temporary
    // files drops "a.TMP" whatever its letter case but keeps "b.tmp", which is a folder. Skipping
    // hidden and backup items drops ".git", ".profile", "CVS" and "backup~", files and folders
    // alike, while the two hidden-only filters go by the leading dot and leave "CVS" and "backup~"
    // in.
    const Case cases[] = {
        {0, {".git", ".profile", "CVS", "a.TMP", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipHiddenAndBackupItems, {"a.TMP", "b.tmp", "plain", "visible"}},
        {kVfsSkipTemporaryFiles, {".git", ".profile", "CVS", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipHiddenFiles, {".git", "CVS", "a.TMP", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipHiddenFolders, {".profile", "CVS", "a.TMP", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipVisibleFiles, {".git", ".profile", "CVS", "b.tmp", "visible"}},
        {kVfsSkipVisibleFolders, {".git", ".profile", "a.TMP", "backup~", "plain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.flags), c.names) << c.flags;
}

TEST_F(LocalFileSystemListing, RecursiveListingPutsChildrenAfterTheirFolderAndSpansBlocks)
{
    // The list must end up with 43 items: 40 files, the folder "many", the folder "deeper" and its
    // one leaf.
    for (int i = 0; i < 40; ++i)
        m_Folder.WriteFile("many/f" + std::to_string(i));
    m_Folder.WriteFile("many/deeper/leaf");
    VfsDirectoryList list;
    ASSERT_TRUE(GetVirtualFileSystem()->EnumerateDirectory(m_Folder.Path().c_str(), list, true, kVfsListAll));
    ASSERT_EQ(list.GetCount(), 43u);
    // "many" is the only item at the top level, so it must come first, ahead of everything found
    // inside it.
    EXPECT_EQ(std::string(list[0].path), m_Folder.Join("many"));
    // Both start at 0, so if neither path is listed the check below compares 0 with 1 and fails.
    size_t deeper = 0;
    size_t leaf = 0;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
    {
        if (std::string(list[i].path) == m_Folder.Join("many/deeper"))
            deeper = i;
        if (std::string(list[i].path) == m_Folder.Join("many/deeper/leaf"))
            leaf = i;
    }
    // "deeper" holds only the leaf, so the leaf must be the very next item. A listing that
    // finished the files of "many" before going down could put some of them between the two.
    EXPECT_EQ(leaf, deeper + 1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(LocalFileSystemListing, MissingFolderOrFileListsNothing)
{
    const std::string file = m_Folder.WriteFile("file");
    for (const std::string& path : {m_Folder.Join("missing"), file})
    {
        VfsDirectoryList list;
        // A plain file is refused just like a missing path, and the list stays empty in both cases
        // instead of holding the file itself.
        EXPECT_FALSE(GetVirtualFileSystem()->EnumerateDirectory(path.c_str(), list, false, kVfsListAll)) << path;
        EXPECT_EQ(list.GetCount(), 0u);
    }
}

TEST(LocalFileSystem, PathQuestions)
{
    LocalFileSystem& local = *GetVirtualFileSystem()->GetLocalHandler();
    EXPECT_TRUE(local.HandlesPath("anything"));
    EXPECT_TRUE(local.IsAbsolutePath("/a"));
    EXPECT_FALSE(local.IsAbsolutePath(""));
    EXPECT_FALSE(local.IsAbsolutePath("a/b"));
    EXPECT_TRUE(local.IsLocal("x"));
    const char* home = std::getenv("HOME");
    // Without a usable HOME there is no value to compare with, so these checks are left out
    // instead of failing.
    if (home != nullptr && home[0] != '\0')
    {
        EXPECT_STREQ(local.GetHomeFolder().c_str(), home);
        EXPECT_EQ(std::string(local.ToLocalPath("~/x").c_str()), std::string(home) + "/x");
    }
}
// Reads in binary mode so that bytes compare exactly. A file that cannot be opened gives an empty
// string, so comparing with "" does not prove that the file exists.
std::string ReadWhole(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Calling the handler directly reaches operations and return values that the tests could not tell
// apart through the calls layered above it.
LocalFileSystem& Local() { return *GetVirtualFileSystem()->GetLocalHandler(); }

// An entry bound straight to the local handler, detached when the scope ends.
class LocalEntry
{
public:
    explicit LocalEntry(const std::string& path) { m_Entry.SetWithHandler(path.c_str(), &Local()); }
    // The entry is bound by hand in the constructor, so it is unbound by hand here, also when a
    // failed ASSERT leaves the test early.
    ~LocalEntry() { m_Entry.Detach(); }
    VfsEntry& operator*() { return m_Entry; }
    VfsEntry* operator->() { return &m_Entry; }

private:
    VfsEntry m_Entry;
};

// Sets (or unsets, for nullopt) an environment variable for the length of a scope.
class ScopedEnvironment
{
public:
    // The old value is copied into a string because the pointer getenv returns may stop being
    // valid once the variable is changed. A variable that did not exist leaves m_Previous empty,
    // which differs from one that existed with an empty value.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Previous = old;
        // An optional holding "" sets the variable to an empty value; only nullopt removes it.
        // UserFolderRule depends on the two being different.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Puts back the earlier value, or removes the variable if there was none. Nested scopes for
    // one name unwind correctly because destructors run in reverse order.
    ~ScopedEnvironment()
    {
        if (m_Previous)
            setenv(m_Name.c_str(), m_Previous->c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    // A copy would restore the variable a second time, possibly after someone else had set it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    std::optional<std::string> m_Previous;
};

using test::InChildProcess;

// Supplies a path with mixed letter case in each component, so that a lookup in any other spelling
// shows whether the names were taken from the disk. The tests assume a file system that tells
// letter cases apart.
class LocalFileSystemCase : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder.MakeFolder("Alpha/Beta");
        m_Folder.WriteFile("Alpha/Beta/file.TXT");
    }
    test::TempFolder m_Folder;
};

TEST_F(LocalFileSystemCase, ComponentsTakeTheLetterCaseFoundOnDisk)
{
    const std::string base = m_Folder.Path();
    struct Case
    {
        std::string path;
        std::string resolved;
    };
    // Matching goes one component at a time and stops at the first one that is not found. In
    // "/ALPHA/nosuch/File" the first becomes "Alpha", "nosuch" has no match, and "File" is then
    // copied without a search. Repeated and trailing separators disappear only in the part that
    // was matched, while "." and ".." stay as written.
    const Case cases[] = {
        {base + "/alpha/BETA/FILE.txt", base + "/Alpha/Beta/file.TXT"},
        {"/" + base + "//alpha//beta//", base + "/Alpha/Beta"},
        {base + "/ALPHA/nosuch/File", base + "/Alpha/nosuch/File"},
        // After a miss the rest is kept as given, separators and all.
        {base + "/alpha/Nosuch//beta/", base + "/Alpha/Nosuch//beta/"},
        {base + "/alpha/beta/file.txt/deeper", base + "/Alpha/Beta/file.TXT/deeper"},
        {base + "/alpha/./BETA/../beta", base + "/Alpha/./Beta/../Beta"},
        // Spelled as on disk: kept, but with the separators the walk makes.
        {base + "/Alpha/Beta/file.TXT", base + "/Alpha/Beta/file.TXT"},
        {base + "/Alpha/Beta/", base + "/Alpha/Beta"},
        {base + "/Alpha//Beta", base + "/Alpha/Beta"},
        {base + "/Alpha/./Beta/../Beta", base + "/Alpha/./Beta/../Beta"},
        {"", ""},
        {"/", "/"},
        {"///", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(LocalFileSystem::ResolvePathCase(c.path.c_str()).c_str()), c.resolved) << c.path;
    // Runs only where the system folder exists in this spelling alone; if "/usr/SHARE" existed as
    // well, the exact spelling would win and the expected answers would be wrong.
    if (fs::is_directory("/usr/share") && !fs::exists("/usr/SHARE"))
    {
        EXPECT_STREQ(LocalFileSystem::ResolvePathCase("/usr/SHARE").c_str(), "/usr/share");
        EXPECT_STREQ(LocalFileSystem::ResolvePathCase("//usr//share//").c_str(), "/usr/share");
        EXPECT_STREQ(LocalFileSystem::ResolvePathCase("/usr/nosuch/File").c_str(), "/usr/nosuch/File");
    }
}

TEST_F(LocalFileSystemCase, RelativePathsAreSearchedFromTheWorkingDirectory)
{
    // The working directory is remembered and put back at the end. The checks in between are
    // EXPECTs, so a failing one does not return before that and leave later tests inside a
    // temporary folder.
    const fs::path previous = fs::current_path();
    fs::current_path(m_Folder.Path());
    // A relative path is corrected but stays relative; the working directory is not put in front
    // of it. A leading "./" is kept as well.
    EXPECT_STREQ(LocalFileSystem::ResolvePathCase("alpha/beta").c_str(), "Alpha/Beta");
    EXPECT_STREQ(LocalFileSystem::ResolvePathCase("./ALPHA//").c_str(), "./Alpha");
    EXPECT_STREQ(LocalFileSystem::ResolvePathCase("missing/alpha").c_str(), "missing/alpha");
    fs::current_path(previous);
}

TEST_F(LocalFileSystemCase, ExactSpellingWinsOverOtherSpellings)
{
    // The two files differ only in letter case and hold different text, so the contents show which
    // one was reached.
    m_Folder.WriteFile("Twin", "upper");
    m_Folder.WriteFile("twin", "lower");
    const std::string base = m_Folder.Path();
    EXPECT_EQ(std::string(LocalFileSystem::ResolvePathCase((base + "/Twin").c_str()).c_str()), base + "/Twin");
    EXPECT_EQ(std::string(LocalFileSystem::ResolvePathCase((base + "/twin").c_str()).c_str()), base + "/twin");
    // Neither spelled as asked: the first in directory order.
    std::string first;
    // Which twin comes first depends on the file system, so the expected name is read from the
    // folder instead of being written into the test.
    for (const fs::directory_entry& item : fs::directory_iterator(base))
    {
        const std::string name = item.path().filename().string();
        if (name == "Twin" || name == "twin")
        {
            first = name;
            break;
        }
    }
    EXPECT_EQ(std::string(LocalFileSystem::ResolvePathCase((base + "/TWIN").c_str()).c_str()), base + "/" + first);
    // Files opened through the file system reach the one spelled as asked.
    VfsFile file;
    ASSERT_TRUE(file.OpenPath((base + "/twin").c_str(), kVfsOpenRead, kVfsOpenFlagsNone));
    char buffer[8];
    uint64_t read = 0;
    // Asking for 8 bytes of a 5-byte file still succeeds; the count passed back says how much of
    // the buffer is filled.
    EXPECT_TRUE(file.Read(sizeof(buffer), buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "lower");
}

// A folder that has not changed for a while is read once for the names it does not hold; a
// name added, removed or renamed in it afterwards is seen by the next lookup all the same.
TEST_F(LocalFileSystemCase, LookupsInAFolderReadEarlierSeeItsLaterChanges)
{
    // Each case has a folder of its own, so one change cannot affect the lookup of another.
    struct Case
    {
        const char* folder;
        std::function<void(const std::string&)> change;
        const char* asked;
        const char* resolved;
    };
    // When the asked name no longer matches anything, the expected answer is the spelling that was
    // asked for: "GAMMA" after the removal, "gamma" after the rename.
    const Case cases[] = {
        {"Added", [](const std::string& folder) { std::ofstream(folder + "/Delta"); }, "DELTA", "Delta"},
        {"Removed", [](const std::string& folder) { fs::remove(folder + "/Gamma"); }, "GAMMA", "GAMMA"},
        {"Renamed", [](const std::string& folder) { fs::rename(folder + "/Gamma", folder + "/Epsilon"); }, "epsilon", "Epsilon"},
        {"RenamedAway", [](const std::string& folder) { fs::rename(folder + "/Gamma", folder + "/Epsilon"); }, "gamma", "gamma"},
    };
    // All folders are prepared before the wait, so a single pause ages the four of them together.
    for (const Case& c : cases)
    {
        m_Folder.MakeFolder(c.folder);
        m_Folder.WriteFile(std::string(c.folder) + "/Gamma");
    }
    // Past the time after which a listing of an unchanged folder is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    for (const Case& c : cases)
    {
        const std::string folder = m_Folder.Path() + "/" + c.folder;
        const auto resolve = [&](const char* name) {
            return std::string(LocalFileSystem::ResolvePathCase((folder + "/" + name).c_str()).c_str());
        };
        // These lookups come before the change so that anything remembered about the folder is in
        // place. They include a name that is missing, because a remembered absence must not
        // outlive the change either.
        EXPECT_EQ(resolve("GAMMA"), folder + "/Gamma") << c.folder;
        EXPECT_EQ(resolve("Nosuch"), folder + "/Nosuch") << c.folder;
        EXPECT_EQ(resolve("gamma"), folder + "/Gamma") << c.folder;
        // The change is followed by a lookup with no pause, so an answer that relied on time
        // passing before it noticed the change would fail.
        c.change(folder);
        EXPECT_EQ(resolve(c.asked), folder + "/" + c.resolved) << c.folder;
    }
}

TEST_F(LocalFileSystemCase, AttachingRewritesTheEntryPath)
{
    const std::string base = m_Folder.Path();
    // The path mixes '/' with backslashes and has the wrong letter case. After construction the
    // entry itself must hold the corrected path, not only find the file through it.
    VfsEntry entry((base + "\\ALPHA\\beta\\FILE.txt").c_str());
    EXPECT_EQ(std::string(entry.GetPath()), base + "/Alpha/Beta/file.TXT");
    EXPECT_TRUE(entry.Exists());
    // A copied entry must carry the corrected path too. These entries are not LocalEntry objects,
    // so both are detached by hand.
    VfsEntry copy(entry);
    EXPECT_STREQ(copy.GetPath(), entry.GetPath());
    copy.Detach();
    entry.Detach();
    VfsFile file;
    EXPECT_TRUE(file.OpenPath((base + "/alpha/beta/file.txt").c_str(), kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_EQ(std::string(file.GetEntry().GetPath()), base + "/Alpha/Beta/file.TXT");
}

TEST(LocalFileSystem, ParentPathAndFileName)
{
    struct ParentCase
    {
        const char* path;
        bool hasParent;
        const char* parent;
    };
    // Trailing separators are dropped before the last component is cut, so "a/b//" gives "a". "/a"
    // does have a parent, written as an empty string, whereas a lone name or nothing but
    // separators has none. In those cases the output keeps the text it had, which the word
    // "unchanged" makes visible.
    const ParentCase parents[] = {
        // clang-format off
        {"/a/b/", true, "/a"}, {"/a", true, ""},   {"name", false, "unchanged"}, {"///", false, "unchanged"},
        // clang-format on
        {"", false, "unchanged"},
        {"a\\b\\c", true, "a/b"},
        {"a/b//", true, "a"},
        {"\\x", true, ""},
    };
    for (const ParentCase& c : parents)
    {
        String parent("unchanged");
        EXPECT_EQ(Local().GetParentPath(c.path, parent), c.hasParent) << c.path;
        EXPECT_STREQ(parent.c_str(), c.parent) << c.path;
    }
    struct NameCase
    {
        const char* path;
        const char* name;
    };
    // A path ending in a separator has an empty file name, although the parent rule above ignores
    // that separator. A backslash counts as a separator here too.
    const NameCase names[] = {{"dir/name.txt", "name.txt"}, {"name", "name"}, {"dir/", ""}, {"nosuchdir\\x", "x"}};
    for (const NameCase& c : names)
    {
        LocalEntry entry(c.path);
        EXPECT_STREQ(Local().GetFileName(*entry), c.name) << c.path;
    }
}

class LocalFileSystemFiles : public testing::Test
{
protected:
    test::TempFolder m_Folder;
};

TEST_F(LocalFileSystemFiles, SetReadOnlyClearsEveryWriteBitAndRestoresTheOwners)
{
    const std::string path = m_Folder.WriteFile("file");
    // The mode is set explicitly because the mode of a new file depends on the umask. 0664
    // includes group write, which shows the loss on the way back: 0444 when read-only, then 0644,
    // since only the owner's write bit returns.
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    LocalEntry entry(path);
    EXPECT_FALSE(entry->IsReadOnly());
    EXPECT_TRUE(Local().SetReadOnly(*entry, true));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0444));
    EXPECT_TRUE(entry->IsReadOnly());
    EXPECT_TRUE(Local().SetReadOnly(*entry, false));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
    EXPECT_FALSE(entry->IsReadOnly());
    LocalEntry missing(m_Folder.Join("missing"));
    EXPECT_FALSE(Local().SetReadOnly(*missing, true));
    EXPECT_FALSE(missing->IsReadOnly());
}

TEST_F(LocalFileSystemFiles, SetReadOnlyThroughALinkUsesTheTargetsBits)
{
    const std::string target = m_Folder.WriteFile("private");
    // 0600 tells the two possible sources of the mode apart. Clearing the write bits of the target
    // gives 0400; starting from the 0777 that Linux reports for a link would give 0555 and open
    // the file to others.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string link = m_Folder.Join("link");
    fs::create_symlink(target, link);
    LocalEntry entry(link);
    EXPECT_TRUE(Local().SetReadOnly(*entry, true));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0400));
    // The link's own status is asked: a link is never read-only.
    EXPECT_FALSE(entry->IsReadOnly());
    EXPECT_TRUE(entry->IsSymbolicLink());
}

TEST_F(LocalFileSystemFiles, LastWriteTimeAndTouch)
{
    const std::string path = m_Folder.WriteFile("file");
    // The first value is the access time and the second the modification time. They differ so that
    // reading the wrong one is noticed.
    const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    LocalEntry entry(path);
    EXPECT_EQ(entry->GetLastWriteTime(), DateTime::FromUnixSeconds(1234567890));
    // Taken before Touch and in whole seconds, so the new time may equal it but must not be
    // earlier.
    const time_t before = time(nullptr);
    EXPECT_TRUE(entry->Touch());
    EXPECT_GE(entry->GetLastWriteTime().ticks, DateTime::FromUnixSeconds(before).ticks);
    LocalEntry missing(m_Folder.Join("missing"));
    // A missing file answers with a default DateTime, so callers cannot tell it from a real time
    // of that value. Touch fails and, unlike the shell command, does not create the file.
    EXPECT_EQ(missing->GetLastWriteTime(), DateTime());
    EXPECT_FALSE(missing->Touch());
    EXPECT_FALSE(fs::exists(m_Folder.Join("missing")));
}

TEST_F(LocalFileSystemFiles, CreateFileMakesAnEmptyFileOnlyWhereNothingIs)
{
    const std::string existing = m_Folder.WriteFile("existing", "kept");
    LocalEntry present(existing);
    // Creation must refuse an existing file instead of opening and emptying it, so the old
    // contents are checked afterwards.
    EXPECT_FALSE(present->CreateFile());
    EXPECT_EQ(ReadWhole(existing), "kept");
    LocalEntry fresh(m_Folder.Join("fresh"));
    EXPECT_TRUE(fresh->CreateFile());
    EXPECT_TRUE(fs::is_regular_file(m_Folder.Join("fresh")));
    EXPECT_EQ(fs::file_size(m_Folder.Join("fresh")), 0u);
    // Parent folders are not created on the way; the call fails when they are missing.
    LocalEntry unreachable(m_Folder.Join("no/folder/file"));
    EXPECT_FALSE(unreachable->CreateFile());
    LocalEntry folder(m_Folder.MakeFolder("folder"));
    EXPECT_FALSE(folder->CreateFile());
    EXPECT_TRUE(folder->IsExistingDirectory());
}

TEST_F(LocalFileSystemFiles, DeleteRemovesTreesButOnlyTheLinkOfALinkedFolder)
{
    m_Folder.WriteFile("tree/a");
    m_Folder.WriteFile("tree/sub/b");
    m_Folder.WriteFile("tree/sub/deeper/.c");
    m_Folder.WriteFile("target/precious", "keep");
    // This link sits inside the tree that is deleted. Following it would empty "target", so the
    // file there is the witness that only the link itself was removed.
    fs::create_directory_symlink(m_Folder.Join("target"), m_Folder.Join("tree/sub/inner-link"));
    fs::create_directory_symlink(m_Folder.Join("target"), m_Folder.Join("link"));

    LocalEntry full(m_Folder.Join("tree"));
    // Without the recursive flag a folder with contents is refused as a whole, and the files in it
    // stay.
    EXPECT_FALSE(full->Delete(false));
    EXPECT_TRUE(fs::exists(m_Folder.Join("tree/a")));
    EXPECT_TRUE(full->Delete(true));
    EXPECT_FALSE(fs::exists(m_Folder.Join("tree")));
    EXPECT_EQ(ReadWhole(m_Folder.Join("target/precious")), "keep");

    // A link to a folder must go in both modes: the flag must neither lead the deletion into the
    // target nor make the target's contents a reason to refuse.
    for (bool recursive : {true, false})
    {
        // The first pass deletes the link, so the second has to make it again.
        if (!fs::is_symlink(m_Folder.Join("link")))
            fs::create_directory_symlink(m_Folder.Join("target"), m_Folder.Join("link"));
        LocalEntry link(m_Folder.Join("link"));
        EXPECT_TRUE(link->Delete(recursive)) << recursive;
        EXPECT_FALSE(fs::is_symlink(m_Folder.Join("link"))) << recursive;
        EXPECT_EQ(ReadWhole(m_Folder.Join("target/precious")), "keep") << recursive;
    }
    LocalEntry missing(m_Folder.Join("missing"));
    EXPECT_FALSE(missing->Delete(true));
    // The local disk declines the whole-tree operation: nothing is deleted.
    LocalEntry target(m_Folder.Join("target"));
    EXPECT_FALSE(Local().DeleteRecursively(*target));
    EXPECT_TRUE(fs::exists(m_Folder.Join("target/precious")));
}

TEST_F(LocalFileSystemFiles, RealPathResolvesLinksAndDotSegments)
{
    m_Folder.WriteFile("real/file");
    fs::create_directory_symlink(m_Folder.Join("real"), m_Folder.Join("alias"));
    LocalEntry entry(m_Folder.Join("alias/../alias/./file"));
    VfsEntry result;
    ASSERT_TRUE(entry->GetRealPath(result));
    // The expected path goes through canonical because the temporary folder may itself lie behind
    // a link, which the real path would resolve as well.
    EXPECT_EQ(std::string(result.GetPath()), fs::canonical(m_Folder.Join("real/file")).string());
    EXPECT_EQ(result.GetHandler(), &Local());
    // The result is a plain VfsEntry that the successful call bound to the handler, so it is
    // detached here before it is passed in again.
    result.Detach();
    LocalEntry missing(m_Folder.Join("missing"));
    EXPECT_FALSE(missing->GetRealPath(result));
}

TEST_F(LocalFileSystemFiles, CopyFileCopiesEveryByte)
{
    std::string large(200003, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : large)
        c = static_cast<char>(random());
    struct Case
    {
        const char* name;
        std::string contents;
    };
    // The sizes cover nothing at all, a few bytes, a round 65536, and 200003, which is three times
    // 65536 plus 3395, so the last piece of a block-wise copy is a partial one.
    const Case cases[] = {{"empty", ""}, {"small", "abc"}, {"exact", std::string(65536, 'e')}, {"large", large}};
    for (const Case& c : cases)
    {
        const std::string source = m_Folder.WriteFile(c.name, c.contents);
        // The destination already holds 17 bytes. For the "empty" and "small" cases the result is
        // right only if the old contents are cut off, not just overwritten from the start.
        const std::string destination = m_Folder.WriteFile(std::string(c.name) + ".copy", "previous contents");
        LocalEntry from(source);
        LocalEntry to(destination);
        EXPECT_TRUE(Local().CopyFile(*from, *to)) << c.name;
        EXPECT_EQ(ReadWhole(destination), c.contents) << c.name;
    }
    LocalEntry missing(m_Folder.Join("missing"));
    LocalEntry to(m_Folder.Join("never"));
    // The source has to be opened before the destination is created; otherwise a failed copy would
    // leave an empty "never" behind. The reason is stored in the source entry.
    EXPECT_FALSE(Local().CopyFile(*missing, *to));
    EXPECT_EQ(missing->GetError(), kVfsErrorNotFound);
    EXPECT_FALSE(fs::exists(m_Folder.Join("never")));
}

// A signal handler may portably write only to an object of this kind; volatile makes the test read
// the count from memory after the copy.
volatile sig_atomic_t g_CopyInterruptions = 0;
void CountCopyInterruption(int) { g_CopyInterruptions = g_CopyInterruptions + 1; }

TEST_F(LocalFileSystemFiles, CopyFileContinuesShortWrites)
{
    // A write into a pipe that a reader drains slowly comes back short when a signal
    // arrives part-way through it; the copy must go on from there.
    std::string contents(1 << 21, '\0');
    std::mt19937 random(11);
    for (char& c : contents)
        c = static_cast<char>(random());
    const std::string source = m_Folder.WriteFile("source", contents);
    const std::string pipePath = m_Folder.Join("pipe");
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for reading waits for a writer, so the reader needs its own thread; on the
    // copying thread the two opens would wait for each other. The 2 MiB source is far larger than
    // a pipe normally holds, so the writer has to block again and again.
    std::thread reader([&] {
        const int descriptor = open(pipePath.c_str(), O_RDONLY);
        char buffer[997];
        for (;;)
        {
            const ssize_t count = read(descriptor, buffer, sizeof(buffer));
            // An interrupted read has delivered nothing and is simply tried again. A count of 0
            // means that the last writer has closed the pipe, and ends the loop.
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            received.append(buffer, static_cast<size_t>(count));
        }
        close(descriptor);
    });
    LocalEntry from(source);
    LocalEntry to(pipePath);

    // Signals for the copying thread only, with no restart of interrupted calls.
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = CountCopyInterruption;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGRTMIN, &action, &previous), 0);
    // Linux can send a timer's signal to one chosen thread. The id is that of the thread running
    // the test, which is also the one that calls CopyFile, so the interruptions hit its writes and
    // not the reader.
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGRTMIN;
    event._sigev_un._tid = gettid();
    timer_t timer;
    ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
    // The first field is the repeat interval and the second the first delay, both 50000
    // nanoseconds. A zero first delay would leave the timer disarmed.
    const itimerspec every50Microseconds = {{0, 50000}, {0, 50000}};
    timer_settime(timer, 0, &every50Microseconds, nullptr);
    // An interrupted write either reports the bytes it had already moved or, if there were none,
    // fails with EINTR. Continuing at the wrong offset would repeat or lose bytes, and giving up
    // would leave the data short.
    const bool copied = Local().CopyFile(*from, *to);
    // The timer goes first and the handler after it. In the other order a late expiry would meet
    // the default action for this signal, which ends the process.
    timer_delete(timer);
    sigaction(SIGRTMIN, &previous, nullptr);

    // A reader still waiting for a writer (the copy never opened the pipe) is let go.
    const int release = open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
    // With the reader already gone, a non-blocking open for writing fails, which is the normal
    // case after a good copy. If it succeeds, closing it at once gives the reader its end of data.
    if (release >= 0)
        close(release);
    // The reader fills "received" without a lock, so it may be looked at only after the join.
    reader.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(received.size(), contents.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two megabytes of random bytes.
    EXPECT_TRUE(received == contents);
    // Had no signal arrived, the copy would have passed without meeting an interruption, and the
    // test would have shown nothing.
    EXPECT_GT(g_CopyInterruptions, 0);
}

TEST_F(LocalFileSystemFiles, CopyFileOntoItselfKeepsTheData)
{
    test::ExpectedLogRecords expected({"/self are the same file", "/self-link are the same file"});
    const std::string path = m_Folder.WriteFile("self", "precious");
    fs::create_symlink(path, m_Folder.Join("self-link"));
    LocalEntry source(path);
    LocalEntry sameName(path);
    // The paths differ as text but lead to one file, so comparing names is not enough. Opening the
    // destination for writing with truncation would already have destroyed the source.
    LocalEntry throughLink(m_Folder.Join("self-link"));
    test::LogCapture capture;
    EXPECT_FALSE(Local().CopyFile(*source, *sameName));
    EXPECT_FALSE(Local().CopyFile(*source, *throughLink));
    EXPECT_TRUE(capture.Contains("are the same file"));
    EXPECT_EQ(ReadWhole(path), "precious");
}

TEST_F(LocalFileSystemFiles, CopyFileToAFullDiskFails)
{
    const std::string source = m_Folder.WriteFile("big", std::string(300000, 'b'));
    const std::string destination = m_Folder.Join("limited");
    // The file-size limit stands in for a full disk; it is set in a child process only.
    EXPECT_TRUE(InChildProcess([&] {
        // By default, writing past the limit kills the process with this signal. When it is
        // ignored the write fails with an error instead, which is what CopyFile has to report.
        signal(SIGXFSZ, SIG_IGN);
        // The source has 300000 bytes and the limit is 100000, so the copy must fail part-way. The
        // hard limit is lowered too, and an ordinary process could not raise it again.
        const rlimit limit{100000, 100000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        LocalEntry from(source);
        LocalEntry to(destination);
        return !Local().CopyFile(*from, *to);
    }));
    // What was written before the failure may remain; the destination is not expected to be
    // removed, only to stay within the limit.
    EXPECT_LE(fs::file_size(destination), 100000u);
}

TEST_F(LocalFileSystemFiles, MoveFileRenamesAndLeavesTheErrorInTheSource)
{
    const std::string source = m_Folder.WriteFile("from", "moved");
    LocalEntry from(source);
    LocalEntry to(m_Folder.Join("to"));
    // An old error is planted so that the check after the move proves that success clears it.
    from->SetError(kVfsErrorOther);
    EXPECT_TRUE(Local().MoveFile(*from, *to));
    EXPECT_EQ(from->GetError(), kVfsErrorNone);
    EXPECT_EQ(ReadWhole(m_Folder.Join("to")), "moved");
    EXPECT_FALSE(fs::exists(source));
    // The source has gone by now, so the same call fails and leaves its reason in the source
    // entry, not in the destination.
    EXPECT_FALSE(Local().MoveFile(*from, *to));
    EXPECT_EQ(from->GetError(), kVfsErrorNotFound);
}

TEST_F(LocalFileSystemFiles, MoveFileAcrossDevicesAsksForACopy)
{
    struct stat here;
    struct stat shared;
    // A rename fails across devices only when the two folders really are on different ones, so the
    // device numbers are compared first and the test is skipped where they match or the second
    // place cannot be written to.
    if (stat(m_Folder.Path().c_str(), &here) != 0 || stat("/dev/shm", &shared) != 0 || here.st_dev == shared.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    const std::string source = m_Folder.WriteFile("crossing", "x");
    // The process id keeps test runs going on at the same time from sharing one destination.
    const std::string destination = "/dev/shm/morix_files_move_" + std::to_string(getpid());
    LocalEntry from(source);
    LocalEntry to(destination);
    EXPECT_FALSE(Local().MoveFile(*from, *to));
    // This particular error lets a caller tell "copy and delete instead" from a real failure. For
    // that to work, the source must be intact and nothing may exist at the destination.
    EXPECT_EQ(from->GetError(), kVfsErrorDifferentDevices);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(LocalFileSystemFiles, IsLockedFindsLocksInFilesAndBelowFolders)
{
    const std::string file = m_Folder.WriteFile("folder/sub/held");
    m_Folder.WriteFile("folder/free");
    LocalEntry folder(m_Folder.Join("folder"));
    LocalEntry held(file);
    LocalEntry missing(m_Folder.Join("missing"));
    EXPECT_FALSE(folder->IsLocked());
    EXPECT_FALSE(held->IsLocked());
    EXPECT_FALSE(missing->IsLocked());
    const int descriptor = open(file.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // A flock belongs to the opened file, not to the process, so a second open of the same file in
    // this process still meets the lock. A shared lock is enough to count as locked.
    ASSERT_EQ(flock(descriptor, LOCK_SH), 0);
    EXPECT_TRUE(held->IsLocked());
    // The lock is two levels down, so the folder's answer depends on searching below it and not
    // only among its direct children.
    EXPECT_TRUE(folder->IsLocked());
    // Closing the only descriptor also releases the lock, so no separate unlock call is needed.
    close(descriptor);
    EXPECT_FALSE(folder->IsLocked());
}

TEST_F(LocalFileSystemFiles, SmallAnswersOfTheTable)
{
    const std::string file = m_Folder.WriteFile("file");
    LocalEntry entry(file);
    LocalEntry missing(m_Folder.Join("missing"));
    EXPECT_TRUE(Local().ExistsUnlessFlag(*entry, false));
    EXPECT_FALSE(Local().ExistsUnlessFlag(*entry, true));
    EXPECT_FALSE(Local().ExistsUnlessFlag(*missing, false));
    // The call reports success even though all bits are asked for, and the two questions after it
    // show that the entry has gained neither the flag nor the look of a link.
    EXPECT_TRUE(entry->SetAttributes(0xFFFFFFFFu, 4));
    EXPECT_FALSE(entry->HasAttributeFlag4());
    EXPECT_FALSE(entry->IsSymbolicLink());
    // Reset first, so that the error found afterwards can only come from the query.
    entry->SetError(kVfsErrorNone);
    EXPECT_FALSE(Local().UnsupportedQuery(*entry));
    EXPECT_EQ(entry->GetError(), kVfsErrorUnsupported);
    VfsExtendedInfo info{};
    EXPECT_FALSE(Local().GetExtendedInfo(*entry, info));
    const VfsValue128 value = Local().GetValue128(*entry);
    // The two halves are joined with OR, so the result is zero only if both are.
    EXPECT_EQ(value.low | value.high, 0u);
    EXPECT_STREQ(Local().Name(), "Local");
    EXPECT_TRUE(Local().IsLocal("anything"));
}

TEST(LocalFileSystem, PlatformFolders)
{
    test::ExpectedLogRecords expected({"VirtualFileSystem::SetApplicationPath: refusing a path longer than 1039 characters"});
    VirtualFileSystem& fileSystem = *GetVirtualFileSystem();
    // Held as a separate String so that the path can be put back after the calls below have
    // replaced it.
    const String previous = fileSystem.GetApplicationPath();
    fileSystem.SetApplicationPath("/opt/game/player");
    EXPECT_STREQ(fileSystem.GetApplicationPath().c_str(), "/opt/game/player");
    EXPECT_STREQ(fileSystem.GetExecutablePath().c_str(), "/opt/game/player");
    EXPECT_STREQ(fileSystem.GetApplicationFolder().c_str(), "/opt/game");
    // No data folder beside a player that does not exist.
    LocalFileSystem::SetDataFolder(nullptr);
    EXPECT_STREQ(fileSystem.GetDataFolder().c_str(), "");
    // A folder set explicitly is taken as given, although nothing in the test creates it, and the
    // managed folder is built from it. Passing null again drops the setting.
    LocalFileSystem::SetDataFolder("/opt/game/player_Data");
    EXPECT_STREQ(fileSystem.GetDataFolder().c_str(), "/opt/game/player_Data");
    EXPECT_STREQ(fileSystem.GetManagedFolder().c_str(), "/opt/game/player_Data/Managed");
    LocalFileSystem::SetDataFolder(nullptr);
    EXPECT_STREQ(fileSystem.GetDataFolder().c_str(), "");
    EXPECT_STREQ(fileSystem.GetPlatformFolder().c_str(), "");
    EXPECT_EQ(fileSystem.PlatformQuery(), 0);
    {
        test::LogCapture capture;
        // The slash plus kMaxPathLength letters is one character longer than that constant. The
        // path must be refused outright, not cut short, so the earlier path stays in force and
        // exactly one record is logged.
        const std::string tooLong = "/" + std::string(VfsEntry::kMaxPathLength, 'p');
        fileSystem.SetApplicationPath(tooLong.c_str());
        EXPECT_STREQ(fileSystem.GetApplicationPath().c_str(), "/opt/game/player");
        EXPECT_EQ(capture.Records().size(), 1u);
    }
    fileSystem.SetApplicationPath(previous.c_str());
}

TEST(LocalFileSystem, FreeSpaceReadsTheFileSystemStatistics)
{
    VirtualFileSystem& fileSystem = *GetVirtualFileSystem();
    uint64_t freeBytes = 0;
    EXPECT_TRUE(fileSystem.GetFreeSpace(testing::TempDir().c_str(), freeBytes));
    struct statvfs statistics;
    ASSERT_EQ(statvfs(testing::TempDir().c_str(), &statistics), 0);
    // Free space can change between the two calls, so the amounts are not compared. Being a whole
    // multiple of the fragment size shows that the block count was multiplied by the right unit.
    EXPECT_EQ(freeBytes % statistics.f_frsize, 0u);
    test::ConsoleLineCapture lines;
    // An arbitrary starting value, so that the check after the failed call shows that the output
    // was left alone.
    freeBytes = 12345;
    EXPECT_FALSE(fileSystem.GetFreeSpace("/no/such/path", freeBytes));
    EXPECT_EQ(freeBytes, 12345u);
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{"statvfs failed with errno=2; path was /no/such/path\n"});
}

TEST(LocalFileSystem, UserFolderRule)
{
    // Whether the home folder is looked up here or was found by an earlier test.
    const auto homeLookup = test::ExpectedLogRecords::Allowing({"Can't get home directory!"});
    struct Case
    {
        std::optional<std::string> variable;
        std::optional<std::string> home;
        bool addProductFolder;
        const char* folder;
    };
    // A variable with a value wins, and the product folder is then added whatever the flag says,
    // without doubling a trailing slash. Unset and empty count the same and fall back to the home
    // folder, where the flag decides about the product folder. With neither of them the answer is
    // empty.
    const Case cases[] = {
        {"/xdg/data", "/home/u", true, "/xdg/data/morix3d"},
        {"/xdg/data/", "/home/u", false, "/xdg/data/morix3d"},
        {std::nullopt, "/home/u", true, "/home/u/.local/share/morix3d"},
        {std::nullopt, "/home/u", false, "/home/u/.local/share"},
        {"", "/home/u", true, "/home/u/.local/share/morix3d"},
        {"/xdg/data", std::nullopt, true, "/xdg/data/morix3d"},
        {std::nullopt, std::nullopt, true, ""},
    };
    for (const Case& c : cases)
    {
        // Both variables are set anew for each row and restored at its end, so no row sees the
        // values of the one before.
        ScopedEnvironment variable("MORIX_TEST_XDG", c.variable);
        ScopedEnvironment home("HOME", c.home);
        test::LogCapture capture;
        EXPECT_STREQ(LocalFileSystem::GetXdgUserFolder("MORIX_TEST_XDG", ".local/share", c.addProductFolder).c_str(), c.folder)
            << c.variable.value_or("(unset)") << " " << c.home.value_or("(unset)");
        // The message must appear exactly when the expected folder is empty. In the row with a
        // variable but no home folder it must stay away, since home is not needed there.
        EXPECT_EQ(capture.Contains("Can't get home directory!"), c.folder[0] == '\0');
    }
}

TEST(LocalFileSystem, UserFoldersAreKeptOnceFound)
{
    // Whether the home folder is looked up here or was found by an earlier test.
    const auto homeLookup = test::ExpectedLogRecords::Allowing({"Can't get home directory!"});
    // A child process starts with nothing kept, whatever other tests asked before.
    EXPECT_TRUE(InChildProcess([] {
        // The child's environment is its own, so nothing has to be restored. Only the config
        // folder can be found at this point; the other two have neither a variable nor a home
        // folder to start from.
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        setenv("XDG_CONFIG_HOME", "/config", 1);
        VirtualFileSystem& fileSystem = *GetVirtualFileSystem();
        if (!fileSystem.GetUserDataFolder().empty() || !fileSystem.GetCacheFolder().empty())
            return false;
        if (!(fileSystem.GetUserConfigFolder() == "/config/morix3d"))
            return false;
        // An empty answer is computed again; a found one is kept.
        setenv("HOME", "/home/u", 1);
        // Both variables change after the first round of questions. The data and cache folders,
        // empty before, now follow the new HOME, while the config folder must still answer
        // "/config/morix3d" and not "/elsewhere/morix3d".
        setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
        return fileSystem.GetUserDataFolder() == "/home/u/.local/share/morix3d" &&
               fileSystem.GetCacheFolder() == "/home/u/.cache/morix3d" && fileSystem.GetUserConfigFolder() == "/config/morix3d";
    }));
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
