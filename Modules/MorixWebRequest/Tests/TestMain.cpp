// The web-request module's test program starts as the player does, up to the foundation.
#include <gtest/gtest.h>

#include "Foundation/Startup/FoundationLayer.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

int main(int argc, char** argv)
{
    morix::InitializeFoundationLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The module's clean-up: the worker runs what is queued and ends.
    morix::StopWebRequestWorker();
    morix::CleanupFoundationLayer();
    return result;
}
