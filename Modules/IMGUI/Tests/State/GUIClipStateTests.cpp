// The clip stack against an independent NumPy model of its rules (Tests/Fixtures/
// GUIClipReference.py) over seeded random stacks, GUI matrices and user transforms, and the
// edge cases as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/State/GUIClipState.h"
#include "Modules/IMGUI/Tests/Fixtures/GUITestFixtures.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string ReadReference() { return test::ReadGUIFixture("GUIClipReference.py"); }

// Translation, scale and rotation about z, composed in a random order.
Matrix4x4f RandomTransform(std::mt19937& random)
{
    // Scale factors stay within 0.5 to 2, so even three scales in a row multiply to between 0.125
    // and 8 and the product can still be inverted. That matters because SetMatrix ignores a matrix
    // that cannot be, and the pass would then test nothing at that step.
    std::uniform_real_distribution<float> offset(-60.0f, 60.0f), scale(0.5f, 2.0f), angle(-0.6f, 0.6f);
    Matrix4x4f result = Matrix4x4f::Identity();
    for (int step = 0; step < 3; ++step)
    {
        Matrix4x4f part = Matrix4x4f::Identity();
        switch (random() % 3)
        {
            // The two draws may be evaluated in either order, so the same seed can give other
            // numbers with another compiler. The comparison does not depend on it, because the
            // model is handed the resulting matrix and not the seed.
            case 0: part.SetTranslate(Vector3f(offset(random), offset(random), 0.0f)); break;
            case 1: part.SetScale(Vector3f(scale(random), scale(random), 1.0f)); break;
            default:
            {
                const float a = angle(random);
                // Only x and y are mixed; the z and w rows stay those of the identity, as a GUI
                // transform works in the plane.
                part = Matrix4x4f(std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
                break;
            }
        }
        result = result * part;
    }
    return result;
}

// Writes the 16 values row by row, each with a space in front, so the text can directly follow a
// keyword such as "matrix". The number of digits is that of the stream passed in.
void AppendMatrix(std::ostringstream& line, const Matrix4x4f& m)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            line << ' ' << m.Get(row, column);
}

// Writes 17 numbers: the visible rect (4), the event's mouse position and delta (4), the enabled
// flag (1), and one probe point through the four conversions (8). The order has to match what the
// model prints. No newline is added, because a push puts its scroll on the same line.
void AppendState(std::ostringstream& out, const GUIClipState& clip, const InputEvent& event)
{
    // The probe is off the origin and its x and y differ, so that a lost scale or swapped axes
    // change the answer.
    const Vector2f probe(7.0f, 11.0f);
    const Rectf& v = clip.GetVisibleRect();
    const Vector2f u = clip.Unclip(probe), c = clip.Clip(probe), uw = clip.UnclipToWindow(probe), cw = clip.ClipToWindow(probe);
    out << v.x << ' ' << v.y << ' ' << v.width << ' ' << v.height << ' ' << event.mousePosition.x << ' ' << event.mousePosition.y << ' '
        << event.delta.x << ' ' << event.delta.y << ' ' << (clip.GetEnabled() ? 1 : 0) << ' ' << u.x << ' ' << u.y << ' ' << c.x << ' '
        << c.y << ' ' << uw.x << ' ' << uw.y << ' ' << cw.x << ' ' << cw.y;
}

// Runs seeded random passes on the clip state; the operations go to ops, the clip's answers
// (one line per operation, as the model prints them) to the result.
std::string RunRandomPasses(uint32_t seed, int passes, std::string& ops)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-50.0f, 400.0f), size(0.0f, 300.0f), small(-40.0f, 40.0f);
    std::ostringstream opsText, out;
    // Nine significant digits are enough to read a 32-bit float back exactly; the default of six
    // would add rounding differences between the engine and the model.
    out.precision(9);
    opsText.precision(9);
    // One clip state serves all passes, so anything EndOnGUI fails to reset shows up as a
    // difference in the next pass.
    GUIClipState clip;
    for (int pass = 0; pass < passes; ++pass)
    {
        InputEvent event;
        // About a quarter of the passes use the scroll wheel, whose delta follows a different rule
        // from the mouse drag's: pushes and matrices leave it alone.
        event.type = (random() % 4 == 0) ? InputEvent::kScrollWheel : InputEvent::kMouseDrag;
        event.mousePosition = Vector2f(position(random), position(random));
        event.delta = Vector2f(small(random), small(random));
        // The event is written down before BeginOnGUI, since from then on the clip state rewrites
        // its mouse position and delta in place. The model has to start from the absolute values.
        opsText << "begin " << event.mousePosition.x << ' ' << event.mousePosition.y << ' ' << event.delta.x << ' ' << event.delta.y << ' '
                << static_cast<int>(event.type) << '\n';
        clip.BeginOnGUI(event);
        AppendState(out, clip, event);
        out << '\n';
        int depth = 0;
        for (int step = 0; step < 12; ++step)
        {
            // Of the ten kinds, 0 to 4 push, 5 to 7 pop, 8 sets the matrix and 9 sets the
            // transform. With nothing pushed, 5 to 7 fall through to the last branch and set a
            // transform as well, so each step still yields exactly one operation.
            const uint32_t kind = random() % 10;
            if (kind < 5)
            {
                // The corner lies between -65 and 160, so some areas start left of or above their
                // parent and get cut there, which is the case that corrects the scroll.
                const Rectf rect(position(random) * 0.5f - 40.0f, position(random) * 0.5f - 40.0f, size(random), size(random));
                Vector2f scroll(small(random), small(random));
                const Vector2f render(small(random), small(random));
                const bool reset = random() % 4 == 0;
                // The operation is recorded before the call, because Push takes the scroll by
                // reference and may change it; the model needs the value that went in.
                opsText << "push " << rect.x << ' ' << rect.y << ' ' << rect.width << ' ' << rect.height << ' ' << scroll.x << ' '
                        << scroll.y << ' ' << render.x << ' ' << render.y << ' ' << (reset ? 1 : 0) << '\n';
                clip.Push(event, rect, scroll, render, reset);
                ++depth;
                AppendState(out, clip, event);
                out << ' ' << scroll.x << ' ' << scroll.y << '\n';
                continue;
            }
            if (kind < 8 && depth > 0)
            {
                opsText << "pop\n";
                clip.Pop(event);
                --depth;
            }
            else if (kind == 8)
            {
                const Matrix4x4f matrix = RandomTransform(random);
                opsText << "matrix";
                std::ostringstream line;
                // Each new string stream starts with the default precision, so it has to be set
                // here again and not just on opsText.
                line.precision(9);
                AppendMatrix(line, matrix);
                opsText << line.str() << '\n';
                clip.SetMatrix(event, matrix);
            }
            else
            {
                const Matrix4x4f transform = RandomTransform(random);
                // The added 10 keeps the window from being empty.
                const Rectf window(position(random), position(random), size(random) + 10.0f, size(random) + 10.0f);
                std::ostringstream line;
                line.precision(9);
                AppendMatrix(line, transform);
                opsText << "transform" << line.str() << ' ' << window.x << ' ' << window.y << ' ' << window.width << ' ' << window.height
                        << '\n';
                clip.SetTransform(event, transform, window);
            }
            AppendState(out, clip, event);
            out << '\n';
        }
        opsText << "end\n";
        // A pass may end with clips still pushed, which EndOnGUI reports as an error. The capture
        // holds that message, as the imbalance is intended here.
        test::LogCapture quiet;
        clip.EndOnGUI(event);
        // After the end only the mouse position and delta are compared. A pass therefore gives 14
        // lines: one for the begin, twelve for the steps and this one.
        out << event.mousePosition.x << ' ' << event.mousePosition.y << ' ' << event.delta.x << ' ' << event.delta.y << '\n';
    }
    ops = opsText.str();
    return out.str();
}

// Turns each line into a row of numbers. A row ends at the first token that is not a number, and a
// line without numbers is dropped, so blank lines at the end of the model's output do not upset
// the line count.
std::vector<std::vector<double>> Parse(const std::string& text)
{
    std::vector<std::vector<double>> lines;
    std::istringstream input(text);
    std::string line;
    while (std::getline(input, line))
    {
        std::istringstream values(line);
        std::vector<double> row;
        double value = 0.0;
        while (values >> value)
            row.push_back(value);
        if (!row.empty())
            lines.push_back(row);
    }
    return lines;
}

// The count of values that differ by more than 1e-4 relative to their size (at least 1).
int CountDisagreements(const std::string& engine, const std::string& model, bool report)
{
    const std::vector<std::vector<double>> a = Parse(engine), b = Parse(model);
    // With unequal line counts the rows can no longer be paired, so the comparison stops here and
    // counts as one disagreement.
    if (a.size() != b.size())
    {
        if (report)
            ADD_FAILURE() << "line counts " << a.size() << " and " << b.size();
        return 1;
    }
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // A row of another length counts once and its values are not compared.
        if (a[i].size() != b[i].size())
        {
            ++count;
            continue;
        }
        for (size_t j = 0; j < a[i].size(); ++j)
        {
            // For a model value of 250 the tolerance is 0.025; for 0.3 it stays at 0.0001, so
            // values near zero are not held to an impossibly small difference.
            const double tolerance = 1e-4 * std::max(1.0, std::fabs(b[i][j]));
            if (std::fabs(a[i][j] - b[i][j]) > tolerance)
            {
                // Messages stop once five disagreements are counted, while the count itself goes
                // on.
                if (report && count < 5)
                    ADD_FAILURE() << "line " << i << " value " << j << ": engine " << a[i][j] << ", model " << b[i][j];
                ++count;
            }
        }
    }
    return count;
}

TEST(GUIClipState, MatchesTheModelOverSeededStacksMatricesAndTransforms)
{
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty());
    for (uint32_t seed : {1u, 2u, 3u, 4u})
    {
        std::string ops;
        // The run fills ops as a side effect, and the model replays exactly that text. The Python
        // side thus needs no copy of the random generator.
        const std::string engine = RunRandomPasses(seed, 6, ops);
        const std::string model = test::RunPythonReference(reference, ops);
        EXPECT_EQ(CountDisagreements(engine, model, true), 0) << "seed " << seed;
    }
}

// The model without the scroll correction of the parent cut must disagree: the seeded stacks
// do cut areas on the left and top.
TEST(GUIClipState, TheModelWithoutTheScrollCorrectionDisagrees)
{
    std::string ops;
    const std::string engine = RunRandomPasses(1u, 6, ops);
    // The extra first line switches the correction off in the model; the operations after it are
    // the same as for seed 1 above.
    const std::string model = test::RunPythonReference(ReadReference(), "uncorrected\n" + ops);
    EXPECT_GT(CountDisagreements(engine, model, false), 0);
}

// One push into a parent area: the rect asked for, the part GetTopmostRect should report, the
// scroll Push should write back, and the visible rect in the new area's own coordinates.
struct PushCase
{
    const char* name;
    Rectf parent;
    Rectf rect;
    Rectf physical;
    Vector2f scrollBack;
    Rectf visible;
};

TEST(GUIClipState, PushCutsToTheParentAndScrollsWhatIsCutAway)
{
    // In the first row the area would reach 150 but the parent ends at 80, so 30 units remain. In
    // the second, 20 units are lost on the left: the width drops to 80, the scroll becomes -20 and
    // the visible part starts at 20, so content keeps its coordinates. In the third, the width
    // stops at 0 instead of going negative, and the visible rect is all zero.
    const PushCase cases[] = {
        {"inside a smaller parent", Rectf(0, 0, 80, 80), Rectf(50, 50, 100, 100), Rectf(50, 50, 30, 30), Vector2f(0, 0),
         Rectf(0, 0, 30, 30)},
        {"cut on the left", Rectf(0, 0, 200, 200), Rectf(-20, 10, 100, 100), Rectf(0, 10, 80, 100), Vector2f(-20, 0),
         Rectf(20, 0, 80, 100)},
        {"right of its parent", Rectf(0, 0, 80, 80), Rectf(100, 10, 50, 50), Rectf(100, 10, 0, 50), Vector2f(0, 0), Rectf(0, 0, 0, 0)},
    };
    for (const PushCase& c : cases)
    {
        GUIClipState clip;
        InputEvent event;
        event.type = InputEvent::kMouseDrag;
        clip.BeginOnGUI(event);
        Vector2f noScroll(0, 0);
        clip.Push(event, c.parent, noScroll, Vector2f(0, 0), false);
        Vector2f scroll(0, 0);
        clip.Push(event, c.rect, scroll, Vector2f(0, 0), false);
        const Rectf physical = clip.GetTopmostRect();
        EXPECT_EQ(physical, c.physical) << c.name;
        EXPECT_EQ(scroll, c.scrollBack) << c.name;
        EXPECT_EQ(clip.GetVisibleRect(), c.visible) << c.name;
        // GetTopRect answers with the rect as it was passed, before any cut.
        EXPECT_EQ(clip.GetTopRect(), c.rect) << c.name;
        clip.Pop(event);
        clip.Pop(event);
        clip.EndOnGUI(event);
    }
}

TEST(GUIClipState, AnEmptyStackConvertsNothingAndTheEndRestoresAbsoluteValues)
{
    GUIClipState clip;
    InputEvent event;
    event.type = InputEvent::kMouseDrag;
    event.mousePosition = Vector2f(120, 90);
    event.delta = Vector2f(4, -3);
    clip.BeginOnGUI(event);
    EXPECT_EQ(clip.Unclip(Vector2f(3, 4)), Vector2f(3, 4));
    EXPECT_EQ(clip.Clip(Vector2f(3, 4)), Vector2f(3, 4));
    EXPECT_EQ(event.mousePosition, Vector2f(120, 90));
    Vector2f scroll(0, 0);
    clip.Push(event, Rectf(100, 50, 100, 100), scroll, Vector2f(0, 0), false);
    // The push moves the origin: 120 - 100 = 20 and 90 - 50 = 40. The delta is a distance, so a
    // plain move leaves it alone.
    EXPECT_EQ(event.mousePosition, Vector2f(20, 40));
    EXPECT_EQ(event.delta, Vector2f(4, -3));
    clip.SetMatrix(event, Matrix4x4f::Identity().SetScale(Vector3f(2, 2, 1)));
    // The matrix applies outside the clip: the absolute position is halved first, (120, 90) to
    // (60, 45), and the clip's corner (100, 50) is then taken off. The delta is only halved.
    EXPECT_EQ(event.mousePosition, Vector2f(-40, -5));
    EXPECT_EQ(event.delta, Vector2f(2, -1.5f));
    {
        // The clip is deliberately left pushed. EndOnGUI reports that, yet still empties the stack
        // and gives the event its absolute values back.
        test::LogCapture log;
        clip.EndOnGUI(event);
        EXPECT_TRUE(log.Contains("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"));
    }
    EXPECT_EQ(clip.GetCount(), 0);
    EXPECT_EQ(event.mousePosition, Vector2f(120, 90));
    EXPECT_EQ(event.delta, Vector2f(4, -3));
}

TEST(GUIClipState, AScrollWheelKeepsItsDeltaThroughPushesAndPops)
{
    GUIClipState clip;
    InputEvent event;
    event.type = InputEvent::kScrollWheel;
    event.mousePosition = Vector2f(30, 30);
    event.delta = Vector2f(0, 3);
    clip.BeginOnGUI(event);
    Vector2f scroll(5, 5);
    clip.Push(event, Rectf(10, 10, 100, 100), scroll, Vector2f(0, 0), false);
    // For a mouse drag this scale would divide the delta by three; a wheel delta counts turning
    // and not distance on screen, so it has to stay at 3.
    clip.SetMatrix(event, Matrix4x4f::Identity().SetScale(Vector3f(3, 3, 1)));
    EXPECT_EQ(event.delta, Vector2f(0, 3));
    clip.Pop(event);
    EXPECT_EQ(event.delta, Vector2f(0, 3));
    clip.EndOnGUI(event);
}

TEST(GUIClipState, ErrorsLeaveTheStateAsItWas)
{
    GUIClipState clip;
    InputEvent event;
    event.type = InputEvent::kMouseDrag;
    clip.BeginOnGUI(event);
    const Matrix4x4f kept = Matrix4x4f::Identity().SetTranslate(Vector3f(5, 6, 0));
    clip.SetMatrix(event, kept);
    test::LogCapture log;
    // Nothing has been pushed, so this pop has nothing to remove and only logs.
    clip.Pop(event);
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
    // A zero scale on z alone makes the determinant zero, although x and y would still convert.
    // The matrix is refused and the earlier translation stays in force: (1, 1) unclips to (6, 7).
    clip.SetMatrix(event, Matrix4x4f::Identity().SetScale(Vector3f(1, 1, 0)));
    EXPECT_TRUE(
        log.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"));
    EXPECT_TRUE(clip.GetMatrix().CompareApproximately(kept));
    EXPECT_EQ(clip.Unclip(Vector2f(1, 1)), Vector2f(6, 7));
    // A user transform that cannot be inverted keeps the last inverse: conversions stay finite.
    clip.SetTransform(event, Matrix4x4f::Identity().SetScale(Vector3f(0, 1, 1)), Rectf(0, 0, 100, 100));
    const Vector2f converted = clip.ClipToWindow(Vector2f(3, 3));
    EXPECT_TRUE(std::isfinite(converted.x) && std::isfinite(converted.y));
    clip.EndOnGUI(event);
    // Types 11 and 12 may end early: no error for their unbalanced pushes.
    test::LogCapture quiet;
    for (InputEvent::Type type : {InputEvent::kIgnore, InputEvent::kUsed})
    {
        event.type = type;
        clip.BeginOnGUI(event);
        Vector2f scroll(0, 0);
        clip.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
        clip.EndOnGUI(event);
        EXPECT_EQ(clip.GetCount(), 0);
    }
    EXPECT_TRUE(quiet.Records().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
