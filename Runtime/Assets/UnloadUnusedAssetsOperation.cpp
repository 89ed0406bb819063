/*
 * Splits the cleanup in two: the first step has the object store close idle files, the second runs
 * the whole mark-and-delete pass in one blocking call before it reports completion.
 */
#include "Runtime/Assets/UnloadUnusedAssetsOperation.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/UnusedAssetCollector.h"

namespace morix
{
UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::Create(bool includeScripts)
{
    return MORIX_NEW(UnloadUnusedAssetsOperation, kMemDefault, kMemDefault, includeScripts);
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemoryLabel label, bool includeScripts)
    : PreloadOperation(label)
    , includeScriptObjects(includeScripts)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    // With no object store this step does nothing, and the collection still follows.
    if (ObjectStore* store = GetObjectStorePtr())
        store->UnloadUnusedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssets(includeScriptObjects);
    SetProgress(1.0f);
}
} // namespace morix
