#pragma once
// Patch scenes: the small scene descriptions the GI data writer turns into the GI data of one
// system and one probe set, and that the NumPy reference (reference_solve.py) reads too. A
// description is text, one item a line ('#' starts a comment):
//   name <text>                       names the system (its GUID and data hashes come from it)
//   texels <k>                        k x k output texels per cluster (default 2)
//   quadrature <q>                    q x q points per cluster for the form factors (default 4)
//   bounce <b> / outputscale <s>      solver settings the tests use (defaults 1 and 1)
//   patch o(3) u(3) v(3) nu nv albedo(3) emission(3)
//                                     a parallelogram o + a u + b v, split into nu x nv
//                                     clusters; its normal is u x v
//   light point p(3) colour(3) range
//   light spot p(3) direction(3) colour(3) range angle-in-degrees
//   light directional direction(3) colour(3)
//   sky colour(3)                     a uniform environment cube
//   probe p(3)
// Form factors: F_ij = sum over q^2 points s of i and q^2 points t of j of
// cos_s cos_t / (pi r^2) x A_j / q^4 (cosines clamped at 0; no occlusion, so scenes are convex).

#include "PlatformLayers/Enlighten/EnlightenRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace GIDataWriter
{
struct Patch
{
    float origin[3], u[3], v[3];
    int nu = 1, nv = 1;
    float albedo[3] = {0.5f, 0.5f, 0.5f};
    float emission[3] = {0, 0, 0};
};

struct SceneLight
{
    std::string kind; // "point", "spot", "directional"
    float position[3] = {}, direction[3] = {0, 0, 1}, colour[3] = {};
    float range = 1.0f, angle = 60.0f;
};

struct PatchScene
{
    std::string name = "system";
    int texelsPerCluster = 2;
    int quadrature = 4;
    float bounceScale = 1.0f;
    float outputScale = 1.0f;
    std::vector<Patch> patches;
    std::vector<SceneLight> lights;
    bool hasSky = false;
    float sky[3] = {};
    std::vector<std::array<float, 3>> probes;
};

bool ParsePatchScene(const std::string& text, PatchScene& scene, std::string& error);

// The generated data of the scene's system and probe set.
struct GeneratedSystem
{
    Geo::GeoGuid guid, dataHash, probeSetGuid, probeSetDataHash;
    Geo::GeoGuid atlasHash; // the realtime lightmap atlas the scene's one system fills
    int32_t clusterCount = 0, width = 0, height = 0;
    std::vector<Enlighten::ClusterRecord> clusters;
    std::vector<Enlighten::InputPoint> inputPoints;
    std::vector<float> formFactors;          // n x n
    std::vector<int32_t> texelMap;           // width x height
    std::vector<float> normals;              // 3n
    std::vector<Geo::GeoGuid> materialGuids; // per cluster: its patch's material
    std::vector<float> defaultAlbedo;        // 3n
    std::vector<int32_t> clusterPatch;       // n
    std::vector<float> transfer;             // probes x n x 9
    std::vector<float> skyVisibility;        // probes
};

GeneratedSystem GenerateSystem(const PatchScene& scene);
// Gives a generated system the identities a scene of its geometry under the scene's name gets
// (its GUIDs, hashes and material GUIDs): many systems of one geometry are generated once.
void NameSystem(GeneratedSystem& system, const PatchScene& scene);
Geo::GeoGuid PatchMaterialGuid(const PatchScene& scene, int patch);

// The bytes of each GI data file.
std::vector<uint8_t> InputWorkspaceBytes(const GeneratedSystem& system);
std::vector<uint8_t> VisibilityBytes(const GeneratedSystem& system);
std::vector<uint8_t> RadSystemCoreBytes(const GeneratedSystem& system);
std::vector<uint8_t> MaterialDataBytes(const GeneratedSystem& system);
std::vector<uint8_t> RgbxTextureBytes(const GeneratedSystem& system);
std::vector<uint8_t> TexelImageBytes(const GeneratedSystem& system); // the chart map, 2w x 2h
std::vector<uint8_t> ProbeSetCoreBytes(const GeneratedSystem& system, const PatchScene& scene);
std::vector<uint8_t> ProbePositionsBytes(const PatchScene& scene);

// What the engine's meta pass would render for the system: albedo (RGBA8) and emission (RGBA
// half) textures of the output size, each cluster's texels in its patch's colours.
std::vector<uint8_t> AlbedoTexture(const PatchScene& scene, const GeneratedSystem& system);
std::vector<uint8_t> EmissionTexture(const PatchScene& scene, const GeneratedSystem& system);

// The environment cube of the scene's sky (1,536 floats), empty without one.
std::vector<float> SkyCube(const PatchScene& scene);

// "xx/xxxxxxxx....ext": the relative path of a GI data file of a hash.
std::string GIDataFilePath(const Geo::GeoGuid& hash, const std::string& extension);
// Writes the system's and the probe set's files under folder; false on any write failure.
bool WriteGIDataFiles(const std::string& folder, const PatchScene& scene, const GeneratedSystem& system);
} // namespace GIDataWriter
