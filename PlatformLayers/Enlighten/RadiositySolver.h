#pragma once
// The CPU radiosity solver of one system, free of threads and of the kit's objects: the update
// manager's tasks call it. Per cluster i, with form factors F (row i gathers into i), albedo
// rho, bounce scale b:
//   direct D_i        the lights at the cluster (no shadowing)
//   environment V_i   the cube cosine-weighted over the cluster's hemisphere, times the part of
//                     the hemisphere the system's own clusters leave open, 1 - sum_j F_ij
//   input E_i         rho_i (D_i + V_i) + emission_i
//   bounce            B <- E + b rho (F B)            (one Jacobi step per update)
//   output            s (V_i + (F B)_i), s the indirect output scale, written to every texel of
//                     the cluster; the direction output is the mean direction of the gathered
//                     light, weighted by its luminance.

#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/EnlightenLights.h"
#include "PlatformLayers/Enlighten/EnlightenRecords.h"

namespace Enlighten
{
constexpr float kConvergenceThreshold = 1e-4f;

class SystemSolver
{
public:
    // The data must have passed the record checks; it stays owned by the caller.
    void Bind(const InputWorkspace* workspace, const void* visibility);
    int32_t GetClusterCount() const { return m_Count; }

    void SetAlbedo(const float* rgb);   // 3n floats; null restores the default (0.5 grey)
    void SetEmission(const float* rgb); // 3n floats; null clears it

    void ComputeInput(const Geo::GeoVector<SolverLight>& lights, const Environment& environment);
    void Reset(); // B = 0
    // One Jacobi bounce; the largest change of any channel of B.
    float Bounce(float bounceScale);

    // Writes width x height texels through the texel map (cluster per texel, -1 none).
    void WriteIrradiance(uint8_t* destination, int32_t pitch, int32_t width, int32_t height, const int32_t* texelMap,
                         TextureFormatCode code, float outputScale) const;
    void WriteDirectionality(uint8_t* destination, int32_t pitch, int32_t width, int32_t height, const int32_t* texelMap) const;

    const float* GetRadiosity(int channel) const { return m_B[channel].data(); }
    const float* GetInputLighting() const { return m_InputLighting.data(); } // 3n, D + V + emission
    void GetOutput(int32_t cluster, float rgb[3], float outputScale) const;

private:
    int32_t m_Count = 0;
    const ClusterRecord* m_Clusters = nullptr;
    const float* m_F = nullptr;
    Geo::GeoVector<float> m_Albedo, m_Emission, m_Environment, m_Open, m_InputLighting;
    Geo::GeoVector<float> m_E[3], m_B[3], m_Next[3], m_Gathered[3];
};
} // namespace Enlighten

namespace Enlighten
{
// The probes of a probe set (its core must have passed CheckRadProbeSetCore): per probe 27
// floats, nine SH coefficients per channel (red, green, blue), the transfer of each cluster
// seen times its radiosity plus the sky visibility times the environment's SH. radiosity
// finds a source system's radiosity (three channels) or gives null when it is not live; its
// clusters then add nothing.
template<typename FindRadiosity>
void EvaluateProbes(const RadProbeSetCore* core, const Environment& environment, float* output, FindRadiosity findRadiosity)
{
    const RadProbeSetCoreHead& head = core->m_Head;
    const float* transfer = static_cast<const float*>(core->m_Blocks[0].m_Data);
    const float* sky = static_cast<const float*>(core->m_Blocks[1].m_Data);
    const ProbeSetSource* sources = static_cast<const ProbeSetSource*>(core->m_Blocks[2].m_Data);
    for (int32_t p = 0; p < head.m_ProbeCount; ++p)
    {
        float* out = output + size_t(p) * 27;
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < kShCoefficients; ++k)
                out[ch * 9 + k] = sky[p] * environment.sh[ch][k];
        const float* row = transfer + size_t(p) * head.m_ClusterCount * kShCoefficients;
        int32_t first = 0;
        for (int32_t s = 0; s < head.m_SourceCount; ++s)
        {
            const float* radiosity[3] = {nullptr, nullptr, nullptr};
            if (findRadiosity(sources[s].m_SystemId, sources[s].m_ClusterCount, radiosity))
                for (int32_t c = 0; c < sources[s].m_ClusterCount; ++c)
                {
                    const float* t = row + size_t(first + c) * kShCoefficients;
                    for (int ch = 0; ch < 3; ++ch)
                    {
                        float b = radiosity[ch][c];
                        for (int k = 0; k < kShCoefficients; ++k)
                            out[ch * 9 + k] += t[k] * b;
                    }
                }
            first += sources[s].m_ClusterCount;
        }
    }
}
} // namespace Enlighten
