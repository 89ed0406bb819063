/*
 * Runs the script as a child process and communicates with it through two files in a temporary
 * folder: one gives the port, the other holds one JSON object per request. The constructor blocks
 * until the port can be read or the wait runs out, so a test should check IsRunning before using
 * the address. Requests are parsed afresh from the file on each query, with nothing cached.
 */
#pragma once
// A local HTTP server for tests of code that posts requests: Python's http.server on
// 127.0.0.1 (Tools/TestSupport/Fixtures/recording_http_server.py), started by the fixture and
// stopped when it ends. It answers 200 to everything and records each request, which the test
// reads back. The test program names the script's path (MORIX_RECORDING_HTTP_SERVER_SCRIPT).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

extern char** environ;

namespace morix::test
{
struct RecordedRequest
{
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
    bool utf8 = false;
    bool json = false;

    // The name must match the recorded spelling, case included. An absent header and an empty one
    // both give an empty string.
    std::string Header(const std::string& name) const
    {
        auto found = headers.find(name);
        return found != headers.end() ? found->second : std::string();
    }
};

class RecordingHttpServer
{
public:
    explicit RecordingHttpServer(const std::string& script, double delaySeconds = 0.0)
    {
        const std::string portFile = m_Folder.Join("port");
        m_RecordFile = m_Folder.Join("requests.jsonl");
        std::vector<std::string> arguments = {"/usr/bin/python3", script, portFile, m_RecordFile, std::to_string(delaySeconds)};
        // The pointers refer into the strings of arguments, which must stay unchanged until the
        // spawn; the list has to end with a null pointer.
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&m_Pid, "/usr/bin/python3", nullptr, nullptr, pointers.data(), environ) != 0)
        {
            // Keeps the destructor from signalling: kill with -1 would address every process the
            // user may signal.
            m_Pid = -1;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Reopened on each pass, since the file may not exist yet or may still be empty.
            std::ifstream port(portFile);
            if (port >> m_Port)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Clears whatever a failed read left behind, so IsRunning answers false. The child is
        // still stopped by the destructor.
        m_Port = 0;
    }
    ~RecordingHttpServer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            // Waits for the child to exit and reaps it; this happens before the members go, so the
            // folder object outlives the process.
            waitpid(m_Pid, &status, 0);
        }
    }
    RecordingHttpServer(const RecordingHttpServer&) = delete;
    RecordingHttpServer& operator=(const RecordingHttpServer&) = delete;

    bool IsRunning() const { return m_Port > 0; }
    int Port() const { return m_Port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port); }

    std::vector<RecordedRequest> Requests() const
    {
        std::vector<RecordedRequest> requests;
        std::ifstream records(m_RecordFile);
        std::string line;
        while (std::getline(records, line))
        {
            rapidjson::Document document;
            // A line that does not parse, such as one only partly written, is skipped and can be
            // picked up by a later call.
            if (document.Parse(line.c_str()).HasParseError() || !document.IsObject())
                continue;
            RecordedRequest request;
            request.method = document["method"].GetString();
            request.path = document["path"].GetString();
            const rapidjson::Value& headers = document["headers"];
            // When a header name repeats, the later value replaces the earlier one.
            for (auto header = headers.MemberBegin(); header < headers.MemberEnd(); ++header)
                request.headers[header->name.GetString()] = header->value.GetString();
            // Hex carries any byte through JSON unchanged, zeros included: "7b7d" becomes "{}".
            const std::vector<uint8_t> body = BytesFromHex(document["body_hex"].GetString());
            request.body.assign(body.begin(), body.end());
            request.utf8 = document["utf8"].GetBool();
            request.json = document["json"].GetBool();
            requests.push_back(request);
        }
        return requests;
    }

    // True once at least count requests were recorded.
    bool WaitForRequests(size_t count, double seconds = 20.0) const
    {
        return WaitUntil([this, count] { return Requests().size() >= count; }, seconds);
    }

private:
    TempFolder m_Folder;
    std::string m_RecordFile;
    pid_t m_Pid = -1;
    int m_Port = 0;
};
} // namespace morix::test
