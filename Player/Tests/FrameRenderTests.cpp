#include "Player/FrameRender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Log = std::vector<std::string>;

// A screen whose pending resolution applies when the test says so.
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool ApplyPendingResolution() override
    {
        const bool applied = applyNext;
        applyNext = false;
        return applied;
    }
    bool applyNext = false;
};

class FrameRenderTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        SetBatchMode(false);
        m_SavedScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&screen);
        RunFrameAt(0.0);
        TakeLog();
        SetPresentPending(true);
        SetPresentImmediately(true);
    }
    void TearDown() override
    {
        SetScreenManagerInstance(m_SavedScreen);
        FrameTestWorld::TearDown();
    }
    // The device's calls of one frame (the limiter's are another test's).
    Log Frame()
    {
        now += 0.01;
        PlayerLoop();
        Log log;
        for (const std::string& event : TakeLog())
            if (event.rfind("limit", 0) != 0)
                log.push_back(event);
        return log;
    }

    TestScreen screen;

private:
    ScreenManager* m_SavedScreen = nullptr;
};

const std::string kPresent = "present -1";

// Present mode 0: the first frame is shown at its own end, later frames at the start of the
// next one; after a resolution change the next frame again at its own end, and no stale frame
// at its start.
TEST_F(FrameRenderTest, PresentAtTheNextFrameStart)
{
    device.SetPresentMode(kGfxPresentAtNextFrameStart);
    EXPECT_EQ(Frame(), (Log{kPresent, "begin frame", "end frame", kPresent})) << "both flags start set";
    EXPECT_EQ(Frame(), (Log{"begin frame", "end frame"})) << "the first frame was shown already";
    screen.applyNext = true;
    EXPECT_EQ(Frame(), (Log{kPresent, "begin frame", "end frame"}));
    EXPECT_EQ(Frame(), (Log{"begin frame", "end frame", kPresent})) << "the frame after the change, at its own end";
    EXPECT_EQ(Frame(), (Log{"begin frame", "end frame"}));
    EXPECT_EQ(Frame(), (Log{kPresent, "begin frame", "end frame"}));
}

TEST_F(FrameRenderTest, PresentAtTheFrameEnd)
{
    device.SetPresentMode(kGfxPresentAtFrameEnd);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(Frame(), (Log{"begin frame", "end frame", kPresent})) << frame;
    // Another mode presents at neither point; the frame statistics then stay.
    device.SetPresentMode(static_cast<GfxPresentMode>(2));
    device.GetFrameStats().drawCalls = 5;
    EXPECT_EQ(Frame(), (Log{"begin frame", "end frame"}));
    EXPECT_EQ(device.GetFrameStats().drawCalls, 5);
    device.SetPresentMode(kGfxPresentAtNextFrameStart);
    device.GetFrameStats().drawCalls = 5;
    Frame();
    EXPECT_EQ(device.GetFrameStats().drawCalls, 0) << "mode 0 resets them early in the frame";
}

TEST_F(FrameRenderTest, BatchModeRendersAndPresentsNothing)
{
    SetBatchMode(true);
    for (GfxPresentMode mode : {kGfxPresentAtNextFrameStart, kGfxPresentAtFrameEnd})
    {
        device.SetPresentMode(mode);
        EXPECT_EQ(Frame(), Log{});
    }
}

// A lost device is asked once per frame to come back; when it cannot, the frame is skipped
// with a plain message and nothing new is presented; once it recovers, frames render again.
TEST_F(FrameRenderTest, ALostDeviceSkipsTheFrame)
{
    device.SetPresentMode(kGfxPresentAtNextFrameStart);
    Frame();
    device.valid = false;
    device.recovers = false;
    {
        test::LogCapture capture;
        EXPECT_EQ(Frame(), Log{"handle invalid state"});
        EXPECT_EQ(Frame(), Log{"handle invalid state"}) << "once per frame, not in a loop";
        ASSERT_EQ(capture.Records().size(), 2u);
        EXPECT_EQ(capture.Records()[0].message, "Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        EXPECT_EQ(capture.Records()[0].type, kLogTypeLog);
    }
    EXPECT_FALSE(IsPresentPending());
    device.recovers = true;
    EXPECT_EQ(Frame(), (Log{"handle invalid state", "begin frame", "end frame"}));
    EXPECT_EQ(Frame(), (Log{kPresent, "begin frame", "end frame"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
