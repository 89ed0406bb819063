#pragma once
// Runs a program as a child process and collects what it prints (standard output and standard
// error together, or the standard error in a file of its own when one is named) and how it ended: for start-ups that must fail, end the process or need a
// process of their own. The child inherits the environment with the given settings added (a
// later setting of a name wins) and gets argv[0] as given, which need not be the program's
// own path.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace morix::test
{
struct ChildResult
{
    int exitCode = -1; // -1 when ended by a signal or not started
    int signal = 0;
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

// arguments[0] is the child's argv[0]. With an error file the standard error goes there (created
// or truncated) and the output holds the standard output alone.
inline ChildResult RunProgram(const std::string& program, std::vector<std::string> arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment = {},
                              const std::string& errorFile = {})
{
    ChildResult result;
    std::vector<std::string> environmentText;
    for (char** variable = environ; *variable != nullptr; ++variable)
        environmentText.emplace_back(*variable);
    // The C library's lookup takes the first entry of a name: an earlier one is dropped.
    for (const auto& [name, value] : environment)
    {
        const std::string prefix = name + "=";
        std::erase_if(environmentText, [&prefix](const std::string& text) { return text.rfind(prefix, 0) == 0; });
        environmentText.push_back(prefix + value);
    }
    std::vector<char*> environmentPointers;
    for (std::string& text : environmentText)
        environmentPointers.push_back(text.data());
    environmentPointers.push_back(nullptr);
    if (arguments.empty())
        arguments.push_back(program);
    std::vector<char*> argumentPointers;
    for (std::string& text : arguments)
        argumentPointers.push_back(text.data());
    argumentPointers.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (errorFile.empty())
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return result;
    }
    char buffer[4096];
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof(buffer))) != 0;)
    {
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        result.output.append(buffer, static_cast<size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
} // namespace morix::test
