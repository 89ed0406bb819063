/*
 * Runs ConvertAngleRange over a table of ranges and checks both output intervals, the flat sprite
 * list and the positions the record keeps into that list. Each row starts from a fresh record and
 * an empty list, so the expected positions begin at 0.
 */
#include <gtest/gtest.h>

#include "Modules/SpriteShape/SpriteShapeInput.h"

namespace morix
{
namespace
{
struct RangeRow
{
    float start, end;
    float start0, end0, start1, end1;
};

// Ranges from the documented conversions: +90, moved down by 360 past 180, split at 180.
TEST(SpriteShapeInput, AngleRangesShiftMoveAndSplit)
{
    // 80 to 120 becomes 170 to 210 and is cut at 180; the rest, 180 to 210, returns as -180 to
    // -150.
    const RangeRow rows[] = {
        {80.0f, 120.0f, 170.0f, 180.0f, -180.0f, -150.0f},
        {100.0f, 150.0f, -170.0f, -120.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {-90.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f},
    };
    const InstanceID sprites[] = {11, 22};
    for (const RangeRow& row : rows)
    {
        AngleRange range;
        range.start = row.start;
        range.end = row.end;
        // Ranges name sprites by index: 1 selects 22 from the array above, while the record stores
        // positions in the flat list.
        range.sprites.push_back(1);
        range.sprites.push_back(1);
        AngleRangeRecord record;
        dynamic_array<InstanceID> flat(kMemTempAlloc);
        ConvertAngleRange(range, sprites, record, flat);
        EXPECT_EQ(record.start0, row.start0) << row.start << " " << row.end;
        EXPECT_EQ(record.end0, row.end0) << row.start << " " << row.end;
        EXPECT_EQ(record.start1, row.start1) << row.start << " " << row.end;
        EXPECT_EQ(record.end1, row.end1) << row.start << " " << row.end;
        const bool cleared = row.start == 0.0f && row.end == 0.0f;
        // Duplicates stay: the same sprite twice gives two flat entries.
        ASSERT_EQ(flat.size(), cleared ? 0u : 2u);
        EXPECT_EQ(record.sprites[0], cleared ? -1 : 0);
        EXPECT_EQ(record.sprites[1], cleared ? -1 : 1);
        EXPECT_EQ(record.sprites[2], -1);
        if (!cleared)
        {
            EXPECT_EQ(flat[0], 22);
            EXPECT_EQ(flat[1], 22);
        }
    }
}
} // namespace
} // namespace morix
