// The GI debug drawing's geometry: the corner rectangles of a texture fitted to the screen (or
// at its own size), a screen too small for the margin drawing nothing, and the wire box's
// twelve edges as the device receives them.
#include "Runtime/GI/Debug/GIDebugDrawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Text(const RectInt& rect)
{
    return std::to_string(rect.x) + " " + std::to_string(rect.y) + " " + std::to_string(rect.width) + " " + std::to_string(rect.height);
}

TEST(GIDebugDrawing, TheTextureIsFittedIntoTheScreenLessTheMarginOrShownAtItsOwnSize)
{
    struct Case
    {
        int32_t textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        bool drawn;
        const char* border;
        const char* image;
    };
    // 256 x 128 on 1034 x 778: H = min(trunc(768.5), trunc(trunc(1024.5) x 0.5)) = 512, W = 1024.
    // A tall texture is held by the height: H = trunc(86.5 x 0.5) = 43, W = trunc(43 / 2) = 21.
    for (const Case& c : {Case{256, 128, 1034, 778, 1.0f, true, "4 4 1026 514", "5 5 1024 512"},
                          Case{64, 128, 300, 96, 0.5f, true, "4 4 23 45", "5 5 21 43"},
                          Case{256, 128, 1034, 778, 0.0f, true, "4 4 258 130", "5 5 256 128"},
                          Case{16, 8, 2, 2, -1.0f, true, "4 4 18 10", "5 5 16 8"},
                          Case{256, 128, 8, 778, 1.0f, false, "", ""}, Case{256, 128, 1034, 9, 1.0f, false, "", ""},
                          Case{0, 128, 1034, 778, 1.0f, false, "", ""}})
    {
        RectInt border, image;
        const bool drawn = GetGIDebugTextureRects(c.textureWidth, c.textureHeight, c.screenWidth, c.screenHeight, c.scale, border, image);
        EXPECT_EQ(drawn, c.drawn) << c.textureWidth << " x " << c.textureHeight << " on " << c.screenWidth << " x " << c.screenHeight;
        if (drawn && c.drawn)
        {
            EXPECT_EQ(Text(border), c.border);
            EXPECT_EQ(Text(image), c.image);
        }
    }
}

TEST(GIDebugDrawing, TheWireBoxGrowsByOnePercentAndDrawsTheLowerFaceTheUpperFaceThenTheVerticals)
{
    test::SpyGfxDevice spy;
    GfxDevice* savedMain = GetMainGfxDevice();
    SetMainGfxDevice(&spy);
    SetBackendGfxDevice(&spy);
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    DrawWireBox(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)));
    SetMainGfxDevice(savedMain);
    SetBackendGfxDevice(savedMain);

    // The immediate-mode calls (ending the batch draws it through further calls).
    std::vector<std::string> log;
    for (const std::string& call : spy.Log())
        if (call.rfind("Immediate", 0) == 0)
            log.push_back(call);
    ASSERT_EQ(log.size(), 26u);
    EXPECT_EQ(log.front(), "ImmediateBegin(3, 1)") << "lines";
    EXPECT_EQ(log.back(), "ImmediateEnd()");
    // Corners of the lower (y = -2.02) and upper (y = 2.02) faces, each face's four edges in turn.
    const char* lo = "-1.010000, -2.020000, -3.030000";
    const char* a = "1.010000, -2.020000, -3.030000";
    const char* b = "1.010000, -2.020000, 3.030000";
    const char* c = "-1.010000, -2.020000, 3.030000";
    const char* e = "-1.010000, 2.020000, -3.030000";
    const char* f = "1.010000, 2.020000, -3.030000";
    const char* hi = "1.010000, 2.020000, 3.030000";
    const char* h = "-1.010000, 2.020000, 3.030000";
    const std::vector<const char*> order = {lo, a, a, b, b, c, c, lo, e, f, f, hi, hi, h, h, e, lo, e, a, f, b, hi, c, h};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(log[i + 1], std::string("ImmediateVertex(") + order[i] + ")") << "vertex " << i;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
