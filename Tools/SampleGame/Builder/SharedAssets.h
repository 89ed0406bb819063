#pragma once
// "sharedassets0.assets", the assets every scene of the game shares: its preload data and notes,
// the shaders (the game's, the engine's built-in ones the game ships, and those the scene kinds
// add, each at its path ID) and the shared meshes. The shader name map of "globalgamemanagers"
// lists the shaders registered with a name, which scripts find by it.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
class AssetFileWriter;
class Mesh;
class ScriptMapper;
class TextAsset;
struct BuilderOptions;
struct SceneConstants;

// The shared assets' objects at fixed path IDs, after the preload data (1) and the notes (2):
// the game's shaders and meshes, and the engine's shaders the graphics settings and the name map
// name. A scene kind's shaders take path IDs of its own (its folder's constants).
constexpr int64_t kDiffuseShaderPathID = 3;
constexpr int64_t kQuadMeshPathID = 4;
constexpr int64_t kCubeMeshPathID = 5;
constexpr int64_t kLitShaderPathID = 6;
constexpr int64_t kLitCubeMeshPathID = 7;
constexpr int64_t kGroundMeshPathID = 8;
constexpr int64_t kSkyboxShaderPathID = 9;
// The engine's screen-space shadow collection shader, which the graphics settings name.
constexpr int64_t kScreenSpaceShadowsShaderPathID = 10;
// The engine's eight blit shaders, in blit-kind order, which the shader name map lists.
constexpr int64_t kFirstBlitShaderPathID = 11;
// The engine's three cube filter shaders (reflection probes' blend and convolution), in
// material-kind order; the shader name map lists them.
constexpr int64_t kFirstCubeFilterShaderPathID = 20;
// The engine's GUI texture, GUI rounded-rectangle, lens-flare and halo shaders (the shader name
// map lists them all, the graphics settings the last two).
constexpr int64_t kFirstOverlayShaderPathID = 25;
// The engine's colour-and-depth copy of scriptable pipelines; the shader name map lists it.
constexpr int64_t kBlitCopyWithDepthShaderPathID = 34;
// The texture mixer's compositing shader; the shader name map lists it.
constexpr int64_t kCompositingShaderPathID = 35;
// The deferred paths' hidden shaders: the legacy deferred lighting shader and the deferred
// shading shader, which the graphics settings name, the light volumes' stencil shader, which the
// shader name map lists, and the deferred shading path's reflections shader, which the graphics
// settings name.
constexpr int64_t kPrePassLightingShaderPathID = 36;
constexpr int64_t kDeferredShadingShaderPathID = 37;
constexpr int64_t kStencilWriteShaderPathID = 38;
constexpr int64_t kDeferredReflectionsShaderPathID = 39;
// The immediate-mode GUI's three clip shaders, in kind order; the shader name map lists them.
constexpr int64_t kFirstGUIShaderPathID = 50;

// The meshes the scenes share, written into the shared assets.
struct SampleMeshes
{
    Mesh* quad = nullptr;
    Mesh* cube = nullptr;
    Mesh* litCube = nullptr;
    Mesh* ground = nullptr;
};
// The quad stored plainly with 16-bit indices and the cube stored quantised at level 2, which
// scene 0's "Quad" and "QuantisedCube" name through their mesh filters, the drawn cube and the
// ground.
SampleMeshes MakeSampleMeshes(const SceneConstants& constants);

class SharedAssets
{
public:
    using MakeShader = std::function<ShaderAssetDesc()>;

    // A shader of the file at its path ID (the build fails on a path ID taken twice), made when
    // the file is written; the shader name map lists it under mappedName unless that is empty.
    void AddShader(int64_t pathID, MakeShader make, std::string mappedName = {});
    // The game's own shaders and the engine's the game ships (the lit shader's program blob
    // damaged as the options ask).
    void AddGameShaders(const BuilderOptions& options);
    // Writes the file: the preload data listing the notes, the notes, the shaders in path-ID
    // order, then the meshes.
    void Write(const BuilderOptions& options, AssetFileWriter& writer, TextAsset& notes, const SampleMeshes& meshes);
    // Lists the named shaders in the shader name map, in path-ID order, each mapped in the
    // managers' writer to its place in the shared assets.
    void MapShaderNames(ScriptMapper& mapper, AssetFileWriter& managers) const;

private:
    struct Entry
    {
        MakeShader make;
        std::string mappedName;
    };
    std::map<int64_t, Entry> m_Shaders;
};
} // namespace morix
