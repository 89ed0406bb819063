#include "Tools/SampleGame/SampleSceneConstants.h"

#include <fstream>
#include <sstream>

#include "Runtime/Serialization/Json/JsonDocument.h"

namespace morix
{
namespace
{
// Reads values out of the document; the first thing missing or of the wrong kind is kept as
// the error, and every later read answers zeros.
class SceneReader
{
public:
    const JsonValue& Member(const JsonValue& object, const char* name)
    {
        if (!object.IsObject() || !object.HasMember(name))
        {
            Failed(std::string("the scene file has no \"") + name + "\"");
            return m_Null;
        }
        return object[name];
    }

    float Number(const JsonValue& object, const char* name)
    {
        const JsonValue& value = Member(object, name);
        if (!value.IsNumber())
        {
            Failed(std::string("the scene file's \"") + name + "\" is not a number");
            return 0.0f;
        }
        return value.GetFloat();
    }

    // The first count numbers of an array value.
    void Numbers(const JsonValue& value, const char* name, float* out, rapidjson::SizeType count)
    {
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

    Vector3f Vector3Of(const JsonValue& object, const char* name)
    {
        float v[3];
        Numbers(Member(object, name), name, v, 3);
        return Vector3f(v[0], v[1], v[2]);
    }

    Quaternionf RotationOf(const JsonValue& object, const char* name)
    {
        float q[4];
        Numbers(Member(object, name), name, q, 4);
        return Quaternionf(q[0], q[1], q[2], q[3]);
    }

    // count numbers (3 or 4); alpha 1 when only three are read.
    ColorRGBA ColorOf(const JsonValue& value, const char* name, rapidjson::SizeType count)
    {
        float c[4];
        Numbers(value, name, c, count);
        return ColorRGBA(c[0], c[1], c[2], count > 3 ? c[3] : 1.0f);
    }

    void Failed(const std::string& error)
    {
        if (m_Error.empty())
            m_Error = error;
    }
    const std::string& Error() const { return m_Error; }

private:
    JsonValue m_Null;
    std::string m_Error;
};
} // namespace

bool ReadSceneConstants(const std::string& path, SceneConstants& out, std::string& error)
{
    std::ifstream file(path);
    if (!file)
    {
        error = "cannot read the scene file " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    JsonAllocator allocator;
    JsonPoolAllocator pool{kJsonPoolChunkSize, &allocator};
    JsonDocument document{&pool, kJsonParseStackCapacity, &allocator};
    document.Parse<kJsonParseFlags>(text.str().c_str());
    if (document.HasParseError() || !document.IsObject())
    {
        error = "the scene file " + path + " is not a JSON object";
        return false;
    }
    SceneReader read;
    SceneConstants scene;
    const JsonValue& camera = read.Member(document, "camera");
    scene.cameraPosition = read.Vector3Of(camera, "position");
    scene.cameraRotation = read.RotationOf(camera, "rotation");
    scene.fieldOfView = read.Number(camera, "fieldOfView");
    scene.nearClip = read.Number(camera, "near");
    scene.farClip = read.Number(camera, "far");
    scene.background = read.ColorOf(read.Member(camera, "background"), "background", 4);
    const JsonValue& light = read.Member(document, "light");
    scene.lightColor = read.ColorOf(read.Member(light, "color"), "color", 3);
    scene.lightIntensity = read.Number(light, "intensity");
    scene.lightRotation = read.RotationOf(light, "rotation");
    const float shadowType = read.Number(light, "shadowType");
    if (shadowType != 0.0f && shadowType != 1.0f)
        read.Failed("the scene file's light shadow type is neither 0 nor 1");
    scene.lightShadowType = static_cast<int32_t>(shadowType);
    scene.lightShadowStrength = read.Number(light, "shadowStrength");
    scene.shadowDistance = read.Number(read.Member(document, "shadows"), "distance");
    scene.ambientSkyColor = read.ColorOf(read.Member(document, "ambientSkyColor"), "ambientSkyColor", 3);
    if (document.HasMember("sky"))
    {
        const JsonValue& sky = read.Member(document, "sky");
        scene.hasSky = true;
        scene.skyTop = read.ColorOf(read.Member(sky, "top"), "top", 3);
        scene.skyHorizon = read.ColorOf(read.Member(sky, "horizon"), "horizon", 3);
        scene.skyBottom = read.ColorOf(read.Member(sky, "bottom"), "bottom", 3);
    }
    const JsonValue& cube = read.Member(document, "cube");
    scene.cubePosition = read.Vector3Of(cube, "position");
    scene.degreesPerFrame = read.Number(cube, "degreesPerFrame");
    const JsonValue& faces = read.Member(cube, "faces");
    if (!faces.IsArray() || faces.Size() != 6)
        read.Failed("the scene file's cube needs six faces");
    else
    {
        for (rapidjson::SizeType face = 0; face < 6; ++face)
        {
            scene.faceNormal[face] = read.Vector3Of(faces[face], "normal");
            scene.faceU[face] = read.Vector3Of(faces[face], "u");
            scene.faceV[face] = read.Vector3Of(faces[face], "v");
        }
    }
    const JsonValue& texture = read.Member(document, "texture");
    const float size = read.Number(texture, "size");
    if (!(size >= 1.0f && size <= 256.0f))
        read.Failed("the scene file's texture size is outside 1..256");
    scene.textureSize = static_cast<int32_t>(size);
    const JsonValue& colors = read.Member(texture, "colors");
    if (!colors.IsArray() || colors.Size() != 2)
        read.Failed("the scene file's texture needs two colours");
    else
    {
        for (rapidjson::SizeType i = 0; i < 2; ++i)
            scene.textureColors[i] = read.ColorOf(colors[i], "colors", 4);
    }
    scene.materialColor = read.ColorOf(read.Member(document, "materialColor"), "materialColor", 4);
    const JsonValue& ground = read.Member(document, "ground");
    float center[2];
    read.Numbers(read.Member(ground, "center"), "center", center, 2);
    scene.groundCenterX = center[0];
    scene.groundCenterZ = center[1];
    scene.groundHeight = read.Number(ground, "height");
    scene.groundSize = read.Number(ground, "size");
    if (!(scene.groundSize > 0.0f))
        read.Failed("the scene file's ground size is not above 0");
    scene.groundColor = read.ColorOf(read.Member(ground, "color"), "color", 4);
    if (!read.Error().empty())
    {
        error = read.Error();
        return false;
    }
    out = scene;
    return true;
}
} // namespace morix
