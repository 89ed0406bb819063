// The serialization test program starts as the player does: the command line is kept, the
// main thread recorded, the standard allocator set built, and the virtual file system and
// the asynchronous read manager created before any test runs.
#include <gtest/gtest.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Threads/MainThread.h"

int main(int argc, char** argv)
{
    morix::SetupCommandLine(argc, argv);
    morix::RecordCurrentThreadAsMainThread();
    morix::InitializeMemoryForMainThread();
    morix::VirtualFileSystem::Create();
    morix::InitializeAsyncReadManager();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupAsyncReadManager();
    morix::VirtualFileSystem::Destroy();
    return result;
}
