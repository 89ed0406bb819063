// The master server interface: its defaults, every packet of the master server's table put into
// its handler, and registrations, host updates, queries, redirects and malformed replies against
// a Python master server on 127.0.0.1 (its tables and request log read back from its state file).
// The interface's wall clock is the test's own, so update intervals are stepped, not waited for.
#include "Runtime/LegacyNetworking/MasterServerInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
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
#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/Tests/ShortConnects.h"
#include "Runtime/UserInput/InputManager.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using peernet::BitStream;
using Strings = std::vector<std::string>;

// MORIX_LEGACY_NETWORK_FIXTURES has to be a string literal supplied by the build; the script and
// the seed folder below are both found relative to it.
const std::string kMasterScript = std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/master_server.py";
// The packet handler's fuzz seeds, written by an independent Python writer.
const std::string kSeedFolder = std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/../Fuzz/Corpus/MasterServerPacketsFuzz";

// One list is shared by the message handler and the tests. The function-local static is built on
// the first call, so it does not depend on the order in which file-level objects are constructed.
Strings& Events()
{
    static Strings events;
    return events;
}

// Writes every master server event as "name code".
class MasterEventRecorder : public Component
{
public:
    explicit MasterEventRecorder(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    // The static and the virtual accessor return the same record, so a look-up by class and one by
    // object agree.
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Handler for all three master server messages: the index tells which message it was, and the
// parameter, if the message has one, is added as a number. A row identifier's arrival is recorded
// as "OnMasterServerEvent 3".
void RecordEvent(Object*, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    std::string text = message != nullptr ? message->messageName : "?";
    // A message without a parameter is recorded as its name alone, with no trailing space, because
    // the tests compare whole strings.
    if (data.parameterType != nullptr)
        text += " " + std::to_string(static_cast<int32_t>(data.value));
    Events().push_back(text);
}

// Ties RecordEvent to the recorder's type record for each of the three messages. The parameter
// type is taken from the message itself, so handler and sender cannot disagree about it.
void InitializeRecorder()
{
    for (const MessageId* message :
         {&kOnMasterServerEventMessage, &kOnFailedToConnectToMasterServerMessage, &kOnDisconnectedFromMasterServerMessage})
        GetMessageHandlerTable().RegisterHandler(MasterEventRecorder::GetStaticTypeRecord(), *message, &RecordEvent,
                                                 message->parameterType);
}

void RegisterRecorder()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&MasterEventRecorder::s_TypeRecord, &Component::s_TypeRecord, "MasterEventRecorder",
                                                    775422, &ProduceObjectOfClass<MasterEventRecorder>, sizeof(MasterEventRecorder), false);
    // Has to be set before the descriptor goes to RegisterType below, since this hook is what
    // connects the recorder to the messages.
    desc.initializeClass = &InitializeRecorder;
    GetTypeRegistry().RegisterType(desc);
}

test::TestClassRegistration s_RecorderRegistration(&RegisterRecorder);

// The test's wall clock in seconds. It moves only when a test changes it, while waits such as
// PumpFor run on real time, so the two are independent.
int64_t g_Now = 1000000;
int64_t TestClock() { return g_Now; }

// Lets a probe peer take a port and reports which one it got. The return value is copied out
// before the probe's destructor gives the port back.
uint16_t FreePort()
{
    test::TestPeer probe; // free again once the probe is gone
    return probe.port;
}

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

// Looks for the whole text, code included. Entries stay in the list until a test clears it, so a
// test that waits for the same event twice must clear in between or the second wait ends at once.
bool HasEvent(const std::string& event)
{
    for (const std::string& text : Events())
        if (text == event)
            return true;
    return false;
}

// The Python master server in a thread of its own; commands go to its command file, its state
// comes back in its state file.
class PythonMasterServer
{
public:
    // With fixedPort 0 a free port is picked; a fixed port lets a test start a server where an
    // earlier one stood or where a connect has already failed. The seconds are passed on as the
    // script's last argument.
    explicit PythonMasterServer(uint16_t fixedPort = 0, double seconds = 90.0) : port(fixedPort != 0 ? fixedPort : FreePort())
    {
        const std::vector<std::string> command = {kMasterScript, "127.0.0.1", std::to_string(port), m_Folder.Path(),
                                                  std::to_string(seconds)};
        // Started in the body, not in the initializer list, because m_Done and m_Result are
        // declared after m_Thread and must exist before the thread writes them. The command is
        // captured by copy, since the local vector ends with the constructor while the thread runs
        // on.
        m_Thread = std::thread([this, command] {
            m_Result = test::RunSystemPython(command);
            // Set after the result is stored, so a true flag means that the script has ended and
            // its result is complete.
            m_Done.store(true);
        });
        // The state file's appearance marks a server that is up. A script that ends early also
        // ends the wait, so a failed start is reported without waiting out the time limit. A
        // constructor cannot use the ASSERT macros, hence EXPECT.
        EXPECT_TRUE(test::WaitUntil([this] { return std::ifstream(m_Folder.Join("state")).good() || m_Done.load(); }))
            << "the master server did not start";
    }
    ~PythonMasterServer()
    {
        // A server that has already ended, for instance after "vanish", reads no more commands, so
        // none is written.
        if (!m_Done.load())
            Command("stop");
        // The join must come before m_Result is read, because the thread writes that field without
        // a lock. It also relies on m_Thread being joinable, which Join keeps true.
        m_Thread.join();
        // Applies to each way of ending: "stop", "vanish" and "close" must all leave the script
        // with exit code 0, or the test fails here with the script's output.
        EXPECT_EQ(m_Result.exitCode, 0) << m_Result.output;
    }
    // The running thread holds a pointer to this object, so a copy would have no thread of its own
    // to join.
    PythonMasterServer(const PythonMasterServer&) = delete;
    PythonMasterServer& operator=(const PythonMasterServer&) = delete;

    // Waits until the server has carried the command out, except for those that end it.
    void Command(const std::string& line)
    {
        {
            // The inner scope closes the stream, which puts the line into the file before the wait
            // below begins. Append mode keeps the earlier commands, matching a count that only
            // grows.
            std::ofstream stream(m_Folder.Join("commands"), std::ios::app);
            stream << line << "\n";
        }
        ++m_Commands;
        // These end the server, so it may never report them as carried out; a caller that needs
        // the end itself uses Join.
        if (line == "vanish" || line == "close" || line == "stop")
            return;
        // The "commands" record holds how many commands the server has carried out. After the
        // third command the wait lasts until that number is at least 3, or until the script has
        // ended. The checks for empty records cover a state file that does not hold the number
        // yet.
        EXPECT_TRUE(test::WaitUntil([this] {
            const std::vector<Strings> done = Records("commands");
            return m_Done.load() || (!done.empty() && !done[0].empty() && std::stoi(done[0][0]) >= m_Commands);
        })) << line;
    }
    // Waits for the process to end (after "vanish", "close" or "stop").
    void Join()
    {
        m_Thread.join();
        // A joined thread cannot be joined again: the destructor's join would throw. An empty
        // thread takes its place so that the destructor needs no special case.
        m_Thread = std::thread([] {});
    }
    bool Done() const { return m_Done.load(); }

    // Reads the state file anew on each call, so a caller sees the server's latest written state.
    // A line is a kind followed by tab-separated fields: "cell", "Race", "1", "Port", "25000"
    // comes back for kind "cell" as the last four, without the kind.
    std::vector<Strings> Records(const std::string& kind) const
    {
        std::vector<Strings> records;
        std::istringstream stream(test::TempFolder::ReadFile(m_Folder.Join("state")));
        std::string line;
        while (std::getline(stream, line))
        {
            Strings fields;
            std::istringstream words(line);
            std::string field;
            // An empty field between two tabs is kept, but an empty one at the end of a line is
            // dropped by getline. A cell with an empty value therefore has three fields and is
            // passed over by Row.
            while (std::getline(words, field, '\t'))
                fields.push_back(field);
            if (!fields.empty() && fields[0] == kind)
                records.push_back(Strings(fields.begin() + 1, fields.end()));
        }
        return records;
    }
    // The request log, each entry its words joined by spaces.
    Strings Log() const
    {
        Strings entries;
        for (const Strings& record : Records("log"))
        {
            // A record with the fields "register" and "Race" becomes "register Race". Entries keep
            // the file's order, which the tests rely on when they take back() as the latest
            // request.
            std::string entry;
            for (const std::string& word : record)
                entry += (entry.empty() ? "" : " ") + word;
            entries.push_back(entry);
        }
        return entries;
    }
    // Counts the log entries that start with the prefix: "query" counts requests for any table,
    // "query Moved" those for names that begin with Moved.
    size_t CountLog(const std::string& prefix) const
    {
        size_t count = 0;
        // With a start position of 0, rfind can match only at the beginning of the entry, so the
        // same word further in is not counted.
        for (const std::string& entry : Log())
            count += entry.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    // The cells of one row: column -> value.
    std::map<std::string, std::string> Row(const std::string& table, uint32_t id) const
    {
        // The tests read the returned map with operator[], so a missing column shows up as an
        // empty string in the failed comparison. If a column appears twice, the later cell wins.
        std::map<std::string, std::string> cells;
        for (const Strings& record : Records("cell"))
            if (record.size() == 4 && record[0] == table && record[1] == std::to_string(id))
                cells[record[2]] = record[3];
        return cells;
    }
    // The ids of a table's rows.
    std::vector<uint32_t> RowIds(const std::string& table) const
    {
        // A row has one cell record per column; taking only its "__ADDR" cell gives one id per
        // row. A row without that cell is not listed.
        std::vector<uint32_t> ids;
        for (const Strings& record : Records("cell"))
            if (record.size() == 4 && record[0] == table && record[2] == "__ADDR")
                ids.push_back(static_cast<uint32_t>(std::stoul(record[1])));
        return ids;
    }

    // Declared first so that it is set before the constructor body builds the command line from
    // it.
    const uint16_t port;

private:
    test::TempFolder m_Folder;
    // Commands written so far, compared with the server's own count in Command. Only the test's
    // thread touches it.
    int m_Commands = 0;
    std::thread m_Thread;
    // Atomic because the server's thread sets it while the test's thread polls it.
    std::atomic<bool> m_Done{false};
    // Written by the server's thread and read only after the join, so it needs no lock.
    test::ChildResult m_Result;
};

// A network manager in slot 13 and the interface in slot 14, with the test's clock and a
// listening game object.
class MasterServerTest : public test::RecordingGameObjectTest
{
public:
    void SetUp() override
    {
        // The base goes first because m_Builder is used below to make the listener.
        RecordingGameObjectTest::SetUp();
        Events().clear();
        // The clock is a global that the previous test may have moved on, so it is put back before
        // anything reads it.
        g_Now = 1000000;
        // Must be in place before the interface is made: its constructor takes the current time as
        // the last query time, and the defaults test expects 1000000 there.
        SetMasterServerClock(&TestClock);
        // A look-up of the default name would leave this machine: the tests name loopback.
        SetMasterServerHostName("127.0.0.1");
        // The recorder on this object is how messages sent to scripts end up in Events(). Without
        // it the waits for an event would run to their time limit.
        GameObject* gameObject = m_Builder.MakeNode("listener");
        gameObject->AppendComponentPair(test::ProduceForTest<MasterEventRecorder>());
        gameObject->Activate();
        manager = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
        master = test::ProduceForTest<MasterServerInterface>();
        // Putting both objects into their slots lets code that looks managers up by slot find
        // these two, not only code that is handed a pointer.
        SetGameManagerByIndex(kManagerSlotMasterServerInterface, master);
    }
    void TearDown() override
    {
        // The interface is deleted before the network manager whose peer it registers through, the
        // reverse of SetUp. The clock and the host name are reset only after both are gone.
        Object::Delete(master);
        Object::Delete(manager);
        SetMasterServerClock(nullptr);
        SetMasterServerHostName(nullptr);
        Events().clear();
        RecordingGameObjectTest::TearDown();
    }

    // One frame of both steps, in the frame table's order.
    void Pump()
    {
        manager->NetworkUpdate();
        master->NetworkUpdate();
    }
    bool PumpUntil(const std::function<bool()>& condition, double seconds = 20.0)
    {
        // Each check runs a frame first, so the condition sees what that frame brought in. The
        // time limit is in real seconds; the test's clock stands still meanwhile.
        return test::WaitUntil(
            [&] {
                Pump();
                return condition();
            },
            seconds);
    }
    // Pumps for a while to let anything that would arrive arrive.
    void PumpFor(double seconds)
    {
        // The condition is never true, so the wait runs its full time, and its failed result is
        // ignored on purpose. Tests use this to show that something does not happen.
        test::WaitUntil(
            [&] {
                Pump();
                return false;
            },
            seconds);
    }
    void StartServer(int32_t connections = 8)
    {
        // The 0 leaves the choice of port open, which is why the port really taken is read back
        // and checked: the registration tests compare the row's port with it.
        ASSERT_EQ(manager->InitializeServer(connections, 0, false), kConnectStarted);
        ASSERT_NE(manager->GetInternalPort(), 0);
    }
    void AimAt(const PythonMasterServer& server)
    {
        master->SetIPAddress(String("127.0.0.1"));
        master->SetPort(server.port);
    }
    // Registers and waits for the row identifier.
    void RegisterAndWait(const PythonMasterServer& server, const char* type, const char* name, const char* comment)
    {
        // Depends on no identifier being held when it is called: with one left from an earlier
        // registration, the first wait below would pass before the new row was even sent. A failed
        // ASSERT here leaves the helper, not the test that called it.
        master->RegisterHost(String(type), String(name), String(comment));
        ASSERT_TRUE(PumpUntil([&] { return master->GetRowIdentifier() != kNoRowIdentifier; })) << "no row identifier arrived";
        // The identifier comes over the network and the log through the state file, so the first
        // can arrive before the second is visible. Waiting for both lets callers count log entries
        // straight away.
        ASSERT_TRUE(PumpUntil([&] { return server.CountLog("register") > 0; }));
    }
    // Hands a packet built in memory directly to the handler, without any peer. The sender is the
    // address the interface currently has for its master server, so a test that cares about the
    // sender sets that first.
    void Inject(const BitStream& stream)
    {
        Packet packet;
        packet.systemAddress = master->GetMasterServerAddress();
        packet.length = stream.GetNumberOfBytesUsed();
        packet.bitSize = stream.GetNumberOfBitsUsed();
        // The packet only points at its data, so the copy has to live until HandlePacket returns.
        // It is exactly as long as the packet, which keeps spare room in the stream's buffer from
        // hiding a read past the end.
        std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + packet.length);
        packet.data = bytes.data();
        master->HandlePacket(&packet);
    }
    // Adds player records without any real connection, enough to change the player count in the
    // row. The ports start at 40000 on each call, so addresses are distinct within one call but
    // would repeat in a second one.
    void AddPlayers(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            NetworkPlayerRecord record;
            // Taken anew in each round because AddPlayer below raises the count that the next
            // index is derived from.
            record.playerIndex = manager->GetConnectionCount() + 1;
            record.scopeIndex = manager->AllocateScopeIndex();
            record.address = Loopback(static_cast<uint16_t>(40000 + i));
            manager->AddPlayer(record);
        }
    }

    NetworkManager* manager = nullptr;
    MasterServerInterface* master = nullptr;
    // Nothing listens there: connects to it stay under way for seconds, then fail.
    const uint16_t m_UnusedPort = FreePort();
};

// Two lowercase digits per byte, as the master server writes and reads binary cells. The count is
// passed in because the data holds zero bytes that would end a C string: "10.1" with count 4 gives
// "31302e31".
std::string Hex(const char* bytes, size_t count)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        // The cast keeps a char above 127 from being treated as negative, and the mask leaves the
        // upper four bits as an index from 0 to 15.
        text += digits[(static_cast<uint8_t>(bytes[i]) >> 4) & 15];
        text += digits[static_cast<uint8_t>(bytes[i]) & 15];
    }
    return text;
}

// The local addresses as the registration must carry them: each dotted text in 16 zero-padded bytes.
std::string ExpectedAddressCell()
{
    char addresses[kLocalAddressSlots][kLocalAddressTextSize];
    const int count = GetLocalIPv4Addresses(addresses);
    std::string bytes;
    for (int i = 0; i < count; ++i)
    {
        // strnlen stops at the end of the slot even if the text fills it without a terminator.
        std::string field(addresses[i], strnlen(addresses[i], kLocalAddressTextSize));
        field.resize(16, '\0');
        bytes += field;
    }
    return Hex(bytes.data(), bytes.size());
}

// The same addresses in the same order as ExpectedAddressCell, but as plain text, for comparison
// with the addresses of a queried host.
Strings LocalAddressTexts()
{
    char addresses[kLocalAddressSlots][kLocalAddressTextSize];
    const int count = GetLocalIPv4Addresses(addresses);
    Strings texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(addresses[i]);
    return texts;
}

TEST_F(MasterServerTest, IsClass155InSlot14AndConstructsWithItsDefaults)
{
    EXPECT_EQ(MasterServerInterface::GetStaticTypeRecord()->classID, 155);
    EXPECT_STREQ(MasterServerInterface::GetStaticTypeRecord()->className, "MasterServerInterface");
    EXPECT_EQ(kManagerSlotMasterServerInterface, 14);
    EXPECT_EQ(GetManagerSlotClassID(kManagerSlotMasterServerInterface), 155);
    EXPECT_TRUE(MasterServerInterface::GetStaticTypeRecord()->IsDerivedFrom(GlobalGameManager::GetStaticTypeRecord()));
    EXPECT_EQ(GetMasterServerInterfaceIfPresent(), master);
    EXPECT_EQ(master->GetRowIdentifier(), 0xFFFFFFFFu);
    // A binary address of 0 means that no master server address is set yet; the first query then
    // looks the host name up, as a later test shows.
    EXPECT_EQ(master->GetMasterServerAddress().binaryAddress, 0u);
    EXPECT_EQ(master->GetPort(), 23466);
    EXPECT_EQ(master->GetUpdateRate(), 10);
    EXPECT_FALSE(master->GetDedicatedServer());
    EXPECT_FALSE(master->IsRegistered());
    EXPECT_FALSE(master->IsRegistrationConnectPending());
    EXPECT_FALSE(master->IsQueryConnectPending());
    EXPECT_EQ(master->GetLastQueryTime(), 1000000) << "the last query time is the time of construction";
    // With 0 here and a clock at 1000000, the two-second guard between registrations cannot hold
    // back the first one.
    EXPECT_EQ(master->GetLastRegistrationTime(), 0);
    EXPECT_TRUE(master->GetGameType().empty());
    EXPECT_TRUE(master->PollHostList().empty());
    ASSERT_NE(master->GetQueryPeer(), nullptr);
    // The query peer exists from construction but is not started until a query needs it.
    EXPECT_FALSE(master->GetQueryPeer()->IsActive());
    const uint8_t version[3] = {2, 0, 0};
    EXPECT_EQ(std::memcmp(kMasterServerProtocolVersion, version, 3), 0);

    const char* names[8] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    const peernet::ColumnType types[8] = {peernet::NUMERIC, peernet::STRING, peernet::NUMERIC, peernet::NUMERIC,
                                          peernet::NUMERIC, peernet::BINARY, peernet::NUMERIC, peernet::STRING};
    // The position of each column is part of what is checked, not just its name, and the cells
    // must start out as zero and without data.
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(master->GetRegistrationRow()[i].columnName, names[i]);
        EXPECT_EQ(master->GetRegistrationRow()[i].columnType, types[i]);
        EXPECT_EQ(master->GetRegistrationRow()[i].cellValue.i, 0.0);
        EXPECT_EQ(master->GetRegistrationRow()[i].cellValue.size, 0u);
    }
}

TEST_F(MasterServerTest, RegistrationRefusalsLogAndSendTheirCodesAndStoreNothing)
{
    struct Case
    {
        const char* type;
        const char* name;
        bool running;
        const char* error;
        const char* event;
    };
    // The first two rows run with a server so that the missing text is the sole reason for the
    // refusal; the third has both texts and no server.
    const Case cases[] = {
        {"", "name", true, "Empty game type given during host registration, aborting", "OnMasterServerEvent 0"},
        {"Type", "", true, "Empty game name given during host registration, aborting", "OnMasterServerEvent 1"},
        {"Type", "name", false, "It's not possible to register a host until it is running.", "OnMasterServerEvent 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        // The order of the rows matters: the earlier ones start the server that Disconnect stops
        // for the last one.
        if (c.running)
            StartServer();
        else
            manager->Disconnect(0, true);
        // Cleared after starting or stopping the server, so that events from that step cannot be
        // taken for the refusal's.
        Events().clear();
        // Moves past the two-second guard, so a call is refused for the reason under test and not
        // for coming too soon.
        g_Now += 10;
        test::LogCapture log;
        master->RegisterHost(String(c.type), String(c.name), String("comment"));
        EXPECT_TRUE(log.Contains(c.error));
        // Comparing the whole list shows that exactly one event was sent, not merely that the
        // expected one is among them.
        EXPECT_EQ(Events(), Strings{c.event});
        EXPECT_TRUE(master->GetGameType().empty());
        EXPECT_TRUE(master->GetGameName().empty());
        EXPECT_FALSE(master->IsRegistered());
        EXPECT_FALSE(master->IsRegistrationConnectPending());
    }
}

TEST_F(MasterServerTest, EachMasterServerPacketReachesScriptsAndTheLogAsItsRowSays)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        Strings events;
        const char* logText; // null: none expected
        bool pendingAfter;   // the query connect pending flag, set before the packet
    };
    // The first byte selects the handler and the rest is its payload, high byte first. For 200 the
    // bytes 0, 0, 0x30, 0x39 make the identifier 12345. For 202 a signed length comes first, so
    // 0xFFFFFFFB is -5 and logs nothing, while a length of 9 before five letters logs just those
    // five.
    const Case cases[] = {
        {{15}, {"OnFailedToConnectToMasterServer 15"}, "Failed to connect to master server at 127.0.0.1:", false},
        {{16}, {"OnFailedToConnectToMasterServer 16"}, nullptr, false},
        {{19}, {"OnDisconnectedFromMasterServer 19"}, nullptr, false},
        {{20}, {"OnDisconnectedFromMasterServer 20"}, "Connection with master server lost", false},
        {{22}, {"OnFailedToConnectToMasterServer 22"}, "Temporarily banned from the master server", true},
        {{79}, {}, "Unkown game type", true},
        {{80}, {}, "Incorrect master server password", true},
        {{200, 0, 0, 0x30, 0x39}, {"OnMasterServerEvent 3"}, nullptr, true},
        {{200, 0, 0}, {}, "truncated row identifier", true},
        {{202, 0, 0, 0, 0}, {}, nullptr, true},
        {{202, 0xFF, 0xFF, 0xFF, 0xFB, 'x'}, {}, nullptr, true},
        {{202, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}, {}, "Message from master server: hello", true},
        {{202, 0, 0, 0, 9, 'b', 'r', 'i', 'e', 'f'}, {}, "Message from master server: brief", true},
        {{202, 0, 0, 0, 5, 'a', 'b', 0, 'd', 'e'}, {}, "Message from master server: ab", true},
        {{201, 0xFF}, {}, "truncated redirect", true},
        {{99, 1, 2}, {}, nullptr, true},
        {{78}, {"OnMasterServerEvent 4"}, "Could not read the host list", true},
    };
    manager->SetDebugLevel(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.bytes[0]));
        Events().clear();
        test::LogCapture log;
        BitStream stream;
        // The identifier byte is written as part of the data, because the handler reads the packet
        // from its first byte.
        stream.Write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        // State the packet may clear: a registration on record and a query under way.
        master->SetMasterServerAddress(Loopback(m_UnusedPort));
        // A row that leaves the flag set also leaves the query pending for the next row, and a
        // query made then would be dropped. A new one is made only after a row that cleared the
        // flag.
        if (!master->IsQueryConnectPending())
            master->QueryHostList(String("T"));
        ASSERT_TRUE(master->IsQueryConnectPending());
        // Nothing is pumped in this test, so whatever changes between the check above and those
        // below comes from this one packet.
        Inject(stream);
        EXPECT_EQ(master->IsQueryConnectPending(), c.pendingAfter);
        EXPECT_EQ(Events(), c.events);
        if (c.logText != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logText)) << c.logText;
        }
        // Contains alone would also accept a text that runs on: "Message from master server: ab"
        // is part of "Message from master server: abde". So the lines are counted and one must
        // equal the expected text exactly.
        if (c.bytes[0] == 202)
        {
            const Strings texts = log.Messages();
            size_t messages = 0;
            for (const std::string& text : texts)
                messages += text.rfind("Message from master server: ", 0) == 0 ? 1 : 0;
            EXPECT_EQ(messages, c.logText != nullptr ? 1u : 0u) << "a length of 0 or less logs nothing";
            if (c.logText != nullptr)
            {
                EXPECT_TRUE(std::find(texts.begin(), texts.end(), std::string(c.logText)) != texts.end())
                    << "the text ends where it should";
            }
        }
        // This text holds a port chosen at run time, so it cannot stand in the table.
        if (c.bytes[0] == 99)
        {
            EXPECT_TRUE(log.Contains("Unknown message from master server (127.0.0.1:" + std::to_string(m_UnusedPort) + ") 99"));
        }
    }
    // The value from the complete 200 packet is still there, so the truncated 200 packet after it
    // did not overwrite the identifier.
    EXPECT_EQ(master->GetRowIdentifier(), 12345u);
}

TEST_F(MasterServerTest, RegistrationSendsTheRowAndTheIdentifierArrivesAsEventThree)
{
    PythonMasterServer server;
    StartServer(8);
    // A password that is set must show in the row as the flag 1; the checks below look for that
    // flag, not for the password's text.
    manager->SetIncomingPassword(String("secret"));
    manager->SetDebugLevel(2);
    AimAt(server);
    test::LogCapture log;
    RegisterAndWait(server, "Shooter", "Friday game", "all welcome");
    EXPECT_TRUE(HasEvent("OnMasterServerEvent 3"));
    EXPECT_TRUE(log.Contains("Attempting to connect to master server at 127.0.0.1:" + std::to_string(server.port)));
    // The numbers follow from StartServer(8) without players: 1 connected, the server itself, and
    // a limit of 8 + 1 = 9.
    EXPECT_TRUE(log.Contains("Sent host registration to master server, registering a non-NAT assisted game as\n"
                             " \"Friday game\", 1, 9, password protected, \"all welcome\""));
    EXPECT_TRUE(log.Contains("Received identifier " + std::to_string(master->GetRowIdentifier()) + " from master server"));
    EXPECT_TRUE(master->IsRegistered());
    EXPECT_FALSE(master->IsRegistrationConnectPending());
    // Equality holds because the test's clock has not moved since SetUp, however long the exchange
    // took in real time.
    EXPECT_EQ(master->GetLastRegistrationTime(), g_Now);
    const std::vector<uint32_t> ids = server.RowIds("Shooter");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(master->GetRowIdentifier(), ids[0]);
    // A copy that is not const, so that operator[] can be used on it.
    std::map<std::string, std::string> row = server.Row("Shooter", ids[0]);
    EXPECT_EQ(row["NAT"], "0");
    EXPECT_EQ(row["Game name"], "Friday game");
    EXPECT_EQ(row["Connected players"], "1") << "no players yet, the server itself counts";
    EXPECT_EQ(row["Player limit"], "9");
    EXPECT_EQ(row["Password protected"], "1");
    // Binary cells appear in the state file as hex, hence the comparison with hex text.
    EXPECT_EQ(row["IP address"], ExpectedAddressCell());
    EXPECT_EQ(row["Port"], std::to_string(manager->GetInternalPort()));
    EXPECT_EQ(row["Comment"], "all welcome");
    EXPECT_EQ(row["GUID"], manager->GetLocalGUIDText().c_str()) << "the row came through the manager's own peer";
    EXPECT_EQ(row["__PORT"], std::to_string(manager->GetInternalPort())) << "the master server sees the game's real port";
}

TEST_F(MasterServerTest, RegistrationsCloserThanTwoSecondsSendOneRow)
{
    PythonMasterServer server;
    StartServer();
    AimAt(server);
    RegisterAndWait(server, "Race", "first", "");
    // The same second, then the next: both within two seconds of the first.
    master->RegisterHost(String("Race"), String("second"), String(""));
    g_Now += 1;
    master->RegisterHost(String("Race"), String("third"), String(""));
    PumpFor(0.5);
    EXPECT_EQ(server.CountLog("register"), 1u);
    // A dropped call must not store its arguments either, or a later host update would carry a
    // name that was never registered.
    EXPECT_EQ(master->GetGameName(), "first");
    // Now exactly two seconds after the first registration. The next call goes through, so the
    // guard holds back only what is closer than two seconds.
    g_Now += 1;
    master->RegisterHost(String("Race"), String("fourth"), String(""));
    ASSERT_TRUE(PumpUntil([&] { return server.CountLog("register") == 2; }));
    EXPECT_EQ(master->GetGameName(), "fourth");
}

TEST_F(MasterServerTest, HostUpdatesFollowAChangedRowAfterTheUpdateRateOnly)
{
    struct Case
    {
        int32_t updateRate;
        bool changeRow;
        bool updateExpected;
    };
    // A rate of 0 or less turns updates off: the last two rows change the row and wait far longer
    // than ten seconds without sending one. The second row shows that time alone does not cause an
    // update either.
    const Case cases[] = {{10, true, true}, {10, false, false}, {0, true, false}, {-3, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.updateRate << (c.changeRow ? ", a player joins" : ", no change"));
        PythonMasterServer server;
        StartServer();
        manager->SetDebugLevel(1);
        master->SetUpdateRate(c.updateRate);
        AimAt(server);
        RegisterAndWait(server, "Update", "a hosted game", "");
        const uint32_t id = master->GetRowIdentifier();
        // The player is added after the registration, so the row now differs from the one the
        // master server holds.
        if (c.changeRow)
            AddPlayers(1);
        // Exactly the update rate later is not yet more than it.
        g_Now += 10;
        PumpFor(0.3);
        EXPECT_EQ(server.CountLog("update"), 0u);
        // Eleven seconds after the registration, one more than the rate of 10, so a changed row
        // may go out in the next frame.
        g_Now += 1;
        if (c.updateExpected)
        {
            test::LogCapture log;
            ASSERT_TRUE(PumpUntil([&] { return server.CountLog("update") == 1; }));
            EXPECT_EQ(server.Log().back(), "update Update " + std::to_string(id)) << "the update names the row identifier";
            EXPECT_TRUE(log.Contains("Sent host update to master server with identifier " + std::to_string(id)));
            // The server itself plus the one player added above.
            EXPECT_EQ(server.Row("Update", id)["Connected players"], "2");
            EXPECT_EQ(master->GetLastRegistrationTime(), g_Now);
            // Nothing changed since: no second update however long it waits.
            g_Now += 100;
            PumpFor(0.3);
            EXPECT_EQ(server.CountLog("update"), 1u);
        }
        else
        {
            // Together with the steps above this is 111 seconds after the registration, so no
            // positive rate used here could explain the silence.
            g_Now += 100;
            PumpFor(0.5);
            EXPECT_EQ(server.CountLog("update"), 0u);
            EXPECT_EQ(server.CountLog("register"), 1u);
        }
        // Ends the registration and with it the row identifier, so that RegisterAndWait in the
        // next round waits for a new one.
        manager->Disconnect(100, true);
    }
}

TEST_F(MasterServerTest, PlayerCountsIncludeTheServerUnlessItIsDedicated)
{
    struct Case
    {
        bool dedicated;
        const char* players;
        const char* limit;
    };
    // Three players on a server for eight: a dedicated server reports 3 and 8, otherwise the
    // server counts itself in both numbers, giving 4 and 9.
    const Case cases[] = {{true, "3", "8"}, {false, "4", "9"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dedicated ? "dedicated" : "not dedicated");
        PythonMasterServer server;
        StartServer(8);
        AddPlayers(3);
        // Has to come before the registration, which is what builds the row that is checked.
        master->SetDedicatedServer(c.dedicated);
        AimAt(server);
        // Both rounds share one clock, so without this step the second registration would fall
        // within two seconds of the first and be dropped.
        g_Now += 10;
        RegisterAndWait(server, "Count", "counted", "");
        std::map<std::string, std::string> row = server.Row("Count", master->GetRowIdentifier());
        EXPECT_EQ(row["Connected players"], c.players);
        EXPECT_EQ(row["Player limit"], c.limit);
        manager->Disconnect(100, true);
    }
}

TEST_F(MasterServerTest, AQueriedHostListEqualsWhatTheServerRegistered)
{
    PythonMasterServer server;
    StartServer(6);
    manager->SetIncomingPassword(String("pw"));
    AimAt(server);
    RegisterAndWait(server, "Listed", "the host", "say hi");
    // Drops the registration's event, so that what arrives next belongs to the query.
    Events().clear();
    master->QueryHostList(String("Listed"));
    EXPECT_TRUE(master->IsQueryConnectPending());
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    EXPECT_FALSE(master->IsQueryConnectPending());
    EXPECT_EQ(server.Log().back(), "query Listed");
    const dynamic_array<HostData> hosts = master->PollHostList();
    ASSERT_EQ(hosts.size(), 1u);
    const HostData& host = hosts[0];
    EXPECT_EQ(host.gameType, "Listed");
    EXPECT_EQ(host.gameName, "the host");
    EXPECT_EQ(host.useNat, 0);
    EXPECT_EQ(host.connectedPlayers, 1);
    // StartServer(6) plus the server itself.
    EXPECT_EQ(host.playerLimit, 7);
    EXPECT_TRUE(host.passwordProtected);
    EXPECT_EQ(host.port, manager->GetInternalPort());
    EXPECT_EQ(host.comment, "say hi");
    EXPECT_EQ(host.guid, manager->GetLocalGUIDText());
    Strings addresses;
    // Copied into std::string so that the two lists can be compared, and printed on failure, as a
    // whole.
    for (const String& address : host.IP)
        addresses.push_back(address.c_str());
    EXPECT_EQ(addresses, LocalAddressTexts());

    // A second query on the connected query peer goes straight out.
    Events().clear();
    // No connect is needed this time, so the pending flag stays clear and the request is sent
    // within the call.
    master->QueryHostList(String("Listed"));
    EXPECT_FALSE(master->IsQueryConnectPending());
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    EXPECT_EQ(server.CountLog("query"), 2u);
    master->ClearHostList();
    EXPECT_TRUE(master->PollHostList().empty());
}

TEST_F(MasterServerTest, MalformedHostRowsAreSkippedOrListedWithoutAddresses)
{
    PythonMasterServer server;
    AimAt(server);
    // Each address slot is 16 bytes: 8 characters and 8 zeros here. The explicit length carries
    // the zeros into the hex text.
    const std::string one = Hex("10.1.2.3\0\0\0\0\0\0\0\0", 16);
    const std::string two = Hex("10.9.8.7\0\0\0\0\0\0\0\0", 16);
    server.Command("addrow Good good 4000 " + one + two + " 111");
    // Two full slots and 8 more bytes make 40, which is not a multiple of 16. The row is still
    // listed, but with none of its addresses, not even the two complete ones.
    server.Command("addrow Forty forty 4001 " + one + two + Hex("12345678", 8) + " 222");
    server.Command("addrow Second second 4002 " + one +
                   Hex("\0"
                       "9.9.9.9\0\0\0\0\0\0\0\0",
                       16) +
                   " 333");
    // This row lacks the identifier that the others carry in their last word. It is dropped with
    // an error, while the complete row added next to the same table is still listed.
    server.Command("addrow NoGuid noguid 4003 " + one + " -");
    server.Command("addrow NoGuid kept 4004 " + two + " 444");
    server.Command("addrow Short short 4005 " + one + " 555");
    // Cuts the reply for this table short. The list as a whole then cannot be read, yet the event
    // is still sent, with an empty list.
    server.Command("truncate Short");
    struct Case
    {
        const char* table;
        const char* error; // null: none
        Strings names;
        std::vector<Strings> addresses;
    };
    const Case cases[] = {
        {"Good", nullptr, {"good"}, {{"10.1.2.3", "10.9.8.7"}}},
        {"Forty", "Malformed data inside IP information packet. Size was 40.000000", {"forty"}, {{}}},
        {"Second", nullptr, {"second"}, {{"10.1.2.3"}}},
        {"NoGuid", "Received malformed data in the host list from the master server\n", {"kept"}, {{"10.9.8.7"}}},
        {"Short", "Could not read the host list", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.table);
        test::LogCapture log;
        // Each round waits for the same event, so the one left by the previous round has to go
        // first.
        Events().clear();
        master->QueryHostList(String(c.table));
        ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << c.error;
        }
        const dynamic_array<HostData> hosts = master->PollHostList();
        // An ASSERT, because the loop below uses the same index for the hosts and for the expected
        // names and addresses.
        ASSERT_EQ(hosts.size(), c.names.size());
        for (size_t i = 0; i < hosts.size(); ++i)
        {
            EXPECT_EQ(hosts[i].gameName, c.names[i].c_str());
            Strings addresses;
            for (const String& address : hosts[i].IP)
                addresses.push_back(address.c_str());
            EXPECT_EQ(addresses, c.addresses[i]);
        }
    }
}

TEST_F(MasterServerTest, UnknownTablesAndPasswordsAreLogged)
{
    PythonMasterServer server;
    AimAt(server);
    server.Command("lock Locked key");
    const std::pair<const char*, const char*> cases[] = {{"Nowhere", "Unkown game type"}, {"Locked", "Incorrect master server password"}};
    for (const auto& [table, errorText] : cases)
    {
        // A structured binding cannot be captured by a lambda before C++20, so the text is copied
        // into an ordinary variable for the wait below.
        const std::string error = errorText;
        SCOPED_TRACE(table);
        test::LogCapture log;
        // Both rounds use the same server, so the check is for one more query than before, not for
        // a fixed number.
        const size_t before = server.CountLog("query");
        master->QueryHostList(String(table));
        ASSERT_TRUE(PumpUntil([&] { return log.Contains(error); }));
        EXPECT_EQ(server.CountLog("query"), before + 1);
    }
}

TEST_F(MasterServerTest, UpdatesAndUnregistrationFollowTheLastGameTypeGiven)
{
    PythonMasterServer server;
    server.Command("addrow B other 4000 " + Hex("10.0.0.1\0\0\0\0\0\0\0\0", 16) + " 777");
    StartServer();
    AimAt(server);
    RegisterAndWait(server, "A", "typed game", "");
    const uint32_t id = master->GetRowIdentifier();
    // The query stores its game type in the same field that the registration set. From here on,
    // updates and the removal name table B although the row was registered in A.
    master->QueryHostList(String("B"));
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    EXPECT_EQ(master->GetGameType(), "B");
    AddPlayers(2);
    // One second more than the default update rate of 10, and the two added players have changed
    // the row, so an update is due.
    g_Now += 11;
    ASSERT_TRUE(PumpUntil([&] { return server.CountLog("update") == 1; }));
    EXPECT_EQ(server.Log().back(), "update B " + std::to_string(id)) << "the update goes to table B";
    master->UnregisterHost();
    ASSERT_TRUE(PumpUntil([&] { return server.CountLog("remove") == 1; }));
    EXPECT_EQ(server.Log().back(), "remove B " + std::to_string(id));
    // The removal named table B, so the server found nothing of this host's there and its row in A
    // remains.
    EXPECT_EQ(server.RowIds("A"), std::vector<uint32_t>{id}) << "table A keeps the row";
    // The local registration is forgotten whatever became of the row on the server.
    EXPECT_EQ(master->GetRowIdentifier(), kNoRowIdentifier);
    EXPECT_TRUE(master->GetGameType().empty());
    EXPECT_TRUE(master->GetGameName().empty());
    EXPECT_FALSE(master->IsRegistered());
}

TEST_F(MasterServerTest, UnregistrationRemovesTheRowAndADisconnectUnregistersFirst)
{
    PythonMasterServer server;
    StartServer();
    AimAt(server);
    RegisterAndWait(server, "Gone", "leaving", "");
    const uint32_t id = master->GetRowIdentifier();
    // Starts the query peer, so that the check below can tell whether the disconnect stops it.
    master->QueryHostList(String("Gone"));
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    ASSERT_TRUE(master->GetQueryPeer()->IsActive());
    manager->Disconnect(200, true);
    // Waits without pumping: the removal has to leave during Disconnect itself, because no later
    // frame runs to send it.
    ASSERT_TRUE(test::WaitUntil([&] { return server.CountLog("remove") == 1; }));
    EXPECT_EQ(server.Log().back(), "remove Gone " + std::to_string(id));
    EXPECT_TRUE(server.RowIds("Gone").empty());
    EXPECT_FALSE(master->GetQueryPeer()->IsActive()) << "the disconnect stops the query peer";
    EXPECT_FALSE(master->IsRegistered());
}

TEST_F(MasterServerTest, ABanLeavesThePendingFlagsSoLaterCallsAreDropped)
{
    PythonMasterServer server;
    // Sent before the first connect, so that both connection attempts meet the ban.
    server.Command("ban");
    StartServer();
    AimAt(server);
    // The query connects through its own peer and the registration through the manager's, so the
    // two have separate pending flags and each gets its own refusal.
    master->QueryHostList(String("Banned"));
    master->RegisterHost(String("Banned"), String("name"), String(""));
    EXPECT_TRUE(master->IsQueryConnectPending());
    EXPECT_TRUE(master->IsRegistrationConnectPending());
    // One refusal for the query peer, one for the manager's.
    ASSERT_TRUE(PumpUntil([] { return std::count(Events().begin(), Events().end(), "OnFailedToConnectToMasterServer 22") == 2; }));
    EXPECT_TRUE(master->IsQueryConnectPending());
    EXPECT_TRUE(master->IsRegistrationConnectPending());
    server.Command("unban");
    PumpFor(0.3);
    Events().clear();
    // Rules out the two-second guard, so the pending flag is what drops the registration below.
    g_Now += 10;
    master->QueryHostList(String("Banned"));
    master->RegisterHost(String("Banned"), String("name"), String(""));
    PumpFor(0.5);
    EXPECT_TRUE(Events().empty()) << "dropped silently";
    EXPECT_EQ(server.CountLog("query"), 0u);
    EXPECT_EQ(server.CountLog("register"), 0u);
    EXPECT_EQ(server.Records("peers"), std::vector<Strings>{Strings{"0"}}) << "no new connection was made";
}

TEST_F(MasterServerTest, AFailedConnectIsReportedAndANewRequestTriesAgain)
{
    // Picked ahead of the server's start so that the same address can first fail and later answer.
    uint16_t port = FreePort();
    master->SetIPAddress(String("127.0.0.1"));
    master->SetPort(port);
    test::LogCapture log;
    {
        // Nothing answers: the failure, not the schedule's length, is what is examined.
        const test::ShortConnects shortConnects;
        master->QueryHostList(String("Later"));
        EXPECT_TRUE(master->IsQueryConnectPending());
        ASSERT_TRUE(PumpUntil([] { return HasEvent("OnFailedToConnectToMasterServer 15"); }, 30.0));
    }
    EXPECT_TRUE(log.Contains("Failed to connect to master server at 127.0.0.1:" + std::to_string(port)));
    EXPECT_FALSE(master->IsQueryConnectPending());
    PythonMasterServer server(port);
    Events().clear();
    // Possible because the failure cleared the pending flag. After a ban the flag stays set and
    // the same call would be dropped.
    master->QueryHostList(String("Later"));
    EXPECT_TRUE(master->IsQueryConnectPending()) << "a new connection attempt";
    ASSERT_TRUE(PumpUntil([&] { return server.CountLog("query Later") == 1; }));
}

// The query peer is started for one connection: while it holds the one to a master server, a
// query sent elsewhere is refused, logged as such, and the first connection still serves.
TEST_F(MasterServerTest, AQueryElsewhereWhileTheQueryPeerIsConnectedIsRefusedAsTooManyPeers)
{
    PythonMasterServer first;
    PythonMasterServer second;
    AimAt(first);
    master->QueryHostList(String("First"));
    // The connection to the first server must exist before the address changes, because it is what
    // uses up the peer's single place.
    ASSERT_TRUE(PumpUntil([&] { return first.CountLog("query First") == 1; }));
    AimAt(second);
    Events().clear();
    {
        test::LogCapture log;
        master->QueryHostList(String("Second"));
        EXPECT_TRUE(log.Contains("Internal error while connecting to master server. Too many connected peers."));
        // The two errors are told apart, so that a refusal for too many peers is not reported as a
        // general connect failure.
        EXPECT_FALSE(log.Contains("Internal error while attempting to connect to master server."));
    }
    EXPECT_FALSE(HasEvent("OnFailedToConnectToMasterServer -3")) << "the peer limit sends no failure";
    EXPECT_FALSE(master->IsQueryConnectPending());
    PumpFor(0.3);
    EXPECT_EQ(second.CountLog("query"), 0u);
    EXPECT_EQ(master->GetQueryPeer()->NumberOfConnections(), 1);
    // Back at the first address the existing connection is used again, which shows that the
    // refused query did not disturb it.
    AimAt(first);
    master->QueryHostList(String("First"));
    ASSERT_TRUE(PumpUntil([&] { return first.CountLog("query First") == 2; }));
}

TEST_F(MasterServerTest, AClosingMasterServerDisconnectsAClient)
{
    PythonMasterServer server;
    AimAt(server);
    server.Command("addrow Closing host 4000 " + Hex("10.0.0.1\0\0\0\0\0\0\0\0", 16) + " 1");
    master->QueryHostList(String("Closing"));
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    // An orderly close notifies the peers and gives code 19; a server that vanishes without notice
    // gives code 20, as the loss tests below show.
    server.Command("close");
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnDisconnectedFromMasterServer 19"); }));
    // The script ends itself after "close"; joining here makes its end part of the test.
    server.Join();
}

TEST_F(MasterServerTest, AServerThatLosesTheMasterServerReconnectsAndRegistersAgain)
{
    // Both servers use this port, so the reconnect reaches the second one without a change of
    // address.
    const uint16_t port = FreePort();
    StartServer();
    master->SetIPAddress(String("127.0.0.1"));
    master->SetPort(port);
    {
        PythonMasterServer first(port);
        RegisterAndWait(first, "Lost", "survivor", "");
        // Shortens the time after which silence counts as a loss, for this address alone. It is
        // set on the manager's peer, since the registration runs through that one.
        manager->GetPeer()->SetTimeoutTime(1000, master->GetMasterServerAddress());
        // The server goes without telling its peers, so the loss is noticed by timeout only.
        first.Command("vanish");
        first.Join();
    }
    manager->SetDebugLevel(1);
    // Opened before any further frame is pumped, so the line about the lost connection cannot be
    // missed.
    test::LogCapture log;
    PythonMasterServer second(port);
    g_Now += 10;
    // The longer limit covers the timeout, the new connect and the registration that follows it.
    ASSERT_TRUE(PumpUntil([&] { return second.CountLog("register") == 1; }, 40.0)) << "the row is sent again";
    EXPECT_TRUE(log.Contains("Lost connection to master server, reconnecting and resending host info"));
    EXPECT_FALSE(HasEvent("OnDisconnectedFromMasterServer 20")) << "a server reconnects instead";
    const std::vector<uint32_t> ids = second.RowIds("Lost");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(second.Row("Lost", ids[0])["Game name"], "survivor");
}

TEST_F(MasterServerTest, ARedirectSendsTheNextQueryToTheNewMasterServerAndMovesTheFacilitator)
{
    PythonMasterServer first;
    PythonMasterServer second;
    second.Command("addrow Moved elsewhere 4000 " + Hex("10.0.0.2\0\0\0\0\0\0\0\0", 16) + " 2");
    // Nothing answers on that port. The attempt serves only to have the manager's peer running
    // without making this process a server.
    ASSERT_EQ(manager->ConnectToSingleIP(String("127.0.0.1"), FreePort(), 0, String("")), kConnectStarted) << "a client's running peer";
    AimAt(first);
    // Kept now because the redirect overwrites it; it is compared further down with the replaced
    // address the manager remembers.
    const SystemAddress oldMaster = master->GetMasterServerAddress();
    master->QueryHostList(String("Moved"));
    ASSERT_TRUE(PumpUntil([&] { return first.CountLog("query Moved") == 1; }));
    // Lets the first server's reply come in before the events are cleared, so that it cannot be
    // mistaken for an answer after the redirect.
    PumpFor(0.2);
    Events().clear();
    const uint16_t facilitatorPort = FreePort();
    first.Command("redirect 127.0.0.1 " + std::to_string(second.port) + " 127.0.0.1 " + std::to_string(facilitatorPort));
    // The table was added to the second server alone, and no script call is made between the
    // redirect and this wait: the interface repeats the query by itself.
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    EXPECT_EQ(second.CountLog("query Moved"), 1u) << "the re-query goes to the new master server";
    EXPECT_EQ(master->GetMasterServerAddress(), Loopback(second.port));
    EXPECT_EQ(manager->facilitatorAddress, Loopback(facilitatorPort));
    EXPECT_EQ(manager->replacedMasterServerAddress, oldMaster);
    ASSERT_EQ(master->PollHostList().size(), 1u);
    EXPECT_EQ(master->PollHostList()[0].gameName, "elsewhere");
    master->QueryHostList(String("Moved"));
    ASSERT_TRUE(PumpUntil([&] { return second.CountLog("query Moved") == 2; }));
    // The only query the first server has seen is the one made before the redirect.
    EXPECT_EQ(first.CountLog("query"), 1u);
}

TEST_F(MasterServerTest, MessagesFromTheMasterServerAreLoggedByTheirLength)
{
    PythonMasterServer server;
    AimAt(server);
    // Its answer does not matter here; the query opens the connection over which the server then
    // sends its messages.
    master->QueryHostList(String("Chat"));
    ASSERT_TRUE(PumpUntil([&] { return server.CountLog("query") == 1; }));
    struct Case
    {
        const char* command;
        const char* logged; // null: nothing
    };
    // The number is the length the server writes, whatever the text: 40 before "short" logs the
    // five letters that are there, and 0 or -2 logs nothing.
    const Case cases[] = {{"message 0 ignored", nullptr},
                          {"message 5 hello", "Message from master server: hello"},
                          {"message 40 short", "Message from master server: short"},
                          {"message -2 negative", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        test::LogCapture log;
        server.Command(c.command);
        // A marker sent after the message under test. Once it is logged the earlier one has had
        // its turn, so its absence is shown without waiting for a fixed time.
        server.Command("message 4 done");
        ASSERT_TRUE(PumpUntil([&] { return log.Contains("Message from master server: done"); }));
        size_t messages = 0;
        for (const std::string& text : log.Messages())
            messages += text.find("Message from master server: ") != std::string::npos ? 1 : 0;
        // The marker counts as one, and the message under test as a second one if it is logged.
        EXPECT_EQ(messages, c.logged != nullptr ? 2u : 1u);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }
}

TEST_F(MasterServerTest, TheQueryPeerIsShutTwentySecondsAfterTheLastRequest)
{
    PythonMasterServer server;
    AimAt(server);
    master->QueryHostList(String("Idle"));
    ASSERT_TRUE(PumpUntil([&] { return server.CountLog("query") == 1; }));
    g_Now += 20;
    PumpFor(0.2);
    EXPECT_TRUE(master->GetQueryPeer()->IsActive()) << "twenty seconds is not yet later than the last query plus 20";
    // Twenty-one seconds after the query. A single frame is then enough to shut the peer down.
    g_Now += 1;
    Pump();
    EXPECT_FALSE(master->GetQueryPeer()->IsActive());
}

TEST_F(MasterServerTest, TheQuitResetPutsEverySettingBack)
{
    PythonMasterServer server;
    StartServer();
    AimAt(server);
    // Each setting is first moved away from its default, so that the checks after the reset cannot
    // pass on values that never changed.
    master->SetUpdateRate(3);
    master->SetDedicatedServer(true);
    RegisterAndWait(server, "Quit", "quitting", "bye");
    master->QueryHostList(String("Quit"));
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    ASSERT_FALSE(master->PollHostList().empty());
    // A free function without arguments: it acts on the interface that SetUp placed in the manager
    // slot.
    MasterServerInterfaceOnApplicationQuit();
    EXPECT_FALSE(master->GetQueryPeer()->IsActive());
    EXPECT_TRUE(master->PollHostList().empty());
    EXPECT_EQ(master->GetMasterServerAddress().binaryAddress, 0u);
    EXPECT_EQ(master->GetPort(), 23466);
    EXPECT_TRUE(master->GetGameType().empty());
    EXPECT_TRUE(master->GetGameName().empty());
    EXPECT_TRUE(master->GetComment().empty());
    EXPECT_EQ(master->GetRowIdentifier(), kNoRowIdentifier);
    EXPECT_FALSE(master->IsRegistered());
    EXPECT_FALSE(master->IsRegistrationConnectPending());
    EXPECT_FALSE(master->IsQueryConnectPending());
    EXPECT_EQ(master->GetUpdateRate(), 10);
    EXPECT_FALSE(master->GetDedicatedServer());
}

TEST_F(MasterServerTest, PacketsFromTheMasterServerOnTheManagersPeerReachTheHandler)
{
    PythonMasterServer server;
    StartServer();
    AimAt(server);
    // Only the manager's frame step runs: the identifier must come through its drain.
    master->RegisterHost(String("Route"), String("routed"), String(""));
    // Waits with its own frame step because PumpUntil would also run the interface's update.
    ASSERT_TRUE(test::WaitUntil([&] {
        manager->NetworkUpdate();
        return master->GetRowIdentifier() != kNoRowIdentifier;
    }));
    EXPECT_TRUE(HasEvent("OnMasterServerEvent 3"));
}
TEST_F(MasterServerTest, HostListRepliesAreReadCellByCellWithinTheirBytes)
{
    struct Expected
    {
        const char* name;
        int32_t useNat;
        int32_t players;
        int32_t limit;
        int32_t port;
        Strings addresses;
    };
    struct Case
    {
        const char* seed;
        std::vector<Expected> hosts;
        const char* error; // null: none
    };
    // Each seed is a whole packet. In the last row the -2 comes from a fraction that is cut toward
    // zero, where rounding down would give at least one less; the limit and the port show the two
    // ends of the 32-bit range.
    const Case cases[] = {
        {"hosts", {{"first", 1, 3, 8, 25000, {"10.0.0.1", "192.168.1.2"}}, {"second", 1, 3, 8, 25000, {"10.0.0.3"}}}, nullptr},
        {"hosts-malformed",
         {{"forty", 1, 3, 8, 25000, {}}, {"zero", 1, 3, 8, 25000, {"10.0.0.1"}}},
         "Received malformed data in the host list from the master server\n"},
        {"hosts-cut", {}, "Could not read the host list"},
        {"hosts-empty", {}, nullptr},
        // NaN reads as 0, numbers past the range stop at its ends, fractions truncate toward zero.
        {"hosts-hostile-numbers", {{"numbers", -2, 0, INT32_MAX, INT32_MIN, {"10.0.0.6"}}}, nullptr},
    };
    // The replies below do not decide the hosts' game type: it is taken from this query, which is
    // why each host must report "Seeded".
    master->QueryHostList(String("Seeded"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seed);
        const std::string bytes = test::TempFolder::ReadFile(kSeedFolder + "/" + c.seed);
        // Guards against a missing or empty seed, which would otherwise show up further down as a
        // wrong host list.
        ASSERT_FALSE(bytes.empty());
        BitStream stream;
        stream.Write(bytes.data(), bytes.size());
        Events().clear();
        test::LogCapture log;
        Inject(stream);
        // The event is sent once per reply, even when the reply is cut short and yields no hosts.
        EXPECT_EQ(Events(), Strings{"OnMasterServerEvent 4"});
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << c.error;
        }
        const dynamic_array<HostData> hosts = master->PollHostList();
        // Keeps the index valid for the expected rows in the loop below.
        ASSERT_EQ(hosts.size(), c.hosts.size());
        for (size_t i = 0; i < hosts.size(); ++i)
        {
            const Expected& expected = c.hosts[i];
            EXPECT_EQ(hosts[i].gameName, expected.name);
            EXPECT_EQ(hosts[i].gameType, "Seeded");
            EXPECT_EQ(hosts[i].useNat, expected.useNat);
            EXPECT_EQ(hosts[i].connectedPlayers, expected.players);
            EXPECT_EQ(hosts[i].playerLimit, expected.limit);
            EXPECT_EQ(hosts[i].port, expected.port);
            EXPECT_TRUE(hosts[i].passwordProtected);
            EXPECT_EQ(hosts[i].comment, "a comment");
            EXPECT_EQ(hosts[i].guid, "12345678901234567890");
            Strings addresses;
            for (const String& address : hosts[i].IP)
                addresses.push_back(address.c_str());
            EXPECT_EQ(addresses, expected.addresses);
        }
    }
}
// The second process's part (run by the test below, which names the master server's port and
// the game type): asks for the hosts and prints each as one "host ..." line.
constexpr const char* kSecondProcessVariable = "MORIX_MASTER_SERVER_QUERY";

std::string HostLine(const std::string& type, const std::string& name, int players, int limit, int port, bool password,
                     const std::string& guid, const std::string& comment, const Strings& addresses)
{
    std::string line = "host " + type + "|" + name + "|" + std::to_string(players) + "|" + std::to_string(limit) + "|" +
                       std::to_string(port) + "|" + (password ? "1" : "0") + "|" + guid + "|" + comment + "|";
    for (size_t i = 0; i < addresses.size(); ++i)
        line += (i == 0 ? "" : ",") + addresses[i];
    return line;
}

// The DISABLED_ prefix keeps this out of an ordinary run. The parent test starts it in a child
// process with the flag that runs disabled tests.
TEST_F(MasterServerTest, DISABLED_SecondProcessPrintsTheHostList)
{
    const char* variable = std::getenv(kSecondProcessVariable);
    ASSERT_NE(variable, nullptr) << "run by the test below, which names the master server";
    std::istringstream words(variable);
    int port = 0;
    std::string type;
    // The variable holds the port and the type, as in "25000 Two". Reading stops at a blank, so
    // the game type must be a single word.
    words >> port >> type;
    master->SetIPAddress(String("127.0.0.1"));
    master->SetPort(static_cast<uint16_t>(port));
    master->QueryHostList(String(type.c_str()));
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
    for (const HostData& host : master->PollHostList())
    {
        Strings addresses;
        for (const String& address : host.IP)
            addresses.push_back(address.c_str());
        // Goes to standard output among the test framework's own lines, so the parent searches the
        // output for it and does not compare the whole.
        std::cout << HostLine(host.gameType.c_str(), host.gameName.c_str(), host.connectedPlayers, host.playerLimit, host.port,
                              host.passwordProtected, host.guid.c_str(), host.comment.c_str(), addresses)
                  << "\n";
    }
    std::cout << std::flush;
}

TEST_F(MasterServerTest, ASecondProcessPollsTheHostsThatTheServerRegistered)
{
    PythonMasterServer server;
    StartServer(5);
    manager->SetIncomingPassword(String("door"));
    AimAt(server);
    RegisterAndWait(server, "Two", "cross process", "from afar");
    std::error_code error;
    // On Linux this link names the running test program, so the child is the same executable. With
    // the error argument a failure gives an empty path instead of an exception.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // The filter selects the one disabled test, and the environment variable tells it the port and
    // the game type. This process pumps no frames while the child runs; the list comes from the
    // Python server.
    const test::ChildResult result = test::RunProgram(
        self, {self, "--gtest_also_run_disabled_tests", "--gtest_filter=MasterServerTest.DISABLED_SecondProcessPrintsTheHostList"},
        {{kSecondProcessVariable, std::to_string(server.port) + " Two"}}, {}, std::chrono::minutes(2));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // StartServer(5) gives 0 + 1 players and a limit of 5 + 1 = 6; the password set above makes
    // the flag true.
    const std::string expected = HostLine("Two", "cross process", 1, 6, manager->GetInternalPort(), true,
                                          manager->GetLocalGUIDText().c_str(), "from afar", LocalAddressTexts());
    // The line break is part of the search, so an additional address at the end of the child's
    // line would not pass.
    EXPECT_NE(result.output.find(expected + "\n"), std::string::npos) << "expected " << expected << " in\n" << result.output;
}
TEST_F(MasterServerTest, ARedirectMovesAServersRowToTheNewMasterServerAtOnce)
{
    PythonMasterServer first;
    PythonMasterServer second;
    // Started as a server, unlike the client in the other redirect test, so here it is the
    // registration that has to move.
    StartServer();
    manager->SetDebugLevel(1);
    AimAt(first);
    RegisterAndWait(first, "Moving", "moved host", "");
    const SystemAddress oldMaster = master->GetMasterServerAddress();
    const uint16_t facilitatorPort = FreePort();
    test::LogCapture log;
    // The same second as the registration: the resumed registration is no new script call and
    // the two-second guard does not hold it back.
    first.Command("redirect 127.0.0.1 " + std::to_string(second.port) + " 127.0.0.1 " + std::to_string(facilitatorPort));
    ASSERT_TRUE(PumpUntil([&] { return second.CountLog("register Moving") == 1; }));
    EXPECT_TRUE(log.Contains("Redirecting master server host updates to 127.0.0.1:" + std::to_string(second.port)));
    EXPECT_TRUE(log.Contains("Changing facilitator location to 127.0.0.1:" + std::to_string(facilitatorPort)));
    EXPECT_EQ(manager->facilitatorAddress, Loopback(facilitatorPort));
    EXPECT_EQ(manager->replacedMasterServerAddress, oldMaster);
    // The old server reports how many peers it still has; 0 shows that the manager's peer dropped
    // that connection while it stays connected to the new one.
    ASSERT_TRUE(PumpUntil([&] { return first.Records("peers") == std::vector<Strings>{Strings{"0"}}; }))
        << "the connection to the old master server is closed";
    const std::vector<uint32_t> ids = second.RowIds("Moving");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(second.Row("Moving", ids[0])["Game name"], "moved host");
    // The identifier held so far came from the first server; the wait ends when the interface has
    // the one the second server gave its row.
    ASSERT_TRUE(PumpUntil([&] { return master->GetRowIdentifier() == ids[0]; }));
    EXPECT_TRUE(master->IsRegistered());
}
TEST_F(MasterServerTest, TheAddressIsSetFromTextOrLookedUpFromTheHostNameWhileUnset)
{
    EXPECT_STREQ(kDefaultMasterServerHostName, "masterserver.morix.net");
    master->SetIPAddress(String("10.20.30.40"));
    master->SetPort(4321);
    EXPECT_EQ(master->GetIPAddress(), "10.20.30.40");
    EXPECT_EQ(master->GetPort(), 4321);
    {
        test::LogCapture log;
        master->SetIPAddress(String(""));
        EXPECT_TRUE(log.Contains("Could not resolve the master server address ''."));
        EXPECT_EQ(master->GetIPAddress(), "10.20.30.40") << "a bad text leaves the address";
    }
    // Unset, the address comes from the host name setting on first use.
    PythonMasterServer server;
    SystemAddress unset;
    // A binary address of 0 marks the address as unset, while the port next to it is kept: the
    // query has to reach this server's port, not the default one.
    unset.binaryAddress = 0;
    unset.port = server.port;
    master->SetMasterServerAddress(unset);
    master->QueryHostList(String("Resolved"));
    // The look-up uses the host name set in SetUp and is finished when the query call returns; no
    // frame has run in between.
    EXPECT_EQ(master->GetIPAddress(), "127.0.0.1");
    ASSERT_TRUE(PumpUntil([&] { return server.CountLog("query Resolved") == 1; }));
}
TEST_F(MasterServerTest, AServerThatOnlyQueriedHearsTheLossAsAClientDoes)
{
    const uint16_t port = FreePort();
    StartServer();
    master->SetIPAddress(String("127.0.0.1"));
    master->SetPort(port);
    {
        PythonMasterServer server(port);
        server.Command("addrow Asked host 4000 " + Hex("10.0.0.1\0\0\0\0\0\0\0\0", 16) + " 1");
        master->QueryHostList(String("Asked"));
        ASSERT_TRUE(PumpUntil([] { return HasEvent("OnMasterServerEvent 4"); }));
        // Set on the query peer this time, because nothing has been registered and the manager's
        // peer has no connection to the master server.
        master->GetQueryPeer()->SetTimeoutTime(1000, master->GetMasterServerAddress());
        server.Command("vanish");
        server.Join();
    }
    test::LogCapture log;
    ASSERT_TRUE(PumpUntil([] { return HasEvent("OnDisconnectedFromMasterServer 20"); }, 30.0));
    EXPECT_TRUE(log.Contains("Connection with master server lost"));
    PumpFor(0.3);
    // The query has set a game type but no game name, so an attempt to register again would send
    // code 1. Its absence shows that none was made.
    EXPECT_FALSE(HasEvent("OnMasterServerEvent 1")) << "no registration without a game name";
    EXPECT_FALSE(master->IsRegistrationConnectPending());
    // The manager's peer must not have tried to reach the master server either, unlike after the
    // loss of a registered host.
    EXPECT_FALSE(manager->GetPeer()->IsConnected(master->GetMasterServerAddress(), true, false));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
