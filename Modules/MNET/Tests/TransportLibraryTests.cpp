// The library scripts start and stop, and the operations by host id: its start keeping the first
// configuration, its frame position, pause notice and module interface, the checks and texts of
// adding, removing and receiving across hosts, the message checks before the host check, and
// many start-stop cycles with traffic between two hosts on loopback.
#include "Modules/MNET/Api/TransportLibrary.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Modules/MNET/WebSocket/WebSocketHost.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::test::LogCapture;

// A frame table of the test: what the library writes into it, and the playing flag it reads.
struct FakeFrame
{
    // The table's lambdas capture nothing, so what they record lives in statics. The constructor
    // resets all three, because statics would otherwise carry one test's values into the next.
    static inline PlayerLoopCallback s_Position = nullptr;
    static inline int s_Writes = 0;
    static inline bool s_Playing = false;
    ModuleFrameSlots slots;
    // This initializer runs before the constructor body replaces the table, so it holds the one
    // that was current. The destructor puts that one back.
    const ModuleFrameSlots* previous = GetFrameSlotsInterface();
    FakeFrame()
    {
        s_Position = nullptr;
        s_Writes = 0;
        s_Playing = false;
        // Setting and clearing both come through this slot, a clear being a write of null, so
        // s_Writes counts both. Writes to other frame positions are ignored.
        slots.SetFrameCallback = [](PlayerLoopPosition position, PlayerLoopCallback callback) {
            if (position == kPlayerLoopNetworkIdentityStaticUpdate)
            {
                s_Position = callback;
                ++s_Writes;
            }
        };
        slots.WasPlayingAtFrameStart = [] { return s_Playing; };
        SetFrameSlotsInterface(&slots);
    }
    ~FakeFrame() { SetFrameSlotsInterface(previous); }
};

// The library stopped whatever a test left behind.
struct StoppedAfter
{
    // Tests declare this object first, so it is destroyed last and also runs when an ASSERT
    // returns early. A test that has already shut the library down is not disturbed, since a
    // second Shutdown does nothing.
    ~StoppedAfter() { TransportLibrary::Shutdown(); }
};

// The order of the calls fixes the channel ids the tests send on: 0 is the reliable channel, 1 the
// unreliable one.
ConnectionConfig TwoChannels()
{
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    config.AddChannel(kQosUnreliable);
    return config;
}

// Polls the condition until it holds or the time runs out. The condition is called many times, so
// one that receives events must keep its progress outside the call, as the helpers below do with
// captured variables.
bool WaitFor(const std::function<bool()>& done, double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        // The short sleep leaves the processor to the library's threads between polls.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // One last look after the deadline: a condition that became true during the final sleep still
    // counts. With zero seconds this is the only check made.
    return done();
}

// Receives across hosts until each host named has had its count of connect events (other
// events are dropped).
bool WaitForConnects(std::vector<std::pair<int32_t, int>> expected)
{
    // The counts are captured by reference and lowered in place, so connects seen in an earlier
    // poll stay counted. With {client, 2}, one connect may arrive in one poll and the second
    // several polls later.
    return WaitFor([&] {
        uint8_t buffer[2048];
        int32_t host = -1, connection = 0, channel = 0, size = 0;
        uint8_t error = 0;
        for (;;)
        {
            const TransportEvent event =
                GetTransportLibrary().GetApi().Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
            // The queue is drained before the counts are judged, so events beyond the expected
            // ones that are already waiting are also consumed here and are gone for later calls.
            if (event == kEventNothing)
                break;
            // A connect lowers one matching entry that is still above zero. Further connects of a
            // host already at zero change nothing, so counts do not go negative.
            for (auto& entry : expected)
                if (event == kEventConnect && entry.first == host && entry.second > 0)
                {
                    --entry.second;
                    break;
                }
        }
        for (const auto& entry : expected)
            if (entry.second > 0)
                return false;
        return true;
    });
}

// A TCP socket listening on a loopback port, or (listen false) a port closed again.
struct TcpPort
{
    // The object owns the descriptor; -1 means there is none to close.
    int fd = -1;
    uint16_t port = 0;
    explicit TcpPort(bool listen)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero in this address, which lets the system choose a free one at the
        // bind.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        if (listen)
            ::listen(fd, 1);
        // After a bind to port 0 only the socket itself knows the number it was given, so it is
        // read back here, before a possible close.
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Only the descriptor goes; the number stays in the port field, for a test that wants to
        // listen on it itself.
        if (!listen)
            Close();
    }
    ~TcpPort() { Close(); }
    void Close()
    {
        if (fd != -1)
            ::close(fd);
        // Marks the descriptor as gone, so that the destructor does not close the same number
        // again after the constructor already did. By then the system may have given that number
        // to something else.
        fd = -1;
    }
};

// The tests add hosts on port 0, so the port a peer must connect to is known only by asking the
// host. The id indexes the slot table directly: the library must be running and the id within the
// table's capacity. An empty slot gives -1.
int32_t PortOf(int32_t hostId)
{
    NetHost* host = FindTransportLibrary()->GetManager().GetHostTable().slots[hostId].host.load();
    return host != nullptr ? host->GetProtocol().GetLocalPort() : -1;
}

// Receives across hosts until the event of that kind arrived on the host (others are counted
// and dropped); its connection id, or 0.
int32_t WaitForEvent(TransportEvent kind, int32_t onHost, std::vector<uint8_t>* payload = nullptr)
{
    // Zero serves as "not found", since a connection id handed out by Connect is not zero. It is
    // what remains when the wait runs out.
    int32_t found = 0;
    WaitFor([&] {
        uint8_t buffer[2048];
        int32_t host = -1, connection = 0, channel = 0, size = 0;
        uint8_t error = 0;
        for (;;)
        {
            const TransportEvent event =
                GetTransportLibrary().GetApi().Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
            // Ends only this poll; WaitFor sleeps and calls again until its ten seconds are over.
            if (event == kEventNothing)
                return false;
            // The same kind of event on another host does not match, and it has been taken off the
            // queue all the same. Events after the match are left for the next receive.
            if (event == kind && host == onHost)
            {
                found = connection;
                // Copies just the received bytes, so the caller's vector ends up with the
                // message's length and not the buffer's.
                if (payload != nullptr)
                    payload->assign(buffer, buffer + size);
                return true;
            }
        }
    });
    return found;
}

TEST(TransportLibrary, InitKeepsTheFirstConfigurationAndBothStepsAreIdempotent)
{
    StoppedAfter stop;
    EXPECT_FALSE(IsTransportStarted());
    // The finder gives null while the library is stopped and does not start it, so a test can look
    // without changing the state.
    EXPECT_EQ(FindTransportLibrary(), nullptr);
    GlobalConfig first;
    first.MaxPacketSize = 1400;
    first.MaxHosts = 300; // clamped to 255 by the library's copy
    GlobalConfig second;
    second.MaxPacketSize = 900;
    LogCapture log;
    TransportLibrary::Init(&first);
    TransportLibrary* library = FindTransportLibrary();
    ASSERT_NE(library, nullptr);
    TransportLibrary::Init(&second);
    // The pointer is unchanged, so the second Init neither rebuilt the library nor, as the next
    // checks show, replaced its packet size of 1400 with 900.
    EXPECT_EQ(FindTransportLibrary(), library);
    EXPECT_TRUE(IsTransportStarted());
    EXPECT_EQ(library->GetManager().GetGlobalConfig().MaxPacketSize, 1400);
    EXPECT_EQ(library->GetManager().GetHostTable().capacity, 255u);
    // The cast turns the library pointer into its interface base before comparing, so the check is
    // on the very pointer that was registered.
    EXPECT_EQ(GetMNetInterface(), static_cast<const MNetModuleInterface*>(library));
    TransportLibrary::Shutdown();
    // The second stop finds nothing running and must pass without effect.
    TransportLibrary::Shutdown();
    EXPECT_FALSE(IsTransportStarted());
    EXPECT_EQ(GetMNetInterface(), nullptr);
    // Started again, a new configuration is taken.
    TransportLibrary::Init(&second);
    EXPECT_EQ(FindTransportLibrary()->GetManager().GetGlobalConfig().MaxPacketSize, 900);
    TransportLibrary::Shutdown();
    TransportLibrary::Init(nullptr);
    // A null configuration means the defaults, so the expected value is taken from a
    // default-constructed GlobalConfig and not written out here.
    EXPECT_EQ(FindTransportLibrary()->GetManager().GetGlobalConfig().MaxPacketSize, GlobalConfig().MaxPacketSize);
}

// The interfaces' broadcast addresses as "ip" lists them ("brd" of each IPv4 address of an
// interface that is up), distinct.
std::set<std::string> BroadcastAddressesOfIp()
{
    std::set<std::string> addresses;
    // With -o each address takes one line, which lets the loop below treat lines independently.
    // Errors are discarded, so a failing command simply yields no lines.
    FILE* pipe = popen("ip -o -4 addr show up 2>/dev/null", "r");
    if (pipe == nullptr)
        return addresses;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        // The text searched for is five characters long, hence brd + 5 as the start of the
        // address, which runs to the next space. Lines without a broadcast address, as loopback's
        // usually are, add nothing.
        const char* brd = std::strstr(line, " brd ");
        if (brd != nullptr)
            addresses.insert(std::string(brd + 5, std::strcspn(brd + 5, " ")));
    }
    pclose(pipe);
    return addresses;
}

TEST(TransportLibrary, ItsStartListsTheMachinesBroadcastAddresses)
{
    StoppedAfter stop;
    const int32_t count = TransportLibrary::Init(nullptr);
    const BroadcastDiscovery& discovery = GetTransportLibrary().GetManager().GetBroadcastDiscovery();
    // Checked before the count is used as the loop's bound; a negative result would leave the loop
    // empty and hide the failure.
    ASSERT_GE(count, 0);
    EXPECT_EQ(count, discovery.addressCount);
    EXPECT_EQ(TransportLibrary::Init(nullptr), count) << "a second start answers for the running library";
    std::set<std::string> listed;
    for (int32_t i = 0; i < count; ++i)
    {
        char text[INET_ADDRSTRLEN] = {};
        // The stored value goes to inet_ntop as it is, which reads it in network byte order.
        // Swapping its bytes first would print the address reversed.
        const uint32_t address = discovery.addresses[i];
        inet_ntop(AF_INET, &address, text, sizeof(text));
        listed.insert(text);
    }
    // Both sides are sets of text, so the order in which the interfaces are listed plays no part.
    EXPECT_EQ(listed, BroadcastAddressesOfIp());
}

// Looks through the engine's table of registrations for the entry made by the library's source
// file. The entry must carry a clean-up alone, with order 0 and no initialize step.
TEST(TransportLibrary, TheModuleRegistersItsShutdownAsAnEngineCleanUp)
{
    int found = 0;
    for (int i = 0; i < RegisterRuntimeInitializeAndCleanup::GetCount(); ++i)
    {
        const RuntimeInitializeEntryInfo entry = RegisterRuntimeInitializeAndCleanup::GetEntryInfo(i);
        // An entry may have no source file; the empty text then matches nothing and the entry is
        // skipped.
        const std::string file = entry.sourceFile != nullptr ? entry.sourceFile : "";
        if (file.find("Modules/MNET/Api/TransportLibrary.cpp") == std::string::npos)
            continue;
        ++found;
        EXPECT_EQ(entry.order, 0);
        EXPECT_FALSE(entry.hasInitialize);
    }
    // Zero would mean that the registration did not reach this program, two that it was made
    // twice.
    EXPECT_EQ(found, 1);
}

TEST(TransportLibrary, FramePositionIsWrittenByInitAndClearedByShutdownAndRunsOnlyWhilePlaying)
{
    StoppedAfter stop;
    // Put in place before Init, because Init writes its callback into whichever table is current
    // at that moment.
    FakeFrame frame;
    TransportLibrary::Init(nullptr);
    EXPECT_EQ(FakeFrame::s_Position, &TransportStaticUpdate);
    LogCapture log;
    // Not playing: nothing; playing without the networking layer's scripts: nothing said.
    FakeFrame::s_Playing = false;
    TransportStaticUpdate();
    FakeFrame::s_Playing = true;
    TransportStaticUpdate();
    TransportStaticUpdate();
    // The streamed part is evaluated only when the check fails, and then there is at least one
    // message, so reading the first one is valid.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    TransportLibrary::Shutdown();
    EXPECT_EQ(FakeFrame::s_Position, nullptr);
    // One write sets the callback in Init and one clears it in Shutdown. The calls of the update
    // in between write nothing.
    EXPECT_EQ(FakeFrame::s_Writes, 2);
}

TEST(TransportLibrary, PauseNoticeOncePerPauseWhileRunningOnly)
{
    StoppedAfter stop;
    const char* kNotice = "Network layer will still work after application suspends";
    // Compares the whole text, so other messages logged during the same capture do not count.
    auto countNotices = [&](const LogCapture& log) {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message == kNotice ? 1 : 0;
        return count;
    };
    {
        // Each phase has a capture of its own, so counts start again at zero and a notice from one
        // phase cannot be taken for one of the next.
        LogCapture log;
        GetEngineCallbacks().playerPauseChanged.Invoke(true);
        EXPECT_EQ(countNotices(log), 0) << "stopped";
    }
    TransportLibrary::Init(nullptr);
    // A second Init must not register the pause callback again; with two entries the next pause
    // would log the notice twice.
    TransportLibrary::Init(nullptr);
    {
        LogCapture log;
        GetEngineCallbacks().playerPauseChanged.Invoke(true);
        EXPECT_EQ(countNotices(log), 1) << "one entry even after a second Init";
        GetEngineCallbacks().playerPauseChanged.Invoke(false);
        EXPECT_EQ(countNotices(log), 1) << "resuming says nothing";
        GetEngineCallbacks().playerPauseChanged.Invoke(true);
        // The count runs on within this capture: one from the first pause, none from the resume,
        // one from this pause.
        EXPECT_EQ(countNotices(log), 2);
    }
    TransportLibrary::Shutdown();
    EXPECT_FALSE(GetEngineCallbacks().playerPauseChanged.Contains(&TransportPauseNotice));
    LogCapture log;
    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    EXPECT_EQ(countNotices(log), 0);
}

TEST(TransportLibrary, ShutdownRemovesOnlyItsOwnPauseEntryKeepingTheOthersInOrder)
{
    StoppedAfter stop;
    // Static because lambdas without captures can still reach it, and only those convert to the
    // plain function pointers the list is given. It outlives a run of the test, so it is cleared
    // before use.
    static std::vector<int> order;
    order.clear();
    auto first = [](bool) { order.push_back(1); };
    auto last = [](bool) { order.push_back(2); };
    CallbackList<void(bool)>& list = GetEngineCallbacks().playerPauseChanged;
    // The plus sign converts the lambda to its function pointer. The same pointer identifies the
    // entry when it is unregistered at the end.
    list.Register(+first);
    TransportLibrary::Init(nullptr);
    // The library's entry now sits between the two, so its removal has to close a gap in the
    // middle and not just drop the last entry.
    list.Register(+last);
    TransportLibrary::Shutdown();
    list.Invoke(false);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The callback list belongs to the engine and outlives the test; entries left in it would run
    // again in later tests.
    list.Unregister(+first);
    list.Unregister(+last);
}

TEST(TransportLibrary, PacketStatisticsKeepTheMessageCountOfTwoDirectionsOnly)
{
    StoppedAfter stop;
    TransportLibrary::Init(nullptr);
    TransportLibrary& library = GetTransportLibrary();
    // Directions 0 and 1 with ids 0 to 254 are kept. The other rows step just outside on either
    // side: id 255, id -1, direction 2 and direction -1.
    struct Row
    {
        int32_t direction, id, messages;
        bool kept;
    };
    const Row rows[] = {{0, 0, 5, true}, {1, 254, 7, true}, {0, 255, 9, false}, {1, -1, 9, false}, {2, 3, 9, false}, {-1, 3, 9, false}};
    for (const Row& row : rows)
    {
        // The messages value is what must be read back, for example 5 for direction 0, id 0; the
        // 1000 passed last must not appear in its place.
        library.SetPacketStat(row.direction, row.id, row.messages, 1000);
        if (row.kept)
        {
            EXPECT_EQ(library.GetPacketStat(row.direction, row.id), uint32_t(row.messages));
        }
    }
    // Refused rows are checked here, by their absence: a write for direction 2 or -1 with id 3
    // must not have landed in some other cell. Ids 0 and 254 are left out because the kept rows
    // filled them.
    for (int32_t direction = 0; direction < 2; ++direction)
        for (int32_t id = 1; id < 254; ++id)
            EXPECT_EQ(library.GetPacketStat(direction, id), 0u) << direction << " " << id;
}

// One call on the API with what it must return, report and log. Results are widened to 64 bits so
// that bools, host ids and event kinds fit one table; a refused call that returns false is written
// as 0.
struct ApiRow
{
    const char* name;
    std::function<int64_t(TransportApi&, uint8_t& error)> call;
    int64_t result;
    // Calls without an error parameter use -1, since their error variable stays at the loop's
    // initial zero and says nothing.
    int error;       // -1: not looked at
    const char* log; // null: nothing of the row's texts
};

TEST(TransportApi, ChecksTextsAndCodes)
{
    StoppedAfter stop;
    GlobalConfig config;
    // The host added below takes one of the two slots. The other has to survive every refused
    // AddHost of the table, which the end of the test relies on.
    config.MaxHosts = 2;
    config.MaxPacketSize = 1500;
    TransportLibrary::Init(&config);
    TransportApi& api = GetTransportLibrary().GetApi();
    const HostTopology topology(TwoChannels(), 4);
    const int32_t host = api.AddHost(&topology, "127.0.0.1", 0);
    ASSERT_EQ(host, 0);
    // One byte more than the largest message allowed, so the same buffer serves the refused size
    // 65528 and the accepted 65527.
    static std::vector<uint8_t> big(65528, 0x41);
    ConnectionConfig large = TwoChannels();
    large.PacketSize = 1600;
    const HostTopology tooLarge(large, 4);
    HostTopology specialTooLarge(TwoChannels(), 4);
    // Special configurations are numbered from 0: this one fits and is number 0, the next is too
    // large and is number 1, which is the {1} in the expected text.
    specialTooLarge.AddSpecialConnectionConfig(TwoChannels());
    specialTooLarge.AddSpecialConnectionConfig(large);
    const HostTopology noConnections(TwoChannels(), 0);
    // Keeps listening until the test ends, so a web-socket host cannot take the same port.
    const TcpPort busy(true);
    const ApiRow rows[] = {
        {"65528 bytes", [&](TransportApi& a, uint8_t& e) { return a.Send(host, 1, 0, big.data(), 65528, e); }, 0, 7,
         "Max message size cannot be greater than 65527"},
        {"65527 bytes pass the size check", [&](TransportApi& a, uint8_t& e) { return a.Send(host, 1, 0, big.data(), 65527, e); }, 0, 2,
         nullptr},
        {"negative size as too long", [&](TransportApi& a, uint8_t& e) { return a.QueueMessageForSending(host, 1, 0, big.data(), -1, e); },
         0, 7, "Max message size cannot be greater than 65527"},
        {"0 bytes before the host check", [&](TransportApi& a, uint8_t& e) { return a.Send(77, 1, 0, big.data(), 0, e); }, 0, 5,
         "Cannot send message of 0 bytes length"},
        {"multicast: host check first", [&](TransportApi& a, uint8_t& e) { return a.StartSendMulticast(77, 0, big.data(), 0, e); }, 0, 1,
         "host id out of bound id {77}"},
        {"remove the web-socket id without one", [&](TransportApi& a, uint8_t&) { return a.RemoveHost(kWebSocketHostId); }, 1, -1, nullptr},
        {"remove a bad id", [&](TransportApi& a, uint8_t&) { return a.RemoveHost(9); }, 0, -1,
         "host id {9} out of bound or host has been already removed"},
        {"no connections", [&](TransportApi& a, uint8_t&) { return a.AddHost(&noConnections, nullptr, 0); }, -1, -1,
         "maximum hosts connections cannot be 0"},
        {"default packet size above the maximum", [&](TransportApi& a, uint8_t&) { return a.AddHost(&tooLarge, nullptr, 0); }, -1, -1,
         "Topology default config PacketSize {1600} is greater than global config MaxPacketSize {1500} and will be decreased to {1500}"},
        {"special packet size above the maximum", [&](TransportApi& a, uint8_t&) { return a.AddHost(&specialTooLarge, nullptr, 0); }, -1,
         -1,
         "Topology exception config {1} PacketSize {1600} is greater than global config MaxPacketSize {1500} and will be decreased to "
         "{1500}"},
        {"web-socket host on a busy port", [&](TransportApi& a, uint8_t&) { return a.AddWebsocketHost(&topology, "127.0.0.1", busy.port); },
         -1, -1, "Cannot initialize web socket server"},
        {"web-socket host on a port beyond 16 bits",
         [&](TransportApi& a, uint8_t&) { return a.AddWebsocketHost(&topology, nullptr, 65536); }, -1, -1,
         "Cannot initialize web socket server"},
        {"web-socket host with packets above the maximum",
         [&](TransportApi& a, uint8_t&) { return a.AddWebsocketHost(&tooLarge, nullptr, 0); }, -1, -1,
         "Topology default config PacketSize {1600} is greater than global config MaxPacketSize {1500} and will be decreased to {1500}"},
        {"web-socket id for a call without web sockets",
         [&](TransportApi& a, uint8_t& e) { return a.SendQueuedMessages(kWebSocketHostId, 1, e); }, 0, 1, "web socket host doesn't exist"},
        {"simulator refused, error untouched",
         [&](TransportApi& a, uint8_t& e) {
             // Any non-zero mark would do: finding it unchanged afterwards shows that the refused
             // call did not write to the error at all, not even a zero.
             e = 0x5A;
             return a.ConnectWithSimulator(host, "127.0.0.1", 9, 0, e, nullptr);
         },
         0, 0x5A, "network simulation allowed only for editor or developer build or in debug mode only"},
        {"end point of family 1",
         [&](TransportApi& a, uint8_t& e) {
             // The first two bytes hold the address family and the rest is zero. The length of 16
             // is a plausible one, so the family is what gets this end point refused.
             const uint8_t address[16] = {1, 0};
             return a.ConnectEndPoint(host, address, 16, 0, e);
         },
         0, 8, "Invalid sockaddr object"},
        {"relay host check",
         [&](TransportApi& a, uint8_t& e) {
             // Only the error and the log matter for this row; the fixed 0 returned after the call
             // just satisfies the table's result column.
             a.ConnectAsNetworkHost(5, "127.0.0.1", 9, 1, 2, 3, e);
             return 0;
         },
         0, 3, "Host doesn't exist"},
        {"relay event on a bad host", [&](TransportApi& a, uint8_t& e) { return a.ReceiveRelayEventFromHost(5, e); }, kEventDisconnect, 1,
         nullptr},
        {"connection counter of an unknown connection",
         [&](TransportApi& a, uint8_t& e) { return a.GetConnectionCounter(host, 3, TransportApi::kCurrentRtt, e); }, 0, 2, nullptr},
    };
    for (const ApiRow& row : rows)
    {
        // A new capture and a zeroed error for each row, so that no row can pass on what an
        // earlier one left.
        LogCapture log;
        uint8_t error = 0;
        EXPECT_EQ(row.call(api, error), row.result) << row.name;
        if (row.error >= 0)
        {
            EXPECT_EQ(int(error), row.error) << row.name;
        }
        if (row.log != nullptr)
        {
            EXPECT_TRUE(log.Contains(row.log)) << row.name << ": " << (log.Messages().empty() ? "(nothing)" : log.Messages()[0]);
        }
    }
    // The logged text speaks of a decrease, yet the call is refused and the caller's topology
    // keeps its 1600.
    EXPECT_EQ(tooLarge.DefaultConfig.PacketSize, 1600) << "no size is reduced";
    // The second host fills the table of two; a third is refused with the capacity.
    EXPECT_EQ(api.AddHost(&topology, nullptr, 0), 1);
    // The host before this got id 1, so the refused AddHost rows had used up no slot. Now 0 and 1
    // are both taken, and the {2} in the text is MaxHosts.
    LogCapture log;
    EXPECT_EQ(api.AddHost(&topology, nullptr, 0), -1);
    EXPECT_TRUE(log.Contains("maximum hosts cannot exceed {2}"));
}

TEST(TransportApi, ReceiveAlternatesBetweenBusyHostsAndRemovalFreesTheSlotOnce)
{
    StoppedAfter stop;
    TransportLibrary::Init(nullptr);
    TransportApi& api = GetTransportLibrary().GetApi();
    const HostTopology topology(TwoChannels(), 4);
    const int32_t a = api.AddHost(&topology, "127.0.0.1", 0);
    const int32_t b = api.AddHost(&topology, "127.0.0.1", 0);
    const int32_t client = api.AddHost(&topology, "127.0.0.1", 0);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    ASSERT_EQ(client, 2);
    uint8_t error = 0;
    // A non-zero id means only that the attempt began; the connection is usable once both sides
    // have their connect event, which the wait below ensures. The client expects two, one per
    // server.
    const int32_t toA = api.Connect(client, "127.0.0.1", PortOf(a), 0, error);
    const int32_t toB = api.Connect(client, "127.0.0.1", PortOf(b), 0, error);
    ASSERT_NE(toA, 0);
    ASSERT_NE(toB, 0);
    ASSERT_TRUE(WaitForConnects({{a, 1}, {b, 1}, {client, 2}}));
    const int kEach = 3;
    for (int i = 0; i < kEach; ++i)
    {
        const uint8_t message[4] = {uint8_t(i), 0xA, 0xB, 0xC};
        ASSERT_TRUE(api.Send(client, toA, 0, message, 4, error)) << int(error);
        ASSERT_TRUE(api.Send(client, toB, 0, message, 4, error)) << int(error);
    }
    // The messages of a burst may travel in one packet and wait as one record: once both hosts
    // have something, the rest of the burst follows within moments.
    ASSERT_TRUE(WaitFor([&] {
        // Looks at the queue sizes without receiving, so that all six messages are still there
        // when the order is recorded.
        return api.GetHostCounter(a, TransportApi::kIncomingMessageQueueSize, error) >= 1 &&
               api.GetHostCounter(b, TransportApi::kIncomingMessageQueueSize, error) >= 1;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<int32_t> order;
    for (int i = 0; i < 2 * kEach; ++i)
    {
        uint8_t buffer[64];
        int32_t host = -1, connection = 0, channel = 0, size = 0;
        // No waiting here: each call must find a data event at once, so all six have to be queued
        // by now.
        ASSERT_EQ(api.Receive(host, connection, channel, buffer, sizeof(buffer), size, error), kEventData);
        order.push_back(host);
        EXPECT_EQ(size, 4);
    }
    // Serving one host until it is empty would give 0, 0, 0, 1, 1, 1. Turn by turn, a busy host
    // cannot hold back the others.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));

    // Removal: the reactor and the worker let go, the slot is freed once (generation + 1).
    HostTable& table = GetTransportLibrary().GetManager().GetHostTable();
    // Read before the removal, as the slot's number changes when it is freed.
    const uint8_t generation = table.slots[a].generation.load();
    ASSERT_TRUE(api.RemoveHost(a));
    // RemoveHost returns before the slot is free; the rest happens on other threads, so the state
    // has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return table.slots[a].state.load() == kHostSlotFree; }));
    // The cast makes the expected value wrap as the stored byte does, 255 being followed by 0.
    EXPECT_EQ(table.slots[a].generation.load(), uint8_t(generation + 1));
    EXPECT_EQ(table.slots[a].host.load(), nullptr);
    LogCapture log;
    EXPECT_FALSE(api.RemoveHost(a));
    EXPECT_TRUE(log.Contains("host id {0} out of bound or host has been already removed"));
    // The slot is handed out again; the slots in use did not shrink.
    EXPECT_EQ(api.AddHost(&topology, nullptr, 0), a);
    // The number covers the slots ever handed out, not the hosts alive: it was 3 before the
    // removal, stayed there, and reusing slot 0 does not make it 4.
    EXPECT_EQ(table.slotsInUse.load(), 3u);
}

TEST(TransportLibrary, ManyStartsAndStopsWithTrafficLeaveNothingBehind)
{
    StoppedAfter stop;
    const HostTopology topology(TwoChannels(), 2);
    int delivered = 0;
    // A short awake time: a shutdown waits up to one wait of the reactor, which the default's
    // ten milliseconds made most of a cycle.
    GlobalConfig config;
    config.ThreadAwakeTimeout = 1;
    for (int cycle = 0; cycle < 1000; ++cycle)
    {
        TransportLibrary::Init(&config);
        TransportApi& api = GetTransportLibrary().GetApi();
        const int32_t server = api.AddHost(&topology, "127.0.0.1", 0);
        const int32_t client = api.AddHost(&topology, "127.0.0.1", 0);
        // Ids start at 0 again in each cycle, which shows that the new library begins with an
        // empty host table.
        ASSERT_EQ(server, 0);
        ASSERT_EQ(client, 1);
        uint8_t error = 0;
        const int32_t connection = api.Connect(client, "127.0.0.1", PortOf(server), 0, error);
        ASSERT_NE(connection, 0);
        // Every tenth cycle waits for the message; the others stop with traffic under way.
        if (cycle % 10 == 0)
        {
            ASSERT_TRUE(WaitForConnects({{server, 1}, {client, 1}})) << "cycle " << cycle;
            // The first byte marks the cycle, cut to eight bits: cycle 990 sends 222. The receiver
            // compares it with the same cut value.
            const uint8_t message[3] = {uint8_t(cycle), 1, 2};
            ASSERT_TRUE(api.Send(client, connection, 1, message, 3, error)) << int(error);
            std::vector<uint8_t> payload;
            // A lost message is not a failure by itself. The wait gives up after ten seconds,
            // returns 0, and the cycle is just not counted.
            if (WaitForEvent(kEventData, server, &payload) != 0 && payload.size() == 3 && payload[0] == uint8_t(cycle))
                ++delivered;
        }
        else if (cycle % 3 == 0)
        {
            // Some cycles remove the client while its connect is still under way, so that Shutdown
            // meets a host whose removal may not be finished.
            api.RemoveHost(client);
        }
        TransportLibrary::Shutdown();
    }
    // Cycles 0, 10, up to 990 wait for a message, which makes 100; up to five of them may be lost
    // on the unreliable channel.
    EXPECT_GE(delivered, 95) << "unreliable messages on loopback";
}

// Receives across hosts (running the passes under the poll model) until an event other than
// nothing; its kind, or nothing after ten seconds.
TransportEvent NextEvent(int32_t& host, int32_t& connection, int32_t& channel, std::string& text)
{
    TransportEvent found = kEventNothing;
    WaitFor([&] {
        // Under the poll model nothing moves unless the caller runs a pass, so the waiting loop
        // drives the reactor itself before each receive.
        if (GetTransportLibrary().GetManager().GetGlobalConfig().ReactorModel == kPollReactor)
            GetTransportLibrary().GetManager().PollReactorPass();
        uint8_t buffer[256];
        int32_t size = 0;
        uint8_t error = 0;
        found = GetTransportLibrary().GetApi().Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
        // The text is written for data only; after a connect or disconnect it keeps what an
        // earlier call put there.
        if (found == kEventData)
            text.assign(reinterpret_cast<const char*>(buffer), size_t(size));
        return found != kEventNothing;
    });
    return found;
}

TEST(TransportApi, TheWebSocketHostIsAddedOnceServedByTheReactorAndRemovedUnderTraffic)
{
    StoppedAfter stop;
    const uint32_t models[] = {kEpollReactor, kFixRateReactor, kPollReactor};
    for (const uint32_t model : models)
    {
        // Adds the model's number to each failure message, as the same checks run three times.
        SCOPED_TRACE(model);
        GlobalConfig config;
        config.ReactorModel = model;
        config.ThreadAwakeTimeout = 1;
        TransportLibrary::Init(&config);
        TransportApi& api = GetTransportLibrary().GetApi();
        NetLibraryManager& manager = GetTransportLibrary().GetManager();
        NetReactor& reactor = GetTransportLibrary().GetThreads().GetReactor();
        const HostTopology topology(TwoChannels(), 2);
        // Supplies a port number that is known in advance and not in use. A host on port 0 would
        // not do, because the end of the loop adds a second host on the same number.
        const TcpPort port(false);
        ASSERT_EQ(api.AddWebsocketHost(&topology, "127.0.0.1", port.port), kWebSocketHostId);
        WebSocketHost* host = manager.GetWebSocketHost();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(reactor.GetWebSocketHost(), host);
        EXPECT_TRUE(host->IsListening());
        // Only the two models that run by themselves are asked this; under the poll model the
        // passes come from NextEvent.
        if (model != kPollReactor)
        {
            EXPECT_TRUE(reactor.IsRunning()) << "activated by the web-socket host alone";
        }
        {
            LogCapture log;
            // Port 0 would be available, so the refusal comes from the host already there, which
            // must stay in place untouched.
            EXPECT_EQ(api.AddWebsocketHost(&topology, "127.0.0.1", 0), -1);
            EXPECT_TRUE(log.Contains("web socket server has been already existed"));
            EXPECT_EQ(manager.GetWebSocketHost(), host);
        }

        // Out to a Python echo server and back through Receive across hosts.
        morix::mnet::test::PythonPeer echo("server-echo --count 1 --timeout 20", 0, "websocket_peer.py");
        ASSERT_GT(echo.port, 0);
        uint8_t error = 0;
        const int32_t connection = api.Connect(kWebSocketHostId, "127.0.0.1", echo.port, 0, error);
        ASSERT_EQ(connection, 1) << int(error);
        int32_t from = -1, id = 0, channel = -1;
        std::string text;
        ASSERT_EQ(NextEvent(from, id, channel, text), kEventConnect);
        EXPECT_EQ(from, kWebSocketHostId);
        EXPECT_EQ(id, connection);
        const uint8_t message[3] = {'x', 'y', 'z'};
        // Channel 3 is accepted and comes back although the topology has only two channels: the
        // web-socket host does not hold channel numbers to the topology.
        ASSERT_TRUE(api.Send(kWebSocketHostId, connection, 3, message, 3, error)) << int(error);
        ASSERT_EQ(NextEvent(from, id, channel, text), kEventData);
        EXPECT_EQ(from, kWebSocketHostId);
        EXPECT_EQ(channel, 3);
        EXPECT_EQ(text, "xyz");
        // Channels and connection ids a script could pass that name none.
        EXPECT_FALSE(api.Send(kWebSocketHostId, connection, 256, message, 3, error));
        EXPECT_EQ(error, kErrBadChannel);
        // The low 16 bits of this id are 1, the live connection. An id cut down before the check
        // would reach that connection by mistake. The channel 256 above is the same case for a
        // byte, where it would become 0.
        EXPECT_FALSE(api.Send(kWebSocketHostId, 0x10001, 0, message, 3, error));
        EXPECT_EQ(error, kErrBadConnection);
        EXPECT_FALSE(api.Disconnect(kWebSocketHostId, -1, error));
        EXPECT_EQ(error, kErrBadConnection);
        // Beyond 65535; cut to 16 bits it would turn into port 4464 and the connect would seem to
        // work.
        EXPECT_EQ(api.Connect(kWebSocketHostId, "127.0.0.1", 70000, 0, error), 0);
        EXPECT_EQ(error, kErrBadOperation);

        // Removed with messages still on their way: the reactor detaches the host first.
        for (int i = 0; i < 50; ++i)
            api.Send(kWebSocketHostId, connection, 1, message, 3, error);
        EXPECT_TRUE(api.RemoveHost(kWebSocketHostId));
        // Unlike an ordinary host's slot, this is checked without waiting: the host is gone from
        // manager and reactor when RemoveHost returns.
        EXPECT_EQ(manager.GetWebSocketHost(), nullptr);
        EXPECT_EQ(reactor.GetWebSocketHost(), nullptr);
        if (model != kPollReactor)
        {
            EXPECT_FALSE(reactor.IsRunning()) << "idle with no host left";
        }
        EXPECT_TRUE(WaitFor([&] { return echo.Ended(); }, 20.0)) << "the peer saw the connection close";
        // Removing a web-socket host that is not there succeeds, whereas an ordinary host's second
        // removal is refused.
        EXPECT_TRUE(api.RemoveHost(kWebSocketHostId));
        // The port is free again, and a new host may be added.
        ASSERT_EQ(api.AddWebsocketHost(&topology, "127.0.0.1", port.port), kWebSocketHostId);
        EXPECT_NE(manager.GetWebSocketHost(), nullptr);
        // Needed before the next round: Init on a running library keeps the first configuration,
        // so the next reactor model would not take effect.
        TransportLibrary::Shutdown();
    }
}

TEST(TransportLibrary, StopsWithAWebSocketHostStillAddedLeaveNothingBehind)
{
    StoppedAfter stop;
    const HostTopology topology(TwoChannels(), 2);
    for (int cycle = 0; cycle < 60; ++cycle)
    {
        GlobalConfig config;
        // The choices repeat with periods 3, 2 and 4, so twelve cycles go through each combination
        // of reactor model, port and extra host, and sixty cycles do so five times.
        config.ReactorModel = cycle % 3 == 2 ? kPollReactor : kEpollReactor;
        TransportLibrary::Init(&config);
        TransportApi& api = GetTransportLibrary().GetApi();
        const TcpPort port(false);
        ASSERT_EQ(api.AddWebsocketHost(&topology, "127.0.0.1", cycle % 2 == 0 ? port.port : 0), kWebSocketHostId) << cycle;
        if (cycle % 4 == 0)
        {
            // The ordinary host still gets id 0, as the web-socket host has its own fixed id and
            // takes no slot of the table.
            ASSERT_EQ(api.AddHost(&topology, "127.0.0.1", 0), 0);
        }
        // No RemoveHost comes first: Shutdown itself has to take down the web-socket host and, in
        // every fourth cycle, the ordinary one.
        TransportLibrary::Shutdown();
        EXPECT_FALSE(IsTransportStarted());
    }
}
} // namespace MORIX_TEST_LOCAL
