/*
 * Keeps one record per GL context and puts programs, texture bindings and default render states
 * into GL. MakeCurrent picks or creates the record for a context, then resets the GLApi to that
 * record's default framebuffer and vertex array, since GL does not share such container objects
 * between contexts. The free functions work on a DeviceStateGLES, whose texture unit entries
 * mirror the last binds made through it. ResetBindingCaches drops those entries and ends in
 * ApplyDefaultRenderStates, which asks the ContextSetGLES for the same two handles, so the right
 * record has to be current by then.
 */
#include "Runtime/GfxBackends/opengles/Targets/ContextSetGLES.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
void ContextRecordGLES::Reset()
{
    if (framebuffers != nullptr)
        framebuffers->ResetCache();
    if (api != nullptr && api->GetGLCapabilities().hasVertexArrayObject)
        api->BindVertexArray(defaultVertexArray);
}

// The first record made becomes the main one, whatever its key. If the first call passes an
// ordinary context 5, a later call with kMainContextKey selects the record stored under 5 and adds
// none.
ContextRecordGLES* ContextSetGLES::MakeCurrent(GLApi& api, uint64_t context)
{
    uint64_t key = context;
    bool found = false;
    if (context == kMainContextKey)
    {
        api.SetCurrentContext(GLApi::GetCurrentGLContext());
        if (!m_Records.empty())
        {
            // The key the record is stored under goes here, not kMainContextKey, because
            // ForgetSurfaceInOtherContexts compares m_CurrentKey with the map's keys.
            m_CurrentKey = m_MainKey;
            m_CurrentRecord = m_MainRecord;
            found = true;
        }
    }
    else
        api.SetCurrentContext(context);

    if (!found && key != m_CurrentKey)
    {
        auto entry = m_Records.find(key);
        if (entry != m_Records.end())
        {
            m_CurrentKey = key;
            m_CurrentRecord = entry->second;
        }
        else
        {
            // Read before the emplace below, after which the map is no longer empty.
            const bool first = m_Records.empty();
            ContextRecordGLES* record = MORIX_NEW(ContextRecordGLES, kMemGfxDevice);
            record->context = key;
            record->api = &api;
            record->framebuffers = MORIX_NEW(FramebufferManagerGLES, kMemGfxDevice, record, &api, m_Services);
            if (api.GetGLCapabilities().hasVertexArrayObject)
                record->defaultVertexArray = api.GenVertexArray();
            m_Records.emplace(key, record);
            m_CurrentKey = key;
            m_CurrentRecord = record;
            if (first)
            {
                m_MainKey = key;
                m_MainRecord = record;
            }
        }
    }
    else if (!found && m_CurrentRecord == nullptr)
    {
        // The key matches but the record pointer was dropped, as after ResetAllContexts when the
        // key is 0. This path looks up and creates nothing, so the result can be null.
        auto entry = m_Records.find(key);
        m_CurrentRecord = entry != m_Records.end() ? entry->second : nullptr;
    }
    // Runs even when the context did not change. It has to follow the selection above, because
    // both handles come from the record that is current now.
    api.ResetState(CurrentDefaultFramebuffer(), CurrentVertexArray());
    return m_CurrentRecord;
}

GLObjectHandle ContextSetGLES::CurrentDefaultFramebuffer() const
{
    const FramebufferManagerGLES* manager = CurrentFramebufferManager();
    return manager != nullptr ? manager->DefaultFramebuffer() : GLObjectHandle{};
}

// More than a getter: it can bind a vertex array in GL and replace the handle kept in the record.
GLObjectHandle ContextSetGLES::CurrentVertexArray()
{
    if (m_CurrentRecord == nullptr)
        return GLObjectHandle{};
    GLApi* api = m_CurrentRecord->api;
    if (api != nullptr && api->GetGLCapabilities().hasVertexArrayObject && !api->IsVertexArray(m_CurrentRecord->defaultVertexArray))
    {
        // A name GL has never bound is no vertex array yet: bind it once before deciding.
        api->gl.glBindVertexArray(api->NameInCurrentContext(m_CurrentRecord->defaultVertexArray));
        // Still no vertex array after a bind means the name is not valid in this context, so a new
        // one takes its place in the record.
        if (!api->IsVertexArray(m_CurrentRecord->defaultVertexArray))
            m_CurrentRecord->defaultVertexArray = api->GenVertexArray();
    }
    return m_CurrentRecord->defaultVertexArray;
}

void ContextSetGLES::ForgetSurfaceInOtherContexts(SurfaceGLES* surface)
{
    for (auto& entry : m_Records)
        if (entry.first != m_CurrentKey && entry.second->framebuffers != nullptr)
            entry.second->framebuffers->ForgetSurface(surface);
}

void ContextSetGLES::ResetAllContexts()
{
    for (auto& entry : m_Records)
    {
        ContextRecordGLES* record = entry.second;
        if (record->framebuffers != nullptr)
            record->framebuffers->ResetCache();
        if (record->api != nullptr && record->api->GetGLCapabilities().hasVertexArrayObject)
            record->api->BindVertexArray(record->defaultVertexArray);
    }
    // The records stay in the map; with no current one, the next MakeCurrent has to select again.
    m_CurrentKey = 0;
    m_CurrentRecord = nullptr;
}

// The manager was built with a pointer to this record, so it is deleted first. The map entry is
// left to the caller.
void ContextSetGLES::FreeRecord(ContextRecordGLES* record)
{
    if (record->framebuffers != nullptr)
        record->framebuffers->ForgetAll();
    MORIX_DELETE(record->framebuffers, kMemGfxDevice);
    MORIX_DELETE(record, kMemGfxDevice);
}

void ContextSetGLES::RemoveContext(uint64_t context)
{
    auto entry = m_Records.find(context);
    if (entry == m_Records.end())
        return;
    ContextRecordGLES* record = entry->second;
    if (record->api != nullptr && record->api->GetGLCapabilities().hasVertexArrayObject && record->defaultVertexArray.name != 0)
        record->api->DeleteVertexArray(record->defaultVertexArray);
    // The current and main pointers are cleared before the record is freed, so neither is left
    // dangling.
    if (record == m_CurrentRecord)
    {
        m_CurrentRecord = nullptr;
        m_CurrentKey = kGLNoContext;
    }
    if (record == m_MainRecord)
    {
        m_MainRecord = nullptr;
        m_MainKey = kGLNoContext;
    }
    FreeRecord(record);
    m_Records.erase(entry);
}

void ContextSetGLES::DestroyAll()
{
    // FreeRecord does not touch the map, so the loop stays valid; the entries dangle until the
    // clear that follows.
    for (auto& entry : m_Records)
        FreeRecord(entry.second);
    m_Records.clear();
    m_CurrentKey = m_MainKey = kGLNoContext;
    m_CurrentRecord = m_MainRecord = nullptr;
}

void BindProgramState(DeviceStateGLES& state, GLuint program, bool tessellation, int patchVertices, uint32_t clipDistanceMask)
{
    GLApi& api = *state.api;
    if (program != api.boundProgram)
        api.UseProgram(program, tessellation);
    // Outside the program check, because the patch size can change while the program stays the
    // same. All bits of the capability mask must be present.
    if (tessellation && (api.GetCapabilities().shaderCaps & kShaderRequireTessellation) == kShaderRequireTessellation)
        api.SetPatchVertices(patchVertices);
    api.SetClipDistances(clipDistanceMask);
    state.bindingsStale = true;
}

// Updates the GLApi's unit and the state's together, since BindTextureUnit skips this call when
// both already match. The unit's range is checked there, not here.
void SetActiveTextureUnit(DeviceStateGLES& state, int unit)
{
    state.api->gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    state.api->activeTextureUnit = unit;
    state.activeUnit = unit;
}

void ResetTextureUnitEntry(TextureUnitEntryGLES& entry) { entry = TextureUnitEntryGLES(); }

void BindTextureUnit(DeviceStateGLES& state, GLuint texture, GLenum target, int unit, int samplerIndex)
{
    if (unit < 0 || unit >= kTextureUnitEntryCount)
        return;
    GLApi& api = *state.api;
    // The GLApi's unit and texture caches see every bind, also those of SetTextures that this
    // record does not, so the binds go through them rather than trusting the entry alone.
    if (state.activeUnit != unit || api.activeTextureUnit != unit)
        SetActiveTextureUnit(state, unit);
    TextureUnitEntryGLES& entry = state.units[unit];
    if (entry.samplerIndex != samplerIndex && (api.GetCapabilities().shaderCaps & kShaderRequireCompute) != 0)
    {
        // Binding sampler 0 detaches any sampler object, so the texture's own parameters apply.
        if (samplerIndex < 0 || samplerIndex >= kSamplerObjectCount)
            api.BindSampler(unit, 0);
        else
        {
            // A reference, so a sampler created on first use stays in the table for later binds.
            // Index 102, if the table reaches that far, splits into filter 2 and wrap modes 1, 2
            // and 1 for U, V and W.
            GLuint& sampler = state.samplers[samplerIndex];
            // Bits 0-1 filter, 2-3, 4-5, 6-7 the wrap modes of U, V and W.
            if (sampler == 0)
                sampler = api.CreateSampler(samplerIndex & 3, (samplerIndex >> 2) & 3, (samplerIndex >> 4) & 3, (samplerIndex >> 6) & 3, 0);
            api.BindSampler(unit, sampler);
        }
        entry.samplerIndex = samplerIndex;
    }
    api.BindTexture(texture, target);
    entry.texture = texture;
    entry.target = target;
}

void ResetBindingCaches(ContextSetGLES& contexts, DeviceStateGLES& state)
{
    for (TextureUnitEntryGLES& entry : state.units)
        ResetTextureUnitEntry(entry);
    // No valid unit equals -1, so the next BindTextureUnit selects its unit in GL again.
    state.activeUnit = -1;
    state.stencilReference = -1;
    state.windingFlip = false;
    ApplyDefaultRenderStates(contexts, state);
}

void ApplyDefaultRenderStates(ContextSetGLES& contexts, DeviceStateGLES& state)
{
    GLApi& api = *state.api;
    api.ResetState(contexts.CurrentDefaultFramebuffer(), contexts.CurrentVertexArray());
    // What the reset left in GL: the state pointers must not claim otherwise.
    state.depth = nullptr;
    state.blend = nullptr;
    state.stencil = nullptr;
    state.raster = nullptr;
    api.stencilState = nullptr;
    // Without a default depth state, the depth pointer stays null after the reset.
    if (state.defaultDepth != nullptr)
        state.ApplyDepthState(state.defaultDepth);
    GfxBlendState blend;
    for (GfxRenderTargetBlendState& target : blend.renderTargets)
        target = GfxRenderTargetBlendState{0xF, 1, 0, 1, 0, 0, 0};
    state.ApplyBlendState(state.CreateBlendState(blend), 1);
    GfxStencilState stencil;
    stencil.enabled = 0;
    stencil.readMask = 0xFF;
    stencil.writeMask = 0xFF;
    stencil.front = {8, 0, 0, 0};
    stencil.back = {8, 0, 0, 0};
    state.ApplyStencilState(state.CreateStencilState(stencil), 0);
    GfxRasterState raster;
    raster.cullMode = 2;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    raster.depthClip = 1;
    state.ApplyRasterState(state.CreateRasterState(raster));
}
} // namespace morix
