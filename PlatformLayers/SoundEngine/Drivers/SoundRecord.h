#pragma once
// Recording through SDL's capture devices, the record drivers. Each record driver that records
// has an SDL capture device opened mono at its target's rate in the target's sample format;
// SDL's capture thread writes the blocks into the target's bytes under the target's lock and
// moves the position on, wrapping when looping and ending at the target's end otherwise.
//
// Threads: main thread, but for the capture thread's writes. The record state (one per system,
// null until first used) and SDL's audio for it are made on first use and go with
// ReleaseRecordings.

#include <cstdint>

#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace morix
{
class Mutex;
}

namespace morix::sound
{
struct SoundRecordings;

// Where a recording writes: a loaded sample's bytes, which stay put while it records.
struct RecordTarget
{
    Mutex* lock = nullptr; // held by each write; the readers of the position take it too
    uint8_t* data = nullptr;
    uint64_t frames = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t frequency = 0;
    const void* owner = nullptr; // what StopRecordingsInto names the target by
};

// The record drivers there are (0 when SDL has no capture); makes the state.
int32_t RecordDriverCount(SoundRecordings** state);
// The driver's name ("" when it has none), its UTF-16 form into name (false when SDL cannot
// convert it), and its identity, made from the name (unlike an output device's of that name).
const char* RecordDriverName(int32_t id);
bool RecordDriverNameUtf16(int32_t id, int16_t* name, int32_t namelen);
void RecordDriverGuid(const char* name, FMOD_GUID* guid);
// The SDL format the target's samples are recorded in is there (24-bit samples are taken as
// 32-bit and packed).
bool RecordFormatSupported(FMOD_SOUND_FORMAT format);
// Starts recording driver id into the target, stopping what it recorded before; FMOD_ERR_RECORD
// when the device does not open. The caller checked the driver and the target.
FMOD_RESULT StartRecording(SoundRecordings** state, int32_t id, const RecordTarget& target, bool loop);
void StopRecording(SoundRecordings* state, int32_t id);
// Ends every recording into the owner's target.
void StopRecordingsInto(SoundRecordings* state, const void* owner);
// False when driver id does not record; else its next frame (the target's length once a
// recording that does not loop filled it) and whether it still records. Takes the target's lock.
bool RecordingProgress(SoundRecordings* state, int32_t id, uint32_t* position, bool* recording);
// Ends every recording and the state.
void ReleaseRecordings(SoundRecordings** state);
} // namespace morix::sound
