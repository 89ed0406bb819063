/*
 * Tests the asynchronous read manager and the file handle cache beneath it, partly on real files
 * in a temporary folder and partly on a scripted in-memory file system. The scripted handler logs
 * opens, reads and closes and can hold a read at a gate, which pins the manager's worker thread at
 * a known point while the test thread queues, skips, closes or destroys. A gated test follows one
 * order: hold the reads, request a command, wait until its read has entered the handler, arrange
 * the situation, release, then wait for completion. File contents follow a byte pattern computed
 * from the position, so a buffer can be checked without a reference copy. Commands and buffers
 * belong to the test and have to outlive the wait for them.
 */
#include "Runtime/Files/AsyncReadManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/FileHandleCache.h"
#include "Runtime/Files/Tests/Fixtures/LargeReadGuard.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr char kScriptedRoot[] = "scripted:/";

// Because 131 is odd, 256 consecutive positions give 256 different bytes, so data from a slightly
// wrong offset shows up. Position 0 gives 7, position 1 gives 138, and position 2 gives 269, which
// wraps to 13.
uint8_t PatternByte(uint64_t position) { return static_cast<uint8_t>(position * 131u + 7u); }

// Serves "scripted:/" paths as files of a fixed size whose bytes follow PatternByte. It
// records every open, read and close, can hold reads at a gate until the test lets them
// go, and can deliver fewer bytes per read than asked. Paths containing "missing" do not
// open.
class ScriptedHandler final : public VfsHandler
{
public:
    struct Event
    {
        std::string kind; // "open", "read", "read-end", "close"
        std::string path;
        // Offset of the read for "read" and "read-end"; 0 for "open" and "close".
        uint64_t position;
    };

    // The terminating zero is left out of the length, so the first 10 characters are compared and
    // whatever follows the root is accepted.
    bool HandlesPath(const char* path) override { return std::strncmp(path, kScriptedRoot, sizeof(kScriptedRoot) - 1) == 0; }
    String ToLocalPath(const char* path) override { return String(path); }
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    // The same object acts as handler and as stream, so opens, reads and closes of one entry all
    // end up in one event list.
    void Attach(VfsEntry& entry) override { entry.SetHandlerAndStream(this, this); }
    void Detach(VfsEntry&) override {}
    bool IsDirectory(VfsEntry&) override { return false; }
    bool CreateDirectory(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool Enumerate(VfsEntry&, VfsDirectoryList&, bool, VfsListingFilter) override { return false; }
    bool Exists(VfsEntry&) override { return true; }

    // The event is recorded before the path is judged, so a refused open counts as an "open" too.
    bool Open(VfsEntry& entry, VfsOpenMode, VfsOpenFlags) override
    {
        Record("open", entry.GetPath(), 0);
        if (std::strstr(entry.GetPath(), "missing") != nullptr)
            return false;
        // Non-zero state marks the entry as open. Close relies on it to tell a real close from one
        // on an entry that was never opened.
        entry.SetFileState(1);
        return true;
    }
    // Runs in two parts: the arrival is logged and the gate passed under the mutex, then the bytes
    // are produced without it. Other threads can therefore read the events or open the gate while
    // a read is waiting or copying.
    bool ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Pushed directly rather than through Record, which would lock the mutex this thread
            // already holds.
            m_Events.push_back({"read", entry.GetPath(), position});
            ++m_ReadsEntered;
            m_Changed.notify_all();
            // Waiting gives up the mutex, so the release functions can get in. The condition is
            // tested again after each wake-up, because arriving reads notify the same variable.
            m_Changed.wait(lock, [this] { return !m_Held || m_Passes > 0; });
            // A pass is used up only while the gate is shut; reads through an open gate leave the
            // count alone.
            if (m_Held)
                --m_Passes;
        }
        uint64_t count = 0;
        // The position test comes first because the subtraction is unsigned and would wrap past
        // the end. With a file of 10000 bytes, a largest read of 1000 and a request for 2000 at
        // 9000, the count is min(2000, 1000, 1000) = 1000.
        if (position < m_FileSize)
            count = std::min({size, m_FileSize - position, m_LargestRead});
        for (uint64_t i = 0; i < count; ++i)
            static_cast<uint8_t*>(buffer)[i] = PatternByte(position + i);
        *bytesRead = count;
        Record("read-end", entry.GetPath(), position);
        // Delivering nothing, as at or past the end of the file, is reported as failure with a
        // byte count of 0.
        return count != 0;
    }
    bool Read(VfsEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry& entry) override
    {
        // Closing an entry that is not open leaves no event, so "close" events can be matched
        // against successful opens.
        if (entry.GetFileState() != 0)
            Record("close", entry.GetPath(), 0);
        entry.SetFileState(0);
        return true;
    }
    bool Seek(VfsEntry&, int64_t, VfsSeekOrigin) override { return false; }
    int64_t Position(VfsEntry&) override { return 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t Size(VfsEntry&) override { return m_FileSize; }

    void SetFileSize(uint64_t size) { m_FileSize = size; }
    void SetLargestRead(uint64_t size) { m_LargestRead = size; }

    // Affects reads that reach the gate from now on; one that has already passed it runs to its
    // end.
    void HoldReads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = true;
    }
    void ReleaseReads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = false;
        m_Changed.notify_all();
    }
    // Lets one held read go on; the reads after it stay held.
    void ReleaseOneRead()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Passes;
        m_Changed.notify_all();
    }
    // The count covers the reads since the handler was built, not since the last hold. A test that
    // has already finished one read has to wait for 2 to catch the next.
    void WaitForReadsEntered(int count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_ReadsEntered >= count; });
    }

    // Returns a copy, so a test can walk the list while the worker goes on adding to it.
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    std::vector<Event> EventsOfKind(const std::string& kind)
    {
        std::vector<Event> found;
        // Takes its snapshot through Events, which does the locking. Holding the mutex here as
        // well would lock it twice on one thread.
        for (const Event& event : Events())
            if (event.kind == kind)
                found.push_back(event);
        return found;
    }

private:
    void Record(const char* kind, const char* path, uint64_t position)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back({kind, path, position});
    }

    // Guards the event list, the read counter and the gate state. The two sizes below are read
    // without it, which is why they have to be set beforehand.
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Event> m_Events;
    int m_ReadsEntered = 0;
    bool m_Held = false;
    int m_Passes = 0;
    // Set before any read starts.
    uint64_t m_FileSize = 1 << 20;
    uint64_t m_LargestRead = UINT64_MAX;
};

std::string WritePatternFile(const test::TempFolder& folder, const std::string& name, size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(PatternByte(i));
    const std::string path = folder.Join(name);
    // The stream is a temporary that is destroyed at the end of this statement, so the bytes are
    // flushed and the file closed before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void Fill(ReadCommand& command, const std::string& path, void* buffer, uint64_t size, uint64_t offset)
{
    command.path = path.c_str();
    command.buffer = buffer;
    command.size = size;
    command.offset = offset;
}

// The buffer is indexed from 0 while the pattern starts at the file offset. The count may be
// smaller than the buffer but not larger; a count of 0 passes.
bool HoldsPattern(const std::vector<uint8_t>& buffer, uint64_t count, uint64_t offset)
{
    for (uint64_t i = 0; i < count; ++i)
        if (buffer[i] != PatternByte(offset + i))
            return false;
    return true;
}

class AsyncReadManagerTest : public testing::Test
{
protected:
    AsyncReadManagerTest() : m_Mount(*GetVirtualFileSystem(), m_Handler) {}

    // Declared before the mount, which is built from it. Members are destroyed in reverse order,
    // so the handler is still there when the mount goes.
    ScriptedHandler m_Handler;
    test::ScopedMount m_Mount;
    test::TempFolder m_Folder;
};

// The cache on its own: which slot each open takes.

TEST_F(AsyncReadManagerTest, CacheReplacesLeastRecentlyUsedSlotAndReopensEvictedFile)
{
    FileHandleCache cache(kMemFile);
    std::vector<String> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(String(WritePatternFile(m_Folder, "file" + std::to_string(i), 16).c_str()));

    // Ten opens fill the ten slots in order and stamp them 1 to 10, the counter rising by one for
    // each use.
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(cache.Open(paths[i]), nullptr);
    for (int slot = 0; slot < FileHandleCache::kSlotCount; ++slot)
    {
        EXPECT_EQ(cache.GetSlotPath(slot), paths[slot]) << slot;
        EXPECT_EQ(cache.GetSlotLastUse(slot), static_cast<uint32_t>(slot + 1)) << slot;
    }

    // Using file 0 again makes file 1 the least recently used.
    VfsFile* first = cache.Open(paths[0]);
    EXPECT_EQ(cache.GetSlotLastUse(0), 11u);
    // File 1 holds stamp 2, the lowest left after file 0 moved to 11, so its slot is the one
    // replaced.
    EXPECT_NE(cache.Open(paths[10]), nullptr);
    EXPECT_EQ(cache.GetSlotPath(1), paths[10]);
    EXPECT_EQ(cache.GetSlotLastUse(1), 12u);
    EXPECT_EQ(cache.Open(paths[0]), first) << "a hit hands out the same open file";

    // File 1 comes back into the slot of file 2, now the oldest.
    EXPECT_NE(cache.Open(paths[1]), nullptr);
    EXPECT_EQ(cache.GetSlotPath(2), paths[1]);
    // Ten first opens, two hits on file 0 and two replacements make 14 uses.
    EXPECT_EQ(cache.GetUseCounter(), 14u);
}

TEST_F(AsyncReadManagerTest, CacheFailedOpenLogsOnceAndLeavesVictimSlotFree)
{
    test::ExpectedLogRecords expected({"/missing for read"});
    FileHandleCache cache(kMemFile);
    const String present(WritePatternFile(m_Folder, "present", 16).c_str());
    const String other(WritePatternFile(m_Folder, "other", 16).c_str());
    const String missing(m_Folder.Join("missing").c_str());
    ASSERT_NE(cache.Open(present), nullptr);
    ASSERT_NE(cache.Open(other), nullptr);

    test::LogCapture log;
    // Two files are cached in slots 0 and 1, so this attempt goes to slot 2.
    EXPECT_EQ(cache.Open(missing), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Could not open file " + std::string(missing.c_str()) + " for read");
    // Free slots have stamp 0 and are taken first: the failure used slot 2 and left it free.
    EXPECT_FALSE(cache.IsSlotOpen(2));
    EXPECT_TRUE(cache.GetSlotPath(2).empty());
    EXPECT_EQ(cache.GetSlotLastUse(2), 0u);
    EXPECT_TRUE(cache.IsSlotOpen(0));
    EXPECT_TRUE(cache.IsSlotOpen(1));

    // Once every slot is taken, a failed open costs the least recently used file its slot.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(cache.Open(String(WritePatternFile(m_Folder, "fill" + std::to_string(i), 4).c_str())), nullptr);
    // Slots 0 and 1 plus the eight fill files make ten. The file in slot 0 has the oldest stamp
    // and is closed to make room before the open is known to fail, so its slot ends up free with
    // stamp 0.
    EXPECT_EQ(cache.Open(missing), nullptr);
    EXPECT_FALSE(cache.IsSlotOpen(0));
    EXPECT_EQ(cache.GetSlotLastUse(0), 0u);
    EXPECT_TRUE(cache.IsSlotOpen(1));
}

TEST_F(AsyncReadManagerTest, CacheClosesOnlyTheExactPath)
{
    const std::string path = WritePatternFile(m_Folder, "Data.bin", 16);
    // Paths are matched as text. The "./" form leads to the same file on disk, yet it closes
    // nothing because its characters differ from the cached path.
    const struct
    {
        std::string closed;
        bool closes;
    } cases[] = {
        {path, true},
        {path + "/", false},
        {path.substr(0, path.size() - 1), false},
        {m_Folder.Join("data.bin"), false},
        {m_Folder.Join("./Data.bin"), false},
        {"", false},
    };
    for (const auto& entry : cases)
    {
        // A new cache for each case puts the file in slot 0 with stamp 1, so the stamp afterwards
        // is 0 if it was closed and 1 if it was left alone.
        FileHandleCache cache(kMemFile);
        ASSERT_NE(cache.Open(String(path.c_str())), nullptr);
        cache.CloseFile(String(entry.closed.c_str()));
        EXPECT_EQ(cache.IsSlotOpen(0), !entry.closes) << entry.closed;
        EXPECT_EQ(cache.GetSlotLastUse(0), entry.closes ? 0u : 1u) << entry.closed;
    }
}

TEST_F(AsyncReadManagerTest, CacheReadFullyLoopsOverShortReads)
{
    const struct
    {
        uint64_t largestRead;
        uint64_t offset;
        uint64_t size;
        uint64_t expectedBytes;
        size_t expectedReads;
    } cases[] = {
        {1000, 0, 3500, 3500, 4},    // three full reads and a part
        {1000, 10, 3000, 3000, 3},   // exact multiple
        {1 << 20, 5, 4096, 4096, 1}, // one read does it
        {1000, 9000, 2000, 1000, 2}, // file of 10000 bytes ends after one read; the next delivers nothing
        {1000, 20000, 10, 0, 1},     // starts past the end
    };
    for (const auto& entry : cases)
    {
        ScriptedHandler handler;
        // The fixture's handler claims the same root, but this case needs its own sizes and an
        // empty event list, so its handler is mounted on top for the length of one pass.
        test::ScopedMount mount(*GetVirtualFileSystem(), handler);
        handler.SetFileSize(10000);
        handler.SetLargestRead(entry.largestRead);
        VfsFile file;
        ASSERT_TRUE(file.OpenPath("scripted:/loop", kVfsOpenRead, kVfsOpenFlagsNone));
        std::vector<uint8_t> buffer(entry.size, 0);
        EXPECT_EQ(FileHandleCache::ReadFully(file, entry.offset, entry.size, buffer.data()), entry.expectedBytes) << entry.offset;
        EXPECT_TRUE(HoldsPattern(buffer, entry.expectedBytes, entry.offset)) << entry.offset;
        const std::vector<ScriptedHandler::Event> reads = handler.EventsOfKind("read");
        ASSERT_EQ(reads.size(), entry.expectedReads) << entry.offset;
        uint64_t position = entry.offset;
        for (const ScriptedHandler::Event& read : reads)
        {
            EXPECT_EQ(read.position, position) << "each read continues where the last stopped";
            // Each read that is followed by another delivered the full largest amount, so the next
            // starts exactly that much further on. For the request at 9000 the reads start at 9000
            // and 10000.
            position += entry.largestRead;
        }
        EXPECT_TRUE(file.Close());
    }
}

TEST_F(AsyncReadManagerTest, CacheReadFullyRefusesRangePastLargestPosition)
{
    VfsFile file;
    ASSERT_TRUE(file.OpenPath("scripted:/wrap", kVfsOpenRead, kVfsOpenFlagsNone));
    uint8_t buffer[16];
    // The end of this range wraps: 2^64 - 5 plus 16 comes out as 11, which would look like a small
    // valid end. The refusal has to come before the handler sees a read, as the empty event list
    // shows.
    EXPECT_EQ(FileHandleCache::ReadFully(file, UINT64_MAX - 4, sizeof(buffer), buffer), 0u);
    EXPECT_TRUE(m_Handler.EventsOfKind("read").empty());
    EXPECT_TRUE(file.Close());
}

// The manager.

TEST_F(AsyncReadManagerTest, ReadsRangesOfRealFileAsynchronouslyAndSynchronously)
{
    const std::string path = WritePatternFile(m_Folder, "payload.bin", 10000);
    // A command completes only if its full size was read. 1500 bytes at 9000 would end at 10500 in
    // a file of 10000, so it fails, yet the 1000 bytes that exist are still delivered. Asking for
    // 0 bytes counts as complete.
    const struct
    {
        uint64_t offset;
        uint64_t size;
        ReadCommandStatus expected;
        uint64_t bytesThatExist;
    } cases[] = {
        {0, 10000, ReadCommandStatus::Complete, 10000}, {1234, 4321, ReadCommandStatus::Complete, 4321},
        {9999, 1, ReadCommandStatus::Complete, 1},      {0, 0, ReadCommandStatus::Complete, 0},
        {9000, 1500, ReadCommandStatus::Failed, 1000}, // more than remains: what exists is there
        {10000, 1, ReadCommandStatus::Failed, 0},       {50000, 16, ReadCommandStatus::Failed, 0},
    };
    AsyncReadManager manager(kMemFile);
    for (const bool synchronous : {false, true})
    {
        for (const auto& entry : cases)
        {
            // The extra byte is a sentinel behind the requested range. It also keeps the buffer
            // pointer non-null for the case of size 0, where an empty vector may return null and
            // the command would be refused for lacking a buffer.
            std::vector<uint8_t> buffer(entry.size + 1, 0xEE);
            ReadCommand command;
            Fill(command, path, buffer.data(), entry.size, entry.offset);
            EXPECT_EQ(command.status.load(), ReadCommandStatus::NotIssued);
            if (synchronous)
                manager.ExecuteSynchronously(command);
            else
            {
                manager.Request(command);
                manager.WaitForCompletion(command);
            }
            EXPECT_EQ(command.status.load(), entry.expected) << entry.offset << " synchronous " << synchronous;
            EXPECT_TRUE(HoldsPattern(buffer, entry.bytesThatExist, entry.offset)) << entry.offset;
            EXPECT_EQ(buffer[entry.size], 0xEE) << "nothing written past the size";
            // No thread may still be counted as waiting once the command is settled.
            EXPECT_EQ(command.waiting, 0);
        }
    }
}

TEST_F(AsyncReadManagerTest, MissingFileFailsAndLogsOncePerOpen)
{
    test::ExpectedLogRecords expected({"/absent.bin for read"});
    const std::string missing = m_Folder.Join("absent.bin");
    AsyncReadManager manager(kMemFile);
    uint8_t buffer[8];
    // Both passes use one manager. The second logs the same message again, so a failed open is not
    // remembered and each command tries afresh.
    for (const bool synchronous : {false, true})
    {
        test::LogCapture log;
        ReadCommand command;
        Fill(command, missing, buffer, sizeof(buffer), 0);
        if (synchronous)
            manager.ExecuteSynchronously(command);
        else
        {
            manager.Request(command);
            manager.WaitForCompletion(command);
        }
        EXPECT_EQ(command.status.load(), ReadCommandStatus::Failed);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Could not open file " + missing + " for read"});
    }
}

TEST_F(AsyncReadManagerTest, RefusesCommandWithoutPathOrBuffer)
{
    test::ExpectedLogRecords expected({"A read command without a path was refused", "/present.bin has no buffer"});
    const std::string path = WritePatternFile(m_Folder, "present.bin", 64);
    AsyncReadManager manager(kMemFile);
    uint8_t buffer[8];
    const struct
    {
        std::string path;
        void* buffer;
        const char* message;
    } cases[] = {
        {"", buffer, "A read command without a path was refused"},
        {path, nullptr, "has no buffer"},
    };
    for (const auto& entry : cases)
    {
        test::LogCapture log;
        ReadCommand command;
        Fill(command, entry.path, entry.buffer, sizeof(buffer), 0);
        manager.Request(command);
        // A refused command must not stay in progress, or this wait would never return.
        manager.WaitForCompletion(command);
        EXPECT_EQ(command.status.load(), ReadCommandStatus::Failed);
        EXPECT_TRUE(log.Contains(entry.message)) << entry.message;
    }
}

TEST_F(AsyncReadManagerTest, EleventhFileEvictsLeastRecentlyUsedAndRereadingFirstReopensIt)
{
    test::ExpectedLogRecords expected({"/file0.bin for read"});
    AsyncReadManager manager(kMemFile);
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(WritePatternFile(m_Folder, "file" + std::to_string(i) + ".bin", 32));

    auto read = [&](const std::string& path) {
        std::vector<uint8_t> buffer(32, 0);
        ReadCommand command;
        Fill(command, path, buffer.data(), buffer.size(), 0);
        manager.Request(command);
        // The command and its buffer are locals of this lambda, so it may not return before the
        // worker is done with them.
        manager.WaitForCompletion(command);
        return command.status.load() == ReadCommandStatus::Complete && HoldsPattern(buffer, 32, 0);
    };
    for (const std::string& path : paths)
        ASSERT_TRUE(read(path)) << path;

    // A cached handle keeps reading a file after its name is gone; an evicted one cannot be
    // reopened. The eleventh read took the slot of the first.
    for (const std::string& path : paths)
        std::filesystem::remove(path);
    // Files 1 to 10 are read before file 0 on purpose: trying to reopen file 0 needs a slot and
    // would push out one of them.
    for (int i = 1; i < 11; ++i)
        EXPECT_TRUE(read(paths[i])) << "still cached: " << i;
    test::LogCapture log;
    EXPECT_FALSE(read(paths[0])) << "evicted, so reopened, and gone";
    EXPECT_TRUE(log.Contains("Could not open file " + paths[0] + " for read"));
}

TEST_F(AsyncReadManagerTest, RequestsFromSeveralThreadsCompleteInArrivalOrder)
{
    constexpr int kThreads = 4;
    constexpr int kCommandsPerThread = 40;
    AsyncReadManager manager(kMemFile);

    // The worker is held inside the first read, so every later request queues behind it
    // and one wake-up takes them all.
    m_Handler.HoldReads();
    uint8_t firstByte = 0;
    // Its own path sets this read apart later, since its offset 0 equals that of the first queued
    // command.
    ReadCommand first;
    Fill(first, "scripted:/first", &firstByte, 1, 0);
    manager.Request(first);
    m_Handler.WaitForReadsEntered(1);

    // Sized once and never grown, because the manager works on these very objects after Request
    // returns and they must keep their addresses.
    std::vector<ReadCommand> commands(kThreads * kCommandsPerThread);
    std::vector<uint8_t> buffers(commands.size(), 0);
    std::mutex arrivalMutex;
    std::vector<uint64_t> arrival;
    std::vector<std::thread> issuers;
    for (int t = 0; t < kThreads; ++t)
    {
        issuers.emplace_back([&, t] {
            for (int i = 0; i < kCommandsPerThread; ++i)
            {
                // Gives each command a number of its own from 0 to 159; command 5 of thread 2 is 2
                // * 40 + 5 = 85. It serves as buffer index and as read offset.
                const size_t index = static_cast<size_t>(t * kCommandsPerThread + i);
                // The offset names the command; each thread reads a file of its own.
                Fill(commands[index], "scripted:/thread" + std::to_string(t), &buffers[index], 1, index);
                // The request and its entry in the arrival list form one step under this lock.
                // Without it another thread could request in between, and the list would no longer
                // match the queue.
                std::lock_guard<std::mutex> lock(arrivalMutex);
                manager.Request(commands[index]);
                arrival.push_back(index);
            }
        });
    }
    for (std::thread& issuer : issuers)
        issuer.join();
    // None can have finished, as the worker is still inside the first read.
    for (const ReadCommand& command : commands)
        EXPECT_EQ(command.status.load(), ReadCommandStatus::InProgress);

    m_Handler.ReleaseReads();
    for (ReadCommand& command : commands)
        manager.WaitForCompletion(command);
    manager.WaitForCompletion(first);

    EXPECT_EQ(first.status.load(), ReadCommandStatus::Complete);
    std::vector<uint64_t> readOrder;
    for (const ScriptedHandler::Event& event : m_Handler.EventsOfKind("read"))
        if (event.path != "scripted:/first")
            readOrder.push_back(event.position);
    // Reads are compared across all four files, so grouping the commands by file would fail here
    // even if each thread's own order were kept.
    EXPECT_EQ(readOrder, arrival);
    for (size_t index = 0; index < commands.size(); ++index)
    {
        EXPECT_EQ(commands[index].status.load(), ReadCommandStatus::Complete) << index;
        EXPECT_EQ(buffers[index], PatternByte(index)) << index;
    }
    // Five files, each opened once: the cache served every later read.
    EXPECT_EQ(m_Handler.EventsOfKind("open").size(), 1u + kThreads);
}

TEST_F(AsyncReadManagerTest, OneWakeUpTakesEveryCommandQueuedSoFar)
{
    AsyncReadManager manager(kMemFile);
    m_Handler.HoldReads();
    uint8_t buffers[4] = {};
    ReadCommand commands[4];
    for (int i = 0; i < 4; ++i)
        Fill(commands[i], "scripted:/batch", &buffers[i], 1, static_cast<uint64_t>(i));
    manager.Request(commands[0]);
    // Makes sure the worker has taken the first command on its own before the others are queued;
    // otherwise the count of 3 below would depend on timing.
    m_Handler.WaitForReadsEntered(1);
    for (int i = 1; i < 4; ++i)
        manager.Request(commands[i]);
    EXPECT_EQ(manager.GetQueuedCount(), 3u);

    // Once the worker is inside the second read it holds its next batch: all three.
    m_Handler.ReleaseOneRead();
    m_Handler.WaitForReadsEntered(2);
    // The reads at offsets 2 and 3 have not begun, so an empty queue shows that they were taken
    // together with the one at offset 1.
    EXPECT_EQ(manager.GetQueuedCount(), 0u);

    m_Handler.ReleaseReads();
    for (ReadCommand& command : commands)
        manager.WaitForCompletion(command);
    std::vector<uint64_t> order;
    for (const ScriptedHandler::Event& event : m_Handler.EventsOfKind("read"))
        order.push_back(event.position);
    EXPECT_EQ(order, (std::vector<uint64_t>{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(commands[i].status.load(), ReadCommandStatus::Complete) << i;
        EXPECT_EQ(buffers[i], PatternByte(static_cast<uint64_t>(i))) << i;
    }
}

TEST_F(AsyncReadManagerTest, SkipFailsQueuedCommandWithoutTouchingFileButSynchronousReadIgnoresIt)
{
    AsyncReadManager manager(kMemFile);
    m_Handler.HoldReads();
    uint8_t buffers[3] = {0, 0, 0};
    ReadCommand blocker;
    ReadCommand skipped;
    ReadCommand skippedBeforeRequest;
    Fill(blocker, "scripted:/blocker", &buffers[0], 1, 0);
    Fill(skipped, "scripted:/skipped", &buffers[1], 1, 0);
    Fill(skippedBeforeRequest, "scripted:/skipped-early", &buffers[2], 1, 0);
    // Occupies the worker so that the other two commands stay queued until the gate opens.
    manager.Request(blocker);
    m_Handler.WaitForReadsEntered(1);
    manager.Request(skipped);
    skippedBeforeRequest.skip = 1;
    manager.Request(skippedBeforeRequest);
    // Set while the command waits in the queue: the worker sees it when it takes it.
    skipped.skip = 1;
    m_Handler.ReleaseReads();
    manager.WaitForCompletion(skipped);
    manager.WaitForCompletion(skippedBeforeRequest);

    EXPECT_EQ(blocker.status.load(), ReadCommandStatus::Complete);
    EXPECT_EQ(skipped.status.load(), ReadCommandStatus::Failed);
    EXPECT_EQ(skippedBeforeRequest.status.load(), ReadCommandStatus::Failed);
    // Events of all kinds are checked, so a skipped command may not even open its file.
    for (const ScriptedHandler::Event& event : m_Handler.Events())
        EXPECT_EQ(event.path, "scripted:/blocker") << event.kind << " of a skipped command";

    // The skip flag is still 1 here. The buffer started at 0 and has to become 7, the pattern byte
    // of position 0, which shows that the read really took place.
    manager.ExecuteSynchronously(skipped);
    EXPECT_EQ(skipped.status.load(), ReadCommandStatus::Complete);
    EXPECT_EQ(buffers[1], PatternByte(0));
}

TEST_F(AsyncReadManagerTest, CloseFileWaitsForReadInProgressAndIgnoresUncachedPaths)
{
    AsyncReadManager manager(kMemFile);
    uint8_t buffer[4];
    ReadCommand warm;
    Fill(warm, "scripted:/busy", buffer, sizeof(buffer), 0);
    // Puts the file in the cache and counts as the first read, which is why the wait further down
    // asks for 2.
    manager.Request(warm);
    manager.WaitForCompletion(warm);

    manager.CloseFile(String("scripted:/other"));
    manager.CloseFile(String("scripted:/busy/"));
    EXPECT_TRUE(m_Handler.EventsOfKind("close").empty()) << "nothing cached under those paths";

    m_Handler.HoldReads();
    ReadCommand command;
    Fill(command, "scripted:/busy", buffer, sizeof(buffer), 0);
    manager.Request(command);
    m_Handler.WaitForReadsEntered(2);
    std::atomic<bool> closed{false};
    // CloseFile is expected to block until the read ends, so it runs on a thread of its own and
    // leaves this one free to open the gate.
    std::thread closer([&] {
        manager.CloseFile(String("scripted:/busy"));
        closed = true;
    });
    // Give the closer every chance to overtake the read it must wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(closed.load());
    EXPECT_TRUE(m_Handler.EventsOfKind("close").empty());
    m_Handler.ReleaseReads();
    closer.join();
    manager.WaitForCompletion(command);

    EXPECT_EQ(command.status.load(), ReadCommandStatus::Complete);
    // The full sequence is open, read, read-end, read, read-end, close. Checking the last two
    // events proves the order without relying on the sleep above.
    const std::vector<ScriptedHandler::Event> events = m_Handler.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, "close");
    EXPECT_EQ(events[events.size() - 2].kind, "read-end") << "the close came after the read";
    EXPECT_EQ(m_Handler.EventsOfKind("open").size(), 1u) << "the second read used the cached handle";
}

TEST_F(AsyncReadManagerTest, WaitReturnsAtOnceUnlessInProgress)
{
    AsyncReadManager manager(kMemFile);
    for (const ReadCommandStatus status : {ReadCommandStatus::NotIssued, ReadCommandStatus::Complete, ReadCommandStatus::Failed})
    {
        ReadCommand command;
        command.status = status;
        // No worker ever touches this command, so a wait that blocked on one of these states would
        // hang the test.
        manager.WaitForCompletion(command);
        EXPECT_EQ(command.status.load(), status);
        EXPECT_EQ(command.waiting, 0);
    }
}

TEST_F(AsyncReadManagerTest, EveryWaiterWakesWhenWorkerFinishes)
{
    AsyncReadManager manager(kMemFile);
    m_Handler.HoldReads();
    uint8_t buffer[16];
    ReadCommand command;
    Fill(command, "scripted:/waited", buffer, sizeof(buffer), 100);
    manager.Request(command);
    m_Handler.WaitForReadsEntered(1);

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            manager.WaitForCompletion(command);
            EXPECT_EQ(command.status.load(), ReadCommandStatus::Complete);
            ++woken;
        });
    // Gives the three threads time to block in the wait. One that arrives late still passes, since
    // it then finds the command complete.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 0) << "the read is still held";
    m_Handler.ReleaseReads();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(command.waiting, 0);
    // Copied only because HoldsPattern takes a vector.
    std::vector<uint8_t> bytes(buffer, buffer + sizeof(buffer));
    EXPECT_TRUE(HoldsPattern(bytes, sizeof(buffer), 100));

    // Requested again once done: no post is left over to cut the next wait short.
    m_Handler.HoldReads();
    manager.Request(command);
    m_Handler.WaitForReadsEntered(2);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        manager.WaitForCompletion(command);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A leftover wake-up from the first round would let this waiter return while the read is still
    // at the gate.
    EXPECT_FALSE(returned.load());
    m_Handler.ReleaseReads();
    waiter.join();
    EXPECT_EQ(command.status.load(), ReadCommandStatus::Complete);
}

TEST_F(AsyncReadManagerTest, RequestOfCommandStillInProgressIsRefused)
{
    test::ExpectedLogRecords expected({"The read of scripted:/twice was requested again while it is in progress",
                                       "The read of scripted:/twice was executed while it is in progress"});
    AsyncReadManager manager(kMemFile);
    m_Handler.HoldReads();
    uint8_t buffer[4];
    ReadCommand command;
    Fill(command, "scripted:/twice", buffer, sizeof(buffer), 0);
    manager.Request(command);
    m_Handler.WaitForReadsEntered(1);
    {
        test::LogCapture log;
        manager.Request(command);
        // Has to be refused before it reads anything: a read from this thread would stop at the
        // gate, which only this same thread opens further down.
        manager.ExecuteSynchronously(command);
        EXPECT_EQ(log.Messages().size(), 2u);
        EXPECT_TRUE(log.Contains("requested again while it is in progress"));
        EXPECT_TRUE(log.Contains("executed while it is in progress"));
    }
    m_Handler.ReleaseReads();
    manager.WaitForCompletion(command);
    EXPECT_EQ(command.status.load(), ReadCommandStatus::Complete);
    // Neither refused call led to a second read, and the original one still completed.
    EXPECT_EQ(m_Handler.EventsOfKind("read").size(), 1u);
}

TEST_F(AsyncReadManagerTest, DestructionFailsCommandsTheWorkerNeverTook)
{
    // Allocated by hand so that another thread can run the destructor while this one controls the
    // gate.
    auto* manager = new AsyncReadManager(kMemFile);
    m_Handler.HoldReads();
    uint8_t buffers[2];
    ReadCommand held;
    ReadCommand queued;
    Fill(held, "scripted:/held", &buffers[0], 1, 0);
    Fill(queued, "scripted:/queued", &buffers[1], 1, 0);
    manager->Request(held);
    m_Handler.WaitForReadsEntered(1);
    manager->Request(queued);

    std::thread destroyer([&] { delete manager; });
    // The destructor asks the worker to quit while it is held in the read; the worker then
    // finishes its batch and leaves the second command to the destructor.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_Handler.ReleaseReads();
    destroyer.join();

    EXPECT_EQ(held.status.load(), ReadCommandStatus::Complete);
    // Only InProgress is ruled out. If the destructor thread were slow to start, the worker could
    // still take and complete this command, which is just as acceptable.
    EXPECT_NE(queued.status.load(), ReadCommandStatus::InProgress) << "nobody polls it for ever";
    EXPECT_EQ(m_Handler.EventsOfKind("close").size(), m_Handler.EventsOfKind("open").size()) << "every cached file closed";
}

TEST_F(AsyncReadManagerTest, GlobalManagerServesGlobalForms)
{
    test::ExpectedLogRecords expected({"/global.bin: the asynchronous read manager is not running", "/global.bin for read"});
    const std::string path = WritePatternFile(m_Folder, "global.bin", 256);
    std::vector<uint8_t> buffer(128, 0);
    // The test needs to start without a global manager, so another test that creates one has to
    // clean it up again.
    ASSERT_EQ(GetAsyncReadManager(), nullptr);
    {
        test::LogCapture log;
        ReadCommand command;
        Fill(command, path, buffer.data(), buffer.size(), 0);
        AsyncReadRequest(command);
        EXPECT_EQ(command.status.load(), ReadCommandStatus::Failed);
        command.WaitForCompletion();
        // Cleared so that the failure checked next can only come from the synchronous call.
        command.status = ReadCommandStatus::NotIssued;
        command.ExecuteSynchronously();
        EXPECT_EQ(command.status.load(), ReadCommandStatus::Failed);
        EXPECT_EQ(log.Messages().size(), 2u);
        // With no manager these two have nothing to act on and merely have to return.
        AsyncReadCloseFile(String(path.c_str()));
        AsyncReadCloseAllFiles();
    }

    InitializeAsyncReadManager();
    AsyncReadManager* manager = GetAsyncReadManager();
    ASSERT_NE(manager, nullptr);
    InitializeAsyncReadManager();
    EXPECT_EQ(GetAsyncReadManager(), manager) << "a second initialisation keeps the manager";

    ReadCommand command;
    Fill(command, path, buffer.data(), buffer.size(), 100);
    AsyncReadRequest(command);
    command.WaitForCompletion();
    EXPECT_EQ(command.status.load(), ReadCommandStatus::Complete);
    EXPECT_TRUE(HoldsPattern(buffer, buffer.size(), 100));

    // Removing the name leaves the data reachable through a handle that is already open, so
    // success now proves that the cached handle was used and failure after the close proves that
    // it was given up.
    std::filesystem::remove(path);
    command.ExecuteSynchronously();
    EXPECT_EQ(command.status.load(), ReadCommandStatus::Complete) << "served by the cached handle";
    AsyncReadCloseFile(String(path.c_str()));
    {
        test::LogCapture log;
        command.ExecuteSynchronously();
        EXPECT_EQ(command.status.load(), ReadCommandStatus::Failed) << "closed, so reopened, and gone";
    }
    // The only cached file was closed above and its reopening failed, so this covers closing when
    // the cache is empty.
    AsyncReadCloseAllFiles();

    CleanupAsyncReadManager();
    EXPECT_EQ(GetAsyncReadManager(), nullptr);
}

TEST_F(AsyncReadManagerTest, ReadsMoreThanTwoGibibytesInOneCommand)
{
    // 2147491840 bytes, more than a signed 32-bit count can hold. It also exceeds what one Linux
    // read call transfers, at most 2147479552 bytes, so at least 12288 bytes need a further call.
    constexpr uint64_t kSize = (uint64_t(2) << 30) + 8192;
    // Comes before the file and the mapping are created, so a skipped run leaves neither behind.
    MORIX_SKIP_UNLESS_LARGE_READ_FITS(kSize);

    // A sparse file with markers around the 2 GiB mark and at its end.
    const std::string path = m_Folder.Join("large.bin");
    const int descriptor = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    const struct
    {
        uint64_t position;
        uint8_t value;
    } markers[] = {{0, 0x11}, {(uint64_t(2) << 30) - 1, 0x22}, {uint64_t(2) << 30, 0x33}, {kSize - 1, 0x44}};
    // Each write puts down a single byte and leaves a hole before the next, which reads as zeros.
    // The last marker, at kSize - 1, also gives the file its full length.
    for (const auto& marker : markers)
        ASSERT_EQ(pwrite(descriptor, &marker.value, 1, static_cast<off_t>(marker.position)), 1);
    close(descriptor);

    // Anonymous memory is supplied page by page as it is written, and no swap space is set aside
    // for it up front.
    void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    // Large pages cut the cost of faulting in the buffer by the read.
    madvise(memory, kSize, MADV_HUGEPAGE);
    const uint8_t* bytes = static_cast<const uint8_t*>(memory);
    AsyncReadManager manager(kMemFile);
    ReadCommand command;
    Fill(command, path, memory, kSize, 0);
    manager.Request(command);
    manager.WaitForCompletion(command);
    EXPECT_EQ(command.status.load(), ReadCommandStatus::Complete);
    for (const auto& marker : markers)
        EXPECT_EQ(bytes[marker.position], marker.value) << marker.position;
    // Lies in the hole between the first two markers, so it must read as zero.
    EXPECT_EQ(bytes[uint64_t(1) << 30], 0);
    // The wait above has ended, so the worker no longer writes to this memory even though the
    // manager itself lives until the end of the test.
    munmap(memory, kSize);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
