/*
 * Turns the JSON of a scene's navigation into an immutable ListedNavigation. kNavigationReading
 * exposes Read, which hands its value to ReadNavigation; that function walks the boxes, build
 * settings, bounds and agent in turn and reports bad input through the SceneReader passed in. The
 * functions hold no state of their own, so what one read produces depends on its arguments.
 */
#include "Tools/SampleGame/Scenes/Navigation/NavigationEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace NavigationEntryReading
{
// Zero fails as well as negative, so (2, 0, 2) is refused; a NaN component compares false and
// fails too.
bool Positive(const Vector3f& value) { return value.x > 0.0f && value.y > 0.0f && value.z > 0.0f; }

ListedNavigation ReadNavigation(SceneReader& read, const JsonValue& entry)
{
    ListedNavigation out;
    out.agentEnabled = read.BoolOr(entry, "agentEnabled", true);
    const JsonValue& boxes = read.Member(entry, "boxes");
    // IsArray comes first because Size is valid on arrays alone. The return leaves settings,
    // bounds and agent at their struct defaults.
    if (!boxes.IsArray() || boxes.Size() == 0)
    {
        read.Failed("the scene file's \"navigation\" has no \"boxes\"");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < boxes.Size(); ++i)
    {
        ListedNavigationBox box;
        box.name = read.Text(boxes[i], "name");
        box.center = read.Vector3Of(boxes[i], "center");
        box.size = read.Vector3Of(boxes[i], "size");
        if (!Positive(box.size))
            read.Failed("the navigation box \"" + box.name + "\" has a size that is not above 0");
        box.color = read.ColorOf(read.Member(boxes[i], "color"), "color", 4);
        out.boxes.push_back(box);
    }
    const JsonValue& settings = read.Member(entry, "settings");
    out.settings.agentRadius = read.Number(settings, "agentRadius");
    out.settings.agentHeight = read.Number(settings, "agentHeight");
    out.settings.agentClimb = read.Number(settings, "agentClimb");
    out.settings.agentSlope = read.Number(settings, "agentSlope");
    // A missing minRegionArea falls back to 2, the same number as the struct's default; keep the
    // two in step.
    out.settings.minRegionArea = read.NumberOr(settings, "minRegionArea", 2.0f);
    out.settings.cellSize = read.Number(settings, "cellSize");
    out.settings.tileSize = read.Whole(settings, "tileSize", 16, 1024);
    // Written as a negated "all good" test so that a NaN, which fails each comparison, is reported
    // too. A radius of 0 passes, a cell size of 0.005 does not.
    if (!(out.settings.cellSize >= 0.01f && out.settings.agentRadius >= 0.0f && out.settings.agentHeight > 0.0f))
        read.Failed("the scene file's navigation settings have a cell size below 0.01, a negative radius or no height");
    const JsonValue& bounds = read.Member(entry, "bounds");
    out.boundsCenter = read.Vector3Of(bounds, "center");
    out.boundsSize = read.Vector3Of(bounds, "size");
    if (!Positive(out.boundsSize))
        read.Failed("the scene file's navigation bounds have a size that is not above 0");
    const JsonValue& agent = read.Member(entry, "agent");
    // A reference into out, so these assignments fill the result directly.
    ListedNavigationAgent& made = out.agent;
    made.start = read.Vector3Of(agent, "start");
    made.target = read.Vector3Of(agent, "target");
    made.halfSize = read.Number(agent, "halfSize");
    made.radius = read.Number(agent, "radius");
    made.height = read.Number(agent, "height");
    made.baseOffset = read.Number(agent, "baseOffset");
    made.speed = read.Number(agent, "speed");
    made.acceleration = read.Number(agent, "acceleration");
    made.angularSpeed = read.Number(agent, "angularSpeed");
    made.stoppingDistance = read.Number(agent, "stoppingDistance");
    made.avoidanceType = read.Whole(agent, "avoidanceType", 0, 4);
    // The fallback here is true although the struct's own default is false: an agent read from a
    // scene file turns unless the file says otherwise.
    made.updateRotation = read.BoolOr(agent, "updateRotation", true);
    made.color = read.ColorOf(read.Member(agent, "color"), "color", 4);
    // The builder uses halfSize both as the cube's scale and to lift it off its start, so 0 would
    // leave a cube without volume.
    if (!(made.halfSize > 0.0f && made.speed > 0.0f && made.acceleration > 0.0f))
        read.Failed("the scene file's navigation agent has a half size, speed or acceleration that is not above 0");
    out.checkedFrame = read.Whole(entry, "checkedFrame", 1, 1000);
    out.captureFramerate = read.Whole(entry, "captureFramerate", 1, 1000);
    return out;
}

// The navigation object is value, which ReadNavigation receives as its own parameter named entry;
// this function's entry and scene go unused.
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedNavigation>(ReadNavigation(read, value));
}
} // namespace NavigationEntryReading

const SampleSceneKindReading kNavigationReading = {&NavigationEntryReading::Read};
} // namespace morix
