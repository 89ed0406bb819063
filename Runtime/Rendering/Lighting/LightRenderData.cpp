#include "Runtime/Rendering/Lighting/LightRenderData.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
LightRenderData* LightRenderData::Create(MemoryLabel label) { return MORIX_NEW(LightRenderData, label, label); }

void LightRenderData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        LightRenderData* self = this;
        MORIX_DELETE(self, m_Label);
    }
}
} // namespace morix
