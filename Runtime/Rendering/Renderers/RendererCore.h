#pragma once
// RendererCore: the render-side base of everything that draws. Here only what the per-frame
// lists need of it: the list that owns a renderer destroys it through this base.
//
// Threads: main thread.

namespace morix
{
class RendererCore
{
public:
    RendererCore() = default;
    virtual ~RendererCore() = default;
    RendererCore(const RendererCore&) = delete;
    RendererCore& operator=(const RendererCore&) = delete;
};
} // namespace morix
