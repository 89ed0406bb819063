/*
 * Turns a scene's "texturePlayables" value into an immutable ListedTexturePlayables, whose fields
 * TexturePlayablesLevel passes on to the camera's script. Read hands the kind's own value to
 * ReadTexturePlayables, which therefore sees that value under the name entry, not the whole scene
 * entry.
 */
#include "Tools/SampleGame/Scenes/TexturePlayables/TexturePlayablesEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace TexturePlayablesEntryReading
{
// The camera script's draws: the checker fits the render texture at the copy's place.
ListedTexturePlayables ReadTexturePlayables(SceneReader& read, const JsonValue& entry)
{
    ListedTexturePlayables out;
    out.size = read.Whole(entry, "size", 1, 256);
    out.firstColor = read.ColorOf(read.Member(entry, "firstColor"), "firstColor", 4);
    out.firstWeight = read.Number(entry, "firstWeight");
    out.secondColor = read.ColorOf(read.Member(entry, "secondColor"), "secondColor", 4);
    out.secondWeight = read.Number(entry, "secondWeight");
    // The key may be left out, and the two cameras then feed the mixer.
    out.materialEffect = read.BoolOr(entry, "effect", false);
    // Position and scale are nested under "quad", unlike the other values.
    const JsonValue& quad = read.Member(entry, "quad");
    out.quadPosition = read.Vector3Of(quad, "position");
    out.quadScale = read.Number(quad, "scale");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedTexturePlayables>(ReadTexturePlayables(read, value));
}
} // namespace TexturePlayablesEntryReading

const SampleSceneKindReading kTexturePlayablesReading = {&TexturePlayablesEntryReading::Read};
} // namespace morix
