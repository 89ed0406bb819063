#pragma once
// The quad tree's drawing scene, shared by the OpenGL and the Vulkan tests: a 257 x 257 analytic
// terrain (long hills with a fine ripple, 256 x 256 wide, 40 high) seen at a grazing angle from
// a camera 30 above and 24 before its near edge, pitched 14 degrees down, at pixel error 0.8 for
// 128 pixels of height, so
// that levels 0 to 3 are drawn beside each other. The reference is a NumPy rasterisation of the
// drawn surface (Tests/Fixtures/terrain_patch_coverage_reference.py: every drawn patch's
// triangles for its edge mask over its heightmap positions). Main thread.

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/TerrainPatchGeometry.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix::test
{
constexpr int32_t kQuadTreeSceneSide = 257;
constexpr float kQuadTreeSceneRipple = 0.01f;
constexpr float kQuadTreeScenePitchDegrees = 14.0f;
constexpr float kQuadTreeScenePixelError = 0.8f;
const GLTestColor kQuadTreeSceneBackground{0, 0, 255, 255};

// The scene's normalised height at sample (ix, iz) of the whole 257 x 257 grid.
inline float QuadTreeSceneHeight(int32_t ix, int32_t iz, float ripple = kQuadTreeSceneRipple)
{
    return 0.45f + 0.3f * std::sin(float(ix) * 0.03f) * std::cos(float(iz) * 0.0225f) +
           ripple * std::sin(float(ix) * 0.95f) * std::sin(float(iz) * 0.65f);
}

// One tile of the scene's grid: levels give 16 x 2^levels + 1 samples a side from sample
// (firstX, firstZ) on, one unit apart, so that tiles side by side share their border samples.
inline TerrainData& MakeQuadTreeSceneTile(TerrainDataSet& set, int32_t levels, int32_t firstX, int32_t firstZ,
                                          float ripple = kQuadTreeSceneRipple)
{
    const int32_t side = 16 * (1 << levels) + 1;
    TerrainData& data = set.Make(levels, Vector3f(float(side - 1), 40.0f, float(side - 1)), 0);
    std::vector<float> values(size_t(side) * size_t(side));
    for (int32_t iz = 0; iz < side; ++iz)
        for (int32_t ix = 0; ix < side; ++ix)
            values[size_t(iz) * size_t(side) + size_t(ix)] = QuadTreeSceneHeight(firstX + ix, firstZ + iz, ripple);
    data.GetHeightmap().SetHeights(0, 0, side, side, values.data());
    return data;
}

inline TerrainData& MakeQuadTreeSceneTerrain(TerrainDataSet& set) { return MakeQuadTreeSceneTile(set, 4, 0, 0); }

inline float QuadTreeScenePitch() { return kQuadTreeScenePitchDegrees * 3.14159265f / 180.0f; }
inline Vector3f QuadTreeSceneEye() { return Vector3f(128.0f, 30.0f, -24.0f); }
inline Quaternionf QuadTreeSceneRotation()
{
    return Quaternionf(std::sin(QuadTreeScenePitch() * 0.5f), 0.0f, 0.0f, std::cos(QuadTreeScenePitch() * 0.5f));
}

struct QuadTreeSceneDraw
{
    std::set<int32_t> levels;
    std::set<int32_t> masks;
    // The reference's input: the camera, then every drawn patch's triangles in world space.
    std::string reference;
};

// The reference's camera line for the scene's eye and pitch.
inline std::string QuadTreeSceneCameraLine(float fieldOfView, int width, int height)
{
    const float pitch = QuadTreeScenePitch();
    const Vector3f eye = QuadTreeSceneEye();
    std::ostringstream out;
    out.precision(9);
    out << "camera " << width << " " << height << " " << fieldOfView << " " << eye.x << " " << eye.y << " " << eye.z << " 1 0 0 0 "
        << std::cos(pitch) << " " << std::sin(pitch) << " 0 " << -std::sin(pitch) << " " << std::cos(pitch) << "\n";
    return out.str();
}

// Appends every patch the tree drew (its triangles for its edge mask, in world space) to the
// reference's input and its level and mask to the sets. With forceFullSides the drawn nodes keep
// mask 15's index buffer (read when the camera builds their render nodes).
inline void AppendDrawnPatches(TerrainQuadTree& tree, QuadTreeSceneDraw& draw, bool forceFullSides = false)
{
    std::ostringstream out;
    out.precision(9);
    const Heightmap& map = static_cast<TerrainData*>(DereferenceInstanceID(tree.GetTerrainDataID()))->GetHeightmap();
    for (QuadTreeNode& node : tree.GetNodes())
    {
        if (node.state != kQuadTreeNodeDrawn)
            continue;
        draw.levels.insert(node.level);
        draw.masks.insert(node.edgeMask);
        Vector3f positions[kTerrainPatchVertexCount];
        map.GetPatchPositions(node.x, node.y, node.level, positions, sizeof(Vector3f));
        dynamic_array<uint16_t> list(kMemTempAlloc);
        GetTerrainPatchTriangleList(node.edgeMask, list);
        for (size_t i = 0; i + 2 < list.size(); i += 3)
        {
            out << "tri";
            for (size_t k = 0; k < 3; ++k)
            {
                const Vector3f p = positions[list[i + k]] + tree.GetPosition();
                out << " " << p.x << " " << p.y << " " << p.z;
            }
            out << "\n";
        }
        if (forceFullSides)
            node.indexBuffer = tree.GetIndexBuffer(kTerrainPatchEdgesFull);
    }
    draw.reference += out.str();
}

// Runs the tree's frame for the camera (its list emptied first) and describes what it drew.
// With forceFullSides the drawn nodes keep mask 15's index buffer (read when the camera builds
// their render nodes), while the reference keeps the stitched surface.
inline QuadTreeSceneDraw DrawQuadTreeScene(TerrainQuadTree& tree, Camera& camera, InstanceID material, bool forceFullSides, int width,
                                           int height)
{
    QuadTreeSceneDraw draw;
    camera.SetFarClipPlane(2000.0f);
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->ClearAll();
    ScriptableCullingParameters culling;
    EXPECT_TRUE(GetCameraCullingParameters(camera, false, culling));
    culling.cameraInstanceID = camera.GetInstanceID();
    // The pixel error scales with the target, so that every size draws the same patches.
    tree.ComputeLOD(culling, 0, kQuadTreeScenePixelError * float(height) / 128.0f, 0.0f);
    tree.EnforceNeighbourLevels();
    TerrainRenderArguments arguments;
    arguments.basemapMaterial = material;
    tree.Render(culling, arguments);

    draw.reference = QuadTreeSceneCameraLine(culling.fieldOfView, width, height);
    AppendDrawnPatches(tree, draw, forceFullSides);
    return draw;
}

// The reference's rows ('#' covered), bottom row first.
inline std::vector<std::string> RunQuadTreeSceneReference(const std::string& script, const std::string& input, int width)
{
    std::istringstream answer(RunPythonFixture(script, {}, input));
    std::vector<std::string> rows;
    std::string row;
    while (std::getline(answer, row))
        if (row.size() == size_t(width))
            rows.push_back(row);
    return rows;
}

struct QuadTreeSceneComparison
{
    int mismatches = 0;
    // Mismatched pixels with no pixel of the other kind around them in the reference.
    int offSilhouette = 0;
    // Background where the reference is covered all around: cracks.
    int holes = 0;
    int covered = 0;
};

inline QuadTreeSceneComparison CompareQuadTreeScene(const GLTestImage& image, const std::vector<std::string>& reference)
{
    QuadTreeSceneComparison result;
    const int width = image.GetWidth(), height = image.GetHeight();
    const auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && size_t(y) < reference.size() ? reference[size_t(y)][size_t(x)] == '#' : false;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const GLTestColor c = image.At(x, y);
            const GLTestColor& b = kQuadTreeSceneBackground;
            const bool drawn = !(c.r == b.r && c.g == b.g && c.b == b.b);
            const bool want = at(x, y);
            result.covered += want ? 1 : 0;
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    edge |= at(x + dx, y + dy) != want;
            if (drawn != want)
            {
                ++result.mismatches;
                result.offSilhouette += edge ? 0 : 1;
            }
            if (!drawn && want && !edge)
                ++result.holes;
        }
    return result;
}
} // namespace morix::test
