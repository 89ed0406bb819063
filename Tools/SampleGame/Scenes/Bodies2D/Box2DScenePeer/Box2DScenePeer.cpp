// The Box2D peer of the sample game's 2D physics scene:
//
//   Box2DScenePeer <SampleScene.json> <scene name> <output.json>
//
// Reads the named listed scene's "bodies2d" block, makes each box as a Box2D body in the list's
// order (static boxes and the trigger as static bodies, the trigger's fixture a sensor; dynamic
// boxes of mass 1 through the density 1 / area, their start velocity, drags as damping, the
// bullet flag; each
// fixture a box of the half size, friction and bounciness as listed), a hinge as a revolute joint
// to a static body at its world point, and steps the world "frames" x "stepsPerFrame" times by
// "step" with the block's gravity and iterations. It writes, per body, the pose (position, angle
// in radians), whether it is awake, and how many contacts began with it, split by whether a
// sensor takes part ("triggers") or not ("collisions"), in all and per other body's name
// ("collisionsWith", "triggersWith"), as JSON.
// A file that cannot be read or lacks a value is an error (status 1) with a line saying why.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <box2d/box2d.h>
#include <rapidjson/document.h>

namespace
{
struct Body
{
    std::string name;
    b2Body* body = nullptr;
    bool trigger = false;
    int collisions = 0;
    int triggers = 0;
    // Per other body's name, in the order of the names.
    std::map<std::string, int> collidedWith;
    std::map<std::string, int> triggeredWith;
};

std::string g_Error;

bool Fail(const std::string& error)
{
    if (g_Error.empty())
        g_Error = error;
    return false;
}

float Number(const rapidjson::Value& object, const char* name, float fallback, bool required)
{
    if (!object.IsObject() || !object.HasMember(name))
    {
        if (required)
            Fail(std::string("no \"") + name + "\"");
        return fallback;
    }
    if (!object[name].IsNumber())
    {
        Fail(std::string("\"") + name + "\" is not a number");
        return fallback;
    }
    return object[name].GetFloat();
}

b2Vec2 Pair(const rapidjson::Value& object, const char* name, bool required)
{
    if (!object.IsObject() || !object.HasMember(name))
    {
        if (required)
            Fail(std::string("no \"") + name + "\"");
        return b2Vec2(0.0f, 0.0f);
    }
    const rapidjson::Value& value = object[name];
    if (!value.IsArray() || value.Size() != 2 || !value[0].IsNumber() || !value[1].IsNumber())
    {
        Fail(std::string("\"") + name + "\" is not two numbers");
        return b2Vec2(0.0f, 0.0f);
    }
    return b2Vec2(value[0].GetFloat(), value[1].GetFloat());
}

// Counts the contacts that begin, per body: with a solid other side as a collision, with a
// sensor on either side as a trigger (the sensor's own body counts its entries too).
class BeginCounter : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override
    {
        const bool sensor = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        Body* a = reinterpret_cast<Body*>(contact->GetFixtureA()->GetBody()->GetUserData().pointer);
        Body* b = reinterpret_cast<Body*>(contact->GetFixtureB()->GetBody()->GetUserData().pointer);
        for (auto [body, other] : {std::pair<Body*, Body*>(a, b), std::pair<Body*, Body*>(b, a)})
        {
            if (body == nullptr)
                continue;
            const std::string otherName = other != nullptr ? other->name : "none";
            if (sensor)
            {
                ++body->triggers;
                ++body->triggeredWith[otherName];
            }
            else
            {
                ++body->collisions;
                ++body->collidedWith[otherName];
            }
        }
    }
};

// {"<name>": <count>, ...}
std::string Counts(const std::map<std::string, int>& counts)
{
    std::string text = "{";
    for (const auto& [name, count] : counts)
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + std::to_string(count);
    return text + "}";
}

std::string Number9(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

// Makes the listed body (a box, as a Box2D body of one fixture, and its hinge); false for an
// entry without a name or a type.
bool MakeBody(b2World& world, const rapidjson::Value& description, Body& made)
{
    if (!description.IsObject() || !description.HasMember("name") || !description["name"].IsString() || !description.HasMember("type") ||
        !description["type"].IsString())
        return Fail("a body without a name or a type");
    made.name = description["name"].GetString();
    const std::string type = description["type"].GetString();
    made.trigger = type == "trigger";
    b2BodyDef def;
    def.type = type == "dynamic" ? b2_dynamicBody : b2_staticBody;
    def.position = Pair(description, "position", true);
    def.angle = Number(description, "angle", 0.0f, false);
    def.linearVelocity = Pair(description, "velocity", false);
    def.linearDamping = Number(description, "linearDrag", 0.0f, false);
    def.angularDamping = Number(description, "angularDrag", 0.0f, false);
    def.bullet = description.HasMember("bullet") && description["bullet"].IsBool() && description["bullet"].GetBool();
    made.body = world.CreateBody(&def);
    const b2Vec2 half = Pair(description, "halfSize", true);
    b2PolygonShape box;
    box.SetAsBox(half.x, half.y);
    b2FixtureDef fixture;
    fixture.shape = &box;
    // Mass 1 whatever the size, as the player's bodies have.
    fixture.density = def.type == b2_dynamicBody ? 1.0f / (4.0f * half.x * half.y) : 0.0f;
    fixture.friction = Number(description, "friction", 0.4f, false);
    fixture.restitution = Number(description, "bounciness", 0.0f, false);
    fixture.isSensor = made.trigger;
    made.body->CreateFixture(&fixture);
    if (description.HasMember("hinge"))
    {
        b2BodyDef anchorDef;
        anchorDef.position = Pair(description, "hinge", true);
        b2Body* anchor = world.CreateBody(&anchorDef);
        b2RevoluteJointDef joint;
        joint.Initialize(anchor, made.body, anchorDef.position);
        world.CreateJoint(&joint);
    }
    return true;
}

// The bodies after the steps, as JSON.
std::string Results(const char* scene, int steps, const std::vector<Body>& bodies)
{
    std::string out = "{\n  \"scene\": \"" + std::string(scene) + "\",\n  \"steps\": " + std::to_string(steps) + ",\n  \"bodies\": {\n";
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const Body& body = bodies[i];
        const b2Vec2 position = body.body->GetPosition();
        out += "    \"" + body.name + "\": {\"position\": [" + Number9(position.x) + ", " + Number9(position.y) +
               "], \"angle\": " + Number9(body.body->GetAngle()) + ", \"awake\": " + (body.body->IsAwake() ? "true" : "false") +
               ", \"collisions\": " + std::to_string(body.collisions) + ", \"collisionsWith\": " + Counts(body.collidedWith) +
               ", \"triggers\": " + std::to_string(body.triggers) + ", \"triggersWith\": " + Counts(body.triggeredWith) + "}" +
               (i + 1 < bodies.size() ? ",\n" : "\n");
    }
    return out + "  }\n}\n";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: Box2DScenePeer <SampleScene.json> <scene name> <output.json>\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    rapidjson::Document document;
    if (!input || document.Parse(text.str().c_str()).HasParseError() || !document.IsObject())
    {
        std::fprintf(stderr, "Box2DScenePeer: %s is not a JSON scene file\n", argv[1]);
        return 1;
    }
    const rapidjson::Value* entry = nullptr;
    if (document.HasMember("scenes") && document["scenes"].IsArray())
        for (const rapidjson::Value& scene : document["scenes"].GetArray())
            if (scene.IsObject() && scene.HasMember("name") && scene["name"].IsString() &&
                std::strcmp(scene["name"].GetString(), argv[2]) == 0)
                entry = &scene;
    if (entry == nullptr || !entry->HasMember("bodies2d") || !(*entry)["bodies2d"].IsObject())
    {
        std::fprintf(stderr, "Box2DScenePeer: %s lists no scene \"%s\" with 2D bodies\n", argv[1], argv[2]);
        return 1;
    }
    const rapidjson::Value& block = (*entry)["bodies2d"];
    const int frames = int(Number(*entry, "frames", 0.0f, true));
    const int stepsPerFrame = int(Number(block, "stepsPerFrame", 0.0f, true));
    const float step = Number(block, "step", 0.0f, true);
    const int velocityIterations = int(Number(block, "velocityIterations", 8.0f, true));
    const int positionIterations = int(Number(block, "positionIterations", 3.0f, true));
    b2World world(Pair(block, "gravity", true));
    BeginCounter counter;
    world.SetContactListener(&counter);

    std::vector<Body> bodies;
    const bool listed = block.HasMember("bodies") && block["bodies"].IsArray();
    if (!listed)
        Fail("no \"bodies\"");
    const rapidjson::SizeType count = listed ? block["bodies"].Size() : 0;
    bodies.reserve(count);
    for (rapidjson::SizeType index = 0; index < count; ++index)
    {
        Body made;
        if (!MakeBody(world, block["bodies"][index], made))
            break;
        bodies.push_back(made);
    }
    if (!g_Error.empty() || frames <= 0 || stepsPerFrame <= 0 || !(step > 0.0f))
    {
        std::fprintf(stderr, "Box2DScenePeer: the 2D bodies of %s in %s: %s\n", argv[2], argv[1],
                     g_Error.empty() ? "frames, steps per frame and step must be above 0" : g_Error.c_str());
        return 1;
    }
    for (Body& body : bodies)
        body.body->GetUserData().pointer = reinterpret_cast<uintptr_t>(&body);

    const int steps = frames * stepsPerFrame;
    for (int i = 0; i < steps; ++i)
        world.Step(step, velocityIterations, positionIterations);

    const std::string out = Results(argv[2], steps, bodies);
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0)
    {
        std::fprintf(stderr, "Box2DScenePeer: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
