/*
 * Runs real server programs as child processes for the lifetime of a C++ object. A constructor
 * prepares files in its own temporary folder, spawns the program and blocks until it is ready or
 * the wait runs out; the destructor ends the process and reaps it. Failure to start is not thrown
 * but shown by IsRunning, which callers need to ask before using a URL. What the server received
 * is read back from files it writes in that folder, so the results can be fetched while it is
 * still running.
 */
#pragma once
// The local servers of the web-request tests, each started on 127.0.0.1 at a free port by the
// test and stopped when it ends: the Python server of Fixtures/web_test_server.py (with its
// silent and closing sockets) and Debian's nginx with a self-signed certificate made by
// openssl. Both record what they received.

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LoopbackPorts.h"
#include "Tools/TestSupport/RecordingHttpServer.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix::test
{
// Waits as a frame loop would: the background queue's main-thread callbacks (redirects and
// completions handed to the main thread) run between the looks. Main thread.
template<class Condition>
bool PumpUntil(Condition condition, double seconds = 60.0)
{
    // The callbacks run before the condition is looked at, so work they complete is seen in the
    // same round. The queue is fetched anew each time and may be null, in which case only the
    // condition is checked.
    return WaitUntil(
        [&] {
            if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
                queue->ProcessCallbacks();
            return condition();
        },
        seconds);
}

// Takes the arguments by value because the argument array needs writable char pointers; the local
// strings own that memory until the call returns. The first argument must be a path to the
// program, since posix_spawn does not search PATH. Returns -1 on failure.
inline pid_t SpawnProgram(std::vector<std::string> arguments)
{
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    // The argument array has to end with a null pointer, which is how the new program finds its
    // end.
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, arguments[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
        return -1;
    return pid;
}

inline void StopProgram(pid_t pid)
{
    // Besides covering a failed start, this guards the kill below: a pid of 0 would signal the
    // caller's own process group and -1 every process it may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child has ended and collects its status, so no zombie stays behind and its
    // files are no longer in use when the folder goes.
    waitpid(pid, &status, 0);
}

inline int FindFreePort() { return FindFreeLoopbackPort(); }
inline bool PortAnswers(int port) { return LoopbackPortAnswers(port); }

class WebTestServer
{
public:
    // The script gets two paths: one where it reports its three ports as a JSON object, and one
    // where it records requests. The ports file doubles as the ready signal.
    explicit WebTestServer(const std::string& script)
    {
        const std::string portFile = m_Folder.Join("ports");
        m_RecordFile = m_Folder.Join("requests.jsonl");
        m_Pid = SpawnProgram({"/usr/bin/python3", script, portFile, m_RecordFile});
        if (m_Pid <= 0)
            return;
        WaitUntil(
            [&] {
                std::ifstream file(portFile);
                std::stringstream text;
                text << file.rdbuf();
                rapidjson::Document document;
                // A file that is missing, empty or half written does not parse, so the wait simply
                // looks again until the whole object is there.
                if (document.Parse(text.str().c_str()).HasParseError() || !document.IsObject())
                    return false;
                m_Http = document["http"].GetInt();
                m_Silent = document["silent"].GetInt();
                m_Closer = document["closer"].GetInt();
                return true;
            },
            20.0);
    }
    // Also ends a process that was spawned but did not report its ports in time; after a failed
    // spawn the pid is -1 and nothing happens.
    ~WebTestServer() { StopProgram(m_Pid); }
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    // The port stays 0 until the ports file has been read, so this tells whether the start
    // succeeded, not whether the process is still alive.
    bool IsRunning() const { return m_Http > 0; }
    std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(m_Http) + path; }
    int SilentPort() const { return m_Silent; }
    int CloserPort() const { return m_Closer; }

    // Reads the record file from its beginning on each call, so a later call returns the earlier
    // requests again plus the new ones.
    std::vector<RecordedRequest> Requests() const
    {
        std::vector<RecordedRequest> requests;
        std::ifstream records(m_RecordFile);
        std::string line;
        while (std::getline(records, line))
        {
            rapidjson::Document document;
            // Skips a line that is not a complete JSON object, such as a last line the server is
            // still writing.
            if (document.Parse(line.c_str()).HasParseError() || !document.IsObject())
                continue;
            RecordedRequest request;
            request.method = document["method"].GetString();
            request.path = document["path"].GetString();
            const rapidjson::Value& headers = document["headers"];
            for (auto header = headers.MemberBegin(); header < headers.MemberEnd(); ++header)
                request.headers[header->name.GetString()] = header->value.GetString();
            // The body is recorded in hex because it may hold bytes that JSON text cannot carry.
            const std::vector<uint8_t> body = BytesFromHex(document["body_hex"].GetString());
            request.body.assign(body.begin(), body.end());
            requests.push_back(request);
        }
        return requests;
    }

private:
    TempFolder m_Folder;
    std::string m_RecordFile;
    pid_t m_Pid = -1;
    int m_Http = 0;
    int m_Silent = 0;
    int m_Closer = 0;
};

// Debian's nginx on a plain and a TLS port, the certificate self-signed for 127.0.0.1 (so a
// client that verifies it fails on its issuer). Extra server-block lines may be given.
class NginxServer
{
public:
    // The given text is placed inside the server block, so it must consist of complete nginx
    // directives.
    explicit NginxServer(const std::string& locations = "")
    {
        // Without nginx or openssl the port stays 0 and IsRunning returns false, which lets a test
        // notice that the server is not available.
        if (access("/usr/sbin/nginx", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0)
            return;
        const std::string key = m_Folder.Join("key.pem");
        const std::string certificate = m_Folder.Join("cert.pem");
        // The key is left unencrypted so that nginx can load it without asking for a passphrase.
        // The address is also given as a subject alternative name, which is where TLS clients look
        // for it.
        const std::string makeCertificate = "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                                            key + " -out " + certificate + " >/dev/null 2>&1";
        if (std::system(makeCertificate.c_str()) != 0)
            return;
        const std::string folder = m_Folder.Path();
        std::system(("mkdir -p " + folder + "/www && echo hello > " + folder + "/www/index.html").c_str());
        // A text that compresses (gzip) and a MiB of bytes that do not.
        std::system(("/usr/bin/python3 -c \"import random,sys; r=random.Random(5); "
                     "open(sys.argv[1],'w').write(''.join('line %d of the text\\n' % i for i in range(4000))); "
                     "open(sys.argv[2],'wb').write(bytes(r.getrandbits(8) for _ in range(1048576)))\" " +
                     folder + "/www/text.txt " + folder + "/www/mb.bin")
                        .c_str());
        // A port found free can be taken by another program before nginx binds it: nginx then
        // ends at once, and the server starts again on two other ports.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            m_Port = FindFreePort();
            m_TlsPort = FindFreePort();
            std::ofstream config(m_Folder.Join("nginx.conf"));
            // With daemon mode and the master process off, nginx stays the very process that was
            // spawned. The stored pid is then the server itself, and a single SIGTERM with one
            // wait ends it completely.
            config << "daemon off;\nmaster_process off;\nuser root;\nworker_processes 1;\npid " << folder << "/nginx.pid;\n"
                   << "error_log " << folder << "/error.log;\nevents { worker_connections 512; }\nhttp {\n"
                   << "  access_log " << folder << "/access.log;\n"
                   << "  log_format probe '$request_method|$http_expect|$http_transfer_encoding|$http_content_length|"
                      "$http_user_agent|$http_x_morix_version|$http_x_custom|$status';\n"
                   << "  gzip on;\n  gzip_types text/plain;\n  gzip_min_length 1;\n"
                   << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
                   << "  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
                   << "  scgi_temp_path " << folder << "/scgi;\n"
                   << "  server {\n    listen 127.0.0.1:" << m_Port << ";\n    listen 127.0.0.1:" << m_TlsPort << " ssl;\n"
                   << "    ssl_certificate " << certificate << ";\n    ssl_certificate_key " << key << ";\n"
                   << "    root " << folder << "/www;\n"
                   << "    location = /loop { return 302 /loop; }\n"
                   << "    location = /probe { access_log " << folder << "/probe.log probe; return 200 \"probe\"; }\n"
                   << locations << "  }\n}\n";
            // Closing writes out the buffered text; nginx could otherwise read an incomplete
            // configuration.
            config.close();
            m_Pid = SpawnProgram({"/usr/sbin/nginx", "-p", folder, "-c", m_Folder.Join("nginx.conf")});
            bool ended = m_Pid <= 0;
            if (!ended &&
                WaitUntil(
                    [&] {
                        // WNOHANG returns 0 while nginx runs and its pid once it has ended, which
                        // also reaps it. This is asked before the ports, because a port taken by
                        // another program would answer too and look like a good start.
                        int status = 0;
                        ended = waitpid(m_Pid, &status, WNOHANG) == m_Pid;
                        return ended || (PortAnswers(m_Port) && PortAnswers(m_TlsPort));
                    },
                    20.0) &&
                !ended)
                return;
            // Reached when nginx runs but its ports did not answer in time. A process that ended
            // by itself has already been reaped and must not be signalled again, as its pid may
            // have been reused.
            if (!ended)
                StopProgram(m_Pid);
            // Forgets the old pid, so that the destructor does nothing if this was the last
            // attempt.
            m_Pid = -1;
        }
        // After five failed attempts the port of the last one is still set; clearing it makes
        // IsRunning false.
        m_Port = 0;
    }
    ~NginxServer() { StopProgram(m_Pid); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool IsRunning() const { return m_Port > 0; }
    std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    std::string TlsUrl(const std::string& path = "") const { return "https://127.0.0.1:" + std::to_string(m_TlsPort) + path; }
    std::string CertificatePath() const { return m_Folder.Join("cert.pem"); }
    std::string FilePath(const std::string& name) const { return m_Folder.Join("www/" + name); }
    // The requests nginx has answered so far (one access-log line each).
    size_t AccessCount() const
    {
        // Requests to /probe are not counted, since that location has its own access_log, which
        // replaces the one set for the whole server. A log that does not exist yet counts as 0.
        std::ifstream file(m_Folder.Join("access.log"));
        size_t lines = 0;
        for (std::string line; std::getline(file, line);)
            ++lines;
        return lines;
    }
    // Each line holds eight fields separated by "|", with "-" for a header that was not sent: a
    // GET with only a user agent U gives "GET|-|-|-|U|-|-|200". The text is empty before the first
    // probe.
    std::string ProbeLog() const
    {
        std::ifstream file(m_Folder.Join("probe.log"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    TempFolder m_Folder;
    pid_t m_Pid = -1;
    int m_Port = 0;
    int m_TlsPort = 0;
};
} // namespace morix::test
