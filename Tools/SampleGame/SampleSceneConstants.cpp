/*
 * Turns the scene file's JSON into a SceneConstants: the top-level scene first, then each entry of
 * "scenes", then "sound". One SceneReader goes through all the reading functions and collects what
 * goes wrong. A failed check does not stop the reading, so each function carries on with defaults,
 * and ReadSceneConstants asks for the error once at the end. A listed scene is read in a fixed
 * order: its own members, then its kinds' records, then a check of the cubes that need both.
 */
#include "Tools/SampleGame/SampleSceneConstants.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Runtime/Serialization/Json/JsonDocument.h"
#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace
{
// The reading of each kind, null for a kind that reads nothing of the entry.
const SampleSceneKindReading* KindReading(SampleSceneKind kind)
{
    // Built once, on the first call, and indexed by the kind's number. The {} sets every slot to
    // null first, so a kind without a line in the included list stays null, and callers have to
    // test for that before using the reading.
    static const std::array<const SampleSceneKindReading*, kSampleSceneKindCount> readings = [] {
        std::array<const SampleSceneKindReading*, kSampleSceneKindCount> made{};
// Each line of the included list becomes one assignment. The folder name is pasted into both the
// enumerator and the reading's name, so an entry Foo would need SampleSceneKind::kFoo and an
// object kFooReading visible here.
#define MORIX_SAMPLE_SCENE_KIND_READING(Folder) made[static_cast<size_t>(SampleSceneKind::k##Folder)] = &k##Folder##Reading;
#include "SampleSceneKindReadings.inc"
#undef MORIX_SAMPLE_SCENE_KIND_READING
        return made;
    }();
    // The index is not checked, so the kind has to be a real one, below kSampleSceneKindCount.
    return readings[static_cast<size_t>(kind)];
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
    // A "size" of 20 gives a ground of 20 by 20, while [20, 5] gives 20 along x and 5 along z.
    if (size.IsArray())
    {
        float sizes[2];
        read.Numbers(size, "size", sizes, 2);
        out.sizeX = sizes[0];
        out.sizeZ = sizes[1];
    }
    else
        out.sizeX = out.sizeZ = read.Number(ground, "size");
    // Written as "not above 0" rather than "at most 0" so that a NaN fails too.
    if (!(out.sizeX > 0.0f) || !(out.sizeZ > 0.0f))
        read.Failed("the scene file's ground size is not above 0");
    out.color = read.ColorOf(read.Member(ground, "color"), "color", 4);
    return out;
}

// "stored" (the default) or "script".
bool ReadScriptMaterial(SceneReader& read, const JsonValue& object)
{
    // The object test comes first because RapidJSON's HasMember may only be called on an object.
    // Anything else counts as having no "material" and gets the default.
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
    // The order of the three tests matters: RapidJSON's operator[] needs a member that exists. A
    // single number is left to the lines below, so 2 becomes (2, 2, 2) and a missing "scale"
    // becomes (1, 1, 1).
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
    // A name's place in this array is the value stored in lightProbeUsage, so "proxyVolume" gives
    // 2. Reordering the names would change what the scene files mean.
    static const char* const kNames[] = {"off", "blendProbes", "proxyVolume"};
    for (uint32_t i = 0; i < 3; ++i)
        if (usage == kNames[i])
            return i;
    // The default is still returned, which keeps the value within 0 to 2 while the rest of the
    // file is read.
    read.Failed("the scene file's light probe usage \"" + usage + "\" is none of \"off\", \"blendProbes\" and \"proxyVolume\"");
    return 1;
}

// The type is read first because it decides which members the light must have. The members a type
// does not use are not looked at, even if the entry has them, and keep ListedLight's defaults. An
// unknown type leaves the default, directional, in place for the remaining reads.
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
        // The inner angle has to be strictly smaller because the shader's smoothstep divides by
        // cos(inner / 2) - cos(outer / 2), which is 0 when the two are equal. At 180 degrees the
        // cotangent of the half angle is 0, and the spot's matrix divides by it. Angles of 30 and
        // 0 pass; 30 and 30 do not.
        if (!(out.innerSpotAngle >= 0.0f && out.innerSpotAngle < out.spotAngle && out.spotAngle < 180.0f))
            read.Failed("the scene file's spot angles are not 0 <= innerSpotAngle < spotAngle < 180");
    }
    out.shadowType = read.Whole(light, "shadowType", 0, 1);
    out.shadowStrength = read.NumberOr(light, "shadowStrength", 1.0f);
    out.drawHalo = read.BoolOr(light, "drawHalo", false);
    return out;
}

// A cube's "texture": "checker" (the default), "white" or the name of a texture a kind makes
// (SampleSceneKindReading::cubeTexture).
void ReadCubeTexture(SceneReader& read, const JsonValue& object, ListedCube& cube)
{
    // Only a string can name a kind's texture; whatever else the entry holds is left to
    // ReadWhiteTexture.
    if (object.IsObject() && object.HasMember("texture") && object["texture"].IsString())
    {
        const std::string texture = read.Text(object, "texture");
        // All kinds are searched, not just those of this scene, since the scene's kinds are not
        // read yet when its cubes are. ReadListedScene checks afterwards that the matching kind is
        // present. A match returns at once, so whiteTexture stays false whenever kindTexture is
        // set.
        for (const SampleSceneKindRow& row : kSampleSceneKinds)
            if (const SampleSceneKindReading* reading = KindReading(row.kind);
                reading != nullptr && reading->cubeTexture != nullptr && texture == reading->cubeTexture)
            {
                cube.kindTexture = texture;
                return;
            }
    }
    cube.whiteTexture = ReadWhiteTexture(read, object);
}

// Position and colour are read as plain members, while the rest fall back to defaults. The
// fallbacks for shadows, probe usage and layer repeat ListedCube's initial values, so a change to
// one side needs the same change on the other.
ListedCube ReadCube(SceneReader& read, const JsonValue& value)
{
    ListedCube cube;
    cube.position = read.Vector3Of(value, "position");
    cube.rotation = RotationOr(read, value);
    cube.scale = ReadScale(read, value);
    ReadCubeTexture(read, value, cube);
    cube.color = read.ColorOf(read.Member(value, "color"), "color", 4);
    cube.castShadows = read.BoolOr(value, "castShadows", true);
    cube.receiveShadows = read.BoolOr(value, "receiveShadows", false);
    cube.scriptMaterial = ReadScriptMaterial(read, value);
    cube.lightProbeUsage = ReadLightProbeUsage(read, value);
    cube.layer = value.IsObject() && value.HasMember("layer") ? read.Whole(value, "layer", 0, 31) : 0;
    return cube;
}

// The members every listed scene has: its name, frames, camera, ambient, ground, cubes, lights,
// quality level and tier.
void ReadSceneMembers(SceneReader& read, const JsonValue& entry, ListedScene& out)
{
    out.name = read.Text(entry, "name");
    if (out.name.empty())
        read.Failed("a scene of the scene file's list has no name");
    out.frames = read.Whole(entry, "frames", 1, kMaxListedSceneFrames);
    // Needs out.frames, so it follows the line that reads it. With 5 frames the earlier shot may
    // be at 1 to 4; with 1 frame the range is 1 to 0, which no value fits.
    if (SceneReader::Has(entry, "earlierShot"))
        out.earlierShot = read.Whole(entry, "earlierShot", 1, out.frames - 1);
    out.camera = ReadCamera(read, read.Member(entry, "camera"));
    out.ambientSkyColor = read.ColorOf(read.Member(entry, "ambientSkyColor"), "ambientSkyColor", 3);
    out.hasGround = SceneReader::Has(entry, "ground");
    if (out.hasGround)
        out.ground = ReadGround(read, read.Member(entry, "ground"));
    if (SceneReader::Has(entry, "cubes"))
    {
        const JsonValue& cubes = read.Member(entry, "cubes");
        if (!cubes.IsArray())
            read.Failed("the scene file's \"cubes\" is not a list");
        else
            for (rapidjson::SizeType i = 0; i < cubes.Size(); ++i)
                out.cubes.push_back(ReadCube(read, cubes[i]));
    }
    // Unlike "cubes", this list is not tested for presence first. A scene without lights gives an
    // empty list.
    const JsonValue& lights = read.Member(entry, "lights");
    if (!lights.IsArray())
        read.Failed("the scene file's \"lights\" is not a list");
    else
        for (rapidjson::SizeType i = 0; i < lights.Size(); ++i)
            out.lights.push_back(ReadLight(read, lights[i]));
    out.hasQuality = SceneReader::Has(entry, "quality");
    if (out.hasQuality)
    {
        const JsonValue& quality = read.Member(entry, "quality");
        out.quality.shadowDistance = read.Number(quality, "shadowDistance");
        out.quality.shadowCascades = read.Whole(quality, "shadowCascades", 1, 4);
        out.quality.shadowProjection = read.Whole(quality, "shadowProjection", 0, 1);
        out.quality.shadowResolution = read.Whole(quality, "shadowResolution", 0, 3);
    }
    out.hasTier = SceneReader::Has(entry, "graphicsTier");
    if (out.hasTier)
    {
        const JsonValue& tier = read.Member(entry, "graphicsTier");
        out.tier.tier = read.Whole(tier, "tier", 0, 2);
        out.tier.useCascadedShadowMaps = read.BoolOr(tier, "useCascadedShadowMaps", false);
    }
}

// A listed scene: its own members, then each kind the entry holds, in the table's order.
ListedScene ReadListedScene(SceneReader& read, const JsonValue& entry)
{
    ListedScene out;
    ReadSceneMembers(read, entry, out);
    // Each reading gets the scene as filled so far: its own members and the records of the kinds
    // earlier in the table. Reordering the table therefore changes what a reading can find there.
    // A key whose kind has no reading is passed over here without an error.
    for (const SampleSceneKindRow& row : kSampleSceneKinds)
    {
        const SampleSceneKindReading* reading = KindReading(row.kind);
        if (reading != nullptr && SceneReader::Has(entry, row.key))
            out.Set(row.kind, reading->read(read, entry[row.key], entry, out));
    }
    // Has to wait until all kinds are set. A cube whose texture is "movie", for example, passes
    // only if the entry also holds the kind that makes that texture; otherwise the message names
    // the missing key.
    for (const ListedCube& cube : out.cubes)
        for (const SampleSceneKindRow& row : kSampleSceneKinds)
            if (const SampleSceneKindReading* reading = KindReading(row.kind);
                !cube.kindTexture.empty() && reading != nullptr && reading->cubeTexture != nullptr &&
                cube.kindTexture == reading->cubeTexture && !out.Has(row.kind))
                read.Failed("a cube of the scene \"" + out.name + "\" names the texture \"" + cube.kindTexture +
                            "\", which needs the scene's \"" + row.key + "\"");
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
    // The two edges lie inside the burst, one at each end, so together they may not be longer than
    // it. With a burst of 0.5 s, edges of 0.1 s take 0.2 s and pass, but edges of 0.3 s would need
    // 0.6 s and fail. A length equal to the burst is allowed and leaves no silence.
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

// The drawn first scene: its camera, light, sky, cube, texture and ground.
void ReadDrawnScene(SceneReader& read, const JsonValue& document, SceneConstants& scene)
{
    // Six of the camera's values are copied one by one into SceneConstants, which has no fields
    // for the others, such as the rendering path, "hdr" and the orthographic size. Those apply to
    // listed scenes only.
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
    // Read as a float and compared exactly, so that 0.5 is refused instead of being cut to 0 by
    // the cast below.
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
    // RapidJSON's Size and operator[] need an array and an index within it. Since a failure does
    // not leave the function, the else is what keeps the loop away from a missing or short list.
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
    // The range is tested before the fraction is dropped: 8.5 is accepted and becomes 8, while
    // 256.5 is refused.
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
    // ReadGround also takes two sizes, but this scene keeps a single groundSize, taken from sizeX.
    // Without this test [20, 5] would pass and become a square of 20. A missing size is left for
    // ReadGround to deal with.
    if (groundValue.IsObject() && groundValue.HasMember("size") && !groundValue["size"].IsNumber())
        read.Failed("the scene file's ground size is not a number");
    const SceneGround ground = ReadGround(read, groundValue);
    scene.groundCenterX = ground.centerX;
    scene.groundCenterZ = ground.centerZ;
    scene.groundHeight = ground.height;
    scene.groundSize = ground.sizeX;
    scene.groundColor = ground.color;
}

} // namespace

// Everything is read into a local scene and copied to out only on success, so on false out is
// unchanged and error holds the message.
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
    // The document takes its values from the pool, and the pool takes its chunks from the
    // allocator. Declared in this order they are destroyed in reverse, each before what it depends
    // on.
    JsonAllocator allocator;
    JsonPoolAllocator pool{kJsonPoolChunkSize, &allocator};
    JsonDocument document{&pool, kJsonParseStackCapacity, &allocator};
    // The string passed here is a temporary that is gone after this statement. That works because
    // this form of Parse copies the strings into the document instead of pointing into the text.
    document.Parse<kJsonParseFlags>(text.str().c_str());
    // The reads below call HasMember and operator[] on the document directly, which needs an
    // object at the root. An empty file ends here as well, as a parse error.
    if (document.HasParseError() || !document.IsObject())
    {
        error = "the scene file " + path + " is not a JSON object";
        return false;
    }
    SceneReader read;
    SceneConstants scene;
    ReadDrawnScene(read, document, scene);
    if (document.HasMember("scenes"))
    {
        const JsonValue& scenes = document["scenes"];
        if (!scenes.IsArray())
            read.Failed("the scene file's \"scenes\" is not a list");
        else
            for (rapidjson::SizeType i = 0; i < scenes.Size(); ++i)
            {
                scene.scenes.push_back(ReadListedScene(read, scenes[i]));
                // Compares the scene just added with the earlier ones; other + 1 < size leaves out
                // the scene itself. With three scenes in the list, the last is compared with 0 and
                // 1. The top-level scene has no name and takes no part.
                for (size_t other = 0; other + 1 < scene.scenes.size(); ++other)
                    if (scene.scenes[other].name == scene.scenes.back().name)
                        read.Failed("the scene file lists the scene \"" + scene.scenes.back().name + "\" twice");
            }
    }
    if (document.HasMember("sound"))
        ReadSound(read, document["sound"], scene);
    // The one place where failures noted by the reading functions turn into a false return, so any
    // new reading has to come before it.
    if (!read.Error().empty())
    {
        error = read.Error();
        return false;
    }
    // The copy shares the kinds' records with the local scene through their shared pointers, so
    // they outlive it.
    out = scene;
    return true;
}
} // namespace morix
