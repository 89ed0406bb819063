/*
 * Registers shader-compiler extensions, merges the keywords and program masks they claim, and
 * routes events and variant requests to them. Registering first lets the plug-in fill a
 * configuration, then stores its entry and ORs its claims into the list's atomics under
 * PluginRegistryMutex. For the engine's list the keywords are then copied to a global mirror,
 * which PluginKeywordsIntersect reads without going through the list. Walks copy each entry under
 * the lock and call it unlocked, and the free functions answer false, 0 or an empty set while the
 * list is null.
 */
#include "Runtime/GfxDevice/Plugins/ShaderCompilerExtensionPlugins.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/Plugins/PluginKeywordConfig.h"
#include "Runtime/GfxDevice/Plugins/PluginListEntry.h"

namespace morix
{
namespace
{
ShaderCompilerExtensionList* s_CompilerExtensions = nullptr;

// Adds the engine's list's keywords to where PluginKeywordsIntersect reads them (an OR: the
// union only grows, whichever registering thread publishes last); null clears them.
void PublishReservedKeywords(const ShaderCompilerExtensionList* list)
{
    const ShaderKeywordBits reserved = list != nullptr ? list->GetReservedKeywords() : ShaderKeywordBits();
    for (int word = 0; word < ShaderKeywordBits::kWordCount; ++word)
    {
        if (list != nullptr)
            plugin_keywords::g_Reserved[word].fetch_or(reserved.GetWord(word), std::memory_order_relaxed);
        else
            plugin_keywords::g_Reserved[word].store(0, std::memory_order_relaxed);
    }
}

void CreateCompilerExtensionList(void*)
{
    MutexLock lock(PluginRegistryMutex());
    if (s_CompilerExtensions == nullptr)
        s_CompilerExtensions = MORIX_NEW(ShaderCompilerExtensionList, kMemDynamicArray, kMemDynamicArray);
    // The mirror is a global that outlives the list, so it is cleared here to start without
    // keywords from an earlier run.
    PublishReservedKeywords(nullptr);
}

void DestroyCompilerExtensionList(void*)
{
    MutexLock lock(PluginRegistryMutex());
    MORIX_DELETE(s_CompilerExtensions, kMemDynamicArray);
    s_CompilerExtensions = nullptr;
    // PluginKeywordsIntersect never looks at the list pointer, so without this it would go on
    // matching keywords of a deleted list.
    PublishReservedKeywords(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_CompilerExtensionListEntry(&CreateCompilerExtensionList, &DestroyCompilerExtensionList,
                                                                 kRuntimeInitializeOrderRegistries);

// The range test comes first because shifting a 32-bit value by a negative amount or by 32 and
// more is undefined. With mask 0x6, kind 2 gives true and kind 0 gives false.
bool MaskHasKind(uint32_t mask, int32_t kind) { return kind >= 0 && kind < 32 && ((mask >> kind) & 1u) != 0; }
} // namespace

ShaderCompilerExtensionList::ShaderCompilerExtensionList(MemoryLabel label) : m_Entries(label) {}

void ShaderCompilerExtensionList::Register(void* plugin, ShaderCompilerExtEventFunction eventCallback)
{
    // The walks call eventCallback without a null test and depend on this refusal.
    if (eventCallback == nullptr)
        return;
    PluginKeywordConfig config;
    // Runs before the lock is taken, so the plug-in may use the registry from inside the call. The
    // cast matters because data is a void pointer: it has to hold the address of the interface the
    // plug-in will read it as. The configuration is a local, so that pointer is valid only during
    // the call.
    eventCallback(kShaderCompilerExtEventConfigure, static_cast<PluginKeywordConfigInterface*>(&config));
    if (config.GetKeywords().Count() == 0)
        return;

    MutexLock lock(PluginRegistryMutex());
    // The entry keeps this plug-in's own masks, since RequestVariant chooses per plug-in; the
    // merged masks below can only say that some plug-in matches.
    m_Entries.push_back(ShaderCompilerExtensionEntry{plugin, eventCallback, config.GetProgramMaskA(), config.GetProgramMaskB()});
    for (int word = 0; word < ShaderKeywordBits::kWordCount; ++word)
        m_ReservedKeywords[word].fetch_or(config.GetKeywords().GetWord(word), std::memory_order_relaxed);
    m_ProgramMaskA.fetch_or(config.GetProgramMaskA(), std::memory_order_relaxed);
    m_ProgramMaskB.fetch_or(config.GetProgramMaskB(), std::memory_order_relaxed);
    // Published last with release order, so a thread that loads this count with acquire also sees
    // the keywords and masks merged above, although those use relaxed order.
    m_Count.store(m_Entries.size(), std::memory_order_release);
}

bool ShaderCompilerExtensionList::KeywordsIntersect(const ShaderKeywordBits& keywords) const
{
    // Collects the overlap of all words and tests it once; any common bit in any word is enough.
    uint64_t shared = 0;
    for (int word = 0; word < ShaderKeywordBits::kWordCount; ++word)
        shared |= keywords.GetWord(word) & m_ReservedKeywords[word].load(std::memory_order_relaxed);
    return shared != 0;
}

bool ShaderCompilerExtensionList::UsesProgramKindA(int32_t kind) const { return MaskHasKind(m_ProgramMaskA.load(std::memory_order_relaxed), kind); }
bool ShaderCompilerExtensionList::UsesProgramKindB(int32_t kind) const { return MaskHasKind(m_ProgramMaskB.load(std::memory_order_relaxed), kind); }

bool ShaderCompilerExtensionList::GetEntry(size_t index, ShaderCompilerExtensionEntry& out) const { return CopyPluginListEntry(m_Entries, GetCount(), index, out); }

ShaderKeywordBits ShaderCompilerExtensionList::GetReservedKeywords() const
{
    ShaderKeywordBits keywords;
    // Each word is loaded separately, so a copy taken during a registration may hold only part of
    // the new keywords. Bits are never removed from the list, so those it does hold remain valid.
    for (int word = 0; word < ShaderKeywordBits::kWordCount; ++word)
        keywords.SetWord(word, m_ReservedKeywords[word].load(std::memory_order_relaxed));
    return keywords;
}

// The walks read each entry under the lock and call it without.
void ShaderCompilerExtensionList::SendEvent(int32_t eventCode, void* data) const
{
    ShaderCompilerExtensionEntry entry;
    for (size_t i = 0; GetEntry(i, entry); ++i)
        entry.eventCallback(eventCode, data);
}

bool ShaderCompilerExtensionList::RequestVariant(void** result, const void* source, uint32_t sourceLength, uint32_t kind, uint32_t flags,
                                                 bool* enabled) const
{
    // The pointers are tested before enabled is read. Leaving here does not change *enabled, so it
    // can still be true after a false answer when no plug-in is registered.
    if (result == nullptr || enabled == nullptr || !*enabled || GetCount() == 0)
        return false;
    // One request object serves the whole walk, so a field changed by one plug-in is seen by the
    // next. Kind 4 is handed over as 0x44.
    ShaderCompilerExtVariantRequest request{result, source, sourceLength, kind | kShaderCompilerExtVariantKindFlag, flags};
    ShaderCompilerExtensionEntry entry;
    for (size_t i = 0; GetEntry(i, entry); ++i)
    {
        // Here kind is a bit mask, not the bit index UsesProgramKindB takes: kind 4 meets mask 0x6
        // through the bit that UsesProgramKindB(2) tests. The unflagged parameter is used, so the
        // added 0x40 cannot cause a match.
        if ((entry.programMaskB & kind) == 0)
            continue;
        entry.eventCallback(kShaderCompilerExtEventVariantRequest, &request);
        // *result is not reset in this function, so a non-null value already there on entry counts
        // as an answer too.
        if (*result != nullptr)
            break;
    }
    *enabled = *result != nullptr;
    return *enabled;
}

ShaderCompilerExtensionList* GetShaderCompilerExtensionList() { return s_CompilerExtensions; }

void RegisterShaderCompilerExtension(void* plugin, ShaderCompilerExtEventFunction eventCallback)
{
    ShaderCompilerExtensionList* list = s_CompilerExtensions;
    if (list == nullptr)
        return;
    list->Register(plugin, eventCallback);
    // Done here and not in Register, so a separately kept list never alters the engine's mirror.
    // It follows Register because it copies the merged keywords; until it finishes, the plug-in
    // can be counted while PluginKeywordsIntersect still misses its keywords.
    PublishReservedKeywords(list);
}

bool AnyPluginUsesProgramKindA(int32_t kind)
{
    const ShaderCompilerExtensionList* list = s_CompilerExtensions;
    return list != nullptr && list->UsesProgramKindA(kind);
}

bool AnyPluginUsesProgramKindB(int32_t kind)
{
    const ShaderCompilerExtensionList* list = s_CompilerExtensions;
    return list != nullptr && list->UsesProgramKindB(kind);
}

void SendShaderCompilerExtEvent(int32_t eventCode, void* data)
{
    if (const ShaderCompilerExtensionList* list = s_CompilerExtensions)
        list->SendEvent(eventCode, data);
}

bool RequestShaderCompilerExtVariant(void** result, const void* source, uint32_t sourceLength, uint32_t kind, uint32_t flags, bool* enabled)
{
    const ShaderCompilerExtensionList* list = s_CompilerExtensions;
    return list != nullptr && list->RequestVariant(result, source, sourceLength, kind, flags, enabled);
}

size_t GetShaderCompilerExtensionCount()
{
    const ShaderCompilerExtensionList* list = s_CompilerExtensions;
    return list != nullptr ? list->GetCount() : 0;
}

ShaderKeywordBits GetPluginReservedKeywords()
{
    // Reads the list itself, not the mirror, so it can show a new plug-in's keywords slightly
    // before PluginKeywordsIntersect does.
    const ShaderCompilerExtensionList* list = s_CompilerExtensions;
    return list != nullptr ? list->GetReservedKeywords() : ShaderKeywordBits();
}
} // namespace morix
