// morix_raw_sample_frame [--unshadowed] [--frames N]: draws N frames (100 unless told) of the
// raw GL program of the sample game's drawn frame at 320 x 240, each swapped, and exits 0; with
// the reason on the error stream and 1 when it cannot. Run below the GL call counter it is the
// count the game's frame is held to.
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
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--unshadowed") == 0)
            options.shadowed = false;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr, "morix_raw_sample_frame: unknown option %s\n", argv[i]);
            return 1;
        }
    }
    InitializeRenderingLayer(argc, argv);
    std::string error;
    const bool ran = RunRawSampleFrames(
        MORIX_RAW_SAMPLE_FRAME_SCENE_FILE, options,
        [frames](const RawGL& gl, const std::function<void()>& drawFrame) {
            for (int i = 0; i < frames; ++i)
                drawFrame();
            gl.Finish();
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
