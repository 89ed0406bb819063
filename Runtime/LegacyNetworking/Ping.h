#pragma once
// A ping: the round trip to an IPv4 address, measured by the system's ping utility in a child
// process on the ping thread. The object is shared by its scripting object and the ping thread
// and counted: each owner releases its reference, and the last release frees it. Any thread
// may read or write the fields; each access takes the ping's mutex.

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class Ping
{
public:
    explicit Ping(const String& ip);

    void Retain();
    // The last release frees the object.
    void Release();

    int32_t GetTime();
    void SetTime(int32_t milliseconds);
    bool GetIsDone();
    void SetIsDone(bool done);
    String GetIP();

    int32_t GetRefCount() const { return m_RefCount.load(); }

private:
    ~Ping() = default;

    int32_t m_Time = -1;
    bool m_IsDone = false;
    String m_IP;
    std::atomic<int32_t> m_RefCount{1};
    Mutex m_Mutex;
};

// Allocates a ping (refCount 1) under the network label.
Ping* CreatePing(const String& ip);

// The ping thread's entry: runs the utility on the ping's address, stores the time (the minimum
// round trip in whole milliseconds, or -1), sets isDone and releases the thread's reference.
// Texts that are not dotted IPv4 addresses are refused before anything is started.
void* PingThreadMain(void* ping);

// The utility PingThreadMain runs; "/bin/ping" unless a test names another (null: back to it).
void SetPingUtilityPath(const char* path);
} // namespace morix
