#pragma once
// A listed scene's video ("video"): a WebM clip the builder makes with ffmpeg and two
// VideoPlayers that play it, one from the clip into a render texture a cube of "texture"
// "video" shows, one from a "file://" URL of a copy beside the data onto the camera's far plane.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
struct ListedVideo final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kVideo;

    // The clip's recipe: ffmpeg's testsrc2 pattern, a key frame every keyInterval frames, one
    // stereo Vorbis track of two sines (one a channel).
    int32_t width = 160;
    int32_t height = 120;
    int32_t frameRate = 30;
    int32_t frames = 90;
    int32_t keyInterval = 30;
    int32_t audioRate = 44100;
    float frequencies[2] = {};
    // The file the clip is copied to in the data folder (player B's URL names it).
    std::string file;
    // Player B's aspect-ratio placement on the far plane.
    int32_t aspectRatio = 3;
    // The scene frame A pauses at (once it has looped) and the frame it then seeks to.
    int32_t pauseFrame = 60;
    int32_t seekFrame = 45;
    // The nine texels of A's render texture the script logs for each presented frame (x, y).
    std::vector<std::array<int32_t, 2>> texels;
};
} // namespace morix
