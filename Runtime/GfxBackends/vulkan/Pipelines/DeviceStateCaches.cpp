/*
 * Interns render states: a caller's description is rebuilt as a packed key, looked up in that
 * kind's hash table and, on a miss, turned into a heap object built from the key alone.
 * Make*StateDesc and Create*StateObject are inverse copies and have to agree on the place of each
 * byte. StateCache::FindOrCreate tries a shared lock first and takes the exclusive one only when
 * the key was not found. Growth moves the object pointers into a larger table, so addresses handed
 * out earlier stay valid. Create has to run before the first lookup, because FindOrCreate uses the
 * map without testing it for null.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/DeviceStateCaches.h"

#include <xxhash.h>

#include <cstring>
#include <sparsehash/dense_hash_map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr uint32_t kStateKeyHashSeed = 0x8f37154bu;
constexpr size_t kInitialBucketCount = 32;

// Hashing and comparison read the whole record, so a padding byte would become part of the key.
// The sizes prove there is none: the raster key, for instance, is 4 + 4 + 4 + 1 bytes plus the 3
// named unused ones, 16 in all.
static_assert(sizeof(BlendStateDesc) == kGfxMaxRenderTargets * 7 + 2);
static_assert(sizeof(DepthStateDesc) == 2);
static_assert(sizeof(StencilStateDesc) == 11);
static_assert(sizeof(RasterStateDesc) == 16);

template<class Key>
struct StateKeyHasher
{
    // Works on raw bytes, not on values: slope biases of 0.0 and -0.0 are equal as floats but
    // differ in bytes, so they lead to two separate objects.
    size_t operator()(const Key& key) const { return XXH32(&key, sizeof(Key), kStateKeyHashSeed); }
};

template<class Key>
struct StateKeyEqual
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

// Builds the two marker keys the hash table reserves for its own bookkeeping; see Map.
template<class Key>
Key FilledKey(uint8_t byte)
{
    Key key;
    std::memset(&key, byte, sizeof(Key));
    return key;
}

// The byte order here (compare, pass, fail, depth fail) is the one FaceOf reads back; change both
// together.
void CopyFace(uint8_t (&to)[4], const GfxStencilFaceState& face)
{
    to[0] = face.compare;
    to[1] = face.passOperation;
    to[2] = face.failOperation;
    to[3] = face.depthFailOperation;
}

GfxStencilFaceState FaceOf(const uint8_t (&from)[4])
{
    GfxStencilFaceState face;
    face.compare = from[0];
    face.passOperation = from[1];
    face.failOperation = from[2];
    face.depthFailOperation = from[3];
    return face;
}

// The smallest power of two, at least 32, whose half exceeds the entries to hold: the map's own
// growth rule.
size_t GrownBucketCount(size_t entries)
{
    // 16 entries do not fit 32 buckets under this strict rule, since 32 / 2 <= 16, so the answer
    // is 64; 17 entries also give 64, and 32 entries give 128.
    size_t buckets = kInitialBucketCount;
    while (buckets / 2 <= entries)
        buckets *= 2;
    return buckets;
}
} // namespace

BlendStateDesc MakeBlendStateDesc(const GfxBlendState& state)
{
    BlendStateDesc key;
    std::memset(&key, 0, sizeof(key));
    // Each target goes into the key even when separateRenderTargetBlend is 0, so two states that
    // differ only in a later target are two keys and two objects.
    for (int target = 0; target < kGfxMaxRenderTargets; ++target)
    {
        const GfxRenderTargetBlendState& from = state.renderTargets[target];
        uint8_t* to = key.renderTargets[target];
        to[0] = from.writeMask;
        to[1] = from.sourceFactor;
        to[2] = from.destinationFactor;
        to[3] = from.sourceAlphaFactor;
        to[4] = from.destinationAlphaFactor;
        to[5] = from.operation;
        to[6] = from.alphaOperation;
    }
    key.separateRenderTargetBlend = state.separateRenderTargetBlend;
    key.alphaToMask = state.alphaToMask;
    return key;
}

DepthStateDesc MakeDepthStateDesc(const GfxDepthState& state)
{
    DepthStateDesc key;
    std::memset(&key, 0, sizeof(key));
    key.depthWrite = state.depthWrite;
    key.depthFunction = state.depthFunction;
    return key;
}

StencilStateDesc MakeStencilStateDesc(const GfxStencilState& state)
{
    StencilStateDesc key;
    std::memset(&key, 0, sizeof(key));
    key.enabled = state.enabled;
    key.readMask = state.readMask;
    key.writeMask = state.writeMask;
    CopyFace(key.front, state.front);
    CopyFace(key.back, state.back);
    return key;
}

RasterStateDesc MakeRasterStateDesc(const GfxRasterState& state)
{
    RasterStateDesc key;
    // Also clears the three unused bytes, which no line below writes; left unset they would make
    // equal states hash and compare as different.
    std::memset(&key, 0, sizeof(key));
    key.cullMode = state.cullMode;
    key.depthBias = state.depthBias;
    key.slopeScaledDepthBias = state.slopeScaledDepthBias;
    key.depthClip = state.depthClip;
    return key;
}

DeviceBlendState* CreateBlendStateObject(const BlendStateDesc& key)
{
    DeviceBlendState* object = MORIX_NEW(DeviceBlendState, kMemGfxDevice);
    for (int target = 0; target < kGfxMaxRenderTargets; ++target)
    {
        // The indices mirror MakeBlendStateDesc: byte 0 is the write mask, 1 to 4 the factors, 5
        // and 6 the operations.
        const uint8_t* from = key.renderTargets[target];
        GfxRenderTargetBlendState& to = object->sourceState.renderTargets[target];
        to.writeMask = from[0];
        to.sourceFactor = from[1];
        to.destinationFactor = from[2];
        to.sourceAlphaFactor = from[3];
        to.destinationAlphaFactor = from[4];
        to.operation = from[5];
        to.alphaOperation = from[6];
    }
    object->sourceState.separateRenderTargetBlend = key.separateRenderTargetBlend;
    object->sourceState.alphaToMask = key.alphaToMask;
    return object;
}

DeviceDepthState* CreateDepthStateObject(const DepthStateDesc& key)
{
    DeviceDepthState* object = MORIX_NEW(DeviceDepthState, kMemGfxDevice);
    object->sourceState.depthWrite = key.depthWrite;
    object->sourceState.depthFunction = key.depthFunction;
    return object;
}

DeviceStencilState* CreateStencilStateObject(const StencilStateDesc& key)
{
    DeviceStencilState* object = MORIX_NEW(DeviceStencilState, kMemGfxDevice);
    object->sourceState.enabled = key.enabled;
    object->sourceState.readMask = key.readMask;
    object->sourceState.writeMask = key.writeMask;
    object->sourceState.front = FaceOf(key.front);
    object->sourceState.back = FaceOf(key.back);
    return object;
}

DeviceRasterState* CreateRasterStateObject(const RasterStateDesc& key)
{
    DeviceRasterState* object = MORIX_NEW(DeviceRasterState, kMemGfxDevice);
    object->sourceState.cullMode = key.cullMode;
    object->sourceState.depthBias = key.depthBias;
    object->sourceState.slopeScaledDepthBias = key.slopeScaledDepthBias;
    object->sourceState.depthClip = key.depthClip;
    return object;
}

template<class Key, class Object>
struct StateCache<Key, Object>::Map
{
    using Table = google::dense_hash_map<Key, Object*, StateKeyHasher<Key>, StateKeyEqual<Key>,
                                         LabelledAllocator<std::pair<const Key, Object*>, kMemGfxDevice>>;

    // A table of exactly bucketCount buckets (a power of two of at least 32): asking for one
    // entry fewer than half of them gives that count.
    explicit Map(size_t bucketCount) : table(bucketCount / 2 - 1)
    {
        // The table needs its empty key before the first insertion. Neither marker may ever be
        // looked up or inserted as a real key, so no description may consist wholly of 0xFE or
        // wholly of 0xFF bytes.
        table.set_empty_key(FilledKey<Key>(0xFE));
        table.set_deleted_key(FilledKey<Key>(0xFF));
    }
    Table table;
};

template<class Key, class Object>
void StateCache<Key, Object>::Create()
{
    m_Map = MORIX_NEW(Map, kMemGfxDevice, kInitialBucketCount);
}

// Leaves the table full of dangling pointers, so the caller must hold the write lock and discard
// the map straight afterwards, as Destroy does.
template<class Key, class Object>
void StateCache<Key, Object>::FreeObjects()
{
    for (auto& entry : m_Map->table)
        MORIX_DELETE(entry.second, kMemGfxDevice);
}

template<class Key, class Object>
void StateCache<Key, Object>::Destroy()
{
    // Makes Destroy harmless on a cache that was never created or is already destroyed.
    if (m_Map == nullptr)
        return;
    {
        WriteLockScope lock(m_Lock);
        FreeObjects();
        MORIX_DELETE(m_Map, kMemGfxDevice);
        // An empty table replaces the old one before the lock is released, so m_Map does not point
        // at freed memory when the lock is let go.
        m_Map = MORIX_NEW(Map, kMemGfxDevice, kInitialBucketCount);
    }
    MORIX_DELETE(m_Map, kMemGfxDevice);
    m_Map = nullptr;
}

// Returns the one object for the key. `create` runs at most once per call and under the write
// lock, so it must not call back into the same cache.
template<class Key, class Object>
const Object* StateCache<Key, Object>::FindOrCreate(const Key& key, CreateFunction create)
{
    {
        ReadLockScope lock(m_Lock);
        if (!m_Map->table.empty())
        {
            const auto found = m_Map->table.find(key);
            // A stored null is not answered here; it falls through to the second lookup, which
            // returns it as it is.
            if (found != m_Map->table.end() && found->second != nullptr)
                return found->second;
        }
    }
    WriteLockScope lock(m_Lock);
    typename Map::Table& table = m_Map->table;
    // Another thread may have added the key between the release of the read lock and the grant of
    // this one. Without the second lookup the key would get two objects, and comparing states by
    // address would fail.
    const auto found = table.find(key);
    if (found != table.end())
        return found->second;
    const size_t live = table.size();
    // Entries may fill up to half of the buckets: with 32, the 16th is still inserted in place (15
    // + 1 <= 16), while the 17th takes the growth path to 64.
    if (live + 1 <= table.bucket_count() / 2)
    {
        // The slot reference stays valid across create, because the table is not touched in
        // between.
        Object*& slot = table[key];
        slot = create(key);
        return slot;
    }
    // Grow by building the larger table beside the old one; the objects themselves stay.
    Map* grown = MORIX_NEW(Map, kMemGfxDevice, GrownBucketCount(live + 1));
    for (const auto& entry : table)
        grown->table.insert(entry);
    // Frees the table that `table` and `found` refer to; from here on only `grown` may be used.
    MORIX_DELETE(m_Map, kMemGfxDevice);
    m_Map = grown;
    Object* object = create(key);
    grown->table.insert(std::make_pair(key, object));
    return object;
}

template<class Key, class Object>
size_t StateCache<Key, Object>::GetBucketCount()
{
    ReadLockScope lock(m_Lock);
    // Answers 0 before Create and after Destroy.
    return m_Map != nullptr ? m_Map->table.bucket_count() : 0;
}

template<class Key, class Object>
size_t StateCache<Key, Object>::GetSize()
{
    ReadLockScope lock(m_Lock);
    return m_Map != nullptr ? m_Map->table.size() : 0;
}

// The member bodies are visible only in this translation unit and the header declares these
// instantiations extern, so a new kind of state needs its own line here or it will not link.
template class StateCache<BlendStateDesc, DeviceBlendState>;
template class StateCache<DepthStateDesc, DeviceDepthState>;
template class StateCache<StencilStateDesc, DeviceStencilState>;
template class StateCache<RasterStateDesc, DeviceRasterState>;

void DeviceStateCaches::Create()
{
    blend.Create();
    depth.Create();
    stencil.Create();
    raster.Create();
}

void DeviceStateCaches::Destroy()
{
    blend.Destroy();
    depth.Destroy();
    stencil.Destroy();
    raster.Destroy();
}

const DeviceBlendState* DeviceStateCaches::FindOrCreate(const GfxBlendState& state)
{
    // The temporary key lives until the call returns, which is long enough: the table stores its
    // own copy.
    return blend.FindOrCreate(MakeBlendStateDesc(state), &CreateBlendStateObject);
}

const DeviceDepthState* DeviceStateCaches::FindOrCreate(const GfxDepthState& state)
{
    return depth.FindOrCreate(MakeDepthStateDesc(state), &CreateDepthStateObject);
}

const DeviceStencilState* DeviceStateCaches::FindOrCreate(const GfxStencilState& state)
{
    return stencil.FindOrCreate(MakeStencilStateDesc(state), &CreateStencilStateObject);
}

const DeviceRasterState* DeviceStateCaches::FindOrCreate(const GfxRasterState& state)
{
    return raster.FindOrCreate(MakeRasterStateDesc(state), &CreateRasterStateObject);
}
} // namespace morix
