/*
 * Checks that the graphics device layer comes up on top of the layers below it and leaves them
 * running when a second user goes.
 */
#include <gtest/gtest.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/Device/GfxDeviceLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Both must be present, since losing either means a lower layer went down.
bool LayersBelowUp() { return GetVirtualFileSystem() != nullptr && GetAsyncReadManager() != nullptr; }

TEST(GfxDeviceLayer, BringsUpTheSettingsWithTheCoreClassesBelowIt)
{
    test::ExpectSceneContentUp();
    EXPECT_NE(GetAsyncReadManager(), nullptr);
}

TEST(GfxDeviceLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeGfxDeviceLayer, &CleanupGfxDeviceLayer, &LayersBelowUp);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
