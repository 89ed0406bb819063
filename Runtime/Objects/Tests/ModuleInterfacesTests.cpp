#include "Runtime/Objects/Managers/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include "Foundation/Math/AABB.h"

namespace morix
{
TEST(ModuleInterfaces, SlotsStartEmptyAndKeepTheLastValue)
{
    EXPECT_EQ(GetVideoInterface(), nullptr);
    EXPECT_EQ(GetUnusedModuleInterface(), nullptr);
    const VideoModuleInterface first;
    const VideoModuleInterface second;
    SetVideoInterface(&first);
    SetVideoInterface(&second);
    EXPECT_EQ(GetVideoInterface(), &second);
    EXPECT_EQ(GetAudioInterface(), nullptr) << "each slot is its own";
    SetVideoInterface(nullptr);
    EXPECT_EQ(GetVideoInterface(), nullptr);
}

TEST(ModuleInterfaces, BoxOverlapsAnyBoxOnAllThreeAxes)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        AABB other;
        bool overlaps;
    };
    const Case cases[] = {
        {AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), true}, // touching counts
        {AABB(Vector3f(2.01f, 0, 0), Vector3f(1, 1, 1)), false},
        {AABB(Vector3f(0, -3, 0), Vector3f(1, 1, 1)), false},
        {AABB(Vector3f(0.5f, 0.5f, -1.5f), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {AABB(Vector3f(1.5f, 1.5f, 2.5f), Vector3f(0.5f, 0.5f, 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoxOverlapsAnyBox(box, &c.other, 1), c.overlaps)
            << c.other.m_Center.x << "," << c.other.m_Center.y << "," << c.other.m_Center.z;
    const AABB several[] = {cases[1].other, cases[2].other, cases[3].other};
    EXPECT_TRUE(BoxOverlapsAnyBox(box, several, 3));
    EXPECT_FALSE(BoxOverlapsAnyBox(box, several, 2));
    EXPECT_FALSE(BoxOverlapsAnyBox(box, nullptr, 0));
}
} // namespace morix
