// BM_GUIClipPushPop1000: 1,000 push and pop pairs on a GUI clip stack under a scaled GUI matrix,
// with one point conversion each. Every push and pop recomputes the combined transform, its
// inverse, the visible rect and the mouse values. The peer does the same arithmetic on plain
// arrays (a 4 x 4 product, a Gauss-Jordan inverse, four projected corners, the parent cut, the
// visible rect, the mouse and delta maps and the conversion) without the engine's records; the
// ratio is what the records, the stack array and the calls cost. "allocs" counts the memory
// blocks a round leaves made after the first (0 expected: the stack keeps its capacity).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/State/GUIClipState.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times pushes and pops on a clip stack, once through the engine's state and once through a plain
// struct that redoes the arithmetic. Both rows start from the same scale, the same outer rect and
// the same mouse position and movement, then push the same sequence of rects and scrolls, so a
// change to one setup has to be made in the other. In the plain version a push cuts the new rect
// to its parent and stores it, and Apply then derives the visible rect and mouse values from the
// top entry. A pop drops the entry and runs Apply again for the parent.
constexpr int kPairs = 1000;

void GUIClipPushPopMorix(benchmark::State& state)
{
    GUIClipState clip;
    InputEvent event;
    event.type = InputEvent::kMouseDrag;
    event.mousePosition = Vector2f(130.0f, 95.0f);
    event.delta = Vector2f(2.0f, 1.0f);
    clip.BeginOnGUI(event);
    clip.SetMatrix(event, Matrix4x4f::Identity().SetScale(Vector3f(1.5f, 1.25f, 1.0f)));
    Vector2f outer(0.0f, 0.0f);
    // This outer clip stays on the stack for the whole loop, so the timed pushes are nested and
    // get cut by a parent. It is popped after the loop, before EndOnGUI.
    clip.Push(event, Rectf(20.0f, 10.0f, 300.0f, 200.0f), outer, Vector2f(0.0f, 0.0f), false);
    float sum = 0.0f;
    int64_t blocks = 0;
    for (auto _ : state)
    {
        const int64_t before = test::LiveAllocationCount();
        for (int i = 0; i < kPairs; ++i)
        {
            Vector2f scroll(static_cast<float>(i & 7), 0.0f);
            // x runs from -10 to 5, so pushes with a negative x start left of the outer clip and
            // take the cutting path, while the others do not.
            clip.Push(event, Rectf(-10.0f + static_cast<float>(i & 15), 5.0f, 120.0f, 80.0f), scroll, Vector2f(0.0f, 0.0f), false);
            sum += clip.Unclip(Vector2f(3.0f, 4.0f)).x;
            clip.Pop(event);
        }
        // Overwritten by each iteration, so the counter reports the last one and growth in an
        // earlier round does not show. It is a difference of live counts: a block made and freed
        // within the round adds nothing.
        blocks = test::LiveAllocationCount() - before;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs"] = static_cast<double>(blocks);
    clip.Pop(event);
    clip.EndOnGUI(event);
}

// Plain arrays: column-major 4 x 4 matrices, rects as four floats.
void Multiply(const float* a, const float* b, float* out)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float value = 0.0f;
            for (int k = 0; k < 4; ++k)
                value += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = value;
        }
}

// Reduces the input, with an identity matrix beside it, until the left half is the identity and
// the right half the inverse. The input is copied first, so out may be the same array. If a column
// has no nonzero pivot it returns false and leaves out untouched.
bool Invert(const float* in, float* out)
{
    float work[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            work[row][column] = in[column * 4 + row];
            work[row][column + 4] = row == column ? 1.0f : 0.0f;
        }
    for (int column = 0; column < 4; ++column)
    {
        // Taking the largest remaining value in the column avoids dividing by a zero on the
        // diagonal and limits rounding error.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(work[row][column]) > std::fabs(work[pivot][column]))
                pivot = row;
        if (work[pivot][column] == 0.0f)
            return false;
        if (pivot != column)
            for (int k = 0; k < 8; ++k)
                std::swap(work[pivot][k], work[column][k]);
        const float scale = 1.0f / work[column][column];
        for (int k = 0; k < 8; ++k)
            work[column][k] *= scale;
        for (int row = 0; row < 4; ++row)
            if (row != column)
            {
                // Copied first because the loop below overwrites this element when k reaches
                // column.
                const float factor = work[row][column];
                for (int k = 0; k < 8; ++k)
                    work[row][k] -= factor * work[column][k];
            }
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[column * 4 + row] = work[row][column + 4];
    return true;
}

// Maps the point (x, y, 0, 1), so the matrix's z column is not needed. Under the row's scale (3,
// 4) becomes (4.5, 5).
void Project(const float* m, float x, float y, float& outX, float& outY)
{
    const float w = m[3] * x + m[7] * y + m[15];
    // The negated test also catches a NaN w, which a plain <= would let through to the division.
    if (!(std::fabs(w) > 1e-7f))
    {
        outX = outY = 0.0f;
        return;
    }
    outX = (m[0] * x + m[4] * y + m[12]) / w;
    outY = (m[1] * x + m[5] * y + m[13]) / w;
}

// The caller fills matrix, user and their inverses, since Apply derives only the combined pair.
// count must be at least 1 for Apply and Clip, and from 1 to 7 before a Push, which reads the top
// entry and writes the next.
struct PlainClip
{
    float matrix[16], inverse[16], user[16], userInverse[16], combined[16], combinedInverse[16];
    float entries[8][8]; // physical x y w h, scroll x y
    int count = 0;
    float visible[4];
    // previous is absolute less the (2, 1) movement that the engine row puts in its event.
    float mouse[2], delta[2], absolute[2] = {130.0f, 95.0f}, previous[2] = {128.0f, 94.0f};
    bool enabled = false;

    void Apply()
    {
        Multiply(user, matrix, combined);
        Invert(combined, combinedInverse);
        const float window[4] = {-10000.0f, -10000.0f, 40000.0f, 40000.0f};
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        const float xs[4] = {window[0], window[0] + window[2], window[0], window[0] + window[2]};
        const float ys[4] = {window[1], window[1], window[1] + window[3], window[1] + window[3]};
        for (int i = 0; i < 4; ++i)
        {
            float x, y;
            Project(combinedInverse, xs[i], ys[i], x, y);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        const float* top = entries[count - 1];
        const float lx = minX - (top[0] + top[4]), ly = minY - (top[1] + top[5]);
        // In local coordinates an entry's rect starts at minus its scroll. For the rect (20, 15,
        // 110, 80) with scroll (-10, 0), the visible rect is (10, 0, 110, 80).
        const float vx = std::max(lx, -top[4]), vy = std::max(ly, -top[5]);
        visible[0] = vx;
        visible[1] = vy;
        visible[2] = std::min(lx + maxX - minX, top[2] - top[4]) - vx;
        visible[3] = std::min(ly + maxY - minY, top[3] - top[5]) - vy;
        float x, y;
        Clip(absolute[0], absolute[1], mouse[0], mouse[1]);
        Project(combinedInverse, absolute[0], absolute[1], x, y);
        // Tested before scroll is taken off, against the stored rect. Left and top edges count as
        // inside, right and bottom do not.
        enabled = x >= top[0] && x < top[0] + top[2] && y >= top[1] && y < top[1] + top[3];
        Clip(previous[0], previous[1], x, y);
        // Both ends are mapped and then subtracted, so the entry's offset cancels: (2, 1) becomes
        // about (1.33, 0.8).
        delta[0] = mouse[0] - x;
        delta[1] = mouse[1] - y;
    }
    void Clip(float x, float y, float& outX, float& outY) const
    {
        const float ux = userInverse[0] * x + userInverse[4] * y + userInverse[12];
        const float uy = userInverse[1] * x + userInverse[5] * y + userInverse[13];
        Project(inverse, ux, uy, outX, outY);
        const float* top = entries[count - 1];
        outX -= top[0] + top[4];
        outY -= top[1] + top[5];
    }
    void Push(float x, float y, float w, float h, float sx, float sy)
    {
        const float* parent = entries[count - 1];
        float minX = x + parent[0] + parent[4], minY = y + parent[1] + parent[5];
        float maxX = minX + w, maxY = minY + h;
        if (minX < parent[0])
        {
            // What is cut off the left moves into the scroll, so content keeps its place. Pushing
            // x = -10, width 120 under the outer rect at 20 gives a left edge of 10. It is cut to
            // 20 with scroll -10, and their sum is still 10.
            sx += minX - parent[0];
            minX = parent[0];
        }
        if (minY < parent[1])
        {
            sy += minY - parent[1];
            minY = parent[1];
        }
        const float right = std::min(maxX, parent[0] + parent[2]), bottom = std::min(maxY, parent[1] + parent[3]);
        // A rect wholly outside the parent gets size 0, never a negative one.
        maxX = minX < right ? right : minX;
        maxY = minY < bottom ? bottom : minY;
        float* entry = entries[count++];
        entry[0] = minX;
        entry[1] = minY;
        entry[2] = maxX - minX;
        entry[3] = maxY - minY;
        entry[4] = sx;
        entry[5] = sy;
        Apply();
    }
};

void SetIdentity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void GUIClipPushPopPeer(benchmark::State& state)
{
    PlainClip clip;
    SetIdentity(clip.matrix);
    clip.matrix[0] = 1.5f;
    clip.matrix[5] = 1.25f;
    Invert(clip.matrix, clip.inverse);
    SetIdentity(clip.user);
    SetIdentity(clip.userInverse);
    clip.count = 1;
    const float root[8] = {20.0f, 10.0f, 300.0f, 200.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(clip.entries[0], root, sizeof(root));
    // Needs the inverses, count and first entry set above, as it reads all of them.
    clip.Apply();
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            clip.Push(-10.0f + static_cast<float>(i & 15), 5.0f, 120.0f, 80.0f, static_cast<float>(i & 7), 0.0f);
            float x, y;
            Project(clip.matrix, 3.0f, 4.0f, x, y);
            const float* top = clip.entries[clip.count - 1];
            sum += x + top[0] + top[4];
            benchmark::DoNotOptimize(y);
            --clip.count;
            // The derived values still describe the popped entry until this recomputes them for
            // the parent.
            clip.Apply();
        }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(clip.visible);
    benchmark::DoNotOptimize(clip.delta);
}
} // namespace

// With 1,000 pairs to an iteration, the figure in microseconds is also the nanoseconds for one
// pair.
BENCHMARK(GUIClipPushPopMorix)->Name("BM_GUIClipPushPop1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(GUIClipPushPopPeer)->Name("BM_GUIClipPushPop1000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
