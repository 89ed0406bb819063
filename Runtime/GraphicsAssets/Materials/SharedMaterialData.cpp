/*
 * Manages the counted, copy-on-write record behind a material and replays recorded pass
 * applications where it can. A draw enters through ApplyPassWithMaterialKeywords, which merges
 * keywords for the duration of the call, and goes on to ApplyPassCached. That looks up the pass's
 * record by keyword set and, on a miss, applies the pass and may store the recording. Slots own
 * their command lists, so lists are released when a slot is replaced or the cache is dropped.
 * Override tags are a separate array kept sorted by tag id, on which both tag methods depend.
 */
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"

#include <algorithm>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"

namespace morix
{
// ---- PassCacheRecord

void PassCacheRecord::ClearSlot(PassCacheSlot& slot)
{
    // The slot owns one reference to its list. Its keywords may stay, because Lookup does not
    // compare slots whose in-use bit is clear.
    if (slot.commands != nullptr)
        slot.commands->Release();
    slot.commands = nullptr;
    for (RuntimeSubProgram*& program : slot.stagePrograms)
        program = nullptr;
}

void PassCacheRecord::ResetOrder()
{
    // Writes 3, 2, 1, 0 without in-use bits, so the first Store takes slot 0 from the end.
    for (int i = 0; i < kSlotCount; ++i)
        order[i] = static_cast<uint8_t>(kSlotCount - 1 - i);
}

void PassCacheRecord::Reset()
{
    for (PassCacheSlot& slot : slots)
        ClearSlot(slot);
    ResetOrder();
}

int PassCacheRecord::Lookup(const ShaderKeywordSet& keywords)
{
    // Slots in use always form the front of order, so the first entry without the bit ends the
    // search.
    for (int k = 0; k < kSlotCount && (order[k] & kSlotInUse) != 0; ++k)
    {
        const int slot = order[k] & kSlotMask;
        if (slots[slot].keywords == keywords)
        {
            // Most recent first: a hit moves its slot to the front.
            const uint8_t hit = order[k];
            // Only the entries ahead of the hit move back. With slots 3, 2, 1, 0 all in use, a hit
            // on slot 1 at k = 2 gives 1, 3, 2, 0.
            for (int i = k; i > 0; --i)
                order[i] = order[i - 1];
            order[0] = hit;
            return slot;
        }
    }
    return -1;
}

void PassCacheRecord::Store(RecordedCommandList* commands, const ShaderKeywordSet& keywords,
                            RuntimeSubProgram* const (&stagePrograms)[kShaderStageSlotCount])
{
    // The last entry is an unused slot while there is one, else the least recently used. From 3,
    // 2, 1, 0 the first store fills slot 0 and leaves 0, 3, 2, 1; the second fills slot 1 and
    // leaves 1, 0, 3, 2. A fifth store without hits replaces slot 0.
    const uint8_t victim = order[kSlotCount - 1] & kSlotMask;
    PassCacheSlot& slot = slots[victim];
    ClearSlot(slot);
    slot.commands = commands;
    slot.keywords = keywords;
    std::copy(std::begin(stagePrograms), std::end(stagePrograms), slot.stagePrograms);
    for (int i = kSlotCount - 1; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = static_cast<uint8_t>(victim | kSlotInUse);
}

// ---- SharedMaterialData

SharedMaterialData::SharedMaterialData(MemoryLabel recordLabel)
    : label(recordLabel), properties(kMemMaterial), disabledShaderPasses(kMemMaterial), stringTagMap(kMemMaterial)
{
}

// The reference count is not copied and starts at 1. The cache starts empty too, since its slots
// hold references that belong to the source.
SharedMaterialData::SharedMaterialData(MemoryLabel recordLabel, const SharedMaterialData& source)
    : label(recordLabel),
      shader(source.shader),
      properties(source.properties.GetLabel(), source.properties),
      keywords(source.keywords),
      shadowCasterHash(source.shadowCasterHash),
      stateKey(source.stateKey),
      flags(static_cast<uint8_t>(source.flags & (kPropertiesValid | kInstancingEnabled | kStateKeysDirty))),
      ownerMaterial(source.ownerMaterial),
      disabledShaderPasses(source.disabledShaderPasses.GetLabel()),
      stringTagMap(kMemMaterial)
{
    disabledShaderPasses.assign(source.disabledShaderPasses.begin(), source.disabledShaderPasses.end());
    stringTagMap.assign(source.stringTagMap.begin(), source.stringTagMap.end());
}

SharedMaterialData::~SharedMaterialData()
{
    // Must come before the storage is released: slots hold raw pointers, and only Reset gives
    // their references back.
    InvalidatePassCache();
    cachedPasses.ReleaseStorage();
    passCacheRecords.ReleaseStorage();
}

SharedMaterialData* SharedMaterialData::Create()
{
    // Returns null when the allocation fails, so no constructor runs on a null pointer.
    void* memory = MORIX_MALLOC_ALIGNED(kMemMaterial, sizeof(SharedMaterialData), 16);
    return memory != nullptr ? new (memory) SharedMaterialData(kMemMaterial) : nullptr;
}

SharedMaterialData* SharedMaterialData::CreateCopy(const SharedMaterialData& source)
{
    // The copy takes the source's label for both the allocation and the record, so that Release
    // frees it under the label it was allocated with.
    void* memory = MORIX_MALLOC_ALIGNED(source.label, sizeof(SharedMaterialData), 16);
    return memory != nullptr ? new (memory) SharedMaterialData(source.label, source) : nullptr;
}

void SharedMaterialData::Release()
{
    // fetch_sub gives the count before the drop, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' earlier writes visible before destruction.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the label is a member and is gone once the destructor has run.
    const MemoryLabel recordLabel = label;
    this->~SharedMaterialData();
    MORIX_FREE(recordLabel, this);
}

void SharedMaterialData::InvalidatePassCache()
{
    // Lists are released before the sizes drop to 0, as shrinking the arrays does not release
    // them.
    for (PassCacheRecord& record : passCacheRecords)
        record.Reset();
    // The storage stays: a material changed every frame does not reallocate its cache.
    passCacheRecords.resize_uninitialized(0);
    cachedPasses.resize_uninitialized(0);
}

// The two arrays run in parallel: record i belongs to pass i, so they must grow and shrink
// together. The returned reference holds only until the next add, which may move the records.
PassCacheRecord& SharedMaterialData::FindOrAddPassRecord(ShaderPass* pass)
{
    for (size_t i = 0; i < cachedPasses.size(); ++i)
    {
        if (cachedPasses[i] == pass)
            return passCacheRecords[i];
    }
    cachedPasses.push_back(pass);
    passCacheRecords.push_back(PassCacheRecord());
    return passCacheRecords.back();
}

int32_t SharedMaterialData::ApplyPassCached(ShaderPassContext& context, Shader* passShader, ShaderPass* pass, int32_t passIndex,
                                            bool useCache, RenderLoopGrabTextures* grabTextures, RuntimeSubProgram** stageProgramsOut,
                                            const RenderStateBlock* overrides)
{
    // In the two job modes the pass is applied directly, without creating a record. Overrides
    // bypass the cache as well, because they are not part of its key and a replay would ignore
    // them.
    const GfxThreadingMode mode = GetGfxThreadingMode();
    const bool cacheUsable =
        mode != kGfxThreadingModeLegacyJobs && mode != kGfxThreadingModeNativeJobs && useCache && overrides == nullptr && pass != nullptr;
    GfxDevice* device = CurrentGfxDevice();
    PassCacheRecord* record = nullptr;
    if (cacheUsable)
    {
        record = &FindOrAddPassRecord(pass);
        const int hit = record->Lookup(context.keywords);
        if (hit >= 0)
        {
            PassCacheSlot& slot = record->slots[hit];
            // A slot in use has a list, since Store is reached only with a non-null one. The list
            // is replayed with the current context's properties.
            slot.commands->Replay(&context.properties);
            if (stageProgramsOut != nullptr)
                std::copy(std::begin(slot.stagePrograms), std::end(slot.stagePrograms), stageProgramsOut);
            // Entry 1 is the vertex program. Its input channel mask is the result of a replay, or
            // -1 when the pass has none.
            RuntimeSubProgram* vertex = slot.stagePrograms[1];
            return vertex != nullptr ? vertex->GetVertexInputChannelMask() : -1;
        }
    }

    // Grab passes capture the target at each draw and property-bound state is resolved per
    // application: neither can be replayed.
    bool recording = false;
    // A record exists only when pass is non-null, so the pointer may be used further along this
    // condition.
    if (record != nullptr && device != nullptr && pass->GetKind() != kShaderPassGrab && pass->GetState().GetStatePropertyIds().empty())
        recording = device->BeginRecording();

    // Starts as nulls, so a null pass gives the caller null programs and the result -1.
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    const int32_t result = pass != nullptr ? pass->Apply(stateKey, &properties, context, passShader, passIndex, grabTextures, programs, overrides)
                                           : -1;
    if (stageProgramsOut != nullptr)
        std::copy(std::begin(programs), std::end(programs), stageProgramsOut);

    if (recording)
    {
        GfxDisplayList* commands = nullptr;
        const bool usable = device->EndRecording(&commands, &context.properties);
        // Store takes over the list's reference. A list that came back but is not usable is
        // released here, and nothing is cached.
        if (usable && commands != nullptr)
            record->Store(commands, context.keywords, programs);
        else if (commands != nullptr)
            commands->Release();
    }
    return result;
}

int32_t SharedMaterialData::ApplyPassWithMaterialKeywords(ShaderPassContext& context, Shader* passShader, ShaderPass* pass,
                                                          int32_t passIndex, bool useCache, RenderLoopGrabTextures* grabTextures,
                                                          RuntimeSubProgram** stageProgramsOut, const RenderStateBlock* overrides)
{
    // The words are saved whole because clearing the added bits would not undo the merge. With
    // context 3 and material 2 the merged word is 3; removing 2 would leave 1 instead of 3.
    uint64_t kept[ShaderKeywordSet::kWordCount];
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
    {
        kept[word] = context.keywords.GetWord(word);
        context.keywords.SetWord(word, kept[word] | keywords.GetWord(word));
    }
    const int32_t result = ApplyPassCached(context, passShader, pass, passIndex, useCache, grabTextures, stageProgramsOut, overrides);
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        context.keywords.SetWord(word, kept[word]);
    return result;
}

int32_t SharedMaterialData::FindOverrideTag(int32_t tagId) const
{
    const TagPair* end = stringTagMap.data() + stringTagMap.size();
    const TagPair* found = std::lower_bound(stringTagMap.data(), end, tagId, [](const TagPair& pair, int32_t id) { return pair.tag < id; });
    // A pair stored with value 0 gives the same answer as an absent tag.
    return found != end && found->tag == tagId ? found->value : 0;
}

void SharedMaterialData::SetOverrideTag(int32_t tagId, int32_t valueId)
{
    TagPair* begin = stringTagMap.data();
    TagPair* end = begin + stringTagMap.size();
    TagPair* found = std::lower_bound(begin, end, tagId, [](const TagPair& pair, int32_t id) { return pair.tag < id; });
    // An index is kept because insert and erase work from the array's own start. With tags 4 and 9
    // present, setting 7 finds index 1 and gives 4, 7, 9.
    const size_t at = static_cast<size_t>(found - begin);
    const bool present = found != end && found->tag == tagId;
    // Removing a tag that is not there does nothing.
    if (valueId < 1)
    {
        if (present)
            stringTagMap.erase(stringTagMap.begin() + at);
        return;
    }
    if (present)
        found->value = valueId;
    else
        stringTagMap.insert(stringTagMap.begin() + at, TagPair{tagId, valueId});
}
} // namespace morix
