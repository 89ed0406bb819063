// A style's state choice and content layout against independent Python models of their rules
// (Tests/Fixtures/GUIStyleReference.py, float32 for the layout), and the flags and tooltips a
// control derives from its ID.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/IMGUI/Tests/Fixtures/GUITestFixtures.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string StyleReference() { return test::ReadGUIFixture("GUIStyleReference.py"); }

// Nine digits let the model read back exactly the same 32-bit float. The longest such text is far
// shorter than the 32 bytes of the buffer.
std::string Float(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// Holds one real texture for each test. A style refers to its background by instance ID, and the
// state choice counts it only while a live object answers to that ID, so a made-up number would
// not do.
class GUIStyleDrawingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        texture = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(texture, nullptr);
    }
    void TearDown() override
    {
        // A test may delete the texture itself and set the pointer to null; the check keeps it
        // from being deleted a second time.
        if (texture != nullptr)
            Object::Delete(texture);
    }
    Texture2D* texture = nullptr;
};

// Every combination of the four flags, on or off, enabled or not, and which of the four states
// of the half in use have a background.
TEST_F(GUIStyleDrawingTest, TheDrawnStateMatchesTheModelForEveryCombination)
{
    // The loops run through 2 * 2 * 8 * 16 = 512 cases, all against this one state, of which only
    // the enabled flag changes.
    GUIState& gui = GetGUIState(7);
    std::string input;
    std::vector<int> engine;
    for (int on = 0; on < 2; ++on)
        for (int enabled = 0; enabled < 2; ++enabled)
            for (int flags = 0; flags < 8; ++flags)
                for (int backgrounds = 0; backgrounds < 16; ++backgrounds)
                {
                    GUIStyle style;
                    int bg[8] = {};
                    for (int k = 0; k < 4; ++k)
                        if ((backgrounds >> k) & 1)
                        {
                            // The states lie in two halves of four, off first and then on: with on
                            // = 1 and k = 2 this is index 6. The array mirrors the style for the
                            // model.
                            bg[on * 4 + k] = 1;
                            style.m_States[on * 4 + k].m_Background = texture->GetInstanceID();
                        }
                    // The other half's backgrounds must not matter.
                    style.m_States[(1 - on) * 4 + 1].m_Background = texture->GetInstanceID();
                    // Each bit of flags is one condition, so 5 means hover and focus without
                    // active.
                    const bool hover = flags & 1, active = flags & 2, focus = flags & 4;
                    gui.enabled = enabled;
                    engine.push_back(GetGUIStyleDrawState(style, gui, hover, active, on != 0, focus));
                    input += "state " + std::to_string(on) + " " + std::to_string(enabled) + " " + std::to_string(hover) + " " +
                             std::to_string(active) + " " + std::to_string(focus);
                    // The background placed in the unused half is sent to the model as 0. If the
                    // engine took it into account, its choice would differ from the model's.
                    for (int k = 0; k < 8; ++k)
                        input += " " + std::to_string(bg[k]);
                    input += "\n";
                }
    // Display 7's state is shared with the other tests, which expect it enabled.
    gui.enabled = 1;
    // All cases go to Python in one run and the answers are read back in the same order, which
    // saves starting the interpreter for every case.
    std::istringstream model(test::RunPythonReference(StyleReference(), input));
    for (size_t i = 0; i < engine.size(); ++i)
    {
        // Set anew for each case, so if the model prints too few answers, the one before is not
        // compared again.
        int expected = -1;
        model >> expected;
        ASSERT_EQ(engine[i], expected) << "case " << i;
    }
}

TEST_F(GUIStyleDrawingTest, AStateWhoseTextureIsGoneHasNoBackground)
{
    GUIStyle style;
    style.m_States[kGUIStyleHover].m_Background = texture->GetInstanceID();
    GUIState& gui = GetGUIState(7);
    EXPECT_EQ(GetGUIStyleDrawState(style, gui, true, false, false, false), kGUIStyleHover);
    // The style still holds the ID, but nothing answers to it any more. The ID is looked up at
    // each choice, so hover falls back to normal without the style being touched.
    Object::Delete(texture);
    texture = nullptr;
    EXPECT_EQ(GetGUIStyleDrawState(style, gui, true, false, false, false), kGUIStyleNormal);
}

TEST(GUIStyleLayout, MatchesTheModelOverSeededRectsSizesAlignmentsAndImagePositions)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-50.0f, 200.0f), size(0.0f, 160.0f), offset(-8.0f, 8.0f);
    std::string input;
    std::vector<GUIContentLayout> engine;
    for (int i = 0; i < 600; ++i)
    {
        const Rectf r(position(random), position(random), size(random), size(random));
        // An image of width 0 or of positive height (a zero height with a width divides by 0).
        Vector2f image(0.0f, 0.0f);
        // Gives whole sizes from 1 to 160, never zero. About a quarter of the cases keep the empty
        // image.
        if (random() % 4 != 0)
            image = Vector2f(std::floor(size(random)) + 1.0f, std::floor(size(random)) + 1.0f);
        const Vector2f text = random() % 5 == 0 ? Vector2f(0.0f, 0.0f) : Vector2f(size(random), size(random) * 0.3f);
        // Runs from -1 to 4, one step beyond the valid 0 to 3 on either side; the alignment below
        // does the same around 0 to 8. The cast comes before the subtraction, as an unsigned 0 - 1
        // would wrap to a huge number.
        const int32_t imagePosition = static_cast<int32_t>(random() % 6) - 1;
        const int32_t alignment = static_cast<int32_t>(random() % 11) - 1;
        const Vector2f contentOffset = random() % 2 == 0 ? Vector2f(0.0f, 0.0f) : Vector2f(offset(random), offset(random));
        engine.push_back(LayoutGUIStyleContent(r, image, text, imagePosition, alignment, contentOffset));
        input += "layout " + Float(r.x) + " " + Float(r.y) + " " + Float(r.width) + " " + Float(r.height) + " " + Float(image.x) + " " +
                 Float(image.y) + " " + Float(text.x) + " " + Float(text.y) + " " + std::to_string(imagePosition) + " " +
                 std::to_string(alignment) + " " + Float(contentOffset.x) + " " + Float(contentOffset.y) + "\n";
    }
    std::istringstream model(test::RunPythonReference(StyleReference(), input));
    for (size_t i = 0; i < engine.size(); ++i)
    {
        const GUIContentLayout& l = engine[i];
        // The twelve values stand in the order in which the model prints them.
        const float values[12] = {l.imageRect.x,    l.imageRect.y,     l.imageRect.width, l.imageRect.height, l.textRect.x,  l.textRect.y,
                                  l.textRect.width, l.textRect.height, l.totalSize.x,     l.totalSize.y,      l.imageSize.x, l.imageSize.y};
        for (int k = 0; k < 12; ++k)
        {
            double expected = 0.0;
            model >> expected;
            // The comparison is exact, without a tolerance: the model also computes in 32-bit
            // floats, so a changed order of operations in the layout can fail here through
            // rounding alone.
            ASSERT_EQ(values[k], static_cast<float>(expected)) << "case " << i << " value " << k;
        }
    }
}

TEST(GUIStyleLayout, TheEdgeCasesOfNarrowImagesAndStrayAlignments)
{
    // Image left in a rect narrower than the text: the image shrinks to nothing and the text
    // starts at the content's left.
    GUIContentLayout layout =
        LayoutGUIStyleContent(Rectf(10, 10, 50, 20), Vector2f(16, 16), Vector2f(80, 12), kGUIImageLeft, 0, Vector2f());
    // The text needs 80 of the 50 units available, which leaves nothing for the image. The width
    // of the text is not cut, so the total is 80 and wider than the rect.
    EXPECT_EQ(layout.imageSize, Vector2f(0, 0));
    EXPECT_EQ(layout.totalSize.x, 80.0f);
    EXPECT_EQ(layout.imageRect, Rectf(0, 0, 0, 0));
    EXPECT_EQ(layout.textRect.x, 10.0f);
    // With room the text starts one unit after the image, which the total width leaves out.
    layout = LayoutGUIStyleContent(Rectf(10, 10, 200, 20), Vector2f(16, 16), Vector2f(80, 12), kGUIImageLeft, 0, Vector2f());
    EXPECT_EQ(layout.imageRect, Rectf(10, 10, 16, 16));
    EXPECT_EQ(layout.textRect.y, 12.0f);
    // 10 for the left edge, 16 for the image and 1 for the gap make 27. The total is 16 + 80 = 96,
    // without the gap.
    EXPECT_EQ(layout.textRect.x, 27.0f);
    EXPECT_EQ(layout.totalSize.x, 96.0f);
    // An alignment outside 0 to 8, and an image position outside 0 to 3.
    layout = LayoutGUIStyleContent(Rectf(10, 10, 200, 100), Vector2f(0, 0), Vector2f(40, 12), kGUITextOnly, 42, Vector2f());
    // A stray alignment falls back to the upper left, so the text sits at the rect's own corner.
    EXPECT_EQ(layout.textRect, Rectf(10, 10, 40, 12));
    layout = LayoutGUIStyleContent(Rectf(10, 10, 200, 100), Vector2f(8, 8), Vector2f(40, 12), 17, 4, Vector2f());
    // A stray image position has no such fallback: nothing is laid out and every result stays
    // zero.
    EXPECT_EQ(layout.totalSize, Vector2f(0, 0));
    EXPECT_EQ(layout.textRect, Rectf(0, 0, 0, 0));
    EXPECT_EQ(layout.imageRect, Rectf(0, 0, 0, 0));
}

TEST(GUIStyleControl, FlagsAndTooltipsFollowTheMouseTheHotControlAndTheFocus)
{
    GUIState& gui = GetGUIState(7);
    InputEvent& event = *gui.event;
    const Rectf rect(10, 10, 40, 20);
    // The first four fields set up the case; the others are the flags and tooltips expected from
    // it.
    struct Row
    {
        Vector2f mouse;
        int32_t hot;
        int32_t keyboard;
        bool enabled;
        bool mouseOver, hover, active, focus;
        bool mouseTooltip, keyboardTooltip;
    };
    const int32_t id = 41;
    // The rect covers x from 10 up to but not including 50, and y likewise up to 30: (49, 29) is
    // inside and (50, 20) is not. While another control, 7, is hot, the mouse is still over this
    // one but hover is off. In the last row the control is disabled: it loses active and focus
    // although it is hot and has the keyboard, but keeps hover and its mouse tooltip.
    const Row rows[] = {
        {Vector2f(20, 20), 0, 0, true, true, true, false, false, true, false},
        {Vector2f(49, 29), id, 0, true, true, true, true, false, true, false},
        {Vector2f(50, 20), 0, 0, true, false, false, false, false, false, false},
        // The hot control posts its tooltip even outside its rect.
        {Vector2f(90, 90), id, 0, true, false, false, false, false, true, false},
        {Vector2f(20, 20), 7, 0, true, true, false, false, false, true, false},
        {Vector2f(90, 90), 0, id, true, false, false, false, true, false, true},
        {Vector2f(20, 20), id, id, false, true, true, false, false, true, false},
    };
    GUIContent content;
    content.tooltip.AssignUTF8("tip");
    ObjectGUIState list;
    for (const Row& row : rows)
    {
        event.type = InputEvent::kRepaint;
        // The position has to be set before the clip state begins, since that call takes the
        // event's values as the absolute ones.
        event.mousePosition = row.mouse;
        gui.clipState.BeginOnGUI(event);
        gui.BeginOnGUI(list);
        // Set after BeginOnGUI, which turns enabled back on.
        gui.enabled = row.enabled ? 1 : 0;
        gui.keyboardControl = row.keyboard;
        gui.mouseUsed = 0;
        // The hot control lives in the state shared by all displays, not in this display's own.
        GetSharedGUIState().hotControl = row.hot;
        const GUIControlDrawFlags flags = GetGUIControlDrawFlags(gui, rect, id);
        EXPECT_EQ(flags.mouseOver, row.mouseOver) << row.mouse.x;
        EXPECT_EQ(flags.hover, row.hover) << row.mouse.x;
        EXPECT_EQ(flags.active, row.active) << row.mouse.x;
        EXPECT_EQ(flags.keyboardFocus, row.focus) << row.mouse.x;
        // Asking for the flags also marks the mouse as used when it is over the control, which is
        // why the mark is cleared before each row.
        EXPECT_EQ(gui.mouseUsed, row.mouseOver ? 1 : 0);
        GUIStyle style;
        DrawGUIStyleControl(gui, &style, rect, content, id, false);
        EXPECT_EQ(gui.mouseTooltip != nullptr, row.mouseTooltip) << row.mouse.x << " " << row.hot;
        // The tooltips are checked before the pass ends, because EndOnGUI drops them.
        EXPECT_EQ(gui.keyboardTooltip != nullptr, row.keyboardTooltip) << row.mouse.x << " " << row.keyboard;
        gui.EndOnGUI();
        gui.clipState.EndOnGUI(event);
    }
    // Both the shared state and display 7 outlive the test, so a hot control, a focus or a repaint
    // event left behind would reach later tests.
    GetSharedGUIState().hotControl = 0;
    gui.keyboardControl = 0;
    gui.enabled = 1;
    event.type = InputEvent::kIgnore;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
