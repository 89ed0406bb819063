/*
 * Turns the "video" entry of a listed scene into a ListedVideo, checking ranges as it goes.
 * kVideoReading pairs that name with Read, which hands the value to ReadVideo and shares the
 * result as a read-only entry. The picture size and frame count are read before the texels and the
 * seek frame, whose limits depend on them.
 */
#include "Tools/SampleGame/Scenes/Video/VideoEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace VideoEntryReading
{
ListedVideo ReadVideo(SceneReader& read, const JsonValue& entry)
{
    ListedVideo out;
    const JsonValue& clip = read.Member(entry, "clip");
    out.width = read.Whole(clip, "width", 16, 1920);
    out.height = read.Whole(clip, "height", 16, 1080);
    out.frameRate = read.Whole(clip, "frameRate", 1, 120);
    out.frames = read.Whole(clip, "frames", 2, 10000);
    out.keyInterval = read.Whole(clip, "keyInterval", 1, 10000);
    out.audioRate = read.Whole(clip, "audioRate", 8000, 96000);
    read.Numbers(read.Member(clip, "frequencies"), "frequencies", out.frequencies, 2);
    const JsonValue& file = read.Member(clip, "file");
    // The type test comes first because GetString needs a JSON string. A slash is refused since
    // the builder appends the name to its data folder.
    if (file.IsString() && file.GetStringLength() > 0 && std::string(file.GetString()).find('/') == std::string::npos)
        out.file = file.GetString();
    else
        read.Failed("the scene file's video \"file\" is not a plain file name");
    out.aspectRatio = read.Whole(read.Member(entry, "urlPlayer"), "aspectRatio", 0, 5);
    out.pauseFrame = read.Whole(entry, "pauseFrame", 1, 100000);
    // Frames count from 0, so a 90-frame clip accepts 0 to 89.
    out.seekFrame = read.Whole(entry, "seekFrame", 0, out.frames - 1);
    const JsonValue& texels = read.Member(entry, "texels");
    for (rapidjson::SizeType i = 0; texels.IsArray() && i < texels.Size(); ++i)
    {
        float values[2];
        read.Numbers(texels[i], "texels", values, 2);
        const int32_t x = static_cast<int32_t>(values[0]), y = static_cast<int32_t>(values[1]);
        if (!(x >= 0 && x < out.width && y >= 0 && y < out.height))
            read.Failed("the scene file's video texel lies outside the picture");
        out.texels.push_back({x, y});
    }
    // A "texels" value that is not an array skips the loop and is reported here like an empty one.
    if (out.texels.empty())
        read.Failed("the scene file's video names no \"texels\"");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedVideo>(ReadVideo(read, value));
}
} // namespace VideoEntryReading

const SampleSceneKindReading kVideoReading = {&VideoEntryReading::Read, "video"};
} // namespace morix
