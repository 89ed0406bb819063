/*
 * Keeps the layout of a shader's instanced properties and writes their values into mapped
 * instancing buffers. Add records where each property lies, and MergeAdjacent lets two neighbours
 * be written as one. The two pack functions then walk the records and fill one slot per instance,
 * either from matrices and property arrays or from render nodes. Values are looked up in the
 * instance or node properties first, then in the material, and are zero when neither has them.
 * Packing only reads the records, so a layout must be finished before it is packed.
 */
#include "Runtime/Rendering/Instancing/InstancedPropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/HalfFloat.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Interned before main (the name table takes pending names when it starts).
const FastPropertyName s_BuiltinNames[kInstancedBuiltinKindCount] = {
    FastPropertyName("morix_LODFadeArray"),
    FastPropertyName("morix_SpriteFlipArray"),
    FastPropertyName("morix_SpriteRendererColorArray"),
    FastPropertyName("morix_ObjectToWorldArray"),
    FastPropertyName("morix_WorldToObjectArray"),
};
const FastPropertyName s_BaseInstanceId("morix_BaseInstanceID");

// Null until the setter below is called; until then no node passes as a sprite renderer.
SpriteNodeDrawCallback s_SpriteNodeDraw = nullptr;

// Stands in for missing values. It has 32 floats because that is the largest element count the
// writers handle, so a full read stays inside it.
constexpr float kZeroBlock[32] = {};
constexpr Matrix4x4f kZeroMatrix;
// Bytes from one array element to the next in a property store, indexed by shape: float, vector,
// matrix.
constexpr uint32_t kShapeBytes[3] = {4, 16, 64};

const char kUnsupportedMessage[] = "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.";
const char kUnhandledMessage[] = "Instancing: Unhandled property '%s'. Values are undefined.";
const char kSpriteMessage[] = "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.";

const char* NameOf(const InstancedProperty& record) { return FastPropertyName::FromId(record.nameId).GetName(); }
void ReportUnsupported(const InstancedProperty& record) { MORIX_LOG_WARNING(kUnsupportedMessage, NameOf(record)); }
void ReportUnhandled(const InstancedProperty& record) { MORIX_LOG_WARNING(kUnhandledMessage, NameOf(record)); }

// Any shape other than scalar or vector counts as a matrix, in step with the clamp in ShapeBytes.
ShaderPropertyKind KindOfShape(uint8_t shape)
{
    return shape == kInstancedScalar ? kShaderPropertyFloat : shape == kInstancedVector ? kShaderPropertyVector : kShaderPropertyMatrix;
}

uint32_t ShapeBytes(const InstancedProperty& record) { return kShapeBytes[std::min<uint8_t>(record.Shape(), 2)]; }

// Searches one kind only, so a property stored under the same name with another kind is not found.
// Returns -1 for no match.
int32_t SearchKind(const ShaderPropertyStore& store, int32_t name, ShaderPropertyKind kind)
{
    for (int32_t i = store.GetKindBegin(kind), end = store.GetKindEnd(kind); i < end; ++i)
        if (store.GetNameAt(i) == name)
            return i;
    return -1;
}

// The value of an entry element, when the store's bytes hold all of it (a damaged store gives
// zeros rather than a read past its end).
const float* StoreValue(const ShaderPropertyStore* store, uint32_t offset, uint32_t bytes)
{
    if (store == nullptr || size_t(offset) + bytes > store->GetValueByteCount())
        return kZeroBlock;
    return reinterpret_cast<const float*>(store->GetValueBytes() + offset);
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int32_t TruncateToInt(float value)
{
    // Saturating: a float outside the integer range (or NaN) has no defined truncation.
    if (!(value == value))
        return 0;
    // The upper bound is 2^31 itself because a float cannot hold 2^31 - 1 exactly. Comparing with
    // the integer maximum would round it up to this same value.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Address of one instance's value: with offset 16 and stride 80, slot 3 lies 16 + 3 × 80 = 256
// bytes into the buffer. A buffer that was not mapped gives null, which both writers below take as
// nothing to write.
uint8_t* Slot(uint8_t* const* pointers, const InstancedProperty& record, uint32_t slot)
{
    uint8_t* base = pointers[record.bufferIndex];
    return base != nullptr ? base + record.offset + size_t(slot) * record.stride : nullptr;
}

// Writes count source floats as the record's data type.
void WriteValue(uint8_t* target, uint8_t dataType, const float* source, uint32_t count)
{
    if (target == nullptr)
        return;
    if (dataType == kInstancedFloat)
    {
        std::memcpy(target, source, count * sizeof(float));
        return;
    }
    if (dataType == kInstancedHalf)
    {
        // Converted on the stack and copied in one go, so the target needs no alignment. The array
        // bounds the count to 32; callers make sure of it with IsHandledCount.
        uint16_t halves[32];
        for (uint32_t i = 0; i < count; ++i)
            halves[i] = FloatToHalf(source[i]);
        std::memcpy(target, halves, count * sizeof(uint16_t));
        return;
    }
    int32_t integers[32];
    for (uint32_t i = 0; i < count; ++i)
        integers[i] = TruncateToInt(source[i]);
    std::memcpy(target, integers, count * sizeof(int32_t));
}

// Has three forms: the matrix alone, the matrix with its inverse 64 bytes after it, or the inverse
// alone, in which case withInverse does not matter. The pair needs 128 bytes at the target.
void WriteMatrixPair(uint8_t* target, const Matrix4x4f& matrix, bool withInverse, bool inverseOnly)
{
    if (target == nullptr)
        return;
    Matrix4x4f inverse;
    // A matrix that cannot be inverted gives a default-constructed one, so the buffer never
    // receives a half-computed inverse.
    if ((withInverse || inverseOnly) && !matrix.InvertAffine(inverse))
        inverse = Matrix4x4f();
    if (inverseOnly)
    {
        std::memcpy(target, inverse.m_Data, 64);
        return;
    }
    std::memcpy(target, matrix.m_Data, 64);
    if (withInverse)
        std::memcpy(target + 64, inverse.m_Data, 64);
}

// Gate for both pack functions, which also keeps counts within the 32-element arrays of
// WriteValue. Integers are limited to 4 elements; a 3x3 matrix has 9 and is refused for every
// type. Both callers get the same answer, as fromNodes changes nothing.
bool IsHandledCount(uint8_t dataType, uint8_t count, bool fromNodes)
{
    switch (dataType)
    {
    case kInstancedFloat: return count == 1 || count == 2 || count == 3 || count == 4 || count == 6 || count == 8 || count == 12 || count == 16 || count == 32;
    case kInstancedHalf:
        return count == 1 || count == 2 || count == 3 || count == 4 || count == 6 || count == 8 || count == 12 || count == 16 || count == 32;
    case kInstancedInt: return count >= 1 && count <= 4;
    default: (void)fromNodes; return false;
    }
}

// An index past the queue gives null, which the helpers below turn into no property block and hash
// 0.
const RenderNode* NodeOf(const RenderNodeQueue& queue, const BatchEntry& entry)
{
    return entry.nodeIndex < uint32_t(queue.GetNodeCount()) ? &queue.GetNode(int32_t(entry.nodeIndex)) : nullptr;
}

const ShaderPropertyStore* BlockOf(const RenderNode* node) { return node != nullptr ? node->renderData.propertyBlock : nullptr; }
int32_t LayoutHashOf(const RenderNode* node) { return node != nullptr ? node->propertyBlockSummary[1] : 0; }

// The array lookup of PackFromArrays: instance-store elements while the array lasts, then the
// material value or zero.
void PackArrayLookup(const InstancedProperty& record, uint8_t* const* pointers, uint32_t first, uint32_t count,
                     const ShaderPropertyStore* material, const ShaderPropertyStore* instanceStore)
{
    // The step between store elements and the size of the value differ. A three-component vector
    // copies 12 bytes but its elements lie 16 apart, so element 5 is read at offset + 80.
    const uint32_t elementBytes = ShapeBytes(record);
    const uint32_t valueBytes = record.elementCount * 4u;
    int32_t index = -1;
    uint32_t offset = 0;
    const int found = record.FindValue(instanceStore, material, index, offset);
    uint32_t arrayEnd = first;
    if (found == 0)
    {
        const int32_t length = std::max(instanceStore->GetArrayCountAt(index), 1);
        // The clamp keeps the end inside this chunk. With first 500, count 500 and an array of
        // 600, elements 500 to 599 fill slots 0 to 99 and the other 400 slots get the fallback. An
        // array of 300 clamps to 500 and supplies nothing here.
        arrayEnd = std::clamp<uint32_t>(uint32_t(length), first, first + count);
        for (uint32_t i = first; i < arrayEnd; ++i)
            WriteValue(Slot(pointers, record, i - first), record.DataType(), StoreValue(instanceStore, offset + i * elementBytes, valueBytes),
                       record.elementCount);
    }
    if (arrayEnd == first + count)
        return;
    // A found array that is too short still needs a material search, because FindValue stops at
    // the instance store. That search overwrites index and offset, so it must come after the loop
    // above.
    const float* fallback = kZeroBlock;
    if (found == 1)
        fallback = StoreValue(material, offset, valueBytes);
    else if (found == 0 && record.FindMaterialValue(material, index, offset) == 1)
        fallback = StoreValue(material, offset, valueBytes);
    for (uint32_t i = arrayEnd; i < first + count; ++i)
        WriteValue(Slot(pointers, record, i - first), record.DataType(), fallback, record.elementCount);
}

// The node lookup of PackFromNodes: one search per run of equal property-block layouts.
void PackNodeLookup(const InstancedProperty& record, uint8_t* const* pointers, uint32_t first, uint32_t count,
                    const ShaderPropertyStore* material, const BatchEntry* entries, const RenderNodeQueue& queue)
{
    const uint32_t valueBytes = record.elementCount * 4u;
    uint32_t i = 0;
    while (i < count)
    {
        // The first node of a run does the search for all nodes with the same layout hash. Hashes
        // 7, 7, 9 cost two searches instead of three.
        const RenderNode* head = NodeOf(queue, entries[first + i]);
        const int32_t hash = LayoutHashOf(head);
        int32_t index = -1;
        uint32_t offset = 0;
        // When the block has the property, the offset found here is reused for each node of the
        // run, which holds only because equal hashes mean equal layouts. The value itself is still
        // read from each node's own block.
        const int found = record.FindValue(BlockOf(head), material, index, offset);
        const float* shared = found == 1 ? StoreValue(material, offset, valueBytes) : kZeroBlock;
        // The body runs before the hash is compared, so every pass of the outer loop packs at
        // least one node and moves on.
        do
        {
            const RenderNode* node = NodeOf(queue, entries[first + i]);
            const float* value = found == 0 ? StoreValue(BlockOf(node), offset, valueBytes) : shared;
            WriteValue(Slot(pointers, record, i), record.DataType(), value, record.elementCount);
            ++i;
        } while (i < count && LayoutHashOf(NodeOf(queue, entries[first + i])) == hash);
    }
}

// Writes sprite colour, flip or both. Only the first entry is checked for being a sprite, so the
// batch must hold nodes of one draw callback. If the check fails, it has logged a warning and the
// slots stay unwritten.
void PackSpriteValues(const InstancedProperty& record, uint8_t* const* pointers, uint32_t first, uint32_t count, const BatchEntry* entries,
                      const RenderNodeQueue& queue, bool color, bool flip)
{
    if (!CheckSpriteRendererNode(entries[first].nodeIndex, queue))
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode* node = NodeOf(queue, entries[first + i]);
        // Zeroed first, so a node without custom data packs colour 0 and no flip. Otherwise the
        // custom data must begin with a SpriteNodeInstanceValues, since its leading bytes are
        // copied as one.
        SpriteNodeInstanceValues values{};
        if (node != nullptr && node->customData != nullptr)
            std::memcpy(&values, node->customData, sizeof(values));
        float packed[6];
        uint32_t n = 0;
        if (color)
            for (float component : values.color)
                packed[n++] = component;
        if (flip)
        {
            // Turns the flag into a sign: 1 - 2 × 1 = -1 when flipped and 1 - 2 × 0 = 1 when not.
            packed[n++] = 1.0f - 2.0f * float(values.flipX != 0);
            packed[n++] = 1.0f - 2.0f * float(values.flipY != 0);
        }
        WriteValue(Slot(pointers, record, i), record.DataType(), packed, n);
    }
}
} // namespace

// Kinds past the end of the name table have no name of their own and give -1.
int32_t InstancedBuiltinNameId(InstancedPropertyKind kind)
{
    return kind < kInstancedBuiltinKindCount ? s_BuiltinNames[kind].GetId() : -1;
}
int32_t BaseInstanceIdNameId() { return s_BaseInstanceId.GetId(); }
int32_t ObjectToWorldArrayNameId() { return s_BuiltinNames[kInstancedObjectToWorld].GetId(); }

// Positive fades are rounded down to sixteenths and capped at 15/16: 0.3 becomes floor(4.8) / 16 =
// 0.25, and 1.0 becomes 0.9375. Zero and negative fades only change sign, so -0.3 gives 0.3 and is
// not rounded.
float QuantizeInstancedLODFade(float fade)
{
    if (fade <= 0.0f)
        return -fade;
    return std::min(std::floor(16.0f * fade), 15.0f) / 16.0f;
}

void SetSpriteRendererNodeDrawCallback(SpriteNodeDrawCallback callback) { s_SpriteNodeDraw = callback; }

// Tells a sprite node by its draw callback. On failure it logs the warning itself, with instance
// ID 0 when the index is outside the queue, so callers need only stop.
bool CheckSpriteRendererNode(uint32_t nodeIndex, const RenderNodeQueue& queue)
{
    const RenderNode* node = nodeIndex < uint32_t(queue.GetNodeCount()) ? &queue.GetNode(int32_t(nodeIndex)) : nullptr;
    if (node != nullptr && s_SpriteNodeDraw != nullptr && node->drawCallback == s_SpriteNodeDraw)
        return true;
    MORIX_LOG_WARNING_OBJECT(node != nullptr ? node->rendererInstanceID : 0, kSpriteMessage);
    return false;
}

// The result says where the value lies: 0 for the given store, 1 for the material, 2 for neither.
// The offset counts from the value bytes of that store, so it must not be used with the other one.
// The store wins when both have the property.
int InstancedProperty::FindValue(const ShaderPropertyStore* store, const ShaderPropertyStore* material, int32_t& index,
                                 uint32_t& offset) const
{
    if (store != nullptr && store->GetEntryCount() > 0)
    {
        const int32_t found = SearchKind(*store, nameId, KindOfShape(Shape()));
        if (found >= 0)
        {
            index = found;
            offset = store->GetValueOffsetAt(found);
            return 0;
        }
    }
    return FindMaterialValue(material, index, offset);
}

int InstancedProperty::FindMaterialValue(const ShaderPropertyStore* material, int32_t& index, uint32_t& offset) const
{
    if (material != nullptr)
    {
        const int32_t found = SearchKind(*material, nameId, KindOfShape(Shape()));
        if (found >= 0)
        {
            index = found;
            offset = material->GetValueOffsetAt(found);
            return 1;
        }
    }
    // Resets both outputs, so nothing from an earlier search is left behind on a miss.
    index = -1;
    offset = 0;
    return 2;
}

// Inserts a record for one declared property. With offsets 0 and 64 in a buffer, a property at 16
// goes between them, while a second one at 64 returns null. The returned pointer goes into the
// record array, so the next Add or MergeAdjacent may invalidate it. Offset and stride are kept in
// 16 bits and must stay below 65536.
InstancedProperty* InstancedPropertyList::Add(int32_t nameId, uint8_t bufferIndex, int32_t typeCode, int32_t rows, int32_t columns,
                                              int32_t stride, int32_t offset)
{
    // 1. Records stay in buffer and offset order; a location declared twice is kept once.
    size_t at = 0;
    while (at < m_Records.size() && !(m_Records[at].bufferIndex >= bufferIndex && m_Records[at].offset >= offset))
        ++at;
    if (at < m_Records.size() && m_Records[at].bufferIndex == bufferIndex && m_Records[at].offset == offset)
        return nullptr;
    // 2.
    InstancedProperty fresh;
    fresh.nameId = nameId;
    fresh.bufferIndex = bufferIndex;
    m_Records.insert(m_Records.begin() + at, fresh);
    InstancedProperty& record = m_Records[at];
    // 3.
    for (int kind = 0; kind < kInstancedBuiltinKindCount; ++kind)
        if (nameId == s_BuiltinNames[kind].GetId())
        {
            record.kind = uint8_t(kind);
            break;
        }
    // 4.
    uint8_t dataType;
    switch (typeCode)
    {
    case 0: dataType = kInstancedFloat; break;
    case 1:
    case 5: dataType = kInstancedInt; break;
    case 3: dataType = kInstancedHalf; break;
    default: return nullptr;
    }
    // 5, 6.
    const uint8_t shape = rows < 2 ? (columns == 1 ? kInstancedScalar : kInstancedVector) : kInstancedMatrix;
    // The data type sits in the low four bits and the shape above them.
    record.format = uint8_t(dataType | (shape << 4));
    record.elementCount = uint8_t(rows * columns);
    record.offset = uint16_t(offset);
    // A stride of 0 means tightly packed values: a 4x4 float matrix gets 16 × 4 = 64.
    record.stride = uint16_t(stride != 0 ? stride : record.elementCount * kInstancedElementBytes[dataType]);
    return &record;
}

// Adds one record covering two neighbours and flags both, so that a pack function can write them
// together. Two float 4x4 matrices at offsets 0 and 64 with stride 128 become one record of 32
// elements at offset 0. Nothing changes unless both kinds are present, share buffer, stride and
// data type, and the second starts exactly where the first ends.
void InstancedPropertyList::MergeAdjacent(uint8_t first, uint8_t second, uint8_t merged)
{
    int64_t a = -1, b = -1;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        if (m_Records[i].Kind() == first)
            a = int64_t(i);
        if (m_Records[i].Kind() == second)
            b = int64_t(i);
    }
    if (a < 0 || b < 0)
        return;
    InstancedProperty& ra = m_Records[size_t(a)];
    InstancedProperty& rb = m_Records[size_t(b)];
    if (ra.bufferIndex != rb.bufferIndex || ra.stride != rb.stride || ra.DataType() != rb.DataType() || ra.End() != rb.offset)
        return;
    ra.kind |= kInstancedMergedFlag;
    rb.kind |= kInstancedMergedFlag;
    InstancedProperty record;
    // The merged record has no name, so it can be packed by its kind only and never through a
    // property lookup.
    record.nameId = -1;
    record.bufferIndex = ra.bufferIndex;
    record.kind = merged;
    record.format = uint8_t(ra.DataType() | (kInstancedScalar << 4));
    record.elementCount = uint8_t(ra.elementCount + rb.elementCount);
    record.offset = ra.offset;
    record.stride = ra.stride;
    // Inserted in front of the first half, whose offset it shares. This comes last because it may
    // move the array and leave ra and rb dangling.
    m_Records.insert(m_Records.begin() + a, record);
}

void InstancedPropertyList::Clear(bool freeMemory)
{
    if (freeMemory)
        m_Records.ReleaseStorage();
    else
        m_Records.clear();
}

// Packs instances first to first + count - 1 into slots 0 to count - 1: source arrays are indexed
// from first, the buffers from 0. Sprite values and LOD fade have no special case here and are
// looked up by name like any other property.
void InstancedPropertyList::PackFromArrays(const InstancedProperty* records, size_t recordCount, uint8_t* const* pointers, uint32_t first,
                                           uint32_t count, const ShaderPropertyStore* material, const Matrix4x4f* matrices,
                                           const ShaderPropertyStore* instanceStore)
{
    for (size_t r = 0; r < recordCount; ++r)
    {
        const InstancedProperty& record = records[r];
        const uint8_t kind = record.Kind();
        // Sprite colour and flip go separately here; the matrix pair through its merged record.
        if (kind == kInstancedSpriteColorFlip)
            continue;
        if (record.IsMerged() && kind != kInstancedSpriteFlip && kind != kInstancedSpriteColor)
            continue;
        const uint8_t type = record.DataType();
        const uint8_t n = record.elementCount;
        if (!IsHandledCount(type, n, false))
        {
            ReportUnsupported(record);
            continue;
        }
        if (type == kInstancedFloat && n == 16 && (kind == kInstancedObjectToWorld || kind == kInstancedWorldToObject))
        {
            // Without matrices the slots are left as they are.
            for (uint32_t i = 0; i < count; ++i)
                if (matrices != nullptr)
                    WriteMatrixPair(Slot(pointers, record, i), matrices[first + i], false, kind == kInstancedWorldToObject);
            continue;
        }
        // Besides the merged matrix pair no record of 32 elements can be filled, so others are
        // reported.
        if (n == 32)
        {
            if (type != kInstancedFloat || kind != kInstancedObjectToWorldPair)
            {
                ReportUnhandled(record);
                continue;
            }
            for (uint32_t i = 0; i < count; ++i)
                if (matrices != nullptr)
                    WriteMatrixPair(Slot(pointers, record, i), matrices[first + i], true, false);
            continue;
        }
        PackArrayLookup(record, pointers, first, count, material, instanceStore);
    }
}

void InstancedPropertyList::PackFromNodes(const InstancedProperty* records, size_t recordCount, uint8_t* const* pointers, uint32_t first,
                                          uint32_t count, const ShaderPropertyStore* material, const BatchEntry* entries,
                                          const RenderNodeQueue& queue)
{
    // Needed because the sprite path looks at the first entry before its loop.
    if (count == 0)
        return;
    for (size_t r = 0; r < recordCount; ++r)
    {
        const InstancedProperty& record = records[r];
        // Here both merged forms are written through their joint record, so flagged halves are
        // always skipped, unlike in PackFromArrays.
        if (record.IsMerged())
            continue;
        const uint8_t kind = record.Kind();
        const uint8_t type = record.DataType();
        const uint8_t n = record.elementCount;
        if (!IsHandledCount(type, n, true))
        {
            ReportUnsupported(record);
            continue;
        }
        // Only properties without a built-in kind are searched by name; the kinds below take their
        // values from fields of the node.
        if (kind == kInstancedOtherProperty)
        {
            if (n == 32)
                ReportUnhandled(record);
            else
                PackNodeLookup(record, pointers, first, count, material, entries, queue);
            continue;
        }
        // Each built-in kind is accepted only with its expected element count and type. A flip
        // declared with 4 elements, for example, falls through to the report at the end.
        const bool halfOrFloat = type == kInstancedFloat || type == kInstancedHalf;
        if (halfOrFloat && n == 2 && kind == kInstancedSpriteFlip)
            PackSpriteValues(record, pointers, first, count, entries, queue, false, true);
        else if (halfOrFloat && n == 4 && kind == kInstancedSpriteColor)
            PackSpriteValues(record, pointers, first, count, entries, queue, true, false);
        else if (halfOrFloat && n == 6 && kind == kInstancedSpriteColorFlip)
            PackSpriteValues(record, pointers, first, count, entries, queue, true, true);
        else if (type == kInstancedFloat && n == 1 && kind == kInstancedLODFade)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                const RenderNode* node = NodeOf(queue, entries[first + i]);
                const float fade = QuantizeInstancedLODFade(node != nullptr ? node->lodFade : 0.0f);
                WriteValue(Slot(pointers, record, i), kInstancedFloat, &fade, 1);
            }
        }
        else if (type == kInstancedFloat &&
                 ((n == 16 && (kind == kInstancedObjectToWorld || kind == kInstancedWorldToObject)) || (n == 32 && kind == kInstancedObjectToWorldPair)))
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                const RenderNode* node = NodeOf(queue, entries[first + i]);
                // One call serves all three matrix kinds: 32 elements ask for matrix and inverse,
                // and the world-to-object kind for the inverse alone. An entry without a node
                // packs the default matrix, so its slot does not keep old data.
                WriteMatrixPair(Slot(pointers, record, i), node != nullptr ? node->renderData.worldMatrix : kZeroMatrix, n == 32,
                                kind == kInstancedWorldToObject);
            }
        }
        else
            ReportUnhandled(record);
    }
}
} // namespace morix
