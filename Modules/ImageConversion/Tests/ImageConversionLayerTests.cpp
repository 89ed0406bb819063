/*
 * Checks that the image conversion layer brings up the scripting layer and what lies below it. The
 * second test passes the layer's own start and clean-up functions to a shared helper, with a probe
 * that tells whether the lower layers still stand.
 */
#include <gtest/gtest.h>

#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Modules/ImageConversion/ImageConversionLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The scripting layer installs the build settings' plug-in loader.
bool LayersBelowUp() { return GetVirtualFileSystem() != nullptr && GetNativePluginLoader() != nullptr; }

TEST(ImageConversionLayer, BringsUpTheScriptingLayerBelowIt)
{
    test::ExpectSceneContentUp();
    EXPECT_NE(GetNativePluginLoader(), nullptr);
}

TEST(ImageConversionLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeImageConversionLayer, &CleanupImageConversionLayer, &LayersBelowUp);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
