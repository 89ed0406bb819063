#include "Modules/TextRendering/FontEngine/OSFontTable.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"

namespace morix
{
const OSFontFile* OSFontTable::Find(const FontFaceKey& key) const
{
    const Entries::const_iterator found = m_Entries.find(key);
    return found != m_Entries.end() ? &found->second : nullptr;
}

void DestroyOSFontTable()
{
    FontEngineState& engine = GetFontEngineState();
    if (engine.osFontTable == nullptr)
        return;
    MORIX_DELETE(engine.osFontTable, kMemFont);
    engine.osFontTable = nullptr;
}
} // namespace morix
