// The tools test program starts as the player does: the command line is kept, the main
// thread recorded and the allocators built; the start-up entries run (the object registry
// and the test classes' registrations), type indices are assigned and the class callbacks
// run; the virtual file system and the asynchronous read manager are created, so that the
// files the writer makes can be opened by the engine's reader.
#include <gtest/gtest.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

int main(int argc, char** argv)
{
    morix::SetupCommandLine(argc, argv);
    morix::RecordCurrentThreadAsMainThread();
    morix::InitializeMemoryForMainThread();
    morix::ExecuteInitializations();
    morix::TypeRegistry& registry = morix::GetTypeRegistry();
    registry.RegisterPseudoTypes();
    registry.AssignTypeIndices();
    registry.RunInitializeClass();
    registry.RunPostInitializeClass();
    morix::VirtualFileSystem::Create();
    morix::InitializeAsyncReadManager();

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    morix::CleanupAsyncReadManager();
    morix::VirtualFileSystem::Destroy();
    registry.RunCleanupClass();
    morix::ExecuteCleanup();
    return result;
}
