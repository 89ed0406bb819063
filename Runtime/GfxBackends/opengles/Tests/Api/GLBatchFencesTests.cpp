// The fence syncs held on the driver's batches, on a real llvmpipe context: a hold goes only
// once a later mark has passed, the newest passed mark's own hold stays, holds without swaps
// are marked too and go, nothing is left after the release, and none is one of the device's
// counted objects; the API holds the batch a draw into another framebuffer, a blit or a
// read-back ends. (That the holds keep Mesa from freeing a fence its rasteriser still holds is the
// sample game's test with the lock probe.)

#include "Runtime/GfxBackends/opengles/Api/GLBatchFences.h"

#include <gtest/gtest.h>

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class GLBatchFencesTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        test::GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        if (Level().es && Level().major == 2)
            GTEST_SKIP() << "no fence syncs";
        // What the device's own start left held goes first.
        m_Holding = Fences().IsHolding();
        Fences().Release();
        m_LiveBefore = Api().GetObjectCounts().Live(GfxDeviceObjectKind::Fence);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            Fences().SetHolding(m_Holding);
            Fences().Release();
            EXPECT_EQ(Fences().GetSyncCount(), 0u);
            EXPECT_EQ(Api().GetObjectCounts().Live(GfxDeviceObjectKind::Fence), m_LiveBefore) << "the holds are not the device's objects";
        }
        test::GLDeviceTest::TearDown();
    }
    GLApi& Api() { return m_Device->GetGLApi(); }
    GLBatchFences& Fences() { return Api().GetBatchFences(); }

    int64_t m_LiveBefore = 0;
    bool m_Holding = false;
};

TEST_F(GLBatchFencesTest, OnLlvmpipeTheHoldsGoOnlyOnceALaterMarkPassed)
{
    ASSERT_TRUE(Fences().IsHolding()) << "the driver is " << Api().GetString(kGLStringRenderer);
    uint64_t passed = 0;
    Fences().Hold();
    Fences().Hold();
    Fences().Mark(7);
    EXPECT_EQ(Fences().GetEntryCount(), 3u);
    EXPECT_EQ(Fences().GetSyncCount(), 4u) << "two holds, the mark's hold and the mark";
    EXPECT_EQ(Fences().GetPendingMarkCount(), 1u);
    Api().gl.glFinish();
    ASSERT_TRUE(Fences().Poll(passed));
    EXPECT_EQ(passed, 7u);
    EXPECT_EQ(Fences().GetSyncCount(), 1u) << "the holds before the mark and the mark went, the mark's own hold stays";
    EXPECT_EQ(Fences().GetPendingMarkCount(), 0u);
    EXPECT_FALSE(Fences().Poll(passed)) << "no mark passed since";
    EXPECT_EQ(Fences().GetSyncCount(), 1u);

    // Holds after the newest passed mark stay, however long ago their batches passed.
    Fences().Hold();
    Fences().Hold();
    Api().gl.glFinish();
    EXPECT_FALSE(Fences().Poll(passed));
    EXPECT_EQ(Fences().GetSyncCount(), 3u);
    Fences().Mark(8);
    Api().gl.glFinish();
    ASSERT_TRUE(Fences().Poll(passed));
    EXPECT_EQ(passed, 8u);
    EXPECT_EQ(Fences().GetEntryCount(), 1u);
    EXPECT_EQ(Fences().GetSyncCount(), 1u);
    EXPECT_EQ(Api().GetObjectCounts().Live(GfxDeviceObjectKind::Fence), m_LiveBefore) << "not counted with the device's objects";
    Fences().Release();
    EXPECT_EQ(Fences().GetEntryCount(), 0u);
}

// A device that never swaps still lets its holds go: every 32nd hold marks its batch as well,
// and once that mark passed the holds before it go; no frame is told passed by it.
TEST_F(GLBatchFencesTest, HoldsWithoutSwapsAreMarkedAndLetGo)
{
    ASSERT_TRUE(Fences().IsHolding());
    for (int i = 0; i < 31; ++i)
        Fences().Hold();
    EXPECT_EQ(Fences().GetSyncCount(), 31u);
    Api().gl.glFinish();
    Fences().Hold();
    EXPECT_EQ(Fences().GetSyncCount(), 1u) << "the 32nd hold's mark passed at once: the 31 before it went";
    EXPECT_EQ(Fences().GetPendingMarkCount(), 0u) << "an untagged mark is no frame's";
    uint64_t passed = 99;
    EXPECT_FALSE(Fences().Poll(passed));
    EXPECT_EQ(passed, 99u);
    for (int i = 0; i < 200; ++i)
        Fences().Hold();
    EXPECT_LE(Fences().GetSyncCount(), 200u);
    Api().gl.glFinish();
    for (int i = 0; i < 32; ++i)
        Fences().Hold();
    EXPECT_LE(Fences().GetSyncCount(), 33u) << "bounded by the marks, not by the holds made";
}

TEST_F(GLBatchFencesTest, WithoutHoldingAMarkIsOneSyncLetGoOncePassed)
{
    Fences().SetHolding(false);
    uint64_t passed = 0;
    Fences().Hold();
    EXPECT_EQ(Fences().GetEntryCount(), 0u);
    Fences().Mark(3);
    Fences().Mark(4);
    EXPECT_EQ(Fences().GetSyncCount(), 2u);
    Api().gl.glFinish();
    ASSERT_TRUE(Fences().Poll(passed));
    EXPECT_EQ(passed, 4u);
    EXPECT_EQ(Fences().GetEntryCount(), 0u);
}

// Work into one framebuffer, then another: the driver ends the first batch at the second's
// first draw, which holds it first; more work into the same one holds nothing; a blit holds the
// pending batch and the one it draws itself; a read-back holds what it ends.
TEST_F(GLBatchFencesTest, TheAPIHoldsTheBatchesADrawIntoAnotherFramebufferABlitAndAReadBackEnd)
{
    ASSERT_TRUE(Fences().IsHolding());
    GLApi& api = Api();
    const GLObjectHandle window = api.GetBoundFramebuffer(kGLDrawFramebuffer);
    GLuint renderbuffer = api.CreateRenderbuffer(1, int(kFormatRGBA8_UNorm), 16, 16);
    const GLObjectHandle target = api.GenFramebuffer();
    api.BindFramebuffer(kGLDrawFramebuffer, target);
    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(api.CheckFramebufferStatus(target, false));
    api.BindFramebuffer(kGLDrawFramebuffer, window);
    api.Flush(kGLFinish);
    Fences().Release();
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};

    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    EXPECT_EQ(Fences().GetEntryCount(), 0u) << "one batch, still open";
    api.BindFramebuffer(kGLDrawFramebuffer, target);
    EXPECT_EQ(Fences().GetEntryCount(), 0u) << "a bind alone ends nothing";
    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    EXPECT_EQ(Fences().GetEntryCount(), 1u) << "the window's batch, held as the target's work began";
    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    EXPECT_EQ(Fences().GetEntryCount(), 1u);

    api.BlitFramebuffer(target, 3, window, 16, 16, 0);
    EXPECT_EQ(Fences().GetEntryCount(), 3u) << "the target's batch before the blit, the blit's after it";
    uint8_t pixel[4] = {};
    api.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(Fences().GetEntryCount(), 4u) << "nothing pending before it: one hold after";
    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    api.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(Fences().GetEntryCount(), 6u) << "the pending clear's batch, then what the read-back ended";

    GLObjectHandle deleted = target;
    api.DeleteFramebuffer(deleted, window);
    api.DeleteRenderbuffer(renderbuffer);
}
// A mark ends the pending batch and holds it: the work after it, into another framebuffer than
// the marked batch's, holds nothing more (that hold would name the marked batch a third time),
// and the batch of that work is held as the work moves on again.
TEST_F(GLBatchFencesTest, WorkAfterAMarkIntoAnotherFramebufferHoldsNothingMore)
{
    ASSERT_TRUE(Fences().IsHolding());
    GLApi& api = Api();
    const GLObjectHandle window = api.GetBoundFramebuffer(kGLDrawFramebuffer);
    GLuint renderbuffer = api.CreateRenderbuffer(1, int(kFormatRGBA8_UNorm), 16, 16);
    const GLObjectHandle target = api.GenFramebuffer();
    api.BindFramebuffer(kGLDrawFramebuffer, target);
    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(api.CheckFramebufferStatus(target, false));
    api.BindFramebuffer(kGLDrawFramebuffer, window);
    api.Flush(kGLFinish);
    Fences().Release();
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};

    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    Fences().Mark(1);
    EXPECT_EQ(Fences().GetSyncCount(), 2u) << "the mark and its hold";
    api.BindFramebuffer(kGLDrawFramebuffer, target);
    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    EXPECT_EQ(Fences().GetSyncCount(), 2u) << "the window's batch is held by the mark's hold already";
    api.BindFramebuffer(kGLDrawFramebuffer, window);
    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    EXPECT_EQ(Fences().GetSyncCount(), 3u) << "the target's batch, held as the window's work began";
    Fences().Hold();
    api.BindFramebuffer(kGLDrawFramebuffer, target);
    api.ClearFramebuffer(GL_COLOR_BUFFER_BIT, colour, false, 1.0f, 0);
    EXPECT_EQ(Fences().GetSyncCount(), 4u) << "a hold ends its batch too: the target's work holds nothing more";

    api.BindFramebuffer(kGLDrawFramebuffer, window);
    GLObjectHandle deleted = target;
    api.DeleteFramebuffer(deleted, window);
    api.DeleteRenderbuffer(renderbuffer);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
