/*
 * Carries one changed emission colour into a system's emissive buffer. The colour is converted to
 * linear space first, then recorded in the dynamic material workspace through two kit calls, and
 * the buffer is rebuilt from that workspace last, so the rebuild must follow both calls. Any
 * missing input ends the work before the workspace is touched.
 */
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"

#include <cmath>
#include <cstring>

#include "Foundation/Hashing/Hash128.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "PlatformLayers/Enlighten/EnlightenMaterials.h"

namespace morix
{
namespace
{
constexpr const char* kFastAlbedoSource = "FastAlbedoUpdates";
}

float GIGammaToLinear(float channel)
{
    // Negative channels also leave here, so pow is not given a negative base.
    if (channel <= 0.04045f)
        return channel / 12.92f;
    // For example 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
    if (channel < 1.0f)
        return std::pow((channel + 0.055f) / 1.055f, 2.4f);
    if (channel == 1.0f)
        return 1.0f;
    return std::pow(channel, 2.2f);
}

ColorRGBA GIGammaToLinear(const ColorRGBA& colour)
{
    return ColorRGBA(GIGammaToLinear(colour.r), GIGammaToLinear(colour.g), GIGammaToLinear(colour.b), colour.a);
}

bool SetSystemMaterialEmissiveColour(const Hash128& rendererInstanceHash, RadiosityData* data, const ColorRGBA& colour)
{
    if (data == nullptr || data->materialData == nullptr)
        return false;
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    uint8_t* emissiveTexture = data->GetEmissiveTextureData();
    Enlighten::EmissiveBuffer* emissive = data->GetEmissiveBuffer();
    if (workspace == nullptr || emissiveTexture == nullptr || emissive == nullptr)
        return false;
    const ColorRGBA linear = GIGammaToLinear(colour);
    Geo::GeoGuid material;
    // The hash's bytes are the material's GUID as they stand, so both types must keep the same
    // layout.
    memcpy(static_cast<void*>(&material), &rendererInstanceHash, sizeof(material));
    void* scratch = Geo::GeoAlloc(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData), 16, kFastAlbedoSource, __LINE__,
                                  "Enlighten::CalcMaterialGuidsLookupWorkspaceSize(radData->materialData) 16");
    const bool declared = Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, data->materialData, material, Geo::GeoGuid::Invalid,
                                                                         Geo::GeoGuid::Invalid, scratch);
    const bool coloured = Enlighten::SetMaterialEmissiveColour(workspace, data->materialData, material, Geo::GeoGuid::Invalid,
                                                               Geo::GeoGuid::Invalid, {linear.r, linear.g, linear.b, linear.a}, scratch);
    // One scratch block serves both calls and is freed before their results are looked at, so a
    // failure does not leak it.
    Geo::GeoFree(scratch, kFastAlbedoSource, __LINE__, "emissiveWorkspaceMemory");
    if (!declared || !coloured)
        return false;
    int32_t width = 0, height = 0;
    if (!data->GetAlbedoTextureSize(width, height))
        return false;
    // A row is width * 8 bytes, 512 for a width of 64. The size asked for is the albedo texture's,
    // so the emissive texture must share it.
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->materialData, {emissiveTexture, width, height, width * 8}, 1, emissive);
}
} // namespace morix
