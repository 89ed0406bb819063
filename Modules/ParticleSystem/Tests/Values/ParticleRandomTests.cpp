// The particles' random streams against a NumPy xorshift128 (Tests/Fixtures/curve_reference.py):
// four lanes seeded as XorshiftRandom4 seeds them and the 23-bit mapping, bit for bit.
#include "Modules/ParticleSystem/Values/ParticleRandom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The scale's bits are one float step above 2^-23. The largest 23-bit word, 2^23 - 1, times that
// scale gives 1 - 2^-46, which rounds to exactly 1.0; the next word down stays below 1.
TEST(ParticleRandom, TheLargestWordIsExactlyOne)
{
    EXPECT_EQ(ParticleRandomToFloat01(0x7FFFFFu), 1.0f);
    EXPECT_EQ(ParticleRandomToFloat01(0xFFFFFFFFu), 1.0f) << "only the low 23 bits count";
    EXPECT_EQ(ParticleRandomToFloat01(0x80000000u), 0.0f);
    EXPECT_LT(ParticleRandomToFloat01(0x7FFFFEu), 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(kParticleRandomScale), 0x34000001u);
}

TEST(ParticleRandom, FourLanesFollowTheNumPyGenerator)
{
    constexpr int kSteps = 10000;
    test::TempFolder folder;
    // The smallest, next and largest seeds of the 32-bit range.
    for (const uint32_t seed : {0u, 1u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(seed);
        const std::string path = folder.Join("random.txt");
        const std::string command = "/usr/bin/python3 " MORIX_PARTICLE_FIXTURES "/curve_reference.py random " + std::to_string(seed) + " " +
                                    std::to_string(kSteps) + " " + path + " 2>&1";
        // Every seed reuses the same path, so a failed script must stop the test here, or the file
        // left by the previous seed would be read.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(path);
        XorshiftRandom4 random(seed);
        int step = 0;
        std::string line;
        while (std::getline(in, line) && step < kSteps)
        {
            uint32_t expected[8];
            // Each line holds eight hex words: the four raw lane words, then the bits of the four
            // mapped floats.
            ASSERT_EQ(std::sscanf(line.c_str(), "%x %x %x %x %x %x %x %x", &expected[0], &expected[1], &expected[2], &expected[3], &expected[4],
                                  &expected[5], &expected[6], &expected[7]),
                      8);
            uint32_t words[4];
            random.Get(words);
            float mapped[4];
            ParticleRandomToFloat01x4(words, mapped);
            for (int lane = 0; lane < 4; ++lane)
            {
                ASSERT_EQ(words[lane], expected[lane]) << "step " << step << " lane " << lane;
                // Bits are compared since float equality would accept -0 for 0.
                ASSERT_EQ(std::bit_cast<uint32_t>(mapped[lane]), expected[4 + lane]) << "step " << step << " lane " << lane;
            }
            ++step;
        }
        // Without this, a short or empty fixture file would pass.
        EXPECT_EQ(step, kSteps);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
