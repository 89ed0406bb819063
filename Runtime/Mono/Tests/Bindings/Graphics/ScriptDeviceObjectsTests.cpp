// A render texture that a script makes, clears and releases, counted by the null device: after a
// first time, a hundred more leave every count of device objects as the first left it (the OpenGL
// device's own counts are checked on llvmpipe beside the GL tests of scripts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kRounds = 100;

class ScriptDeviceObjectsTest : public test::RenderTextureTest
{
protected:
    test::ScopedScriptingManager m_Scripting;
};

TEST_F(ScriptDeviceObjectsTest, AScriptsRenderTextureReleasedAHundredTimesLeavesNoObject)
{
    int32_t width = 48, height = 40;
    auto round = [&] {
        test::CallTestMethod("DeviceObjectScripts", "RenderTextureMadeAndReleased", std::vector<void*>{&width, &height}.data(), 2);
    };
    const int surfacesBefore = device.createdSurfaces;
    round();
    const GfxDeviceObjectSnapshot first = device.GetObjectCounts().Snapshot();
    std::string changes;
    for (int i = 1; i <= kRounds && changes.empty(); ++i)
    {
        round();
        const String difference = device.GetObjectCounts().Snapshot().Difference(first);
        if (!difference.empty())
            changes = "round " + std::to_string(i) + ": " + difference.c_str();
    }
    EXPECT_EQ(changes, "");
    // Each round made its colour and depth surfaces on the device.
    EXPECT_EQ(device.createdSurfaces - surfacesBefore, 2 * (kRounds + 1));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
