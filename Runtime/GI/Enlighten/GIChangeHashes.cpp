/*
 * Reduces the inputs of realtime GI to 128-bit hashes that can be compared to notice a change.
 * Each helper feeds bytes into a running hash that is both seed and result, so the order, width
 * and type of the values fed are part of the outcome. The environment hash builds on the material
 * hash and the sun direction, and the light key builds on the light hash. The light collection
 * stands apart and picks the lights by their current state.
 */
#include "Runtime/GI/Enlighten/GIChangeHashes.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// Ends every environment hash: the kind of value it is.
constexpr int32_t kEnvironmentHashTag = 0x0C02D526;

// Feeds the object's raw bytes, so T must have no padding or pointers whose content varies between
// equal values. Raw floats differ on any bit: 0.0 and -0.0 hash differently.
template<class T>
void HashValue(const T& value, Hash128& hash)
{
    SpookyHash128(&value, sizeof(value), hash);
}

// A null text counts as zero bytes, and the terminator is not fed.
void HashText(const char* text, Hash128& hash) { SpookyHash128(text, text != nullptr ? strlen(text) : 0, hash); }

// Alpha is hashed as it is; only the three colour channels are converted.
void HashLinearColour(const ColorRGBA& colour, Hash128& hash)
{
    const ColorRGBA linear(GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g), GammaToLinearSpace(colour.b), colour.a);
    HashValue(linear, hash);
}

const char* PropertyNameText(int32_t id) { return FastPropertyName::FromId(id).GetName(); }
} // namespace

int32_t QuantizeForHash(float value) { return static_cast<int32_t>(value * 1000.0f + 0.5f); }

Hash128 HashQuantizedVector3(const Vector3f& v)
{
    const int32_t quantised[3] = {QuantizeForHash(v.x), QuantizeForHash(v.y), QuantizeForHash(v.z)};
    Hash128 hash;
    SpookyHash128(quantised, sizeof(quantised), hash);
    return hash;
}

Hash128 HashQuantizedMatrix(const Matrix4x4f& m)
{
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = QuantizeForHash(m.GetPtr()[i]);
    Hash128 hash;
    SpookyHash128(quantised, sizeof(quantised), hash);
    return hash;
}

Hash128 HashCombine(const Hash128& seed, const Hash128& a, const Hash128& b)
{
    Hash128 hash = seed;
    HashValue(a, hash);
    HashValue(b, hash);
    return hash;
}

Vector3f GetGISunDirection()
{
    const RenderSettings* settings = GetRenderSettings();
    // The sun is stored as an ID that may resolve to nothing or to an object of another kind, so
    // the type is checked before the cast. Any broken link on the way to the transform ends in the
    // default direction.
    Object* sun = settings != nullptr ? DereferenceInstanceID(settings->GetSunID()) : nullptr;
    GameObject* owner = sun != nullptr && sun->IsDerivedFrom(Component::GetStaticTypeRecord()) ? static_cast<Component*>(sun)->GetGameObjectPtr()
                                                                                                : nullptr;
    if (Transform* transform = owner != nullptr ? owner->QueryTransform() : nullptr)
        return transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    return Vector3f(0.0f, 0.0f, -1.0f);
}

Hash128 ComputeEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return Hash128();
    Hash128 hash;
    const int32_t mode = static_cast<int32_t>(settings->GetAmbientMode());
    // Skybox mode without a material leaves this null and falls through to the last branch, which
    // hashes the sky colour instead.
    Material* skybox = mode == kAmbientModeSkybox ? settings->GetSkyboxMaterial() : nullptr;
    if (skybox != nullptr)
    {
        const Hash128 sun = HashQuantizedVector3(GetGISunDirection());
        // The material's hash is the seed. The empty hash in the middle still feeds its 16 bytes,
        // so leaving it out would change the result.
        hash = HashCombine(ComputeMaterialPropertiesHash(skybox), Hash128(), sun);
        HashValue(settings->GetAmbientIntensity(), hash);
    }
    else if (mode == kAmbientModeTrilight)
    {
        HashLinearColour(settings->GetAmbientSkyColor(), hash);
        HashLinearColour(settings->GetAmbientEquatorColor(), hash);
        HashLinearColour(settings->GetAmbientGroundColor(), hash);
    }
    else
    {
        const ColorRGBA& sky = settings->GetAmbientSkyColor();
        // A black sky adds nothing, whatever its alpha; the hash then rests on the mode and the
        // tag alone.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            HashLinearColour(sky, hash);
    }
    // The mode goes in as a float's bytes; feeding the integer would give other hashes.
    HashValue(static_cast<float>(mode), hash);
    HashValue(kEnvironmentHashTag, hash);
    return hash;
}

Hash128 ComputeMaterialPropertiesHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    const MorixPropertySheet& sheet = material->GetSavedProperties();
    // Each property gets a hash of its own, started afresh, so that the list can be sorted before
    // it is chained.
    dynamic_array<Hash128> elements(kMemTempAlloc);
    elements.reserve(sheet.m_TexEnvs.size() + sheet.m_Floats.size() + sheet.m_Colors.size());
    for (const auto& [id, texEnv] : sheet.m_TexEnvs)
    {
        Hash128 element;
        // The name's text is hashed and not its id, so the result does not depend on the number a
        // name was given.
        HashText(PropertyNameText(id), element);
        HashValue(texEnv.m_Scale, element);
        HashValue(texEnv.m_Offset, element);
        // An unassigned slot is not dereferenced. A texture adds only its wrap and filter modes;
        // without one, the element holds the name, scale and offset.
        const Texture* texture = texEnv.m_Texture.GetInstanceID() != 0 ? texEnv.m_Texture.Get() : nullptr;
        if (texture != nullptr)
        {
            const TextureSettings& sampler = texture->GetSettings();
            const int32_t modes[4] = {sampler.wrapU, sampler.wrapV, sampler.wrapW, sampler.filterMode};
            SpookyHash128(modes, sizeof(modes), element);
        }
        elements.push_back(element);
    }
    for (const auto& [id, value] : sheet.m_Floats)
    {
        Hash128 element;
        HashText(PropertyNameText(id), element);
        HashValue(value, element);
        elements.push_back(element);
    }
    for (const auto& [id, colour] : sheet.m_Colors)
    {
        Hash128 element;
        HashText(PropertyNameText(id), element);
        HashValue(colour, element);
        elements.push_back(element);
    }
    // Sorting takes the containers' iteration order out of the result, which chaining alone would
    // keep.
    std::sort(elements.begin(), elements.end());
    Hash128 hash;
    SpookyHash128(elements.data(), elements.size() * sizeof(Hash128), hash);
    HashValue(material->GetLightmapFlags(), hash);
    const String& keywords = material->GetShaderKeywords();
    SpookyHash128(keywords.c_str(), keywords.size(), hash);
    // Colour space and albedo boost are not the material's own, but hashing them makes a change of
    // either show in the hash of each material. The boost counts as 1 without lightmap settings.
    HashValue(int32_t(GetActiveColorSpace()), hash);
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const float albedoBoost = lightmaps != nullptr ? lightmaps->GetSharedData().GetGISettings().m_AlbedoBoost : 1.0f;
    HashValue(albedoBoost, hash);
    return hash;
}

Hash128 ComputeLightHash(Light& light)
{
    Hash128 hash;
    HashValue(static_cast<int32_t>(light.GetLightData().type), hash);
    // The matrix and the values below are read after this call, so that they reflect the light's
    // current state.
    light.EnsureUpToDate();
    const LightRenderData& data = light.GetLightData();
    Matrix4x4f matrix = data.localToWorld;
    // A directional light lights alike from anywhere, so its translation is cleared and moving it
    // without turning it keeps the hash.
    if (data.type == LightType::Directional)
    {
        matrix.Get(0, 3) = 0.0f;
        matrix.Get(1, 3) = 0.0f;
        matrix.Get(2, 3) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
    }
    HashValue(HashQuantizedMatrix(matrix), hash);
    HashValue(data.type == LightType::Area ? data.areaRange : data.range, hash);
    HashValue(data.spotAngle, hash);
    HashValue(data.color, hash);
    HashValue(data.intensity, hash);
    HashValue(data.bounceIntensity, hash);
    HashValue(data.shadows.m_Type, hash);
    HashValue(data.colorTemperature, hash);
    const GraphicsSettings& graphics = GetGraphicsSettings();
    const uint8_t linearIntensity = graphics.GetLightsUseLinearIntensity() ? 1 : 0;
    const uint8_t colourTemperature = graphics.GetLightsUseColorTemperature() ? 1 : 0;
    HashValue(linearIntensity, hash);
    HashValue(colourTemperature, hash);
    // These 16 zero bytes carry no light value but still advance the hash; dropping them would
    // change it.
    const int32_t zero4 = 0;
    const int64_t zero8 = 0;
    HashValue(zero4, hash);
    HashValue(zero4, hash);
    HashValue(zero8, hash);
    return hash;
}

Hash128 ComputeRealtimeLightKey(Light& light)
{
    const Hash128 hash = ComputeLightHash(light);
    const LightmapBakeMode mode = light.GetLightData().GetBakingMode();
    // The bake settings are hashed apart from (0, 0), and the 16 bytes of that result are then fed
    // into the light's hash.
    Hash128 bake;
    HashValue(mode.lightmapBakeType, bake);
    HashValue(mode.mixedLightingMode, bake);
    Hash128 key = hash;
    HashValue(bake, key);
    return key;
}

int32_t CollectRealtimeGILights(dynamic_array<Light*>& out)
{
    const LightRegistry* registry = GetLightRegistry();
    if (registry == nullptr)
        return 0;
    int32_t appended = 0;
    registry->ForEachLight([&](Light& light) {
        if (light.IsPersistent() || !light.GetEnabled())
            return;
        GameObject* owner = light.GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActiveInHierarchy())
            return;
        // Written as a negated comparison so that a NaN intensity is refused too.
        if (!(light.GetIntensity() > 0.0f) || light.GetLightData().GetBakingMode().lightmapBakeType != kLightmapBakeRealtime)
            return;
        // Entries already in the list stay, and the returned count covers only this call's
        // additions.
        out.push_back(&light);
        ++appended;
    });
    return appended;
}
} // namespace morix
