/*
 * Turns the "guiTexture" value of a scene file into a ListedGUITexture, using nothing else of the
 * entry or scene.
 */
#include "Tools/SampleGame/Scenes/GUITexture/GUITextureEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace GUITextureEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedGUITexture out;
    float rect[4] = {};
    // The order is x, y, width, height: [10, 20, 64, 32] is a rectangle 64 pixels wide and 32
    // high, its corner at (10, 20).
    read.Numbers(read.Member(value, "pixelInset"), "pixelInset", rect, 4);
    out.x = rect[0];
    out.y = rect[1];
    out.width = rect[2];
    out.height = rect[3];
    out.color = read.ColorOf(read.Member(value, "color"), "color", 4);
    return std::make_shared<const ListedGUITexture>(std::move(out));
}
} // namespace GUITextureEntryReading

const SampleSceneKindReading kGUITextureReading = {&GUITextureEntryReading::Read};
} // namespace morix
