#pragma once
// GPU skinning without compute: a generated vertex shader transforms the source vertices by
// the bone matrices, transform feedback captures the results into the destination vertex
// buffer, and rasterisation stays off meanwhile.
//
// A BonePoseBuffer keeps one skinned mesh's bone matrices for the GPU, three rows of each
// matrix (12 floats, 48 bytes a bone), in one of three BoneMatrixStorage kinds picked by what
// the context holds: a uniform array while the capacity fits the vertex uniforms, else a uniform
// buffer while it fits a block, else a 3-wide RGBA32F texture (a ring of three, one per draw).
// Capacities are multiples of 8 bones, so that small changes in bone count keep the storage and
// the cached program.
//
// SkinWithTransformFeedback queues one request; with its flush flag it runs every queued
// request, grouped by program, under one rasteriser-discard section. Programs are generated
// once per key (channels, bones per vertex, storage kind, capacity) and kept in the
// SkinningProgramCache until ReleaseTransformFeedbackSkinning (device shutdown, lost context).
// The cache and the queue are made by the runtime start-up and freed by its clean-up.
//
// Threads: the thread that owns the GL context.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace morix
{
class GLApi;
class DataBufferGLES;
class DeviceStateGLES;
struct GfxBuffer;
class VertexDeclaration;
struct BufferGLES;

enum BoneMatrixStorageKind : int32_t
{
    kBoneMatrixUniformArray = 0,
    kBoneMatrixUniformBuffer = 1,
    kBoneMatrixTexture = 2,
};

// The channels a request skins (shader channel bits).
enum SkinningChannelFlags : uint32_t
{
    kSkinningChannelPosition = 1u << 0,
    kSkinningChannelNormal = 1u << 1,
    kSkinningChannelTangent = 1u << 7,
};
MORIX_ENUM_FLAGS(SkinningChannelFlags);

constexpr uint32_t kBoneMatrixFloats = 12;

class BoneMatrixStorage
{
public:
    explicit BoneMatrixStorage(BoneMatrixStorageKind kind) : m_Kind(kind) {}
    virtual ~BoneMatrixStorage() = default;
    BoneMatrixStorage(const BoneMatrixStorage&) = delete;
    BoneMatrixStorage& operator=(const BoneMatrixStorage&) = delete;

    // Room for floatCount floats, written by the caller before Upload.
    virtual float* Map(uint32_t floatCount) = 0;
    virtual void Upload() = 0;
    // binding: the uniform location or block index of the program's bones.
    virtual void Bind(GLint binding) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHold(uint32_t capacity, uint32_t boneCount) const = 0;

    BoneMatrixStorageKind GetKind() const { return m_Kind; }

private:
    BoneMatrixStorageKind m_Kind;
};

// The storage kind for a capacity: a uniform array below (vertex uniform components / 4 - 10)
// / 3 bones, a uniform buffer while blocks hold 48 bytes a bone, else a texture.
BoneMatrixStorageKind ChooseBoneMatrixStorage(GLApi& api, uint32_t capacity);
BoneMatrixStorage* CreateBoneMatrixStorage(BoneMatrixStorageKind kind, GLApi& api, DeviceStateGLES& state);

class BonePoseBuffer
{
public:
    BonePoseBuffer(GLApi& api, DeviceStateGLES& state) : m_Api(api), m_State(state) {}
    virtual ~BonePoseBuffer();
    BonePoseBuffer(const BonePoseBuffer&) = delete;
    BonePoseBuffer& operator=(const BonePoseBuffer&) = delete;

    virtual uint32_t GetCapacity() const { return m_Capacity; }
    // The matrices (column-major 4x4), count of them; the capacity follows the count up to the
    // next multiple of 8. A count of 0 changes nothing.
    void Update(const Matrix4x4f* matrices, uint32_t count);
    BoneMatrixStorage* GetStorage() const { return m_Storage; }

private:
    GLApi& m_Api;
    DeviceStateGLES& m_State;
    uint32_t m_Capacity = 0;
    BoneMatrixStorage* m_Storage = nullptr;
};

// What one request skins.
struct TransformFeedbackSkinRequest
{
    BufferGLES* source = nullptr;
    uint32_t sourceStride = 0;
    // Per vertex: weights (2 or 4 floats, none for one bone), then indices (32-bit).
    BufferGLES* skinStream = nullptr;
    BonePoseBuffer* poses = nullptr;
    BufferGLES* destination = nullptr;
    uint32_t vertexCount = 0;
    uint32_t bonesPerVertex = 0;
    SkinningChannelFlags channelFlags = kSkinningChannelPosition;
};

// The device's binding of vertex streams to attributes, which the skinning draws use: the
// declaration's channels in the mask go to attributes 0, 1, ... in channel order, each from its
// stream; the attributes past them are disabled.
class SkinningAttributeBinder
{
public:
    virtual void BindVertexAttributes(uint32_t channelMask, const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                                      const int* strides, int streamCount, uint32_t baseVertex) = 0;

protected:
    ~SkinningAttributeBinder() = default;
};

// Queues the request (requests with a program that does not build are dropped with its error
// line) and, with flush, runs every queued one through the device's GL, state record and
// attribute binding.
void SkinWithTransformFeedback(GLApi& api, DeviceStateGLES& state, SkinningAttributeBinder& binder,
                               const TransformFeedbackSkinRequest& request, bool flush);
// Deletes the shared fragment shader and every cached program and vertex shader; drops queued
// requests.
void ReleaseTransformFeedbackSkinning(GLApi& api);

// ---- The generated programs, for tests.
uint64_t SkinningProgramKey(SkinningChannelFlags channelFlags, uint32_t bonesPerVertex, BoneMatrixStorageKind kind, uint32_t capacity);
String BuildSkinningVertexShaderText(bool es, uint32_t capacity, uint32_t bonesPerVertex, SkinningChannelFlags channelFlags,
                                     BoneMatrixStorageKind kind);
String BuildSkinningFragmentShaderText(bool es);
// The number of programs in the cache, and whether one is cached under the key.
size_t GetCachedSkinningProgramCount();
bool HasCachedSkinningProgram(uint64_t key);
size_t GetQueuedSkinningRequestCount();
// The skin stream's stride for 1, 2 or 4 bones per vertex.
uint32_t SkinStreamStride(uint32_t bonesPerVertex);
} // namespace morix
