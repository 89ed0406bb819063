#include <algorithm>
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/LightProbes/LightProbesEntry.h"

namespace morix
{
namespace LightProbesLevel
{
// A listed scene's probes as a bake leaves them: each cell's matrix takes a point to its
// barycentric weights ((v0 - v3, v1 - v3, v2 - v3) inverted, kept column by column), each face
// names the cell behind it, or the cell itself on the hull; each probe's harmonics hold its
// colour in their constant terms.
LightProbes* MakeLightProbes(const ListedLightProbes& listed)
{
    LightProbeData data;
    data.m_Positions.assign(listed.positions.data(), listed.positions.data() + listed.positions.size());
    const size_t count = listed.tetrahedra.size();
    for (size_t c = 0; c < count; ++c)
    {
        const std::array<int32_t, 4>& corners = listed.tetrahedra[c];
        Tetrahedron cell;
        for (int k = 0; k < 4; ++k)
            cell.indices[k] = corners[k];
        Matrix3x3f edges;
        for (int column = 0; column < 3; ++column)
        {
            const Vector3f edge = listed.positions[corners[column]] - listed.positions[corners[3]];
            for (int row = 0; row < 3; ++row)
                edges.Get(row, column) = edge[row];
        }
        if (!edges.Invert())
            Fail("a tetrahedron of the scene file's light probes is flat");
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                cell.matrix[3 * column + row] = edges.Get(row, column);
        // The face opposite corner k: the other cell holding its three probes.
        for (int k = 0; k < 4; ++k)
        {
            cell.neighbors[k] = static_cast<int32_t>(c);
            for (size_t other = 0; other < count; ++other)
            {
                int shared = 0;
                for (int j = 0; j < 4; ++j)
                    if (j != k && std::find(listed.tetrahedra[other].begin(), listed.tetrahedra[other].end(), corners[j]) !=
                                      listed.tetrahedra[other].end())
                        ++shared;
                if (other != c && shared == 3)
                    cell.neighbors[k] = static_cast<int32_t>(other);
            }
        }
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    }
    LightProbes* probes = Make<LightProbes>();
    probes->SetName("Light Probes");
    probes->SetData(data);
    std::vector<SphericalHarmonicsL2> baked(listed.colors.size());
    for (size_t i = 0; i < baked.size(); ++i)
    {
        baked[i].sh[0] = listed.colors[i].r;
        baked[i].sh[9] = listed.colors[i].g;
        baked[i].sh[18] = listed.colors[i].b;
    }
    probes->SetBakedCoefficients(baked.data(), baked.size());
    return probes;
}

// The probes, baked into the scene's lightmap settings.
void AddProbes(ListedLevel& level, LightmapSettings& lightmaps, RenderSettings& lighting)
{
    (void)lighting;
    LightProbes* probes = MakeLightProbes(*level.listed.Find<ListedLightProbes>());
    level.Own(*probes);
    level.Add(*probes, "the light probes");
    lightmaps.SetLightProbes(probes);
}
} // namespace LightProbesLevel

const SceneKindWriting kLightProbesWriting = {
    .lighting = LightProbesLevel::AddProbes,
};
} // namespace morix
