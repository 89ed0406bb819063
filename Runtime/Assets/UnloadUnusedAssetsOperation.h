#pragma once
// UnloadUnusedAssetsOperation: closes the serialized files nothing uses any more on the
// loading thread, then runs the unused-asset collection (UnusedAssetCollector.h) on the main
// thread. The loading thread waits for its main-thread step before it performs anything
// else, so no file is opened and no object loaded between the closing and the end of the
// collection. Queued behind every single-mode scene load.
//
// Threads: Perform on the loading thread; the rest on the main thread.

#include "Runtime/Assets/PreloadOperation.h"

namespace morix
{
class UnloadUnusedAssetsOperation : public PreloadOperation
{
public:
    // Under the label "Default"; the flag is handed on to the unused-asset collection.
    static UnloadUnusedAssetsOperation* Create(bool includeScriptObjects);

    UnloadUnusedAssetsOperation(MemoryLabel label, bool includeScriptObjects);

    void Perform() override;
    void IntegrateMainThread() override;
    bool CanPerformNextBeforeIntegration() const override { return false; }

    bool includeScriptObjects;
};
} // namespace morix
