/*
 * Exercises ScopedFile both on real files in a temporary folder and on an in-memory handler
 * mounted under "mt:". The disk tests check positions, open modes and locks by their effect on the
 * file itself. The handler counts open attempts and open files, cuts transfers into chunks and
 * fails chosen operations, which lets the other tests see retries, partial transfers and releases
 * from outside. Tests that provoke errors also declare the log records they expect.
 */
#include "Runtime/Files/ScopedFile.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/Fixtures/MemoryTreeHandler.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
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
using Op = test::MemoryTreeHandler::Operation;

String S(const std::string& text) { return String(text.c_str()); }

class ScopedFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetVirtualFileSystem(), nullptr);
        ASSERT_FALSE(m_Folder.Path().empty());
    }

    test::TempFolder m_Folder;
    // The mount keeps to this order: it is built from m_Memory, so it must be declared after it,
    // to be constructed later and destroyed earlier.
    test::MemoryTreeHandler m_Memory{"mt:"};
    test::ScopedMount m_Mount{*GetVirtualFileSystem(), m_Memory};
};

TEST_F(ScopedFileTest, PositionedTransfersOnTheDisk)
{
    const std::string path = m_Folder.Join("file");
    ScopedFile file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(S(path), kVfsOpenReadWrite, ScopedFile::kOpenNoRetry));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetPosition(), 0u);

    // A positioned write moves the position to its own end, 4 + 3 = 7, so the plain write after it
    // lands on bytes 7 and 8. Bytes 0 to 3 were never written and read back as zeros.
    EXPECT_TRUE(file.WriteAt(4, "abc", 3));
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_TRUE(file.Write("de", 2));
    EXPECT_EQ(file.GetPosition(), 9u);
    EXPECT_EQ(file.GetFileLength(), 9u);

    char buffer[16] = {};
    // Sixteen bytes are asked for but the file ends after nine, so the count is 9 and the position
    // stops there.
    EXPECT_EQ(file.ReadAt(0, buffer, sizeof(buffer)), 9u);
    EXPECT_EQ(std::string(buffer, 9), std::string("\0\0\0\0abcde", 9));
    EXPECT_EQ(file.GetPosition(), 9u);
    // Offset 5 holds "b", as "a" sits at 4. The read leaves the position at 7, which is why the
    // next Read finds just "de".
    EXPECT_EQ(file.ReadAt(5, buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    EXPECT_EQ(file.Read(buffer, 16), 2u);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(file.GetPosition(), 9u);
    // Reading past the end gives no bytes, yet the position still goes to the offset asked for.
    EXPECT_EQ(file.ReadAt(100, buffer, 4), 0u);
    EXPECT_EQ(file.GetPosition(), 100u);

    // Cutting to 5 bytes keeps the four zeros and the "a". The position is not pulled back to the
    // new end, and it can still be read after the close.
    EXPECT_TRUE(file.SetLength(5));
    EXPECT_EQ(file.GetFileLength(), 5u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPosition(), 100u);
    EXPECT_EQ(test::TempFolder::ReadFile(path), std::string("\0\0\0\0a", 5));
}

TEST_F(ScopedFileTest, OpenModes)
{
    const std::string path = m_Folder.WriteFile("file", "previous");
    struct Case
    {
        VfsOpenMode mode;
        std::string write;
        std::string expected;
    };
    // The order matters, as each case works on what the last one left. Write mode drops "previous"
    // and leaves "new", append adds to the end, and read-write keeps the contents and starts at
    // offset 0, so "N" replaces just the first letter.
    const Case cases[] = {
        {kVfsOpenWrite, "new", "new"},
        {kVfsOpenAppend, "+more", "new+more"},
        {kVfsOpenReadWrite, "N", "New+more"},
    };
    for (const Case& c : cases)
    {
        ScopedFile file;
        ASSERT_TRUE(file.Open(S(path), c.mode, ScopedFile::kOpenNoRetry)) << c.mode;
        EXPECT_TRUE(file.Write(c.write.data(), c.write.size()));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(test::TempFolder::ReadFile(path), c.expected) << c.mode;
    }
    ScopedFile reader;
    // Read mode does not create a missing file.
    EXPECT_FALSE(reader.Open(S(m_Folder.Join("missing")), kVfsOpenRead, ScopedFile::kOpenNoRetry));
    EXPECT_FALSE(reader.IsOpen());

    // Relative paths go through the current folder.
    test::ScopedCurrentDirectory current(*GetVirtualFileSystem(), m_Folder.Path().c_str());
    ASSERT_TRUE(reader.Open(String("file"), kVfsOpenRead, ScopedFile::kOpenNoRetry));
    // The table's last result, "New+more", is 8 bytes long.
    EXPECT_EQ(reader.GetFileLength(), 8u);
}

TEST_F(ScopedFileTest, RetryFlagMakesFiveAttempts)
{
    struct Case
    {
        int32_t flags;
        int attempts;
    };
    // The flags are raw integers cast to the enum, so that a value other than the retry flag can
    // be passed too: 1 makes a single attempt, just as 0 does.
    for (const Case& c : {Case{0, 1}, Case{ScopedFile::kOpenRetry, 5}, Case{1, 1}})
    {
        // The handler's counter keeps running from case to case, so each case compares it with its
        // value at the start.
        const int before = m_Memory.OpenAttempts();
        ScopedFile file;
        EXPECT_FALSE(file.Open(String("mt:/missing"), kVfsOpenRead, static_cast<ScopedFile::OpenFlags>(c.flags)));
        EXPECT_EQ(m_Memory.OpenAttempts() - before, c.attempts) << c.flags;
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(m_Memory.OpenFiles(), 0);

    // The same on the disk.
    ScopedFile file;
    EXPECT_FALSE(file.Open(S(m_Folder.Join("missing")), kVfsOpenRead, ScopedFile::kOpenRetry));
    EXPECT_FALSE(file.IsOpen());
}

// Two threads take turns through one mutex and two flags. The opening thread stops inside its
// third attempt and sets requested; the maker adds the file and sets made; then the attempt goes
// on and finds it. No sleep is involved, so the count of 3 does not depend on timing.
TEST_F(ScopedFileTest, RetryFindsAFileThatAnotherThreadMakesAfterTheSecondTry)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;
    bool made = false;
    std::thread maker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers the case where the request is made before this thread starts to
        // wait: the wait then returns at once.
        changed.wait(lock, [&] { return requested; });
        m_Memory.AddFile("mt:/late", "arrived");
        made = true;
        changed.notify_all();
    });
    const int before = m_Memory.OpenAttempts();
    // The third attempt starts only once the other thread has made the file.
    m_Memory.SetOpenObserver([&](int attempt) {
        // The observer is given the running attempt number, so with before = 4, say, the third
        // attempt arrives as 7. Attempts one and two pass straight through and fail.
        if (attempt - before != 3)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        requested = true;
        changed.notify_all();
        // Waiting gives up the mutex, without which the maker could not wake and add the file.
        changed.wait(lock, [&] { return made; });
    });
    ScopedFile file;
    const bool opened = file.Open(String("mt:/late"), kVfsOpenRead, ScopedFile::kOpenRetry);
    maker.join();
    // The observer refers to locals of this test, so it is removed while they still exist.
    m_Memory.SetOpenObserver(nullptr);
    ASSERT_TRUE(opened);
    EXPECT_EQ(m_Memory.OpenAttempts() - before, 3);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 7u);
    EXPECT_EQ(std::string(buffer, 7), "arrived");
}

TEST_F(ScopedFileTest, FailedCloseIsLoggedAndStillCloses)
{
    test::ExpectedLogRecords expected({"Closing file mt:/file"});
    m_Memory.AddFile("mt:/file", "x");
    // Answering true makes the operation fail; here that is each close, while the open goes
    // through.
    m_Memory.SetFault([](Op operation, const std::string&) { return operation == Op::Close; });
    test::LogCapture capture;
    ScopedFile file;
    ASSERT_TRUE(file.Open(String("mt:/file"), kVfsOpenRead, ScopedFile::kOpenNoRetry));
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(capture.Records().size(), 1u);
    // A find result of 0 means the message begins with this text; whatever follows it is left
    // open.
    EXPECT_EQ(capture.Records()[0].message.find("Closing file mt:/file"), 0u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeError);
    // The object is already closed, so a second Close succeeds and logs nothing more.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(m_Memory.OpenFiles(), 0);
}

TEST_F(ScopedFileTest, ShortTransfersAreContinued)
{
    // The pattern repeats every 23 bytes, which divides neither chunk size used below, so a chunk
    // repeated or put one place off would change the contents.
    std::string contents(10000, '\0');
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<char>('A' + i % 23);
    m_Memory.AddFile("mt:/file", "");
    // With these limits one call to the handler cannot finish the job: 10000 bytes need 100 reads
    // of 100, or 31 writes of at most 333.
    m_Memory.SetReadChunk(100);
    m_Memory.SetWriteChunk(333);
    ScopedFile file;
    ASSERT_TRUE(file.Open(String("mt:/file"), kVfsOpenReadWrite, ScopedFile::kOpenNoRetry));
    EXPECT_TRUE(file.WriteAt(0, contents.data(), contents.size()));
    EXPECT_EQ(file.GetPosition(), contents.size());
    EXPECT_EQ(m_Memory.Contents("mt:/file"), contents);
    std::string back(contents.size(), '\0');
    EXPECT_EQ(file.ReadAt(0, back.data(), back.size()), contents.size());
    EXPECT_EQ(back, contents);

    // A write that fails part-way answers false and counts what was written.
    int writes = 0;
    // The first two writes pass and the third fails, which leaves the position at 2 * 333 = 666.
    m_Memory.SetFault([&](Op operation, const std::string&) { return operation == Op::Write && ++writes > 2; });
    EXPECT_FALSE(file.WriteAt(0, contents.data(), contents.size()));
    EXPECT_EQ(file.GetPosition(), 666u);
}

TEST_F(ScopedFileTest, ReopeningAndDestroyingRelease)
{
    m_Memory.AddFile("mt:/a", "a");
    m_Memory.AddFile("mt:/b", "b");
    {
        ScopedFile file;
        ASSERT_TRUE(file.Open(String("mt:/a"), kVfsOpenRead, ScopedFile::kOpenNoRetry));
        // Opening again without a Close releases the first file, so the handler still counts one
        // open file.
        ASSERT_TRUE(file.Open(String("mt:/b"), kVfsOpenRead, ScopedFile::kOpenNoRetry));
        EXPECT_EQ(m_Memory.OpenFiles(), 1);
        EXPECT_STREQ(file.GetPath(), "mt:/b");
        // A failed open leaves the object closed, not holding the previous file.
        EXPECT_FALSE(file.Open(String("mt:/none"), kVfsOpenRead, ScopedFile::kOpenNoRetry));
        EXPECT_EQ(m_Memory.OpenFiles(), 0);
        // Left open on purpose, so that the end of the scope has a file to release.
        ASSERT_TRUE(file.Open(String("mt:/a"), kVfsOpenRead, ScopedFile::kOpenNoRetry));
    }
    EXPECT_EQ(m_Memory.OpenFiles(), 0);
}

TEST_F(ScopedFileTest, TransfersOnAClosedObjectAreRefused)
{
    // One record for each of the seven refused calls below. Each names the method that was called,
    // so Read and Write must report under their own names and not as ReadAt and WriteAt.
    test::ExpectedLogRecords expected({"ScopedFile::ReadAt on a file that is not open", "ScopedFile::Read on a file that is not open",
                                       "ScopedFile::WriteAt on a file that is not open", "ScopedFile::Write on a file that is not open",
                                       "ScopedFile::GetFileLength on a file that is not open",
                                       "ScopedFile::SetLength on a file that is not open", "ScopedFile::Lock on a file that is not open"});
    ScopedFile file;
    test::LogCapture capture;
    char buffer[4];
    EXPECT_EQ(file.ReadAt(0, buffer, 4), 0u);
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_FALSE(file.WriteAt(0, "x", 1));
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.GetFileLength(), 0u);
    EXPECT_FALSE(file.SetLength(0));
    EXPECT_FALSE(file.Lock(kVfsLockShared));
    EXPECT_EQ(capture.Records().size(), 7u);
    EXPECT_TRUE(capture.Contains("not open"));
    // Closing an object that was never opened counts as success, unlike the calls above.
    EXPECT_TRUE(file.Close());
}

TEST_F(ScopedFileTest, LockIsReleasedWithTheFile)
{
    const std::string path = m_Folder.WriteFile("locked", "data");
    {
        ScopedFile file;
        ASSERT_TRUE(file.Open(S(path), kVfsOpenRead, ScopedFile::kOpenNoRetry));
        EXPECT_FALSE(IsFileLocked(S(path)));
        ASSERT_TRUE(file.Lock(kVfsLockExclusive));
        EXPECT_TRUE(IsFileLocked(S(path)));
        // Unlocking goes through Lock as well, with its own mode, and leaves the file open.
        EXPECT_TRUE(file.Lock(kVfsUnlock));
        EXPECT_FALSE(IsFileLocked(S(path)));
        // The lock is taken again and still held when the scope ends, so the check after the scope
        // sees what the destructor released.
        ASSERT_TRUE(file.Lock(kVfsLockExclusive));
        EXPECT_TRUE(IsFileLocked(S(path)));
    }
    EXPECT_FALSE(IsFileLocked(S(path)));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
