#pragma once
// A peer for the socket tests: Debian's Python running a small program with Python's socket
// module, started by the test and ended when the object goes (killed if it is still running).
// The peer's standard output is read line by line, its standard input written; it inherits no
// other descriptor of the test, so a socket the test closes is closed for good. Also: running a
// body in a child process inside a network namespace of its own, which needs root.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/TestSupport/ChildProgram.h"

namespace morix::test
{
// Generous waits for events, scaled for sanitizer builds; never a fixed sleep.
inline constexpr std::chrono::milliseconds kPeerWait = std::chrono::seconds(20) * kBuildSlowdown;

class SocketTestPeer
{
public:
    SocketTestPeer(const std::string& program, const std::vector<std::string>& arguments = {})
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        std::vector<std::string> argv = {"/usr/bin/python3", "-E", "-s", "-u", "-c", program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            syscall(SYS_close_range, 3u, ~0u, 0u);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_Input = toChild[1];
        m_Output = fromChild[0];
    }
    ~SocketTestPeer()
    {
        CloseInput();
        if (m_Pid > 0 && !m_Ended)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        if (m_Output >= 0)
            close(m_Output);
    }
    SocketTestPeer(const SocketTestPeer&) = delete;
    SocketTestPeer& operator=(const SocketTestPeer&) = delete;

    bool Started() const { return m_Pid > 0; }

    // The next line of the peer's output without its end, or "" when none came in time.
    std::string ReadLine(std::chrono::milliseconds wait = kPeerWait)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;)
        {
            const size_t end = m_Buffer.find('\n');
            if (end != std::string::npos)
            {
                std::string line = m_Buffer.substr(0, end);
                m_Buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_Output < 0)
                return std::string();
            pollfd ready = {m_Output, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t count = read(m_Output, chunk, sizeof(chunk));
            if (count <= 0)
                return std::string();
            m_Buffer.append(chunk, static_cast<size_t>(count));
        }
    }

    void WriteLine(const std::string& line)
    {
        const std::string text = line + "\n";
        if (m_Input >= 0 && write(m_Input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            CloseInput();
    }

    void CloseInput()
    {
        if (m_Input >= 0)
            close(m_Input);
        m_Input = -1;
    }

    // The peer's exit status, or -1 when it did not end in time (it is then killed).
    int Wait(std::chrono::milliseconds wait = kPeerWait)
    {
        CloseInput();
        if (m_Pid <= 0)
            return -1;
        int status = 0;
        if (!child_program::WaitUntil(m_Pid, std::chrono::steady_clock::now() + wait, status, -1, nullptr))
            return -1;
        m_Ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_Pid = -1;
    int m_Input = -1;
    int m_Output = -1;
    bool m_Ended = false;
    std::string m_Buffer;
};

// Runs the body in a child process in a network namespace of its own and answers what the body
// answered. The answer starts with "skip: " when the namespace cannot be made (no root, or a
// container without the capability).
template<typename Body>
std::string RunInNetworkNamespace(Body body)
{
    int answer[2];
    if (pipe(answer) != 0)
        return "skip: no pipe";
    const pid_t child = fork();
    if (child == 0)
    {
        close(answer[0]);
        std::string text;
        if (unshare(CLONE_NEWNET) != 0)
            text = std::string("skip: cannot make a network namespace (") + std::strerror(errno) + ")";
        else
            text = body();
        const ssize_t written = write(answer[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(answer[1]);
    std::string text;
    char chunk[4096];
    for (;;)
    {
        pollfd ready = {answer[0], POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(kPeerWait.count())) <= 0)
        {
            kill(child, SIGKILL);
            text += "\n(namespace child timed out)";
            break;
        }
        const ssize_t count = read(answer[0], chunk, sizeof(chunk));
        if (count <= 0)
            break;
        text.append(chunk, static_cast<size_t>(count));
    }
    close(answer[0]);
    waitpid(child, nullptr, 0);
    return text;
}

// A shell command run in the calling process's namespace; true when it ended with status 0.
inline bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A command's standard output.
inline std::string CommandText(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return text;
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        text.append(chunk, count);
    pclose(pipe);
    return text;
}
} // namespace morix::test
