#pragma once
// Connected stream sockets.
//
// SocketStream sends and receives on the socket directly. BufferedSocketStream puts a growing
// send buffer and a growing receive buffer between the caller and the socket; Poll, on the
// caller's thread, moves the data. ThreadedSocketStream moves it with two threads of its own
// ("MorixSocketReader" and "MorixSocketWriter"): the caller's thread is then the one producer
// of the send buffer and the one consumer of the receive buffer, and must be one thread at a
// time. Send and Receive move one contiguous piece per call (callers loop; SendAll and RecvAll
// do); a buffered Receive answers -1 for "nothing yet" and 0 at the end of the stream.
//
// After the peer closes or the socket fails, a buffered stream drains: it stays connected and
// readable while its receive buffer holds data.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/StreamRingBuffer.h"

namespace morix
{
class SocketStream : public Socket
{
public:
    SocketStream(int32_t handle, bool blocking);
    ~SocketStream() override = default;

    virtual int32_t Send(const void* data, uint32_t length);
    virtual int32_t Receive(void* buffer, uint32_t length);
    virtual bool IsBlocking() const { return m_IsBlocking; }
    virtual bool IsConnected() const { return m_IsConnected.load(); }
    virtual bool IsDraining() const { return false; }
    virtual bool WouldBlock() const;
    virtual bool IsInterrupted() const;
    virtual bool Shutdown();
    virtual bool CanSendNonBlocking(uint32_t length) const;
    virtual bool Poll(int64_t timeoutMs);
    virtual void OnSocketError();
    // startUs on the clock of StreamTimeMicroseconds.
    virtual bool PollTimedOut(bool forReading, int64_t startUs, int64_t timeoutMs);

protected:
    // Shuts both directions down and clears isConnected; false when the shutdown reported an
    // error (a socket that is not connected does not).
    bool ShutdownSocket();

    bool m_IsBlocking;
    std::atomic<bool> m_IsConnected{true};
    std::atomic<bool> m_IsDraining{false};
};

class BufferedSocketStream : public SocketStream
{
public:
    BufferedSocketStream(int32_t handle, uint32_t sendBufferMax, uint32_t receiveBufferMax, bool blocking);
    BufferedSocketStream(int32_t handle, uint32_t sendBufferMax, uint32_t receiveBufferMax);
    ~BufferedSocketStream() override = default;

    int32_t Send(const void* data, uint32_t length) override;
    int32_t Receive(void* buffer, uint32_t length) override;
    bool IsBlocking() const override { return false; }
    bool IsConnected() const override;
    bool IsDraining() const override { return m_IsDraining.load(); }
    bool WouldBlock() const override { return IsConnected(); }
    bool Shutdown() override;
    bool CanSendNonBlocking(uint32_t length) const override;
    bool Poll(int64_t timeoutMs) override;
    void OnSocketError() override;
    bool PollTimedOut(bool forReading, int64_t startUs, int64_t timeoutMs) override;

    const StreamRingBuffer& GetSendBuffer() const { return m_SendBuffer; }
    const StreamRingBuffer& GetReceiveBuffer() const { return m_ReceiveBuffer; }

protected:
    enum class StepResult
    {
        kMoved,
        kNothing,
        kFailed,
    };
    // One piece from the send buffer to the socket, and one from the socket into the receive
    // buffer. `mayWait`: a blocking stream sleeps on its signals instead of giving up.
    StepResult WriteStep(bool mayWait);
    StepResult ReadStep(bool mayWait);
    void WakeAll();

    StreamRingBuffer m_SendBuffer;
    WakeSignal m_SendDataAvailable;
    WakeSignal m_SendSpaceFreed;
    StreamRingBuffer m_ReceiveBuffer;
    WakeSignal m_ReceiveDataAvailable;
    WakeSignal m_ReceiveSpaceFreed;
    Mutex m_PollMutex;
};

class ThreadedSocketStream : public BufferedSocketStream
{
public:
    ThreadedSocketStream(int32_t handle, uint32_t sendBufferMax, uint32_t receiveBufferMax);
    // Shuts down, wakes both threads and joins them: a step under way ends first.
    ~ThreadedSocketStream() override;

    bool Poll(int64_t) override { return IsConnected(); }

private:
    static void* ReaderMain(void* stream);
    static void* WriterMain(void* stream);

    Thread m_Reader;
    Thread m_Writer;
};

// Microseconds of the monotonic clock, the start times PollTimedOut takes.
int64_t StreamTimeMicroseconds();

// The whole block through the stream; timeoutMs 0 or less waits as long as the stream lives.
bool SendAll(SocketStream& stream, const void* data, uint32_t length, int64_t timeoutMs);
// Fills the whole buffer; the end of the stream fails it.
bool RecvAll(SocketStream& stream, void* buffer, uint32_t length, int64_t timeoutMs);
} // namespace morix
