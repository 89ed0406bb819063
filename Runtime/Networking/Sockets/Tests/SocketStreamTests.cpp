// Socket streams and the server socket against Python peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Networking/Sockets/ServerSocket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Runtime/Networking/Sockets/SocketStream.h"
#include "Runtime/Networking/Sockets/Tests/SocketTestPeer.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;
using Clock = std::chrono::steady_clock;

// Drives the streams and the listening socket against a separate Python process, so the two ends
// do not share an implementation. Most tests start the peer script in a named mode, connect to the
// port it prints and give the handle to a stream. The peer's lines are read in the order it prints
// them: the port first, then whatever the mode adds. Buffered streams are moved along by Poll and
// threaded ones by their own threads; the shared helpers call Poll on both, so one test body can
// cover the two kinds.
int64_t MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Python's listener: prints its port, accepts one connection and runs the named behaviour.
constexpr char kStreamPeer[] = R"(
import hashlib, os, socket, struct, sys, threading, time, zlib
mode = sys.argv[1]
s = socket.socket()
if mode == 'silent':
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1])
c, a = s.accept()
if mode == 'exchange':
    size = int(sys.argv[2])
    data = os.urandom(size)
    print(zlib.crc32(data))
    sender = threading.Thread(target=c.sendall, args=(data,)); sender.start()
    got = bytearray()
    while len(got) < size:
        chunk = c.recv(1 << 16)
        if not chunk:
            break
        got += chunk
    sender.join()
    print('equal' if hashlib.sha256(got).digest() == hashlib.sha256(data).digest() else f'differ {len(got)}')
elif mode == 'ten-then-close':
    c.sendall(b'0123456789'); c.close()
elif mode == 'reset':
    c.sendall(b'r' * 100)
    sys.stdin.readline()
    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0)); c.close()
elif mode == 'short':
    c.sendall(b's' * int(sys.argv[2])); c.close()
elif mode == 'flood':
    try:
        while True:
            c.sendall(os.urandom(1 << 16))
    except OSError:
        pass
else:
    sys.stdin.read()
print('done')
)";

int ConnectToPeer(SocketTestPeer& peer)
{
    // The port is the first line in every mode. An empty line means that the peer ended or printed
    // nothing in time; it is caught here because std::stoi throws on empty text, and callers
    // assert on the -1.
    const std::string line = peer.ReadLine();
    if (line.empty())
        return -1;
    return ConnectTCP("127.0.0.1", static_cast<uint16_t>(std::stoi(line)), kPeerWait.count(), false, true);
}

TEST(ServerSocket, AcceptsAPythonClientAndReportsItsPort)
{
    LogCapture log;
    ServerSocket server;
    // There is no port to report before listening starts.
    EXPECT_EQ(server.GetPort(), -1);
    ASSERT_TRUE(server.StartListening("127.0.0.1", 0, true));
    const int32_t port = server.GetPort();
    ASSERT_GT(port, 0);
    SocketTestPeer client(R"(
import socket, sys
c = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
print(c.getpeername()[1])
c.sendall(b'hello')
got = b''
while len(got) < 5:
    got += c.recv(5)
print(got.decode())
)",
                          {std::to_string(port)});
    // The client prints this after connecting, so reading it first makes sure a connection is
    // waiting. Accept does not wait for one: with nobody there it returns -1, as the end of this
    // test shows.
    EXPECT_EQ(client.ReadLine(), std::to_string(port));
    const int32_t handle = server.Accept();
    ASSERT_GE(handle, 0);
    SocketStream stream(handle, false);
    char hello[5];
    EXPECT_TRUE(RecvAll(stream, hello, sizeof(hello), kPeerWait.count()));
    // The five bytes come without a terminating zero, so the length is given.
    EXPECT_EQ(std::string(hello, 5), "hello");
    EXPECT_TRUE(SendAll(stream, "world", 5, kPeerWait.count()));
    EXPECT_EQ(client.ReadLine(), "world");
    // Exit status 0 also tells that the script ran to its end without an exception.
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_TRUE(log.Records().empty());

    // The same object refuses to listen twice, while the second object below fails in the system's
    // bind.
    EXPECT_FALSE(server.StartListening(0, true));
    EXPECT_TRUE(log.Contains("already listening"));
    ServerSocket second;
    // A port that is listening cannot be bound again, address reuse or not.
    EXPECT_FALSE(second.StartListening("127.0.0.1", static_cast<uint16_t>(port), true));
    EXPECT_TRUE(log.Contains("Socket: bind failed, error: Address already in use(98)"));
    EXPECT_FALSE(second.IsListening());

    ServerSocket quiet;
    ASSERT_TRUE(quiet.StartListening("127.0.0.1", 0, false));
    // Removes the errors provoked above, so that the empty log at the end speaks for Accept alone:
    // having no client is not logged as an error.
    log.Clear();
    EXPECT_EQ(quiet.Accept(), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(log.Records().empty());
}

TEST(SocketStream, AnswersItsVirtualOperationsPerKind)
{
    // Both ends live in this process, a blocking plain stream on one and a buffered stream with
    // maxima of 100 bytes on the other.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SocketStream plain(pair[0], true);
    BufferedSocketStream buffered(pair[1], 100, 100);
    EXPECT_TRUE(plain.IsBlocking());
    EXPECT_FALSE(buffered.IsBlocking());
    EXPECT_TRUE(plain.CanSendNonBlocking(1u << 30));
    EXPECT_TRUE(buffered.CanSendNonBlocking(100));
    // One byte over the send maximum of 100 is refused even though the buffer is empty.
    EXPECT_FALSE(buffered.CanSendNonBlocking(101));
    EXPECT_TRUE(buffered.WouldBlock());
    EXPECT_FALSE(plain.IsDraining());
    EXPECT_EQ(plain.GetSendRecvFlags(), 0x4000);
    // Nothing yet: -1; a buffered stream's time-out never waits.
    char byte = 0;
    EXPECT_EQ(buffered.Receive(&byte, 1), -1);
    const int64_t start = StreamTimeMicroseconds();
    EXPECT_FALSE(buffered.PollTimedOut(true, start, 1000));
    // Moving the start back by 2,000,000 microseconds makes 2 seconds seem to have passed, more
    // than the limit of 1,000 ms.
    EXPECT_TRUE(buffered.PollTimedOut(true, start - 2'000'000, 1000));
    // Had the first of the two calls waited out its 1,000 ms, this would be exceeded.
    EXPECT_LT(StreamTimeMicroseconds() - start, 500'000);
    // A plain stream's time-out waits for the socket.
    EXPECT_TRUE(plain.PollTimedOut(true, StreamTimeMicroseconds(), 30));
    EXPECT_EQ(buffered.Send("x", 1), 1);
    // Send put the byte into the stream's buffer; this passes it on to the socket, where the plain
    // stream can see it.
    EXPECT_TRUE(buffered.Poll(0));
    EXPECT_FALSE(plain.PollTimedOut(true, StreamTimeMicroseconds(), kPeerWait.count()));
    EXPECT_EQ(plain.Receive(&byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    EXPECT_TRUE(buffered.Shutdown());
    EXPECT_FALSE(buffered.IsConnected());
    EXPECT_FALSE(buffered.WouldBlock());
    EXPECT_EQ(buffered.Send("x", 1), -1);
    // 0 stands for the end of the stream, unlike the -1 for "nothing yet" above.
    EXPECT_EQ(buffered.Receive(&byte, 1), 0);
    // Shutting down a second time still succeeds.
    EXPECT_TRUE(buffered.Shutdown());
}

TEST(SocketStream, FailedBlockingModeShutsTheStreamDown)
{
    LogCapture log;
    // With the handle -1 setting the blocking mode fails, and so does the shutdown that follows,
    // which is why two messages are expected.
    SocketStream stream(-1, false);
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_TRUE(log.Contains("Unable to set blocking mode for socket stream, shutting down socket!"));
    EXPECT_TRUE(log.Contains("Socket: failed to shutdown stream, error: Bad file descriptor(9)"));
}

// Echoes everything it receives through the stream until `size` bytes went both ways; the
// stream is pumped by Poll (buffered) or by its threads.
void Echo(BufferedSocketStream& stream, SocketTestPeer& peer, uint32_t size, uint32_t expectedCrc)
{
    std::vector<uint8_t> received(size);
    uint32_t got = 0;
    uint32_t sent = 0;
    const auto start = Clock::now();
    // Goes on after everything has arrived until it is also sent back. A lost connection or the
    // time limit ends the loop too, and the size checks below then fail.
    while ((got < size || sent < size) && stream.IsConnected() && MillisecondsSince(start) < kPeerWait.count() * 3)
    {
        stream.Poll(5);
        const int32_t count = stream.Receive(received.data() + got, size - got);
        // Both -1 for nothing yet and 0 for the end leave the count alone.
        if (count > 0)
            got += static_cast<uint32_t>(count);
        if (sent < got)
        {
            // Offers what has arrived but not yet gone back. Send may take less than that when its
            // buffer is nearly full, so the position moves by what was taken.
            const int32_t taken = stream.Send(received.data() + sent, got - sent);
            if (taken > 0)
                sent += static_cast<uint32_t>(taken);
        }
    }
    // An assertion in a helper leaves just the helper, so the calling test carries on after it.
    ASSERT_EQ(got, size);
    ASSERT_EQ(sent, size);
    // Checks the way in against the checksum the peer printed; the peer's "equal" further down
    // checks the way back.
    EXPECT_EQ(Crc32End(Crc32Update(Crc32Begin(), received.data(), size)), expectedCrc);
    // What was sent must leave the buffer before the peer can judge it.
    for (auto flushStart = Clock::now(); stream.GetSendBuffer().GetUsed() > 0 && MillisecondsSince(flushStart) < kPeerWait.count();)
        stream.Poll(5);
    EXPECT_EQ(peer.ReadLine(), "equal");
}

TEST(BufferedSocketStream, ExchangesTenMegabytesBothWaysWhenPumpedByPoll)
{
    // 10 MiB is 40 times the 256 KiB maximum, so data has to pass through the buffers in many
    // rounds.
    constexpr uint32_t kSize = 10u << 20;
    SocketTestPeer peer(kStreamPeer, {"exchange", std::to_string(kSize)});
    const int handle = ConnectToPeer(peer);
    ASSERT_GE(handle, 0);
    // Printed before the peer starts sending. Read as unsigned long, since a CRC-32 can exceed the
    // range of int.
    const uint32_t crc = static_cast<uint32_t>(std::stoul(peer.ReadLine()));
    BufferedSocketStream stream(handle, 256u << 10, 256u << 10);
    Echo(stream, peer, kSize, crc);
    // Bounded by their maxima: the doubling blocks stop once the maximum is reachable.
    EXPECT_LE(stream.GetReceiveBuffer().GetCapacity(), 512u << 10);
}

TEST(ThreadedSocketStream, ExchangesTenMegabytesBothWays)
{
    constexpr uint32_t kSize = 10u << 20;
    SocketTestPeer peer(kStreamPeer, {"exchange", std::to_string(kSize)});
    const int handle = ConnectToPeer(peer);
    ASSERT_GE(handle, 0);
    const uint32_t crc = static_cast<uint32_t>(std::stoul(peer.ReadLine()));
    ThreadedSocketStream stream(handle, 256u << 10, 256u << 10);
    Echo(stream, peer, kSize, crc);
}

// Pumps a buffered stream (Poll) or waits for the threaded one until the condition holds.
template<typename Condition>
bool PumpUntil(BufferedSocketStream& stream, Condition condition)
{
    const auto start = Clock::now();
    // Tested before the time limit, so a condition that already holds succeeds without pumping.
    while (!condition())
    {
        if (MillisecondsSince(start) > kPeerWait.count())
            return false;
        stream.Poll(5);
        // Keeps the loop from spinning when Poll returns at once.
        usleep(1000);
    }
    return true;
}

TEST(BufferedSocketStream, EndOfStreamGivesTheBufferedBytesFirst)
{
    for (const bool threaded : {false, true})
    {
        SocketTestPeer peer(kStreamPeer, {"ten-then-close"});
        const int handle = ConnectToPeer(peer);
        ASSERT_GE(handle, 0);
        std::unique_ptr<BufferedSocketStream> stream = threaded ? std::make_unique<ThreadedSocketStream>(handle, 1024, 1024)
                                                                : std::make_unique<BufferedSocketStream>(handle, 1024, 1024);
        // Draining means that the peer has closed while received bytes are still buffered; the
        // stream counts as connected until they are read.
        ASSERT_TRUE(PumpUntil(*stream, [&]() { return stream->IsDraining(); })) << threaded;
        EXPECT_TRUE(stream->IsConnected()) << "draining with data buffered";
        char buffer[64];
        EXPECT_EQ(stream->Receive(buffer, sizeof(buffer)), 10) << threaded;
        EXPECT_EQ(std::string(buffer, 10), "0123456789");
        // The buffer is empty now, so the end of the stream shows: 0 is returned, and the stream
        // is neither connected nor draining any more.
        EXPECT_EQ(stream->Receive(buffer, sizeof(buffer)), 0) << threaded;
        EXPECT_FALSE(stream->IsConnected()) << threaded;
        EXPECT_FALSE(stream->IsDraining()) << threaded;
    }
}

TEST(BufferedSocketStream, PeerResetAfterBufferedDataGivesTheDataFirst)
{
    SocketTestPeer peer(kStreamPeer, {"reset"});
    const int handle = ConnectToPeer(peer);
    ASSERT_GE(handle, 0);
    BufferedSocketStream stream(handle, 1024, 1024);
    // The bytes must be in the stream's own buffer before the reset, because a reset may discard
    // what the system still holds for the socket.
    ASSERT_TRUE(PumpUntil(stream, [&]() { return stream.GetReceiveBuffer().GetUsed() == 100; }));
    // The peer waits for a line, whatever it says, and then closes with a linger time of zero,
    // which sends a reset instead of an orderly end.
    peer.WriteLine("reset");
    ASSERT_TRUE(PumpUntil(stream, [&]() { return stream.IsDraining(); }));
    char buffer[200];
    EXPECT_EQ(stream.Receive(buffer, sizeof(buffer)), 100);
    EXPECT_EQ(std::string(buffer, 100), std::string(100, 'r'));
    // After the data, a reset looks like an ordinary close: 0, not -1.
    EXPECT_EQ(stream.Receive(buffer, sizeof(buffer)), 0);
    EXPECT_FALSE(stream.IsConnected());
}

TEST(BufferedSocketStream, HostilePeerIsBoundedByTheReceiveMaximum)
{
    for (const bool threaded : {false, true})
    {
        SocketTestPeer peer(kStreamPeer, {"flood"});
        const int handle = ConnectToPeer(peer);
        ASSERT_GE(handle, 0);
        // Not a sum of whole blocks: 1,024 + 1,024 + 2,048 make 4,096, and the next block of 4,096
        // brings the capacity to 8,192. The limit therefore has to hold in the middle of a block.
        constexpr uint32_t kMax = 5000;
        std::unique_ptr<BufferedSocketStream> stream = threaded ? std::make_unique<ThreadedSocketStream>(handle, 1024, kMax)
                                                                : std::make_unique<BufferedSocketStream>(handle, 1024, kMax);
        ASSERT_TRUE(PumpUntil(*stream, [&]() { return stream->GetReceiveBuffer().GetUsed() == kMax; })) << threaded;
        // The peer goes on sending, so these rounds give the stream the chance to read past its
        // maximum.
        for (int round = 0; round < 20; ++round)
        {
            stream->Poll(5);
            EXPECT_EQ(stream->GetReceiveBuffer().GetUsed(), kMax) << threaded;
        }
        // Blocks of 1,024, 1,024, 2,048 and 4,096 at most: the chain stops growing at the maximum.
        EXPECT_LE(stream->GetReceiveBuffer().GetCapacity(), 8192u) << threaded;
        char buffer[kMax];
        uint32_t taken = 0;
        while (taken < kMax)
        {
            // Each piece overwrites the last one, as the peer's random bytes are only counted
            // here.
            const int32_t count = stream->Receive(buffer, kMax - taken);
            ASSERT_GT(count, 0);
            taken += static_cast<uint32_t>(count);
        }
        EXPECT_TRUE(PumpUntil(*stream, [&]() { return stream->GetReceiveBuffer().GetUsed() > 0; })) << "reading goes on once drained";
    }
}

TEST(SendAll, FailsAfterItsTimeOutWhenThePeerNeverReads)
{
    for (const bool buffered : {false, true})
    {
        SocketTestPeer peer(kStreamPeer, {"silent"});
        const int handle = ConnectToPeer(peer);
        ASSERT_GE(handle, 0);
        // Together with the small receive buffer of the "silent" peer, this leaves the system
        // little room to take in data that nobody reads.
        const int small = 4096;
        setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        std::unique_ptr<SocketStream> stream =
            buffered ? std::make_unique<BufferedSocketStream>(handle, 1u << 16, 1u << 16) : std::make_unique<SocketStream>(handle, false);
        // 8 MiB is far more than the 64 KiB stream buffer and the socket buffers are meant to
        // hold, so SendAll has to wait for a peer that does not read.
        const std::vector<uint8_t> block(8u << 20, 0x5A);
        const auto start = Clock::now();
        EXPECT_FALSE(SendAll(*stream, block.data(), static_cast<uint32_t>(block.size()), 50)) << buffered;
        const int64_t elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, 50) << buffered;
        EXPECT_LE(elapsed, 150 * kBuildSlowdown) << buffered;
        // Running out of time does not shut the stream down.
        EXPECT_TRUE(stream->IsConnected());
    }
}

TEST(RecvAll, FailsOnlyWhenThePeerClosesShort)
{
    // 999 bytes before the close fail a 1,000-byte read; exactly 1,000 fill it, however soon
    // the close follows them (a buffered stream drains what it holds first).
    for (const int sent : {999, 1000})
        for (const bool buffered : {false, true})
        {
            SocketTestPeer peer(kStreamPeer, {"short", std::to_string(sent)});
            const int handle = ConnectToPeer(peer);
            ASSERT_GE(handle, 0);
            // Printed after the peer's close, so all the bytes and the end are on their way before
            // the stream exists.
            EXPECT_EQ(peer.ReadLine(), "done");
            std::unique_ptr<SocketStream> stream =
                buffered ? std::make_unique<BufferedSocketStream>(handle, 4096, 4096) : std::make_unique<SocketStream>(handle, false);
            // Starts as zeros, so an 's' at index 998, the last of 999 bytes, shows that even the
            // failed read delivered what had come.
            std::vector<uint8_t> buffer(1000);
            EXPECT_EQ(RecvAll(*stream, buffer.data(), 1000, kPeerWait.count()), sent == 1000) << buffered << " " << sent;
            EXPECT_EQ(buffer[998], 's') << buffered << " " << sent;
        }
}

TEST(ThreadedSocketStream, DestructionIsPromptAndLeavesNothing)
{
    // Taken before the first stream exists, to be compared once both are gone.
    const int64_t before = LiveAllocationCountOfLabel(kMemNetwork);
    for (const char* moment : {"waiting", "transfer"})
    {
        const bool transfer = std::string(moment) == "transfer";
        SocketTestPeer peer(kStreamPeer, {transfer ? "flood" : "silent"});
        const int handle = ConnectToPeer(peer);
        ASSERT_GE(handle, 0);
        // The 16 MiB send maximum has to exceed the 10 MiB queued below: the "flood" peer does not
        // read, so with a smaller one Send would run out of room and the count check would fail.
        // Created with new so that the delete can be timed by itself.
        auto* stream = new ThreadedSocketStream(handle, 16u << 20, 16u << 20);
        if (transfer)
        {
            // Both threads busy: data coming in, 10 MB going out.
            const std::vector<uint8_t> block(1u << 20, 0x33);
            for (int i = 0; i < 10; ++i)
                for (uint32_t at = 0; at < block.size();)
                {
                    const int32_t count = stream->Send(block.data() + at, static_cast<uint32_t>(block.size() - at));
                    ASSERT_GT(count, 0);
                    at += static_cast<uint32_t>(count);
                }
            // More than 1 MiB received shows that the reading thread is in the middle of its work.
            ASSERT_TRUE(PumpUntil(*stream, [&]() { return stream->GetReceiveBuffer().GetUsed() > (1u << 20); }));
        }
        else
        {
            // The writer sleeps on its signal, the reader in its readiness wait.
            usleep(30'000);
        }
        // In the transfer case much of the output is still unsent and the peer will not read it,
        // so destruction has to drop it instead of waiting for it to go out.
        const auto start = Clock::now();
        delete stream;
        EXPECT_LE(MillisecondsSince(start), 50 * kBuildSlowdown) << moment;
    }
    // Blocks the stream's threads freed wait in the allocator's queue of other threads' frees
    // until the main thread's frame update carries them out, as a frame of the player would.
    GetMemorySystem().GetAllocator(kMemNetwork)->FrameUpdate(false);
    EXPECT_EQ(LiveAllocationCountOfLabel(kMemNetwork), before);
}
} // namespace MORIX_TEST_LOCAL
