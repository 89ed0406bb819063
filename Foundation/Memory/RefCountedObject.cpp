#include "Foundation/Memory/RefCountedObject.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
bool RefCountedObject::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    // Records derive from this base first, so this is the address that was allocated.
    const MemoryLabel label = m_Label;
    this->~RefCountedObject();
    FreeWithLabel(this, label);
    return true;
}
} // namespace morix
