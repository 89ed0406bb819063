/*
 * Turns the "flare" value of a scene file into a ListedFlare, checking its light index against the
 * scene's own light list, so the scene's lights have to be read before it.
 */
#include "Tools/SampleGame/Scenes/Flare/FlareEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace FlareEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    ListedFlare out;
    out.light = static_cast<int32_t>(read.Number(value, "light"));
    out.size = read.Number(value, "size");
    out.color = read.ColorOf(read.Member(value, "color"), "color", 4);
    // With two lights, 0 and 1 pass, while 2 and -1 are reported.
    if (out.light < 0 || static_cast<size_t>(out.light) >= scene.lights.size())
        read.Failed("the scene file's \"flare\" names no light of its scene");
    return std::make_shared<const ListedFlare>(std::move(out));
}
} // namespace FlareEntryReading

const SampleSceneKindReading kFlareReading = {&FlareEntryReading::Read};
} // namespace morix
