// MinMaxCurve against a NumPy model (Tests/Fixtures/curve_reference.py) of the same keys: the
// values of both evaluation paths, the value range, the exact integral range and the
// twenty-sample double-integral range, each also against dense sampling, over random curves of
// one to three keys (steps, and ends 5e-5 and 2e-4 away from 0 and 1) in every mode and with
// the scalars -2, 0, 1e-7 and 3.
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Reads numbers with strtod, which takes "inf" as the model writes it.
class TokenReader
{
public:
    explicit TokenReader(const std::string& line) : m_Stream(line) {}
    // Past the end of the line this returns an empty word, which Number turns into 0.
    std::string Word()
    {
        std::string word;
        m_Stream >> word;
        return word;
    }
    double Number() { return std::strtod(Word().c_str(), nullptr); }

private:
    std::istringstream m_Stream;
};

struct PeerRange
{
    double min = 0;
    double max = 0;
    // Filled only for the densely sampled double integral, as the amount by which the
    // twenty-sample range may fall short of it.
    double bound = 0;
};

// One record of the model's output: the inputs to set on a MinMaxCurve, then the results to expect
// from it. The plain ranges follow the same method as the code and are compared closely, while the
// dense ones come from sampling and only have to be contained.
struct PeerCase
{
    int mode = 0;
    float scalar = 0;
    float minScalar = 0;
    std::vector<Keyframe> maxKeys;
    std::vector<Keyframe> minKeys;
    // Whether the model expects the value to qualify for the fast polynomial form.
    bool fast = false;
    struct Sample
    {
        float t;
        float r;
        double value;
    };
    std::vector<Sample> samples;
    PeerRange values, denseValues, integral, denseIntegral, double20, denseDouble;
    // Set by the "values" line. A record without one is checked for its evaluated samples only.
    bool hasRanges = false;
    // The record's lines as read, shown when a check fails so that the case can be rebuilt by
    // hand.
    std::string text;
};

// Each line starts with a word that says what follows. "case" starts a fresh record, the other
// words fill it in, and "end" stores a copy of it. Key and sample lines have no such word, so they
// must be consumed here by their announced counts.
std::vector<PeerCase> ReadCases(std::istream& in)
{
    std::vector<PeerCase> cases;
    PeerCase current;
    std::string line;
    // Holds a reference to the current record, which stays valid because a new case assigns into
    // the same object.
    const auto readKeys = [&in, &current](std::vector<Keyframe>& keys, int count) {
        for (int i = 0; i < count; ++i)
        {
            std::string keyLine;
            std::getline(in, keyLine);
            current.text += keyLine + "\n";
            TokenReader key(keyLine);
            Keyframe frame;
            frame.time = static_cast<float>(key.Number());
            frame.value = static_cast<float>(key.Number());
            frame.inSlope = static_cast<float>(key.Number());
            frame.outSlope = static_cast<float>(key.Number());
            keys.push_back(frame);
        }
    };
    const auto readRange = [](TokenReader& tokens, PeerRange& range, bool withBound) {
        range.min = tokens.Number();
        range.max = tokens.Number();
        if (withBound)
            range.bound = tokens.Number();
    };
    while (std::getline(in, line))
    {
        current.text += line + "\n";
        TokenReader tokens(line);
        const std::string word = tokens.Word();
        if (word == "case")
        {
            // The record stored at "end" was a copy, so the old contents are still here. Without
            // the reset, the next case's keys and samples would be appended to them.
            current = PeerCase();
            current.text = line + "\n";
            current.mode = static_cast<int>(tokens.Number());
            current.scalar = static_cast<float>(tokens.Number());
            current.minScalar = static_cast<float>(tokens.Number());
        }
        else if (word == "curve")
        {
            const std::string which = tokens.Word();
            readKeys(which == "max" ? current.maxKeys : current.minKeys, static_cast<int>(tokens.Number()));
        }
        else if (word == "fast")
            current.fast = tokens.Number() != 0;
        else if (word == "eval")
        {
            const int count = static_cast<int>(tokens.Number());
            for (int i = 0; i < count; ++i)
            {
                std::string sampleLine;
                std::getline(in, sampleLine);
                TokenReader sample(sampleLine);
                // The numbers are taken in separate statements because each call consumes the next
                // word: first t, then r, then the value.
                const float t = static_cast<float>(sample.Number());
                const float r = static_cast<float>(sample.Number());
                current.samples.push_back({t, r, sample.Number()});
            }
        }
        else if (word == "values")
            readRange(tokens, current.values, false), current.hasRanges = true;
        else if (word == "densevalues")
            readRange(tokens, current.denseValues, false);
        else if (word == "integral")
            readRange(tokens, current.integral, false);
        else if (word == "denseintegral")
            readRange(tokens, current.denseIntegral, false);
        else if (word == "double20")
            readRange(tokens, current.double20, false);
        else if (word == "densedouble")
            readRange(tokens, current.denseDouble, true);
        else if (word == "end")
            cases.push_back(current);
    }
    return cases;
}

// The block must already exist, so the mode has to be set first. Changing keys does not refresh
// the polynomial form, hence the update afterwards. A failed assertion leaves only this helper,
// and the caller goes on.
void GiveKeys(MinMaxCurve& value, CachedParticleCurve* block, const std::vector<Keyframe>& keys)
{
    ASSERT_NE(block, nullptr);
    block->curve.Assign(keys.data(), keys.data() + keys.size());
    value.UpdatePolynomialReady();
}

// Relative for large values and absolute for small ones: at 1e-5, an expected 200 allows 2e-3,
// while an expected 0.01 allows 1e-5.
double Tolerance(double relative, double expected) { return relative * std::max(1.0, std::fabs(expected)); }

TEST(MinMaxCurvePeer, ValuesIntegralsAndRangesFollowTheNumPyModel)
{
    test::TempFolder folder;
    const std::string path = folder.Join("curves.txt");
    const std::string command =
        std::string("/usr/bin/python3 " MORIX_PARTICLE_FIXTURES "/curve_reference.py curves 20270101 ") + path + " 2>&1";
    // The model must exit cleanly before its file is read. Its error output is merged into the
    // standard output, so it appears in the test log.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(path);
    const std::vector<PeerCase> cases = ReadCases(in);
    // 144 records, checked before the loop, since a short file would otherwise just test fewer
    // cases.
    ASSERT_EQ(cases.size(), 3u * 4u * 4u * 3u);

    for (const PeerCase& row : cases)
    {
        SCOPED_TRACE(row.text);
        MinMaxCurve value(kMemParticles);
        // The reset comes first because it makes the curves the mode needs, and GiveKeys fails
        // without them.
        value.Reset(static_cast<MinMaxCurveState>(row.mode), row.scalar);
        value.minScalar = row.minScalar;
        if (row.mode == kMinMaxCurveScaledCurve || row.mode == kMinMaxCurveCurveRange)
            GiveKeys(value, value.maxCurve, row.maxKeys);
        if (row.mode == kMinMaxCurveCurveRange)
            GiveKeys(value, value.minCurve, row.minKeys);
        // The two constant modes did not pass through GiveKeys, so the flag is brought up to date
        // here for every mode.
        value.UpdatePolynomialReady();
        EXPECT_EQ(value.IsPolynomialReady(), row.fast);

        // Four samples a call, each in its own lane.
        for (size_t first = 0; first < row.samples.size(); first += 4)
        {
            float t[4];
            float r[4];
            for (int lane = 0; lane < 4; ++lane)
            {
                // Past the end the last sample is repeated to fill the lanes. With six samples,
                // the second call carries numbers 4, 5, 5, 5, and the loop below compares only its
                // first two lanes.
                const PeerCase::Sample& sample = row.samples[std::min(first + lane, row.samples.size() - 1)];
                t[lane] = sample.t;
                r[lane] = sample.r;
            }
            float out[4];
            value.Evaluate4(t, r, out);
            for (int lane = 0; lane < 4 && first + lane < row.samples.size(); ++lane)
            {
                const double expected = row.samples[first + lane].value;
                EXPECT_NEAR(out[lane], expected, Tolerance(1e-5, expected)) << "t " << t[lane] << " r " << r[lane];
            }
        }
        if (!row.hasRanges)
            continue;

        const ParticleValueRange values = value.GetValueRange();
        EXPECT_NEAR(values.min, row.values.min, Tolerance(1e-5, row.values.min));
        EXPECT_NEAR(values.max, row.values.max, Tolerance(1e-5, row.values.max));
        // Samples cannot lie outside the true range, so the computed range must contain them. This
        // guards against a mistake made alike in the code and in the model.
        EXPECT_LE(values.min, row.denseValues.min + Tolerance(1e-5, row.denseValues.min));
        EXPECT_GE(values.max, row.denseValues.max - Tolerance(1e-5, row.denseValues.max));

        const ParticleValueRange integral = value.GetIntegralRange();
        EXPECT_NEAR(integral.min, row.integral.min, Tolerance(1e-5, row.integral.min));
        EXPECT_NEAR(integral.max, row.integral.max, Tolerance(1e-5, row.integral.max));
        EXPECT_LE(integral.min, row.denseIntegral.min + Tolerance(1e-5, row.denseIntegral.min));
        EXPECT_GE(integral.max, row.denseIntegral.max - Tolerance(1e-5, row.denseIntegral.max));

        const ParticleValueRange doubleIntegral = value.GetDoubleIntegralRange();
        // A tighter tolerance than above, since both sides take the same twenty samples and should
        // differ only by rounding.
        EXPECT_NEAR(doubleIntegral.min, row.double20.min, Tolerance(1e-6, row.double20.min));
        EXPECT_NEAR(doubleIntegral.max, row.double20.max, Tolerance(1e-6, row.double20.max));
        // Twenty samples miss at most what the integral can change by in half a step.
        EXPECT_LE(doubleIntegral.min, row.denseDouble.min + row.denseDouble.bound);
        EXPECT_GE(doubleIntegral.max, row.denseDouble.max - row.denseDouble.bound);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
