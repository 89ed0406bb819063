// GLApi's shader, program, framebuffer, renderbuffer, clear and query operations. They keep
// the program and framebuffer binding caches exact, so a redundant bind never reaches GL once
// the cache is valid.
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// A zeroed block of the driver's log length under TempAlloc, freed by the caller.
char* AllocateInfoLog(GLint length)
{
    // The extra zeroed byte keeps the text terminated even if the driver fills all length bytes.
    char* text = static_cast<char*>(AllocateWithLabel(size_t(length) + 1, 1, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (text != nullptr)
        std::memset(text, 0, size_t(length) + 1);
    return text;
}

using GetObjectParameter = void (*)(GLuint object, GLenum name, GLint* value);
using GetObjectInfoLog = void (*)(GLuint object, GLsizei size, GLsizei* length, GLchar* log);

// Whether a shader's compile or a program's link succeeded (its status is 1). A failure hands
// report the object's info log; when the driver gives none, noLogError is logged instead. A
// log that cannot be allocated is not reported.
template<class Report>
bool CheckObjectStatus(GetObjectParameter getParameter, GetObjectInfoLog getInfoLog, GLuint object, GLenum statusName,
                       const char* noLogError, Report report)
{
    // Starts at 0 so that a query which writes nothing counts as a failure.
    GLint status = 0;
    getParameter(object, statusName, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
    {
        MORIX_LOG_ERROR("%s", noLogError);
        return false;
    }
    // The report runs before the block is freed, so it must not keep the pointer.
    if (char* text = AllocateInfoLog(length))
    {
        getInfoLog(object, length, nullptr, text);
        report(text);
        FreeWithLabel(text, kMemTempAlloc);
    }
    return false;
}

// The result is a literal, so callers neither copy nor free it. Statuses without a case,
// GL_FRAMEBUFFER_COMPLETE among them, give "unknown error".
const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CD9: return "INCOMPLETE_DIMENSIONS";
    case 0x8CDA: return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "INCOMPLETE_MULTISAMPLE";
    case 0x9633: return "INCOMPLETE_VIEW_TARGETS_OVR";
    default: return "unknown error";
    }
}

const char* AttachmentTypeName(GLint type)
{
    if (type == GL_TEXTURE)
        return "GL_TEXTURE";
    if (type == GL_RENDERBUFFER)
        return "GL_RENDERBUFFER";
    return "GL_NONE";
}
} // namespace

// Only starts the compile; the outcome is read by CheckShader. The source must be null-terminated,
// because no lengths are passed.
GLuint GLApi::CompileShader(int stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(GetGLEnum(kGLEnumShaderStage + stage));
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// On failure the log is read first, while the shader object still exists, and then the shader is
// deleted and the caller's name becomes kGLDeletedName. On success the name is unchanged.
bool GLApi::CheckShader(GLuint& shader)
{
    if (CheckObjectStatus(gl.glGetShaderiv, gl.glGetShaderInfoLog, shader, GL_COMPILE_STATUS,
                          "GLSL compilation failed, no infolog provided", [](const char* log) { LogPrintf("%s\n", log); }))
        return true;
    DeleteShader(shader);
    return false;
}

// Marks the name as deleted even when it was 0, so repeated calls do nothing in GL. GL keeps a
// shader that is still attached until it is detached from its program.
void GLApi::DeleteShader(GLuint& shader)
{
    if (shader != 0 && shader != kGLDeletedName)
        gl.glDeleteShader(shader);
    shader = kGLDeletedName;
}

GLuint GLApi::CreateProgram() { return gl.glCreateProgram(); }

GLsync GLApi::FenceSync()
{
    constexpr GLenum kSyncGpuCommandsComplete = 0x9117;
    GLsync sync = gl.glFenceSync(kSyncGpuCommandsComplete, 0);
    // Only a fence that really exists is counted. DeleteSync skips null in the same way, so the
    // two counts stay in step.
    if (sync != nullptr)
        m_ObjectCounts->NoteCreated(GfxDeviceObjectKind::Fence);
    return sync;
}

void GLApi::DeleteSync(GLsync sync)
{
    if (sync == nullptr)
        return;
    gl.glDeleteSync(sync);
    m_ObjectCounts->NoteReleased(GfxDeviceObjectKind::Fence);
}

// Called before work on the draw framebuffer, as ClearFramebuffer does before glClear. It holds
// the batch fences when earlier work went to another framebuffer or to one no longer known. Work
// on A, then B, then B again holds once, at the first move to B.
void GLApi::BeginFramebufferWork()
{
    SendScissorTest();
    const GLObjectHandle& target = boundFramebuffers[kGLDrawFramebuffer];
    if (m_BatchHasWork && (!m_BatchFramebufferKnown || !m_BatchFramebuffer.SameAs(target)))
        m_BatchFences.Hold();
    m_BatchFramebuffer = target;
    m_BatchFramebufferKnown = true;
    m_BatchHasWork = true;
}

// Used before a call that ends the current batch. With no work recorded there is nothing to hold,
// so two calls in a row hold at most once.
void GLApi::BeforeBatchEnd()
{
    if (m_BatchHasWork)
        m_BatchFences.Hold();
    m_BatchHasWork = false;
}

// Holds whether or not work was recorded, because the GL call just made may have done work that
// BeginFramebufferWork never saw. Clearing the flag lets the next batch start on any framebuffer
// without another hold.
void GLApi::AfterBatchEnd()
{
    m_BatchFences.Hold();
    m_BatchHasWork = false;
}

// Makes the next BeginFramebufferWork treat its target as a new one, even if the handle is the
// same, provided the batch has work.
void GLApi::NoteFramebufferStateChange() { m_BatchFramebufferKnown = false; }

// Reads from the framebuffer bound for reading. If a pixel pack buffer is bound, GL takes pixels
// as an offset into it rather than as an address.
void GLApi::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    BeforeBatchEnd();
    gl.glReadPixels(x, y, width, height, format, type, pixels);
    AfterBatchEnd();
}

void GLApi::CopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width, GLsizei height)
{
    BeforeBatchEnd();
    gl.glCopyTexSubImage2D(target, level, xOffset, yOffset, x, y, width, height);
    AfterBatchEnd();
}

void GLApi::MemoryBarrier(GLbitfield barriers)
{
    BeforeBatchEnd();
    gl.glMemoryBarrier(barriers);
    AfterBatchEnd();
}

// Attaches the shaders but does not link: LinkProgram and then CheckProgram must follow. A 0 marks
// a stage that is not used.
GLuint GLApi::CreateProgramWithShaders(const GLuint shaders[5])
{
    const GLuint program = gl.glCreateProgram();
    for (int i = 0; i < 5; ++i)
        if (shaders[i] != 0)
            gl.glAttachShader(program, shaders[i]);
    return program;
}

// Links at once, unlike CreateProgramWithShaders, but does not look at the result; CheckProgram
// does that.
GLuint GLApi::CreateComputeProgram(GLuint shader)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    return program;
}

void GLApi::LinkProgram(GLuint program) { gl.glLinkProgram(program); }

bool GLApi::CheckProgram(GLuint& program)
{
    if (CheckObjectStatus(gl.glGetProgramiv, gl.glGetProgramInfoLog, program, GL_LINK_STATUS,
                          "-------- GLSL link failed, no info log provided.",
                          [](const char* log) { MORIX_LOG_ERROR("-------- GLSL link error: %s\n\n", log); }))
        return true;
    // The failed program may be the current one: DeleteProgram unbinds it, so that the cache
    // does not skip the next use.
    DeleteProgram(program);
    // DeleteProgram returns early for 0 and leaves it as it is, so the name is set here to cover
    // that case too.
    program = kGLDeletedName;
    return false;
}

// Expects the same array that was given to CreateProgramWithShaders, with 0 for unused stages.
// Once detached, a shader already marked for deletion can be freed by GL, and the linked program
// keeps working.
void GLApi::DetachShaders(GLuint program, const GLuint shaders[5])
{
    for (int i = 0; i < 5; ++i)
        if (shaders[i] != 0)
            gl.glDetachShader(program, shaders[i]);
}

void GLApi::UseProgram(GLuint program, bool tessellation)
{
    if (cacheValid && boundProgram == program)
    {
        // The patch flag is refreshed even when the program is already bound, since it comes from
        // the caller and not from the program name.
        programHasPatches = tessellation;
        return;
    }
    boundProgram = program;
    programHasPatches = tessellation;
    NoteDrawStateChange();
    gl.glUseProgram(program);
}

void GLApi::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == kGLDeletedName)
        return;
    // GL would keep a program in use alive until another replaced it. Unbinding it first frees it
    // now, and recording 0 keeps a new program given the same name from being taken as already
    // bound.
    if (boundProgram == program)
    {
        boundProgram = 0;
        programHasPatches = false;
        NoteDrawStateChange();
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = kGLDeletedName;
}

// The mask keeps the index at 0 or 1, the two entries of boundFramebuffers.
GLenum GLApi::FramebufferTarget(int index) const { return m_Tables->framebufferTargets[index & 1]; }

// Framebuffers belong to one GL context, so the handle records the context beside the name.
GLObjectHandle GLApi::GenFramebuffer()
{
    GLObjectHandle handle;
    gl.glGenFramebuffers(1, &handle.name);
    handle.context = currentContext;
    return handle;
}

void GLApi::BindFramebuffer(int targetIndex, const GLObjectHandle& framebuffer)
{
    const int index = targetIndex & 1;
    if (cacheValid && boundFramebuffers[index].SameAs(framebuffer))
        return;
    const GLenum target = FramebufferTarget(index);
    gl.glBindFramebuffer(target, NameInCurrentContext(framebuffer));
    boundFramebuffers[index] = framebuffer;
    // Without separate targets one bind is both bindings.
    if (target == FramebufferTarget(index ^ 1))
        boundFramebuffers[index ^ 1] = framebuffer;
}

// Replaces the framebuffer by fallback wherever it is bound, then deletes it. Handles that are 0
// or already deleted are ignored, and the caller's handle ends as deleted.
void GLApi::DeleteFramebuffer(GLObjectHandle& framebuffer, const GLObjectHandle& fallback)
{
    if (framebuffer.name == 0 || framebuffer.IsDeleted())
        return;
    GLObjectHandle replacement = fallback;
    // A fallback that is the framebuffer being deleted cannot replace it, so the empty handle is
    // used instead.
    if (fallback.name == framebuffer.name && fallback.context == framebuffer.context)
        replacement = GLObjectHandle{};
    // When both indices share a target, the first bind updates both records and the second pass
    // finds nothing to do.
    for (int index = 0; index < 2; ++index)
    {
        const GLObjectHandle& bound = boundFramebuffers[index];
        if (bound.name == framebuffer.name && bound.context == framebuffer.context && !bound.SameAs(replacement))
            BindFramebuffer(index, replacement);
    }
    // A later framebuffer may get the name with other attachments.
    if (m_BatchFramebuffer.name == framebuffer.name && m_BatchFramebuffer.context == framebuffer.context)
        NoteFramebufferStateChange();
    const GLuint name = NameInCurrentContext(framebuffer);
    gl.glDeleteFramebuffers(1, &name);
    framebuffer = GLObjectHandle::Deleted();
}

void GLApi::DrawBuffers(int count, const GLenum* buffers)
{
    // The set of draw buffers is part of the framebuffer, so changing it for the batch's own
    // framebuffer makes later work count as work on a new target.
    if (m_BatchFramebuffer.SameAs(boundFramebuffers[kGLDrawFramebuffer]))
        NoteFramebufferStateChange();
    // OpenGL ES has no glDrawBuffer, so the single-buffer form is kept to desktop levels. There a
    // count of 0 selects GL_NONE.
    if (count < 2 && !IsGLESLevel(m_Level))
        gl.glDrawBuffer(count > 0 ? buffers[0] : GLenum(GL_NONE));
    else
        gl.glDrawBuffers(count, buffers);
}

// Copies a rectangle between framebuffers, resolving and scaling as needed, and puts back both
// bindings and the read buffer it found. The intermediate framebuffer is used only when a
// multisampled source has to be scaled and the driver cannot do that in one blit.
void GLApi::BlitFramebufferRegion(const GLObjectHandle& source, int readBufferIndex, const GLObjectHandle& destination,
                                  const GLObjectHandle& intermediate, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                                  int clearMaskIndex)
{
    // The driver's blits draw a batch of their own between framebuffers of its own.
    BeforeBatchEnd();
    // Blits obey the scissor test, which would cut the copied rectangle.
    SendScissorTest(false);
    // Taken as copies, not references, because the binds below overwrite these entries.
    const GLObjectHandle drawBefore = boundFramebuffers[kGLDrawFramebuffer];
    const GLObjectHandle readBefore = boundFramebuffers[kGLReadFramebuffer];
    // GL_SAMPLES reports on the draw framebuffer, so the source is bound there briefly just to be
    // measured.
    BindFramebuffer(kGLDrawFramebuffer, source);
    const GLint samples = GetInteger(GL_SAMPLES);
    const bool sameSize = sw == dw && sh == dh;
    const GLenum filter = sameSize      ? GLenum(GL_NEAREST)
                          : samples > 1 ? GLenum(0x90BA) /* GL_SCALED_RESOLVE_NICEST_EXT */
                                        : GLenum(GL_LINEAR);
    const GLbitfield mask = GetGLEnum(kGLEnumClearTarget + (clearMaskIndex & 3));
    // Read while the caller's read framebuffer is still bound: the read buffer is stored per
    // framebuffer, and after the next bind this would return the source's.
    const GLint readBufferBefore = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(kGLReadFramebuffer, source);
    const bool changeReadBuffer = readBufferIndex != 1;
    if (changeReadBuffer)
    {
        // Index 0 is none, 1 leaves the read buffer alone, 2 is the back buffer, and from 3 up it
        // is a colour attachment: 5 gives GL_COLOR_ATTACHMENT0 + 2.
        GLenum readBuffer = readBufferIndex == 0   ? GLenum(GL_NONE)
                            : readBufferIndex == 2 ? GLenum(GL_BACK)
                                                   : GL_COLOR_ATTACHMENT0 + GLenum(readBufferIndex - 3);
        // Framebuffer 0 has no colour attachments, so each index that changes the buffer ends as
        // GL_BACK there.
        if (source.name == 0)
            readBuffer = GL_BACK;
        gl.glReadBuffer(readBuffer);
    }
    if (m_GLCaps->hasBlitScaled || sameSize || samples <= 1)
    {
        BindFramebuffer(kGLDrawFramebuffer, destination);
        gl.glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, mask, filter);
    }
    else
    {
        BindFramebuffer(kGLDrawFramebuffer, intermediate);
        // The first blit only resolves, with equal rectangles, since a plain multisample resolve
        // cannot scale. It uses the source coordinates, so the intermediate must reach at least sx
        // + sw by sy + sh. The second blit then scales a single-sampled image.
        gl.glBlitFramebuffer(sx, sy, sx + sw, sy + sh, sx, sy, sx + sw, sy + sh, mask, GL_NEAREST);
        BindFramebuffer(kGLReadFramebuffer, intermediate);
        BindFramebuffer(kGLDrawFramebuffer, destination);
        gl.glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, mask, GL_LINEAR);
    }
    AfterBatchEnd();
    // The read framebuffer must be bound again before glReadBuffer, or the saved value would be
    // written into another framebuffer's state.
    BindFramebuffer(kGLReadFramebuffer, readBefore);
    if (changeReadBuffer)
        gl.glReadBuffer(GLenum(readBufferBefore));
    BindFramebuffer(kGLDrawFramebuffer, drawBefore);
}

void GLApi::BlitFramebuffer(const GLObjectHandle& source, int readBufferIndex, const GLObjectHandle& destination, int width, int height,
                            int clearMaskIndex)
{
    if (!m_GLCaps->hasBlitFramebuffer)
        return;
    // Both rectangles have the same size, so the direct path is always taken and the empty
    // intermediate handle is never bound.
    BlitFramebufferRegion(source, readBufferIndex, destination, GLObjectHandle{}, 0, 0, width, height, 0, 0, width, height, clearMaskIndex);
}

// Binds the framebuffer for drawing, asks for its status and restores the earlier binding. The
// description is written only on failure, and only when diagnostic, hasDirectStateAccess and the
// pointer allow it; otherwise the string keeps its contents.
bool GLApi::CheckFramebufferStatus(const GLObjectHandle& framebuffer, bool diagnostic, String* description)
{
    const GLObjectHandle before = boundFramebuffers[kGLDrawFramebuffer];
    BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    // GL_FRAMEBUFFER means the draw binding here, which is why the framebuffer was bound to that
    // index.
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE && diagnostic && m_GLCaps->hasDirectStateAccess && description != nullptr)
    {
        char line[160];
        std::snprintf(line, sizeof(line), "Framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status));
        *description = line;
        auto describe = [&](GLenum attachment, const char* label, int index) {
            GLint type = 0, name = 0;
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type != GL_NONE)
                gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            // Empty colour attachments are left out, while depth and stencil, passed with index
            // -1, are listed even when empty, as GL_NONE with value 0.
            if (index >= 0 && type == GL_NONE)
                return;
            if (index >= 0)
                std::snprintf(line, sizeof(line), "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", index, AttachmentTypeName(type), name);
            else
                std::snprintf(line, sizeof(line), "%s Type:%s Value:%d\n", label != nullptr ? label : "", AttachmentTypeName(type), name);
            *description += line;
        };
        for (int i = 0; i < m_Caps->maxMRTs; ++i)
            describe(GL_COLOR_ATTACHMENT0 + GLenum(i), nullptr, i);
        describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT", -1);
        describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT", -1);
    }
    BindFramebuffer(kGLDrawFramebuffer, before);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Rebinds the earlier draw framebuffer before returning. For an empty attachment the name is not
// queried, so info.name keeps its initial value.
GLFramebufferAttachmentInfo GLApi::GetFramebufferAttachment(const GLObjectHandle& framebuffer, GLenum attachment)
{
    const GLObjectHandle before = boundFramebuffers[kGLDrawFramebuffer];
    BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    GLFramebufferAttachmentInfo info;
    const GLenum target = FramebufferTarget(kGLDrawFramebuffer);
    gl.glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &info.objectType);
    if (info.objectType != GL_NONE)
        gl.glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &info.name);
    BindFramebuffer(kGLDrawFramebuffer, before);
    return info;
}

GLuint GLApi::CreateRenderbuffer(int samples, int graphicsFormat, int width, int height)
{
    GLuint renderbuffer = 0;
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // A format outside the table falls back to entry 0, which keeps the lookup in bounds.
    const int format = graphicsFormat >= 0 && graphicsFormat < kGraphicsFormatCount ? graphicsFormat : 0;
    const GLenum internalFormat = m_Tables->formats[format].internalFormat;
    // One sample takes the plain path, as does any count when multisampling is not supported.
    if (samples > 1 && m_GLCaps->hasMultiSample)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void GLApi::DeleteRenderbuffer(GLuint& renderbuffer)
{
    if (renderbuffer == 0 || renderbuffer == kGLDeletedName)
        return;
    // Renderbuffer bindings have no cache in these functions. Both creation and deletion leave 0
    // bound.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = kGLDeletedName;
}

// Clears the buffers in mask, sending each clear value only if GL does not already hold it. In
// clearValuesKnown, bit 1 stands for colour, 2 for depth and 4 for stencil, so 5 means that only
// the depth value is still unknown.
void GLApi::ClearFramebuffer(GLbitfield mask, const float color[4], bool alphaOnly, float depth, int stencil, uint8_t restoreMask)
{
    if (mask == 0)
        return;
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((mask & GL_COLOR_BUFFER_BIT) &&
        (!cacheValid || (clearValuesKnown & 1) == 0 || std::memcmp(clearColor, color, sizeof(clearColor)) != 0))
    {
        gl.glClearColor(color[0], color[1], color[2], color[3]);
        std::memcpy(clearColor, color, sizeof(clearColor));
        clearValuesKnown |= 1;
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) &&
        (!cacheValid || (clearValuesKnown & 2) == 0 || std::memcmp(&clearDepth, &depth, sizeof(depth)) != 0))
    {
        if (m_GLCaps->hasClearDepthf)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(double(depth));
        clearDepth = depth;
        clearValuesKnown |= 2;
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) && (!cacheValid || (clearValuesKnown & 4) == 0 || clearStencil != stencil))
    {
        gl.glClearStencil(stencil);
        clearStencil = stencil;
        clearValuesKnown |= 4;
    }
    // Goes right before the clear because it sends the scissor test, which limits what glClear
    // touches, and records the work for the batch.
    BeginFramebufferWork();
    gl.glClear(mask);
    // The render-state cache holds the caller's mask: put that back, not all four channels.
    if (alphaOnly)
        gl.glColorMask((restoreMask & 8) ? GL_TRUE : GL_FALSE, (restoreMask & 4) ? GL_TRUE : GL_FALSE,
                       (restoreMask & 2) ? GL_TRUE : GL_FALSE, (restoreMask & 1) ? GL_TRUE : GL_FALSE);
}

// Query objects are not shared between contexts either, so the handle keeps its context.
GLObjectHandle GLApi::GenQuery()
{
    GLObjectHandle handle;
    gl.glGenQueries(1, &handle.name);
    handle.context = currentContext;
    return handle;
}

void GLApi::DeleteQuery(GLObjectHandle& query)
{
    // The name is read before the handle is overwritten. GL ignores a 0 passed for deletion.
    const GLuint name = NameInCurrentContext(query);
    gl.glDeleteQueries(1, &name);
    query = GLObjectHandle::Deleted();
}
} // namespace morix
