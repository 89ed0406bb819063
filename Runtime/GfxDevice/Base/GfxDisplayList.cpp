/*
 * Ends a display list with its last reference.
 */
#include "Runtime/GfxDevice/Base/GfxDisplayList.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
void GfxDisplayList::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied first, since the destructor ends m_Label's lifetime.
    const MemoryLabel label = m_Label;
    this->~GfxDisplayList();
    MORIX_FREE(label, this);
}
} // namespace morix
