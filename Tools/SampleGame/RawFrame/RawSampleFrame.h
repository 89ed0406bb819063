#pragma once
// A raw OpenGL program of the sample game's drawn frame, the yardstick the game's own frame is
// held to: the game's shader texts (SampleGameShaders) and scene constants (SampleScene.json),
// drawn with the calls a hand-written GL program makes (one vertex array object per mesh, the
// uniforms' locations looked up once, each program bound once a draw that needs it, a uniform set
// only where its value changes, the light's map bound only for the draw that samples it, never
// while it is drawn into). The benchmarks time it beside the game and count
// its GL calls; the player's tests count the calls of its frame (morix_raw_sample_frame, below
// the GL call counter) against the game's.
//
//   RawSampleFrameOptions options;
//   std::string error;
//   RunRawSampleFrames(sceneFile, options, [](const RawGL& gl, const std::function<void()>& drawFrame) {
//       for (int i = 0; i < 100; ++i)
//           drawFrame();   // one frame, swap included
//   }, error);
//
// Threads: the thread that runs it owns the window and its context for the run.

#include <GL/glcorearb.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

struct SDL_Window;

namespace morix
{
// The GL entry points of the raw programs, from the driver (SDL_GL_GetProcAddress with a
// context current).
#define MORIX_RAW_GL_ENTRIES(MORIX_RAW_GL)                                                                                                 \
    MORIX_RAW_GL(PFNGLCREATESHADERPROC, CreateShader)                                                                                      \
    MORIX_RAW_GL(PFNGLFINISHPROC, Finish)                                                                                                  \
    MORIX_RAW_GL(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                                      \
    MORIX_RAW_GL(PFNGLCOMPILESHADERPROC, CompileShader)                                                                                    \
    MORIX_RAW_GL(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                                    \
    MORIX_RAW_GL(PFNGLATTACHSHADERPROC, AttachShader)                                                                                      \
    MORIX_RAW_GL(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                                          \
    MORIX_RAW_GL(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                                        \
    MORIX_RAW_GL(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                                      \
    MORIX_RAW_GL(PFNGLUSEPROGRAMPROC, UseProgram)                                                                                          \
    MORIX_RAW_GL(PFNGLDELETESHADERPROC, DeleteShader)                                                                                      \
    MORIX_RAW_GL(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                                    \
    MORIX_RAW_GL(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                                          \
    MORIX_RAW_GL(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                                              \
    MORIX_RAW_GL(PFNGLUNIFORM4FPROC, Uniform4f)                                                                                            \
    MORIX_RAW_GL(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                                          \
    MORIX_RAW_GL(PFNGLUNIFORM1IPROC, Uniform1i)                                                                                            \
    MORIX_RAW_GL(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                                                \
    MORIX_RAW_GL(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                                                \
    MORIX_RAW_GL(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                                          \
    MORIX_RAW_GL(PFNGLGENBUFFERSPROC, GenBuffers)                                                                                          \
    MORIX_RAW_GL(PFNGLBINDBUFFERPROC, BindBuffer)                                                                                          \
    MORIX_RAW_GL(PFNGLBUFFERDATAPROC, BufferData)                                                                                          \
    MORIX_RAW_GL(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                                    \
    MORIX_RAW_GL(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                                        \
    MORIX_RAW_GL(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                                                \
    MORIX_RAW_GL(PFNGLGENTEXTURESPROC, GenTextures)                                                                                        \
    MORIX_RAW_GL(PFNGLBINDTEXTUREPROC, BindTexture)                                                                                        \
    MORIX_RAW_GL(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                                  \
    MORIX_RAW_GL(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                                          \
    MORIX_RAW_GL(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                                    \
    MORIX_RAW_GL(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                                    \
    MORIX_RAW_GL(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                                                \
    MORIX_RAW_GL(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                                                \
    MORIX_RAW_GL(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                                          \
    MORIX_RAW_GL(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                                      \
    MORIX_RAW_GL(PFNGLDRAWBUFFERPROC, DrawBuffer)                                                                                          \
    MORIX_RAW_GL(PFNGLCOLORMASKPROC, ColorMask)                                                                                            \
    MORIX_RAW_GL(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                                                                    \
    MORIX_RAW_GL(PFNGLSCISSORPROC, Scissor)                                                                                                \
    MORIX_RAW_GL(PFNGLCLEARCOLORPROC, ClearColor)                                                                                          \
    MORIX_RAW_GL(PFNGLCLEARPROC, Clear)                                                                                                    \
    MORIX_RAW_GL(PFNGLENABLEPROC, Enable)                                                                                                  \
    MORIX_RAW_GL(PFNGLDISABLEPROC, Disable)                                                                                                \
    MORIX_RAW_GL(PFNGLCULLFACEPROC, CullFace)                                                                                              \
    MORIX_RAW_GL(PFNGLFRONTFACEPROC, FrontFace)                                                                                            \
    MORIX_RAW_GL(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                                            \
    MORIX_RAW_GL(PFNGLVIEWPORTPROC, Viewport)                                                                                              \
    MORIX_RAW_GL(PFNGLDRAWELEMENTSPROC, DrawElements)                                                                                      \
    MORIX_RAW_GL(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                                          \
    MORIX_RAW_GL(PFNGLDEPTHMASKPROC, DepthMask)                                                                                            \
    MORIX_RAW_GL(PFNGLUNIFORM1FPROC, Uniform1f)                                                                                            \
    MORIX_RAW_GL(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                                                                      \
    MORIX_RAW_GL(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                                                        \
    MORIX_RAW_GL(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                                                                  \
    MORIX_RAW_GL(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)                                                                    \
    MORIX_RAW_GL(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                                              \
    MORIX_RAW_GL(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                                              \
    MORIX_RAW_GL(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                                        \
    MORIX_RAW_GL(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                                                \
    MORIX_RAW_GL(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                                        \
    MORIX_RAW_GL(PFNGLBLENDFUNCPROC, BlendFunc)                                                                                            \
    MORIX_RAW_GL(PFNGLTEXSTORAGE3DPROC, TexStorage3D)                                                                                      \
    MORIX_RAW_GL(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D)                                                                                    \
    MORIX_RAW_GL(PFNGLTEXPARAMETERFPROC, TexParameterf)

struct RawGL
{
    RawGL();
#define MORIX_RAW_GL(type, name) type name = nullptr;
    MORIX_RAW_GL_ENTRIES(MORIX_RAW_GL)
#undef MORIX_RAW_GL
};

// One of the game's programs for OpenGL core, inputs at fixed locations; 0 when it does not link.
// The defines (whole lines) go after the version line, as the device adds its own.
GLuint LinkRawProgram(const RawGL& gl, SampleShader shader, const std::string& defines = std::string());

// An indexed mesh of position, normal and uv in one buffer.
struct RawMesh
{
    GLuint vertexArray = 0;
    GLuint buffers[2] = {};
    GLsizei indexCount = 0;

    void Make(const RawGL& gl, const std::vector<float>& vertices, const std::vector<uint16_t>& indices);
    void Draw(const RawGL& gl) const;
    void DrawInstanced(const RawGL& gl, GLsizei instances) const;
    void Release(const RawGL& gl);
};

GLuint MakeRawTexture(const RawGL& gl, int size, const std::vector<uint8_t>& texels);
// The cube as the builder makes it: four corners a face, uv from the face's axes.
RawMesh MakeRawCube(const RawGL& gl, const SceneConstants& scene);
// The ground: a rectangle facing +y of the given sizes, centred on its origin.
RawMesh MakeRawGround(const RawGL& gl, float sizeX, float sizeZ);
// The scene's checker texture.
GLuint MakeRawChecker(const RawGL& gl, const SceneConstants& scene);

// The lit programs sample their probe volume ("morix_ProbeVolumeSH", three fetches a fragment,
// whether the volume is used or not): for a node without a volume the game binds the engine's
// default 3D texture there, one grey texel filtered bilinearly with the anisotropy its quality
// level forces (9), and sets the default volume's values (an unbounded box), which llvmpipe
// samples as it would a larger texture. This is that texture, bound on the given unit, with the
// programs' sampler and volume values set as the game's; 0, with nothing bound, without 3D
// texture storage.
constexpr int kRawProbeVolumeAnisotropy = 9;
GLuint BindRawProbeVolume(const RawGL& gl, GLenum unit, std::initializer_list<GLuint> programs);

// A hidden window of the drawn frame's size with an OpenGL 4.5 core context current on SDL's
// offscreen driver, as the game's; the earlier current context comes back at Close.
struct RawWindow
{
    SDL_Window* previousWindow = nullptr;
    void* previousContext = nullptr;
    SDL_Window* window = nullptr;
    void* context = nullptr;
    void (*flush)() = nullptr;

    // False, with the reason, when there is no such context.
    bool Open(int width, int height, std::string& error);
    // The swap, then the end of the frame's batch of driver work (glFlush): the offscreen
    // driver's window is an EGL pbuffer, whose swap does nothing, and llvmpipe would gather frame
    // after frame into one batch for its rasteriser threads, which a shown frame never does (a
    // window's swap ends the batch, as the game's frame fence does).
    void Swap();
    void Close();
};

struct RawSampleFrameOptions
{
    // The light's map first (the caster pass of the cube into a 16-bit compared depth texture)
    // and the ground drawn with the shadowed variant sampling it.
    bool shadowed = true;
    int width = 320;
    int height = 240;
    // The light's map as the engine sizes it for a 320 x 240 camera: the next power of two above
    // 3.8 x 320 (2048), halved at the game's quality level (its high shadow resolution, one step
    // below the top).
    int shadowMapSize = 1024;
};

// The game's scene drawn by raw GL with the game's own shader texts and constants: the window,
// programs, meshes and textures made, run handed the drawing of one frame (its swap included),
// then everything released. False, with the reason, when the scene file, the window or the
// game's programs cannot be had (run is not called).
bool RunRawSampleFrames(const std::string& sceneFile, const RawSampleFrameOptions& options,
                        const std::function<void(const RawGL& gl, const std::function<void()>& drawFrame)>& run, std::string& error);
} // namespace morix
