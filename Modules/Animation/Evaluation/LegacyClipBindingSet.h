#pragma once
// The records through which the legacy Animation component plays its clips on the muscle-clip
// path: one LegacyClipBinding per animation state with the per-clip evaluation records the
// legacy code allocates into it, and one combined ValueArrayConstant of all clips. Only the
// widths, order and ownership of the slots are fixed here; the legacy code gives them meaning.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class AnimationState;
class BlobAllocator;
struct ClipMuscleConstant;
struct ValueArrayConstant;

constexpr int32_t kLegacyClipBindingOwnedRecordCount = 7;

struct alignas(8) LegacyClipBinding
{
    // Not owned; null for an empty state.
    AnimationState* m_State;
    int32_t m_Value;
    // Owned: given back with the set.
    void* m_OwnedRecords[kLegacyClipBindingOwnedRecordCount];
    // Not owned.
    void* m_SharedRecord;
    // The state's muscle clip; not owned.
    const ClipMuscleConstant* m_MuscleClip;
};

struct alignas(8) LegacyClipBindingSet
{
    uint32_t m_BindingCount;
    LegacyClipBinding* m_Bindings;
    // Owned.
    ValueArrayConstant* m_ValueConstant;
    // -1 until the legacy code sets them.
    int32_t m_FirstIndex;
    int32_t m_SecondIndex;
    // Set when any state's clip has motion or root curves.
    uint8_t m_HasRootMotion;
};

// The set with n cleared bindings (none for n <= 0); null, nothing kept, when the record or the
// bindings cannot be had.
LegacyClipBindingSet* CreateLegacyClipBindingSet(int32_t bindingCount, BlobAllocator& allocator);
// Gives back every binding's owned records, the bindings, the combined constant and the record;
// null is ignored.
void DestroyLegacyClipBindingSet(LegacyClipBindingSet* set, BlobAllocator& allocator);
} // namespace morix
