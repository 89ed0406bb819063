// The built-in effects of createDSPByType: biquad low- and high-pass filters, echo, distortion
// chorus and the SFX reverb, by the designs written at the top of SoundEngine.h. Parameters change under the
// mix lock on the main thread; processing runs on the mixer thread.
#include "PlatformLayers/SoundEngine/Graph/SoundGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix::sound
{
namespace
{
// This sizes the per-channel filter memory z1 and z2. ProcessEffect turns down blocks with more
// channels, so the biquad loops stay inside those arrays.
constexpr int32_t kMaxEffectChannels = 8;
// The SFX reverb's count, the largest in kEffects. An effect with more parameters needs this
// raised first.
constexpr int32_t kMaxEffectParameters = 14;
constexpr double kPi = 3.14159265358979323846;

struct EffectParameter
{
    const char* name;
    float minimum;
    float maximum;
    float initial;
};

// One row of kEffects. Only the first count parameters are real: the rest of the array is zeroed
// with null names, so an index from a caller has to be checked against count.
struct EffectInfo
{
    FMOD_DSP_TYPE type;
    const char* name;
    int32_t count;
    EffectParameter parameters[kMaxEffectParameters];
};

// A parameter's place in its row is its index in unit->parameters, so the order must match the
// FMOD_DSP_ constants and the bare 0 and 1 that the code below reads with. Swapping two rows would
// not fail to compile, but the effect would take one value for another.
constexpr EffectInfo kEffects[] = {
    {FMOD_DSP_TYPE_LOWPASS, "FMOD Lowpass", 2, {{"Cutoff freq", 10.0f, 22000.0f, 5000.0f}, {"Resonance", 0.1f, 10.0f, 1.0f}}},
    {FMOD_DSP_TYPE_HIGHPASS, "FMOD Highpass", 2, {{"Cutoff freq", 10.0f, 22000.0f, 5000.0f}, {"Resonance", 0.1f, 10.0f, 1.0f}}},
    {FMOD_DSP_TYPE_ECHO,
     "FMOD Echo",
     5,
     {{"Delay", 10.0f, 5000.0f, 500.0f},
      {"Decay ratio", 0.0f, 1.0f, 0.5f},
      {"Max channels", 0.0f, 16.0f, 0.0f},
      {"Dry mix", 0.0f, 1.0f, 1.0f},
      {"Wet mix", 0.0f, 1.0f, 1.0f}}},
    {FMOD_DSP_TYPE_DISTORTION, "FMOD Distortion", 1, {{"Level", 0.0f, 1.0f, 0.5f}}},
    {FMOD_DSP_TYPE_CHORUS,
     "FMOD Chorus",
     8,
     {{"Dry mix", 0.0f, 1.0f, 0.5f},
      {"Wet mix 1", 0.0f, 1.0f, 0.5f},
      {"Wet mix 2", 0.0f, 1.0f, 0.5f},
      {"Wet mix 3", 0.0f, 1.0f, 0.5f},
      {"Delay", 0.1f, 100.0f, 40.0f},
      {"Rate", 0.0f, 20.0f, 0.8f},
      {"Depth", 0.0f, 1.0f, 0.03f},
      {"Feedback", -1.0f, 1.0f, 0.0f}}},
    {FMOD_DSP_TYPE_SFXREVERB,
     "SFX Reverb",
     14,
     {{"Dry Level", -10000.0f, 0.0f, 0.0f},
      {"Room", -10000.0f, 0.0f, -10000.0f},
      {"Room HF", -10000.0f, 0.0f, 0.0f},
      {"Decay Time", 0.1f, 20.0f, 1.0f},
      {"Decay HF Ratio", 0.1f, 2.0f, 0.5f},
      {"Reflections", -10000.0f, 1000.0f, -10000.0f},
      {"Reflect Delay", 0.0f, 0.3f, 0.02f},
      {"Reverb", -10000.0f, 2000.0f, 0.0f},
      {"Reverb Delay", 0.0f, 0.1f, 0.04f},
      {"Diffusion", 0.0f, 100.0f, 100.0f},
      {"Density", 0.0f, 100.0f, 100.0f},
      {"HF Reference", 20.0f, 20000.0f, 5000.0f},
      {"Room LF", -10000.0f, 0.0f, 0.0f},
      {"LF Reference", 20.0f, 1000.0f, 250.0f}}},
};

const EffectInfo* InfoOf(FMOD_DSP_TYPE type)
{
    for (const EffectInfo& info : kEffects)
        if (info.type == type)
            return &info;
    // A type without a row is no error here: CreateEffect then leaves the unit without an effect,
    // and EffectName answers null.
    return nullptr;
}
} // namespace

// What one unit carries from block to block. The fields of different effects lie side by side and
// a unit uses those of its own type; the others keep their initial values. Filter memory and line
// positions must survive between blocks, or each block's edge would click.
struct EffectState
{
    const EffectInfo* info = nullptr;
    // Taken from the system when the effect is made. Coefficients and line lengths are worked out
    // from this copy.
    double sampleRate = 48000.0;
    // Biquads: coefficients over a0 and each channel's two state words.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1[kMaxEffectChannels] = {};
    double z2[kMaxEffectChannels] = {};
    // Echo and chorus: interleaved delay lines.
    float* line = nullptr;
    // For the echo this is the delay itself; for the chorus it is a fixed capacity that the taps
    // reach back into.
    uint32_t lineFrames = 0;
    // The frame written next. In the echo it is also the oldest frame, read just before it is
    // overwritten.
    uint32_t linePosition = 0;
    int32_t lineChannels = 0;
    uint64_t frame = 0; // frames processed, for the chorus's oscillator
    double distortionK = 0.0;
    // Null but for the SFX reverb. Writing struct here also declares ReverbState in the enclosing
    // namespace, where its definition follows.
    struct ReverbState* reverb = nullptr;
};

// The SFX reverb's lines and coefficients (the design at the top of SoundEngine.h).
struct ReverbState
{
    static constexpr int kCombs = 4;
    static constexpr int kAllpasses = 2;
    static constexpr int kTaps = 4;
    // One block of memory: the input line (delays up to 0.4 s), the combs, the allpasses.
    float* memory = nullptr;
    // This and the comb and allpass pointers point into memory, so only memory is ever freed.
    float* input = nullptr;
    uint32_t inputLength = 0;
    uint32_t inputPosition = 0;
    float* comb[kCombs] = {};
    // The frames set aside for each comb. combLength moves with the density but is held to this,
    // so a parameter change never needs new memory.
    uint32_t combCapacity = 0;
    uint32_t combLength[kCombs] = {};
    uint32_t combPosition[kCombs] = {};
    double combFeedback[kCombs] = {};
    double combDamp[kCombs] = {};
    double combState[kCombs] = {};
    float* allpass[kAllpasses] = {};
    uint32_t allpassLength[kAllpasses] = {};
    uint32_t allpassPosition[kAllpasses] = {};
    double allpassCoefficient = 0.0;
    uint32_t tap[kTaps] = {};
    uint32_t lateDelay = 0;
    double dry = 1.0, room = 0.0, reflections = 0.0, late = 0.0;
    double roomDamp = 0.0, roomState = 0.0;
};

namespace
{
// Works out a second-order filter with every coefficient divided by a0, so the processing loop has
// no division. The low-pass has a gain of 1 at 0 Hz, the high-pass at half the sample rate. For a
// low-pass at 5000 Hz, resonance 1 and 48 kHz: c is 0.793, alpha 0.304 and a0 1.304, so b0 is
// about 0.079, b1 0.158, a1 -1.216 and a2 0.533. The filter memory is kept, so a sweep of the
// cutoff runs on without a restart.
void UpdateBiquad(DSPImpl* unit)
{
    EffectState& state = *unit->effect;
    // The cutoff must stay below half the rate: there sin(w) would reach zero, alpha with it, and
    // the poles would no longer lie inside the unit circle. At 8 kHz a cutoff of 22000 becomes
    // 3920; at 48 kHz the limit of 23520 is above the parameter's own maximum.
    const double cutoff = std::min<double>(unit->parameters[0], 0.49 * state.sampleRate);
    const double q = unit->parameters[1];
    const double w = 2.0 * kPi * cutoff / state.sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    if (unit->type == FMOD_DSP_TYPE_LOWPASS)
    {
        state.b0 = (1.0 - c) * 0.5 / a0;
        state.b1 = (1.0 - c) / a0;
        state.b2 = state.b0;
    }
    else
    {
        state.b0 = (1.0 + c) * 0.5 / a0;
        state.b1 = -(1.0 + c) / a0;
        state.b2 = state.b0;
    }
    state.a1 = -2.0 * c / a0;
    state.a2 = (1.0 - alpha) / a0;
}

// The echo's line holds D frames of x + decay e: what comes out D frames later as e.
void ResizeEchoLine(DSPImpl* unit, int32_t channels)
{
    EffectState& state = *unit->effect;
    // A delay of 500 ms at 48 kHz gives 24000 frames, each holding one float per channel.
    const uint32_t frames = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(unit->parameters[0] * state.sampleRate / 1000.0)));
    // An unchanged length keeps the line and the echoes sounding in it. Any other length starts
    // from a zeroed line, so the echoes under way are dropped.
    if (state.line != nullptr && frames == state.lineFrames && channels == state.lineChannels)
        return;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), state.line);
    state.line =
        static_cast<float*>(MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), static_cast<size_t>(frames) * channels, sizeof(float), 16));
    state.lineFrames = frames;
    state.lineChannels = channels;
    state.linePosition = 0;
}

// The line is sized for the longest delay the parameters allow rather than the current one, so
// moving Delay or Depth neither allocates nor cuts the sound. At 48 kHz it is 9604 frames, against
// a reach of at most 9600 and one more frame for the interpolation.
void ResizeChorusLine(DSPImpl* unit, int32_t channels)
{
    EffectState& state = *unit->effect;
    if (state.line != nullptr && channels == state.lineChannels)
        return;
    // The longest reach: 100 ms at full depth, and the frame after it.
    const uint32_t frames = static_cast<uint32_t>(std::ceil(0.2 * state.sampleRate)) + 4;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), state.line);
    state.line =
        static_cast<float*>(MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), static_cast<size_t>(frames) * channels, sizeof(float), 16));
    state.lineFrames = frames;
    state.lineChannels = channels;
    state.linePosition = 0;
}

// Hundredths of a decibel to a linear gain: -600 gives about 0.5 and 2000 gives 10. The bottom of
// the range, -10000, means silence and gives exactly 0 instead of 0.00001.
double MillibelGain(float millibels) { return millibels <= -10000.0f ? 0.0 : std::pow(10.0, static_cast<double>(millibels) / 2000.0); }

// The one-pole low-pass y = (1 - a) x + a y1 whose gain at w is g (0 < g <= 1): a root of
// (1 - g^2) a^2 - 2 (1 - g^2 cos w) a + (1 - g^2) = 0 within [0, 1).
double OnePoleForGain(double gain, double w)
{
    // A gain of 1 needs no filter, and c below would be 0 and divide by zero.
    if (gain >= 1.0)
        return 0.0;
    // At a gain of 0 the root would be 1, a filter that holds its old value forever and lets no
    // input in.
    gain = std::max(gain, 1e-4);
    const double g2 = gain * gain;
    const double b = 1.0 - g2 * std::cos(w);
    const double c = 1.0 - g2;
    // The two roots multiply to 1, so the smaller one, with the minus sign, is the stable one.
    // Rounding can push the difference of squares slightly below zero, hence the max before the
    // square root.
    return (b - std::sqrt(std::max(0.0, b * b - c * c))) / c;
}

// Allocates for the longest delays the parameter ranges allow, so it runs once per unit and
// UpdateReverb only moves lengths within it. The sizes rest on the maxima in kEffects and on the
// largest tap scale and comb time in UpdateReverb: raise one of those and the matching size here
// must grow too.
void CreateReverbLines(EffectState& state)
{
    ReverbState& reverb = *state.reverb;
    const double rate = state.sampleRate;
    // The farthest tap is 0.3 s times 2.19, or 0.657 s; the late delay reaches 0.4 s. The two
    // spare frames leave room for rounding.
    reverb.inputLength = static_cast<uint32_t>(std::ceil(0.3 * 2.19 * rate + 0.1 * rate)) + 2;
    reverb.combCapacity = static_cast<uint32_t>(std::ceil(0.0437 * rate)) + 2;
    const uint32_t allpassLengths[ReverbState::kAllpasses] = {static_cast<uint32_t>(std::lround(0.005 * rate)) + 1,
                                                              static_cast<uint32_t>(std::lround(0.0017 * rate)) + 1};
    const size_t total =
        reverb.inputLength + static_cast<size_t>(reverb.combCapacity) * ReverbState::kCombs + allpassLengths[0] + allpassLengths[1];
    reverb.memory = static_cast<float*>(MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), total, sizeof(float), 16));
    float* next = reverb.memory;
    reverb.input = next;
    next += reverb.inputLength;
    for (float*& comb : reverb.comb)
    {
        comb = next;
        next += reverb.combCapacity;
    }
    for (int i = 0; i < ReverbState::kAllpasses; ++i)
    {
        reverb.allpass[i] = next;
        reverb.allpassLength[i] = allpassLengths[i];
        next += allpassLengths[i];
    }
}

// Turns the parameters into gains, delays in frames and filter coefficients. The sound in the
// lines is left alone, so a tail goes on through a change. Room starts at -10000, a gain of 0, so
// nothing enters the input line and a new unit passes the dry signal only.
void UpdateReverb(DSPImpl* unit)
{
    EffectState& state = *unit->effect;
    ReverbState& reverb = *state.reverb;
    const float* p = unit->parameters;
    const double rate = state.sampleRate;
    const double w = 2.0 * kPi * std::min<double>(p[FMOD_DSP_SFXREVERB_HFREFERENCE], 0.49 * rate) / rate;
    reverb.dry = MillibelGain(p[FMOD_DSP_SFXREVERB_DRYLEVEL]);
    reverb.room = MillibelGain(p[FMOD_DSP_SFXREVERB_ROOM]);
    reverb.roomDamp = OnePoleForGain(MillibelGain(p[FMOD_DSP_SFXREVERB_ROOMHF]), w);
    reverb.reflections = MillibelGain(p[FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL]) * 0.5;
    // Divided by the number of combs, because ProcessReverb adds their outputs up.
    reverb.late = MillibelGain(p[FMOD_DSP_SFXREVERB_REVERBLEVEL]) / ReverbState::kCombs;
    const double reflectionsDelay = p[FMOD_DSP_SFXREVERB_REFLECTIONSDELAY] * rate;
    const double tapScale[ReverbState::kTaps] = {1.0, 1.31, 1.73, 2.19};
    // The scales spread the four early reflections unevenly. With a delay of 0.02 s at 48 kHz the
    // taps are 960, 1258, 1661 and 2102 frames.
    for (int i = 0; i < ReverbState::kTaps; ++i)
        reverb.tap[i] = static_cast<uint32_t>(std::lround(reflectionsDelay * tapScale[i]));
    reverb.lateDelay = static_cast<uint32_t>(std::lround(reflectionsDelay + p[FMOD_DSP_SFXREVERB_REVERBDELAY] * rate));
    const double decay = p[FMOD_DSP_SFXREVERB_DECAYTIME];
    const double hfDecay = decay * p[FMOD_DSP_SFXREVERB_DECAYHFRATIO];
    const double combMilliseconds[ReverbState::kCombs] = {29.7, 37.1, 41.1, 43.7};
    // Density shortens the combs to 60 percent at 0 and leaves them full at 100: the first, of
    // 29.7 ms, is 855 or 1426 frames at 48 kHz.
    const double density = 0.6 + 0.4 * p[FMOD_DSP_SFXREVERB_DENSITY] / 100.0;
    for (int i = 0; i < ReverbState::kCombs; ++i)
    {
        const uint32_t length = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(combMilliseconds[i] * density * rate / 1000.0)));
        reverb.combLength[i] = std::min(length, reverb.combCapacity);
        // A shorter comb could leave the position past its new end. The wrap in ProcessReverb
        // tests for equality only, so it would then run on out of the line.
        reverb.combPosition[i] %= reverb.combLength[i];
        const double seconds = reverb.combLength[i] / rate;
        // The gain of one trip that brings the loop to -60 dB after decay seconds. For 1426 frames
        // at 48 kHz and a decay of 1 s, that is 10 to the power -0.089, about 0.81.
        reverb.combFeedback[i] = std::pow(10.0, -3.0 * seconds / decay);
        const double hfFeedback = std::pow(10.0, -3.0 * seconds / hfDecay);
        // The damping filter supplies what the highs lose beyond the plain feedback. With a decay
        // ratio above 1 they would have to gain instead; the min turns that into no damping, which
        // keeps the loop's gain below 1.
        reverb.combDamp[i] = OnePoleForGain(std::min(1.0, hfFeedback / reverb.combFeedback[i]), w);
    }
    reverb.allpassCoefficient = 0.7 * p[FMOD_DSP_SFXREVERB_DIFFUSION] / 100.0;
}

// Brings the derived state in line with unit->parameters after parameter changed was set; -1
// stands for all of them at creation. Values that the processing reads straight from the
// parameters, such as the echo's mixes, need nothing here.
void ApplyParameters(DSPImpl* unit, int32_t changed)
{
    EffectState& state = *unit->effect;
    switch (unit->type)
    {
        case FMOD_DSP_TYPE_LOWPASS:
        case FMOD_DSP_TYPE_HIGHPASS: UpdateBiquad(unit); break;
        case FMOD_DSP_TYPE_ECHO:
            if (changed == FMOD_DSP_ECHO_DELAY || changed < 0)
                ResizeEchoLine(unit, unit->system->outputChannels);
            break;
        case FMOD_DSP_TYPE_DISTORTION:
        {
            // At a level of 1 the next line would divide by zero. The cap makes 1998 the largest
            // factor; a level of 0.5 gives 2.
            const double level = std::min(0.999, static_cast<double>(unit->parameters[0]));
            state.distortionK = 2.0 * level / (1.0 - level);
            break;
        }
        case FMOD_DSP_TYPE_CHORUS: ResizeChorusLine(unit, unit->system->outputChannels); break;
        case FMOD_DSP_TYPE_SFXREVERB:
            if (state.reverb == nullptr)
            {
                state.reverb = MORIX_NEW(ReverbState, SoundLabel(SoundMemory::kNormal));
                CreateReverbLines(state);
            }
            UpdateReverb(unit);
            break;
        default: break;
    }
}

// Feedback loops fade towards zero without reaching it, and denormal numbers are slow to compute
// with. The threshold lies well above the smallest normal float, so a value that passes stays
// normal when a line stores it as float.
double Flushed(double value) { return std::fabs(value) < 1e-30 ? 0.0 : value; }

// The channels are averaged to one signal, and the same wet signal is added to each channel's dry
// one. That signal passes the room filter into the input line, which feeds the early taps directly
// and, after lateDelay, the four parallel combs followed by two allpasses in series.
void ProcessReverb(EffectState& state, const float* in, float* out, uint32_t frames, int32_t channels)
{
    ReverbState& r = *state.reverb;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float* x = in + static_cast<size_t>(i) * channels;
        double mean = 0.0;
        for (int32_t c = 0; c < channels; ++c)
            mean += x[c];
        mean /= channels;
        r.roomState = Flushed((1.0 - r.roomDamp) * mean + r.roomDamp * r.roomState);
        // Written before the line is read, so that a delay of 0 frames gives the current sample
        // and not the oldest one.
        r.input[r.inputPosition] = static_cast<float>(r.room * r.roomState);
        // Adding inputLength before subtracting keeps the unsigned index from going below zero.
        auto delayed = [&](uint32_t frames) {
            return static_cast<double>(r.input[(r.inputPosition + r.inputLength - frames % r.inputLength) % r.inputLength]);
        };
        double early = 0.0;
        for (uint32_t tap : r.tap)
            early += delayed(tap);
        const double feed = delayed(r.lateDelay);
        double late = 0.0;
        for (int k = 0; k < ReverbState::kCombs; ++k)
        {
            float* line = r.comb[k];
            const uint32_t position = r.combPosition[k];
            const double output = line[position];
            // The filter sits inside the loop, so the highs lose a little more on each trip; the
            // comb's output itself is taken before it.
            r.combState[k] = Flushed((1.0 - r.combDamp[k]) * output + r.combDamp[k] * r.combState[k]);
            line[position] = static_cast<float>(Flushed(feed + r.combFeedback[k] * r.combState[k]));
            r.combPosition[k] = position + 1 == r.combLength[k] ? 0 : position + 1;
            late += output;
        }
        for (int k = 0; k < ReverbState::kAllpasses; ++k)
        {
            float* line = r.allpass[k];
            const uint32_t position = r.allpassPosition[k];
            const double stored = line[position];
            // The allpass thickens the echoes while passing all frequencies at equal strength in
            // the long run. With Diffusion at 0 the coefficient is 0 and it is a plain delay.
            const double v = late + r.allpassCoefficient * stored;
            line[position] = static_cast<float>(Flushed(v));
            late = stored - r.allpassCoefficient * v;
            r.allpassPosition[k] = position + 1 == r.allpassLength[k] ? 0 : position + 1;
        }
        const double wet = r.reflections * early + r.late * late;
        float* y = out + static_cast<size_t>(i) * channels;
        for (int32_t c = 0; c < channels; ++c)
            y[c] = static_cast<float>(r.dry * x[c] + wet);
        r.inputPosition = r.inputPosition + 1 == r.inputLength ? 0 : r.inputPosition + 1;
    }
}

void ProcessBiquad(EffectState& state, const float* in, float* out, uint32_t frames, int32_t channels)
{
    const double b0 = state.b0, b1 = state.b1, b2 = state.b2, a1 = state.a1, a2 = state.a2;
    // Declared outside the loops because the second one goes on where the pairs end: with five
    // channels the pairs take 0 to 3 and the single loop takes channel 4.
    int32_t c = 0;
    // Stereo pairs run in one loop: each channel's recursion is a chain of dependent steps, and
    // two chains side by side keep the processor busy. Each channel's arithmetic is unchanged.
    for (; c + 1 < channels; c += 2)
    {
        double l1 = state.z1[c], l2 = state.z2[c];
        double r1 = state.z1[c + 1], r2 = state.z2[c + 1];
        for (uint32_t i = 0; i < frames; ++i)
        {
            const size_t at = static_cast<size_t>(i) * channels + c;
            const double xl = in[at];
            const double xr = in[at + 1];
            const double yl = b0 * xl + l1;
            const double yr = b0 * xr + r1;
            // Uses the second state word from the previous frame, so it must come before that word
            // is updated.
            l1 = b1 * xl - a1 * yl + l2;
            r1 = b1 * xr - a1 * yr + r2;
            l2 = b2 * xl - a2 * yl;
            r2 = b2 * xr - a2 * yr;
            out[at] = static_cast<float>(yl);
            out[at + 1] = static_cast<float>(yr);
        }
        state.z1[c] = std::fabs(l1) < 1e-30 ? 0.0 : l1;
        state.z2[c] = std::fabs(l2) < 1e-30 ? 0.0 : l2;
        state.z1[c + 1] = std::fabs(r1) < 1e-30 ? 0.0 : r1;
        state.z2[c + 1] = std::fabs(r2) < 1e-30 ? 0.0 : r2;
    }
    for (; c < channels; ++c)
    {
        double z1 = state.z1[c];
        double z2 = state.z2[c];
        for (uint32_t i = 0; i < frames; ++i)
        {
            const double x = in[static_cast<size_t>(i) * channels + c];
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            out[static_cast<size_t>(i) * channels + c] = static_cast<float>(y);
        }
        // A decayed state goes to zero before it turns denormal and slows every later block.
        state.z1[c] = std::fabs(z1) < 1e-30 ? 0.0 : z1;
        state.z2[c] = std::fabs(z2) < 1e-30 ? 0.0 : z2;
    }
}

// With a delay of 24000 frames, decay 0.5 and both mixes at 1, a single sample of 1 comes out as 1
// at once, 1 after 24000 frames and 0.5 after 48000. in and out must be different buffers, since x
// is read again for the line after y is written. channels must be the count the line was sized
// for.
void ProcessEcho(DSPImpl* unit, const float* in, float* out, uint32_t frames, int32_t channels)
{
    EffectState& state = *unit->effect;
    const float decay = unit->parameters[FMOD_DSP_ECHO_DECAYRATIO];
    const int32_t maximum = static_cast<int32_t>(unit->parameters[FMOD_DSP_ECHO_MAXCHANNELS]);
    const float dry = unit->parameters[FMOD_DSP_ECHO_DRYMIX];
    const float wet = unit->parameters[FMOD_DSP_ECHO_WETMIX];
    // A Max channels of 0 means no limit. Channels past the limit are copied through, without even
    // the dry mix.
    const int32_t echoed = maximum > 0 ? std::min(maximum, channels) : channels;
    uint32_t position = state.linePosition;
    for (uint32_t i = 0; i < frames; ++i)
    {
        float* slot = state.line + static_cast<size_t>(position) * channels;
        const float* x = in + static_cast<size_t>(i) * channels;
        float* y = out + static_cast<size_t>(i) * channels;
        for (int32_t c = 0; c < echoed; ++c)
        {
            const float e = slot[c];
            y[c] = dry * x[c] + wet * e;
            slot[c] = x[c] + decay * e;
        }
        for (int32_t c = echoed; c < channels; ++c)
            y[c] = x[c];
        if (++position == state.lineFrames)
            position = 0;
    }
    state.linePosition = position;
}

// Bends the wave towards full scale and leaves 0 and 1 where they are: with k at 2, an input of
// 0.5 gives 1.5 / 2 = 0.75. A k of 0 changes nothing.
void ProcessDistortion(const EffectState& state, const float* in, float* out, uint32_t frames, int32_t channels)
{
    const float k = static_cast<float>(state.distortionK);
    const size_t samples = static_cast<size_t>(frames) * channels;
    for (size_t i = 0; i < samples; ++i)
        out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
}

// Three taps read one delay line at distances that swing around the base delay, each a quarter
// turn of the oscillator after the last. By default the base is 1920 frames at 48 kHz and the
// swing about 58 frames either way. As in the echo, in and out must differ, and channels must
// match the line.
void ProcessChorus(DSPImpl* unit, const float* in, float* out, uint32_t frames, int32_t channels)
{
    EffectState& state = *unit->effect;
    const float* p = unit->parameters;
    const double base = static_cast<double>(p[FMOD_DSP_CHORUS_DELAY]) * state.sampleRate / 1000.0;
    const double depth = p[FMOD_DSP_CHORUS_DEPTH];
    const double omega = 2.0 * kPi * static_cast<double>(p[FMOD_DSP_CHORUS_RATE]) / state.sampleRate;
    const float feedback = p[FMOD_DSP_CHORUS_FEEDBACK];
    const uint32_t length = state.lineFrames;
    uint32_t write = state.linePosition;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double n = static_cast<double>(state.frame + i);
        uint32_t near[3];
        uint32_t far[3];
        float fraction[3];
        for (int32_t tap = 0; tap < 3; ++tap)
        {
            // At least one frame back: the slot at write still holds the oldest frame at this
            // point, so a reach of 0 would read the far end of the line.
            const double reach = std::max(1.0, base * (1.0 + depth * std::sin(omega * n + tap * kPi * 0.5)));
            const uint32_t whole = static_cast<uint32_t>(reach);
            fraction[tap] = static_cast<float>(reach - whole);
            near[tap] = (write + length - whole) % length;
            // The neighbour one frame older. A reach of 1977.6 takes the frame 1977 back and moves
            // 0.6 of the way to the one 1978 back, so the moving delay does not jump between whole
            // frames.
            far[tap] = (write + length - whole - 1) % length;
        }
        const float* x = in + static_cast<size_t>(i) * channels;
        float* y = out + static_cast<size_t>(i) * channels;
        float* slot = state.line + static_cast<size_t>(write) * channels;
        for (int32_t c = 0; c < channels; ++c)
        {
            float taps[3];
            for (int32_t tap = 0; tap < 3; ++tap)
            {
                const float a = state.line[static_cast<size_t>(near[tap]) * channels + c];
                const float b = state.line[static_cast<size_t>(far[tap]) * channels + c];
                taps[tap] = a + (b - a) * fraction[tap];
            }
            y[c] = p[FMOD_DSP_CHORUS_DRYMIX] * x[c] + p[FMOD_DSP_CHORUS_WETMIX1] * taps[0] + p[FMOD_DSP_CHORUS_WETMIX2] * taps[1] +
                   p[FMOD_DSP_CHORUS_WETMIX3] * taps[2];
            // Only the first tap is fed back.
            slot[c] = x[c] + feedback * taps[0];
        }
        if (++write == length)
            write = 0;
    }
    state.linePosition = write;
    // Counted on across blocks, so the oscillator's phase does not start over at each block.
    state.frame += frames;
}
} // namespace

// The initial values go straight into the parameters and are applied once at the end: the derived
// state needs several of them together, and the sample rate before that.
void CreateEffect(DSPImpl* unit)
{
    const EffectInfo* info = InfoOf(unit->type);
    if (info == nullptr)
        return;
    unit->effect = MORIX_NEW(EffectState, SoundLabel(SoundMemory::kNormal));
    unit->effect->info = info;
    unit->effect->sampleRate = unit->system->sampleRate;
    for (int32_t i = 0; i < info->count; ++i)
        unit->parameters[i] = info->parameters[i].initial;
    ApplyParameters(unit, -1);
}

void DestroyEffect(DSPImpl* unit)
{
    if (unit->effect == nullptr)
        return;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), unit->effect->line);
    if (unit->effect->reverb != nullptr)
    {
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), unit->effect->reverb->memory);
        MORIX_DELETE(unit->effect->reverb, SoundLabel(SoundMemory::kNormal));
    }
    MORIX_DELETE(unit->effect, SoundLabel(SoundMemory::kNormal));
    unit->effect = nullptr;
}

// The unit must have an effect. A value out of range is not refused but clamped: a cutoff of 30000
// is stored as 22000 and the call still succeeds.
FMOD_RESULT SetEffectParameter(DSPImpl* unit, int32_t index, float value)
{
    const EffectInfo* info = unit->effect->info;
    if (index < 0 || index >= info->count)
        return FMOD_ERR_INVALID_PARAM;
    const EffectParameter& parameter = info->parameters[index];
    unit->parameters[index] = std::clamp(value, parameter.minimum, parameter.maximum);
    ApplyParameters(unit, index);
    return FMOD_OK;
}

FMOD_RESULT GetEffectParameter(const DSPImpl* unit, int32_t index, float* value, char* valuestr, int32_t valuestrlen)
{
    const EffectInfo* info = unit->effect->info;
    if (index < 0 || index >= info->count)
        return FMOD_ERR_INVALID_PARAM;
    if (value != nullptr)
        *value = unit->parameters[index];
    // A short buffer gets a cut but terminated text: 5000 into five bytes reads "5000".
    if (valuestr != nullptr && valuestrlen > 0)
        std::snprintf(valuestr, static_cast<size_t>(valuestrlen), "%.2f", static_cast<double>(unit->parameters[index]));
    return FMOD_OK;
}

const char* EffectName(FMOD_DSP_TYPE type)
{
    const EffectInfo* info = InfoOf(type);
    return info != nullptr ? info->name : nullptr;
}

// Returns false without touching out when the unit has no built-in effect or the block has too
// many channels, so the caller has to provide the output itself.
bool ProcessEffect(DSPImpl* unit, const float* in, float* out, uint32_t frames, int32_t channels)
{
    EffectState* state = unit->effect;
    if (state == nullptr || channels > kMaxEffectChannels)
        return false;
    switch (unit->type)
    {
        case FMOD_DSP_TYPE_LOWPASS:
        case FMOD_DSP_TYPE_HIGHPASS: ProcessBiquad(*state, in, out, frames, channels); return true;
        case FMOD_DSP_TYPE_ECHO: ProcessEcho(unit, in, out, frames, channels); return true;
        case FMOD_DSP_TYPE_DISTORTION: ProcessDistortion(*state, in, out, frames, channels); return true;
        case FMOD_DSP_TYPE_CHORUS: ProcessChorus(unit, in, out, frames, channels); return true;
        case FMOD_DSP_TYPE_SFXREVERB: ProcessReverb(*state, in, out, frames, channels); return true;
        default: return false;
    }
}
} // namespace morix::sound
