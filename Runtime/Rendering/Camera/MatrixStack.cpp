/*
 * Keeps the matrices in a fixed array with the top at m_Depth - 1. Depth stays within 1 to 16, so
 * there is a top to read at any time; a push or pop that would leave that range changes nothing.
 */
#include "Runtime/Rendering/Camera/MatrixStack.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push()
{
    if (m_Depth > kMaxDepth - 1)
    {
        PostLogMessage("Matrix stack full depth reached", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return;
    }
    m_Matrices[m_Depth] = m_Matrices[m_Depth - 1];
    ++m_Depth;
}

void MatrixStack::PushWith(const Matrix4x4f& matrix)
{
    if (m_Depth > kMaxDepth - 1)
    {
        PostLogMessage("Matrix stack full depth reached", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth < 2)
    {
        PostLogMessage("Matrix stack empty", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return;
    }
    // The popped matrix stays in its slot until something overwrites it.
    --m_Depth;
}

void MatrixStack::MultiplyTop(const Matrix4x4f& matrix) { m_Matrices[m_Depth - 1] *= matrix; }

// The check is against the array and not the depth, so a slot above the top answers its left-over
// content.
const Matrix4x4f& MatrixStack::GetAt(int32_t index) const
{
    if (index < 0 || index >= kMaxDepth)
    {
        MORIX_LOG_ERROR("Matrix stack slot %d out of range", index);
        return GetTop();
    }
    return m_Matrices[index];
}
} // namespace morix
