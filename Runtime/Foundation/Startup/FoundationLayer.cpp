#include "Runtime/Foundation/Startup/FoundationLayer.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Foundation/Threads/MainThread.h"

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
