#pragma once
// The world canvas scene the canvas pictures draw on each device: a perspective camera, a world
// canvas placed in front of it with an opaque and a half transparent quad, the description of the
// scene that Tests/Fixtures/canvas_draw_model.py turns into the expected picture, the canvas
// steps of a frame as the player runs them, and the checks of the drawn picture against the
// model's.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Rendering/CanvasRendering.h"
#include "Modules/UI/Tests/Fixtures/CanvasPictureCompare.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
// A quad in canvas units, cut by its clip rectangle when clipped.
struct CanvasQuadDesc
{
    float x0, y0, x1, y1;
    ColorRGBA color;
    bool clipped = false;
    Rectf clip{0.0f, 0.0f, 0.0f, 0.0f};
};

// The model's lines of the quads.
inline std::string CanvasQuadLines(const std::vector<CanvasQuadDesc>& quads)
{
    std::ostringstream text;
    for (const CanvasQuadDesc& quad : quads)
    {
        text << "quad " << quad.x0 << " " << quad.y0 << " " << quad.x1 << " " << quad.y1 << " " << quad.color.r << " " << quad.color.g << " "
             << quad.color.b << " " << quad.color.a;
        if (quad.clipped)
            text << " " << quad.clip.x << " " << quad.clip.y << " " << quad.clip.x + quad.clip.width << " " << quad.clip.y + quad.clip.height;
        text << "\n";
    }
    return text.str();
}

// The canvas steps of a frame at positions 23, 79 and 93, before the display's cameras render.
inline void RunCanvasFrameSteps()
{
    UpdateRootCanvasRects();
    AlignCameraCanvases();
    WillRenderCanvases();
    EmitCanvasesToOffscreenCameras();
    EmitCanvasesToOnscreenCameras();
}

// The scene's camera (made by the caller at (0, 0, -10) looking along z): 60 degrees, 0.3 to 100.
inline void SetUpWorldCanvasCamera(Camera& camera)
{
    camera.SetFieldOfView(60.0f);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(100.0f);
}

// The canvas in world mode at (0.5, -0.25, 2), 0.05 world units a canvas unit.
inline void PlaceWorldCanvas(Canvas& canvas)
{
    canvas.SetRenderMode(kRenderModeWorld);
    Transform& placed = *canvas.GetGameObject().QueryTransform();
    placed.SetPosition(Vector3f(0.5f, -0.25f, 2.0f));
    placed.SetLocalScale(Vector3f(0.05f, 0.05f, 0.05f));
}

// The canvas's quads: an opaque orange one under a half transparent blue one.
inline std::vector<CanvasQuadDesc> WorldCanvasQuads()
{
    return {
        {-60.0f, -40.0f, 30.0f, 50.0f, ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)},
        {0.0f, -70.0f, 70.0f, 10.0f, ColorRGBA(0.0f, 0.0f, 1.0f, 0.5f)},
    };
}

// The model's description of the 64 x 64 scene.
inline std::string WorldCanvasDescription()
{
    return "size 64 64\nbackground 0 0 0\nperspective 60 0.3 100 0 0 -10\nplacement 0.5 -0.25 2 0.05\n" + CanvasQuadLines(WorldCanvasQuads());
}

// The drawn picture against the model's: no compared pixel off, more than half the pixels
// compared, and the canvas on screen (a negative control against an empty picture).
inline void ExpectWorldCanvasPicture(const GLTestImage& image, const GLTestImage& reference)
{
    int compared = 0;
    EXPECT_EQ(CanvasPictureMismatches(image, reference, compared), 0);
    EXPECT_GT(compared, 64 * 64 / 2);
    int lit = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            lit += image.At(x, y).r > 100 ? 1 : 0;
    EXPECT_GT(lit, 100) << "the canvas is on screen";
}
} // namespace morix::test
