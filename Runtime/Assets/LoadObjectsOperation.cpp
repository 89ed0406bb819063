/*
 * Perform runs the store's batch load with a progress record whose handler points back at this
 * operation, so loaded objects are sorted into two queues while later ones are still being read.
 * The main thread drains those queues through IntegrateTimeSliced, possibly before Perform has
 * returned. Objects the handler passes over are collected from the store after the batch, and the
 * queue blocks are freed in the final main-thread step.
 */
#include "Runtime/Assets/LoadObjectsOperation.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/AsyncUploadServices.h"
#include "Runtime/Assets/ProceduralMaterialServices.h"

namespace morix
{
namespace
{
// Awoken while the rest of a load goes on.
const char* const kHeavyClassNames[] = {"Texture", "Mesh", "AnimationClip", "AudioClip"};
constexpr size_t kHeavyClassCount = sizeof(kHeavyClassNames) / sizeof(kHeavyClassNames[0]);

} // namespace

void LoadObjectsOperation::LookUpHeavyClasses()
{
    // Without a type registry every entry is null, IsHeavyClass answers false, and such objects
    // wait for the end of the batch.
    for (size_t i = 0; i < kHeavyClassCount; ++i)
        m_HeavyClasses[i] = GetTypeRegistryPtr() != nullptr ? FindTypeByName(kHeavyClassNames[i]) : nullptr;
}

bool LoadObjectsOperation::IsHeavyClass(const Object& object) const
{
    // Derived classes count too, so a subclass of Texture is queued early like Texture itself.
    for (const TypeRecord* type : m_HeavyClasses)
        if (type != nullptr && object.IsDerivedFrom(type))
            return true;
    return false;
}

namespace
{
int64_t ElapsedWholeMilliseconds(uint64_t startTicks)
{
    // Rounds down: 1,999,999 ns gives 1, so a 2 ms budget still lets another object start.
    return static_cast<int64_t>(TicksToNanoseconds(GetWallClockTicks() - startTicks) / 1000000u);
}
} // namespace

LoadObjectsOperation::LoadObjectsOperation(MemoryLabel label)
    : PreloadOperation(label)
    , m_InstanceIDs(label)
    , m_IntegrationQueue(sizeof(InstanceID), kIntegrationQueueFirstBlock, kMemSerialization)
    , m_UploadQueue(sizeof(UploadItem), kUploadQueueFirstBlock, kMemSerialization)
{
}

LoadObjectsOperation::~LoadObjectsOperation() = default;

void LoadObjectsOperation::SetUpLoadProgress(LoadProgress& progress, int32_t total)
{
    progress.progressOut = &GetProgressField();
    progress.scale = kLoadProgressScale;
    progress.total = total;
    progress.done = 0.0f;
    // The handler gets a bare pointer to this operation, which must therefore outlive the batch
    // load.
    progress.handlers.push_back(LoadProgress::Handler{&QueueLoadedObject, this});
    LookUpHeavyClasses();
}

void LoadObjectsOperation::QueueLoadedObject(Object* object, void* userData)
{
    LoadObjectsOperation* operation = static_cast<LoadObjectsOperation*>(userData);
    if (object == nullptr)
        return;
    const AsyncUploadServices* uploads = GetAsyncUploadServices();
    UploadItem upload{nullptr, 0, object->GetInstanceID(), 0};
    // Asked before the class test and returning on success, so an object with a pending upload
    // enters the upload queue alone, whatever its class.
    if (uploads != nullptr && uploads->getPendingUpload != nullptr &&
        uploads->getPendingUpload(object, upload.uploadCommand, upload.uploadFence))
    {
        operation->m_UploadQueue.Push(&upload);
        return;
    }
    if (operation->IsHeavyClass(*object))
    {
        const InstanceID instanceID = object->GetInstanceID();
        operation->m_IntegrationQueue.Push(&instanceID);
    }
}

void LoadObjectsOperation::QueueWaitingObjects(ObjectStore& store) { store.PushPendingInstanceIDs(m_IntegrationQueue); }

void LoadObjectsOperation::CountRunningLoad()
{
    const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
    if (procedural != nullptr && procedural->addRunningLoad != nullptr)
        procedural->addRunningLoad();
}

void LoadObjectsOperation::Perform()
{
    // Comes before the store check, so a load that fails for want of a store is counted as well.
    CountRunningLoad();
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
    {
        MORIX_LOG_ERROR("Cannot load %zu objects: there is no object store", m_InstanceIDs.size());
        SetProgress(1.0f);
        return;
    }
    LoadProgress progress;
    SetUpLoadProgress(progress, static_cast<int32_t>(m_InstanceIDs.size()));
    store->LoadObjects(m_InstanceIDs.data(), m_InstanceIDs.size(), &progress, !m_KeepOrder);
    // Must follow the batch: it picks up the objects that QueueLoadedObject left alone because
    // they were neither uploading nor heavy.
    QueueWaitingObjects(*store);
    m_InstanceIDs.clear();
    m_InstanceIDs.shrink_to_fit();
    SetProgress(1.0f);
}

bool LoadObjectsOperation::IntegrateQueuedObjects(int32_t budgetMilliseconds)
{
    if (!m_UploadQueue.HasData() && !m_IntegrationQueue.HasData())
        return true;
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
        return false;
    // Both loops measure from this one start, so the integration queue gets only the time the
    // upload queue left. The budget is tested between objects, so one slow object can overrun it.
    const uint64_t start = GetWallClockTicks();
    const AsyncUploadServices* uploads = GetAsyncUploadServices();
    while (ElapsedWholeMilliseconds(start) < budgetMilliseconds)
    {
        const UploadItem* item = static_cast<const UploadItem*>(m_UploadQueue.Peek());
        if (item == nullptr)
            break;
        if (uploads != nullptr && uploads->isUploadFinished != nullptr &&
            !uploads->isUploadFinished(item->uploadCommand, item->uploadFence))
            return false;
        if (!store->TryLockPending())
            return false;
        // Releases the integration lock; an ID integrated already is passed over.
        store->IntegrateLoadedObject(item->instanceID);
        // Popped only after integration; the early returns above leave the item at the head, and
        // the next pass tries it again.
        m_UploadQueue.Pop();
    }
    while (ElapsedWholeMilliseconds(start) < budgetMilliseconds)
    {
        const void* item = m_IntegrationQueue.Peek();
        if (item == nullptr)
            break;
        if (!store->TryLockPending())
            return false;
        store->IntegrateLoadedObject(*static_cast<const InstanceID*>(item));
        m_IntegrationQueue.Pop();
    }
    // While Perform runs, true may hold only for the moment, as more objects can arrive.
    // PreloadQueue reads the state before this call and completes the operation only if it was
    // already performed, so nothing can be queued after the final true.
    return !m_UploadQueue.HasData() && !m_IntegrationQueue.HasData();
}

bool LoadObjectsOperation::IntegrateTimeSliced(int32_t budgetMilliseconds)
{
    if (!IntegrateQueuedObjects(budgetMilliseconds))
        return false;
    const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
    if (procedural != nullptr && procedural->hasPendingWork != nullptr)
        return !procedural->hasPendingWork();
    return true;
}

void LoadObjectsOperation::FreeQueues()
{
    m_IntegrationQueue.FreeAllBlocks();
    m_UploadQueue.FreeAllBlocks();
}

void LoadObjectsOperation::IntegrateMainThread() { FreeQueues(); }
} // namespace morix
