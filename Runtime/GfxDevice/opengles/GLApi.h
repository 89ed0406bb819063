#pragma once
// GLApi: the OpenGL back end's one path to GL. It holds the entry-point table resolved by name
// at start-up (GLEntryPoints.inc), the capability set-up that reads the driver, the format and
// enumeration tables built from it, the cached bindings, and the thin wrapped operations
// (labels, debug output, draws, dispatches, texture-target resolvers).
//
// A slot the driver lacks may hold a non-null stub (SDL answers one for any name on EGL and
// GLX), so the back end calls a slot only where a capability field says the feature exists.
//
// Threads: one object per device, used only on the thread that owns its GL context.

#include <cstdint>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/GfxDevice/opengles/GLCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLFormats.h"
#include "Runtime/GfxDevice/opengles/GLTypes.h"

namespace morix
{
struct GraphicsCapabilities;

struct GLFunctions
{
#define MORIX_GL_ENTRY(name, result, parameters) result(*name) parameters = nullptr;
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
};

// The options of the command line the set-up reads.
struct GLDriverOptions
{
    bool noExtensions = false;
    bool forceClamped = false;
    bool forceDesktopContext = false;
};
GLDriverOptions ReadGLDriverOptions();

using GLProcLookup = void* (*)(const char* name);

class GLApi;
// The last checked GL call, for the error checker and the debug callback.
struct GLCallSiteRecord
{
    GLApi* api = nullptr;
    const char* context = nullptr;
    const char* file = nullptr;
    long line = 0;

    void Set(const char* contextText, const char* sourceFile, long sourceLine)
    {
        context = contextText;
        file = sourceFile;
        line = sourceLine;
    }
};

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
const char* GLObjectTypeName(int kind);

constexpr uint64_t kGLNoContext = 0xdeaddeaddeaddeadull;
constexpr int kGLTextureUnitCount = 32;

struct GLTextureUnitCache
{
    GLuint texture = 0;
    GLenum target = 0;
    GLuint sampler = 0;
};

// The blend and stencil descriptions and their GL forms.
struct GLBlendTargetDesc
{
    uint8_t writeMask = 0xF;
    uint8_t srcColor = 1;
    uint8_t dstColor = 0;
    uint8_t srcAlpha = 1;
    uint8_t dstAlpha = 0;
    uint8_t colorOp = 0;
    uint8_t alphaOp = 0;
};
struct GLBlendDesc
{
    GLBlendTargetDesc targets[8];
    uint8_t separateTargets = 0;
};
struct GLBlendTargetGL
{
    uint16_t srcColor, dstColor, srcAlpha, dstAlpha, colorEquation, alphaEquation, flags;
};
enum GLBlendEquationFlag : uint16_t
{
    kGLBlendEquationMinMax = 1,
    kGLBlendEquationAdvanced = 2,
};
struct GLBlendStateGL
{
    GLBlendDesc desc;
    GLBlendTargetGL targets[8];
    bool blendEnabled = false;
};
// One struct read by field name; the description's byte layout is nobody's business.
struct GLStencilFaceDesc
{
    uint8_t compare = 8;
    uint8_t pass = 0;
    uint8_t fail = 0;
    uint8_t depthFail = 0;
};
struct GLStencilDesc
{
    uint8_t enabled = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    GLStencilFaceDesc front;
    GLStencilFaceDesc back;
};
struct GLStencilStateGL
{
    GLStencilDesc desc;
    uint16_t frontCompare, frontPass, frontFail, frontDepthFail;
    uint16_t backCompare, backPass, backFail, backDepthFail;
};

class GLApi
{
public:
    // Capability records default to the process-wide ones; tests hand their own.
    GLApi(GraphicsCapabilities* caps = nullptr, GraphicsCapabilitiesGL* glCaps = nullptr);
    ~GLApi();
    GLApi(const GLApi&) = delete;
    GLApi& operator=(const GLApi&) = delete;

    // Loads, reads the driver, builds the tables; the level may come back lower. With the master
    // context current.
    void Init(int& level);
    void Init(int& level, const GLDriverOptions& options);
    void LoadEntryPoints(int level);
    void InitCaps(GraphicsCapabilities& caps, int& level);
    void InitFormatTables(const GraphicsCapabilitiesGL& glCaps, int level);
    void InitFormatCaps(GraphicsCapabilities& caps, int level, bool clamped);
    void ReleaseTables();

    // Where names resolve (the platform's GL loader unless a test installs a fake driver).
    void SetProcLookup(GLProcLookup lookup) { m_Lookup = lookup; }

    bool HasExtension(const char* name) const;
    String GetExtensionsText() const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions; "" when the driver answers null.
    const char* GetString(int index) const;
    GLint GetInteger(GLenum name) const;
    void Flush(int mode) const;
    struct FramebufferBits
    {
        int32_t red, green, blue, alpha, depth, stencil, samples, sampleBuffers, coverageSamples, coverageBuffers;
    };
    void GetFramebufferBits(FramebufferBits& bits) const;

    GraphicsCapabilities& GetCapabilities() const { return *m_Caps; }
    const GraphicsCapabilitiesGL& GetGLCapabilities() const { return *m_GLCaps; }
    const GLTranslationTables& GetTables() const { return *m_Tables; }

    void SetObjectLabel(int kind, GLuint name, const char* text) const;
    void GetObjectLabel(int kind, GLuint name, GLsizei size, GLsizei* length, GLchar* text) const;
    void SetupDebugOutput(GLCallSiteRecord* record);
    void InsertDebugMessage(const char* text) const;
    void PushDebugGroup(const char* name) const;
    void PopDebugGroup() const;

    void DrawArrays(int topology, GLint first, GLsizei count, GLsizei instances) const;
    void DrawElements(int topology, uintptr_t indexOffset, GLsizei indexCount, GLint baseVertex, GLsizei instances, int indexSize) const;
    void DrawCapturedVertices(int topology, GLsizei count) const;
    void DrawArraysIndirect(int topology, GLuint buffer, uintptr_t offset);
    void DrawElementsIndirect(int topology, GLuint buffer, uintptr_t offset);
    void DispatchCompute(GLuint x, GLuint y, GLuint z) const;
    void DispatchComputeIndirect(GLuint buffer, uintptr_t offset);

    void TranslateBlendState(GLBlendStateGL& out, const GLBlendDesc& desc) const;
    void TranslateStencilState(GLStencilStateGL& out, const GLStencilDesc& desc) const;
    GLenum GetTextureTarget(int dimension, GLuint texture) const;
    GLenum QueryTextureTarget(int dimension, GLuint texture) const;
    GLenum ProbeTextureTargetByBind(int dimension, GLuint texture);

    // SDL's current context, kGLNoContext without one.
    static uint64_t GetCurrentGLContext();
    // The process-wide GLApi the last Init published.
    static GLApi* GetCurrent();

    GLFunctions gl;
    uint64_t currentContext = kGLNoContext;
    bool cacheValid = false;
    GLuint boundProgram = 0;
    bool programHasPatches = false;
    GLuint dispatchIndirectBuffer = 0;
    GLuint drawIndirectBuffer = 0;
    GLTextureUnitCache textureUnits[kGLTextureUnitCount];
    int activeTextureUnit = 0;
    GLCallSiteRecord* callSite = nullptr;

private:
    GLenum DrawMode(int topology) const;
    void* Lookup(const char* name) const;
    template <typename Slot> void Fill(Slot& slot, const char* name) const;

    GraphicsCapabilities* m_Caps;
    GraphicsCapabilitiesGL* m_GLCaps;
    GLTranslationTables* m_Tables = nullptr;
    GLDriverOptions m_Options;
    GLProcLookup m_Lookup;
    int m_Level = 0;
};
} // namespace morix
