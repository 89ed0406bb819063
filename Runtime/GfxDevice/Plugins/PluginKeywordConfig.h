#pragma once
// What a shader-compiler-extension plug-in receives with event 4 at registration: a
// configuration object through which it reserves shader keywords and declares the program
// kinds it handles (mask A: program types it creates, mask B: stages it picks programs for).
// Plug-ins call it through the pure interface's virtual slots, which follow the destructors:
// ClaimKeyword, AddProgramMaskA, AddProgramMaskB. One global configuration accumulates every
// registered plug-in's claims.
//
// Keyword names become indices through the shader keyword registry, which sits above this
// layer: it installs PluginKeywordHooks while it exists (see UpCallSlot.h). Without the record
// every name gets the overflow index 255, as the registry gives a name it cannot hold.
//
// Threads: a configuration belongs to its holder; the hooks slot may be read from any thread.

#include <cstdint>

#include "Runtime/GfxDevice/Programs/ShaderKeywordBits.h"

namespace morix
{
class PluginKeywordConfigInterface
{
public:
    virtual ~PluginKeywordConfigInterface() = default;
    virtual void ClaimKeyword(const char* name) = 0;
    virtual void AddProgramMaskA(uint32_t bits) = 0;
    virtual void AddProgramMaskB(uint32_t bits) = 0;
};

class PluginKeywordConfig final : public PluginKeywordConfigInterface
{
public:
    // A null name does nothing.
    void ClaimKeyword(const char* name) override;
    void AddProgramMaskA(uint32_t bits) override { m_ProgramMaskA |= bits; }
    void AddProgramMaskB(uint32_t bits) override { m_ProgramMaskB |= bits; }

    const ShaderKeywordBits& GetKeywords() const { return m_Keywords; }
    ShaderKeywordBits& GetKeywords() { return m_Keywords; }
    uint32_t GetProgramMaskA() const { return m_ProgramMaskA; }
    uint32_t GetProgramMaskB() const { return m_ProgramMaskB; }

private:
    ShaderKeywordBits m_Keywords;
    uint32_t m_ProgramMaskA = 0;
    uint32_t m_ProgramMaskB = 0;
};

struct PluginKeywordHooks
{
    // The keyword's index, registering the name when new.
    int (*getOrCreateKeyword)(const char* name) = nullptr;
};
void SetPluginKeywordHooks(const PluginKeywordHooks* hooks);
const PluginKeywordHooks* GetPluginKeywordHooks();
} // namespace morix
