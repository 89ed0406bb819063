#pragma once
// The checks both devices make on the scripted GUI picture (GUIScriptPicture.h): the first
// repaint against the model at the rects the script reports (the label's and the window title's
// text inside the areas the model leaves them), then a recorded click on the toggle
// and a recorded drag of the window's title strip, after which the window is declared where the
// drag left it and the next repaint's picture follows it (and the toggle shows its "on" texture).
// Pixels the model predicts exactly must match within 2 a channel (a mismatch writes both
// images as PNG). The model of the picture before the input, and the model with the toggle off,
// must both fail on the picture after it: the comparison sees where the window and the toggle
// are.
//
// Threads: main thread only.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIScriptPicture.h"

namespace morix::test
{
// Pixels of text brightness (every channel above 215: the skin's text colour is 230, its
// backgrounds and borders darker) inside the GUI rect x0 <= x < x1, y0 <= y < y1 (rows from the
// top).
inline int TextPixels(const GLTestImage& image, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const GLTestColor c = image.At(x, GUIScriptPictureScene::kHeight - 1 - y);
            count += c.r > 215 && c.g > 215 && c.b > 215 ? 1 : 0;
        }
    return count;
}

// frame draws one frame (the cameras' clear, then the GUI's repaint) and reads it back; device
// names the PNG files a mismatch writes.
inline void CheckScriptedGUIPicture(GUIScriptPictureScene& scene, const std::function<GLTestImage()>& frame, const std::string& device)
{
    using Scene = GUIScriptPictureScene;
    constexpr int kPixels = Scene::kWidth * Scene::kHeight;
    ASSERT_NE(scene.Skin(), nullptr);
    const std::string before = Scene::Describe();
    ASSERT_EQ(before, "box 16 16 120 72\nlabel 24 40 104 24\ntoggle 16 108 24 24 0\nwindow 176 24 120 96\n");
    {
        SCOPED_TRACE("before the input");
        const GLTestImage image = frame();
        const std::string reference = Scene::Reference(Scene::Describe(), false);
        const Scene::Comparison result = Scene::Compare(image, reference);
        EXPECT_TRUE(ImagesMatch(image, Scene::ExpectedPicture(image, reference), 2, "ScriptedGUI-before-" + device));
        EXPECT_GT(result.exact, kPixels * 9 / 10);
        EXPECT_GT(result.inked, 30) << "the label's text is drawn";
        EXPECT_GT(TextPixels(image, 184, 24, 288, 52), 15) << "the window's title is drawn in its strip";
    }

    // A click inside the toggle, then the window's title strip grabbed 60 right and 8 down of
    // its corner, dragged by (-40, +100) in two steps and let go.
    Scene::Play({Scene::Mouse(InputEvent::kMouseDown, 28, 120), Scene::Mouse(InputEvent::kMouseUp, 28, 120),
                 Scene::Mouse(InputEvent::kMouseDown, 236, 32), Scene::Mouse(InputEvent::kMouseDrag, 216, 82),
                 Scene::Mouse(InputEvent::kMouseDrag, 196, 132), Scene::Mouse(InputEvent::kMouseUp, 196, 132)});
    EXPECT_EQ(GetInputEventQueue().GetCount(), 0) << "the controls used every event";
    const GLTestImage after = frame();
    const std::string moved = Scene::Describe();
    ASSERT_EQ(moved, "box 16 16 120 72\nlabel 24 40 104 24\ntoggle 16 108 24 24 1\nwindow 136 124 120 96\n");
    {
        SCOPED_TRACE("after the drag");
        const std::string reference = Scene::Reference(moved, true);
        const Scene::Comparison result = Scene::Compare(after, reference);
        EXPECT_TRUE(ImagesMatch(after, Scene::ExpectedPicture(after, reference), 2, "ScriptedGUI-after-" + device));
        EXPECT_GT(result.exact, kPixels * 9 / 10);
        EXPECT_GT(TextPixels(after, 144, 124, 248, 152), 15) << "the title moved with the window";
        EXPECT_EQ(TextPixels(after, 184, 24, 288, 52), 0) << "nothing of the title is left where the window was";
    }
    // The negative controls: the window where it was (unfocused, as before the click), and the
    // toggle still off.
    const Scene::Comparison unmoved = Scene::Compare(after, Scene::Reference(before, false));
    EXPECT_GT(unmoved.wrong, 5000) << "the picture did not follow the drag";
    std::string off = moved;
    off.replace(off.find(" 24 24 1\n"), 9, " 24 24 0\n");
    const Scene::Comparison toggleOff = Scene::Compare(after, Scene::Reference(off, true));
    EXPECT_GT(toggleOff.wrong, 200) << "the toggle's on texture is not drawn";
}
} // namespace morix::test
