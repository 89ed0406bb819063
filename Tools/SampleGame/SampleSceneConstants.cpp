#include "Tools/SampleGame/SampleSceneConstants.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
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

    // An optional member: the fallback when it is absent.
    float NumberOr(const JsonValue& object, const char* name, float fallback)
    {
        return object.IsObject() && object.HasMember(name) ? Number(object, name) : fallback;
    }

    bool BoolOr(const JsonValue& object, const char* name, bool fallback)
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

    std::string Text(const JsonValue& object, const char* name)
    {
        const JsonValue& value = Member(object, name);
        if (!value.IsString())
        {
            Failed(std::string("the scene file's \"") + name + "\" is not a text");
            return std::string();
        }
        return std::string(value.GetString(), value.GetStringLength());
    }

    // A whole number within [minimum, maximum].
    int32_t Whole(const JsonValue& object, const char* name, int32_t minimum, int32_t maximum)
    {
        const float value = Number(object, name);
        if (!(value >= float(minimum) && value <= float(maximum)) || value != float(int32_t(value)))
        {
            Failed(std::string("the scene file's \"") + name + "\" is not a whole number from " + std::to_string(minimum) + " to " +
                   std::to_string(maximum));
            return minimum;
        }
        return int32_t(value);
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
    out.orthographic = camera.IsObject() && camera.HasMember("orthographicSize");
    if (out.orthographic)
    {
        out.orthographicSize = read.Number(camera, "orthographicSize");
        if (!(out.orthographicSize > 0.0f))
            read.Failed("the scene file's \"orthographicSize\" is not above 0");
    }
    return out;
}

// "size" is one number (a square) or the sizes along x and z.
SceneGround ReadGround(SceneReader& read, const JsonValue& ground)
{
    SceneGround out;
    float center[2];
    read.Numbers(read.Member(ground, "center"), "center", center, 2);
    out.centerX = center[0];
    out.centerZ = center[1];
    out.height = read.Number(ground, "height");
    const JsonValue& size = read.Member(ground, "size");
    if (size.IsArray())
    {
        float sizes[2];
        read.Numbers(size, "size", sizes, 2);
        out.sizeX = sizes[0];
        out.sizeZ = sizes[1];
    }
    else
        out.sizeX = out.sizeZ = read.Number(ground, "size");
    if (!(out.sizeX > 0.0f) || !(out.sizeZ > 0.0f))
        read.Failed("the scene file's ground size is not above 0");
    out.color = read.ColorOf(read.Member(ground, "color"), "color", 4);
    return out;
}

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
    if (texture != "checker" && texture != "white")
        read.Failed("the scene file's texture \"" + texture + "\" is neither \"checker\" nor \"white\"");
    return texture == "white";
}

// A cube's "texture": "checker" (the default), "white" or "custom" (the scene's custom render
// texture).
void ReadCubeTexture(SceneReader& read, const JsonValue& object, ListedCube& cube)
{
    if (object.IsObject() && object.HasMember("texture") && read.Text(object, "texture") == "custom")
    {
        cube.customTexture = true;
        return;
    }
    if (object.IsObject() && object.HasMember("texture") && read.Text(object, "texture") == "movie")
    {
        cube.movieTexture = true;
        return;
    }
    cube.whiteTexture = ReadWhiteTexture(read, object);
}

ListedCommandBuffer ReadCommandBuffer(SceneReader& read, const JsonValue& entry)
{
    ListedCommandBuffer out;
    out.event = read.Whole(entry, "event", 0, 24);
    out.size = read.Whole(entry, "size", 1, 256);
    out.clearColor = read.ColorOf(read.Member(entry, "clearColor"), "clearColor", 4);
    read.Numbers(read.Member(entry, "tint"), "tint", out.tint, 4);
    read.Numbers(read.Member(entry, "rect"), "rect", out.rect, 4);
    if (!(out.rect[0] >= 0.0f && out.rect[0] < out.rect[2] && out.rect[2] <= 1.0f && out.rect[1] >= 0.0f && out.rect[1] < out.rect[3] &&
          out.rect[3] <= 1.0f))
        read.Failed("the scene file's \"commandBuffer\" rect is not x0 < x1, y0 < y1 within 0 to 1");
    return out;
}

// The scene's custom render texture: its size (4 to 256 texels), initialisation colour and
// one to four zones (the pass has four colours), each of a centre, a size and a colour.
ListedCustomTexture ReadCustomTexture(SceneReader& read, const JsonValue& entry)
{
    ListedCustomTexture out;
    out.size = read.Whole(entry, "size", 4, 256);
    out.initColor = read.ColorOf(read.Member(entry, "initColor"), "initColor", 4);
    const JsonValue& zones = read.Member(entry, "zones");
    if (!zones.IsArray() || zones.Size() < 1 || zones.Size() > 4)
    {
        read.Failed("the scene file's \"customTexture\" needs 1 to 4 zones");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < zones.Size(); ++i)
    {
        ListedTextureZone zone;
        float values[2];
        read.Numbers(read.Member(zones[i], "center"), "center", values, 2);
        zone.centerX = values[0];
        zone.centerY = values[1];
        read.Numbers(read.Member(zones[i], "size"), "size", values, 2);
        zone.sizeX = values[0];
        zone.sizeY = values[1];
        zone.color = read.ColorOf(read.Member(zones[i], "color"), "color", 4);
        out.zones.push_back(zone);
    }
    return out;
}

// The scene's movie: a picture of whole blocks (the width and height multiples of the grid's),
// 1 to 1,000 identical pictures at up to 1,000 a second, and a stereo track.
ListedMovie ReadMovie(SceneReader& read, const JsonValue& entry)
{
    ListedMovie out;
    out.width = read.Whole(entry, "width", 2, 1024);
    out.height = read.Whole(entry, "height", 2, 1024);
    out.frameRate = read.Whole(entry, "frameRate", 1, 1000);
    out.pictures = read.Whole(entry, "pictures", 1, 1000);
    out.loop = read.BoolOr(entry, "loop", true);
    out.columns = read.Whole(entry, "columns", 1, 16);
    const JsonValue& blocks = read.Member(entry, "blocks");
    if (!blocks.IsArray() || blocks.Size() == 0 || blocks.Size() % static_cast<rapidjson::SizeType>(out.columns) != 0)
    {
        read.Failed("the scene file's movie \"blocks\" are not whole rows of \"columns\"");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < blocks.Size(); ++i)
    {
        float values[3];
        read.Numbers(blocks[i], "blocks", values, 3);
        for (float value : values)
            if (!(value >= 0.0f && value <= 255.0f) || value != static_cast<float>(static_cast<int32_t>(value)))
                read.Failed("the scene file's movie block holds a value that is not a byte");
        out.blocks.push_back({static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2])});
    }
    const int32_t rows = static_cast<int32_t>(blocks.Size()) / out.columns;
    if (out.width % out.columns != 0 || out.height % rows != 0)
        read.Failed("the scene file's movie is not a whole number of pixels a block");
    if (entry.IsObject() && entry.HasMember("comments"))
    {
        const JsonValue& comments = read.Member(entry, "comments");
        for (rapidjson::SizeType i = 0; comments.IsArray() && i < comments.Size(); ++i)
            if (comments[i].IsString())
                out.comments.push_back(comments[i].GetString());
    }
    const JsonValue& audio = read.Member(entry, "audio");
    out.audioRate = read.Whole(audio, "rate", 8000, 96000);
    read.Numbers(read.Member(audio, "frequencies"), "frequencies", out.frequencies, 2);
    out.amplitude = read.Number(audio, "amplitude");
    if (!(out.amplitude > 0.0f && out.amplitude <= 1.0f))
        read.Failed("the scene file's movie \"amplitude\" is not above 0 and at most 1");
    return out;
}

// The camera script's draws: the checker fits the render texture at the copy's place.
ListedTexturePlayables ReadTexturePlayables(SceneReader& read, const JsonValue& entry)
{
    ListedTexturePlayables out;
    out.size = read.Whole(entry, "size", 1, 256);
    out.firstColor = read.ColorOf(read.Member(entry, "firstColor"), "firstColor", 4);
    out.firstWeight = read.Number(entry, "firstWeight");
    out.secondColor = read.ColorOf(read.Member(entry, "secondColor"), "secondColor", 4);
    out.secondWeight = read.Number(entry, "secondWeight");
    out.materialEffect = read.BoolOr(entry, "effect", false);
    const JsonValue& quad = read.Member(entry, "quad");
    out.quadPosition = read.Vector3Of(quad, "position");
    out.quadScale = read.Number(quad, "scale");
    return out;
}

ListedIndirectDraws ReadIndirectDraws(SceneReader& read, const JsonValue& entry)
{
    ListedIndirectDraws out;
    out.count = read.Whole(entry, "count", 1, 64);
    out.color = read.ColorOf(read.Member(entry, "color"), "color", 4);
    const JsonValue& quad = read.Member(entry, "quad");
    out.quadPosition = read.Vector3Of(quad, "position");
    out.quadScale = read.Number(quad, "scale");
    out.step = read.Vector3Of(entry, "step");
    out.releasedOffset = read.Vector3Of(entry, "releasedOffset");
    return out;
}

ListedScriptDraws ReadScriptDraws(SceneReader& read, const JsonValue& entry)
{
    ListedScriptDraws out;
    out.size = read.Whole(entry, "size", 2, 256);
    out.clearColor = read.ColorOf(read.Member(entry, "clearColor"), "clearColor", 4);
    const JsonValue& triangle = read.Member(entry, "triangle");
    out.triangleCorner = read.Number(triangle, "corner");
    out.triangleColor = read.ColorOf(read.Member(triangle, "color"), "color", 4);
    const JsonValue& checker = read.Member(entry, "checker");
    out.checkerSize = read.Whole(checker, "size", 1, 256);
    out.checkerCell = read.Whole(checker, "cell", 1, 256);
    const JsonValue& colors = read.Member(checker, "colors");
    if (!colors.IsArray() || colors.Size() != 2)
        read.Failed("the scene file's \"scriptDraws\" checker needs two colours");
    else
        for (rapidjson::SizeType i = 0; i < 2; ++i)
            out.checkerColors[i] = read.ColorOf(colors[i], "colors", 4);
    float at[2];
    read.Numbers(read.Member(entry, "copyAt"), "copyAt", at, 2);
    out.copyX = int32_t(at[0]);
    out.copyY = int32_t(at[1]);
    if (at[0] != float(out.copyX) || at[1] != float(out.copyY) || out.copyX < 0 || out.copyY < 0 ||
        out.copyX + out.checkerSize > out.size || out.copyY + out.checkerSize > out.size)
        read.Failed("the scene file's \"scriptDraws\" checker does not fit the render texture at \"copyAt\"");
    const JsonValue& quad = read.Member(entry, "quad");
    out.quadPosition = read.Vector3Of(quad, "position");
    out.quadScale = read.Number(quad, "scale");
    return out;
}

// The script's two views: the rects within the screen, the swapped cube one of the scene's.
ListedCameraViews ReadCameraViews(SceneReader& read, const JsonValue& entry, size_t cubeCount)
{
    ListedCameraViews out;
    read.Numbers(read.Member(entry, "mainRect"), "mainRect", out.mainRect, 4);
    const JsonValue& second = read.Member(entry, "second");
    out.second = ReadCamera(read, second);
    read.Numbers(read.Member(second, "rect"), "rect", out.secondRect, 4);
    for (const float* rect : {out.mainRect, out.secondRect})
        if (!(rect[0] >= 0.0f && rect[1] >= 0.0f && rect[2] > 0.0f && rect[3] > 0.0f && rect[0] + rect[2] <= 1.0f &&
              rect[1] + rect[3] <= 1.0f))
            read.Failed("the scene file's \"cameraViews\" has a rect outside the screen");
    // A whole number the file's numbers hold exactly: a negative one sets the high layers.
    out.secondCullingMask = uint32_t(read.Whole(second, "cullingMask", -(1 << 24), 1 << 24));
    const JsonValue& swap = read.Member(entry, "swap");
    out.swapCube = read.Whole(swap, "cube", 0, cubeCount > 0 ? int32_t(cubeCount) - 1 : 0);
    if (cubeCount == 0)
        read.Failed("the scene file's \"cameraViews\" swaps the material of a cube the scene does not have");
    out.swapColor = read.ColorOf(read.Member(swap, "color"), "color", 4);
    return out;
}

// "stored" (the default) or "script".
bool ReadScriptMaterial(SceneReader& read, const JsonValue& object)
{
    if (!object.IsObject() || !object.HasMember("material"))
        return false;
    const std::string material = read.Text(object, "material");
    if (material != "stored" && material != "script")
        read.Failed("the scene file's material \"" + material + "\" is neither \"stored\" nor \"script\"");
    return material == "script";
}

// One number for all three axes (1 by default), or one per axis.
Vector3f ReadScale(SceneReader& read, const JsonValue& object)
{
    if (object.IsObject() && object.HasMember("scale") && object["scale"].IsArray())
        return read.Vector3Of(object, "scale");
    const float scale = read.NumberOr(object, "scale", 1.0f);
    return Vector3f(scale, scale, scale);
}

// "off", "blendProbes" (the default) or "proxyVolume".
uint32_t ReadLightProbeUsage(SceneReader& read, const JsonValue& object)
{
    if (!object.IsObject() || !object.HasMember("lightProbeUsage"))
        return 1;
    const std::string usage = read.Text(object, "lightProbeUsage");
    static const char* const kNames[] = {"off", "blendProbes", "proxyVolume"};
    for (uint32_t i = 0; i < 3; ++i)
        if (usage == kNames[i])
            return i;
    read.Failed("the scene file's light probe usage \"" + usage + "\" is none of \"off\", \"blendProbes\" and \"proxyVolume\"");
    return 1;
}

// The probes' positions and colours (one each, three channels) and the tetrahedra, each of four
// distinct probes the list has.
ListedLightProbes ReadLightProbes(SceneReader& read, const JsonValue& entry)
{
    ListedLightProbes out;
    const JsonValue& positions = read.Member(entry, "positions");
    const JsonValue& colors = read.Member(entry, "colors");
    const JsonValue& tetrahedra = read.Member(entry, "tetrahedra");
    if (!positions.IsArray() || positions.Size() < 4 || !colors.IsArray() || colors.Size() != positions.Size() || !tetrahedra.IsArray() ||
        tetrahedra.Size() == 0)
    {
        read.Failed("the scene file's \"lightProbes\" needs 4 or more positions, one colour each and a tetrahedron or more");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < positions.Size(); ++i)
    {
        float v[3];
        read.Numbers(positions[i], "positions", v, 3);
        out.positions.push_back(Vector3f(v[0], v[1], v[2]));
        out.colors.push_back(read.ColorOf(colors[i], "colors", 3));
    }
    for (rapidjson::SizeType i = 0; i < tetrahedra.Size(); ++i)
    {
        float v[4];
        read.Numbers(tetrahedra[i], "tetrahedra", v, 4);
        std::array<int32_t, 4> cell{};
        for (int k = 0; k < 4; ++k)
        {
            cell[k] = int32_t(v[k]);
            if (!(v[k] >= 0.0f) || v[k] != float(cell[k]) || size_t(cell[k]) >= out.positions.size())
                read.Failed("the scene file's tetrahedra name probes the list does not have");
            for (int j = 0; j < k; ++j)
                if (cell[j] == cell[k])
                    read.Failed("the scene file's tetrahedra name a probe twice");
        }
        out.tetrahedra.push_back(cell);
    }
    return out;
}

// A script-built mesh: its corners, and its faces as lists of [corner, u, v], each of three or
// more corners that the corner list has.
ListedScriptMesh ReadScriptMesh(SceneReader& read, const JsonValue& entry)
{
    ListedScriptMesh out;
    out.name = read.Text(entry, "name");
    out.position = read.Vector3Of(entry, "position");
    out.rotation = RotationOr(read, entry);
    out.scale = read.NumberOr(entry, "scale", 1.0f);
    out.atlasTexture = entry.HasMember("texture") && read.Text(entry, "texture") == "atlas";
    out.whiteTexture = out.atlasTexture || ReadWhiteTexture(read, entry);
    out.color = read.ColorOf(read.Member(entry, "color"), "color", 4);
    if (out.atlasTexture)
    {
        const JsonValue& atlas = read.Member(entry, "atlas");
        out.atlasInputSize = int32_t(read.Number(atlas, "size"));
        if (out.atlasInputSize < 1 || out.atlasInputSize > 1024)
            read.Failed("the scene file's atlas of \"" + out.name + "\" has no size of 1 to 1024");
        const JsonValue& textures = read.Member(atlas, "textures");
        if (!textures.IsArray() || textures.Size() == 0)
            read.Failed("the scene file's atlas of \"" + out.name + "\" lists no textures");
        else
            for (rapidjson::SizeType i = 0; i < textures.Size(); ++i)
                out.atlasColors.push_back(read.ColorOf(textures[i], "textures", 4));
        out.atlasColors.push_back(read.ColorOf(read.Member(atlas, "renderTexture"), "renderTexture", 4));
    }
    const JsonValue& corners = read.Member(entry, "corners");
    if (!corners.IsArray() || corners.Size() < 3)
    {
        read.Failed("the scene file's script mesh \"" + out.name + "\" needs three or more corners");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < corners.Size(); ++i)
    {
        float corner[3];
        read.Numbers(corners[i], "corners", corner, 3);
        out.corners.emplace_back(corner[0], corner[1], corner[2]);
    }
    const JsonValue& faces = read.Member(entry, "faces");
    if (!faces.IsArray() || faces.Size() == 0)
    {
        read.Failed("the scene file's script mesh \"" + out.name + "\" has no faces");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < faces.Size(); ++i)
    {
        if (!faces[i].IsArray() || faces[i].Size() < 3)
        {
            read.Failed("a face of the scene file's script mesh \"" + out.name + "\" has fewer than three corners");
            return out;
        }
        std::vector<ScriptMeshFaceCorner> face;
        for (rapidjson::SizeType j = 0; j < faces[i].Size(); ++j)
        {
            float values[3];
            read.Numbers(faces[i][j], "faces", values, 3);
            const int32_t corner = int32_t(values[0]);
            if (values[0] != float(corner) || corner < 0 || size_t(corner) >= out.corners.size())
            {
                read.Failed("a face of the scene file's script mesh \"" + out.name + "\" names a corner it does not list");
                return out;
            }
            face.push_back({corner, values[1], values[2]});
        }
        out.faces.push_back(face);
    }
    return out;
}

ListedLight ReadLight(SceneReader& read, const JsonValue& light)
{
    ListedLight out;
    const std::string type = read.Text(light, "type");
    if (type == "directional")
        out.type = SampleLightType::kDirectional;
    else if (type == "point")
        out.type = SampleLightType::kPoint;
    else if (type == "spot")
        out.type = SampleLightType::kSpot;
    else
        read.Failed("the scene file's light type \"" + type + "\" is not directional, point or spot");
    out.color = read.ColorOf(read.Member(light, "color"), "color", 3);
    out.intensity = read.Number(light, "intensity");
    if (out.type != SampleLightType::kPoint)
        out.rotation = read.RotationOf(light, "rotation");
    if (out.type != SampleLightType::kDirectional)
    {
        out.position = read.Vector3Of(light, "position");
        out.range = read.Number(light, "range");
    }
    if (out.type == SampleLightType::kSpot)
    {
        out.spotAngle = read.Number(light, "spotAngle");
        out.innerSpotAngle = read.Number(light, "innerSpotAngle");
        if (!(out.innerSpotAngle >= 0.0f && out.innerSpotAngle < out.spotAngle && out.spotAngle < 180.0f))
            read.Failed("the scene file's spot angles are not 0 <= innerSpotAngle < spotAngle < 180");
    }
    out.shadowType = read.Whole(light, "shadowType", 0, 1);
    out.shadowStrength = read.NumberOr(light, "shadowStrength", 1.0f);
    out.drawHalo = read.BoolOr(light, "drawHalo", false);
    return out;
}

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
    if (!(out.columnWidth > 0.0f) || !(out.top > out.bottom) || !(out.blendTo > out.blendFrom))
        read.Failed("the scene file's skinned ribbon needs columnWidth > 0, top > bottom and blend[1] > blend[0]");
    const JsonValue& bones = read.Member(ribbon, "bones");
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
        bone.turnFrames = bones[i].IsObject() && bones[i].HasMember("turnFrames")
                              ? read.Whole(bones[i], "turnFrames", 0, kMaxListedSceneFrames)
                              : 0;
    }
    return out;
}

// Two numbers of an array member.
Vector2f Vector2Of(SceneReader& read, const JsonValue& object, const char* name)
{
    float v[2];
    read.Numbers(read.Member(object, name), name, v, 2);
    return Vector2f(v[0], v[1]);
}

ListedBodies2D ReadBodies2D(SceneReader& read, const JsonValue& entry)
{
    ListedBodies2D out;
    out.gravity = Vector2Of(read, entry, "gravity");
    out.step = read.Number(entry, "step");
    if (!(out.step > 0.0f))
        read.Failed("the scene file's 2D \"step\" is not above 0");
    out.velocityIterations = read.Whole(entry, "velocityIterations", 1, 100);
    out.positionIterations = read.Whole(entry, "positionIterations", 1, 100);
    out.stepsPerFrame = read.Whole(entry, "stepsPerFrame", 1, 100);
    const JsonValue& bodies = read.Member(entry, "bodies");
    if (!bodies.IsArray() || bodies.Size() == 0)
    {
        read.Failed("the scene file's \"bodies2d\" has no \"bodies\"");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < bodies.Size(); ++i)
    {
        const JsonValue& body = bodies[i];
        ListedBody2D made;
        made.name = read.Text(body, "name");
        const std::string type = read.Text(body, "type");
        if (type == "trigger")
            made.trigger = made.isStatic = true;
        else if (type == "static")
            made.isStatic = true;
        else if (type != "dynamic")
            read.Failed("the 2D body \"" + made.name + "\" is of the type \"" + type + "\", not dynamic, static or trigger");
        made.halfSize = Vector2Of(read, body, "halfSize");
        if (!(made.halfSize.x > 0.0f && made.halfSize.y > 0.0f))
            read.Failed("the 2D body \"" + made.name + "\" has a half size that is not above 0");
        made.depth = read.NumberOr(body, "depth", 0.5f);
        made.position = Vector2Of(read, body, "position");
        made.angle = read.NumberOr(body, "angle", 0.0f);
        if (body.IsObject() && body.HasMember("velocity"))
            made.velocity = Vector2Of(read, body, "velocity");
        made.friction = read.NumberOr(body, "friction", 0.4f);
        made.bounciness = read.NumberOr(body, "bounciness", 0.0f);
        made.linearDrag = read.NumberOr(body, "linearDrag", 0.0f);
        made.angularDrag = read.NumberOr(body, "angularDrag", 0.0f);
        made.bullet = read.BoolOr(body, "bullet", false);
        made.hasHinge = body.IsObject() && body.HasMember("hinge");
        if (made.hasHinge)
            made.hinge = Vector2Of(read, body, "hinge");
        if ((made.hasHinge || made.bullet) && made.isStatic)
            read.Failed("the static 2D body \"" + made.name + "\" has a hinge or is a bullet");
        if (!made.trigger)
            made.color = read.ColorOf(read.Member(body, "color"), "color", 4);
        out.bodies.push_back(made);
    }
    return out;
}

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
    std::vector<Key> keys;
    const JsonValue& table = read.Member(clip, name);
    if (!table.IsArray() || table.Size() == 0)
    {
        read.Failed(std::string("the scene file's legacy clip has no \"") + name + "\" keys");
        return keys;
    }
    for (rapidjson::SizeType i = 0; i < table.Size(); ++i)
    {
        keys.push_back(readKey(read, table[i]));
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
    out.cullingType = entry.IsObject() && entry.HasMember("cullingType") ? read.Whole(entry, "cullingType", 0, 1) : 0;
    out.componentEnabled = read.BoolOr(entry, "enabled", true);
    const JsonValue& marker = read.Member(entry, "marker");
    out.markerName = read.Text(marker, "name");
    out.markerScale = read.Number(marker, "scale");
    out.markerChecker = !ReadWhiteTexture(read, marker);
    out.markerColor = read.ColorOf(read.Member(marker, "color"), "color", 4);
    const JsonValue& field = read.Member(entry, "field");
    out.fieldName = read.Text(field, "name");
    out.fieldInitial = read.Number(field, "initial");
    const JsonValue& fade = read.Member(entry, "crossFade");
    out.crossFadeClip = read.Text(fade, "clip");
    out.crossFadeFrame = read.Whole(fade, "atFrame", 1, frames);
    out.crossFadeLength = read.Number(fade, "length");
    const JsonValue& clips = read.Member(entry, "clips");
    if (!clips.IsArray() || clips.Size() != 2)
    {
        read.Failed("the scene file's \"legacyAnimation\" has not two clips");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < clips.Size(); ++i)
    {
        const JsonValue& clip = clips[i];
        ListedLegacyClip& made = out.clips.emplace_back();
        made.name = read.Text(clip, "name");
        made.wrapMode = read.Whole(clip, "wrapMode", 1, 2);
        made.frameRate = read.Number(clip, "frameRate");
        made.position = ReadKeys(read, clip, "position", &ReadVectorKey);
        made.euler = ReadKeys(read, clip, "euler", &ReadVectorKey);
        made.field = ReadKeys(read, clip, "field", &ReadFloatKey);
        const JsonValue& events = read.Member(clip, "events");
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
    if (out.clips.size() == 2 && out.crossFadeClip != out.clips[1].name)
        read.Failed("the scene file's legacy cross-fade is not to its second clip");
    return out;
}

} // namespace

Quaternionf AnimatorBoneValue(const ListedBoneKey& key)
{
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
        const size_t from = i == 0 ? 0 : i - 1;
        const size_t to = i + 1 == keys.size() ? i : i + 1;
        const Quaternionf a = AnimatorBoneValue(keys[from]), b = AnimatorBoneValue(keys[to]);
        const float span = keys[to].time - keys[from].time;
        for (int c = 0; c < 4; ++c)
            slopes[i][c] = (b[c] - a[c]) / span;
    }
    return slopes;
}

namespace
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
            continue;
        }
        for (rapidjson::SizeType k = 0; k < keys.Size(); ++k)
        {
            ListedBoneKey& key = out.bones[b].emplace_back();
            key.time = read.Number(keys[k], "time");
            key.degrees = read.Number(keys[k], "degrees");
            if (k > 0 && !(key.time > out.bones[b][k - 1].time))
                read.Failed("the scene file's Animator clip " + out.name + "'s key times do not rise");
        }
    }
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
    if (!swayClips.IsArray() || swayClips.Size() != 2 || !swayClips[0].IsString() || !swayClips[1].IsString())
        read.Failed("the scene file's Animator state " + out.swayState + " has not two clips");
    else
        for (rapidjson::SizeType i = 0; i < 2; ++i)
            out.swayClips[i] = clipIndex(swayClips[i].GetString());
    read.Numbers(read.Member(sway, "thresholds"), "thresholds", out.thresholds, 2);
    if (!(out.thresholds[1] > out.thresholds[0]))
        read.Failed("the scene file's Animator thresholds do not rise");
    return out;
}

ListedScene ReadListedScene(SceneReader& read, const JsonValue& entry)
{
    ListedScene out;
    out.name = read.Text(entry, "name");
    if (out.name.empty())
        read.Failed("a scene of the scene file's list has no name");
    out.frames = read.Whole(entry, "frames", 1, kMaxListedSceneFrames);
    if (entry.IsObject() && entry.HasMember("earlierShot"))
        out.earlierShot = read.Whole(entry, "earlierShot", 1, out.frames - 1);
    out.camera = ReadCamera(read, read.Member(entry, "camera"));
    out.ambientSkyColor = read.ColorOf(read.Member(entry, "ambientSkyColor"), "ambientSkyColor", 3);
    out.hasGround = entry.IsObject() && entry.HasMember("ground");
    if (out.hasGround)
        out.ground = ReadGround(read, read.Member(entry, "ground"));
    if (entry.IsObject() && entry.HasMember("cubes"))
    {
        const JsonValue& cubes = read.Member(entry, "cubes");
        if (!cubes.IsArray())
            read.Failed("the scene file's \"cubes\" is not a list");
        else
            for (rapidjson::SizeType i = 0; i < cubes.Size(); ++i)
            {
                ListedCube cube;
                cube.position = read.Vector3Of(cubes[i], "position");
                cube.rotation = RotationOr(read, cubes[i]);
                cube.scale = ReadScale(read, cubes[i]);
                ReadCubeTexture(read, cubes[i], cube);
                cube.color = read.ColorOf(read.Member(cubes[i], "color"), "color", 4);
                cube.castShadows = read.BoolOr(cubes[i], "castShadows", true);
                cube.receiveShadows = read.BoolOr(cubes[i], "receiveShadows", false);
                cube.scriptMaterial = ReadScriptMaterial(read, cubes[i]);
                cube.lightProbeUsage = ReadLightProbeUsage(read, cubes[i]);
                cube.layer = cubes[i].IsObject() && cubes[i].HasMember("layer") ? read.Whole(cubes[i], "layer", 0, 31) : 0;
                out.cubes.push_back(cube);
            }
    }
    out.hasInstancedCubes = entry.IsObject() && entry.HasMember("instancedCubes");
    if (out.hasInstancedCubes)
    {
        const JsonValue& instanced = read.Member(entry, "instancedCubes");
        if (instanced.IsObject() && instanced.HasMember("texture") && !ReadWhiteTexture(read, instanced))
            read.Failed("the scene file's instanced cubes take the white texture only");
        out.instancedCubes.color = read.ColorOf(read.Member(instanced, "color"), "color", 4);
        out.instancedCubes.castShadows = read.BoolOr(instanced, "castShadows", true);
        out.instancedCubes.receiveShadows = read.BoolOr(instanced, "receiveShadows", false);
        const JsonValue& matrices = read.Member(instanced, "matrices");
        if (!matrices.IsArray() || matrices.Size() == 0)
            read.Failed("the scene file's instanced cubes have no matrices");
        else
            for (rapidjson::SizeType i = 0; i < matrices.Size(); ++i)
            {
                float rows[16];
                read.Numbers(matrices[i], "matrices", rows, 16);
                Matrix4x4f matrix;
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        matrix.Get(row, column) = rows[row * 4 + column];
                out.instancedCubes.matrices.push_back(matrix);
            }
    }
    if (entry.IsObject() && entry.HasMember("scriptMeshes"))
    {
        const JsonValue& meshes = read.Member(entry, "scriptMeshes");
        if (!meshes.IsArray())
            read.Failed("the scene file's \"scriptMeshes\" is not a list");
        else
            for (rapidjson::SizeType i = 0; i < meshes.Size(); ++i)
                out.scriptMeshes.push_back(ReadScriptMesh(read, meshes[i]));
    }
    out.hasCustomTexture = entry.IsObject() && entry.HasMember("customTexture");
    if (out.hasCustomTexture)
        out.customTexture = ReadCustomTexture(read, read.Member(entry, "customTexture"));
    out.hasMovie = entry.IsObject() && entry.HasMember("movie");
    if (out.hasMovie)
        out.movie = ReadMovie(read, read.Member(entry, "movie"));
    out.hasScriptDraws = entry.IsObject() && entry.HasMember("scriptDraws");
    if (out.hasScriptDraws)
        out.scriptDraws = ReadScriptDraws(read, read.Member(entry, "scriptDraws"));
    out.hasTexturePlayables = entry.IsObject() && entry.HasMember("texturePlayables");
    if (out.hasTexturePlayables)
        out.texturePlayables = ReadTexturePlayables(read, read.Member(entry, "texturePlayables"));
    out.hasIndirectDraws = entry.IsObject() && entry.HasMember("indirectDraws");
    if (out.hasIndirectDraws)
        out.indirectDraws = ReadIndirectDraws(read, read.Member(entry, "indirectDraws"));
    out.hasLightProbes = entry.IsObject() && entry.HasMember("lightProbes");
    if (out.hasLightProbes)
        out.lightProbes = ReadLightProbes(read, read.Member(entry, "lightProbes"));
    out.hasCameraViews = entry.IsObject() && entry.HasMember("cameraViews");
    if (out.hasCameraViews)
        out.cameraViews = ReadCameraViews(read, read.Member(entry, "cameraViews"), out.cubes.size());
    out.hasCommandBuffer = entry.IsObject() && entry.HasMember("commandBuffer");
    if (out.hasCommandBuffer)
        out.commandBuffer = ReadCommandBuffer(read, read.Member(entry, "commandBuffer"));
    out.pipeline = read.BoolOr(entry, "pipeline", false);
    out.hasBodies2D = entry.IsObject() && entry.HasMember("bodies2d");
    if (out.hasBodies2D)
        out.bodies2D = ReadBodies2D(read, read.Member(entry, "bodies2d"));
    out.hasLegacyAnimation = entry.IsObject() && entry.HasMember("legacyAnimation");
    if (out.hasLegacyAnimation)
        out.legacyAnimation = ReadLegacyAnimation(read, read.Member(entry, "legacyAnimation"), out.frames);
    for (const ListedCube& cube : out.cubes)
    {
        if (cube.customTexture && !out.hasCustomTexture)
            read.Failed("a cube of the scene \"" + out.name + "\" names the custom texture the scene does not give");
        if (cube.movieTexture && !out.hasMovie)
            read.Failed("a cube of the scene \"" + out.name + "\" names the movie the scene does not give");
    }
    const JsonValue& lights = read.Member(entry, "lights");
    if (!lights.IsArray())
        read.Failed("the scene file's \"lights\" is not a list");
    else
        for (rapidjson::SizeType i = 0; i < lights.Size(); ++i)
            out.lights.push_back(ReadLight(read, lights[i]));
    out.hasQuality = entry.IsObject() && entry.HasMember("quality");
    if (out.hasQuality)
    {
        const JsonValue& quality = read.Member(entry, "quality");
        out.quality.shadowDistance = read.Number(quality, "shadowDistance");
        out.quality.shadowCascades = read.Whole(quality, "shadowCascades", 1, 4);
        out.quality.shadowProjection = read.Whole(quality, "shadowProjection", 0, 1);
        out.quality.shadowResolution = read.Whole(quality, "shadowResolution", 0, 3);
    }
    out.hasTier = entry.IsObject() && entry.HasMember("graphicsTier");
    if (out.hasTier)
    {
        const JsonValue& tier = read.Member(entry, "graphicsTier");
        out.tier.tier = read.Whole(tier, "tier", 0, 2);
        out.tier.useCascadedShadowMaps = read.BoolOr(tier, "useCascadedShadowMaps", false);
    }
    if (entry.IsObject() && entry.HasMember("imageEffects"))
    {
        const JsonValue& effects = read.Member(entry, "imageEffects");
        if (!effects.IsArray())
            read.Failed("the scene file's \"imageEffects\" is not a list");
        else
            for (rapidjson::SizeType i = 0; i < effects.Size(); ++i)
            {
                ListedImageEffect& effect = out.imageEffects.emplace_back();
                effect.scale = read.ColorOf(read.Member(effects[i], "scale"), "scale", 4);
                effect.offset = read.ColorOf(read.Member(effects[i], "offset"), "offset", 4);
                if (effects[i].IsObject() && effects[i].HasMember("divisor"))
                    effect.divisor = read.ColorOf(read.Member(effects[i], "divisor"), "divisor", 4);
            }
    }
    out.hasSkinnedRibbon = entry.IsObject() && entry.HasMember("skinnedRibbon");
    if (out.hasSkinnedRibbon)
        out.skinnedRibbon = ReadSkinnedRibbon(read, read.Member(entry, "skinnedRibbon"));
    out.hasAnimator = entry.IsObject() && entry.HasMember("animator");
    if (out.hasAnimator)
    {
        out.animator = ReadAnimator(read, read.Member(entry, "animator"));
        if (!out.hasSkinnedRibbon)
            read.Failed("the scene \"" + out.name + "\" has an Animator without a skinned ribbon to turn");
    }
    out.hasCubemap = entry.IsObject() && entry.HasMember("cubemap");
    if (out.hasCubemap)
    {
        const JsonValue& cubemap = read.Member(entry, "cubemap");
        out.cubemap.capturePosition = read.Vector3Of(cubemap, "capture");
        out.cubemap.size = read.Whole(cubemap, "size", 1, 1024);
        out.cubemap.layer = read.Whole(cubemap, "layer", 1, 31);
        const Vector3f& p = out.cubemap.capturePosition;
        if (!(std::fabs(p.x) < 1.0f && std::fabs(p.y) < 1.0f && std::fabs(p.z) < 1.0f))
            read.Failed("the scene file's cube capture position lies outside its room");
        const JsonValue& walls = read.Member(cubemap, "walls");
        if (!walls.IsArray() || walls.Size() != 6)
            read.Failed("the scene file's cube room has not six walls");
        else
            for (rapidjson::SizeType i = 0; i < 6; ++i)
                out.cubemap.walls[i] = read.ColorOf(walls[i], "walls", 4);
    }
    out.hasProjector = entry.IsObject() && entry.HasMember("projector");
    if (out.hasProjector)
    {
        const JsonValue& projector = read.Member(entry, "projector");
        out.projector.position = read.Vector3Of(projector, "position");
        out.projector.rotation = read.RotationOf(projector, "rotation");
        out.projector.size = read.Number(projector, "orthographicSize");
        out.projector.aspect = read.NumberOr(projector, "aspect", 1.0f);
        out.projector.nearClip = read.Number(projector, "near");
        out.projector.farClip = read.Number(projector, "far");
        out.projector.color = read.ColorOf(read.Member(projector, "color"), "color", 4);
    }
    out.hasGUITexture = entry.IsObject() && entry.HasMember("guiTexture");
    if (out.hasGUITexture)
    {
        const JsonValue& gui = read.Member(entry, "guiTexture");
        float rect[4] = {};
        read.Numbers(read.Member(gui, "pixelInset"), "pixelInset", rect, 4);
        out.guiTexture = ListedGUITexture{rect[0], rect[1], rect[2], rect[3], read.ColorOf(read.Member(gui, "color"), "color", 4)};
    }
    out.hasOcclusion = entry.IsObject() && entry.HasMember("occlusion");
    if (out.hasOcclusion)
    {
        const JsonValue& occlusion = read.Member(entry, "occlusion");
        const auto cubeIndices = [&](const char* name, std::vector<int32_t>& indices) {
            const JsonValue& list = read.Member(occlusion, name);
            if (!list.IsArray())
                return read.Failed(std::string("the scene file's occlusion \"") + name + "\" is not a list");
            for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
            {
                const int32_t index = list[i].IsInt() ? list[i].GetInt() : -1;
                if (index < 0 || static_cast<size_t>(index) >= out.cubes.size())
                    read.Failed(std::string("the scene file's occlusion \"") + name + "\" names no cube of its scene");
                else
                    indices.push_back(index);
            }
        };
        const JsonValue& cells = read.Member(occlusion, "cells");
        if (!cells.IsArray() || cells.Size() == 0)
            read.Failed("the scene file's occlusion \"cells\" is not a list of boxes");
        else
            for (rapidjson::SizeType i = 0; i < cells.Size(); ++i)
                out.occlusion.cells.push_back({read.Vector3Of(cells[i], "min"), read.Vector3Of(cells[i], "max")});
        cubeIndices("occluders", out.occlusion.occluders);
        cubeIndices("watched", out.occlusion.watched);
        const JsonValue& portal = read.Member(occlusion, "portal");
        const JsonValue& corners = read.Member(portal, "corners");
        if (!corners.IsArray() || corners.Size() != 4)
            read.Failed("the scene file's occlusion portal has not four corners");
        else
            for (rapidjson::SizeType i = 0; i < 4; ++i)
            {
                float v[3];
                read.Numbers(corners[i], "corners", v, 3);
                out.occlusion.portalCorners[i] = Vector3f(v[0], v[1], v[2]);
            }
        const JsonValue& joined = read.Member(portal, "cells");
        const int32_t cellCount = static_cast<int32_t>(out.occlusion.cells.size());
        for (rapidjson::SizeType i = 0; i < 2; ++i)
        {
            const int32_t cell = joined.IsArray() && joined.Size() == 2 && joined[i].IsInt() ? joined[i].GetInt() : -1;
            if (cell < 0 || cell >= cellCount)
                read.Failed("the scene file's occlusion portal joins no two of its cells");
            out.occlusion.portalCells[i] = cell;
        }
        out.occlusion.closeAtFrame = read.Whole(portal, "closeAtFrame", 1, out.frames);
    }
    out.hasLightChanges = entry.IsObject() && entry.HasMember("lightChanges");
    if (out.hasLightChanges)
    {
        const JsonValue& changes = read.Member(entry, "lightChanges");
        out.lightChanges.atFrame = read.Whole(changes, "atFrame", 1, out.frames);
        out.lightChanges.ambientLight = read.ColorOf(read.Member(changes, "ambientLight"), "ambientLight", 3);
        out.lightChanges.hasAmbientProbe = changes.IsObject() && changes.HasMember("ambientProbe");
        if (out.lightChanges.hasAmbientProbe)
            out.lightChanges.ambientProbe = read.ColorOf(read.Member(changes, "ambientProbe"), "ambientProbe", 3);
        const JsonValue& point = read.Member(changes, "point");
        out.lightChanges.pointColor = read.ColorOf(read.Member(point, "color"), "color", 3);
        out.lightChanges.pointIntensity = read.Number(point, "intensity");
        out.lightChanges.pointRange = read.Number(point, "range");
        out.lightChanges.spotAngle = read.Number(read.Member(changes, "spot"), "spotAngle");
        const auto first = [&](SampleLightType type) {
            for (const ListedLight& light : out.lights)
                if (light.type == type)
                    return &light;
            return static_cast<const ListedLight*>(nullptr);
        };
        const ListedLight* spot = first(SampleLightType::kSpot);
        if (first(SampleLightType::kPoint) == nullptr || spot == nullptr)
            read.Failed("the scene file's \"lightChanges\" need a point and a spot light in its scene");
        else if (!(out.lightChanges.spotAngle > spot->innerSpotAngle && out.lightChanges.spotAngle < 180.0f))
            read.Failed("the scene file's changed spot angle is not between the innerSpotAngle and 180");
        if (!(out.lightChanges.pointRange > 0.0f))
            read.Failed("the scene file's changed point range is not positive");
    }
    out.hasFlare = entry.IsObject() && entry.HasMember("flare");
    if (out.hasFlare)
    {
        const JsonValue& flare = read.Member(entry, "flare");
        out.flare.light = static_cast<int32_t>(read.Number(flare, "light"));
        out.flare.size = read.Number(flare, "size");
        out.flare.color = read.ColorOf(read.Member(flare, "color"), "color", 4);
        if (out.flare.light < 0 || static_cast<size_t>(out.flare.light) >= out.lights.size())
            read.Failed("the scene file's \"flare\" names no light of its scene");
    }
    out.hasReflections = entry.IsObject() && entry.HasMember("reflections");
    if (out.hasReflections)
    {
        const JsonValue& reflections = read.Member(entry, "reflections");
        ListedReflections& room = out.reflections;
        const JsonValue& walls = read.Member(reflections, "room");
        room.roomHalfSize = read.Number(walls, "halfSize");
        room.layer = read.Whole(walls, "layer", 1, 31);
        const JsonValue& colors = read.Member(walls, "walls");
        if (!colors.IsArray() || colors.Size() != 6)
            read.Failed("the scene file's reflection room has not six walls");
        else
            for (rapidjson::SizeType i = 0; i < 6; ++i)
                room.walls[i] = read.ColorOf(colors[i], "walls", 4);
        const JsonValue& sphere = read.Member(reflections, "sphere");
        room.spherePosition = read.Vector3Of(sphere, "position");
        room.sphereRadius = read.Number(sphere, "radius");
        room.sphereLayer = sphere.IsObject() && sphere.HasMember("layer") ? read.Whole(sphere, "layer", 0, 31) : 0;
        const JsonValue& probes = read.Member(reflections, "probes");
        if (!probes.IsArray() || probes.Size() < 1 || probes.Size() > 2)
            read.Failed("the scene file's reflections have not one or two probes");
        else
            for (rapidjson::SizeType i = 0; i < probes.Size(); ++i)
            {
                ListedReflectionProbe& probe = room.probes.emplace_back();
                probe.position = read.Vector3Of(probes[i], "position");
                probe.boxSize = read.Vector3Of(probes[i], "boxSize");
                probe.resolution = read.Whole(probes[i], "resolution", 16, 2048);
                probe.seesScene = read.BoolOr(probes[i], "seesScene", false);
                probe.shadowDistance = read.NumberOr(probes[i], "shadowDistance", 100.0f);
                if (probes[i].IsObject() && probes[i].HasMember("refreshMode"))
                {
                    const std::string mode = read.Text(probes[i], "refreshMode");
                    const char* const modes[] = {"onAwake", "everyFrame", "viaScripting"};
                    const auto found = std::find(std::begin(modes), std::end(modes), mode);
                    if (found == std::end(modes))
                        read.Failed("the scene file's reflection probe has an unknown \"refreshMode\"");
                    else
                        probe.refreshMode = static_cast<int32_t>(found - std::begin(modes));
                }
                if (!(probe.shadowDistance >= 0.0f))
                    read.Failed("the scene file's reflection probe has a negative shadow distance");
                if (probe.seesScene && room.sphereLayer == 0)
                    read.Failed("the scene file's reflection probe sees the scene but its sphere has no layer of its own");
                const Vector3f& p = probe.position;
                const float h = room.roomHalfSize;
                if (!(std::fabs(p.x) < h && std::fabs(p.y) < h && std::fabs(p.z) < h))
                    read.Failed("the scene file's reflection probe lies outside its room");
            }
    }
    if (entry.IsObject() && entry.HasMember("billboards"))
    {
        const JsonValue& asset = read.Member(entry, "billboardAsset");
        out.billboardAsset.width = read.Number(asset, "width");
        out.billboardAsset.height = read.Number(asset, "height");
        out.billboardAsset.bottom = read.NumberOr(asset, "bottom", 0.0f);
        const JsonValue& billboards = read.Member(entry, "billboards");
        if (!billboards.IsArray() || billboards.Size() == 0)
            read.Failed("the scene file's \"billboards\" is not a list of billboards");
        else
            for (rapidjson::SizeType i = 0; i < billboards.Size(); ++i)
            {
                ListedBillboard billboard;
                billboard.position = read.Vector3Of(billboards[i], "position");
                float scale[2] = {1.0f, 1.0f};
                if (billboards[i].IsObject() && billboards[i].HasMember("scale"))
                    read.Numbers(read.Member(billboards[i], "scale"), "scale", scale, 2);
                billboard.scaleX = scale[0];
                billboard.scaleY = scale[1];
                billboard.color = read.ColorOf(read.Member(billboards[i], "color"), "color", 4);
                out.billboards.push_back(billboard);
            }
    }
    return out;
}
void ReadSound(SceneReader& read, const JsonValue& entry, SceneConstants& scene)
{
    scene.hasSound = true;
    SceneSound& out = scene.sound;
    out.sampleRate = read.Whole(entry, "sampleRate", 8000, 192000);
    out.dspBufferSize = read.Whole(entry, "dspBufferSize", 64, 8192);
    out.speakerMode = read.Whole(entry, "speakerMode", 1, 8);
    const JsonValue& clip = read.Member(entry, "clip");
    out.clipName = read.Text(clip, "name");
    out.burst = read.Number(clip, "burst");
    out.length = read.Number(clip, "length");
    read.Numbers(read.Member(clip, "frequencies"), "frequencies", out.frequencies, 2);
    out.amplitude = read.Number(clip, "amplitude");
    out.edge = read.Number(clip, "edge");
    if (!(out.burst > 0.0f && out.length >= out.burst && out.edge >= 0.0f && 2.0f * out.edge <= out.burst))
        read.Failed("the scene file's sound clip needs 0 < burst <= length and edges within the burst");
    const JsonValue& mixer = read.Member(entry, "mixer");
    out.mixerName = read.Text(mixer, "name");
    out.groupName = read.Text(mixer, "group");
    out.groupVolume = read.Number(mixer, "volume");
    const JsonValue& echo = read.Member(mixer, "echo");
    out.echoDelay = read.Number(echo, "delay");
    out.echoDecay = read.Number(echo, "decay");
    out.echoDry = read.Number(echo, "dry");
    out.echoWet = read.Number(echo, "wet");
    out.sourceVolume = read.Number(read.Member(entry, "source"), "volume");
}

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
    const SceneCamera camera = ReadCamera(read, read.Member(document, "camera"));
    scene.cameraPosition = camera.position;
    scene.cameraRotation = camera.rotation;
    scene.fieldOfView = camera.fieldOfView;
    scene.nearClip = camera.nearClip;
    scene.farClip = camera.farClip;
    scene.background = camera.background;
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
    const JsonValue& groundValue = read.Member(document, "ground");
    if (groundValue.IsObject() && groundValue.HasMember("size") && !groundValue["size"].IsNumber())
        read.Failed("the scene file's ground size is not a number");
    const SceneGround ground = ReadGround(read, groundValue);
    scene.groundCenterX = ground.centerX;
    scene.groundCenterZ = ground.centerZ;
    scene.groundHeight = ground.height;
    scene.groundSize = ground.sizeX;
    scene.groundColor = ground.color;
    if (document.HasMember("scenes"))
    {
        const JsonValue& scenes = document["scenes"];
        if (!scenes.IsArray())
            read.Failed("the scene file's \"scenes\" is not a list");
        else
            for (rapidjson::SizeType i = 0; i < scenes.Size(); ++i)
            {
                scene.scenes.push_back(ReadListedScene(read, scenes[i]));
                for (size_t other = 0; other + 1 < scene.scenes.size(); ++other)
                    if (scene.scenes[other].name == scene.scenes.back().name)
                        read.Failed("the scene file lists the scene \"" + scene.scenes.back().name + "\" twice");
            }
    }
    if (document.HasMember("sound"))
        ReadSound(read, document["sound"], scene);
    if (!read.Error().empty())
    {
        error = read.Error();
        return false;
    }
    out = scene;
    return true;
}
} // namespace morix
