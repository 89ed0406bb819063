// The player test program starts as the player does: the command line is kept, the main
// thread recorded, the allocators built and every start-up entry run before any test; the
// clean-up runs after the last one.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Threads/MainThread.h"

int main(int argc, char** argv)
{
    morix::SetupCommandLine(argc, argv);
    morix::RecordCurrentThreadAsMainThread();
    morix::InitializeMemoryForMainThread();
    morix::ExecuteInitializations();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::ExecuteCleanup();
    return result;
}
