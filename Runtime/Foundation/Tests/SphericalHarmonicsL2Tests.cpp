/*
 * Checks that the coefficients are transferred in index order under fixed names, and that they
 * start at and return to zero.
 */
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morix
{
namespace
{
struct FieldRecorder
{
    std::vector<std::string> names;
    std::vector<float> values;

    void Transfer(float& value, const char* name)
    {
        // Copied into a std::string, so the name's buffer may be reused between calls.
        names.push_back(name);
        values.push_back(value);
    }
};
} // namespace

TEST(SphericalHarmonicsL2, TransfersEveryCoefficientInChannelOrderUnderPaddedNames)
{
    SphericalHarmonicsL2 probe;
    // Each value is distinct, nonzero and exact in a float, so a swapped or skipped coefficient
    // shows up.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe[i] = float(i) + 0.5f;
    FieldRecorder transfer;
    probe.Transfer(transfer);
    ASSERT_EQ(transfer.names.size(), 27u);
    for (int i = 0; i < 27; ++i)
    {
        char expected[8];
        // Single digits are padded with a space, so each name has six characters.
        std::snprintf(expected, sizeof(expected), "sh[%2d]", i);
        EXPECT_EQ(transfer.names[i], expected);
        EXPECT_EQ(transfer.values[i], float(i) + 0.5f);
    }
    EXPECT_EQ(transfer.names[9], "sh[ 9]");
    EXPECT_EQ(transfer.names[18], "sh[18]");
    EXPECT_STREQ(SphericalHarmonicsL2::kTypeName, "SphericalHarmonicsL2");
}

TEST(SphericalHarmonicsL2, StartsAndClearsToZero)
{
    SphericalHarmonicsL2 probe;
    for (float coefficient : probe.sh)
        EXPECT_EQ(coefficient, 0.0f);
    probe[26] = 3.0f;
    probe.SetZero();
    EXPECT_EQ(probe[26], 0.0f);
}
} // namespace morix
