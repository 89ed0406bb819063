#pragma once
// A listed scene's movie texture ("movie"), which a cube of "texture" "movie" shows, with its sound.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The scene's movie texture ("movie"): an Ogg movie of `pictures` identical pictures of width x
// height at frameRate, each a grid of flat blocks (`columns` across, rows top first, each block
// one Y'CbCr colour), with a Vorbis track of `audioRate` Hz, one sine a channel (its frequency,
// `amplitude` each), as long as the pictures; the texture loops when `loop`, its Theora comments
// are `comments`. A script of the cube it textures plays it and its sound when the scene starts.
struct ListedMovie final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kMovie;

    int32_t width = 64;
    int32_t height = 64;
    int32_t frameRate = 10;
    int32_t pictures = 1;
    bool loop = true;
    int32_t columns = 1;
    struct Block
    {
        uint8_t y = 0, cb = 128, cr = 128;
    };
    std::vector<Block> blocks;
    std::vector<std::string> comments;
    int32_t audioRate = 0;
    float frequencies[2] = {};
    float amplitude = 0.0f;
};
} // namespace morix
