#pragma once
// A listed scene's script meshes ("scriptMeshes"), each built by a script of its game object when the
// scene loads, one optionally textured by an atlas another script packs.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// One corner of a face of a script-built mesh, with its texture coordinates.
struct ScriptMeshFaceCorner
{
    int32_t corner = 0;
    float u = 0.0f;
    float v = 0.0f;
};

// A convex mesh that a script of its game object builds when the scene loads, from its corners
// (model space) and its planar faces, each of three or more corners wound clockwise seen from
// outside; turned, scaled and placed; textured by the checker or by one white texel, times its
// colour. It casts and receives no shadows.
struct ListedScriptMesh
{
    std::string name;
    Vector3f position;
    Quaternionf rotation;
    float scale = 1.0f;
    bool whiteTexture = false;
    ColorRGBA color;
    std::vector<Vector3f> corners;
    std::vector<std::vector<ScriptMeshFaceCorner>> faces;
    // Textured instead ("texture" "atlas") by an atlas a second script packs when the scene
    // starts: from square textures of one colour each, then a render texture cleared to the
    // last colour and read back, all of atlasInputSize texels a side.
    bool atlasTexture = false;
    int32_t atlasInputSize = 0;
    std::vector<ColorRGBA> atlasColors;
};

struct ListedScriptMeshes final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kScriptMeshes;

    std::vector<ListedScriptMesh> meshes;
};
} // namespace morix
