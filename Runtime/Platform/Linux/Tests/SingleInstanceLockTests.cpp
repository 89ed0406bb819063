/*
 * Checks that a file lock in a folder tells whether another player is running, and that problems
 * with the file never stop the player. A second process takes the lock for real, since the
 * question is about other processes. The lock is first tried directly on temporary folders, then
 * through the start-up step, which consults it only when the command line or the boot
 * configuration asks.
 */
#include "Runtime/Platform/Linux/SingleInstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Foundation/Logging/Log.h"
#include "Foundation/Platform/ProcessLauncher.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Tools/TestSupport/ChildProcess.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A file that cannot be opened reads as an empty string, so a caller that expects some text to be
// absent must also check that something was read.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Another process holding the lock: Python opens the file itself and takes the flock.
class ForeignLockHolder
{
public:
    // Returns only after the child has reported that it holds the lock, so a test can create its
    // own lock right away without a race.
    explicit ForeignLockHolder(const std::string& path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        m_Child = fork();
        if (m_Child == 0)
        {
            // Python's standard output becomes the write end of the pipe, so its printed word is
            // the ready signal.
            dup2(ready[1], STDOUT_FILENO);
            // Append mode creates a missing file and keeps the content of an existing one. The
            // options -E and -s keep the caller's Python environment and user packages out. The
            // sleep ends the holder by itself if nobody kills it.
            execl("/usr/bin/python3", "/usr/bin/python3", "-E", "-s", "-c",
                  "import fcntl,sys,time\n"
                  "f=open(sys.argv[1],'a')\n"
                  "fcntl.flock(f,fcntl.LOCK_EX)\n"
                  "print('locked',flush=True)\n"
                  "time.sleep(60)\n",
                  path.c_str(), nullptr);
            // Reached only when exec fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // The parent has to close its own write end. Otherwise a child that dies early would never
        // produce end of file, and the read below would wait forever.
        close(ready[1]);
        char text[16] = {};
        EXPECT_GT(read(ready[0], text, sizeof text - 1), 0);
        close(ready[0]);
    }
    ~ForeignLockHolder()
    {
        kill(m_Child, SIGKILL);
        // The kernel drops the lock when the dead process's descriptor is closed. Waiting for the
        // child makes sure of that before the next attempt to lock, and leaves no zombie.
        waitpid(m_Child, nullptr, 0);
    }

private:
    pid_t m_Child = -1;
};

TEST(SingleInstanceLock, AnotherProcessHoldingTheLockMeansAnotherInstance)
{
    test::TempFolder folder;
    const std::string path = folder.Join("Lock");
    // The content serves as a marker to show at the end that locking did not rewrite the file.
    std::ofstream(path) << "kept";
    test::LogCapture capture;
    test::ConsoleCapture lines(true, true);
    {
        // The holder must come first, or the player's lock would succeed and Python would block.
        ForeignLockHolder holder(path);
        SingleInstanceLock lock(String(folder.Path().c_str()));
        EXPECT_STREQ(lock.GetPath().c_str(), path.c_str());
        // The file itself opens normally. Only the lock is refused, so the descriptor is valid.
        EXPECT_GE(lock.GetDescriptor(), 0);
        EXPECT_TRUE(lock.IsAnotherInstanceRunning());
    }
    // EAGAIN is silent.
    EXPECT_EQ(lines.Text(), "");
    EXPECT_TRUE(capture.Records().empty());
    {
        // With the holder gone the same file can be locked again, so a file left behind does not
        // count as a running player.
        SingleInstanceLock lock(String(folder.Path().c_str()));
        EXPECT_FALSE(lock.IsAnotherInstanceRunning());
    }
    // The file stays, and opening it truncates nothing.
    EXPECT_EQ(ReadFile(path), "kept");
}

// A flock belongs to the open file, not to the process, so a child that inherited the descriptor
// would keep the lock after the player had ended.
TEST(SingleInstanceLock, LaunchedChildrenHoldNoLockDescriptor)
{
    test::TempFolder folder;
    SingleInstanceLock lock(String(folder.Path().c_str()));
    ASSERT_FALSE(lock.IsAnotherInstanceRunning());
    const std::string listing = folder.Join("descriptors");
    dynamic_array<String> arguments;
    arguments.push_back(String("-c"));
    // Each entry in that folder is a link to the open file, so an inherited lock would show up by
    // its path.
    arguments.push_back(String(("ls -l /proc/self/fd/ > " + listing).c_str()));
    // The listing is read right after this call, so the test relies on the launch having waited
    // for the shell.
    ASSERT_TRUE(LaunchApplication(String("sh"), arguments, false, true));
    const std::string descriptors = ReadFile(listing);
    // Proves that the listing was written, since an empty one would pass the next check as well.
    EXPECT_NE(descriptors.find("/proc/"), std::string::npos) << descriptors;
    EXPECT_EQ(descriptors.find(lock.GetPath().c_str()), std::string::npos) << descriptors;
}

TEST(SingleInstanceLock, FilesThatCannotBeOpenedLeaveThePlayerRunning)
{
    test::TempFolder folder;
    // A link planted in the lock's place is not followed.
    const std::string target = folder.Join("target");
    std::filesystem::create_symlink(target, folder.Join("Lock"));
    // Tests run as root: a folder under a file cannot be written (ENOTDIR).
    std::ofstream(folder.Join("file")) << "x";
    struct Case
    {
        // The folder handed to the lock, which adds /Lock to it.
        std::string folder;
        std::string error;
    };
    const Case cases[] = {
        {folder.Path(), "Too many levels of symbolic links"},
        {folder.Join("file"), "Not a directory"},
    };
    for (const Case& c : cases)
    {
        test::ConsoleCapture lines(true, true);
        SingleInstanceLock lock(String(c.folder.c_str()));
        EXPECT_EQ(lock.GetDescriptor(), -1);
        // Failing to open the file counts as no other instance, so the player still starts.
        EXPECT_FALSE(lock.IsAnotherInstanceRunning());
        EXPECT_EQ(lines.Text(), "Error opening " + c.folder + "/Lock: " + c.error + "\n");
    }
    // Opening through the link would have created the target.
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The start-up step, in a child process (its lock lasts to the end of the process).
TEST(SingleInstanceLock, StartupAsksOnlyWithTheOptionOrTheKeyAndLogsASecondInstance)
{
    const std::string lockPath = std::string(GetPreferencesFolder().c_str()) + "/Lock";
    // Taken in the parent before the child process starts, so whenever the start-up step asks, the
    // answer is that another instance runs.
    ForeignLockHolder holder(lockPath);
    EXPECT_TRUE(test::InChildProcess([] {
        test::LogCapture capture;
        const char* withoutOption[] = {"player"};
        SetupCommandLine(1, withoutOption);
        // The lock is held, yet without the option the step answers false and logs nothing,
        // because it never asks.
        if (IsAnotherPlayerInstanceRunning() || !capture.Records().empty())
            return false;
        const char* withOption[] = {"player", "-single-instance"};
        SetupCommandLine(2, withOption);
        if (!IsAnotherPlayerInstanceRunning() || capture.Messages() != std::vector<std::string>{"Player is already running"} ||
            capture.Records()[0].type != kLogTypeError)
            return false;
        // The boot key asks by its presence, whatever its value.
        SetupCommandLine(1, withoutOption);
        GetBootConfigData().InitFromText(nullptr, 0, "single-instance=0\n");
        // The second message comes from this call, which shows that the key led to the question
        // even with the value 0.
        return IsAnotherPlayerInstanceRunning() && capture.Messages().size() == 2;
    }));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
