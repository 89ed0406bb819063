// The tyre function against an independent NumPy transcription over a grid of slips (both curve
// branches, both signs, the friction ellipse), and the worked example of a lateral slip of 0.1.
#include "Modules/Vehicles/TireForce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the tyre function through one wrapper that gathers its four output references into a
// struct, then checks it in two ways. The grid test sends the same curves, load and radius to a
// Python process as text and replays each slip pair it prints, comparing the two forces and the
// torque. The other tests need no process: they fix signs, curve landmarks and the result for null
// curves with numbers small enough to work by hand.
struct TireOut
{
    float torque, longForce, latForce, align;
};

TireOut Tire(const WheelTireCurves& curves, float longSlip, float latSlip, float load, float radius)
{
    TireOut out{};
    // The radius and 9.81 each go in beside their reciprocal, so changing one means changing its
    // partner. The load is passed twice, with 1.0 between.
    ComputeWheelTireForce(&curves, 1.0f, longSlip, latSlip, 0.0f, 3.0f, radius, 1.0f / radius, load, 1.0f, load, 9.81f, 1.0f / 9.81f,
                          out.torque, out.longForce, out.latForce, out.align);
    return out;
}

std::string CurveArguments(const WheelFrictionCurve& c)
{
    std::ostringstream out;
    // Nine significant digits bring a float back unchanged from text, so both sides evaluate the
    // same curve.
    out.precision(9);
    out << c.extremumSlip << " " << c.extremumValue << " " << c.asymptoteSlip << " " << c.asymptoteValue << " " << c.stiffness;
    return out.str();
}

TEST(TireForce, MatchesTheNumPyTranscriptionOverASlipGrid)
{
    // The defaults, and curves where the ellipse scales both forces and stiffness is not 1.
    const WheelTireCurves cases[] = {{kDefaultForwardFriction, kDefaultSidewaysFriction},
                                     {{0.25f, 1.5f, 1.0f, 0.5f, 0.8f}, {0.125f, 0.75f, 0.5f, 1.25f, 1.5f}}};
    for (const WheelTireCurves& curves : cases)
    {
        const float load = 3678.75f, radius = 0.35f;
        std::ostringstream command;
        // Load and radius use the stream's default six digits, which 3678.75 just fits; a longer
        // load would reach Python rounded.
        command << "/usr/bin/python3 " << MORIX_VEHICLE_REFERENCE_SCRIPT << " tire " << CurveArguments(curves.forward) << " "
                << CurveArguments(curves.sideways) << " " << load << " " << radius;
        std::istringstream lines(test::CommandOutput(command.str()));
        int rows = 0;
        bool scaled = false;
        double longSlip, latSlip, torque, longForce, latForce;
        // A failed read ends the loop, so a script that prints nothing gives zero rows and is
        // caught by the count below.
        while (lines >> longSlip >> latSlip >> torque >> longForce >> latForce)
        {
            const TireOut out = Tire(curves, float(longSlip), float(latSlip), load, radius);
            const double tolerance = 1e-5 * load;
            EXPECT_NEAR(out.longForce, longForce, tolerance) << longSlip << " " << latSlip;
            EXPECT_NEAR(out.latForce, latForce, tolerance) << longSlip << " " << latSlip;
            EXPECT_NEAR(out.torque, torque, tolerance) << longSlip << " " << latSlip;
            EXPECT_EQ(out.align, 0.0f);
            // On the ellipse the two shares make exactly the load.
            scaled |= longSlip != 0 && latSlip != 0 &&
                      std::fabs(std::hypot(longForce / curves.forward.stiffness / curves.forward.extremumValue,
                                           latForce / curves.sideways.stiffness / curves.sideways.extremumValue) -
                                load) < 1e-3 * load;
            ++rows;
        }
        EXPECT_EQ(rows, 25 * 25);
        // Without this a grid that never reached the combined-slip limit would still pass.
        EXPECT_TRUE(scaled) << "some rows sit on the friction ellipse";
    }
}

TEST(TireForce, ALateralSlipOfOneTenthGivesFiveEighthsOfTheLoadAgainstIt)
{
    const WheelTireCurves curves{kDefaultForwardFriction, kDefaultSidewaysFriction};
    const TireOut out = Tire(curves, 0.0f, 0.1f, 1000.0f, 0.5f);
    EXPECT_FLOAT_EQ(out.latForce, -625.0f);
    EXPECT_FLOAT_EQ(out.longForce, 0.0f);
    EXPECT_FLOAT_EQ(Tire(curves, 0.0f, -0.1f, 1000.0f, 0.5f).latForce, 625.0f);
    // A longitudinal slip past the asymptote gives the asymptote value; the wheel torque opposes it.
    const TireOut locked = Tire(curves, -1.0f, 0.0f, 1000.0f, 0.5f);
    EXPECT_FLOAT_EQ(locked.longForce, -500.0f);
    // The force times the radius, with the sign turned: 500 * 0.5 = 250.
    EXPECT_FLOAT_EQ(locked.torque, 250.0f);
    EXPECT_FLOAT_EQ(EvaluateWheelFrictionCurve(kDefaultForwardFriction, 0.4f), 1.0f) << "the extremum";
    // The mean of the peak 1.0 and the 0.5 that the locked wheel shows above.
    EXPECT_FLOAT_EQ(EvaluateWheelFrictionCurve(kDefaultForwardFriction, 0.6f), 0.75f) << "half way down the cubic";
}

TEST(TireForce, NoCurvesGiveNoForce)
{
    // Starting from ones shows that the zeros were written, not left over.
    TireOut out{1, 1, 1, 1};
    ComputeWheelTireForce(nullptr, 1, 0.5f, 0.5f, 0, 0, 0.5f, 2, 100, 1, 100, 9.81f, 0.1f, out.torque, out.longForce, out.latForce,
                          out.align);
    EXPECT_EQ(out.torque, 0.0f);
    EXPECT_EQ(out.longForce, 0.0f);
    EXPECT_EQ(out.latForce, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
