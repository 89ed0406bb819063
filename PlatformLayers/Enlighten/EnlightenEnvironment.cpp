/*
 * Turns a cube map into a flat list of directional light samples and gathers light from that list.
 * Set walks the texels by face, row and column, gets each direction and solid angle from
 * CubeTexelDirection, and projects the colour onto the SH basis through EvaluateSh9. Irradiance
 * sums the stored samples directly and does not read the SH coefficients. Until Set has accepted a
 * cube, Irradiance gives black.
 */
#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"

#include <cmath>

namespace Enlighten
{
void CubeTexelDirection(int face, int x, int y, int resolution, float direction[3], float& solidAngle)
{
    // Samples at the texel's centre: at resolution 8, x = 0 gives s = 2 * 0.5 / 8 - 1 = -0.875 and
    // x = 7 gives 0.875.
    float s = 2.0f * (float(x) + 0.5f) / float(resolution) - 1.0f;
    float t = 2.0f * (float(y) + 0.5f) / float(resolution) - 1.0f;
    float d[3];
    switch (face)
    {
        case 0: d[0] = 1.0f, d[1] = -t, d[2] = -s; break;
        case 1: d[0] = -1.0f, d[1] = -t, d[2] = s; break;
        case 2: d[0] = s, d[1] = 1.0f, d[2] = t; break;
        case 3: d[0] = s, d[1] = -1.0f, d[2] = -t; break;
        case 4: d[0] = s, d[1] = -t, d[2] = 1.0f; break;
        default: d[0] = -s, d[1] = -t, d[2] = -1.0f; break;
    }
    float squared = 1.0f + s * s + t * t;
    float length = std::sqrt(squared);
    for (int c = 0; c < 3; ++c)
        direction[c] = d[c] / length;
    float texel = 2.0f / float(resolution);
    solidAngle = texel * texel / (squared * length);
}

void EvaluateSh9(const float d[3], float basis[9])
{
    float x = d[0], y = d[1], z = d[2];
    basis[0] = 0.282095f;
    basis[1] = 0.488603f * y;
    basis[2] = 0.488603f * z;
    basis[3] = 0.488603f * x;
    basis[4] = 1.092548f * x * y;
    basis[5] = 1.092548f * y * z;
    basis[6] = 0.315392f * (3.0f * z * z - 1.0f);
    basis[7] = 1.092548f * x * z;
    basis[8] = 0.546274f * (x * x - y * y);
}

void Environment::Set(int cubeResolution, const float* rgba)
{
    // Clearing first lets sh accumulate from zero, and leaves the environment absent if the input
    // is refused below.
    Clear();
    if (cubeResolution <= 0 || !rgba)
        return;
    present = true;
    resolution = cubeResolution;
    texels.resize(size_t(6) * cubeResolution * cubeResolution * 7);
    float* out = texels.data();
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < cubeResolution; ++y)
            for (int x = 0; x < cubeResolution; ++x, out += 7, rgba += 4)
            {
                CubeTexelDirection(face, x, y, cubeResolution, out, out[3]);
                float basis[9];
                EvaluateSh9(out, basis);
                for (int c = 0; c < 3; ++c)
                {
                    out[4 + c] = rgba[c];
                    // Weighting by solid angle makes this a sum over the sphere: texels near a
                    // face's corners cover less of it and count for less.
                    for (int k = 0; k < 9; ++k)
                        sh[c][k] += rgba[c] * basis[k] * out[3];
                }
            }
}

void Environment::Clear()
{
    present = false;
    resolution = 0;
    texels.clear();
    for (auto& channel : sh)
        for (float& coefficient : channel)
            coefficient = 0.0f;
}

void Environment::Irradiance(const float normal[3], float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    // Written as i + 7 <= size because size - 7 would wrap round for an empty list.
    for (size_t i = 0; i + 7 <= texels.size(); i += 7)
    {
        const float* texel = &texels[i];
        float cosine = normal[0] * texel[0] + normal[1] * texel[1] + normal[2] * texel[2];
        if (cosine <= 0.0f)
            continue;
        float weight = cosine * texel[3];
        for (int c = 0; c < 3; ++c)
            out[c] += texel[4 + c] * weight;
    }
}
} // namespace Enlighten
