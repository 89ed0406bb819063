/*
 * Turns a scene's JSON list of billboards, and the one asset size they share, into a
 * ListedBillboards handed out as a shared pointer to const. The list arrives as value, while the
 * size is looked up in the enclosing entry. kBillboardsReading exposes the function to the scene
 * reading.
 */
#include "Tools/SampleGame/Scenes/Billboards/BillboardsEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace BillboardsEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)scene;
    ListedBillboards out;
    const JsonValue& asset = read.Member(entry, "billboardAsset");
    out.asset.width = read.Number(asset, "width");
    out.asset.height = read.Number(asset, "height");
    out.asset.bottom = read.NumberOr(asset, "bottom", 0.0f);
    const JsonValue& billboards = value;
    // An empty list is refused like a non-array, and the else keeps Size() and indexing off a
    // non-array, on which rapidjson asserts.
    if (!billboards.IsArray() || billboards.Size() == 0)
        read.Failed("the scene file's \"billboards\" is not a list of billboards");
    else
        for (rapidjson::SizeType i = 0; i < billboards.Size(); ++i)
        {
            ListedBillboard billboard;
            billboard.position = read.Vector3Of(billboards[i], "position");
            // Without "scale" both factors stay 1. A width of 2 with an x scale of 1.5 is drawn 3
            // units wide.
            float scale[2] = {1.0f, 1.0f};
            if (billboards[i].IsObject() && billboards[i].HasMember("scale"))
                read.Numbers(read.Member(billboards[i], "scale"), "scale", scale, 2);
            billboard.scaleX = scale[0];
            billboard.scaleY = scale[1];
            billboard.color = read.ColorOf(read.Member(billboards[i], "color"), "color", 4);
            out.billboards.push_back(billboard);
        }
    return std::make_shared<const ListedBillboards>(std::move(out));
}
} // namespace BillboardsEntryReading

const SampleSceneKindReading kBillboardsReading = {&BillboardsEntryReading::Read};
} // namespace morix
