/*
 * Small matrix and range helpers that the particle modules share. They keep no state, and each
 * result depends on the arguments alone. Matrices are read column by column, element (row, column)
 * at column * 4 + row.
 */
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"

#include <cmath>

namespace morix
{
namespace
{
void Upper3x3Columns(const Matrix4x4f& matrix, float out[12])
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            out[column * 4 + row] = matrix.m_Data[column * 4 + row];
        out[column * 4 + 3] = 0.0f;
    }
}

void Identity3x3Columns(float out[12])
{
    // Indices 0, 5 and 10 are the diagonal of three columns of four floats; the fourth float of
    // each column stays 0.
    for (int i = 0; i < 12; ++i)
        out[i] = (i % 5 == 0 && i < 11) ? 1.0f : 0.0f;
}
} // namespace

bool BuildSpaceConversionRotations(bool systemInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& first, const Matrix4x4f& second,
                                   float in[12], float out[12])
{
    if (systemInWorldSpace == moduleInWorldSpace)
    {
        Identity3x3Columns(in);
        Identity3x3Columns(out);
        return false;
    }
    // The two matrices swap roles with the system's space, so one pair of arguments serves both
    // directions.
    Upper3x3Columns(systemInWorldSpace ? first : second, in);
    Upper3x3Columns(systemInWorldSpace ? second : first, out);
    return true;
}

ParticleRangeRemap BuildRangeRemap(float lo, float hi)
{
    // The range 2..4 gives scale 0.5 and offset -1, so 3 maps to 0.5. The threshold keeps a nearly
    // empty range from dividing by zero.
    const float scale = std::fabs(hi - lo) > 1e-9f ? 1.0f / (hi - lo) : lo;
    return {scale, -lo * scale};
}

Matrix3x3f BuildModuleSpaceBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                 const Vector3f& emitterScale)
{
    Matrix3x3f basis = Matrix3x3f::Identity();
    if (simulationInWorld == moduleInWorld)
    {
        if (simulationInWorld)
        {
            basis(0, 0) = emitterScale.x;
            basis(1, 1) = emitterScale.y;
            basis(2, 2) = emitterScale.z;
        }
        return basis;
    }
    const Matrix4x4f& source = simulationInWorld ? localToWorld : worldToLocal;
    const float scale[3] = {emitterScale.x, emitterScale.y, emitterScale.z};
    // Scaling whole columns applies the emitter scale to a vector's components before the rotation
    // does.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            basis(row, column) = source.m_Data[column * 4 + row] * (simulationInWorld ? 1.0f : scale[column]);
    return basis;
}
} // namespace morix
