// The Foundation test program starts as the player does: the command line is kept, the
// main thread recorded and the standard allocator set built before any test runs.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Threads/MainThread.h"

int main(int argc, char** argv)
{
    morix::SetupCommandLine(argc, argv);
    morix::RecordCurrentThreadAsMainThread();
    morix::InitializeMemoryForMainThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
