/*
 * Translates engine enumerations to GL constants and finds out which GL target a texture belongs
 * to. One compile-time array holds most translations, split into segments that start at the
 * GLEnumSegment values; small bounds-checked lookups read it, and the blend and stencil
 * translators use them to fill whole state records. Texture targets have their own table, read in
 * both directions. ResolveTextureTarget dispatches through a per-dimension entry that is replaced
 * on first use, while the two probes try candidates on the driver and then put back the binding
 * they disturbed.
 */
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"

namespace morix
{
namespace
{
// The array starts zeroed, so the gaps between segments, such as 9 to 15, read as 0, the same
// answer as an index outside the table.
struct GLEnumTableData
{
    GLenum values[kGLEnumTableSize] = {};
    // N comes from the source array, so a segment's length is the length of its list. A write past
    // the table fails to compile, but one that runs into the next segment does not: a list that
    // grows must still end before the next GLEnumSegment value.
    template <int N> constexpr void Put(int first, const GLenum (&source)[N])
    {
        for (int i = 0; i < N; ++i)
            values[first + i] = source[i];
    }
    constexpr GLEnumTableData()
    {
        const GLenum swizzle[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
        Put(kGLEnumSwizzle, swizzle);
        const GLenum decode[] = {GL_SKIP_DECODE_EXT, GL_DECODE_EXT};
        Put(kGLEnumSRGBDecode, decode);
        // All bits set, to differ from the 0 that gaps and indices outside the table give.
        values[kGLEnumInvalid] = 0xFFFFFFFFu;
        // The 18 entries fill 16 to 33, which leaves 34 to 39 free before the buffer kinds at 40.
        const GLenum capabilities[] = {GL_BLEND,
                                       GL_CULL_FACE,
                                       GL_DEBUG_OUTPUT,
                                       GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                       GL_DEPTH_TEST,
                                       GL_DITHER,
                                       GL_FRAMEBUFFER_SRGB,
                                       GL_LINE_SMOOTH,
                                       GL_MULTISAMPLE,
                                       GL_POLYGON_OFFSET_FILL,
                                       GL_POLYGON_OFFSET_LINE,
                                       GL_RASTERIZER_DISCARD,
                                       GL_SAMPLE_ALPHA_TO_COVERAGE,
                                       GL_SCISSOR_TEST,
                                       GL_STENCIL_TEST,
                                       GL_TEXTURE_CUBE_MAP_SEAMLESS,
                                       GL_PROGRAM_POINT_SIZE,
                                       GL_DEPTH_CLAMP};
        Put(kGLEnumCapability, capabilities);
        // Ten entries fill 40 to 49 completely; an eleventh would be overwritten by the texture
        // filters at 50.
        const GLenum buffers[] = {GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER,
                                  GL_COPY_READ_BUFFER,         GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
                                  GL_UNIFORM_BUFFER,           GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER,
                                  GL_ATOMIC_COUNTER_BUFFER};
        Put(kGLEnumBufferKind, buffers);
        // Three groups of three. Entries 3 to 5 use mipmaps, which GL accepts for minification
        // only; entries 6 to 8 are the plain filters that magnification also takes. Entry 2 has no
        // GL filter and stays 0.
        const GLenum filters[] = {GL_NEAREST, GL_LINEAR, 0, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR,
                                  GL_NEAREST, GL_LINEAR, GL_LINEAR};
        Put(kGLEnumTextureFilter, filters);
        const GLenum wraps[] = {0, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE};
        Put(kGLEnumWrapMode, wraps);
        // The back buffer comes first and the eight colour attachments follow, relying on GL
        // numbering them consecutively: index 69 is 66 + 1 + 2, so it holds GL_COLOR_ATTACHMENT2.
        values[kGLEnumDrawBuffer] = GL_BACK;
        for (int i = 0; i < 8; ++i)
            values[kGLEnumDrawBuffer + 1 + i] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        const GLenum clears[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
        Put(kGLEnumClearTarget, clears);
        const GLenum stages[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                 GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
        Put(kGLEnumShaderStage, stages);
        // Quads have no GL mode: 0 (GL_POINTS' value); the draw side refuses them.
        const GLenum topologies[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
        Put(kGLEnumTopology, topologies);
        const GLenum stencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
        Put(kGLEnumStencilOp, stencilOps);
        // The order matters to TranslateBlendState, which classifies by index: 0 to 4 are the
        // basic equations, with min and max at 3 and 4, 5 to 20 are logic operations, and 21 to 35
        // are the advanced KHR equations.
        const GLenum blendOps[] = {GL_FUNC_ADD,
                                   GL_FUNC_SUBTRACT,
                                   GL_FUNC_REVERSE_SUBTRACT,
                                   GL_MIN,
                                   GL_MAX,
                                   GL_CLEAR,
                                   GL_SET,
                                   GL_COPY,
                                   GL_COPY_INVERTED,
                                   GL_NOOP,
                                   GL_INVERT,
                                   GL_AND,
                                   GL_NAND,
                                   GL_OR,
                                   GL_NOR,
                                   GL_XOR,
                                   GL_EQUIV,
                                   GL_AND_REVERSE,
                                   GL_AND_INVERTED,
                                   GL_OR_REVERSE,
                                   GL_OR_INVERTED,
                                   GL_MULTIPLY_KHR,
                                   GL_SCREEN_KHR,
                                   GL_OVERLAY_KHR,
                                   GL_DARKEN_KHR,
                                   GL_LIGHTEN_KHR,
                                   GL_COLORDODGE_KHR,
                                   GL_COLORBURN_KHR,
                                   GL_HARDLIGHT_KHR,
                                   GL_SOFTLIGHT_KHR,
                                   GL_DIFFERENCE_KHR,
                                   GL_EXCLUSION_KHR,
                                   GL_HSL_HUE_KHR,
                                   GL_HSL_SATURATION_KHR,
                                   GL_HSL_COLOR_KHR,
                                   GL_HSL_LUMINOSITY_KHR};
        // BlendOpGL's upper bound and the advanced range ending at 35 both rest on this count.
        static_assert(sizeof(blendOps) / sizeof(blendOps[0]) == 36);
        Put(kGLEnumBlendOp, blendOps);
        // Eleven entries fill 144 to 154, the end of the table. The order is the engine's: 5 is
        // GL_SRC_ALPHA, but its complement is at 10, not 6.
        const GLenum factors[] = {GL_ZERO,      GL_ONE,       GL_DST_COLOR,           GL_SRC_COLOR,          GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,   GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                  GL_ONE_MINUS_SRC_ALPHA};
        Put(kGLEnumBlendFactor, factors);
    }
};
constexpr GLEnumTableData kGLEnumTable;

// Both 0 and 8 mean GL_ALWAYS, and GetGLCompareFunction gives the same for a value outside the
// range, so an unknown comparison passes instead of rejecting everything.
constexpr GLenum kGLCompareFunctions[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Entries follow the dimension values upwards from kTexDim2D. The targets must stay distinct,
// because GetDimensionOfGLTextureTarget searches this table for the reverse mapping.
constexpr GLenum kGLTextureTargets[6] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY,
                                         GL_TEXTURE_BUFFER};

// Indices are checked against the segment, not the whole table, so a bad one can't read a
// neighbouring segment. The 0 it gives instead equals GL_ZERO, a valid factor and stencil
// operation, but is no blend equation.
GLenum BlendFactorGL(int index) { return index >= 0 && index <= 10 ? kGLEnumTable.values[kGLEnumBlendFactor + index] : 0; }
GLenum BlendOpGL(int index) { return index >= 0 && index < 36 ? kGLEnumTable.values[kGLEnumBlendOp + index] : 0; }
GLenum StencilOpGL(int index) { return index >= 0 && index < 8 ? kGLEnumTable.values[kGLEnumStencilOp + index] : 0; }
} // namespace

GLenum GetGLEnum(int index) { return index >= 0 && index < kGLEnumTableSize ? kGLEnumTable.values[index] : 0; }
// A value outside the six gives 0, as quads do, so the result alone can't be told from GL_POINTS.
GLenum GetGLTopology(GfxPrimitiveType topology)
{
    return topology >= 0 && topology <= 5 ? kGLEnumTable.values[kGLEnumTopology + static_cast<int>(topology)] : 0;
}
GLenum GetGLCompareFunction(int compare) { return compare >= 0 && compare <= 8 ? kGLCompareFunctions[compare] : GL_ALWAYS; }
GLenum GetGLTextureTargetOfDimension(TextureDimension dimension)
{
    // Dimensions below 2D make the index negative, hence the lower bound check.
    const int index = dimension - kTexDim2D;
    return index >= 0 && index < 6 ? kGLTextureTargets[index] : 0;
}
TextureDimension GetDimensionOfGLTextureTarget(GLenum target)
{
    // Multisampled 2D and external targets are not in the table, so they give kTexDimNone although
    // the probes can return them.
    for (int i = 0; i < 6; ++i)
        if (kGLTextureTargets[i] == target)
            return static_cast<TextureDimension>(kTexDim2D + i);
    return kTexDimNone;
}

// Translates all eight targets, whether or not they are separate, and derives the single blend
// switch from them. Source factor 1, destination factor 0 and operation 0 become ONE, ZERO and
// FUNC_ADD, which writes the source unchanged and needs no blending; source 5 with destination 10
// becomes SRC_ALPHA and ONE_MINUS_SRC_ALPHA and turns it on.
void GLApi::TranslateBlendState(GLBlendStateGL& out, const GLBlendDesc& desc) const
{
    out.desc = desc;
    // Separate targets switch blending on even when each of them is pass-through; the loop can
    // only set this to true, never clear it.
    out.blendEnabled = desc.separateTargets != 0;
    for (int i = 0; i < 8; ++i)
    {
        const GLBlendTargetDesc& in = desc.targets[i];
        GLBlendTargetGL& target = out.targets[i];
        // The GL constants in these tables fit in 16 bits, so the narrowing loses nothing.
        target.srcColor = uint16_t(BlendFactorGL(in.srcColor));
        target.dstColor = uint16_t(BlendFactorGL(in.dstColor));
        target.srcAlpha = uint16_t(BlendFactorGL(in.srcAlpha));
        target.dstAlpha = uint16_t(BlendFactorGL(in.dstAlpha));
        target.colorEquation = uint16_t(BlendOpGL(in.colorOp));
        target.alphaEquation = uint16_t(BlendOpGL(in.alphaOp));
        // These ranges are positions in the blend operation segment, tested on the engine's index
        // before translation; reordering that list means changing them too.
        auto minMax = [](int op) { return op == 3 || op == 4; };
        auto advanced = [](int op) { return op >= 21 && op <= 35; };
        target.flags = 0;
        if (minMax(in.colorOp) || minMax(in.alphaOp))
            target.flags = kGLBlendEquationMinMax;
        // Added with OR, since colour and alpha may differ: colour operation 3 with alpha
        // operation 21 sets both flags.
        if (advanced(in.colorOp) || advanced(in.alphaOp))
            target.flags |= kGLBlendEquationAdvanced;
        const bool passThrough = target.srcColor == GL_ONE && target.dstColor == GL_ZERO && target.srcAlpha == GL_ONE &&
                                 target.dstAlpha == GL_ZERO && target.colorEquation == GL_FUNC_ADD && target.alphaEquation == GL_FUNC_ADD;
        if (!passThrough)
            out.blendEnabled = true;
    }
}

// Front and back faces are translated independently. A comparison out of range becomes GL_ALWAYS
// and an operation out of range becomes 0, which is GL_ZERO.
void GLApi::TranslateStencilState(GLStencilStateGL& out, const GLStencilDesc& desc) const
{
    out.desc = desc;
    out.frontCompare = uint16_t(GetGLCompareFunction(desc.front.compare));
    out.frontPass = uint16_t(StencilOpGL(desc.front.pass));
    out.frontFail = uint16_t(StencilOpGL(desc.front.fail));
    out.frontDepthFail = uint16_t(StencilOpGL(desc.front.depthFail));
    out.backCompare = uint16_t(GetGLCompareFunction(desc.back.compare));
    out.backPass = uint16_t(StencilOpGL(desc.back.pass));
    out.backFail = uint16_t(StencilOpGL(desc.back.fail));
    out.backDepthFail = uint16_t(StencilOpGL(desc.back.depthFail));
}

// Answers from the dimension alone, without a GL call; the texture name plays no part.
GLenum GLApi::GetTextureTarget(TextureDimension dimension, GLuint) const { return GetGLTextureTargetOfDimension(dimension); }

// Asks the driver for the texture's real target, which needs direct state access; without it the
// answer is 0, meaning not known.
GLenum GLApi::QueryTextureTarget(TextureDimension dimension, GLuint texture) const
{
    if (!m_GLCaps->hasDirectStateAccess)
        return 0;
    // Starting at 0 covers a query that fails and writes nothing: 0 belongs to no dimension, so
    // the dimension's own target is returned. The same happens when the driver reports a target of
    // another dimension.
    GLint target = 0;
    gl.glGetTextureParameteriv(texture, GL_TEXTURE_TARGET, &target);
    if (GetDimensionOfGLTextureTarget(GLenum(target)) != dimension)
        return GetGLTextureTargetOfDimension(dimension);
    return GLenum(target);
}

namespace
{
// The candidates of a dimension: its own target, and for 2D also the multisampled and
// external kinds a texture of unknown origin may have.
struct TextureTargetCandidates
{
    GLenum targets[3];
};
// Unused slots are 0 and the probes skip them: a 3D texture gives GL_TEXTURE_3D, 0, 0. For 2D the
// plain target comes first and so is tried first.
TextureTargetCandidates CandidateTargetsOfDimension(TextureDimension dimension)
{
    TextureTargetCandidates candidates = {{GetGLTextureTargetOfDimension(dimension), 0, 0}};
    if (dimension == kTexDim2D)
    {
        candidates.targets[1] = GL_TEXTURE_2D_MULTISAMPLE;
        candidates.targets[2] = GL_TEXTURE_EXTERNAL_OES;
    }
    return candidates;
}

GLenum AnswerDefaultTextureTarget(GLApi& api, TextureDimension dimension, GLuint texture, const void*)
{
    return api.GetTextureTarget(dimension, texture);
}
} // namespace

// With one candidate target per dimension that the engine creates, no driver probing is
// needed: the dimension's default target answers from then on.
GLenum ChooseTextureTargetResolver(GLApi& api, TextureDimension dimension, GLuint texture, const void*)
{
    // A reference into the table, so the assignment below replaces this function for the dimension
    // and later lookups go directly to the default answer. The index is not checked here;
    // ResolveTextureTarget does that before it calls.
    GLApi::TextureTargetResolverEntry& entry = api.textureTargetResolvers[dimension - GLApi::kFirstResolvedDimension];
    entry = GLApi::TextureTargetResolverEntry{&AnswerDefaultTextureTarget, nullptr};
    return entry.function(api, dimension, texture, entry.data);
}

GLenum GLApi::ResolveTextureTarget(TextureDimension dimension, GLuint texture)
{
    // Guards the table index for this function and for the resolver it calls; other dimensions
    // give 0.
    if (dimension < kFirstResolvedDimension || dimension >= kFirstResolvedDimension + kResolvedDimensionCount)
        return 0;
    const TextureTargetResolverEntry& entry = textureTargetResolvers[dimension - kFirstResolvedDimension];
    return entry.function(*this, dimension, texture, entry.data);
}

// Finds the target by attaching the texture to a private read framebuffer as each candidate in
// turn; the first that makes it complete is the answer, and 0 means none did.
GLenum GLApi::ProbeTextureTargetByAttach(TextureDimension dimension, GLuint texture)
{
    if (dimension != 2 && dimension != 3)
        return 0;
    // Created on first use and kept for later probes.
    if (probeFramebuffer.IsDeleted())
        probeFramebuffer = GenFramebuffer();
    // Remembered so that the caller's read framebuffer can be bound again after the loop,
    // whichever way it ends.
    const GLObjectHandle previous = boundFramebuffers[kGLReadFramebuffer];
    BindFramebuffer(kGLReadFramebuffer, probeFramebuffer);
    const GLenum readTarget = FramebufferTarget(kGLReadFramebuffer);
    GLenum result = 0;
    for (GLenum candidate : CandidateTargetsOfDimension(dimension).targets)
    {
        if (candidate == 0)
            continue;
        // Both forms attach mip level 0; the 3D call also needs a slice and takes slice 0.
        if (dimension == kTexDim2D)
            gl.glFramebufferTexture2D(readTarget, GL_COLOR_ATTACHMENT0, candidate, texture, 0);
        else
            gl.glFramebufferTexture3D(readTarget, GL_COLOR_ATTACHMENT0, candidate, texture, 0, 0);
        // The status must be read before the detach below, which would change it. Detaching every
        // time keeps one candidate's attachment from deciding the next one's result, and leaves
        // the framebuffer holding no texture.
        const GLenum status = gl.glCheckFramebufferStatus(readTarget);
        if (dimension == kTexDim2D)
            gl.glFramebufferTexture2D(readTarget, GL_COLOR_ATTACHMENT0, candidate, 0, 0);
        else
            gl.glFramebufferTexture3D(readTarget, GL_COLOR_ATTACHMENT0, candidate, 0, 0, 0);
        if (status == GL_FRAMEBUFFER_COMPLETE)
        {
            result = candidate;
            break;
        }
    }
    BindFramebuffer(kGLReadFramebuffer, previous);
    return result;
}

// Uses the rule that a texture name keeps the target of its first bind: binding it to another
// target raises a GL error, so the first candidate bound without one is the answer. A name that
// was never bound takes on the first candidate.
GLenum GLApi::ProbeTextureTargetByBind(TextureDimension dimension, GLuint texture)
{
    GLTextureUnitCache& unit = textureUnits[activeTextureUnit];
    // A copy of the active unit's cached binding, needed to restore it after the probe.
    const GLTextureUnitCache remembered = unit;
    // Errors left by earlier calls would be blamed on the first candidate, so they are drained
    // first. They are lost to later error checks.
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    const TextureTargetCandidates candidateList = CandidateTargetsOfDimension(dimension);
    const GLenum* candidates = candidateList.targets;
    GLenum result = 0;
    for (int i = 0; i < 3; ++i)
    {
        const GLenum candidate = candidates[i];
        if (candidate == 0)
            continue;
        gl.glBindTexture(candidate, texture);
        // Reading the error also clears it, so a rejected candidate doesn't spoil the test of the
        // next.
        if (gl.glGetError() == GL_NO_ERROR)
        {
            result = candidate;
            break;
        }
    }
    // The probe's binds went past the cache, so the unit's binding is restored every time.
    gl.glBindTexture(remembered.target, remembered.texture);
    unit.texture = remembered.texture;
    unit.target = remembered.target;
    return result;
}
} // namespace morix
