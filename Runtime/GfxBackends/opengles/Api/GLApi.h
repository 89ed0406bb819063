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

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/opengles/Api/GLBatchFences.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
struct GraphicsCapabilities;

struct GLFunctions
{
#define MORIX_GL_ENTRY(name, result, parameters) result(*name) parameters = nullptr;
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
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

const char* GLObjectTypeName(GLObjectKind kind);

constexpr uint64_t kGLNoContext = 0xdeaddeaddeaddeadull;
// The owner of the window-system framebuffer {0, kGLAnyContext}.
constexpr uint64_t kGLAnyContext = ~0ull;
constexpr GLuint kGLDeletedName = 0xFFFFFFFFu;
constexpr int kGLTextureUnitCount = 32;
constexpr int kGLBufferKindCount = 10;
constexpr int kGLUniformBufferSlots = 64;
constexpr int kGLTransformFeedbackSlots = 4;
constexpr int kGLStorageBufferSlots = 24;
constexpr int kGLAtomicCounterSlots = 8;
constexpr int kGLVertexAttributeRecords = 15;

// A name of a per-context GL object (framebuffer, vertex array, query) with the context that
// made it. GLApi hands GL the name only while that context is current, 0xFFFFFFFF otherwise,
// so another context's object is never touched by accident.
struct GLObjectHandle
{
    GLuint name = 0;
    uint64_t context = kGLAnyContext;

    static GLObjectHandle Deleted() { return {kGLDeletedName, kGLNoContext}; }
    bool IsDeleted() const { return name == kGLDeletedName && context == kGLNoContext; }
    // Window-system names are equal whoever owns them.
    bool SameAs(const GLObjectHandle& other) const { return (name == 0 && other.name == 0) || (name == other.name && context == other.context); }
};

// The enable-capability indices of the render-state cache (GL_BLEND ... GL_DEPTH_CLAMP).
enum GLCapability : int
{
    kGLCapBlend = 0,
    kGLCapCullFace = 1,
    kGLCapDebugOutput = 2,
    kGLCapDebugOutputSynchronous = 3,
    kGLCapDepthTest = 4,
    kGLCapDither = 5,
    kGLCapFramebufferSRGB = 6,
    kGLCapLineSmooth = 7,
    kGLCapMultisample = 8,
    kGLCapPolygonOffsetFill = 9,
    kGLCapPolygonOffsetLine = 10,
    kGLCapRasterizerDiscard = 11,
    kGLCapSampleAlphaToCoverage = 12,
    kGLCapScissorTest = 13,
    kGLCapStencilTest = 14,
    kGLCapTextureCubeMapSeamless = 15,
    kGLCapProgramPointSize = 16,
    kGLCapDepthClamp = 17,
    kGLCapCount = 18,
};

enum GLFramebufferTargetIndex : int
{
    kGLDrawFramebuffer = 0,
    kGLReadFramebuffer = 1,
};
// Shader stage indices of CompileShader.
enum GLShaderStageIndex : int
{
    kGLStageVertex = 0,
    kGLStageTessControl = 1,
    kGLStageTessEvaluation = 2,
    kGLStageGeometry = 3,
    kGLStageFragment = 4,
    kGLStageCompute = 5,
};
struct GLVertexAttributeRecord
{
    GLuint buffer = 0;
    uint16_t format = 0;
    uint16_t dimension = 0;
    uint32_t stride = 0;
    uint64_t offset = 0;
    bool operator==(const GLVertexAttributeRecord&) const = default;
};
// A vertex array object's description: the context it lives in, the vertex layout (the device's
// declaration, by identity), the program's channel mask, and each stream's buffer and stride.
constexpr int kGLVertexArrayStreams = 4;
struct GLVertexArrayKey
{
    uint64_t context = 0;
    const void* layout = nullptr;
    uint32_t channelMask = 0;
    int32_t streamCount = 0;
    GLuint buffers[kGLVertexArrayStreams] = {};
    uint32_t strides[kGLVertexArrayStreams] = {};
    bool operator==(const GLVertexArrayKey&) const = default;
};
// One attribute array of a vertex array object, as SetVertexAttribute takes it.
struct GLVertexArrayAttribute
{
    int index = 0;
    GLuint buffer = 0;
    int format = 0;
    int components = 0;
    uint32_t stride = 0;
    uint64_t offset = 0;
};
// Fills at most capacity attributes of the key's object and answers their count.
using GLVertexArrayDescriber = int (*)(void* userData, GLVertexArrayAttribute* attributes, int capacity);

struct GLFramebufferAttachmentInfo
{
    GLint objectType = 0;
    GLint name = 0;
};

// The sampler record of the texture operations: filter 0 point, 1 bilinear, 2 trilinear; wrap
// 0 repeat, 1 clamp, 2 mirror, 3 mirror once; compare mode 0 depth compare, 1 none, any other
// value leaves the texture's compare state alone.
struct GLSamplerSettings
{
    int32_t filter = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    bool hasMips = false;
    int32_t compareMode = 2;
};

// The sampler parameters of one GL texture, in the order ApplySamplerState sends them.
enum GLSamplerParameter : int32_t
{
    kGLSamplerWrapS = 0,
    kGLSamplerWrapT,
    kGLSamplerWrapR,
    kGLSamplerMagFilter,
    kGLSamplerMinFilter,
    kGLSamplerMaxAnisotropy,
    kGLSamplerLodBias,
    kGLSamplerCompareMode,
    kGLSamplerCompareFunc,
    kGLSamplerSRGBDecode,
    kGLSamplerParameterCount
};

// Sampler parameter values as GL takes them (floats by their bits); a parameter whose bit is
// clear in known is unknown (or, for a request, left as the texture has it).
struct GLSamplerStateGL
{
    GLint values[kGLSamplerParameterCount] = {};
    uint32_t known = 0;
};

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

// What GLApi::Flush waits for: the commands handed to the driver, or their completion.
enum GLFlushMode : int32_t
{
    kGLFlush = 0,
    kGLFinish = 1,
};

// The texts of glGetString that GLApi::GetString answers.
enum GLStringName : int32_t
{
    kGLStringVendor = 0,
    kGLStringRenderer = 1,
    kGLStringVersion = 2,
    kGLStringExtensions = 3,
};

class GLApi
{
public:
    // Capability records default to the process-wide ones; tests hand their own.
    GLApi(GraphicsCapabilities* caps = nullptr, GraphicsCapabilitiesGL* glCaps = nullptr);
    ~GLApi();
    GLApi(const GLApi&) = delete;
    GLApi& operator=(const GLApi&) = delete;

    // Where the driver objects made and deleted through this record are counted (textures,
    // samplers, fence syncs); the device sets its own, tests may leave the default.
    void SetObjectCounts(GfxDeviceObjectCounts* counts) { m_ObjectCounts = counts != nullptr ? counts : &m_OwnObjectCounts; }
    GfxDeviceObjectCounts& GetObjectCounts() { return *m_ObjectCounts; }
    // The texture records made through this record's device, which its tear-down frees.
    TextureRecordsGLES& GetTextureRecords() { return m_TextureRecords; }
    // A fence sync made and deleted through the record, counted.
    GLsync FenceSync();
    void DeleteSync(GLsync sync);
    // The syncs held on the driver's batches of work (GLBatchFences.h); the capability set-up
    // turns holding on for the driver that needs it.
    GLBatchFences& GetBatchFences() { return m_BatchFences; }
    // A sync was made: it ended the pending batch, which it holds, so the next work begins a
    // batch of its own whichever framebuffer it draws into.
    void NoteBatchEnded() { m_BatchHasWork = false; }
    // Around a call that ends the driver's batch inside it (blits, read-backs, copies, mipmap
    // building, barriers, flushes, swaps): the pending batch is held before it, and the newest
    // one it ended after it.
    void BeforeBatchEnd();
    void AfterBatchEnd();
    // The bound draw framebuffer's state in the driver changed (its draw buffers, sRGB writes):
    // the next work into it ends the pending batch.
    void NoteFramebufferStateChange();

    // Loads, reads the driver, builds the tables; the level may come back lower. With the master
    // context current.
    void Init(GLContextLevel& level);
    void Init(GLContextLevel& level, const GLDriverOptions& options);
    void LoadEntryPoints(GLContextLevel level);
    void InitCaps(GraphicsCapabilities& caps, GLContextLevel& level);
    void InitFormatTables(const GraphicsCapabilitiesGL& glCaps, GLContextLevel level);
    void InitFormatCaps(GraphicsCapabilities& caps, GLContextLevel level, bool clamped);
    void ReleaseTables();

    // Where names resolve (the platform's GL loader unless a test installs a fake driver).
    void SetProcLookup(GLProcLookup lookup) { m_Lookup = lookup; }

    bool HasExtension(const char* name) const;
    String GetExtensionsText() const;
    // The driver's text; "" when it answers null.
    const char* GetString(GLStringName name) const;
    GLint GetInteger(GLenum name) const;
    // The batch it ends is held (GLBatchFences).
    void Flush(GLFlushMode mode);
    struct FramebufferBits
    {
        int32_t red, green, blue, alpha, depth, stencil, samples, sampleBuffers, coverageSamples, coverageBuffers;
    };
    void GetFramebufferBits(FramebufferBits& bits) const;

    GraphicsCapabilities& GetCapabilities() const { return *m_Caps; }
    const GraphicsCapabilitiesGL& GetGLCapabilities() const { return *m_GLCaps; }
    const GLTranslationTables& GetTables() const { return *m_Tables; }

    void SetObjectLabel(GLObjectKind kind, GLuint name, const char* text) const;
    void GetObjectLabel(GLObjectKind kind, GLuint name, GLsizei size, GLsizei* length, GLchar* text) const;
    void SetupDebugOutput(GLCallSiteRecord* record);
    void InsertDebugMessage(const char* text) const;
    void PushDebugGroup(const char* name) const;
    void PopDebugGroup() const;

    // The draws and clears go into the bound draw framebuffer: where the pending batch of work
    // drew into another, it is held first (the driver ends it in the call).
    void DrawArrays(GfxPrimitiveType topology, GLint first, GLsizei count, GLsizei instances);
    void DrawElements(GfxPrimitiveType topology, uintptr_t indexOffset, GLsizei indexCount, GLint baseVertex, GLsizei instances, int indexSize);
    void DrawCapturedVertices(GfxPrimitiveType topology, GLsizei count);
    void DrawArraysIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset);
    void DrawElementsIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset);
    void DispatchCompute(GLuint x, GLuint y, GLuint z) const;
    void DispatchComputeIndirect(GLuint buffer, uintptr_t offset);

    void TranslateBlendState(GLBlendStateGL& out, const GLBlendDesc& desc) const;
    void TranslateStencilState(GLStencilStateGL& out, const GLStencilDesc& desc) const;
    GLenum GetTextureTarget(TextureDimension dimension, GLuint texture) const;
    GLenum QueryTextureTarget(TextureDimension dimension, GLuint texture) const;
    GLenum ProbeTextureTargetByBind(TextureDimension dimension, GLuint texture);
    // Dimensions 2 and 3 only (0 otherwise): attaches the texture under each candidate target
    // to the probe framebuffer and answers the first that completes it; the read binding is
    // restored through the cache.
    GLenum ProbeTextureTargetByAttach(TextureDimension dimension, GLuint texture);
    // The GL target of a texture of dimension 2 to 7 (0 outside) through the dimension's
    // entry of the resolver table.
    GLenum ResolveTextureTarget(TextureDimension dimension, GLuint texture);

    using TextureTargetResolver = GLenum (*)(GLApi& api, TextureDimension dimension, GLuint texture, const void* data);
    struct TextureTargetResolverEntry
    {
        TextureTargetResolver function;
        const void* data;
    };
    static constexpr int kFirstResolvedDimension = 2;
    static constexpr int kResolvedDimensionCount = 6;
    // Every entry starts as the chooser, which installs the routine that answers for the
    // dimension at its first query.
    TextureTargetResolverEntry textureTargetResolvers[kResolvedDimensionCount];

    // SDL's current context, kGLNoContext without one.
    static uint64_t GetCurrentGLContext();
    // The process-wide GLApi the last Init published.
    static GLApi* GetCurrent();

    // ---- Context ownership and the state reset (GLApiState.cpp).
    // Refuses kGLNoContext (false), else stores it.
    bool SetCurrentContext(uint64_t context);
    uint64_t GetCurrentContext() const { return currentContext; }
    bool IsContextCurrent() const;
    // Forces the known GL state and makes the caches valid, binding the context's default
    // framebuffer and vertex array. On the thread that owns the context.
    void ResetState(const GLObjectHandle& defaultFramebuffer, const GLObjectHandle& defaultVertexArray);
    // The name GL gets for a handle: its own in its context, 0xFFFFFFFF in another.
    GLuint NameInCurrentContext(const GLObjectHandle& handle) const;
    GLContextLevel GetLevel() const { return m_Level; }

    // ---- Render-state cache (GLApiState.cpp). Callers only pass capabilities the context has.
    void EnableCapability(int index);
    void DisableCapability(int index);
    bool IsCapabilityEnabled(int index) const { return (enabledCaps >> index) & 1u; }
    void SetCullMode(GfxCullMode mode);
    // The depth offset of filled polygons (slope factor, constant units): zero turns the fill
    // offset off. The factors reach GL only while an offset is on (fill, or the wireframe's
    // line offset) and only where they differ from GL's, since GL ignores them otherwise.
    void SetPolygonOffset(float slopeFactor, float units);
    // The scissor rectangle of the next draws, clears and blits, and whether it covers the whole
    // target bound now; it reaches GL at the next of them that scissors.
    void RequestScissorRect(GLint x, GLint y, GLint width, GLint height, bool coversTarget);
    void SetStencilState(const GLStencilStateGL* state, int reference);
    void SetPatchVertices(int count);
    void SetWireframe(bool on);
    void SetClipDistances(uint32_t mask);

    // ---- Bindings (GLApiBindings.cpp).
    void ActiveTextureUnit(int unit);
    void BindTexture(GLuint texture, GLenum target);
    void BindSampler(int unit, GLuint sampler);
    void BindElementArrayBuffer(GLuint buffer);
    void BindArrayBuffer(GLuint buffer);
    void BindCopyReadBuffer(GLuint buffer);
    void BindDrawIndirectBuffer(GLuint buffer);
    void BindDispatchIndirectBuffer(GLuint buffer);
    void BindBuffer(GLuint buffer, GLBufferKind kind);
    void UnbindBuffer(GLBufferKind kind);
    void BindUniformBufferBase(int slot, GLuint buffer);
    void BindTransformFeedbackBufferBase(int slot, GLuint buffer);
    void BindShaderStorageBufferBase(int slot, GLuint buffer);
    void BindAtomicCounterBufferBase(int slot, GLuint buffer);
    GLuint CreateBuffer(GLBufferKind kind, GLsizeiptr size, const void* data, GLenum usage);
    void BufferData(GLuint buffer, GLBufferKind kind, GLsizeiptr size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint buffer, GLBufferKind kind);
    void FlushMappedBufferRange(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr length);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset, GLsizeiptr size);
    void ClearBuffer(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr length);
    // Unbinds the name wherever the cache holds it, then deletes; the name becomes 0xFFFFFFFF.
    void DeleteBuffer(GLuint& buffer);
    GLObjectHandle GenVertexArray();
    void DeleteVertexArray(GLObjectHandle& vertexArray);
    // The element-array binding cache follows the bound array: what it held for an array of
    // the cache below comes back with it, any other array's is unknown.
    void BindVertexArray(const GLObjectHandle& vertexArray);
    bool IsVertexArray(const GLObjectHandle& vertexArray) const;
    // The attribute setters, enables and their cache are those of the context's default vertex
    // array (the one ResetState bound), which they bind first when another is bound.
    void SetVertexAttribute(int index, GLuint buffer, int format, int components, uint32_t stride, uint64_t offset);
    void EnableVertexAttribute(int index);
    void DisableVertexAttribute(int index);
    // DisableVertexAttribute for every set bit of mask, lowest first, visiting only the
    // attributes the cache holds enabled.
    void DisableVertexAttributes(uint32_t mask);

    // ---- Vertex array objects per vertex layout and buffer set (GLApiVertexArrays.cpp).
    // A draw binds one object instead of its buffers, attribute arrays and pointers: the object
    // of the key in the current context, made on first use with the describer's attributes
    // (every other array disabled). False without vertex array objects (ES 2 without the
    // extension) or a current context, and for more streams than a key holds: the caller then
    // sets the attributes on the default array. A deleted buffer takes every object naming it
    // with it (GL would keep drawing from the deleted buffer's storage), another context's at
    // the next lookup in that context.
    //
    // Thread: the one that owns the GL context, as for every GLApi call.
    bool BindCachedVertexArray(const GLVertexArrayKey& key, GLVertexArrayDescriber describe, void* userData);
    // The objects of the current context deleted, the others' forgotten (their contexts are
    // going away): before the device's contexts are destroyed. With hasContext false, every
    // object is forgotten without a GL call.
    void ReleaseCachedVertexArrays(bool hasContext);
    uint32_t GetCachedVertexArrayCount() const { return static_cast<uint32_t>(m_VertexArrays.size()); }

    // ---- Textures and samplers (GLApiTextures.cpp). Every operation that binds a texture puts
    // the active unit's previous binding back through the cache.
    void BindTextureOnUnit(int unit, GLuint texture, GLenum target);
    // A bind for a draw's or dispatch's sampling: nothing that follows works on the active
    // unit's binding, so a unit that already holds the texture is left as it is, the active
    // unit too.
    void BindTextureForSampling(int unit, GLuint texture, GLenum target);
    // 0 when the driver writes none.
    GLuint GenTexture();
    GLuint CreateTexture(GLenum target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth);
    // Storage for an existing name; the mip level count used. An immutable texture is left as it is.
    int AllocateTexture(GLuint texture, GLenum target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth);
    // Storage of the bound sparse texture; false (and no storage) when the size is not a whole
    // number of tiles or the driver names no tile size.
    bool CreateSparseTexture(GLenum target, int graphicsFormat, int levels, int width, int height, int& tileWidth, int& tileHeight,
                             int& sparseLevels);
    void TexPageCommitment(GLenum target, int level, int x, int y, int z, int width, int height, int depth, bool commit);
    void AttachTextureBuffer(GLuint texture, int graphicsFormat, GLuint buffer);
    // Unbinds the name on every unit holding it, deletes it; the name becomes 0xFFFFFFFF.
    void DeleteTexture(GLuint& texture);
    // Every parameter of the settings onto the texture bound to the target on the active unit.
    void ApplySamplerState(GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex);
    // The settings onto the named texture, sending only the parameters that differ from what
    // this GLApi last set on it; the texture is bound on unit 0 only when one does. Any other
    // write of a texture's sampler parameters must go through ApplySamplerState on the bound
    // texture or be followed by ForgetSamplerState.
    void ApplyTextureSamplerState(GLuint texture, GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex);
    // The same, sent only where the texture is next bound (for sampling or any other use): a
    // request replaced before then sends only what its replacement changes. For render targets,
    // whose settings the temporary pool and their users apply again every frame.
    void RequestTextureSamplerState(GLuint texture, GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex);
    // The requests not yet sent.
    size_t GetRequestedSamplerStateCount() const { return m_RequestedSamplerStates.size(); }
    void ForgetSamplerState(GLuint texture);
    // The parameters this GLApi knows the texture to hold (known 0 when none).
    GLSamplerStateGL KnownSamplerState(GLuint texture) const;
    // Channel rows 0..5: red, green, blue, alpha, zero, one.
    void SetTextureSwizzle(GLenum target, const int channels[4]);
    void UploadTextureImage(GLuint texture, GLenum target, int faceOrSlice, int graphicsFormat, int level, int width, int height,
                            int depth, size_t imageSize, const void* data);
    void UploadTextureSubImage(GLuint texture, GLenum target, int graphicsFormat, int level, int x, int y, int z, int width, int height,
                               int depth, size_t imageSize, const void* data);
    // glCopyImageSubData over slices and mips; nothing without copy support.
    void CopyTextureImage(GLuint source, GLenum sourceTarget, int sourceSlice, int sourceLevel, int sourceX, int sourceY, int sourceZ,
                          GLuint destination, GLenum destinationTarget, int destinationSlice, int destinationLevel, int destinationX,
                          int destinationY, int destinationZ, int sliceCount, int mipCount, int width, int height, int depth);
    void GenerateMipmaps(GLuint texture, GLenum target);
    GLuint CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisoLevel);
    void DeleteSampler(GLuint& sampler);
    // The storage levels of a texture of mipCount mips in a format: the mips below the
    // format's block size are dropped.
    static int StorageLevelCount(int graphicsFormat, int mipCount);

    // ---- Shaders, programs, framebuffers, clears (GLApiObjects.cpp).
    GLuint CompileShader(int stage, const char* source);
    bool CheckShader(GLuint& shader);
    void DeleteShader(GLuint& shader);
    GLuint CreateProgram();
    GLuint CreateProgramWithShaders(const GLuint shaders[5]);
    GLuint CreateComputeProgram(GLuint shader);
    void LinkProgram(GLuint program);
    bool CheckProgram(GLuint& program);
    void DetachShaders(GLuint program, const GLuint shaders[5]);
    void UseProgram(GLuint program, bool tessellation);
    void DeleteProgram(GLuint& program);
    GLObjectHandle GenFramebuffer();
    void BindFramebuffer(int targetIndex, const GLObjectHandle& framebuffer);
    const GLObjectHandle& GetBoundFramebuffer(int targetIndex) const { return boundFramebuffers[targetIndex & 1]; }
    void DeleteFramebuffer(GLObjectHandle& framebuffer, const GLObjectHandle& fallback);
    // glDrawBuffer for one entry on desktop levels, glDrawBuffers otherwise.
    void DrawBuffers(int count, const GLenum* buffers);
    void BlitFramebufferRegion(const GLObjectHandle& source, int readBufferIndex, const GLObjectHandle& destination,
                               const GLObjectHandle& intermediate, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                               int clearMaskIndex);
    void BlitFramebuffer(const GLObjectHandle& source, int readBufferIndex, const GLObjectHandle& destination, int width, int height,
                         int clearMaskIndex);
    // True when complete; with the diagnostic flag (and direct state access) the description
    // of an incomplete one is composed into the text.
    bool CheckFramebufferStatus(const GLObjectHandle& framebuffer, bool diagnostic, String* description = nullptr);
    GLFramebufferAttachmentInfo GetFramebufferAttachment(const GLObjectHandle& framebuffer, GLenum attachment);
    GLuint CreateRenderbuffer(int samples, int graphicsFormat, int width, int height);
    void DeleteRenderbuffer(GLuint& renderbuffer);
    // The colour write mask (bit 3 red ... bit 0 alpha) an alpha-only clear leaves behind is the
    // caller's current one, not all channels.
    void ClearFramebuffer(GLbitfield mask, const float color[4], bool alphaOnly, float depth, int stencil, uint8_t restoreMask = 0xF);
    GLObjectHandle GenQuery();
    void DeleteQuery(GLObjectHandle& query);

    GLFunctions gl;
    uint64_t currentContext = kGLNoContext;
    uint64_t ownerThread = 0;
    bool cacheValid = false;
    GLuint boundProgram = 0;
    bool programHasPatches = false;
    // Kinds 0-9; 0xFFFFFFFF is unset (the next bind reaches GL).
    GLuint boundBuffers[kGLBufferKindCount] = {};
    GLuint uniformSlots[kGLUniformBufferSlots] = {};
    GLuint transformFeedbackSlots[kGLTransformFeedbackSlots] = {};
    GLuint storageSlots[kGLStorageBufferSlots] = {};
    GLuint atomicSlots[kGLAtomicCounterSlots] = {};
    GLObjectHandle boundFramebuffers[2];
    // The scratch framebuffer of ProbeTextureTargetByAttach, made at its first use.
    GLObjectHandle probeFramebuffer = GLObjectHandle::Deleted();
    GLObjectHandle boundVertexArray;
    uint32_t enabledVertexAttributes = 0;
    GLVertexAttributeRecord vertexAttributes[kGLVertexAttributeRecords];
    GLTextureUnitCache textureUnits[kGLTextureUnitCount];
    int activeTextureUnit = 0;
    // Render-state cache.
    uint32_t enabledCaps = 0;
    GfxCullMode cullMode = kGfxCullOff;
    // The face GL culls while culling is on (GL_FRONT or GL_BACK; 0 unknown): turning culling
    // off and on again keeps it, so it goes only where it changes.
    GLenum cullFaceSent = 0;
    // The polygon offset asked for and the one GL holds (known false after a reset).
    float polygonOffset[2] = {};
    float polygonOffsetSent[2] = {};
    bool polygonOffsetKnown = false;
    int patchVertices = 0;
    const GLStencilStateGL* stencilState = nullptr;
    int stencilReference = 0;
    bool wireframe = false;
    uint32_t clipDistanceMask = 0;
    // Raised by a real element-array bind; the draw code clears it.
    bool elementArrayBindingChanged = false;
    // The clear values GL holds (bits 0 colour, 1 depth, 2 stencil known): a clear sends only
    // those that differ.
    float clearColor[4] = {};
    float clearDepth = 1.0f;
    int clearStencil = 0;
    uint8_t clearValuesKnown = 0;
    // What GL holds of the scissor test: enabledCaps keeps the state asked for, which reaches
    // GL at the next draw, clear or blit, so that an off turned on again before any sends nothing.
    bool scissorTestSent = false;
    // The scissor rectangle asked for (x, y, width, height) and the one GL holds: it reaches GL
    // with the test, where the test is on, so a rectangle replaced while the test is off sends
    // nothing. One that covers the whole bound target clips nothing: a draw or clear into that
    // framebuffer takes the test as off (a blit, which may write another framebuffer, and work
    // into any other framebuffer do not).
    GLint scissorRect[4] = {};
    GLint scissorRectSent[4] = {};
    bool scissorRectKnown = false;
    bool scissorCoversTarget = false;
    GLObjectHandle scissorCoveredFramebuffer;

    // Read-backs and copies that end the driver's batch inside them, the holds around them.
    void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
    void CopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width, GLsizei height);
    void MemoryBarrier(GLbitfield barriers);
    // Counts the changes that reach GL of what a draw reads besides its index buffer: the
    // program, the vertex array, attribute arrays and pointers, uniform-buffer slots, patch size
    // and clip distances (and every reset, deleted buffer or program). A draw that finds it where
    // its own binding left it may trust that binding still holds.
    uint32_t drawStateGeneration = 0;
    void NoteDrawStateChange() { ++drawStateGeneration; }
    GLCallSiteRecord* callSite = nullptr;

private:
    // The steps of ResetState, in its order (GLApiState.cpp).
    void ResetFixedFunctionState();
    void ResetSamplerBindings();
    void ResetBufferBindings();
    void ResetTextureUnits();
    void ResetFramebufferBindings(const GLObjectHandle& defaultFramebuffer);
    GLSamplerStateGL RequestedSamplerState(GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex) const;
    // The default vertex array bound, for the attribute setters.
    void BindDefaultVertexArray();
    // Drops every cached object whose key names the buffer (GLApiVertexArrays.cpp).
    void ForgetVertexArraysOfBuffer(GLuint buffer);
    void RemoveCachedVertexArray(uint32_t index);
    void DeleteVertexArraysOfOtherContexts();
    void SendSamplerParameters(GLenum target, const GLSamplerStateGL& requested, const GLSamplerStateGL* known);
    void ResetVertexArrayState(const GLObjectHandle& defaultVertexArray);
    GLenum StagingTarget(GLBufferKind kind) const;
    GLenum FramebufferTarget(int index) const;
    GLenum DrawMode(GfxPrimitiveType topology) const;
    void* Lookup(const char* name) const;
    template <typename Slot> void Fill(Slot& slot, const char* name) const;
    // The steps of LoadEntryPoints: every direct name, then the fallbacks of the multisample,
    // debug and query entries, then those each extension brings.
    void LoadDirectEntryPoints();
    void LoadMultisampleDebugAndQueryFallbacks(GLContextLevel level);
    void LoadExtensionFallbacks(GLContextLevel level);

    GraphicsCapabilities* m_Caps;
    GraphicsCapabilitiesGL* m_GLCaps;
    GLTranslationTables* m_Tables = nullptr;
    GLDriverOptions m_Options;
    GfxDeviceObjectCounts m_OwnObjectCounts;
    GfxDeviceObjectCounts* m_ObjectCounts = &m_OwnObjectCounts;
    TextureRecordsGLES m_TextureRecords;
    // By GL name: the sampler parameters set through ApplyTextureSamplerState. Texture objects
    // outlive context switches, but a state reset (which also follows outside GL work) drops
    // them all, and deleting or (re)allocating a texture drops its entry.
    IntHashMap<GLuint, GLSamplerStateGL> m_SamplerStates{kMemGfxDevice};
    // RequestTextureSamplerState's requests not yet sent, by GL name (a few at most: the render
    // targets handed out since their last bind).
    struct SamplerStateRequest
    {
        GLuint texture;
        GLenum target;
        GLSamplerStateGL state;
    };
    dynamic_array<SamplerStateRequest> m_RequestedSamplerStates{kMemGfxDevice};
    // Sends the texture's waiting request to the texture bound on the active unit.
    void SendRequestedSamplerState(GLuint texture);
    void DropRequestedSamplerState(GLuint texture);
    struct CachedVertexArray
    {
        GLVertexArrayKey key;
        GLObjectHandle vertexArray;
        // Its element-array binding while another array is bound; kGLDeletedName unknown.
        GLuint elementBuffer = kGLDeletedName;
    };
    dynamic_array<CachedVertexArray> m_VertexArrays{kMemGfxDevice};
    // Key hash to an index of m_VertexArrays (a colliding key is searched for).
    IntHashMap<uint32_t, uint32_t> m_VertexArrayIndex{kMemGfxDevice};
    // Objects of other contexts whose buffers were deleted, deleted when their context is current.
    dynamic_array<GLObjectHandle> m_VertexArraysToDelete{kMemGfxDevice};
    // The index in m_VertexArrays of the bound object, -1 for any other array.
    int32_t m_BoundCachedVertexArray = -1;
    GLObjectHandle m_DefaultVertexArray;
    // The default array's element-array binding while another array is bound.
    GLuint m_DefaultElementBuffer = kGLDeletedName;
    GLProcLookup m_Lookup;
    GLContextLevel m_Level = kGLContextLevelNone;
    // The driver's extension names, sorted, read once for the entry point and count they came
    // from: the driver walks its own table for every indexed query, so asking it name by name
    // on each lookup is quadratic. The strings are the driver's, valid for the context's life.
    mutable dynamic_array<const char*> m_Extensions{kMemGfxDevice};
    mutable void* m_ExtensionsSource = nullptr;
    mutable GLint m_ExtensionsCount = -1;
    // Before a draw or clear: work into another framebuffer than the pending batch's ends that
    // batch in the driver, so it is held first.
    void BeginFramebufferWork();
    // The scissor test asked for and its rectangle, sent where they differ from GL's; for work
    // into the bound target a covering rectangle counts as the test off.
    void SendScissorTest(bool intoBoundTarget = true);
    // The polygon offset asked for, where an offset is on and GL holds another.
    void SendPolygonOffset();
    GLBatchFences m_BatchFences{*this};
    // The draw framebuffer of the pending batch of work, unknown once its state changed.
    GLObjectHandle m_BatchFramebuffer;
    bool m_BatchFramebufferKnown = false;
    bool m_BatchHasWork = false;
};
} // namespace morix
