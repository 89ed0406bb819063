/*
 * Takes typed values out of a parsed JSON scene and turns a failed read into a fallback value plus
 * a message, so a caller can read straight through and look at Error() at the end. Required reads
 * go through Member, which answers a null value for a missing name; the type check that follows
 * then fails and picks the fallback. Optional reads test for the name first. The free functions
 * build on both.
 */
#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
// The result refers into the document or to m_Null, so it must outlive neither the document nor
// this reader.
const JsonValue& SceneReader::Member(const JsonValue& object, const char* name)
{
    if (!object.IsObject() || !object.HasMember(name))
    {
        Failed(std::string("the scene file has no \"") + name + "\"");
        return m_Null;
    }
    return object[name];
}

float SceneReader::Number(const JsonValue& object, const char* name)
{
    const JsonValue& value = Member(object, name);
    // When the member is missing, Member has already recorded that, so the message below is
    // dropped and the error still names the absence.
    if (!value.IsNumber())
    {
        Failed(std::string("the scene file's \"") + name + "\" is not a number");
        return 0.0f;
    }
    return value.GetFloat();
}

void SceneReader::Numbers(const JsonValue& value, const char* name, float* out, rapidjson::SizeType count)
{
    // Zeroing first leaves out fully set when a check below fails: [1, "x", 3] gives 1, 0, 0. A
    // longer array passes and its tail is ignored.
    for (rapidjson::SizeType i = 0; i < count; ++i)
        out[i] = 0.0f;
    if (!value.IsArray() || value.Size() < count)
    {
        Failed(std::string("the scene file's \"") + name + "\" needs " + std::to_string(count) + " numbers");
        return;
    }
    for (rapidjson::SizeType i = 0; i < count; ++i)
    {
        if (!value[i].IsNumber())
        {
            Failed(std::string("the scene file's \"") + name + "\" holds a value that is not a number");
            return;
        }
        out[i] = value[i].GetFloat();
    }
}

Vector3f SceneReader::Vector3Of(const JsonValue& object, const char* name)
{
    float v[3];
    Numbers(Member(object, name), name, v, 3);
    return Vector3f(v[0], v[1], v[2]);
}

Vector2f SceneReader::Vector2Of(const JsonValue& object, const char* name)
{
    float v[2];
    Numbers(Member(object, name), name, v, 2);
    return Vector2f(v[0], v[1]);
}

Quaternionf SceneReader::RotationOf(const JsonValue& object, const char* name)
{
    float q[4];
    Numbers(Member(object, name), name, q, 4);
    return Quaternionf(q[0], q[1], q[2], q[3]);
}

ColorRGBA SceneReader::ColorOf(const JsonValue& value, const char* name, rapidjson::SizeType count)
{
    float c[4];
    Numbers(value, name, c, count);
    // With a count of 3, c[3] was never set, so it must not be read. The count may not exceed the
    // four floats of c.
    return ColorRGBA(c[0], c[1], c[2], count > 3 ? c[3] : 1.0f);
}

float SceneReader::NumberOr(const JsonValue& object, const char* name, float fallback)
{
    // Only absence gives the fallback; a member of the wrong type records an error and answers 0.
    return object.IsObject() && object.HasMember(name) ? Number(object, name) : fallback;
}

bool SceneReader::BoolOr(const JsonValue& object, const char* name, bool fallback)
{
    if (!object.IsObject() || !object.HasMember(name))
        return fallback;
    const JsonValue& value = object[name];
    if (!value.IsBool())
    {
        Failed(std::string("the scene file's \"") + name + "\" is not true or false");
        return fallback;
    }
    return value.GetBool();
}

std::string SceneReader::Text(const JsonValue& object, const char* name)
{
    const JsonValue& value = Member(object, name);
    if (!value.IsString())
    {
        Failed(std::string("the scene file's \"") + name + "\" is not a text");
        return std::string();
    }
    return std::string(value.GetString(), value.GetStringLength());
}

int32_t SceneReader::Whole(const JsonValue& object, const char* name, int32_t minimum, int32_t maximum)
{
    const float value = Number(object, name);
    // The range test runs first because converting a float beyond int32_t is undefined, and its
    // negated form also rejects NaN. For 1 to 3, 2.5 is in range but converts to 2, which differs,
    // so it fails.
    if (!(value >= float(minimum) && value <= float(maximum)) || value != float(int32_t(value)))
    {
        Failed(std::string("the scene file's \"") + name + "\" is not a whole number from " + std::to_string(minimum) + " to " +
               std::to_string(maximum));
        return minimum;
    }
    return int32_t(value);
}

void SceneReader::Failed(const std::string& error)
{
    // The first message is kept because later failures often only follow from it.
    if (m_Error.empty())
        m_Error = error;
}

SceneCamera ReadCamera(SceneReader& read, const JsonValue& camera)
{
    SceneCamera out;
    out.position = read.Vector3Of(camera, "position");
    out.rotation = read.RotationOf(camera, "rotation");
    out.fieldOfView = read.Number(camera, "fieldOfView");
    out.nearClip = read.Number(camera, "near");
    out.farClip = read.Number(camera, "far");
    out.background = read.ColorOf(read.Member(camera, "background"), "background", 4);
    if (camera.IsObject() && camera.HasMember("renderingPath"))
        out.renderingPath = read.Whole(camera, "renderingPath", 1, 3);
    out.hdr = read.BoolOr(camera, "hdr", false);
    // The size's presence alone makes the camera orthographic; fieldOfView is required either way.
    out.orthographic = camera.IsObject() && camera.HasMember("orthographicSize");
    if (out.orthographic)
    {
        out.orthographicSize = read.Number(camera, "orthographicSize");
        if (!(out.orthographicSize > 0.0f))
            read.Failed("the scene file's \"orthographicSize\" is not above 0");
    }
    return out;
}

// A malformed rotation does not become the identity: it records an error and holds zeros from the
// failing component on.
Quaternionf RotationOr(SceneReader& read, const JsonValue& object)
{
    return object.IsObject() && object.HasMember("rotation") ? read.RotationOf(object, "rotation") : Quaternionf::identity();
}

// "checker" (the default) or "white".
bool ReadWhiteTexture(SceneReader& read, const JsonValue& object)
{
    if (!object.IsObject() || !object.HasMember("texture"))
        return false;
    const std::string texture = read.Text(object, "texture");
    // A texture that is not a string arrives here empty and fails again, but the earlier message
    // stays. An unknown name answers false, like "checker".
    if (texture != "checker" && texture != "white")
        read.Failed("the scene file's texture \"" + texture + "\" is neither \"checker\" nor \"white\"");
    return texture == "white";
}
} // namespace morix
