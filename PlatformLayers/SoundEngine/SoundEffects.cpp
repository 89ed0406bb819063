// The built-in effects of createDSPByType: biquad low- and high-pass filters, echo, distortion
// and chorus, by the designs written at the top of SoundEngine.h. Parameters change under the
// mix lock on the main thread; processing runs on the mixer thread.
#include "PlatformLayers/SoundEngine/SoundEngineInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix::sound
{
namespace
{
// Size of the z1 and z2 arrays in EffectState. ProcessEffect refuses wider blocks, which is what
// keeps ProcessBiquad inside them.
constexpr int32_t kMaxEffectChannels = 8;
// The chorus row fills all eight slots, so an effect with more parameters needs this raised first.
constexpr int32_t kMaxEffectParameters = 8;
constexpr double kPi = 3.14159265358979323846;

// One row of an effect's parameter list; its position in the list is the index callers pass to
// SetEffectParameter.
struct EffectParameter
{
    const char* name;
    float minimum;
    float maximum;
    float initial;
};

struct EffectInfo
{
    FMOD_DSP_TYPE type;
    const char* name;
    int32_t count;
    EffectParameter parameters[kMaxEffectParameters];
};

// The order within a row is the parameter index: the processing code reads unit->parameters by
// fixed positions, so reordering entries changes which value it picks up. Slots past count stay
// zero and are not reachable, since the setter and getter check the index against count.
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
};

// Answers a pointer into the constant table, which outlives every unit, so EffectState can keep it
// without owning it. Null means the type has no built-in effect here.
const EffectInfo* InfoOf(FMOD_DSP_TYPE type)
{
    for (const EffectInfo& info : kEffects)
        if (info.type == type)
            return &info;
    return nullptr;
}
} // namespace

// What one unit carries from block to block. Only the fields of its own effect are used; line is
// the one allocation it owns, and DestroyEffect frees it.
struct EffectState
{
    const EffectInfo* info = nullptr;
    double sampleRate = 48000.0;
    // Biquads: coefficients over a0 and each channel's two state words.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1[kMaxEffectChannels] = {};
    double z2[kMaxEffectChannels] = {};
    // Echo and chorus: interleaved delay lines.
    float* line = nullptr;
    // Frames, not floats: the line holds lineFrames times lineChannels values, and linePosition
    // stays below lineFrames.
    uint32_t lineFrames = 0;
    uint32_t linePosition = 0;
    int32_t lineChannels = 0;
    uint64_t frame = 0; // frames processed, for the chorus's oscillator
    double distortionK = 0.0;
};

namespace
{
// Turns cutoff and resonance into coefficients already divided by a0, so the sample loop needs no
// division. The cutoff is held below half the rate: at 8000 Hz the default 5000 becomes 3920. The
// state words are left alone, so a playing filter goes on from its past samples.
void UpdateBiquad(DSPImpl* unit)
{
    EffectState& state = *unit->effect;
    const double cutoff = std::min<double>(unit->parameters[0], 0.49 * state.sampleRate);
    const double q = unit->parameters[1];
    const double w = 2.0 * kPi * cutoff / state.sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    if (unit->type == FMOD_DSP_TYPE_LOWPASS)
    {
        // The three b terms sum to 2 (1 - c) / a0, as do 1 + a1 + a2, so a constant input passes
        // at gain 1.
        state.b0 = (1.0 - c) * 0.5 / a0;
        state.b1 = (1.0 - c) / a0;
        state.b2 = state.b0;
    }
    else
    {
        // Here the b terms sum to 0, so a constant input is removed.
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
    // A delay of 500 ms at 48000 Hz gives 24000 frames. The floor of 1 keeps the line from being
    // empty.
    const uint32_t frames = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(unit->parameters[0] * state.sampleRate / 1000.0)));
    // A delay that rounds to the same frame count keeps the line, and the echoes in it go on
    // sounding.
    if (state.line != nullptr && frames == state.lineFrames && channels == state.lineChannels)
        return;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), state.line);
    // Zeroed memory makes the new line start silent; echoes still held in the old one are dropped.
    state.line = static_cast<float*>(MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), static_cast<size_t>(frames) * channels, sizeof(float), 16));
    state.lineFrames = frames;
    state.lineChannels = channels;
    state.linePosition = 0;
}

// The length depends on the sample rate alone, so changes of delay or depth move the taps inside
// the same line and keep its contents.
void ResizeChorusLine(DSPImpl* unit, int32_t channels)
{
    EffectState& state = *unit->effect;
    if (state.line != nullptr && channels == state.lineChannels)
        return;
    // The longest reach: 100 ms at full depth, and the frame after it.
    const uint32_t frames = static_cast<uint32_t>(std::ceil(0.2 * state.sampleRate)) + 4;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), state.line);
    state.line = static_cast<float*>(MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), static_cast<size_t>(frames) * channels, sizeof(float), 16));
    state.lineFrames = frames;
    state.lineChannels = channels;
    state.linePosition = 0;
}

// Brings the derived state in step with unit->parameters. changed is the index just set, or
// negative for all of them, as CreateEffect passes to have the first line allocated.
void ApplyParameters(DSPImpl* unit, int32_t changed)
{
    EffectState& state = *unit->effect;
    switch (unit->type)
    {
        case FMOD_DSP_TYPE_LOWPASS:
        case FMOD_DSP_TYPE_HIGHPASS: UpdateBiquad(unit); break;
        case FMOD_DSP_TYPE_ECHO:
            // Decay and the mix levels are read afresh in each block, so only the delay touches
            // the line.
            if (changed == FMOD_DSP_ECHO_DELAY || changed < 0)
                ResizeEchoLine(unit, unit->system->outputChannels);
            break;
        case FMOD_DSP_TYPE_DISTORTION:
        {
            // Level 1 would divide by zero; the cap gives a k of 1998 at most. Level 0.5 gives k =
            // 2.
            const double level = std::min(0.999, static_cast<double>(unit->parameters[0]));
            state.distortionK = 2.0 * level / (1.0 - level);
            break;
        }
        case FMOD_DSP_TYPE_CHORUS: ResizeChorusLine(unit, unit->system->outputChannels); break;
        default: break;
    }
}

// Runs each channel through the whole block before the next, with its own state words. The order
// of the updates matters: z1 takes the old z2, so it must come before z2 is replaced.
void ProcessBiquad(EffectState& state, const float* in, float* out, uint32_t frames, int32_t channels)
{
    const double b0 = state.b0, b1 = state.b1, b2 = state.b2, a1 = state.a1, a2 = state.a2;
    for (int32_t c = 0; c < channels; ++c)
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

void ProcessEcho(DSPImpl* unit, const float* in, float* out, uint32_t frames, int32_t channels)
{
    EffectState& state = *unit->effect;
    const float decay = unit->parameters[FMOD_DSP_ECHO_DECAYRATIO];
    const int32_t maximum = static_cast<int32_t>(unit->parameters[FMOD_DSP_ECHO_MAXCHANNELS]);
    const float dry = unit->parameters[FMOD_DSP_ECHO_DRYMIX];
    const float wet = unit->parameters[FMOD_DSP_ECHO_WETMIX];
    // The cast drops the fraction, so any setting below 1 counts as 0 and echoes all channels.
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

// The curve keeps 0 and full scale in place and lifts what lies between: with k = 2 an input of
// 0.5 gives 1.5 / 2 = 0.75. It holds no history, so blocks are independent.
void ProcessDistortion(const EffectState& state, const float* in, float* out, uint32_t frames, int32_t channels)
{
    const float k = static_cast<float>(state.distortionK);
    const size_t samples = static_cast<size_t>(frames) * channels;
    for (size_t i = 0; i < samples; ++i)
        out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
}

// Reads three moving taps from one line, then writes the current frame into it. As in the echo, in
// and out must be separate and channels must match the line's.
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
        // Counting from the unit's creation rather than from the block's start keeps the sweep
        // continuous across blocks.
        const double n = static_cast<double>(state.frame + i);
        uint32_t near[3];
        uint32_t far[3];
        float fraction[3];
        for (int32_t tap = 0; tap < 3; ++tap)
        {
            // Taps stand a quarter turn apart. At 48000 Hz the defaults give a base of 1920
            // frames, so at n = 0 the reaches are 1920, 1977.6 and 1920. The floor of 1 keeps the
            // near tap off the slot at write, which does not yet hold this frame.
            const double reach = std::max(1.0, base * (1.0 + depth * std::sin(omega * n + tap * kPi * 0.5)));
            const uint32_t whole = static_cast<uint32_t>(reach);
            fraction[tap] = static_cast<float>(reach - whole);
            // Adding length first keeps the unsigned difference from wrapping: with write 10,
            // length 9604 and whole 1920 this is slot 7694.
            near[tap] = (write + length - whole) % length;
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
                // A reach of 1977.6 blends 0.4 of the frame 1977 back with 0.6 of the one 1978
                // back, so the sweep glides instead of stepping.
                taps[tap] = a + (b - a) * fraction[tap];
            }
            y[c] = p[FMOD_DSP_CHORUS_DRYMIX] * x[c] + p[FMOD_DSP_CHORUS_WETMIX1] * taps[0] + p[FMOD_DSP_CHORUS_WETMIX2] * taps[1] +
                   p[FMOD_DSP_CHORUS_WETMIX3] * taps[2];
            // Only the first tap feeds back, whatever its wet level.
            slot[c] = x[c] + feedback * taps[0];
        }
        if (++write == length)
            write = 0;
    }
    state.linePosition = write;
    state.frame += frames;
}
} // namespace

// A type outside the table leaves unit->effect as it was. The rate and initial values must be set
// before ApplyParameters, which derives coefficients and line sizes from them.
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

// The line goes first, as it is reached through the state. Clearing the pointer makes a second
// call harmless and ProcessEffect answer false.
void DestroyEffect(DSPImpl* unit)
{
    if (unit->effect == nullptr)
        return;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), unit->effect->line);
    MORIX_DELETE(unit->effect, SoundLabel(SoundMemory::kNormal));
    unit->effect = nullptr;
}

// Needs a unit whose effect exists. Values out of range are clamped, not refused: a lowpass cutoff
// of 5 is stored as 10 and answers FMOD_OK.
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

// Gives the stored, clamped value. Either output may be null; the text has two decimals and is cut
// to fit valuestrlen with its terminator.
FMOD_RESULT GetEffectParameter(const DSPImpl* unit, int32_t index, float* value, char* valuestr, int32_t valuestrlen)
{
    const EffectInfo* info = unit->effect->info;
    if (index < 0 || index >= info->count)
        return FMOD_ERR_INVALID_PARAM;
    if (value != nullptr)
        *value = unit->parameters[index];
    if (valuestr != nullptr && valuestrlen > 0)
        std::snprintf(valuestr, static_cast<size_t>(valuestrlen), "%.2f", static_cast<double>(unit->parameters[index]));
    return FMOD_OK;
}

const char* EffectName(FMOD_DSP_TYPE type)
{
    const EffectInfo* info = InfoOf(type);
    return info != nullptr ? info->name : nullptr;
}

// False means out was not written, so the caller must fill the block itself; true means all frames
// and channels were.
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
        default: return false;
    }
}
} // namespace morix::sound
