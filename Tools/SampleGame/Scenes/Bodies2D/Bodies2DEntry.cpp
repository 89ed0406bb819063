/*
 * Reads a scene's 2D physics block into a ListedBodies2D: the world's settings first, then the
 * boxes in list order, which the level builder follows when it makes the objects. ReadBodies2D
 * does the work, and Read fits it to the signature kBodies2DReading needs. Bad values are reported
 * through read.Failed, with the body's name where one is at fault.
 */
#include "Tools/SampleGame/Scenes/Bodies2D/Bodies2DEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace Bodies2DEntryReading
{
ListedBodies2D ReadBodies2D(SceneReader& read, const JsonValue& entry)
{
    ListedBodies2D out;
    out.gravity = read.Vector2Of(entry, "gravity");
    out.step = read.Number(entry, "step");
    // Negated rather than written as step <= 0, so that a NaN is refused too.
    if (!(out.step > 0.0f))
        read.Failed("the scene file's 2D \"step\" is not above 0");
    out.velocityIterations = read.Whole(entry, "velocityIterations", 1, 100);
    out.positionIterations = read.Whole(entry, "positionIterations", 1, 100);
    out.stepsPerFrame = read.Whole(entry, "stepsPerFrame", 1, 100);
    const JsonValue& bodies = read.Member(entry, "bodies");
    if (!bodies.IsArray() || bodies.Size() == 0)
    {
        read.Failed("the scene file's \"bodies2d\" has no \"bodies\"");
        // Leaves before the loop, since rapidjson asserts when Size() is called on a non-array.
        return out;
    }
    for (rapidjson::SizeType i = 0; i < bodies.Size(); ++i)
    {
        const JsonValue& body = bodies[i];
        ListedBody2D made;
        made.name = read.Text(body, "name");
        const std::string type = read.Text(body, "type");
        // A trigger sets both flags, so later tests of isStatic cover it as well; "dynamic" leaves
        // both false.
        if (type == "trigger")
            made.trigger = made.isStatic = true;
        else if (type == "static")
            made.isStatic = true;
        else if (type != "dynamic")
            read.Failed("the 2D body \"" + made.name + "\" is of the type \"" + type + "\", not dynamic, static or trigger");
        made.halfSize = read.Vector2Of(body, "halfSize");
        // The builder scales the box by these and divides the hinge's anchor by them, so neither
        // may be 0: a hinge 1 unit along x from the centre of an unrotated box of half width 0.5
        // gets the anchor x 2.
        if (!(made.halfSize.x > 0.0f && made.halfSize.y > 0.0f))
            read.Failed("the 2D body \"" + made.name + "\" has a half size that is not above 0");
        made.depth = read.NumberOr(body, "depth", 0.5f);
        made.position = read.Vector2Of(body, "position");
        made.angle = read.NumberOr(body, "angle", 0.0f);
        if (body.IsObject() && body.HasMember("velocity"))
            made.velocity = read.Vector2Of(body, "velocity");
        made.friction = read.NumberOr(body, "friction", 0.4f);
        made.bounciness = read.NumberOr(body, "bounciness", 0.0f);
        made.linearDrag = read.NumberOr(body, "linearDrag", 0.0f);
        made.angularDrag = read.NumberOr(body, "angularDrag", 0.0f);
        made.bullet = read.BoolOr(body, "bullet", false);
        // Kept as a flag of its own because (0, 0) is a valid hinge point and cannot stand for
        // "none".
        made.hasHinge = body.IsObject() && body.HasMember("hinge");
        if (made.hasHinge)
            made.hinge = read.Vector2Of(body, "hinge");
        // Only bodies that are not static get a Rigidbody2D, which is what a hinge or continuous
        // collision acts on. Triggers are refused here too.
        if ((made.hasHinge || made.bullet) && made.isStatic)
            read.Failed("the static 2D body \"" + made.name + "\" has a hinge or is a bullet");
        // A trigger is given no mesh, so no colour is asked of it.
        if (!made.trigger)
            made.color = read.ColorOf(read.Member(body, "color"), "color", 4);
        out.bodies.push_back(made);
    }
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedBodies2D>(ReadBodies2D(read, value));
}
} // namespace Bodies2DEntryReading

const SampleSceneKindReading kBodies2DReading = {&Bodies2DEntryReading::Read};
} // namespace morix
