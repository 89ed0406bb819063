/*
 * Reads a scene's Animator entry into a record and supplies the curve arithmetic that the level
 * builder applies to its bone keys. Reading runs from the clips to the controller, because the
 * controller names its clips and the record stores them as indices into the clip list. Wrong
 * counts, unordered keys and unknown names are recorded in the reader, and a record comes back
 * even then, so its contents count only while the reader's error is empty.
 */
#include "Tools/SampleGame/Scenes/Animator/AnimatorEntry.h"

#include <cmath>

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
Quaternionf AnimatorBoneValue(const ListedBoneKey& key)
{
    // Dividing by 360 converts to radians and halves in one step: 90 degrees gives pi / 4, so
    // about (0, 0, 0.707, 0.707). The sign is not normalised: 360 degrees gives w = -1 where 0
    // gives 1, so the components change smoothly through a full turn.
    const double half = double(key.degrees) * 3.14159265358979323846 / 360.0;
    return Quaternionf(0.0f, 0.0f, float(std::sin(half)), float(std::cos(half)));
}

std::vector<Quaternionf> AnimatorBoneSlopes(const std::vector<ListedBoneKey>& keys)
{
    std::vector<Quaternionf> slopes(keys.size(), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    if (keys.size() < 2)
        return slopes;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // At either end the missing neighbour is replaced by the key itself, leaving the one
        // adjacent segment. For 0, 90 and 90 degrees at times 0, 1 and 3, the z slopes are 0.707 /
        // 1, 0.707 / 3 and 0 / 2.
        const size_t from = i == 0 ? 0 : i - 1;
        const size_t to = i + 1 == keys.size() ? i : i + 1;
        const Quaternionf a = AnimatorBoneValue(keys[from]), b = AnimatorBoneValue(keys[to]);
        // Key times must strictly rise, as ReadAnimatorClip checks, or this span is zero or
        // negative.
        const float span = keys[to].time - keys[from].time;
        for (int c = 0; c < 4; ++c)
            slopes[i][c] = (b[c] - a[c]) / span;
    }
    return slopes;
}

namespace AnimatorEntryReading
{
ListedAnimatorClip ReadAnimatorClip(SceneReader& read, const JsonValue& clip)
{
    ListedAnimatorClip out;
    out.name = read.Text(clip, "name");
    out.loop = read.BoolOr(clip, "loop", false);
    const JsonValue& bones = read.Member(clip, "bones");
    if (!bones.IsArray() || bones.Size() != 2)
    {
        read.Failed("the scene file's Animator clip " + out.name + " has not two bones' keys");
        return out;
    }
    for (rapidjson::SizeType b = 0; b < 2; ++b)
    {
        const JsonValue& keys = bones[b];
        if (!keys.IsArray() || keys.Size() < 2)
        {
            read.Failed("the scene file's Animator clip " + out.name + " has fewer than two keys of a bone");
            // Going on to the other bone keeps the loop simple; this bone's table stays empty,
            // which the range check below allows for.
            continue;
        }
        for (rapidjson::SizeType k = 0; k < keys.Size(); ++k)
        {
            ListedBoneKey& key = out.bones[b].emplace_back();
            key.time = read.Number(keys[k], "time");
            key.degrees = read.Number(keys[k], "degrees");
            // The negated comparison rejects equal times as well as falling ones.
            if (k > 0 && !(key.time > out.bones[b][k - 1].time))
                read.Failed("the scene file's Animator clip " + out.name + "'s key times do not rise");
        }
    }
    // MakeAnimatorClip takes the clip's start and stop from bone 0 alone, so bone 1 must begin and
    // end at exactly the same times.
    if (out.bones[0].size() >= 2 && out.bones[1].size() >= 2 &&
        (out.bones[0].front().time != out.bones[1].front().time || out.bones[0].back().time != out.bones[1].back().time))
        read.Failed("the scene file's Animator clip " + out.name + "'s bones do not span the same range");
    return out;
}

ListedAnimator ReadAnimator(SceneReader& read, const JsonValue& entry)
{
    ListedAnimator out;
    out.captureFramerate = read.Whole(entry, "captureFramerate", 1, 1000);
    const JsonValue& parameter = read.Member(entry, "parameter");
    out.parameter = read.Text(parameter, "name");
    out.parameterValue = read.Number(parameter, "value");
    const JsonValue& clips = read.Member(entry, "clips");
    if (!clips.IsArray() || clips.Size() != 3)
    {
        read.Failed("the scene file's \"animator\" has not three clips");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < clips.Size(); ++i)
        out.clips.push_back(ReadAnimatorClip(read, clips[i]));
    // Needs out.clips filled first. The first of two clips with the same name wins, and an unknown
    // name records an error and answers 0, which is still a valid index into the three clips.
    const auto clipIndex = [&](const std::string& name) {
        for (size_t i = 0; i < out.clips.size(); ++i)
            if (out.clips[i].name == name)
                return int32_t(i);
        read.Failed("the scene file's Animator controller names the clip " + name + " it does not list");
        return int32_t(0);
    };
    const JsonValue& controller = read.Member(entry, "controller");
    out.controllerName = read.Text(controller, "name");
    out.layerName = read.Text(controller, "layer");
    const JsonValue& rest = read.Member(controller, "rest");
    out.restState = read.Text(rest, "name");
    out.restClip = clipIndex(read.Text(rest, "clip"));
    const JsonValue& transition = read.Member(controller, "transition");
    out.exitTime = read.Number(transition, "exitTime");
    out.transitionDuration = read.Number(transition, "duration");
    out.transitionOffset = read.Number(transition, "offset");
    const JsonValue& sway = read.Member(controller, "sway");
    out.swayState = read.Text(sway, "name");
    const JsonValue& swayClips = read.Member(sway, "clips");
    // Each element's type is checked here because GetString requires a string. On failure
    // swayClips keeps its defaults, 1 and 2.
    if (!swayClips.IsArray() || swayClips.Size() != 2 || !swayClips[0].IsString() || !swayClips[1].IsString())
        read.Failed("the scene file's Animator state " + out.swayState + " has not two clips");
    else
        for (rapidjson::SizeType i = 0; i < 2; ++i)
            out.swayClips[i] = clipIndex(swayClips[i].GetString());
    read.Numbers(read.Member(sway, "thresholds"), "thresholds", out.thresholds, 2);
    // Equal thresholds fail too, so the two sway clips always have a span to blend across. If the
    // numbers could not be read, the earlier message stays.
    if (!(out.thresholds[1] > out.thresholds[0]))
        read.Failed("the scene file's Animator thresholds do not rise");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    ListedAnimator out = ReadAnimator(read, value);
    // The ribbon is looked up in the kinds already read for this scene, so its row must stand
    // above the Animator's in the kind table.
    if (!scene.Has(SampleSceneKind::kSkinnedRibbon))
        read.Failed("the scene \"" + scene.name + "\" has an Animator without a skinned ribbon to turn");
    return std::make_shared<const ListedAnimator>(std::move(out));
}
} // namespace AnimatorEntryReading

// Only the read function is given, so cubeTexture stays null and this kind offers no texture name
// to cubes.
const SampleSceneKindReading kAnimatorReading = {&AnimatorEntryReading::Read};
} // namespace morix
