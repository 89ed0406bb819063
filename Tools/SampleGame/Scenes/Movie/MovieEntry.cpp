/*
 * Reads a scene's movie from JSON: the picture format, a grid of coloured blocks, optional
 * comments and the sound's settings. The checks tie the values to each other, because the movie's
 * writer derives its rows and block sizes by integer division and relies on there being no
 * remainder.
 */
#include "Tools/SampleGame/Scenes/Movie/MovieEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace MovieEntryReading
{
// The scene's movie: a picture of whole blocks (the width and height multiples of the grid's),
// 1 to 1,000 identical pictures at up to 1,000 a second, and a stereo track.
ListedMovie ReadMovie(SceneReader& read, const JsonValue& entry)
{
    ListedMovie out;
    out.width = read.Whole(entry, "width", 2, 1024);
    out.height = read.Whole(entry, "height", 2, 1024);
    out.frameRate = read.Whole(entry, "frameRate", 1, 1000);
    out.pictures = read.Whole(entry, "pictures", 1, 1000);
    out.loop = read.BoolOr(entry, "loop", true);
    out.columns = read.Whole(entry, "columns", 1, 16);
    const JsonValue& blocks = read.Member(entry, "blocks");
    // The block list gives the row count only implicitly: 12 blocks in 4 columns are 3 rows, while
    // 10 blocks are refused.
    if (!blocks.IsArray() || blocks.Size() == 0 || blocks.Size() % static_cast<rapidjson::SizeType>(out.columns) != 0)
    {
        read.Failed("the scene file's movie \"blocks\" are not whole rows of \"columns\"");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < blocks.Size(); ++i)
    {
        float values[3];
        read.Numbers(blocks[i], "blocks", values, 3);
        // The range is tested before the cast, so only values from 0 to 255 are converted. The
        // round trip then refuses fractions, as 127.5 comes back as 127.
        for (float value : values)
            if (!(value >= 0.0f && value <= 255.0f) || value != static_cast<float>(static_cast<int32_t>(value)))
                read.Failed("the scene file's movie block holds a value that is not a byte");
        out.blocks.push_back({static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2])});
    }
    const int32_t rows = static_cast<int32_t>(blocks.Size()) / out.columns;
    if (out.width % out.columns != 0 || out.height % rows != 0)
        read.Failed("the scene file's movie is not a whole number of pixels a block");
    if (entry.IsObject() && entry.HasMember("comments"))
    {
        const JsonValue& comments = read.Member(entry, "comments");
        // Comments are lenient: a value that is not an array adds none, and entries that are not
        // strings are skipped without a failure.
        for (rapidjson::SizeType i = 0; comments.IsArray() && i < comments.Size(); ++i)
            if (comments[i].IsString())
                out.comments.push_back(comments[i].GetString());
    }
    const JsonValue& audio = read.Member(entry, "audio");
    out.audioRate = read.Whole(audio, "rate", 8000, 96000);
    read.Numbers(read.Member(audio, "frequencies"), "frequencies", out.frequencies, 2);
    out.amplitude = read.Number(audio, "amplitude");
    // An amplitude of at most 1 keeps the sine samples within -1 to 1; the negated form also
    // refuses NaN.
    if (!(out.amplitude > 0.0f && out.amplitude <= 1.0f))
        read.Failed("the scene file's movie \"amplitude\" is not above 0 and at most 1");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedMovie>(ReadMovie(read, value));
}
} // namespace MovieEntryReading

const SampleSceneKindReading kMovieReading = {&MovieEntryReading::Read, "movie"};
} // namespace morix
