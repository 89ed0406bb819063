/*
 * Turns a scene's text description into what a test needs to run the kit and judge its answer.
 * LoadedScene parses the text, generates the system, and reads the writer's in-memory bytes back
 * through KitRecordReader, so the records have passed through the file format rather than being
 * copied across. LightDescriptions builds the light structs, which point into their own holder and
 * so depend on its address. SolveWithNumPy gets the expected numbers by running a Python script on
 * the same scene path, and Close compares the two sides. Check the ok flags of LoadedScene and
 * Reference before using the rest of either.
 */
#pragma once
// A patch scene of Tools/GIDataWriter/Scenes made ready for the kit: its generated system, the
// writer's file bytes read back into records, the light descriptions the engine would hand over
// (with the engine's attenuation table), and the NumPy reference's solution of the same scene
// description.

#include "PlatformLayers/Enlighten/EnlightenLights.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitRecordReader.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/CommandOutput.h"

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace PatchSceneFixture
{
inline std::string ScenePath(const std::string& name) { return std::string(MORIX_GI_SCENES) + "/" + name + ".txt"; }

// A file that cannot be opened gives an empty string, not an error; LoadedScene relies on the
// scene parser refusing empty text.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The engine's attenuation sampled at the kit's sample distances.
inline Enlighten::InputLightFalloffTable EngineFalloffTable()
{
    Enlighten::InputLightFalloffTable table;
    table.m_Values[0] = table.m_Values[1] = 0.0f;
    for (int i = 2; i < 15; ++i)
    {
        // The curve works on the squared distance. Below x = 0.64 (s = 0.8) the plain 1 / (25x +
        // 1) holds, from there it fades linearly in x to reach zero at x = 1, and beyond that it
        // is zero. For s = 0.9, x is 0.81, a is 1 / 21.25 = 0.0471, the fade is 1 - 0.17 / 0.36 =
        // 0.528, and the entry becomes 0.0248.
        float s = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i];
        float x = s * s;
        float a = 1.0f / (25.0f * x + 1.0f);
        table.m_Values[i] = x < 0.64000005f ? a : (x > 1.0f ? 0.0f : a * (1.0f - (x - 0.64000005f) / 0.35999995f));
    }
    return table;
}

// One description per light, kept alive with the table they point to.
struct LightDescriptions
{
    // Point and spot lights hold the address of this member, so the object must stay where it was
    // built; a copied or moved one would hold lights that still point at the old table.
    Enlighten::InputLightFalloffTable falloff = EngineFalloffTable();
    std::vector<Enlighten::SpotLight> spots;
    std::vector<Enlighten::PointLight> points;
    std::vector<Enlighten::DirectionalLight> directionals;
    std::vector<Enlighten::LightUpdateRecord> records;

    explicit LightDescriptions(const GIDataWriter::PatchScene& scene)
    {
        // The records keep addresses of vector elements, so no push_back may reallocate. Each
        // vector reserves room for all the lights because one kind may make up the whole scene.
        spots.reserve(scene.lights.size());
        points.reserve(scene.lights.size());
        directionals.reserve(scene.lights.size());
        uint64_t id = 1;
        for (const GIDataWriter::SceneLight& light : scene.lights)
        {
            // Ids count up from 1 in scene order across all kinds, so a light's GUID follows from
            // its place in the scene file.
            Geo::GeoGuid guid{id++, 0x4c49474854ull};
            const void* description = nullptr;
            if (light.kind == "point")
            {
                Enlighten::PointLight point{};
                point.m_Head = {Enlighten::LightType::Point};
                for (int c = 0; c < 3; ++c)
                    point.m_Position[c] = light.position[c], point.m_Colour[c] = light.colour[c];
                point.m_Position[3] = 1.0f;
                point.m_Colour[3] = 1.0f;
                point.m_Range = light.range;
                point.m_Falloff = &falloff;
                point.m_Tail.m_Guid = guid;
                points.push_back(point);
                description = &points.back();
            }
            else if (light.kind == "spot")
            {
                Enlighten::SpotLight spot{};
                spot.m_Head = {Enlighten::LightType::Spot};
                for (int c = 0; c < 3; ++c)
                    spot.m_Position[c] = light.position[c], spot.m_Direction[c] = light.direction[c], spot.m_Colour[c] = light.colour[c];
                spot.m_Position[3] = 1.0f;
                spot.m_Range = light.range;
                // The scene gives the full angle in degrees, and this turns it into radians: 90
                // becomes 1.5708.
                spot.m_SpotAngle = light.angle / 360.0f * 2.0f * 3.1415927f;
                // The tangent of the half angle is scaled, not the angle itself. For 90 degrees
                // the half angle's tangent is 1, atan(0.71875) is 35.7 degrees, and the cone angle
                // is twice that, about 1.246 radians. The work is done in double and narrowed once
                // at the end.
                spot.m_ConeAngle = float(2.0 * std::atan(std::tan(double(light.angle) * 0.5 / 360.0 * 2.0 * 3.141592653589793) * 0.71875));
                spot.m_Falloff = &falloff;
                spot.m_Tail.m_Guid = guid;
                spots.push_back(spot);
                description = &spots.back();
            }
            else
            {
                // Any kind other than point and spot lands here, so the parser has to refuse
                // unknown kinds beforehand.
                Enlighten::DirectionalLight directional{};
                directional.m_Head = {Enlighten::LightType::Directional};
                for (int c = 0; c < 3; ++c)
                    directional.m_Direction[c] = light.direction[c], directional.m_Colour[c] = light.colour[c];
                directional.m_Word = -1;
                directional.m_Tail.m_Guid = guid;
                directionals.push_back(directional);
                description = &directionals.back();
            }
            records.push_back({guid, description, {0, 1}, {0, 1}});
        }
    }
};

struct Reference
{
    std::vector<float> formFactors;       // n x n
    std::vector<float> radiosity, output; // 3n each
    std::vector<float> inputLighting;     // 3n
    std::vector<float> probes;            // 27 per probe
    bool ok = false;
};

// Runs the script and sorts its lines by their leading letter into the arrays. The counts come
// from the caller and must match the scene, or ok stays false. Standard error is merged into the
// output, so a Python error message reaches the parser as an unknown word and ends the read.
inline Reference SolveWithNumPy(const std::string& scenePath, int clusterCount, int probeCount)
{
    Reference reference;
    std::string text = morix::test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_GI_WRITER_FOLDER) + "/reference_solve.py " +
                                                  scenePath + " 2>&1");
    size_t n = size_t(clusterCount);
    // Values start as NaN, so one that the script never printed fails in Close instead of passing
    // as zero.
    reference.formFactors.assign(n * n, NAN);
    reference.radiosity.assign(3 * n, NAN);
    reference.output.assign(3 * n, NAN);
    reference.inputLighting.assign(3 * n, NAN);
    reference.probes.assign(27 * size_t(probeCount), NAN);
    std::istringstream lines(text);
    std::string kind;
    size_t seen = 0;
    while (lines >> kind)
    {
        if (kind == "F")
        {
            size_t i, j;
            lines >> i >> j;
            // For an index out of range the value is left unread. It is then taken as the next
            // line's kind, matches no letter, and the function returns with ok false.
            if (i < n && j < n)
                lines >> reference.formFactors[i * n + j];
        }
        else if (kind == "B" || kind == "O" || kind == "D")
        {
            size_t i;
            lines >> i;
            std::vector<float>& target = kind == "B" ? reference.radiosity : (kind == "O" ? reference.output : reference.inputLighting);
            if (i < n)
                lines >> target[3 * i] >> target[3 * i + 1] >> target[3 * i + 2];
        }
        else if (kind == "P")
        {
            size_t p, ch, k;
            lines >> p >> ch >> k;
            if (p < size_t(probeCount) && ch < 3 && k < 9)
                lines >> reference.probes[p * 27 + ch * 9 + k];
        }
        else
            return reference; // an error text
        ++seen;
    }
    // One line per form factor, three lines per cluster (B, O and D) and 27 per probe: two
    // clusters and one probe make 4 + 6 + 27 = 37. Output that stops early falls short of this.
    reference.ok = seen == n * n + 3 * n + 27 * size_t(probeCount);
    return reference;
}

struct LoadedScene
{
    std::string path;
    GIDataWriter::PatchScene scene;
    GIDataWriter::GeneratedSystem system;
    KitRecordReader::Records records;
    // Held by pointer so that the falloff table keeps its address even if the LoadedScene is
    // moved. Null when the scene did not parse.
    std::unique_ptr<LightDescriptions> lights;
    std::vector<uint8_t> albedoTexture, emissionTexture;
    std::vector<float> sky;
    bool ok = false;

    explicit LoadedScene(const std::string& name)
    {
        path = ScenePath(name);
        std::string error;
        if (!GIDataWriter::ParsePatchScene(ReadText(path), scene, error))
            return;
        system = GIDataWriter::GenerateSystem(scene);
        lights = std::make_unique<LightDescriptions>(scene);
        albedoTexture = GIDataWriter::AlbedoTexture(scene, system);
        emissionTexture = GIDataWriter::EmissionTexture(scene, system);
        sky = GIDataWriter::SkyCube(scene);
        // The chain stops at the first file that fails to read, leaving the later records unread.
        // Probe files are read only for a scene that has probes, so ok says nothing about whether
        // there are any.
        ok = records.ReadInputWorkspace(GIDataWriter::InputWorkspaceBytes(system)) &&
             records.ReadCore(GIDataWriter::RadSystemCoreBytes(system)) && records.ReadMaterial(GIDataWriter::MaterialDataBytes(system)) &&
             records.ReadVisibility(GIDataWriter::VisibilityBytes(system)) &&
             (scene.probes.empty() || (records.ReadProbes(GIDataWriter::ProbeSetCoreBytes(system, scene)) &&
                                       records.ReadProbePositions(GIDataWriter::ProbePositionsBytes(scene))));
    }
};

// |kit - reference| within 1e-3 relative plus the format's quantum at the texel's magnitude.
inline bool Close(float kit, float reference, float quantum)
{
    // The quantum carries the comparison where the reference is near zero. For a reference of 2
    // and a quantum of 0.01 the allowance is 0.012. A NaN on either side compares false and so
    // counts as not close.
    return std::fabs(kit - reference) <= 1e-3f * std::fabs(reference) + quantum;
}
} // namespace PatchSceneFixture
