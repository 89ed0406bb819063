/*
 * Reads a scene's skinned ribbon, its strip geometry, blend range and two bones, into a constant
 * ListedSkinnedRibbon. Read passes the value to ReadSkinnedRibbon, which checks the ranges that
 * the mesh building later divides by or indexes with.
 */
#include "Tools/SampleGame/Scenes/SkinnedRibbon/SkinnedRibbonEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace SkinnedRibbonEntryReading
{
ListedSkinnedRibbon ReadSkinnedRibbon(SceneReader& read, const JsonValue& ribbon)
{
    ListedSkinnedRibbon out;
    out.color = read.ColorOf(read.Member(ribbon, "color"), "color", 4);
    out.rig = read.Vector3Of(ribbon, "rig");
    out.columns = read.Whole(ribbon, "columns", 1, 64);
    out.left = read.Number(ribbon, "left");
    out.columnWidth = read.Number(ribbon, "columnWidth");
    out.bottom = read.Number(ribbon, "bottom");
    out.top = read.Number(ribbon, "top");
    float blend[2];
    read.Numbers(read.Member(ribbon, "blend"), "blend", blend, 2);
    out.blendFrom = blend[0];
    out.blendTo = blend[1];
    // Written as negated comparisons, so a NaN fails too. The blend range must not be empty
    // because the mesh's weights divide by blendTo - blendFrom.
    if (!(out.columnWidth > 0.0f) || !(out.top > out.bottom) || !(out.blendTo > out.blendFrom))
        read.Failed("the scene file's skinned ribbon needs columnWidth > 0, top > bottom and blend[1] > blend[0]");
    const JsonValue& bones = read.Member(ribbon, "bones");
    // The count must be exactly two, the size of out.bones; returning here keeps the loop from
    // indexing a value that is not such a list.
    if (!bones.IsArray() || bones.Size() != 2)
    {
        read.Failed("the scene file's skinned ribbon needs two bones");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < 2; ++i)
    {
        ListedRibbonBone& bone = out.bones[i];
        bone.bind = read.Vector3Of(bones[i], "bind");
        bone.position = read.Vector3Of(bones[i], "position");
        bone.degrees = read.NumberOr(bones[i], "degrees", 0.0f);
        bone.degreesPerFrame = read.NumberOr(bones[i], "degreesPerFrame", 0.0f);
        // HasMember may be asked of a JSON object only, hence the IsObject test. Without
        // turnFrames the bone stays at degrees; with degrees 10, degreesPerFrame 2 and turnFrames
        // 30 it stops at 70.
        bone.turnFrames =
            bones[i].IsObject() && bones[i].HasMember("turnFrames") ? read.Whole(bones[i], "turnFrames", 0, kMaxListedSceneFrames) : 0;
    }
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedSkinnedRibbon>(ReadSkinnedRibbon(read, value));
}
} // namespace SkinnedRibbonEntryReading

const SampleSceneKindReading kSkinnedRibbonReading = {&SkinnedRibbonEntryReading::Read};
} // namespace morix
