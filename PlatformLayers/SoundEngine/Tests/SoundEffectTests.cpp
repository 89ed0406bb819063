// The built-in effects of createDSPByType against the NumPy and SciPy models of their designs,
// fed by a custom unit played as a channel's generator, and the unit calls that reshape a
// network.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

// A generator: writes its samples (or a sine, when it has none) into every output channel.
struct Generator
{
    // Played once from the first frame, with zeros after the last sample. An empty vector selects
    // the sine instead.
    std::vector<float> samples;
    // In hertz, and read only while samples is empty. At 0.0 the sine is constant silence.
    double frequency = 0.0;
    // Frames written so far, counted across blocks, so the signal carries on from one callback to
    // the next. Tests also read it to learn whether the callback ran.
    size_t position = 0;
    // An output channel left silent, so that the channels of a stereo unit differ.
    int32_t silentChannel = -1;
};

// Read callback that ignores its input and fills the interleaved output. The unit's user data must
// point to a Generator that stays alive for as long as the system is pulled.
FMOD_RESULT GenerateBlock(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    void* userdata = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userdata);
    Generator& generator = *static_cast<Generator*>(userdata);
    // The position advances once per frame and not once per channel, so all sounding channels of a
    // frame carry the same value.
    for (uint32_t i = 0; i < length; ++i, ++generator.position)
    {
        // Stays zero once the samples have run out, which leaves an effect only its own tail to
        // play.
        float value = 0.0f;
        // The phase comes from the absolute position in double precision rather than from an
        // accumulated step, so rounding errors do not add up over a long run and tests can compute
        // the same sine for a given frame number.
        if (generator.samples.empty())
            value = static_cast<float>(std::sin(2.0 * M_PI * generator.frequency * static_cast<double>(generator.position) / kTestRate));
        else if (generator.position < generator.samples.size())
            value = generator.samples[generator.position];
        // Frames are interleaved: with two channels, channel 1 of frame 3 lands in out[7].
        for (int32_t c = 0; c < outchannels; ++c)
            out[i * outchannels + c] = c == generator.silentChannel ? 0.0f : value;
    }
    return FMOD_OK;
}

// Plays the generator through a unit of the given type on the master group.
FMOD::DSP* PlayThrough(SoundSystemHolder& system, Generator& generator, FMOD_DSP_TYPE type)
{
    // Zeroing leaves the channel count at 0, and such a unit is asked for as many channels as the
    // output has.
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "generator");
    description.read = &GenerateBlock;
    description.userdata = &generator;
    FMOD::DSP* source = nullptr;
    // Failures here use EXPECT because the fatal ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(system->createDSP(&description, &source), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    // Starts paused so that the generator's frame 0 cannot be mixed before the effect is in the
    // chain.
    EXPECT_EQ(system->playDSP(FMOD_CHANNEL_FREE, source, true, &channel), FMOD_OK);
    FMOD::DSP* effect = nullptr;
    EXPECT_EQ(system->createDSPByType(type, &effect), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    // On the master group the effect processes the whole mix, so what is pulled is the effect's
    // output.
    EXPECT_EQ(master->addDSP(effect, nullptr), FMOD_OK);
    // A failed playDSP does not end this function, so the pointer has to be checked before it is
    // used.
    if (channel != nullptr)
    {
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
    }
    // Parameters are still at their defaults here. Callers set them before the first pull, so that
    // the first sample already goes through the wanted design.
    return effect;
}

// Takes the even entries of interleaved stereo: {1, 2, 3, 4} gives {1, 3}.
std::vector<float> Left(const std::vector<float>& stereo)
{
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    return left;
}

// The script writes an input file and an expected output file for each case into the folder and
// prints one line per case: name, unit type, frame count, then index=value parameters. Each line
// is replayed through the real unit and compared with the expected file.
TEST(SoundEffects, BuiltInUnitsEqualTheModelsOfTheirDesigns)
{
    TempFolder folder;
    // Standard error is merged into the output so that a Python failure ends up in the text which
    // the checks below print.
    const std::string output =
        CommandOutput("/usr/bin/python3 " + std::string(MORIX_SOUND_FIXTURES) + "/effect_model.py " + folder.Path() + " 2>&1");
    std::istringstream lines(output);
    std::string line;
    int cases = 0;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string name;
        int type = 0;
        uint32_t frames = 0;
        fields >> name >> type >> frames;
        // A failed extraction leaves the count at 0, so a line of another shape, such as one from
        // a Python traceback, stops the test here and is shown.
        ASSERT_GT(frames, 0u) << line;
        SCOPED_TRACE(name);
        ++cases;
        // A new system for each case keeps the filter state and echo tails of one case out of the
        // next.
        SoundSystemHolder system;
        ASSERT_EQ(system.InitResult(), FMOD_OK);
        Generator generator;
        generator.samples = ReadFloats(folder.Join(name + ".in.f32"));
        FMOD::DSP* effect = PlayThrough(system, generator, static_cast<FMOD_DSP_TYPE>(type));
        ASSERT_NE(effect, nullptr);
        std::string assignment;
        // The stream now stands behind the three fixed fields, so what remains are the parameters.
        // For example, "0=1000" sets index 0 to 1000.
        while (fields >> assignment)
        {
            const size_t equals = assignment.find('=');
            const int index = std::stoi(assignment.substr(0, equals));
            const float value = std::stof(assignment.substr(equals + 1));
            ASSERT_EQ(effect->setParameter(index, value), FMOD_OK);
            float stored = 0.0f;
            ASSERT_EQ(effect->getParameter(index, &stored, nullptr, 0), FMOD_OK);
            // Compared exactly, so the script's values must lie within the unit's ranges: a
            // clamped value would be read back changed and fail here.
            EXPECT_EQ(stored, value);
        }
        // Pull counts in blocks, so the script's frame counts must be multiples of kTestBlock. A
        // remainder would be cut off by the division and show up as a size difference below.
        const std::vector<float> stereo = system.Pull(frames / kTestBlock);
        const std::vector<float> expected = ReadFloats(folder.Join(name + ".f32"));
        const std::vector<float> left = Left(stereo);
        ASSERT_EQ(left.size(), expected.size());
        // FirstMismatch gives -1 when all samples agree within the tolerance, otherwise the index
        // of the first that does not.
        const long mismatch = FirstMismatch(left, expected, 1e-5f);
        EXPECT_EQ(mismatch, -1) << "frame " << mismatch << ": " << left[mismatch > 0 ? mismatch : 0] << " against "
                                << expected[mismatch > 0 ? mismatch : 0];
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(stereo[2 * i], stereo[2 * i + 1]) << "both channels go through the same design, frame " << i;
        // The taps are 4800 frames apart and each is half the one before. Powers of two are exact
        // in float, so they can be compared without a tolerance.
        if (name == "echo_100ms")
        {
            // The click and its taps, exactly.
            for (const auto& [frame, value] :
                 std::vector<std::pair<size_t, float>>{{0, 1.0f}, {4800, 0.5f}, {9600, 0.25f}, {14400, 0.125f}})
                EXPECT_EQ(left[frame], value) << frame;
        }
    }
    // Without a minimum, a script that printed nothing would skip the loop and pass. Being a lower
    // bound, it lets cases be added to the script without a change here.
    EXPECT_GE(cases, 18) << output;
}

// Each channel of a stereo filter keeps its own state: the impulse in one channel gives the
// model's response there and the silent channel stays silent, whichever of the two sounds.
TEST(SoundEffects, EachChannelOfAFilterFollowsItsOwnInput)
{
    TempFolder folder;
    const std::string output =
        CommandOutput("/usr/bin/python3 " + std::string(MORIX_SOUND_FIXTURES) + "/effect_model.py " + folder.Path() + " 2>&1");
    int cases = 0;
    // These names must match the ones the script prints. A name it no longer prints is skipped
    // silently by the loop and noticed only through the count at the end.
    for (const std::string wanted : {"lowpass_1000_q4", "highpass_200_q1", "lowpass_5000_q1"})
    {
        // Reading uses up a stream, so each wanted name scans the output from its start with a new
        // one.
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream fields(line);
            std::string name;
            int type = 0;
            uint32_t frames = 0;
            fields >> name >> type >> frames;
            if (name != wanted)
                continue;
            const std::vector<float> expected = ReadFloats(folder.Join(name + ".f32"));
            for (const int32_t silent : {0, 1})
            {
                SCOPED_TRACE(name + " silent channel " + std::to_string(silent));
                ++cases;
                SoundSystemHolder system;
                ASSERT_EQ(system.InitResult(), FMOD_OK);
                Generator generator;
                generator.samples = ReadFloats(folder.Join(name + ".in.f32"));
                // With 0 the samples go to channel 1 only, with 1 to channel 0 only.
                generator.silentChannel = silent;
                FMOD::DSP* effect = PlayThrough(system, generator, static_cast<FMOD_DSP_TYPE>(type));
                ASSERT_NE(effect, nullptr);
                std::string assignment;
                // The line is parsed afresh for each silent channel, because the outer stream
                // would have no parameters left on the second pass. The three fixed fields are
                // read again only to get past them.
                std::istringstream parameters(line);
                parameters >> name >> type >> frames;
                while (parameters >> assignment)
                {
                    const size_t equals = assignment.find('=');
                    ASSERT_EQ(effect->setParameter(std::stoi(assignment.substr(0, equals)), std::stof(assignment.substr(equals + 1))),
                              FMOD_OK);
                }
                const std::vector<float> stereo = system.Pull(frames / kTestBlock);
                ASSERT_EQ(stereo.size(), expected.size() * 2);
                std::vector<float> sounding(expected.size());
                for (size_t i = 0; i < expected.size(); ++i)
                {
                    // 1 - silent is the other channel of the pair: with channel 0 silent, frame i
                    // is read from stereo[2 * i + 1].
                    sounding[i] = stereo[2 * i + static_cast<size_t>(1 - silent)];
                    // Exact zero is required, so even a trace of the other channel's state leaking
                    // across fails.
                    ASSERT_EQ(stereo[2 * i + static_cast<size_t>(silent)], 0.0f) << "frame " << i;
                }
                const long mismatch = FirstMismatch(sounding, expected, 1e-5f);
                EXPECT_EQ(mismatch, -1) << "frame " << mismatch;
            }
        }
    }
    // Three names with each of two channels silent make six runs.
    EXPECT_EQ(cases, 6) << output;
}

// The mean square of the last second of a unit sine through the unit.
double SineGain(FMOD_DSP_TYPE type, float cutoff, float q, double frequency)
{
    SoundSystemHolder system;
    Generator generator;
    generator.frequency = frequency;
    FMOD::DSP* effect = PlayThrough(system, generator, type);
    // Index 0 is the cutoff and index 1 the resonance for both the low-pass and the high-pass, so
    // one helper serves both.
    EXPECT_EQ(effect->setParameter(0, cutoff), FMOD_OK);
    EXPECT_EQ(effect->setParameter(1, q), FMOD_OK);
    // At least kTestRate frames are needed, as the loop below starts that far before the end and
    // the unsigned subtraction would wrap on less. Whatever is pulled beyond that gives the filter
    // time to settle.
    const std::vector<float> left = Left(system.Pull(94));
    double sum = 0.0;
    // One second holds a whole number of cycles at the frequencies the test asks for, such as 198
    // or 1010 Hz, so no partial cycle biases the mean.
    for (size_t i = left.size() - kTestRate; i < left.size(); ++i)
        sum += static_cast<double>(left[i]) * left[i];
    // Twice the mean square of a sine is its squared amplitude, and the input's amplitude is one,
    // so the root is the filter's gain. A mean square of 0.25 gives 0.7071.
    return std::sqrt(2.0 * sum / kTestRate);
}

// Rather than measuring the cutoff itself, this brackets it: for 1000 Hz the gain is taken at 990
// and 1010 Hz, and the -3 dB level, 1 / sqrt(2), must lie strictly between the two.
TEST(SoundEffects, FiltersOfQHalfRootTwoMeetMinusThreeDecibelsWithinOnePercentOfTheirCutoff)
{
    for (const FMOD_DSP_TYPE type : {FMOD_DSP_TYPE_LOWPASS, FMOD_DSP_TYPE_HIGHPASS})
        for (const float cutoff : {200.0f, 1000.0f, 5000.0f})
        {
            SCOPED_TRACE(testing::Message() << type << " at " << cutoff);
            const double below = SineGain(type, cutoff, 0.70710678f, cutoff * 0.99);
            const double above = SineGain(type, cutoff, 0.70710678f, cutoff * 1.01);
            // The low-pass passes more below its cutoff, the high-pass above it.
            const double inside = type == FMOD_DSP_TYPE_LOWPASS ? below : above;
            const double outside = type == FMOD_DSP_TYPE_LOWPASS ? above : below;
            EXPECT_GT(inside, M_SQRT1_2);
            EXPECT_LT(outside, M_SQRT1_2);
        }
}

// One system serves all rows, with a new unit for each, so every row starts from the defaults of
// its type.
TEST(SoundEffects, ParametersClampToTheirRangesAndUnknownIndicesAreRefused)
{
    SoundSystemHolder system;
    struct Case
    {
        FMOD_DSP_TYPE type;
        int32_t index;
        float value;
        FMOD_RESULT result;
        float stored;
    };
    // A refused index must give the same error from the setter and the getter. The last column of
    // those rows is not compared.
    const Case cases[] = {
        {FMOD_DSP_TYPE_LOWPASS, FMOD_DSP_LOWPASS_CUTOFF, 30000.0f, FMOD_OK, 22000.0f},
        {FMOD_DSP_TYPE_LOWPASS, FMOD_DSP_LOWPASS_RESONANCE, 0.0f, FMOD_OK, 0.1f},
        {FMOD_DSP_TYPE_HIGHPASS, FMOD_DSP_HIGHPASS_CUTOFF, 1.0f, FMOD_OK, 10.0f},
        {FMOD_DSP_TYPE_ECHO, FMOD_DSP_ECHO_DELAY, 9.0f, FMOD_OK, 10.0f},
        {FMOD_DSP_TYPE_ECHO, FMOD_DSP_ECHO_DELAY, 5001.0f, FMOD_OK, 5000.0f},
        {FMOD_DSP_TYPE_ECHO, 5, 1.0f, FMOD_ERR_INVALID_PARAM, 0.0f},
        {FMOD_DSP_TYPE_DISTORTION, FMOD_DSP_DISTORTION_LEVEL, 2.0f, FMOD_OK, 1.0f},
        {FMOD_DSP_TYPE_DISTORTION, 1, 0.5f, FMOD_ERR_INVALID_PARAM, 0.0f},
        {FMOD_DSP_TYPE_CHORUS, FMOD_DSP_CHORUS_FEEDBACK, -3.0f, FMOD_OK, -1.0f},
        {FMOD_DSP_TYPE_CHORUS, FMOD_DSP_CHORUS_DELAY, 0.0f, FMOD_OK, 0.1f},
        {FMOD_DSP_TYPE_CHORUS, -1, 0.0f, FMOD_ERR_INVALID_PARAM, 0.0f},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.type << " [" << entry.index << "] = " << entry.value);
        FMOD::DSP* unit = nullptr;
        ASSERT_EQ(system->createDSPByType(entry.type, &unit), FMOD_OK);
        EXPECT_EQ(unit->setParameter(entry.index, entry.value), entry.result);
        float stored = 0.0f;
        char text[16] = "x";
        EXPECT_EQ(unit->getParameter(entry.index, &stored, text, sizeof(text)), entry.result);
        if (entry.result == FMOD_OK)
        {
            EXPECT_EQ(stored, entry.stored);
        }
        // Index 0 exists on every type in the table, so the refusal here is due to the NaN and not
        // to the index.
        EXPECT_EQ(unit->setParameter(0, std::nanf("")), FMOD_ERR_INVALID_FLOAT);
        EXPECT_EQ(unit->release(), FMOD_OK);
    }
    // Defaults of the designs, and the names units report.
    struct Default
    {
        FMOD_DSP_TYPE type;
        const char* name;
        std::vector<float> values;
    };
    // The length of each value list decides which indices are read, so a new parameter is checked
    // only once its default is added here.
    const Default defaults[] = {
        {FMOD_DSP_TYPE_LOWPASS, "FMOD Lowpass", {5000.0f, 1.0f}},
        {FMOD_DSP_TYPE_HIGHPASS, "FMOD Highpass", {5000.0f, 1.0f}},
        {FMOD_DSP_TYPE_ECHO, "FMOD Echo", {500.0f, 0.5f, 0.0f, 1.0f, 1.0f}},
        {FMOD_DSP_TYPE_DISTORTION, "FMOD Distortion", {0.5f}},
        {FMOD_DSP_TYPE_CHORUS, "FMOD Chorus", {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f, 0.0f}},
    };
    for (const Default& entry : defaults)
    {
        SCOPED_TRACE(entry.name);
        FMOD::DSP* unit = nullptr;
        ASSERT_EQ(system->createDSPByType(entry.type, &unit), FMOD_OK);
        for (size_t i = 0; i < entry.values.size(); ++i)
        {
            // No default in the table is -1, so a getter that reported success without writing
            // would be caught.
            float value = -1.0f;
            EXPECT_EQ(unit->getParameter(static_cast<int32_t>(i), &value, nullptr, 0), FMOD_OK);
            EXPECT_EQ(value, entry.values[i]) << i;
        }
        char name[32] = {};
        EXPECT_EQ(unit->getInfo(name, nullptr, nullptr, nullptr, nullptr), FMOD_OK);
        EXPECT_STREQ(name, entry.name);
        EXPECT_EQ(unit->release(), FMOD_OK);
    }
}

// Builds a chain of two units on the master group, then takes it apart step by step, checking
// after each call both the neighbours and the connection counts.
TEST(SoundEffects, RemoveAndDisconnectAllLeaveTheNetworkTheirCallsReport)
{
    SoundSystemHolder system;
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), FMOD_OK);
    FMOD::DSP* mix = nullptr;
    // On a fresh master group the head's first input is the unit that mixes the group. Added units
    // go between these two.
    ASSERT_EQ(head->getInput(0, &mix, nullptr), FMOD_OK);
    FMOD::DSP* a = nullptr;
    FMOD::DSP* b = nullptr;
    ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &a), FMOD_OK);
    ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_ECHO, &b), FMOD_OK);
    // Each addDSP inserts directly below the head, so the unit added last is the nearest to it.
    ASSERT_EQ(master->addDSP(a, nullptr), FMOD_OK);
    ASSERT_EQ(master->addDSP(b, nullptr), FMOD_OK);
    // head <- b <- a <- mix
    auto inputOf = [](FMOD::DSP* unit) {
        // Starts as null, so a call that writes nothing does not yield a stray pointer.
        FMOD::DSP* input = nullptr;
        unit->getInput(0, &input, nullptr);
        return input;
    };
    auto counts = [](FMOD::DSP* unit) {
        // -1 is not a possible count, so a failed call cannot pass for a unit without connections.
        int32_t inputs = -1;
        int32_t outputs = -1;
        unit->getNumInputs(&inputs);
        unit->getNumOutputs(&outputs);
        return std::make_pair(inputs, outputs);
    };
    EXPECT_EQ(inputOf(head), b);
    EXPECT_EQ(inputOf(b), a);
    EXPECT_EQ(inputOf(a), mix);
    // Removing a unit joins its neighbours: the head now reads a directly, while b is left without
    // connections.
    ASSERT_EQ(b->remove(), FMOD_OK);
    EXPECT_EQ(inputOf(head), a);
    EXPECT_EQ(counts(b), std::make_pair(0, 0));
    FMOD::DSP* output = nullptr;
    // The joined link is checked from the other end too, since inputs and outputs are queried
    // separately.
    ASSERT_EQ(a->getOutput(0, &output, nullptr), FMOD_OK);
    EXPECT_EQ(output, head);
    // Inputs only: the head keeps a; a loses mix.
    ASSERT_EQ(a->disconnectAll(true, false), FMOD_OK);
    EXPECT_EQ(counts(a), std::make_pair(0, 1));
    EXPECT_EQ(inputOf(head), a);
    ASSERT_EQ(a->disconnectAll(false, true), FMOD_OK);
    EXPECT_EQ(counts(a), std::make_pair(0, 0));
    // The master head's one output is the system's top unit, which the output reads.
    EXPECT_EQ(counts(head), std::make_pair(0, 1));
    // The link to the top unit cannot be cut by a caller, so a request that includes the head's
    // output is refused.
    EXPECT_EQ(head->disconnectAll(true, true), FMOD_ERR_DSP_CONNECTION);
    // Nothing reaches the output now: silence, even with a channel playing.
    Generator generator;
    generator.frequency = 1000.0;
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &GenerateBlock;
    description.userdata = &generator;
    description.version = 0x00020003;
    description.channels = 2;
    // Fills the whole field without a terminating zero. The name read back below must still be cut
    // to 31 characters and terminated.
    std::memset(description.name, 'n', sizeof(description.name));
    FMOD::DSP* source = nullptr;
    ASSERT_EQ(system->createDSP(&description, &source), FMOD_OK);
    char name[32] = {};
    uint32_t version = 0;
    int32_t channels = 0;
    ASSERT_EQ(source->getInfo(name, &version, &channels, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(std::string(name), std::string(31, 'n'));
    EXPECT_EQ(version, 0x00020003u);
    EXPECT_EQ(channels, 2);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, source, false, &channel), FMOD_OK);
    float frequency = 0.0f;
    ASSERT_EQ(channel->getFrequency(&frequency), FMOD_OK);
    EXPECT_EQ(frequency, static_cast<float>(kTestRate)) << "a unit's channel runs at the output rate";
    for (const float sample : system.Pull(2))
        ASSERT_EQ(sample, 0.0f);
    // Silence alone would also result from a generator that never ran. The advanced position shows
    // that the channel was processed and only the broken link kept it from the output.
    EXPECT_GT(generator.position, 0u) << "the channel's generator still runs";
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// Checks the kept wave first, then uses the same frames for the spectra, so a capture error shows
// before any comparison of spectra.
TEST(SoundAnalysis, WaveDataAndTheSpectrumOfEachWindowMatchNumPy)
{
    SoundSystemHolder system;
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    // Filled with ones so that the silence expected below has to be written by the call.
    std::vector<float> wave(4096, 1.0f);
    // Until asked, nothing is kept: the first answer is silence.
    ASSERT_EQ(master->getWaveData(wave.data(), 4096, 0), FMOD_OK);
    for (const float value : wave)
        ASSERT_EQ(value, 0.0f);
    Generator generator;
    generator.frequency = 1000.0;
    // The mixer unit passes its input on unchanged, so the captured wave can be compared with the
    // plain sine.
    FMOD::DSP* pass = PlayThrough(system, generator, FMOD_DSP_TYPE_MIXER);
    ASSERT_NE(pass, nullptr);
    system.Pull(16);
    const uint32_t frames = 16 * kTestBlock;
    ASSERT_EQ(master->getWaveData(wave.data(), 4096, 1), FMOD_OK);
    for (uint32_t i = 0; i < 4096; ++i)
    {
        // The wave is ordered oldest first and ends at the newest frame. With 16384 frames pulled,
        // entry 0 is frame 12288 and entry 4095 is frame 16383.
        const uint32_t n = frames - 4096 + i;
        ASSERT_NEAR(wave[i], std::sin(2.0 * M_PI * 1000.0 * n / kTestRate), 1e-6) << i;
    }
    TempFolder folder;
    // The arguments repeat the frame count, wave length and frequency used above, and must change
    // together with them.
    const std::string output = CommandOutput("/usr/bin/python3 " + std::string(MORIX_SOUND_FIXTURES) + "/spectrum_model.py " +
                                             folder.Path() + " " + std::to_string(frames) + " 4096 1000 1 2>&1");
    std::istringstream lines(output);
    int window = -1;
    int peak = -1;
    int windows = 0;
    // Ends at the first text that is not a pair of numbers. Python error text therefore leaves the
    // window count short, and the check after the loop prints it.
    while (lines >> window >> peak)
    {
        SCOPED_TRACE(testing::Message() << "window " << window);
        ++windows;
        std::vector<float> spectrum(2048, -1.0f);
        // A spectrum of 2048 bins is drawn from 4096 frames, two for each bin.
        ASSERT_EQ(master->getSpectrum(spectrum.data(), 2048, 0, static_cast<FMOD_DSP_FFT_WINDOW>(window)), FMOD_OK);
        const std::vector<float> expected = ReadFloats(folder.Join("spectrum_" + std::to_string(window) + ".f32"));
        ASSERT_EQ(expected.size(), spectrum.size());
        EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), peak);
        const long mismatch = FirstMismatch(spectrum, expected, 1e-3f);
        EXPECT_EQ(mismatch, -1) << "bin " << mismatch << ": " << spectrum[mismatch > 0 ? mismatch : 0] << " against "
                                << expected[mismatch > 0 ? mismatch : 0];
    }
    EXPECT_EQ(windows, 6) << output;
    // Counts the buffers cannot hold, channels the output lacks and unknown windows are refused.
    std::vector<float> big(16384);
    EXPECT_EQ(master->getWaveData(big.data(), 16384, 0), FMOD_OK);
    EXPECT_EQ(master->getWaveData(big.data(), 16385, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(master->getWaveData(big.data(), 0, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(master->getWaveData(big.data(), 16, 2), FMOD_ERR_INVALID_PARAM);
    // 8192 bins take 16384 frames, the longest wave that can be read. The 16384 bins refused next
    // would fit in this vector but need twice as many frames as are kept.
    EXPECT_EQ(master->getSpectrum(big.data(), 8192, 0, FMOD_DSP_FFT_WINDOW_RECT), FMOD_OK);
    EXPECT_EQ(master->getSpectrum(big.data(), 16384, 0, FMOD_DSP_FFT_WINDOW_RECT), FMOD_ERR_INVALID_PARAM);
    // 1000 is refused because it is not a power of two, and 32 on the next line because it is too
    // small.
    EXPECT_EQ(master->getSpectrum(big.data(), 1000, 0, FMOD_DSP_FFT_WINDOW_RECT), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(master->getSpectrum(big.data(), 32, 0, FMOD_DSP_FFT_WINDOW_RECT), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(master->getSpectrum(big.data(), 64, -1, FMOD_DSP_FFT_WINDOW_RECT), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(master->getSpectrum(big.data(), 64, 0, FMOD_DSP_FFT_WINDOW_MAX), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(master->getSpectrum(nullptr, 64, 0, FMOD_DSP_FFT_WINDOW_RECT), FMOD_ERR_INVALID_PARAM);
}

// Writes a value of its own into each channel of each frame it makes (see FrameChannelValue).
FMOD_RESULT WriteFrameChannelValues(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    void* userdata = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userdata);
    // A reference to the test's own counter, so it runs on across blocks and afterwards tells the
    // test how many frames were made.
    uint32_t& frame = *static_cast<uint32_t*>(userdata);
    for (uint32_t i = 0; i < length; ++i, ++frame)
        for (int32_t c = 0; c < outchannels; ++c)
            out[i * outchannels + c] = static_cast<float>(frame % 4096) + 0.125f * static_cast<float>(c);
    return FMOD_OK;
}

// The fraction names the channel and the whole part the frame: frame 5000 of channel 3 gives
// 904.375. At most 4095 plus eighths fits a float exactly, so the tests can compare for equality.
float FrameChannelValue(uint32_t frame, int32_t channel) { return static_cast<float>(frame % 4096) + 0.125f * static_cast<float>(channel); }

// The wave of each channel of every output layout, read where the kept frames run past the end
// of their ring and start again at its front, and the whole ring at once.
TEST(SoundAnalysis, WaveDataReadsEachChannelOfEveryLayoutAcrossTheRingsEnd)
{
    for (const int32_t channels : {1, 2, 3, 4, 5, 6, 8})
    {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_PULL), FMOD_OK);
        // The channel count changes with each pass, so the system is set up by hand here, with its
        // format and block size chosen before init.
        ASSERT_EQ(system->setSoftwareFormat(kTestRate, FMOD_SOUND_FORMAT_PCMFLOAT, channels, 6), FMOD_OK);
        ASSERT_EQ(system->setDSPBufferSize(kTestBlock, 4), FMOD_OK);
        ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        int32_t outputs = 0;
        // Read back because a system that settled on another layout would make the interleaved
        // indexing below wrong.
        ASSERT_EQ(system->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr), FMOD_OK);
        ASSERT_EQ(outputs, channels);
        uint32_t made = 0;
        FMOD_DSP_DESCRIPTION description = {};
        std::strcpy(description.name, "frames");
        description.read = &WriteFrameChannelValues;
        description.userdata = &made;
        FMOD::DSP* unit = nullptr;
        FMOD::ChannelGroup* master = nullptr;
        ASSERT_EQ(system->createDSP(&description, &unit), FMOD_OK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
        // The unit overwrites whatever the mix gives it, so no channel has to play.
        ASSERT_EQ(master->addDSP(unit, nullptr), FMOD_OK);
        std::vector<float> wave(16384);
        ASSERT_EQ(master->getWaveData(wave.data(), 16, 0), FMOD_OK) << "keeping frames starts here";
        // 17 blocks: the ring of 16 blocks has wrapped once, its newest block at its front.
        const uint32_t blocks = 17;
        std::vector<float> mixed(static_cast<size_t>(blocks) * kTestBlock * channels);
        ASSERT_EQ(system->pullOutput(mixed.data(), blocks), FMOD_OK);
        // The callback ran once for each pulled frame, so made - 1 is the number of the newest
        // frame.
        ASSERT_EQ(made, blocks * kTestBlock);
        // Looks at the pulled output itself, at the last channel of the second block's first
        // frame, so that a fault in the mix is not taken for one in the capture.
        ASSERT_EQ(mixed[static_cast<size_t>(kTestBlock) * channels + channels - 1], FrameChannelValue(kTestBlock, channels - 1));
        // After 17408 frames, 4096 spans the ring's end (frames 13312 to 17407), 16384 takes the
        // whole ring from frame 1024 on, and 7 stays within the newest block.
        for (const uint32_t count : {4096u, 16384u, 7u})
            for (int32_t channel = 0; channel < channels; ++channel)
            {
                // The unit's values are never negative, so -1 marks the entries a read has left
                // alone.
                std::fill(wave.begin(), wave.end(), -1.0f);
                ASSERT_EQ(master->getWaveData(wave.data(), static_cast<int32_t>(count), channel), FMOD_OK);
                for (uint32_t i = 0; i < count; ++i)
                    ASSERT_EQ(wave[i], FrameChannelValue(made - count + i, channel))
                        << "count " << count << ", channel " << channel << ", " << i;
                // A read of all 16384 entries has nothing past its end, so there both sides fall
                // back to wave[0] and the check holds trivially.
                ASSERT_EQ(wave[count < wave.size() ? count : 0], count < wave.size() ? -1.0f : wave[0]) << "nothing past the count";
            }
        system->release();
    }
}

TEST(SoundAnalysis, AGroupCapturesWhatItsHeadGaveWhateverItsParentTakesOfIt)
{
    SoundSystemHolder system;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("analysed", &group), FMOD_OK);
    // The head applies the group's volume, so the captured wave is expected at half the
    // generator's amplitude.
    ASSERT_EQ(group->setVolume(0.5f), FMOD_OK);
    Generator generator;
    generator.frequency = 500.0;
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &GenerateBlock;
    description.userdata = &generator;
    FMOD::DSP* source = nullptr;
    ASSERT_EQ(system->createDSP(&description, &source), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    // Paused until it has been moved, so that its first frame is already mixed in the group and
    // not in the master.
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, source, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    std::vector<float> wave(1024);
    // Asking once is what makes the group start keeping frames. The content of this first answer
    // does not matter.
    ASSERT_EQ(group->getWaveData(wave.data(), 1024, 0), FMOD_OK);
    system.Pull(1);
    ASSERT_EQ(group->getWaveData(wave.data(), 1024, 0), FMOD_OK);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(wave[i], 0.5 * std::sin(2.0 * M_PI * 500.0 * i / kTestRate), 1e-6) << i;
    // The master takes none of it: the group still gives its block.
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(group->getDSPHead(&head), FMOD_OK);
    FMOD::DSPConnection* toMaster = nullptr;
    FMOD::DSP* below = nullptr;
    // Fetches the connection between the group's head and its parent, whose mix scales only what
    // the parent takes.
    ASSERT_EQ(head->getOutput(0, &below, &toMaster), FMOD_OK);
    ASSERT_EQ(toMaster->setMix(0.0f), FMOD_OK);
    system.Pull(1);
    ASSERT_EQ(group->getWaveData(wave.data(), 1024, 0), FMOD_OK);
    // Entry 100 of the second block is frame 1124 of the sine, so a wave left over from the first
    // pull would not match.
    EXPECT_NEAR(wave[100], 0.5 * std::sin(2.0 * M_PI * 500.0 * (1024 + 100) / kTestRate), 1e-6) << "a zero mix still mixes the group";
    // An inactive head gives silence, and that is what is kept.
    ASSERT_EQ(head->setActive(false), FMOD_OK);
    // The silent block has to replace the sine kept before it. Skipping the capture for an
    // inactive head would leave the old wave in place.
    system.Pull(1);
    ASSERT_EQ(group->getWaveData(wave.data(), 1024, 0), FMOD_OK);
    for (const float value : wave)
        ASSERT_EQ(value, 0.0f);
}

// Channel counts last seen by GenerateCounted. They are global because the unit's user data is
// already taken by the Generator, and atomic so that the callback may run on another thread.
std::atomic<int32_t> g_GeneratorChannels{0};

FMOD_RESULT GenerateCounted(FMOD_DSP_STATE* state, float* in, float* out, uint32_t length, int32_t inchannels, int32_t outchannels)
{
    // Packs both counts into one value so that they are stored together: one in and one out give
    // 17, two and two give 34.
    g_GeneratorChannels.store(inchannels * 16 + outchannels);
    return GenerateBlock(state, in, out, length, inchannels, outchannels);
}

TEST(SoundEffects, AUnitOfFewerChannelsThanTheOutputPlaysAtItsCountAndPansAsASound)
{
    struct Case
    {
        int32_t channels;
        float pan;
        float left; // gains of the generator's sine into each output
        float right;
        int32_t seen;
    };
    // One channel is panned at constant power: pan 0.5 gives sqrt(0.25) = 0.5 on the left and
    // sqrt(0.75) = 0.8660 on the right. Two channels are balanced instead: pan -0.5 keeps the left
    // at 1 and lowers the right to 0.5. A count of 0 takes the output's two channels.
    const Case cases[] = {
        {1, 0.0f, 0.70710678f, 0.70710678f, 1 * 16 + 1},
        {1, -1.0f, 1.0f, 0.0f, 1 * 16 + 1},
        {1, 0.5f, 0.5f, 0.8660254f, 1 * 16 + 1},
        {0, 0.0f, 1.0f, 1.0f, 2 * 16 + 2},
        {2, -0.5f, 1.0f, 0.5f, 2 * 16 + 2},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.channels << " channels at pan " << entry.pan);
        SoundSystemHolder system;
        Generator generator;
        generator.frequency = 750.0;
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &GenerateCounted;
        description.userdata = &generator;
        description.channels = entry.channels;
        FMOD::DSP* source = nullptr;
        ASSERT_EQ(system->createDSP(&description, &source), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, source, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setPan(entry.pan), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> mixed = system.Pull(2);
        // Compared from frame 0, so a pan set while the channel is paused must hold in full from
        // the first sample, without a ramp.
        for (uint32_t i = 0; i < 2 * kTestBlock; ++i)
        {
            const float x = static_cast<float>(std::sin(2.0 * M_PI * 750.0 * i / kTestRate));
            ASSERT_NEAR(mixed[2 * i], entry.left * x, 1e-6f) << i;
            ASSERT_NEAR(mixed[2 * i + 1], entry.right * x, 1e-6f) << i;
        }
        EXPECT_EQ(g_GeneratorChannels.load(), entry.seen);
    }
}
} // namespace MORIX_TEST_LOCAL
