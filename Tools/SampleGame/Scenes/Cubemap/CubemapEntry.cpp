/*
 * Turns a scene's cube room into a ListedCubemap, reporting a bad capture position or wall list
 * through the reader.
 */
#include "Tools/SampleGame/Scenes/Cubemap/CubemapEntry.h"

#include <cmath>

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace CubemapEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedCubemap out;
    out.capturePosition = read.Vector3Of(value, "capture");
    out.size = read.Whole(value, "size", 1, 1024);
    // The level builder shifts 1u by this number to make a culling mask, so 31 is the highest bit
    // there is.
    out.layer = read.Whole(value, "layer", 1, 31);
    const Vector3f& p = out.capturePosition;
    // The walls stand at -1 and 1, so a position on a wall is refused as well.
    if (!(std::fabs(p.x) < 1.0f && std::fabs(p.y) < 1.0f && std::fabs(p.z) < 1.0f))
        read.Failed("the scene file's cube capture position lies outside its room");
    const JsonValue& walls = read.Member(value, "walls");
    // The else keeps the loop from indexing a value that is no array or has too few walls, even if
    // Failed returns.
    if (!walls.IsArray() || walls.Size() != 6)
        read.Failed("the scene file's cube room has not six walls");
    else
        for (rapidjson::SizeType i = 0; i < 6; ++i)
            out.walls[i] = read.ColorOf(walls[i], "walls", 4);
    return std::make_shared<const ListedCubemap>(std::move(out));
}
} // namespace CubemapEntryReading

const SampleSceneKindReading kCubemapReading = {&CubemapEntryReading::Read};
} // namespace morix
