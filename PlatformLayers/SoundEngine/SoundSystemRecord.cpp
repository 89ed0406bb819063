// The system's record drivers (SDL's capture devices) and its recordings into sounds (main
// thread; Drivers/SoundRecord.h records).
#include "PlatformLayers/SoundEngine/SoundSystemObject.h"

#include <algorithm>
#include <cstring>

#include "PlatformLayers/SoundEngine/Channels/SoundChannels.h"
#include "PlatformLayers/SoundEngine/Drivers/SoundRecord.h"

using namespace morix;
using namespace morix::sound;

// Answers queries about capture devices and starts, stops and polls recordings by checking the
// arguments and passing the work on with the system's recordings field. A driver id is an index
// below the current RecordDriverCount; the info and caps queries and recordStart check that bound,
// while stop, position and isRecording refuse only negative ids. Only recordStart needs an
// initialized system. It hands a sound's own sample memory to the capture side, which the other
// calls then stop or ask about by the same id.
FMOD_RESULT FMOD::System::getRecordNumDrivers(int32_t* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = RecordDriverCount(&Impl(this)->recordings);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid)
{
    if (id < 0 || id >= RecordDriverCount(&Impl(this)->recordings) || (name != nullptr && namelen < 1))
        return FMOD_ERR_INVALID_PARAM;
    const char* device = RecordDriverName(id);
    if (name != nullptr)
    {
        // The check above keeps namelen at 1 or more, so the subtraction cannot wrap. An 11-byte
        // name with namelen 8 copies 7 bytes and puts the terminator at name[7]; namelen 1 gives
        // an empty string.
        const size_t length = std::min(std::strlen(device), static_cast<size_t>(namelen) - 1);
        std::memcpy(name, device, length);
        name[length] = '\0';
    }
    if (guid != nullptr)
        RecordDriverGuid(device, guid);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverInfoW(int32_t id, int16_t* name, int32_t namelen, FMOD_GUID* guid)
{
    if (id < 0 || id >= RecordDriverCount(&Impl(this)->recordings) || (name != nullptr && namelen < 1))
        return FMOD_ERR_INVALID_PARAM;
    // A failed conversion returns before the guid is written.
    if (name != nullptr && !RecordDriverNameUtf16(id, name, namelen))
        return FMOD_ERR_INTERNAL;
    if (guid != nullptr)
        RecordDriverGuid(RecordDriverName(id), guid);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* minfrequency, int32_t* maxfrequency)
{
    if (id < 0 || id >= RecordDriverCount(&Impl(this)->recordings))
        return FMOD_ERR_INVALID_PARAM;
    // The formats and the rate range are the same for every driver; the id is only checked. Each
    // output pointer may be null.
    if (caps != nullptr)
        *caps = FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCM24 |
                FMOD_CAPS_OUTPUT_FORMAT_PCM32 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;
    if (minfrequency != nullptr)
        *minfrequency = 8000;
    if (maxfrequency != nullptr)
        *maxfrequency = 192000;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::recordStart(int32_t id, Sound* sound, bool loop)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr || id < 0 || id >= RecordDriverCount(&self->recordings))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* target = Impl(sound);
    // Capture writes straight into the sound's memory, so the sound needs a block of its own, one
    // channel, at least one frame and a format the recorder can write.
    if (target->data == nullptr || target->channels != 1 || target->frames == 0 || !RecordFormatSupported(target->format))
        return FMOD_ERR_FORMAT;
    // The capture thread writes under the mix lock, so that lock sees whole blocks.
    RecordTarget into;
    into.lock = &self->mixLock;
    into.data = target->data;
    into.frames = target->frames;
    into.format = target->format;
    into.frequency = target->frequency;
    into.owner = target;
    return StartRecording(&self->recordings, id, into, loop);
}

FMOD_RESULT FMOD::System::recordStop(int32_t id)
{
    if (id < 0)
        return FMOD_ERR_INVALID_PARAM;
    StopRecording(Impl(this)->recordings, id);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordPosition(int32_t id, uint32_t* position)
{
    if (position == nullptr || id < 0)
        return FMOD_ERR_INVALID_PARAM;
    *position = 0;
    // Zero is stored first, so the caller has a defined answer even when there is no progress to
    // report.
    RecordingProgress(Impl(this)->recordings, id, position, nullptr);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::isRecording(int32_t id, bool* recording)
{
    if (recording == nullptr || id < 0)
        return FMOD_ERR_INVALID_PARAM;
    *recording = false;
    RecordingProgress(Impl(this)->recordings, id, nullptr, recording);
    return FMOD_OK;
}
