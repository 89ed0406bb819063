#pragma once
// GLBatchFences: the fence syncs the OpenGL back end holds on the driver's batches of work.
//
// Mesa's llvmpipe (22.3, Debian 12's) gathers the work of one framebuffer into a batch, ends it
// where the work moves to another framebuffer or is flushed, hands it to its rasteriser threads
// and frees the batch's fence when the fence's last reference goes. When it begins a new batch
// it drops the references of the batches it reads as passed, and it reads them without the
// fence's lock, while the rasteriser thread that signalled one may still be unlocking it: on a
// loaded machine that unlock writes into the freed block and a later malloc or free on the
// render thread aborts ("corrupted double-linked list"). A fence sync references the fence of
// the newest ended batch, so the back end takes one wherever a batch ends (Hold: before the call
// that ends it, or right after a call that ends one inside it) and lets it go only once a later
// mark has passed (Poll): the rasteriser threads finish batches in order, so by then every one
// of them is done signalling the earlier fences, and the driver's own drops are never the last.
//
// A mark is a second sync on the batch of a hold, the one the back end asks about: asking drops
// the driver's reference of a sync it finds passed, which the hold beside it keeps from being
// the last. The swaps mark their frames; without swaps every 32nd hold is a mark too, so that
// the holds never pile up. Without holding (other drivers, SetHolding(false)) a mark is one
// sync, let go once passed, and Hold does nothing. The syncs are the back end's bookkeeping of
// the driver's work, not objects of the engine's: they are not in the device's object counts.
//
// Threads: the thread that owns the GL context of the device.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace morix
{
class GLApi;

class GLBatchFences
{
public:
    explicit GLBatchFences(GLApi& api);
    GLBatchFences(const GLBatchFences&) = delete;
    GLBatchFences& operator=(const GLBatchFences&) = delete;

    void SetHolding(bool holding) { m_Holding = holding; }
    bool IsHolding() const { return m_Holding; }

    // Holds the newest batch the driver ended (the current one is ended first, as by glFlush).
    // Nothing without holding.
    void Hold();
    // A mark with the tag on the newest ended batch (the current one is ended first), held too
    // when holding.
    void Mark(uint64_t tag);
    // Asks about the marks, oldest first, up to the first that has not passed, and lets go of
    // the holds before the newest that passed: true, with the tag of the newest tagged mark that
    // passed, when one passed since the last call.
    bool Poll(uint64_t& passedTag);
    // Every sync deleted once the driver finished all its work (glFinish). With the context
    // current, before it goes.
    void Release();

    // Syncs made and not yet deleted, holds and marks; the marks not yet seen passed.
    size_t GetSyncCount() const;
    size_t GetPendingMarkCount() const;
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        GLsync hold;
        GLsync mark;
        uint64_t tag;
        bool marked;
        bool tagged;
        bool passed;
    };
    GLsync MakeSync();
    void DeleteSync(GLsync sync);
    bool HasPassed(GLsync sync);
    void AddMark(bool tagged, uint64_t tag);
    void Retire();

    GLApi& m_Api;
    bool m_Holding = false;
    dynamic_array<Entry> m_Entries;
    int m_HoldsSinceMark = 0;
    // The newest tagged mark seen passed that Poll has not answered yet.
    bool m_TagPassed = false;
    uint64_t m_PassedTag = 0;
};
} // namespace morix
