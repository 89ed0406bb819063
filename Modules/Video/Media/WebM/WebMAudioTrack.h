#pragma once
// One decodable audio track of a WebM clip: its number and language, the Vorbis decoder's
// state and the samples decoded since they were last taken (floats, interleaved by channel).
//
// One thread at a time: the worker driving the source.

#include <vorbis/codec.h>

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct WebMAudioTrack
{
    int64_t number = 0;
    String language{kMemVideo};
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    int64_t packetCounter = 0;
    bool ready = false;
    bool enabled = true;
    dynamic_array<uint8_t> blockData{kMemVideo};
    dynamic_array<float> samples{kMemVideo};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool infoInitialised = false;
    bool dspInitialised = false;
    bool blockInitialised = false;
};

// The synthesis starts again (after a seek) and the decoded samples are dropped.
void RestartWebMAudioTrack(WebMAudioTrack& track);
void DestroyWebMAudioTrack(WebMAudioTrack* track);
} // namespace morix
