/*
 * Drives VfsFile and VfsEntry against real files in a temporary folder and checks both the answers
 * and what is left on disk or among the process's descriptors. A file works through the entry it
 * holds, so the tests read its error and file state with GetEntry(). It gets a descriptor in one
 * of two ways: OpenPath opens its own, while VfsEntry::Lock opens and locks one and shares that
 * state with the file passed in. Entries built from a path are detached by hand, after their lock
 * is released. Two tests fork, one for a system call filter and one for a competing lock.
 */
#include "Runtime/Files/VfsFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

// Reads through the standard library and not through VfsFile, so the check does not depend on the
// code under test. A missing file and an empty one both give an empty string; a test that must
// tell them apart asks fs::exists.
std::string ReadWhole(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// The count includes ".", ".." and the descriptor opendir itself holds: a process with three open
// descriptors gets 6. Only the difference between two calls means anything. Without /proc the
// answer is 0.
int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* directory = opendir("/proc/self/fd"))
    {
        while (readdir(directory) != nullptr)
            ++count;
        closedir(directory);
    }
    return count;
}

// gtest builds a new fixture object for each test, so tests that use the same file name, such as
// "data", do not share a folder object.
class VfsFileTest : public testing::Test
{
protected:
    test::TempFolder m_Folder;
};

TEST_F(VfsFileTest, OpenModesCreateTruncateAndAppendAsNamed)
{
    struct Case
    {
        VfsOpenMode mode;
        bool exists;
        bool opens;
        int32_t error;
        bool canWrite;
        const char* after; // contents after writing "XY"; null: no file
    };
    // With "abc" on disk, write mode truncates and leaves "XY", read-write mode overwrites the
    // first two bytes and leaves "XYc", and append mode leaves "abcXY". The three writing modes
    // create a missing file; read mode reports it as not found.
    const Case cases[] = {
        {kVfsOpenRead, true, true, kVfsErrorNone, false, "abc"},
        {kVfsOpenRead, false, false, kVfsErrorNotFound, false, nullptr},
        {kVfsOpenWrite, true, true, kVfsErrorNone, true, "XY"},
        {kVfsOpenWrite, false, true, kVfsErrorNone, true, "XY"},
        {kVfsOpenReadWrite, true, true, kVfsErrorNone, true, "XYc"},
        {kVfsOpenReadWrite, false, true, kVfsErrorNone, true, "XY"},
        {kVfsOpenAppend, true, true, kVfsErrorNone, true, "abcXY"},
        {kVfsOpenAppend, false, true, kVfsErrorNone, true, "XY"},
        // Any other mode reads.
        {static_cast<VfsOpenMode>(7), true, true, kVfsErrorNone, false, "abc"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // A new name for each row, file0, file1 and so on, keeps one row from finding the file an
        // earlier row left.
        const std::string path = m_Folder.Join("file" + std::to_string(index++));
        if (c.exists)
            m_Folder.WriteFile(fs::path(path).filename().string(), "abc");
        VfsFile file;
        EXPECT_EQ(file.OpenPath(path.c_str(), c.mode, kVfsOpenFlagsNone), c.opens) << c.mode << " " << c.exists;
        EXPECT_EQ(file.GetEntry().GetError(), c.error) << c.mode << " " << c.exists;
        // True in the failing row too: it tells that an open was tried, not that it succeeded.
        EXPECT_TRUE(file.WasOpened());
        // 99 is a count no row can produce, so the check below proves that a refused write also
        // sets the count, to 0.
        uint64_t written = 99;
        EXPECT_EQ(file.Write(2, "XY", &written), c.canWrite) << c.mode << " " << c.exists;
        EXPECT_EQ(written, c.canWrite ? 2u : 0u);
        EXPECT_TRUE(file.Close());
        // Only the missing file opened for reading has no contents to expect; there the failed
        // open and the refused write must not have created it.
        if (c.after == nullptr)
            EXPECT_FALSE(fs::exists(path)) << c.mode;
        else
            EXPECT_EQ(ReadWhole(path), c.after) << c.mode << " " << c.exists;
    }
}

TEST_F(VfsFileTest, ReadWriteModeLeavesAnExistingFileItCannotOpenAlone)
{
    // A folder cannot be opened read-write; it must not be replaced by a created file.
    const std::string folder = m_Folder.MakeFolder("folder");
    // The file inside shows that the folder is still the same one and was not removed and made
    // again.
    m_Folder.WriteFile("folder/inside", "kept");
    VfsFile file;
    EXPECT_FALSE(file.OpenPath(folder.c_str(), kVfsOpenReadWrite, kVfsOpenFlagsNone));
    EXPECT_EQ(file.GetEntry().GetError(), kVfsErrorOther);
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ReadWhole(folder + "/inside"), "kept");
}

// Makes every later open for reading and writing without creation fail with "permission
// denied" in this process, whoever it runs as: opens that create, and all others, still pass.
bool RefuseReadWriteOpensWithoutCreate()
{
    // Jump counts are relative to the next instruction. The architecture is checked first because
    // system call numbers only have a meaning within one. Then openat jumps 3 ahead to load
    // args[2], open falls through to load args[1] and skips the other load, and any other call
    // jumps 6 ahead to the final allow.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 0, 6),
        // open keeps its flags in the second argument, openat in the third.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
        BPF_STMT(BPF_JMP | BPF_JA, 1),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, O_ACCMODE | O_CREAT),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, O_RDWR, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The length is the number of instructions, not of bytes.
    struct sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    // A process without privileges may install a filter only after setting PR_SET_NO_NEW_PRIVS, so
    // the order of the two calls matters. The filter stays for the life of the process, which is
    // why this must run in a forked child.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The child reports through its exit code: 0 for the expected refusal, 2 when the filter was not
// installed, 3 when the open succeeded and 4 for another error. An O_RDWR open is refused, while
// one with O_RDWR | O_CREAT | O_TRUNC keeps O_CREAT after the mask and passes, so a creating retry
// would show up as 3.
TEST_F(VfsFileTest, ReadWriteModeDoesNotRecreateAnExistingFileWhoseOpenWasRefused)
{
    // Opening to create would succeed where the plain open was refused, so a second try
    // that creates and truncates would wipe the file.
    const std::string path = m_Folder.WriteFile("refused", "kept contents");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // _exit leaves without running destructors or exit handlers, so the child does not tear
        // down the fixture it shares with the parent by copy.
        if (!RefuseReadWriteOpensWithoutCreate())
            _exit(2);
        VfsFile file;
        const bool opened = file.OpenPath(path.c_str(), kVfsOpenReadWrite, kVfsOpenFlagsNone);
        // Read before Close, so that the code can only come from the open.
        const int32_t error = file.GetEntry().GetError();
        file.Close();
        _exit(opened ? 3 : (error == kVfsErrorAccessDenied ? 0 : 4));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended normally, so this check goes before the
    // ones that read it.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the system filter could not be installed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the open succeeded; 4: another error than access denied";
    // The parent carries no filter and reads the file after the child has ended, so it sees
    // whatever the child did to it.
    EXPECT_EQ(ReadWhole(path), "kept contents");
}

// A short read is a success and only a read of zero bytes answers false. Of ten bytes the first
// read takes 4, the second asks for 16 and gets the last 6, and the third finds nothing.
TEST_F(VfsFileTest, ReadsStopAtTheEndWithZeroBytes)
{
    const std::string path = m_Folder.WriteFile("data", "0123456789");
    VfsFile file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone));
    char buffer[16] = {};
    uint64_t read = 0;
    EXPECT_TRUE(file.Read(4, buffer, &read));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Position(), 4);
    EXPECT_TRUE(file.Read(sizeof(buffer), buffer, &read));
    EXPECT_EQ(read, 6u);
    // Set to a value the read cannot give, so the 0 below must have been written by the failing
    // call.
    read = 77;
    EXPECT_FALSE(file.Read(sizeof(buffer), buffer, &read));
    EXPECT_EQ(read, 0u);
    read = 77;
    // Offset 10 is the length of the file, the first offset with nothing behind it.
    EXPECT_FALSE(file.ReadAt(10, 4, buffer, &read));
    EXPECT_EQ(read, 0u);
    // ReadAt brings its own offset, so it finds data although the sequential reads have reached
    // the end. Four bytes are asked for at offset 8 and two are left.
    EXPECT_TRUE(file.ReadAt(8, 4, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "89");
    // Counts out are optional.
    EXPECT_TRUE(file.ReadAt(0, 1, buffer, nullptr));
}

TEST_F(VfsFileTest, SeekCountsFromEachOrigin)
{
    const std::string path = m_Folder.WriteFile("data", "0123456789");
    VfsFile file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone));
    struct Case
    {
        int64_t offset;
        VfsSeekOrigin origin;
        bool succeeds;
        int64_t position;
    };
    // The rows run in order on one file and build on each other: 3, 3+2=5, 10-2=8, 10+4=14,
    // 14-1=13. A position beyond the end is allowed. A target before the start, such as 10-20=-10,
    // is refused and leaves the position at 13.
    const Case cases[] = {
        // clang-format off
        {3, kVfsSeekStart, true, 3},   {2, kVfsSeekCurrent, true, 5}, {-2, kVfsSeekEnd, true, 8},
        {4, kVfsSeekEnd, true, 14},    {-1, kVfsSeekCurrent, true, 13}, {-20, kVfsSeekEnd, false, 13},
        // clang-format on
        {-1, kVfsSeekStart, false, 13},
        {6, static_cast<VfsSeekOrigin>(0), true, 6}, // any other origin counts from the start
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.succeeds) << c.offset << " " << c.origin;
        EXPECT_EQ(file.Position(), c.position) << c.offset << " " << c.origin;
    }
    // The seek must move the actual reads and not just the reported position: from 10-2=8 a read
    // of four bytes gets the last two.
    ASSERT_TRUE(file.Seek(-2, kVfsSeekEnd));
    char buffer[4] = {};
    uint64_t read = 0;
    EXPECT_TRUE(file.Read(4, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "89");
}

TEST_F(VfsFileTest, WriteAtSizeAndSetLength)
{
    const std::string path = m_Folder.Join("grown");
    VfsFile file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kVfsOpenReadWrite, kVfsOpenFlagsNone));
    uint64_t written = 0;
    // Writing two bytes at offset 4 of an empty file makes it 4+2=6 bytes long; the system fills
    // the gap with zeros.
    EXPECT_TRUE(file.WriteAt(4, 2, "ab", &written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(file.Size(), 6u);
    EXPECT_EQ(file.GetEntry().Size(), 6u);
    EXPECT_TRUE(file.SetLength(3));
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_TRUE(file.SetLength(100));
    // The size is asked by path while the file is still open, so the new length must have reached
    // the file system before Close.
    EXPECT_EQ(fs::file_size(path), 100u);
    EXPECT_TRUE(file.Close());
    VfsEntry missing(m_Folder.Join("missing").c_str());
    EXPECT_EQ(missing.Size(), 0u);
    missing.Detach();
}

// Follows one file through its states: not opened, opened without success, closed, closed again.
// Close answers true in all of them, and WasOpened stays true once an open was tried.
TEST_F(VfsFileTest, FailedOpenStillClosesTrueAndFreesItsRecord)
{
    VfsFile file;
    EXPECT_FALSE(file.WasOpened());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.OpenPath(m_Folder.Join("missing").c_str(), kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_TRUE(file.WasOpened());
    // The failed open left a record holding -1: no descriptor, no reads, position 0.
    EXPECT_NE(file.GetEntry().GetFileState(), 0u);
    char byte;
    uint64_t read = 5;
    EXPECT_FALSE(file.Read(1, &byte, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file.Write(1, "x", nullptr));
    EXPECT_EQ(file.Position(), 0);
    EXPECT_TRUE(file.Close());
    // The failed open still had a record to free; state 0 after Close shows that it is gone.
    EXPECT_EQ(file.GetEntry().GetFileState(), 0u);
    EXPECT_TRUE(file.WasOpened());
    EXPECT_TRUE(file.Close());
}

TEST_F(VfsFileTest, OperationsWithoutAStreamAnswerNeutrally)
{
    VfsFile file;
    char byte;
    uint64_t count = 3;
    EXPECT_FALSE(file.Read(1, &byte, &count));
    EXPECT_FALSE(file.Write(1, "x", &count));
    EXPECT_FALSE(file.ReadAt(0, 1, &byte, &count));
    EXPECT_FALSE(file.WriteAt(0, 1, "x", &count));
    EXPECT_FALSE(file.Seek(0, kVfsSeekStart));
    EXPECT_EQ(file.Position(), 0);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(file.SetLength(1));
    VfsEntry empty;
    // An entry without a path gives the file nothing to work with, yet the try counts as an open.
    // From then on Close answers false, while on a file that was not opened at all it answers
    // true.
    EXPECT_FALSE(file.Open(empty, kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_TRUE(file.WasOpened());
    EXPECT_FALSE(file.Close());
}

TEST(LocalFileSystem, SystemErrorsMapToEntryCodes)
{
    struct Case
    {
        int systemError;
        VfsErrorCode code;
    };
    // EPERM and EACCES share one code. Numbers without a code of their own, -1 included, become
    // kVfsErrorOther, so an unknown failure is not taken for success.
    const Case cases[] = {
        // clang-format off
        {0, kVfsErrorNone},         {EPERM, kVfsErrorAccessDenied}, {ENOENT, kVfsErrorNotFound},
        {ESRCH, kVfsErrorOther},    {ENOMEM, kVfsErrorOther},       {EACCES, kVfsErrorAccessDenied},
        {EFAULT, kVfsErrorOther},   {EEXIST, kVfsErrorOther},       {EXDEV, kVfsErrorDifferentDevices},
        {ENODEV, kVfsErrorOther},   {ENOSPC, kVfsErrorOther},       {-1, kVfsErrorOther},
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalFileSystem::ErrorCodeFromSystemError(c.systemError), c.code) << c.systemError;
}

TEST_F(VfsFileTest, CopyingAnEntryWithAnOpenFileGivesOneWithoutIt)
{
    const std::string path = m_Folder.WriteFile("open", "abc");
    VfsFile file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone));
    // Gives the original an error, so that the cleared error of the copy is a result of copying
    // and not just what both started with.
    file.GetEntry().SetError(kVfsErrorOther);
    VfsEntry copy(file.GetEntry());
    EXPECT_STREQ(copy.GetPath(), path.c_str());
    EXPECT_EQ(copy.GetHandler(), file.GetEntry().GetHandler());
    EXPECT_EQ(copy.GetFileState(), 0u);
    EXPECT_EQ(copy.GetError(), kVfsErrorNone);
    // The copy reads nothing; the original still reads its file.
    char buffer[4];
    uint64_t read = 0;
    // The stream does the reading and the entry passed in tells it which open file to use, so a
    // copy with state 0 has nothing to read from.
    EXPECT_FALSE(copy.GetStream()->Read(copy, 3, buffer, &read));
    EXPECT_TRUE(file.Read(3, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "abc");
    copy.Detach();
}

class VfsEntryLock : public testing::Test
{
protected:
    test::TempFolder m_Folder;
};

// The entry owns the locked descriptor and the file only borrows it: both hold the same state, but
// Close on the file leaves lock and descriptor in place, and only unlocking the entry ends them.
TEST_F(VfsEntryLock, LockHandsTheDescriptorToTheFileAndUnlockingClosesIt)
{
    const std::string path = m_Folder.WriteFile("locked", "old");
    VfsEntry entry(path.c_str());
    VfsFile file;
    ASSERT_TRUE(entry.Lock(kVfsLockExclusive, &file));
    ASSERT_NE(entry.GetFileState(), 0u);
    EXPECT_EQ(file.GetEntry().GetFileState(), entry.GetFileState());
    // The file was handed an open descriptor and did not open one itself, so it does not count as
    // opened.
    EXPECT_FALSE(file.WasOpened());
    // The file works on the locked descriptor (opened read-write, not truncated).
    char buffer[3];
    uint64_t read = 0;
    EXPECT_TRUE(file.Read(3, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "old");
    EXPECT_TRUE(file.WriteAt(0, 3, "new", nullptr));
    // Another descriptor sees the lock; closing the file does not release it.
    VfsEntry other(path.c_str());
    // The second entry competes through a descriptor of its own, so the lock is visible even
    // within one process.
    EXPECT_TRUE(other.IsLocked());
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(other.IsLocked());
    EXPECT_TRUE(entry.Lock(kVfsUnlock, nullptr));
    EXPECT_EQ(entry.GetFileState(), 0u);
    EXPECT_FALSE(other.IsLocked());
    EXPECT_EQ(ReadWhole(path), "new");
    // Nothing is open any more: a second unlock has nothing to release.
    EXPECT_FALSE(entry.Lock(kVfsUnlock, nullptr));
    other.Detach();
    entry.Detach();
}

TEST_F(VfsEntryLock, AFileWithItsOwnOpenFileClosesItBeforeTakingTheLock)
{
    const std::string first = m_Folder.WriteFile("first", "1");
    const std::string second = m_Folder.WriteFile("second", "2");
    // Taken before either file is open. One descriptor more after the lock means that the one for
    // "first" was closed; with both open it would be two more.
    const int before = OpenDescriptorCount();
    VfsFile file;
    ASSERT_TRUE(file.OpenPath(first.c_str(), kVfsOpenRead, kVfsOpenFlagsNone));
    VfsEntry entry(second.c_str());
    ASSERT_TRUE(entry.Lock(kVfsLockShared, &file));
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    char byte = 0;
    EXPECT_TRUE(file.Read(1, &byte, nullptr));
    // The two files differ in their only byte, so '2' proves that the file now reads the locked
    // one.
    EXPECT_EQ(byte, '2');
    EXPECT_TRUE(entry.Lock(kVfsUnlock, nullptr));
    EXPECT_EQ(OpenDescriptorCount(), before);
    entry.Detach();
}

TEST_F(VfsEntryLock, SharedLocksCoexistAndKeepAnExclusiveOneOut)
{
    const std::string path = m_Folder.WriteFile("shared");
    VfsEntry first(path.c_str());
    VfsEntry second(path.c_str());
    VfsEntry third(path.c_str());
    EXPECT_TRUE(first.Lock(kVfsLockShared, nullptr));
    EXPECT_TRUE(second.Lock(kVfsLockShared, nullptr));
    // The refusal has to come at once. The shared locks are released further down on this same
    // thread, so a call that waited for them would not return.
    EXPECT_FALSE(third.Lock(kVfsLockExclusive, nullptr));
    EXPECT_EQ(third.GetFileState(), 0u);
    EXPECT_TRUE(first.Lock(kVfsUnlock, nullptr));
    EXPECT_TRUE(second.Lock(kVfsUnlock, nullptr));
    // The exclusive lock succeeds only now that both shared ones are gone, which also shows that
    // the refused try left nothing in the way.
    EXPECT_TRUE(third.Lock(kVfsLockExclusive, nullptr));
    EXPECT_TRUE(third.Lock(kVfsUnlock, nullptr));
    first.Detach();
    second.Detach();
    third.Detach();
}

TEST_F(VfsEntryLock, LockCreatesAMissingFileAndRefusesBadModes)
{
    test::ExpectedLogRecords expected({"LocalFileSystem::Lock: unknown lock mode 3 for "});
    const std::string path = m_Folder.Join("made");
    VfsEntry entry(path.c_str());
    EXPECT_TRUE(entry.Lock(kVfsLockExclusive, nullptr));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(entry.Lock(kVfsUnlock, nullptr));
    // Capturing starts after the valid lock and unlock, so the record found must come from the bad
    // mode.
    test::LogCapture capture;
    EXPECT_FALSE(entry.Lock(static_cast<VfsLockMode>(3), nullptr));
    EXPECT_TRUE(capture.Contains("unknown lock mode 3"));
    EXPECT_EQ(entry.GetFileState(), 0u);
    entry.Detach();
    // An open that fails leaves no record behind.
    VfsEntry unreachable(m_Folder.Join("no/such/folder/file").c_str());
    EXPECT_FALSE(unreachable.Lock(kVfsLockShared, nullptr));
    EXPECT_EQ(unreachable.GetFileState(), 0u);
    EXPECT_EQ(unreachable.GetError(), kVfsErrorNotFound);
    unreachable.Detach();
    VfsEntry none;
    EXPECT_FALSE(none.Lock(kVfsLockShared, nullptr));
}

TEST_F(VfsEntryLock, ExclusiveLockHeldByAnotherProcessIsRefusedWithoutADescriptorLeft)
{
    const std::string path = m_Folder.WriteFile("contended", "x");
    // The child says on "ready" that it holds the lock, and the parent says on "release" that it
    // may let go. This fixes the order of steps without sleeping.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Opened after the fork, so the parent has no share in this descriptor and the lock ends
        // when the child does.
        const int descriptor = open(path.c_str(), O_RDONLY);
        const char answer = descriptor >= 0 && flock(descriptor, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        char ignored;
        (void)!read(release[0], &ignored, 1);
        _exit(0);
    }
    char answer = 0;
    // Blocks until the child has reported; without this the parent could take the lock first.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    // Counted with the pipes already open, so they cancel out and only a descriptor left by a
    // refused lock would change the number.
    const int before = OpenDescriptorCount();
    VfsEntry entry(path.c_str());
    VfsFile file;
    EXPECT_FALSE(entry.Lock(kVfsLockExclusive, &file));
    EXPECT_FALSE(entry.Lock(kVfsLockShared, nullptr));
    EXPECT_EQ(entry.GetFileState(), 0u);
    EXPECT_EQ(file.GetEntry().GetFileState(), 0u);
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(entry.IsLocked());
    (void)!write(release[1], "x", 1);
    int status = 0;
    // The system releases the lock when the child's descriptor closes at its exit, so the parent
    // must wait for that before it expects the file to be free.
    waitpid(child, &status, 0);
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_TRUE(entry.Lock(kVfsLockExclusive, nullptr));
    EXPECT_TRUE(entry.Lock(kVfsUnlock, nullptr));
    entry.Detach();
    for (int descriptor : {ready[0], ready[1], release[0], release[1]})
        close(descriptor);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
