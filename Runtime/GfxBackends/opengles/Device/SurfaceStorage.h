#pragma once
// SurfaceStorage: the GL objects behind a render surface. A surface with a texture id is a
// texture (its TextureGLES record in the id map, its storage allocated at the surface's size,
// mips, samples and layers); a surface without one is a renderbuffer, with a separate stencil
// renderbuffer where the device has no packed depth-stencil. Surface records that name the same
// storage (aliases) share one atomic reference count; the last release deletes the GL objects.
//
// Threads: the thread that owns the GL context; the count changes atomically and map removals
// take the map's mutex.

#include <cstdint>

#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace morix
{
class GfxDeviceGLES;
struct SurfaceGLES;

class SurfaceStorage
{
public:
    static bool CreateColor(GfxDeviceGLES& device, SurfaceGLES& surface, int graphicsFormat);
    static bool CreateDepth(GfxDeviceGLES& device, SurfaceGLES& surface, int graphicsFormat);
    static void Allocate(GfxDeviceGLES& device, SurfaceGLES& surface, int srgbDecodeIndex = 1);
    static void Release(GfxDeviceGLES& device, SurfaceGLES& surface);
    // The surface (a copy of the source's record) shares the source's storage under its own id.
    static void Alias(GfxDeviceGLES& device, SurfaceGLES& surface, uint32_t sourceTextureID);
    static bool IsPlaceholder(const SurfaceGLES& surface);
    // The GL target of a surface's texture: its dimension's, multisampled for flagged 2D ones.
    static GLenum TargetOf(const SurfaceGLES& surface);
    // The reference count shared by the surface's storage, 0 without storage.
    static int32_t ReferenceCount(const SurfaceGLES& surface);
};
} // namespace morix
