// State synchronisation: each pass the peer entitled to a view's state (the server for every
// view, a client for its own) serializes the observed component into state messages, a full
// initial state (128) for players new to the view and updates (127) afterwards; receivers read
// them into their copy. Mode 1 sends updates reliably and delta-compressed against the last
// sent state; every other mode unreliably and in full.
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/ScriptRPC.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

namespace morix
{
namespace
{
// One hook for the whole process, shared by sends of every view; null means none is called.
NetworkManager::StateMessageHook s_StateMessageHook = nullptr;

// The local position, rotation and scale with their drift limits.
constexpr float kPositionMaxDelta = 0.00001f;
constexpr float kRotationMaxDelta = 0.0001f;
constexpr float kScaleMaxDelta = 0.00001f;

// False for NaN and for both infinities; a single bad component fails the whole value.
bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

constexpr float kVelocityMaxDelta = 0.00001f;
// Used for both the weight and the time of an animation state, a thousand times coarser than the
// position limit.
constexpr float kAnimationMaxDelta = 0.01f;

// The kinds a view can observe, tried in order.
enum class ObservedKind
{
    kNone,
    kRigidbody,
    kTransform,
    kAnimation,
    kScript,
    // A component is observed but matches none of the kinds above, unlike kNone, where there is no
    // component at all.
    kUnsupported,
};

// A class of a module above this layer, by name; null while that module is not linked.
bool IsOfNamedClass(const Component& component, const char* className)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName(className, false);
    // An unknown name gives false rather than an error, so KindOf simply goes on to the next kind.
    return type != nullptr && component.IsDerivedFrom(type);
}

// The first match wins. Sender and receiver both choose the value layout with this function and
// the message does not name the kind, so both copies of a view must observe the same kind of
// component.
ObservedKind KindOf(const Component* observed)
{
    if (observed == nullptr)
        return ObservedKind::kNone;
    if (IsOfNamedClass(*observed, "Rigidbody"))
        return ObservedKind::kRigidbody;
    if (observed->IsDerivedFrom(Transform::GetStaticTypeRecord()))
        return ObservedKind::kTransform;
    if (IsOfNamedClass(*observed, "Animation"))
        return ObservedKind::kAnimation;
    if (observed->IsScriptComponent())
        return ObservedKind::kScript;
    return ObservedKind::kUnsupported;
}

// The body's pose and velocities through the physics module; nothing without its interface.
void SerializeRigidbody(Component& body, BitStreamSerializer& serializer, const NetworkView& view)
{
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    // Both functions are required whichever way the state goes, so a half-filled interface neither
    // writes nor reads anything.
    if (physics == nullptr || physics->GetRigidbodyState == nullptr || physics->SetRigidbodyState == nullptr)
        return;
    PhysicsRigidbodyState state;
    // The current state is fetched in both directions: writing, these are the values sent;
    // reading, the serializer replaces them with the received ones.
    physics->GetRigidbodyState(body, state);
    // The order of these four calls is the message layout. Nothing in the stream labels the
    // values, so a reordering here must reach sender and receiver together.
    serializer.Serialize(state.position, kPositionMaxDelta);
    serializer.Serialize(state.rotation, kRotationMaxDelta);
    serializer.Serialize(state.velocity, kVelocityMaxDelta);
    serializer.Serialize(state.angularVelocity, kVelocityMaxDelta);
    if (!serializer.IsReading())
        return;
    // NaN would spread through the body's whole physics island.
    if (!IsFinite(state.position) || !IsFinite(state.rotation) || !IsFinite(state.velocity) || !IsFinite(state.angularVelocity))
    {
        NetLogError(&view, "Received a rigidbody state that is not finite for view ID %s. Packet was ignored.",
                    view.GetViewID().ToText().c_str());
        // Leaving before the set call keeps the body's present pose and velocities; the values
        // have already been taken from the stream.
        return;
    }
    physics->SetRigidbodyState(body, state);
}

// Each state's enabled flag, weight and time; the count is each side's own and never sent.
void SerializeAnimation(Component& animation, BitStreamSerializer& serializer)
{
    const AnimationNetworkInterface* states = GetAnimationNetworkInterface();
    if (states == nullptr || states->GetStateCount == nullptr || states->GetStates == nullptr || states->SetStates == nullptr)
        return;
    const int32_t count = states->GetStateCount(animation);
    if (count <= 0)
        return;
    dynamic_array<AnimationStateSyncRecord> records(kMemTempAlloc);
    records.resize(static_cast<size_t>(count));
    // GetStates is handed a bare pointer and the count, so an array that came out shorter than the
    // count must not reach it.
    if (records.size() != static_cast<size_t>(count))
        return;
    states->GetStates(animation, records.data(), count);
    // Three states make nine values: flag, weight and time of the first, then of the second and
    // the third. As no count or name goes with them, both sides need the same states in the same
    // order for a value to land on its own state.
    for (AnimationStateSyncRecord& record : records)
    {
        bool enabled = record.enabled != 0;
        serializer.Serialize(enabled);
        serializer.Serialize(record.weight, kAnimationMaxDelta);
        serializer.Serialize(record.time, kAnimationMaxDelta);
        // Stores the flag back as exactly 0 or 1; after a read this is the received flag that
        // SetStates applies.
        record.enabled = enabled ? 1 : 0;
    }
    if (serializer.IsReading())
        states->SetStates(animation, records.data(), count);
}

// One pass of the transform's values through the serializer. A received value that is not
// finite is refused whole: it would spread through the hierarchy below.
void SerializeTransform(Transform& transform, BitStreamSerializer& serializer, const NetworkView& view)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    // Position, rotation, scale is the order on the wire for both directions, since the same calls
    // write and read.
    serializer.Serialize(position, kPositionMaxDelta);
    serializer.Serialize(rotation, kRotationMaxDelta);
    serializer.Serialize(scale, kScaleMaxDelta);
    if (!serializer.IsReading())
        return;
    if (!IsFinite(position) || !IsFinite(rotation) || !IsFinite(scale))
    {
        NetLogError(&view, "Received a transform state that is not finite for view ID %s. Packet was ignored.",
                    view.GetViewID().ToText().c_str());
        return;
    }
    // All three are applied in one call after the check, so no mix of received and old values is
    // ever set.
    transform.SetLocalPositionRotationScale(position, rotation, scale);
}

// The "?" keeps a null pointer out of the %s of the error text.
const char* ClassNameOf(const Component& component)
{
    const TypeRecord* type = component.GetTypeRecord();
    return type != nullptr ? type->className : "?";
}
} // namespace

// Replaces the earlier hook; null switches it off.
void NetworkManager::SetStateMessageHook(StateMessageHook hook) { s_StateMessageHook = hook; }

// One sending pass over the synchronised views. The server sends each view to the players other
// than its owner, from whom that state comes; a client sends only views whose owner address is its
// own, towards the server.
void NetworkManager::SendStateUpdates()
{
    // A view may leave the list while it is sent (a script destroying it): walk a copy.
    dynamic_array<NetworkView*> views(m_SyncedViews, kMemTempAlloc);
    const SystemAddress own = GetOwnInternalAddress();
    for (NetworkView* view : views)
    {
        // The group's sending switch is tested before serializing, so a muted view costs no
        // packing and no script call.
        if (!IsSendingEnabled(view->GetGroup()))
            continue;
        if (IsServer())
            SendViewState(*view, view->GetOwnerAddress(), true);
        else if (IsClient() && view->GetOwnerAddress() == own)
            SendViewState(*view, serverAddress, false);
    }
}

// Builds a complete message, header first, and returns whether the observed component has anything
// to send. newState collects the values as the base for the next delta, previousState is the base
// for this one; both are null when state goes out in full.
bool NetworkManager::SerializeViewState(NetworkView& view, peernet::BitStream& stream, dynamic_array<uint8_t>* newState,
                                        const uint8_t* previousState, int32_t previousSize, uint8_t messageId)
{
    Component* observed = view.GetObserved();
    const ObservedKind kind = KindOf(observed);
    // SendViewState uses one stream for the update and then for the initial state, so the earlier
    // message must be cleared first.
    stream.Reset();
    if (IsClient() && useProxy)
        stream.Write(static_cast<uint8_t>(kMsgRelayToServer));
    // HandleStateMessage reads this header in the same order: timestamp marker, milliseconds,
    // message id, view ID. The marker precedes the real id because the reader looks for it in the
    // first byte.
    stream.Write(static_cast<uint8_t>(ID_TIMESTAMP));
    stream.Write(static_cast<uint64_t>(peernet::GetTimeMS()));
    stream.Write(messageId);
    view.GetViewID().Pack(stream);
    // The header goes straight to the stream and not through the serializer, so the time,
    // different on each pass, neither enters the saved state nor counts as a change.
    BitStreamSerializer serializer(stream, newState, previousState, previousSize, false);
    switch (kind)
    {
        case ObservedKind::kNone: return false;
        case ObservedKind::kRigidbody: SerializeRigidbody(*observed, serializer, view); break;
        case ObservedKind::kTransform: SerializeTransform(static_cast<Transform&>(*observed), serializer, view); break;
        case ObservedKind::kAnimation: SerializeAnimation(*observed, serializer); break;
        // Writing, the script is told neither a time nor a sender.
        case ObservedKind::kScript:
            SerializeScriptState(static_cast<MonoBehaviour&>(*observed), serializer, -1.0, -1, view.GetViewID());
            break;
        case ObservedKind::kUnsupported:
            NetLogError(&view, "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                        ClassNameOf(*observed));
            return false;
    }
    // False lets SendViewState drop an update in which nothing changed.
    return serializer.HasChanged();
}

// Sorts the players into those who already have an initial state and those who do not, then
// serializes at most once for each group and sends that same message to all of its members. With
// broadcast, target is the one player left out; without it, the only one picked.
void NetworkManager::SendViewState(NetworkView& view, const SystemAddress& target, bool broadcast)
{
    const bool client = IsClient();
    // A handler run while sending must not change the walk.
    dynamic_array<NetworkPlayerRecord> players(m_Players, kMemTempAlloc);
    // Both lists point into the players copy above, which must stay unchanged until the last send.
    dynamic_array<const NetworkPlayerRecord*> updates(kMemTempAlloc);
    dynamic_array<const NetworkPlayerRecord*> initials(kMemTempAlloc);
    for (const NetworkPlayerRecord& player : players)
    {
        const bool picked = broadcast ? player.address != target : player.address == target;
        // The server filters by target and by group permission; on a client every record passes on
        // to the scope test.
        if (!client && !(picked && MaySendTo(player.address, view.GetGroup())))
            continue;
        const int32_t slot = player.scopeIndex;
        // A slot beyond the bits held belongs to a player this view has not met, who is put in
        // scope by default. With two bits held, slot 2 is switched on and sent to, while slot 1
        // with its bit clear is skipped.
        if (slot >= view.GetScopeBitCount())
            view.SetScopeBit(slot, true);
        else if (!view.GetScopeBit(slot))
            continue;
        if (view.GetInitialStateSentBit(slot))
        {
            updates.push_back(&player);
        }
        else
        {
            initials.push_back(&player);
            // Set as the player is queued, so the next pass counts this player among the updates.
            view.SetInitialStateSentBit(slot, true);
        }
    }

    const bool delta = view.GetStateSynchronization() == 1;
    // A delta can only be read against the state before it, so each must arrive and in order. A
    // full state stands alone: a lost one is replaced by the next, and sequencing discards one
    // that arrives late.
    const peernet::PacketReliability updateReliability = delta ? peernet::RELIABLE_ORDERED : peernet::UNRELIABLE_SEQUENCED;
    const char* broadcastText = broadcast ? "on" : "off";
    peernet::BitStream message;
    // Reads message by reference, so it sends whatever was serialized last; call it only between
    // filling the stream and the next fill.
    auto sendTo = [&](const NetworkPlayerRecord& player, peernet::PacketReliability reliability, bool initial) {
        const peernet::BitStream* outgoing = &message;
        peernet::BitStream envelope;
        SystemAddress destination = player.address;
        if (player.relayed)
        {
            // A player behind the proxy gets the message wrapped: relay id, the player's address,
            // then the unchanged message bytes. The packet itself goes to the proxy, which needs
            // the address inside to pass it on.
            envelope.Write(static_cast<uint8_t>(kMsgRelayToClient));
            envelope.Write(player.address);
            envelope.Write(reinterpret_cast<const char*>(message.GetData()), message.GetNumberOfBytesUsed());
            outgoing = &envelope;
            destination = proxyAddress;
            NetLogFull(&view,
                       initial ? "Sending initial state relay message through proxy, destination is %s"
                               : "Sending state update relay message through proxy, destination is %s",
                       AddressText(player.address).c_str());
        }
        // The hook sees the packet as it would leave, envelope included, with the proxy as
        // destination when relayed. It runs before the send, hence also for packets that are then
        // refused or have no peer.
        if (s_StateMessageHook != nullptr)
            s_StateMessageHook(outgoing->GetData(), outgoing->GetNumberOfBytesUsed(), destination, static_cast<int32_t>(reliability));
        if (m_Peer != nullptr && m_Peer->Send(outgoing, peernet::HIGH_PRIORITY, reliability, 0, destination, false))
            return;
        if (player.relayed)
            NetLogError(&view, initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
        else
            NetLogError(&view, initial ? "Failed to send initial update" : "Failed to send state update");
    };

    // With no one to update, the component is not serialized, so an observed script is not called
    // for nothing.
    if (!updates.empty())
    {
        // A separate buffer, because the serializer compares with lastSent while it fills the new
        // state.
        dynamic_array<uint8_t> newState(kMemTempAlloc);
        dynamic_array<uint8_t>& lastSent = view.GetLastSentState();
        bool changed = false;
        if (delta)
        {
            newState.reserve(lastSent.size());
            changed = SerializeViewState(view, message, &newState, lastSent.data(), static_cast<int32_t>(lastSent.size()), kMsgStateUpdate);
        }
        else
        {
            changed = SerializeViewState(view, message, nullptr, nullptr, 0, kMsgStateUpdate);
        }
        // An unchanged pass leaves lastSent as it was, so later passes are still compared with the
        // state last sent and not with the one last looked at.
        if (changed)
        {
            for (const NetworkPlayerRecord* player : updates)
                sendTo(*player, updateReliability, false);
            NetLogFull(&view, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText,
                       view.GetViewID().ToText().c_str());
            // Refused sends keep this record as the base too: the next initial state mends them.
            lastSent.assign(newState.begin(), newState.end());
        }
    }

    // Initial states must follow the updates: they replace lastSent below, and an update
    // serialized after that would be compared with the present state instead of the one its
    // receivers hold.
    if (!initials.empty())
    {
        dynamic_array<uint8_t> newState(kMemTempAlloc);
        if (delta)
            SerializeViewState(view, message, &newState, nullptr, 0, kMsgInitialState);
        else
            SerializeViewState(view, message, nullptr, nullptr, 0, kMsgInitialState);
        for (const NetworkPlayerRecord* player : initials)
            sendTo(*player, peernet::RELIABLE_ORDERED, true);
        NetLogFull(&view, "Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText,
                   view.GetViewID().ToText().c_str());
        // The next delta builds on this state. Without delta compression newState is empty and the
        // record is simply cleared.
        view.GetLastSentState().assign(newState.begin(), newState.end());
    }
}

// Unpacks the header and checks that the sender is entitled to the view before any value reaches
// the observed component. Each refusal returns with the view untouched.
void NetworkManager::HandleStateMessage(peernet::BitStream& stream, const SystemAddress& sender)
{
    uint8_t messageId = 0;
    // Stays -1 when the message carries no time, the value a script's stream takes as none.
    double timestamp = -1.0;
    if (!stream.Read(messageId))
        return;
    if (messageId == ID_TIMESTAMP)
    {
        uint64_t time = 0;
        if (!stream.Read(time) || !stream.Read(messageId))
        {
            NetLogError(nullptr, "Received a truncated state message from %s", AddressText(sender).c_str());
            return;
        }
        // Milliseconds to the seconds scripts are given: 2500 becomes 2.5.
        timestamp = static_cast<double>(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Unpack(stream))
    {
        NetLogError(nullptr, "Received a state message without a view ID from %s", AddressText(sender).c_str());
        return;
    }
    NetworkView* view = FindViewByID(viewID);
    if (view == nullptr)
    {
        NetLogError(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToText().c_str());
        return;
    }
    // Receiving has its own permission per sender and group, separate from the sending switch; a
    // refusal here is an expected setting and logged as information, not as an error.
    if (!MayReceiveFrom(sender, view->GetGroup()))
    {
        NetLogInfo(view, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                   viewID.ToText().c_str(), view->GetGroup());
        return;
    }
    // A client may only move the views it owns: without this check any client could take over
    // the server's objects and every other client's.
    if (IsServer() && view->GetOwnerAddress() != sender)
    {
        NetLogError(view, "State update for an object this players owns has been received. Packet was ignored.");
        return;
    }
    if (IsClient())
    {
        // On a client a non-zero owner word is taken as the mark of its own view, whose state it
        // sends and must not have overwritten.
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            NetLogError(view, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // Under a proxy the server's packets arrive from the proxy's address, so exactly one
        // sender is accepted: the proxy when it is in use, otherwise the server.
        if ((useProxy && sender != proxyAddress) || (!useProxy && sender != serverAddress))
        {
            NetLogError(view, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                        AddressText(sender).c_str());
            return;
        }
    }
    ReceiveViewState(*view, stream, messageId, sender, timestamp);
}

// Reads the values into the observed component and keeps them as the base for the next delta.
// Expects the stream just behind the view ID and a sender already checked by HandleStateMessage.
void NetworkManager::ReceiveViewState(NetworkView& view, peernet::BitStream& stream, uint8_t messageId, const SystemAddress& sender,
                                      double timestamp)
{
    const bool delta = view.GetStateSynchronization() == 1;
    if (messageId == kMsgInitialState)
    {
        view.SetReceivedInitialState(true);
        // The sender writes an initial state against no previous one, so the reader has to start
        // from an empty base as well.
        view.GetLastReceivedState().clear();
    }
    else if (delta && !view.HasReceivedInitialState())
    {
        // Only delta updates need the initial state first; in the other modes an update holds the
        // full state and is read without one.
        NetLogError(&view, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                    view.GetViewID().ToText().c_str());
        return;
    }
    dynamic_array<uint8_t> newState(kMemTempAlloc);
    dynamic_array<uint8_t>& lastReceived = view.GetLastReceivedState();
    // The base given here must equal the one the sender compared with. The serializer reads from
    // lastReceived's memory, which is why the new state gathers in its own buffer until reading is
    // done.
    BitStreamSerializer serializer =
        delta ? BitStreamSerializer(stream, &newState, lastReceived.data(), static_cast<int32_t>(lastReceived.size()), true)
              : BitStreamSerializer(stream, true);
    Component* observed = view.GetObserved();
    switch (KindOf(observed))
    {
        case ObservedKind::kNone:
            PostLogMessageFormat(kLogModeInfo, view.GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                                 "Receiving state for an object whose network view exists but the observed object no longer exists");
            break;
        case ObservedKind::kRigidbody: SerializeRigidbody(*observed, serializer, view); break;
        case ObservedKind::kTransform: SerializeTransform(static_cast<Transform&>(*observed), serializer, view); break;
        case ObservedKind::kAnimation: SerializeAnimation(*observed, serializer); break;
        case ObservedKind::kScript:
            // Unlike when writing, the script is told the message's time and the index of the
            // player it came from.
            SerializeScriptState(static_cast<MonoBehaviour&>(*observed), serializer, timestamp, PlayerIndexFromAddress(sender),
                                 view.GetViewID());
            break;
        case ObservedKind::kUnsupported:
            MORIX_LOG_ERROR_OBJECT(view.GetInstanceID(),
                                   "Network View synchronization error. Received packet but the observed class is not supported as a "
                                   "synchronization type");
            break;
    }
    NetLogFull(&view, "Received state update for view ID %s\n", view.GetViewID().ToText().c_str());
    // Done even when the values were refused as not finite: the sender has already moved its own
    // base on, and the next delta must be read against the same state. Outside delta mode newState
    // is empty and this clears the record.
    lastReceived.assign(newState.begin(), newState.end());
}
} // namespace morix
