#include "Tools/SampleGame/Scenes/CustomTexture/CustomTextureEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace CustomTextureEntryReading
{
// The scene's custom render texture: its size (4 to 256 texels), initialisation colour and
// one to four zones (the pass has four colours), each of a centre, a size and a colour.
ListedCustomTexture ReadCustomTexture(SceneReader& read, const JsonValue& entry)
{
    ListedCustomTexture out;
    out.size = read.Whole(entry, "size", 4, 256);
    out.initColor = read.ColorOf(read.Member(entry, "initColor"), "initColor", 4);
    const JsonValue& zones = read.Member(entry, "zones");
    if (!zones.IsArray() || zones.Size() < 1 || zones.Size() > 4)
    {
        read.Failed("the scene file's \"customTexture\" needs 1 to 4 zones");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < zones.Size(); ++i)
    {
        ListedTextureZone zone;
        float values[2];
        read.Numbers(read.Member(zones[i], "center"), "center", values, 2);
        zone.centerX = values[0];
        zone.centerY = values[1];
        read.Numbers(read.Member(zones[i], "size"), "size", values, 2);
        zone.sizeX = values[0];
        zone.sizeY = values[1];
        zone.color = read.ColorOf(read.Member(zones[i], "color"), "color", 4);
        out.zones.push_back(zone);
    }
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedCustomTexture>(ReadCustomTexture(read, value));
}
} // namespace CustomTextureEntryReading

const SampleSceneKindReading kCustomTextureReading = {&CustomTextureEntryReading::Read, "custom"};
} // namespace morix
