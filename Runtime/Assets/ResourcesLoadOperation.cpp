/*
 * Gathers the object IDs for a path from the resource tables, then queues the operation to load
 * them.
 */
#include "Runtime/Assets/ResourcesLoadOperation.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/ResourceManager.h"

namespace morix
{
ResourcesLoadOperation* ResourcesLoadOperation::Create(const String& path)
{
    ResourcesLoadOperation* operation = MORIX_NEW(ResourcesLoadOperation, kMemFile, kMemFile, path);
    if (const ResourceManager* resources = GetResourceManager())
    {
        // A path without entries leaves the list empty, and the operation is still queued and
        // returned.
        const ResourceManager::Range range = path.empty() ? resources->AllEntries() : resources->FindPath(path);
        for (ResourceManager::Container::const_iterator entry = range.first; entry != range.second; ++entry)
            resources->CollectDependencies(entry->second, operation->GetInstanceIDs());
    }
    // Queued last, because the loading thread may take the operation at once and the ID list must
    // be complete by then.
    GetPreloadQueue().AddOperation(operation);
    return operation;
}

ResourcesLoadOperation::ResourcesLoadOperation(MemoryLabel label, const String& path)
    : LoadObjectsOperation(label)
    , m_Path(path.c_str(), path.length(), kMemString)
{
    SetKeepOrder(false);
}
} // namespace morix
