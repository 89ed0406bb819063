// NAT punch-through and the connection tester through real NATs: network namespaces joined by
// veth links, routers whose nftables rules make each kind of NAT, and the Python facilitator and
// tester on the outer network. Each player is this test program run again inside its namespace
// ("--nat-role", RunNatRole below), a network manager that prints what it got. Skipped with a
// message without root, ip or nft.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace peernet;

// What RecordEvent saw in this process, in order of arrival. The list starts empty in each role
// process, so a player's printed line holds its own messages and no other player's. The static
// sits inside the function, so it is built on first use.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Holds no data of its own. Its type record is the key under which InitializeRecorder registers
// the message handlers, so a game object needs one of these attached before its messages reach
// Events().
class NatRoleRecorder : public Component
{
public:
    explicit NatRoleRecorder(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Turns one message into text: the name alone, or the name and its value as a 32-bit integer when
// the message declares a parameter. OnPlayerConnected with value 1 becomes "OnPlayerConnected 1".
// The receiving object is ignored, as the log is per process.
void RecordEvent(Object*, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    std::string text = message != nullptr ? message->messageName : "?";
    if (data.parameterType != nullptr)
        text += " " + std::to_string(static_cast<int32_t>(data.value));
    Events().push_back(text);
}

// Hooks the same handler to each of the listed messages, passing on the message's own parameter
// type so that registration and message agree. A message left out of this list does not show up in
// the events line.
void InitializeRecorder()
{
    for (const MessageId* message : {&kOnServerInitializedMessage, &kOnPlayerConnectedMessage, &kOnConnectedToServerMessage,
                                     &kOnPlayerDisconnectedMessage, &kOnDisconnectedFromServerMessage, &kOnFailedToConnectMessage})
        GetMessageHandlerTable().RegisterHandler(NatRoleRecorder::GetStaticTypeRecord(), *message, &RecordEvent, message->parameterType);
}

void RegisterRecorder()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&NatRoleRecorder::s_TypeRecord, &Component::s_TypeRecord, "NatRoleRecorder", 775352,
                                                    &ProduceObjectOfClass<NatRoleRecorder>, sizeof(NatRoleRecorder), false);
    // Handler registration hangs on the type's initialize callback, as it needs the type record
    // that this description registers.
    desc.initializeClass = &InitializeRecorder;
    GetTypeRegistry().RegisterType(desc);
}

test::TestClassRegistration s_RecorderRegistration(&RegisterRecorder);

// True when a recorded event starts with the prefix. rfind with position 0 can match at the start
// alone, so "OnPlayerConnected" finds "OnPlayerConnected 1" whatever the value is.
bool HasEvent(const char* prefix)
{
    return std::any_of(Events().begin(), Events().end(), [&](const std::string& event) { return event.rfind(prefix, 0) == 0; });
}

// Polls with one NetworkUpdate before each look at the condition, so the condition sees what that
// update delivered. Returns false when the time runs out first. A condition that is constantly
// false makes it pump for a fixed time.
bool PumpUntil(NetworkManager& manager, const std::function<bool()>& condition, double seconds)
{
    return test::WaitUntil(
        [&] {
            manager.NetworkUpdate();
            return condition();
        },
        seconds);
}

// Writes all events on one line, such as "events [OnServerInitialized 0] [OnPlayerConnected 1]".
// The tests search for a run beginning at "events", which checks the order and that nothing came
// before or between.
void PrintEvents()
{
    std::string line = "events";
    for (const std::string& event : Events())
        line += " [" + event + "]";
    std::printf("%s\n", line.c_str());
}

// Server and client roles both take it from here, so the two processes agree without passing it
// along.
constexpr char kPassword[] = "secret";

// The roles: "tester SERVICE PORT server|client|nat" runs one connection test (a server on port
// 41280 first for "server"; "nat" forces the NAT test) and prints "result N"; "punch-server
// FACILITATOR PORT GUIDFILE [deaf]" serves with NAT, writes its GUID once the facilitator has
// it and prints its events once a player joined ("deaf": ends at once, unannounced, instead);
// "punch-client FACILITATOR PORT GUIDFILE" connects to that GUID and prints its events.
int RunRole(const std::vector<std::string>& role)
{
    // The listener is built and activated before the manager exists, so that even the message for
    // starting the server finds a recorder.
    test::GameObjectBuilder builder;
    GameObject* listener = builder.MakeNode("listener");
    listener->AppendComponentPair(test::ProduceForTest<NatRoleRecorder>());
    listener->Activate();
    NetworkManager* manager = test::ProduceForTest<NetworkManager>();
    SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    manager->SetDebugLevel(1);
    int status = 0;
    // The word count is checked before any word is read, so a short or empty role falls through to
    // status 2 instead of indexing past the end.
    if (role.size() == 4 && role[0] == "tester")
    {
        manager->SetConnectionTesterIP(String(role[1].c_str()));
        manager->SetConnectionTesterPort(static_cast<uint16_t>(std::atoi(role[2].c_str())));
        // The server has to be up before the test starts, as its port is what the tester tries to
        // reach. A failure to start is kept as status 3 and the test still runs, so its output can
        // be read too.
        if (role[3] == "server" && manager->InitializeServer(4, 41280, false) != 0)
            status = 3;
        // A return of -1 means the answer is still to come and will appear in lastTestResult. A
        // case decided at once gives its result here, as with 4 for a client on a public address,
        // and the wait below then ends on its first poll.
        const int32_t first = manager->TestConnection(role[3] == "nat", false);
        std::printf("first %d\n", first);
        PumpUntil(
            *manager, [&] { return manager->lastTestResult != -1; }, 45.0);
        std::printf("result %d\n", manager->lastTestResult);
    }
    else if ((role.size() == 4 || role.size() == 5) && (role[0] == "punch-server" || role[0] == "punch-client"))
    {
        manager->SetFacilitatorIP(String(role[1].c_str()));
        manager->SetFacilitatorPort(static_cast<uint16_t>(std::atoi(role[2].c_str())));
        const std::string& guidFile = role[3];
        if (role[0] == "punch-server")
        {
            manager->SetIncomingPassword(String(kPassword));
            // A failed start skips the wait for the facilitator, and either failure gives status
            // 4. The GUID may go out only after the facilitator connection stands, since a client
            // asking sooner would name a server the facilitator does not know yet.
            if (manager->InitializeServer(4, 41260, true) != 0 ||
                !PumpUntil(
                    *manager, [&] { return manager->GetPeer()->IsConnected(manager->facilitatorAddress); }, 20.0))
                status = 4;
            // Written under another name and then renamed in the same directory. The client polls
            // for the final name, so it finds either no file or a whole GUID, not a half-written
            // one.
            const std::string temporary = guidFile + ".part";
            if (FILE* file = std::fopen(temporary.c_str(), "w"))
            {
                std::fputs(manager->GetLocalGUIDText().c_str(), file);
                std::fclose(file);
                std::rename(temporary.c_str(), guidFile.c_str());
            }
            // A fifth word of any kind selects this exit. It comes after the GUID file is in
            // place, so the client goes ahead with its attempt. _Exit skips destructors, the
            // Disconnect below and the flushing of stdout.
            if (role.size() == 5)
                std::_Exit(0); // gone without a word: the facilitator still lists it
            PumpUntil(
                *manager, [&] { return HasEvent("OnPlayerConnected"); }, 40.0);
        }
        else
        {
            RakNetGUID guid;
            // A missing file, an empty one and text that does not parse all count as "not yet" and
            // are tried again. No NetworkUpdate runs meanwhile, as this role has not begun to
            // connect.
            test::WaitUntil(
                [&] {
                    FILE* file = std::fopen(guidFile.c_str(), "r");
                    if (file == nullptr)
                        return false;
                    char text[32] = {};
                    const bool read = std::fgets(text, sizeof(text), file) != nullptr && guid.FromString(text);
                    std::fclose(file);
                    return read;
                },
                20.0);
            // A nonzero answer means that the attempt could not even begin, and gives status 5. A
            // failure later in the attempt arrives as OnFailedToConnect and leaves the status at
            // 0, which the test with the vanished server relies on.
            if (manager->ConnectToGuid(guid.g, 0xFFFF, 41270, String(kPassword)) != 0)
                status = 5;
            PumpUntil(
                *manager, [&] { return HasEvent("OnConnectedToServer") || HasEvent("OnFailedToConnect"); }, 40.0);
        }
        // The other side's handshake step needs this side's frames a little longer.
        PumpUntil(
            *manager, [] { return false; }, 1.0);
        // Printed after the extra second of pumping, so late messages are included as well.
        PrintEvents();
    }
    else
    {
        status = 2;
    }
    // Pushes the results out to the parent before teardown starts, so that trouble in teardown
    // cannot lose buffered lines.
    std::fflush(stdout);
    // The connection is closed first, then the manager slot is emptied before the manager is
    // deleted, so the slot does not keep a dangling pointer. The listener goes last and can still
    // take messages sent while disconnecting.
    manager->Disconnect(300, true);
    SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
    Object::Delete(manager);
    builder.DeleteAll();
    return status;
}

constexpr char kIp[] = "/usr/sbin/ip";

// The command goes through the shell, so quoting matters to callers. Its output is thrown away and
// success means exit status 0.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string SelfPath()
{
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. An error
    // gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Namespaces named by role, linked in a chain by veth pairs; deleted on the way out.
class Lab
{
public:
    explicit Lab(const std::vector<std::string>& roles)
    {
        // The process id keeps test programs running side by side apart. It is cut to five digits
        // because Linux allows interface names of 15 characters at most: id 1234567 gives 34567,
        // and tag "lq1" then makes "lq134567l", nine characters.
        const std::string id = std::to_string(getpid() % 100000);
        for (const std::string& role : roles)
            names.push_back("ln" + role + id);
        m_Id = id;
        // Checked before anything is created. ready stays false and why holds the reason, which
        // the tests print when they skip.
        if (geteuid() != 0 || access(kIp, X_OK) != 0 || access("/usr/sbin/nft", X_OK) != 0)
        {
            why = "needs root, ip and nft";
            return;
        }
        for (const std::string& name : names)
            if (!Do("ip netns add " + name) || !Do("ip -n " + name + " link set lo up"))
                return;
        // Set only once all namespaces exist with loopback up. From here on, the first failing
        // command clears it again.
        ready = true;
    }
    // Runs for a half-built lab too: the names were filled in before any namespace was made, and
    // deleting one that does not exist just fails unnoticed. The veth links vanish with their
    // namespaces, so they need no cleanup.
    ~Lab()
    {
        for (const std::string& name : names)
            Run("ip netns del " + name);
    }

    // A veth link "<tag>l" in left, "<tag>r" in right.
    void Link(size_t left, const std::string& leftAddress, size_t right, const std::string& rightAddress, const std::string& tag)
    {
        const std::string name = tag + m_Id;
        // The order matters. The pair is created in the program's own namespace, then each end is
        // moved, and only then given its address and brought up, because moving an interface to
        // another namespace drops its addresses and takes it down.
        for (const std::string& command :
             {"ip link add " + name + "l type veth peer name " + name + "r", "ip link set " + name + "l netns " + names[left],
              "ip link set " + name + "r netns " + names[right], "ip -n " + names[left] + " addr add " + leftAddress + " dev " + name + "l",
              "ip -n " + names[right] + " addr add " + rightAddress + " dev " + name + "r",
              "ip -n " + names[left] + " link set " + name + "l up", "ip -n " + names[right] + " link set " + name + "r up"})
            if (ready && !Do(command))
                return;
    }
    // The full interface name for nft rules and ip commands; side is 'l' or 'r', matching the ends
    // that Link makes.
    std::string Device(const std::string& tag, char side) const { return tag + m_Id + side; }
    // Does nothing once a step has failed, so a chain of setup calls needs just one look at ready
    // at its end.
    void In(size_t index, const std::string& command)
    {
        if (ready)
            Do("ip netns exec " + names[index] + " " + command);
    }
    void Route(size_t index, const std::string& via)
    {
        if (ready)
            Do("ip -n " + names[index] + " route add default via " + via);
    }
    // The setting belongs to the network namespace, so the machine's own forwarding is left alone.
    void Forward(size_t index) { In(index, "sysctl -qw net.ipv4.ip_forward=1"); }
    // The single quotes keep the shell from acting on the semicolons and braces in the rules, so
    // the rules themselves must not contain a single quote.
    void Nft(size_t index, const std::string& rules) { In(index, "nft '" + rules + "'"); }

    // Blocks until the player ends and returns its output and exit code. The arguments go to the
    // program as a list, without a shell. ready is not checked here, so callers do that first.
    test::ChildResult Player(size_t index, const std::vector<std::string>& role) const
    {
        std::vector<std::string> arguments = {"ip", "netns", "exec", names[index], SelfPath(), "--nat-role"};
        arguments.insert(arguments.end(), role.begin(), role.end());
        return test::RunProgram(kIp, arguments);
    }
    // The same for a Python script. -E and -s make Python ignore its environment variables and the
    // user's site directory, so the caller's setup does not change the run.
    test::ChildResult Python(size_t index, const std::vector<std::string>& script) const
    {
        std::vector<std::string> arguments = {"ip", "netns", "exec", names[index], "/usr/bin/python3", "-E", "-s"};
        arguments.insert(arguments.end(), script.begin(), script.end());
        return test::RunProgram(kIp, arguments);
    }

    std::vector<std::string> names;
    std::string why;
    bool ready = false;

private:
    // Setup steps come through here. Since later steps are skipped after a failure, why keeps
    // naming the first command that failed.
    bool Do(const std::string& command)
    {
        if (Run(command))
            return true;
        why = "cannot build the namespaces: " + command;
        ready = false;
        return false;
    }
    std::string m_Id;
};

const std::string kFacilitatorScript = std::string(MORIX_PEER_FIXTURES) + "/python_facilitator.py";
const std::string kTesterScript = std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_connection_tester.py";
// Only creates the table and chain; the rules that follow decide what is translated. It ends in ";
// " so that they can be appended directly. Priority 100 is the usual place for source NAT.
const std::string kMasquerade = "add table ip nat; add chain ip nat post { type nat hook postrouting priority 100 ; }; ";

// Client (10.9.1.2) - NAT A (10.9.1.1 | 198.51.100.2) - facilitator (198.51.100.1 | 203.0.113.1)
// - NAT B (203.0.113.2 | 10.9.2.1) - server (10.9.2.2): port-restricted masquerades that drop
// what comes from outside unasked, as home routers do.
struct PunchLab : Lab
{
    // The position in this list is the index used below and in RunPunch: 0 client, 1 NAT A, 2
    // facilitator, 3 NAT B, 4 server.
    PunchLab() : Lab({"c", "a", "f", "b", "s"})
    {
        Link(0, "10.9.1.2/24", 1, "10.9.1.1/24", "lq1");
        Link(1, "198.51.100.2/24", 2, "198.51.100.1/24", "lq2");
        Link(2, "203.0.113.1/24", 3, "203.0.113.2/24", "lq3");
        Link(3, "10.9.2.1/24", 4, "10.9.2.2/24", "lq4");
        // The facilitator gets no default route, as it is attached to both outer networks. It
        // knows no way to the private ones, so replies reach the players only through the
        // masquerade.
        Route(0, "10.9.1.1");
        Route(1, "198.51.100.1");
        Route(3, "203.0.113.1");
        Route(4, "10.9.2.1");
        // The facilitator forwards as well, since frames between the two NATs pass through it.
        for (size_t router : {1, 2, 3})
            Forward(router);
        // Applies to packets addressed to the router itself. Dropping an unasked one here keeps it
        // from leaving a tracked connection behind, which could otherwise take the port pair that
        // the player's own outgoing frame needs a moment later.
        const std::string unasked = "add table ip filter; add chain ip filter input { type filter hook input priority 0 ; }; ";
        // NAT A's outer side is the left end of lq2, while for NAT B below it is the right end of
        // lq3.
        Nft(1, kMasquerade + "add rule ip nat post oifname " + Device("lq2", 'l') + " masquerade; " + unasked +
                   "add rule ip filter input iifname " + Device("lq2", 'l') + " ct state new drop");
        Nft(3, kMasquerade + "add rule ip nat post oifname " + Device("lq3", 'r') + " masquerade; " + unasked +
                   "add rule ip filter input iifname " + Device("lq3", 'r') + " ct state new drop");
    }
};

// Runs the facilitator, a server (deaf or not) and a client; answers the client's and the
// server's output and the facilitator's.
struct PunchRun
{
    test::ChildResult facilitator, server, client;
};

PunchRun RunPunch(const PunchLab& lab, bool deafServer)
{
    // Network namespaces do not separate files, so both players see the same /tmp. The process id
    // and the suffix keep runs and the two cases apart.
    const std::string guidFile = "/tmp/morix-nat-guid-" + std::to_string(getpid()) + (deafServer ? "-deaf" : "");
    // A leftover file would send the client after an old GUID before the server has written the
    // new one.
    std::remove(guidFile.c_str());
    PunchRun run;
    // Each child call blocks, so facilitator and server get threads while the client runs on this
    // one. Each writes its own member of run, and the members are read after the joins.
    std::thread facilitating([&] { run.facilitator = lab.Python(2, {kFacilitatorScript, "198.51.100.1", "50005", "2"}); });
    std::vector<std::string> serverRole = {"punch-server", "198.51.100.1", "50005", guidFile};
    if (deafServer)
        serverRole.push_back("deaf");
    std::thread serving([&] { run.server = lab.Player(4, serverRole); });
    run.client = lab.Player(0, {"punch-client", "198.51.100.1", "50005", guidFile});
    serving.join();
    facilitating.join();
    std::remove(guidFile.c_str());
    return run;
}

TEST(NatNamespaces, PlayersBehindSeparateNatsMeetByGuidAndFinishTheHandshake)
{
    PunchLab lab;
    // Any failed step in the PunchLab constructor, links and rules included, ends in a skip. The
    // return is needed, because the player calls do not check ready.
    if (!lab.ready)
        GTEST_SKIP() << "NAT namespaces: " << lab.why;
    const PunchRun run = RunPunch(lab, false);
    EXPECT_EQ(run.client.exitCode, 0) << run.client.output;
    EXPECT_EQ(run.server.exitCode, 0) << run.server.output;
    EXPECT_NE(run.client.output.find("events [OnConnectedToServer]"), std::string::npos) << run.client.output;
    EXPECT_NE(run.server.output.find("events [OnServerInitialized 0] [OnPlayerConnected 1]"), std::string::npos) << run.server.output;
    // The server sees the client from NAT A's outer address.
    EXPECT_NE(run.server.output.find("Successfully accepted NAT punchthrough connection from 198.51.100.2:"), std::string::npos)
        << run.server.output;
    EXPECT_NE(run.client.output.find("Successfully performed NAT punchthrough to 203.0.113.2:"), std::string::npos) << run.client.output;
    EXPECT_EQ(run.facilitator.exitCode, 0) << run.facilitator.output;
    EXPECT_EQ(run.facilitator.output, "punch\n");
}

// The client's exit code of 0 shows that the attempt was started, and "punch" in the facilitator's
// output that it got as far as the punch. The server's result is not checked, as its output is
// lost in the abrupt exit.
TEST(NatNamespaces, AServerGoneDuringThePunchFailsTheClientsAttempt)
{
    PunchLab lab;
    if (!lab.ready)
        GTEST_SKIP() << "NAT namespaces: " << lab.why;
    const PunchRun run = RunPunch(lab, true);
    EXPECT_EQ(run.client.exitCode, 0) << run.client.output;
    EXPECT_NE(run.client.output.find("events [OnFailedToConnect 73]"), std::string::npos) << run.client.output;
    EXPECT_NE(run.facilitator.output.find("punch"), std::string::npos) << run.facilitator.output;
}

// Player (10.9.1.2) - NAT (10.9.1.1 | 198.51.100.1) - tester (198.51.100.2 and .3); the NAT's
// rules per row. NAT rows force nothing: the player's only address is private.
TEST(NatNamespaces, TheTesterTellsEachKindOfNat)
{
    // Added for the rows that let in packets without an earlier matching flow: it sends arriving
    // UDP on to the player before routing would deliver it to the router.
    const std::string toPlayer = "add chain ip nat pre { type nat hook prerouting priority -100 ; }; ";
    // Full cone admits any sender. Address restricted notes each destination address before
    // masquerade ends the rule walk, so another port of a noted address gets in but another
    // address does not. Port restricted has no inbound rule, so only replies of a tracked flow
    // pass. Symmetric picks a random source port per flow, so two destinations see different
    // ports.
    const struct
    {
        const char* name;
        std::string rules; // OUT: the NAT's outer device
        int32_t result;
    } rows[] = {
        {"full cone",
         kMasquerade + "add rule ip nat post oifname OUT masquerade; " + toPlayer +
             "add rule ip nat pre iifname OUT meta l4proto udp dnat to 10.9.1.2",
         7},
        // Inbound from any port of an address the player has sent to.
        {"address restricted",
         kMasquerade + "add set ip nat seen { type ipv4_addr ; flags dynamic ; }; " +
             "add rule ip nat post oifname OUT add @seen { ip daddr }; add rule ip nat post oifname OUT masquerade; " + toPlayer +
             "add rule ip nat pre iifname OUT ip saddr @seen meta l4proto udp dnat to 10.9.1.2",
         8},
        {"port restricted", kMasquerade + "add rule ip nat post oifname OUT masquerade", 5},
        {"symmetric", kMasquerade + "add rule ip nat post oifname OUT masquerade fully-random", 6},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new lab per row, so no rules, noted addresses or tracked flows carry over from the row
        // before.
        Lab lab({"p", "n", "t"});
        if (!lab.ready)
            GTEST_SKIP() << "NAT namespaces: " << lab.why;
        lab.Link(0, "10.9.1.2/24", 1, "10.9.1.1/24", "lt1");
        lab.Link(1, "198.51.100.1/24", 2, "198.51.100.2/24", "lt2");
        // The second address lets the tester send from an address that the player has not
        // contacted.
        lab.In(2, "ip addr add 198.51.100.3/24 dev " + lab.Device("lt2", 'r'));
        lab.Route(0, "10.9.1.1");
        lab.Forward(1);
        std::string rules = row.rules;
        // The device name contains the process id, so it is filled in at run time. The loop ends
        // because the name put in, such as "lt234567l", does not contain "OUT"; the address
        // restricted row takes three rounds.
        for (size_t at; (at = rules.find("OUT")) != std::string::npos;)
            rules.replace(at, 3, lab.Device("lt2", 'l'));
        lab.Nft(1, rules);
        // The namespaces could be made, so a failing link or rule counts as a test failure here
        // and not as a skip.
        ASSERT_TRUE(lab.ready) << lab.why;
        test::ChildResult tester;
        std::thread testing([&] { tester = lab.Python(2, {kTesterScript, "198.51.100.2", "198.51.100.3", "10737", "40", "detect"}); });
        const test::ChildResult player = lab.Player(0, {"tester", "198.51.100.2", "10737", "client"});
        testing.join();
        EXPECT_EQ(player.exitCode, 0) << player.output;
        // The player must not settle the matter by itself: -1 first, then the row's number once
        // the tester has been asked.
        EXPECT_NE(player.output.find("first -1\n"), std::string::npos) << player.output;
        EXPECT_NE(player.output.find("result " + std::to_string(row.result) + "\n"), std::string::npos)
            << player.output << "\ntester: " << tester.output;
        EXPECT_NE(tester.output.find("connections 1 requests 1"), std::string::npos) << tester.output;
    }
}

// Player (198.51.100.5, a public address) - tester (198.51.100.2 and .3) on one link.
TEST(NatNamespaces, APublicAddressIsReachableBlockedOrHasNoServerToTest)
{
    // kind becomes the last word of the tester role. The blocked row drops new flows to 41280, the
    // port RunRole serves on, while replies to traffic that the player started still pass, so the
    // test itself can finish.
    const struct
    {
        const char* name;
        const char* kind;
        const char* rules; // in the player's namespace; null for none
        const char* first;
        int32_t result;
        const char* tester;
    } rows[] = {
        {"reachable server", "server", nullptr, "first -1", 2, "connections 1 requests 1 answers reached"},
        {"blocked server", "server",
         "add table ip filter; add chain ip filter input { type filter hook input priority 0 ; }; "
         "add rule ip filter input udp dport 41280 ct state new drop",
         "first -1", 3, "connections 1 requests 1 answers blocked"},
        {"client", "client", nullptr, "first 4", 4, "connections 0 requests 0 answers -"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Lab lab({"p", "t"});
        if (!lab.ready)
            GTEST_SKIP() << "NAT namespaces: " << lab.why;
        lab.Link(0, "198.51.100.5/24", 1, "198.51.100.2/24", "lp1");
        lab.In(1, "ip addr add 198.51.100.3/24 dev " + lab.Device("lp1", 'r'));
        // Without rules the player's namespace has no filter at all, and the server port is open.
        if (row.rules != nullptr)
            lab.Nft(0, row.rules);
        ASSERT_TRUE(lab.ready) << lab.why;
        test::ChildResult tester;
        // The client row answers 4 without contacting the tester, which then sees no connection.
        // It gets 4 here instead of 40, so that the join below does not wait long for nothing.
        const std::string seconds = std::strcmp(row.kind, "client") == 0 ? "4" : "40";
        std::thread testing([&] { tester = lab.Python(1, {kTesterScript, "198.51.100.2", "198.51.100.3", "10737", seconds, "detect"}); });
        const test::ChildResult player = lab.Player(0, {"tester", "198.51.100.2", "10737", row.kind});
        testing.join();
        EXPECT_EQ(player.exitCode, 0) << player.output;
        EXPECT_NE(player.output.find(std::string(row.first) + "\n"), std::string::npos) << player.output;
        EXPECT_NE(player.output.find("result " + std::to_string(row.result) + "\n"), std::string::npos)
            << player.output << "\ntester: " << tester.output;
        EXPECT_NE(tester.output.find(row.tester), std::string::npos) << tester.output;
    }
}
} // namespace MORIX_TEST_LOCAL

// argv[1] is the "--nat-role" switch that Lab::Player puts in, so the role's words start at index
// 2. The returned status is what the tests compare with 0 as the player's exit code.
int RunNatRole(int argc, char** argv)
{
    std::vector<std::string> role;
    for (int i = 2; i < argc; ++i)
        role.emplace_back(argv[i]);
    return MORIX_TEST_LOCAL::RunRole(role);
}
} // namespace morix
