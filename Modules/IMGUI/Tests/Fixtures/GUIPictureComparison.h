#pragma once
// A GUI picture against a reference model's prediction: one entry a pixel, rows from the bottom,
// "rrggbbs" where the model predicts the colour exactly and "rrggbbf" where it predicts only the
// background under free ink (text), which the pixel may leave.

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
struct GUIPictureComparison
{
    int exact = 0;     // pixels compared exactly
    int wrong = 0;     // of those, the ones off by more than 2 in a channel
    int inked = 0;     // free pixels far from the predicted background (text drawn there)
    std::string first; // the first wrong pixel
};

inline GUIPictureComparison CompareGUIPicture(const GLTestImage& image, const std::string& reference, int width, int height)
{
    GUIPictureComparison result;
    std::istringstream entries(reference);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::string entry;
            entries >> entry;
            if (entry.size() != 7)
            {
                result.wrong = width * height;
                result.first = "the reference printed no picture: " + reference.substr(0, 400);
                return result;
            }
            const int want[3] = {std::stoi(entry.substr(0, 2), nullptr, 16), std::stoi(entry.substr(2, 2), nullptr, 16),
                                 std::stoi(entry.substr(4, 2), nullptr, 16)};
            const GLTestColor c = image.At(x, y);
            const int got[3] = {c.r, c.g, c.b};
            int off = 0;
            for (int k = 0; k < 3; ++k)
                off = std::max(off, std::abs(got[k] - want[k]));
            if (entry[6] == 's')
            {
                ++result.exact;
                if (off > 2 && result.wrong++ == 0)
                    result.first = "pixel " + std::to_string(x) + ", " + std::to_string(y) + " (rows from the bottom) is " +
                                   std::to_string(got[0]) + " " + std::to_string(got[1]) + " " + std::to_string(got[2]) + ", expected " +
                                   entry;
            }
            else if (entry[6] == 'f' && off > 40)
            {
                ++result.inked;
            }
        }
    return result;
}
} // namespace morix::test
