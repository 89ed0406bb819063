/*
 * Forwards probe data requests to the installed source, so this layer needs no knowledge of the
 * probe asset class.
 */
#include "Runtime/Rendering/Lighting/LightProbeData.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
UpCallSlot<const LightProbeDataSource*> s_LightProbeDataSource;
} // namespace

void SetLightProbeDataSource(const LightProbeDataSource* source) { s_LightProbeDataSource.Set(source); }
const LightProbeDataSource* GetLightProbeDataSource() { return s_LightProbeDataSource.Get(); }

const LightProbeData* GetLightProbeData(Object* lightProbes)
{
    if (lightProbes == nullptr)
        return nullptr;
    const LightProbeDataSource* source = GetLightProbeDataSource();
    // A missing source and a source without getData both give null, the same answer as for a null
    // object.
    return source != nullptr && source->getData != nullptr ? source->getData(lightProbes) : nullptr;
}
} // namespace morix
