/*
 * Computes where a video's picture goes on its target and which cell of a cube-map source holds
 * each face. ComputeVideoPlacement clears the result, fills it directly or through one of two fit
 * helpers, then rejects unusable rectangles. The cube functions share the VideoCubeLayout value,
 * which indexes the grid and cell tables, so table rows and enum values must stay in step.
 */
#include "Modules/Video/VideoPlacement.h"

#include <cmath>

namespace morix
{
namespace
{
// Fills the target's height and derives the width from the video's proportions. A 100 x 100 video
// on a 200 x 100 target with m = 0 gets width 100, so sx = 0.5 and x0 = 0.25.
void PlaceFitVertically(float W, float H, float vw, float vh, float m, VideoPlacementRect& out)
{
    const float vhGuard = vh == 0.0f ? 1.0f : vh;
    const float width = vw * H / vhGuard;
    out.sx = width / W;
    out.sy = 1.0f;
    out.x0 = m / 2.0f + (W - width) / (2.0f * W);
    out.y0 = 0.0f;
}

// Fills the width, enlarged by the size of m. For a 200 x 100 video on a 100 x 100 target with m =
// 0.5, a is 1.5 and the height 75, so sy = 0.75 and y0 = 0.125.
void PlaceFitHorizontally(float W, float H, float vw, float vh, float m, VideoPlacementRect& out)
{
    const float a = std::fabs(m) + 1.0f;
    const float vwGuard = vw == 0.0f ? 1.0f : vw;
    const float height = vh * (W / vwGuard) * a;
    out.sx = a;
    out.sy = height / H;
    // With sx = 1 + |m|, the rectangle covers 0 to 1 for either sign: m = -0.2 spans -0.2 to 1, m
    // = 0.2 spans 0 to 1.2.
    out.x0 = m < 0.0f ? m : 0.0f;
    out.y0 = (H - height) / (2.0f * H);
}
} // namespace

bool ComputeVideoPlacement(int aspectRatio, float W, float H, float vw, float vh, float m, VideoPlacementRect& out)
{
    out = VideoPlacementRect();
    const float a = std::fabs(m) + 1.0f;
    const float HGuard = H == 0.0f ? 1.0f : H;
    const float vhGuard = vh == 0.0f ? 1.0f : vh;
    // True when the video is wider in proportion than the enlarged target. A 16:9 video on a 4:3
    // target (1.78 against 1.33) fits horizontally, leaving bars above and below. On equal ratios
    // both helpers give the same rectangle.
    const bool wider = (W / HGuard) * a < vw / vhGuard;
    switch (aspectRatio)
    {
        case kVideoAspectNoScaling:
            out.sx = vw / W;
            out.sy = vh / H;
            out.x0 = m / 2.0f + (W - vw) / (2.0f * W);
            out.y0 = (H - vh) / (2.0f * H);
            break;
        case kVideoAspectFitVertically: PlaceFitVertically(W, H, vw, vh, m, out); break;
        case kVideoAspectFitInside:
            if (wider)
                PlaceFitHorizontally(W, H, vw, vh, m, out);
            else
                PlaceFitVertically(W, H, vw, vh, m, out);
            break;
        case kVideoAspectFitOutside:
            // The opposite choice from fit inside, so the picture overflows: 16:9 on 4:3 fits
            // vertically with sx = 1.33 and x0 = -0.17.
            if ((W / HGuard) * a > vw / vhGuard)
                PlaceFitHorizontally(W, H, vw, vh, m, out);
            else
                PlaceFitVertically(W, H, vw, vh, m, out);
            break;
        case kVideoAspectStretch:
            out.sx = a;
            out.sy = 1.0f;
            out.x0 = m < 0.0f ? m : 0.0f;
            out.y0 = 0.0f;
            break;
        default: // fit horizontally, also for unknown modes
            PlaceFitHorizontally(W, H, vw, vh, m, out);
            break;
    }
    // Catches the divisions by W and H that have no guard above; a zero W, for instance, makes sx
    // infinite or NaN.
    const bool finite = std::isfinite(out.x0) && std::isfinite(out.y0) && std::isfinite(out.sx) && std::isfinite(out.sy);
    return finite && out.sx != 0.0f && out.sy != 0.0f;
}

// The limits lie midway between the layouts' own proportions: 11/24 between 1/6 and 3/4, 11/3
// between 4/3 and 6. A ratio of exactly 1 gives the horizontal cross.
VideoCubeLayout ChooseVideoCubeLayout(float ratio)
{
    const float low = 11.0f / 24.0f;
    const float high = 11.0f / 3.0f;
    if (ratio <= low)
        return kVideoCubeVerticalStrip;
    if (ratio < 1.0f)
        return kVideoCubeVerticalCross;
    if (ratio < high)
        return kVideoCubeHorizontalCross;
    return kVideoCubeHorizontalStrip;
}

void GetVideoCubeLayoutGrid(VideoCubeLayout layout, int& columns, int& rows)
{
    static const int kGrid[4][2] = {{3, 4}, {4, 3}, {1, 6}, {6, 1}};
    const int value = int(layout);
    // A value outside the enum falls back to the horizontal cross, 4 columns by 3 rows.
    const int index = value >= 0 && value < 4 ? value : int(kVideoCubeHorizontalCross);
    columns = kGrid[index][0];
    rows = kGrid[index][1];
}

VideoCubeCell GetVideoCubeFaceCell(VideoCubeLayout layout, int face)
{
    // Outer index is the layout, inner index the face, each entry being column then row. In the
    // vertical strip face 0 is therefore in the top cell, row 5.
    static const VideoCubeCell kCells[4][6] = {
        {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {1, 2}, {1, 0}},
        {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {3, 1}},
        {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
    };
    const int value = int(layout);
    if (value < 0 || value >= 4 || face < 0 || face >= 6)
        return VideoCubeCell();
    return kCells[value][face];
}

bool IsVideoCubeFaceFlippedHorizontally(VideoCubeLayout layout, int face) { return layout == kVideoCubeVerticalCross && face == 5; }
} // namespace morix
