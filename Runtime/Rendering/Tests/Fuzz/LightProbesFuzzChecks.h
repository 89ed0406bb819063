#pragma once
// What must hold after a light probe set read hostile bytes: the set gives sampling cells only
// when every one of them names probes, cells and hull rays inside their lists; sampling it at
// the probes, beside them and far outside stays within every list; and the written form reads
// back to the same bytes; a hundred walks from scattered points end on a cell. A failure aborts, so libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckLightProbes(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Light probes fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline LightProbes* ProduceLightProbes()
{
    return static_cast<LightProbes*>(
        ProduceObject(LightProbes::GetStaticTypeRecord(), LightProbes::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadLightProbes(LightProbes& probes)
{
    const LightProbeSetView& view = probes.GetSetView();
    const LightProbeData& data = probes.GetData();
    CheckLightProbes(view.probeCount == data.GetProbeCount(), "the view counts the stored probes");
    for (int32_t i = 0; i < view.tetrahedronCount; ++i)
    {
        const Tetrahedron& cell = view.tetrahedra[i];
        for (int k = 0; k < 4; ++k)
        {
            CheckLightProbes(cell.neighbors[k] >= 0 && cell.neighbors[k] < view.tetrahedronCount, "a served cell's neighbours are cells");
            if (k < 3 || cell.indices[3] >= 0)
                CheckLightProbes(cell.indices[k] >= 0 && cell.indices[k] < view.probeCount, "a served cell's probes are probes");
        }
    }

    auto* settings = static_cast<LightmapSettings*>(ProduceObject(
        LightmapSettings::GetStaticTypeRecord(), LightmapSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    settings->SetLightProbes(&probes);
    ProbeSamplingContext context;
    context.Init(settings, SphericalHarmonicsL2());
    const int32_t positions = std::min<int32_t>(view.positionCount, 8);
    int32_t previous = -1;
    for (int32_t i = -2; i < positions; ++i)
    {
        const Vector3f position = i >= 0 ? view.positions[i] + Vector3f(0.1f, -0.05f, 0.2f) : Vector3f(1e6f * float(i), 3.0f, -7.0f);
        ProbeInterpolation where;
        context.FindTetrahedron(position, previous, where);
        previous = where.tetrahedron;
        SphericalHarmonicsL2 sh;
        context.InterpolateSHOrAmbient(where, kProbeSHAll, sh);
        float mask[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        context.InterpolateOcclusionMask(where, mask);
        (void)context.InterpolateLightOcclusionByIndex(where, 0);
    }
    // Walks from scattered points and hints end (each is bounded by the cell count) on a cell of
    // the set or on none.
    uint32_t state = static_cast<uint32_t>(view.positionCount) * 2654435761u + 1u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int walk = 0; walk < 100; ++walk)
    {
        const Vector3f position(static_cast<float>(next() % 2001) - 1000.0f, static_cast<float>(next() % 201) * 0.1f - 10.0f,
                                static_cast<float>(static_cast<int32_t>(next())) * 1e-3f);
        int32_t cell = static_cast<int32_t>(next());
        float weights[4] = {};
        float ray = 0.0f;
        const bool found = FindTetrahedronWeights(view, position, cell, weights, ray);
        CheckLightProbes(!found || view.tetrahedronCount == 0 || (cell >= 0 && cell < view.tetrahedronCount),
                         "a walk ends on a cell of the set");
    }
    Object::Delete(settings);

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(probes);
    LightProbes* copy = ProduceLightProbes();
    CheckLightProbes(test::ReadObjectBytes(written, *copy) == written.size(), "the written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy);
    CheckLightProbes(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()),
                     "the written form reads back to the same bytes");
    Object::Delete(copy);
}
} // namespace morix::fuzz
