#pragma once
// ContextSetGLES: one record per platform GL context the device renders through. GL shares
// textures, buffers and programs between contexts but not framebuffers or vertex arrays, so
// each record owns its FramebufferManagerGLES and default vertex array; everything that touches
// framebuffers asks the set for the current record's manager. The first record made is the
// main one; the context value 1 stands for it.
//
// Also here: the device-side binding routines of programs, texture units and samplers, and the
// reset of those caches when a context becomes current.
//
// Threads: the thread that owns the device; ForgetSurfaceInOtherContexts touches other
// contexts' managers without any GL call.

#include <cstdint>
#include <map>

#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"

namespace morix
{

constexpr uint64_t kMainContextKey = 1;

struct ContextRecordGLES
{
    uint64_t context = kGLNoContext;
    GLApi* api = nullptr;
    FramebufferManagerGLES* framebuffers = nullptr;
    GLObjectHandle defaultVertexArray;

    // Forgets the framebuffer cache and binds the default vertex array.
    void Reset();
};

class ContextSetGLES
{
public:
    explicit ContextSetGLES(FramebufferDeviceServices* services = nullptr) : m_Services(services) {}
    ~ContextSetGLES() { DestroyAll(); }
    ContextSetGLES(const ContextSetGLES&) = delete;
    ContextSetGLES& operator=(const ContextSetGLES&) = delete;

    // Makes the context's record current (creating it on first use) and resets the GLApi's
    // caches for it.
    ContextRecordGLES* MakeCurrent(GLApi& api, uint64_t context);
    FramebufferManagerGLES* CurrentFramebufferManager() const { return m_CurrentRecord != nullptr ? m_CurrentRecord->framebuffers : nullptr; }
    ContextRecordGLES* CurrentRecord() const { return m_CurrentRecord; }
    ContextRecordGLES* MainRecord() const { return m_MainRecord; }
    GLObjectHandle CurrentDefaultFramebuffer() const;
    // Regenerates the default vertex array when GL no longer knows it.
    GLObjectHandle CurrentVertexArray();
    void ForgetSurfaceInOtherContexts(SurfaceGLES* surface);
    void ResetAllContexts();
    void RemoveContext(uint64_t context);
    // Frees every record without a GL call.
    void DestroyAll();

    uint64_t CurrentKey() const { return m_CurrentKey; }
    uint64_t MainKey() const { return m_MainKey; }
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    void FreeRecord(ContextRecordGLES* record);

    FramebufferDeviceServices* m_Services;
    std::map<uint64_t, ContextRecordGLES*> m_Records;
    uint64_t m_CurrentKey = kGLNoContext;
    ContextRecordGLES* m_CurrentRecord = nullptr;
    uint64_t m_MainKey = kGLNoContext;
    ContextRecordGLES* m_MainRecord = nullptr;
};

// Program, texture-unit and sampler binds through the device's caches.
void BindProgramState(DeviceStateGLES& state, GLuint program, bool tessellation, int patchVertices, uint32_t clipDistanceMask);
void BindTextureUnit(DeviceStateGLES& state, GLuint texture, GLenum target, int unit, int samplerIndex);
void SetActiveTextureUnit(DeviceStateGLES& state, int unit);
void ResetTextureUnitEntry(TextureUnitEntryGLES& entry);
void ResetBindingCaches(ContextSetGLES& contexts, DeviceStateGLES& state);
void ApplyDefaultRenderStates(ContextSetGLES& contexts, DeviceStateGLES& state);
} // namespace morix
