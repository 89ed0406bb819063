#pragma once
// GpuProgramParameters: the parameter layout of one device program, everything it reads from
// outside: plain values (floats, vectors, matrices) of the global block and of constant
// buffers, struct members, textures, random-write targets, buffers, samplers, images, atomic
// counter bindings and the six per-draw matrices, which sit in fixed slots so that a device
// finds them without a name lookup.
//
// Filling order: take a fresh layout (or CreateGpuProgramParameters); append constant buffers
// and their structs; add values, members, textures, UAVs and buffers through the adders, in
// any order; append samplers, images and counter bindings; call Finalize once. From then on
// the layout is read only. Adders intern their names and record each one in the pass's
// UsedPropertyNames when one is given.
//
// Threads: a layout is filled by the one thread that builds it and read by any thread once it
// is finalized. UsedPropertyNames is shared by the programs of a pass and guarded by its own
// spin-lock word.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GfxDevice/Programs/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class String;
struct ValuePatchList;

// The value-type codes program reflection produces; others pass through from shader data.
// Every code but float is uploaded as integers.
enum ShaderParamValueType : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
    kShaderParamUInt = 5,
};

enum ValueParameterFlags : uint8_t
{
    kValueParamNone = 0,
    kValueParamMatrix = 1 << 0,
    // A matrix the cross compiler declared as an array of vectors.
    kValueParamVectorizedMatrix = 1 << 1,
};
MORIX_ENUM_FLAGS(ValueParameterFlags);

// The per-draw matrices that get slots; the order of the device's per-draw name table.
enum BuiltinMatrixParam : int32_t
{
    kBuiltinMatrixObjectToWorld = 0,
    kBuiltinMatrixWorldToObject = 1,
    kBuiltinMatrixView = 2,
    kBuiltinMatrixInvView = 3,
    kBuiltinMatrixProjection = 4,
    kBuiltinMatrixViewProj = 5,
    kBuiltinMatrixParamCount = kBuiltinPerDrawMatrixCount,
};
constexpr int kDisplacedBuiltinSlotsPerMatrix = 4;

enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    // "MorixInstancing..." buffers: the client device refreshes them itself.
    kConstantBufferInstancing = 1,
    // One of the stereo and per-draw buffers the engine fills itself, recognised by name and
    // size for the program types that use them.
    kConstantBufferBuiltin = 2,
};

struct ValueParameterInfo
{
    int32_t name = -1;
    // Byte offset inside its buffer or block, or the uniform location on OpenGL.
    int32_t index = 0;
    // 0 and 1 both mean one element.
    int32_t arraySize = 0;
    int32_t valueType = kShaderParamFloat;
    uint8_t rows = 1;
    uint8_t columns = 1;
    ValueParameterFlags flags = kValueParamNone;

    // Value records count elements in 16 bits.
    static constexpr int32_t kMaxElementCount = 0xFFFF;
    int32_t ElementCount() const { return arraySize <= 0 ? 1 : (arraySize < kMaxElementCount ? arraySize : kMaxElementCount); }
    bool IsMatrix() const { return HasAnyFlag(flags, kValueParamMatrix); }
};

struct TextureParameterInfo
{
    int32_t name = -1;
    int32_t index = 0;
    // -1 when the texture has no separate sampler.
    int32_t samplerIndex = -1;
    int32_t multisampled = 0;
    // Any accepts every dimension.
    TextureDimension dimension = kTexDimNone;
};

struct UAVParameterInfo
{
    int32_t name = -1;
    int32_t index = 0;
    int32_t originalIndex = 0;
};

struct BufferParameterInfo
{
    int32_t name = -1;
    // A buffer read through a texture unit carries the unit with bit 31 set (OpenGL).
    int32_t index = 0;
    // The attached atomic counter's buffer binding and offset; -1 when none.
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};

struct SamplerParameterInfo
{
    int32_t bindPoint = 0;
    uint32_t samplerState = 0;
};

struct StructMemberInfo
{
    int32_t name = -1;
    int32_t index = 0;
    int32_t valueType = kShaderParamFloat;
    uint8_t rows = 1;
    uint8_t columns = 1;
};

struct StructParameterInfo
{
    int32_t name = -1;
    int32_t index = 0;
    int32_t structSize = 0;
    int32_t arraySize = 0;
    dynamic_array<StructMemberInfo> members{kMemDynamicArray};
};

struct ConstantBufferInfo
{
    int32_t name = -1;
    dynamic_array<ValueParameterInfo> values{kMemDynamicArray};
    dynamic_array<StructParameterInfo> structs{kMemShader};
    // Bytes, a multiple of 16.
    int32_t size = 0;
    // -1 until a binding of the same name is found.
    int32_t bindPoint = -1;
    ConstantBufferKind kind = kConstantBufferOrdinary;
    uint32_t floatCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
};

struct ImageParameterInfo
{
    int32_t name = -1;
    // Bit 30 set for an image over a buffer.
    int32_t unit = 0;
};

struct BuiltinMatrixSlot
{
    // -1 when the program does not use the matrix.
    int32_t index = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int32_t constantBufferName = 0;
    int32_t constantBufferSize = 0;
    bool vectorized = false;
};

// An earlier binding of a per-draw matrix that a later one took the slot from.
struct DisplacedBuiltinSlot
{
    int32_t index = -1;
    int32_t constantBufferName = 0;
    int32_t constantBufferSize = 0;
};

// The sorted, unique property ids that the programs and state of one pass read. Every change
// holds the lock word exclusively (0 swapped for 0xFFFFFFF1), for the search and insertion
// only.
struct UsedPropertyNames
{
    // Records one id; built-in ids (either top bit set, -1 aside: -1 is recorded) are not.
    void Add(int32_t name);
    // Every id of the other set, under this set's lock; the other set must not change meanwhile.
    void Merge(const UsedPropertyNames& other);
    bool Contains(int32_t name);

    ReadWriteSpinLock lock;
    dynamic_array<int32_t> names{kMemShader};

private:
    void InsertLocked(int32_t name);
};

class GpuProgramParameters
{
public:
    // Positions in the value lists are 16-bit in a value blob; a longer list cannot be bound.
    static constexpr size_t kMaxValueListLength = 32767;

    GpuProgramParameters() = default;
    GpuProgramParameters(const GpuProgramParameters& other) = default;
    GpuProgramParameters& operator=(const GpuProgramParameters& other) = default;

    void AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t rows, uint8_t columns,
                       int32_t constantBuffer, int32_t structIndex, ValueParameterFlags flags, UsedPropertyNames* usedNames);
    // A scalar or vector: never a per-draw matrix, whatever its name.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t dimension, int32_t constantBuffer,
                        int32_t structIndex, UsedPropertyNames* usedNames);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t rows, uint8_t columns,
                        int32_t constantBuffer, int32_t structIndex, UsedPropertyNames* usedNames);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t multisampled, TextureDimension dimension,
                         UsedPropertyNames* usedNames);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex, UsedPropertyNames* usedNames);
    void AddBufferParam(const char* name, int32_t index, UsedPropertyNames* usedNames, int32_t counterBinding, int32_t counterOffset);

    // Sorts the value lists, counts their runs and computes the value-blob size.
    void Finalize();
    // False when a value list is too long for a value blob's positions (Finalize logs it).
    bool IsUsable() const { return m_Usable; }

    // The value blobs (GpuProgramValues.h), written by the owner of the property store behind
    // the blocks through ShaderPropertyBlockHooks; without the hooks nothing is written.
    // The direct value blob from one block.
    void WriteValues(const ShaderPropertyBlock& properties, dynamic_array<uint8_t>& blob) const;
    // The recorded value blob from a local and a global block; returns the blob's data.
    // textureDefaulted becomes true when a patch list is given and a texture fell back to a
    // default texture.
    uint8_t* RecordValues(const ShaderPropertyBlock* local, const ShaderPropertyBlock* global, dynamic_array<uint8_t>& blob,
                          uint64_t baseOffset, ValuePatchList* patches, bool* textureDefaulted) const;

    uint32_t floatCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
    uint32_t valueBlobSize = 0;
    dynamic_array<ValueParameterInfo> values{kMemDynamicArray};
    dynamic_array<TextureParameterInfo> textures{kMemShader};
    dynamic_array<UAVParameterInfo> uavs{kMemShader};
    dynamic_array<BufferParameterInfo> buffers{kMemDynamicArray};
    dynamic_array<SamplerParameterInfo> samplers{kMemDynamicArray};
    dynamic_array<ConstantBufferInfo> constantBuffers{kMemShader};
    dynamic_array<ImageParameterInfo> images{kMemDynamicArray};
    dynamic_array<int32_t> atomicCounterBindings{kMemShader};
    BuiltinMatrixSlot builtinMatrices[kBuiltinMatrixParamCount];
    DisplacedBuiltinSlot displacedBuiltins[kBuiltinMatrixParamCount][kDisplacedBuiltinSlotsPerMatrix];

private:
    // The value list an adder appends to; null (logged) for a buffer position outside the list.
    dynamic_array<ValueParameterInfo>* ValueListFor(int32_t constantBuffer, const char* name);
    bool AddStructMember(const char* name, int32_t index, int32_t valueType, uint8_t rows, uint8_t columns, int32_t constantBuffer,
                         int32_t structIndex, UsedPropertyNames* usedNames);
    // True when the name took a per-draw slot and goes no further (matrices 0 and 1).
    bool TakeBuiltinMatrixSlot(const char* name, int32_t index, uint8_t rows, uint8_t columns, int32_t constantBuffer,
                               ValueParameterFlags flags);
    void AppendValue(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t rows, uint8_t columns,
                     int32_t constantBuffer, ValueParameterFlags flags, UsedPropertyNames* usedNames);

    bool m_Usable = true;
};

// Sorts a value list by (rows, columns, matrix flag) - not stably - and returns the lengths of
// its float, vector and matrix runs.
void SortValueParams(dynamic_array<ValueParameterInfo>& values, uint32_t& floatCount, uint32_t& vectorCount, uint32_t& matrixCount);

// Bits of GpuProgramCreateInfo::flags that back ends read.
enum GpuProgramCreateFlags : uint8_t
{
    // The program's per-instance arrays get the instance count of the instancing analysis.
    kGpuProgramCreateInstancingPatch = 1u << 2,
};

// What a sub-program hands to the device when it asks for a program. A back end that builds a
// layout of its own stores it in layout (CreateGpuProgramParameters); the create info owns it
// until the caller adopts its contents, and frees it when destroyed.
struct GpuProgramCreateInfo
{
    GpuProgramCreateInfo() = default;
    ~GpuProgramCreateInfo();
    GpuProgramCreateInfo(const GpuProgramCreateInfo&) = delete;
    GpuProgramCreateInfo& operator=(const GpuProgramCreateInfo&) = delete;

    // Copies the back end's layout (counts, all lists, built-in and displaced slots) into
    // target; false, target unchanged, when the back end made none.
    bool AdoptLayout(GpuProgramParameters& target) const;

    GpuProgramParameters* layout = nullptr;
    // A value the back end reports; -1 for none.
    int32_t resultValue = -1;
    UsedPropertyNames* usedNames = nullptr;
    const String* shaderName = nullptr;
    int32_t channelMap[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    GpuProgramParameters embeddedLayout;
    ShaderKeywordBits keywords;
    uint8_t flags = 0;
};

// A fresh layout stored in the create info's layout field (replacing one stored before).
GpuProgramParameters* CreateGpuProgramParameters(GpuProgramCreateInfo& createInfo);
} // namespace morix
