// The transport driven from C# scripts (Morix.MNETTestScripts.dll): calls before the library
// runs, the configuration classes' records, scene ids, the library's life cycle, the refusals
// scripts see as exceptions and error bytes, traffic between two hosts and with the Python
// peer on loopback, a relayed connection through the Python relay server, broadcast discovery
// in a pair of network namespaces, the per-frame update of the networking layer, and the
// registered names against the managed declarations.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/MNET/Api/TransportLibrary.h"
#include "Modules/MNET/Bindings/TransportBindings.h"
#include "Modules/MNET/Config/ConfigRuntime.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/BroadcastDiscovery.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Registration/MNETModule.h"
#include "Modules/MNET/Tests/NetworkLab.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Modules/MNET/WebSocket/WebSocketHost.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using mnet::ConnectionConfig;

// Loads an assembly from the Managed folder of the tests' data into the current domain. Returns
// null when the assembly does not open, and Call turns a null image into a failed expectation
// instead of dereferencing it.
MonoImage* OpenImage(const char* file)
{
    const std::string path = test::BuiltDataFolder() + "/Managed/" + file;
    MonoAssembly* assembly = g_ScriptingRuntime.mono_domain_assembly_open(g_ScriptingRuntime.mono_domain_get(), path.c_str());
    return assembly != nullptr ? g_ScriptingRuntime.mono_assembly_get_image(assembly) : nullptr;
}

MonoImage* ScriptsImage()
{
    // Opened on first use and kept for the whole process. A failed open is kept too, so every
    // later Script call would then fail its lookup in Call.
    static MonoImage* image = OpenImage("Morix.MNETTestScripts.dll");
    return image;
}

// Invokes a static managed method, found by name and argument count. The arguments follow Mono's
// convention: a reference type is passed as the object pointer itself, a value type as the address
// of the value. Returns null when the method is missing.
MonoObject* Call(MonoImage* image, const char* nameSpace, const char* className, const char* method, std::vector<void*> arguments)
{
    MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, nameSpace, className) : nullptr;
    // The argument count takes part in the lookup, so a test that passes one argument too few
    // finds no method, rather than running one with a missing value.
    MonoMethod* found =
        klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size())) : nullptr;
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    // An exception that leaves the managed method is handed back through this slot, so it becomes
    // a test failure here. Exceptions that a test expects are caught in the script and come back
    // as text.
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result;
}

MonoObject* ScriptObject(const char* method, std::vector<void*> arguments = {})
{
    return Call(ScriptsImage(), "", "TransportScripts", method, std::move(arguments));
}

std::string Script(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(ScriptObject(method, std::move(arguments)));
}

// Runs a script method that returns a boxed int and reads the value out of the box. -99 marks a
// missing result and stays distinct from -1, which the scripts return for a refused host.
int32_t ScriptInt(const char* method, std::vector<void*> arguments = {})
{
    MonoObject* result = ScriptObject(method, std::move(arguments));
    return result != nullptr ? *static_cast<int32_t*>(UnboxManagedValue(result)) : -99;
}

// Splits the report of a script into lines, keeping empty ones. A final newline ends the last line
// and does not start another: "0\n\n" gives "0" and "", while "0\n" gives only "0".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The text that scripts report for an exception is the type name, a bar and the message. This one
// is expected wherever a call needs a running library.
const std::string kNotStarted =
    "System.NullReferenceException|Before using the library you should call Init() and do not forget to call Shutdown() afterwards";

// Shuts the library down when a test ends, also when an ASSERT returns early, so the next test
// starts without hosts. Tests declare it before the objects that must go first, since locals are
// destroyed in reverse order. Many tests have already stopped the library by then, so it also runs
// on a stopped one.
struct Stopped
{
    ~Stopped() { mnet::TransportLibrary::Shutdown(); }
};

TEST(TransportScripts, CallsBeforeInitThrowTheLibraryMessageAndTheOthersAnswer)
{
    Stopped stop;
    // Tests share one process, so the stopped state is established here and does not depend on
    // which test ran before.
    mnet::TransportLibrary::Shutdown();
    const std::vector<std::string> lines = Lines(Script("BeforeInit"));
    // Five of the eight calls throw. The first and the last two return plain values, the last an
    // empty string, which Lines keeps as a line of its own.
    const std::vector<std::string> expected = {"False", kNotStarted, kNotStarted, kNotStarted, kNotStarted, kNotStarted, "0", ""};
    EXPECT_EQ(lines, expected);
}

TEST(TransportScripts, ChannelsPacketSizeAndDisposedRecords)
{
    // Two ways of refusing stand side by side: one channel request throws, while asking the kind
    // of channel 2 only logs and answers with kind 0. That is why the log is captured before the
    // script runs.
    const std::vector<std::string> expected = {
        "2",
        "System.IndexOutOfRangeException|requested channel greater than channel size",
        "Unreliable", // id 2 on two channels: the range message and kind 0
        "ReliableSequenced",
        "System.IndexOutOfRangeException|PacketSize is too small",
        "returned",
        "System.NullReferenceException|GetRef",
        "returned",
    };
    test::LogCapture log;
    EXPECT_EQ(Lines(Script("Channels")), expected);
    EXPECT_FALSE(log.Messages().empty()) << "the range message of channel 2";
    const std::vector<std::string> special = {
        "1",
        "System.NullReferenceException|GetRef",
        "System.NullReferenceException|GetRef",
        "System.NullReferenceException|GetRef",
        "System.NullReferenceException|GetRef",
        "returned",
    };
    EXPECT_EQ(Lines(Script("SpecialAndDisposed")), special);
}

TEST(TransportScripts, EverySetterStoresItsValueInTheRecordAndLongPathsAreNotStored)
{
    // The two lengths straddle the limit of a stored path, 1023 characters. The script derives the
    // other paths from this one: the private key path is one longer, the CA path one shorter. At
    // 1023 only the key path, then 1024 long, is dropped; at 1024 the CA path, then 1023 long, is
    // the only one kept.
    for (size_t length : {size_t(1023), size_t(1024)})
    {
        const std::string path(length, 'p');
        MonoObject* object = ScriptObject("EverySetter", {NewManagedString(path.c_str())});
        ASSERT_NE(object, nullptr);
        // Refers straight to the native record behind the managed object, so a wrong managed
        // getter cannot hide a wrong setter. The record must be read before the Dispose at the end
        // of the loop body.
        const ConnectionConfig& c = *static_cast<ConnectionConfig*>(GetManagedObjectNativePointer(object));
        // The values differ from field to field, so a setter that writes into another field shows
        // up as two wrong numbers.
        EXPECT_EQ(c.FragmentSize, 401);
        EXPECT_EQ(c.ResendTimeout, 1201u);
        EXPECT_EQ(c.DisconnectTimeout, 2001u);
        EXPECT_EQ(c.ConnectTimeout, 2002u);
        EXPECT_EQ(c.MinUpdateTimeout, 11u);
        EXPECT_EQ(c.PingTimeout, 501u);
        EXPECT_EQ(c.ReducedPingTimeout, 101u);
        EXPECT_EQ(c.AllCostTimeout, 21u);
        EXPECT_EQ(c.NetworkDropThreshold, 6);
        EXPECT_EQ(c.OverflowDropThreshold, 7);
        EXPECT_EQ(c.MaxConnectionAttempt, 12);
        EXPECT_EQ(c.AckDelay, 34u);
        EXPECT_EQ(c.SendDelay, 13u);
        EXPECT_EQ(c.MaxCombinedReliableMessageSize, 99);
        EXPECT_EQ(c.MaxCombinedReliableMessageCount, 9);
        EXPECT_EQ(c.MaxSentMessageQueueSize, 777);
        EXPECT_EQ(c.AcksType, 3u);
        EXPECT_TRUE(c.UsePlatformSpecificProtocols);
        EXPECT_EQ(c.InitialBandwidth, 123456u);
        EXPECT_EQ(c.BandwidthPeakFactor, 2.5f);
        EXPECT_EQ(c.WebSocketReceiveBufferMaxSize, 4096);
        // 65536 is the first value that does not fit in 16 bits, so a narrowed field or argument
        // would read back as 0.
        EXPECT_EQ(c.UdpSocketReceiveBufferMaxSize, 65536u);
        EXPECT_EQ(c.PacketSize, 1200);
        if (length == 1023)
        {
            EXPECT_EQ(std::string(c.SSLCertFilePath), path);
            EXPECT_EQ(std::string(c.SSLPrivateKeyFilePath), "") << "1024 characters with the k";
            EXPECT_EQ(std::string(c.SSLCAFilePath), path.substr(1));
        }
        else
        {
            // A path that is too long leaves the field empty; it is not cut to the part that would
            // fit.
            EXPECT_EQ(std::string(c.SSLCertFilePath), "");
            EXPECT_EQ(std::string(c.SSLPrivateKeyFilePath), "");
            EXPECT_EQ(std::string(c.SSLCAFilePath), path.substr(1));
        }
        MonoObject* topology = ScriptObject("Topology", {object});
        ASSERT_NE(topology, nullptr);
        // The topology holds a configuration of its own, checked through FragmentSize below,
        // besides the pool sizes and the connection limit.
        const mnet::HostTopology& t = *static_cast<mnet::HostTopology*>(GetManagedObjectNativePointer(topology));
        EXPECT_EQ(t.MaxDefaultConnections, 4);
        EXPECT_EQ(t.ReceivedPoolSize, 900);
        EXPECT_EQ(t.SentMessagePoolSize, 901);
        EXPECT_EQ(t.MessagePoolSizeGrowthFactor, 0.5f);
        EXPECT_EQ(t.DefaultConfig.FragmentSize, 401) << "built from the configuration's record";
        ScriptObject("Dispose", {topology});
        ScriptObject("Dispose", {object});
    }
    MonoObject* global = ScriptObject("EveryGlobalSetter");
    ASSERT_NE(global, nullptr);
    const mnet::GlobalConfig& g = *static_cast<mnet::GlobalConfig*>(GetManagedObjectNativePointer(global));
    EXPECT_EQ(g.ThreadAwakeTimeout, 11u);
    EXPECT_EQ(g.ReactorModel, 1);
    EXPECT_EQ(g.ReactorMaximumReceivedMessages, 1025);
    EXPECT_EQ(g.ReactorMaximumSentMessages, 1026);
    EXPECT_EQ(g.MaxPacketSize, 1800);
    EXPECT_EQ(g.MaxHosts, 300) << "clamped only when the library copies it";
    EXPECT_EQ(g.ThreadPoolSize, 2);
    EXPECT_EQ(g.MinTimerTimeout, 2u);
    EXPECT_EQ(g.MaxTimerTimeout, 11000u);
    EXPECT_EQ(g.MinNetSimulatorTimeout, 3u);
    EXPECT_EQ(g.MaxNetSimulatorTimeout, 11001u);
    ScriptObject("Dispose", {global});
}

TEST(TransportScripts, SceneIdsCountFromTheHighestAdded)
{
    // 5 on the fresh counter: 6 and 7; 3 changes nothing; 9 when the counter is 8 makes it 10.
    EXPECT_EQ(Script("SceneIds"), "6 7 8 10");
}

TEST(TransportScripts, InitKeepsTheFirstConfigurationAndNullMeansTheDefaults)
{
    Stopped stop;
    // The second line carries the same message as a call made before any Init, so a stopped
    // library refuses just as one that never ran.
    const std::vector<std::string> expected = {"True 1400", "False " + kNotStarted, "True 2000", "True 2000"};
    EXPECT_EQ(Lines(Script("LifeCycle")), expected);
}

TEST(TransportScripts, RefusalsThrowOnlyWhereTheScriptingLayerDoes)
{
    Stopped stop;
    test::LogCapture log;
    const std::string kTopology = "System.NullReferenceException|topology is not defined";
    // The number after e is the error byte the script got back. Refusals that throw leave it at 0,
    // because the exception carries the reason; refusals that return False or 0 put the reason in
    // the byte, except where a row says otherwise.
    const std::vector<std::string> expected = {
        "host 0",
        kTopology,
        kTopology,
        kTopology,
        kTopology,
        "-1",    // no such port
        "65534", // the web-socket host, listening on no port
        "-1",    // only one web-socket host

        "System.IndexOutOfRangeException|the buffer is null e0",
        "System.IndexOutOfRangeException|size 5 is beyond the buffer's length 4 e0",
        "System.IndexOutOfRangeException|size 5 is beyond the buffer's length 4 e0",
        "System.IndexOutOfRangeException|size 3 is beyond the buffer's length 2 e0",
        "System.IndexOutOfRangeException|size 3 is beyond the buffer's length 2 e0",
        "System.IndexOutOfRangeException|size 9 is beyond the buffer's length 8 e0",
        "System.IndexOutOfRangeException|the buffer is null e0",
        "False e7", // a negative size is too long
        "False e5",
        "0 e1",
        "0 e1", // the simulator refusal writes no error: the last call's 1 stays
        "True",
        "False",
        "0",
    };
    EXPECT_EQ(Lines(Script("Refusals")), expected);
    // 70000 lies above 65535, the highest port. The script only sees -1 for it, so the log is
    // where the cause can be checked.
    EXPECT_TRUE(log.Contains("Wrong port {70000}"));
    EXPECT_TRUE(log.Contains("Cannot initialize web socket server"));
    EXPECT_TRUE(log.Contains("web socket server has been already existed"));
    EXPECT_TRUE(log.Contains("host id {7} out of bound or host has been already removed"));
    EXPECT_TRUE(log.Contains("network simulation allowed only for editor or developer build or in debug mode only"));
}

// Reads the local port of a UDP host from its native socket, since the scripts add these hosts
// without naming a port. The library must be running and hostId must be a slot of the table; an
// empty slot gives -1. The web-socket host is not in this table, so its id must not be passed.
int32_t PortOf(int32_t hostId)
{
    mnet::NetHost* host = mnet::FindTransportLibrary()->GetManager().GetHostTable().slots[hostId].host.load();
    return host != nullptr ? host->GetProtocol().GetLocalPort() : -1;
}

// Mono takes a value argument by address. The parameter is a non-const reference so that a literal
// or a temporary does not compile, which is why the tests keep even constants such as a channel
// number in named variables.
void* Int(int32_t& value) { return &value; }

TEST(TransportScripts, TwoHostsConnectExchangeOnBothChannelsDisconnectAndStop)
{
    Stopped stop;
    ScriptObject("Start");
    MonoObject* config = ScriptObject("TwoChannels");
    // The ids are the table slots, handed out from 0, so the server is 0 and the client 1. Later
    // comparisons with literal host ids rely on this order.
    int32_t server = ScriptInt("AddHost", {config, NewManagedString("127.0.0.1")});
    int32_t client = ScriptInt("AddHost", {config, nullptr});
    ASSERT_EQ(server, 0);
    ASSERT_EQ(client, 1);
    int32_t port = PortOf(server);
    const std::string connected = Script("Connect", {Int(client), Int(port)});
    ASSERT_EQ(connected.substr(connected.size() - 3), " e0") << connected;
    // Connect answers with the connection id and the error, as in "1 e0". stoi reads the leading
    // number and stops at the space. The id belongs to the client's side; the server learns its
    // own id from its connect event.
    int32_t toServer = std::stoi(connected);
    ASSERT_GT(toServer, 0);
    const std::string atServer = Script("Next", {Int(server)});
    ASSERT_EQ(atServer.rfind("ConnectEvent ", 0), 0u) << atServer;
    // "ConnectEvent " is 13 characters long, so the connection id starts at index 13. An event
    // line ends with a space when it carries no data, which is why the literals expected below end
    // with one.
    int32_t toClient = std::stoi(atServer.substr(13));
    EXPECT_EQ(Script("Next", {Int(client)}), "ConnectEvent " + std::to_string(toServer) + " ");

    // One message of the exchange. The hosts and connections are pointers because Mono needs their
    // addresses anyway; arriving is the id the receiver uses for the connection, which is not the
    // sender's id.
    struct Row
    {
        const char* call;
        int32_t* from;
        int32_t* connection;
        int32_t channel;
        const char* text;
        int32_t* to;
        int32_t* arriving;
    };
    const Row rows[] = {
        {"Send", &client, &toServer, 0, "reliable from the client", &server, &toClient},
        {"Send", &client, &toServer, 1, "unreliable from the client", &server, &toClient},
        {"Send", &server, &toClient, 0, "reliable from the server", &client, &toServer},
        {"Queue", &server, &toClient, 1, "queued unreliable from the server", &client, &toServer},
    };
    for (const Row& row : rows)
    {
        // The rows are const and Int needs a modifiable variable, hence the copy.
        int32_t channel = row.channel;
        const std::string sent = Script(row.call, {Int(*row.from), Int(*row.connection), Int(channel), NewManagedString(row.text)});
        // Queue makes two calls, queueing the message and then sending what is queued, and so
        // reports two results where Send reports one.
        EXPECT_EQ(sent, std::string(row.call) == "Send" ? "True e0" : "True e0 True e0") << row.text;
        EXPECT_EQ(Script("Next", {Int(*row.to)}),
                  "DataEvent " + std::to_string(*row.arriving) + " " + std::to_string(row.channel) + " " + row.text);
    }
    // A direct connection's relay record keeps its reset ids: network all ones, node 0.
    EXPECT_EQ(Script("Info", {Int(server), Int(toClient)}),
              "127.0.0.1 " + std::to_string(PortOf(client)) + " " + std::to_string(UINT64_MAX) + " 0 e0");

    // Capturing starts only after the connection and the exchange, so the messages checked below
    // come from EveryOtherCall.
    test::LogCapture log;
    // The script goes through the remaining calls in groups, one line for each group, and prints
    // each call's result with its error byte. A call added to a group on the script side changes
    // the expected line here.
    const std::vector<std::string> every = Lines(Script("EveryOtherCall", {Int(client), Int(toServer)}));
    const std::vector<std::string> expected = {
        "multicast True e0 True e0 True e0",
        "notify True e0",
        "endpoint 0 e8",
        "relay 0 e8 0 e8 Nothing e0 0 e8",
        "broadcast False e8 False e8 returned False 0 e0 [ e8] 0 e8",
        "time",
        "host True e0 True e0 True e0 True e0 True e0 True e0 True e0",
        "connection True e0 True e0 True e0 True e0 True e0 0 e0 0 e0 True e0 True e0 True e0 True e0 True e0 True e0 True e0",
        "totals True True True True True True True",
        "zeros 000000",
    };
    // An ASSERT, because the loop below indexes both lists with one counter.
    ASSERT_EQ(every.size(), expected.size());
    for (size_t i = 0; i < every.size(); ++i)
    {
        // The delay needs the peer's clock, which the first ping brings (error 8 before it).
        if (expected[i] == "time")
            EXPECT_TRUE(every[i] == "time True True e0" || every[i] == "time True True e8") << every[i];
        else
            EXPECT_EQ(every[i], expected[i]);
    }
    EXPECT_TRUE(log.Contains("Wrong ip address {no relay} or port {9}"));
    EXPECT_TRUE(log.Contains("Host in the wrong state {1}"));
    EXPECT_TRUE(log.Contains("check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF"));
    EXPECT_TRUE(log.Contains("Broadcasting socket doesn't exist"));
    EXPECT_EQ(Script("Next", {Int(server)}), "DataEvent " + std::to_string(toClient) + " 1 AB") << "the multicast message";
    EXPECT_EQ(mnet::GetTransportLibrary().GetPacketStat(0, 3), 4u);

    // The client closes by its own id and the server hears of it under the server's id. Waiting
    // for that event comes before removing the client, so the disconnect is known to have arrived.
    EXPECT_EQ(Script("Disconnect", {Int(client), Int(toServer)}), "True e0");
    EXPECT_EQ(Script("Next", {Int(server)}), "DisconnectEvent " + std::to_string(toClient) + " ");
    EXPECT_EQ(Script("Remove", {Int(client)}), "True");
    // A slot that has been emptied is refused, so removing a UDP host twice answers True and then
    // False.
    EXPECT_EQ(Script("Remove", {Int(client)}), "False");
    ScriptObject("Stop");
    ScriptObject("Dispose", {config});
    EXPECT_FALSE(mnet::IsTransportStarted());
    // The ids are still the old ones, yet the call fails because the library is gone and not
    // because a host is missing: it throws and leaves the error byte at 0.
    EXPECT_EQ(Script("Connect", {Int(client), Int(port)}), kNotStarted + " e0");
}

// Eight digits with leading zeros, plus the terminator, fill the nine characters: 0x1a2b becomes
// 00001a2b.
std::string CrcHex(uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", crc);
    return text;
}

std::string Hex(const std::string& text)
{
    std::string hex;
    char pair[3];
    // The bytes are taken as unsigned. Where char is signed, 0x80 would widen to a negative int,
    // print as ffffff80 and be cut to ff by the two-character buffer.
    for (unsigned char c : text)
    {
        std::snprintf(pair, sizeof(pair), "%02x", c);
        hex += pair;
    }
    return hex;
}

TEST(TransportScripts, ThePythonPeerConnectsAndReadsTheScriptsMessages)
{
    Stopped stop;
    ScriptObject("Start");
    int32_t count = 4;
    MonoObject* config = ScriptObject("KindChannels", {Int(count)});
    int32_t host = ScriptInt("AddHost", {config, NewManagedString("127.0.0.1")});
    ASSERT_EQ(host, 0);
    // The host's own copy of the configuration gives the checksum and acknowledgement kind
    // the peer must present.
    ConnectionConfig copy = *static_cast<ConnectionConfig*>(GetManagedObjectNativePointer(config));
    // The checksum takes in the record and its list of channels, so it changes with the script's
    // channel setup. It is therefore computed here and passed to the peer, not written down as a
    // constant.
    const uint32_t crc = mnet::ComputeConfigCrc(copy, copy.Channels.data(), copy.ChannelSize());
    mnet::test::PythonPeer peer("sink 2 " + std::to_string(copy.AcksType) + " " + CrcHex(crc) + " 3000", PortOf(host),
                                "transport_send_peer.py");
    ASSERT_GT(peer.port, 0);
    const std::string connect = Script("NextAcrossHosts", {Int(host)});
    ASSERT_EQ(connect.rfind("ConnectEvent ", 0), 0u) << connect;
    int32_t connection = std::stoi(connect.substr(13));
    // The channel numbers follow the order in which KindChannels adds them: the first serves the
    // unreliable message, the last of the four the reliable one.
    int32_t unreliable = 0, reliable = 3;
    EXPECT_EQ(Script("Send", {Int(host), Int(connection), Int(unreliable), NewManagedString("unreliable to the peer")}), "True e0");
    EXPECT_EQ(Script("Send", {Int(host), Int(connection), Int(reliable), NewManagedString("reliable to the peer")}), "True e0");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Looks for the text, as hex, anywhere in a datagram line, because the transport's headers
    // surround the payload. The lines are fetched anew on each call, since the peer keeps adding
    // to them.
    auto seen = [&](const std::string& text) {
        for (const std::string& line : peer.Lines())
            if (line.rfind("dgram", 0) == 0 && line.find(Hex(text)) != std::string::npos)
                return true;
        return false;
    };
    // Both texts are awaited together, so neither their order nor a repeated datagram matters. The
    // deadline turns a lost message into a failed expectation and not a hang.
    while (!(seen("unreliable to the peer") && seen("reliable to the peer")) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(seen("unreliable to the peer")) << (peer.Lines().empty() ? "(no lines)" : peer.Lines().back());
    EXPECT_TRUE(seen("reliable to the peer"));
    ScriptObject("Stop");
    ScriptObject("Dispose", {config});
}

// The frame table of the test while it lives: the position the library writes and the flag it reads.
struct FakeFrame
{
    // The slots are plain function pointers, filled from lambdas without captures, so what they
    // record has to be static. The values outlive one FakeFrame, and a test sets the playing flag
    // itself.
    static inline PlayerLoopCallback s_Position = nullptr;
    static inline bool s_Playing = false;
    ModuleFrameSlots slots;
    // Initialised before the constructor's body installs the new table, so it holds the table to
    // put back.
    const ModuleFrameSlots* previous = GetFrameSlotsInterface();
    FakeFrame()
    {
        // Keeps only the position the transport uses and ignores registrations for others.
        // Registering null there clears it, which is how a test sees that the library has
        // withdrawn its callback.
        slots.SetFrameCallback = [](PlayerLoopPosition position, PlayerLoopCallback callback) {
            if (position == kPlayerLoopNetworkIdentityStaticUpdate)
                s_Position = callback;
        };
        slots.WasPlayingAtFrameStart = [] { return s_Playing; };
        SetFrameSlotsInterface(&slots);
    }
    // The installed table is a member of this object, so the earlier one must be back in place
    // before the member is gone.
    ~FakeFrame() { SetFrameSlotsInterface(previous); }
};

// Binds to port 0 on loopback, so that the kernel picks an unused port, reads the choice back with
// getsockname and closes the socket so the host under test can listen there. The port is in
// network order and is converted for the caller.
uint16_t FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool WaitUntil(const std::function<bool()>& done, double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts. With a wait of 0 seconds the condition is evaluated exactly once.
    return done();
}

TEST(TransportScripts, AWebSocketHostServesThePythonClientBesideAUdpHostAndIsRemovedAndAddedAgain)
{
    Stopped stop;
    test::LogCapture log;
    ScriptObject("Start");
    MonoObject* config = ScriptObject("TwoChannels");
    int32_t server = ScriptInt("AddHost", {config, NewManagedString("127.0.0.1")});
    int32_t client = ScriptInt("AddHost", {config, nullptr});
    ASSERT_EQ(server, 0);
    ASSERT_EQ(client, 1);
    int32_t udpPort = PortOf(server);
    // A working UDP connection is set up first, so the web-socket host has to run beside it and
    // the order of events between the two can be tested.
    int32_t toServer = std::stoi(Script("Connect", {Int(client), Int(udpPort)}));
    const std::string atServer = Script("Next", {Int(server)});
    ASSERT_EQ(atServer.rfind("ConnectEvent ", 0), 0u) << atServer;
    const int32_t toClient = std::stoi(atServer.substr(13));
    ASSERT_EQ(Script("Next", {Int(client)}), "ConnectEvent " + std::to_string(toServer) + " ");

    int32_t wsPort = FreeTcpPort();
    int32_t ws = ScriptInt("AddWebSocketHost", {config, NewManagedString("127.0.0.1"), Int(wsPort)});
    // The web-socket host has the fixed id 0xFFFE, or 65534, outside the numbering of the UDP
    // hosts.
    ASSERT_EQ(ws, 0xFFFE);
    mnet::NetLibraryManager& manager = mnet::FindTransportLibrary()->GetManager();
    mnet::WebSocketHost* host = manager.GetWebSocketHost();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->IsListening());
    EXPECT_EQ(mnet::FindTransportLibrary()->GetThreads().GetReactor().GetWebSocketHost(), host) << "serviced by the reactor";
    int32_t otherPort = FreeTcpPort();
    // The second attempt gets a free port of its own, so the refusal can only come from the host
    // that exists, which must stay in place.
    EXPECT_EQ(ScriptInt("AddWebSocketHost", {config, nullptr, Int(otherPort)}), -1);
    EXPECT_TRUE(log.Contains("web socket server has been already existed"));
    EXPECT_EQ(manager.GetWebSocketHost(), host);

    // The Python client sends one frame on each channel and takes three frames back: the two
    // messages and a keep-alive.
    mnet::test::PythonPeer peer("client-frames --frames 00414243,016465 --echoes 3 --wait 0.2 --deadline 30", wsPort, "websocket_peer.py");
    // The peer acts as a client here and reports port 0; in its server modes it reports the port
    // it listens on, and the tests expect more than 0.
    ASSERT_EQ(peer.port, 0);
    int32_t unreliable = 1;
    EXPECT_EQ(Script("Send", {Int(client), Int(toServer), Int(unreliable), NewManagedString("over udp")}), "True e0");
    // Both hosts hold events before any is taken: the web-socket host's come first.
    ASSERT_TRUE(WaitUntil([&] {
        uint8_t error = 0;
        // Three events are the connect and the two frames. Without this wait, NextOfAny could find
        // only the UDP message ready and return it first, and the order below would not be tested.
        return host->GetEventsHandedOver() >= 3 &&
               mnet::FindTransportLibrary()->GetApi().GetHostCounter(server, mnet::TransportApi::kIncomingMessageQueueSize, error) >= 1;
    }));
    // The first byte of a frame is the channel and the rest is the payload: 00414243 arrives as
    // channel 0 with ABC, 016465 as channel 1 with de.
    const std::vector<std::string> order = {
        "65534 ConnectEvent 1 ",
        "65534 DataEvent 1 0 ABC",
        "65534 DataEvent 1 1 de",
        "0 DataEvent " + std::to_string(toClient) + " 1 over udp",
    };
    for (const std::string& expected : order)
        EXPECT_EQ(Script("NextOfAny"), expected);

    int32_t connection = 1, channel0 = 0, channel1 = 1;
    EXPECT_EQ(Script("Send", {Int(ws), Int(connection), Int(channel0), NewManagedString("first channel")}), "True e0");
    EXPECT_EQ(Script("Queue", {Int(ws), Int(connection), Int(channel1), NewManagedString("second")}), "True e0 False e1")
        << "queued on the web-socket host it is sent; sending queued messages is a UDP call";
    EXPECT_TRUE(log.Contains("the function called has not been supported for web sockets communication"));
    EXPECT_EQ(Script("Next", {Int(ws)}), "DisconnectEvent 1 ") << "the peer closes after its wait";
    // The echo lines are checked only after the peer has ended, when it has printed everything.
    EXPECT_TRUE(WaitUntil([&] { return peer.Ended(); }));
    // Outgoing frames carry the channel byte as well, so the text sent on channel 0 comes back
    // with 00 in front of its hex form.
    EXPECT_TRUE(peer.HasLine("echo 00" + Hex("first channel"))) << peer.Lines().size();
    EXPECT_TRUE(peer.HasLine("echo 01" + Hex("second")));
    EXPECT_EQ(Script("Disconnect", {Int(ws), Int(connection)}), "False e8") << "no longer established";
    int32_t special = 1;
    EXPECT_EQ(Script("ConnectSpecial", {Int(ws), Int(udpPort), Int(special)}), "0 e2");
    EXPECT_TRUE(log.Contains("Web socket doesn't support exception connections"));

    // Removal: the reactor lets the host go, the manager forgets it, its port is free again.
    EXPECT_EQ(Script("Remove", {Int(ws)}), "True");
    EXPECT_EQ(manager.GetWebSocketHost(), nullptr);
    EXPECT_EQ(mnet::FindTransportLibrary()->GetThreads().GetReactor().GetWebSocketHost(), nullptr);
    EXPECT_EQ(Script("Send", {Int(ws), Int(connection), Int(channel0), NewManagedString("gone")}), "False e1");
    EXPECT_TRUE(log.Contains("web socket host doesn't exist"));
    // Removing the web-socket id answers True even when the host is already gone, unlike the
    // second removal of a UDP host.
    EXPECT_EQ(Script("Remove", {Int(ws)}), "True");
    // The same port is used again, which works only if the removal has really closed the listening
    // socket.
    ASSERT_EQ(ScriptInt("AddWebSocketHost", {config, NewManagedString("127.0.0.1"), Int(wsPort)}), 0xFFFE);

    // The host as a client of a Python server, which echoes.
    mnet::test::PythonPeer echo("server-echo --count 1 --timeout 20", 0, "websocket_peer.py");
    ASSERT_GT(echo.port, 0);
    int32_t echoPort = echo.port;
    EXPECT_EQ(Script("Connect", {Int(ws), Int(echoPort)}), "1 e0");
    EXPECT_EQ(Script("Next", {Int(ws)}), "ConnectEvent 1 ");
    EXPECT_EQ(Script("Send", {Int(ws), Int(connection), Int(channel1), NewManagedString("echo me")}), "True e0");
    // The server returns the frame unchanged, channel byte included, so the message arrives on the
    // channel it was sent on. The new host counts its connections from 1 again, so the variable
    // connection still fits.
    EXPECT_EQ(Script("Next", {Int(ws)}), "DataEvent 1 1 echo me");
    EXPECT_EQ(Script("Disconnect", {Int(ws), Int(connection)}), "True e0");
    EXPECT_EQ(Script("Next", {Int(ws)}), "DisconnectEvent 1 ");
    EXPECT_TRUE(WaitUntil([&] { return echo.Ended(); }));
    EXPECT_TRUE(echo.HasLine("closed"));
    // Stopping with the web-socket host still added removes it too.
    ScriptObject("Stop");
    ScriptObject("Dispose", {config});
    EXPECT_FALSE(mnet::IsTransportStarted());
}

TEST(TransportScripts, TheNetworkingLayersUpdateRunsOncePerPlayingFrame)
{
    Stopped stop;
    MonoImage* networking = OpenImage("MorixEngine.Networking.dll");
    ASSERT_NE(networking, nullptr);
    // Reads the number of updates since the last reading and starts the count again, as the 5 and
    // the later 0 show. -1 stands for a failed call.
    auto takeCalls = [&] {
        MonoObject* calls = Call(networking, "MorixEngine.Networking", "NetworkIdentity", "TakeCalls", {});
        return calls != nullptr ? *static_cast<int32_t*>(UnboxManagedValue(calls)) : -1;
    };
    // The scripting manager in its slot, as in the player: classes are found through it.
    test::ScopedScriptingManager scripting;
    // Has to be in place before Init, because the library registers its frame callback through
    // whichever table is installed at that moment.
    FakeFrame frame;
    // Discards updates counted before this test.
    takeCalls();
    mnet::TransportLibrary::Init(nullptr);
    ASSERT_EQ(FakeFrame::s_Position, &mnet::TransportStaticUpdate);
    FakeFrame::s_Playing = true;
    for (int i = 0; i < 5; ++i)
        FakeFrame::s_Position();
    EXPECT_EQ(takeCalls(), 5);
    FakeFrame::s_Playing = false;
    for (int i = 0; i < 3; ++i)
        FakeFrame::s_Position();
    EXPECT_EQ(takeCalls(), 0) << "not while the world is not playing";
    // Stopped explicitly while the fake table is still installed, so the withdrawal of the
    // callback can be seen. Left to the Stopped object, it would come after FakeFrame has restored
    // the old table.
    mnet::TransportLibrary::Shutdown();
    EXPECT_EQ(FakeFrame::s_Position, nullptr);
}

TEST(TransportBindings, EveryDeclaredInternalCallIsRegisteredOnceAndResolves)
{
    // The declarations as the managed sources write them: class, then each InternalCall member.
    std::set<std::string> declared;
    for (const char* file : {"NetworkConfigs.cs", "NetworkTransport.cs"})
    {
        std::ifstream stream(std::string(MORIX_MNET_MANAGED_SOURCES) + "/" + file);
        ASSERT_TRUE(stream.good()) << file;
        std::string klass;
        const std::regex classLine(R"(\bclass (\w+))");
        // Matches a method whose attribute and extern stand on one line. The return type is
        // optional and may be an array, and the captured word before the parenthesis is the name.
        const std::regex methodLine(R"(InternalCall\)\]\s+(?:public |internal )?(?:static )?extern (?:[\w\[\]]+ )?(\w+)\s*\()");
        // A getter has its attribute inside the braces, after extern and the name. Its registered
        // name gets the prefix get_, so a property called size is declared as get_size.
        const std::regex getterLine(R"(extern [\w\[\]]+ (\w+) \{ \[MethodImpl\(MethodImplOptions\.InternalCall\)\] get)");
        const std::regex constructorLine(R"(public extern (\w+)\()");
        std::string line;
        bool constructorNext = false;
        while (std::getline(stream, line))
        {
            std::smatch match;
            if (std::regex_search(line, match, classLine))
                klass = match[1];
            // A constructor is recognised across two lines: the attribute alone on the first, then
            // public extern and the name of the current class. It is registered as .ctor, not
            // under the class name.
            if (constructorNext && std::regex_search(line, match, constructorLine) && match[1] == klass)
                declared.insert("MorixEngine.Networking." + klass + "::.ctor");
            // Set after the constructor check above, so it speaks of the line just read and takes
            // effect only on the next one.
            constructorNext =
                line.find("[MethodImpl(MethodImplOptions.InternalCall)]") != std::string::npos && line.find("extern") == std::string::npos;
            if (std::regex_search(line, match, getterLine))
                declared.insert("MorixEngine.Networking." + klass + "::get_" + std::string(match[1]));
            else if (std::regex_search(line, match, methodLine))
                declared.insert("MorixEngine.Networking." + klass + "::" + std::string(match[1]));
        }
    }
    std::vector<std::string> registered;
    for (const char* const* name = GetTransportBindingNames(); *name != nullptr; ++name)
        registered.push_back(*name);
    // The set drops repeated names, so a difference in size from the list means a double
    // registration.
    const std::set<std::string> unique(registered.begin(), registered.end());
    EXPECT_EQ(unique.size(), registered.size()) << "a name registered twice";
    // Comparing the sets below would still pass if a call vanished from both sides, or if the
    // patterns and the list missed the same one. The fixed count catches that, and has to be
    // raised whenever an internal call is added.
    EXPECT_EQ(registered.size(), 127u);
    EXPECT_EQ(unique, declared);
    // Each resolves to a method of the loaded module assembly.
    MonoImage* module = OpenImage("MorixEngine.MNETModule.dll");
    ASSERT_NE(module, nullptr);
    for (const std::string& name : registered)
    {
        const size_t separator = name.find("::");
        // Cuts the class out of the full name: from MorixEngine.Networking.X::.ctor it takes X,
        // between the namespace prefix and the two colons. What follows the colons is the member
        // looked up below.
        const std::string klass = name.substr(std::strlen("MorixEngine.Networking."), separator - std::strlen("MorixEngine.Networking."));
        MonoClass* found = g_ScriptingRuntime.mono_class_from_name(module, "MorixEngine.Networking", klass.c_str());
        ASSERT_NE(found, nullptr) << name;
        // A count of -1 lets Mono accept any number of parameters, so the lookup goes by name
        // alone.
        EXPECT_NE(g_ScriptingRuntime.mono_class_get_method_from_name(found, name.substr(separator + 2).c_str(), -1), nullptr) << name;
    }
}
// The relay fixture told to end (it answers "end"), so its reader can be joined.
struct RelayServer
{
    mnet::test::PythonPeer peer{"serve", 0, "relay_server.py"};
    // The body runs before the member peer is destroyed, so the relay has been told to quit by the
    // time the peer's destructor waits for it.
    ~RelayServer()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(peer.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, "QUIT", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        ::close(fd);
    }
};

// Splits at any whitespace and drops empty pieces, so an empty line gives no words. The relay test
// relies on that to notice a record it did not find.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

TEST(TransportScripts, AHostRegistersWithTheRelayAndAPeerReachesItThroughTheRelayByNetworkAndNode)
{
    Stopped stop;
    RelayServer relay;
    ASSERT_GT(relay.peer.port, 0);
    int32_t relayPort = relay.peer.port;
    test::LogCapture log;
    const std::vector<std::string> lines = Lines(Script("ThroughTheRelay", {Int(relayPort)}));
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    // The lines are indexed below, so the count must hold first. The whole report is shown on
    // failure, since a script that stopped early explains itself in its last line.
    ASSERT_EQ(lines.size(), 13u) << all;
    // The relay's own record: the host's registration and the connection's, with the node the
    // relay gave the connection.
    std::string connectionJoin, answer;
    for (const std::string& line : relay.peer.Lines())
    {
        const std::vector<std::string> words = Words(line);
        // The host's own registration is a join with connection id 0; the join of a connection has
        // another id in that place. The same test tells the answers apart below.
        if (words.size() == 8 && words[0] == "join" && words[3] != "0")
            connectionJoin = line;
        if (words.size() == 5 && words[0] == "answer" && words[1] != "0")
            answer = line;
    }
    const std::vector<std::string> join = Words(connectionJoin), answered = Words(answer);
    // When no line matched, the word list is empty, and the ASSERT ends the test before it is
    // indexed.
    ASSERT_EQ(join.size(), 8u);
    ASSERT_EQ(answered.size(), 5u);
    // The line reads "peer <id> e0": five characters before the id and three after it, eight in
    // all. For "peer 1 e0", nine characters long, one character is taken, the 1.
    const std::string caller = lines[3].substr(5, lines[3].size() - 8);
    EXPECT_EQ(join[3], caller) << "the connection id the caller got";
    EXPECT_EQ(join[4], "7") << "the node it asked for";
    // The script's number is 0x0102030405060708. In little-endian memory its lowest byte comes
    // first, so the relay, which prints the bytes in order, shows them reversed.
    EXPECT_EQ(join[6], "0807060504030201") << "the network id's bytes as the script's ulong holds them";
    EXPECT_EQ(answered[2], "7");
    // The relay chooses this node number, so it is read from the relay's answer and put into the
    // expected listener line.
    const std::string own = answered[3];
    const std::string network = std::to_string(0x0102030405060708ull);
    const std::vector<std::string> expected = {
        "register 0 e0",
        "again 0 e4", // registering already
        "registered ConnectEvent e0 Nothing e0",
        "peer " + caller + " e0",
        "listener ConnectEvent 1 ",
        "caller ConnectEvent " + caller + " ",
        "send True e0",
        "listener DataEvent 1 0 to the registered host",
        "send True e0",
        "caller DataEvent " + caller + " 0 back through the relay",
        // Both ends see the relay's address; the caller's peer is node 7, the listener's the
        // node the relay gave the caller.
        "info 127.0.0.1 " + std::to_string(relayPort) + " " + network + " 7 e0",
        "info 127.0.0.1 " + std::to_string(relayPort) + " " + network + " " + own + " e0",
        "leave 0 e0 DisconnectEvent e0",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(log.Contains("Network host has been already existed state={4}"));
    // The relay prints the leave when its datagram arrives, a moment after the script's event.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!relay.peer.HasLine("leave ") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(relay.peer.HasLine("leave ")) << "the leave reached the relay";
    size_t forwarded = 0;
    for (const std::string& line : relay.peer.Lines())
        forwarded += line.rfind("relay ", 0) == 0 ? 1 : 0;
    // At least one relayed datagram for each of the two messages. Acknowledgements and resends may
    // add more, so the count has no upper bound.
    EXPECT_GE(forwarded, 2u) << "the messages went through the relay with its prefix";
}

TEST(TransportScripts, DiscoveryStartedFromScriptsReachesTheLinkAndScriptsHearMatchingBroadcasts)
{
    mnet::test::VethLab lab;
    if (!lab.ready)
        GTEST_SKIP() << "needs root and iproute2 for a veth pair in two namespaces";
    // Entered before the library starts: sockets belong to the namespace of the thread that
    // creates them, and new threads inherit it. As visit is declared before stop, the library is
    // also shut down while still inside.
    mnet::test::NamespaceVisit visit(lab.engine);
    ASSERT_TRUE(visit.entered);
    Stopped stop;
    ScriptObject("Start");
    // The library started inside the namespace lists its one broadcast address.
    const mnet::BroadcastDiscovery& discovery = mnet::FindTransportLibrary()->GetManager().GetBroadcastDiscovery();
    ASSERT_EQ(discovery.addressCount, 1);
    // inet_addr gives the address in network order, the form in which the library keeps its list.
    EXPECT_EQ(discovery.addresses[0], inet_addr((lab.subnet + ".255").c_str()));
    MonoObject* config = ScriptObject("TwoChannels");
    int32_t host = ScriptInt("AddHost", {config, nullptr});
    ASSERT_EQ(host, 0);
    int32_t key = 0x11223344, version = 7, subversion = 0x01020304;
    // The receiver runs in the other namespace, so a packet it prints has crossed the link. It is
    // told the credentials, the payload in hex and the sending port to compare with, and ends by
    // itself after the expected packets.
    mnet::test::PythonPeer receiver("listen " + std::to_string(key) + " " + std::to_string(version) + " " + std::to_string(subversion) +
                                        " " + Hex("from a script") + " " + std::to_string(PortOf(host)) + " 3",
                                    0, "broadcast_peer.py", "ip netns exec " + lab.peer + " ");
    ASSERT_GT(receiver.port, 0);
    int32_t receiverPort = receiver.port;
    EXPECT_EQ(Script("StartDiscovery",
                     {Int(host), Int(receiverPort), Int(key), Int(version), Int(subversion), NewManagedString("from a script")}),
              "start True e0 again False e8 running True");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!receiver.Ended() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    size_t matching = 0;
    // Counts only packets that come from this side's address and match in full; a packet that
    // differs in any checked part leaves the count short.
    for (const std::string& line : receiver.Lines())
        matching += line.rfind("packet " + lab.subnet + ".1 match ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(matching, 3u) << (receiver.Lines().empty() ? "(no lines)" : receiver.Lines().back());
    EXPECT_EQ(Script("StopDiscovery"), "pending True running False");

    // The Python sender's rows: only the right credentials and the bare 49 bytes are heard.
    key = 0x0A0B0C0D, version = 3, subversion = 9;
    // The credentials are set before the sender starts, since broadcasts are filtered by them.
    // They differ from the ones sent earlier, so the host has to be listening with the new values.
    EXPECT_EQ(Script("ExpectCredentials", {Int(host), Int(key), Int(version), Int(subversion)}), "0 e0");
    mnet::test::PythonPeer sender("send " + lab.subnet + ".255 " + std::to_string(key) + " " + std::to_string(version) + " " +
                                      std::to_string(subversion),
                                  PortOf(host), "broadcast_peer.py", "ip netns exec " + lab.peer + " ");
    // The limit is counted from the end of the first wait, so time left over there is added to
    // these 20 seconds.
    while (!sender.Ended() && std::chrono::steady_clock::now() < end + std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int32_t window = 1000;
    mnet::NetHost* native = mnet::FindTransportLibrary()->GetManager().GetHostTable().slots[host].host.load();
    const std::string from = (native->GetProtocol().GetSocketFamily() == AF_INET6 ? "::ffff:" : "") + lab.subnet + ".2";
    // The first broadcast is read a second time into a buffer that is too small: the call fails
    // with error 7 but still reports the 13 bytes of "right payload". The second broadcast has no
    // payload, which leaves two spaces in a row.
    EXPECT_EQ(Lines(Script("HeardBroadcasts", {Int(host), Int(window)})),
              (std::vector<std::string>{from + " 4444 right payload e0 small 13 e7", from + " 4445  e0"}));
    ScriptObject("Stop");
    ScriptObject("Dispose", {config});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The second player process: its scripts start the transport, connect to the port the parent
// gives, answer the parent's reliable message with an unreliable echo, and report what they saw
// until the parent disconnects.
MORIX_CHILD_SCENARIO(TransportEchoPeer)
{
    // This process has to register the module itself, and before the runtime boots, because the
    // boot is when the transport's internal calls are bound.
    RegisterMNETModule();
    if (!test::BootTestRuntime(argc, argv))
        return 1;
    const char* portText = std::getenv("MORIX_MNET_PARENT_PORT");
    // Without the variable the port is 0, so the child's connection attempt has no valid target
    // and the parent sees the failure in its output.
    int32_t port = portText != nullptr ? std::atoi(portText) : 0;
    ScriptObject("Start");
    MonoObject* config = ScriptObject("TwoChannels");
    int32_t host = ScriptInt("AddHost", {config, nullptr});
    const std::string connected = Script("Connect", {Int(host), Int(port)});
    std::printf("child connect %s\n", connected.c_str());
    int32_t connection = std::atoi(connected.c_str());
    std::printf("child %s\n", Script("Next", {Int(host)}).c_str());
    const std::string message = Script("Next", {Int(host)});
    std::printf("child %s\n", message.c_str());
    int32_t unreliable = 1;
    // Takes the last word of the event line: "DataEvent 1 0 parent" gives parent. The parent's
    // text must therefore contain no space. A line without one is echoed whole, since npos plus 1
    // is 0.
    const std::string echo = "echo: " + message.substr(message.rfind(' ') + 1);
    std::printf("child send %s\n", Script("Send", {Int(host), Int(connection), Int(unreliable), NewManagedString(echo.c_str())}).c_str());
    std::printf("child %s\n", Script("Next", {Int(host)}).c_str());
    ScriptObject("Stop");
    ScriptObject("Dispose", {config});
    // Output to a pipe is held in a buffer. It is flushed before the runtime is shut down, so the
    // report reaches the parent even if the shutdown ends the process.
    std::fflush(stdout);
    test::ShutDownTestRuntime();
    return 0;
}

TEST(TransportScripts, ASecondPlayerProcessConnectsEchoesAndIsDisconnected)
{
    Stopped stop;
    ScriptObject("Start");
    MonoObject* config = ScriptObject("TwoChannels");
    int32_t host = ScriptInt("AddHost", {config, NewManagedString("127.0.0.1")});
    ASSERT_EQ(host, 0);
    // Written by the thread below and read only after the join, so it needs no lock.
    test::ChildResult child;
    // RunChild returns when the child has ended, and the child waits for the parent's messages, so
    // it runs on a thread of its own while this one serves the connection.
    std::thread peer([&] {
        child =
            test::RunChild("TransportEchoPeer", test::BuiltDataFolder(), {}, {{"MORIX_MNET_PARENT_PORT", std::to_string(PortOf(host))}});
    });
    const std::string connect = Script("Next", {Int(host)});
    // From here to the join the checks are EXPECTs. An ASSERT would return while the thread is
    // still joinable, and destroying such a std::thread terminates the program.
    EXPECT_EQ(connect.rfind("ConnectEvent ", 0), 0u) << connect;
    // The length check and atoi keep a missing connect event from throwing, which would also leave
    // the thread unjoined. The id is then 0 and the later expectations fail.
    int32_t connection = connect.size() > 13 ? std::atoi(connect.c_str() + 13) : 0;
    int32_t reliable = 0;
    EXPECT_EQ(Script("Send", {Int(host), Int(connection), Int(reliable), NewManagedString("parent")}), "True e0");
    EXPECT_EQ(Script("Next", {Int(host)}), "DataEvent " + std::to_string(connection) + " 1 echo: parent");
    EXPECT_EQ(Script("Disconnect", {Int(host), Int(connection)}), "True e0");
    // The join comes before Stop because the thread reads the host's port from the running
    // library, and because the child can only report its disconnect event while the exchange is
    // being completed.
    peer.join();
    ScriptObject("Stop");
    ScriptObject("Dispose", {config});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The child has a single connection, numbered 1 on its own side whatever id the parent uses.
    // The lines must appear in this order, though others may stand between them.
    EXPECT_TRUE(test::HasLinesInOrder(child.output, {"child connect 1 e0", "child ConnectEvent 1 ", "child DataEvent 1 0 parent",
                                                     "child send True e0", "child DisconnectEvent 1 "}))
        << child.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
