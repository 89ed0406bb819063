#pragma once
// The inverse of the matrix last given, kept beside that matrix: the same bits again give the
// kept inverse without the work. For matrices that rarely change between frames (a camera's
// view, projection and view-projection), so that each frame pays a compare, not an inverse.
// The answer is InvertFull's for the same bits, singular matrices included.
//
// Threads: one owner; no locks.

#include <cstring>

#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
class MatrixInverseCache
{
public:
    // InvertFull of matrix into out: the inverse and true, or zeros and false when singular.
    bool Invert(const Matrix4x4f& matrix, Matrix4x4f& out)
    {
        if (!m_Known || std::memcmp(m_Source.m_Data, matrix.m_Data, sizeof(m_Source.m_Data)) != 0)
        {
            m_Source = matrix;
            m_Invertible = matrix.InvertFull(m_Inverse);
            m_Known = true;
        }
        out = m_Inverse;
        return m_Invertible;
    }
    void Forget() { m_Known = false; }

private:
    Matrix4x4f m_Source;
    Matrix4x4f m_Inverse;
    bool m_Invertible = false;
    bool m_Known = false;
};
} // namespace morix
