#include "Runtime/Settings/PreferencesFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A disk that takes a given number of bytes, then fails (as when it fills up or the run
// dies halfway); the flush and the rename can be made to fail as well.
struct FailingDisk
{
    static inline size_t s_BytesLeft = 0;
    static inline size_t s_MaxChunk = 0;
    static inline bool s_FailFsync = false;
    static inline bool s_FailRename = false;

    static ssize_t Write(int fd, const void* bytes, size_t count)
    {
        if (s_BytesLeft == 0)
        {
            errno = ENOSPC;
            return -1;
        }
        size_t chunk = count < s_BytesLeft ? count : s_BytesLeft;
        if (s_MaxChunk != 0 && chunk > s_MaxChunk)
            chunk = s_MaxChunk;
        const ssize_t written = ::write(fd, bytes, chunk);
        if (written > 0)
            s_BytesLeft -= static_cast<size_t>(written);
        return written;
    }
    static int Fsync(int fd)
    {
        if (s_FailFsync)
        {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    }
    static int Rename(const char* from, const char* to)
    {
        if (s_FailRename)
        {
            errno = EXDEV;
            return -1;
        }
        return ::rename(from, to);
    }
};

const PreferencesFileOperations kFailingDisk = {&FailingDisk::Write, &FailingDisk::Fsync, &FailingDisk::Rename};

class PreferencesFileTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        FailingDisk::s_BytesLeft = SIZE_MAX;
        FailingDisk::s_MaxChunk = 0;
        FailingDisk::s_FailFsync = false;
        FailingDisk::s_FailRename = false;
        SetPreferencesFileOperations(&kFailingDisk);
    }
    void TearDown() override { SetPreferencesFileOperations(nullptr); }

    String Path() const { return String(m_Folder.Join("prefs").c_str()); }
    std::string Contents() const { return test::TempFolder::ReadFile(m_Folder.Join("prefs")); }

    static std::string Text(const String& text) { return std::string(text.c_str(), text.length()); }
};

TEST_F(PreferencesFileTest, AWriteThatFailsPartWayLeavesTheOldFileWhole)
{
    PlayerPrefsStore old;
    old.SetInt(String("score"), 10);
    old.SetString(String("name"), String("Ada"));
    ASSERT_TRUE(old.WriteFile(Path()));
    const std::string oldText = Contents();

    PlayerPrefsStore changed;
    changed.SetInt(String("score"), 99);
    for (int i = 0; i < 200; ++i)
        changed.SetInt(String(("key" + std::to_string(i)).c_str()), i);
    const std::string newText = Text(changed.WriteXml());

    // The document cut anywhere is no document TinyXML reads: truncating the file in place, as
    // a plain rewrite does, would lose every preference on the next dirty Sync.
    for (size_t cut : {size_t(10), newText.size() / 2, newText.size() - 1})
    {
        TiXmlDocument document;
        document.Parse(newText.substr(0, cut).c_str());
        EXPECT_TRUE(document.Error()) << "cut at " << cut;
    }

    struct Case
    {
        size_t bytesAccepted;
        bool failFsync;
        bool failRename;
        const char* step;
    };
    const Case cases[] = {
        {0, false, false, "writing"},        {1, false, false, "writing"},
        {4096, false, false, "writing"},     {newText.size() - 1, false, false, "writing"},
        {SIZE_MAX, true, false, "flushing"}, {SIZE_MAX, false, true, "renaming"},
    };
    for (const Case& c : cases)
    {
        FailingDisk::s_BytesLeft = c.bytesAccepted;
        FailingDisk::s_FailFsync = c.failFsync;
        FailingDisk::s_FailRename = c.failRename;
        test::LogCapture log;
        EXPECT_FALSE(changed.WriteFile(Path())) << c.bytesAccepted;
        EXPECT_EQ(Contents(), oldText) << c.bytesAccepted;
        ASSERT_EQ(log.Records().size(), 1u) << c.bytesAccepted;
        EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        EXPECT_NE(log.Records()[0].message.find(std::string("Unable to write the player preferences file ") + m_Folder.Join("prefs")),
                  std::string::npos);
        EXPECT_NE(log.Records()[0].message.find(c.step), std::string::npos) << log.Records()[0].message;
        // No temporary file is left behind.
        EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Path()).size(), 1u) << c.bytesAccepted;

        PlayerPrefsStore read;
        ASSERT_TRUE(read.ReadFile(Path()));
        EXPECT_EQ(read.GetInt(String("score"), 0), 10);
    }

    // A disk that takes the bytes a few at a time still gets all of them.
    FailingDisk::s_BytesLeft = SIZE_MAX;
    FailingDisk::s_FailFsync = false;
    FailingDisk::s_FailRename = false;
    FailingDisk::s_MaxChunk = 7;
    EXPECT_TRUE(changed.WriteFile(Path()));
    EXPECT_EQ(Contents(), newText);
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Path()).size(), 1u);
}

// Writing the document the file holds already touches nothing: a disk that would fail every
// write, flush and rename still answers true and keeps the file (and its inode); any other
// document, one byte longer or one byte different, is written as usual.
TEST_F(PreferencesFileTest, TheSameDocumentAgainLeavesTheFileAlone)
{
    PlayerPrefsStore store;
    store.SetInt(String("Screenmanager Resolution Width"), 1024);
    ASSERT_TRUE(store.WriteFile(Path()));
    const std::string text = Contents();
    struct stat before;
    ASSERT_EQ(::stat(m_Folder.Join("prefs").c_str(), &before), 0);
    FailingDisk::s_BytesLeft = 0;
    FailingDisk::s_FailFsync = true;
    FailingDisk::s_FailRename = true;
    {
        test::LogCapture log;
        store.SetInt(String("Screenmanager Resolution Width"), 1024);
        EXPECT_TRUE(store.WriteFile(Path()));
        EXPECT_TRUE(log.Records().empty());
    }
    struct stat after;
    ASSERT_EQ(::stat(m_Folder.Join("prefs").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Contents(), text);

    for (const std::string& other : {text + " ", std::string(text).replace(text.find("1024"), 4, "1025")})
    {
        test::LogCapture log;
        EXPECT_FALSE(WritePreferencesFileAtomically(Path(), other.data(), other.size()));
        EXPECT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(Contents(), text);
    }
}

// A process id that is no process's any more: a child that has exited and been reaped.
pid_t DeadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A run killed between its temporary file and the rename left "prefs.tmp-<pid>-<n>" behind:
// the next write removes it, and this process's own leftovers, but keeps a live process's
// file (a write in flight) and every name that is not a temporary file of this path.
TEST_F(PreferencesFileTest, AWriteRemovesTheTemporaryFilesOfRunsThatAreGone)
{
    const std::string dead = std::to_string(DeadProcessId());
    const std::string live = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    struct Leftover
    {
        std::string name;
        bool removed;
    };
    const Leftover leftovers[] = {
        {"prefs.tmp-" + dead + "-0", true},
        {"prefs.tmp-" + dead + "-17", true},
        {"prefs.tmp-" + self + "-3", true},
        {"prefs.tmp-" + live + "-0", false},
        {"prefs.tmp-" + dead, false},
        {"prefs.tmp-" + dead + "-", false},
        {"prefs.tmp-" + dead + "-1x", false},
        {"prefs.tmp-x-1", false},
        {"prefs.tmp-99999999999999999999-1", false},
        {"other.tmp-" + dead + "-0", false},
        {"xprefs.tmp-" + dead + "-0", false},
    };
    for (const Leftover& leftover : leftovers)
        m_Folder.WriteFile(leftover.name, "partial");

    test::LogCapture log;
    ASSERT_TRUE(WritePreferencesFileAtomically(Path(), "<doc/>", 6));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(Contents(), "<doc/>");
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(::access(m_Folder.Join(leftover.name).c_str(), F_OK) != 0, leftover.removed) << leftover.name;

    // Also when the file already holds the document and nothing else is written.
    m_Folder.WriteFile("prefs.tmp-" + dead + "-5", "partial");
    ASSERT_TRUE(WritePreferencesFileAtomically(Path(), "<doc/>", 6));
    EXPECT_NE(::access(m_Folder.Join("prefs.tmp-" + dead + "-5").c_str(), F_OK), 0);
}

TEST_F(PreferencesFileTest, AFolderThatCannotTakeTheFileIsReported)
{
    test::LogCapture log;
    const String path(m_Folder.Join("no such folder/prefs").c_str());
    EXPECT_FALSE(WritePreferencesFileAtomically(path, "x", 1));
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_NE(log.Records()[0].message.find("no such folder/prefs: creating"), std::string::npos) << log.Records()[0].message;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
