// Vertex layout descriptions from arbitrary bytes: stream types (any 32-bit value per channel,
// any stream count) built into channel formats and stream masks, and channel layouts (any
// stream, format and dimension bytes) turned into descriptions. A layout that builds must name
// every channel in exactly one stream and hold Float x3 or x4 positions, and a built layout
// described again must build to the same result.
//
// Input: the stream count (one byte), then up to four streams of eight 32-bit types; the same
// bytes are also read as one channel layout (eight 4-byte channel records).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Vertex/VertexDataTypes.h"

namespace
{
using namespace morix;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t streamCount = data[0] % 6;
    VertexStreamTypes streams[kMaxVertexStreams] = {};
    std::memcpy(streams, data + 1, std::min(size - 1, sizeof(streams)));
    StreamLayout layout = {};
    ChannelFormats formats = {};
    if (BuildChannelsFromStreamTypes(streams, streamCount, layout, formats))
    {
        Check(streamCount >= 1 && streamCount <= uint32_t(kMaxVertexStreams));
        Check(formats[kShaderChannelVertex].format == kVertexFormatFloat &&
              (formats[kShaderChannelVertex].dimension == 3 || formats[kShaderChannelVertex].dimension == 4));
        uint32_t seen = 0;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            Check((seen & layout[s]) == 0);
            seen |= layout[s];
        }
        // Described again (channels of unknown types have no dimension and drop out), it builds
        // to the same formats.
        ChannelLayout channels = {};
        for (int s = 0; s < kMaxVertexStreams; ++s)
            for (int c = 0; c < kShaderChannelCount; ++c)
                if ((layout[s] & (1u << c)) != 0)
                    channels.channels[c] = ChannelInfo{uint8_t(s), 0, formats[c].format, formats[c].dimension};
        VertexStreamTypes again[kMaxVertexStreams] = {};
        uint32_t againCount = 0;
        ChannelsToStreamTypes(channels, again, againCount);
        StreamLayout layout2 = {};
        ChannelFormats formats2 = {};
        Check(BuildChannelsFromStreamTypes(again, againCount, layout2, formats2));
        for (int c = 0; c < kShaderChannelCount; ++c)
            Check(formats[c].dimension == 0 || formats2[c] == formats[c]);
    }

    ChannelLayout raw = {};
    std::memcpy(&raw, data + 1, std::min(size - 1, sizeof(raw)));
    VertexStreamTypes described[kMaxVertexStreams] = {};
    uint32_t describedCount = 0;
    ChannelsToStreamTypes(raw, described, describedCount);
    Check(describedCount <= uint32_t(kMaxVertexStreams));
    return 0;
}
