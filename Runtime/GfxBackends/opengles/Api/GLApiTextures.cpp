// GLApi's texture and sampler operations: names and storage of every dimension, whole-level and
// region uploads, image copies, sparse storage, sampler state and sampler objects.
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// Guarded so that GL headers which already supply the token win. Both the per-texture parameters
// and the sampler objects below pass it to GL, so it has to exist with either kind of header.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_TEXTURE_SRGB_DECODE_EXT
#define GL_TEXTURE_SRGB_DECODE_EXT 0x8A48
#endif

namespace morix
{
namespace
{
// Rows of the texture-filter and wrap segments of the enum table.
GLenum TextureWrapEnum(int mode) { return GetGLEnum(kGLEnumWrapMode + 1 + std::clamp(mode, 0, 3)); }
// Mipmapped filters sit three rows past the segment start and plain ones six. Filter 1 therefore
// reads row +4 here and row +7 in the next function, and the clamp keeps any other value inside
// its own group of three.
GLenum MinFilterWithMipsEnum(int filter) { return GetGLEnum(kGLEnumTextureFilter + 3 + std::clamp(filter, 0, 2)); }
GLenum FilterWithoutMipsEnum(int filter) { return GetGLEnum(kGLEnumTextureFilter + 6 + std::clamp(filter, 0, 2)); }

// Multisample targets count as plain 2D, so allocation never takes them for a cube or a layered
// texture.
TextureDimension TextureDimensionOfTarget(GLenum target)
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return kTexDim2D;
    return GetDimensionOfGLTextureTarget(target);
}

// Dimensions whose storage has a depth (3D textures' slices or an array's layers).
bool IsArrayDimension(TextureDimension dimension)
{
    // Cube maps are left out on purpose: outside immutable storage their six faces are specified
    // one call at a time, not through a depth.
    return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}

// Remembers the active unit's binding and puts it back unless it is still bound.
class TextureBindingRestorer
{
public:
    // Reads the binding from the cache, not from GL. When the active unit lies outside the cached
    // range, or the cache is not valid, m_Valid stays false and the destructor restores nothing.
    // Construct it before the scope's own BindTexture, or it records the new binding in place of
    // the caller's.
    explicit TextureBindingRestorer(GLApi& api) : m_Api(api)
    {
        const int unit = api.activeTextureUnit;
        if (unit >= 0 && unit < kGLTextureUnitCount)
        {
            m_Texture = api.textureUnits[unit].texture;
            m_Target = api.textureUnits[unit].target;
            m_Valid = api.cacheValid;
        }
    }
    ~TextureBindingRestorer()
    {
        // A target of 0 means no binding was recorded for the unit. The rebind goes to whichever
        // unit is active at scope exit, so code inside the scope must not switch units.
        if (m_Valid && m_Target != 0)
            m_Api.BindTexture(m_Texture, m_Target);
    }

private:
    GLApi& m_Api;
    GLuint m_Texture = 0;
    GLenum m_Target = 0;
    bool m_Valid = false;
};

// Mode 3 is the mirror-once row; without support for it the request falls back to mode 2, and
// modes 0 to 2 pass through unchanged.
int WrapAfterMirrorOnceFallback(int mode, bool hasMirrorOnce) { return mode == 3 && !hasMirrorOnce ? 2 : mode; }
} // namespace

// Number of levels to give storage. For block-compressed formats the chain stops at the level as
// large as one block, and the smaller tail is dropped. Uncompressed formats keep mipCount.
int GLApi::StorageLevelCount(int graphicsFormat, int mipCount)
{
    if (mipCount < 2)
        return mipCount;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(GraphicsFormat(graphicsFormat));
    int blockMips = 1;
    if ((desc.flags & kFormatFlagCompressed) != 0)
    {
        // The largest block side decides, with 1 as the floor. For a 4x4 block the loop below ends
        // with blockMips at 3 (2 and 4 fit, 8 does not), so 10 mips give 10 - 3 + 1 = 8 levels,
        // from 512 down to 4 texels.
        const int block = std::max({int(desc.blockWidth), int(desc.blockHeight), int(desc.blockDepth), 1});
        while ((1 << blockMips) <= block)
            ++blockMips;
    }
    // A chain too short to reach past the block size still gets one level: 2 mips of a 4x4 format
    // fail the test (2 < 2) and return 1.
    return blockMips - 1 < mipCount ? mipCount - blockMips + 1 : 1;
}

void GLApi::BindTextureOnUnit(int unit, GLuint texture, GLenum target)
{
    ActiveTextureUnit(unit);
    BindTexture(texture, target);
}

// Skips the bind when the cached unit already holds this texture under the same target. An invalid
// cache, or a unit beyond the cached range, takes the full bind at the end.
void GLApi::BindTextureForSampling(int unit, GLuint texture, GLenum target)
{
    if (cacheValid && unit >= 0 && unit < kGLTextureUnitCount && textureUnits[unit].texture == texture &&
        textureUnits[unit].target == target)
    {
        // The unit holds it already; a waiting request still goes before the draw samples it.
        if (!m_RequestedSamplerStates.empty())
        {
            for (const SamplerStateRequest& request : m_RequestedSamplerStates)
                if (request.texture == texture)
                {
                    // glTexParameter calls act on the active unit's texture, so the unit has to be
                    // selected before the request is sent.
                    ActiveTextureUnit(unit);
                    SendRequestedSamplerState(texture);
                    // Sending erased the entry from the vector this loop walks, so the loop must
                    // not go on. The queue holds at most one request per texture, so nothing is
                    // missed.
                    break;
                }
        }
        return;
    }
    BindTextureOnUnit(unit, texture, target);
}

GLuint GLApi::GenTexture()
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    if (name != 0)
    {
        m_ObjectCounts->NoteCreated(GfxDeviceObjectKind::Texture);
        // A name handed out again is a new texture with GL's default parameters.
        ForgetSamplerState(name);
        // A request still queued under this name was meant for the earlier texture and would
        // otherwise be sent to the new one.
        if (!m_RequestedSamplerStates.empty())
            DropRequestedSamplerState(name);
    }
    return name;
}

// Returns 0, without allocating, when GL gives no name. The level count AllocateTexture reports is
// not passed on, so a caller that needs it asks StorageLevelCount with the same format and mip
// count.
GLuint GLApi::CreateTexture(GLenum target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth)
{
    const GLuint name = GenTexture();
    if (name != 0)
        AllocateTexture(name, target, graphicsFormat, mipCount, samples, width, height, depth);
    return name;
}

// Gives a texture its storage and returns the level count. Formats flagged for immutable storage
// get the whole chain from one glTexStorage call. Others get level 0 without data, and
// uncompressed chains then have their remaining levels made by glGenerateMipmap. The active unit's
// earlier binding comes back on every return path.
int GLApi::AllocateTexture(GLuint texture, GLenum target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth)
{
    const TextureDimension dimension = TextureDimensionOfTarget(target);
    // The clamp keeps an out-of-range format number inside the format table.
    const GLFormatEntry& entry = m_Tables->formats[std::clamp(graphicsFormat, 0, kGraphicsFormatCount - 1)];
    const int levels = StorageLevelCount(graphicsFormat, mipCount);
    const bool compressed = IsCompressedFormat(GraphicsFormat(graphicsFormat));

    TextureBindingRestorer restore(*this);
    BindTexture(texture, target);
    // New storage sets the filters below; whatever this GLApi knew of the texture goes.
    ForgetSamplerState(texture);
    const bool multisample = target == GL_TEXTURE_2D_MULTISAMPLE && m_GLCaps->hasTexStorageMultisample;
    if (m_GLCaps->hasTextureStorage)
    {
        GLint immutable = 0;
        gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        // GL rejects a second glTexStorage call on an immutable texture, so storage that is
        // already there is kept, and its filters are left alone.
        if (immutable == 1)
            return levels;
    }
    if (!multisample && target != GL_TEXTURE_2D_MULTISAMPLE)
    {
        // These values go straight to GL and are not entered in m_SamplerStates. As the texture's
        // record was just erased, the next sampler state finds nothing known and sends each of its
        // parameters.
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (m_GLCaps->hasMipBaseLevel)
            gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // The limit follows the levels that get storage, not mipCount: 10 mips of a 4x4 block
        // format have 8 levels, so the limit is 7. Otherwise a mipmapped filter would expect the
        // dropped tail, and a texture without immutable storage would be incomplete.
        if (m_Caps->hasMipMaxLevel)
            gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    // Cube maps go through glTexStorage2D here, which allocates all six faces from the cube target
    // in one call. The path further down has to name each face.
    if ((entry.flags & kGLFormatImmutableStorage) != 0)
    {
        if (IsArrayDimension(dimension))
            gl.glTexStorage3D(target, levels, entry.internalFormat, width, height, depth);
        else if (multisample)
            gl.glTexStorage2DMultisample(target, samples, entry.internalFormat, width, height, GL_TRUE);
        else
            gl.glTexStorage2D(target, levels, entry.internalFormat, width, height);
        return levels;
    }

    // Level 0 without data; ES 2.0 takes the unsized external format as internal format.
    const GLenum internal = m_Level == kGLContextLevelES20 ? entry.externalFormat : entry.internalFormat;
    if (compressed)
    {
        // GL checks the byte size of a compressed level even without data.
        const GLsizei size = GLsizei(ComputeImageSize(width, height, GraphicsFormat(graphicsFormat)));
        // The size covers one face or one slice. Cube faces pass it as it is, while layered
        // textures need the total: 4096 bytes per slice and a depth of 6 give 24576. A depth of 0
        // counts as one slice.
        if (dimension == kTexDimCube)
            for (int face = 0; face < 6; ++face)
                gl.glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, internal, width, height, 0, size, nullptr);
        else if (IsArrayDimension(dimension))
            gl.glCompressedTexImage3D(target, 0, internal, width, height, depth, 0, size * std::max(depth, 1), nullptr);
        else
            gl.glCompressedTexImage2D(target, 0, internal, width, height, 0, size, nullptr);
    }
    else if (target == GL_TEXTURE_2D_MULTISAMPLE)
        gl.glTexImage2DMultisample(target, samples, internal, width, height, GL_TRUE);
    else if (dimension == kTexDimCube)
        for (int face = 0; face < 6; ++face)
            gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, GLint(internal), width, height, 0, entry.externalFormat,
                            entry.type, nullptr);
    else if (IsArrayDimension(dimension))
        gl.glTexImage3D(target, 0, GLint(internal), width, height, depth, 0, entry.externalFormat, entry.type, nullptr);
    else
        gl.glTexImage2D(target, 0, GLint(internal), width, height, 0, entry.externalFormat, entry.type, nullptr);
    // Compressed chains come level by level from the uploads: glGenerateMipmap cannot make them.
    if (mipCount > 1 && !compressed && target != GL_TEXTURE_2D_MULTISAMPLE)
    {
        // The driver draws each level as a batch of its own.
        BeforeBatchEnd();
        // Level 0 holds no data yet; the call is made because it gives the remaining levels their
        // storage.
        gl.glGenerateMipmap(target);
        AfterBatchEnd();
    }
    return levels;
}

// Takes no texture name: it works on whatever is bound to target on the active unit, so the caller
// binds a new texture first. On failure it returns false before any storage is made, with
// sparseLevels at 0 and the tile sizes as the driver reported them.
bool GLApi::CreateSparseTexture(GLenum target, int graphicsFormat, int levels, int width, int height, int& tileWidth, int& tileHeight,
                                int& sparseLevels)
{
    const GLFormatEntry& entry = m_Tables->formats[std::clamp(graphicsFormat, 0, kGraphicsFormatCount - 1)];
    tileWidth = 0;
    tileHeight = 0;
    sparseLevels = 0;
    gl.glGetInternalformativ(target, entry.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    gl.glGetInternalformativ(target, entry.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    // A driver that names no tile size has no sparse storage for the format (and a zero tile
    // would divide by zero below).
    if (tileWidth <= 0 || tileHeight <= 0 || width % tileWidth != 0 || height % tileHeight != 0)
    {
        MORIX_LOG_ERROR("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create "
                               "texture of size %ix%i",
                               tileWidth, tileHeight, width, height);
        return false;
    }
    // GL reads the sparse flag when storage is allocated, so it must be set before glTexStorage2D.
    gl.glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    gl.glTexStorage2D(target, levels, entry.internalFormat, width, height);
    gl.glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    // Levels from sparseLevels on are too small for whole tiles and form one mip tail, which a
    // single commitment backs with memory. With a width of 4096 and 6 sparse levels, the call
    // names level 6 and a width of 64. The larger levels stay uncommitted until TexPageCommitment
    // is called for them.
    if (sparseLevels < levels)
        TexPageCommitment(target, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1), std::max(height >> sparseLevels, 1), 1, true);
    return true;
}

// Acts on the texture bound to target, so the caller binds it first. With commit false the region
// gives its memory back.
void GLApi::TexPageCommitment(GLenum target, int level, int x, int y, int z, int width, int height, int depth, bool commit)
{
    gl.glTexPageCommitmentARB(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// A buffer texture has no storage of its own; it reads the buffer's memory as texels of the given
// format. The active unit's former binding is put back afterwards.
void GLApi::AttachTextureBuffer(GLuint texture, int graphicsFormat, GLuint buffer)
{
    const GLFormatEntry& entry = m_Tables->formats[std::clamp(graphicsFormat, 0, kGraphicsFormatCount - 1)];
    TextureBindingRestorer restore(*this);
    BindTexture(texture, GL_TEXTURE_BUFFER);
    gl.glTexBuffer(GL_TEXTURE_BUFFER, entry.internalFormat, buffer);
}

// Unbinds the texture from the cached units, deletes it and drops its sampler records. GL may hand
// the same name out again, and a stale cache entry would then make the new texture look already
// bound. The caller's variable becomes kGLDeletedName, so a second call does nothing.
void GLApi::DeleteTexture(GLuint& texture)
{
    if (texture == 0 || texture == kGLDeletedName)
        return;
    const int previousUnit = activeTextureUnit;
    const int units = std::min(m_Caps->maxTexUnits, kGLTextureUnitCount);
    for (int unit = 0; unit < units; ++unit)
    {
        if (textureUnits[unit].texture != texture)
            continue;
        ActiveTextureUnit(unit);
        BindTexture(0, textureUnits[unit].target != 0 ? textureUnits[unit].target : GL_TEXTURE_2D);
    }
    // The unbinding loop may have moved the active unit. A negative value means no unit was known
    // to be active, so there is nothing to go back to.
    if (previousUnit >= 0)
        ActiveTextureUnit(previousUnit);
    gl.glDeleteTextures(1, &texture);
    m_ObjectCounts->NoteReleased(GfxDeviceObjectKind::Texture);
    ForgetSamplerState(texture);
    if (!m_RequestedSamplerStates.empty())
        DropRequestedSamplerState(texture);
    texture = kGLDeletedName;
}

// Turns settings into GL values without calling GL. A parameter the device lacks keeps its bit in
// known clear, and the functions that compare, send and record the state skip parameters whose bit
// is clear.
GLSamplerStateGL GLApi::RequestedSamplerState(GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex) const
{
    (void)target;
    GLSamplerStateGL requested;
    const auto set = [&requested](GLSamplerParameter parameter, GLint value) {
        requested.values[parameter] = value;
        requested.known |= 1u << parameter;
    };
    // Floats are stored as their bit pattern so that all parameters share one integer array and
    // compare as integers: 1.0f is kept as 0x3F800000. SendSamplerParameters copies the bits back
    // into a float.
    const auto setFloat = [&set](GLSamplerParameter parameter, float value) {
        GLint bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        set(parameter, bits);
    };
    const bool mirrorOnce = m_Caps->hasMirrorOnce;
    set(kGLSamplerWrapS, GLint(TextureWrapEnum(WrapAfterMirrorOnceFallback(settings.wrapU, mirrorOnce))));
    set(kGLSamplerWrapT, GLint(TextureWrapEnum(WrapAfterMirrorOnceFallback(settings.wrapV, mirrorOnce))));
    if (m_Caps->has3DTexture)
        set(kGLSamplerWrapR, GLint(TextureWrapEnum(WrapAfterMirrorOnceFallback(settings.wrapW, mirrorOnce))));
    set(kGLSamplerMagFilter, GLint(FilterWithoutMipsEnum(settings.filter)));
    set(kGLSamplerMinFilter, GLint(settings.hasMips ? MinFilterWithMipsEnum(settings.filter) : FilterWithoutMipsEnum(settings.filter)));
    // The level is capped by the device: 16 with a maximum of 8 asks for 8.0. A level of 0 or less
    // leaves the parameter out of the request.
    if (m_Caps->hasAnisoFilter && settings.anisoLevel > 0)
        setFloat(kGLSamplerMaxAnisotropy, float(std::min(settings.anisoLevel, m_Caps->maxAnisoLevel)));
    if (m_Caps->hasMipLevelBias)
        setFloat(kGLSamplerLodBias, settings.mipBias);
    if (m_Caps->hasNativeShadowMap)
    {
        // Mode 1 turns comparison off and mode 0 turns it on with less-or-equal. Other values
        // request neither parameter. The function is not set with mode 1, because GL ignores it
        // while comparison is off.
        if (settings.compareMode == 1)
            set(kGLSamplerCompareMode, GL_NONE);
        else if (settings.compareMode == 0)
        {
            set(kGLSamplerCompareMode, GL_COMPARE_REF_TO_TEXTURE);
            set(kGLSamplerCompareFunc, GL_LEQUAL);
        }
    }
    if (m_GLCaps->hasSRGBDecode)
        set(kGLSamplerSRGBDecode, GLint(GetGLEnum(kGLEnumSRGBDecode + std::clamp(srgbDecodeIndex, 0, 1))));
    return requested;
}

// Sends the requested parameters to the texture bound to target on the active unit, leaving out
// those that known already holds with the same value. A null known sends them all. It does not
// update the record; callers merge the values in afterwards.
void GLApi::SendSamplerParameters(GLenum target, const GLSamplerStateGL& requested, const GLSamplerStateGL* known)
{
    // Indexed by GLSamplerParameter, so the order must match that enum. Reordering one without the
    // other would send values under the wrong names.
    static constexpr GLenum kNames[kGLSamplerParameterCount] = {GL_TEXTURE_WRAP_S,       GL_TEXTURE_WRAP_T,
                                                                GL_TEXTURE_WRAP_R,       GL_TEXTURE_MAG_FILTER,
                                                                GL_TEXTURE_MIN_FILTER,   GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                                                GL_TEXTURE_LOD_BIAS,     GL_TEXTURE_COMPARE_MODE,
                                                                GL_TEXTURE_COMPARE_FUNC, GL_TEXTURE_SRGB_DECODE_EXT};
    for (int parameter = 0; parameter < kGLSamplerParameterCount; ++parameter)
    {
        const uint32_t bit = 1u << parameter;
        if ((requested.known & bit) == 0)
            continue;
        const GLint value = requested.values[parameter];
        if (known != nullptr && (known->known & bit) != 0 && known->values[parameter] == value)
            continue;
        if (parameter == kGLSamplerMaxAnisotropy || parameter == kGLSamplerLodBias)
        {
            // The two float parameters were stored as bits; sending the integer itself would give
            // GL a huge number in place of 1.0.
            float number = 0.0f;
            std::memcpy(&number, &value, sizeof number);
            gl.glTexParameterf(target, kNames[parameter], number);
        }
        else
            gl.glTexParameteri(target, kNames[parameter], value);
    }
}

// Sends every requested parameter to the bound texture whatever is on record, then records the
// result. ApplyTextureSamplerState is the variant that takes a name and sends only differences.
void GLApi::ApplySamplerState(GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex)
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return;
    const GLSamplerStateGL requested = RequestedSamplerState(target, settings, srgbDecodeIndex);
    SendSamplerParameters(target, requested, nullptr);
    // What the bound texture holds now, where the binding cache can tell which texture that is.
    const int unit = activeTextureUnit;
    if (unit < 0 || unit >= kGLTextureUnitCount || textureUnits[unit].target != target)
    {
        // The cache cannot tell which texture was just changed, so any record might now be wrong
        // and all of them go.
        m_SamplerStates.clear();
        return;
    }
    const GLuint texture = textureUnits[unit].texture;
    if (texture == 0 || texture == kGLDeletedName)
        return;
    GLSamplerStateGL& known = m_SamplerStates[texture];
    for (int parameter = 0; parameter < kGLSamplerParameterCount; ++parameter)
        if ((requested.known & (1u << parameter)) != 0)
            known.values[parameter] = requested.values[parameter];
    // Merged, not replaced: parameters this request left out keep what was known about them.
    known.known |= requested.known;
}

// Brings one texture to the given state at once, sending only what differs from its record. If
// nothing differs, no GL call is made and no binding changes; otherwise the texture is left bound
// on unit 0.
void GLApi::ApplyTextureSamplerState(GLuint texture, GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex)
{
    if (texture == 0 || texture == kGLDeletedName || target == GL_TEXTURE_2D_MULTISAMPLE)
    {
        BindTextureOnUnit(0, texture, target);
        ApplySamplerState(target, settings, srgbDecodeIndex);
        return;
    }
    // This state is newer than any queued one. A request left in the queue would overwrite it at a
    // later draw.
    if (!m_RequestedSamplerStates.empty())
        DropRequestedSamplerState(texture);
    const GLSamplerStateGL requested = RequestedSamplerState(target, settings, srgbDecodeIndex);
    GLSamplerStateGL& known = m_SamplerStates[texture];
    // A parameter differs if it was never recorded or was recorded with another value. With
    // requested bits 0111, known bits 0011 and a changed value at bit 1, the result is 0100 | 0010
    // = 0110. The mask only decides whether to bind and send; SendSamplerParameters compares each
    // parameter again.
    const uint32_t differing = [&] {
        uint32_t bits = requested.known & ~known.known;
        for (int parameter = 0; parameter < kGLSamplerParameterCount; ++parameter)
            if ((requested.known & known.known & (1u << parameter)) != 0 && requested.values[parameter] != known.values[parameter])
                bits |= 1u << parameter;
        return bits;
    }();
    if (differing == 0)
        return;
    BindTextureOnUnit(0, texture, target);
    SendSamplerParameters(target, requested, &known);
    for (int parameter = 0; parameter < kGLSamplerParameterCount; ++parameter)
        if ((requested.known & (1u << parameter)) != 0)
            known.values[parameter] = requested.values[parameter];
    known.known |= requested.known;
}

// Queues a state instead of sending it, so a texture that is never sampled costs no bind.
// BindTextureForSampling sends the request when the texture is used. The queue keeps at most one
// entry per texture, the latest.
void GLApi::RequestTextureSamplerState(GLuint texture, GLenum target, const GLSamplerSettings& settings, int srgbDecodeIndex)
{
    if (texture == 0 || texture == kGLDeletedName || target == GL_TEXTURE_2D_MULTISAMPLE)
    {
        ApplyTextureSamplerState(texture, target, settings, srgbDecodeIndex);
        return;
    }
    const GLSamplerStateGL requested = RequestedSamplerState(target, settings, srgbDecodeIndex);
    const auto found = m_SamplerStates.find(texture);
    // A texture without a record has nothing known, so the request counts as different.
    bool differs = found == m_SamplerStates.end();
    if (!differs)
    {
        const GLSamplerStateGL& known = found->value();
        differs = (requested.known & ~known.known) != 0;
        for (int parameter = 0; parameter < kGLSamplerParameterCount && !differs; ++parameter)
            differs = (requested.known & (1u << parameter)) != 0 && requested.values[parameter] != known.values[parameter];
    }
    for (size_t i = 0; i < m_RequestedSamplerStates.size(); ++i)
        if (m_RequestedSamplerStates[i].texture == texture)
        {
            // A newer request takes the old one's place. If it matches what GL already holds, the
            // old one is cancelled: with state A recorded and B queued, asking for A again empties
            // the entry and sends nothing.
            if (differs)
                m_RequestedSamplerStates[i] = SamplerStateRequest{texture, target, requested};
            else
                m_RequestedSamplerStates.erase(m_RequestedSamplerStates.begin() + i);
            return;
        }
    if (differs)
        m_RequestedSamplerStates.push_back(SamplerStateRequest{texture, target, requested});
}

// Sends and removes the texture's queued request, or does nothing if there is none. The texture
// must already be bound to the request's target on the active unit.
void GLApi::SendRequestedSamplerState(GLuint texture)
{
    for (size_t i = 0; i < m_RequestedSamplerStates.size(); ++i)
    {
        if (m_RequestedSamplerStates[i].texture != texture)
            continue;
        // Copied before the erase, which shifts later entries into this slot and would leave a
        // reference on the wrong one.
        const SamplerStateRequest request = m_RequestedSamplerStates[i];
        m_RequestedSamplerStates.erase(m_RequestedSamplerStates.begin() + i);
        GLSamplerStateGL& known = m_SamplerStates[texture];
        SendSamplerParameters(request.target, request.state, &known);
        for (int parameter = 0; parameter < kGLSamplerParameterCount; ++parameter)
            if ((request.state.known & (1u << parameter)) != 0)
                known.values[parameter] = request.state.values[parameter];
        known.known |= request.state.known;
        return;
    }
}

void GLApi::DropRequestedSamplerState(GLuint texture)
{
    for (size_t i = 0; i < m_RequestedSamplerStates.size(); ++i)
        if (m_RequestedSamplerStates[i].texture == texture)
        {
            m_RequestedSamplerStates.erase(m_RequestedSamplerStates.begin() + i);
            return;
        }
}

// With the record gone, the next state applied to this name sends all its parameters.
void GLApi::ForgetSamplerState(GLuint texture) { m_SamplerStates.erase(texture); }

// Looks the name up with find, so asking about an untracked texture adds no record. The result
// then has no known bits, and its values mean nothing.
GLSamplerStateGL GLApi::KnownSamplerState(GLuint texture) const
{
    const auto found = m_SamplerStates.find(texture);
    return found != m_SamplerStates.end() ? found->value() : GLSamplerStateGL{};
}

// Acts on the bound texture. The swizzle is not part of the sampler records, so all four channels
// are sent on each call.
void GLApi::SetTextureSwizzle(GLenum target, const int channels[4])
{
    const GLenum parameters[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        gl.glTexParameteri(target, parameters[i], GLint(GetGLEnum(kGLEnumSwizzle + std::clamp(channels[i], 0, 5))));
}

// Uploads one whole level of a face, a layer range or a 3D texture. faceOrSlice is the face of a
// cube map or the first layer of an array, and is ignored for 3D textures.
void GLApi::UploadTextureImage(GLuint texture, GLenum target, int faceOrSlice, int graphicsFormat, int level, int width, int height,
                               int depth, size_t imageSize, const void* data)
{
    const TextureDimension dimension = TextureDimensionOfTarget(target);
    const GLFormatEntry& entry = m_Tables->formats[std::clamp(graphicsFormat, 0, kGraphicsFormatCount - 1)];
    const bool compressed = IsCompressedFormat(GraphicsFormat(graphicsFormat));
    // The texture binds under the cube target, but a 2D upload must name a face: index 3 gives
    // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
    const GLenum faceTarget = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(faceOrSlice) : target;
    const bool layered = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    const GLsizei size = GLsizei(imageSize);

    // The driver waits for the batches that sample the texture, ending the pending one: it
    // ends here, held, instead.
    BeforeBatchEnd();
    TextureBindingRestorer restore(*this);
    BindTexture(texture, target);
    // GL does not let an immutable level be specified again, so every upload into such storage is
    // a sub-image call.
    if ((entry.flags & kGLFormatImmutableStorage) != 0)
    {
        if (compressed && layered)
            gl.glCompressedTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, depth, entry.internalFormat, size, data);
        else if (compressed)
            gl.glCompressedTexSubImage2D(faceTarget, level, 0, 0, width, height, entry.internalFormat, size, data);
        else if (dimension == kTexDim3D)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, entry.externalFormat, entry.type, data);
        else if (layered)
            gl.glTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, depth, entry.externalFormat, entry.type, data);
        else
            gl.glTexSubImage2D(faceTarget, level, 0, 0, width, height, entry.externalFormat, entry.type, data);
        return;
    }
    const GLenum internal = m_Level == kGLContextLevelES20 ? entry.externalFormat : entry.internalFormat;
    // Calls without Sub define the level as well as fill it, which is how compressed levels past 0
    // come to exist after AllocateTexture. Layers use the Sub calls because defining the level
    // again would discard the other layers.
    if (compressed && layered)
        gl.glCompressedTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, depth, entry.internalFormat, size, data);
    else if (compressed)
        gl.glCompressedTexImage2D(faceTarget, level, internal, width, height, 0, size, data);
    else if (dimension == kTexDim3D)
        gl.glTexImage3D(target, level, GLint(internal), width, height, depth, 0, entry.externalFormat, entry.type, data);
    else if (layered)
        gl.glTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, depth, entry.externalFormat, entry.type, data);
    else
        gl.glTexImage2D(faceTarget, level, GLint(internal), width, height, 0, entry.externalFormat, entry.type, data);
}

// Uploads a region into a level that must already have storage. z and depth only matter for
// uncompressed 3D textures; the other two calls ignore them.
void GLApi::UploadTextureSubImage(GLuint texture, GLenum target, int graphicsFormat, int level, int x, int y, int z, int width, int height,
                                  int depth, size_t imageSize, const void* data)
{
    const GLFormatEntry& entry = m_Tables->formats[std::clamp(graphicsFormat, 0, kGraphicsFormatCount - 1)];
    BeforeBatchEnd();
    TextureBindingRestorer restore(*this);
    BindTexture(texture, target);
    if (IsCompressedFormat(GraphicsFormat(graphicsFormat)))
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, entry.internalFormat, GLsizei(imageSize), data);
    else if (TextureDimensionOfTarget(target) == kTexDim3D)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, entry.externalFormat, entry.type, data);
    else
        gl.glTexSubImage2D(target, level, x, y, width, height, entry.externalFormat, entry.type, data);
}

// Copies by texture name, so no binding changes and no restorer is needed. Without copy support it
// returns having copied nothing.
void GLApi::CopyTextureImage(GLuint source, GLenum sourceTarget, int sourceSlice, int sourceLevel, int sourceX, int sourceY, int sourceZ,
                             GLuint destination, GLenum destinationTarget, int destinationSlice, int destinationLevel, int destinationX,
                             int destinationY, int destinationZ, int sliceCount, int mipCount, int width, int height, int depth)
{
    if (m_Caps->copyTextureSupport == 0)
        return;
    const bool source3D = sourceTarget == GL_TEXTURE_3D;
    const bool destination3D = destinationTarget == GL_TEXTURE_3D;
    // GL uses one z coordinate for both meanings: a depth slice in a 3D texture, a layer or face
    // in the others.
    const int sourceFirstZ = source3D ? sourceZ : sourceSlice;
    const int destinationFirstZ = destination3D ? destinationZ : destinationSlice;
    // The driver waits for the batches that use either texture before it copies.
    BeforeBatchEnd();
    // One copy per slice and mip, so 2 slices with 3 mips make 6 calls. Extents halve per mip but
    // stay at least 1: a width of 4 at mip 3 would shift to 0. Depth shrinks only for a 3D
    // destination, since layer counts are the same at every level.
    for (int slice = 0; slice < sliceCount; ++slice)
        for (int mip = 0; mip < mipCount; ++mip)
            gl.glCopyImageSubData(source, sourceTarget, sourceLevel + mip, sourceX, sourceY, sourceFirstZ + slice, destination,
                                  destinationTarget, destinationLevel + mip, destinationX, destinationY, destinationFirstZ + slice,
                                  std::max(width >> mip, 1), std::max(height >> mip, 1), destination3D ? std::max(depth >> mip, 1) : depth);
    AfterBatchEnd();
}

void GLApi::GenerateMipmaps(GLuint texture, GLenum target)
{
    TextureBindingRestorer restore(*this);
    BindTexture(texture, target);
    BeforeBatchEnd();
    gl.glGenerateMipmap(target);
    AfterBatchEnd();
}

// Creates a sampler object, whose parameters replace the texture's own on any unit it is bound to.
// Only wrap, filter and anisotropy are set; the rest keep GL's defaults.
GLuint GLApi::CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisoLevel)
{
    const bool mirrorOnce = m_Caps->hasMirrorOnce;
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    if (sampler != 0)
        m_ObjectCounts->NoteCreated(GfxDeviceObjectKind::Sampler);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(TextureWrapEnum(WrapAfterMirrorOnceFallback(wrapU, mirrorOnce))));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(TextureWrapEnum(WrapAfterMirrorOnceFallback(wrapV, mirrorOnce))));
    if (m_Caps->has3DTexture)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(TextureWrapEnum(WrapAfterMirrorOnceFallback(wrapW, mirrorOnce))));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(FilterWithoutMipsEnum(filter)));
    // The minification filter comes from the same rows as the magnification filter, so sampling
    // through this object never reads the smaller mip levels.
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(FilterWithoutMipsEnum(filter)));
    if (m_Caps->hasAnisoFilter && anisoLevel > 0)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, m_Caps->maxAnisoLevel));
    return sampler;
}

// Ignores 0 and names already marked deleted, and marks the caller's variable at the end, so the
// release is counted once.
void GLApi::DeleteSampler(GLuint& sampler)
{
    if (sampler == 0 || sampler == kGLDeletedName)
        return;
    gl.glDeleteSamplers(1, &sampler);
    m_ObjectCounts->NoteReleased(GfxDeviceObjectKind::Sampler);
    // GL unbinds it from every unit; the next sampler given this name must reach GL.
    for (GLTextureUnitCache& unit : textureUnits)
        if (unit.sampler == sampler)
            unit.sampler = kGLDeletedName;
    sampler = kGLDeletedName;
}
} // namespace morix
