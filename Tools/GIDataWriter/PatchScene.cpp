/*
 * Reads a text description of flat patches, lights, sky and probes, computes a radiosity system
 * from it and lays the result out as bytes and files. GenerateSystem cuts the patches into
 * clusters, gives each a square of output texels, and integrates the form factors and the probe
 * transfer; the byte and texture functions afterwards only read that result. The cluster index is
 * the shared key: clusters, normals, albedo, GUIDs and form factors all follow it, patch by patch
 * and row by row, and the texel map stores it. GUIDs come from the scene's name alone, so files
 * and scene mapping agree without passing names around.
 */
#include "Tools/GIDataWriter/PatchScene.h"

#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace GIDataWriter
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Stops at the first value that cannot be read; the values before it are already stored and the
// stream stays failed.
bool ReadFloats(std::istringstream& in, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i]))
            return false;
    return true;
}

// 64-bit FNV-1a with the seed mixed into the start value; seed 0 gives the plain hash. Reading the
// text as unsigned char keeps bytes above 127 from being sign-extended into the upper bits.
uint64_t Fnv1a(const std::string& text, uint64_t seed)
{
    uint64_t hash = 14695981039346656037ull ^ seed;
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Two differently seeded hashes fill the two halves. The result depends on the text only, so
// repeated runs give the same file names.
Geo::GeoGuid GuidOf(const std::string& text) { return {Fnv1a(text, 0), Fnv1a(text, 0x9e3779b97f4a7c15ull)}; }

// Widens to double before multiplying, so the products are not rounded to float. (1, 0, 0) x (0,
// 1, 0) gives (0, 0, 1).
void Cross(const float* a, const float* b, double* out)
{
    out[0] = double(a[1]) * b[2] - double(a[2]) * b[1];
    out[1] = double(a[2]) * b[0] - double(a[0]) * b[2];
    out[2] = double(a[0]) * b[1] - double(a[1]) * b[0];
}

// Grows the buffer and copies into the new tail (a range insert of a few bytes makes GCC's
// overflow analysis see a zero-sized destination).
void AppendBytes(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    // An empty vector's data() may be null, which must not reach memcpy.
    if (size == 0)
        return;
    const size_t at = bytes.size();
    bytes.resize(at + size);
    std::memcpy(bytes.data() + at, data, size);
}

// Copies the value's memory as it is, so T must be trivially copyable and its type sets the width
// written. That is why callers cast sizes to a fixed-width type first.
template<typename T>
void Append(std::vector<uint8_t>& bytes, const T& value)
{
    AppendBytes(bytes, &value, sizeof(T));
}

void AppendHead(std::vector<uint8_t>& bytes, uint32_t version)
{
    Append(bytes, Enlighten::kBlobMagic);
    Append(bytes, version);
}

// Eight bytes of header (type, platform, size), then the data. An empty block still writes its
// header: four bytes of data take 12 bytes, none take 8.
void AppendBlock(std::vector<uint8_t>& bytes, uint16_t type, const void* data, size_t size)
{
    Append(bytes, type);
    Append(bytes, int16_t(-1)); // the "sse" platform
    Append(bytes, int32_t(size));
    if (size)
        AppendBytes(bytes, data, size);
}

// Held in double so that the quadrature works on unrounded positions; the cluster records get
// float copies. The origin is a corner, while a record's position is the centre.
struct ClusterGeometry
{
    double origin[3], du[3], dv[3]; // the cluster's corner and its two edges
    double normal[3];
    double area;
};
} // namespace

// One keyword and its values per line. The scene is reset first, and after a failure it holds what
// was read up to then. For single values the last line wins; patches, lights and probes pile up in
// file order, and a patch's place in that order is its index everywhere else. Values left over at
// the end of a line are ignored.
bool ParsePatchScene(const std::string& text, PatchScene& scene, std::string& error)
{
    scene = PatchScene();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the text.
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        bool ok = true;
        if (word == "name")
            ok = bool(in >> scene.name);
        else if (word == "texels")
            ok = bool(in >> scene.texelsPerCluster) && scene.texelsPerCluster > 0;
        else if (word == "quadrature")
            ok = bool(in >> scene.quadrature) && scene.quadrature > 0;
        else if (word == "bounce")
            ok = bool(in >> scene.bounceScale);
        else if (word == "outputscale")
            ok = bool(in >> scene.outputScale);
        else if (word == "patch")
        {
            Patch patch;
            // Seventeen numbers: origin, u, v, the two cluster counts, albedo, emission. The
            // counts must be positive because GenerateSystem divides by them.
            ok = ReadFloats(in, patch.origin, 3) && ReadFloats(in, patch.u, 3) && ReadFloats(in, patch.v, 3) &&
                 bool(in >> patch.nu >> patch.nv) && ReadFloats(in, patch.albedo, 3) && ReadFloats(in, patch.emission, 3) && patch.nu > 0 &&
                 patch.nv > 0;
            // Added even when the line was bad; the check after the chain then fails the whole
            // parse.
            scene.patches.push_back(patch);
        }
        else if (word == "light")
        {
            SceneLight light;
            // The kind decides which values follow and in what order, so it is read first; an
            // unknown kind fails the line.
            ok = bool(in >> light.kind);
            if (light.kind == "point")
                ok = ok && ReadFloats(in, light.position, 3) && ReadFloats(in, light.colour, 3) && bool(in >> light.range);
            else if (light.kind == "spot")
                ok = ok && ReadFloats(in, light.position, 3) && ReadFloats(in, light.direction, 3) && ReadFloats(in, light.colour, 3) &&
                     bool(in >> light.range >> light.angle);
            else if (light.kind == "directional")
                ok = ok && ReadFloats(in, light.direction, 3) && ReadFloats(in, light.colour, 3);
            else
                ok = false;
            scene.lights.push_back(light);
        }
        else if (word == "sky")
        {
            scene.hasSky = true;
            ok = ReadFloats(in, scene.sky, 3);
        }
        else if (word == "probe")
        {
            std::array<float, 3> p;
            ok = ReadFloats(in, p.data(), 3);
            scene.probes.push_back(p);
        }
        else
            ok = false;
        if (!ok)
        {
            error = "line " + std::to_string(number) + ": cannot read '" + line + "'";
            return false;
        }
    }
    // With at least one patch and positive counts, a parsed scene has at least one cluster, which
    // the grid division in GenerateSystem needs.
    if (scene.patches.empty())
    {
        error = "no patch";
        return false;
    }
    return true;
}

// Hashes a text such as "cave/material/2". Colours play no part, so changing a patch's albedo
// keeps its GUID.
Geo::GeoGuid PatchMaterialGuid(const PatchScene& scene, int patch) { return GuidOf(scene.name + "/material/" + std::to_string(patch)); }

// Derives every GUID from the scene's name. GenerateSystem calls this while the cluster arrays are
// still empty, so the loop does nothing then; on a filled system it renames the clusters'
// materials as well.
void NameSystem(GeneratedSystem& system, const PatchScene& scene)
{
    system.guid = GuidOf(scene.name);
    system.dataHash = GuidOf(scene.name + "/data");
    system.probeSetGuid = GuidOf(scene.name + "/probes");
    system.probeSetDataHash = GuidOf(scene.name + "/probes/data");
    system.atlasHash = GuidOf(scene.name + "/atlas");
    for (size_t i = 0; i < system.materialGuids.size() && i < system.clusterPatch.size(); ++i)
        system.materialGuids[i] = PatchMaterialGuid(scene, system.clusterPatch[i]);
}

// The steps build on each other: geometry fixes the cluster order, the grid places clusters in
// texels, and the form factors and probe transfer then read both geometry and records.
GeneratedSystem GenerateSystem(const PatchScene& scene)
{
    GeneratedSystem system;
    NameSystem(system, scene);

    std::vector<ClusterGeometry> geometry;
    for (size_t p = 0; p < scene.patches.size(); ++p)
    {
        const Patch& patch = scene.patches[p];
        double normal[3];
        Cross(patch.u, patch.v, normal);
        // The length of u x v is the area of the whole patch, used below both to normalise the
        // normal and to share out the area.
        double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (int b = 0; b < patch.nv; ++b)
            for (int a = 0; a < patch.nu; ++a)
            {
                ClusterGeometry g;
                for (int c = 0; c < 3; ++c)
                {
                    g.du[c] = double(patch.u[c]) / patch.nu;
                    g.dv[c] = double(patch.v[c]) / patch.nv;
                    g.origin[c] = patch.origin[c] + a * g.du[c] + b * g.dv[c];
                    // A patch whose edges are parallel or zero gets a zero normal and zero area,
                    // so it neither gives nor receives light.
                    g.normal[c] = length > 0 ? normal[c] / length : 0.0;
                }
                // Perpendicular edges of length 4 and 2 cut into 4 x 2 clusters give 8 / 8 = 1 per
                // cluster.
                g.area = length / (double(patch.nu) * patch.nv);
                geometry.push_back(g);
                system.clusterPatch.push_back(int32_t(p));
            }
    }
    int32_t n = int32_t(geometry.size());
    system.clusterCount = n;
    // A nearly square grid: 5 clusters give 3 columns and (5 + 2) / 3 = 2 rows, which at 4 texels
    // per cluster is an output of 12 x 8.
    int32_t columns = int32_t(std::ceil(std::sqrt(double(n))));
    int32_t rows = (n + columns - 1) / columns;
    int32_t k = scene.texelsPerCluster;
    system.width = columns * k;
    system.height = rows * k;
    // Cells after the last cluster keep -1, the mark the texture writers test for; with 5 clusters
    // in a 3 x 2 grid one cell stays empty.
    system.texelMap.assign(size_t(system.width) * system.height, -1);

    for (int32_t i = 0; i < n; ++i)
    {
        const ClusterGeometry& g = geometry[i];
        Enlighten::ClusterRecord record;
        Enlighten::InputPoint point;
        for (int c = 0; c < 3; ++c)
        {
            record.position[c] = float(g.origin[c] + 0.5 * g.du[c] + 0.5 * g.dv[c]);
            record.normal[c] = float(g.normal[c]);
            point.position[c] = record.position[c];
            point.normal[c] = record.normal[c];
            system.normals.push_back(record.normal[c]);
            system.defaultAlbedo.push_back(scene.patches[system.clusterPatch[i]].albedo[c]);
        }
        record.area = float(g.area);
        // Cluster 4 in 3 columns of 4 texels sits at column 1, row 1, so its corner is texel (4,
        // 4).
        int32_t x = (i % columns) * k, y = (i / columns) * k;
        record.albedoRect[0] = x;
        record.albedoRect[1] = y;
        record.albedoRect[2] = k;
        record.albedoRect[3] = k;
        for (int32_t ty = 0; ty < k; ++ty)
            for (int32_t tx = 0; tx < k; ++tx)
                system.texelMap[size_t(y + ty) * system.width + x + tx] = i;
        system.clusters.push_back(record);
        system.inputPoints.push_back(point);
        system.materialGuids.push_back(PatchMaterialGuid(scene, system.clusterPatch[i]));
    }

    // Form factors by midpoint quadrature over q x q points of each cluster.
    int q = scene.quadrature;
    // Stored flat: point s of cluster i starts at (i * q * q + s) * 3. With q = 2 the points lie
    // at 0.25 and 0.75 along each edge.
    std::vector<double> points; // per cluster q^2 points
    points.reserve(size_t(n) * q * q * 3);
    for (const ClusterGeometry& g : geometry)
        for (int b = 0; b < q; ++b)
            for (int a = 0; a < q; ++a)
                for (int c = 0; c < 3; ++c)
                    points.push_back(g.origin[c] + (a + 0.5) / q * g.du[c] + (b + 0.5) / q * g.dv[c]);
    size_t perCluster = size_t(q) * q;
    system.formFactors.assign(size_t(n) * n, 0.0f);
    // Row i receives, column j sends. The diagonal stays 0, since a flat cluster does not see
    // itself. The work grows with n squared times q to the fourth power, and no other cluster is
    // tested as a blocker.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            if (i == j)
                continue;
            const double* ni = geometry[i].normal;
            const double* nj = geometry[j].normal;
            double sum = 0.0;
            for (size_t s = 0; s < perCluster; ++s)
            {
                const double* ps = &points[(size_t(i) * perCluster + s) * 3];
                for (size_t t = 0; t < perCluster; ++t)
                {
                    const double* pt = &points[(size_t(j) * perCluster + t) * 3];
                    double d[3] = {pt[0] - ps[0], pt[1] - ps[1], pt[2] - ps[2]};
                    double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                    // Coinciding points have no direction between them and would divide by zero.
                    if (r2 <= 0.0)
                        continue;
                    double r = std::sqrt(r2);
                    double ci = (ni[0] * d[0] + ni[1] * d[1] + ni[2] * d[2]) / r;
                    // d points from i to j, so the sign is turned to measure the angle at j. Both
                    // cosines must be positive, meaning the front sides face each other.
                    double cj = -(nj[0] * d[0] + nj[1] * d[1] + nj[2] * d[2]) / r;
                    if (ci > 0.0 && cj > 0.0)
                        sum += ci * cj / (kPi * r2);
                }
            }
            // The mean over all point pairs times the sender's area. Two unit clusters facing each
            // other at distance 1 with q = 1 give 1 / pi, about 0.318.
            system.formFactors[size_t(i) * n + j] = float(sum * geometry[j].area / double(perCluster * perCluster));
        }

    // Probe transfer: the radiance B / pi of each cluster facing the probe, over the cluster's
    // solid angle A cos / d^2, on the SH basis; the sky is what the clusters leave open.
    for (const auto& probe : scene.probes)
    {
        double covered = 0.0;
        for (int32_t i = 0; i < n; ++i)
        {
            const Enlighten::ClusterRecord& c = system.clusters[i];
            double d[3] = {double(c.position[0]) - probe[0], double(c.position[1]) - probe[1], double(c.position[2]) - probe[2]};
            double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            double r = std::sqrt(r2);
            // Stays zero for a probe exactly at a cluster's centre, where no direction exists.
            float basis[9] = {};
            double solidAngle = 0.0;
            if (r > 0.0)
            {
                double facing = -(c.normal[0] * d[0] + c.normal[1] * d[1] + c.normal[2] * d[2]) / r;
                // Seen from behind, a cluster keeps a solid angle of 0. A cluster of area 1
                // squarely facing the probe at distance 2 covers 1 / 4 = 0.25 steradians.
                if (facing > 0.0)
                    solidAngle = c.area * facing / r2;
                float direction[3] = {float(d[0] / r), float(d[1] / r), float(d[2] / r)};
                Enlighten::EvaluateSh9(direction, basis);
            }
            covered += solidAngle;
            // Nine floats are pushed for unseen clusters too, so the value for a probe, cluster
            // and coefficient stays at (probe * n + cluster) * 9 + coefficient.
            for (int k9 = 0; k9 < 9; ++k9)
                system.transfer.push_back(float(basis[k9] * solidAngle / kPi));
        }
        // A covered angle of 2 pi leaves 0.5 open. The solid angles are approximations and can add
        // up to more than the full sphere, hence the clamp.
        double open = 1.0 - covered / (4.0 * kPi);
        system.skyVisibility.push_back(float(open < 0.0 ? 0.0 : (open > 1.0 ? 1.0 : open)));
    }
    return system;
}

// Blocks 2 and 3 carry no data but are still written, so all four block headers are present in
// order.
std::vector<uint8_t> InputWorkspaceBytes(const GeneratedSystem& system)
{
    std::vector<uint8_t> bytes;
    AppendHead(bytes, Enlighten::kInputWorkspaceVersion);
    Append(bytes, system.guid);
    AppendBlock(bytes, 0, system.clusters.data(), system.clusters.size() * sizeof(Enlighten::ClusterRecord));
    AppendBlock(bytes, 1, system.inputPoints.data(), system.inputPoints.size() * sizeof(Enlighten::InputPoint));
    AppendBlock(bytes, 2, nullptr, 0);
    AppendBlock(bytes, 3, nullptr, 0);
    return bytes;
}

// Unlike the other workspaces this has no magic or version; it starts with the payload's size. Two
// clusters give 4 form factors, so the head's byte count is 16.
std::vector<uint8_t> VisibilityBytes(const GeneratedSystem& system)
{
    std::vector<uint8_t> payload;
    Enlighten::VisibilityHead head{system.clusterCount, int32_t(system.formFactors.size() * 4)};
    Append(payload, head);
    AppendBytes(payload, system.formFactors.data(), system.formFactors.size() * 4);
    std::vector<uint8_t> bytes;
    Append(bytes, int32_t(payload.size()));
    AppendBytes(bytes, payload.data(), payload.size());
    return bytes;
}

// The texel map has one 32-bit cluster index per texel and the normals three floats per cluster,
// hence the sizes times 4.
std::vector<uint8_t> RadSystemCoreBytes(const GeneratedSystem& system)
{
    std::vector<uint8_t> bytes;
    AppendHead(bytes, Enlighten::kRadSystemCoreVersion);
    Enlighten::RadSystemCoreHead head;
    head.m_SystemId = system.guid;
    head.m_OutputWidth = system.width;
    head.m_OutputHeight = system.height;
    head.m_ClusterCount = system.clusterCount;
    Append(bytes, head);
    AppendBlock(bytes, 1, system.texelMap.data(), system.texelMap.size() * 4);
    // Blocks 2 and 4 hold four zero bytes each instead of being empty.
    uint32_t filler = 0;
    AppendBlock(bytes, 2, &filler, 4);
    AppendBlock(bytes, 3, system.normals.data(), system.normals.size() * 4);
    AppendBlock(bytes, 4, &filler, 4);
    return bytes;
}

// One 16-byte GUID and three albedo floats per cluster, both in cluster order, so entry i of
// either block belongs to cluster i.
std::vector<uint8_t> MaterialDataBytes(const GeneratedSystem& system)
{
    std::vector<uint8_t> bytes;
    AppendHead(bytes, Enlighten::kClusterAlbedoWorkspaceMaterialDataVersion);
    Append(bytes, system.guid);
    AppendBlock(bytes, 0, system.materialGuids.data(), system.materialGuids.size() * 16);
    AppendBlock(bytes, 1, system.defaultAlbedo.data(), system.defaultAlbedo.size() * 4);
    return bytes;
}

std::vector<uint8_t> RgbxTextureBytes(const GeneratedSystem& system)
{
    // "FORM" <size> "RGBX", then "HEAD" <8> width height and "TEXL" <4 w h> the texels; sizes
    // little-endian like every other GI file.
    std::vector<uint8_t> texels(size_t(system.width) * system.height * 4, 0);
    for (size_t t = 0; t < system.texelMap.size(); ++t)
    {
        int32_t cluster = system.texelMap[t];
        if (cluster < 0)
            continue;
        // Maps -1 to 0 and 1 to 255; 0 gives 127.5, which lround takes to 128. Texels without a
        // cluster stay all zero, alpha included.
        for (int c = 0; c < 3; ++c)
            texels[4 * t + c] = uint8_t(std::lround(system.normals[3 * cluster + c] * 127.5f + 127.5f));
        texels[4 * t + 3] = 255;
    }
    std::vector<uint8_t> body;
    AppendBytes(body, "RGBX", 4);
    AppendBytes(body, "HEAD", 4);
    Append(body, uint32_t(8));
    Append(body, system.width);
    Append(body, system.height);
    AppendBytes(body, "TEXL", 4);
    Append(body, uint32_t(texels.size()));
    AppendBytes(body, texels.data(), texels.size());
    std::vector<uint8_t> bytes;
    AppendBytes(bytes, "FORM", 4);
    // The size counts what follows it. For 12 x 8 texels the body is 4 + 16 + 8 + 384 = 412 bytes
    // and the whole file 420.
    Append(bytes, uint32_t(body.size()));
    AppendBytes(bytes, body.data(), body.size());
    return bytes;
}

// Twice the output's resolution, so each texel becomes 2 x 2 pixels holding its patch index, or
// all ones where no cluster lies. Pixel (5, 2) reads texel (2, 1).
std::vector<uint8_t> TexelImageBytes(const GeneratedSystem& system)
{
    int32_t width = system.width * 2, height = system.height * 2;
    std::vector<uint8_t> bytes;
    Append(bytes, width);
    Append(bytes, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            int32_t cluster = system.texelMap[size_t(y / 2) * system.width + x / 2];
            Append(bytes, uint32_t(cluster < 0 ? 0xffffffffu : uint32_t(system.clusterPatch[cluster])));
        }
    return bytes;
}

// The scene must be the one the system was generated from: the probe count comes from the scene,
// but the transfer and visibility arrays from the system. The single source record names that
// system and its clusters.
std::vector<uint8_t> ProbeSetCoreBytes(const GeneratedSystem& system, const PatchScene& scene)
{
    std::vector<uint8_t> bytes;
    AppendHead(bytes, Enlighten::kRadProbeSetCoreVersion);
    Enlighten::RadProbeSetCoreHead head;
    head.m_ProbeSetId = system.probeSetGuid;
    head.m_ProbeCount = int32_t(scene.probes.size());
    head.m_ClusterCount = system.clusterCount;
    head.m_SourceCount = 1;
    Append(bytes, head);
    Enlighten::ProbeSetSource source{system.guid, system.clusterCount, 0};
    AppendBlock(bytes, 0, system.transfer.data(), system.transfer.size() * 4);
    AppendBlock(bytes, 1, system.skyVisibility.data(), system.skyVisibility.size() * 4);
    AppendBlock(bytes, 2, &source, sizeof(source));
    AppendBlock(bytes, 3, nullptr, 0);
    AppendBlock(bytes, 4, nullptr, 0);
    return bytes;
}

std::vector<uint8_t> ProbePositionsBytes(const PatchScene& scene)
{
    std::vector<uint8_t> bytes;
    Append(bytes, uint32_t(scene.probes.size()));
    for (const auto& p : scene.probes)
    {
        // Append deduces the whole array as its type and copies all 16 bytes, so two probes make 4
        // + 32 = 36 bytes.
        float record[4] = {p[0], p[1], p[2], 1.0f};
        Append(bytes, record);
    }
    return bytes;
}

// Four bytes per texel in the texel map's order. Albedo is clamped to 0..1 before scaling, so it
// fits a byte: 0.5 becomes 128. Alpha 255 marks texels that belong to a cluster.
std::vector<uint8_t> AlbedoTexture(const PatchScene& scene, const GeneratedSystem& system)
{
    std::vector<uint8_t> texels(system.texelMap.size() * 4, 0);
    for (size_t t = 0; t < system.texelMap.size(); ++t)
    {
        int32_t cluster = system.texelMap[t];
        if (cluster < 0)
            continue;
        const Patch& patch = scene.patches[system.clusterPatch[cluster]];
        for (int c = 0; c < 3; ++c)
            texels[4 * t + c] = uint8_t(std::lround(std::fmin(std::fmax(patch.albedo[c], 0.0f), 1.0f) * 255.0f));
        texels[4 * t + 3] = 255;
    }
    return texels;
}

// Four half floats, 8 bytes, per texel. Emission is not clamped to 1 as albedo is, so brighter
// values survive.
std::vector<uint8_t> EmissionTexture(const PatchScene& scene, const GeneratedSystem& system)
{
    std::vector<uint8_t> texels(system.texelMap.size() * 8, 0);
    for (size_t t = 0; t < system.texelMap.size(); ++t)
    {
        int32_t cluster = system.texelMap[t];
        if (cluster < 0)
            continue;
        const Patch& patch = scene.patches[system.clusterPatch[cluster]];
        uint16_t half[4] = {Geo::FloatToHalf(patch.emission[0]), Geo::FloatToHalf(patch.emission[1]), Geo::FloatToHalf(patch.emission[2]),
                            Geo::FloatToHalf(1.0f)};
        memcpy(&texels[8 * t], half, 8);
    }
    return texels;
}

// Without a sky the result is empty, not black, so callers can tell the two apart. Otherwise every
// texel repeats the one colour with alpha 1.
std::vector<float> SkyCube(const PatchScene& scene)
{
    std::vector<float> cube;
    if (!scene.hasSky)
        return cube;
    for (int t = 0; t < Enlighten::kEnvironmentFloats / 4; ++t)
    {
        cube.insert(cube.end(), scene.sky, scene.sky + 3);
        cube.push_back(1.0f);
    }
    return cube;
}

// The first two hex digits double as the folder: a hash starting with byte 0xab goes to
// "ab/ab....<extension>".
std::string GIDataFilePath(const Geo::GeoGuid& hash, const std::string& extension)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, 16);
    char digits[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in digits[32], hence the 33 characters.
    for (int i = 0; i < 16; ++i)
        snprintf(digits + 2 * i, 3, "%02x", bytes[i]);
    return std::string(digits, 2) + "/" + digits + "." + extension;
}

// All contents are built before the first file is opened. The hash pointers refer into the system,
// which outlives the list. The first failed write returns false and leaves earlier files in place.
bool WriteGIDataFiles(const std::string& folder, const PatchScene& scene, const GeneratedSystem& system)
{
    struct File
    {
        const Geo::GeoGuid* hash;
        const char* extension;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files = {
        {&system.dataHash, "iws.sse", InputWorkspaceBytes(system)}, {&system.dataHash, "vis", VisibilityBytes(system)},
        {&system.dataHash, "rsc.sse", RadSystemCoreBytes(system)},  {&system.dataHash, "caw", MaterialDataBytes(system)},
        {&system.dataHash, "rgb", RgbxTextureBytes(system)},        {&system.dataHash, "ecm", TexelImageBytes(system)},
    };
    if (!scene.probes.empty())
    {
        files.push_back({&system.probeSetDataHash, "rpc.sse", ProbeSetCoreBytes(system, scene)});
        files.push_back({&system.probeSetDataHash, "pos", ProbePositionsBytes(scene)});
    }
    for (const File& file : files)
    {
        std::filesystem::path path = std::filesystem::path(folder) / GIDataFilePath(*file.hash, file.extension);
        std::error_code error;
        // The error code overload does not throw. Its result needs no check of its own: without
        // the folder the stream fails to open, and the test after the write reports it.
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out)
            return false;
    }
    return true;
}
} // namespace GIDataWriter
