// The mix of one block: channels read, resample and pan their sounds into their own blocks,
// then the graph of units is pulled from the master group's head. Runs on the mixer thread (or
// the pulling thread) with mixLock held.
#include "PlatformLayers/SoundEngine/Mixer/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morix::sound
{
namespace
{
// Turns the playing channels and the unit graph into one block of interleaved float output.
// MixBlock is the way in: it clears the group mixes, has RenderChannel add each live channel into
// its group's mix, then pulls the graph through ProcessUnit and copies the result out. The order
// matters, because a group's mix is only scaled and passed on once its channels are in it. The
// block counter and each unit's processedBlock keep a shared unit from running twice in a block,
// the clock places the channels' delays, and one scratch buffer serves as input for the units'
// processing.
inline float ReadSample(const uint8_t* data, FMOD_SOUND_FORMAT format, uint64_t index)
{
    // The index counts samples, not frames, so callers multiply by the channel count first.
    // Integer formats are divided by their full negative range: a PCM16 value of -32768 gives -1.0
    // and 32767 gives just under 1.0.
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return static_cast<float>(reinterpret_cast<const int8_t*>(data)[index]) * (1.0f / 128.0f);
        case FMOD_SOUND_FORMAT_PCM16:
        {
            int16_t value;
            // Copied bytewise because the data pointer carries no alignment promise for wider
            // types.
            std::memcpy(&value, data + index * 2, 2);
            return static_cast<float>(value) * (1.0f / 32768.0f);
        }
        case FMOD_SOUND_FORMAT_PCM24:
        {
            const uint8_t* bytes = data + index * 3;
            // The three little-endian bytes go into the top of a 32-bit word, so the shift back
            // down by 8 extends the sign. FF FF FF becomes 0xFFFFFF00, which is -256, and then -1.
            const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 8 | static_cast<uint32_t>(bytes[1]) << 16 |
                                                       static_cast<uint32_t>(bytes[2]) << 24) >>
                                  8;
            return static_cast<float>(value) * (1.0f / 8388608.0f);
        }
        case FMOD_SOUND_FORMAT_PCM32:
        {
            int32_t value;
            std::memcpy(&value, data + index * 4, 4);
            // A float holds only 24 significant bits, so the scaling is done in double and rounded
            // once, by the final cast.
            return static_cast<float>(static_cast<double>(value) * (1.0 / 2147483648.0));
        }
        case FMOD_SOUND_FORMAT_PCMFLOAT:
        {
            float value;
            std::memcpy(&value, data + index * 4, 4);
            return value;
        }
        // An unknown format reads as silence.
        default: return 0.0f;
    }
}

// With the format as a template argument the compiler can settle ReadSample's switch once instead
// of for each sample.
template<FMOD_SOUND_FORMAT kFormat>
inline float Load(const uint8_t* data, uint64_t index)
{
    return ReadSample(data, kFormat, index);
}

// The resampling loop of one or two sound channels into two outputs, for frames whose next
// frame lies inside the sound: no bounds or loop checks, the format fixed. The arithmetic is
// that of the general loop below, frame for frame.
template<FMOD_SOUND_FORMAT kFormat, int kChannels>
double ResampleStereo(const uint8_t* data, double position, double step, uint32_t count, float* out, const float* gains)
{
    // Gains are laid out by sound channel, then output: g01 is the first sound channel into the
    // right output. A mono sound has only the first pair, so the second must not be read.
    const float g00 = gains[0];
    const float g01 = gains[1];
    const float g10 = kChannels == 2 ? gains[2] : 0.0f;
    const float g11 = kChannels == 2 ? gains[3] : 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The position is in frames with a fraction. At 10.25 the frames 10 and 11 are blended a
        // quarter of the way: 0.4 and 0.8 give 0.5.
        const uint64_t index = static_cast<uint64_t>(position);
        const float fraction = static_cast<float>(position - static_cast<double>(index));
        if constexpr (kChannels == 1)
        {
            const float a = Load<kFormat>(data, index);
            const float b = Load<kFormat>(data, index + 1);
            const float value = a + (b - a) * fraction;
            out[2 * i] += value * g00;
            out[2 * i + 1] += value * g01;
        }
        else
        {
            const float al = Load<kFormat>(data, 2 * index);
            const float ar = Load<kFormat>(data, 2 * index + 1);
            const float bl = Load<kFormat>(data, 2 * index + 2);
            const float br = Load<kFormat>(data, 2 * index + 3);
            const float left = al + (bl - al) * fraction;
            const float right = ar + (br - ar) * fraction;
            // Left and right are added one after the other, not as a sum. Float addition depends
            // on its order, and the general loop adds one sound channel at a time, so merging
            // these lines could make the two loops differ in the last bits.
            out[2 * i] += left * g00;
            out[2 * i] += right * g10;
            out[2 * i + 1] += left * g01;
            out[2 * i + 1] += right * g11;
        }
        position += step;
    }
    // The caller goes on from this position, possibly in the general loop within the same block.
    return position;
}

using FastResample = double (*)(const uint8_t*, double, double, uint32_t, float*, const float*);

// Any count but 1 gets the stereo loop, so the count must already be limited to 1 or 2, as
// FastResampleOf does.
template<FMOD_SOUND_FORMAT kFormat>
FastResample FastResampleFor(int32_t channels)
{
    return channels == 1 ? &ResampleStereo<kFormat, 1> : &ResampleStereo<kFormat, 2>;
}

// Picks the specialised loop for a sound, or null when there is none (more than two sound
// channels, an output that isn't stereo, another format). ReadSampleSound then stays in its
// general loop.
FastResample FastResampleOf(FMOD_SOUND_FORMAT format, int32_t channels, int32_t outputs)
{
    if (outputs != 2 || channels < 1 || channels > 2)
        return nullptr;
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return FastResampleFor<FMOD_SOUND_FORMAT_PCM8>(channels);
        case FMOD_SOUND_FORMAT_PCM16: return FastResampleFor<FMOD_SOUND_FORMAT_PCM16>(channels);
        case FMOD_SOUND_FORMAT_PCM24: return FastResampleFor<FMOD_SOUND_FORMAT_PCM24>(channels);
        case FMOD_SOUND_FORMAT_PCM32: return FastResampleFor<FMOD_SOUND_FORMAT_PCM32>(channels);
        case FMOD_SOUND_FORMAT_PCMFLOAT: return FastResampleFor<FMOD_SOUND_FORMAT_PCMFLOAT>(channels);
        default: return nullptr;
    }
}

// The gain of each sound channel into each output channel, by the pan law of SoundEngine.h.
void PanGains(int32_t soundChannels, int32_t outputChannels, float volume, float pan, float* gains)
{
    // The matrix has one row per sound channel and one column per output: entry c * outputChannels
    // + o. Clearing it first lets the last branch write the diagonal alone.
    std::fill(gains, gains + soundChannels * outputChannels, 0.0f);
    if (outputChannels == 1)
    {
        // A mono output gets the average of the sound's channels, and pan has no effect: a stereo
        // sound at volume 0.8 enters with 0.4 from each side.
        for (int32_t c = 0; c < soundChannels; ++c)
            gains[c] = volume / static_cast<float>(soundChannels);
        return;
    }
    if (soundChannels == 1)
    {
        // Constant power: the squares of both gains add up to the volume squared. Pan 0 gives
        // about 0.707 on each side, pan -1 gives 1 and 0. Pan must lie within -1 to 1, or a root
        // is taken of a negative number.
        gains[0] = volume * std::sqrt((1.0f - pan) * 0.5f);
        gains[1] = volume * std::sqrt((1.0f + pan) * 0.5f);
        return;
    }
    // Each sound channel feeds the output of the same number, and those past the last output are
    // dropped. Pan acts as a balance that only lowers the far side: at 0.5 the left gain is halved
    // and the right stays at full volume.
    for (int32_t c = 0; c < soundChannels && c < outputChannels; ++c)
    {
        float gain = volume;
        if (c == 0)
            gain *= std::min(1.0f, 1.0f - pan);
        else if (c == 1)
            gain *= std::min(1.0f, 1.0f + pan);
        gains[c * outputChannels + c] = gain;
    }
}

// Multiplies the pitches from the group up to the top: 0.5 inside a parent of 1.5 gives 0.75. The
// result goes into each channel's resampling step, since a group's already mixed block is not
// resampled. Null gives 1.
float GroupPitch(const ChannelGroupImpl* group)
{
    float pitch = 1.0f;
    for (; group != nullptr; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

// The frame range of this block in which the channel sounds, from its delays; applies the
// delays that fall inside the block. False when it does not sound at all.
struct BlockSpan
{
    // Offsets from the block's first frame, with end excluded. SpanOf hands them out with begin <=
    // end <= the block's length, and equal values mean that no frame sounds.
    uint32_t begin = 0;
    uint32_t end = 0;
    // RenderChannel acts on these two after reading the span, so the frames before an end or a
    // pause are still heard.
    bool endsChannel = false;
    bool pausesChannel = false;
};

// Joins the two halves of a delay's clock value. The high half is widened before the shift, which
// would otherwise push it out of 32 bits: high 1 and low 5 give 4294967301.
uint64_t DelayClock(const ChannelImpl* channel, FMOD_DELAYTYPE type)
{
    return static_cast<uint64_t>(channel->delayHi[type]) << 32 | channel->delayLo[type];
}

// The clock is the time of the block's first frame. The function only reads the delays;
// RenderChannel clears those that are used up.
BlockSpan SpanOf(ChannelImpl* channel, uint64_t clock, uint32_t frames)
{
    BlockSpan span;
    span.end = frames;
    if (channel->delaySet[FMOD_DELAYTYPE_DSPCLOCK_START])
    {
        // With the clock at 4096 and 1024 frames, a start at 4608 gives begin 512. A start at 5120
        // or later leaves this block empty, and one already past begins at 0.
        const uint64_t start = DelayClock(channel, FMOD_DELAYTYPE_DSPCLOCK_START);
        if (start >= clock + frames)
            span.begin = frames;
        else if (start > clock)
            span.begin = static_cast<uint32_t>(start - clock);
    }
    if (channel->delaySet[FMOD_DELAYTYPE_DSPCLOCK_END])
    {
        const uint64_t end = DelayClock(channel, FMOD_DELAYTYPE_DSPCLOCK_END);
        // An end exactly on the block's last boundary is left to the next block, which then gets
        // an empty span and ends the channel. An end already past does the same at once.
        if (end < clock + frames)
        {
            span.end = end > clock ? static_cast<uint32_t>(end - clock) : 0;
            span.endsChannel = true;
        }
    }
    if (channel->delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])
    {
        const uint64_t pause = DelayClock(channel, FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
        if (pause < clock + frames)
        {
            const uint32_t at = pause > clock ? static_cast<uint32_t>(pause - clock) : 0;
            // Whichever comes first wins. A pause before the end calls off the ending for this
            // block, but the end delay stays set and counts again once the channel runs on. With a
            // pause at or after the end, the channel still ends.
            if (at < span.end)
            {
                span.end = at;
                span.endsChannel = false;
            }
            span.pausesChannel = true;
        }
    }
    // An end or pause before the start would leave begin behind end; the span becomes empty
    // instead, so loops over it don't run.
    if (span.begin > span.end)
        span.begin = span.end;
    return span;
}

// Ends a channel once: the early return keeps the live count from dropping twice and the channel
// from being listed twice. The slot stays in use here, and MixBlock skips it because of the ended
// flag.
void MarkEnded(ChannelImpl* channel)
{
    if (channel->ended)
        return;
    channel->ended = true;
    if (channel->inUse)
        channel->system->liveChannels.fetch_sub(1, std::memory_order_relaxed);
    channel->system->voicesDirty = true;
    channel->system->endedChannels.push_back(channel);
}

// Reads a sample sound into the target block (render) or only moves its position (virtual).
// Returns false when the sound ran out.
bool ReadSampleSound(ChannelImpl* channel, const BlockSpan& span, double step, const float* gains, bool render, float* out)
{
    const SoundImpl* sound = channel->sound;
    const int32_t channels = sound->channels;
    const int32_t outputs = channel->system->outputChannels;
    const uint64_t length = sound->frames;
    // Loop points that are out of order or past the sound turn looping off, and the sound plays
    // once to its end.
    const bool looping = channel->looping && sound->loopEnd >= sound->loopStart && sound->loopEnd < length;
    const double loopStart = looping ? sound->loopStart : 0.0;
    // The loop's last frame is itself played, hence the + 1. Points 100 and 199 give a loop from
    // 100 up to 200, 100 frames long.
    const double loopEnd = looping ? static_cast<double>(sound->loopEnd) + 1.0 : static_cast<double>(length);
    const double loopLength = loopEnd - loopStart;
    const FastResample fast = render ? FastResampleOf(sound->format, channels, outputs) : nullptr;
    double position = channel->position;
    float frame[kMaxDecodedChannels];
    for (uint32_t i = span.begin; i < span.end;)
    {
        // The modulo keeps the overshoot, so the pitch stays even across the seam and a step
        // longer than the loop works too: 203.5 in the loop above becomes 103.5.
        if (looping && position >= loopEnd)
            position = loopStart + std::fmod(position - loopStart, loopLength);
        // The end is tested only before a frame is read. A sound that runs out exactly with the
        // span returns true here and false in the next block that reads it.
        if (!looping && position >= static_cast<double>(length))
        {
            channel->position = static_cast<double>(length);
            return false;
        }
        // Frames whose next frame is inside the sound go through the fast loop.
        const double safeEnd = loopEnd - 1.0;
        if (fast != nullptr && position < safeEnd)
        {
            uint32_t count = span.end - i;
            if (step > 0.0)
            {
                // The number of steps that start below safeEnd: from 10 to 20 by 3 it is 4, for
                // 10, 13, 16 and 19. With a step of 0 the position doesn't move, so the whole span
                // qualifies.
                const double reach = std::ceil((safeEnd - position) / step);
                if (reach < static_cast<double>(count))
                    count = static_cast<uint32_t>(reach);
                // The division can round up by a frame, so the last position is checked again by
                // multiplication.
                while (count > 0 && position + static_cast<double>(count - 1) * step >= safeEnd)
                    --count;
            }
            if (count > 0)
            {
                position = fast(sound->data, position, step, count, out + static_cast<size_t>(i) * 2, gains);
                i += count;
                // Back to the top, where the new position is tested for the loop's seam or the
                // sound's end before the next read.
                continue;
            }
        }
        if (render)
        {
            const uint64_t index = static_cast<uint64_t>(position);
            const float fraction = static_cast<float>(position - static_cast<double>(index));
            const uint64_t nextIndex = index + 1;
            // The last frame has no neighbour in range. In a loop it blends towards the loop's
            // first frame, so the seam is continuous; otherwise it fades towards silence.
            const bool hasNext = nextIndex < static_cast<uint64_t>(loopEnd);
            const uint64_t wrapped = looping ? static_cast<uint64_t>(loopStart) : 0;
            for (int32_t c = 0; c < channels; ++c)
            {
                const float a = ReadSample(sound->data, sound->format, index * channels + c);
                const float b = hasNext ? ReadSample(sound->data, sound->format, nextIndex * channels + c)
                                        : (looping ? ReadSample(sound->data, sound->format, wrapped * channels + c) : 0.0f);
                frame[c] = a + (b - a) * fraction;
            }
            float* target = out + static_cast<size_t>(i) * outputs;
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t o = 0; o < outputs; ++o)
                    target[o] += frame[c] * gains[c * outputs + o];
        }
        position += step;
        ++i;
    }
    channel->position = position;
    return true;
}

// Streams read from their ring: whole frames behind the position are given back to the ring.
bool ReadStreamSound(ChannelImpl* channel, const BlockSpan& span, double step, const float* gains, bool render, float* out)
{
    SoundImpl* sound = channel->sound;
    StreamRing& ring = sound->ring;
    const int32_t channels = sound->channels;
    const int32_t outputs = channel->system->outputChannels;
    // While a restart is pending nothing is read and the position stays put. The result is true so
    // that RenderChannel doesn't take the silence for the end of the sound.
    if (ring.restart.load(std::memory_order_acquire))
        return true;
    // The channel's position counts from the start of the sound, the ring's counters from
    // startFrame. The difference is added back wherever the position is stored.
    double position = channel->position - static_cast<double>(ring.startFrame);
    const uint64_t written = ring.written.load(std::memory_order_acquire);
    const bool atEnd = ring.atEnd.load(std::memory_order_acquire);
    float frame[kMaxDecodedChannels];
    for (uint32_t i = span.begin; i < span.end; ++i)
    {
        const uint64_t index = static_cast<uint64_t>(position);
        // The position stays at the missing frame when the ring runs dry, so playback later
        // resumes there without skipping. Only with atEnd set does running dry end the channel.
        if (index >= written)
        {
            if (atEnd)
            {
                channel->position = static_cast<double>(ring.startFrame) + static_cast<double>(written);
                return false;
            }
            // Starving: the stream thread is behind; the rest of the block is silent.
            break;
        }
        if (render)
        {
            const float fraction = static_cast<float>(position - static_cast<double>(index));
            const bool hasNext = index + 1 < written;
            // The counters keep growing and only the slot wraps: with a capacity of 4096, frame
            // 5000 sits in slot 904. The neighbour wraps on its own, as it may be in slot 0.
            const float* a = ring.frames + (index % ring.capacity) * channels;
            const float* b = ring.frames + ((index + 1) % ring.capacity) * channels;
            for (int32_t c = 0; c < channels; ++c)
                frame[c] = a[c] + ((hasNext ? b[c] : 0.0f) - a[c]) * fraction;
            float* target = out + static_cast<size_t>(i) * outputs;
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t o = 0; o < outputs; ++o)
                    target[o] += frame[c] * gains[c * outputs + o];
        }
        position += step;
    }
    const uint64_t whole = static_cast<uint64_t>(position);
    // The frame under the position is kept, as the next block blends from it: at 1000.25, 1000
    // frames are given back. A large step can carry the position past what was written, so the
    // count is capped there.
    ring.consumed.store(std::min<uint64_t>(whole, written), std::memory_order_release);
    channel->position = static_cast<double>(ring.startFrame) + position;
    return true;
}

// Declared ahead because channels can play a unit, and so pull the graph, before the mix itself
// does.
float* ProcessUnit(SystemImpl* system, DSPImpl* unit);

void ReadDSPSource(ChannelImpl* channel, const BlockSpan& span, const float* gains, float* out)
{
    SystemImpl* system = channel->system;
    const int32_t outputs = system->outputChannels;
    // Going through ProcessUnit means that a unit played by several channels, or also wired into
    // the graph, runs once and is shared by them.
    const float* source = ProcessUnit(system, channel->sourceDSP);
    // The source has the output's channel count, for which PanGains fills only the diagonal, so
    // one gain per channel is enough.
    for (uint32_t i = span.begin; i < span.end; ++i)
        for (int32_t o = 0; o < outputs; ++o)
            out[i * outputs + o] += source[i * outputs + o] * gains[o * outputs + o];
}

// A custom unit whose description names fewer channels than the output (a mono generator)
// plays at its own count and pans as a sound of that many channels.
int32_t SourceChannels(const DSPImpl* unit, int32_t outputs)
{
    // Built-in units, a count of 0 and counts not below the output's all use the output's count.
    // With two outputs, a declared 1 stays 1 and a declared 6 becomes 2.
    const int32_t declared = unit->kind == DSPKind::kCustom ? unit->description.channels : 0;
    return declared >= 1 && declared < outputs ? declared : outputs;
}

// The narrow counterpart of ProcessUnit, with the same once-per-block rule. The unit's buffer then
// holds frames of fewer channels packed together, and its inputs are not pulled: the callback gets
// silence as input.
const float* ProcessNarrowSource(SystemImpl* system, DSPImpl* unit, int32_t channels)
{
    const size_t samples = static_cast<size_t>(system->bufferLength) * channels;
    if (unit->processedBlock == system->block)
        return unit->buffer;
    unit->processedBlock = system->block;
    std::fill(system->scratch, system->scratch + samples, 0.0f);
    if (unit->active && !unit->bypass && unit->description.read != nullptr)
        unit->description.read(&unit->state, system->scratch, unit->buffer, system->bufferLength, channels, channels);
    else
        std::fill(unit->buffer, unit->buffer + samples, 0.0f);
    return unit->buffer;
}

// Uses the full gain matrix, unlike ReadDSPSource, because a mono source has to reach both
// outputs.
void ReadNarrowSource(ChannelImpl* channel, const BlockSpan& span, int32_t channels, const float* gains, float* out)
{
    SystemImpl* system = channel->system;
    const int32_t outputs = system->outputChannels;
    const float* source = ProcessNarrowSource(system, channel->sourceDSP, channels);
    for (uint32_t i = span.begin; i < span.end; ++i)
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t o = 0; o < outputs; ++o)
                out[i * outputs + o] += source[i * channels + c] * gains[c * outputs + o];
}

// A generator (a custom unit that reads no input) can be read for any number of frames, so a
// channel at another frequency than the output's resamples it: its blocks are pulled as the
// position needs them and read through linearly, as a sound's frames are.
bool IsResampledSource(const DSPImpl* unit)
{
    // The check for a read callback also covers PullSourceBlock, which calls it without testing.
    return unit->kind == DSPKind::kCustom && unit->description.read != nullptr && unit->inputs.empty();
}

// Writes into the channel's own block and leaves the unit's buffer and processedBlock alone, since
// resampling may need no new block or several within one mixed block.
void PullSourceBlock(SystemImpl* system, DSPImpl* unit, int32_t channels, float* block)
{
    const size_t samples = static_cast<size_t>(system->bufferLength) * channels;
    std::fill(system->scratch, system->scratch + samples, 0.0f);
    if (unit->active && !unit->bypass)
        unit->description.read(&unit->state, system->scratch, block, system->bufferLength, channels, channels);
    else
        std::fill(block, block + samples, 0.0f);
}

void ReadResampledSource(ChannelImpl* channel, const BlockSpan& span, int32_t channels, double step, const float* gains, float* out)
{
    SystemImpl* system = channel->system;
    const int32_t outputs = system->outputChannels;
    // The block's first slot holds frame -1, the last frame of the block before, and frames 0
    // onward follow it. It needs room for one frame more than bufferLength.
    float* block = channel->sourceBlock;
    double position = channel->sourcePosition;
    for (uint32_t i = span.begin; i < span.end; ++i)
    {
        // The frame after the position must be in the block: the next block comes in behind
        // the last frame, which stays as frame -1.
        while (std::floor(position) + 1.0 >= static_cast<double>(channel->sourceFrames))
        {
            if (channel->sourceFrames > 0)
                std::memmove(block, block + static_cast<size_t>(channel->sourceFrames) * channels, sizeof(float) * channels);
            // With 1024 frames and a position of 1023.5, frame 1023 moves to the front and the
            // position becomes -0.5, halfway between it and the new frame 0. On the first pull
            // sourceFrames is 0, so nothing is moved or subtracted. A step longer than a block
            // goes round more than once.
            position -= static_cast<double>(channel->sourceFrames);
            PullSourceBlock(system, channel->sourceDSP, channels, block + channels);
            channel->sourceFrames = system->bufferLength;
        }
        const double whole = std::floor(position);
        const float fraction = static_cast<float>(position - whole);
        // The + 1 skips the slot of frame -1. The signed cast comes first because whole can be -1.
        const float* a = block + static_cast<size_t>(static_cast<int64_t>(whole) + 1) * channels;
        const float* b = a + channels;
        for (int32_t c = 0; c < channels; ++c)
        {
            const float value = a[c] + (b[c] - a[c]) * fraction;
            for (int32_t o = 0; o < outputs; ++o)
                out[i * outputs + o] += value * gains[c * outputs + o];
        }
        position += step;
    }
    channel->sourcePosition = position;
}

// A custom unit's read callback or a built-in effect over one block, in place.
void RunUnit(SystemImpl* system, DSPImpl* unit, float* block)
{
    if (unit->description.read == nullptr && unit->effect == nullptr)
        return;
    const size_t samples = static_cast<size_t>(system->bufferLength) * system->outputChannels;
    // The input needs a buffer of its own, as the result is written over the block. The scratch
    // buffer is shared, so no other unit may run between this copy and the call; ProcessUnit pulls
    // its inputs before it gets here.
    std::memcpy(system->scratch, block, samples * sizeof(float));
    // The result can be ignored: when the effect passes sound through, the block is untouched and
    // still holds the input.
    if (unit->effect != nullptr)
        ProcessEffect(unit, system->scratch, block, system->bufferLength, system->outputChannels);
    else
        unit->description.read(&unit->state, system->scratch, block, system->bufferLength, system->outputChannels, system->outputChannels);
}

void ApplyChannelUnits(ChannelImpl* channel)
{
    SystemImpl* system = channel->system;
    const size_t samples = static_cast<size_t>(system->bufferLength) * system->outputChannels;
    for (DSPImpl* unit : channel->units)
    {
        // An inactive unit silences what came before it, while a bypassed one lets it through. The
        // loop goes on, so later units still run on the silence and can let their tails ring out.
        if (!unit->active)
        {
            std::fill(channel->buffer, channel->buffer + samples, 0.0f);
            continue;
        }
        if (!unit->bypass)
            RunUnit(system, unit, channel->buffer);
    }
}

// A channel without units adds straight into its group's mix; one with units renders into its
// own block, runs them, and adds that.
void RenderChannel(SystemImpl* system, ChannelImpl* channel)
{
    const uint32_t frames = system->bufferLength;
    const int32_t outputs = system->outputChannels;
    const size_t samples = static_cast<size_t>(frames) * outputs;
    const uint64_t clock = system->clock.load(std::memory_order_relaxed);
    BlockSpan span = SpanOf(channel, clock, frames);
    // A paused channel leaves before its position or delays change, so both are intact when it
    // resumes.
    if (channel->paused)
        return;
    // A virtual or muted channel with a sound still moves its position and can end, so it comes
    // back at the right place.
    const bool render = !channel->isVirtual && !channel->mute;
    float* mix = channel->group->mix->buffer;
    // The channel's reverb send, while the 3D reverbs drive the SFX reverb.
    const float send = system->sfxReverb != nullptr && system->sfxReverb->active && channel->reverb.Room > -10000
                           ? static_cast<float>(std::pow(10.0, std::min(channel->reverb.Room, 0) / 2000.0))
                           : 0.0f;
    // A channel with a send needs its own block too, because its signal is added in two places.
    const bool direct = channel->units.empty() && send == 0.0f;
    float* out = direct ? mix : channel->buffer;
    // The readers add to their target. The channel's own block must therefore start at zero, while
    // the group's mix must not be cleared, as it already holds other channels.
    if (render && !direct)
        std::fill(out, out + samples, 0.0f);
    float gains[kMaxDecodedChannels * kMaxDecodedChannels];
    bool more = true;
    if (channel->sound != nullptr)
    {
        // Sound frames per output frame: 22050 Hz into 44100 Hz at pitch 1 gives 0.5.
        const double step = static_cast<double>(channel->frequency) * GroupPitch(channel->group) / static_cast<double>(system->sampleRate);
        float pan = 0.0f;
        float volume = 0.0f;
        EffectivePanAndVolume(channel, &pan, &volume);
        PanGains(channel->sound->channels, outputs, volume, pan, gains);
        // Negative steps are held at 0, so the position stands still instead of running backwards;
        // the readers count on a step that isn't negative.
        if (channel->sound->mode & FMOD_CREATESTREAM)
            more = ReadStreamSound(channel, span, std::max(0.0, step), gains, render, out);
        else
            more = ReadSampleSound(channel, span, std::max(0.0, step), gains, render, out);
    }
    else if (channel->sourceDSP != nullptr && render)
    {
        const int32_t channels = SourceChannels(channel->sourceDSP, outputs);
        PanGains(channels, outputs, channel->volume, channel->pan, gains);
        const double step = static_cast<double>(channel->frequency) * GroupPitch(channel->group) / static_cast<double>(system->sampleRate);
        // At a step of exactly 1 the unit's shared block is used as it is. Units that read inputs
        // take that path at any step, since their inputs exist only once per block.
        if (step != 1.0 && IsResampledSource(channel->sourceDSP))
        {
            // A stopped frequency holds the unit where it is, silent.
            if (step > 0.0 && channel->sourceBlock != nullptr)
                ReadResampledSource(channel, span, channels, step, gains, out);
        }
        else if (channels == outputs)
            ReadDSPSource(channel, span, gains, out);
        else
            ReadNarrowSource(channel, span, channels, gains, out);
    }
    if (render && !direct)
    {
        ApplyChannelUnits(channel);
        for (size_t i = 0; i < samples; ++i)
            mix[i] += out[i];
        // The send is taken after the channel's units but before ProcessUnit applies the group's
        // volume and mute to the mix.
        if (send != 0.0f)
        {
            float* reverb = system->reverbSend->buffer;
            for (size_t i = 0; i < samples; ++i)
                reverb[i] += out[i] * send;
        }
    }
    // A start delay works once. It is cleared as soon as its frame falls inside a block and kept
    // while it lies further ahead.
    if (span.begin < frames)
        channel->delaySet[FMOD_DELAYTYPE_DSPCLOCK_START] = false;
    if (span.pausesChannel)
    {
        channel->paused = true;
        channel->delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = false;
    }
    if (!more || span.endsChannel)
        MarkEnded(channel);
}

float* ProcessUnit(SystemImpl* system, DSPImpl* unit)
{
    if (unit->processedBlock == system->block)
        return unit->buffer;
    // Marked before the inputs are pulled, so a unit reached again through a loop of connections
    // returns its buffer as it stands instead of recursing without end.
    unit->processedBlock = system->block;
    const size_t samples = static_cast<size_t>(system->bufferLength) * system->outputChannels;
    float* buffer = unit->buffer;
    // A group's mix and the reverb send already hold the channels of this block (MixBlock
    // cleared them first).
    if ((unit->kind != DSPKind::kGroupMix && unit->kind != DSPKind::kReverbSend) || !unit->active)
        std::fill(buffer, buffer + samples, 0.0f);
    // An inactive unit gives silence and doesn't pull its inputs, so units reached only through it
    // don't run in this block.
    if (!unit->active || unit->visiting)
        return buffer;
    unit->visiting = true;
    // For a group's mix, this adds the connected units to the channels already in the buffer,
    // before the group's volume applies to both.
    for (DSPConnectionImpl* connection : unit->inputs)
    {
        const float* input = ProcessUnit(system, connection->input);
        const float mix = connection->mix;
        for (size_t i = 0; i < samples; ++i)
            buffer[i] += input[i] * mix;
    }
    if (unit->kind == DSPKind::kGroupMix)
    {
        const ChannelGroupImpl* group = unit->group;
        // The audibility factor only tells how loud the group is heard (the mixer's faders apply
        // that gain themselves); it does not scale the signal again.
        const float gain = group->mute ? 0.0f : group->volume.load(std::memory_order_relaxed);
        if (gain != 1.0f)
            for (size_t i = 0; i < samples; ++i)
                buffer[i] *= gain;
    }
    else if (!unit->bypass)
        RunUnit(system, unit, buffer);
    unit->visiting = false;
    return buffer;
}
} // namespace

// The caller holds mixLock. The destination must take bufferLength frames of all output channels.
void MixBlock(SystemImpl* system, float* destination)
{
    const size_t samples = static_cast<size_t>(system->bufferLength) * system->outputChannels;
    AssignVoices(system);
    std::fill(system->master->mix->buffer, system->master->mix->buffer + samples, 0.0f);
    for (ChannelGroupImpl* group : system->groups)
        std::fill(group->mix->buffer, group->mix->buffer + samples, 0.0f);
    if (system->reverbSend != nullptr)
        std::fill(system->reverbSend->buffer, system->reverbSend->buffer + samples, 0.0f);
    // All channels have to be in before the graph is pulled: a mix unit is processed once per
    // block, and what arrived later would be lost.
    for (int32_t i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& channel = system->channelSlots[i];
        if (channel.inUse && !channel.ended)
        {
            // When mixing on demand, the stream is filled right here, before RenderChannel reads
            // its ring.
            if (channel.sound != nullptr && (channel.sound->mode & FMOD_CREATESTREAM) && MixesOnDemand(system))
                FillStream(channel.sound);
            RenderChannel(system, &channel);
        }
    }
    const float* mixed = ProcessUnit(system, system->soundcard != nullptr ? system->soundcard : system->master->head);
    std::memcpy(destination, mixed, samples * sizeof(float));
    // Runs once the heads hold this block and before the block counter moves on.
    CaptureGroups(system);
    // Counted in frames, the unit that SpanOf compares the delays with.
    system->clock.fetch_add(system->bufferLength, std::memory_order_relaxed);
    // The new number makes each unit's processedBlock out of date, so the next pull computes it
    // afresh.
    ++system->block;
    if (system->streamStarted.load(std::memory_order_relaxed))
        system->streamSignal.Signal();
}

void MixBlockLocked(SystemImpl* system, float* destination)
{
    MutexLock lock(system->mixLock);
    MixBlock(system, destination);
}

// The lambda captures nothing and gets the system through the user pointer, so the system must
// outlive the mixer it is handed to.
OutputMixer MixerOf(SystemImpl* system)
{
    OutputMixer mixer;
    mixer.Mix = [](void* user, float* block) { MixBlockLocked(static_cast<SystemImpl*>(user), block); };
    mixer.user = system;
    return mixer;
}
} // namespace morix::sound
