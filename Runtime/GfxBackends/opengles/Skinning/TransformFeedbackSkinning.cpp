/*
 * Skins vertices on the GPU by drawing them as points and capturing the vertex shader's outputs in
 * a destination buffer. BonePoseBuffer::Update packs bone matrices into one of three storage
 * kinds, chosen by the driver's limits. SkinWithTransformFeedback finds or builds a program
 * generated for the request's channels, bone count, storage kind and capacity, then queues the
 * request. A flush runs the queue grouped by program. The program cache and the queue are
 * process-wide and exist between the start-up and clean-up callbacks; poses must have been updated
 * before a request is accepted.
 */
#include "Runtime/GfxBackends/opengles/Skinning/TransformFeedbackSkinning.h"

#include <algorithm>
#include <map>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/StringBuilder.h"
#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/VertexDeclarationGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/ContextSetGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{
namespace
{
constexpr GLbitfield kMapWriteInvalidate = 0x2 | 0x8; // GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT
constexpr int kTextureRingSize = 3;

// ---- The three storage kinds.

class BoneMatrixUniformArray final : public BoneMatrixStorage
{
public:
    BoneMatrixUniformArray(GLApi& api) : BoneMatrixStorage(kBoneMatrixUniformArray), m_Api(api) {}
    float* Map(uint32_t floatCount) override
    {
        m_Floats.resize_initialized(floatCount, 0.0f, true);
        return m_Floats.data();
    }
    // Nothing reaches GL here: uniform values belong to a program, so the floats wait in memory
    // until Bind.
    void Upload() override {}
    // glUniform4fv writes to the program in use, so the skinning program must be bound first. The
    // count is in vec4s, three per bone.
    void Bind(GLint binding) override { m_Api.gl.glUniform4fv(binding, GLsizei(m_Floats.size() / 4), m_Floats.data()); }
    void AfterDraw() override {}
    bool CanHold(uint32_t capacity, uint32_t) const override
    {
        // Must agree with ChooseBoneMatrixStorage. A bone takes three vec4s and ten are left
        // spare: 1024 components give 256 vec4s, (256 - 10) / 3 = 82, so capacities up to 81 fit.
        // Signed arithmetic lets a tiny limit go negative and fail instead of wrapping.
        return int64_t(capacity) < (int64_t(m_Api.GetGLCapabilities().maxVertexUniformComponents) / 4 - 10) / 3;
    }

private:
    GLApi& m_Api;
    dynamic_array<float> m_Floats{kMemGfxDevice};
};

class BoneMatrixUniformBuffer final : public BoneMatrixStorage
{
public:
    BoneMatrixUniformBuffer(GLApi& api) : BoneMatrixStorage(kBoneMatrixUniformBuffer), m_Api(api) {}
    ~BoneMatrixUniformBuffer() override
    {
        if (m_Buffer != nullptr)
            BufferManagerGLES::Instance().Release(m_Buffer);
    }
    float* Map(uint32_t floatCount) override
    {
        // The pool keeps the old buffer back while the GPU may read it: a new upload never waits.
        BufferManagerGLES& pool = BufferManagerGLES::Instance();
        if (m_Buffer != nullptr)
            pool.Release(m_Buffer);
        m_Buffer = pool.Acquire(uint64_t(floatCount) * 4u, kDataBufferConstant, false);
        // With no buffer the caller gets null, and BonePoseBuffer::Update then returns without
        // calling Upload.
        if (m_Buffer == nullptr)
            return nullptr;
        m_Buffer->EnsureStorage(uint64_t(floatCount) * 4u);
        return static_cast<float*>(m_Buffer->Map(0, uint64_t(floatCount) * 4u, kMapWriteInvalidate));
    }
    void Upload() override
    {
        if (m_Buffer == nullptr)
            return;
        m_Buffer->Unmap();
        m_Buffer->MarkWritten();
    }
    // The location is ignored because BuildSkinningProgram ties the block to binding point 0, the
    // one used here.
    void Bind(GLint) override
    {
        if (m_Buffer != nullptr)
            m_Api.BindUniformBufferBase(0, m_Buffer->GetName());
    }
    void AfterDraw() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->MarkUsed();
    }
    bool CanHold(uint32_t capacity, uint32_t) const override
    {
        const GraphicsCapabilitiesGL& caps = m_Api.GetGLCapabilities();
        // A bone is 48 bytes, three rows of four floats. A block limit of 16384 bytes holds 341
        // bones, so the largest multiple of eight that fits is 336.
        return caps.hasUniformBuffers && uint32_t(caps.maxUniformBlockSize) / 48u >= capacity;
    }

private:
    GLApi& m_Api;
    DataBufferGLES* m_Buffer = nullptr;
};

class BoneMatrixTexture final : public BoneMatrixStorage
{
public:
    BoneMatrixTexture(GLApi& api, DeviceStateGLES& state) : BoneMatrixStorage(kBoneMatrixTexture), m_Api(api), m_State(state)
    {
        for (GLuint& name : m_Names)
            name = api.GenTexture();
    }
    ~BoneMatrixTexture() override
    {
        for (GLuint& name : m_Names)
            m_Api.DeleteTexture(name);
    }
    // The array only grows, so its size can exceed the current pose; m_BoneCount records how many
    // bones the next upload covers.
    float* Map(uint32_t floatCount) override
    {
        m_BoneCount = floatCount / kBoneMatrixFloats;
        if (m_Floats.size() < floatCount)
            m_Floats.resize_initialized(floatCount, 0.0f);
        return m_Floats.data();
    }
    void Upload() override
    {
        GLuint& name = m_Names[m_Ring];
        if (m_Heights[m_Ring] < m_BoneCount)
        {
            m_Api.DeleteTexture(name);
            name = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA32_SFloat, 1, 1, 3, int(m_BoneCount), 1);
            m_Heights[m_Ring] = m_BoneCount;
        }
        // A bone is one texture row of three RGBA float texels, one texel per matrix row, which is
        // the layout the generated GET_MATRIX samples.
        m_Api.UploadTextureImage(name, GL_TEXTURE_2D, 0, kFormatRGBA32_SFloat, 0, 3, int(m_BoneCount), 1,
                                 size_t(m_BoneCount) * kBoneMatrixFloats * 4u, m_Floats.data());
    }
    void Bind(GLint) override { BindTextureUnit(m_State, m_Names[m_Ring], GL_TEXTURE_2D, 0, -1); }
    void AfterDraw() override
    {
        BindTextureUnit(m_State, 0, GL_TEXTURE_2D, m_State.activeUnit >= 0 ? m_State.activeUnit : 0, -1);
        // The textures take turns, so the next upload goes to another one than the texture just
        // drawn from.
        m_Ring = (m_Ring + 1) % kTextureRingSize;
    }
    bool CanHold(uint32_t capacity, uint32_t) const override
    {
        return int64_t(m_Api.GetCapabilities().maxTextureSize) >= int64_t(capacity);
    }

private:
    GLApi& m_Api;
    DeviceStateGLES& m_State;
    GLuint m_Names[kTextureRingSize] = {};
    uint32_t m_Heights[kTextureRingSize] = {};
    int m_Ring = 0;
    dynamic_array<float> m_Floats{kMemGfxDevice};
    uint32_t m_BoneCount = 0;
};

// ---- The program cache and the request queue.

struct SkinningProgram
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    // The uniform location of "bones", or the block index of "MtxBlock".
    GLint boneBinding = -1;
};

class SkinningProgramCache
{
public:
    // The pointer refers into the map and stays valid while other keys are inserted, until Release
    // clears the map.
    SkinningProgram* Find(uint64_t key)
    {
        const auto found = m_Programs.find(key);
        return found != m_Programs.end() ? &found->second : nullptr;
    }
    void Insert(uint64_t key, const SkinningProgram& program) { m_Programs[key] = program; }
    size_t Size() const { return m_Programs.size(); }
    bool Contains(uint64_t key) const { return m_Programs.count(key) != 0; }
    // Needs the context current, since it deletes GL names. The shared fragment shader goes too
    // and is compiled again by the next build.
    void Release(GLApi& api)
    {
        for (auto& entry : m_Programs)
            DeleteSkinningProgram(api, entry.second);
        m_Programs.clear();
        api.DeleteShader(fragmentShader);
        fragmentShader = 0;
    }
    static void DeleteSkinningProgram(GLApi& api, SkinningProgram& program)
    {
        api.DeleteProgram(program.program);
        api.DeleteShader(program.vertexShader);
    }

    // Shared by every cached program, compiled on first use.
    GLuint fragmentShader = 0;

private:
    std::map<uint64_t, SkinningProgram> m_Programs;
};

struct SkinningRequest
{
    TransformFeedbackSkinRequest request;
    SkinningProgram program;
};

class SkinningRequestQueue
{
public:
    // Keyed by GL program name, so requests sharing a program run back to back. Those keep their
    // order of arrival, but requests with different programs may run in another order than they
    // were queued.
    void Push(const SkinningRequest& request) { m_Requests.emplace(request.program.program, request); }
    std::multimap<GLuint, SkinningRequest>& Requests() { return m_Requests; }
    void Clear() { m_Requests.clear(); }

private:
    std::multimap<GLuint, SkinningRequest> m_Requests;
};

SkinningProgramCache* s_ProgramCache = nullptr;
SkinningRequestQueue* s_RequestQueue = nullptr;

void CreateSkinningMaps(void*)
{
    if (s_ProgramCache == nullptr)
        s_ProgramCache = MORIX_NEW(SkinningProgramCache, kMemGfxDevice);
    if (s_RequestQueue == nullptr)
        s_RequestQueue = MORIX_NEW(SkinningRequestQueue, kMemGfxDevice);
}
void DestroySkinningMaps(void*)
{
    // GL names still cached belong to a context that is gone by now: only the maps go.
    if (s_ProgramCache != nullptr)
        MORIX_DELETE(s_ProgramCache, kMemGfxDevice);
    if (s_RequestQueue != nullptr)
        MORIX_DELETE(s_RequestQueue, kMemGfxDevice);
    s_ProgramCache = nullptr;
    s_RequestQueue = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_SkinningMapsEntry(&CreateSkinningMaps, &DestroySkinningMaps);

bool IsESLevel(const GLApi& api) { return IsGLESLevel(api.GetGLCapabilities().level); }

// Steps 1 to 4 of a cache miss: the program, or none (its error line written).
bool BuildSkinningProgram(GLApi& api, SkinningProgramCache& cache, uint32_t capacity, uint32_t bones, SkinningChannelFlags flags,
                          BoneMatrixStorageKind kind, SkinningProgram& built)
{
    const bool es = IsESLevel(api);
    // Compiled once and shared. Rasterization is off during skinning, so its output is not used,
    // but an ES program needs a fragment stage to link.
    if (cache.fragmentShader == 0)
    {
        const String text = BuildSkinningFragmentShaderText(es);
        GLuint shader = api.CompileShader(kGLStageFragment, text.c_str());
        if (!api.CheckShader(shader))
        {
            LogPrintf("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return false;
        }
        cache.fragmentShader = shader;
    }
    const String text = BuildSkinningVertexShaderText(es, capacity, bones, flags, kind);
    GLuint vertex = api.CompileShader(kGLStageVertex, text.c_str());
    if (!api.CheckShader(vertex))
    {
        LogPrintf("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return false;
    }
    const GLuint shaders[5] = {vertex, 0, 0, 0, cache.fragmentShader};
    GLuint program = api.CreateProgramWithShaders(shaders);
    // The order here is the interleaved layout of the destination: position 12 bytes, normal 12,
    // tangent 16, so 40 bytes per vertex with all three channels.
    const char* varyings[3];
    GLsizei varyingCount = 0;
    if ((flags & kSkinningChannelPosition) != 0)
        varyings[varyingCount++] = "out_pos";
    if ((flags & kSkinningChannelNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((flags & kSkinningChannelTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    // GL applies the varyings at the next link, so this has to come before LinkProgram.
    api.gl.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    api.LinkProgram(program);
    if (!api.CheckProgram(program))
    {
        LogPrintf("ERROR: Unable to link Transform Feedback shader!\n");
        api.DeleteShader(vertex);
        return false;
    }
    built.program = program;
    built.vertexShader = vertex;
    if (kind == kBoneMatrixUniformBuffer)
    {
        built.boneBinding = GLint(api.gl.glGetUniformBlockIndex(program, "MtxBlock"));
        // Fixes the block to binding point 0 once, which spares Bind from looking up the program's
        // block index.
        api.gl.glUniformBlockBinding(program, GLuint(built.boneBinding), 0);
    }
    else
    {
        built.boneBinding = api.gl.glGetUniformLocation(program, "bones");
        if (kind == kBoneMatrixTexture)
        {
            // glUniform1i acts on the program in use. The sampler is set to unit 0 here once, the
            // unit BoneMatrixTexture::Bind uses.
            api.UseProgram(program, false);
            api.gl.glUniform1i(built.boneBinding, 0);
        }
    }
    return true;
}

// The declaration of one request's inputs: positions, normals and tangents from the source,
// indices and weights from the skin stream.
VertexDeclarationKey SkinningInputs(uint32_t bones, SkinningChannelFlags flags, uint32_t& channelMask)
{
    VertexChannelGLES channels[kVertexChannelCountGLES] = {};
    const bool normals = (flags & kSkinningChannelNormal) != 0;
    channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    // The source is tightly packed, so without normals the tangent moves up from byte 24 to byte
    // 12.
    channels[kShaderChannelTangent] = {0, uint8_t(normals ? 24 : 12), kVertexFormatFloat, 4};
    // Weights precede indices in the skin stream: two bones take 8 bytes of weights, so indices
    // start at 8, and four bones start at 16. A single bone has no weights and its index sits at
    // 0. SkinStreamStride must follow the same layout.
    channels[kShaderChannelTexCoord1] = {1, uint8_t(bones == 1 ? 0 : bones == 2 ? 8 : 16), kVertexFormatUInt32, uint8_t(bones)};
    channels[kShaderChannelTexCoord2] = {1, 0, kVertexFormatFloat, uint8_t(bones)};
    // The mask selects which records are read. Position and bone indices are always wanted;
    // weights are left out for a single bone, whose shader declares no weight input.
    channelMask = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord1;
    if (bones > 1)
        channelMask |= kShaderChannelMaskTexCoord2;
    if (normals)
        channelMask |= kShaderChannelMaskNormal;
    if ((flags & kSkinningChannelTangent) != 0)
        channelMask |= kShaderChannelMaskTangent;
    VertexDeclarationKey key;
    static_assert(sizeof(channels) <= sizeof(key.words), "eight channel records fill the key");
    std::memcpy(key.words, channels, sizeof(channels));
    return key;
}

void RunQueuedRequests(GLApi& api, DeviceStateGLES& state, SkinningAttributeBinder& binder, SkinningRequestQueue& queue)
{
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    // Only the captured vertex outputs are wanted, so rasterization stays off for the whole queue
    // and is turned back on after it.
    api.EnableCapability(kGLCapRasterizerDiscard);
    for (auto& [name, queued] : queue.Requests())
    {
        const TransformFeedbackSkinRequest& r = queued.request;
        BufferGLES& destination = *r.destination;
        const uint64_t size = destination.desc.size;
        // A buffer that is too small or still in use is not captured into; EnsureBuffer is asked
        // to provide one for the full size.
        if (destination.buffer == nullptr || destination.buffer->GetSize() < size || destination.buffer->IsInUse())
            destination.EnsureBuffer(pool, size);
        if (destination.buffer == nullptr)
            continue;
        // Feedback needs storage to capture into, whatever the destination's usage.
        destination.buffer->EnsureStorage(size);
        api.BindTransformFeedbackBufferBase(0, destination.buffer->GetName());
        // Has to precede the storage's Bind, which for a uniform array writes into the program in
        // use.
        BindProgramState(state, name, false, 0, 0);
        // The storage is looked up now, not when the request was queued, so the matrices drawn are
        // those the pose buffer holds at the flush.
        if (BoneMatrixStorage* storage = r.poses->GetStorage())
            storage->Bind(queued.program.boneBinding);

        uint32_t channelMask = 0;
        const VertexDeclarationKey key = SkinningInputs(r.bonesPerVertex, r.channelFlags, channelMask);
        const VertexDeclarationGLES declaration(key);
        GfxBuffer* streams[2] = {r.source, r.skinStream};
        const int strides[2] = {int(r.sourceStride), int(SkinStreamStride(r.bonesPerVertex))};
        binder.BindVertexAttributes(channelMask, &declaration, streams, strides, 2, 0);
        // Points give one primitive per vertex, so each vertex is captured once and in source
        // order; triangles would repeat shared ones.
        api.DrawCapturedVertices(kPrimitivePoints, GLsizei(r.vertexCount));

        if (BoneMatrixStorage* storage = r.poses->GetStorage())
            storage->AfterDraw();
        destination.buffer->MarkWritten();
        destination.buffer->MarkUsed();
        for (BufferGLES* input : {r.source, r.skinStream})
            if (input->buffer != nullptr)
                input->buffer->MarkUsed();
    }
    queue.Clear();
    api.DisableCapability(kGLCapRasterizerDiscard);
    // Leaves no skinning buffer on the shared binding points. The uniform buffer point is touched
    // only where the driver has any.
    if (api.GetGLCapabilities().maxUniformBufferBindings > 0)
        api.BindUniformBufferBase(0, 0);
    api.BindTransformFeedbackBufferBase(0, 0);
}
} // namespace

// ---- Storage choice and the pose buffer.

BoneMatrixStorageKind ChooseBoneMatrixStorage(GLApi& api, uint32_t capacity)
{
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    // Tries the storage kinds in a fixed order, with the texture as the fallback when neither
    // limit suffices. Both tests repeat the CanHold methods and must change with them.
    if (int64_t(capacity) < (int64_t(caps.maxVertexUniformComponents) / 4 - 10) / 3)
        return kBoneMatrixUniformArray;
    if (caps.hasUniformBuffers && uint32_t(caps.maxUniformBlockSize) / 48u >= capacity)
        return kBoneMatrixUniformBuffer;
    return kBoneMatrixTexture;
}

BoneMatrixStorage* CreateBoneMatrixStorage(BoneMatrixStorageKind kind, GLApi& api, DeviceStateGLES& state)
{
    // The caller owns the result and must delete it with the same memory label, as BonePoseBuffer
    // does.
    switch (kind)
    {
        case kBoneMatrixUniformArray: return MORIX_NEW(BoneMatrixUniformArray, kMemGfxDevice, api);
        case kBoneMatrixUniformBuffer: return MORIX_NEW(BoneMatrixUniformBuffer, kMemGfxDevice, api);
        default: return MORIX_NEW(BoneMatrixTexture, kMemGfxDevice, api, state);
    }
}

BonePoseBuffer::~BonePoseBuffer()
{
    if (m_Storage != nullptr)
        MORIX_DELETE(m_Storage, kMemGfxDevice);
}

void BonePoseBuffer::Update(const Matrix4x4f* matrices, uint32_t count)
{
    // An empty pose leaves the previous matrices and storage as they are.
    if (matrices == nullptr || count == 0)
        return;
    // Rounds up to a multiple of eight: 13 becomes 16, and 16 stays 16. The capacity is part of
    // the program key and the shader text, so rounding keeps small changes in bone count from
    // building new programs.
    const uint32_t capacity = (count + 7u) & ~7u;
    // Storage is replaced only when it cannot hold the new capacity. A pose that outgrew the
    // uniform array and moved to a buffer keeps the buffer after shrinking again.
    if (capacity != m_Capacity && m_Storage != nullptr && !m_Storage->CanHold(capacity, count))
    {
        MORIX_DELETE(m_Storage, kMemGfxDevice);
        m_Storage = nullptr;
    }
    m_Capacity = capacity;
    if (m_Storage == nullptr)
        m_Storage = CreateBoneMatrixStorage(ChooseBoneMatrixStorage(m_Api, capacity), m_Api, m_State);
    float* rows = m_Storage->Map(capacity * kBoneMatrixFloats);
    if (rows == nullptr)
        return;
    const uint32_t written = std::min(capacity, count);
    for (uint32_t bone = 0; bone < written; ++bone)
    {
        const float* m = matrices[bone].GetPtr();
        // The transpose puts the translation, m[12], m[13] and m[14], at out[3], out[7] and
        // out[11], the fourth element of each row. The fixed last row is not stored; the shader
        // adds it.
        float* out = rows + size_t(bone) * kBoneMatrixFloats;
        // Rows 0 to 2 of the column-major matrix.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                out[row * 4 + column] = m[column * 4 + row];
    }
    m_Storage->Upload();
}

// ---- Requests.

void SkinWithTransformFeedback(GLApi& api, DeviceStateGLES& state, SkinningAttributeBinder& binder,
                               const TransformFeedbackSkinRequest& request, bool flush)
{
    SkinningProgramCache* cache = s_ProgramCache;
    SkinningRequestQueue* queue = s_RequestQueue;
    // Before the start-up callback or after clean-up there is nowhere to queue, so the call does
    // nothing, even with flush set.
    if (cache == nullptr || queue == nullptr)
        return;
    // An unusable request is dropped silently, yet a flush asked for with it still runs what was
    // queued before.
    const bool usable = request.source != nullptr && request.skinStream != nullptr && request.destination != nullptr &&
                        request.poses != nullptr && request.poses->GetStorage() != nullptr &&
                        (request.bonesPerVertex == 1 || request.bonesPerVertex == 2 || request.bonesPerVertex == 4);
    if (usable)
    {
        const BoneMatrixStorageKind kind = request.poses->GetStorage()->GetKind();
        const uint32_t capacity = request.poses->GetCapacity();
        const uint64_t key = SkinningProgramKey(request.channelFlags, request.bonesPerVertex, kind, capacity);
        SkinningProgram* program = cache->Find(key);
        SkinningProgram built;
        // A failed build is not cached, so the next request with this key tries again and logs
        // again.
        if (program == nullptr && BuildSkinningProgram(api, *cache, capacity, request.bonesPerVertex, request.channelFlags, kind, built))
        {
            cache->Insert(key, built);
            program = cache->Find(key);
        }
        // The queue copies the request with its pointers: the buffers and the pose buffer must
        // live until the flush, and the pose should not be updated in between, since the program
        // was chosen for its present kind and capacity.
        if (program != nullptr)
            queue->Push(SkinningRequest{request, *program});
    }
    if (flush)
        RunQueuedRequests(api, state, binder, *queue);
}

void ReleaseTransformFeedbackSkinning(GLApi& api)
{
    // The queue goes first because its entries hold program names that the cache is about to
    // delete.
    if (s_RequestQueue != nullptr)
        s_RequestQueue->Clear();
    if (s_ProgramCache != nullptr)
        s_ProgramCache->Release(api);
}

// ---- The generated texts.

uint64_t SkinningProgramKey(SkinningChannelFlags channelFlags, uint32_t bonesPerVertex, BoneMatrixStorageKind kind, uint32_t capacity)
{
    // Packs the fields side by side: flags below bit 16, bone count in bits 16 to 18 (4 sets bit
    // 18), kind from bit 19, capacity from bit 25. Widening is needed before the shift, since a
    // capacity of 128 already lands on bit 32. Flags of 65536 or more would run into the bone
    // count.
    return uint64_t(channelFlags) + (uint64_t(bonesPerVertex) << 16) + (uint64_t(uint32_t(kind)) << 19) + (uint64_t(capacity) << 25);
}

// An index is 4 bytes and a weight 4 bytes: two bones take 8 + 8 = 16 bytes and four take 16 + 16
// = 32. A single bone stores just its index.
uint32_t SkinStreamStride(uint32_t bonesPerVertex) { return bonesPerVertex == 1 ? 4u : bonesPerVertex == 2 ? 16u : 32u; }

String BuildSkinningFragmentShaderText(bool es)
{
    StringBuilder text;
    text.Append("#version ");
    text.Append(es ? "300 es" : "150");
    text.Append("\n");
    text.Append("\n");
    // ES fragment shaders have no default float precision, so the output would not compile without
    // this line.
    if (es)
        text.Append("precision lowp float;\n");
    text.Append("out vec4 outcol;\n");
    text.Append("void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n");
    return text.ToString(kMemTempAlloc);
}

String BuildSkinningVertexShaderText(bool es, uint32_t capacity, uint32_t bones, SkinningChannelFlags flags, BoneMatrixStorageKind kind)
{
    const char* qualifier = es ? " highp " : " ";
    const bool normals = (flags & kSkinningChannelNormal) != 0;
    const bool tangents = (flags & kSkinningChannelTangent) != 0;
    StringBuilder text;
    text.Append("#version ");
    text.Append(es ? "300 es\n" : "150\n");
    text.Append("\n");
    // Desktop GLSL 1.50 has no layout(location) on vertex inputs without this extension; ES 3.00
    // has it built in.
    if (!es)
        text.Append("#extension GL_ARB_explicit_attrib_location : enable\n");
    text.Append("const int max_bone_count = ");
    // The capacity is compiled in as a constant, which is why each capacity needs its own program.
    text.AppendUInt(capacity);
    text.Append(";\nconst");
    text.Append(qualifier);
    text.Append("float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst");
    text.Append(qualifier);
    text.Append("float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=");
    text.Append("0");
    text.Append(") in vec3 in_vertex;\n");
    // Locations run without gaps in the order position, normal, indices, weights, tangent. With
    // normals, four bones and tangents they are 0 to 4; without normals the indices move down to
    // 1.
    int location = 1;
    if (normals)
    {
        text.Append("layout(location=");
        text.Append("1");
        text.Append(") in vec3 in_normal;\n");
        location = 2;
    }
    if (bones == 1)
    {
        text.Append("layout(location=");
        text.AppendInt(location++);
        text.Append(") in ");
        text.Append("int");
        text.Append(" in_boneIndices;\n");
    }
    else
    {
        text.Append("layout(location=");
        text.AppendInt(location++);
        text.Append(") in ");
        text.Append(bones == 2 ? "ivec2" : "ivec4");
        text.Append(" in_boneIndices;\n");
        text.Append("layout(location=");
        text.AppendInt(location++);
        text.Append(bones == 2 ? ") in vec2 in_boneWeights;\n" : ") in vec4 in_boneWeights;\n");
    }
    if (tangents)
    {
        text.Append("layout(location=");
        text.AppendInt(location++);
        text.Append(") in vec4 in_tangent;\n");
    }
    text.Append("out vec3 out_pos;\n");
    if (normals)
        text.Append("out vec3 out_normal;\n");
    if (tangents)
        text.Append("out vec4 out_tangent;\n");
    text.Append("\n");
    switch (kind)
    {
        case kBoneMatrixUniformArray:
            text.Append("uniform vec4 bones[max_bone_count*3];\n");
            text.Append("#define GET_MATRIX(idx) ");
            // The macro is left open here, as in the other two cases; the last vec4 and the
            // closing bracket are appended after the switch.
            text.Append("mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]");
            break;
        case kBoneMatrixUniformBuffer:
            text.Append("uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n");
            text.Append("#define GET_MATRIX(idx) ");
            text.Append("mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]");
            break;
        default:
            // ES samples at low precision unless told otherwise: the matrices would lose most of
            // their digits.
            text.Append("uniform");
            text.Append(qualifier);
            text.Append("sampler2D bones;\n");
            text.Append("#define GET_MATRIX(idx) ");
            text.Append("mat4(");
            // The u values 0.166, 0.5 and 0.833 are the centres of three texels, one per matrix
            // row. In a texture of 8 rows, bone 2 samples v = 2/8 + 1/16 = 0.3125, the centre of
            // its row. The level is given explicitly because a vertex shader has no derivatives to
            // choose one.
            text.Append("textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ");
            text.Append("textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ");
            text.Append("textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ");
            break;
    }
    // Completes GET_MATRIX for every storage kind with the constant fourth row, so w stays 1 for a
    // position.
    text.Append(", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n");
    if (bones == 1)
        text.Append(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n");
    else
    {
        // The first weight is applied without a test so that the matrix always has a value; later
        // bones are fetched and added only when their weight is above zero.
        text.Append(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n");
        text.Append("\tif(in_boneWeights[1] > 0.0)\n");
        text.Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ");
        if (bones == 4)
        {
            text.Append("\tif(in_boneWeights[2] > 0.0)\n");
            text.Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ");
            text.Append("\tif(in_boneWeights[3] > 0.0)\n");
            text.Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ");
        }
    }
    // The vector stands on the left because the matrix rows were passed as mat4 columns: each
    // output component is the dot product of the input with one stored row.
    text.Append("\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n");
    // A w of 0 cancels the fourth element of each row, so directions are rotated and scaled but
    // not translated. The result is not normalised.
    if (normals)
        text.Append("\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n");
    // The tangent's own w is passed through unchanged, outside the matrix product.
    if (tangents)
        text.Append("\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n");
    text.Append("}\n");
    return text.ToString(kMemTempAlloc);
}

// This and the two queries below also work while the maps do not exist, and then report zero or
// false.
size_t GetCachedSkinningProgramCount() { return s_ProgramCache != nullptr ? s_ProgramCache->Size() : 0; }
bool HasCachedSkinningProgram(uint64_t key) { return s_ProgramCache != nullptr && s_ProgramCache->Contains(key); }
size_t GetQueuedSkinningRequestCount() { return s_RequestQueue != nullptr ? s_RequestQueue->Requests().size() : 0; }
} // namespace morix
