// The math types' internal calls from C# scripts (MathScripts.cs, CurveScripts.cs): every
// entry point on random inputs holds every bit of the native function it wraps, the edge
// cases give the values and messages they must, and curves keep their keys sorted and clean
// and report bad indices and missing native curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/HalfFloat.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/PerlinNoise.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Math/RayIntersection.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Math/VectorOperations.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;

// One managed method picks the function by name and takes and returns flat floats, so the layout
// of a call's arguments and results is set by its table row and must match the script's.
Floats CallMath(const char* name, const Floats& input)
{
    void* arguments[] = {NewManagedString(name), test::FloatArray(input)};
    return test::ElementsOf<float>(test::CallTestMethod("MathScripts", "Call", arguments));
}

// Gives each float as a decimal and as its hex word, so that values which print alike, such as
// neighbouring floats, can still be told apart. The edge case test also compares these texts to
// demand equal bits.
std::string Bits(const Floats& values)
{
    std::string text;
    for (float value : values)
    {
        uint32_t bits;
        // Copying the bytes reads the float's representation without breaking the aliasing rules.
        std::memcpy(&bits, &value, sizeof(bits));
        char word[32];
        std::snprintf(word, sizeof(word), "%g(%08x) ", static_cast<double>(value), bits);
        text += word;
    }
    return text;
}

// Compares bytes, not values: a NaN equals a NaN with the same bits, while 0 and -0 differ. The
// sizes are compared first, so memcmp does not read past the shorter vector.
bool SameBits(const Floats& a, const Floats& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A NaN fails both comparisons and is returned unchanged.
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// These readers unpack arguments from a flat float pointer without a length, so a row's inputCount
// must reach the last float its lambda reads.
Vector3f V3(const float* a) { return Vector3f(a[0], a[1], a[2]); }
Quaternionf Q(const float* a) { return Quaternionf(a[0], a[1], a[2], a[3]); }
Matrix4x4f M(const float* a) { return Matrix4x4f(a); }
AABB B(const float* a) { return AABB(V3(a), V3(a + 3)); }
Floats Of(const Vector3f& v) { return {v.x, v.y, v.z}; }
Floats Of(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }
// The 16 floats in storage order, which puts the translation at indices 12 to 14, as the LookAt
// edge case shows.
Floats Of(const Matrix4x4f& m) { return Floats(m.m_Data, m.m_Data + 16); }
// A bool travels as 1 or 0, since the script call returns nothing but floats.
Floats Of(bool b) { return {b ? 1.0f : 0.0f}; }
Floats Join(Floats a, const Floats& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Blends in a straight line and then normalises. A negative dot product means that b lies in the
// opposite half of the sphere, so the blend runs to -b, the same rotation by the shorter way. The
// order of the operations fixes the rounding, and the results are compared bit by bit, so even an
// algebraically equal rewrite can fail the test.
Quaternionf Nlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    const Quaternionf r = Dot(a, b) < 0.0f ? a + (-b - a) * t : a + (b - a) * t;
    // Without a guard on the length, two zero quaternions give 0 / 0 and so NaN, which the edge
    // cases expect from the script as well.
    return r / Magnitude(r);
}

// Takes half the rotation angle in radians. For 90 degrees about (0, 2, 0) half is pi / 4, the
// axis is scaled by sin(pi / 4) and divided by its length 2, and the result is (0, 0.707, 0,
// 0.707).
Quaternionf AxisHalfAngle(const Vector3f& axis, float half)
{
    const float length = Magnitude(axis);
    // Written as a negated comparison so that a NaN length also gives the identity.
    if (!(length > 1e-6f))
        return Quaternionf::identity();
    // Multiplying before dividing is part of the expected bits; normalising the axis first could
    // round differently.
    const Vector3f v = axis * std::sin(half) / length;
    return Quaternionf(v.x, v.y, v.z, std::cos(half));
}

// One entry point together with the native calculation its script result must equal. The same
// range is used for each input of a row, so it has to suit angles, vectors and blend factors
// alike.
struct MathRow
{
    const char* name;
    // The number of floats drawn, which must cover the highest offset the lambda reads:
    // Quaternion.Lerp reads two quaternions and t at index 8, hence 9.
    int inputCount;
    float low;
    float high;
    std::function<Floats(const float*)> native;
};

// clang-format off
const MathRow kMathRows[] = {
    {"Quaternion.Inverse", 4, -2, 2, [](const float* a) { return Of(Conjugate(Q(a))); }},
    {"Quaternion.Lerp", 9, -1.5f, 2, [](const float* a) { return Of(Nlerp(Q(a), Q(a + 4), Clamp01(a[8]))); }},
    {"Quaternion.LerpUnclamped", 9, -1.5f, 2, [](const float* a) { return Of(Nlerp(Q(a), Q(a + 4), a[8])); }},
    {"Quaternion.Slerp", 9, -1.5f, 2, [](const float* a) { return Of(QuaternionSlerp(Q(a), Q(a + 4), Clamp01(a[8]))); }},
    {"Quaternion.SlerpUnclamped", 9, -1.5f, 2, [](const float* a) { return Of(QuaternionSlerp(Q(a), Q(a + 4), a[8])); }},
    {"Quaternion.FromToRotation", 6, -2, 2, [](const float* a) { return Of(FromToQuaternion(V3(a), V3(a + 3))); }},
    {"Quaternion.LookRotation", 6, -2, 2, [](const float* a) {
        // Starts as the identity, so that is the answer if the call finds no rotation and leaves q
        // alone.
        Quaternionf q = Quaternionf::identity();
        LookRotationOrFromZAxis(V3(a), V3(a + 3), q);
        return Of(q); }},
    {"Quaternion.EulerRotation", 3, -7, 7, [](const float* a) { return Of(EulerToQuaternion(V3(a), kOrderZXY)); }},
    {"Quaternion.ToEulerAngles", 4, -2, 2, [](const float* a) {
        // Random quaternions are not of unit length, so this one is normalised before the
        // conversion to angles.
        const Quaternionf q = Q(a);
        return Of(QuaternionToEuler(q / Magnitude(q), kOrderZXY)); }},
    {"Quaternion.AngleAxis", 4, -400, 400, [](const float* a) { return Of(AxisHalfAngle(V3(a + 1), a[0] / 360.0f * 6.2831855f * 0.5f)); }},
    {"Quaternion.AxisAngle", 4, -7, 7, [](const float* a) { return Of(AxisHalfAngle(V3(a), a[3] * 0.5f)); }},
    {"Quaternion.ToAxisAngle", 4, -2, 2, [](const float* a) {
        const Quaternionf q = Q(a);
        const float length = Magnitude(q);
        const float w = q.w / length;
        // The scalar part of a unit quaternion is the cosine of half the angle, so acos gives half
        // of it.
        const float angle = 2.0f * std::acos(w);
        // The vector part is the axis times sin(angle / 2), which is sqrt(1 - w * w). For nearly
        // no rotation that divisor goes to 0, so the x axis is answered instead: (0, 0, 0, 1)
        // gives angle 0 and axis (1, 0, 0).
        const Vector3f axis = angle <= 1e-6f ? Vector3f::xAxis : Vector3f(q.x, q.y, q.z) / length / std::sqrt(1.0f - w * w);
        return Join(Of(axis), {angle}); }},
    {"Vector3.Slerp", 7, -1.5f, 2, [](const float* a) { return Of(Vector3Slerp(V3(a), V3(a + 3), Clamp01(a[6]))); }},
    {"Vector3.SlerpUnclamped", 7, -1.5f, 2, [](const float* a) { return Of(Vector3Slerp(V3(a), V3(a + 3), a[6])); }},
    {"Vector3.OrthoNormalize2", 6, -2, 2, [](const float* a) {
        // The vectors are changed in place, so they are copied out of the input first and both are
        // compared afterwards.
        Vector3f n = V3(a), t = V3(a + 3);
        OrthoNormalize2(n, t);
        return Join(Of(n), Of(t)); }},
    {"Vector3.OrthoNormalize3", 9, -2, 2, [](const float* a) {
        Vector3f n = V3(a), t = V3(a + 3), b = V3(a + 6);
        OrthoNormalize3(n, t, b);
        return Join(Join(Of(n), Of(t)), Of(b)); }},
    {"Vector3.RotateTowards", 8, -2, 2, [](const float* a) { return Of(RotateTowards(V3(a), V3(a + 3), a[6], a[7])); }},
    {"Matrix4x4.Inverse", 16, -2, 2, [](const float* a) {
        // Source and destination are the same matrix, and the success flag is dropped. For a
        // matrix that cannot be inverted the edge cases expect zeros.
        Matrix4x4f m = M(a);
        m.InvertFull(m);
        return Of(m); }},
    {"Matrix4x4.Invert", 16, -2, 2, [](const float* a) {
        Matrix4x4f inverse;
        // Here the flag counts too and is appended as a 17th float after the inverse.
        const bool inverted = M(a).InvertFull(inverse);
        return Join(Of(inverse), Of(inverted)); }},
    {"Matrix4x4.Transpose", 16, -2, 2, [](const float* a) {
        Matrix4x4f m = M(a);
        return Of(m.Transpose()); }},
    {"Matrix4x4.rotation", 16, -2, 2, [](const float* a) { return Of(M(a).GetRotation()); }},
    {"Matrix4x4.lossyScale", 16, -2, 2, [](const float* a) { return Of(M(a).GetLossyScale()); }},
    {"Matrix4x4.ValidTRS", 16, -2, 2, [](const float* a) { return Of(M(a).IsValidTRS()); }},
    {"Matrix4x4.isIdentity", 16, -2, 2, [](const float* a) { return Of(M(a).IsIdentity(1e-5f)); }},
    {"Matrix4x4.Determinant", 16, -2, 2, [](const float* a) { return Floats{M(a).GetDeterminant()}; }},
    {"Matrix4x4.TRS", 10, -2, 2, [](const float* a) {
        // Ten floats: the position at 0, the rotation at 3 and the scale at 7. The rotation is
        // passed on without being normalised.
        Matrix4x4f m;
        return Of(m.SetTRS(V3(a), Q(a + 3), V3(a + 7))); }},
    {"Matrix4x4.Ortho", 6, -20, 20, [](const float* a) {
        Matrix4x4f m;
        return Of(m.SetOrtho(a[0], a[1], a[2], a[3], a[4], a[5])); }},
    {"Matrix4x4.Perspective", 4, 0.1f, 170, [](const float* a) {
        // All four numbers come from the same range, so the near plane may lie beyond the far one.
        // That does no harm, as the test asks only for equal bits and not for a usable projection.
        Matrix4x4f m;
        return Of(m.SetPerspective(a[0], a[1], a[2], a[3])); }},
    {"Matrix4x4.Frustum", 6, -20, 20, [](const float* a) {
        Matrix4x4f m;
        return Of(m.SetFrustum(a[0], a[1], a[2], a[3], a[4], a[5])); }},
    {"Matrix4x4.decomposeProjection", 16, -2, 2, [](const float* a) {
        // The order of the planes in this list is the order in which the script must return them.
        const FrustumPlanes p = M(a).DecomposeProjection();
        return Floats{p.left, p.right, p.bottom, p.top, p.zNear, p.zFar}; }},
    {"Matrix4x4.LookAt", 9, -2, 2, [](const float* a) {
        // The rotation looks along target minus origin and starts as the identity; the position is
        // set afterwards, on the matrix built from it.
        Matrix3x3f r = Matrix3x3f::Identity();
        LookRotationToMatrix(V3(a + 3) - V3(a), V3(a + 6), r);
        Matrix4x4f m(r);
        m.SetPosition(V3(a));
        return Of(m); }},
    {"Bounds.Contains", 9, -2, 2, [](const float* a) { return Of(AABBContainsPoint(B(a), V3(a + 6))); }},
    {"Bounds.SqrDistance", 9, -2, 2, [](const float* a) { return Floats{SqrDistancePointAABB(V3(a + 6), B(a))}; }},
    {"Bounds.IntersectRay", 12, -2, 2, [](const float* a) {
        // Set beforehand so that a distance the call leaves unwritten is a known number and not an
        // indeterminate one.
        float distance = -12345.0f;
        const bool hit = IntersectRayAABBDistance(Ray(V3(a), V3(a + 3)), B(a + 6), distance);
        return Floats{hit ? 1.0f : 0.0f, distance}; }},
    {"Bounds.ClosestPoint", 9, -2, 2, [](const float* a) {
        Vector3f closest;
        // Required by the call but not compared; Bounds.SqrDistance has a row of its own.
        float sqrDistance;
        ClosestPointOnAABB(V3(a + 6), B(a), closest, sqrDistance);
        return Of(closest); }},
    {"Mathf.GammaToLinearSpace", 1, -0.5f, 1.5f, [](const float* a) { return Floats{GammaToLinearSpace(a[0])}; }},
    {"Mathf.LinearToGammaSpace", 1, -0.5f, 1.5f, [](const float* a) { return Floats{LinearToGammaSpace(a[0])}; }},
    {"Mathf.HalfToFloat", 1, 0, 65535, [](const float* a) { return Floats{HalfToFloat(static_cast<uint16_t>(a[0]))}; }},
    {"Mathf.FloatToHalf", 1, -70000, 70000, [](const float* a) { return Floats{static_cast<float>(FloatToHalf(a[0]))}; }},
    {"Mathf.CorrelatedColorTemperatureToRGB", 1, 500, 45000, [](const float* a) {
        // The alpha is compared as well, so the script has to return four floats, not three.
        const ColorRGBA c = CorrelatedColorTemperatureToRGB(a[0]);
        return Floats{c.r, c.g, c.b, c.a}; }},
    {"Mathf.PerlinNoise", 2, -300, 300, [](const float* a) { return Floats{(PerlinNoise2D(a[0], a[1]) + 0.69f) / 1.483f}; }},
};
// clang-format on

TEST(MathBindings, EveryEntryPointHoldsTheBitsOfItsNativeFunction)
{
    // The fixed seed repeats the same inputs on each run with the same library. One generator
    // serves the whole table, so adding or moving a row changes the inputs of the rows after it.
    std::mt19937 random(38);
    for (const MathRow& row : kMathRows)
    {
        std::uniform_real_distribution<float> draw(row.low, row.high);
        for (int round = 0; round < 48; ++round)
        {
            Floats input(static_cast<size_t>(row.inputCount));
            // A half is passed as the number of its 16-bit pattern, so its draw is cut to a whole
            // number; floats hold whole numbers of this size exactly. Other functions take the
            // draw as it comes.
            for (float& value : input)
                value = std::strcmp(row.name, "Mathf.HalfToFloat") == 0 ? std::floor(draw(random)) : draw(random);
            const Floats expected = row.native(input.data());
            const Floats scripted = CallMath(row.name, input);
            if (!SameBits(scripted, expected))
            {
                // Reports the input and both results with their bits, then leaves this row, so one
                // broken function gives one failure and the rows after it still run.
                ADD_FAILURE() << row.name << " of " << Bits(input) << "\n script: " << Bits(scripted) << "\n native: " << Bits(expected);
                break;
            }
        }
    }
}

// Random input hardly ever hits zero lengths, singular matrices or exact thresholds, so these
// cases are given with their answers written out.
TEST(MathBindings, EdgeCasesGiveTheirFixedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float s45 = std::sin(kPI / 4.0f);
    const float c45 = std::cos(kPI / 4.0f);
    struct Case
    {
        const char* name;
        Floats input;
        Floats expected;
        // A negative tolerance means that each component must be NaN.
        float tolerance; // 0: every bit
    };
    // The length used by the unclamped Lerp case: from (0, 0, 0, 1) towards (0, 0, 1, 0) with t =
    // 2 the blend reaches (0, 0, 2, -1), whose length is sqrt(4 + 1).
    const float root5 = std::sqrt(5.0f);
    // A matrix of sixteen ones is singular, so its inverse is all zeros and Invert adds a 0 for
    // failure. The identity check allows 1e-5: 1.000009 passes and 1.00002 does not. Perlin noise
    // is 0 at whole coordinates, which leaves 0.69 / 1.483 after the shift into range, and a
    // negative coordinate gives the noise of its absolute value.
    const Case cases[] = {
        {"Quaternion.Inverse", {1, 2, 3, 4}, {-1, -2, -3, 4}, 0},
        {"Quaternion.AngleAxis", {90, 0, 0, 0}, {0, 0, 0, 1}, 0},
        {"Quaternion.AngleAxis", {90, 0, 2, 0}, {0, s45, 0, c45}, 1e-6f},
        {"Quaternion.AxisAngle", {0, 0, 0, 1}, {0, 0, 0, 1}, 0},
        {"Quaternion.ToAxisAngle", {0, 0, 0, 1}, {1, 0, 0, 0}, 0},
        {"Quaternion.ToAxisAngle", {0, 0, 0, 0}, {1, 0, 0, 0}, 0},
        // Too short to normalise: the identity's angles.
        {"Quaternion.ToEulerAngles", {0, 0, 1e-6f, 0}, Of(QuaternionToEuler(Quaternionf::identity(), kOrderZXY)), 0},
        // t = 2 clamps to b; unclamped it runs on past b before normalising.
        {"Quaternion.Lerp", {0, 0, 0, 1, 0, 0, 1, 0, 2}, {0, 0, 1, 0}, 0},
        {"Quaternion.LerpUnclamped", {0, 0, 0, 1, 0, 0, 1, 0, 2}, {0, 0, 2 / root5, -1 / root5}, 1e-6f},
        // A negative dot takes the other sign of b.
        {"Quaternion.Lerp", {0, 0, 0, 1, 0, 0, 0, -1, 0.5f}, {0, 0, 0, 1}, 0},
        // No guard against zero length.
        {"Quaternion.Lerp", {0, 0, 0, 0, 0, 0, 0, 0, 0.5f}, {nan, nan, nan, nan}, -1},
        {"Matrix4x4.Inverse", Floats(16, 1.0f), Floats(16, 0.0f), 0},
        {"Matrix4x4.Invert", Floats(16, 1.0f), Join(Floats(16, 0.0f), {0}), 0},
        {"Matrix4x4.isIdentity", {1.000009f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1}, 0},
        {"Matrix4x4.isIdentity", {1.00002f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0}, 0},
        // Placed at from, looking down +z at a target straight ahead.
        {"Matrix4x4.LookAt", {1, 2, 3, 1, 2, 10, 0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, 1e-6f},
        {"Mathf.PerlinNoise", {3, 7}, {0.69f / 1.483f}, 0},
        {"Mathf.PerlinNoise", {-3.25f, 7.5f}, {(PerlinNoise2D(3.25f, 7.5f) + 0.69f) / 1.483f}, 0},
    };
    for (const Case& c : cases)
    {
        const Floats scripted = CallMath(c.name, c.input);
        // Asserted, because the loop below indexes both vectors by the script's size.
        ASSERT_EQ(scripted.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < scripted.size(); ++i)
        {
            // The negative marker has to be tested first, as it is no usable bound for
            // EXPECT_NEAR. NaNs are tested by kind, since their sign and payload bits may differ.
            if (c.tolerance < 0)
                EXPECT_TRUE(std::isnan(scripted[i])) << c.name << " component " << i;
            else if (c.tolerance == 0)
                EXPECT_EQ(Bits({scripted[i]}), Bits({c.expected[i]})) << c.name << " " << Bits(c.input) << " component " << i;
            else
                EXPECT_NEAR(scripted[i], c.expected[i], c.tolerance) << c.name << " component " << i;
        }
    }
}

// The math helpers scripts take for granted, against values worked out by hand.
TEST(MathBindings, ScriptMathHelpersGiveTheirUsualValues)
{
    struct Case
    {
        const char* name;
        Floats input;
        Floats expected;
    };
    const float pi = 3.14159274f;
    // Some of the sums: PingPong turns back at 3, so 4 gives 2. DeltaAngle takes the short way
    // round, 350 to 10 being +20. SmoothStep at 0.25 is 0.25 * 0.25 * (3 - 0.5) = 0.15625, times
    // 10. RoundToInt takes a half to the even number, so 2.5 gives 2 and 3.5 gives 4. The integer
    // box starts at (1, 2, 3) with size (4, 5, 6), so it ends at (5, 7, 9), and x = 6 is outside.
    const Case cases[] = {
        {"Mathf.Atan2", {1, 1}, {pi / 4}},
        {"Mathf.Atan2", {1, -1}, {3 * pi / 4}},
        {"Mathf.Repeat", {7.5f, 3}, {1.5f}},
        {"Mathf.Repeat", {-1, 3}, {2}},
        {"Mathf.PingPong", {4, 3}, {2}},
        {"Mathf.DeltaAngle", {350, 10}, {20}},
        {"Mathf.DeltaAngle", {10, 350}, {-20}},
        {"Mathf.MoveTowardsAngle", {350, 10, 5}, {355}},
        {"Mathf.MoveTowardsAngle", {350, 10, 40}, {10}},
        {"Mathf.InverseLerp", {2, 6, 5}, {0.75f}},
        {"Mathf.InverseLerp", {3, 3, 5}, {0}},
        {"Mathf.SmoothStep", {0, 1, 0.5f}, {0.5f}},
        {"Mathf.SmoothStep", {0, 10, 0.25f}, {1.5625f}},
        {"Mathf.RoundToInt", {2.5f}, {2}},
        {"Mathf.RoundToInt", {3.5f}, {4}},
        {"Mathf.Sign", {0}, {1}},
        {"Mathf.Sign", {-0.5f}, {-1}},
        {"Vector2.constants", {}, {0, 1, -1, -1, 1}},
        {"Vector2.normalized", {3, 4}, {0.6f, 0.8f}},
        {"Vector2.normalized", {1e-6f, 0}, {0, 0}},
        {"Vector2.SignedAngle", {1, 0, 0, 1}, {90}},
        {"Vector2.SignedAngle", {1, 0, 0, -1}, {-90}},
        {"Vector2.MoveTowards", {0, 0, 3, 4, 2}, {1.2f, 1.6f}},
        {"Vector2.MoveTowards", {0, 0, 3, 4, 9}, {3, 4}},
        {"Vector2.Reflect", {1, -1, 0, 1}, {1, 1}},
        // A step of the distance along the line, the target itself when it is that near, the
        // start when the line is too short to have a direction.
        {"Vector3.MoveTowards", {0, 0, 0, 3, 4, 0, 2}, {1.2f, 1.6f, 0}},
        {"Vector3.MoveTowards", {1, 1, 1, 1, 1, 4, 5}, {1, 1, 4}},
        {"Vector3.MoveTowards", {1, 2, 3, 1, 2, 3.000001f, 0}, {1, 2, 3}},
        {"Vector3.MoveTowards", {0, 0, 0, 0, 0, 10, -2}, {0, 0, -2}},
        {"Vector3.Normalize", {0, 3, 4}, {0, 0.6f, 0.8f}},
        {"Vector3.Normalize", {0, 0, 1e-6f}, {0, 0, 0}},
        // The blend clamps t to 0..1 and blends alpha too.
        {"Color.Lerp", {1, 0, 0, 1, 0, 0, 1, 0.5f, 0.25f}, {0.75f, 0, 0.25f, 0.875f}},
        {"Color.Lerp", {1, 0, 0, 1, 0, 0, 1, 0.5f, 2}, {0, 0, 1, 0.5f}},
        {"Color.Lerp", {1, 0, 0, 1, 0, 0, 1, 0.5f, -1}, {1, 0, 0, 1}},
        // Every named colour is the colour the engine's HTML parser gives its name.
        {"Color.named", {}, Floats(22, 0.0f)},
        {"Vector3Int", {4, -2, 3}, {3, -1, 20, 1}},
        // Both ends of an integer box are inside it.
        {"BoundsInt.Contains", {1, 2, 3, 4, 5, 6, 5, 7, 9}, {1, 5, 9}},
        {"BoundsInt.Contains", {1, 2, 3, 4, 5, 6, 1, 2, 3}, {1, 5, 9}},
        {"BoundsInt.Contains", {1, 2, 3, 4, 5, 6, 6, 2, 3}, {0, 5, 9}},
        {"BoundsInt.Contains", {1, 2, 3, 4, 5, 6, 1, 1, 3}, {0, 5, 9}},
    };
    for (const Case& c : cases)
    {
        const Floats scripted = CallMath(c.name, c.input);
        ASSERT_EQ(scripted.size(), c.expected.size()) << c.name;
        // The expected numbers are rounded decimals such as 0.6, so they are compared within 1e-5
        // and not by bits.
        for (size_t i = 0; i < scripted.size(); ++i)
            EXPECT_NEAR(scripted[i], c.expected[i], 1e-5f) << c.name << " " << Bits(c.input) << " component " << i;
    }
}

TEST(MathBindings, LookRotationOfAZeroForwardLogsAndAnswersTheIdentity)
{
    test::LogCapture log;
    // The input is the forward vector followed by up; a zero forward has no direction to turn to.
    EXPECT_EQ(CallMath("Quaternion.LookRotation", {0, 0, 0, 0, 1, 0}), (Floats{0, 0, 0, 1}));
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Look rotation viewing vector is zero");
    // The message is a plain log entry, not a warning or an error.
    EXPECT_EQ(log.Records()[0].type, kLogTypeLog);

    // Forward along up: the rotation of z onto forward, without a message.
    log.Clear();
    // Forward (0, 3, 0) is parallel to up, so the two span no plane from which to build a basis.
    // The expected rotation uses the unit y axis, so the length 3 must not matter.
    const Floats up = CallMath("Quaternion.LookRotation", {0, 3, 0, 0, 1, 0});
    EXPECT_TRUE(SameBits(up, Of(MatrixToQuaternion(FromToRotation(Vector3f::zAxis, Vector3f::yAxis))))) << Bits(up);
    EXPECT_TRUE(log.Records().empty());
}

TEST(MathBindings, PowersOfTwoCrossAsIntegers)
{
    // Chosen for the edges: 0, exact powers, the neighbours of 1024, and values that only make
    // sense unsigned. -1 crosses as 0xFFFFFFFF, and 0x40000001 lies just above 2 to the 30th, so a
    // next power of 2 to the 31st comes back as a negative int.
    const std::vector<int32_t> values = {0, 1, 3, 6, 1000, 1024, 1025, -1, 0x40000001};
    void* arguments[] = {test::IntArray(values)};
    const std::vector<int32_t> results = test::ElementsOf<int32_t>(test::CallTestMethod("MathScripts", "PowersOfTwo", arguments));
    // Three results for each input, in the order closest power, next power, and whether it is a
    // power itself.
    ASSERT_EQ(results.size(), values.size() * 3);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const uint32_t value = static_cast<uint32_t>(values[i]);
        EXPECT_EQ(results[3 * i], static_cast<int32_t>(ClosestPowerOfTwo(value))) << values[i];
        EXPECT_EQ(results[3 * i + 1], static_cast<int32_t>(NextPowerOfTwo(value))) << values[i];
        EXPECT_EQ(results[3 * i + 2], IsPowerOfTwo(value) ? 1 : 0) << values[i];
    }
    // Index 6 is the closest power for the third input. 3 is equally far from 2 and 4, and this
    // pins the tie to 4 without relying on the native function.
    EXPECT_EQ(results[3 * 2], 4) << "3 rounds up";
}

// The curves a script made are collected before the next test.
std::string CurveScript(const char* method)
{
    // The manager must live through both calls. The script's answer is copied into a std::string
    // before the curves are collected, so it does not depend on managed memory.
    test::ScopedScriptingManager manager;
    const std::string result = test::CallForString("CurveScripts", method);
    test::CallTestMethod("CurveScripts", "CollectCurves");
    return result;
}

TEST(MathBindings, CurvesKeepTheirKeysSortedAndClean)
{
    struct Case
    {
        const char* script;
        const char* expected;
    };
    // Keys are printed as time=value. A key added at a time already taken is refused with -1 and
    // the old value stays. Otherwise the answer is the key's place after sorting: with keys at 0
    // and 1, adding -1 gives index 0, and then adding 0.5 gives index 2.
    const Case cases[] = {
        {"DescendingKeysAreStoredAscending", "3 keys: 0=10 1=11 2=12"},
        {"InvalidKeysAreDropped", "2 keys: 0=1 2=3"},
        {"AddKeyAtAnExistingTimeIsRefused", "-1 -1 2 keys: 0=1 1=2"},
        {"AddKeyReturnsTheSortedIndex", "0 2 4 keys: -1=5 0=1 0.5=7 1=2"},
        {"EmptyCurveHasNoKeys", "0 keys; Keyframe[]"},
        {"MoveAndRemoveKeys", "2 1 keys: 4=7"},
        {"WrapModesRoundTrip", "ClampForever ClampForever; Loop PingPong; ClampForever"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurveScript(c.script), c.expected) << c.script;
}

// The index checks come before the native curve is looked up, so after Cleanup an index
// still fails as an index; every other call misses its native curve.
TEST(MathBindings, CurveIndexErrorsBeforeAndAfterCleanup)
{
    // The curve has two keys, so -1 and 2 are the nearest indices outside either end; the closing
    // "last key 1" reads the last valid one. The text after each bar names the call that failed.
    EXPECT_EQ(CurveScript("IndexErrors"),
              "GetKey -1: System.IndexOutOfRangeException|GetKey; GetKey 2: System.IndexOutOfRangeException|GetKey; "
              "MoveKey 2: System.IndexOutOfRangeException|MoveKey; RemoveKey -1: System.IndexOutOfRangeException|RemoveKey; "
              "SmoothTangents 5: System.IndexOutOfRangeException|SmoothTangents; last key 1");
    EXPECT_EQ(CurveScript("IndexErrorsAfterCleanup"),
              "GetKey 0: System.IndexOutOfRangeException|GetKey; GetKey -1: System.IndexOutOfRangeException|GetKey; "
              "length: System.NullReferenceException|GetRef; Evaluate: System.NullReferenceException|GetRef; "
              "keys: System.NullReferenceException|GetRef; AddKey: System.NullReferenceException|GetRef; cleanup twice: ok");
}

// The script's curve evaluates as the native curve of the same keys does.
TEST(MathBindings, CurveEvaluatesAsTheNativeCurve)
{
    // Covers a time before the first key, times on and between keys, and one past the last key at
    // 2, where the wrap mode decides the value.
    const Floats times = {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.75f, 2.0f, 3.5f};
    void* arguments[] = {test::FloatArray(times)};
    const Floats scripted = test::ElementsOf<float>(test::CallTestMethod("CurveScripts", "EvaluateSmoothed", arguments));
    // The results have already been copied into a vector, so collecting cannot disturb them.
    test::CallTestMethod("CurveScripts", "CollectCurves");

    AnimationCurve curve;
    const Keyframe keys[] = {{0.0f, 0.0f}, {1.0f, 2.0f}, {2.0f, -1.0f}};
    // The end pointer is one past the last key. Keys, smoothed index, weight and wrap mode have to
    // mirror what the script's EvaluateSmoothed sets up, or the bits will differ.
    curve.Assign(keys, keys + 3);
    curve.SmoothTangents(1, 0.0f);
    curve.SetPostWrapMode(2);
    Floats native;
    for (float time : times)
        native.push_back(curve.Evaluate(time));
    EXPECT_TRUE(SameBits(scripted, native)) << Bits(scripted) << "\n" << Bits(native);
}

// Builds the full names class by class. The groups and the names inside them stand in registration
// order, since the helper checks the order as well as the count of each.
TEST(MathBindings, RegistersEveryEntryPointOnce)
{
    std::vector<std::string> names;
    for (const char* quaternion : {"INTERNAL_CALL_Inverse", "INTERNAL_CALL_Lerp", "INTERNAL_CALL_LerpUnclamped", "INTERNAL_CALL_Slerp",
                                   "INTERNAL_CALL_SlerpUnclamped", "INTERNAL_CALL_FromToRotation", "INTERNAL_CALL_LookRotation",
                                   "INTERNAL_CALL_Internal_FromEulerRad", "INTERNAL_CALL_Internal_ToEulerRad", "INTERNAL_CALL_AngleAxis",
                                   "INTERNAL_CALL_AxisAngle", "INTERNAL_CALL_Internal_ToAxisAngleRad"})
        names.push_back(std::string("MorixEngine.Quaternion::") + quaternion);
    for (const char* vector : {"INTERNAL_CALL_Slerp", "INTERNAL_CALL_SlerpUnclamped", "INTERNAL_CALL_Internal_OrthoNormalize2",
                               "INTERNAL_CALL_Internal_OrthoNormalize3", "INTERNAL_CALL_RotateTowards"})
        names.push_back(std::string("MorixEngine.Vector3::") + vector);
    for (const char* matrix :
         {"INTERNAL_CALL_Inverse", "INTERNAL_CALL_Invert", "INTERNAL_CALL_Transpose", "INTERNAL_get_rotation", "INTERNAL_get_lossyScale",
          "ValidTRS", "get_isIdentity", "INTERNAL_CALL_Determinant", "INTERNAL_CALL_TRS", "INTERNAL_CALL_Ortho",
          "INTERNAL_CALL_Perspective", "INTERNAL_CALL_FrustumInternal", "INTERNAL_get_decomposeProjection", "INTERNAL_CALL_LookAt"})
        names.push_back(std::string("MorixEngine.Matrix4x4::") + matrix);
    for (const char* bounds : {"INTERNAL_CALL_Internal_Contains", "INTERNAL_CALL_Internal_SqrDistance",
                               "INTERNAL_CALL_Internal_IntersectRay", "INTERNAL_CALL_Internal_GetClosestPoint"})
        names.push_back(std::string("MorixEngine.Bounds::") + bounds);
    for (const char* mathf : {"ClosestPowerOfTwo", "IsPowerOfTwo", "NextPowerOfTwo", "HalfToFloat", "FloatToHalf", "GammaToLinearSpace",
                              "LinearToGammaSpace", "INTERNAL_CALL_CorrelatedColorTemperatureToRGB", "PerlinNoise"})
        names.push_back(std::string("MorixEngine.Mathf::") + mathf);
    for (const char* curve : {"Init", "Cleanup", "SetKeys", "GetKeys", "get_length", "Evaluate", "AddKey", "INTERNAL_CALL_AddKey_Internal",
                              "INTERNAL_CALL_GetKey_Internal", "INTERNAL_CALL_MoveKey", "RemoveKey", "SmoothTangents", "get_preWrapMode",
                              "set_preWrapMode", "get_postWrapMode", "set_postWrapMode"})
        names.push_back(std::string("MorixEngine.AnimationCurve::") + curve);
    // 12 + 5 + 14 + 4 + 9 + 16 names. The fixed total catches a comma lost between two literals,
    // which the compiler would silently join into one name.
    ASSERT_EQ(names.size(), 60u);
    test::ExpectRegisteredOnceInOrder(names);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
