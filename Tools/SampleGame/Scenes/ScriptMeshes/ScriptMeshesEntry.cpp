/*
 * Turns a scene file's list of script meshes into a ListedScriptMeshes that nothing can change
 * afterwards. Read walks the list and hands each element to ReadScriptMesh, which takes placement
 * and colours first, then the optional atlas, then corners, then faces. Corners must come before
 * faces, because a face is checked against the corners already stored. Problems are reported
 * through the SceneReader, and a mesh whose corner or face lists are malformed is returned as far
 * as it was read.
 */
#include "Tools/SampleGame/Scenes/ScriptMeshes/ScriptMeshesEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace ScriptMeshesEntryReading
{
// A script-built mesh: its corners, and its faces as lists of [corner, u, v], each of three or
// more corners that the corner list has.
ListedScriptMesh ReadScriptMesh(SceneReader& read, const JsonValue& entry)
{
    ListedScriptMesh out;
    out.name = read.Text(entry, "name");
    out.position = read.Vector3Of(entry, "position");
    out.rotation = RotationOr(read, entry);
    out.scale = read.NumberOr(entry, "scale", 1.0f);
    // The HasMember test comes first so that an entry without "texture" does not ask Text for a
    // missing key.
    out.atlasTexture = entry.HasMember("texture") && read.Text(entry, "texture") == "atlas";
    // An atlas mesh counts as white without ReadWhiteTexture being called, so the level builder
    // gives it the "white" material rather than the checker.
    out.whiteTexture = out.atlasTexture || ReadWhiteTexture(read, entry);
    out.color = read.ColorOf(read.Member(entry, "color"), "color", 4);
    if (out.atlasTexture)
    {
        const JsonValue& atlas = read.Member(entry, "atlas");
        out.atlasInputSize = int32_t(read.Number(atlas, "size"));
        // The range is tested after the cast has dropped the fraction: 0.5 becomes 0 and is
        // refused.
        if (out.atlasInputSize < 1 || out.atlasInputSize > 1024)
            read.Failed("the scene file's atlas of \"" + out.name + "\" has no size of 1 to 1024");
        const JsonValue& textures = read.Member(atlas, "textures");
        if (!textures.IsArray() || textures.Size() == 0)
            read.Failed("the scene file's atlas of \"" + out.name + "\" lists no textures");
        else
            for (rapidjson::SizeType i = 0; i < textures.Size(); ++i)
                out.atlasColors.push_back(read.ColorOf(textures[i], "textures", 4));
        // The render texture's colour must go in last, since its place in the list is all that
        // tells it from the others: three textures give four colours, and index 3 is the render
        // texture's.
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
            // The cast back to float refuses fractions: 1.5 becomes 1, which differs from 1.5.
            // With 8 corners listed, 0 to 7 pass and 8 fails.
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

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedScriptMeshes out;
    if (!value.IsArray())
        read.Failed("the scene file's \"scriptMeshes\" is not a list");
    else
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            out.meshes.push_back(ReadScriptMesh(read, value[i]));
    return std::make_shared<const ListedScriptMeshes>(std::move(out));
}
} // namespace ScriptMeshesEntryReading

// Read is reached through this pointer, so its signature must stay that of the struct's member.
const SampleSceneKindReading kScriptMeshesReading = {&ScriptMeshesEntryReading::Read};
} // namespace morix
