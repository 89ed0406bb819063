/*
 * Accumulates lighting in spherical harmonics probes and evaluates them by direction. An L2 probe
 * holds nine coefficients for red, then nine for green and nine for blue; an L1 probe holds four
 * per channel in a different order. The add methods sum into what is already there, so a probe has
 * to start from known values. Evaluate and GetShaderConstants expand the same polynomial and must
 * change together.
 */
#include "Foundation/Math/SphericalHarmonicsL2.h"

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
namespace
{
// 16 pi / 17: the normalisation that makes the probe's peak the light's colour.
constexpr float kDirectionalLightNormalization = 2.956793f;
} // namespace

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kCoefficientCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kCoefficientCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBA& color)
{
    // Only the constant term of each channel changes, so on a zeroed probe a red of 0.2 evaluates
    // to 0.2 in any direction. Alpha is ignored.
    sh[0] += color.r;
    sh[9] += color.g;
    sh[18] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBA& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;
    // The basis functions at the light's direction, in the coefficient order Evaluate reads:
    // constant, y, z, x, xy, yz, zz, xz, xx - yy. The direction is not normalised here and should
    // have unit length.
    const float basis[9] = {
        0.2820948f,
        -y * 0.48860252f,
        z * 0.48860252f,
        -x * 0.48860252f,
        x * y * 1.0925485f,
        -y * z * 1.0925485f,
        (z * z - 0.33333334f) * 0.9461747f,
        -x * z * 1.0925485f,
        (x * x - y * y) * 0.54627424f,
    };
    const float channels[3] = {color.r, color.g, color.b};
    for (int channel = 0; channel < 3; ++channel)
    {
        const float s = channels[channel] * kDirectionalLightNormalization;
        for (int i = 0; i < 9; ++i)
            sh[channel * 9 + i] += basis[i] * kSHProjectionConstants[i] * s;
    }
}

void SphericalHarmonicsL2::Evaluate(const Vector3f* directions, ColorRGBA* results, int count) const
{
    for (int index = 0; index < count; ++index)
    {
        const float x = directions[index].x, y = directions[index].y, z = directions[index].z;
        float value[3];
        for (int channel = 0; channel < 3; ++channel)
        {
            const float* c = sh + channel * 9;
            // Coefficient 6 stands for 3z^2 - 1, so its -1 part is folded into the constant term.
            // This form assumes unit directions.
            value[channel] = (c[0] - c[6]) + c[3] * x + c[1] * y + c[2] * z + c[4] * x * y + c[5] * y * z + 3.0f * c[6] * z * z +
                             c[7] * x * z + c[8] * (x * x - y * y);
        }
        results[index] = ColorRGBA(value[0], value[1], value[2], 1.0f);
    }
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[7]) const
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = sh + channel * 9;
        // Regroups the polynomial into dot products: the first three vectors pair with (x, y, z,
        // 1), the next three with (xy, yz, zz, xz), and the last holds each channel's xx - yy
        // factor.
        out[channel] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
        out[3 + channel] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
    }
    out[6] = Vector4f(sh[8], sh[17], sh[26], 1.0f);
}

void SphericalHarmonicsL2::AddWeightedL1(const SphericalHarmonicsL1& probe, float weight)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* l1 = probe.sh + channel * 4;
        float* c = sh + channel * 9;
        // L1 stores constant, x, y, z while L2 keeps x at index 3, hence the crossed indices. The
        // linear terms enter at twice the weight: with 0.5 the constant is halved and the linear
        // terms are added in full.
        c[0] += weight * l1[0];
        c[1] += weight * 2.0f * l1[2];
        c[2] += weight * 2.0f * l1[3];
        c[3] += weight * 2.0f * l1[1];
    }
}

void SphericalHarmonicsL1::SetZero()
{
    for (float& coefficient : sh)
        coefficient = 0.0f;
}

void SphericalHarmonicsL1::AddWeighted(const SphericalHarmonicsL1& other, float weight)
{
    for (int i = 0; i < 12; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL1::SetFromL2(const SphericalHarmonicsL2& probe)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = probe.sh + channel * 9;
        // The five quadratic coefficients of each channel are dropped; the other four are copied
        // unscaled into the constant, x, y, z order.
        sh[channel * 4 + 0] = c[0];
        sh[channel * 4 + 1] = c[3];
        sh[channel * 4 + 2] = c[1];
        sh[channel * 4 + 3] = c[2];
    }
}
} // namespace morix
