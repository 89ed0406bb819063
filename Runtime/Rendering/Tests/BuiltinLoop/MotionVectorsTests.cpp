// The motion-vector pass's rules against values written out by hand: which items get a draw
// record, the order of the records rule by rule, the chunks the records are drawn in, and the
// camera constants.
#include "Runtime/Rendering/BuiltinLoop/MotionVectors.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Compares the motion-vector rules with tables: whether an item needs a record, how two records
// are ordered, how records are split into ranges, and which matrices go into the camera data. The
// functions are called directly, with no device or render loop, so each test only fills in the
// values its rule reads. Matrices here are mostly shifts along x, which differ in a single element
// and make an expected result easy to work out by hand.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::Identity();
    m.Get(0, 3) = x;
    return m;
}

TEST(MotionVectorRecords, FollowTheModeThePassesAndTheMatrices)
{
    const Matrix4x4f still = Translation(2.0f);
    // The two offsets lie on either side of the tolerance. Floats near 2 are about 2.4e-7 apart,
    // so both 0.5e-5 and 3e-5 survive the rounding and really change the matrix.
    const Matrix4x4f nudged = Translation(2.0f + 0.5e-5f);
    const Matrix4x4f moved = Translation(2.0f + 3e-5f);
    struct Row
    {
        const char* what;
        MotionVectorGenerationMode mode;
        bool lastPositions;
        bool ownPass;
        const Matrix4x4f* previous;
        bool record;
    };
    // Camera mode gives no record even with each other condition met, and forced no motion gives
    // one even when nothing moved. Only the per-object mode looks further: previous positions, an
    // own pass or a moved matrix is each enough alone.
    const Row rows[] = {
        {"camera motion only: never, even moved", kMotionVectorCamera, true, true, &moved, false},
        {"per object, still", kMotionVectorObject, false, false, &still, false},
        {"per object, within the tolerance", kMotionVectorObject, false, false, &nudged, false},
        {"per object, moved past it", kMotionVectorObject, false, false, &moved, true},
        {"per object with previous positions, still", kMotionVectorObject, true, false, &still, true},
        {"per object with its own pass, still", kMotionVectorObject, false, true, &still, true},
        {"forced no motion, still", kMotionVectorForceNoMotion, false, false, &still, true},
        {"forced no motion, moved", kMotionVectorForceNoMotion, false, false, &moved, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NeedsMotionVectorRecord(row.mode, row.lastPositions, row.ownPass, still, *row.previous), row.record) << row.what;
}

TEST(MotionVectorRecords, OrderRuleByRule)
{
    // The defaults tie on every rule. The last two values are not part of LoopDrawItem and are
    // handed to the comparison as separate arguments.
    struct Side
    {
        uint32_t sortingOrder = 0;
        int16_t queue = 2000;
        float sortKey = 1.0f;
        uint32_t batchSubKey = 0;
        uint16_t secondary = 0;
        int32_t index = 0;
    };
    struct Case
    {
        const char* what;
        Side first;
        Side second;
    };
    // A generic lambda, so each case can pass its own closure; every call starts from a fresh
    // Side.
    const auto with = [](auto change) {
        Side side;
        change(side);
        return side;
    };
    // 1.5 and 1.9 share their top byte; 1.0 and 4.0 do not.
    static_assert((std::bit_cast<uint32_t>(1.5f) >> 24) == (std::bit_cast<uint32_t>(1.9f) >> 24));
    static_assert((std::bit_cast<uint32_t>(1.0f) >> 24) != (std::bit_cast<uint32_t>(4.0f) >> 24));
    // Where it matters, the next rule is set to disagree. In the top-byte case, sub-key 9 would
    // win for the second side if sub-keys came first; in the sub-key case, the second side has the
    // larger sort key, 1.9 against 1.5; in the secondary case, it has the smaller index. The sort
    // key counts twice in opposite directions: a smaller top byte goes first, but within one byte
    // the larger key does.
    const Case cases[] = {
        {"sorting order, unsigned", with([](Side& s) { s.sortingOrder = 7; }), with([](Side& s) { s.sortingOrder = 0x80000000u; })},
        {"queue, signed", with([](Side& s) { s.queue = -5, s.sortingOrder = 0; }), with([](Side& s) { s.queue = 100; })},
        {"the sort key's top byte, smaller first", with([](Side& s) { s.sortKey = 1.0f, s.batchSubKey = 0; }),
         with([](Side& s) { s.sortKey = 4.0f, s.batchSubKey = 9; })},
        {"batch sub-key, larger first", with([](Side& s) { s.sortKey = 1.5f, s.batchSubKey = 9; }),
         with([](Side& s) { s.sortKey = 1.9f, s.batchSubKey = 2; })},
        {"sort key, larger first", with([](Side& s) { s.sortKey = 1.9f; }), with([](Side& s) { s.sortKey = 1.5f; })},
        {"secondary order, larger first", with([](Side& s) { s.secondary = 9, s.index = 5; }),
         with([](Side& s) { s.secondary = 2, s.index = 1; })},
        {"item index, smaller first", with([](Side& s) { s.index = 1; }), with([](Side& s) { s.index = 2; })},
    };
    for (const Case& c : cases)
    {
        LoopDrawItem a;
        LoopDrawItem b;
        // The pairs hold pointers, so the writes reach a and b although the pairs themselves are
        // copies.
        for (auto [item, side] : {std::pair{&a, &c.first}, std::pair{&b, &c.second}})
        {
            item->sortingOrder = side->sortingOrder;
            item->renderQueue = side->queue;
            item->sortKey = side->sortKey;
            item->batchSubKey = side->batchSubKey;
        }
        EXPECT_TRUE(CompareMotionVectorItems(a, c.first.secondary, c.first.index, b, c.second.secondary, c.second.index)) << c.what;
        EXPECT_FALSE(CompareMotionVectorItems(b, c.second.secondary, c.second.index, a, c.first.secondary, c.first.index)) << c.what;
        // The index is the last rule, so two records tie only if their indices match too, as an
        // item does with itself.
        EXPECT_FALSE(CompareMotionVectorItems(a, c.first.secondary, c.first.index, a, c.first.secondary, c.first.index))
            << c.what << ": strict";
    }
}

TEST(MotionVectorChunks, CoverTheRecordsInRangesOfAtLeast128)
{
    struct Row
    {
        int32_t records;
        int32_t workers;
        std::vector<std::pair<int32_t, int32_t>> ranges;
    };
    // The size per range is records / workers + 1 but no less than 128. 300 on 2 gives 151, and
    // the second range ends early at 300. 1000 on 8 gives 126, which is raised to 128: seven full
    // ranges reach 896 and the last holds 104, so the minimum does not bind the final range. No
    // records still yield one empty range, and zero workers are accepted and yield a single range.
    const Row rows[] = {
        {0, 4, {{0, 0}}},
        {1, 4, {{0, 1}}},
        {300, 2, {{0, 151}, {151, 300}}},
        {300, 0, {{0, 300}}},
        {1000, 8, {{0, 128}, {128, 256}, {256, 384}, {384, 512}, {512, 640}, {640, 768}, {768, 896}, {896, 1000}}},
        {255, 1, {{0, 255}}},
    };
    for (const Row& row : rows)
    {
        dynamic_array<MotionVectorChunkRange> ranges(kMemTempAlloc);
        SplitMotionVectorChunks(row.records, row.workers, ranges);
        std::vector<std::pair<int32_t, int32_t>> actual;
        for (const MotionVectorChunkRange& range : ranges)
            actual.emplace_back(range.first, range.end);
        EXPECT_EQ(actual, row.ranges) << row.records << " records on " << row.workers << " workers";
    }
    // Asked directly, the size is not cut to the record count: 10 records still report 128.
    EXPECT_EQ(MotionVectorChunkSize(300, 2), 151);
    EXPECT_EQ(MotionVectorChunkSize(10, 3), 128);
}

TEST(MotionVectorCameraConstants, AreTheStoredPreviousAndTheNonJitteredProjectionTimesTheView)
{
    BuiltinLoopCamera camera;
    camera.motion.previousViewProjection = Translation(7.0f);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 40.0f);
    camera.motion.nonJitteredProjection = projection;
    // The product must be projection times view. A shift along x on the right changes only the
    // fourth column of the projection; multiplied the other way round, it would change the first
    // row.
    camera.inputs.worldToCamera = Translation(-3.0f);
    MotionVectorCameraData data;
    FillMotionVectorCameraData(camera, data);
    for (int i = 0; i < 16; ++i)
    {
        // The previous matrix is only copied, so it must match exactly, while the computed product
        // is compared with a float tolerance.
        EXPECT_EQ(data.previousViewProjection.m_Data[i], Translation(7.0f).m_Data[i]) << i;
        // P * T(-3): the fourth column is P's first column times -3 plus its fourth.
        const int row = i % 4;
        // Elements are stored column by column: 12 to 15 are the fourth column and i % 4 is the
        // row. The first twelve must equal the projection's own.
        const float expected = i >= 12 ? projection.Get(row, 0) * -3.0f + projection.Get(row, 3) : projection.m_Data[i];
        EXPECT_FLOAT_EQ(data.nonJitteredViewProjection.m_Data[i], expected) << i;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
