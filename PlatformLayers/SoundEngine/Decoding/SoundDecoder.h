#pragma once
// Decoding of sound files: a range of a file (or of memory) read through libsndfile, which
// sees only the bytes of the range. Samples come out in the form the sound keeps: 8, 16, 24 and
// 32-bit integer PCM and float as stored; compressed formats (Vorbis, FLAC, MPEG) as 16-bit.
// Tracker modules (IT, MOD, S3M, XM), which libsndfile does not read, are rendered by libopenmpt
// from the same bytes as 16-bit stereo at the rate the caller gives.
// Any thread; one decoder is used by one thread at a time.

#include <cstddef>
#include <cstdint>

#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace morix::sound
{
struct DecodedFormat
{
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    int32_t frequency = 0;
    // What the header announces; decoding may find fewer. For a module, its song's length
    // at the render rate (the render decides the exact count).
    uint64_t frames = 0;
    // The channels of a tracker module's patterns; 0 for other sounds.
    int32_t musicChannels = 0;
};

// Modules render at the rate of the output that plays them; without one, at this.
inline constexpr int32_t kDefaultMusicRate = 48000;

// Channels and rates past these are refused as damaged headers.
inline constexpr int32_t kMaxDecodedChannels = 32;
inline constexpr int32_t kMaxDecodedFrequency = 768000;

class SoundDecoder;

// Files read through the caller's callbacks instead of the file system.
struct SoundFileCallbacks
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
};

// Opens [offset, offset + length) of the file (length 0: to its end). A file that is missing
// answers FMOD_ERR_FILE_NOTFOUND; one that is no sound, or whose header is damaged,
// FMOD_ERR_FORMAT. The reason is logged with the path.
// With callbacks (their open, read, seek and close all set), through them: an open they refuse
// answers their result.
// A module renders at musicRate (8000 to 192000 Hz).
FMOD_RESULT OpenFileDecoder(const char* path, uint64_t offset, uint64_t length, SoundDecoder** decoder, DecodedFormat* format,
                            const SoundFileCallbacks* callbacks = nullptr, int32_t musicRate = kDefaultMusicRate);
// The same over bytes the caller keeps alive while the decoder lives.
FMOD_RESULT OpenMemoryDecoder(const void* bytes, size_t size, SoundDecoder** decoder, DecodedFormat* format,
                              int32_t musicRate = kDefaultMusicRate);
// A sound of the caller's (FMOD_OPENUSER) streamed from its PCM read callback: reads ask it for
// the bytes of the frames wanted (the sound's length at most) a chunk at a time, and stop at a
// chunk it answers FMOD_ERR_NOTREADY; seeks tell its set-position callback the frame
// (FMOD_TIMEUNIT_PCM). Float or 16-bit layouts; null for others.
SoundDecoder* OpenUserDecoder(FMOD_SOUND* sound, const FMOD_CREATESOUNDEXINFO& info, uint64_t frames);
void CloseDecoder(SoundDecoder* decoder);

// Frames in the stored form (DecodedFormat::format); fewer at the end or on a read error.
uint64_t ReadStoredFrames(SoundDecoder* decoder, void* destination, uint64_t frames);
// Frames as floats in [-1, 1], for streams.
uint64_t ReadFloatFrames(SoundDecoder* decoder, float* destination, uint64_t frames);
bool SeekFrame(SoundDecoder* decoder, uint64_t frame);
// True when libsndfile met a damaged or truncated part while reading.
bool DecoderSawDamage(const SoundDecoder* decoder);
// True when the last read of a sound of the caller's stopped short because its reader had
// nothing yet (FMOD_ERR_NOTREADY): the frames not read are there to ask for again.
bool DecoderWaits(const SoundDecoder* decoder);

// Decodes a whole range into one block of the stored form under the "Audio" label. A range
// that holds fewer frames than its header announces is damaged (FMOD_ERR_FORMAT); the block is
// then not made.
struct DecodedSample
{
    DecodedFormat format;
    void* data = nullptr;
    uint64_t frames = 0;
};
FMOD_RESULT DecodeWholeFile(const char* path, uint64_t offset, uint64_t length, DecodedSample* sample,
                            const SoundFileCallbacks* callbacks = nullptr, int32_t musicRate = kDefaultMusicRate);
FMOD_RESULT DecodeWholeMemory(const void* bytes, size_t size, DecodedSample* sample, int32_t musicRate = kDefaultMusicRate);
void FreeDecodedSample(DecodedSample* sample);
} // namespace morix::sound
