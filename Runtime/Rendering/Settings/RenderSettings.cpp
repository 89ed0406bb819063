/*
 * Holds a scene's ambient light, fog, reflection, halo and flare settings and turns them into the
 * values rendering reads. Transfer moves the stored fields and brings older layouts up to date,
 * CheckConsistency bounds some of them, and ApplyRenderSettings pushes the whole set out after a
 * load or a change of active scene. The setters store one field and then refresh or bound what
 * depends on it. Results leave in three ways: a probe and a specular colour kept in members,
 * vectors and keywords written to the device and the global shader context, and change lists whose
 * listeners are told. The settings in force are those of the object in the manager slot.
 */
#include "Runtime/Rendering/Settings/RenderSettings.h"

#include <cmath>
#include <type_traits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Settings/ClassNameReference.h"

namespace morix
{
namespace
{
// Raise this together with a new upgrade step at the end of Transfer. The steps there bring
// versions 1 to 7 up to 8.
constexpr int32_t kRenderSettingsVersion = 8;
constexpr int kRenderSettingsSlot = kManagerSlotRenderSettings;
constexpr const char* kDefaultSpotCookieName = "Soft.psd";
// Coefficients closer than this are the same probe.
constexpr float kProbeTolerance = 1e-5f;

// These are gamma values: UpdateAmbientProbe converts the ambient colours to linear before it uses
// them. The constructor and Reset share the constants, so a new object and a reset one start with
// the same colours.
constexpr ColorRGBA kDefaultAmbientSky(0.212f, 0.227f, 0.259f, 1.0f);
constexpr ColorRGBA kDefaultAmbientEquator(0.114f, 0.125f, 0.133f, 1.0f);
constexpr ColorRGBA kDefaultAmbientGround(0.047f, 0.043f, 0.035f, 1.0f);
constexpr ColorRGBA kDefaultShadowColor(0.42f, 0.478f, 0.627f, 1.0f);
constexpr ColorRGBA kDefaultFogColor(0.5f, 0.5f, 0.5f, 1.0f);

// The light class lives in a layer of its own.
struct LightClassName
{
    static constexpr const char* kName = "Light";
};

// The member is a plain instance ID, but the transfer must see a typed PPtr. The ID is wrapped,
// transferred and copied back, so a read stores the new ID and a write leaves the old one in
// place.
template<class T, class TransferFunction>
void TransferReference(TransferFunction& transfer, InstanceID& instanceID, const char* name)
{
    PPtr<T> reference = PPtr<T>::FromInstanceID(instanceID);
    transfer.Transfer(reference, name);
    instanceID = reference.GetInstanceID();
}

// ID 0 means no object and gives null without a lookup.
template<class T>
T* Resolve(InstanceID instanceID)
{
    return instanceID != 0 ? PPtr<T>::FromInstanceID(instanceID).Get() : nullptr;
}

// A NaN becomes the lower bound (std::clamp would keep it).
float ClampNaNSafe(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    if (!(value <= high))
        return high;
    return value;
}

// Alpha is carried over unconverted, because only the colour channels are gamma encoded.
ColorRGBA GammaToLinearRGB(const ColorRGBA& color)
{
    return ColorRGBA(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

bool IsActiveColorSpaceLinear() { return GetActiveColorSpace() == kColorSpaceLinear; }

ColorRGBA ConvertForActiveColorSpace(const ColorRGBA& color) { return IsActiveColorSpaceLinear() ? GammaToLinearRGB(color) : color; }

Vector4f ToVector(const ColorRGBA& color) { return Vector4f(color.r, color.g, color.b, color.a); }

// The nearer of the powers of two around the value (a tie goes up), in [16, 2048]. The value is
// clamped first so that no stored number can overflow the search.
int32_t RoundReflectionResolution(int32_t resolution)
{
    // Examples: 300 lies between 256 and 512, and 44 is less than 212, so it gives 256; 96 is 32
    // away from both 64 and 128 and goes up to 128; 0 is clamped to 1 and ends at the minimum of
    // 16.
    const int64_t value = resolution < 1 ? 1 : (resolution > 2048 ? 2048 : resolution);
    int64_t upper = 1;
    while (upper < value)
        upper <<= 1;
    const int64_t lower = upper >> 1;
    int64_t rounded = (value - lower) < (upper - value) ? lower : upper;
    if (rounded < 16)
        rounded = 16;
    if (rounded > 2048)
        rounded = 2048;
    return static_cast<int32_t>(rounded);
}

// Writes straight into the device's table of built-in shader values. Without a device, or with a
// name that has no valid index in that table, the call does nothing and reports nothing, so a
// misspelt name goes unnoticed.
void SetBuiltinVector(GfxDevice* device, const char* name, const Vector4f& value)
{
    int32_t index = -1;
    if (device == nullptr || !FindBuiltinVectorParam(name, &index) || index < 0 || index >= kShaderVectorCount)
        return;
    device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
}

// This and the two helpers below write to the property sheet shared by all shaders, addressed by
// name. They do nothing while there is no global pass context.
void SetGlobalVector(const char* name, const Vector4f& value)
{
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
        global->properties.SetVector(FastPropertyName(name).GetId(), value, kShaderPropertyFlagsNone);
}

void SetGlobalFloat(const char* name, float value)
{
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
        global->properties.SetFloat(FastPropertyName(name).GetId(), kShaderPropertyFlagsNone, value);
}

void SetGlobalTexture(const char* name, const Texture* texture)
{
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
        global->properties.SetTexture(TexturePropertyIds(FastPropertyName(name).GetId()), texture);
}

// Compares coefficient by coefficient and stops at the first one that differs. Two equal
// infinities also count as different, because their difference is NaN.
bool ProbesAgree(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
    {
        // Written so that a NaN difference counts as a difference.
        if (!(std::fabs(a.sh[i] - b.sh[i]) <= kProbeTolerance))
            return false;
    }
    return true;
}
} // namespace

// The spot cookie is not looked up here. Reset and ApplyRenderSettings fetch the built-in one.
RenderSettings::RenderSettings(MemoryLabel label)
    : LevelGameManager(label),
      m_AmbientSkyColor(kDefaultAmbientSky),
      m_AmbientEquatorColor(kDefaultAmbientEquator),
      m_AmbientGroundColor(kDefaultAmbientGround),
      m_SubtractiveShadowColor(kDefaultShadowColor),
      m_FogColor(kDefaultFogColor)
{
}

RenderSettings::~RenderSettings() = default;

// The order of the calls and the Align positions make up the stored layout, so moving, adding or
// removing one changes the format. The probe used for rendering is not stored, because
// UpdateAmbientProbe can derive it from the fields that are.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kRenderSettingsVersion);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kMetaFlagVectorField);
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor", kMetaFlagVectorField);
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor", kMetaFlagVectorField);
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor", kMetaFlagVectorField);
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor", kMetaFlagVectorField);
    TransferReference<Material>(transfer, m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    TransferReference<Texture2D>(transfer, m_HaloTexture, "m_HaloTexture");
    TransferReference<Texture2D>(transfer, m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    TransferReference<Cubemap>(transfer, m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    TransferReference<Cubemap>(transfer, m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    ClassNameReference<LightClassName> sun{m_Sun};
    transfer.Transfer(sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor", kMetaFlagVectorField);

    // Older layouts, after every field was read, in this order.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // The steps build on each other: a version 1 record passes through every one of them, and
        // each expects the result of the step before.
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Starts from the current colour and is copied back only when the field was really
            // found, so data without it keeps what it had.
            ColorRGBA ambientLight = m_AmbientSkyColor;
            transfer.Transfer(ambientLight, "m_AmbientLight");
            if (transfer.DidReadLastField())
                m_AmbientSkyColor = ambientLight;
            m_AmbientMode = kAmbientModeFlat;
            // The copy to the equator is needed by the next step too: it replaces the sky colour
            // with the equator colour in flat mode, and would otherwise lose the colour just read.
            m_AmbientEquatorColor = m_AmbientSkyColor;
            m_AmbientGroundColor = m_AmbientSkyColor;
        }
        // In these versions flat mode kept its single colour in the equator field.
        // UpdateAmbientProbe now takes it from the sky field.
        if (transfer.IsStoredVersionAtMost(4) && m_AmbientMode == kAmbientModeFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsStoredVersionAtMost(5))
        {
            // UpdateAmbientProbe passes the intensity through GammaToLinearSpace, so an older
            // linear value is stored as its gamma counterpart to give the same light after that
            // conversion.
            if (m_AmbientMode != kAmbientModeTrilight && IsActiveColorSpaceLinear())
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsStoredVersionAtMost(6))
        {
            // Outside skybox mode the intensity no longer enters the probe, so it is multiplied
            // into the colours: a channel of 0.2 with intensity 1.5 becomes 0.3. This uses the
            // intensity as the step above left it, so the two steps cannot change places.
            m_AmbientSkyColor = m_AmbientSkyColor * m_AmbientIntensity;
            m_AmbientEquatorColor = m_AmbientEquatorColor * m_AmbientIntensity;
            m_AmbientGroundColor = m_AmbientGroundColor * m_AmbientIntensity;
        }
        if (transfer.IsStoredVersionAtMost(7))
        {
            // The same colour under its earlier field name. The current name was tried in the main
            // part, and its result stays when the old field is absent too.
            ColorRGBA mixedShadowColor = m_SubtractiveShadowColor;
            transfer.Transfer(mixedShadowColor, "m_MixedShadowColor");
            if (transfer.DidReadLastField())
                m_SubtractiveShadowColor = mixedShadowColor;
        }
    }
}

// Changes members only; nothing reaches the device or the listeners until ApplyRenderSettings
// runs. The skybox material, the sun, the stored ambient probe and the generated reflection are
// not touched here.
void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_AmbientSkyColor = kDefaultAmbientSky;
    m_AmbientEquatorColor = kDefaultAmbientEquator;
    m_AmbientGroundColor = kDefaultAmbientGround;
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_SubtractiveShadowColor = kDefaultShadowColor;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogModeExponentialSquared;
    m_FogColor = kDefaultFogColor;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    // A missing resource leaves 0, and ApplyRenderSettings then tries the lookup again.
    Object* cookie = GetBuiltinResource(Texture2D::GetStaticTypeRecord(), kDefaultSpotCookieName);
    m_SpotCookie = cookie != nullptr ? cookie->GetInstanceID() : 0;
    m_HaloTexture = 0;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = kDefaultReflectionModeSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = 0;
    m_IndirectSpecularColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
}

// Brings fields into range without telling anyone, so callers that need the new values in effect
// must push them afterwards.
void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    m_FogDensity = ClampNaNSafe(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = ClampNaNSafe(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = RoundReflectionResolution(m_DefaultReflectionResolution);
    // Keeps the linear fog range from being empty or reversed: start 50 with end 20 gives an end
    // of 50.01.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    if (m_ReflectionBounces <= 0)
        m_ReflectionBounces = 1;
    else if (m_ReflectionBounces > 5)
        m_ReflectionBounces = 5;
}

// Only the object that sits in the manager slot may push its values, or settings loaded for
// another scene would overwrite the shared shader state of the active one. Those are applied
// later, when the active scene changes.
void RenderSettings::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    LevelGameManager::AwakeFromLoad(awakeMode);
    if (awakeMode == kAwakeModeDefault && GetManagerFromContext(kRenderSettingsSlot) == this)
        ApplyRenderSettings();
}

// ---- Ambient.

void RenderSettings::SetAmbientMode(AmbientMode mode)
{
    // The ambient setters store the value as given and rebuild the rendering probe at once, so the
    // field must be written before the call.
    m_AmbientMode = mode;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBA& color)
{
    m_AmbientSkyColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBA& color)
{
    m_AmbientEquatorColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBA& color)
{
    m_AmbientGroundColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientIntensity(float intensity)
{
    // The intensity has an effect only in skybox mode with a skybox material. In the other cases
    // the rebuilt probe comes out the same.
    m_AmbientIntensity = intensity;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    // A probe that matches within the tolerance is dropped entirely, which saves both updates. The
    // stored probe stays as it was, so the next call is compared with that one and not with the
    // dropped one.
    if (ProbesAgree(probe, m_AmbientProbe))
        return;
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

// Fills the probe used for rendering from one of three sources: the stored probe scaled by the
// intensity, the stored probe as it is, or the ambient colours. The stored probe is only read, so
// repeated calls do not pile up scaling.
void RenderSettings::UpdateAmbientProbe()
{
    if (m_AmbientMode == kAmbientModeSkybox && GetSkyboxMaterial() != nullptr)
    {
        // AddWeighted accumulates, so the previous result has to be cleared first.
        m_AmbientProbeForRendering.SetZero();
        m_AmbientProbeForRendering.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientModeCustom)
    {
        m_AmbientProbeForRendering = m_AmbientProbe;
        return;
    }
    // The colours are taken as gamma colours whatever the colour space.
    const ColorRGBA sky = GammaToLinearRGB(m_AmbientSkyColor);
    ColorRGBA equator = GammaToLinearRGB(m_AmbientEquatorColor);
    ColorRGBA ground = GammaToLinearRGB(m_AmbientGroundColor);
    // Skybox mode gets here only without a skybox material and is then treated as flat. With all
    // three colours equal, both directional terms below are zero and the light is the same from
    // every side.
    if (m_AmbientMode == kAmbientModeSkybox || m_AmbientMode == kAmbientModeFlat)
    {
        equator = sky;
        ground = sky;
    }
    m_AmbientProbeForRendering.SetZero();
    // The equator colour is the base from all directions, and the lights from above and below add
    // only the difference to it. With linear values of sky 0.5, equator 0.2 and ground 0.1, the
    // upper light adds 0.3 and the lower one -0.1.
    m_AmbientProbeForRendering.AddAmbientLight(equator);
    m_AmbientProbeForRendering.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), sky - equator);
    m_AmbientProbeForRendering.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), ground - equator);
}

// The two updates read the same stored probe and skybox material, but neither reads the other's
// result, so their order does not matter.
void RenderSettings::UpdateEnvironmentLighting()
{
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

// Derives one average environment colour from the stored probe. Without a skybox material it is
// black with alpha 1.
void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float intensity = m_ReflectionIntensity;
    // The coefficients lie in blocks of nine per colour channel, so 0, 9 and 18 are the constant
    // terms of red, green and blue. A term of 0.4 with intensity 0.5 gives 0.2. Alpha carries the
    // intensity itself and is not converted below.
    ColorRGBA color(m_AmbientProbe.sh[0] * intensity, m_AmbientProbe.sh[9] * intensity, m_AmbientProbe.sh[18] * intensity, intensity);
    // Without player settings nothing is converted.
    if (GetActiveColorSpace() == kColorSpaceGamma)
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    m_IndirectSpecularColor = color;
}

// ---- Fog.

void RenderSettings::SetUseFog(bool fog)
{
    // The fog setters do not bound their value, and each one sends the complete fog state again.
    m_Fog = fog;
    UpdateFog();
}

void RenderSettings::SetFogMode(FogMode mode)
{
    m_FogMode = mode;
    UpdateFog();
}

void RenderSettings::SetFogColor(const ColorRGBA& color)
{
    m_FogColor = color;
    UpdateFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    UpdateFog();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    UpdateFog();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    UpdateFog();
}

// Sends all fog vectors and sets the matching keyword. Switched-off fog is sent as density 0 with
// a far-off range and no keyword, so shaders never keep values from an earlier state.
void RenderSettings::UpdateFog()
{
    // Fog counts as off when either the switch is off or the mode is none.
    const bool fogOn = m_Fog && m_FogMode != kFogModeNone;
    int32_t mode = kFogModeNone;
    float density = 0.0f;
    float start = 10000.0f;
    float end = 20000.0f;
    float z = 0.0f;
    float w = 0.0f;
    if (fogOn)
    {
        mode = m_FogMode;
        density = m_FogDensity;
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        if (mode == kFogModeLinear)
        {
            // The two terms make distance * z + w fall from 1 at the start to 0 at the end. For
            // start 100 and end 300, z is -0.005 and w is 1.5, which gives 1 at 100, 0.5 at 200
            // and 0 at 300.
            const float range = end - start;
            // The setters do not run CheckConsistency, so start and end can be equal here. Both
            // terms are then 0 and there is no division by zero.
            const float k = std::fabs(range) > 1e-4f ? 1.0f / range : 0.0f;
            z = -k;
            w = end * k;
        }
    }
    GfxDevice* device = CurrentGfxDevice();
    SetBuiltinVector(device, "morix_FogStart", Vector4f(start, start, start, start));
    SetBuiltinVector(device, "morix_FogEnd", Vector4f(end, end, end, end));
    SetBuiltinVector(device, "morix_FogDensity", Vector4f(density, density, density, density));
    // d / sqrt(ln 2) and d / ln 2: the exponential forms in base 2.
    SetBuiltinVector(device, "morix_FogParams", Vector4f(density * 1.2011224f, density * 1.442695f, z, w));
    SetBuiltinVector(device, "morix_FogColor", ToVector(ConvertForActiveColorSpace(m_FogColor)));

    if (ShaderPassContext* global = GetGlobalShaderPassContext())
    {
        // The three keywords exclude each other. All are cleared first, or the one of the previous
        // mode would stay on beside the new one; with fog off, none is set again.
        global->keywords.Disable(kShaderKeywordFogLinear);
        global->keywords.Disable(kShaderKeywordFogExp);
        global->keywords.Disable(kShaderKeywordFogExp2);
        if (mode == kFogModeLinear)
            global->keywords.Enable(kShaderKeywordFogLinear);
        else if (mode == kFogModeExponential)
            global->keywords.Enable(kShaderKeywordFogExp);
        else if (mode == kFogModeExponentialSquared)
            global->keywords.Enable(kShaderKeywordFogExp2);
    }
}

// Sends the ambient colours themselves and not the probe. They are converted only in linear colour
// space, whereas UpdateAmbientProbe converts them in every case.
void RenderSettings::SetupAmbientShaderGlobals()
{
    GfxDevice* device = CurrentGfxDevice();
    const ColorRGBA sky = ConvertForActiveColorSpace(m_AmbientSkyColor);
    SetBuiltinVector(device, "morix_AmbientSky", ToVector(sky));
    SetBuiltinVector(device, "morix_AmbientEquator", ToVector(ConvertForActiveColorSpace(m_AmbientEquatorColor)));
    SetBuiltinVector(device, "morix_AmbientGround", ToVector(ConvertForActiveColorSpace(m_AmbientGroundColor)));
    SetBuiltinVector(device, "glstate_lightmodel_ambient", ToVector(sky * 0.5f));
    // Sent as it is, because UpdateIndirectSpecularColor has already put it into the active colour
    // space.
    SetBuiltinVector(device, "morix_IndirectSpecColor", ToVector(m_IndirectSpecularColor));
    SetBuiltinVector(device, "morix_ShadowColor", ToVector(ConvertForActiveColorSpace(m_SubtractiveShadowColor)));
}

// ---- Halos, flares, textures.

void RenderSettings::SetHaloStrength(float strength)
{
    // Halos and flares are refreshed by listeners, so the member has to hold the new value before
    // the list is invoked.
    m_HaloStrength = strength;
    GetRenderSettingsChangeLists().halos.Invoke();
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    GetRenderSettingsChangeLists().flares.Invoke();
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    GetRenderSettingsChangeLists().flares.Invoke();
}

// These getters resolve the ID on every call and keep no pointer, so callers must be ready for
// null.
Texture2D* RenderSettings::GetHaloTexture() const { return Resolve<Texture2D>(m_HaloTexture); }
Texture2D* RenderSettings::GetSpotCookie() const { return Resolve<Texture2D>(m_SpotCookie); }
Material* RenderSettings::GetSkyboxMaterial() const { return Resolve<Material>(m_SkyboxMaterial); }
Cubemap* RenderSettings::GetCustomReflection() const { return Resolve<Cubemap>(m_CustomReflection); }
Cubemap* RenderSettings::GetGeneratedSkyboxReflection() const { return Resolve<Cubemap>(m_GeneratedSkyboxReflection); }

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material != nullptr ? material->GetInstanceID() : 0;
    // With a sky present, or with a custom reflection in use, the default reflection does not
    // change here and only the specular colour is refreshed.
    if (GetSkyboxMaterial() != nullptr || m_DefaultReflectionMode == kDefaultReflectionModeCustom)
    {
        UpdateIndirectSpecularColor();
        return;
    }
    // The sky is gone, so the cubemap generated from it must not be used any longer. Clearing the
    // ID first makes the next call announce 0 to the listeners.
    if (GetGeneratedSkyboxReflection() != nullptr)
        m_GeneratedSkyboxReflection = 0;
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

// ---- Reflection.

void RenderSettings::SetReflectionIntensity(float intensity)
{
    // Setting the same value again returns early and spares the listeners a needless refresh.
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    // The intensity goes into both results: it is passed on with the default reflection and scales
    // the specular colour.
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetDefaultReflectionMode(DefaultReflectionMode mode)
{
    m_DefaultReflectionMode = mode;
    UpdateDefaultReflection();
}

void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = cubemap != nullptr ? cubemap->GetInstanceID() : 0;
    UpdateDefaultReflection();
}

void RenderSettings::SetGeneratedSkyboxReflection(Cubemap* cubemap)
{
    // While a custom reflection is selected the new cubemap is only stored, and the listeners are
    // told the custom one again.
    m_GeneratedSkyboxReflection = cubemap != nullptr ? cubemap->GetInstanceID() : 0;
    UpdateDefaultReflection();
}

void RenderSettings::SetDefaultReflectionResolution(int32_t resolution)
{
    // Stored raw and then rounded by the shared check, so 300 is kept as 256. That check bounds
    // the other fields as well.
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

void RenderSettings::SetReflectionBounces(int32_t bounces)
{
    // The check limits the count to 1 to 5: 0 becomes 1 and 9 becomes 5.
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

void RenderSettings::UpdateDefaultReflection()
{
    // Every mode other than skybox selects the custom cubemap. Listeners receive an ID and not a
    // pointer, and 0 stands for no cubemap.
    const InstanceID cubemap = m_DefaultReflectionMode != kDefaultReflectionModeSkybox ? m_CustomReflection : m_GeneratedSkyboxReflection;
    GetRenderSettingsChangeLists().defaultReflection.Invoke(cubemap, m_ReflectionIntensity);
}

// ---- The full update.

void RenderSettings::ApplyRenderSettings()
{
    // Gives the light and lightmap properties defined starting values, which stand until something
    // else sets them.
    SetGlobalTexture("_LightTextureB0", BuiltinAttenuationTexture());
    SetGlobalTexture("_LightTexture0", BuiltinWhiteTexture());
    SetGlobalTexture("_ShadowMapTexture", BuiltinWhiteTexture());
    SetGlobalFloat("_LightAsQuad", 0.0f);
    SetGlobalVector("_LightPos", Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    SetGlobalVector("_LightDir", Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    SetGlobalVector("_LightColor", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetGlobalVector("morix_Lightmap_HDR", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetGlobalVector("morix_DynamicLightmap_HDR", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // Covers both an empty reference and one whose object cannot be found. The built-in cookie
    // replaces the stored ID, so it is also what a later write stores.
    if (GetSpotCookie() == nullptr)
    {
        Object* cookie = GetBuiltinResource(Texture2D::GetStaticTypeRecord(), kDefaultSpotCookieName);
        m_SpotCookie = cookie != nullptr ? cookie->GetInstanceID() : 0;
    }

    UpdateAmbientProbe();
    UpdateFog();

    Texture2D* halo = GetHaloTexture();
    // Unlike the cookie, the built-in halo is used only for this property. The stored reference
    // stays empty.
    SetGlobalTexture("_HaloFalloff", halo != nullptr ? halo : BuiltinHaloTexture());

    GetRenderSettingsChangeLists().halos.Invoke();
    GetRenderSettingsChangeLists().flares.Invoke();

    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

// ---- Class hooks.

void ApplyActiveSceneRenderSettings(Scene*, Scene*)
{
    // The two scenes are ignored: the settings are taken from whatever the manager slot holds at
    // the time of the call, and an empty slot is skipped.
    if (RenderSettings* settings = GetRenderSettings())
        settings->ApplyRenderSettings();
}

void RenderSettings::InitializeClass()
{
    // "m_Ambient" and "m_AmbientSkyboxAmount" of older data.
    RegisterBuiltinFieldRenames("RenderSettings");
    // RegisterUnique keeps the callback single, so a repeated initialisation does not apply the
    // settings twice for each scene change.
    GetEngineCallbacks().activeSceneChanged.RegisterUnique(&ApplyActiveSceneRenderSettings);
}

void RenderSettings::PostInitializeClass()
{
    // The built-in textures need a device; without one the graphics start-up makes them.
    if (CurrentOrMainGfxDevice() != nullptr)
        InitializeBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    // The callback goes first, because ApplyRenderSettings uses the built-in textures that the
    // next line releases.
    GetEngineCallbacks().activeSceneChanged.Unregister(&ApplyActiveSceneRenderSettings);
    CleanupBuiltinTextures();
}

RenderSettingsChangeLists& GetRenderSettingsChangeLists()
{
    // Constant initialisation means the lists exist before any code runs, so other modules can
    // register during their own start-up in any order.
    static constinit RenderSettingsChangeLists s_ChangeLists;
    return s_ChangeLists;
}

RenderSettings* GetRenderSettings()
{
    Object* manager = GetManagerFromContext(kRenderSettingsSlot);
    // The slot yields a plain Object, so its type is checked before the cast. An object of another
    // class is treated like an empty slot.
    if (manager == nullptr || !manager->IsDerivedFrom(RenderSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<RenderSettings*>(manager);
}

// Gives the share of fog at a distance, from 0 at the viewer towards 1 far away. Density 0.01 at
// distance 100 gives 1 - exp(-1), about 0.63. The first fog parameter in UpdateFog is scaled so
// that a power of 2 yields the same curve.
float ComputeFogFactorExp2(float density, float distance)
{
    const float scaled = density * distance;
    return 1.0f - std::exp(-(scaled * scaled));
}

MORIX_IMPLEMENT_TYPE_RECORD(RenderSettings);
MORIX_IMPLEMENT_OBJECT_TRANSFER(RenderSettings);

void RegisterClass_RenderSettings()
{
    // The hooks come in pairs: cleanup removes the scene callback that initializeClass registered
    // and the textures that postInitializeClass may have made.
    RegisterClass<RenderSettings>({.className = "RenderSettings",
                                   .classID = 104,
                                   .base = &LevelGameManager::s_TypeRecord,
                                   .initializeClass = &RenderSettings::InitializeClass,
                                   .postInitializeClass = &RenderSettings::PostInitializeClass,
                                   .cleanupClass = &RenderSettings::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(RenderSettings);
} // namespace morix
