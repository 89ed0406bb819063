/*
 * Compares light attenuation with hand-computed values inside the range, beyond it and at NaN, and
 * requires the two attenuation functions to agree at each distance.
 */
#include "Foundation/Math/LightAttenuation.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(LightAttenuation, QuadraticFalloffFadesToZeroOverTheLastPartOfTheRange)
{
    struct Case
    {
        float distance;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f},
        {0.2f, 1.0f / 6.0f},
        {0.5f, 1.0f / 13.5f},
        // The fade starts at 0.64 with a factor of 1 and halves the value at 0.82.
        {0.639f, 1.0f / (1.0f + 25.0f * 0.639f)},
        {0.64f, 1.0f / 17.0f},
        {0.82f, 0.5f / 21.5f},
        {1.0f, 0.0f},
        {1.5f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(LightAttenuation(c.distance), c.expected, 1e-6f) << c.distance;
        // Both functions must return the same float, not just a close one. This works for the NaN
        // distance too, because its expected result is 0.
        EXPECT_EQ(LightAttenuationWithFade(c.distance), LightAttenuation(c.distance)) << c.distance;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
