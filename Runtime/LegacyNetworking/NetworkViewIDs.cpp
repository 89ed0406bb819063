// Allocated view IDs: taken from this peer's batches, the server granting clients more batches
// through the two built-in remote procedures.
#include <algorithm>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"

namespace morix
{
namespace
{
// Plain pointers, not owned. The remote procedure handlers are free functions that receive only
// their parameters, so this list is how they get from a peer back to its manager.
std::vector<NetworkManager*>& LiveManagers()
{
    static std::vector<NetworkManager*> managers;
    return managers;
}

// Null parameters send the procedure name with zero bits of data. A null peer yields false, which
// callers report like a failed send.
bool CallOnPeer(RakPeerInterface* peer, const char* name, const peernet::BitStream* parameters, const SystemAddress& target)
{
    const char* data = parameters != nullptr ? reinterpret_cast<const char*>(parameters->GetData()) : nullptr;
    const uint32_t bits = parameters != nullptr ? parameters->GetNumberOfBitsUsed() : 0;
    return peer != nullptr && peer->RPC(name, data, bits, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, target, false, nullptr);
}
} // namespace

void RegisterManagerOfPeer(NetworkManager* manager) { LiveManagers().push_back(manager); }

// Must run before the manager is destroyed, because the lookups here dereference each entry.
// Removing a manager that is not listed does nothing.
void UnregisterManagerOfPeer(NetworkManager* manager)
{
    std::vector<NetworkManager*>& managers = LiveManagers();
    managers.erase(std::remove(managers.begin(), managers.end(), manager), managers.end());
}

NetworkManager* NetworkManagerOfPeer(const RakPeerInterface* peer)
{
    // The null test keeps a null peer from matching a manager that has no peer yet.
    for (NetworkManager* manager : LiveManagers())
        if (peer != nullptr && manager->GetPeer() == peer)
            return manager;
    return nullptr;
}

// Reaches the managers alive now; one created later gets the script names through
// RegisterScriptRPCNames.
void RegisterRPCOnEveryPeer(const char* name, RPCFunction function)
{
    for (NetworkManager* manager : LiveManagers())
        manager->RegisterRPC(name, function);
}

// The server tops up its own pool on the spot, so the ID taken below can come from the new batch.
// A client only sends requests, and the answers arrive later through ClientReceiveViewIDBatch;
// this call has to be served from numbers already in the pool.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int32_t count = m_ViewIDPool.BatchesToRequest();
    if (count > 0 && IsServer())
    {
        for (int32_t i = 0; i < count; ++i)
            m_ViewIDPool.FeedServerBatch(m_ViewIDPool.AddBatchOwner(m_PlayerIndex));
    }
    else if (count > 0 && IsClient())
    {
        // Each batch asked for is counted here and taken off again, one at a time, as
        // ClientReceiveViewIDBatch accepts it.
        m_ViewIDPool.AddOutstandingRequests(count);
        for (int32_t i = 0; i < count; ++i)
            if (!CallOnPeer(m_Peer, "__RPCRequestViewIDBatch", nullptr, serverAddress))
                MORIX_LOG_ERROR("Failed to request view id batch");
    }
    const NetworkViewID id = m_ViewIDPool.TakeID();
    // The unassigned ID is still returned after the error, so callers must be ready for it.
    if (id == NetworkViewID::Unassigned())
        MORIX_LOG_ERROR("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the "
                        "minimum client NetworkViewID count.");
    NetLogInfo(nullptr, "Allocating view ID %s.\n", id.ToText().c_str());
    return id;
}

// The server's half of the exchange: it records the sender as owner of a new batch, then sends
// back the batch number alone. The client's pool is fed from that number.
void NetworkManager::ServerGrantViewIDBatch(const SystemAddress& sender)
{
    // -1 means the address belongs to no known player; no batch is assigned to it.
    const int32_t player = PlayerIndexFromAddress(sender);
    if (player == -1)
    {
        NetLogError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int32_t batch = m_ViewIDPool.AddBatchOwner(player);
    peernet::BitStream parameters;
    parameters.Write(batch);
    if (CallOnPeer(m_Peer, "__RPCReceiveViewIDBatch", &parameters, sender))
        NetLogFull(nullptr, "Sent batch %d of size %d to %d\n", batch, m_ViewIDPool.GetBatchSize(), player);
    else
        NetLogError(nullptr, "Failed to send RPC batch to client!");
}

void NetworkManager::ClientReceiveViewIDBatch(const RPCParameters& parameters)
{
    int32_t batch = 0;
    bool read = false;
    // The batch number is one 32-bit integer, so a shorter message cannot hold it.
    if (parameters.input != nullptr && parameters.numberOfBitsOfData >= 32)
    {
        peernet::BitStream stream(parameters.input, (parameters.numberOfBitsOfData + 7) / 8, true);
        read = stream.Read(batch);
    }
    // Only the server hands out batches. A number from another sender is dropped before it touches
    // the pool or the outstanding count.
    if (!read || parameters.sender != serverAddress)
    {
        NetLogError(nullptr, "Failed receiving RPC batch index");
        return;
    }
    m_ViewIDPool.ReceiveBatch(batch);
    m_ViewIDPool.AddOutstandingRequests(-1);
}

// Searches both lists one after the other and returns the first match. A miss logs an error as
// well as returning null, so it suits IDs that are expected to exist.
NetworkView* NetworkManager::FindViewByID(const NetworkViewID& id) const
{
    for (const dynamic_array<NetworkView*>* list : {&m_SyncedViews, &m_OtherViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    MORIX_LOG_ERROR("View ID %s not found during lookup. Strange behaviour may occur", id.ToText().c_str());
    return nullptr;
}

// Returns the ID unchanged if it is a scene ID with a nonzero number that no other listed view
// holds; otherwise returns a fresh one. The view itself is not modified, so the caller has to
// store the result.
NetworkViewID NetworkManager::RepairSceneViewID(const NetworkView* view, const NetworkViewID& id) const
{
    bool valid = id.m_Type == 1 && id.m_ID != 0;
    for (const dynamic_array<NetworkView*>* list : {&m_SyncedViews, &m_OtherViews})
        for (const NetworkView* other : *list)
            if (valid && other != view && other->GetViewID() == id)
                valid = false;
    if (valid)
        return id;
    MORIX_LOG_INFO("Fixing invalid scene view ID %s", id.ToText().c_str());
    return NextSceneViewID();
}

// Runs on the peer that received the request and finds its manager through the recipient. Null
// parameters or a peer without a listed manager end the call silently.
void RPCRequestViewIDBatch(RPCParameters* parameters)
{
    if (NetworkManager* manager = parameters != nullptr ? NetworkManagerOfPeer(parameters->recipient) : nullptr)
        manager->ServerGrantViewIDBatch(parameters->sender);
}

void RPCReceiveViewIDBatch(RPCParameters* parameters)
{
    if (NetworkManager* manager = parameters != nullptr ? NetworkManagerOfPeer(parameters->recipient) : nullptr)
        manager->ClientReceiveViewIDBatch(*parameters);
}
} // namespace morix
