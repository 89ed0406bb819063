/*
 * Turns the "legacyAnimation" value of a scene file into a ListedLegacyAnimation: playback
 * settings, the marker, the animated field, the cross-fade and exactly two clips with their key
 * tables and events. The frame limits come from the scene, so its frame count has to be read
 * first. Key tables share one template that takes the reader of a single key.
 */
#include "Tools/SampleGame/Scenes/LegacyAnimation/LegacyAnimationEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace LegacyAnimationEntryReading
{
ListedVectorKey ReadVectorKey(SceneReader& read, const JsonValue& key)
{
    ListedVectorKey out;
    out.time = read.Number(key, "time");
    out.value = read.Vector3Of(key, "value");
    out.inSlope = read.Vector3Of(key, "inSlope");
    out.outSlope = read.Vector3Of(key, "outSlope");
    return out;
}

ListedFloatKey ReadFloatKey(SceneReader& read, const JsonValue& key)
{
    ListedFloatKey out;
    out.time = read.Number(key, "time");
    out.value = read.Number(key, "value");
    out.inSlope = read.Number(key, "inSlope");
    out.outSlope = read.Number(key, "outSlope");
    return out;
}

// A key table: at least one key, times rising.
template<class Key>
std::vector<Key> ReadKeys(SceneReader& read, const JsonValue& clip, const char* name, Key (*readKey)(SceneReader&, const JsonValue&))
{
    // Key follows from the function passed in: ReadVectorKey gives a table of vector keys,
    // ReadFloatKey one of float keys.
    std::vector<Key> keys;
    const JsonValue& table = read.Member(clip, name);
    if (!table.IsArray() || table.Size() == 0)
    {
        read.Failed(std::string("the scene file's legacy clip has no \"") + name + "\" keys");
        // Leaves before the loop, which may index only an array.
        return keys;
    }
    for (rapidjson::SizeType i = 0; i < table.Size(); ++i)
    {
        keys.push_back(readKey(read, table[i]));
        // Each key is compared with the one before it, the first with none. Equal times are
        // reported too: 0, 0.5, 0.5 fails at the third key.
        if (keys.size() > 1 && !(keys.back().time > keys[keys.size() - 2].time))
            read.Failed(std::string("the scene file's legacy clip's \"") + name + "\" key times do not rise");
    }
    return keys;
}

ListedLegacyAnimation ReadLegacyAnimation(SceneReader& read, const JsonValue& entry, int32_t frames)
{
    ListedLegacyAnimation out;
    out.captureFramerate = read.Whole(entry, "captureFramerate", 1, 1000);
    out.startFrame = read.Whole(entry, "startFrame", 0, frames);
    // Optional, 0 when absent. IsObject() is asked first because rapidjson's HasMember() may be
    // called on objects only.
    out.cullingType = entry.IsObject() && entry.HasMember("cullingType") ? read.Whole(entry, "cullingType", 0, 1) : 0;
    out.componentEnabled = read.BoolOr(entry, "enabled", true);
    const JsonValue& marker = read.Member(entry, "marker");
    out.markerName = read.Text(marker, "name");
    out.markerScale = read.Number(marker, "scale");
    // A marker whose texture is not the white one gets the checker.
    out.markerChecker = !ReadWhiteTexture(read, marker);
    out.markerColor = read.ColorOf(read.Member(marker, "color"), "color", 4);
    const JsonValue& field = read.Member(entry, "field");
    out.fieldName = read.Text(field, "name");
    out.fieldInitial = read.Number(field, "initial");
    const JsonValue& fade = read.Member(entry, "crossFade");
    out.crossFadeClip = read.Text(fade, "clip");
    // Starts at 1, whereas the start frame above may be 0; both are bounded by the scene's frames.
    out.crossFadeFrame = read.Whole(fade, "atFrame", 1, frames);
    out.crossFadeLength = read.Number(fade, "length");
    const JsonValue& clips = read.Member(entry, "clips");
    if (!clips.IsArray() || clips.Size() != 2)
    {
        read.Failed("the scene file's \"legacyAnimation\" has not two clips");
        // The clips stay empty here, and the cross-fade check at the end is not reached.
        return out;
    }
    for (rapidjson::SizeType i = 0; i < clips.Size(); ++i)
    {
        const JsonValue& clip = clips[i];
        // The reference holds for this turn of the loop, as the list of clips grows again only at
        // the start of the next.
        ListedLegacyClip& made = out.clips.emplace_back();
        made.name = read.Text(clip, "name");
        made.wrapMode = read.Whole(clip, "wrapMode", 1, 2);
        made.frameRate = read.Number(clip, "frameRate");
        made.position = ReadKeys(read, clip, "position", &ReadVectorKey);
        made.euler = ReadKeys(read, clip, "euler", &ReadVectorKey);
        made.field = ReadKeys(read, clip, "field", &ReadFloatKey);
        const JsonValue& events = read.Member(clip, "events");
        // The list has to be there but may be empty, unlike the key tables.
        if (!events.IsArray())
            read.Failed("the scene file's legacy clip " + made.name + " has no \"events\" list");
        else
            for (rapidjson::SizeType e = 0; e < events.Size(); ++e)
            {
                ListedClipEvent& event = made.events.emplace_back();
                event.time = read.Number(events[e], "time");
                event.functionName = read.Text(events[e], "functionName");
                event.intParameter = read.Whole(events[e], "intParameter", -(1 << 24), 1 << 24);
            }
    }
    // The size test guards clips[1]. With clips "walk" and "run", in that order, only a cross-fade
    // to "run" passes.
    if (out.clips.size() == 2 && out.crossFadeClip != out.clips[1].name)
        read.Failed("the scene file's legacy cross-fade is not to its second clip");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    return std::make_shared<const ListedLegacyAnimation>(ReadLegacyAnimation(read, value, scene.frames));
}
} // namespace LegacyAnimationEntryReading

const SampleSceneKindReading kLegacyAnimationReading = {&LegacyAnimationEntryReading::Read};
} // namespace morix
