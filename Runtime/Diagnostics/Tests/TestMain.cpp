// The diagnostics test program starts as the player does, up to the object model and the file
// system; the test classes register through their start-up entries.
#include <gtest/gtest.h>

#include "Runtime/Diagnostics/DiagnosticsLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeDiagnosticsLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupDiagnosticsLayer();
    return result;
}
