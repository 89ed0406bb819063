/*
 * Draws repeatable inputs from one 32-bit state and boils the gap between a Foundation result and
 * its reference down to a single number. TestRandom supplies the vectors, quaternions and
 * matrices, ToGlm and ToEigen carry them over to the other libraries, and MaxDifference or
 * RotationDifference yields a value to hold against a tolerance. The array conversions rely on
 * m_Data being stored column by column. Differences are taken in double, so the subtraction adds
 * no float rounding of its own.
 */
#pragma once
// Helpers shared by the math tests: deterministic pseudo-random values and conversions to
// the independent references (GLM, Eigen).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <Eigen/Dense>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"

namespace morix::test
{
// Small linear congruential generator: the same sequence on every run.
class TestRandom
{
public:
    explicit TestRandom(uint32_t seed) : m_State(seed) {}
    float Range(float low, float high)
    {
        // Unsigned overflow is part of the step: the state advances modulo 2^32.
        m_State = m_State * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, and dividing by 2^24
        // gives a fraction below 1. From seed 0 the state becomes 1013904223, the fraction about
        // 0.236, and Range(-1, 1) about -0.528.
        return low + (high - low) * static_cast<float>(m_State >> 8) / 16777216.0f;
    }
    Vector3f InsideCube(float extent) { return Vector3f(Range(-extent, extent), Range(-extent, extent), Range(-extent, extent)); }
    Quaternionf UnitQuaternion()
    {
        Quaternionf q(Range(-1, 1), Range(-1, 1), Range(-1, 1), Range(-1, 1));
        return Normalize(q);
    }
    Matrix4x4f Matrix(float extent)
    {
        Matrix4x4f m;
        for (float& element : m.m_Data)
            element = Range(-extent, extent);
        return m;
    }

private:
    uint32_t m_State;
};

inline glm::mat4 ToGlm(const Matrix4x4f& m) { return glm::make_mat4(m.m_Data); }
// GLM's constructor takes w first.
inline glm::quat ToGlm(const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }

inline Eigen::Matrix4d ToEigen(const Matrix4x4f& m)
{
    // The map reads m in place; the cast result is copied into the returned matrix, which no
    // longer refers to m.
    return Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::ColMajor>>(m.m_Data).cast<double>();
}
inline Eigen::Matrix3d ToEigen(const Matrix3x3f& m)
{
    return Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::ColMajor>>(m.m_Data).cast<double>();
}

// Largest absolute element difference.
inline double MaxDifference(const Matrix4x4f& a, const glm::mat4& b)
{
    const float* p = glm::value_ptr(b);
    double worst = 0.0;
    for (int i = 0; i < 16; ++i)
        worst = std::max(worst, std::abs(static_cast<double>(a.m_Data[i]) - p[i]));
    return worst;
}
inline double MaxDifference(const Matrix4x4f& a, const Eigen::Matrix4d& b)
{
    double worst = 0.0;
    // Goes by row and column on both sides, so storage order plays no part here.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            worst = std::max(worst, std::abs(static_cast<double>(a.Get(row, column)) - b(row, column)));
    return worst;
}
inline double MaxDifference(const Matrix3x3f& a, const Eigen::Matrix3d& b)
{
    double worst = 0.0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            worst = std::max(worst, std::abs(static_cast<double>(a.Get(row, column)) - b(row, column)));
    return worst;
}
// Largest component difference, q and -q being the same rotation.
inline double RotationDifference(const Quaternionf& a, const Quaternionf& b)
{
    double same = 0.0, opposite = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        same = std::max(same, std::abs(static_cast<double>(a[i]) - b[i]));
        opposite = std::max(opposite, std::abs(static_cast<double>(a[i]) + b[i]));
    }
    // For a = (0, 0, 0, 1) and b = (0, 0, 0, -1), same is 2 and opposite is 0, so the result is 0.
    return std::min(same, opposite);
}
inline double MaxDifference(const Vector3f& a, const Vector3f& b)
{
    return std::max({std::abs(double(a.x) - b.x), std::abs(double(a.y) - b.y), std::abs(double(a.z) - b.z)});
}
} // namespace morix::test
