// morix_raw_sample_frame [--unshadowed] [--frames N] [--time] [--size W H] [--map-size S]: draws N
// frames (100 unless told) of the raw GL program of the sample game's drawn frame at 320 x 240 (or
// W x H, its light's map S x S, 1024 unless told), each swapped, and exits 0; with
// the reason on the error stream and 1 when it cannot. Run below the GL call counter it is the
// count the game's frame is held to. With --time it prints the wall time a frame of the frames
// after the first 30 (to a glFinish after the last, as the game's "frame time end to end" is
// taken over its frames after 30), for comparing the two programs run in turn by hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Rendering/RenderingLayer.h"
#include "Tools/SampleGame/RawFrame/RawSampleFrame.h"

int main(int argc, char** argv)
{
    using namespace morix;
    RawSampleFrameOptions options;
    int frames = 100;
    bool timed = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--unshadowed") == 0)
            options.shadowed = false;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--time") == 0)
            timed = true;
        else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc)
        {
            options.width = std::atoi(argv[++i]);
            options.height = std::atoi(argv[++i]);
        }
        else if (std::strcmp(argv[i], "--map-size") == 0 && i + 1 < argc)
            options.shadowMapSize = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr, "morix_raw_sample_frame: unknown option %s\n", argv[i]);
            return 1;
        }
    }
    if (options.width <= 0 || options.height <= 0 || options.shadowMapSize <= 0)
    {
        std::fprintf(stderr, "morix_raw_sample_frame: sizes must be positive\n");
        return 1;
    }
    InitializeRenderingLayer(argc, argv);
    std::string error;
    const bool ran = RunRawSampleFrames(
        MORIX_RAW_SAMPLE_FRAME_SCENE_FILE, options,
        [frames, timed](const RawGL& gl, const std::function<void()>& drawFrame) {
            constexpr int kUntimedFrames = 30;
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i)
            {
                if (timed && i == kUntimedFrames)
                {
                    gl.Finish();
                    start = std::chrono::steady_clock::now();
                }
                drawFrame();
            }
            gl.Finish();
            if (timed && frames > kUntimedFrames)
            {
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("morix_raw_sample_frame: %.1f us a frame over %d frames\n", seconds * 1e6 / (frames - kUntimedFrames),
                            frames - kUntimedFrames);
            }
        },
        error);
    CleanupRenderingLayer();
    if (!ran)
    {
        std::fprintf(stderr, "morix_raw_sample_frame: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
