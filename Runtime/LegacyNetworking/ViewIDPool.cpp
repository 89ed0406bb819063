/*
 * Keeps a queue of free number ranges, hands numbers out from its front, and works out which
 * player an ID belongs to. Batches enter through two feeds that first check the packed form, so
 * the products computed later fit in 32 bits. Ownership is found by dividing an ID by the batch
 * size, so that size must stay the same while IDs are in use.
 */
#include "Runtime/LegacyNetworking/ViewIDPool.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
ViewIDPool::ViewIDPool() : m_BatchOwners(kMemDynamicArray), m_OwnBatches(kMemDynamicArray), m_Available(kMemDynamicArray) {}

void ViewIDPool::Reset(int32_t batchSize, int32_t minimumAvailable, int32_t serverPlayer, int32_t ownPlayer)
{
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_Available.clear();
    m_OutstandingRequests = 0;
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
}

int32_t ViewIDPool::AddBatchOwner(int32_t player)
{
    m_BatchOwners.push_back(player);
    // The position in the list is the batch number, so removing or reordering entries would change
    // who owns existing IDs.
    return static_cast<int32_t>(m_BatchOwners.size() - 1);
}

bool ViewIDPool::RefuseUnpackable(int32_t batch) const
{
    if (IsPackableBatch(batch))
        return false;
    // Its IDs could not be sent: taking it would name views no peer can read back.
    MORIX_LOG_ERROR("Ignoring view ID batch %d of size %d: its IDs cannot be sent.", batch, m_BatchSize);
    return true;
}

void ViewIDPool::FeedServerBatch(int32_t batch)
{
    if (RefuseUnpackable(batch))
        return;
    if (batch == 0)
        m_Available.push_back({1, m_BatchSize - 1});
    else
        m_Available.push_back({batch * m_BatchSize, m_BatchSize});
}

void ViewIDPool::ReceiveBatch(int32_t batch)
{
    if (RefuseUnpackable(batch))
        return;
    // A non-empty list of own batches is what switches OwnerOf to the client's way of answering.
    m_OwnBatches.push_back(batch);
    m_Available.push_back({batch * m_BatchSize, m_BatchSize});
}

bool ViewIDPool::IsPackableBatch(int32_t batch) const
{
    if (batch < 0 || m_BatchSize < 1)
        return false;
    // Computed in 64 bits, because a large batch number times the size could overflow 32 bits
    // before the comparison.
    const int64_t last = static_cast<int64_t>(batch) * m_BatchSize + m_BatchSize - 1;
    return last <= static_cast<int64_t>(kLargestPackableAllocatedViewNumber);
}

int32_t ViewIDPool::BatchesToRequest() const
{
    if (m_BatchSize < 1)
        return 0;
    int64_t sum = static_cast<int64_t>(m_BatchSize) * m_OutstandingRequests;
    for (const ViewIDRange& range : m_Available)
        sum += range.count;
    if (sum >= m_MinimumAvailable)
        return 0;
    // Division rounded up: with a minimum of 100, a batch size of 50 and 49 IDs at hand, (100 - 49
    // - 1) / 50 + 1 gives 2 batches.
    return static_cast<int32_t>((m_MinimumAvailable - sum - 1) / m_BatchSize + 1);
}

NetworkViewID ViewIDPool::TakeID()
{
    if (m_Available.empty())
        return NetworkViewID::Unassigned();
    ViewIDRange& range = m_Available[0];
    const NetworkViewID id = NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(range.first));
    ++range.first;
    if (--range.count <= 0)
        m_Available.erase(m_Available.begin());
    return id;
}

int32_t ViewIDPool::OwnerOf(const NetworkViewID& id) const
{
    if (id.m_Type == 1)
        return m_ServerPlayer;
    if (m_BatchSize < 1)
        return -1;
    const uint32_t batch = id.m_ID / static_cast<uint32_t>(m_BatchSize);
    // Without own batches the owner table decides, and an unrecorded batch gives -1. With them,
    // every batch that is not this peer's counts as the server's.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (int32_t own : m_OwnBatches)
        if (static_cast<uint32_t>(own) == batch)
            return m_OwnPlayer;
    return m_ServerPlayer;
}
} // namespace morix
