#pragma once
// The state objects of a test's stand-in graphics device: one of each kind, holding the last
// description asked for.

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"

namespace morix::test
{
class KeptDeviceStates
{
public:
    const DeviceBlendState* Keep(const GfxBlendState& state) { return Store(m_Blend, state); }
    const DeviceDepthState* Keep(const GfxDepthState& state) { return Store(m_Depth, state); }
    const DeviceStencilState* Keep(const GfxStencilState& state) { return Store(m_Stencil, state); }
    const DeviceRasterState* Keep(const GfxRasterState& state) { return Store(m_Raster, state); }

private:
    template<class Object, class Description>
    static const Object* Store(Object& object, const Description& state)
    {
        object.sourceState = state;
        return &object;
    }

    DeviceBlendState m_Blend;
    DeviceDepthState m_Depth;
    DeviceStencilState m_Stencil;
    DeviceRasterState m_Raster;
};
} // namespace morix::test
