#pragma once
// A Python peer of the transport tests: a fixture script started with its scenario and the
// engine's port, its first line "port N" read at once, every later line collected by a reader
// thread.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morix::mnet::test
{
class PythonPeer
{
public:
    // launcher: words run before the interpreter (a namespace's "ip netns exec NAME ").
    PythonPeer(const std::string& scenario, int enginePort, const char* script = "transport_wire.py", const std::string& launcher = "")
    {
        const std::string command = launcher + std::string("/usr/bin/python3 ") + MORIX_MNET_FIXTURES + "/" + script + " peer " +
                                    scenario.substr(0, scenario.find(' ')) + " " + std::to_string(enginePort) +
                                    (scenario.find(' ') != std::string::npos ? scenario.substr(scenario.find(' ')) : "");
        m_Pipe = popen(command.c_str(), "r");
        if (m_Pipe == nullptr)
            return;
        char line[1024];
        if (std::fgets(line, sizeof(line), m_Pipe) != nullptr && std::strncmp(line, "port ", 5) == 0)
            port = std::atoi(line + 5);
        m_Reader = std::thread([this] {
            // Whole lines however long: a decoded datagram runs to several kilobytes.
            char* text = nullptr;
            size_t capacity = 0;
            while (getline(&text, &capacity, m_Pipe) > 0)
            {
                std::string value(text);
                while (!value.empty() && value.back() == '\n')
                    value.pop_back();
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Lines.push_back(value);
            }
            std::free(text);
            m_Closed.store(true, std::memory_order_release);
        });
    }
    ~PythonPeer()
    {
        if (m_Reader.joinable())
            m_Reader.join();
        if (m_Pipe != nullptr)
            pclose(m_Pipe);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    bool HasLine(const std::string& prefix)
    {
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::string Line(const std::string& prefix)
    {
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0)
                return line;
        return "";
    }
    // The peer said "end", or its output closed: a peer that failed before its last line ends
    // too, so a caller waiting for it never waits for ever (its missing lines fail the caller).
    bool Ended() { return HasLine("end") || m_Closed.load(std::memory_order_acquire); }

    int port = -1;

private:
    FILE* m_Pipe = nullptr;
    std::thread m_Reader;
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    std::atomic<bool> m_Closed{false};
};

} // namespace morix::mnet::test
