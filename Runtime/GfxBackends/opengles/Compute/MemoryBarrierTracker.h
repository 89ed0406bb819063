#pragma once
// MemoryBarrierTracker: which GL memory barriers the device owes, issued only before an
// operation that can observe a shader write. Writers stamp what they write with
// GetWriteStamp() (the counter plus one); a reader of a stamped resource either makes the kind
// of barrier its access needs pending (RequireBarrier: accesses inside a draw or dispatch,
// issued together by IssuePendingBarriers with the mask the operation set) or issues it at once
// (IssueBarrierNow: CPU-side accesses such as uploads, read-backs and counter copies). A
// barrier of a kind is owed when that kind was last issued at a counter value below the stamp;
// every issue records the counter and then increases it, so a write stamped while an
// operation binds it is covered only by a barrier after that operation.
//
//     tracker.RequireBarrier(buffer.writeStamp, kBarrierShaderStorage); // binding for a read
//     tracker.SetBarrierMask(kBarrierMaskDispatch);
//     tracker.IssuePendingBarriers();                                   // just before the dispatch
//
// Threads: the thread that drives the OpenGL device.

#include <cstdint>

#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace morix
{
class GLApi;

// The barrier kinds, in the order of their GL bits.
enum MemoryBarrierKind : int32_t
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierShaderImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kMemoryBarrierKindCount,
};

// GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT ... GL_SHADER_STORAGE_BARRIER_BIT, by kind.
constexpr GLbitfield kMemoryBarrierBits[kMemoryBarrierKindCount] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                                                    0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};

// Every kind but command, pixel buffer, texture update and buffer update.
constexpr uint32_t kBarrierMaskDefault = 0x3C2F;
// The default mask and command: an indirect draw reads its arguments.
constexpr uint32_t kBarrierMaskIndirectDraw = 0x3C6F;
// Uniform, texture fetch, image access, transform feedback, atomic counter and shader storage.
constexpr uint32_t kBarrierMaskDispatch = 0x382C;

class MemoryBarrierTracker
{
public:
    // The API's glMemoryBarrier slot is read at each issue, so it may be filled after this.
    explicit MemoryBarrierTracker(GLApi& api) : m_Api(&api) {}

    void RequireBarrier(uint64_t stamp, MemoryBarrierKind kind)
    {
        if (m_LastIssue[kind] < stamp)
            m_Pending |= kMemoryBarrierBits[kind];
    }
    void IssueBarrierNow(uint64_t stamp, MemoryBarrierKind kind);
    void SetBarrierMask(uint32_t mask) { m_Mask = mask; }
    // Issues the pending kinds the mask names in one call; then the counter moves on and the
    // mask returns to the default, whether anything was issued or not. The counter moves on
    // also when nothing is pending: the operation that follows may write what it bound (its
    // stamp is the counter plus one), and a barrier issued by any later operation must cover
    // that write.
    void IssuePendingBarriers()
    {
        if ((m_Pending & m_Mask) != 0)
            IssueMaskedBarriers();
        ++m_Counter;
        m_Mask = kBarrierMaskDefault;
    }

    // The stamp of a write made by the operation being prepared.
    uint64_t GetWriteStamp() const { return m_Counter + 1; }
    uint64_t GetCounter() const { return m_Counter; }
    uint32_t GetPendingBits() const { return m_Pending; }
    uint32_t GetMask() const { return m_Mask; }
    uint64_t GetLastIssue(MemoryBarrierKind kind) const { return m_LastIssue[kind]; }
    // Nothing pending or issued, the default mask (a new device).
    void Reset();

private:
    void IssueMaskedBarriers();

    GLApi* m_Api;
    uint32_t m_Pending = 0;
    uint32_t m_Mask = kBarrierMaskDefault;
    uint64_t m_Counter = 0;
    uint64_t m_LastIssue[kMemoryBarrierKindCount] = {};
};
} // namespace morix
