#pragma once
// Graphs for tests: made and destroyed through the director manager, the destroy drained at once
// (the player drains at its frame slots).

#include "Runtime/Director/DirectorManager.h"

namespace morix::test
{
inline void DestroyGraphNow(PlayableGraph* graph)
{
    if (graph == nullptr || GetDirectorManager() == nullptr)
        return;
    DirectorManager::QueueDestroy(graph->GetHandle());
    GetDirectorManager()->ProcessPendingCommands();
}
} // namespace morix::test
