// Network views and their state passes: a server and a client manager with real peers on
// 127.0.0.1 in this process, each with its own copies of the networked objects. Sent messages
// are captured through the state-message hook and decoded here bit by bit from the wire layout
// (timestamp id, 64-bit time, message id, packed view ID, then changed bits and big-endian
// floats), independently of the packer that wrote them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs a connected server and client NetworkManager side by side. A test changes an object behind
// a view, calls SendStateUpdates, reads what the hook stored in Sent(), then runs both managers'
// NetworkUpdate until the other side's copy holds the values. MakeView switches the global manager
// slot so that a view belongs to the intended side. Other messages are built by hand and injected
// into a peer to reach the receiver's checks, and Python scripts act as a separate client and a
// separate payload writer. Sent() is shared by the whole process, so a test clears it before a
// pass whose messages it counts.
struct SentMessage
{
    std::vector<uint8_t> bytes;
    SystemAddress destination;
    int32_t reliability = -1;
};

// RecordSent is a free function without access to the fixture, so the list lives in a function
// that both the hook and the tests can call. It collects the messages of both managers; SentTo
// picks out one receiver's.
std::vector<SentMessage>& Sent()
{
    static std::vector<SentMessage> sent;
    return sent;
}

// The bytes are copied out of the sender's buffer, so a test can decode them long after the pass
// has ended.
void RecordSent(const uint8_t* data, size_t size, const SystemAddress& destination, int32_t reliability)
{
    Sent().push_back({std::vector<uint8_t>(data, data + size), destination, reliability});
}

// Reads a message most significant bit first, as the wire carries it.
class BitReader
{
public:
    // The reader keeps a reference and no copy: the byte vector must outlive it. That is why the
    // tests first hold a message list in a named variable or loop over one, and do not construct a
    // reader from a temporary.
    explicit BitReader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    // Takes bits from the top of each byte: with the byte 0x80, Bits(1) gives 1 and Bits(7) then
    // gives 0. A read beyond the end yields zero bits and still moves the position, which Left()
    // makes visible afterwards. The result has room for 64 bits; with a larger count the first
    // ones would be shifted out.
    uint64_t Bits(int count)
    {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++m_Position)
        {
            const size_t byte = m_Position / 8;
            const uint32_t bit = byte < m_Bytes.size() ? (m_Bytes[byte] >> (7 - m_Position % 8)) & 1u : 0u;
            value = value << 1 | bit;
        }
        return value;
    }
    // The 32 bits arrive with the sign bit first, so the word 0x3F800000 becomes 1.0f. The copy
    // through memcpy reinterprets the bits without breaking the aliasing rules.
    float Float()
    {
        const uint32_t word = static_cast<uint32_t>(Bits(32));
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
    // The subtraction is unsigned: after a read beyond the end it wraps to a huge number. A check
    // such as "Left() is below 8" therefore proves two things at once, that only the padding of
    // the last byte remains and that the decoding did not run past the message.
    size_t Left() const { return m_Bytes.size() * 8 - m_Position; }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Position = 0;
};

// The header of a captured state message; the reader stands at the payload afterwards. A
// packed field of n bits holds the value's low byte first, then the rest right-aligned.
uint8_t ReadHeader(BitReader& reader, uint32_t& sceneNumber)
{
    // The fields read here add up to 8 + 64 + 8 + 2 + 4 + 8 + 2 = 96 bits, so a message with the
    // short scene form has a header of exactly 12 bytes. The time is skipped because it differs
    // from run to run.
    EXPECT_EQ(reader.Bits(8), 27u) << "the timestamp id";
    reader.Bits(64);
    const uint8_t id = static_cast<uint8_t>(reader.Bits(8));
    EXPECT_EQ(reader.Bits(2), 0u) << "the short scene form";
    EXPECT_EQ(reader.Bits(4), 0u) << "level prefix 0";
    const uint32_t low = static_cast<uint32_t>(reader.Bits(8));
    // The number has ten bits, low byte first. Scene number 300 is 0x12C: the first eight bits
    // give 0x2C, the next two give 1, and 0x2C | 1 << 8 is 300 again.
    sceneNumber = low | static_cast<uint32_t>(reader.Bits(2)) << 8;
    return id;
}

// The scene number of a captured message, 0 for another form.
uint32_t SceneNumberOf(const SentMessage& message)
{
    // Skips timestamp id, time and message id, 8 + 64 + 8 = 80 bits, without checking them. The
    // message must therefore start with the time stamp; one inside a relay envelope would be read
    // at the wrong place. Unlike ReadHeader this raises no test failure, so it can be used to
    // filter a mixed list of messages.
    BitReader reader(message.bytes);
    reader.Bits(80);
    if (reader.Bits(2) != 0)
        return 0;
    reader.Bits(4);
    const uint32_t low = static_cast<uint32_t>(reader.Bits(8));
    return low | static_cast<uint32_t>(reader.Bits(2)) << 8;
}

// Stand-ins of the physics and legacy animation modules' components: the kinds are found by
// class name, the values go through the modules' interfaces, faked here over plain maps.
class Rigidbody : public Component
{
public:
    explicit Rigidbody(MemoryLabel label) : Component(label) {}
    // One record per class, defined in place by the inline static. RegisterModuleStandIns hands
    // its address to the type registry, and both getters answer the same record, so that an object
    // of this class leads to the registered name "Rigidbody".
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Value-initialised, so a copy on the receiving side starts from zeros and a value found there
    // later must have come from a message.
    PhysicsRigidbodyState state{};
};
class Animation : public Component
{
public:
    explicit Animation(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // The length of this vector is the state count the module reports. Receiving writes into the
    // existing elements and does not resize, so a test must give the copy its states before the
    // message arrives.
    std::vector<AnimationStateSyncRecord> states;
};

void RegisterModuleStandIns()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Rigidbody::s_TypeRecord, &Component::s_TypeRecord, "Rigidbody", 775361,
                                                       &ProduceObjectOfClass<Rigidbody>, sizeof(Rigidbody), false));
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Animation::s_TypeRecord, &Component::s_TypeRecord, "Animation", 775362,
                                                       &ProduceObjectOfClass<Animation>, sizeof(Animation), false));
}
// An object at namespace scope, so the registration function is handed over during static
// initialisation, before a test body can produce one of these components.
test::TestClassRegistration s_StandInRegistration(&RegisterModuleStandIns);

PhysicsModuleInterface MakePhysics()
{
    // Both functions cast the component without a check, so they may only be given this file's
    // Rigidbody. The state is copied as a whole in either direction; the interface members not set
    // here keep their defaults.
    PhysicsModuleInterface physics;
    physics.GetRigidbodyState = [](Component& body, PhysicsRigidbodyState& out) { out = static_cast<Rigidbody&>(body).state; };
    physics.SetRigidbodyState = [](Component& body, const PhysicsRigidbodyState& state) { static_cast<Rigidbody&>(body).state = state; };
    return physics;
}
// The tests install a pointer to this object, so it has to outlive them; a local inside a test
// would leave the pointer dangling after its end.
const PhysicsModuleInterface kPhysics = MakePhysics();

AnimationNetworkInterface MakeAnimationStates()
{
    AnimationNetworkInterface states;
    // GetStates and SetStates trust the count they are given and index the vector with it, so the
    // count must not exceed GetStateCount for that component. A copy with two states is thus
    // served with a count of 2, even when the sender has three.
    states.GetStateCount = [](Component& animation) { return static_cast<int32_t>(static_cast<Animation&>(animation).states.size()); };
    states.GetStates = [](Component& animation, AnimationStateSyncRecord* records, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            records[i] = static_cast<Animation&>(animation).states[static_cast<size_t>(i)];
    };
    states.SetStates = [](Component& animation, const AnimationStateSyncRecord* records, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            static_cast<Animation&>(animation).states[static_cast<size_t>(i)] = records[i];
    };
    return states;
}
const AnimationNetworkInterface kAnimationStates = MakeAnimationStates();

class StateSynchronizationTest : public test::RecordingGameObjectTest
{
public:
    // The hook is installed before the managers exist, so no state message can slip by unrecorded.
    // The server goes into the global manager slot, which MakeView later relies on and restores.
    // The client asks the server for its port, so the tests do not depend on a fixed one.
    void SetUp() override
    {
        RecordingGameObjectTest::SetUp();
        Sent().clear();
        NetworkManager::SetStateMessageHook(&RecordSent);
        server = test::ProduceForTest<NetworkManager>();
        client = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
        ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String()), 0);
        // Both ends have to agree before a test starts: the client must know it is connected, and
        // the server must count it. The client's player index is read only after that.
        ASSERT_TRUE(Pump([&] { return client->IsClient() && server->GetConnectionCount() == 1; }));
        clientPlayer = client->GetPlayerIndex();
    }
    void TearDown() override
    {
        // The hook comes off first, so whatever the managers do while they are deleted is not
        // recorded. The base fixture is torn down last, as it was set up first.
        NetworkManager::SetStateMessageHook(nullptr);
        Object::Delete(client);
        Object::Delete(server);
        Sent().clear();
        RecordingGameObjectTest::TearDown();
    }

    // Each turn runs a frame of the server, then one of the client, and only then asks the
    // condition, which may therefore look at the state of either. The answer is false when the
    // time runs out, so callers that need the condition wrap the call in ASSERT_TRUE.
    bool Pump(const std::function<bool()>& condition, double seconds = 20.0)
    {
        return test::WaitUntil(
            [&] {
                server->NetworkUpdate();
                client->NetworkUpdate();
                return condition();
            },
            seconds);
    }
    // Frames until every sent message had time to arrive.
    void Settle()
    {
        // A fixed 150 ms of frames instead of a condition, because several tests expect that
        // something has not changed and there would be nothing to wait for. The result of Pump is
        // dropped: the time condition comes true long before the limit of 20 seconds.
        const uint64_t start = peernet::GetTimeMS();
        Pump([&] { return peernet::GetTimeMS() - start > 150; });
    }

    // A networked object of one manager: its view observes the transform.
    NetworkView* MakeView(NetworkManager* manager, const char* name, const NetworkViewID& id, int32_t synchronization = 1)
    {
        // The view joins whichever manager is in the global slot while it awakes and gets its ID,
        // so the slot points at the wanted one for the whole construction. At the end the server
        // goes back in, not whatever was there before.
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
        GameObject* node = m_Builder.MakeNode(name);
        NetworkView* view = test::ProduceForTest<NetworkView>();
        // The mode is set before the awake, because a view is listed for sending by the mode it
        // has when it is added. Setting it afterwards would leave a view made with mode 0 unsent,
        // as the "late" view further down shows.
        view->SetStateSynchronization(synchronization);
        // The view joins its game object before Reset, so that the node's transform is there to be
        // observed. A view built without a game object observes nothing.
        node->AppendComponentPair(view);
        view->Reset();
        view->AwakeFromLoad(kAwakeModeDefault);
        view->SetViewID(id);
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        return view;
    }
    static Transform& TransformOf(NetworkView* view) { return *view->GetGameObject().QueryTransform(); }
    // The port alone identifies the receiver, since every peer here has the address 127.0.0.1. The
    // messages are returned as copies, so a list taken earlier stays usable after Sent().clear().
    std::vector<SentMessage> SentTo(const NetworkManager& receiver) const
    {
        std::vector<SentMessage> picked;
        for (const SentMessage& message : Sent())
            if (message.destination.port == receiver.GetInternalPort())
                picked.push_back(message);
        return picked;
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    int32_t clientPlayer = -1;
};

TEST_F(StateSynchronizationTest, AFreshViewHasTheDefaultsAndObservesItsTransform)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("NetworkView", false);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 148);
    EXPECT_TRUE(type->IsDerivedFrom(Behaviour::GetStaticTypeRecord()));
    NetworkView* view = MakeView(server, "fresh", NetworkViewID::MakeSceneID(3));
    EXPECT_EQ(view->GetGroup(), 0);
    EXPECT_EQ(view->GetStateSynchronization(), 1);
    EXPECT_EQ(view->GetObserved(), &TransformOf(view));
    // The counterpart to the view above: constructed only, without game object, Reset or awake. It
    // has neither an ID nor an observed component, and a zero owner address, so the values checked
    // on the other view come from those steps and not from the constructor.
    NetworkView bare(kMemBaseObject);
    EXPECT_EQ(bare.GetViewID(), NetworkViewID::Unassigned());
    EXPECT_EQ(bare.GetObserved(), nullptr);
    EXPECT_EQ(bare.GetOwnerAddress().binaryAddress, 0u);
    EXPECT_EQ(view->GetOwnerAddress(), server->GetOwnInternalAddress()) << "a scene ID is the server's";
    // The fixture's client already holds a scope slot when the view gets its ID, so the view
    // starts with one bit, and that bit is set.
    EXPECT_EQ(view->GetScopeBitCount(), 1) << "one slot, in scope";
    EXPECT_TRUE(view->GetScopeBit(0));
}

// The view's own fields close its stored form: struct.pack('<iiqII', 2, 0, 0, 7, 1) from an
// independent writer (mode 2, no observed component, scene number 7, type 1).
const std::vector<uint8_t> kStoredViewTail = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0};

TEST_F(StateSynchronizationTest, TheStoredFormEndsWithModeObservedAndViewIDWithoutItsLevelPrefix)
{
    NetworkView view(kMemBaseObject);
    view.SetStateSynchronization(2);
    NetworkViewID id = NetworkViewID::MakeSceneID(7);
    id.SetLevelPrefix(9);
    view.SetViewID(id);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(view);
    // The size is asserted first because the next check steps back 24 bytes from the end; on a
    // shorter buffer that would form an iterator before its start. The 24 bytes are 4 for the
    // mode, 12 for the reference and 8 for the view ID, the same sizes as the type tree rows
    // below.
    ASSERT_GE(bytes.size(), kStoredViewTail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(kStoredViewTail.size()), bytes.end()), kStoredViewTail)
        << "the level prefix is not stored";

    NetworkView read(kMemBaseObject);
    // The reader has to consume as many bytes as were written. The ID read back equals a plain
    // scene ID 7 with no level prefix, although the view was written with prefix 9.
    EXPECT_EQ(test::ReadObjectBytes(bytes, read), bytes.size());
    EXPECT_EQ(read.GetStateSynchronization(), 2);
    EXPECT_EQ(read.GetViewID(), NetworkViewID::MakeSceneID(7));

    TypeTree tree;
    test::BuildObjectTypeTree(view, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Rows are taken from m_StateSynchronization onwards, and once the first is in, every later
    // one is kept too. The base class's fields stay out of the comparison, while a field added
    // after the view ID would make it fail.
    std::vector<test::NodeRow> own;
    for (const test::NodeRow& row : rows)
        if (!own.empty() || row.name == "m_StateSynchronization")
            own.push_back(row);
    // Children carry their parent's flags in this tree (the reference parts add their own 0x1).
    const std::vector<test::NodeRow> expected = {
        {1, "m_StateSynchronization", "int", 4, 0x800000},
        {1, "m_Observed", "PPtr<Component>", 12, 0},
        {2, "m_FileID", "int", 4, 0x1},
        {2, "m_PathID", "SInt64", 8, 0x1},
        {1, "m_ViewID", "NetworkViewID", 8, 0x10},
        {2, "m_ID", "unsigned int", 4, 0x10},
        {2, "m_Type", "unsigned int", 4, 0x10},
    };
    EXPECT_EQ(own, expected);
}

TEST_F(StateSynchronizationTest, ScopeSlotsGivenToPlayersResetTheViewsBitsAndADisconnectForgetsThem)
{
    NetworkView* view = MakeView(server, "slotted", NetworkViewID::MakeSceneID(31));
    // The client has slot 0 and the record added below takes slot 1. The loop then reserves 2, 3
    // and 4 without players, which makes five slots, and the existing view has grown to five bits
    // with them.
    ASSERT_EQ(server->GetScopeSlotCount(), 1) << "the client's";
    NetworkPlayerRecord record;
    record.playerIndex = 40;
    record.address.SetBinaryAddress("127.0.0.1");
    record.address.port = 40040;
    record.scopeIndex = server->AllocateScopeIndex();
    ASSERT_EQ(record.scopeIndex, 1);
    server->AddPlayer(record);
    for (int i = 0; i < 3; ++i)
        server->AllocateScopeIndex();
    EXPECT_EQ(view->GetScopeBitCount(), 5);
    NetworkView* late = MakeView(server, "late", NetworkViewID::MakeSceneID(32));
    EXPECT_EQ(late->GetScopeBitCount(), 5) << "an ID set with five slots taken";
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_TRUE(late->GetScopeBit(slot)) << slot;

    // The slot of a player who left goes to the next one with its bits reset.
    view->SetInitialStateSentBit(1, true);
    view->SetScopeBit(1, false);
    // Removing the player frees slot 1, and the next allocation answers 1 again and not 5. The
    // reset must have happened by the time that allocation returns.
    server->ServerRemovePlayer(record.address);
    EXPECT_EQ(server->AllocateScopeIndex(), 1);
    EXPECT_FALSE(view->GetInitialStateSentBit(1));
    EXPECT_TRUE(view->GetScopeBit(1));

    view->SetInitialStateSentBit(0, true);
    ASSERT_NE(view->GetOwnerAddress().binaryAddress, 0u);
    // A disconnect has to clear the owner's address as well as the sent bits; the assertion before
    // it makes sure there was an address to forget.
    server->Disconnect(0, true);
    EXPECT_EQ(view->GetOwnerAddress().binaryAddress, 0u);
    EXPECT_FALSE(view->GetInitialStateSentBit(0));
}

TEST_F(StateSynchronizationTest, AProxiedPlayerGetsTheMessageInsideARelayEnvelopeSentToTheProxy)
{
    NetworkPlayerRecord relayed;
    relayed.playerIndex = 41;
    // The flag alone makes the difference between the two receivers: the server sends straight to
    // the fixture's client, and for this player wraps the message and addresses it to the proxy.
    // The player's own address, port 40050, then travels only inside the envelope.
    relayed.relayed = true;
    relayed.address.SetBinaryAddress("127.0.0.1");
    relayed.address.port = 40050;
    relayed.scopeIndex = server->AllocateScopeIndex();
    server->AddPlayer(relayed);
    server->proxyAddress.SetBinaryAddress("127.0.0.1");
    server->proxyAddress.port = 40051;
    NetworkView* view = MakeView(server, "relayed", NetworkViewID::MakeSceneID(33));
    TransformOf(view).SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    test::LogCapture log;
    // One pass serves both players, so the direct message can stand as the expected content of the
    // envelope, time stamp included.
    server->SendStateUpdates();
    const std::vector<SentMessage> direct = SentTo(*client);
    std::vector<SentMessage> enveloped;
    for (const SentMessage& message : Sent())
        if (message.destination == server->proxyAddress)
            enveloped.push_back(message);
    ASSERT_EQ(direct.size(), 1u);
    ASSERT_EQ(enveloped.size(), 1u);
    // 134, the inverted address 127.0.0.1, port 40050 big-endian, then the very same message.
    std::vector<uint8_t> expected = {134, 0x80, 0xFF, 0xFF, 0xFE, 0x9C, 0x72};
    // The first seven bytes are the envelope: the id, 7F 00 00 01 with each bit inverted as 80 FF
    // FF FE, and the port 0x9C72, which is 0x9C * 256 + 0x72 = 40050. The payload follows
    // unchanged at a byte boundary.
    expected.insert(expected.end(), direct[0].bytes.begin(), direct[0].bytes.end());
    EXPECT_EQ(enveloped[0].bytes, expected);
    EXPECT_EQ(enveloped[0].reliability, 3);
    // Nothing listens at the proxy's address, so the sending itself fails and is logged. The hook
    // has recorded the message all the same, which is what lets the test examine it.
    EXPECT_TRUE(log.Contains("Failed to send relayed initial update")) << "no proxy is connected";

    // A client behind the proxy puts 133 before the time stamp.
    NetworkView* clients = MakeView(client, "client's copy", NetworkViewID::MakeSceneID(33));
    peernet::BitStream prefixed;
    // Serialising is called directly, so no message leaves. The flag is on for this one call only,
    // because later frames and the teardown would otherwise run as if the client were behind a
    // proxy.
    client->useProxy = true;
    client->SerializeViewState(*clients, prefixed, nullptr, nullptr, 0, 127);
    client->useProxy = false;
    ASSERT_GE(prefixed.GetNumberOfBytesUsed(), 2u);
    EXPECT_EQ(prefixed.GetData()[0], 133);
    EXPECT_EQ(prefixed.GetData()[1], 27);
}

TEST_F(StateSynchronizationTest, ALoadedSceneViewTakesTheManagersLevelPrefixAndAnAllocatedOneDoesNot)
{
    NetworkView* scene = MakeView(server, "scene", NetworkViewID::MakeSceneID(34));
    NetworkView* allocated = MakeView(server, "allocated", NetworkViewID::MakeAllocatedID(35));
    // Both views were awoken before with the default mode and without a prefix. The manager's
    // prefix is changed only now, and the second awake, as loaded from a file, is the one that
    // applies it to the scene ID.
    server->SetLevelPrefix(4);
    for (NetworkView* view : {scene, allocated})
        view->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(scene->GetViewID().m_LevelPrefix, 4u);
    EXPECT_EQ(scene->GetViewID().m_ID, 34u);
    EXPECT_EQ(allocated->GetViewID().m_LevelPrefix, 0u);
    EXPECT_EQ(server->GetAllViews().back(), allocated) << "awake moves a view to the end of allViews";
}

TEST_F(StateSynchronizationTest, GroupsOutsideZeroToThirtyOneAreRefusedAndTheOldGroupStays)
{
    NetworkView* view = MakeView(server, "grouped", NetworkViewID::MakeSceneID(3));
    struct Row
    {
        int32_t value;
        int32_t expected;
        bool refused;
    };
    // The rows build on each other: 31 is accepted first, so the refused 32 and -1 have an old
    // group to leave in place, and 0 then shows that the lower limit is still taken. Each row has
    // its own log capture, so an earlier refusal cannot satisfy a later check.
    for (const Row& row : {Row{31, 31, false}, Row{32, 31, true}, Row{-1, 31, true}, Row{0, 0, false}})
    {
        test::LogCapture log;
        view->SetGroup(row.value);
        EXPECT_EQ(view->GetGroup(), row.expected) << row.value;
        EXPECT_EQ(log.Contains("Groups must be between 0 and 31."), row.refused) << row.value;
    }
}

TEST_F(StateSynchronizationTest, MovedTransformsReachTheClientAndTheDeltaRowsSendOnlyWhatChanged)
{
    NetworkView* source = MakeView(server, "mover", NetworkViewID::MakeSceneID(5));
    NetworkView* copy = MakeView(client, "mover copy", NetworkViewID::MakeSceneID(5));
    Transform& moved = TransformOf(source);
    // Seven of the ten values are not zero. With nothing sent before, each value costs one changed
    // bit and each non-zero one 32 more: 96 + 10 + 7 * 32 = 330 bits, or 42 bytes with 6 bits of
    // padding.
    moved.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));

    server->SendStateUpdates();
    std::vector<SentMessage> sent = SentTo(*client);
    ASSERT_EQ(sent.size(), 1u) << "one initial state";
    EXPECT_EQ(sent[0].reliability, 3);
    {
        // Against an empty previous state every non-zero value travels behind a set bit.
        BitReader reader(sent[0].bytes);
        uint32_t number = 0;
        EXPECT_EQ(ReadHeader(reader, number), 128);
        EXPECT_EQ(number, 5u);
        const float expected[] = {1.0f, 2.0f, 3.0f};
        for (float value : expected)
        {
            // An assertion and not an expectation: if this bit is wrong, the place of each later
            // field is unknown and the following checks would only report noise.
            ASSERT_EQ(reader.Bits(1), 1u);
            EXPECT_EQ(reader.Float(), value);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(reader.Bits(1), 0u) << "rotation x, y, z stay zero";
        ASSERT_EQ(reader.Bits(1), 1u);
        EXPECT_EQ(reader.Float(), 1.0f) << "rotation w";
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(reader.Bits(1), 1u);
            EXPECT_EQ(reader.Float(), 1.0f) << "scale";
        }
        EXPECT_LT(reader.Left(), 8u);
    }
    Settle();
    EXPECT_EQ(TransformOf(copy).GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(copy->HasReceivedInitialState());

    // The next three passes test the threshold of 0.00001 for positions. No move sends nothing;
    // 1.000005 is half the threshold away from the value sent and sends nothing either; 1.00002 is
    // twice the threshold away and goes out.
    Sent().clear();
    server->SendStateUpdates();
    EXPECT_TRUE(SentTo(*client).empty()) << "an unmoved transform sends nothing";
    moved.SetLocalPosition(Vector3f(1.000005f, 2.0f, 3.0f));
    server->SendStateUpdates();
    EXPECT_TRUE(SentTo(*client).empty()) << "a move inside the max delta sends nothing";

    moved.SetLocalPosition(Vector3f(1.00002f, 2.0f, 3.0f));
    server->SendStateUpdates();
    sent = SentTo(*client);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reliability, 3);
    BitReader reader(sent[0].bytes);
    uint32_t number = 0;
    // Message id 127 marks an update where 128 marked the initial state. Only x carries a float,
    // the other nine values cost one clear bit each: 96 + 10 + 32 = 138 bits, again with 6 bits of
    // padding in 18 bytes.
    EXPECT_EQ(ReadHeader(reader, number), 127);
    EXPECT_EQ(reader.Bits(1), 1u) << "x changed";
    EXPECT_EQ(reader.Float(), 1.00002f);
    EXPECT_EQ(reader.Bits(9), 0u) << "nothing else changed";
    EXPECT_LT(reader.Left(), 8u);
    Settle();
    EXPECT_EQ(TransformOf(copy).GetLocalPosition(), Vector3f(1.00002f, 2.0f, 3.0f));
}

TEST_F(StateSynchronizationTest, RigidbodiesAndAnimationsFollowTheServerThroughTheirModulesInterfaces)
{
    // The interfaces are global, so the ones installed before are kept here and put back at the
    // end of the test.
    const PhysicsModuleInterface* savedPhysics = GetPhysicsInterface();
    const AnimationNetworkInterface* savedStates = GetAnimationNetworkInterface();
    SetPhysicsInterface(&kPhysics);
    SetAnimationNetworkInterface(&kAnimationStates);
    NetworkView* bodyView = MakeView(server, "body", NetworkViewID::MakeSceneID(21));
    NetworkView* bodyCopyView = MakeView(client, "body copy", NetworkViewID::MakeSceneID(21));
    NetworkView* animationView = MakeView(server, "animation", NetworkViewID::MakeSceneID(22));
    NetworkView* animationCopyView = MakeView(client, "animation copy", NetworkViewID::MakeSceneID(22));
    Rigidbody* body = test::ProduceForTest<Rigidbody>();
    Rigidbody* bodyCopy = test::ProduceForTest<Rigidbody>();
    Animation* animation = test::ProduceForTest<Animation>();
    Animation* animationCopy = test::ProduceForTest<Animation>();
    bodyView->GetGameObject().AppendComponentPair(body);
    bodyCopyView->GetGameObject().AppendComponentPair(bodyCopy);
    animationView->GetGameObject().AppendComponentPair(animation);
    animationCopyView->GetGameObject().AppendComponentPair(animationCopy);
    // The views observed their transforms until now. Both sides must observe the same kind,
    // because the message carries no kind and the receiver decodes the payload by what its own
    // view observes.
    bodyView->SetObserved(body);
    bodyCopyView->SetObserved(bodyCopy);
    animationView->SetObserved(animation);
    animationCopyView->SetObserved(animationCopy);
    animation->states = {{1, 0.25f, 1.5f}, {0, 0.5f, 0.0f}, {1, 1.0f, 2.75f}};
    // The copy has one state fewer: it reads as many records as it has.
    animationCopy->states = {{0, 0.0f, 0.0f}, {0, 0.0f, 0.0f}};

    // A falling body: each frame's values go out, the receiver holds the last ones sent.
    for (int frame = 0; frame < 8; ++frame)
    {
        // The last frame has t = 0.7, so the body ends at a height of 10 - 4.905 * 0.49, about
        // 7.597, with a velocity of about -6.867. The passes follow each other without a network
        // frame between them; the messages are taken in during Settle.
        const float t = 0.1f * static_cast<float>(frame);
        body->state.position = Vector3f(1.0f, 10.0f - 4.905f * t * t, -2.0f);
        body->state.rotation = Quaternionf(0.0f, std::sin(0.05f * t), 0.0f, std::cos(0.05f * t));
        body->state.velocity = Vector3f(0.0f, -9.81f * t, 0.0f);
        body->state.angularVelocity = Vector3f(0.0f, 0.1f, 0.0f);
        animation->states[0].time = 1.5f + t;
        animation->states[2].weight = 1.0f - 0.05f * t;
        server->SendStateUpdates();
    }
    Settle();
    const PhysicsRigidbodyState& held = bodyCopy->state;
    // The tolerances follow the max deltas: 0.00001 for positions and velocities, 0.0001 for
    // rotations, 0.01 for animation weights and times. A change inside them is not sent, so the
    // copy may rightly stay behind the source by that much.
    EXPECT_NEAR(held.position.y, body->state.position.y, 1e-5);
    EXPECT_NEAR(held.position.x, 1.0f, 1e-5);
    EXPECT_NEAR(held.rotation.y, body->state.rotation.y, 1e-4);
    EXPECT_NEAR(held.rotation.w, body->state.rotation.w, 1e-4);
    EXPECT_NEAR(held.velocity.y, body->state.velocity.y, 1e-5);
    EXPECT_NEAR(held.angularVelocity.y, 0.1f, 1e-5);
    // The sender's third record has no place in the copy and is dropped; the count stays 2 and the
    // first two records are still placed correctly.
    ASSERT_EQ(animationCopy->states.size(), 2u);
    EXPECT_EQ(animationCopy->states[0].enabled, 1);
    EXPECT_NEAR(animationCopy->states[0].time, animation->states[0].time, 0.01);
    EXPECT_NEAR(animationCopy->states[0].weight, 0.25f, 0.01);
    EXPECT_EQ(animationCopy->states[1].enabled, 0);
    EXPECT_NEAR(animationCopy->states[1].weight, 0.5f, 0.01);

    // The initial state of the animation: three records of bool, float, float against zero.
    Sent().clear();
    NetworkPlayerRecord fresh = *server->FindPlayer(clientPlayer);
    // Clearing the sent bit of the client's slot makes the next pass send the initial state again,
    // this time with all three records settled, so the payload can be compared value by value.
    animationView->SetInitialStateSentBit(fresh.scopeIndex, false);
    server->SendStateUpdates();
    bool found = false;
    for (const SentMessage& message : SentTo(*client))
    {
        // The pass may hold messages of the other view too, so only those with scene number 22 are
        // decoded, and the flag shows afterwards that there was one.
        if (SceneNumberOf(message) != 22)
            continue;
        found = true;
        BitReader reader(message.bytes);
        uint32_t number = 0;
        EXPECT_EQ(ReadHeader(reader, number), 128);
        // Each record is one plain bit for enabled, then a changed bit and possibly a float for
        // weight and for time. The second record has time 0, so it takes 35 bits while the other
        // two take 67 each.
        for (const AnimationStateSyncRecord& record : animation->states)
        {
            EXPECT_EQ(reader.Bits(1), record.enabled) << "a bool has no changed bit";
            ASSERT_EQ(reader.Bits(1), record.weight != 0.0f ? 1u : 0u);
            if (record.weight != 0.0f)
            {
                EXPECT_EQ(reader.Float(), record.weight);
            }
            ASSERT_EQ(reader.Bits(1), record.time != 0.0f ? 1u : 0u);
            if (record.time != 0.0f)
            {
                EXPECT_EQ(reader.Float(), record.time);
            }
        }
        EXPECT_LT(reader.Left(), 8u);
    }
    EXPECT_TRUE(found);

    // A non-finite velocity is refused whole.
    const PhysicsRigidbodyState before = bodyCopy->state;
    // One infinite component is enough to have the message refused. The server still sends it: the
    // check is the receiver's, and the copy keeps the values it had before.
    body->state.velocity.x = std::numeric_limits<float>::infinity();
    test::LogCapture log;
    server->SendStateUpdates();
    Settle();
    EXPECT_TRUE(log.Contains("Received a rigidbody state that is not finite for view ID SceneID: 21 Level Prefix: 0. Packet was ignored."));
    EXPECT_EQ(bodyCopy->state.velocity.x, before.velocity.x);
    EXPECT_EQ(bodyCopy->state.position.y, before.position.y);
    SetPhysicsInterface(savedPhysics);
    SetAnimationNetworkInterface(savedStates);
}

TEST_F(StateSynchronizationTest, UnreliableViewsSendEveryValueEveryPassAndAreTakenWithoutAnInitialState)
{
    NetworkView* source = MakeView(server, "unreliable", NetworkViewID::MakeSceneID(6), 2);
    NetworkView* copy = MakeView(client, "unreliable copy", NetworkViewID::MakeSceneID(6), 2);
    const int32_t slot = server->FindPlayer(clientPlayer)->scopeIndex;
    // As if the initial state had gone already: only updates follow.
    source->SetInitialStateSentBit(slot, true);
    TransformOf(source).SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // The second pass runs with an unmoved transform and must still send: an unreliable message
    // may be lost, so each pass carries the full state and does not depend on an earlier one.
    for (int pass = 0; pass < 2; ++pass)
    {
        Sent().clear();
        server->SendStateUpdates();
        const std::vector<SentMessage> sent = SentTo(*client);
        ASSERT_EQ(sent.size(), 1u) << pass;
        EXPECT_EQ(sent[0].reliability, 1) << "unreliable sequenced";
        BitReader reader(sent[0].bytes);
        uint32_t number = 0;
        EXPECT_EQ(ReadHeader(reader, number), 127);
        EXPECT_EQ(reader.Float(), 4.0f) << "no changed bits";
        EXPECT_EQ(reader.Float(), 5.0f);
        EXPECT_EQ(reader.Float(), 6.0f);
        // Without changed bits the size is fixed: 96 header bits and 10 * 32 for the values make
        // 416 bits, exactly 52 bytes. After the three position floats 224 bits are left, with no
        // padding.
        EXPECT_EQ(reader.Left(), 7u * 32u) << "rotation and scale follow in full";
    }
    Settle();
    // The copy took the position although it has seen no initial state. A view in mode 1 refuses
    // such an update, because its message holds only differences.
    EXPECT_FALSE(copy->HasReceivedInitialState());
    EXPECT_EQ(TransformOf(copy).GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f));
}

TEST_F(StateSynchronizationTest, ScopeGroupsKindsAndListChoiceDecideWhatIsSent)
{
    const int32_t slot = server->FindPlayer(clientPlayer)->scopeIndex;
    NetworkView* scoped = MakeView(server, "scoped", NetworkViewID::MakeSceneID(7));
    test::LogCapture log;
    // The fixture knows no player 57. The call answers false and logs the index and the view, and
    // the real player's scope stays as it was.
    EXPECT_FALSE(scoped->SetScope(57, false));
    EXPECT_TRUE(log.Contains("Player index 57 not found when setting scope in network view SceneID: 7 Level Prefix: 0"));

    // Out of scope: nothing; back in: the initial state once, never a second one.
    ASSERT_TRUE(scoped->SetScope(clientPlayer, false));
    server->SendStateUpdates();
    EXPECT_TRUE(SentTo(*client).empty());
    ASSERT_TRUE(scoped->SetScope(clientPlayer, true));
    server->SendStateUpdates();
    ASSERT_EQ(SentTo(*client).size(), 1u);
    // Byte 9 is the message id: byte 0 is the timestamp id and bytes 1 to 8 are the time.
    EXPECT_EQ(SentTo(*client)[0].bytes[9], 128);
    EXPECT_TRUE(scoped->GetInitialStateSentBit(slot));
    // Leaving the scope and coming back does not clear the sent bit, so the client goes on
    // receiving differences against the state it already has.
    scoped->SetScope(clientPlayer, false);
    scoped->SetScope(clientPlayer, true);
    Sent().clear();
    TransformOf(scoped).SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    server->SendStateUpdates();
    ASSERT_EQ(SentTo(*client).size(), 1u);
    EXPECT_EQ(SentTo(*client)[0].bytes[9], 127) << "an update, not a second initial state";

    // A disabled group sends nothing.
    Sent().clear();
    scoped->SetGroup(3);
    // The group is switched off for sending to everyone, so a changed view stays silent. It is
    // switched on again below, and the held-back move then goes out in the next pass; that is why
    // the following checks filter by scene number.
    server->SetSendingGlobal(3, false);
    TransformOf(scoped).SetLocalPosition(Vector3f(19.0f, 0.0f, 0.0f));
    server->SendStateUpdates();
    EXPECT_TRUE(SentTo(*client).empty());
    server->SetSendingGlobal(3, true);

    // An observed component of no synchronised kind: the line every pass, an empty initial state.
    NetworkView* odd = MakeView(server, "odd", NetworkViewID::MakeSceneID(8));
    // The view observes itself: a valid component, but a NetworkView is none of the kinds whose
    // state can be written.
    odd->SetObserved(odd);
    Sent().clear();
    test::LogCapture oddLog;
    server->SendStateUpdates();
    server->SendStateUpdates();
    // The two spaces after "of" belong to the expected text, as the whole line is compared.
    const std::string line = "Network View synchronization of  NetworkView is not supported. Pack the state manually from a script.";
    int lines = 0;
    for (const std::string& message : oddLog.Messages())
        lines += message.find(line) != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 2) << "the first pass's initial state and the second pass's update";
    std::vector<SentMessage> oddSent;
    for (const SentMessage& message : SentTo(*client))
        if (SceneNumberOf(message) == 8)
            oddSent.push_back(message);
    // The initial state goes out even with an empty payload, and it sets the sent bit. The second
    // pass is therefore an update, and an update without content is not sent. The 12 bytes are the
    // 96 bits of the header alone.
    ASSERT_EQ(oddSent.size(), 1u) << "the initial state only";
    EXPECT_EQ(oddSent[0].bytes.size(), 12u) << "header and view ID, no payload";
    EXPECT_EQ(oddSent[0].bytes[9], 128);

    // Listed by the mode at the time of adding: 0 then 1 while enabled stays unsent.
    NetworkView* late = MakeView(server, "late", NetworkViewID::MakeSceneID(9), 0);
    // Changing the mode of an enabled view does not move it to the sending list. Disabling and
    // enabling adds it anew, and only then does the new mode take effect.
    late->SetStateSynchronization(1);
    Sent().clear();
    server->SendStateUpdates();
    for (const SentMessage& message : SentTo(*client))
        EXPECT_NE(SceneNumberOf(message), 9u) << "not listed for sending yet";
    late->SetEnabled(false);
    late->SetEnabled(true);
    Sent().clear();
    server->SendStateUpdates();
    bool lateSent = false;
    for (const SentMessage& message : SentTo(*client))
        lateSent |= SceneNumberOf(message) == 9;
    EXPECT_TRUE(lateSent) << "sent after being enabled again";
}

TEST_F(StateSynchronizationTest, ReceivedStateIsRefusedWithTheLineOfEachCheck)
{
    NetworkView* copy = MakeView(client, "copy", NetworkViewID::MakeSceneID(11));
    // The ID comes from the batch of IDs the client received when it connected, which makes the
    // view below the client's own.
    const NetworkViewID own = client->AllocateViewID();
    ASSERT_NE(own, NetworkViewID::Unassigned()) << "the handshake gave the client a batch";
    NetworkView* owned = MakeView(client, "owned", own);
    EXPECT_EQ(owned->GetOwnerAddress(), client->GetOwnInternalAddress());

    // A message as the server would send it: payload floats for mode 2 or changed bits for mode 1.
    auto message = [](uint8_t id, const NetworkViewID& view, const std::function<void(peernet::BitStream&)>& payload) {
        peernet::BitStream stream;
        stream.Write(static_cast<uint8_t>(27));
        stream.Write(static_cast<uint64_t>(1000));
        stream.Write(id);
        view.Pack(stream);
        payload(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    };
    auto nothing = [](peernet::BitStream&) {};
    SystemAddress stranger;
    stranger.SetBinaryAddress("127.0.0.1");
    stranger.port = 9;
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        SystemAddress from;
        bool throughProxy;
        std::string line;
    };
    // Built at run time, because the server's port is not fixed and appears in the logged line.
    const std::string serverText = AddressText(client->serverAddress).c_str();
    // Each row is meant to pass the checks before its own and to stop at the one it names. The
    // third row, for example, uses the true sender and an existing view and fails only because the
    // client owns that view; the last one comes from the server for a mode 1 view that still lacks
    // its initial state.
    const Row rows[] = {
        {"unknown view", message(127, NetworkViewID::MakeSceneID(77), nothing), client->serverAddress, false,
         "Received state update for view id' SceneID: 77 Level Prefix: 0' but the NetworkView doesn't exist"},
        {"no player record", message(128, NetworkViewID::MakeSceneID(11), nothing), stranger, false,
         "Received state update for view 'SceneID: 11 Level Prefix: 0' and ignored it because the channel 0 is disabled.\n"},
        {"own view", message(127, own, nothing), client->serverAddress, false,
         "State update for an object this players owns has been received. Packet was ignored."},
        {"not through the proxy", message(128, NetworkViewID::MakeSceneID(11), nothing), client->serverAddress, true,
         "State update was received from someone else than the server. Packet was ignored. Sender was " + serverText},
        {"update before any initial state", message(127, NetworkViewID::MakeSceneID(11), nothing), client->serverAddress, false,
         "Received state update for view ID SceneID: 11 Level Prefix: 0 but no initial state has ever been sent. Ignoring message.\n"},
    };
    RakNetGUID guid;
    guid.g = 99;
    server->SetDebugLevel(1);
    for (const Row& row : rows)
    {
        test::LogCapture log;
        client->useProxy = row.throughProxy;
        // The injected packet enters the client's peer with the sender address given here, so a
        // single frame handles it with no wait for a socket. The sender can thus be the server or
        // a stranger without another peer.
        client->GetPeer()->InjectPacket(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), row.from, guid);
        client->NetworkUpdate();
        client->useProxy = false;
        EXPECT_TRUE(log.Contains(row.line)) << row.name;
        // A refused message must not count as the initial state. Otherwise a later update would be
        // applied against values the copy does not have.
        EXPECT_FALSE(copy->HasReceivedInitialState()) << row.name;
    }
    server->SetDebugLevel(0);

    // A non-finite position is refused whole; a finite one lands.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Ten values in sending order: position, rotation, scale. The zeros are written behind set
    // bits as well, which the sender itself would shorten to a clear bit; the receiver reads both
    // forms.
    auto transformState = [&](float x) {
        return message(128, NetworkViewID::MakeSceneID(11), [x](peernet::BitStream& stream) {
            const float values[] = {x, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
            for (float value : values)
            {
                stream.WriteBit(true);
                stream.Write(value);
            }
        });
    };
    test::LogCapture log;
    const std::vector<uint8_t> poisoned = transformState(nan);
    client->GetPeer()->InjectPacket(poisoned.data(), static_cast<uint32_t>(poisoned.size()), client->serverAddress, guid);
    client->NetworkUpdate();
    EXPECT_TRUE(log.Contains("not finite"));
    // The message also held 2 and 3 for y and z, which are finite. They did not land either, so
    // the values are checked before the first of them is applied.
    EXPECT_EQ(TransformOf(copy).GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // The same message with a finite x is accepted right after, so the refusal left the view able
    // to receive.
    const std::vector<uint8_t> sound = transformState(7.0f);
    client->GetPeer()->InjectPacket(sound.data(), static_cast<uint32_t>(sound.size()), client->serverAddress, guid);
    client->NetworkUpdate();
    EXPECT_EQ(TransformOf(copy).GetLocalPosition(), Vector3f(7.0f, 2.0f, 3.0f));
}

TEST_F(StateSynchronizationTest, AClientSendsOnlyItsOwnViewsToTheServerWhichPassesThemOnToNoOneElse)
{
    // Two pairs of views with the roles reversed: the ID allocated by the client belongs to the
    // client on both sides, and scene ID 12 belongs to the server on both.
    const NetworkViewID own = client->AllocateViewID();
    ASSERT_NE(own, NetworkViewID::Unassigned());
    NetworkView* mine = MakeView(client, "client's", own);
    NetworkView* notMine = MakeView(client, "server's copy", NetworkViewID::MakeSceneID(12));
    NetworkView* serverCopy = MakeView(server, "client's on the server", own);
    MakeView(server, "server's", NetworkViewID::MakeSceneID(12));
    EXPECT_EQ(serverCopy->GetOwnerAddress(), server->AddressFromPlayerIndex(clientPlayer)) << "the server knows the owner";
    TransformOf(mine).SetLocalPosition(Vector3f(3.0f, 1.0f, 4.0f));

    // The server's own object is not the client's to move.
    const NetworkView* serverOwn = server->FindViewByID(NetworkViewID::MakeSceneID(12));
    ASSERT_NE(serverOwn, nullptr);
    TransformOf(notMine).SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
    peernet::BitStream forged;
    // Serialising does not ask who owns the view, so the client can produce a well-formed message
    // for an object that is not its own. The refusal has to come from the server's side, which
    // compares the sender with the owner.
    ASSERT_TRUE(client->SerializeViewState(*notMine, forged, nullptr, nullptr, 0, 128));
    {
        test::LogCapture log;
        RakNetGUID guid;
        guid.g = 98;
        server->GetPeer()->InjectPacket(forged.GetData(), forged.GetNumberOfBytesUsed(), server->AddressFromPlayerIndex(clientPlayer),
                                        guid);
        server->NetworkUpdate();
        EXPECT_TRUE(log.Contains("State update for an object this players owns has been received. Packet was ignored."));
        EXPECT_EQ(TransformOf(const_cast<NetworkView*>(serverOwn)).GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    }

    // Of the client's two views only the one it owns is sent, although both have moved.
    client->SendStateUpdates();
    ASSERT_EQ(Sent().size(), 1u) << "only the client's own view, to the server";
    EXPECT_EQ(Sent()[0].destination, client->serverAddress);
    Settle();
    EXPECT_EQ(TransformOf(serverCopy).GetLocalPosition(), Vector3f(3.0f, 1.0f, 4.0f));
    Sent().clear();
    server->SendStateUpdates();
    for (const SentMessage& message : Sent())
    {
        // After the 80 bits of timestamp and message id come the two bits that tell the form of
        // the view ID. Scene IDs have 0 here, and 1 is the form of the client's allocated ID, so
        // the check finds the client's view without decoding the rest.
        BitReader reader(message.bytes);
        reader.Bits(80);
        EXPECT_NE(reader.Bits(2), 1u) << "the owner's view is not sent back to its owner";
    }
}

// The Python peer plays its scenario on a thread while the managers here run their frames.
class PythonLegacyPeer
{
public:
    // RunSystemPython blocks until the script ends, so it has its own thread; the script could not
    // get an answer if the managers' frames stopped meanwhile. The command is captured by value
    // because the local vector is gone when the constructor returns. The thread holds a pointer to
    // this object, hence no copying.
    explicit PythonLegacyPeer(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_legacy_peer.py"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        m_Thread = std::thread([this, command] {
            m_Result = test::RunSystemPython(command);
            // Stored after the result is written, so that Done() answers true only once the output
            // is complete.
            m_Done.store(true);
        });
    }
    // An assertion that fails returns from the test before Finish(). Destroying a std::thread that
    // is still joinable would end the whole process, so the thread is joined here in that case.
    ~PythonLegacyPeer()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    PythonLegacyPeer(const PythonLegacyPeer&) = delete;
    PythonLegacyPeer& operator=(const PythonLegacyPeer&) = delete;

    bool Done() const { return m_Done.load(); }
    // To be called once, and after Done() has answered true: the join makes the result readable
    // without a lock, but it blocks, and while it does no frames run for the script. A second call
    // would join a thread that is no longer joinable.
    std::string Finish()
    {
        m_Thread.join();
        EXPECT_EQ(m_Result.exitCode, 0) << m_Result.output;
        return m_Result.output;
    }

private:
    std::thread m_Thread;
    std::atomic<bool> m_Done{false};
    test::ChildResult m_Result;
};

TEST_F(StateSynchronizationTest, APythonClientGetsOneInitialStateThenUpdatesAndMovesOnlyItsOwnView)
{
    NetworkView* source = MakeView(server, "mover", NetworkViewID::MakeSceneID(5));
    PythonLegacyPeer python({"states", std::to_string(server->GetInternalPort())});
    // Two connections: the fixture's client, which came first, and the Python peer. That order is
    // why its record is the second in the player list.
    ASSERT_TRUE(Pump([&] { return server->GetConnectionCount() == 2; }, 30.0));
    const NetworkPlayerRecord& pythonRecord = server->GetPlayers()[1];
    const dynamic_array<int32_t>& owners = server->GetViewIDPool().GetBatchOwners();
    int32_t batch = -1;
    // The index in the owners' list is the number of the batch, and a batch holds 50 IDs. If batch
    // 2 belongs to the Python player, its first view ID is 2 * 50 = 100. The server makes its view
    // with that ID before the script's state messages are handled.
    for (size_t i = 0; i < owners.size() && batch < 0; ++i)
        if (owners[i] == pythonRecord.playerIndex)
            batch = static_cast<int32_t>(i);
    ASSERT_GT(batch, 0);
    const NetworkViewID own = NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(batch) * 50);
    NetworkView* pythons = MakeView(server, "python's", own);
    EXPECT_EQ(pythons->GetOwnerAddress(), pythonRecord.address);

    test::LogCapture log;
    Sent().clear();
    float x = 0.0f;
    uint64_t lastPass = 0;
    ASSERT_TRUE(Pump(
        [&] {
            // A pass at most every 66 ms or so, about fifteen a second, while Pump runs frames in
            // between. The start value of 0 makes the first pass due at once. Moving x by 0.5 each
            // time puts every step far above the max delta, so there is something to send in each
            // pass.
            if (peernet::GetTimeMS() - lastPass > 66)
            {
                lastPass = peernet::GetTimeMS();
                x += 0.5f;
                TransformOf(source).SetLocalPosition(Vector3f(x, 0.0f, 0.0f));
                server->SendStateUpdates();
            }
            return python.Done();
        },
        60.0));
    const std::string output = python.Finish();
    // The script prints one line of the message ids it received, such as "states 128 127 127". The
    // offset of 7 is the length of "states " with its blank, and the stream stops at the first
    // thing that is no number.
    const size_t statesAt = output.find("states ");
    ASSERT_NE(statesAt, std::string::npos) << output;
    std::vector<int> ids;
    std::istringstream line(output.substr(statesAt + 7, output.find('\n', statesAt) - statesAt - 7));
    for (int id = 0; line >> id;)
        ids.push_back(id);
    ASSERT_GE(ids.size(), 3u) << output;
    EXPECT_EQ(ids[0], 128) << output;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 128), 1) << "one initial state, then updates only: " << output;
    // The script works out its first view ID for itself; it has to match the batch found on the
    // server.
    EXPECT_NE(output.find("own " + std::to_string(batch * 50)), std::string::npos) << output;

    EXPECT_TRUE(log.Contains("State update for an object this players owns has been received. Packet was ignored."))
        << "the server's own view is not the client's to move";
    // The script also sends an update before its initial state. The server refuses it, and the
    // position checked below comes from the messages sent after that.
    EXPECT_TRUE(log.Contains("Received state update for view ID " + std::string(own.ToText().c_str()) +
                             " but no initial state has ever been sent. Ignoring message.\n"));
    EXPECT_EQ(TransformOf(pythons).GetLocalPosition(), Vector3f(7.0f, 5.0f, 6.0f)) << "its initial state, then its update";
    EXPECT_EQ(TransformOf(pythons).GetLocalScale(), Vector3f(1.0f, 1.0f, 1.0f));
    for (const SentMessage& message : Sent())
    {
        BitReader reader(message.bytes);
        reader.Bits(80);
        if (reader.Bits(2) == 1)
        {
            EXPECT_NE(message.destination, pythonRecord.address) << "nobody sends the client its own view";
        }
    }
}

// The payload bits of each observed kind, in both modes (an initial state against an empty
// previous state, and an unreliable update without delta), against an independent writer: the
// server's pass writes the writer's bits for the values, and the writer's message puts the
// values on the client's copy.
TEST_F(StateSynchronizationTest, EveryKindsStateMatchesAnIndependentWriterBothWays)
{
    const PhysicsModuleInterface* savedPhysics = GetPhysicsInterface();
    const AnimationNetworkInterface* savedStates = GetAnimationNetworkInterface();
    SetPhysicsInterface(&kPhysics);
    SetAnimationNetworkInterface(&kAnimationStates);
    // Written in the order the kind sends them; float max deltas as the writer is told them.
    struct Value
    {
        // The values are flattened to floats, with bools as 0 or 1, so that one list can serve the
        // writer, the setting up and the comparison. The max delta stays a text because it is
        // passed on in the command line; bools have none.
        bool isBool;
        float value;
        const char* maxDelta;
    };
    auto floats = [](std::initializer_list<float> values, const char* maxDelta) {
        std::vector<Value> out;
        for (float value : values)
            out.push_back({false, value, maxDelta});
        return out;
    };
    auto join = [](std::vector<std::vector<Value>> parts) {
        std::vector<Value> out;
        for (const std::vector<Value>& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    enum class Kind
    {
        kTransform,
        kRigidbody,
        kAnimation
    };
    struct Row
    {
        const char* name;
        Kind kind;
        int32_t mode;
        std::vector<Value> values;
    };
    // The rotations are unit quaternions, 0.6 and 0.8 giving 0.36 + 0.64 = 1. Zeros are mixed into
    // each kind, so that in the initial state both the clear and the set changed bit occur.
    const std::vector<Value> transform =
        join({floats({1.5f, 0.0f, -2.25f}, "0.00001"), floats({0.0f, 0.6f, 0.0f, 0.8f}, "0.0001"), floats({1.0f, 2.0f, 0.5f}, "0.00001")});
    const std::vector<Value> body = join({floats({0.1f, 5.095f, 0.0f}, "0.00001"), floats({0.0f, 0.0f, 0.6f, 0.8f}, "0.0001"),
                                          floats({0.0f, -9.81f, 0.0f}, "0.00001"), floats({0.0f, 2.0f, -0.003f}, "0.00001")});
    std::vector<Value> states;
    // Each record is enabled, weight, time, in the order in which they are sent.
    const float records[3][3] = {{1.0f, 0.25f, 0.5f}, {0.0f, 0.0f, 1.75f}, {1.0f, 1.0f, 0.0f}};
    for (const auto& record : records)
    {
        states.push_back({true, record[0], nullptr});
        states.push_back({false, record[1], "0.01"});
        states.push_back({false, record[2], "0.01"});
    }
    const Row rows[] = {
        {"transform, initial state", Kind::kTransform, 1, transform}, {"transform, unreliable", Kind::kTransform, 2, transform},
        {"rigidbody, initial state", Kind::kRigidbody, 1, body},      {"rigidbody, unreliable", Kind::kRigidbody, 2, body},
        {"animation, initial state", Kind::kAnimation, 1, states},    {"animation, unreliable", Kind::kAnimation, 2, states},
    };
    uint32_t number = 30;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The counter is raised before use, giving the scene numbers 31 to 36. Each row has a new
        // pair of views, so no sent or received state carries over from the row before.
        const NetworkViewID id = NetworkViewID::MakeSceneID(++number);
        NetworkView* source = MakeView(server, "source", id, row.mode);
        NetworkView* copy = MakeView(client, "copy", id, row.mode);
        const std::vector<float> v = [&] {
            std::vector<float> out;
            for (const Value& value : row.values)
                out.push_back(value.value);
            return out;
        }();
        auto expectValues = [&](NetworkView* view, const std::vector<float>& expected) {
            std::vector<float> got;
            if (row.kind == Kind::kTransform)
            {
                const Transform& t = TransformOf(view);
                const Vector3f p = t.GetLocalPosition(), s = t.GetLocalScale();
                const Quaternionf r = t.GetLocalRotation();
                got = {p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z};
            }
            else if (row.kind == Kind::kRigidbody)
            {
                const PhysicsRigidbodyState& b = static_cast<Rigidbody*>(view->GetObserved())->state;
                got = {b.position.x, b.position.y, b.position.z, b.rotation.x,        b.rotation.y,        b.rotation.z,       b.rotation.w,
                       b.velocity.x, b.velocity.y, b.velocity.z, b.angularVelocity.x, b.angularVelocity.y, b.angularVelocity.z};
            }
            else
            {
                for (const AnimationStateSyncRecord& record : static_cast<Animation*>(view->GetObserved())->states)
                    got.insert(got.end(), {static_cast<float>(record.enabled), record.weight, record.time});
            }
            // Compared for exact equality: the floats travel as their 32 bits, so no rounding is
            // allowed anywhere on the way.
            EXPECT_EQ(got, expected);
        };
        if (row.kind == Kind::kTransform)
        {
            TransformOf(source).SetLocalPositionRotationScale(Vector3f(v[0], v[1], v[2]), Quaternionf(v[3], v[4], v[5], v[6]),
                                                              Vector3f(v[7], v[8], v[9]));
            // The copy starts from a pose of its own, unit scale: the message sets all of it.
            TransformOf(copy).SetLocalPositionRotationScale(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                                                            Vector3f(1.0f, 1.0f, 1.0f));
        }
        else if (row.kind == Kind::kRigidbody)
        {
            Rigidbody* sourceBody = test::ProduceForTest<Rigidbody>();
            Rigidbody* copyBody = test::ProduceForTest<Rigidbody>();
            source->GetGameObject().AppendComponentPair(sourceBody);
            copy->GetGameObject().AppendComponentPair(copyBody);
            sourceBody->state = {Vector3f(v[0], v[1], v[2]), Quaternionf(v[3], v[4], v[5], v[6]), Vector3f(v[7], v[8], v[9]),
                                 Vector3f(v[10], v[11], v[12])};
            source->SetObserved(sourceBody);
            copy->SetObserved(copyBody);
        }
        else
        {
            Animation* sourceAnimation = test::ProduceForTest<Animation>();
            Animation* copyAnimation = test::ProduceForTest<Animation>();
            source->GetGameObject().AppendComponentPair(sourceAnimation);
            copy->GetGameObject().AppendComponentPair(copyAnimation);
            for (size_t i = 0; i < 3; ++i)
                sourceAnimation->states.push_back({static_cast<uint8_t>(v[i * 3] != 0.0f), v[i * 3 + 1], v[i * 3 + 2]});
            // The copy needs its three states beforehand, because receiving fills existing records
            // and does not add any.
            copyAnimation->states.resize(3, AnimationStateSyncRecord{});
            source->SetObserved(sourceAnimation);
            copy->SetObserved(copyAnimation);
        }

        // The writer's bits for the values.
        std::vector<std::string> command = {std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/state_payload_writer.py",
                                            row.mode == 1 ? "1" : "0"};
        for (const Value& value : row.values)
        {
            char text[64];
            if (value.isBool)
                std::snprintf(text, sizeof(text), "b:%d", value.value != 0.0f ? 1 : 0);
            else
                std::snprintf(text, sizeof(text), "f:%.9g:%s", static_cast<double>(value.value), value.maxDelta);
            command.push_back(text);
        }
        const test::ChildResult written = test::RunSystemPython(command);
        ASSERT_EQ(written.exitCode, 0) << written.output;
        std::string bits = written.output;
        // The line end that comes with the script's output would otherwise count as part of the
        // bit text.
        while (!bits.empty() && (bits.back() == '\n' || bits.back() == '\r'))
            bits.pop_back();
        ASSERT_FALSE(bits.empty());

        // This side's pass: the payload after the 96 header bits.
        peernet::BitStream ours;
        dynamic_array<uint8_t> newState(kMemDynamicArray);
        const uint8_t messageId = row.mode == 1 ? 128 : 127;
        // A buffer for the new state without a previous one gives changed bits against an empty
        // state; with neither, every value is written in full. The two cases match the flag given
        // to the writer.
        server->SerializeViewState(*source, ours, row.mode == 1 ? &newState : nullptr, nullptr, 0, messageId);
        const std::vector<uint8_t> ourBytes(ours.GetData(), ours.GetData() + ours.GetNumberOfBytesUsed());
        BitReader reader(ourBytes);
        reader.Bits(96);
        std::string ourBits;
        // The loop runs to the number of bits used and not of bytes, so the padding in the last
        // byte stays out of the text.
        for (uint32_t i = 96; i < ours.GetNumberOfBitsUsed(); ++i)
            ourBits += reader.Bits(1) != 0 ? '1' : '0';
        EXPECT_EQ(ourBits, bits);

        // The writer's message to the client, from the server.
        peernet::BitStream theirs;
        theirs.Write(static_cast<uint8_t>(27));
        theirs.Write(static_cast<uint64_t>(1000));
        theirs.Write(messageId);
        // The real packer writes the view ID, so only the payload is under test here. The writer's
        // bits follow at once, without alignment.
        id.Pack(theirs);
        for (const char bit : bits)
            theirs.WriteBit(bit == '1');
        RakNetGUID guid;
        guid.g = 97;
        client->GetPeer()->InjectPacket(theirs.GetData(), theirs.GetNumberOfBytesUsed(), client->serverAddress, guid);
        client->NetworkUpdate();
        expectValues(copy, v);
        // Only message 128 marks the copy as having its initial state; the unreliable row sends
        // 127, and its values land without that mark.
        EXPECT_EQ(copy->HasReceivedInitialState(), row.mode == 1);
    }
    SetPhysicsInterface(savedPhysics);
    SetAnimationNetworkInterface(savedStates);
}

TEST_F(StateSynchronizationTest, ViewIDsAreCountedAndAssignedDepthFirstAndLookUpsFindListedViews)
{
    GameObject* root = m_Builder.MakeNode("root");
    GameObject* child = m_Builder.MakeNode("child", root);
    GameObject* grandchild = m_Builder.MakeNode("grandchild", child);
    GameObject* sibling = m_Builder.MakeNode("sibling", root);
    std::vector<NetworkView*> views;
    // The views are made in a scrambled order, so that the walk over the tree cannot be mistaken
    // for the order of creation. views[0] is the grandchild, views[1] the sibling, views[2] the
    // root and views[3] the child.
    for (GameObject* node : {grandchild, sibling, root, child})
    {
        NetworkView* view = test::ProduceForTest<NetworkView>();
        node->AppendComponentPair(view);
        view->AwakeFromLoad(kAwakeModeDefault);
        views.push_back(view);
    }
    int32_t remaining = 0;
    const NetworkViewID* cursor = nullptr;
    // Without assigning, the call only adds one to the count for each view below the transform and
    // has no need of IDs, so the cursor may be null.
    NetworkManager::CountOrAssignViewIDs(*root->QueryTransform(), cursor, remaining, false);
    EXPECT_EQ(remaining, 4);
    const NetworkViewID ids[] = {NetworkViewID::MakeAllocatedID(101), NetworkViewID::MakeAllocatedID(102)};
    cursor = ids;
    remaining = 2;
    // When assigning, the count runs down: the root takes it from 2 to 1, the child to 0, and the
    // grandchild finds none left and makes it -1. It stays at -1 although the sibling is still to
    // come, so the walk ends there. A caller recognises too few IDs by the negative number.
    NetworkManager::CountOrAssignViewIDs(*root->QueryTransform(), cursor, remaining, true);
    EXPECT_EQ(remaining, -1) << "too few IDs";
    EXPECT_EQ(views[2]->GetViewID(), ids[0]) << "root first";
    EXPECT_EQ(views[3]->GetViewID(), ids[1]) << "then the child";
    EXPECT_NE(views[0]->GetViewID(), ids[1]) << "the grandchild got none";

    EXPECT_EQ(server->FindViewByID(ids[1]), views[3]);
    test::LogCapture log;
    // An unknown ID answers null and is logged, so a caller has to check the result before using
    // it.
    EXPECT_EQ(server->FindViewByID(NetworkViewID::MakeAllocatedID(999)), nullptr);
    EXPECT_TRUE(log.Contains("View ID AllocatedID: 999 not found during lookup. Strange behaviour may occur"));
    views[0]->SetViewID(NetworkViewID::MakeSceneID(40));
    EXPECT_EQ(server->RepairSceneViewID(views[0], NetworkViewID::MakeSceneID(40)), NetworkViewID::MakeSceneID(40)) << "itself skipped";
    // Scene ID 40 belongs to the grandchild's view, so another view asking for it gets 41. The
    // check before shows that the view holding an ID does not count as its own duplicate.
    EXPECT_EQ(server->RepairSceneViewID(views[1], NetworkViewID::MakeSceneID(40)), NetworkViewID::MakeSceneID(41)) << "a duplicate";
    // Scene number 0 is invalid and is replaced and logged. The replacement is 41 again, next
    // after the 40 in use, and not a free lower number.
    EXPECT_EQ(server->RepairSceneViewID(views[1], NetworkViewID::MakeSceneID(0)), NetworkViewID::MakeSceneID(41));
    EXPECT_TRUE(log.Contains("Fixing invalid scene view ID SceneID: 0 Level Prefix: 0"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
