#pragma once
// GL's scalar types at their ABI widths, so that the back end's headers never include the GL
// headers (only the sources that need GL's constants do).

#include <cstddef>
#include <cstdint>

namespace morix
{
using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLbyte = signed char;
using GLubyte = unsigned char;
using GLshort = short;
using GLushort = unsigned short;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLclampf = float;
using GLdouble = double;
using GLchar = char;
using GLintptr = signed long int;
using GLsizeiptr = signed long int;
using GLint64 = int64_t;
using GLuint64 = uint64_t;
using GLsync = struct GLSyncObject*;
using GLDEBUGPROC = void (*)(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message,
                             const void* userParam);

// Buffer binding kinds, as the buffer-target segment of the enum table orders them.
enum GLBufferKind : int
{
    // No binding (a buffer of an invalid usage).
    kGLBufferNone = -1,
    kGLBufferElementArray = 0,
    kGLBufferArray = 1,
    kGLBufferCopyWrite = 2,
    kGLBufferCopyRead = 3,
    kGLBufferDispatchIndirect = 4,
    kGLBufferDrawIndirect = 5,
    kGLBufferUniform = 6,
    kGLBufferTransformFeedback = 7,
    kGLBufferShaderStorage = 8,
    kGLBufferAtomicCounter = 9,
};

// The kinds of GL object a debug label names.
enum GLObjectKind : int32_t
{
    kGLObjectBuffer,
    kGLObjectShader,
    kGLObjectProgram,
    kGLObjectVertexArray,
    kGLObjectQuery,
    kGLObjectTransformFeedback,
    kGLObjectSampler,
    kGLObjectTexture,
    kGLObjectRenderbuffer,
    kGLObjectFramebuffer,
};
} // namespace morix
