#pragma once

// Writes Ogg movies (one Theora video stream, one Vorbis audio stream, either optional) in
// memory, for the tests of the movie textures and for the sample game's builder.
//
// The file is laid out as a reader that decodes while the data arrives expects it: the
// beginning-of-stream pages first (Theora's, then Vorbis's), then the remaining header
// packets of each stream on pages of their own, then the data pages of both streams merged
// in the order of the time they end at, so audio and video for the same moment lie together.
// Output is deterministic: the same recipe gives the same bytes.
//
// Not engine code: no engine library is linked, and failures return an empty vector with the
// reason written to the standard error stream.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace morix::test
{
struct OggMovieRecipe
{
    int32_t width = 0, height = 0; // picture size; 0 x 0 = no Theora stream
    int32_t frameRateNumerator = 25, frameRateDenominator = 1;
    // One entry per picture: 4:2:0 planes of the picture (Y: width x height, Cb and Cr:
    // ceil(width/2) x ceil(height/2)), rows top first. The writer pads to the 16-aligned frame
    // Theora codes (repeating the picture's edge samples) and sets the picture offset in the
    // header.
    struct Picture
    {
        std::vector<uint8_t> y, cb, cr;
    };
    std::vector<Picture> pictures;
    // Offset of the picture inside the coded frame, from the frame's left and top edges (the
    // way libtheoradec's th_info reports it), 0..255 each.
    int32_t pictureX = 0, pictureY = 0;
    int32_t theoraQuality = 63;               // 0..63; 63 makes flat blocks nearly exact
    int32_t theoraTargetBitrate = 0;          // 0: quality mode
    int32_t audioChannels = 0, audioRate = 0; // 0 channels = no Vorbis stream
    std::vector<float> audioSamples;          // interleaved, audioChannels per frame
    float vorbisQuality = 0.9f;
    std::vector<std::string> theoraComments; // e.g. "DURATION=12.5" or the bare tag text
    std::vector<std::string> vorbisComments;
};

// The whole Ogg file; empty on failure (a recipe without any stream, planes of the wrong size,
// an offset or quality out of range, samples not a whole number of frames).
std::vector<uint8_t> WriteOggMovie(const OggMovieRecipe& recipe);

// A picture of one colour.
OggMovieRecipe::Picture FlatPicture(int32_t width, int32_t height, uint8_t y, uint8_t cb, uint8_t cr);

// The RGB a player shows for one Y'CbCr sample: integer BT.601 studio range,
// red = clamp(((298 Y - 4768) >> 8) + ((409 Cr - 52224) >> 8)) and likewise for green and blue.
std::array<uint8_t, 3> StudioRangeRgb(uint8_t y, uint8_t cb, uint8_t cr);
} // namespace morix::test
