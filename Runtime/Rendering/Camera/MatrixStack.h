#pragma once
// Fixed-depth stack of 4x4 matrices, used to save and restore the graphics device's
// transformation matrices. Not thread-safe: one stack belongs to the thread that drives the
// graphics state (the main thread for the three stacks of the graphics layer).

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
class MatrixStack
{
public:
    static constexpr int32_t kMaxDepth = 16;

    // A new stack is reset: depth 1 with the identity on top.
    MatrixStack() { Reset(); }

    void Reset();
    // Duplicates the top; a full stack logs "Matrix stack full depth reached" and is kept.
    void Push();
    // Stores the matrix into the current top, then grows by one slot whose content is what
    // that slot held before; a later Pop makes the stored matrix the top again. A full stack
    // logs "Matrix stack full depth reached" and is kept.
    void PushWith(const Matrix4x4f& matrix);
    // A stack of depth 1 logs "Matrix stack empty" and is kept.
    void Pop();

    void SetTop(const Matrix4x4f& matrix) { m_Matrices[m_Depth - 1] = matrix; }
    void LoadIdentity() { m_Matrices[m_Depth - 1].SetIdentity(); }
    // top = top * matrix.
    void MultiplyTop(const Matrix4x4f& matrix);

    const Matrix4x4f& GetTop() const { return m_Matrices[m_Depth - 1]; }
    // A slot outside 0..15 is logged and answers the top.
    const Matrix4x4f& GetAt(int32_t index) const;
    int32_t GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int32_t m_Depth = 1;
};
} // namespace morix
