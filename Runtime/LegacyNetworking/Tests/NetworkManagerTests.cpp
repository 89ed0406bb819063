// The network manager: its stored settings, construction values, player table and group masks,
// the frame drain with a real peer on 127.0.0.1, and the quit hook.
#include "Runtime/LegacyNetworking/NetworkManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/UserInput/InputManager.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace
{
// Puts a freshly produced NetworkManager into its global slot for the life of a test, so that code
// which looks it up through GetNetworkManager finds this one. It owns the manager and deletes it
// at the end of the scope, which is why copying is ruled out: a copy would delete the same object
// twice.
class ManagerInSlot
{
public:
    ManagerInSlot() : manager(test::ProduceForTest<NetworkManager>()) { SetGameManagerByIndex(kManagerSlotNetworkManager, manager); }
    ~ManagerInSlot()
    {
        // Drops the packet route before the manager goes, so a handler set by a test is not still
        // registered when the next test starts.
        SetMasterServerPacketRoute(SystemAddress(), nullptr);
        Object::Delete(manager);
        // The slot is not cleared by hand here; the delete itself must empty it. The time and
        // input managers further down are different: their tests set the slot to null before
        // deleting.
        EXPECT_EQ(GetNetworkManagerIfPresent(), nullptr) << "the pre-destroy step leaves the slot";
    }
    ManagerInSlot(const ManagerInSlot&) = delete;
    ManagerInSlot& operator=(const ManagerInSlot&) = delete;

    NetworkManager* manager;
};

// The port is given as a plain number, so 40001 reads back as 40001 from GetPlayerPort. Most tests
// use these addresses purely as keys in the player table, with no socket behind them.
SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

// Building a record already takes a scope slot from the manager, before AddPlayer is called. The
// order of MakeRecord calls therefore decides who gets which slot, and a record that is never
// added still keeps its slot taken.
NetworkPlayerRecord MakeRecord(NetworkManager& manager, int32_t index, uint16_t port)
{
    NetworkPlayerRecord record;
    record.playerIndex = index;
    record.scopeIndex = manager.AllocateScopeIndex();
    record.address = Loopback(port);
    return record;
}
} // namespace

TEST(NetworkManager, IsClass149InSlot13AndConstructsWithItsDefaults)
{
    ManagerInSlot slot;
    NetworkManager& manager = *slot.manager;
    EXPECT_EQ(NetworkManager::GetStaticTypeRecord()->classID, 149);
    EXPECT_STREQ(NetworkManager::GetStaticTypeRecord()->className, "NetworkManager");
    EXPECT_EQ(GetManagerSlotClassID(kManagerSlotNetworkManager), 149);
    EXPECT_EQ(kManagerSlotNetworkManager, 13);
    EXPECT_EQ(GetNetworkManager(), &manager);
    EXPECT_TRUE(manager.ReservedClassQuery());
    EXPECT_EQ(manager.GetPeerType(), 0);
    EXPECT_EQ(manager.GetPlayerIndex(), -1);
    EXPECT_TRUE(manager.messageQueueRunning);
    EXPECT_EQ(manager.lastSendTime, -1.0f);
    EXPECT_EQ(manager.GetMinimumAllocatableViewIDs(), 100);
    EXPECT_FALSE(manager.GetUseNat());
    EXPECT_EQ(manager.facilitatorAddress.binaryAddress, 0u);
    EXPECT_EQ(manager.facilitatorAddress.port, 50005);
    EXPECT_EQ(manager.testerAddress.port, 10737);
    EXPECT_EQ(manager.proxyAddress.binaryAddress, 0u);
    EXPECT_EQ(manager.proxyAddress.port, 10746);
    EXPECT_EQ(manager.lastTestResult, -1);
    EXPECT_EQ(manager.maxConnections, 0);
    // The peer object exists from construction but is not started, so there is no port to report
    // and GetInternalPort gives 0.
    EXPECT_FALSE(manager.GetPeer()->IsActive());
    EXPECT_EQ(manager.GetInternalPort(), 0);
    EXPECT_EQ(GetInternetReachability(), 2);
}

TEST(NetworkManager, ResetGivesDebugLevelZeroSendRate15AndAnEmptyTable)
{
    ManagerInSlot slot;
    NetworkManager& manager = *slot.manager;
    // All three settings are moved away from the values expected below, so a Reset that did
    // nothing would fail the test.
    manager.SetDebugLevel(3);
    manager.sendRate = 2.0f;
    manager.assetToPrefab.push_back(AssetToPrefabEntry{});
    manager.Reset();
    EXPECT_EQ(manager.GetDebugLevel(), 0);
    EXPECT_EQ(manager.sendRate, 15.0f);
    EXPECT_TRUE(manager.assetToPrefab.empty());
}

// The bytes from an independent writer: struct.pack('<ifi4Iiq4Iiq', 2, 7.5, 2, 1, 2, 3, 4, 0, 0,
// 5, 6, 7, 8, 0, 0).
const std::vector<uint8_t> kStoredSettings = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x40, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
                                              0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00,
                                              0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(NetworkManagerTransfer, BinaryFormMatchesAnIndependentWriterAndReadsBack)
{
    ManagerInSlot slot;
    NetworkManager& manager = *slot.manager;
    manager.SetDebugLevel(2);
    manager.sendRate = 7.5f;
    // Both entries leave their prefab reference at its default, which is written as a zero file ID
    // and a zero path ID. An entry is thus 16 bytes of GUID plus 4 plus 8, and the whole form is
    // 12 bytes for level, rate and count plus 2 * 28, or 68 bytes.
    AssetToPrefabEntry first;
    first.first = GUID(1, 2, 3, 4);
    AssetToPrefabEntry second;
    second.first = GUID(5, 6, 7, 8);
    manager.assetToPrefab.push_back(first);
    manager.assetToPrefab.push_back(second);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(manager);
    // This is fatal on a mismatch because the read-back below starts from these same bytes and
    // would say little if they were wrong.
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), kStoredSettings);

    // This manager takes the slot over from the first. Locals are destroyed in reverse order, so
    // it empties the slot first and the check in the first one's destructor still finds null.
    ManagerInSlot other;
    other.manager->assetToPrefab.push_back(AssetToPrefabEntry{}); // reading replaces the table
    // The returned count must equal the input size, which shows that reading stops exactly at the
    // end and leaves no bytes over.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *other.manager), bytes.size());
    EXPECT_EQ(other.manager->GetDebugLevel(), 2);
    EXPECT_EQ(other.manager->sendRate, 7.5f);
    ASSERT_EQ(other.manager->assetToPrefab.size(), 2u);
    EXPECT_EQ(other.manager->assetToPrefab[1].first, GUID(5, 6, 7, 8));
}

TEST(NetworkManagerTransfer, StoredCountBeyondTheBytesLeftReadsAsAnEmptyTable)
{
    ManagerInSlot slot;
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    // Keeps just the first 12 bytes: debug level at offset 0, send rate at 4 and entry count at 8.
    // No entry follows, so any count above zero is already too large.
    bytes.assign(kStoredSettings.data(), kStoredSettings.data() + 12);
    // The value is still positive as a signed 32-bit number, so a check for negative counts would
    // not stop it. At 28 bytes an entry it asks for about 60 GB, which must be refused before
    // anything is reserved.
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(bytes.data() + 8, &huge, sizeof(huge));
    test::LogCapture log;
    test::ReadObjectBytes(bytes, *slot.manager);
    EXPECT_TRUE(slot.manager->assetToPrefab.empty());
    EXPECT_FALSE(log.Records().empty()) << "the refused count is reported";
}

TEST(NetworkManagerTransfer, TypeTreeNamesTypesAndOrder)
{
    ManagerInSlot slot;
    TypeTree tree;
    test::BuildObjectTypeTree(*slot.manager, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::pair<std::string, std::string>> fields;
    bool own = false;
    for (const test::NodeRow& row : rows)
    {
        // The flattened tree begins with rows that come before the manager's own fields. Once
        // m_DebugLevel is seen the flag stays set and all later rows are kept, so an extra field
        // at the end fails the comparison as well.
        own = own || row.name == "m_DebugLevel";
        if (own)
            fields.emplace_back(row.name, row.type);
    }
    // Parents come before their children, so the map is followed by its array, the array's size,
    // and one pair that describes the element type. Names, types and order are compared; nesting
    // depth is not.
    const std::vector<std::pair<std::string, std::string>> expected = {{"m_DebugLevel", "int"},
                                                                       {"m_Sendrate", "float"},
                                                                       {"m_AssetToPrefab", "map"},
                                                                       {"Array", "Array"},
                                                                       {"size", "int"},
                                                                       {"data", "pair"},
                                                                       {"first", "GUID"},
                                                                       {"data[0]", "unsigned int"},
                                                                       {"data[1]", "unsigned int"},
                                                                       {"data[2]", "unsigned int"},
                                                                       {"data[3]", "unsigned int"},
                                                                       {"second", "PPtr<GameObject>"},
                                                                       {"m_FileID", "int"},
                                                                       {"m_PathID", "SInt64"}};
    EXPECT_EQ(fields, expected);
}

// The table rows run in order on one manager.
TEST(NetworkManagerPlayers, TableScopeSlotsAndGroupsFollowArrivals)
{
    ManagerInSlot slot;
    NetworkManager& manager = *slot.manager;
    // The record is built before AddPlayer runs, so player 1 gets slot 0 and player 2 gets slot 1.
    manager.AddPlayer(MakeRecord(manager, 1, 40001));
    manager.AddPlayer(MakeRecord(manager, 2, 40002));
    EXPECT_EQ(manager.FindPlayer(1)->scopeIndex, 0);
    EXPECT_EQ(manager.FindPlayer(2)->scopeIndex, 1);

    // This capture lasts to the end of the test, so a later check that a text is absent covers
    // everything logged from here on.
    test::LogCapture log;
    // Removal goes by address, and it must also give back the scope slot stored in the record: bit
    // 0 clears while player 2 keeps bit 1.
    manager.ServerRemovePlayer(Loopback(40001));
    EXPECT_EQ(manager.GetConnectionCount(), 1);
    EXPECT_FALSE(manager.IsScopeSlotTaken(0));
    EXPECT_TRUE(manager.IsScopeSlotTaken(1));

    // The third takes the first's slot (lowest clear bit) and the next index.
    NetworkPlayerRecord third = MakeRecord(manager, 3, 40003);
    EXPECT_EQ(third.scopeIndex, 0);
    manager.AddPlayer(third);
    dynamic_array<int32_t> indices(kMemDynamicArray);
    manager.GetPlayerIndices(indices);
    // The list follows arrival, not scope slots: player 3 sits in slot 0 but still comes after
    // player 2 in slot 1.
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.end()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(manager.PlayerIndexFromAddress(Loopback(40003)), 3);
    EXPECT_EQ(manager.GetPlayerPort(3), 40003);
    EXPECT_EQ(manager.GetPlayerPort(-2), 0) << "not a server behind the proxy";

    // No player has this port. The call is reported and the table keeps its two entries.
    manager.ServerRemovePlayer(Loopback(49999));
    EXPECT_TRUE(log.Contains("A client which was not in the connected player list disconnected. ???"));
    EXPECT_EQ(manager.GetConnectionCount(), 2);

    // Group 33 is bit 1.
    manager.SetSendingEnabled(2, 33, false);
    // Group numbers wrap at 32 bits, so 33 falls on bit 1 (33 - 32). Bits 0 and 2 are checked too,
    // which shows that a new player starts with groups enabled and that the change touches one
    // bit.
    EXPECT_FALSE(manager.MaySendTo(Loopback(40002), 1));
    EXPECT_TRUE(manager.MaySendTo(Loopback(40002), 0));
    EXPECT_TRUE(manager.MaySendTo(Loopback(40002), 2));
    // Receiving is switched per player just as sending is, here on player 3, whose settings have
    // not been changed before.
    manager.SetReceivingEnabled(3, 33, false);
    EXPECT_FALSE(manager.MayReceiveFrom(Loopback(40003), 1));
    EXPECT_TRUE(manager.MayReceiveFrom(Loopback(40003), 0));
    manager.SetSendingGlobal(33, true);
    // The exact value 2 is 1 << 1, so no other global bit was set, and switching groups for single
    // players left this mask alone.
    EXPECT_EQ(manager.GetSendGroupsGlobal(), 2u);
    EXPECT_TRUE(manager.IsSendingEnabled(1));

    // Player 7 was never added. Both setters refuse and report it, and they do so at debug level
    // 0, where info lines are still silent.
    manager.SetSendingEnabled(7, 1, true);
    EXPECT_TRUE(log.Contains("SetSendingEnabled failed because the player is not connected."));
    manager.SetReceivingEnabled(7, 1, true);
    EXPECT_TRUE(log.Contains("SetReceivingEnabled failed because the player is not connected."));

    // Unknown addresses: silent below info level, the info line at level 1.
    EXPECT_FALSE(manager.MaySendTo(Loopback(41000), 0));
    EXPECT_FALSE(log.Contains("NetworkPlayer instance not found"));
    manager.SetDebugLevel(1);
    EXPECT_FALSE(manager.MaySendTo(Loopback(41000), 0));
    EXPECT_TRUE(log.Contains("NetworkPlayer instance not found for address 127.0.0.1:41000, probably not connected"));
    manager.SetSendingEnabled(2, 4, true);
    EXPECT_TRUE(log.Contains("Enabling sending group 4 for player 2"));

    // Without a connection both ping answers are the layer's -1.
    EXPECT_EQ(manager.GetLastPing(2), -1);
    EXPECT_EQ(manager.GetAveragePing(2), manager.GetLastPing(2));
}

TEST(NetworkManagerPlayers, ScopeSlotsGrowPastOneWord)
{
    ManagerInSlot slot;
    // Forty slots do not fit in one 32-bit word, so the slot mask has to grow during this loop. No
    // player is added; allocating is enough to hold a slot.
    for (int32_t expected = 0; expected < 40; ++expected)
        EXPECT_EQ(slot.manager->AllocateScopeIndex(), expected);
    // The record is filled in by hand because MakeRecord would allocate a further slot, number 40,
    // and spoil the last check. It borrows slot 33, which the loop already took and which is bit 1
    // of the second word.
    NetworkPlayerRecord record;
    record.playerIndex = 5;
    record.scopeIndex = 33;
    record.address = Loopback(40005);
    slot.manager->AddPlayer(record);
    slot.manager->ServerRemovePlayer(Loopback(40005));
    EXPECT_FALSE(slot.manager->IsScopeSlotTaken(33));
    // The lowest free slot wins, so the freed 33 is handed out again first. With 0 to 39 all taken
    // after that, the next one is 40.
    EXPECT_EQ(slot.manager->AllocateScopeIndex(), 33);
    EXPECT_EQ(slot.manager->AllocateScopeIndex(), 40);
}

TEST(NetworkLog, HelpersFollowTheDebugLevelAndCarryTheContext)
{
    ManagerInSlot slot;
    struct Row
    {
        int32_t level;
        bool error, info, full;
    };
    // Each level adds one helper: errors from 0 up, info from 1, full from 2.
    for (const Row& row : {Row{0, true, false, false}, Row{1, true, true, false}, Row{2, true, true, true}})
    {
        slot.manager->SetDebugLevel(row.level);
        test::LogCapture log;
        NetLogError(slot.manager, "error %d", row.level);
        NetLogInfo(nullptr, "info %d", row.level);
        NetLogFull(nullptr, "full %d", row.level);
        EXPECT_EQ(log.Contains("error " + std::to_string(row.level)), row.error) << row.level;
        EXPECT_EQ(log.Contains("info " + std::to_string(row.level)), row.info) << row.level;
        EXPECT_EQ(log.Contains("full " + std::to_string(row.level)), row.full) << row.level;
        // Only the error call passes the manager as context, so its record must carry the
        // manager's instance ID.
        EXPECT_TRUE(log.ContainsFor("error", slot.manager->GetInstanceID())) << row.level;
    }
    // Long texts are cut at 10,239 characters.
    test::LogCapture log;
    const std::string text(20000, 'x');
    // Errors need level 0 at least, so a negative level silences them too.
    slot.manager->SetDebugLevel(-1);
    NetLogError(nullptr, "%s", "below every level");
    EXPECT_FALSE(log.Contains("below every level"));
    slot.manager->SetDebugLevel(0);
    NetLogError(nullptr, "%s", text.c_str());
    // Must be fatal, since back() on an empty list is undefined.
    ASSERT_FALSE(log.Records().empty());
    // The text is cut to exactly the limit, not dropped: 20,000 characters go in and 10,239 come
    // out.
    EXPECT_EQ(log.Records().back().message.size(), static_cast<size_t>(kNetLogMaxCharacters));
}

namespace
{
// The packet route takes a plain function, which cannot capture anything, so what the handler
// needs is kept in one file-level object that the test fills in before setting the route.
struct Diverted
{
    NetworkManager* manager = nullptr;
    std::vector<uint8_t> firstBytes;
    uint8_t pauseOn = 0;
};
Diverted s_Diverted;

// Keeps the second byte of a packet, where the test puts its running number; packets shorter than
// two bytes are ignored. The packet is read but not released here.
void RecordDiverted(Packet* packet)
{
    if (packet->length < 2)
        return;
    s_Diverted.firstBytes.push_back(packet->data[1]);
    // The pause happens inside the handler, in the middle of the drain, so NetworkUpdate has to
    // look at the flag again after a packet and not just once per frame.
    if (packet->data[1] == s_Diverted.pauseOn)
        s_Diverted.manager->messageQueueRunning = false;
}
} // namespace

// The master server's packets are diverted; a handler that pauses the queue leaves the rest
// queued, delivered in order once it runs again.
TEST(NetworkManagerFrame, PausedQueueKeepsPacketsInOrderAcrossFrames)
{
    ManagerInSlot slot;
    NetworkManager& manager = *slot.manager;
    // Port 0 lets the system choose a free port, which is read back from the peer below, so
    // parallel runs do not collide.
    const peernet::SocketDescriptor descriptor(0, "127.0.0.1");
    ASSERT_TRUE(manager.GetPeer()->Startup(4, 1, &descriptor, 1));
    manager.GetPeer()->SetMaximumIncomingConnections(4);
    const uint16_t port = manager.GetPeer()->GetInternalID().port;

    test::TestPeer sender;
    ASSERT_TRUE(sender.peer->Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(sender.WaitFor(peernet::ID_CONNECTION_REQUEST_ACCEPTED));
    // The handler will pause the queue on message 3. This is filled in before the route is set,
    // because the handler uses the manager pointer.
    s_Diverted = Diverted{&manager, {}, 3};
    SetMasterServerPacketRoute(sender.Address(), &RecordDiverted);
    // The connection's own notice arrives first, through the same route.
    for (uint8_t n = 1; n <= 6; ++n)
    {
        const uint8_t message[2] = {200, n};
        // Reliable and ordered on a single channel, so the transport already keeps the order, and
        // a wrong sequence below points to the drain.
        ASSERT_TRUE(sender.peer->Send(reinterpret_cast<const char*>(message), 2, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0,
                                      Loopback(port), false));
    }
    // Picks out the test's own numbers, since the connection's notice goes through the same
    // handler and may leave a byte too.
    auto delivered = [] {
        std::vector<uint8_t> numbers;
        for (uint8_t byte : s_Diverted.firstBytes)
            if (byte >= 1 && byte <= 6)
                numbers.push_back(byte);
        return numbers;
    };
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            manager.NetworkUpdate();
            return !manager.messageQueueRunning;
        },
        20.0));
    // Message 3 is included because its handler ran before the pause took hold. Messages 4 to 6
    // must wait even if they have already arrived.
    EXPECT_EQ(delivered(), (std::vector<uint8_t>{1, 2, 3}));
    // Paused frames take nothing.
    for (int frame = 0; frame < 5; ++frame)
        manager.NetworkUpdate();
    EXPECT_EQ(delivered(), (std::vector<uint8_t>{1, 2, 3}));
    manager.messageQueueRunning = true;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            manager.NetworkUpdate();
            // Waits for six or more, so a packet delivered twice ends the wait and is then caught
            // by the exact comparison.
            return delivered().size() >= 6;
        },
        20.0));
    EXPECT_EQ(delivered(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// Passes follow the send rate on the time manager's wall clock: more than 1 / rate apart, so at
// most one more than elapsed * rate; 0 never; negative every frame; none without players.
TEST(NetworkManagerFrame, StatePassFollowsTheSendRateOnlyWithPlayers)
{
    // The manager times its passes on this clock, so it has to be in its slot before the first
    // NetworkUpdate.
    TimeManager* time = test::ProduceForTest<TimeManager>();
    SetGameManagerByIndex(kManagerSlotTimeManager, time);
    struct Row
    {
        const char* name;
        float sendRate;
        bool withPlayer;
    };
    for (const Row& row :
         {Row{"rate 15", 15.0f, true}, Row{"rate 0", 0.0f, true}, Row{"negative", -1.0f, true}, Row{"no players", 15.0f, false}})
    {
        // A new manager for each row starts the pass count at zero and lastSendTime at its
        // construction value, so no row inherits timing from the one before.
        ManagerInSlot slot;
        NetworkManager& manager = *slot.manager;
        const peernet::SocketDescriptor descriptor(0, "127.0.0.1");
        ASSERT_TRUE(manager.GetPeer()->Startup(4, 1, &descriptor, 1)) << row.name;
        manager.sendRate = row.sendRate;
        if (row.withPlayer)
            manager.AddPlayer(MakeRecord(manager, 1, 40001));
        constexpr int kFrames = 40;
        const double start = time->SecondsSinceStart();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            manager.NetworkUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Sleeps may last longer than asked, so the limit uses the measured time. At the shortest,
        // 40 frames of 10 ms take 0.4 s, and rate 15 then allows 1 + 0.4 * 15 = 7 passes.
        const double elapsed = time->SecondsSinceStart() - start;
        const uint64_t passes = manager.GetStatePassCount();
        if (!row.withPlayer || row.sendRate == 0.0f)
            EXPECT_EQ(passes, 0u) << row.name;
        else if (row.sendRate < 0.0f)
            EXPECT_EQ(passes, static_cast<uint64_t>(kFrames)) << row.name;
        else
        {
            EXPECT_GE(passes, 1u) << row.name << ": the first frame after the reset passes";
            EXPECT_LE(static_cast<double>(passes), 1.0 + elapsed * row.sendRate) << row.name << " over " << elapsed << " s";
            EXPECT_LT(passes, static_cast<uint64_t>(kFrames)) << row.name;
        }
    }
    // The slot is cleared first so that it never points to a deleted manager. By now the loop has
    // destroyed its network managers.
    SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
    Object::Delete(time);
}

TEST(NetworkManagerQuit, NothingWithoutAQuitRequestAndEverythingBackWithOne)
{
    ManagerInSlot slot;
    NetworkManager& manager = *slot.manager;
    InputManager* input = test::ProduceForTest<InputManager>();
    SetGameManagerByIndex(kManagerSlotInputManager, input);
    // Moves the settings away from their construction values and adds a player who holds scope
    // slot 0. It runs once, so the call without a quit request and the call with one both act on
    // the same changed state.
    auto change = [&] {
        manager.SetMinimumAllocatableViewIDs(7);
        manager.SetUseNat(true);
        manager.facilitatorAddress.port = 1;
        manager.testerAddress.port = 2;
        manager.proxyAddress.port = 3;
        manager.proxyAddress.binaryAddress = 0x0100007F;
        manager.useProxy = true;
        manager.proxyPassword = "secret";
        manager.maxConnections = 9;
        manager.lastTestResult = 4;
        manager.messageQueueRunning = false;
        manager.AddPlayer(MakeRecord(manager, 1, 40001));
    };
    change();
    // The input manager has no quit request yet, so this call must leave both the settings and the
    // player in place.
    manager.NetworkOnApplicationQuit();
    EXPECT_EQ(manager.GetMinimumAllocatableViewIDs(), 7) << "no quit request: nothing";
    EXPECT_EQ(manager.GetConnectionCount(), 1);

    input->SetShouldQuit(true);
    manager.NetworkOnApplicationQuit();
    // The values from here on are the ones the construction test expects, so a changed default has
    // to be updated in both places.
    EXPECT_EQ(manager.GetMinimumAllocatableViewIDs(), 100);
    EXPECT_FALSE(manager.GetUseNat());
    EXPECT_EQ(manager.facilitatorAddress.port, 50005);
    EXPECT_EQ(manager.facilitatorAddress.binaryAddress, 0u);
    EXPECT_EQ(manager.testerAddress.port, 10737);
    EXPECT_EQ(manager.proxyAddress.port, 10746);
    EXPECT_EQ(manager.proxyAddress.binaryAddress, 0u);
    EXPECT_FALSE(manager.useProxy);
    EXPECT_TRUE(manager.proxyPassword.empty());
    EXPECT_EQ(manager.maxConnections, 0);
    EXPECT_EQ(manager.lastTestResult, -1);
    EXPECT_TRUE(manager.messageQueueRunning);
    // Clearing the table must free the scope slots as well, or the next player would start at slot
    // 1.
    EXPECT_EQ(manager.GetConnectionCount(), 0);
    EXPECT_FALSE(manager.IsScopeSlotTaken(0));
    EXPECT_EQ(manager.GetPlayerIndex(), -1);
    EXPECT_FALSE(manager.GetPingQueue().IsPingRunning());
    // The input manager leaves its slot and is deleted while the network manager is still alive;
    // that one goes when the scope ends.
    SetGameManagerByIndex(kManagerSlotInputManager, nullptr);
    Object::Delete(input);
}
} // namespace morix
