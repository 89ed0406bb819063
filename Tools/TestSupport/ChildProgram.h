#pragma once
// Runs a program as a child process and collects what it prints (standard output and standard
// error together, or the standard error in a file of its own when one is named) and how it
// ended: for start-ups that must fail, end the process or need a process of their own. The
// child inherits the environment with the given settings added (a later setting of a name wins)
// and gets argv[0] as given, which need not be the program's own path.
//
// Every child has a time limit, well under CTest's for a whole shard, so that a child that hangs
// costs its test and not the shard: past it the test fails with the child's stacks (gdb's
// backtrace of every thread, where gdb is installed), and the child and the processes it
// started are killed. WaitForChild gives the same limit to children a test starts itself.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace morix::test
{
// How many times longer than the AddressSanitizer build (the test command's, which the limits
// below are sized for) this build takes over the same work: ThreadSanitizer's runs of the drawn
// player take about three times as long; the plain build is faster still.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kBuildSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kBuildSlowdown = 3;
#else
inline constexpr int kBuildSlowdown = 1;
#endif
#else
inline constexpr int kBuildSlowdown = 1;
#endif

// A fifth of a shard's CTest limit (which grows with the build's slowdown too): room for the
// slowest sanitizer runs of the player.
inline constexpr std::chrono::milliseconds kChildTimeLimit = std::chrono::minutes(5) * kBuildSlowdown;

struct ChildResult
{
    int exitCode = -1; // -1 when ended by a signal or not started
    int signal = 0;
    bool timedOut = false; // killed past its time limit (the test has failed)
    std::string output;
};

// True when the text holds the lines in this order (other text may come between).
inline bool HasLinesInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t position = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, position);
        if (found == std::string::npos)
            return false;
        position = found + line.size();
    }
    return true;
}

namespace child_program
{
using Clock = std::chrono::steady_clock;

inline std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The environment with the settings added; the C library's lookup takes the first entry of a
// name, so an earlier one is dropped. CTest's shard settings for this test program are not
// passed on: a test program run again as a child with a filter of its own would run only the
// filtered tests that fall in this shard, often none, and still end well.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& settings)
{
    std::vector<std::string> texts;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string_view text(*variable);
        if (text.starts_with("GTEST_SHARD_INDEX=") || text.starts_with("GTEST_TOTAL_SHARDS=") ||
            text.starts_with("GTEST_SHARD_STATUS_FILE="))
            continue;
        texts.emplace_back(text);
    }
    for (const auto& [name, value] : settings)
    {
        const std::string prefix = name + "=";
        std::erase_if(texts, [&prefix](const std::string& text) { return text.rfind(prefix, 0) == 0; });
        texts.push_back(prefix + value);
    }
    return texts;
}

// Waits for the child's end until the deadline, reading its output pipe (when open) meanwhile;
// false at the deadline. The output of a child that has ended is read to the end, or for as
// long as there is some: a process it left behind may hold the pipe open.
inline bool WaitUntil(pid_t child, Clock::time_point deadline, int& status, int outputPipe, std::string* output)
{
    const int processDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    char buffer[4096];
    for (;;)
    {
        if (!ended)
        {
            const pid_t waited = waitpid(child, &status, WNOHANG);
            ended = waited == child || (waited < 0 && errno == ECHILD);
        }
        if (ended && outputPipe < 0)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!ended && left <= 0)
        {
            if (processDescriptor >= 0)
                close(processDescriptor);
            return false;
        }
        pollfd descriptors[2];
        int count = 0;
        if (outputPipe >= 0)
            descriptors[count++] = {outputPipe, POLLIN, 0};
        if (!ended && processDescriptor >= 0)
            descriptors[count++] = {processDescriptor, POLLIN, 0};
        // Without a process descriptor the end is looked for every 10 ms.
        const int wait =
            ended ? 0 : static_cast<int>(processDescriptor >= 0 ? std::min<long long>(left, 1000) : std::min<long long>(left, 10));
        const int ready = poll(descriptors, static_cast<nfds_t>(count), wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (outputPipe >= 0 && ready > 0 && (descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            const ssize_t read = ::read(outputPipe, buffer, sizeof buffer);
            if (read < 0 && errno == EINTR)
                continue;
            if (read > 0)
                output->append(buffer, static_cast<size_t>(read));
            else
                outputPipe = -1;
        }
        else if (ended)
            break;
    }
    if (processDescriptor >= 0)
        close(processDescriptor);
    return true;
}

// The processes the given one started, and theirs, from the kernel's lists of children.
inline void CollectDescendants(pid_t pid, std::vector<pid_t>& descendants)
{
    std::ifstream tasks("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; tasks >> child;)
    {
        descendants.push_back(child);
        CollectDescendants(child, descendants);
    }
}

inline std::string FindInPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

inline ChildResult RunWithin(const std::string& program, std::vector<std::string> arguments,
                             const std::vector<std::pair<std::string, std::string>>& environment, const std::string& errorFile,
                             std::chrono::milliseconds timeLimit, bool failPastLimit);

// gdb's backtrace of every thread of the process; a note instead when there is no gdb.
inline std::string ProcessStacks(pid_t pid)
{
    const std::string gdb = FindInPath("gdb");
    if (gdb.empty())
        return "(no gdb on this machine to print the stacks)\n";
    // gdb reads the symbols of a large sanitizer build for a while; it gets a limit of its own.
    const ChildResult stacks =
        RunWithin(gdb, {gdb, "-batch", "-nx", "-p", std::to_string(pid), "-ex", "info threads", "-ex", "thread apply all bt"}, {}, {},
                  std::chrono::minutes(2), false);
    return stacks.output + (stacks.timedOut ? "(gdb itself ran past its limit)\n" : "");
}

// Past the limit: the stacks, then the child and what it started killed and reaped.
inline std::string EndHungChild(pid_t child, bool printStacks)
{
    std::string stacks = printStacks ? ProcessStacks(child) : std::string();
    std::vector<pid_t> descendants;
    CollectDescendants(child, descendants);
    kill(child, SIGKILL);
    for (const pid_t descendant : descendants)
        kill(descendant, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return stacks;
}

inline void ReadEnd(int status, ChildResult& result)
{
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}

inline ChildResult RunWithin(const std::string& program, std::vector<std::string> arguments,
                             const std::vector<std::pair<std::string, std::string>>& environment, const std::string& errorFile,
                             std::chrono::milliseconds timeLimit, bool failPastLimit)
{
    ChildResult result;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    std::vector<std::string> environmentText = EnvironmentWith(environment);
    std::vector<char*> environmentPointers = Pointers(environmentText);
    if (arguments.empty())
        arguments.push_back(program);
    std::vector<char*> argumentPointers = Pointers(arguments);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (errorFile.empty())
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return result;
    }
    int status = 0;
    if (WaitUntil(child, deadline, status, pipeEnds[0], &result.output))
        ReadEnd(status, result);
    else
    {
        result.timedOut = true;
        const std::string stacks = EndHungChild(child, failPastLimit);
        if (failPastLimit)
            ADD_FAILURE() << program << " ran past its time limit of " << timeLimit.count() << " ms and was killed; its output:\n"
                          << result.output << "\nits stacks:\n"
                          << stacks;
    }
    close(pipeEnds[0]);
    return result;
}
} // namespace child_program

// arguments[0] is the child's argv[0]. With an error file the standard error goes there (created
// or truncated) and the output holds the standard output alone.
inline ChildResult RunProgram(const std::string& program, std::vector<std::string> arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment = {}, const std::string& errorFile = {},
                              std::chrono::milliseconds timeLimit = kChildTimeLimit)
{
    return child_program::RunWithin(program, std::move(arguments), environment, errorFile, timeLimit, true);
}

// The end of a child the caller started (fork or posix_spawn), within the time limit; past it
// the test fails with the child's stacks and the child is killed (timedOut set; no output read).
inline ChildResult WaitForChild(pid_t child, std::chrono::milliseconds timeLimit = kChildTimeLimit)
{
    ChildResult result;
    int status = 0;
    if (child_program::WaitUntil(child, child_program::Clock::now() + timeLimit, status, -1, nullptr))
    {
        child_program::ReadEnd(status, result);
        return result;
    }
    result.timedOut = true;
    const std::string stacks = child_program::EndHungChild(child, true);
    ADD_FAILURE() << "child process " << child << " ran past its time limit of " << timeLimit.count() << " ms and was killed; its stacks:\n"
                  << stacks;
    return result;
}
} // namespace morix::test
