// GLApi's context ownership, the state reset that makes its caches valid, and the render-state
// cache (enables, culling, stencil, patches, wireframe, clip distances).
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

#include <algorithm>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
bool GLApi::SetCurrentContext(uint64_t context)
{
    if (context == kGLNoContext)
        return false;
    currentContext = context;
    return true;
}

bool GLApi::IsContextCurrent() const { return currentContext == GetCurrentGLContext() && m_Level != kGLContextLevelNone; }

GLuint GLApi::NameInCurrentContext(const GLObjectHandle& handle) const
{
    if (handle.name == 0)
        return 0;
    return handle.context == currentContext ? handle.name : kGLDeletedName;
}

void GLApi::EnableCapability(int index)
{
    const uint32_t bit = 1u << index;
    if (cacheValid && (enabledCaps & bit) != 0)
        return;
    enabledCaps |= bit;
    if (index == kGLCapScissorTest && cacheValid)
        return;
    if (index == kGLCapScissorTest)
        scissorTestSent = true;
    // The driver's framebuffer takes other views of its sRGB attachments.
    if (index == kGLCapFramebufferSRGB)
        NoteFramebufferStateChange();
    gl.glEnable(GetGLEnum(kGLEnumCapability + index));
}

void GLApi::DisableCapability(int index)
{
    const uint32_t bit = 1u << index;
    if (cacheValid && (enabledCaps & bit) == 0)
        return;
    enabledCaps &= ~bit;
    if (index == kGLCapScissorTest && cacheValid)
        return;
    if (index == kGLCapScissorTest)
        scissorTestSent = false;
    if (index == kGLCapFramebufferSRGB)
        NoteFramebufferStateChange();
    gl.glDisable(GetGLEnum(kGLEnumCapability + index));
}

void GLApi::RequestScissorRect(GLint x, GLint y, GLint width, GLint height, bool coversTarget)
{
    scissorRect[0] = x;
    scissorRect[1] = y;
    scissorRect[2] = width;
    scissorRect[3] = height;
    scissorCoversTarget = coversTarget;
    scissorCoveredFramebuffer = boundFramebuffers[kGLDrawFramebuffer];
    // Outside the valid cache every change goes at once.
    if (!cacheValid)
    {
        std::copy(scissorRect, scissorRect + 4, scissorRectSent);
        scissorRectKnown = true;
        gl.glScissor(x, y, width, height);
    }
}

void GLApi::SendScissorTest(bool intoBoundTarget)
{
    const bool covered = intoBoundTarget && scissorCoversTarget && boundFramebuffers[kGLDrawFramebuffer].SameAs(scissorCoveredFramebuffer);
    const bool asked = IsCapabilityEnabled(kGLCapScissorTest) && !covered;
    if (asked && (!scissorRectKnown || !std::equal(scissorRect, scissorRect + 4, scissorRectSent)))
    {
        std::copy(scissorRect, scissorRect + 4, scissorRectSent);
        scissorRectKnown = true;
        gl.glScissor(scissorRect[0], scissorRect[1], scissorRect[2], scissorRect[3]);
    }
    if (asked == scissorTestSent)
        return;
    scissorTestSent = asked;
    if (asked)
        gl.glEnable(GetGLEnum(kGLEnumCapability + int(kGLCapScissorTest)));
    else
        gl.glDisable(GetGLEnum(kGLEnumCapability + int(kGLCapScissorTest)));
}

void GLApi::SetCullMode(GfxCullMode mode)
{
    if (cacheValid && cullMode == mode)
        return;
    cullMode = mode;
    if (mode == kGfxCullFront || mode == kGfxCullBack)
    {
        const GLenum face = mode == kGfxCullFront ? GL_FRONT : GL_BACK;
        if (!cacheValid || cullFaceSent != face)
            gl.glCullFace(face);
        cullFaceSent = face;
        EnableCapability(kGLCapCullFace);
    }
    else if (mode == kGfxCullOff)
        DisableCapability(kGLCapCullFace);
}

void GLApi::SetPolygonOffset(float slopeFactor, float units)
{
    polygonOffset[0] = slopeFactor;
    polygonOffset[1] = units;
    if (slopeFactor != 0.0f || units != 0.0f)
        EnableCapability(kGLCapPolygonOffsetFill);
    else
        DisableCapability(kGLCapPolygonOffsetFill);
    SendPolygonOffset();
}

void GLApi::SendPolygonOffset()
{
    const bool used = IsCapabilityEnabled(kGLCapPolygonOffsetFill) || IsCapabilityEnabled(kGLCapPolygonOffsetLine);
    if (cacheValid && !used)
        return;
    if (cacheValid && polygonOffsetKnown && polygonOffsetSent[0] == polygonOffset[0] && polygonOffsetSent[1] == polygonOffset[1])
        return;
    polygonOffsetSent[0] = polygonOffset[0];
    polygonOffsetSent[1] = polygonOffset[1];
    polygonOffsetKnown = true;
    gl.glPolygonOffset(polygonOffset[0], polygonOffset[1]);
}

void GLApi::SetStencilState(const GLStencilStateGL* state, int reference)
{
    // Identity and reference decide, whatever the cache flag says: the device keeps one object
    // per description.
    if (state == stencilState && reference == stencilReference)
        return;
    stencilState = state;
    stencilReference = reference;
    if (state == nullptr)
        return;
    if (state->desc.enabled != 0)
        EnableCapability(kGLCapStencilTest);
    else
        DisableCapability(kGLCapStencilTest);
    const GLuint readMask = state->desc.readMask;
    gl.glStencilFuncSeparate(GL_FRONT, state->frontCompare, reference, readMask);
    gl.glStencilOpSeparate(GL_FRONT, state->frontFail, state->frontDepthFail, state->frontPass);
    gl.glStencilFuncSeparate(GL_BACK, state->backCompare, reference, readMask);
    gl.glStencilOpSeparate(GL_BACK, state->backFail, state->backDepthFail, state->backPass);
    gl.glStencilMask(state->desc.writeMask);
}

void GLApi::SetPatchVertices(int count)
{
    const bool same = cacheValid && patchVertices == count;
    patchVertices = count;
    if (same)
        return;
    NoteDrawStateChange();
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

void GLApi::SetWireframe(bool on)
{
    if (!m_GLCaps->isDesktopLevelCopy)
        return;
    if (cacheValid && wireframe == on)
        return;
    wireframe = on;
    if (on)
        EnableCapability(kGLCapPolygonOffsetLine);
    else
        DisableCapability(kGLCapPolygonOffsetLine);
    gl.glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
    // The line offset takes the factors the fill offset left in GL.
    if (on)
        SendPolygonOffset();
}

void GLApi::SetClipDistances(uint32_t mask)
{
    if (!m_GLCaps->hasClipCullDistance)
        return;
    if (cacheValid && clipDistanceMask == mask)
        return;
    NoteDrawStateChange();
    const uint32_t changed = clipDistanceMask ^ mask;
    for (uint32_t i = 0; i < 32 && ((clipDistanceMask | mask) >> i) != 0; ++i)
    {
        if (((changed >> i) & 1u) == 0)
            continue;
        if ((mask >> i) & 1u)
            gl.glEnable(GL_CLIP_DISTANCE0 + i);
        else
            gl.glDisable(GL_CLIP_DISTANCE0 + i);
    }
    clipDistanceMask = mask;
}

// Fixed-function switches; depth, colour, blend and stencil defaults; back faces culled with
// clockwise front faces; wireframe and clip distances off.
void GLApi::ResetFixedFunctionState()
{
    const GraphicsCapabilitiesGL& caps = *m_GLCaps;
    DisableCapability(kGLCapDepthTest);
    DisableCapability(kGLCapBlend);
    DisableCapability(kGLCapSampleAlphaToCoverage);
    DisableCapability(kGLCapStencilTest);
    DisableCapability(kGLCapPolygonOffsetFill);
    DisableCapability(kGLCapScissorTest);
    if (caps.hasSRGBWriteControl)
        DisableCapability(kGLCapFramebufferSRGB);
    EnableCapability(kGLCapDither);
    if (IsGLDesktopLevel(m_Level) && caps.hasMultiSample)
        EnableCapability(kGLCapMultisample);
    if (caps.hasDesktopContext)
        EnableCapability(kGLCapTextureCubeMapSeamless);
    if (caps.hasGeometryStageLevel)
        EnableCapability(kGLCapProgramPointSize);

    // Depth, colour, blend and stencil defaults.
    gl.glDepthMask(GL_FALSE);
    EnableCapability(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0, 0xFF);
    gl.glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 0, 0xFF);
    gl.glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
    gl.glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
    gl.glStencilMask(0xFF);

    // Back faces culled, clockwise front faces.
    SetCullMode(kGfxCullBack);
    gl.glFrontFace(GL_CW);

    // Wireframe off, clip distances off.
    if (caps.isDesktopLevelCopy)
    {
        wireframe = false;
        DisableCapability(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    if (caps.hasClipCullDistance)
    {
        for (uint32_t i = 0; i < 32; ++i)
            if ((clipDistanceMask >> i) & 1u)
                gl.glDisable(GL_CLIP_DISTANCE0 + i);
        clipDistanceMask = 0;
    }
}

// No sampler object on any unit.
void GLApi::ResetSamplerBindings()
{
    const GraphicsCapabilitiesGL& caps = *m_GLCaps;
    const int units = std::min(m_Caps->maxTexUnits, kGLTextureUnitCount);
    for (GLTextureUnitCache& unit : textureUnits)
        unit.sampler = kGLDeletedName;
    if (caps.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
            gl.glBindSampler(GLuint(unit), 0);
}

// Every buffer binding point, the indexed ones included, bound to nothing.
void GLApi::ResetBufferBindings()
{
    const GraphicsCapabilitiesGL& caps = *m_GLCaps;
    for (int kind = 0; kind <= kGLBufferDrawIndirect; ++kind)
        boundBuffers[kind] = kGLDeletedName;
    BindArrayBuffer(0);
    BindElementArrayBuffer(0);
    if (caps.hasDrawIndirect)
        BindDrawIndirectBuffer(0);
    if (caps.hasCopyBuffer)
    {
        BindCopyReadBuffer(0);
        boundBuffers[kGLBufferCopyWrite] = 0;
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    if (caps.hasUniformBuffers)
    {
        const int slots = std::min(caps.maxUniformBufferBindings, kGLUniformBufferSlots);
        for (int slot = 0; slot < slots; ++slot)
        {
            uniformSlots[slot] = 0;
            gl.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(slot), 0);
        }
    }
    patchVertices = -1;
    if ((m_Caps->shaderCaps & kShaderRequireCompute) != 0)
    {
        const int storage = std::min(caps.maxShaderStorageBufferBindings, kGLStorageBufferSlots);
        for (int slot = 0; slot < storage; ++slot)
        {
            storageSlots[slot] = 0;
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(slot), 0);
        }
        const int atomics = std::min(caps.maxAtomicCounterBufferBindings, kGLAtomicCounterSlots);
        for (int slot = 0; slot < atomics; ++slot)
        {
            atomicSlots[slot] = 0;
            gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(slot), 0);
        }
        BindDispatchIndirectBuffer(0);
    }
}

// An empty 2D texture on every unit, the last one first so that unit 0 ends active.
void GLApi::ResetTextureUnits()
{
    for (int unit = m_Caps->maxTexUnits - 1; unit >= 0; --unit)
    {
        gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        if (unit < kGLTextureUnitCount)
        {
            textureUnits[unit].texture = 0;
            textureUnits[unit].target = GL_TEXTURE_2D;
        }
    }
    activeTextureUnit = 0;
}

// Framebuffers: the context's default for drawing, 0 for reading.
void GLApi::ResetFramebufferBindings(const GLObjectHandle& defaultFramebuffer)
{
    boundFramebuffers[kGLDrawFramebuffer] = GLObjectHandle::Deleted();
    boundFramebuffers[kGLReadFramebuffer] = GLObjectHandle::Deleted();
    BindFramebuffer(kGLDrawFramebuffer, defaultFramebuffer);
    // One shared target (no separate read binding): the draw bind above was the read bind too,
    // and binding 0 again would take the default framebuffer away.
    if (FramebufferTarget(kGLDrawFramebuffer) != FramebufferTarget(kGLReadFramebuffer))
    {
        boundFramebuffers[kGLReadFramebuffer] = GLObjectHandle::Deleted();
        BindFramebuffer(kGLReadFramebuffer, GLObjectHandle{});
    }
}

// The context's vertex array, with every attribute array off.
void GLApi::ResetVertexArrayState(const GLObjectHandle& defaultVertexArray)
{
    const GraphicsCapabilitiesGL& caps = *m_GLCaps;
    // ResetState bound the default array first, so the buffer reset's element-array binding
    // went to it.
    boundVertexArray = defaultVertexArray;

    // Attribute arrays off.
    const int attributes = caps.maxVertexAttributes;
    for (int index = 0; index < attributes; ++index)
        gl.glDisableVertexAttribArray(GLuint(index));
    enabledVertexAttributes = 0;
    for (GLVertexAttributeRecord& record : vertexAttributes)
        record = GLVertexAttributeRecord();
}

void GLApi::ResetState(const GLObjectHandle& defaultFramebuffer, const GLObjectHandle& defaultVertexArray)
{
    // Ownership; every cache is distrusted until the end.
    SetCurrentContext(GetCurrentGLContext());
    // The buffer reset below binds into whichever array is bound, and outside work may have
    // bound anything: no array's element-array binding is known any more.
    for (CachedVertexArray& entry : m_VertexArrays)
        entry.elementBuffer = kGLDeletedName;
    m_BoundCachedVertexArray = -1;
    m_DefaultVertexArray = defaultVertexArray;
    m_DefaultElementBuffer = kGLDeletedName;
    // The default array first: the element-array binding the buffer reset makes is its own.
    boundVertexArray = defaultVertexArray;
    if (m_GLCaps->hasVertexArrayObject)
        gl.glBindVertexArray(NameInCurrentContext(defaultVertexArray));
    ownerThread = uint64_t(Thread::CurrentId());
    cacheValid = false;
    NoteDrawStateChange();
    enabledCaps = 0;
    clearValuesKnown = 0;
    cullFaceSent = 0;
    // The reset turns the fill offset off: no offset is asked for until a raster state asks.
    polygonOffset[0] = polygonOffset[1] = 0.0f;
    polygonOffsetKnown = false;
    scissorRectKnown = false;
    // Outside GL work may have set texture parameters too.
    m_SamplerStates.clear();

    ResetFixedFunctionState();
    ResetSamplerBindings();
    ResetBufferBindings();
    // No program.
    boundProgram = 0;
    programHasPatches = false;
    gl.glUseProgram(0);
    ResetTextureUnits();
    // Pixel storage.
    if (m_Level >= kGLContextLevelES30 && m_Level <= kGLContextLevelCore45)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ResetFramebufferBindings(defaultFramebuffer);
    ResetVertexArrayState(defaultVertexArray);

    cacheValid = true;
    NoteDrawStateChange();
}
} // namespace morix
