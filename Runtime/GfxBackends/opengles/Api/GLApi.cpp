/*
 * Connects the device layer to the GL driver: it looks up the driver's functions, records what the
 * context can do, and issues draws, dispatches, flushes and debug markers through the resulting
 * pointers. Init has to run with the context current and before other calls, since it fills the
 * pointer table that extension queries, capability set-up and drawing share. Function loading goes
 * from direct names to suffixed or extension names, and a fallback normally fills only a slot that
 * is still null. Draw calls first run the framebuffer preparation, then pick the GL variant from
 * the capability records.
 */
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/GfxBackends/opengles/Api/GLDebugOutput.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
namespace
{
// Set by Init, not by the constructor, so an object that was built but not initialised does not
// replace the current one.
GLApi* g_CurrentGLApi = nullptr;

// Indexed by GLObjectKind, so the order has to follow that enum. The bound of 10 is repeated in
// GLObjectTypeName and in both label methods; a new kind needs all of them changed.
const char* const kGLObjectTypeNames[10] = {"Buffer",  "Shader",  "Program", "Vertex array", "Query", "Transform feedback",
                                            "Sampler", "Texture", "Renderbuffer", "Framebuffer"};

void* LookupThroughPlatform(const char* name) { return GetGLProcAddress(name); }
} // namespace

// Reads the command line afresh on each call; Init keeps the result in m_Options, which
// HasExtension consults later.
GLDriverOptions ReadGLDriverOptions()
{
    GLDriverOptions options;
    options.noExtensions = HasCommandLineOption(command_line::kNoExtensions);
    options.forceClamped = HasCommandLineOption(command_line::kForceClamped);
    options.forceDesktopContext = HasCommandLineOption(command_line::kForceDesktopGLContext);
    return options;
}

// An out-of-range kind gives an empty string, not null, so the result can go straight into a
// formatted message.
const char* GLObjectTypeName(GLObjectKind kind) { return kind >= 0 && kind < 10 ? kGLObjectTypeNames[kind] : ""; }

// A null capability argument selects the shared instance, so two objects built with nulls write to
// the same records. No GL function is called here, so construction does not need a context.
GLApi::GLApi(GraphicsCapabilities* caps, GraphicsCapabilitiesGL* glCaps)
    : m_Caps(caps != nullptr ? caps : &GraphicsCapabilitiesInstance()),
      m_GLCaps(glCaps != nullptr ? glCaps : &GraphicsCapabilitiesGLInstance()), m_Lookup(&LookupThroughPlatform)
{
    m_Tables = new GLTranslationTables();
    callSite = new GLCallSiteRecord();
    callSite->api = this;
    // No entry starts with a null resolver: each one points at the chooser until something
    // replaces it.
    for (TextureTargetResolverEntry& entry : textureTargetResolvers)
        entry = TextureTargetResolverEntry{&ChooseTextureTargetResolver, nullptr};
}

GLApi::~GLApi()
{
    // Clears the global only if it still refers to this object; destroying an older instance after
    // a newer one ran Init leaves the newer one current.
    ReleaseTables();
    if (g_CurrentGLApi == this)
        g_CurrentGLApi = nullptr;
}

// Can run more than once, because the pointers are nulled and deleting null does nothing. After
// it, the translation tables and the call-site record are gone, so anything that reads them, such
// as the label methods, must not be used.
void GLApi::ReleaseTables()
{
    delete m_Tables;
    m_Tables = nullptr;
    delete callSite;
    callSite = nullptr;
}

// The morix:: qualifier is needed: an unqualified call would find this member and recurse. A null
// platform context becomes kGLNoContext, which gives callers one value to test for.
uint64_t GLApi::GetCurrentGLContext()
{
    void* context = morix::GetCurrentGLContext();
    return context != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(context)) : kGLNoContext;
}

GLApi* GLApi::GetCurrent() { return g_CurrentGLApi; }

void* GLApi::Lookup(const char* name) const { return m_Lookup(name); }

// Keeps a slot that already has an address, so the order of Fill calls is the order of preference.
// A failed lookup leaves the slot null, which lets the next candidate name try; with IMG missing
// and APPLE present, the APPLE address is taken.
template <typename Slot>
void GLApi::Fill(Slot& slot, const char* name) const
{
    if (slot != nullptr)
        return;
    if (void* address = Lookup(name))
        slot = reinterpret_cast<Slot>(address);
}

void GLApi::Init(GLContextLevel& level) { Init(level, ReadGLDriverOptions()); }

// The order matters: the options come first because noExtensions changes what HasExtension answers
// during loading, and the entry points come before InitCaps because GL queries need them. The
// format tables and the support flags below then read the finished capability records.
void GLApi::Init(GLContextLevel& level, const GLDriverOptions& options)
{
    m_Options = options;
    currentContext = GetCurrentGLContext();
    g_CurrentGLApi = this;
    m_GLCaps->level = level;
    m_Level = level;
    LoadEntryPoints(level);
    InitCaps(*m_Caps, level);
    InitFormatTables(*m_GLCaps, level);
    // Fences are held only when the capability is set and both the create and the wait functions
    // were found; either one alone would be of no use.
    m_BatchFences.SetHolding(m_GLCaps->holdsBatchFences && gl.glFenceSync != nullptr && gl.glClientWaitSync != nullptr);
    // The caches are put into a known starting state. Buffer slots get the deleted-name marker
    // instead of 0, because 0 is a real GL binding meaning no buffer.
    for (GLTextureUnitCache& unit : textureUnits)
        unit.target = GL_TEXTURE_2D;
    for (GLuint& buffer : boundBuffers)
        buffer = kGLDeletedName;
    // The legacy support bytes from the usage table.
    for (int format = 0; format < kTextureFormatCount; ++format)
    {
        // A result of 0 or below means there is no matching graphics format; the test comes first
        // in the condition so that formatUsage is not indexed with a negative number.
        const int graphicsFormat = GetGraphicsFormatOfTextureFormat(format);
        m_Caps->supportsTextureFormat[format] =
            graphicsFormat > 0 && (m_Caps->formatUsage[graphicsFormat] & kFormatUsageSample) != 0;
    }
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        // The linear variant alone decides these flags. Render, blend and random write are
        // separate usage bits, so a format can be renderable and still not support blending.
        const int graphicsFormat = GetRenderTextureGraphicsFormats(format).linear;
        const uint32_t usage = m_Caps->formatUsage[graphicsFormat];
        m_Caps->supportsRenderTextureFormat[format] = (usage & kFormatUsageRender) != 0;
        m_Caps->supportsBlendingOnRenderTextureFormat[format] = (usage & kFormatUsageBlend) != 0;
        m_Caps->supportsRandomWriteOnRenderTextureFormat[format] = (usage & kFormatUsageRandomWrite) != 0;
    }
    // A depth render texture is a sampleable depth surface wherever that format renders.
    m_Caps->hasNativeDepthTexture = m_Caps->supportsRenderTextureFormat[kRTFormatDepth];
}

void GLApi::InitFormatTables(const GraphicsCapabilitiesGL& glCaps, GLContextLevel level)
{
    BuildGLTranslationTables(*m_Tables, glCaps, level);
}

// The level is stored first because HasExtension uses it to choose how to read the extension list.
// Direct names must come before the fallbacks, since Fill respects slots that are already set and
// direct loading overwrites them.
void GLApi::LoadEntryPoints(GLContextLevel level)
{
    m_Level = level;
    LoadDirectEntryPoints();
    // Then the fallbacks, in order.
    LoadMultisampleDebugAndQueryFallbacks(level);
    LoadExtensionFallbacks(level);
}

// Every direct name into its own slot; the draw-buffers-blend fallback sits right after
// glColorMaski.
void GLApi::LoadDirectEntryPoints()
{
    // Goes true after glCompressedTexImage3D, which makes later entries of the list skip their
    // lookup here. The order of the .inc file therefore decides which functions this pass loads.
    bool stepOneDone = false;
// Each list entry expands to one block that uses the name both as the table member and, through
// #name, as the lookup string. The extension test at glColorMaski can succeed only if the list has
// already loaded the string query functions, as HasExtension answers false while they are null.
#define MORIX_GL_ENTRY(name, result, parameters)                                                                                           \
    if (!stepOneDone)                                                                                                                      \
    {                                                                                                                                      \
        gl.name = reinterpret_cast<result(*) parameters>(Lookup(#name));                                                                   \
        if (std::strcmp(#name, "glColorMaski") == 0 && HasExtension("GL_ARB_draw_buffers_blend"))                        \
        {                                                                                                                                  \
            Fill(gl.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");                                                                      \
            Fill(gl.glBlendEquationi, "glBlendEquationiARB");                                                                              \
            Fill(gl.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");                                                              \
        }                                                                                                                                  \
        if (std::strcmp(#name, "glCompressedTexImage3D") == 0)                                                                             \
            stepOneDone = true;                                                                                                            \
    }
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
}

void GLApi::LoadMultisampleDebugAndQueryFallbacks(GLContextLevel level)
{
    // The EXT name is the exception to the fill-only rule: when found, it replaces even a core
    // address. The IMG, APPLE and NV names below are used only if the slot is still empty.
    if (void* replacement = Lookup("glRenderbufferStorageMultisampleEXT"))
        gl.glRenderbufferStorageMultisample = reinterpret_cast<decltype(gl.glRenderbufferStorageMultisample)>(replacement);
    Fill(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
    Fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    Fill(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
    Fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    Fill(gl.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    Fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    const bool es = IsGLESLevel(level);
    // ES contexts export the debug functions with a KHR suffix and desktop ones without:
    // glObjectLabel is looked up as glObjectLabelKHR on ES.
    const char* suffix = es ? "KHR" : "";
    char name[64];
    // Returns the shared buffer, so each result has to be used before the next call; every Fill
    // below does that. The longest base name has 22 characters, which makes 26 bytes with the
    // suffix and terminator, well within 64.
    auto debugName = [&](const char* base) {
        std::snprintf(name, sizeof(name), "%s%s", base, suffix);
        return name;
    };
    if (es || IsGLDesktopLevel(level))
    {
        Fill(gl.glDebugMessageControl, debugName("glDebugMessageControl"));
        Fill(gl.glDebugMessageCallback, debugName("glDebugMessageCallback"));
        Fill(gl.glDebugMessageInsert, debugName("glDebugMessageInsert"));
        Fill(gl.glObjectLabel, debugName("glObjectLabel"));
        Fill(gl.glGetObjectLabel, debugName("glGetObjectLabel"));
        Fill(gl.glPushDebugGroup, debugName("glPushDebugGroup"));
        Fill(gl.glPopDebugGroup, debugName("glPopDebugGroup"));
    }
    Fill(gl.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    Fill(gl.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    Fill(gl.glLabelObjectEXT, "glLabelObjectEXT");
    Fill(gl.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    Fill(gl.glGenQueries, "glGenQueriesEXT");
    Fill(gl.glDeleteQueries, "glDeleteQueriesEXT");
    Fill(gl.glBeginQuery, "glBeginQueryEXT");
    Fill(gl.glEndQuery, "glEndQueryEXT");
    Fill(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    Fill(gl.glGenQueries, "glGenQueriesEXT");
    Fill(gl.glDeleteQueries, "glDeleteQueriesEXT");
    Fill(gl.glBeginQuery, "glBeginQueryEXT");
    Fill(gl.glEndQuery, "glEndQueryEXT");
    // The NV spelling is asked for only if neither the direct name nor the EXT one gave an
    // address.
    Fill(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
}

// A platform lookup may return an address for a function the context does not support, so a
// non-null pointer alone proves little; hence the extension tests. In the else-if chains the first
// extension present decides the name, and later ones are not tried even if that name's lookup
// fails.
void GLApi::LoadExtensionFallbacks(GLContextLevel level)
{
    const char* textureView = nullptr;
    if (level == kGLContextLevelES31 || level == kGLContextLevelES31AEP)
        Fill(gl.glTexBuffer, "glTexBufferEXT");
    if (level >= kGLContextLevelCore43 && level <= kGLContextLevelCore45)
    {
        Fill(gl.glTexBuffer, "glTexBuffer");
        textureView = "glTextureView";
    }
    else if (HasExtension("GL_ARB_texture_view"))
        textureView = "glTextureView";
    else if (HasExtension("GL_OES_texture_view"))
        textureView = "glTextureViewOES";
    else if (HasExtension("GL_EXT_texture_view"))
        textureView = "glTextureViewEXT";
    // Stays null when neither the level nor an extension offers texture views, and the slot is
    // then left as it was.
    if (textureView != nullptr)
        Fill(gl.glTextureView, textureView);
    if (HasExtension("GL_OES_texture_3D"))
    {
        Fill(gl.glTexImage3D, "glTexImage3DOES");
        Fill(gl.glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (HasExtension("GL_OES_vertex_array_object"))
    {
        Fill(gl.glBindVertexArray, "glBindVertexArrayOES");
        Fill(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        Fill(gl.glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (HasExtension("GL_EXT_draw_buffers"))
        Fill(gl.glDrawBuffers, "glDrawBuffersEXT");
    else if (HasExtension("GL_NV_draw_buffers"))
        Fill(gl.glDrawBuffers, "glDrawBuffersNV");
    if (HasExtension("GL_NV_read_buffer"))
        Fill(gl.glReadBuffer, "glReadBufferNV");
    if (HasExtension("GL_NV_framebuffer_blit"))
        Fill(gl.glBlitFramebuffer, "glBlitFramebufferNV");
    if (HasExtension("GL_EXT_discard_framebuffer"))
        Fill(gl.glDiscardFramebufferEXT, "glDiscardFramebufferEXT");
    if (HasExtension("GL_EXT_map_buffer_range"))
    {
        Fill(gl.glMapBufferRange, "glMapBufferRangeEXT");
        Fill(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // The OES name goes first; the EXT one is looked up only when it is absent.
        Fill(gl.glUnmapBuffer, "glUnmapBufferOES");
        Fill(gl.glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (HasExtension("GL_OES_map_buffer"))
    {
        Fill(gl.glMapBufferOES, "glMapBufferOES");
        Fill(gl.glUnmapBuffer, "glUnmapBufferOES");
    }
    if (HasExtension("GL_OES_get_program_binary"))
    {
        Fill(gl.glGetProgramBinary, "glGetProgramBinaryOES");
        Fill(gl.glProgramBinary, "glProgramBinaryOES");
    }
    if (HasExtension("GL_OES_copy_image"))
        Fill(gl.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (HasExtension("GL_EXT_copy_image"))
        Fill(gl.glCopyImageSubData, "glCopyImageSubDataEXT");
    if (HasExtension("GL_OES_tessellation_shader"))
        Fill(gl.glPatchParameteri, "glPatchParameteriOES");
    else if (HasExtension("GL_EXT_tessellation_shader"))
        Fill(gl.glPatchParameteri, "glPatchParameteriEXT");
    if (HasExtension("GL_OES_draw_elements_base_vertex"))
    {
        Fill(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        Fill(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (HasExtension("GL_EXT_draw_elements_base_vertex"))
    {
        Fill(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        Fill(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (HasExtension("GL_ARB_sparse_texture"))
        Fill(gl.glTexPageCommitmentARB, "glTexPageCommitmentARB");
    else if (HasExtension("GL_EXT_sparse_texture"))
        Fill(gl.glTexPageCommitmentARB, "glTexPageCommitmentEXT");
    if (HasExtension("GL_EXT_texture_storage"))
    {
        Fill(gl.glTexStorage2D, "glTexStorage2DEXT");
        Fill(gl.glTexStorage3D, "glTexStorage3DEXT");
    }
    if (HasExtension("GL_KHR_blend_equation_advanced"))
        Fill(gl.glBlendBarrierKHR, "glBlendBarrierKHR");
    else if (HasExtension("GL_NV_blend_equation_advanced"))
        Fill(gl.glBlendBarrierKHR, "glBlendBarrierNV");
    // The range test relies on the ES levels from ES30 to ES31AEP standing together in the enum.
    // The multisampled variant is looked up only inside the multiview branch.
    if (level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP && HasExtension("GL_OVR_multiview"))
    {
        Fill(gl.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (HasExtension("GL_OVR_multiview_multisampled_render_to_texture"))
            Fill(gl.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    Fill(gl.glTexImage2DMultisample, "glTexImage2DMultisample");
    Fill(gl.glTexStorage2DMultisample, "glTexStorage2DMultisample");
    if (HasExtension("GL_ARB_direct_state_access"))
        Fill(gl.glGetTextureParameteriv, "glGetTextureParameteriv");
}

// Matches whole names only. ES 2.0 has one space-separated string to search, while other levels
// list the names by index, which is cached here as a sorted array. With noExtensions set every
// query answers false, so the extension-gated fallbacks stay unused.
bool GLApi::HasExtension(const char* name) const
{
    if (m_Options.noExtensions || name == nullptr || *name == 0 || gl.glGetString == nullptr)
        return false;
    if (m_Level == kGLContextLevelES20)
    {
        const char* list = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        if (list == nullptr)
            return false;
        const size_t length = std::strlen(name);
        for (const char* found = std::strstr(list, name); found != nullptr; found = std::strstr(found + 1, name))
        {
            // A hit counts only between spaces or the ends of the list. Looking for
            // GL_EXT_draw_buffers in "GL_EXT_draw_buffers_indexed GL_EXT_draw_buffers", the first
            // hit is followed by '_' and rejected; the search resumes one character on and accepts
            // the second.
            const bool startsWord = found == list || found[-1] == ' ';
            const bool endsWord = found[length] == 0 || found[length] == ' ';
            if (startsWord && endsWord)
                return true;
        }
        return false;
    }
    if (gl.glGetStringi == nullptr)
        return false;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    void* source = reinterpret_cast<void*>(gl.glGetStringi);
    // The list is rebuilt when the query function's address or the extension count changes. The
    // driver's count is stored on its own because null entries are skipped, so the array may be
    // shorter than the count.
    if (source != m_ExtensionsSource || count != m_ExtensionsCount)
    {
        m_Extensions.clear();
        for (GLint i = 0; i < count; ++i)
            if (const char* entry = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i))))
                m_Extensions.push_back(entry);
        // The array holds the driver's string pointers, not copies. Sorting must compare text,
        // since the default would order addresses, and it must use the same order as the binary
        // search below.
        std::sort(m_Extensions.begin(), m_Extensions.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
        m_ExtensionsSource = source;
        m_ExtensionsCount = count;
    }
    const auto found = std::lower_bound(m_Extensions.begin(), m_Extensions.end(), name,
                                        [](const char* entry, const char* wanted) { return std::strcmp(entry, wanted) < 0; });
    return found != m_Extensions.end() && std::strcmp(*found, name) == 0;
}

// Does not look at noExtensions, so it lists what the driver reports even when HasExtension
// answers false for everything.
String GLApi::GetExtensionsText() const
{
    String text(kMemGfxDevice);
    if (m_Level == kGLContextLevelES20)
    {
        text = GetString(kGLStringExtensions);
        return text;
    }
    if (gl.glGetStringi == nullptr)
        return text;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const char* entry = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (entry == nullptr)
            continue;
        if (!text.empty())
            text += " ";
        text += entry;
    }
    return text;
}

// Returns an empty string for a bad name, a missing function or a null answer, so callers can use
// the result without a null test. The range check must precede the table access.
const char* GLApi::GetString(GLStringName name) const
{
    static const GLenum names[4] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};
    if (name < kGLStringVendor || name > kGLStringExtensions || gl.glGetString == nullptr)
        return "";
    const char* text = reinterpret_cast<const char*>(gl.glGetString(names[name]));
    return text != nullptr ? text : "";
}

GLint GLApi::GetInteger(GLenum name) const
{
    // Starts at 0 because GL leaves the output untouched when it rejects a name; a failed query
    // then reads as zero.
    GLint value = 0;
    if (gl.glGetIntegerv != nullptr)
        gl.glGetIntegerv(name, &value);
    return value;
}

// Flush and finish both count as the end of a batch and run AfterBatchEnd; any other mode returns
// without touching GL or the batch state.
void GLApi::Flush(GLFlushMode mode)
{
    if (mode == kGLFlush)
        gl.glFlush();
    else if (mode == kGLFinish)
        gl.glFinish();
    else
        return;
    AfterBatchEnd();
}

void GLApi::GetFramebufferBits(FramebufferBits& bits) const
{
    // Cleared before the early return, so a desktop context reports zeros and not stale values.
    // The sample and coverage fields likewise stay zero without their capabilities.
    bits = {};
    if (IsGLDesktopLevel(m_Level))
        return; // the per-channel queries are not core-profile names
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (m_GLCaps->hasMultiSample)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (m_GLCaps->hasNVCoverageSample)
    {
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
}

void GLApi::SetObjectLabel(GLObjectKind kind, GLuint name, const char* text) const
{
    if (!m_GLCaps->hasDebugLabel || kind < 0 || kind >= 10)
        return;
    // The kind is checked before this lookup because it indexes the table directly.
    const GLenum identifier = m_Tables->objectLabelKinds[kind];
    if (m_GLCaps->hasDebugOutput)
        gl.glObjectLabel(identifier, name, -1, text);
    else
        gl.glLabelObjectEXT(identifier, name, 0, text);
}

// Without label support, or for a bad kind, neither length nor text is written, so the caller
// should initialise both.
void GLApi::GetObjectLabel(GLObjectKind kind, GLuint name, GLsizei size, GLsizei* length, GLchar* text) const
{
    if (!m_GLCaps->hasDebugLabel || kind < 0 || kind >= 10)
        return;
    const GLenum identifier = m_Tables->objectLabelKinds[kind];
    if (m_GLCaps->hasDebugOutput)
        gl.glGetObjectLabel(identifier, name, size, length, text);
    else
        gl.glGetObjectLabelEXT(identifier, name, size, length, text);
}

void GLApi::SetupDebugOutput(GLCallSiteRecord* record)
{
    if (!m_GLCaps->hasDebugOutput || record == nullptr)
        return;
    // Off on every device today (the capability set-up clears the flag).
    gl.glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output makes the driver run the callback inside the GL call that caused the
    // message, which is what lets the call-site record describe the right call.
    gl.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // GL keeps the record pointer as the callback's user argument, so the record has to outlive
    // the registration. It is emptied before the callback can see it.
    record->Set(nullptr, nullptr, 0);
    if (gl.glDebugMessageCallback != nullptr)
        gl.glDebugMessageCallback(&OnGLDebugMessage, record);
    // Everything is switched on first and then single kinds are switched off; a later control call
    // overrides an earlier one, so moving this line down would undo the filters. Messages of type
    // OTHER with medium or high severity still come through.
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
}

// SetupDebugOutput switches off this type and severity, so these messages do not reach its
// callback.
void GLApi::InsertDebugMessage(const char* text) const
{
    if (m_GLCaps->hasDebugOutput)
        gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

// PopDebugGroup chooses between the two APIs by the same flags, so these must not change between a
// push and its pop. The marker call takes length 0 for a null-terminated name, where the debug
// group call takes -1.
void GLApi::PushDebugGroup(const char* name) const
{
    if (!m_GLCaps->hasDebugMarkers)
        return;
    if (m_GLCaps->hasDebugOutput)
        gl.glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name);
    else
        gl.glPushGroupMarkerEXT(0, name);
}

void GLApi::PopDebugGroup() const
{
    if (!m_GLCaps->hasDebugMarkers)
        return;
    if (m_GLCaps->hasDebugOutput)
        gl.glPopDebugGroup();
    else
        gl.glPopGroupMarkerEXT();
}

// A program with tessellation stages accepts only patches, so the mesh's own topology is ignored
// while programHasPatches is set.
GLenum GLApi::DrawMode(GfxPrimitiveType topology) const { return programHasPatches ? GLenum(GL_PATCHES) : GetGLTopology(topology); }

void GLApi::DrawArrays(GfxPrimitiveType topology, GLint first, GLsizei count, GLsizei instances)
{
    BeginFramebufferWork();
    const GLenum mode = DrawMode(topology);
    // Instancing needs both more than one instance and the shader capability; otherwise one plain
    // draw is issued.
    if (instances > 1 && (m_Caps->shaderCaps & kShaderRequireInstancing))
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

// The index offset is in bytes from the start of the bound index buffer, passed as a pointer
// because GL's signature asks for one. An indexSize of 4 selects 32-bit indices and any other
// value 16-bit ones.
void GLApi::DrawElements(GfxPrimitiveType topology, uintptr_t indexOffset, GLsizei indexCount, GLint baseVertex, GLsizei instances, int indexSize)
{
    // Tested before the framebuffer work begins, so a skipped draw has no side effect other than
    // the warning.
    if (indexSize == 4 && !m_GLCaps->has32BitIndexBuffer)
    {
        ConsoleWarningPrintf("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    BeginFramebufferWork();
    const GLenum mode = DrawMode(topology);
    const GLenum type = indexSize == 4 ? GLenum(GL_UNSIGNED_INT) : GLenum(GL_UNSIGNED_SHORT);
    const void* offset = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = instances > 1 && (m_Caps->shaderCaps & kShaderRequireInstancing);
    // A zero base draws the same vertices through the plain calls, so those are used even where
    // base-vertex drawing is available.
    if (m_GLCaps->hasDrawBaseVertex && baseVertex != 0)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, indexCount, type, offset, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, indexCount, type, offset, baseVertex);
    }
    else if (instanced)
        gl.glDrawElementsInstanced(mode, indexCount, type, offset, instances);
    else
        gl.glDrawElements(mode, indexCount, type, offset);
}

void GLApi::DrawCapturedVertices(GfxPrimitiveType topology, GLsizei count)
{
    BeginFramebufferWork();
    const GLenum mode = DrawMode(topology);
    // Takes the plain topology and not DrawMode, because transform feedback accepts points, lines
    // or triangles but not GL_PATCHES.
    gl.glBeginTransformFeedback(GetGLTopology(topology));
    gl.glDrawArrays(mode, 0, count);
    gl.glEndTransformFeedback();
}

void GLApi::DrawArraysIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset)
{
    BeginFramebufferWork();
    // With a buffer bound to the indirect target, GL reads the pointer argument of the draw as a
    // byte offset into it, so the binding has to come before the draw.
    BindDrawIndirectBuffer(buffer);
    gl.glDrawArraysIndirect(DrawMode(topology), reinterpret_cast<const void*>(offset));
}

void GLApi::DrawElementsIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset)
{
    BeginFramebufferWork();
    BindDrawIndirectBuffer(buffer);
    // The index type is fixed, so the bound index buffer must hold 16-bit indices.
    gl.glDrawElementsIndirect(DrawMode(topology), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

// Compute does not draw into the framebuffer, so neither dispatch method calls
// BeginFramebufferWork.
void GLApi::DispatchCompute(GLuint x, GLuint y, GLuint z) const { gl.glDispatchCompute(x, y, z); }

void GLApi::DispatchComputeIndirect(GLuint buffer, uintptr_t offset)
{
    BindDispatchIndirectBuffer(buffer);
    // Unlike the indirect draws, this GL call takes the byte offset as an integer and always reads
    // its arguments from the bound buffer.
    gl.glDispatchComputeIndirect(GLintptr(offset));
}
} // namespace morix
