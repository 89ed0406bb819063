// The realtime-GI module's start-up entry: the runtime's start-up set the module up and put its
// frame step into frame position 86, where it stays (the module's clean-up leaves it, the step
// then finding no manager).
#include <gtest/gtest.h>

#include "Runtime/GI/RealtimeGIManager.h"
#include "Player/PlayerLoop.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(RealtimeGIModule, TheRuntimesStartUpPutsTheFrameStepIntoItsPosition)
{
    EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopRealtimeGIFrameUpdate], &UpdateRealtimeGI);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
