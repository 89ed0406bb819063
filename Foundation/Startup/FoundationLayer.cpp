#include "Foundation/Startup/FoundationLayer.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Startup/LayerUsers.h"
#include "Foundation/Threads/MainThread.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeFoundationLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    SetupCommandLine(argc, argv);
    RecordCurrentThreadAsMainThread();
    InitializeMemoryForMainThread();
}

// The allocators stay: static destructors after main still free through them.
void CleanupFoundationLayer() { s_Users.Release(); }

bool IsFoundationLayerUp() { return s_Users.IsUp(); }
} // namespace morix
