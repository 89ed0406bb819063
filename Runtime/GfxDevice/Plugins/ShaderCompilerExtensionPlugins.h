#pragma once
// The shader-compiler-extension plug-ins: native plug-ins that export
// "MorixShaderCompilerExtEvent". At registration each receives event 4 with a fresh
// PluginKeywordConfig; a plug-in that reserves no keyword is left out (masks alone do not
// count). The program choice asks whether a keyword set meets the plug-ins' keywords and
// whether a program kind is theirs; a variant request goes to the plug-ins whose mask B meets
// the kind, until one answers.
//
// Entries are never removed. Threads: any thread; the list and the global configuration are
// guarded by PluginRegistryMutex, released around every call into a plug-in.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

#include "Runtime/GfxDevice/Programs/ShaderKeywordBits.h"

namespace morix
{
using ShaderCompilerExtEventFunction = void (*)(int32_t eventCode, void* data);

enum ShaderCompilerExtEvent : int32_t
{
    kShaderCompilerExtEventVariantRequest = 2,
    // data: the plug-in's PluginKeywordConfigInterface.
    kShaderCompilerExtEventConfigure = 4,
};

// What a variant request hands the plug-in with event 2.
struct ShaderCompilerExtVariantRequest
{
    void** result;
    const void* source;
    uint32_t sourceLength;
    // The kind asked for, with kShaderCompilerExtVariantKindFlag set.
    uint32_t kind;
    uint32_t flags;
};
constexpr uint32_t kShaderCompilerExtVariantKindFlag = 0x40;

struct ShaderCompilerExtensionEntry
{
    void* plugin = nullptr;
    ShaderCompilerExtEventFunction eventCallback = nullptr;
    uint32_t programMaskA = 0;
    uint32_t programMaskB = 0;
};

// One list of shader-compiler extensions with the union of their keywords and masks; the
// engine's is the global one the free functions below use (a test may keep its own).
class ShaderCompilerExtensionList
{
public:
    explicit ShaderCompilerExtensionList(MemoryLabel label = kMemDynamicArray);

    void Register(void* plugin, ShaderCompilerExtEventFunction eventCallback);
    bool KeywordsIntersect(const ShaderKeywordBits& keywords) const;
    bool UsesProgramKindA(int32_t kind) const;
    bool UsesProgramKindB(int32_t kind) const;
    void SendEvent(int32_t eventCode, void* data) const;
    bool RequestVariant(void** result, const void* source, uint32_t sourceLength, uint32_t kind, uint32_t flags, bool* enabled) const;

    size_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    bool GetEntry(size_t index, ShaderCompilerExtensionEntry& out) const;
    ShaderKeywordBits GetReservedKeywords() const;

private:
    dynamic_array<ShaderCompilerExtensionEntry> m_Entries;
    // Only ever ORed into (under the lock), so the program choice reads them without one.
    std::atomic<uint64_t> m_ReservedKeywords[ShaderKeywordBits::kWordCount] = {};
    std::atomic<uint32_t> m_ProgramMaskA{0};
    std::atomic<uint32_t> m_ProgramMaskB{0};
    std::atomic<size_t> m_Count{0};
};

// The engine's list (null outside its start-up and clean-up).
ShaderCompilerExtensionList* GetShaderCompilerExtensionList();
void RegisterShaderCompilerExtension(void* plugin, ShaderCompilerExtEventFunction eventCallback);
// The engine's list's reserved keywords, mirrored where the program choice reads them inline
// (it asks for every sub-program it picks). Only RegisterShaderCompilerExtension writes them.
namespace plugin_keywords
{
inline std::atomic<uint64_t> g_Reserved[ShaderKeywordBits::kWordCount] = {};
}
// Whether the set shares a keyword with the keywords the plug-ins reserved.
inline bool PluginKeywordsIntersect(const ShaderKeywordBits& keywords)
{
    uint64_t shared = 0;
    for (int word = 0; word < ShaderKeywordBits::kWordCount; ++word)
        shared |= keywords.GetWord(word) & plugin_keywords::g_Reserved[word].load(std::memory_order_relaxed);
    return shared != 0;
}
// Whether some plug-in's mask A (B) has bit kind; false for kinds outside 0..31.
bool AnyPluginUsesProgramKindA(int32_t kind);
bool AnyPluginUsesProgramKindB(int32_t kind);
void SendShaderCompilerExtEvent(int32_t eventCode, void* data);
// False when *enabled is false or no plug-in is registered. Otherwise asks the plug-ins whose
// mask B meets kind in order, stopping at the first after which *result is non-null; *enabled
// becomes whether *result is non-null, which is also the answer.
bool RequestShaderCompilerExtVariant(void** result, const void* source, uint32_t sourceLength, uint32_t kind, uint32_t flags,
                                     bool* enabled);
size_t GetShaderCompilerExtensionCount();
// A copy of the reserved keywords of all plug-ins.
ShaderKeywordBits GetPluginReservedKeywords();
} // namespace morix
