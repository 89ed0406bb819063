/*
 * Judges through global getters whether the layers under the OpenGL device layer are up, both
 * initially and across a second user's initialise and cleanup.
 */
#include <gtest/gtest.h>

#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The window layer installs the player settings' display record.
bool LayersBelowUp() { return GetVirtualFileSystem() != nullptr && GetPlayerDisplayServices() != nullptr; }

TEST(GfxDeviceGLESLayer, BringsUpTheWindowLayerBelowIt)
{
    test::ExpectSceneContentUp();
    // A non-null record stands in for the window layer being up, since that layer installs it.
    EXPECT_NE(GetPlayerDisplayServices(), nullptr);
}

TEST(GfxDeviceGLESLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeGfxDeviceGLESLayer, &CleanupGfxDeviceGLESLayer, &LayersBelowUp);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
