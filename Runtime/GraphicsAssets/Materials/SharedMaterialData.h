#pragma once
// SharedMaterialData: the runtime record of a Material: the property store its shader's
// programs read, its keywords, two state keys, override tags, disabled passes and the cache
// of recorded pass applications. The material holds one reference; render nodes built for a
// frame take their own (Material::AcquireSharedData), and every material change first makes
// the material the only holder (Material::UnshareData), so a record held by a node never
// changes under it.
//
// The pass cache keeps, per pass applied through it, up to four device command lists each
// keyed by the keyword set it was recorded with; a lookup replays a list instead of applying
// the pass again. Any change of the material's property values drops the cache; keyword
// changes keep it, the keyword set being the key.
//
// Threads: created, changed and applied on the main thread. The reference count is atomic:
// the holder that drops the last reference, on any thread, destroys the record with its store
// and its command lists and frees it with its label.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxDevice/Base/GfxDisplayList.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
class RenderLoopGrabTextures;
class RuntimeSubProgram;
class Shader;
class ShaderPass;
class ShaderPassContext;
struct RenderStateBlock;

enum SharedMaterialFlags : uint8_t
{
    kPropertiesValid = 1 << 0,
    kInstancingEnabled = 1 << 1,
    kStateKeysDirty = 1 << 2,
};

// One cached application of a pass.
struct PassCacheSlot
{
    RecordedCommandList* commands = nullptr;
    ShaderKeywordSet keywords;
    RuntimeSubProgram* stagePrograms[kShaderStageSlotCount] = {};
};

// The cached applications of one pass: order lists the slot numbers, most recent first, each
// with bit 7 set while its slot is in use; order[3] names the slot a new recording replaces.
struct PassCacheRecord
{
    static constexpr uint8_t kSlotInUse = 0x80;
    static constexpr uint8_t kSlotMask = 0x7F;
    static constexpr int kSlotCount = 4;

    PassCacheSlot slots[kSlotCount];
    uint8_t order[kSlotCount] = {3, 2, 1, 0};

    // The slot whose keywords equal the set among those in use, -1 when none; a hit moves the
    // slot to the front of order.
    int Lookup(const ShaderKeywordSet& keywords);
    // Takes over the list's reference; fills the slot order[3] names and puts it in front.
    void Store(RecordedCommandList* commands, const ShaderKeywordSet& keywords, RuntimeSubProgram* const (&stagePrograms)[kShaderStageSlotCount]);
    // Every slot cleared, order back to 3, 2, 1, 0 unused.
    void Reset();
    void ResetOrder();
    static void ClearSlot(PassCacheSlot& slot);
};

class SharedMaterialData
{
public:
    // Fresh: one reference, an empty store under "Material", no shader, no flags.
    explicit SharedMaterialData(MemoryLabel label);
    // The copy-on-write copy of a record: everything but the pass cache, one reference.
    SharedMaterialData(MemoryLabel label, const SharedMaterialData& source);
    virtual ~SharedMaterialData();
    SharedMaterialData(const SharedMaterialData&) = delete;
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    // Allocated aligned to 16 under kMemMaterial.
    static SharedMaterialData* Create();
    static SharedMaterialData* CreateCopy(const SharedMaterialData& source);

    void AddReference() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys and frees the record. Any thread.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_acquire); }

    bool HasFlag(SharedMaterialFlags flag) const { return (flags & flag) != 0; }
    void SetFlag(SharedMaterialFlags flag, bool set) { flags = set ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }

    // ---- Pass cache.

    void InvalidatePassCache();
    PassCacheRecord& FindOrAddPassRecord(ShaderPass* pass);
    // Applies the pass for one draw through the cache (context's keywords already hold the
    // material's); the value ShaderPass::Apply gives, -1 when the pass applies no programs.
    int32_t ApplyPassCached(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool useCache,
                            RenderLoopGrabTextures* grabTextures, RuntimeSubProgram** stageProgramsOut, const RenderStateBlock* overrides);
    // ORs keywords into the context's, applies, and puts the context's words back exactly.
    int32_t ApplyPassWithMaterialKeywords(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool useCache,
                                          RenderLoopGrabTextures* grabTextures, RuntimeSubProgram** stageProgramsOut,
                                          const RenderStateBlock* overrides);
    int32_t ApplyPass(ShaderPassContext& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool useCache,
                      RenderLoopGrabTextures* grabTextures, RuntimeSubProgram** stageProgramsOut, const RenderStateBlock* overrides)
    {
        return ApplyPassWithMaterialKeywords(context, shader, pass, passIndex, useCache, grabTextures, stageProgramsOut, overrides);
    }
    const dynamic_array<ShaderPass*>& GetCachedPasses() const { return cachedPasses; }
    const dynamic_array<PassCacheRecord>& GetPassCacheRecords() const { return passCacheRecords; }

    // ---- Override tags and disabled passes.

    // 0 when absent.
    int32_t FindOverrideTag(int32_t tagId) const;
    // A value below 1 removes the pair; otherwise inserts at its sorted place or replaces.
    void SetOverrideTag(int32_t tagId, int32_t valueId);

    struct TagPair
    {
        int32_t tag;
        int32_t value;
    };

    MemoryLabel label;
    std::atomic<int32_t> refCount{1};
    Shader* shader = nullptr;
    ShaderPropertyStore properties;
    ShaderKeywordSet keywords;
    int32_t shadowCasterHash = 0;
    int32_t stateKey = 0;
    uint8_t flags = 0;
    InstanceID ownerMaterial = 0;
    dynamic_array<int32_t> disabledShaderPasses;
    dynamic_array<TagPair> stringTagMap;

private:
    dynamic_array<ShaderPass*> cachedPasses{kMemDynamicArray};
    dynamic_array<PassCacheRecord> passCacheRecords{kMemDynamicArray};
};
} // namespace morix
