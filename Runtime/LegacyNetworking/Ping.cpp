#include "Runtime/LegacyNetworking/Ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
constexpr char kDefaultUtility[] = "/bin/ping";
constexpr int kPolls = 12;
constexpr double kPollSeconds = 0.5;
constexpr size_t kAddressBufferSize = 256;
constexpr size_t kReadSize = 256;
// What the final read takes at most: enough for any summary the utility prints.
constexpr size_t kOutputLimit = 64 * 1024;

std::atomic<const char*> s_Utility{kDefaultUtility};

void Finish(Ping& ping)
{
    ping.SetIsDone(true);
    ping.Release();
}

void ReadAvailable(int pipe, std::string& output)
{
    char chunk[kReadSize];
    const ssize_t count = ::read(pipe, chunk, sizeof(chunk));
    if (count > 0)
        output.append(chunk, static_cast<size_t>(count));
}

// The child: the pipe as standard output and error, no other descriptor of the player, then
// the utility with the address as one argument of its own (never through a shell).
[[noreturn]] void RunUtility(int readEnd, int writeEnd, const char* utility, char* address)
{
    ::dup2(writeEnd, STDOUT_FILENO);
    ::dup2(writeEnd, STDERR_FILENO);
    ::close(readEnd);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    char quiet[] = "-qnc";
    char count[] = "1";
    char* arguments[] = {const_cast<char*>(utility), quiet, count, address, nullptr};
    ::execv(utility, arguments);
    const int error = errno;
    char message[512];
    const int length =
        std::snprintf(message, sizeof(message), "Error spawning child process '%s'! (%s, %i)", utility, std::strerror(error), error);
    if (length > 0)
    {
        const ssize_t written = ::write(STDOUT_FILENO, message, static_cast<size_t>(length));
        (void)written;
    }
    ::_exit(1);
}
} // namespace

Ping::Ping(const String& ip) : m_IP(ip) {}

void Ping::Retain()
{
    MutexLock lock(m_Mutex);
    m_RefCount.fetch_add(1);
}

void Ping::Release()
{
    int32_t left;
    {
        MutexLock lock(m_Mutex);
        left = m_RefCount.fetch_sub(1) - 1;
    }
    if (left == 0)
    {
        this->~Ping();
        MORIX_FREE(kMemNetwork, this);
    }
}

int32_t Ping::GetTime()
{
    MutexLock lock(m_Mutex);
    return m_Time;
}

void Ping::SetTime(int32_t milliseconds)
{
    MutexLock lock(m_Mutex);
    m_Time = milliseconds;
}

bool Ping::GetIsDone()
{
    MutexLock lock(m_Mutex);
    return m_IsDone;
}

void Ping::SetIsDone(bool done)
{
    MutexLock lock(m_Mutex);
    m_IsDone = done;
}

String Ping::GetIP()
{
    MutexLock lock(m_Mutex);
    return String(m_IP.c_str());
}

Ping* CreatePing(const String& ip)
{
    void* memory = MORIX_MALLOC(kMemNetwork, sizeof(Ping));
    return memory != nullptr ? new (memory) Ping(ip) : nullptr;
}

void SetPingUtilityPath(const char* path) { s_Utility.store(path != nullptr ? path : kDefaultUtility); }

void* PingThreadMain(void* argument)
{
    Ping& ping = *static_cast<Ping*>(argument);
    ping.SetTime(-1);
    ping.SetIsDone(false);
    char address[kAddressBufferSize] = {};
    std::snprintf(address, sizeof(address), "%s", ping.GetIP().c_str());
    // Only a dotted IPv4 address goes to the utility: a script's text never becomes its options.
    in_addr parsed{};
    if (std::strlen(ping.GetIP().c_str()) >= kAddressBufferSize || ::inet_pton(AF_INET, address, &parsed) != 1)
    {
        MORIX_LOG_ERROR("Ping: '%s' is not an IPv4 address", address);
        Finish(ping);
        return nullptr;
    }
    int ends[2];
    if (::pipe(ends) != 0)
    {
        MORIX_LOG_ERROR("Error creating pipe! (%s, %i)", std::strerror(errno), errno);
        Finish(ping);
        return nullptr;
    }
    if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0 || ::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0)
    {
        MORIX_LOG_ERROR("Unable to set non-blocking pipe! (%s, %i)", std::strerror(errno), errno);
        ::close(ends[0]);
        ::close(ends[1]);
        Finish(ping);
        return nullptr;
    }
    const char* utility = s_Utility.load();
    const pid_t child = ::fork();
    if (child < 0)
    {
        MORIX_LOG_ERROR("Error forking process! (%s, %i)", std::strerror(errno), errno);
        ::close(ends[0]);
        ::close(ends[1]);
        Finish(ping);
        return nullptr;
    }
    if (child == 0)
        RunUtility(ends[0], ends[1], utility, address);
    ::close(ends[1]);
    std::string output;
    bool ended = false;
    bool collected = false;
    int status = 0;
    for (int poll = 0; poll < kPolls; ++poll)
    {
        const pid_t waited = ::waitpid(child, &status, WNOHANG);
        if (waited != 0)
        {
            ended = true;
            // A child that could not be collected (ECHILD) still has its output read.
            collected = waited == child || errno == ECHILD;
            if (waited != child)
                status = 0;
            break;
        }
        ReadAvailable(ends[0], output);
        Thread::SleepSeconds(kPollSeconds);
    }
    // What is left in the pipe, up to a bound.
    for (size_t before = output.size() + 1; output.size() != before && output.size() < kOutputLimit;)
    {
        before = output.size();
        ReadAvailable(ends[0], output);
    }
    ::close(ends[0]);
    if (!ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    const bool succeeded = ended && collected && (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!succeeded)
    {
        // A utility killed before it flushed leaves nothing to show: say so instead of an empty line.
        if (output.empty())
            MORIX_LOG_ERROR("Ping: '%s' gave no answer", address);
        else
            MORIX_LOG_ERROR("%s", output.c_str());
        Finish(ping);
        return nullptr;
    }
    // The summary's last " = " is followed by min/avg/max/mdev: the minimum is the time.
    const size_t at = output.size() > 2 ? output.rfind(" = ") : std::string::npos;
    float milliseconds = 0.0f;
    if (at == std::string::npos || std::sscanf(output.c_str() + at, "%*s%f", &milliseconds) != 1)
    {
        MORIX_LOG_ERROR("Error parsing ping output!\n%s", output.c_str());
        Finish(ping);
        return nullptr;
    }
    ping.SetTime(static_cast<int32_t>(milliseconds));
    Finish(ping);
    return nullptr;
}
} // namespace morix
