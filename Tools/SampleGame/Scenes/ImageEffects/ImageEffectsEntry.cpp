/*
 * Turns the "imageEffects" list of a scene file into a ListedImageEffects, one step per element in
 * the list's order. A value that is no list is reported, while an empty list gives no steps.
 */
#include "Tools/SampleGame/Scenes/ImageEffects/ImageEffectsEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace ImageEffectsEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedImageEffects out;
    if (!value.IsArray())
        read.Failed("the scene file's \"imageEffects\" is not a list");
    else
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        {
            ListedImageEffect& effect = out.effects.emplace_back();
            effect.scale = read.ColorOf(read.Member(value[i], "scale"), "scale", 4);
            effect.offset = read.ColorOf(read.Member(value[i], "offset"), "offset", 4);
            // The divisor may be left out: the struct's zeros then stay, the denominator is 1 and
            // the step is a plain scale and offset.
            if (value[i].IsObject() && value[i].HasMember("divisor"))
                effect.divisor = read.ColorOf(read.Member(value[i], "divisor"), "divisor", 4);
        }
    return std::make_shared<const ListedImageEffects>(std::move(out));
}
} // namespace ImageEffectsEntryReading

const SampleSceneKindReading kImageEffectsReading = {&ImageEffectsEntryReading::Read};
} // namespace morix
