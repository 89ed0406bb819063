/*
 * Turns a combined shader text into linked GL programs and keeps one per instancing array size.
 * CreateGpuProgramGLSL finds the context and the text length; the constructor then splits,
 * compiles and links through CreateFromSource and CreateGLSLProgram, and reads the uniforms back.
 * For a draw, ApplyInstancingVariant picks the variant, linking it first if needed, binds it and
 * uploads changed uniforms. The variants share one uniform cache, but each has its own locations
 * and upload stamp. m_Variants stays sorted by array size, which the lookup depends on, and
 * m_CurrentVariant is an index into it. The calls need the thread that owns the GL context.
 */
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Buffers/ConstantBufferSetGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/ProgramBinaryCache.h"
#include "Runtime/GfxBackends/opengles/Targets/ContextSetGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace morix
{
namespace
{
constexpr GLenum kTessControlOutputVertices = 0x8E75, kGeometryInputType = 0x8917;
constexpr GLenum kPoints = 0x0000, kLines = 0x0001, kLineStrip = 0x0003, kTriangles = 0x0004, kTriangleStrip = 0x0005;
constexpr uint32_t kSubProgramHasIndexTable = 0x4;

constinit UpCallSlot<const GLSLProgramContext*> s_ProgramContext;

std::string_view TextView(const String& text) { return std::string_view(text.c_str(), text.length()); }

const char* ShaderNameOf(const GpuProgramCreateInfo& info)
{
    return info.shaderName != nullptr && !info.shaderName->empty() ? info.shaderName->c_str() : "<unknown>";
}

// Without a device state the program is only made current: the patch vertex count and the clip
// mask are dropped on that path.
void BindProgramIfPossible(const GLSLProgramContext& context, GLuint program, bool tessellation, int patchVertices, uint32_t clipMask)
{
    if (context.state != nullptr && context.state->api != nullptr)
        BindProgramState(*context.state, program, tessellation, patchVertices, clipMask);
    else
        context.api->UseProgram(program, tessellation);
}
} // namespace

void PublishGLSLProgramTypes(GraphicsCapabilities& caps, const GraphicsCapabilitiesGL& glCaps)
{
    // The count restarts at zero, so publishing again replaces the list. Both the four source
    // entries read here and the destination's capacity bound the copy.
    caps.supportedGpuProgramTypeCount = 0;
    for (int i = 0; i < glCaps.programKindCount && i < 4; ++i)
        if (caps.supportedGpuProgramTypeCount < GraphicsCapabilities::kMaxSupportedGpuProgramTypes)
            caps.supportedGpuProgramTypes[caps.supportedGpuProgramTypeCount++] = glCaps.programKinds[i];
}

void SetCurrentGLSLProgramContext(const GLSLProgramContext* context) { s_ProgramContext.Set(context); }
const GLSLProgramContext* GetCurrentGLSLProgramContext() { return s_ProgramContext.Get(); }

// Gives the names found in the vertex text consecutive locations in table order, whatever their
// channels. A text with in_POSITION0 (channel 0) and in_TEXCOORD0 (channel 3) gets locations 0 and
// 1 and the mask 1 | 8 = 9. Two spellings of one channel take two locations but set one bit.
bool BindAttributeLocations(GLApi& api, const String& vertexText, GLuint program, uint32_t& vertexChannelMask)
{
    const uint32_t found = FindVertexAttributeNames(TextView(vertexText));
    const int limit = api.GetGLCapabilities().maxVertexAttributes;
    uint32_t mask = 0;
    GLuint location = 0;
    for (int i = 0; i < kVertexAttributeNameCount; ++i)
    {
        if ((found & (1u << i)) == 0)
            continue;
        if (int(location) >= limit)
        {
            MORIX_LOG_ERROR("Shader uses too many vertex attributes for this platform (max is %i)", limit);
            // Leaves vertexChannelMask as the caller set it, while the names bound so far stay
            // bound.
            return false;
        }
        api.gl.glBindAttribLocation(program, location, kVertexAttributeNames[i].name);
        ++location;
        mask |= 1u << kVertexAttributeNames[i].channel;
    }
    vertexChannelMask = mask;
    return true;
}

GLuint PrepareFragmentShader(GLApi& api, const String& text)
{
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    String prepared(text);
    // Desktop levels skip this. On ES a fragment shader has no default float precision, so float
    // declarations without a qualifier would fail to compile.
    if (IsGLESLevel(caps.level) && !HasDefaultPrecision(TextView(text)))
        prepared = InsertDefaultPrecision(text, caps.hasHighpFragment);
    // Inserted after the precision line is, so the define lands before it.
    if (caps.isAdreno)
        prepared = InsertAdrenoDefine(prepared);
    return api.CompileShader(kGLStageFragment, prepared.c_str());
}

// Returns true with program set, either loaded from the binary cache or freshly linked. On false,
// the shader objects made here have been deleted. The texts are patched as copies, so the caller's
// guard positions stay valid for its own texts.
bool CreateGLSLProgram(GLApi& api, GLuint& program, const GLSLStageTexts& texts, uint32_t& vertexChannelMask, int32_t contextInstanceId)
{
    (void)contextInstanceId;
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    const uint32_t shaderCaps = api.GetCapabilities().shaderCaps;

    // 1. The program cache, only when switched on and with a real key.
    String cachePath(kMemTempAlloc);
    if (caps.hasProgramBinaryCache)
    {
        if (const String* folder = ProgramBinaryCacheFolder())
        {
            char key[kProgramCacheKeySize] = {};
            ComputeProgramCacheKey(texts, api.GetString(kGLStringRenderer), api.GetString(kGLStringVersion), key);
            // An empty key leaves cachePath empty, which also turns off the save after linking.
            // The renderer and version strings go into the key because a program binary is bound
            // to the driver that produced it.
            if (key[0] != 0)
            {
                cachePath = *folder;
                cachePath += key;
                if (LoadProgramBinary(api, program, texts.texts[kGLSLStageVertex], vertexChannelMask, cachePath))
                    return true;
            }
        }
    }

    // 2. Version lines on ES levels.
    String vertex = texts.texts[kGLSLStageVertex];
    String fragment = texts.texts[kGLSLStageFragment];
    if (IsGLESLevel(caps.level))
    {
        vertex = AddESVersionLine(vertex);
        fragment = AddESVersionLine(fragment);
    }
    const String& geometry = texts.texts[kGLSLStageGeometry];
    const String& hull = texts.texts[kGLSLStageHull];
    const String& domain = texts.texts[kGLSLStageDomain];

    // 3. Stages the device cannot run fail silently.
    if ((!geometry.empty() && (shaderCaps & kShaderRequireGeometry) == 0) ||
        ((!hull.empty() || !domain.empty()) && (shaderCaps & kShaderRequireTessellationStages) == 0))
        return false;

    // 4-6. Compile.
    GLuint vertexShader = 0, fragmentShader = 0, geometryShader = 0, hullShader = 0, domainShader = 0;
    if (!vertex.empty())
    {
        // On this error the shader name stays 0, which the check below treats as a stage that is
        // not there, not as a failed compile.
        if (!caps.hasVertexTextures && UsesVertexTextures(TextView(vertex)))
            MORIX_LOG_ERROR("GLES20: vprog textures are used, but not supported.\n");
        else
        {
            String text = caps.isAdreno ? InsertAdrenoDefine(vertex) : vertex;
            if (!caps.hasVertexTextures && caps.isNvidia)
                text = RemoveExternalImageExtension(text);
            vertexShader = api.CompileShader(kGLStageVertex, text.c_str());
        }
    }
    if (!fragment.empty())
        fragmentShader = PrepareFragmentShader(api, fragment);
    if (!geometry.empty())
        geometryShader = api.CompileShader(kGLStageGeometry, geometry.c_str());
    if (!hull.empty())
        hullShader = api.CompileShader(kGLStageTessControl, hull.c_str());
    if (!domain.empty())
        domainShader = api.CompileShader(kGLStageTessEvaluation, domain.c_str());

    // 7. Check in stage order; one failure deletes everything.
    GLuint* checked[5] = {&vertexShader, &fragmentShader, &geometryShader, &hullShader, &domainShader};
    bool compiled = true;
    // The loop does not stop at the first failure, so each compiled stage gets its check.
    for (GLuint* shader : checked)
        if (*shader != 0 && !api.CheckShader(*shader))
            compiled = false;
    const auto deleteShaders = [&]() {
        for (GLuint* shader : checked)
            if (*shader != 0 && *shader != kGLDeletedName)
                api.DeleteShader(*shader);
    };
    if (!compiled)
    {
        deleteShaders();
        return false;
    }

    // 8-10. Link with the attribute names bound.
    const GLuint shaders[5] = {vertexShader, hullShader, domainShader, geometryShader, fragmentShader};
    program = api.CreateProgramWithShaders(shaders);
    // Attribute bindings take effect only at the next link, so this must come before LinkProgram.
    // Its result is not used: with too many attributes the link still goes ahead.
    BindAttributeLocations(api, vertex, program, vertexChannelMask);
    api.LinkProgram(program);
    // GL keeps a deleted shader alive while it is attached to a program, so detaching comes before
    // deleteShaders.
    api.DetachShaders(program, shaders);
    const bool linked = api.CheckProgram(program);
    if (!linked)
        program = 0;

    // 11.
    if (linked && !cachePath.empty())
        SaveProgramBinary(api, program, cachePath);
    deleteShaders();
    return linked;
}

GpuProgramGLSL::GpuProgramGLSL(const GLSLProgramContext& context, const char* text, size_t length, GpuProgramCreateInfo& createInfo)
    : m_Context(context)
{
    // 1.
    SetStageKind(kGpuProgramStageKindLinked);
    // 2.
    if (text == nullptr || length == 0 || m_Context.api == nullptr)
        return;
    // 3.
    SetNotSupported(true);
    const String source(text, length, kMemTempAlloc);
    uint32_t mask = 0;
    // The program is already marked as not supported here, and only the last line of the
    // constructor clears that, so each return in between leaves the mark in place.
    if (!CreateFromSource(source, mask))
    {
        ReleasePrograms();
        LogPrintf("Note: Creation of internal variant of shader '%s' failed.\n", ShaderNameOf(createInfo));
        return;
    }
    GLApi& api = *m_Context.api;
    // 4. The mask stays -1 when binding the attributes failed.
    createInfo.resultValue = int32_t(mask);
    m_VertexChannelMask = mask;
    GpuProgramParameters& params = *CreateGpuProgramParameters(createInfo);
    // 5.
    GLSLVariant& base = m_Variants[0];
    // Reflection and the uniform cache setup work on the current program, so the bind comes first.
    // The clip mask is 0 here; ApplyInstancingVariant passes the real one.
    BindProgramIfPossible(m_Context, base.program, HasTessellation(), m_PatchVertices, 0);
    // 6.
    // A program that links variants later needs the table to find its uniforms again.
    if ((createInfo.flags & kSubProgramHasIndexTable) != 0 || KeepsStageTexts())
        m_IndexTable = MORIX_NEW(UniformIndexTable, kMemShader);
    ReflectProgramParameters(api, base.program, params, createInfo.usedNames, m_IndexTable, 0);
    // 7, 8.
    m_UniformCache.Init(params.values, base.locations);
    // The base variant takes its matrix locations straight from the reflected parameters; later
    // variants get theirs from RemapUniformLocations.
    for (int k = 0; k < kBuiltinMatrixParamCount; ++k)
        base.locations.builtins[k] = params.builtinMatrices[k].index;
    // 9.
    if (m_Context.constantBuffers != nullptr)
        for (const ConstantBufferInfo& buffer : params.constantBuffers)
            m_Context.constantBuffers->SetData(ConstantBufferSetGLES::MakeId(uint32_t(buffer.size), buffer.name), nullptr, 0);
    // 10.
    if (api.GetCapabilities().maxTexUnits < int32_t(params.textures.size()))
    {
        // The program stays linked and reflected, only marked as not supported. With 16 units, 16
        // textures pass and 17 do not.
        LogPrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", ShaderNameOf(createInfo));
        return;
    }
    SetNotSupported(false);
}

GpuProgramGLSL::~GpuProgramGLSL()
{
    ReleasePrograms();
    if (m_IndexTable != nullptr)
        MORIX_DELETE(m_IndexTable, kMemShader);
}

// Fills the first variant and the facts read from its stages. On false the constructor calls
// ReleasePrograms, which deletes whatever program was stored.
bool GpuProgramGLSL::CreateFromSource(const String& text, uint32_t& vertexChannelMask)
{
    GLApi& api = *m_Context.api;
    // 1, 2.
    GLSLStageTexts stages;
    SplitProgramStages(text, stages);
    // 3.
    bool guarded = false;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        m_GuardPositions[stage] = FindInstancingGuard(stages.texts[stage]);
        guarded = guarded || m_GuardPositions[stage] != -1;
    }
    // One guarded stage is enough to keep all five texts, because a variant compiles and links
    // every stage again. The copies are made under a device label, as the source text itself is
    // temporary.
    if (guarded)
        for (int stage = 0; stage < kGLSLStageCount; ++stage)
            m_KeptTexts.texts[stage] = String(stages.texts[stage].c_str(), stages.texts[stage].length(), kMemGfxDevice);
    // 4.
    m_ClipDistanceMask = 0;
    if (api.GetGLCapabilities().hasClipCullDistance)
        m_ClipDistanceMask = ParseClipDistanceMask(TextView(stages.texts[kGLSLStageVertex]));
    // 5, 6.
    m_Variants.push_back(GLSLVariant{});
    GLuint program = 0;
    // All bits set means that no mask is known; BindAttributeLocations overwrites it only on
    // success.
    vertexChannelMask = 0xFFFFFFFFu;
    bool result = CreateGLSLProgram(api, program, stages, vertexChannelMask, 0);
    // Stored before the result is tested, so that the cleanup after a failure can find the
    // program.
    m_Variants[0].program = program;
    if (!result)
        return false;
    // 7.
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
        m_StagePresent[stage] = !stages.texts[stage].empty();
    if (m_StagePresent[kGLSLStageHull])
    {
        GLint vertices = 0;
        // The patch size is declared inside the hull shader, so it is read from the linked program
        // and handed over at each bind.
        api.gl.glGetProgramiv(program, kTessControlOutputVertices, &vertices);
        m_PatchVertices = vertices;
    }
    if (m_StagePresent[kGLSLStageGeometry])
    {
        GLint input = 0;
        api.gl.glGetProgramiv(program, kGeometryInputType, &input);
        switch (GLenum(input))
        {
        case kPoints: m_GeometryInput = kGLSLGeometryPoints; break;
        case kLines: m_GeometryInput = kGLSLGeometryLines; break;
        case kLineStrip: m_GeometryInput = kGLSLGeometryLineStrip; break;
        case kTriangles: m_GeometryInput = kGLSLGeometryTriangles; break;
        case kTriangleStrip: m_GeometryInput = kGLSLGeometryTriangleStrip; break;
        // Other input types, such as the adjacency ones, fail the whole program even though it
        // linked.
        default:
            MORIX_LOG_ERROR("GLSL shader program has a geometry shader with unsupported primitive input type");
            result = false;
        }
    }
    return result;
}

// Makes the variant for arraySize current, linking it on first use. Returns true only when the
// current variant changed. On false the selection is untouched, whether the size was already
// current, no texts were kept or the build failed.
bool GpuProgramGLSL::SelectInstancingVariant(int32_t arraySize)
{
    if (m_Variants.empty())
        return false;
    // 1, 2.
    if (m_Variants[m_CurrentVariant].instancingArraySize == arraySize)
        return false;
    // With sizes 2, 16 and 64, a request for 32 stops at 64, so the new variant goes in at index 2
    // and the order holds without a sort.
    const auto position = std::lower_bound(m_Variants.begin(), m_Variants.end(), arraySize,
                                           [](const GLSLVariant& variant, int32_t size) { return variant.instancingArraySize < size; });
    if (position != m_Variants.end() && position->instancingArraySize == arraySize)
    {
        m_CurrentVariant = uint32_t(position - m_Variants.begin());
        return true;
    }
    // 3, 4.
    if (!KeepsStageTexts())
        return false;
    const size_t insertAt = size_t(position - m_Variants.begin());
    GLSLStageTexts texts;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
        texts.texts[stage] = m_GuardPositions[stage] == -1 ? m_KeptTexts.texts[stage]
                                                           : InsertInstancingDefine(m_KeptTexts.texts[stage], m_GuardPositions[stage], arraySize);
    // 5-7.
    GLApi& api = *m_Context.api;
    GLuint program = 0;
    // The variant's texts differ from the base only by the define line, which contains no
    // attribute name, so the mask found for the base still applies.
    uint32_t discardedMask = 0;
    if (!CreateGLSLProgram(api, program, texts, discardedMask, 0))
    {
        if (program != 0 && program != kGLDeletedName)
            api.DeleteProgram(program);
        return false;
    }
    GLSLVariant variant;
    variant.instancingArraySize = arraySize;
    variant.program = program;
    // Inserting may move the array, so position and references into it are invalid from here on;
    // insertAt stays usable.
    m_Variants.insert(m_Variants.begin() + insertAt, variant);
    m_CurrentVariant = uint32_t(insertAt);
    BindProgramIfPossible(m_Context, program, HasTessellation(), m_PatchVertices, m_ClipDistanceMask);
    GLSLVariant& made = m_Variants[insertAt];
    if (m_IndexTable != nullptr)
        RemapUniformLocations(api, program, m_Variants[0].program, *m_IndexTable, made.locations);
    if (!m_DebugName.empty())
        api.SetObjectLabel(kGLObjectProgram, program, m_DebugName.c_str());
    return true;
}

void GpuProgramGLSL::ApplyInstancingVariant(uint64_t stamp, const GpuProgramParameters& params, int32_t arraySize)
{
    if (m_Variants.empty())
        return;
    // The result is ignored on purpose of the fallback: if the size cannot be built, the draw goes
    // on with the variant that was current before.
    SelectInstancingVariant(arraySize);
    GLSLVariant& variant = m_Variants[m_CurrentVariant];
    BindProgramIfPossible(m_Context, variant.program, HasTessellation(), m_PatchVertices, m_ClipDistanceMask);
    m_UniformCache.Upload(*m_Context.api, variant.lastUploadStamp, params.values, variant.locations, &variant.builtinValues);
    // Set only after the upload, which needs the old stamp. If a variant last uploaded at stamp 5
    // and a value changes at 8 while another variant draws, the next upload here starts from 5 and
    // still sends that value.
    variant.lastUploadStamp = stamp;
}

void GpuProgramGLSL::SetDebugName(const char* name)
{
    if (name == nullptr)
        return;
    // Remembered only when more variants can be linked later, so that SelectInstancingVariant can
    // label them too.
    if (KeepsStageTexts())
        m_DebugName = name;
    for (const GLSLVariant& variant : m_Variants)
        if (variant.program != 0)
            m_Context.api->SetObjectLabel(kGLObjectProgram, variant.program, name);
}

// Can run twice, after a failed creation and again in the destructor: the cleared list leaves the
// second run nothing to delete.
void GpuProgramGLSL::ReleasePrograms()
{
    for (GLSLVariant& variant : m_Variants)
        if (variant.program != 0 && m_Context.api != nullptr)
            m_Context.api->DeleteProgram(variant.program);
    m_Variants.clear();
    m_CurrentVariant = 0;
}

GpuProgram* CreateGpuProgramGLSL(GpuProgramType, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo)
{
    const GLSLProgramContext* context = GetCurrentGLSLProgramContext();
    GLSLProgramContext fallback;
    // With no context published, the current API and device state stand in; the fallback's other
    // fields keep their defaults.
    if (context == nullptr)
    {
        fallback.api = GLApi::GetCurrent();
        fallback.state = GetCurrentDeviceStateGLES();
        context = &fallback;
    }
    // A program text may carry its terminating zero; nothing is read past the code's size.
    size_t length = code != nullptr ? codeSize : 0;
    // The text ends at the first zero byte: six bytes holding "ab", a zero and three more give
    // length 2. Null or empty code gives length 0, and the constructor then returns before
    // touching GL.
    if (const void* zero = length != 0 ? std::memchr(code, 0, length) : nullptr)
        length = size_t(static_cast<const uint8_t*>(zero) - code);
    return MORIX_NEW(GpuProgramGLSL, kMemGfxDevice, *context, reinterpret_cast<const char*>(code), length, createInfo);
}
} // namespace morix
