// The kept inverse: the same bits give the kept answer, any other bits InvertFull's own,
// singular matrices included.
#include "Foundation/Math/MatrixInverseCache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
bool SameBits(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0; }

TEST(MatrixInverseCache, AnswersAsInvertFullForEachMatrixInTurn)
{
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.Get(0, 3) = 3.0f;
    Matrix4x4f scaled = moved;
    scaled.Get(1, 1) = 2.0f;
    Matrix4x4f nudged = scaled;
    // One bit of one element.
    uint32_t bits;
    std::memcpy(&bits, &nudged.Get(1, 1), 4);
    ++bits;
    std::memcpy(&nudged.Get(1, 1), &bits, 4);
    Matrix4x4f singular = scaled;
    singular.Get(2, 2) = 0.0f;
    const Matrix4x4f sequence[] = {moved, moved, scaled, nudged, singular, singular, scaled, moved};

    MatrixInverseCache cache;
    for (const Matrix4x4f& matrix : sequence)
    {
        Matrix4x4f expected, kept;
        const bool invertible = matrix.InvertFull(expected);
        // Something else in the output first: the answer overwrites it.
        kept.Get(3, 0) = 7.0f;
        EXPECT_EQ(cache.Invert(matrix, kept), invertible);
        EXPECT_TRUE(SameBits(kept, expected));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
