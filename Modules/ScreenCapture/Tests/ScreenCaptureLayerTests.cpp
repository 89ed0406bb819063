#include <gtest/gtest.h>

#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Modules/ScreenCapture/ScreenCaptureLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The scripting layer, under the image conversion module, installs the plug-in loader.
bool LayersBelowUp() { return GetVirtualFileSystem() != nullptr && GetNativePluginLoader() != nullptr; }

TEST(ScreenCaptureLayer, BringsUpTheImageConversionModuleAndTheScriptingLayerBelowIt)
{
    test::ExpectSceneContentUp();
    EXPECT_NE(GetNativePluginLoader(), nullptr);
}

TEST(ScreenCaptureLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeScreenCaptureLayer, &CleanupScreenCaptureLayer, &LayersBelowUp);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
