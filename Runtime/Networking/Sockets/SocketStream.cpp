/*
 * Moves bytes between callers and a connected socket, either directly or through a pair of ring
 * buffers. In the buffered case Send and Receive touch only the rings, while WriteStep and
 * ReadStep carry one contiguous piece at a time between ring and socket, driven by Poll on the
 * caller's thread or by the reader and writer loops. Two atomic flags link these paths: an error
 * clears the connected flag and sets the draining flag if received bytes are still unread. SendAll
 * and RecvAll loop over either kind of stream through its virtual methods, calling Poll after an
 * attempt that would block.
 */
#include "Runtime/Networking/Sockets/SocketStream.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "Foundation/Logging/Log.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"

namespace morix
{
namespace
{
// Bounds each wait for socket readiness in the thread loops, so that an idle loop soon tests the
// connected flag again.
constexpr int64_t kThreadWaitMs = 10;
} // namespace

int64_t StreamTimeMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

SocketStream::SocketStream(int32_t handle, bool blocking) : Socket(handle), m_IsBlocking(blocking)
{
    // A constructor has no result to return, so a stream whose mode could not be set starts out
    // disconnected and callers learn of it from IsConnected.
    if (SetBlocking(blocking))
        return;
    MORIX_LOG_ERROR("Unable to set blocking mode for socket stream, shutting down socket!");
    ShutdownSocket();
}

bool SocketStream::ShutdownSocket()
{
    // shutdown leaves the descriptor open, so another thread still inside a call on it cannot meet
    // a reused number.
    const bool failed = CheckSocketError(::shutdown(m_Handle, SHUT_RDWR), "failed to shutdown stream", ENOTCONN, 0);
    // Cleared even when the call above failed, because the loops that test this flag must end
    // either way.
    m_IsConnected.store(false);
    return !failed;
}

int32_t SocketStream::Send(const void* data, uint32_t length)
{
    if (length == 0)
        return 0;
    const int32_t result = Socket::Send(data, length);
    if (result < 0 && !SocketWouldBlock())
        OnSocketError();
    return result;
}

int32_t SocketStream::Receive(void* buffer, uint32_t length)
{
    // A zero-length receive must not reach the test below, where a result of 0 means that the peer
    // has closed.
    if (length == 0)
        return 0;
    const int32_t result = Socket::Receive(buffer, length);
    if (result == 0 || (result < 0 && !SocketWouldBlock()))
        OnSocketError();
    return result;
}

bool SocketStream::WouldBlock() const { return SocketWouldBlock(); }

bool SocketStream::IsInterrupted() const { return SocketInterrupted(); }

bool SocketStream::Shutdown()
{
    if (!m_IsConnected.load())
        return true;
    return ShutdownSocket();
}

bool SocketStream::CanSendNonBlocking(uint32_t) const { return true; }

bool SocketStream::Poll(int64_t) { return m_IsConnected.load(); }

void SocketStream::OnSocketError() { Shutdown(); }

bool SocketStream::PollTimedOut(bool forReading, int64_t startUs, int64_t timeoutMs)
{
    // One start time serves many calls, so the wait shrinks as time passes: with timeoutMs 50 and
    // a start 20,400 us ago, 20 ms are spent and at most 30 are waited. With nothing left it
    // reports the time-out without waiting.
    const int64_t left = timeoutMs - (StreamTimeMicroseconds() - startUs) / 1000;
    if (left <= 0)
        return true;
    return forReading ? !WaitForReadable(left) : !WaitForWritable(left);
}

BufferedSocketStream::BufferedSocketStream(int32_t handle, uint32_t sendBufferMax, uint32_t receiveBufferMax, bool blocking)
    : SocketStream(handle, blocking)
    , m_SendBuffer(sendBufferMax)
    , m_ReceiveBuffer(receiveBufferMax)
{
}

BufferedSocketStream::BufferedSocketStream(int32_t handle, uint32_t sendBufferMax, uint32_t receiveBufferMax)
    : BufferedSocketStream(handle, sendBufferMax, receiveBufferMax, false)
{
}

bool BufferedSocketStream::IsConnected() const { return m_IsConnected.load() || (m_IsDraining.load() && m_ReceiveBuffer.GetUsed() > 0); }

// Measures the room below the maximum, not in the current block. With a fresh 1024-byte block and
// a maximum of 8192, 1500 bytes fit, yet the first Send takes 1024 and the caller must send the
// rest.
bool BufferedSocketStream::CanSendNonBlocking(uint32_t length) const { return m_SendBuffer.GetFreeSpace() >= length; }

int32_t BufferedSocketStream::Send(const void* data, uint32_t length)
{
    if (!m_IsConnected.load())
        return -1;
    // A full ring gives 0 here, not -1; SendAll takes that as a reason to poll and try again.
    const uint32_t count = m_SendBuffer.Write(data, length);
    m_SendDataAvailable.Signal();
    return static_cast<int32_t>(count);
}

int32_t BufferedSocketStream::Receive(void* buffer, uint32_t length)
{
    if (!m_IsConnected.load() && !m_IsDraining.load())
        return 0;
    const uint32_t count = m_ReceiveBuffer.Read(buffer, length);
    m_ReceiveSpaceFreed.Signal();
    if (count > 0)
        return static_cast<int32_t>(count);
    // The ring is empty and the socket gone, so this ends the drain. With 300 bytes left at the
    // close, reads of 200 return 200, then 100, then 0.
    if (m_IsDraining.load())
    {
        Shutdown();
        return 0;
    }
    return -1;
}

void BufferedSocketStream::WakeAll()
{
    m_SendDataAvailable.Release();
    m_SendSpaceFreed.Release();
    m_ReceiveDataAvailable.Release();
    m_ReceiveSpaceFreed.Release();
}

bool BufferedSocketStream::Shutdown()
{
    // The connected flag must fall before WakeAll: a thread woken earlier would find its wait
    // condition still true and could go back to sleep.
    const bool result = SocketStream::Shutdown();
    m_IsDraining.store(false);
    WakeAll();
    return result;
}

void BufferedSocketStream::OnSocketError()
{
    // Set before the connected flag is cleared. In the other order, a Receive on another thread
    // could see both flags false and report the end of the stream with bytes still in the ring.
    m_IsDraining.store(m_ReceiveBuffer.GetUsed() > 0);
    if (m_IsConnected.load())
        ShutdownSocket();
}

bool BufferedSocketStream::PollTimedOut(bool, int64_t startUs, int64_t timeoutMs)
{
    // Compares the clock only. Waiting on the socket here would be wrong, since the ring may have
    // data or room while the socket is not ready.
    return StreamTimeMicroseconds() - startUs > timeoutMs * 1000;
}

BufferedSocketStream::StepResult BufferedSocketStream::WriteStep(bool mayWait)
{
    if (m_SendBuffer.GetUsed() == 0)
    {
        if (!mayWait)
            return StepResult::kNothing;
        m_SendDataAvailable.WaitWhile([this]() { return m_SendBuffer.GetUsed() == 0 && m_IsConnected.load(); });
        return StepResult::kNothing;
    }
    uint32_t piece = 0;
    const uint8_t* data = m_SendBuffer.GetReadPiece(m_SendBuffer.GetUsed(), &piece);
    if (piece == 0)
        return StepResult::kNothing;
    const int32_t sent = Socket::Send(data, piece);
    if (sent < 0)
    {
        if (SocketWouldBlock())
            return StepResult::kNothing;
        OnSocketError();
        return StepResult::kFailed;
    }
    // Only what the socket accepted leaves the ring: if 600 of a 1000-byte piece were sent, the
    // next step starts at the remaining 400.
    m_SendBuffer.CommitRead(static_cast<uint32_t>(sent));
    m_SendSpaceFreed.Signal();
    return sent > 0 ? StepResult::kMoved : StepResult::kNothing;
}

BufferedSocketStream::StepResult BufferedSocketStream::ReadStep(bool mayWait)
{
    if (m_ReceiveBuffer.GetFreeSpace() == 0)
    {
        if (!mayWait)
            return StepResult::kNothing;
        m_ReceiveSpaceFreed.WaitWhile([this]() { return m_ReceiveBuffer.GetFreeSpace() == 0 && m_IsConnected.load(); });
        // Tested again because the wait also ends on a shutdown, with the ring still full.
        if (m_ReceiveBuffer.GetFreeSpace() == 0)
            return StepResult::kNothing;
    }
    uint32_t room = 0;
    uint8_t* target = m_ReceiveBuffer.GetWritePiece(m_ReceiveBuffer.GetFreeSpace(), &room);
    // With room above zero, a result of 0 from the receive below can only mean the end of the
    // stream.
    if (room == 0)
        return StepResult::kNothing;
    const int32_t received = Socket::Receive(target, room);
    if (received == 0 || (received < 0 && !SocketWouldBlock()))
    {
        OnSocketError();
        return StepResult::kFailed;
    }
    if (received < 0)
        return StepResult::kNothing;
    m_ReceiveBuffer.CommitWrite(static_cast<uint32_t>(received));
    m_ReceiveDataAvailable.Signal();
    return StepResult::kMoved;
}

bool BufferedSocketStream::Poll(int64_t timeoutMs)
{
    if (!m_IsConnected.load())
        return false;
    // Each ring allows one producer and one consumer, and the steps below act as consumer of the
    // send ring and producer of the receive ring, so two polls must not overlap.
    MutexLock lock(m_PollMutex);
    const int64_t start = StreamTimeMicroseconds();
    // At least one round, so that a zero time-out still moves what it can; the caller's own
    // thread never sleeps here waiting for data only it could give.
    do
    {
        const bool wrote = WriteStep(false) == StepResult::kMoved;
        // In a do-while, continue jumps to the condition, so the deadline is tested after a
        // successful read too.
        if (ReadStep(false) == StepResult::kMoved)
            continue;
        if (!wrote)
            break;
    } while (m_IsConnected.load() && StreamTimeMicroseconds() - start < timeoutMs * 1000);
    // The raw flag, not IsConnected(): a draining stream already gives false here, which is why
    // RecvAll asks IsConnected as well.
    return m_IsConnected.load();
}

ThreadedSocketStream::ThreadedSocketStream(int32_t handle, uint32_t sendBufferMax, uint32_t receiveBufferMax)
    : BufferedSocketStream(handle, sendBufferMax, receiveBufferMax, false)
{
    m_Reader.SetName("MorixSocketReader");
    m_Writer.SetName("MorixSocketWriter");
    m_Reader.Start(&ThreadedSocketStream::ReaderMain, this);
    m_Writer.Start(&ThreadedSocketStream::WriterMain, this);
}

ThreadedSocketStream::~ThreadedSocketStream()
{
    // The loops end only when the connected flag falls, so joining before the shutdown could wait
    // forever. Both threads must be gone before the rings and signals of the base class are
    // destroyed.
    Shutdown();
    m_Reader.Join(true);
    m_Writer.Join(true);
}

void* ThreadedSocketStream::ReaderMain(void* argument)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(argument);
    while (stream.m_IsConnected.load())
    {
        // A full receive buffer sleeps until the caller takes some, rather than spinning on a
        // socket that stays readable.
        if (stream.m_ReceiveBuffer.GetFreeSpace() == 0)
        {
            stream.m_ReceiveSpaceFreed.WaitWhile(
                [&stream]() { return stream.m_ReceiveBuffer.GetFreeSpace() == 0 && stream.m_IsConnected.load(); });
            continue;
        }
        if (stream.WaitForReadable(kThreadWaitMs))
            stream.ReadStep(false);
    }
    return nullptr;
}

void* ThreadedSocketStream::WriterMain(void* argument)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(argument);
    while (stream.m_IsConnected.load())
    {
        if (stream.m_SendBuffer.GetUsed() == 0)
        {
            // Sleeps on the ring rather than the socket, because an idle socket is usually
            // writable and waiting for that would spin.
            stream.m_SendDataAvailable.WaitWhile([&stream]() { return stream.m_SendBuffer.GetUsed() == 0 && stream.m_IsConnected.load(); });
            continue;
        }
        if (stream.WaitForWritable(kThreadWaitMs))
            stream.WriteStep(false);
    }
    return nullptr;
}

bool SendAll(SocketStream& stream, const void* data, uint32_t length, int64_t timeoutMs)
{
    const int64_t start = timeoutMs > 0 ? StreamTimeMicroseconds() : 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t left = length;
    while (left > 0)
    {
        if (!stream.IsConnected() || stream.IsDraining())
            return false;
        // The time-out covers the whole block, not each piece, as every round measures from the
        // same start.
        if (timeoutMs > 0 && stream.PollTimedOut(false, start, timeoutMs))
            return false;
        const int32_t sent = stream.Send(bytes, left);
        if (sent > 0)
        {
            bytes += sent;
            left -= static_cast<uint32_t>(sent);
            continue;
        }
        // A direct stream answers from the last socket error, a buffered one merely says whether
        // it is connected, so a full send ring lands here and Poll gets a chance to make room.
        if (stream.WouldBlock())
        {
            if (!stream.Poll(1) || stream.IsDraining())
                return false;
            continue;
        }
        // A failure, or a count that cannot advance: never loop on it.
        return false;
    }
    return true;
}

bool RecvAll(SocketStream& stream, void* buffer, uint32_t length, int64_t timeoutMs)
{
    const int64_t start = timeoutMs > 0 ? StreamTimeMicroseconds() : 0;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t left = length;
    while (left > 0)
    {
        if (!stream.IsConnected())
            return false;
        if (timeoutMs > 0 && stream.PollTimedOut(true, start, timeoutMs))
            return false;
        const int32_t received = stream.Receive(bytes, left);
        if (received > 0)
        {
            bytes += received;
            left -= static_cast<uint32_t>(received);
            continue;
        }
        // Pieces received earlier are already in the caller's buffer, but the false result does
        // not tell how many bytes they were.
        if (received == 0)
            return false;
        if (stream.WouldBlock())
        {
            // A stream that failed while data is still buffered is connected until drained.
            if (!stream.Poll(1) && !stream.IsConnected())
                return false;
            continue;
        }
        return false;
    }
    return true;
}
} // namespace morix
