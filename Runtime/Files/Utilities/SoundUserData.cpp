#include "Runtime/Files/Utilities/SoundUserData.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
SoundUserData::~SoundUserData() = default;

void SoundUserData::Release(SoundUserData*& holder)
{
    SoundUserData* data = holder;
    holder = nullptr;
    if (data == nullptr)
        return;
    // Acquire-release: the last holder sees every write the others made before letting go.
    if (data->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemoryLabel label = data->m_Label;
    data->~SoundUserData();
    FreeWithLabel(data, label);
}
} // namespace morix
