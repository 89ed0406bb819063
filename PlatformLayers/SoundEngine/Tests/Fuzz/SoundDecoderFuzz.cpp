// The decoder's front end over hostile bytes: whatever the header claims, decoding reads only
// the bytes given and ends with a sample of the frames really there, or a logged refusal. The
// seeds are WAV files of 8, 16, 24 and 32-bit integers and floats written by Python's wave
// module (the float one patched to format 3) and a small Ogg Vorbis file from oggenc.

#include <cstdlib>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "PlatformLayers/SoundEngine/Decoding/SoundDecoder.h"

// libsndfile 1.2.0 leaks the Vorbis header state of an Ogg stream whose headers it refuses
// midway (the allocation is libvorbis's, the lost pointer libsndfile's); it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix::sound;
    DecodedSample sample;
    if (DecodeWholeMemory(data, size, &sample) == FMOD_OK)
    {
        const int32_t sampleBytes = BytesPerSample(sample.format.format);
        if (sampleBytes == 0 || sample.format.channels < 1 || sample.format.channels > kMaxDecodedChannels || sample.frames == 0)
            std::abort();
        // Every byte of the block was written by the decoder: reading it all must be clean.
        const uint8_t* bytes = static_cast<const uint8_t*>(sample.data);
        uint32_t sum = 0;
        for (uint64_t i = 0; i < sample.frames * static_cast<uint64_t>(sampleBytes * sample.format.channels); ++i)
            sum += bytes[i];
        (void)sum;
        FreeDecodedSample(&sample);
    }
    // The stream path: floats in small reads, a seek back, and reads to the end.
    SoundDecoder* decoder = nullptr;
    DecodedFormat format;
    if (OpenMemoryDecoder(data, size, &decoder, &format) == FMOD_OK)
    {
        float frames[256 * kMaxDecodedChannels];
        for (int round = 0; round < 64 && ReadFloatFrames(decoder, frames, 256) > 0; ++round)
            if (round == 2)
                SeekFrame(decoder, 1);
        CloseDecoder(decoder);
    }
    return 0;
}
