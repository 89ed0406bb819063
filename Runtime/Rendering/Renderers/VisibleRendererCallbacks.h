#pragma once
// The per-renderer-type callbacks that hear of visible renderers: the renderEvents lists of
// EngineCallbacks, one per renderer type. Culling calls them with a camera's whole visible
// array of a type, the camera's cull data and the view's world-to-camera matrix (the camera's,
// or a light's for shadow casters); RendererCore::InvokeTypeCallbacks with one renderer drawn
// outside culling, without cull data, and the world-to-camera matrix of the camera rendering
// (the identity without one), which the cameras above tell through VisibleRendererViewHooks.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class Matrix4x4f;
class RendererCore;
struct CameraCullData;

// What the one-renderer call asks of the cameras: the world-to-camera matrix of the camera
// rendering now, false when none renders. Installed by the camera services at the rendering
// layer's start-up.
struct VisibleRendererViewHooks
{
    bool (*getCurrentWorldToCamera)(Matrix4x4f& out) = nullptr;
};
// The record must stay valid until replaced; null removes it.
void SetVisibleRendererViewHooks(const VisibleRendererViewHooks* hooks);
const VisibleRendererViewHooks* GetVisibleRendererViewHooks();
// The current camera's world-to-camera matrix through the record; the identity without one.
void GetCurrentWorldToCameraForRenderers(Matrix4x4f& out);

// A type outside the twelve lists, or no renderers, calls nobody.
void InvokeVisibleRendererCallbacks(uint32_t rendererType, RendererCore* const* renderers, int32_t count,
                                    const CameraCullData* cullData = nullptr, void* secondaryData = nullptr);
} // namespace morix
