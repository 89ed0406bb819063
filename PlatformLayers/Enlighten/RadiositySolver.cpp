/*
 * Turns lights, an environment and a form-factor matrix into per-cluster radiosity and packs the
 * gathered light into texels. Bind sizes the arrays and so comes first; ComputeInput then fills
 * m_E and m_Environment, Bounce combines m_E with the last m_B into a new m_B and m_Gathered, and
 * the two writers read those results. A new albedo or emission reaches m_E only at the next
 * ComputeInput, though Bounce reads the albedo directly.
 */
#include "PlatformLayers/Enlighten/RadiositySolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
// m_Clusters and m_F point into the caller's data, which must outlive their use here. Binding
// again resets albedo, emission and radiosity to their defaults.
void SystemSolver::Bind(const InputWorkspace* workspace, const void* visibility)
{
    m_Count = Enlighten::GetClusterCount(workspace);
    m_Clusters = GetClusters(workspace);
    m_F = GetFormFactors(visibility);
    size_t n = size_t(m_Count);
    m_Albedo.assign(3 * n, 0.5f);
    m_Emission.assign(3 * n, 0.0f);
    m_Environment.assign(3 * n, 0.0f);
    m_InputLighting.assign(3 * n, 0.0f);
    m_Open.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        double covered = 0.0;
        for (size_t j = 0; j < n; ++j)
            covered += m_F[i * n + j];
        // A row of 0.25 and 0.5 leaves 0.25 open. The clamp keeps a row that sums to slightly more
        // than 1 from giving a negative share, which would subtract sky light.
        m_Open[i] = float(1.0 - std::clamp(covered, 0.0, 1.0));
    }
    // These are split by channel, unlike the interleaved arrays above, so that Bounce can load
    // neighbouring clusters of one channel as a vector.
    for (int c = 0; c < 3; ++c)
    {
        m_E[c].assign(n, 0.0f);
        m_B[c].assign(n, 0.0f);
        m_Next[c].assign(n, 0.0f);
        m_Gathered[c].assign(n, 0.0f);
    }
}

void SystemSolver::SetAlbedo(const float* rgb)
{
    if (rgb)
        m_Albedo.assign(rgb, rgb + 3 * size_t(m_Count));
    else
        m_Albedo.assign(3 * size_t(m_Count), 0.5f);
}

void SystemSolver::SetEmission(const float* rgb)
{
    if (rgb)
        m_Emission.assign(rgb, rgb + 3 * size_t(m_Count));
    else
        m_Emission.assign(3 * size_t(m_Count), 0.0f);
}

void SystemSolver::ComputeInput(const Geo::GeoVector<SolverLight>& lights, const Environment& environment)
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const ClusterRecord& cluster = m_Clusters[i];
        float direct[3] = {0, 0, 0};
        for (const SolverLight& light : lights)
            AddDirectLight(light, cluster.position, cluster.normal, direct);
        float sky[3] = {0, 0, 0};
        if (environment.present)
            environment.Irradiance(cluster.normal, sky);
        for (int c = 0; c < 3; ++c)
        {
            // With sky 1, open part 0.5, direct 2, albedo 0.5 and emission 0.1, v is 0.5, the
            // input lighting 2.6 and m_E 0.5 * 2.5 + 0.1 = 1.35: emission is not dimmed by the
            // albedo.
            float v = sky[c] * m_Open[i];
            m_Environment[3 * i + c] = v;
            float e = m_Emission[3 * i + c];
            m_InputLighting[3 * i + c] = direct[c] + v + e;
            m_E[c][i] = m_Albedo[3 * i + c] * (direct[c] + v) + e;
        }
    }
}

void SystemSolver::Reset()
{
    // m_E is kept, so the next Bounce yields m_B equal to m_E. Clearing m_Gathered as well leaves
    // only the environment in the output until then.
    for (int c = 0; c < 3; ++c)
    {
        std::fill(m_B[c].begin(), m_B[c].end(), 0.0f);
        std::fill(m_Gathered[c].begin(), m_Gathered[c].end(), 0.0f);
    }
}

float SystemSolver::Bounce(float bounceScale)
{
    size_t n = size_t(m_Count);
    const float* br = m_B[0].data();
    const float* bg = m_B[1].data();
    const float* bb = m_B[2].data();
    float largest = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        // Vector partial sums, two per channel, so that the row's adds do not wait on each
        // other (the row is the form-factor matrix's, streamed once per bounce).
        typedef float Lanes __attribute__((vector_size(16)));
        Lanes r0 = {}, r1 = {}, g0 = {}, g1 = {}, b0 = {}, b1 = {};
        const float* row = m_F + i * n;
        size_t j = 0;
        auto load = [](const float* p) {
            // Copied bytewise because a row need not start on a 16-byte boundary: with n = 10, row
            // 1 starts at float 10.
            Lanes v;
            memcpy(&v, p, sizeof(v));
            return v;
        };
        for (; j + 8 <= n; j += 8)
        {
            Lanes f0 = load(row + j), f1 = load(row + j + 4);
            r0 += f0 * load(br + j), r1 += f1 * load(br + j + 4);
            g0 += f0 * load(bg + j), g1 += f1 * load(bg + j + 4);
            b0 += f0 * load(bb + j), b1 += f1 * load(bb + j + 4);
        }
        Lanes rs = r0 + r1, gs = g0 + g1, bs = b0 + b1;
        float r = rs[0] + rs[1] + rs[2] + rs[3];
        float g = gs[0] + gs[1] + gs[2] + gs[3];
        float b = bs[0] + bs[1] + bs[2] + bs[3];
        // Takes the clusters left over from the blocks of eight; for n = 13 these are 8 to 12.
        for (; j < n; ++j)
        {
            r += row[j] * br[j];
            g += row[j] * bg[j];
            b += row[j] * bb[j];
        }
        float gathered[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
        {
            // Stored before albedo and bounce scale are applied, since the output is the light
            // arriving at the cluster, not the light leaving it.
            m_Gathered[c][i] = gathered[c];
            float next = m_E[c][i] + bounceScale * m_Albedo[3 * i + c] * gathered[c];
            largest = std::max(largest, std::fabs(next - m_B[c][i]));
            m_Next[c][i] = next;
        }
    }
    // Swapped only after the last row, because each row must gather from the previous bounce. A
    // pointer taken from GetRadiosity before this call refers to the old values afterwards.
    for (int c = 0; c < 3; ++c)
        m_B[c].swap(m_Next[c]);
    return largest;
}

// Direct light and the cluster's own emission are not part of the output. The index is not checked
// here; WriteIrradiance does that before calling.
void SystemSolver::GetOutput(int32_t cluster, float rgb[3], float outputScale) const
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = outputScale * (m_Environment[3 * cluster + c] + m_Gathered[c][cluster]);
}

void SystemSolver::WriteIrradiance(uint8_t* destination, int32_t pitch, int32_t width, int32_t height, const int32_t* texelMap,
                                   TextureFormatCode code, float outputScale) const
{
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* row = destination + int64_t(y) * pitch;
        for (int32_t x = 0; x < width; ++x)
        {
            // The map is packed at width entries per row, while the destination advances by pitch
            // bytes. A texel without a valid cluster is still written, as encoded black.
            int32_t cluster = texelMap[int64_t(y) * width + x];
            float rgb[3] = {0, 0, 0};
            if (cluster >= 0 && cluster < m_Count)
                GetOutput(cluster, rgb, outputScale);
            if (code == TextureFormatCode::Rgb9e5)
            {
                uint32_t packed = EncodeRgb9e5(rgb[0], rgb[1], rgb[2]);
                memcpy(row + 4 * x, &packed, 4);
            }
            else
                EncodeRgbm(rgb[0], rgb[1], rgb[2], row + 4 * x);
        }
    }
}

void SystemSolver::WriteDirectionality(uint8_t* destination, int32_t pitch, int32_t width, int32_t height, const int32_t* texelMap) const
{
    size_t n = size_t(m_Count);
    // Directions are worked out once per cluster, at a cost of n * n, and then looked up by each
    // texel.
    Geo::GeoVector<float> directions(3 * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const float* p = m_Clusters[i].position;
        double sum[3] = {0, 0, 0}, weight = 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            float f = m_F[i * n + j];
            if (f <= 0.0f || j == i)
                continue;
            float w = f * (0.2126f * m_B[0][j] + 0.7152f * m_B[1][j] + 0.0722f * m_B[2][j]);
            const float* q = m_Clusters[j].position;
            float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Clusters at the same position have no direction between them; skipping them before
            // the weight is added also avoids a division by zero.
            if (length <= 0.0f)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += w * d[c] / length;
            weight += w;
        }
        // Opposing light cancels: weights 3 and 1 from opposite sides give a vector of length 0.5.
        // With no light gathered the direction stays zero.
        if (weight > 0.0)
            for (int c = 0; c < 3; ++c)
                directions[3 * i + c] = float(sum[c] / weight);
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            int32_t cluster = texelMap[int64_t(y) * width + x];
            float zero[3] = {0, 0, 0};
            EncodeDirection(cluster >= 0 && cluster < m_Count ? &directions[3 * size_t(cluster)] : zero,
                            destination + int64_t(y) * pitch + 4 * x);
        }
}
} // namespace Enlighten
