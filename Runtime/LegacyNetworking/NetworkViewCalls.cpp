// The network view's side of script calls: sending by mode or to one player through the
// manager's send paths, the one handler every script method name is registered under, and the
// registration of those names as the scripting runtime reports them.
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/LegacyNetworking/ScriptRPC.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"

namespace morix
{
namespace
{
// Every name the scripting runtime reported, so a manager made later registers them too.
std::mutex s_ScriptRPCNamesMutex;
// Function-local, so the list is built on first use, whatever order static objects are initialised
// in. It hands out a bare reference: a caller holds s_ScriptRPCNamesMutex for as long as it uses
// the list.
std::vector<std::string>& ScriptRPCNames()
{
    static std::vector<std::string> names;
    return names;
}

// The remaining bits of the stream after its read position, appended unchanged.
void CopyUnreadBits(peernet::BitStream& from, uint32_t endBit, peernet::BitStream& to)
{
    // endBit is the message's true length in bits. The stream itself was sized in whole bytes, so
    // its own end may lie up to 7 padding bits later.
    const uint32_t start = from.GetReadOffset();
    if (endBit <= start)
        return;
    const uint32_t bits = endBit - start;
    // Rounded up to whole bytes: 21 remaining bits need (21 + 7) / 8 = 3 bytes.
    std::vector<uint8_t> scratch((bits + 7) / 8);
    if (from.ReadBits(scratch.data(), bits, false))
        to.WriteBits(scratch.data(), bits, false);
}
} // namespace

// True promises both senders that the manager and m_GameObject are non-null; they dereference both
// without another check. The null test on the manager has to stay first, since the group test
// calls through it.
bool NetworkView::MayStartRPC(const NetworkManager* manager, const char* name) const
{
    if (manager == nullptr || manager->GetPeerType() == 0)
    {
        NetLogError(this, "Can't send RPC function since no connection was started.");
        return false;
    }
    if (!manager->IsSendingEnabled(m_Group))
    {
        NetLogInfo(this, "RPC %s is ignored since the group of its network view is disabled.", name);
        return false;
    }
    if (m_GameObject == nullptr)
    {
        NetLogError(this, "RPC call '%s' failed because the network view has no game object.", name);
        return false;
    }
    return true;
}

// Header and arguments go into one stream, which then serves both the local call and the dispatch.
// If packing the arguments fails, neither happens.
void NetworkView::RPCCall(const char* name, RPCMode mode, MonoArray* arguments)
{
    NetworkManager* manager = Manager();
    if (name == nullptr || !MayStartRPC(manager, name))
        return;
    RPCHeader header;
    // Keeps the three low bits, the same mask the receiving handler applies: 13 becomes 5.
    header.mode = static_cast<RPCMode>(mode & 7u);
    peernet::BitStream stream;
    WriteRPCHeader(stream, m_ViewID, header);
    // Remembered rather than assumed, because the header's length varies: the view ID alone takes
    // 16 or 32 bits.
    const uint32_t firstArgument = stream.GetNumberOfBitsUsed();
    if (!PackRPCForGameObject(*m_GameObject, name, stream, arguments, this))
        return;
    if (RPCTargetOf(header.mode) == kRPCTargetAll)
    {
        // The caller's own copy runs first, as if the call had arrived from itself.
        peernet::BitStream local(stream.GetData(), stream.GetNumberOfBytesUsed());
        // InvokeRPCOnGameObject is given a stream standing at the first argument, here as in
        // HandleScriptRPC, so the header has to be skipped.
        local.SetReadOffset(firstArgument);
        const uint64_t now = GetNetworkTimeMS();
        InvokeRPCOnGameObject(*m_GameObject, name, local, manager->GetOwnInternalAddress(), m_ViewID, &now, this);
    }
    manager->DispatchRPC(name, header.mode, stream, m_ViewID, m_Group);
}

// A target with a player record is called directly. On a client, any other target is written into
// the header and the call goes to player 0, whose handler unpacks it and forwards it.
void NetworkView::RPCCallSpecificTarget(const char* name, NetworkPlayer target, MonoArray* arguments)
{
    NetworkManager* manager = Manager();
    if (name == nullptr || !MayStartRPC(manager, name))
        return;
    RPCHeader header;
    header.mode = kRPCTargetPlayer;
    const NetworkPlayerRecord* record = manager->FindPlayer(target);
    if (record == nullptr)
    {
        if (!manager->IsClient())
        {
            NetLogError(this, "Can't send RPC function because the target is not connected to the server.");
            return;
        }
        // A client knows only the server; the server passes the call on.
        header.relay = true;
        // Both relay fields must be set before WriteRPCHeader runs below, as the header precedes
        // the arguments in the stream.
        header.relayTarget = target;
        record = manager->FindPlayer(0);
    }
    peernet::BitStream stream;
    WriteRPCHeader(stream, m_ViewID, header);
    if (PackRPCForGameObject(*m_GameObject, name, stream, arguments, this))
        manager->CallOnPlayer(name, record, stream, m_Group);
}

// Reads the header in the order it was written: view ID, mode, then for a single-player mode the
// relay bit and perhaps a target number. A relayed call is passed on and ends there; any other is
// matched to its view, forwarded as its mode asks and run on the view's game object.
void NetworkView::HandleScriptRPC(RPCParameters* call)
{
    if (call == nullptr || call->functionName == nullptr)
        return;
    // The receiving peer's manager; in the player that is the one global manager.
    NetworkManager* manager = NetworkManagerOfPeer(call->recipient);
    if (manager == nullptr)
        manager = GetNetworkManagerIfPresent();
    if (manager == nullptr)
        return;
    const char* name = call->functionName;
    // A missing input counts as zero bits, so it ends in the truncated-header branch below instead
    // of being read.
    const uint32_t endBit = call->input != nullptr ? call->numberOfBitsOfData : 0;
    peernet::BitStream stream(call->input, (endBit + 7) / 8);
    NetworkViewID viewID;
    uint8_t modeBits = 0;
    // Order matters: Unpack moves the read offset, and only then can the mode bits be measured
    // against endBit. Comparing with endBit rather than the stream's size keeps padding bits from
    // passing as data.
    if (!viewID.Unpack(stream) || stream.GetReadOffset() + kRPCModeBits > endBit || !stream.ReadBits(&modeBits, kRPCModeBits, true))
    {
        NetLogError(nullptr, "RPC call '%s' was dropped because its header is truncated.", name);
        return;
    }
    const RPCMode mode = static_cast<RPCMode>(modeBits & 7u);
    NetLogFull(nullptr, "Received RPC '%s'- mode %d - sender %s", name, static_cast<int32_t>(RPCTargetOf(mode)),
               AddressText(call->sender).c_str());
    bool relay = false;
    // If the message ends right after the mode, relay stays false and the call is treated as meant
    // for this peer.
    if (RPCTargetOf(mode) == kRPCTargetPlayer && stream.GetReadOffset() < endBit)
        stream.ReadBit(relay);
    if (relay)
    {
        int32_t target = -1;
        if (stream.GetReadOffset() + 32 > endBit || !stream.Read(target))
        {
            NetLogError(nullptr, "RPC call '%s' was dropped because its relay target is truncated.", name);
            return;
        }
        NetLogFull(nullptr, "Relay RPC to specifc target - player ID %s", std::to_string(target).c_str());
        // Only the server relays: a client that passed it on would only send it back.
        if (!manager->IsServer())
        {
            NetLogError(nullptr, "RPC call '%s' asks for a relay but this peer is not the server.", name);
            return;
        }
        peernet::BitStream forwarded;
        RPCHeader header;
        // The new header carries the view ID and mode but sets no relay target, so the receiver
        // handles the call as its own. The argument bits follow as they came.
        header.mode = mode;
        WriteRPCHeader(forwarded, viewID, header);
        CopyUnreadBits(stream, endBit, forwarded);
        manager->ForwardToPlayer(name, forwarded, target);
        // Returns before the view lookup, so a relayed call does not need its view to exist on the
        // server and is not run there.
        return;
    }
    NetworkView* view = manager->FindViewByID(viewID);
    if (view == nullptr)
    {
        NetLogError(nullptr, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name, viewID.ToText().c_str());
        return;
    }
    // Checked before forwarding, so a call ignored for its group is not passed on to other peers
    // either.
    if (!manager->MayReceiveFrom(call->sender, view->GetGroup()))
    {
        NetLogInfo(view, "RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    // Forwarding comes before the game object test: a view without one still passes the call on,
    // though nothing runs here.
    manager->ForwardReceivedRPC(name, mode, viewID, view->GetGroup(), *call);
    if (view->m_GameObject == nullptr)
        return;
    // A local copy gives the call an address to pass; a message without a timestamp passes null
    // instead.
    const uint64_t timestamp = call->remoteTimestamp;
    InvokeRPCOnGameObject(*view->m_GameObject, name, stream, call->sender, viewID, call->hasTimestamp ? &timestamp : nullptr, view);
}

void RegisterScriptRPCName(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    {
        // The lock covers the list alone and is released before the managers are called.
        std::lock_guard<std::mutex> lock(s_ScriptRPCNamesMutex);
        std::vector<std::string>& names = ScriptRPCNames();
        bool known = false;
        for (const std::string& known_name : names)
            known = known || known_name == name;
        if (!known)
            names.emplace_back(name);
    }
    // Runs for a known name as well, so reporting a name twice registers it again with the live
    // managers but stores it once.
    RegisterRPCOnEveryPeer(name, &NetworkView::HandleScriptRPC);
}

// Catches a manager up on names reported before it existed. The mutex is held through the loop, so
// RegisterRPC must not lead back into RegisterScriptRPCName: std::mutex is not recursive and the
// thread would block on itself.
void RegisterScriptRPCNames(NetworkManager& manager)
{
    std::lock_guard<std::mutex> lock(s_ScriptRPCNamesMutex);
    for (const std::string& name : ScriptRPCNames())
        manager.RegisterRPC(name.c_str(), &NetworkView::HandleScriptRPC);
}

void InstallScriptRPCHook() { SetScriptRPCMethodCallback(&RegisterScriptRPCName); }
} // namespace morix
