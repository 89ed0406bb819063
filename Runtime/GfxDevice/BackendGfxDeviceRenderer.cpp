/*
 * Keeps one renderer kind in an atomic, None at first; the release store and acquire load let
 * threads exchange it without a lock.
 */
#include "Runtime/GfxDevice/BackendGfxDeviceRenderer.h"

#include <atomic>

namespace morix
{
namespace
{
constinit std::atomic<GfxDeviceRenderer> s_Renderer{GfxDeviceRenderer::None};
} // namespace

GfxDeviceRenderer GetBackendGfxDeviceRenderer() { return s_Renderer.load(std::memory_order_acquire); }
void SetBackendGfxDeviceRenderer(GfxDeviceRenderer renderer) { s_Renderer.store(renderer, std::memory_order_release); }
} // namespace morix
