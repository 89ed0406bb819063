// Network instantiation and destruction: the prefab tables, the sending and receiving sides of
// "__RPCNetworkInstantiate", and destruction by view ID and by player through
// "__RPCNetworkDestroy".
#include "Runtime/LegacyNetworking/NetworkInstantiate.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/LegacyNetworking/ScriptRPC.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
namespace
{
constexpr const char* kInstantiateCallName = "__RPCNetworkInstantiate";
constexpr const char* kDestroyCallName = "__RPCNetworkDestroy";
constexpr const char* kCountMismatchMessage = "Network.Instantiate received non-matching number of view id's as contained in prefab";

// The call's parameter bits as a readable stream (whole bytes; the packer's reads stop at the
// values, not at the padding).
void WrapCallParameters(const RPCParameters& call, peernet::BitStream& stream)
{
    // A call without data leaves the stream empty, so later reads fail instead of touching a null
    // pointer.
    if (call.input != nullptr && call.numberOfBitsOfData > 0)
        stream.WriteBits(call.input, call.numberOfBitsOfData, false);
}

// Works in both directions: when writing, each word passes through unchanged; when reading, it is
// replaced. The casts are there because the words travel as signed 32-bit values, and they keep
// the bits.
void SerializeAssetGUID(BitStreamSerializer& serializer, GUID& guid)
{
    for (uint32_t& word : guid.data)
    {
        int32_t value = static_cast<int32_t>(word);
        serializer.Serialize(value);
        word = static_cast<uint32_t>(value);
    }
}

// The views of a game object itself (not its children), in component order.
int32_t CountOwnNetworkViews(const GameObject& gameObject)
{
    int32_t count = 0;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(NetworkView::GetStaticTypeRecord()))
            ++count;
    }
    return count;
}
} // namespace

// Compares word by word, the first difference deciding: {1, 9, 0, 0} sorts before {2, 0, 0, 0}.
// Equal GUIDs give false, as the standard sort requires of its predicate.
bool AssetGUIDLess(const GUID& a, const GUID& b)
{
    for (int word = 0; word < 4; ++word)
        if (a.data[word] != b.data[word])
            return a.data[word] < b.data[word];
    return false;
}

// The order of the fields is the wire format and must match ReadInstantiateCall step for step. The
// group has to stay first, because RPCNetworkInstantiate reads it alone before it decodes the
// rest. Values are copied to locals since Serialize takes a reference it may write to.
void WriteInstantiateCall(peernet::BitStream& stream, const InstantiateCall& call)
{
    BitStreamSerializer serializer(stream, false);
    int32_t group = call.group;
    serializer.Serialize(group);
    GUID asset = call.asset;
    SerializeAssetGUID(serializer, asset);
    char index = static_cast<char>(call.componentIndex);
    serializer.Serialize(index);
    Vector3f position = call.position;
    serializer.Serialize(position, 0.0f);
    Quaternionf rotation = call.rotation;
    serializer.Serialize(rotation, 0.0f);
    int32_t count = static_cast<int32_t>(call.viewIDs.size());
    serializer.Serialize(count);
    for (NetworkViewID id : call.viewIDs)
        serializer.Serialize(id);
}

// Mirrors WriteInstantiateCall. The results tell apart a stream that ends before the count, a
// count that cannot be true, and a list that ends early. In the last case the IDs read so far stay
// in the call, and InstantiateFromStream still uses them.
InstantiateReadResult ReadInstantiateCall(peernet::BitStream& stream, InstantiateCall& call)
{
    BitStreamSerializer serializer(stream, true);
    serializer.Serialize(call.group);
    SerializeAssetGUID(serializer, call.asset);
    char index = static_cast<char>(kInstantiateWholeGameObject);
    serializer.Serialize(index);
    call.componentIndex = static_cast<uint8_t>(index);
    serializer.Serialize(call.position, 0.0f);
    serializer.Serialize(call.rotation, 0.0f);
    int32_t count = -1;
    serializer.Serialize(count);
    call.viewIDs.clear();
    if (!serializer.IsOk())
        return InstantiateReadResult::kTruncated;
    // Bounded before any list is made: a hostile count must not size an allocation.
    const uint32_t fits = stream.GetNumberOfUnreadBits() / kMinimumPackedViewIDBits;
    // The negative test comes first, which makes the unsigned cast valid. The last test refuses a
    // count that the remaining bits could not hold even if each ID took its smallest packed size.
    if (count < 0 || count > kMaxInstantiateViewIDs || static_cast<uint32_t>(count) > fits)
        return InstantiateReadResult::kBadCount;
    call.viewIDs.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        NetworkViewID id;
        serializer.Serialize(id);
        if (!serializer.IsOk())
            return InstantiateReadResult::kShortIDList;
        call.viewIDs.push_back(id);
    }
    return InstantiateReadResult::kOk;
}

void NetworkManager::SetAssetToPrefab(const dynamic_array<AssetToPrefabEntry>& table)
{
    assetToPrefab = table;
    RebuildPrefabToAsset();
}

void NetworkManager::RebuildPrefabToAsset()
{
    // The asset table is an ordered map: sorted by the words, one entry per GUID (the first kept).
    std::stable_sort(assetToPrefab.begin(), assetToPrefab.end(),
                     [](const AssetToPrefabEntry& a, const AssetToPrefabEntry& b) { return AssetGUIDLess(a.first, b.first); });
    assetToPrefab.erase(std::unique(assetToPrefab.begin(), assetToPrefab.end(),
                                    [](const AssetToPrefabEntry& a, const AssetToPrefabEntry& b) { return a.first == b.first; }),
                        assetToPrefab.end());
    // The reverse table is built anew from the cleaned one, so the two agree after each rebuild.
    m_PrefabToAsset.clear();
    for (const AssetToPrefabEntry& entry : assetToPrefab)
        m_PrefabToAsset.push_back(PrefabAsset{entry.second.GetInstanceID(), entry.first});
    // Filled in GUID order: a prefab listed under two GUIDs keeps the lowest one.
    std::stable_sort(m_PrefabToAsset.begin(), m_PrefabToAsset.end(),
                     [](const PrefabAsset& a, const PrefabAsset& b) { return a.prefab < b.prefab; });
    // Example: prefab 50 is listed under GUIDs A and B, with A lower. The stable sort keeps (50,
    // A) ahead of (50, B) and only (50, A) survives, so this peer sends A. Received calls naming B
    // still resolve, because assetToPrefab keeps both.
    m_PrefabToAsset.erase(std::unique(m_PrefabToAsset.begin(), m_PrefabToAsset.end(),
                                      [](const PrefabAsset& a, const PrefabAsset& b) { return a.prefab == b.prefab; }),
                          m_PrefabToAsset.end());
}

// The binary search relies on the order by prefab ID that RebuildPrefabToAsset leaves. The result
// points into the table, so it must not be held across a rebuild. Null means the object is not a
// listed prefab.
const GUID* NetworkManager::FindAssetOfPrefab(InstanceID prefab) const
{
    const auto found = std::lower_bound(m_PrefabToAsset.begin(), m_PrefabToAsset.end(), prefab,
                                        [](const PrefabAsset& entry, InstanceID id) { return entry.prefab < id; });
    return found != m_PrefabToAsset.end() && found->prefab == prefab ? &found->asset : nullptr;
}

InstanceID NetworkManager::FindPrefabOfAsset(const GUID& asset) const
{
    // The table may have been edited without a rebuild; a plain walk finds the entry either way.
    for (const AssetToPrefabEntry& entry : assetToPrefab)
        if (entry.first == asset)
            return entry.second.GetInstanceID();
    return 0;
}

// Encodes the call, sends it to the others, then builds the local copy by decoding the same stream
// through InstantiateFromStream. The caller's object therefore takes the same path, with the same
// view IDs, as the remote ones. Returns null when not connected, when the prefab is refused or
// when the local instantiation fails.
Object* NetworkManager::Instantiate(Object* prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group)
{
    if (!IsServer() && !IsClient())
    {
        NetLogError(nullptr, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* gameObject = nullptr;
    int32_t componentIndex = -1;
    if (prefab != nullptr && prefab->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        gameObject = static_cast<GameObject*>(prefab);
    else if (prefab != nullptr && prefab->IsDerivedFrom(Component::GetStaticTypeRecord()))
    {
        // A component stands for its whole game object; its index tells receivers which component
        // to clone from.
        gameObject = static_cast<Component*>(prefab)->GetGameObjectPtr();
        componentIndex = gameObject != nullptr ? gameObject->GetComponentIndex(static_cast<Component*>(prefab)) : -1;
        // The index travels as a signed char whose negative values the receivers refuse.
        if (componentIndex < 0 || componentIndex > 127)
            gameObject = nullptr;
    }
    // Reached for null, for an object of another type, for a component without a game object and
    // for an index outside 0 to 127.
    if (gameObject == nullptr)
    {
        NetLogError(prefab, "The prefab '%s' reference must be a component or game object.", prefab != nullptr ? prefab->GetName() : "");
        return nullptr;
    }
    // Looked up by the game object even when a component was passed, since the table is searched
    // for game object prefabs.
    const GUID* asset = FindAssetOfPrefab(gameObject->GetInstanceID());
    if (asset == nullptr)
    {
        NetLogError(prefab, "The object %s must be a prefab in the project view.", prefab->GetName());
        return nullptr;
    }

    int32_t viewCount = 0;
    const NetworkViewID* unused = nullptr;
    // A counting pass (false): nothing is assigned yet. The receiving side runs the same walk with
    // true, so both visit the views alike. An object without a transform has no hierarchy to walk,
    // so its own components are counted.
    if (Transform* root = gameObject->QueryTransform())
        CountOrAssignViewIDs(*root, unused, viewCount, false);
    else
        viewCount = CountOwnNetworkViews(*gameObject);

    InstantiateCall call;
    call.group = group;
    call.asset = *asset;
    call.componentIndex = componentIndex < 0 ? kInstantiateWholeGameObject : static_cast<uint8_t>(componentIndex);
    call.position = position;
    call.rotation = rotation;
    call.viewIDs.reserve(static_cast<size_t>(viewCount));
    // One ID per view, allocated here before sending, so that each peer gives its copy the IDs
    // chosen by the instantiating one.
    for (int32_t i = 0; i < viewCount; ++i)
        call.viewIDs.push_back(AllocateViewID());

    peernet::BitStream stream;
    WriteInstantiateCall(stream, call);
    // The call is buffered under the first view ID; a prefab without views goes under the
    // unassigned ID.
    DispatchRPC(kInstantiateCallName, kRPCBufferedAll, stream, call.viewIDs.empty() ? NetworkViewID::Unassigned() : call.viewIDs[0], group);
    // The local decode below has to begin at the group again.
    stream.ResetReadPointer();
    const uint64_t now = GetNetworkTimeMS();
    // The local copy reports this peer's own address as sender and the present network time as its
    // timestamp.
    return InstantiateFromStream(stream, GetOwnInternalAddress(), &now);
}

// Shared by the local and the received path. It decodes the call, finds the prefab by its GUID,
// clones it, assigns the view IDs, and only then wakes the clone and notifies it. Failures up to
// the clone return null; a view ID mismatch is logged and the object is kept. A null timestamp
// means the call carried none.
Object* NetworkManager::InstantiateFromStream(peernet::BitStream& stream, const SystemAddress& sender, const uint64_t* remoteTimestamp)
{
    InstantiateCall call;
    const InstantiateReadResult read = ReadInstantiateCall(stream, call);
    if (read == InstantiateReadResult::kTruncated)
    {
        NetLogError(nullptr, "Network.Instantiate received a parameter stream that ended before its view ID count.");
        return nullptr;
    }
    if (read == InstantiateReadResult::kBadCount)
    {
        NetLogError(nullptr, kCountMismatchMessage);
        return nullptr;
    }

    if (assetToPrefab.empty())
    {
        NetLogError(nullptr, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    // Kept apart from the ID, because a listed entry can have prefab ID 0. An unknown GUID and an
    // entry without a usable prefab are then reported differently.
    bool listed = false;
    InstanceID prefabID = 0;
    for (const AssetToPrefabEntry& entry : assetToPrefab)
        if (entry.first == call.asset)
        {
            listed = true;
            prefabID = entry.second.GetInstanceID();
            break;
        }
    if (!listed)
    {
        NetLogError(nullptr, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    Object* prefabObject = prefabID != 0 ? DereferenceInstanceID(prefabID) : nullptr;
    if (prefabObject == nullptr || !prefabObject->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
    {
        NetLogError(nullptr, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    GameObject& prefab = static_cast<GameObject&>(*prefabObject);
    Object* source = &prefab;
    if (call.componentIndex != kInstantiateWholeGameObject)
    {
        // Read back as signed: 200 becomes -56 and is refused, so 127 is the highest index that
        // can be accepted.
        const int32_t index = static_cast<int8_t>(call.componentIndex);
        Component* component = index >= 0 && index < prefab.GetComponentCount() ? prefab.GetComponentPtrAtIndex(index) : nullptr;
        if (component == nullptr)
        {
            NetLogError(nullptr, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = component;
    }

    CloneIDList clones(kMemTempAlloc);
    // Awake is held back so the views have their network IDs before any script on the clone runs.
    Object* clone = InstantiateWithoutAwake(*source, nullptr, call.position, call.rotation, clones);
    if (clone == nullptr)
        return nullptr;
    Transform* root = GetTransformOfObject(*clone);
    // Starts at the number of IDs received, and the walk takes one off per view. Three IDs for a
    // prefab with two views leave 1, which is reported as a mismatch.
    int32_t remaining = static_cast<int32_t>(call.viewIDs.size());
    if (root != nullptr)
    {
        const NetworkViewID* cursor = call.viewIDs.data();
        CountOrAssignViewIDs(*root, cursor, remaining, true);
    }
    if (remaining != 0 || read == InstantiateReadResult::kShortIDList)
        NetLogError(nullptr, kCountMismatchMessage);

    AwakeClonedObjects(clone, clones);
    // Waking runs script code that may destroy the clone, so the pointer is tested again and the
    // root is fetched anew instead of reusing the earlier one.
    if (clone == nullptr)
        return nullptr;
    if (Transform* awakeRoot = GetTransformOfObject(*clone))
        DeliverOnNetworkInstantiate(*awakeRoot, sender, remoteTimestamp);
    return clone;
}

// Destroys the local object first, then tells the others. An unknown ID is only logged and nothing
// is sent.
void NetworkManager::DestroyByViewID(const NetworkViewID& viewID)
{
    if (m_DebugLevel > 0)
        MORIX_LOG_INFO("Destroying object with view ID '%s'", viewID.ToText().c_str());
    NetworkView* view = FindViewByID(viewID);
    if (view == nullptr)
    {
        NetLogError(nullptr, "Couldn't destroy object because the associate network view was not found");
        return;
    }
    // Read now, because the view goes away with its object and the group is still needed for
    // sending.
    const int32_t group = view->GetGroup();
    DestroyObjectFromScript(view->GetGameObject().GetInstanceID(), -1.0f);
    m_Scratch.Reset();
    viewID.Pack(m_Scratch);
    // A client reports to the server alone (player 0), whose RPCNetworkDestroy passes the call on.
    // The server addresses the clients itself; the default address leaves none of them out.
    if (IsClient())
        CallOnPlayer(kDestroyCallName, FindPlayer(0), m_Scratch, group);
    else
        CallOnAllClients(kDestroyCallName, m_Scratch, peernet::HIGH_PRIORITY, SystemAddress(), nullptr, group);
}

// The server may name any player, a client only itself. Ownership is looked up in the view ID
// pool, not stored on the view.
void NetworkManager::DestroyPlayerObjects(NetworkPlayer player)
{
    if (IsClient() && player != m_PlayerIndex)
    {
        NetLogError(nullptr, "A client can only destroy his own player objects, %d is a remote player", player);
        return;
    }
    NetLogInfo(nullptr, "Destroying objects belonging to player %d", player);
    bool destroyed = false;
    for (dynamic_array<NetworkView*>* list : {&m_SyncedViews, &m_OtherViews})
    {
        // A snapshot: the destruction unlinks views from the list while the walk goes on.
        dynamic_array<NetworkView*> snapshot(kMemTempAlloc);
        snapshot.reserve(list->size());
        for (NetworkView* view : *list)
            snapshot.push_back(view);
        // Destroying one object can take several views with it: if a parent and its child both
        // have one, destroying the parent also removes the child's. The snapshot still holds that
        // second pointer, so it is looked up in the live list before it is used.
        for (size_t i = 0; i < snapshot.size(); ++i)
        {
            NetworkView* view = snapshot[i];
            // A view destroyed earlier in this walk left the list; only listed ones are examined.
            if (std::find(list->begin(), list->end(), view) == list->end())
                continue;
            if (m_ViewIDPool.OwnerOf(view->GetViewID()) != player)
                continue;
            DestroyByViewID(view->GetViewID());
            destroyed = true;
        }
    }
    if (!destroyed)
        MORIX_LOG_INFO("No objects for the given player ID were deleted %d", player);
}

// Receiving side of Instantiate. The group is read first to decide whether the sender may use it;
// then the stream is rewound and decoded in full.
void RPCNetworkInstantiate(RPCParameters* parameters)
{
    NetworkManager* manager = parameters != nullptr ? NetworkManagerOfPeer(parameters->recipient) : nullptr;
    if (manager == nullptr)
        return;
    peernet::BitStream stream;
    WrapCallParameters(*parameters, stream);
    int32_t group = 0;
    // An unreadable group counts as 0. If the call gets past the group test, InstantiateFromStream
    // reports the truncated stream.
    if (!stream.Read(group))
        group = 0;
    // The sender's record must exist and let the group in.
    if (!manager->MayReceiveFrom(parameters->sender, group))
    {
        NetLogInfo(nullptr, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    stream.ResetReadPointer();
    // A local copy, so that its address can be passed on; null is how a missing timestamp is told.
    const uint64_t timestamp = parameters->remoteTimestamp;
    manager->InstantiateFromStream(stream, parameters->sender, parameters->hasTimestamp ? &timestamp : nullptr);
    stream.ResetReadPointer();
    // Forwards the parameters as received, whether or not the object could be created here, so a
    // prefab missing on this peer does not keep the others from getting the call.
    manager->ForwardReceivedRPC(kInstantiateCallName, kRPCBufferedAll, NetworkViewID::Unassigned(), group, *parameters);
}

void RPCNetworkDestroy(RPCParameters* parameters)
{
    NetworkManager* manager = parameters != nullptr ? NetworkManagerOfPeer(parameters->recipient) : nullptr;
    if (manager == nullptr)
        return;
    peernet::BitStream stream;
    WrapCallParameters(*parameters, stream);
    NetworkViewID viewID;
    viewID.Unpack(stream);
    NetLogFull(nullptr, "Network destroying view ID '%s'", viewID.ToText().c_str());
    // Stays 0 when the view is not found; the server then relays the call under group 0.
    int32_t group = 0;
    if (NetworkView* view = manager->FindViewByID(viewID))
    {
        // Taken before the destruction, for the relay below.
        group = view->GetGroup();
        DestroyObjectFromScript(view->GetGameObject().GetInstanceID(), -1.0f);
    }
    else
        NetLogError(nullptr, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                    viewID.ToText().c_str());
    if (manager->IsServer())
    {
        stream.ResetReadPointer();
        // The sender is left out because DestroyByViewID already destroyed its copy before
        // sending. The rewind above makes the relayed stream start at the view ID again.
        manager->CallOnAllClients(kDestroyCallName, stream, peernet::HIGH_PRIORITY, parameters->sender, nullptr, group);
    }
}
} // namespace morix
