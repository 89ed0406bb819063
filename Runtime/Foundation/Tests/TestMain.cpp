// The Foundation test program: the main thread is recorded as the engine's main thread
// before any test runs, as the player's start-up does.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Threads/MainThread.h"

int main(int argc, char** argv)
{
    morix::RecordCurrentThreadAsMainThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
