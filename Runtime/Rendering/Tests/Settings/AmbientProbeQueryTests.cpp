/*
 * Checks that the ambient probe query leaves no stale coefficients behind: a null settings pointer
 * gives false and a zeroed probe, and real settings give true and the same 27 values the settings
 * hold for rendering.
 */
#include "Runtime/Rendering/Settings/AmbientProbeQuery.h"

#include <gtest/gtest.h>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every coefficient is cleared first; settings fill in the probe rendering samples.
TEST(AmbientProbeQuery, TheAmbientProbeQueryClearsThenCopiesTheRenderedProbe)
{
    SphericalHarmonicsL2 out;
    // Filled with 1 to 27, so a coefficient the query fails to clear shows up as non-zero.
    for (int i = 0; i < 27; ++i)
        out.sh[i] = float(i + 1);
    EXPECT_FALSE(GetAmbientProbeInto(nullptr, out));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(out.sh[i], 0.0f) << i;

    test::MadeManagers managers;
    RenderSettings* settings = managers.Make<RenderSettings>();
    settings->SetAmbientMode(kAmbientModeFlat);
    settings->SetAmbientSkyColor(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_TRUE(GetAmbientProbeInto(settings, out));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(out.sh[i], settings->GetAmbientProbeForRendering().sh[i]) << i;
    // Guards against two empty probes comparing equal above.
    EXPECT_GT(out.sh[0], 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
