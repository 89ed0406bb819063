#include "Runtime/Player/PlayerLayer.h"

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/Player/PlayerModules.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
constinit bool s_RuntimeInitialized = false;
} // namespace

void InitializePlayerLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializePlatformLayer(argc, argv);
    InitializeMonoLayer(argc, argv);
    SetModuleRegistrationTable(&GetPlayerModuleRegistrationTable());
}

void CleanupPlayerLayer()
{
    if (!s_Users.Release())
        return;
    if (GetModuleRegistrationTable() == &GetPlayerModuleRegistrationTable())
        SetModuleRegistrationTable(nullptr);
    CleanupMonoLayer();
    CleanupPlatformLayer();
}

void InitializeRuntime()
{
    if (s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = true;
    InitializePlayerLayer(GetArgc(), GetArgv());
}

void CleanupRuntime()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    ClearCurrentDirectory();
    CleanupPlayerLayer();
    GetMemorySystem().FrameUpdate(true);
    ShutdownLogOutput();
}

bool IsRuntimeInitialized() { return s_RuntimeInitialized; }
} // namespace morix
