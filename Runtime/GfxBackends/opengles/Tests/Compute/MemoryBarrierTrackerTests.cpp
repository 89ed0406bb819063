// The barrier tracker over a recording glMemoryBarrier: which kinds a stamp makes pending,
// which of them each mask issues, and how every issue moves the counter.
#include "Runtime/GfxBackends/opengles/Compute/MemoryBarrierTracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<GLbitfield> g_Issued;
void RecordBarrier(GLbitfield bits) { g_Issued.push_back(bits); }

class MemoryBarrierTrackerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Issued.clear();
        m_Api.gl.glMemoryBarrier = &RecordBarrier;
    }
    GraphicsCapabilities m_Caps;
    GraphicsCapabilitiesGL m_GLCaps;
    GLApi m_Api{&m_Caps, &m_GLCaps};
    MemoryBarrierTracker m_Tracker{m_Api};
};

TEST_F(MemoryBarrierTrackerTest, TheKindsKeepTheirGLBitsAndTheMasksNameTheirKinds)
{
    const GLbitfield bits[] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    ASSERT_EQ(int(kMemoryBarrierKindCount), 13);
    for (int kind = 0; kind < kMemoryBarrierKindCount; ++kind)
        EXPECT_EQ(kMemoryBarrierBits[kind], bits[kind]) << kind;
    auto maskOf = [](std::initializer_list<MemoryBarrierKind> kinds) {
        uint32_t mask = 0;
        for (MemoryBarrierKind kind : kinds)
            mask |= kMemoryBarrierBits[kind];
        return mask;
    };
    EXPECT_EQ(kBarrierMaskDefault,
              maskOf({kBarrierVertexAttribArray, kBarrierElementArray, kBarrierUniform, kBarrierTextureFetch, kBarrierShaderImageAccess,
                      kBarrierFramebuffer, kBarrierTransformFeedback, kBarrierAtomicCounter, kBarrierShaderStorage}));
    EXPECT_EQ(kBarrierMaskIndirectDraw, kBarrierMaskDefault | kMemoryBarrierBits[kBarrierCommand]);
    EXPECT_EQ(kBarrierMaskDispatch, maskOf({kBarrierUniform, kBarrierTextureFetch, kBarrierShaderImageAccess, kBarrierTransformFeedback,
                                            kBarrierAtomicCounter, kBarrierShaderStorage}));
}

// Each case makes the listed kinds pending with a stamp newer than any issue, then issues with
// the mask: what reaches GL and what stays pending.
struct MaskCase
{
    std::vector<MemoryBarrierKind> pending;
    uint32_t mask;
    GLbitfield issued;
    uint32_t stillPending;
};

TEST_F(MemoryBarrierTrackerTest, PendingKindsAreIssuedTogetherWhereTheMaskNamesThem)
{
    const MaskCase cases[] = {
        {{kBarrierShaderStorage}, kBarrierMaskDispatch, 0x2000, 0},
        {{kBarrierShaderStorage, kBarrierTextureFetch, kBarrierAtomicCounter}, kBarrierMaskDispatch, 0x3008, 0},
        // A dispatch does not wait for vertex input; the next draw does.
        {{kBarrierVertexAttribArray, kBarrierShaderStorage}, kBarrierMaskDispatch, 0x2000, 0x1},
        {{kBarrierCommand}, kBarrierMaskDefault, 0, 0x40},
        {{kBarrierCommand, kBarrierElementArray}, kBarrierMaskIndirectDraw, 0x42, 0},
        // Update kinds lie outside every mask: only an immediate issue clears them.
        {{kBarrierTextureUpdate, kBarrierBufferUpdate}, kBarrierMaskIndirectDraw, 0, 0x300},
        {{}, kBarrierMaskDispatch, 0, 0},
    };
    for (const MaskCase& c : cases)
    {
        m_Tracker.Reset();
        g_Issued.clear();
        for (MemoryBarrierKind kind : c.pending)
            m_Tracker.RequireBarrier(m_Tracker.GetWriteStamp(), kind);
        m_Tracker.SetBarrierMask(c.mask);
        m_Tracker.IssuePendingBarriers();
        EXPECT_EQ(g_Issued, c.issued != 0 ? std::vector<GLbitfield>{c.issued} : std::vector<GLbitfield>{}) << c.mask;
        EXPECT_EQ(m_Tracker.GetPendingBits(), c.stillPending) << c.mask;
        EXPECT_EQ(m_Tracker.GetMask(), kBarrierMaskDefault) << "every issue leaves the default mask";
        EXPECT_EQ(m_Tracker.GetCounter(), 1u) << "every issue moves the counter on";
    }
}

TEST_F(MemoryBarrierTrackerTest, AStampAtOrBelowTheLastIssueOfItsKindNeedsNoBarrier)
{
    // Never written: nothing is owed.
    m_Tracker.RequireBarrier(0, kBarrierShaderStorage);
    EXPECT_EQ(m_Tracker.GetPendingBits(), 0u);

    // A write bound while the counter is 0 is stamped 1; the issue before its own dispatch does
    // not cover it, the one before the next operation does.
    const uint64_t stamp = m_Tracker.GetWriteStamp();
    EXPECT_EQ(stamp, 1u);
    m_Tracker.IssuePendingBarriers(); // the writer's dispatch
    m_Tracker.RequireBarrier(stamp, kBarrierShaderStorage);
    m_Tracker.IssuePendingBarriers(); // the first reader
    EXPECT_EQ(g_Issued, std::vector<GLbitfield>{0x2000});
    EXPECT_EQ(m_Tracker.GetLastIssue(kBarrierShaderStorage), 1u);
    m_Tracker.RequireBarrier(stamp, kBarrierShaderStorage); // a second reader
    EXPECT_EQ(m_Tracker.GetPendingBits(), 0u);
    m_Tracker.IssuePendingBarriers();
    EXPECT_EQ(g_Issued.size(), 1u);
    // Another kind of access to the same write still needs its own barrier.
    m_Tracker.RequireBarrier(stamp, kBarrierTextureFetch);
    EXPECT_EQ(m_Tracker.GetPendingBits(), 0x8u);
}

TEST_F(MemoryBarrierTrackerTest, AnImmediateIssueRecordsTheCounterMovesItOnAndClearsItsPendingBit)
{
    m_Tracker.RequireBarrier(m_Tracker.GetWriteStamp(), kBarrierBufferUpdate);
    m_Tracker.RequireBarrier(m_Tracker.GetWriteStamp(), kBarrierShaderStorage);
    const uint64_t stamp = m_Tracker.GetWriteStamp();
    m_Tracker.IssueBarrierNow(stamp, kBarrierBufferUpdate);
    EXPECT_EQ(g_Issued, std::vector<GLbitfield>{0x200});
    EXPECT_EQ(m_Tracker.GetLastIssue(kBarrierBufferUpdate), 0u);
    EXPECT_EQ(m_Tracker.GetCounter(), 1u);
    EXPECT_EQ(m_Tracker.GetPendingBits(), 0x2000u) << "other kinds stay pending";
    // The issue was made at counter 0, below the stamp: the same stamp asks again, once.
    m_Tracker.IssueBarrierNow(stamp, kBarrierBufferUpdate);
    m_Tracker.IssueBarrierNow(stamp, kBarrierBufferUpdate);
    EXPECT_EQ(g_Issued, (std::vector<GLbitfield>{0x200, 0x200}));
    EXPECT_EQ(m_Tracker.GetLastIssue(kBarrierBufferUpdate), 1u);
    EXPECT_EQ(m_Tracker.GetCounter(), 2u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
