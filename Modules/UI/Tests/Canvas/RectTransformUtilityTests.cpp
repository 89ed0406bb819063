// The geometry behind RectTransformUtility: pixel snapping of points and rectangles on a
// pixel-perfect canvas (the hand example, world and non-pixel-perfect canvases unchanged, a
// rotated and scaled element against a NumPy model of the snapping over random points), the
// point-in-quad distance against a NumPy crossing-number test, and the screen-point containment
// with and without a camera.

#include "Modules/UI/Canvas/RectTransformUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fixture for the tests that need scene objects. The snapping tests start from SnappingCanvas,
// while the screen-point tests build their own canvases, since pixel snapping plays no part there.
// The tests over random points write each input as text to a Python program and read its answers
// back in order, so the loop that writes the points and the loop that reads the answers must walk
// the same list the same way.
class RectTransformUtilityTest : public test::UITest
{
protected:
    // An overlay root canvas fitted to the 1920 x 1080 screen at the scale, pixel perfect.
    Canvas& SnappingCanvas(float scale)
    {
        Canvas& canvas = MakeCanvas("canvas");
        canvas.SetRenderMode(kRenderModeOverlay);
        canvas.SetScaleFactor(scale);
        canvas.SetPixelPerfect(true);
        // Comes after the mode and the scale because the rectangle follows from both: at scale 2
        // the 1920 x 1080 screen becomes 960 x 540 canvas units, with its origin at (-480, -270).
        canvas.UpdateCanvasRectTransform(false);
        return canvas;
    }
};

TEST_F(RectTransformUtilityTest, APointOnAPixelPerfectCanvasSnapsToTheNearestPixelOfItsScale)
{
    Canvas& canvas = SnappingCanvas(2.0f);
    // The canvas rectangle's origin (-480, -270) is a whole pixel: the snapping is the example's.
    GameObject& element = MakeObject("element", &canvas.GetGameObject());
    // By hand at scale 2: 10.3 is 20.6 pixels, which rounds to 21 and goes back to 10.5; 4.74 is
    // 9.48 pixels, which rounds to 9 and goes back to 4.5.
    const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), element.QueryTransform(), &canvas);
    EXPECT_NEAR(snapped.x, 10.5f, 1e-4f);
    EXPECT_NEAR(snapped.y, 4.5f, 1e-4f);

    // Nothing to snap: a canvas that is not pixel perfect, a world canvas, missing objects.
    canvas.SetPixelPerfect(false);
    // Compared with EXPECT_EQ, not with a tolerance: where nothing snaps, the input must come back
    // exactly, without a trip through the matrices that could cost its last bits.
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), element.QueryTransform(), &canvas), Vector2f(10.3f, 4.74f));
    // Switched on again so that in the next two calls the missing object is the only reason left
    // for the point to stay as it is.
    canvas.SetPixelPerfect(true);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), nullptr, &canvas), Vector2f(10.3f, 4.74f));
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), element.QueryTransform(), nullptr), Vector2f(10.3f, 4.74f));
    Canvas& world = MakeCanvas("world");
    world.SetRenderMode(kRenderModeWorld);
    // The flag is set on purpose: the world render mode alone must be enough to turn the snapping
    // off.
    world.SetPixelPerfect(true);
    GameObject& placed = MakeObject("placed", &world.GetGameObject());
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), placed.QueryTransform(), &world), Vector2f(10.3f, 4.74f));
    // A size with fractions, so that a rectangle snapped by mistake would differ from the one read
    // before the call.
    RectOf(*placed.QueryComponent<RectTransform>()).SetSizeDelta(Vector2f(10.3f, 7.7f));
    const Rectf unchanged = RectOf(*placed.QueryComponent<RectTransform>()).GetRect();
    EXPECT_EQ(RectTransformUtility::PixelAdjustRect(placed.QueryComponent<RectTransform>(), &world), unchanged);
    // Without a rectangle there is nothing to hand back unchanged, so the result is the zero
    // rectangle, even on a canvas that does snap.
    EXPECT_EQ(RectTransformUtility::PixelAdjustRect(nullptr, &canvas), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(RectTransformUtilityTest, ARectangleSnapsItsEdgeMidpoints)
{
    Canvas& canvas = SnappingCanvas(1.0f);
    GameObject& element = MakeObject("element", &canvas.GetGameObject());
    RectTransform& rect = *element.QueryComponent<RectTransform>();
    // The sizes tell edge rounding from size rounding: rounding 10.6 and 7.2 themselves would give
    // 11 by 7, while rounding the edges gives 10 by 8.
    rect.SetSizeDelta(Vector2f(10.6f, 7.2f));
    // Centred (pivot 0.5): edges at -5.3, 5.3 and -3.6, 3.6 round to -5, 5 and -4, 4.
    const Rectf snapped = RectTransformUtility::PixelAdjustRect(&rect, &canvas);
    EXPECT_NEAR(snapped.x, -5.0f, 1e-4f);
    EXPECT_NEAR(snapped.y, -4.0f, 1e-4f);
    EXPECT_NEAR(snapped.width, 10.0f, 1e-4f);
    EXPECT_NEAR(snapped.height, 8.0f, 1e-4f);
}

TEST_F(RectTransformUtilityTest, ASingularElementMatrixLeavesThePointAsItIs)
{
    Canvas& canvas = SnappingCanvas(2.0f);
    GameObject& element = MakeObject("flat", &canvas.GetGameObject());
    // A zero x scale flattens the element, so its matrix has no inverse and a snapped point could
    // not be brought back into element space.
    element.QueryTransform()->SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    // At scale 2 an ordinary element would turn this point into (3.5, 1.0), since 6.6 and 2.2
    // pixels round to 7 and 2; getting (3.3, 1.1) back therefore shows that the snapping was
    // skipped.
    const Vector2f point = RectTransformUtility::PixelAdjustPoint(Vector2f(3.3f, 1.1f), element.QueryTransform(), &canvas);
    EXPECT_EQ(point, Vector2f(3.3f, 1.1f));
}

TEST_F(RectTransformUtilityTest, ARotatedScaledElementSnapsAsTheNumPyModelOverRandomPoints)
{
    Canvas& canvas = SnappingCanvas(1.5f);
    GameObject& element = MakeObject("element", &canvas.GetGameObject());
    const Vector3f position(12.25f, -7.5f, 3.0f);
    // The four numbers are not of unit length (their squares add up to 0.9825), so they are
    // normalized before they serve as a rotation; the model is sent the normalized values.
    const Quaternionf rotation = Normalize(Quaternionf(0.1f, -0.2f, 0.35f, 0.9f));
    const Vector3f scale(1.7f, 0.6f, 1.2f);
    element.QueryTransform()->SetLocalPositionRotationScale(position, rotation, scale);
    const Rectf area = RectOf(canvas).GetRect();

    // A fixed seed gives the same sequence of generator values on each run, so a failure can be
    // repeated.
    std::mt19937 random(406407);
    std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
    std::vector<Vector2f> points;
    std::ostringstream input;
    // Nine significant digits are enough to write a float as text and read the same float back, so
    // the model works on the very inputs the engine gets.
    input.precision(9);
    // The 1.5 written here must stay equal to the scale given to SnappingCanvas above, or the
    // model would snap to a different pixel grid.
    input << "canvas " << area.x << " " << area.y << " 1.5\n";
    input << "element " << position.x << " " << position.y << " " << position.z << " " << rotation.x << " " << rotation.y << " "
          << rotation.z << " " << rotation.w << " " << scale.x << " " << scale.y << " " << scale.z << "\n";
    for (int i = 0; i < 1000; ++i)
    {
        // Drawn in two statements so that x takes its number before y; as arguments of one call
        // the order would be up to the compiler.
        const float x = coordinate(random);
        const float y = coordinate(random);
        points.push_back(Vector2f(x, y));
        input << "point " << x << " " << y << "\n";
    }
    std::istringstream expected(test::RunPythonFixture(MORIX_UI_TEST_MODELS "/Fixtures/pixel_snap_model.py", {}, input.str()));
    int compared = 0;
    for (const Vector2f& point : points)
    {
        std::string first;
        ASSERT_TRUE(static_cast<bool>(expected >> first));
        // A skipped point has this one word as its whole answer, so no y may be read for it;
        // reading one would shift the answers of all later points.
        if (first == "skip")
            continue;
        float y = 0.0f;
        ASSERT_TRUE(static_cast<bool>(expected >> y));
        const float x = std::stof(first);
        const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(point, element.QueryTransform(), &canvas);
        // The tolerance is absolute up to 1 and relative beyond: at x = 150 it is 0.015, while one
        // pixel of this canvas is about 0.67 canvas units.
        EXPECT_NEAR(snapped.x, x, 1e-4f * std::max(1.0f, std::fabs(x))) << point.x << " " << point.y;
        EXPECT_NEAR(snapped.y, y, 1e-4f * std::max(1.0f, std::fabs(y))) << point.x << " " << point.y;
        ++compared;
    }
    // Keeps the test from passing on skips alone: at least 951 of the 1000 points must really be
    // compared.
    EXPECT_GT(compared, 950);
}

// A plain TEST without the fixture, because the function takes just four corners and a point and
// needs no scene objects.
TEST(PointInQuadDistance, InsideIsZeroAndOutsideTheNearestEdgeAsTheNumPyModelSays)
{
    std::mt19937 random(51109);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    std::ostringstream input;
    input.precision(9);
    struct Case
    {
        Vector2f quad[4];
        Vector2f point;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 300; ++i)
    {
        // A convex quad: a rotated, stretched square.
        const float angle = coordinate(random);
        // Half the side length, from 1 to 11. The added 1 keeps each edge away from zero length,
        // which the model would otherwise divide by when it projects the point onto the edge.
        const float sx = 1.0f + std::fabs(coordinate(random));
        const float sy = 1.0f + std::fabs(coordinate(random));
        const Vector2f centre(coordinate(random), coordinate(random));
        Case c;
        // The corners go round the square in order, since the model joins each corner to the next
        // one to form the edges. Rotation, stretching and moving keep that order.
        const Vector2f corners[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int k = 0; k < 4; ++k)
        {
            const float x = corners[k].x * sx, y = corners[k].y * sy;
            c.quad[k] =
                Vector2f(centre.x + x * std::cos(angle) - y * std::sin(angle), centre.y + x * std::sin(angle) + y * std::cos(angle));
        }
        // Drawn from -20 to 20, twice the range of the centres, so that many points fall well
        // outside their quad.
        c.point = Vector2f(coordinate(random) * 2.0f, coordinate(random) * 2.0f);
        cases.push_back(c);
        for (const Vector2f& corner : c.quad)
            input << corner.x << " " << corner.y << " ";
        // Ends a line of ten numbers: the model takes the first eight as the corners and the last
        // two as the point.
        input << c.point.x << " " << c.point.y << "\n";
    }
    // The model flips inside for each edge that a ray from the point towards +x crosses. An edge
    // counts only if its ends lie on different sides of the point's y, which also rules out
    // horizontal edges and so a division by zero. For a point outside, it projects onto each edge,
    // clamps to the edge's ends and keeps the smallest distance.
    const std::string program = R"(
import sys
import numpy as np
for line in open(sys.argv[1]):
    v = np.array([float(x) for x in line.split()])
    quad, p = v[:8].reshape(4, 2), v[8:10]
    inside = False
    for i in range(4):
        a, b = quad[i], quad[i - 1]
        if (a[1] > p[1]) != (b[1] > p[1]) and p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]:
            inside = not inside
    if inside:
        print(0.0)
        continue
    best = np.inf
    for i in range(4):
        a, b = quad[i], quad[(i + 1) % 4]
        e = b - a
        t = np.clip(np.dot(p - a, e) / np.dot(e, e), 0.0, 1.0)
        best = min(best, np.linalg.norm(p - (a + t * e)))
    print(best)
)";
    std::istringstream expected(test::RunPythonReference(program, input.str()));
    int inside = 0;
    for (const Case& c : cases)
    {
        double want = -1.0;
        ASSERT_TRUE(static_cast<bool>(expected >> want));
        const float got = PointInQuadDistance(c.quad, c.point);
        EXPECT_NEAR(got, want, 1e-4 * std::max(1.0, want));
        // The exact comparison is sound: the model prints a literal 0.0 for an inside point, and
        // that reads back as exactly zero.
        inside += want == 0.0 ? 1 : 0;
    }
    EXPECT_GT(inside, 10) << "the cases reach inside quads too";
    // A point exactly on an edge is inside: distance 0.
    const Vector2f square[4] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    EXPECT_EQ(PointInQuadDistance(square, Vector2f(4.0f, 2.0f)), 0.0f);
    EXPECT_EQ(PointInQuadDistance(square, Vector2f(2.0f, 2.0f)), 0.0f);
    // The nearest place is the corner (4, 4), 3 away in x and 4 in y, so the distance is 5.
    // Measuring to the endless lines through the edges would give less.
    EXPECT_FLOAT_EQ(PointInQuadDistance(square, Vector2f(7.0f, 8.0f)), 5.0f);
}

TEST_F(RectTransformUtilityTest, AScreenPointIsOnARectangleByItsCornersOrByTheCamerasRay)
{
    Canvas& canvas = MakeCanvas("canvas");
    canvas.SetRenderMode(kRenderModeOverlay);
    canvas.UpdateCanvasRectTransform(false);
    GameObject& element = MakeObject("element", &canvas.GetGameObject());
    RectTransform& rect = *element.QueryComponent<RectTransform>();
    rect.SetSizeDelta(Vector2f(100.0f, 50.0f));
    // Centred on the screen's centre (960, 540): x 910..1010, y 515..565 in screen pixels.
    const struct
    {
        Vector2f point;
        bool inside;
    } rows[] = {{{960, 540}, true}, {{1010, 565}, true}, {{910, 540}, true}, {{1011, 540}, false}, {{960, 514}, false}, {{0, 0}, false}};
    for (const auto& row : rows)
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(row.point, &rect, nullptr), row.inside)
            << row.point.x << " " << row.point.y;
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(960, 540), nullptr, nullptr));

    // A camera at the origin looking along +z at a world rectangle 10 units away spanning
    // -2..2 by -1..1: the screen's centre hits it, a corner of the screen does not.
    GameObject* cameraObject = CreateGameObject("camera", "Transform", "Camera", static_cast<const char*>(nullptr));
    m_Objects.push_back(cameraObject->GetInstanceID());
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    Canvas& world = MakeCanvas("world");
    world.SetRenderMode(kRenderModeWorld);
    RectTransform& board = RectOf(world);
    board.SetSizeDelta(Vector2f(4.0f, 2.0f));
    board.SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    // The pixel rectangle is asked of the camera, so the centre and corner points below hold for
    // any screen size or offset.
    const Rectf pixels = camera.GetPixelRect();
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(
        Vector2f(pixels.x + pixels.width * 0.5f, pixels.y + pixels.height * 0.5f), &board, &camera));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(pixels.x + 1.0f, pixels.y + 1.0f), &board, &camera));
    // Only the sign of z changes, so the line through the screen's centre still passes through the
    // rectangle, but behind the origin: the test fails if a negative distance along the ray counts
    // as a hit.
    board.SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(
        Vector2f(pixels.x + pixels.width * 0.5f, pixels.y + pixels.height * 0.5f), &board, &camera))
        << "a rectangle behind the camera is not hit";
}
TEST_F(RectTransformUtilityTest, ThroughACameraThePointsOnATiltedRectangleAreThoseANumPyRayTestHits)
{
    GameObject* cameraObject = CreateGameObject("camera", "Transform", "Camera", static_cast<const char*>(nullptr));
    m_Objects.push_back(cameraObject->GetInstanceID());
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    // Has to match the 60 at the end of the screen line sent to the model, which builds its rays
    // from that angle.
    camera.SetFieldOfView(60.0f);
    Canvas& world = MakeCanvas("world");
    world.SetRenderMode(kRenderModeWorld);
    RectTransform& board = RectOf(world);
    board.SetSizeDelta(Vector2f(6.0f, 3.0f));
    board.SetPosition(Vector3f(0.5f, -0.25f, 9.0f));
    board.SetRotation(Normalize(Quaternionf(0.2f, 0.3f, 0.1f, 0.93f)));
    const Rectf pixels = camera.GetPixelRect();
    const Rectf r = board.GetRect();
    std::ostringstream input;
    input.precision(9);
    input << "screen " << pixels.x << " " << pixels.y << " " << pixels.width << " " << pixels.height << " 60\n";
    // The order round the rectangle matters: the model splits it into the triangles 0-1-2 and
    // 0-2-3, which cover it exactly only if the corners follow its outline.
    for (const Vector3f corner : {Vector3f(r.x, r.y, 0), Vector3f(r.x, r.y + r.height, 0), Vector3f(r.x + r.width, r.y + r.height, 0),
                                  Vector3f(r.x + r.width, r.y, 0)})
    {
        const Vector3f world3 = board.TransformPoint(corner);
        input << "corner " << world3.x << " " << world3.y << " " << world3.z << "\n";
    }
    std::mt19937 random(4071);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Vector2f> points;
    for (int i = 0; i < 1000; ++i)
    {
        // The compiler may draw x and y in either order here, which does no harm: the model is
        // sent the stored point, the same one the engine is asked about later.
        points.push_back(Vector2f(pixels.x + u(random) * pixels.width, pixels.y + u(random) * pixels.height));
        input << "point " << points.back().x << " " << points.back().y << "\n";
    }
    // The corners are the engine's (TransformPoint is tested with the transforms); the ray and
    // the hit are NumPy's: a camera at the origin looking along +z, y up.
    const std::string program = R"(
import sys
import numpy as np
corners, points = [], []
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == "screen":
        sx, sy, sw, sh, fov = map(float, w[1:6])
    elif w[0] == "corner":
        corners.append(np.array([float(v) for v in w[1:4]]))
    elif w[0] == "point":
        points.append((float(w[1]), float(w[2])))
t = np.tan(np.radians(fov) / 2.0)
def hit(d, c0, c1, c2):
    e1, e2 = c1 - c0, c2 - c0
    p = np.cross(d, e2)
    det = e1 @ p
    if abs(det) < 1e-6:
        return False, 1.0
    s = -c0
    u = (s @ p) / det
    q = np.cross(s, e1)
    v = (d @ q) / det
    dist = (e2 @ q) / det
    margin = min(u, 1 - u, v, 1 - u - v)
    return margin >= 0 and dist >= 0, abs(margin)
for x, y in points:
    d = np.array([(2 * (x - sx) / sw - 1) * t * sw / sh, (2 * (y - sy) / sh - 1) * t, 1.0])
    a, ma = hit(d, corners[0], corners[1], corners[2])
    b, mb = hit(d, corners[0], corners[2], corners[3])
    inside = a or b
    # Points within a hair of an edge may fall either way in single precision.
    print("skip" if min(ma, mb) < 1e-4 and not (a and ma >= 1e-4) and not (b and mb >= 1e-4) else int(inside))
)";
    // For each point the model maps the pixel to -1..1 on both axes, scales by the tangent of half
    // the field of view (x also by the aspect ratio) and sets z to 1, which gives the ray. It then
    // intersects the ray with both triangles. A point within 1e-4 of a triangle's border is
    // skipped unless it clearly hits one of the two; the others print 1 or 0.
    std::istringstream expected(test::RunPythonReference(program, input.str()));
    int compared = 0;
    int hits = 0;
    for (const Vector2f& point : points)
    {
        // Read as text because the answer is either a word, skip, or a digit.
        std::string want;
        ASSERT_TRUE(static_cast<bool>(expected >> want));
        if (want == "skip")
            continue;
        ++compared;
        hits += want == "1" ? 1 : 0;
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(point, &board, &camera), want == "1") << point.x << " " << point.y;
    }
    EXPECT_GT(compared, 950);
    // Together with the next check this demands at least 51 hits and 51 misses, so a camera or
    // rectangle moved until all points agree would be noticed.
    EXPECT_GT(hits, 50) << "the rectangle covers part of the screen";
    EXPECT_LT(hits, compared - 50) << "and leaves part of it";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
