#pragma once
// How programs name their resources to the Vulkan back end.
//
// A packed binding word (32 bits) names one resource of a program: bits 0-15 the binding number
// (the slot index for expression slots), 16-22 the descriptor set, 23-24 the texel-buffer view
// kind (0: not a texel buffer), 25 the storage flag, 26-30 the stages that use it (vertex,
// fragment, hull, domain, geometry), 31 a flag binding records keep. Resource descriptions of
// program data carry it as stored, so the layout is fixed.
//
// DescriptorSetLayoutDesc is the key of a shared descriptor-set layout: a count byte, three zero
// bytes and 32 entries in insertion order (bits 0-4 binding, 8-11 VkDescriptorType, 12-18
// VkShaderStageFlags). It is hashed and compared as raw bytes, so it is only ever built from a
// cleared record through AddBinding; the insertion order is part of the key.
//
// Threads: plain values, any thread.

#include <cstdint>

namespace morix
{
constexpr uint32_t kBindingWordNone = 0xFFFFFFFFu;
// What the back end's set layouts and binding state hold: four sets of 32 bindings.
constexpr uint32_t kMaxDescriptorSets = 4;
constexpr uint32_t kMaxBindingsPerSet = 32;
// VkDescriptorType values 0 (sampler) to 10 (input attachment).
constexpr uint32_t kDescriptorTypeCount = 11;

enum BindingWordStage : uint32_t
{
    kBindingStageVertex = 1u << 26,
    kBindingStageFragment = 1u << 27,
    kBindingStageHull = 1u << 28,
    kBindingStageDomain = 1u << 29,
    kBindingStageGeometry = 1u << 30,
};

// The texel-buffer view a word names: the buffer's views of R32 float, signed and unsigned.
enum BindingTexelKind : uint32_t
{
    kBindingTexelNone = 0,
    kBindingTexelFloat = 1,
    kBindingTexelSigned = 2,
    kBindingTexelUnsigned = 3,
};

constexpr uint32_t BindingWordBinding(uint32_t word) { return word & 0xFFFFu; }
constexpr uint32_t BindingWordSet(uint32_t word) { return (word >> 16) & 0x7Fu; }
constexpr BindingTexelKind BindingWordTexelKind(uint32_t word) { return static_cast<BindingTexelKind>((word >> 23) & 0x3u); }
constexpr bool BindingWordIsStorage(uint32_t word) { return ((word >> 25) & 1u) != 0; }
// The engine stage byte ShaderStageBitsToVk takes.
constexpr uint8_t BindingWordStageByte(uint32_t word) { return static_cast<uint8_t>(word >> 25); }

constexpr uint32_t MakeBindingWord(uint32_t set, uint32_t binding, uint32_t stageBits, BindingTexelKind texelKind = kBindingTexelNone,
                                   bool storage = false)
{
    return (binding & 0xFFFFu) | ((set & 0x7Fu) << 16) | ((texelKind & 0x3u) << 23) | (storage ? 1u << 25 : 0u) | (stageBits & 0x7C000000u);
}

// False, with a logged error naming what, for a word whose set is above 3 or binding above 31:
// the back end's tables have no room for it.
bool IsBindingWordInRange(uint32_t word, const char* what);

// Engine stage byte (the word shifted right by 25): bit 1 vertex, 2 fragment, 3 hull, 4 domain,
// 5 geometry; bits 0, 6 and 7 are ignored. No stage gives the compute stage.
uint32_t ShaderStageBitsToVk(uint8_t stageByte);
// The same stages as pipeline stages (VkPipelineStageFlags); no stage gives the compute shader.
uint32_t ShaderStageBitsToPipelineStages(uint8_t stageByte);

struct DescriptorSetLayoutDesc
{
    uint8_t bindingCount;
    uint8_t zero[3];
    uint32_t entries[kMaxBindingsPerSet];

    // All bytes zero.
    void Clear();
    // Appends the binding of the word with the descriptor type (VkDescriptorType 0..10) and the
    // word's stages. A word out of range, a type above 10 or a 33rd binding is refused (logged).
    bool AddBinding(uint32_t word, uint32_t descriptorType);

    static uint32_t EntryBinding(uint32_t entry) { return entry & 0x1Fu; }
    static uint32_t EntryType(uint32_t entry) { return (entry >> 8) & 0xFu; }
    static uint32_t EntryStages(uint32_t entry) { return (entry >> 12) & 0x7Fu; }
};
static_assert(sizeof(DescriptorSetLayoutDesc) == 4 + 4 * kMaxBindingsPerSet);
} // namespace morix
