#pragma once
// ViewIDPool: the allocated view IDs of one network manager, in batches of consecutive numbers.
// Batch n covers n * batchSize to n * batchSize + batchSize - 1, except that batch 0 starts at
// 1. The server keeps which player owns which batch; every peer keeps the ranges it may still
// hand out, and a client the batches it was granted.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"

namespace morix
{
constexpr int32_t kViewIDBatchSize = 50;

struct ViewIDRange
{
    int32_t first = 0;
    int32_t count = 0;
};

class ViewIDPool
{
public:
    ViewIDPool();

    // Empties the lists, zeroes the outstanding requests and keeps the four values.
    void Reset(int32_t batchSize, int32_t minimumAvailable, int32_t serverPlayer, int32_t ownPlayer);
    // Records the player as the owner of the next batch; answers its number.
    int32_t AddBatchOwner(int32_t player);
    // The server makes a batch its own: batch 0 gives 1 .. batchSize - 1. Both feeds refuse,
    // with an error, a batch whose IDs would not all fit the packed form.
    void FeedServerBatch(int32_t batch);
    // A batch the server granted this client.
    void ReceiveBatch(int32_t batch);
    // Whole batches that lift the available IDs (outstanding requests counted) to the minimum.
    int32_t BatchesToRequest() const;
    // The first available ID (consumed), or the unassigned ID when none is left.
    NetworkViewID TakeID();
    // The player an ID belongs to: scene IDs the server's, else by its batch.
    int32_t OwnerOf(const NetworkViewID& id) const;

    // Whether a batch's numbers all fit the packed form of an allocated ID.
    bool IsPackableBatch(int32_t batch) const;

    int32_t GetBatchSize() const { return m_BatchSize; }
    int32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    void SetMinimumAvailable(int32_t minimum) { m_MinimumAvailable = minimum; }
    int32_t GetOutstandingRequests() const { return m_OutstandingRequests; }
    void AddOutstandingRequests(int32_t count) { m_OutstandingRequests += count; }
    int32_t GetOwnPlayer() const { return m_OwnPlayer; }
    int32_t GetServerPlayer() const { return m_ServerPlayer; }
    const dynamic_array<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const dynamic_array<int32_t>& GetOwnBatches() const { return m_OwnBatches; }
    const dynamic_array<ViewIDRange>& GetAvailableRanges() const { return m_Available; }

private:
    bool RefuseUnpackable(int32_t batch) const;

    dynamic_array<int32_t> m_BatchOwners;
    dynamic_array<int32_t> m_OwnBatches;
    dynamic_array<ViewIDRange> m_Available;
    int32_t m_BatchSize = kViewIDBatchSize;
    int32_t m_MinimumAvailable = 100;
    int32_t m_OutstandingRequests = 0;
    int32_t m_OwnPlayer = -1;
    int32_t m_ServerPlayer = 0;
};
} // namespace morix
