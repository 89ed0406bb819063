// Network instantiation and destruction: the parameter streams against an independent model,
// the asset table's order, and a server with clients on real peers on 127.0.0.1 (all in this
// process, each manager in the manager slot while its frame step runs, so that the clones' views
// join that manager), the late joiner getting the buffered call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkInstantiate.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/Tests/Fixtures/NetworkPrefabs.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ClonesOn;
using test::kCrateAsset;
using test::kShipAsset;
using test::ViewIDsInOrder;

// Two lowercase hex digits per used byte, in the form the model prints. A stream that ends inside
// a byte still yields that whole byte, so its padding bits are compared as well.
std::string Hex(const peernet::BitStream& stream)
{
    std::string text;
    // Two digits and the terminator snprintf puts after them.
    char byte[3];
    for (uint32_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i)
    {
        std::snprintf(byte, sizeof(byte), "%02x", stream.GetData()[i]);
        text += byte;
    }
    return text;
}

// The model's lines "NAME NBITS HEX", by name.
std::string ModelStream(const std::string& name)
{
    // Being static, the script runs once, at the first call, and each later lookup searches the
    // same captured output.
    static const test::ChildResult model =
        test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/instantiate_stream_model.py"});
    std::istringstream lines(model.output);
    // The space belongs to the prefix, so a name cannot match a longer one that starts the same
    // way. What remains after it is "NBITS HEX", the very text the tests build from their own
    // streams.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + " ", 0) == 0)
            return line.substr(name.size() + 1);
    // Non-fatal, since this function returns a value and gtest's ASSERT macros need a void one.
    // The empty string then makes the caller's comparison fail too.
    ADD_FAILURE() << "the model printed no " << name << ": " << model.output;
    return std::string();
}

// The reference call of the stream tests. It mixes GUID words with and without the top bit set,
// and allocated, scene and hand-filled IDs. The component index keeps its default. WriteWithCount
// borrows its header, so a change here also changes the refusal tests, and the model's "ship" line
// has to follow.
InstantiateCall ShipCall()
{
    InstantiateCall call;
    call.group = 3;
    call.asset = GUID(0x89ABCDEFu, 1u, 0x80000000u, 0xFFFFFFFFu);
    call.position = Vector3f(1.5f, -2.0f, 3.25f);
    // A unit quaternion: 0.6 squared plus 0.8 squared is 1.
    call.rotation = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
    for (const NetworkViewID& id : {NetworkViewID::MakeAllocatedID(51), NetworkViewID::MakeAllocatedID(20000),
                                    NetworkViewID::MakeSceneID(7), NetworkViewID{2, 1023, 1}})
        call.viewIDs.push_back(id);
    return call;
}

// Each call is written once, compared with the model bit for bit, then read back from the same
// stream. Both halves matter: a writer and reader sharing one mistake would still agree with each
// other, but not with the model.
TEST(NetworkInstantiateStream, IsLaidOutAsTheIndependentModelWritesItAndReadsBack)
{
    struct Case
    {
        const char* name;
        InstantiateCall call;
    };
    std::vector<Case> cases;
    cases.push_back({"ship", ShipCall()});
    // The component form: an index other than the default and a single ID.
    InstantiateCall component;
    component.asset = GUID(5, 6, 7, 8);
    component.componentIndex = 1;
    component.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    component.viewIDs.push_back(NetworkViewID::MakeAllocatedID(100));
    cases.push_back({"component", std::move(component)});
    // No IDs at all, so the list is just its count of 0, together with a high group number and a
    // negative rotation part.
    InstantiateCall empty;
    empty.group = 31;
    empty.asset = GUID(1, 2, 3, 4);
    empty.position = Vector3f(-0.5f, 1e6f, 0.125f);
    empty.rotation = Quaternionf(0.5f, -0.5f, 0.5f, -0.5f);
    cases.push_back({"empty", std::move(empty)});

    for (const Case& row : cases)
    {
        peernet::BitStream stream;
        WriteInstantiateCall(stream, row.call);
        // The bit count stands beside the bytes because the hex alone rounds up: 9 bits and 16
        // bits both print as two bytes.
        EXPECT_EQ(std::to_string(stream.GetNumberOfBitsUsed()) + " " + Hex(stream), ModelStream(row.name)) << row.name;
        InstantiateCall read;
        // Fatal, because the field checks below mean nothing once the read has failed.
        ASSERT_EQ(ReadInstantiateCall(stream, read), InstantiateReadResult::kOk) << row.name;
        EXPECT_EQ(read.group, row.call.group);
        EXPECT_EQ(read.asset, row.call.asset);
        EXPECT_EQ(read.componentIndex, row.call.componentIndex);
        EXPECT_EQ(read.position, row.call.position);
        EXPECT_EQ(read.rotation.w, row.call.rotation.w);
        // Both lists are copied into std::vector so that gtest can compare and print them as
        // values.
        EXPECT_EQ(std::vector<NetworkViewID>(read.viewIDs.begin(), read.viewIDs.end()),
                  std::vector<NetworkViewID>(row.call.viewIDs.begin(), row.call.viewIDs.end()))
            << row.name;
    }
    // A destroy carries one packed view ID and nothing else. The large ID makes this the
    // counterpart of the small ones in the ship's list.
    peernet::BitStream destroy;
    NetworkViewID::MakeAllocatedID(600000).Pack(destroy);
    EXPECT_EQ(std::to_string(destroy.GetNumberOfBitsUsed()) + " " + Hex(destroy), ModelStream("destroy"));
}

// A stream whose header is the ship's, then the count and the given number of 16-bit IDs.
void WriteWithCount(peernet::BitStream& stream, int32_t count, int32_t idsWritten)
{
    // With the list emptied, the writer ends on a 32-bit count of 0. Cutting those 32 bits leaves
    // the bare header, after which any count can be written, including ones that disagree with the
    // IDs that follow.
    InstantiateCall call = ShipCall();
    call.viewIDs.clear();
    WriteInstantiateCall(stream, call);
    stream.ResetWritePointer();
    peernet::BitStream header;
    WriteInstantiateCall(header, call);
    // Everything but the count of 0 the writer put last.
    header.ResetReadPointer();
    std::vector<uint8_t> bytes(header.GetData(), header.GetData() + header.GetNumberOfBytesUsed());
    stream.Reset();
    // The length is given in bits, so the cut lands exactly before the count whether or not the
    // header ends on a byte boundary.
    stream.WriteBits(bytes.data(), header.GetNumberOfBitsUsed() - 32, false);
    stream.Write(count);
    for (int32_t i = 0; i < idsWritten; ++i)
        NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(1 + i)).Pack(stream);
}

// The count comes from the wire, so it has to be checked against the bits left before any list is
// sized by it. Each row pairs a claimed count with the number of IDs really written.
TEST(NetworkInstantiateStream, RefusesCountsTheBitsCannotHoldBeforeMakingAList)
{
    struct Case
    {
        int32_t count;
        int32_t written;
        InstantiateReadResult expected;
        size_t ids;
    };
    // The 65537 row writes every ID it claims, so the bits suffice and the refusal must come from
    // a limit on the count itself. In the 0x7FFFFFFF row four IDs are 64 bits, while the claim
    // times 16 is 34359738352, which does not fit in 32 bits: a product taken in 32 bits would
    // wrap and miss it.
    const Case cases[] = {
        {2, 2, InstantiateReadResult::kOk, 2},
        {-1, 0, InstantiateReadResult::kBadCount, 0},
        {3, 2, InstantiateReadResult::kBadCount, 0}, // 32 bits left hold two IDs at most
        {65537, 65537, InstantiateReadResult::kBadCount, 0},
        {0x7FFFFFFF, 4, InstantiateReadResult::kBadCount, 0},
    };
    for (const Case& row : cases)
    {
        peernet::BitStream stream;
        WriteWithCount(stream, row.count, row.written);
        InstantiateCall call;
        EXPECT_EQ(ReadInstantiateCall(stream, call), row.expected) << row.count;
        // A refused count leaves the list empty instead of partly filled.
        EXPECT_EQ(call.viewIDs.size(), row.ids) << row.count;
        EXPECT_EQ(call.asset, ShipCall().asset) << "the header is read whatever the count";
    }

    // Two 32-bit IDs' worth of bits under a count of 4: the 16-bit bound lets it through, the
    // reads run out and keep what they read.
    peernet::BitStream wide;
    // 4 times 16 is 64 bits, just what two 32-bit IDs take up. The third read then finds nothing,
    // which gives a short list of two and a result of its own, apart from the refused count.
    WriteWithCount(wide, 4, 0);
    NetworkViewID::MakeAllocatedID(100000).Pack(wide);
    NetworkViewID::MakeAllocatedID(100001).Pack(wide);
    InstantiateCall call;
    EXPECT_EQ(ReadInstantiateCall(wide, call), InstantiateReadResult::kShortIDList);
    EXPECT_EQ(call.viewIDs.size(), 2u);

    // 64 bits in total, while the asset GUID alone is four 32-bit words, so the stream ends inside
    // the header and the count is never reached.
    peernet::BitStream cut;
    cut.Write(int32_t{3});
    cut.Write(uint32_t{7});
    EXPECT_EQ(ReadInstantiateCall(cut, call), InstantiateReadResult::kTruncated);

    // The hostile count leaves the network label's allocator where it was.
    AllocatorBase* allocator = GetMemorySystem().GetAllocator(kMemNetwork);
    ASSERT_NE(allocator, nullptr);
    // The peak is watched because it only rises: a huge list made and freed again inside the call
    // would leave the used bytes unchanged but still show here.
    const uint64_t peakBefore = allocator->GetPeakUsedBytes();
    const uint64_t usedBefore = allocator->GetUsedBytes();
    peernet::BitStream hostile;
    WriteWithCount(hostile, 0x7FFFFFFF, 16);
    EXPECT_EQ(ReadInstantiateCall(hostile, call), InstantiateReadResult::kBadCount);
    // 4096 bytes leave room for small allocations, while a list of 0x7FFFFFFF IDs would exceed
    // that by far.
    EXPECT_LT(allocator->GetPeakUsedBytes(), std::max(peakBefore, usedBefore) + 4096);
}

// The table is searched both ways, GUID to prefab and prefab to GUID. When several GUIDs name one
// prefab, the answer must not depend on the order of the entries, hence the sorting and the
// lowest-GUID rule checked here.
TEST(NetworkInstantiateAssetTable, OrdersByUnsignedWordsAndKeepsTheLowestGUIDOfAPrefab)
{
    // Word order, not text order: 0x2 before 0x10, and 0x80000000 after 0x7FFFFFFF.
    EXPECT_TRUE(AssetGUIDLess(GUID(2, 0, 0, 0), GUID(0x10, 0, 0, 0)));
    EXPECT_TRUE(GUID::Less(GUID(0x10, 0, 0, 0), GUID(2, 0, 0, 0))) << "the texts order the other way";
    EXPECT_TRUE(AssetGUIDLess(GUID(0x7FFFFFFF, 0, 0, 0), GUID(0x80000000u, 0, 0, 0)));
    EXPECT_TRUE(AssetGUIDLess(GUID(1, 2, 3, 4), GUID(1, 2, 3, 5)));
    // Equal GUIDs are not less than each other. A strict order like this is what sorting requires,
    // and it is how two entries of one GUID can be recognised.
    EXPECT_FALSE(AssetGUIDLess(GUID(1, 2, 3, 4), GUID(1, 2, 3, 4)));

    test::GameObjectBuilder builder;
    GameObject* first = builder.MakeNode("first");
    GameObject* second = builder.MakeNode("second");
    NetworkManager* manager = test::ProduceForTest<NetworkManager>();
    // Given out of order on purpose. The first prefab has two GUIDs of its own, and 0x10 occurs
    // twice with different prefabs, so four entries must shrink to three.
    dynamic_array<AssetToPrefabEntry> table(kMemDynamicArray);
    table.push_back({GUID(0x80000000u, 0, 0, 0), PPtr<GameObject>(first)});
    table.push_back({GUID(0x10, 0, 0, 0), PPtr<GameObject>(second)});
    table.push_back({GUID(2, 0, 0, 0), PPtr<GameObject>(first)});
    table.push_back({GUID(0x10, 0, 0, 0), PPtr<GameObject>(first)}); // a second entry of one GUID: the first stays
    manager->SetAssetToPrefab(table);
    ASSERT_EQ(manager->assetToPrefab.size(), 3u);
    EXPECT_EQ(manager->assetToPrefab[0].first, GUID(2, 0, 0, 0));
    EXPECT_EQ(manager->assetToPrefab[1].first, GUID(0x10, 0, 0, 0));
    EXPECT_EQ(manager->assetToPrefab[2].first, GUID(0x80000000u, 0, 0, 0));
    // The first prefab is listed under 2 and 0x80000000, and the lower one is the answer. The null
    // check is fatal because the next line dereferences the pointer.
    ASSERT_NE(manager->FindAssetOfPrefab(first->GetInstanceID()), nullptr);
    EXPECT_EQ(*manager->FindAssetOfPrefab(first->GetInstanceID()), GUID(2, 0, 0, 0));
    // Shows which 0x10 entry survived: had the later one replaced it, the second prefab would have
    // no GUID left.
    EXPECT_EQ(*manager->FindAssetOfPrefab(second->GetInstanceID()), GUID(0x10, 0, 0, 0));
    // The other direction still works for a GUID that is not its prefab's lowest.
    EXPECT_EQ(manager->FindPrefabOfAsset(GUID(0x80000000u, 0, 0, 0)), first->GetInstanceID());

    // Reset empties the asset table; the prefab table follows at the next awakening.
    manager->Reset();
    // The old answer is still given here, so code that calls Reset must not rely on the prefab
    // lookup until AwakeFromLoad has rebuilt it.
    EXPECT_NE(manager->FindAssetOfPrefab(first->GetInstanceID()), nullptr);
    manager->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(manager->FindAssetOfPrefab(first->GetInstanceID()), nullptr);
    // This manager was made without the fixture, so no TearDown would delete it.
    Object::Delete(manager);
}

// A server and any number of clients in one process. Make records every manager, Pump steps them
// all, and TearDown deletes them. Between calls the server sits in the network manager slot:
// InstantiateOn and Pump swap another manager in and put the server back, and a test that calls a
// client directly must swap it in by itself.
class NetworkInstantiateTest : public test::RecordingGameObjectTest
{
public:
    void SetUp() override
    {
        RecordingGameObjectTest::SetUp();
        // Play mode and the delayed call manager are process-wide, so both are saved here and
        // restored in TearDown, or later tests would inherit them.
        m_WasPlaying = IsPlayModeActive();
        SetPlayModeActive(true);
        m_PreviousDelayed = GetGameManagerByIndex(kManagerSlotDelayedCallManager);
        // A delayed call manager of the fixture's own, because network destruction is finished in
        // the frame's delayed pass, which Pump runs by hand.
        m_Delayed = static_cast<DelayedCallManager*>(ProduceObject(
            DelayedCallManager::GetStaticTypeRecord(), DelayedCallManager::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_Delayed);

        // Built before any manager, since Make hands the finished table to each one it creates.
        test::NetworkPrefabs prefabs = test::BuildNetworkPrefabs(m_Builder);
        ship = prefabs.ship;
        crate = prefabs.crate;
        table = prefabs.table;

        server = Make();
        // The slot is filled before the server starts, keeping to the rule that a manager is in
        // the slot while it works.
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        // Port 0 lets the system choose a free port, so test runs do not collide. Join asks the
        // server which one it got.
        ASSERT_EQ(server->InitializeServer(8, 0, false), 0);
    }
    void TearDown() override
    {
        // The clones first (their views leave the managers), then the managers.
        for (InstanceID id : Clones())
            if (Object* object = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(object, true);
        // Deletes the server and every client, including managers a test made but never connected.
        for (NetworkManager* manager : m_Managers)
            Object::Delete(manager);
        // The slot is emptied once the managers are gone, so the base class does not find a
        // pointer to a deleted one.
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        Object::Delete(m_Delayed);
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_PreviousDelayed);
        SetPlayModeActive(m_WasPlaying);
        RecordingGameObjectTest::TearDown();
    }

    // Makes a manager that knows the prefabs but has no connection. Entering it in the list is
    // what gets it stepped by Pump and deleted by TearDown.
    NetworkManager* Make()
    {
        NetworkManager* manager = test::ProduceForTest<NetworkManager>();
        manager->SetAssetToPrefab(table);
        m_Managers.push_back(manager);
        return manager;
    }
    NetworkManager* Join()
    {
        NetworkManager* client = Make();
        EXPECT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String()), 0);
        // Being connected is not enough: a client needs a range of view IDs before it can number a
        // clone's views, so a test that instantiates right after Join depends on the second
        // condition.
        EXPECT_TRUE(Pump([&] { return client->IsClient() && client->GetViewIDPool().GetAvailableRanges().size() > 0; }));
        return client;
    }
    // Each manager's frame step with it in the slot, then the frame's delayed destruction.
    bool Pump(const std::function<bool()>& condition, double seconds = 20.0)
    {
        // One round steps the managers in the order they were made, server first, and only then
        // tests the condition, with the server back in the slot. A message may need several rounds
        // to arrive. The result is false if the time runs out.
        return test::WaitUntil(
            [&] {
                for (NetworkManager* manager : m_Managers)
                {
                    SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
                    manager->NetworkUpdate();
                }
                // After all the managers, so that destructions any of them queued in this round
                // are finished before the condition looks.
                m_Delayed->Update(kDelayedCallRunFrame);
                SetGameManagerByIndex(kManagerSlotNetworkManager, server);
                return condition();
            },
            seconds);
    }
    // Keeps everything running for a little over 300 ms. Used before checking that something did
    // not happen, where there is no condition to wait for.
    void Settle()
    {
        const uint64_t start = peernet::GetTimeMS();
        Pump([&] { return peernet::GetTimeMS() - start > 300; });
    }
    // The manager must hold the slot during the call, or the clone's views would join another
    // manager. The fixed rotation is a unit turn about y, whose 0.6 and 0.8 are looked for again
    // on the remote copies.
    Object* InstantiateOn(NetworkManager* manager, Object* prefab, const Vector3f& position, int32_t group = 0)
    {
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
        Object* clone = manager->Instantiate(prefab, position, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), group);
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        return clone;
    }
    // Instance IDs, not pointers, because destroying one clone can take others out of the lists
    // being walked. An ID may appear twice, once by its views and once from extraClones: TearDown
    // looks each one up first and passes over those already gone.
    std::vector<InstanceID> Clones() const
    {
        std::vector<InstanceID> ids;
        for (const NetworkManager* manager : m_Managers)
            for (GameObject* root : ClonesOn(manager))
                ids.push_back(root->GetInstanceID());
        for (InstanceID id : extraClones)
            ids.push_back(id);
        return ids;
    }

    dynamic_array<AssetToPrefabEntry> table{kMemDynamicArray};
    GameObject* ship = nullptr;
    GameObject* crate = nullptr;
    NetworkManager* server = nullptr;
    // Clones that ClonesOn cannot find because they have no views. A test adds them by hand so
    // that TearDown destroys them.
    std::vector<InstanceID> extraClones;

private:
    // Owned by the fixture and deleted in TearDown. The server is the first entry.
    std::vector<NetworkManager*> m_Managers;
    DelayedCallManager* m_Delayed = nullptr;
    Object* m_PreviousDelayed = nullptr;
    bool m_WasPlaying = false;
};

// The IDs are handed out once, by the manager that instantiates, and travel with the call. Every
// copy, the late joiner's too, must carry the same IDs on the same views, or later messages would
// reach the wrong view.
TEST_F(NetworkInstantiateTest, AServersCopyAppearsOnEveryClientAndTheLateJoinerWithOneSetOfIDsInViewOrder)
{
    NetworkManager* client = Join();
    Object* made = InstantiateOn(server, ship, Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsDerivedFrom(GameObject::GetStaticTypeRecord()));
    GameObject& own = static_cast<GameObject&>(*made);
    EXPECT_STREQ(own.GetName(), "Ship(Clone)");
    const std::vector<std::string> ids = ViewIDsInOrder(own);
    // The server's first batch starts at 1: the four IDs in the walk's order.
    EXPECT_EQ(ids, (std::vector<std::string>{"AllocatedID: 1", "AllocatedID: 2", "AllocatedID: 3", "AllocatedID: 4"}));
    // Four zeros, one per view: the IDs are written to the clone, not to the prefab it came from.
    EXPECT_EQ(ViewIDsInOrder(*ship), (std::vector<std::string>(4, "AllocatedID: 0"))) << "the prefab keeps its own";
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server->GetRPCBuffer()[0].viewID, NetworkViewID::MakeAllocatedID(1)) << "buffered under the first ID";

    ASSERT_TRUE(Pump([&] { return ClonesOn(client).size() == 1; }));
    GameObject& copy = *ClonesOn(client)[0];
    EXPECT_EQ(ViewIDsInOrder(copy), ids);
    EXPECT_EQ(copy.QueryTransform()->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(copy.QueryTransform()->GetRotation().y, 0.6f, 1e-6f);
    EXPECT_NEAR(copy.QueryTransform()->GetRotation().w, 0.8f, 1e-6f);
    EXPECT_EQ(copy.QueryTransform()->GetChildCount(), 2u);

    // Joins after the call was sent, so it can learn of the ship only from the server's buffer.
    NetworkManager* late = Join();
    ASSERT_TRUE(Pump([&] { return ClonesOn(late).size() == 1; })) << "the buffered call reaches the late joiner";
    EXPECT_EQ(ViewIDsInOrder(*ClonesOn(late)[0]), ids);
    // Gives a repeated delivery time to show up before the copies are counted.
    Settle();
    EXPECT_EQ(ClonesOn(client).size(), 1u) << "nobody made a second copy";
    EXPECT_EQ(ClonesOn(server).size(), 1u);
}

// The client numbers and makes its copy at once; the server then makes its own, passes the call on
// and buffers it. Unlike the server's own calls, which are buffered under their first view ID, a
// client's call is stored under the unassigned one, with sender and group kept.
TEST_F(NetworkInstantiateTest, AClientsCopyIsForwardedToTheOtherClientAndBufferedUnderTheUnassignedID)
{
    NetworkManager* client = Join();
    NetworkManager* other = Join();
    Object* made = InstantiateOn(client, ship, Vector3f(4.0f, 5.0f, 6.0f), 2);
    ASSERT_NE(made, nullptr);
    const std::vector<std::string> ids = ViewIDsInOrder(static_cast<GameObject&>(*made));
    ASSERT_EQ(ids.size(), 4u);
    // Component 1 of the ship's root is its network view; the cast relies on the prefab being
    // built that way.
    const NetworkViewID first = static_cast<NetworkView*>(static_cast<GameObject*>(made)->GetComponentPtrAtIndex(1))->GetViewID();
    EXPECT_EQ(client->ViewIDOwner(first), client->GetPlayerIndex()) << "IDs of the client's own batch";
    ASSERT_TRUE(Pump([&] { return ClonesOn(server).size() == 1 && ClonesOn(other).size() == 1; }));
    EXPECT_EQ(ViewIDsInOrder(*ClonesOn(server)[0]), ids);
    EXPECT_EQ(ViewIDsInOrder(*ClonesOn(other)[0]), ids);
    EXPECT_EQ(ClonesOn(other)[0]->QueryTransform()->GetPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server->GetRPCBuffer()[0].viewID, NetworkViewID::Unassigned());
    // The record names the client, not the server that stored it.
    EXPECT_EQ(server->GetRPCBuffer()[0].sender, client->GetPlayerIndex());
    EXPECT_EQ(server->GetRPCBuffer()[0].group, 2);
    Settle();
    EXPECT_EQ(ClonesOn(client).size(), 1u) << "the server does not send it back";
}

// Three refusals in turn: no connection, an object that is not in the asset table, and an object
// that is neither a component nor a game object. Each gives null and its own log line.
TEST_F(NetworkInstantiateTest, RefusalsLogTheirReasonAndMakeNothing)
{
    test::LogCapture log;
    NetworkManager* idle = Make();
    EXPECT_EQ(InstantiateOn(idle, ship, Vector3f()), nullptr);
    EXPECT_TRUE(log.Contains("Failed Network.Instantiate because we are not connected."));

    GameObject* stray = m_Builder.MakeNode("Stray");
    // Sent through the running server, so the connection check is passed and the prefab check is
    // the one that refuses.
    EXPECT_EQ(InstantiateOn(server, stray, Vector3f()), nullptr);
    EXPECT_TRUE(log.Contains("The object Stray must be a prefab in the project view."));
    // A manager serves as the object of a wrong type.
    EXPECT_EQ(InstantiateOn(server, idle, Vector3f()), nullptr);
    EXPECT_TRUE(log.Contains("reference must be a component or game object."));
    // The checks come before anything is sent, so a refused call leaves no entry for late joiners.
    EXPECT_TRUE(server->GetRPCBuffer().empty()) << "nothing was sent";
}

TEST_F(NetworkInstantiateTest, AComponentPrefabTravelsAsItsIndexAndAViewlessPrefabWithNone)
{
    NetworkManager* client = Join();
    // The ship's root view, passed as a component in place of the game object.
    Component* shipView = ship->GetComponentPtrAtIndex(1);
    Object* made = InstantiateOn(client, shipView, Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsDerivedFrom(NetworkView::GetStaticTypeRecord())) << "the copied component is the answer";
    ASSERT_TRUE(Pump([&] { return ClonesOn(server).size() == 1; }));
    // Equal ID lists show that naming one component still copies the whole object, with all its
    // views, on both sides.
    EXPECT_EQ(ViewIDsInOrder(*ClonesOn(server)[0]), ViewIDsInOrder(static_cast<Component*>(made)->GetGameObject()));

    Object* box = InstantiateOn(server, crate, Vector3f(9.0f, 0.0f, 0.0f));
    ASSERT_NE(box, nullptr);
    // The crate has no views, so ClonesOn would miss it and TearDown would leave it behind.
    extraClones.push_back(box->GetInstanceID());
    // The client's component call is the first entry, the crate the second.
    ASSERT_EQ(server->GetRPCBuffer().size(), 2u);
    EXPECT_EQ(server->GetRPCBuffer()[1].viewID, NetworkViewID::Unassigned()) << "no views, no first ID";
    // The client's copy has no view to be found by; its arrival shows in the log.
    test::LogCapture log;
    // This client gets both buffered calls replayed. The log capture starts before it joins, so a
    // failure in either would be recorded.
    NetworkManager* late = Join();
    (void)late;
    Settle();
    EXPECT_FALSE(log.Contains("Network.Instantiate on the receiving client failed"));
}

// The calls go straight into the server's InstantiateFromStream, with no peer in between. A
// missing asset or a bad index makes nothing, while a wrong number of IDs is only reported and the
// object is made anyway.
TEST_F(NetworkInstantiateTest, ReceivedCallsWithBadParametersAreRefusedAndMismatchedCountsStillMakeTheObject)
{
    test::LogCapture log;
    struct Case
    {
        GUID asset;
        uint8_t index;
        int32_t ids;
        bool made;
        const char* message;
    };
    // 255 stands for the whole object, while any other index must name an existing component. 200
    // is tried beside 40 because it has the top bit set: read as a signed byte it would be -56 and
    // pass a check for "too large" alone.
    const Case cases[] = {
        {GUID(9, 9, 9, 9), 255, 0, false,
         "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"},
        {kShipAsset, 40, 0, false, "Network.Instantiate component index is out of bounds."},
        {kShipAsset, 200, 0, false, "Network.Instantiate component index is out of bounds."},
        {kCrateAsset, 255, 2, true, "Network.Instantiate received non-matching number of view id's as contained in prefab"},
        {kShipAsset, 255, 2, true, "Network.Instantiate received non-matching number of view id's as contained in prefab"},
    };
    for (const Case& row : cases)
    {
        // Cleared for each row, so the count of one hit belongs to that row's call alone.
        log.Clear();
        InstantiateCall call;
        call.asset = row.asset;
        call.componentIndex = row.index;
        for (int32_t i = 0; i < row.ids; ++i)
            call.viewIDs.push_back(NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(500 + i)));
        peernet::BitStream stream;
        WriteInstantiateCall(stream, call);
        Object* made = server->InstantiateFromStream(stream, SystemAddress(), nullptr);
        EXPECT_EQ(made != nullptr, row.made) << row.message;
        int32_t hits = 0;
        for (const std::string& message : log.Messages())
            hits += message.find(row.message) != std::string::npos ? 1 : 0;
        EXPECT_EQ(hits, 1) << row.message;
        if (made != nullptr)
            extraClones.push_back(made->GetInstanceID());
    }
    // Two IDs for four views: the first two views take them, the rest keep the prefab's.
    ASSERT_EQ(ClonesOn(server).size(), 1u);
    // Only the ship of the last row is found by its views; the crate made in the row before has
    // none.
    EXPECT_EQ(ViewIDsInOrder(*ClonesOn(server)[0]),
              (std::vector<std::string>{"AllocatedID: 500", "AllocatedID: 501", "AllocatedID: 0", "AllocatedID: 0"}));
}

TEST_F(NetworkInstantiateTest, AGroupTheServerDoesNotReceiveFromIsIgnoredAndNotForwarded)
{
    test::LogCapture log;
    server->SetDebugLevel(1);
    NetworkManager* client = Join();
    NetworkManager* other = Join();
    // Set for one player and one group, so the same client's group 6 still gets through.
    server->SetReceivingEnabled(client->GetPlayerIndex(), 5, false);
    // The client makes its own copy regardless; the server's refusal affects only the server and
    // the players it would have forwarded to.
    ASSERT_NE(InstantiateOn(client, ship, Vector3f(), 5), nullptr);
    // Sent after the group-5 call as a marker: a buffer holding exactly one entry, of group 6,
    // shows that the earlier call was not stored.
    ASSERT_NE(InstantiateOn(client, crate, Vector3f(), 6), nullptr);
    ASSERT_TRUE(Pump([&] { return server->GetRPCBuffer().size() == 1; })) << "the group-6 call arrives";
    Settle();
    EXPECT_TRUE(log.Contains("Network.Instantiate was ignored since the group of the network view is disabled."));
    EXPECT_TRUE(ClonesOn(server).empty());
    EXPECT_TRUE(ClonesOn(other).empty()) << "not forwarded";
    EXPECT_EQ(server->GetRPCBuffer()[0].group, 6) << "not buffered";
}

TEST_F(NetworkInstantiateTest, DestroyOnAClientRemovesItsCopyThenTheServersAndTheOtherClients)
{
    NetworkManager* client = Join();
    NetworkManager* other = Join();
    ASSERT_NE(InstantiateOn(client, ship, Vector3f()), nullptr);
    ASSERT_TRUE(Pump([&] { return ClonesOn(server).size() == 1 && ClonesOn(other).size() == 1; }));
    // Read before the destroy, while the client still has its copy to ask.
    const NetworkViewID root = static_cast<NetworkView*>(ClonesOn(client)[0]->GetComponentPtrAtIndex(1))->GetViewID();
    test::LogCapture lines;
    client->SetDebugLevel(1);
    server->SetDebugLevel(2);
    // DestroyByViewID is called directly, without a helper, so the slot is switched by hand and
    // given back to the server right after.
    SetGameManagerByIndex(kManagerSlotNetworkManager, client);
    client->DestroyByViewID(root);
    SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    EXPECT_TRUE(lines.Contains("Destroying object with view ID '" + std::string(root.ToText().c_str()) + "'"));
    // Disabled at once (the root's view leaves the lists), destroyed in the frame's pass.
    const auto listed = [](const NetworkManager* manager, const NetworkViewID& id) {
        for (const dynamic_array<NetworkView*>* list : {&manager->GetSyncedViews(), &manager->GetOtherViews()})
            for (const NetworkView* view : *list)
                if (view->GetViewID() == id)
                    return true;
        return false;
    };
    // No Pump has run since the destroy, so this sees the state at once after the call: gone from
    // the client's list, while the server has not yet read the message.
    EXPECT_FALSE(listed(client, root));
    EXPECT_TRUE(listed(server, root)) << "the server hears of it later";
    ASSERT_TRUE(Pump([&] { return ClonesOn(server).empty() && ClonesOn(other).empty(); }));
    EXPECT_TRUE(lines.Contains("Network destroying view ID '" + std::string(root.ToText().c_str()) + "'")) << "the server's full level";
    server->SetDebugLevel(0);

    // The server's own: gone here and on both clients.
    ASSERT_NE(InstantiateOn(server, ship, Vector3f()), nullptr);
    // The first ship is gone everywhere by now, so a count of one can only mean the new one.
    ASSERT_TRUE(Pump([&] { return ClonesOn(client).size() == 1 && ClonesOn(other).size() == 1; }));
    // The first ship used the client's IDs, so this one is the server's first allocation and its
    // root has ID 1.
    server->DestroyByViewID(NetworkViewID::MakeAllocatedID(1));
    ASSERT_TRUE(Pump([&] { return ClonesOn(server).empty() && ClonesOn(client).empty() && ClonesOn(other).empty(); }));

    test::LogCapture log;
    // An ID that no view has is answered with a log line, and nothing is destroyed.
    server->DestroyByViewID(NetworkViewID::MakeAllocatedID(4000));
    EXPECT_TRUE(log.Contains("Couldn't destroy object because the associate network view was not found"));
}

// One ship per player, so each manager holds three. The counts then go from 3 to 2 when the server
// removes the other client's, and to 1 when the first client removes its own.
TEST_F(NetworkInstantiateTest, DestroyPlayerObjectsTakesOnlyThePlayersViewsAndAClientOnlyItsOwn)
{
    NetworkManager* client = Join();
    NetworkManager* other = Join();
    ASSERT_NE(InstantiateOn(server, ship, Vector3f()), nullptr);
    ASSERT_NE(InstantiateOn(client, ship, Vector3f()), nullptr);
    ASSERT_NE(InstantiateOn(other, ship, Vector3f()), nullptr);
    for (NetworkManager* manager : {server, client, other})
        ASSERT_TRUE(Pump([&] { return ClonesOn(manager).size() == 3; }));

    test::LogCapture log;
    SetGameManagerByIndex(kManagerSlotNetworkManager, client);
    // The refused case: a client naming another player's objects gets a log line and keeps all
    // three ships.
    client->DestroyPlayerObjects(other->GetPlayerIndex());
    EXPECT_TRUE(log.Contains("A client can only destroy his own player objects, " + std::to_string(other->GetPlayerIndex()) +
                             " is a remote player"));
    EXPECT_EQ(ClonesOn(client).size(), 3u);

    SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    server->SetDebugLevel(1);
    // The server, unlike a client, may do this for another player.
    server->DestroyPlayerObjects(other->GetPlayerIndex());
    EXPECT_TRUE(log.Contains("Destroying objects belonging to player " + std::to_string(other->GetPlayerIndex())));
    for (NetworkManager* manager : {server, client, other})
        ASSERT_TRUE(Pump([&] { return ClonesOn(manager).size() == 2; }));

    SetGameManagerByIndex(kManagerSlotNetworkManager, client);
    // Allowed, since the index is the client's own. The Pump calls below put the server back in
    // the slot.
    client->DestroyPlayerObjects(client->GetPlayerIndex());
    for (NetworkManager* manager : {server, client, other})
        ASSERT_TRUE(Pump([&] { return ClonesOn(manager).size() == 1; }));
    // What is left is the server's: its first ID.
    EXPECT_EQ(static_cast<NetworkView*>(ClonesOn(other)[0]->GetComponentPtrAtIndex(1))->GetViewID(), NetworkViewID::MakeAllocatedID(1));

    log.Clear();
    // No player has index 7, so there is nothing to delete and the log says so.
    server->DestroyPlayerObjects(7);
    EXPECT_TRUE(log.Contains("No objects for the given player ID were deleted 7"));
}

// Hand-built calls from an independent client (Fixtures/python_legacy_peer.py "instantiate"):
// the component form is copied whole with the sender's IDs, bad calls are refused with their
// texts on the server and on the other client it forwards them to, a huge count makes no list,
// a disabled group is neither instantiated, forwarded nor buffered, and the destroys work.
TEST_F(NetworkInstantiateTest, HandBuiltCallsOfAnIndependentClientAreCheckedAsTheyArrive)
{
    test::LogCapture log;
    server->SetDebugLevel(1);
    // Joins before the script starts, so it becomes the second player and the script's client the
    // third, index 2.
    NetworkManager* other = Join();
    AllocatorBase* allocator = GetMemorySystem().GetAllocator(kMemNetwork);
    ASSERT_NE(allocator, nullptr);
    // Taken after the join, so that connecting the other client does not count against the bound
    // checked below.
    const uint64_t peakBefore = std::max(allocator->GetPeakUsedBytes(), allocator->GetUsedBytes());

    test::ChildResult result;
    std::atomic<bool> done{false};
    // The child process blocks until the script ends, and the script needs a server that answers,
    // so it runs on a thread of its own while this one pumps. The thread writes result and then
    // done; the test reads result only after joining.
    std::thread peer([&] {
        result = test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_legacy_peer.py", "instantiate",
                                        std::to_string(server->GetInternalPort())});
        done = true;
    });
    // A failed ASSERT leaves the test early, and destroying a std::thread that is still joinable
    // ends the process. This guard is declared after the thread, so it is destroyed first and
    // joins it. The joinable check covers the normal path, where the test has already joined.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{peer};
    // The third player (index 2) may not send in group 3; the peer waits before its calls.
    ASSERT_TRUE(Pump([&] { return server->FindPlayer(2) != nullptr; }));
    // Possible only once the server knows the player, and it has to be done before the script's
    // calls arrive.
    server->SetReceivingEnabled(2, 3, false);
    // The ship lives between its call and its destroy: its IDs are noted on both receivers.
    std::vector<std::string> serverIDs, otherIDs;
    // The IDs are noted inside the condition, at the first round that sees a clone, because the
    // ship may be gone again by the time the script has finished. The longer limit leaves time for
    // the script to start and run its whole sequence.
    ASSERT_TRUE(Pump(
        [&] {
            if (serverIDs.empty() && !ClonesOn(server).empty())
                serverIDs = ViewIDsInOrder(*ClonesOn(server)[0]);
            if (otherIDs.empty() && !ClonesOn(other).empty())
                otherIDs = ViewIDsInOrder(*ClonesOn(other)[0]);
            return done.load();
        },
        60.0));
    // Joined before result is read, so the thread's writes are complete and visible here.
    peer.join();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The script is done, but the last forwarded messages may still be on their way to the other
    // client.
    Settle();

    // The script prints "own N", N being the first view ID of its batch. Four characters are
    // skipped, and std::stoul stops at the first character that is not a digit.
    const std::string ownLine = result.output.substr(result.output.find("own ") + 4);
    const uint32_t own = static_cast<uint32_t>(std::stoul(ownLine));
    // Counts the messages that contain the text, not its occurrences within them. Both managers
    // log to the same capture, so a failure on each gives 2.
    const auto count = [&](const std::string& text) {
        int32_t hits = 0;
        for (const std::string& message : log.Messages())
            hits += message.find(text) != std::string::npos ? 1 : 0;
        return hits;
    };
    // Refused on the server and again on the other client, which gets every accepted call.
    EXPECT_EQ(count("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"), 2);
    EXPECT_EQ(count("Network.Instantiate component index is out of bounds."), 2);
    // The crate's three IDs for no views, and the huge count.
    EXPECT_EQ(count("Network.Instantiate received non-matching number of view id's as contained in prefab"), 4);
    // One only: the server drops the call before forwarding, so the other client never sees it.
    EXPECT_EQ(count("Network.Instantiate was ignored since the group of the network view is disabled."), 1);
    // 65536 bytes allow for the ordinary traffic of the run, far below what a list of the claimed
    // size would take.
    EXPECT_LT(allocator->GetPeakUsedBytes(), peakBefore + 65536) << "no list sized by the count";
    // The destroy of an unknown ID is forwarded as well, so it fails once on each side.
    EXPECT_EQ(count("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 9999' could not be located."), 2);

    // The component call made a whole ship with the sender's IDs; its destroy took it everywhere.
    EXPECT_TRUE(ClonesOn(server).empty());
    EXPECT_TRUE(ClonesOn(other).empty());
    EXPECT_TRUE(log.Contains("Destroying object with view ID") == false) << "a remote destroy is not a local one";
    std::vector<std::string> sent;
    // Four consecutive IDs from the script's batch: with own at 101 they would be 101 to 104.
    for (uint32_t i = 0; i < 4; ++i)
        sent.push_back(NetworkViewID::MakeAllocatedID(own + i).ToText().c_str());
    EXPECT_EQ(serverIDs, sent);
    EXPECT_EQ(otherIDs, sent);
    std::vector<int32_t> groups;
    for (const BufferedRPCRecord& record : server->GetRPCBuffer())
        groups.push_back(record.group);
    // The missing asset, the bad index, the crate, the huge count and the component form. Calls
    // are buffered even when instantiating them failed, and the ship's entry remains after its
    // destroy because it is stored without a view ID.
    EXPECT_EQ(groups, (std::vector<int32_t>{0, 0, 0, 0, 0})) << "the five calls of group 0, the group-3 one not buffered";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
