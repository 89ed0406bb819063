#pragma once
// LoadObjectsOperation: loads a list of objects by instance ID through the object store on
// the loading thread and hands them to the main thread while loading goes on. Textures,
// meshes, animation clips and audio clips are queued for integration as each one arrives (a
// texture whose upload is still in flight goes to the upload queue instead), and the main
// thread integrates them in time slices (registered in the instance-ID map and awoken with
// mode 3) while the rest still loads; whatever else waits for integration when the loads end
// is queued last. It is the base of the resources load and of the scene load.
//
// Progress: loaded x 0.9 / total as each object starts loading (1 for an empty list), then 1
// once Perform returns.
//
// Integration takes the object store's integration lock only when it is free, so the main
// thread never waits for the loading thread: a pass that finds it busy, or whose upload at
// the head has not finished, answers false and the operation waits for the next frame. The
// upload queue is read strictly in order, so one unfinished upload holds back the rest.
//
// Threads: Perform and the object handler on the loading thread (the queues' producer); the
// integration steps on the main thread (their consumer), also while Perform still runs.

#include <cstdint>

#include "Foundation/Containers/ChunkedQueue.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Assets/PreloadOperation.h"

namespace morix
{
class ObjectStore;
struct LoadProgress;

class LoadObjectsOperation : public PreloadOperation
{
public:
    // An upload-queue item: a texture whose upload was in flight when it was loaded.
    struct UploadItem
    {
        void* uploadCommand;
        int32_t uploadFence;
        InstanceID instanceID;
        // Keeps the queue's 24-byte items: 1,365 to a 32,768-byte block, 8 bytes skipped.
        uint64_t reserved;
    };
    static_assert(sizeof(UploadItem) == 24, "upload-queue items are 24 bytes");
    static constexpr uint32_t kIntegrationQueueFirstBlock = 4096;
    static constexpr uint32_t kUploadQueueFirstBlock = 24576;
    static constexpr float kLoadProgressScale = 0.9f;

    // Both queues get their first blocks (label "Serialization"); the list is empty and kept
    // in order.
    explicit LoadObjectsOperation(MemoryLabel label);
    ~LoadObjectsOperation() override;

    // The list to load; filled before the operation is queued.
    dynamic_array<InstanceID>& GetInstanceIDs() { return m_InstanceIDs; }
    // False lets the store load sorted by file, then by path ID (the resources load).
    void SetKeepOrder(bool keepOrder) { m_KeepOrder = keepOrder; }
    bool GetKeepOrder() const { return m_KeepOrder; }

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
    // Frees the blocks of both queues.
    void IntegrateMainThread() override;

protected:
    // Tells the procedural-material system, when there is one, that a load's Perform starts.
    static void CountRunningLoad();
    // The record the object store's batch loads take: this operation's progress with the
    // scale 0.9, the total, and the object handler below.
    void SetUpLoadProgress(LoadProgress& progress, int32_t total);
    // The object handler: queues a loaded object of the four heavy classes.
    static void QueueLoadedObject(Object* object, void* userData);
    // Whatever the store has waiting for integration, in awake order, into the integration
    // queue. Loading thread.
    void QueueWaitingObjects(ObjectStore& store);
    // Step one of the time-sliced integration: the upload queue, then the integration queue,
    // within the budget. True when both are empty.
    bool IntegrateQueuedObjects(int32_t budgetMilliseconds);
    void FreeQueues();

private:
    // The classes the handler queues at once, looked up when a load's progress is set up.
    void LookUpHeavyClasses();
    bool IsHeavyClass(const Object& object) const;

    const TypeRecord* m_HeavyClasses[4] = {};
    dynamic_array<InstanceID> m_InstanceIDs;
    bool m_KeepOrder = true;
    ChunkedQueue m_IntegrationQueue;
    ChunkedQueue m_UploadQueue;
};
} // namespace morix
