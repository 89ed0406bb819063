#pragma once
// The comparison of a drawn canvas picture with the NumPy rasterisation of
// Tests/Fixtures/canvas_draw_model.py: only the pixels the model marks as away from every quad's
// edge (alpha 255) compare, each channel within 2 of 255.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
// The compared pixels that differ by more than 2 in a channel (the first five reported as
// failures); the number compared in compared.
inline int CanvasPictureMismatches(const GLTestImage& image, const GLTestImage& reference, int& compared)
{
    int wrong = 0;
    compared = 0;
    for (int y = 0; y < reference.GetHeight(); ++y)
        for (int x = 0; x < reference.GetWidth(); ++x)
        {
            const GLTestColor want = reference.At(x, y);
            if (want.a != 255)
                continue;
            ++compared;
            const GLTestColor got = image.At(x, y);
            if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2)
            {
                if (wrong < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " against "
                                  << int(want.r) << " " << int(want.g) << " " << int(want.b);
                ++wrong;
            }
        }
    return wrong;
}
} // namespace morix::test
