/*
 * Owns an nginx child process and the temporary folder it serves from. The constructor writes the
 * body and the configuration, spawns the server, waits for its port and fills in url last. The
 * destructor goes by pid and folder, which show how far the constructor got.
 */
#pragma once
// Debian's nginx on 127.0.0.1 serving one body of random bytes from a temporary folder, for the
// download benchmarks: started on first use, stopped and its folder removed at the end of the
// program. An empty url means nginx could not be started.

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LoopbackPorts.h"

extern char** environ;

namespace morix::bench
{
struct BodyServer
{
    std::string folder;
    std::string url;
    std::string target;
    pid_t pid = -1;

    BodyServer(size_t bodySize, unsigned seed)
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/morix-download-bench-XXXXXX";
        if (access("/usr/sbin/nginx", X_OK) != 0 || mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        std::filesystem::create_directories(folder + "/www");
        {
            std::vector<char> bytes(bodySize);
            // The same seed and size give the same body on each run.
            std::mt19937 random(seed);
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            std::ofstream(folder + "/www/body.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const int port = test::FindFreeLoopbackPort();
        // With daemon and master process off, the spawned pid is the server itself, so the
        // destructor's signal and wait reach it. The temporary stream closes with the statement,
        // before nginx reads the file.
        std::ofstream(folder + "/nginx.conf") << "daemon off;\nmaster_process off;\nuser root;\nworker_processes 1;\npid " << folder
                                              << "/nginx.pid;\nerror_log " << folder << "/error.log;\nevents { worker_connections 64; }\n"
                                              << "http {\n  access_log off;\n  client_body_temp_path " << folder << "/body;\n"
                                              << "  proxy_temp_path " << folder << "/proxy;\n  fastcgi_temp_path " << folder << "/fcgi;\n"
                                              << "  uwsgi_temp_path " << folder << "/uwsgi;\n  scgi_temp_path " << folder << "/scgi;\n"
                                              << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << folder
                                              << "/www;\n  }\n}\n";
        std::vector<std::string> arguments = {"/usr/sbin/nginx", "-p", folder, "-c", folder + "/nginx.conf"};
        // Points into the strings of arguments, which must not change until posix_spawn returns.
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
            return;
        // Sleeps for at most 2,000 times 5 ms, about ten seconds.
        for (int i = 0; i < 2000 && !test::LoopbackPortAnswers(port); ++i)
            Thread::SleepSeconds(0.005);
        url = "http://127.0.0.1:" + std::to_string(port) + "/body.bin";
        target = folder + "/downloaded.bin";
    }
    ~BodyServer()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            // Reaps the child and ensures it has ended before its folder is removed.
            waitpid(pid, nullptr, 0);
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    // A copy would stop the same process and remove the same folder twice.
    BodyServer(const BodyServer&) = delete;
    BodyServer& operator=(const BodyServer&) = delete;
};
} // namespace morix::bench
