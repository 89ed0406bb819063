// The streams' rings and the data of sounds: what a sound decodes when it opens and what a
// stream decodes ahead of the mixer.
#include "PlatformLayers/SoundEngine/Channels/SoundChannels.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix::sound
{
void FillStream(SoundImpl* sound)
{
    StreamRing& ring = sound->ring;
    SystemImpl* system = sound->system;
    const int32_t channels = sound->channels;
    if (ring.restart.load(std::memory_order_acquire))
    {
        MutexLock lock(system->mixLock);
        // A stream that cannot go to the frame asked for has nothing more to give.
        const bool placed = SeekFrame(sound->decoder, ring.restartFrame);
        ring.startFrame = ring.restartFrame;
        ring.decoderFrame = ring.restartFrame;
        ring.written.store(0, std::memory_order_relaxed);
        ring.consumed.store(0, std::memory_order_relaxed);
        ring.atEnd.store(!placed, std::memory_order_relaxed);
        ring.restart.store(false, std::memory_order_release);
    }
    while (!ring.atEnd.load(std::memory_order_relaxed))
    {
        const uint64_t written = ring.written.load(std::memory_order_relaxed);
        const uint64_t consumed = ring.consumed.load(std::memory_order_acquire);
        const uint64_t free = ring.capacity - (written - consumed);
        if (free == 0)
            break;
        uint64_t count = ring.capacity - written % ring.capacity;
        count = count < free ? count : free;
        count = count < kStreamChunkFrames ? count : kStreamChunkFrames;
        // A looping stream goes back to its loop start at the loop end (or the file's end).
        const bool loop = ring.loop.load(std::memory_order_relaxed);
        const uint64_t loopEnd = static_cast<uint64_t>(sound->loopEnd) + 1;
        if (loop && ring.decoderFrame < loopEnd && ring.decoderFrame + count > loopEnd)
            count = loopEnd - ring.decoderFrame;
        const uint64_t got = ReadFloatFrames(sound->decoder, ring.frames + (written % ring.capacity) * channels, count);
        ring.decoderFrame += got;
        ring.written.store(written + got, std::memory_order_release);
        // A reader with nothing yet is asked again at the next fill; the mixer plays what the
        // ring holds meanwhile.
        if (got < count && DecoderWaits(sound->decoder))
            break;
        if (got == count && !(loop && ring.decoderFrame >= loopEnd))
            continue;
        if (loop && (got > 0 || ring.decoderFrame != sound->loopStart))
        {
            SeekFrame(sound->decoder, sound->loopStart);
            ring.decoderFrame = sound->loopStart;
            continue;
        }
        ring.atEnd.store(true, std::memory_order_release);
    }
}

// Decodes a sample, or opens a stream, from the sound's path and range. Any thread.
FMOD_RESULT OpenSoundData(SoundImpl* sound)
{
    const SoundFileCallbacks* files = sound->files.open != nullptr ? &sound->files : &sound->system->files;
    if (sound->mode & FMOD_CREATESTREAM)
    {
        DecodedFormat format;
        const FMOD_RESULT result =
            OpenFileDecoder(sound->path, sound->fileOffset, sound->fileLength, &sound->decoder, &format, files, sound->system->sampleRate);
        if (result != FMOD_OK)
            return result;
        sound->type = format.type;
        sound->format = format.format;
        sound->channels = format.channels;
        sound->frequency = format.frequency;
        sound->frames = format.frames;
        sound->musicChannels = format.musicChannels;
        sound->ring.capacity = kStreamRingFrames;
        sound->ring.frames =
            static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kStreamDecode), sizeof(float) * kStreamRingFrames * static_cast<size_t>(format.channels)));
    }
    else
    {
        DecodedSample sample;
        const FMOD_RESULT result = DecodeWholeFile(sound->path, sound->fileOffset, sound->fileLength, &sample, files, sound->system->sampleRate);
        if (result != FMOD_OK)
            return result;
        sound->type = sample.format.type;
        sound->format = sample.format.format;
        sound->channels = sample.format.channels;
        sound->frequency = sample.format.frequency;
        sound->frames = sample.frames;
        sound->musicChannels = sample.format.musicChannels;
        sound->data = static_cast<uint8_t*>(sample.data);
    }
    sound->loopStart = 0;
    sound->loopEnd = sound->frames > 0 ? static_cast<uint32_t>(sound->frames - 1) : 0;
    return FMOD_OK;
}

void ReleaseSoundData(SoundImpl* sound)
{
    CloseDecoder(sound->decoder);
    sound->decoder = nullptr;
    MORIX_FREE(SoundLabel(SoundMemory::kStreamDecode), sound->ring.frames);
    sound->ring.frames = nullptr;
    MORIX_FREE(SoundLabel(SoundMemory::kSample), sound->data);
    sound->data = nullptr;
    MORIX_FREE(SoundLabel(SoundMemory::kNormal), sound->path);
    sound->path = nullptr;
}
} // namespace morix::sound
