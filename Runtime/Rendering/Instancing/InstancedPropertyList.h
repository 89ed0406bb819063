#pragma once
// InstancedPropertyList: where the per-instance values of one instanced draw go in the
// instancing constant buffers (one compact record per property, in buffer and offset order),
// and the two pack routines that write them: from the per-instance arrays of an instanced
// mesh draw (PackFromArrays) or from a run of render nodes (PackFromNodes). Values that cannot
// be packed are reported as "Instancing: ..." warnings and their bytes are left unwritten.
//
// Threads: a list is built on the rendering thread; the pack routines read their arguments only
// and may run on any thread (packing jobs carry their own copy of the records).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/Renderers/BatchEntry.h"

namespace morix
{
class Matrix4x4f;
class RenderNodeQueue;
class ShaderPropertyStore;
struct RenderNode;

enum InstancedPropertyKind : uint8_t
{
    kInstancedLODFade = 0,
    kInstancedSpriteFlip = 1,
    kInstancedSpriteColor = 2,
    kInstancedObjectToWorld = 3,
    kInstancedWorldToObject = 4,
    // Merged records: sprite colour followed by flip, object-to-world followed by world-to-object.
    kInstancedSpriteColorFlip = 5,
    kInstancedObjectToWorldPair = 6,
    kInstancedOtherProperty = 127,
};
constexpr uint8_t kInstancedKindMask = 0x7F;
// Set on a record a merged record covers: it is not packed on its own.
constexpr uint8_t kInstancedMergedFlag = 0x80;
constexpr int kInstancedBuiltinKindCount = 5;

enum InstancedDataType : uint8_t
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2,
};

enum InstancedShape : uint8_t
{
    kInstancedScalar = 0,
    kInstancedVector = 1,
    kInstancedMatrix = 2,
};

// Bytes of one element per data type.
constexpr uint32_t kInstancedElementBytes[3] = {4, 2, 4};

struct InstancedProperty
{
    int32_t nameId = -1;
    uint8_t bufferIndex = 0;
    // Low 7 bits the kind, bit 7 the merged flag.
    uint8_t kind = kInstancedOtherProperty;
    // Low 4 bits the data type, high 4 bits the shape.
    uint8_t format = 0;
    uint8_t elementCount = 0;
    uint16_t offset = 0;
    uint16_t stride = 0;

    uint8_t Kind() const { return kind & kInstancedKindMask; }
    bool IsMerged() const { return (kind & kInstancedMergedFlag) != 0; }
    uint8_t DataType() const { return format & 0x0F; }
    uint8_t Shape() const { return format >> 4; }
    uint32_t ElementBytes() const { return DataType() < 3 ? kInstancedElementBytes[DataType()] : 4; }
    uint32_t End() const { return offset + elementCount * ElementBytes(); }
    bool operator==(const InstancedProperty&) const = default;

    // Where a value of this record's name and shape is: 0 in the first store, 1 in the material
    // store, 2 nowhere (index -1, offset 0). Either store may be null.
    int FindValue(const ShaderPropertyStore* store, const ShaderPropertyStore* material, int32_t& index, uint32_t& offset) const;
    int FindMaterialValue(const ShaderPropertyStore* material, int32_t& index, uint32_t& offset) const;
};
static_assert(sizeof(InstancedProperty) == 12);

// The name ids of the built-in per-instance arrays and of the per-draw base instance.
int32_t InstancedBuiltinNameId(InstancedPropertyKind kind);
int32_t BaseInstanceIdNameId();
int32_t ObjectToWorldArrayNameId();

// LOD fade as the instancing buffers carry it: non-positive values negated, positive ones in
// sixteenths up to 15/16.
float QuantizeInstancedLODFade(float fade);

// The per-instance values a sprite renderer's node keeps at the start of its custom data.
struct SpriteNodeInstanceValues
{
    float color[4];
    uint8_t flipX;
    uint8_t flipY;
};
// The sprite renderer's node draw callback, which marks the nodes whose custom data start with
// SpriteNodeInstanceValues; null while no sprite renderer is registered.
using SpriteNodeDrawCallback = void (*)(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void SetSpriteRendererNodeDrawCallback(SpriteNodeDrawCallback callback);
// Whether the node was built by a sprite renderer; logs the sprite warning (with the node's
// renderer as context) when not.
bool CheckSpriteRendererNode(uint32_t nodeIndex, const RenderNodeQueue& queue);

class InstancedPropertyList
{
public:
    explicit InstancedPropertyList(MemoryLabel label = kMemTempAlloc) : m_Records(label) {}

    // Inserts a record in buffer and offset order; null when another record already declares
    // the location, or when the type code is not float (0), integer (1, 5) or half (3) (the
    // inserted record then stays with element count 0).
    InstancedProperty* Add(int32_t nameId, uint8_t bufferIndex, int32_t typeCode, int32_t rows, int32_t columns, int32_t stride,
                           int32_t offset);
    // When the last record of kind first is immediately followed by the last of kind second in
    // the same buffer, stride and data type: flags both merged and inserts one record of kind
    // merged covering both at the first's place.
    void MergeAdjacent(uint8_t first, uint8_t second, uint8_t merged);

    // Instances first .. first + count - 1 of the arrays into slots 0 .. count - 1.
    static void PackFromArrays(const InstancedProperty* records, size_t recordCount, uint8_t* const* pointers, uint32_t first,
                               uint32_t count, const ShaderPropertyStore* material, const Matrix4x4f* matrices,
                               const ShaderPropertyStore* instanceStore);
    // The nodes of list entries first .. first + count - 1 into slots 0 .. count - 1.
    static void PackFromNodes(const InstancedProperty* records, size_t recordCount, uint8_t* const* pointers, uint32_t first,
                              uint32_t count, const ShaderPropertyStore* material, const BatchEntry* entries, const RenderNodeQueue& queue);

    void Clear(bool freeMemory);
    size_t size() const { return m_Records.size(); }
    bool empty() const { return m_Records.empty(); }
    const InstancedProperty* data() const { return m_Records.data(); }
    InstancedProperty& operator[](size_t index) { return m_Records[index]; }
    const InstancedProperty& operator[](size_t index) const { return m_Records[index]; }
    const InstancedProperty* begin() const { return m_Records.begin(); }
    const InstancedProperty* end() const { return m_Records.end(); }

private:
    dynamic_array<InstancedProperty> m_Records;
};
} // namespace morix
