#pragma once
// Where a video frame lands on its target: the placement rectangle for an aspect-ratio mode and
// the cube-map layout picked from an output texture's proportions. Pure functions, so the
// drawing code and its tests share one definition.

namespace morix
{
// The video's rectangle in target coordinates (0 to 1 on both axes, origin bottom left).
struct VideoPlacementRect
{
    float x0 = 0.0f;
    float y0 = 0.0f;
    float sx = 0.0f;
    float sy = 0.0f;
};

enum VideoAspectRatio
{
    kVideoAspectNoScaling = 0,
    kVideoAspectFitVertically = 1,
    kVideoAspectFitHorizontally = 2,
    kVideoAspectFitInside = 3,
    kVideoAspectFitOutside = 4,
    kVideoAspectStretch = 5,
};

// Places a vw x vh video on a W x H target with the eye offset m. Modes outside 0 to 5 place as
// fit horizontally (the default mode). Returns false when the rectangle has no area or is not
// finite (an empty target, say): an orthographic projection built from it would be non-finite,
// so the caller skips the draw.
bool ComputeVideoPlacement(int aspectRatio, float targetWidth, float targetHeight, float videoWidth, float videoHeight, float eyeOffset,
                           VideoPlacementRect& out);

// The four cube-map source layouts, by the output texture's width / height.
enum VideoCubeLayout
{
    kVideoCubeVerticalCross = 0,
    kVideoCubeHorizontalCross = 1,
    kVideoCubeVerticalStrip = 2,
    kVideoCubeHorizontalStrip = 3,
};

struct VideoCubeCell
{
    int column = 0;
    int row = 0; // row 0 at the bottom
};

VideoCubeLayout ChooseVideoCubeLayout(float ratio);
void GetVideoCubeLayoutGrid(VideoCubeLayout layout, int& columns, int& rows);
// The cell of cube face 0 to 5 (the render texture's face order) for a layout.
VideoCubeCell GetVideoCubeFaceCell(VideoCubeLayout layout, int face);
// Face quads run from (0, 1) to (1, 0), flipped vertically, except face 5 of the vertical cross,
// which runs from (1, 0) to (0, 1), flipped horizontally.
bool IsVideoCubeFaceFlippedHorizontally(VideoCubeLayout layout, int face);
} // namespace morix
