/*
 * Builds the objects, materials and sheet texture of a particles scene from its ListedParticles
 * entry and offers the steps to the builder in the table kParticlesWriting. AddObjects leads the
 * work: the sheet texture feeds one material, the level's white texture another, and the burst,
 * the line and the trail are drawn with them. The object AddParticleSystem returns goes on to
 * AddTrigger and to the probe's configuration, so it has to be made before both. The shader's path
 * ID and the script names tie AddShaders and AddScripts to the code that uses them and must agree
 * on both sides.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Particles/ParticlesEntry.h"
#include "Tools/SampleGame/Scenes/Particles/ParticlesShaders.h"

namespace morix
{
namespace ParticlesLevel
{
// The unlit vertex-colour shader of the billboards, the line and the trail.
constexpr int64_t kVertexColorTexturedShaderPathID = 42;

// Hands over the shader's maker by address under the path ID that MakeUnlitMaterial later asks
// for; a different ID on either side would leave the materials without this shader.
void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kVertexColorTexturedShaderPathID, &MakeVertexColorTexturedShaderAsset);
}

// Each name and label is repeated in the AddBehaviour call that attaches the script, so a rename
// has to be made in both places. The trigger probe's script is added even for a scene whose
// trigger is not present.
void AddScripts(ListedLevel& level)
{
    level.AddScript("SampleParticlesMover", "particles scene's mover");
    level.AddScript("SampleParticlesProbe", "particles scene's probe");
    level.AddScript("SampleParticlesTriggerProbe", "particles scene's trigger probe");
}

// Linear keys: each key's slopes those of the segments beside it, so that the curve is the
// straight line between keys (a single key is flat).
void SetLinearKeys(AnimationCurve& curve, const std::vector<ListedValueKey>& keys)
{
    std::vector<Keyframe> frames;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        Keyframe key(keys[i].time, keys[i].value);
        // Neighbouring keys need different times, as the slope divides by their distance. Keys (0,
        // 0), (0.5, 2), (1, 2) give slopes of 4 for the first segment and 0 for the second.
        const auto slope = [&](size_t a, size_t b) { return (keys[b].value - keys[a].value) / (keys[b].time - keys[a].time); };
        // The first key has no segment before it and borrows the one after; the last key's
        // outSlope below copies its inSlope. In the example above the middle key gets 4 in and 0
        // out, which makes the corner sharp instead of smoothed.
        key.inSlope = i > 0 ? slope(i - 1, i) : (keys.size() > 1 ? slope(0, 1) : 0.0f);
        key.outSlope = i + 1 < keys.size() ? slope(i, i + 1) : key.inSlope;
        frames.push_back(key);
    }
    curve.Assign(frames.data(), frames.data() + frames.size());
}

// Blended colour keys, alpha 1 throughout.
void SetColorKeys(Gradient& gradient, const std::vector<ListedColorKey>& keys)
{
    std::vector<GradientColorKey> colors;
    // The listed key holds its time first and the gradient's key its colour first, so the two
    // members are swapped here. A listed colour's own alpha is overridden by the alpha keys below.
    for (const ListedColorKey& key : keys)
        colors.push_back({key.color, key.time});
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetKeys(colors.data(), static_cast<int>(colors.size()), alphas, 2);
}

// The sheet of solid tiles: frame f at column f mod tilesX of row f / tilesX counted from the
// top (the texture's last rows); point filtered, clamped, no mip maps.
Texture2D* MakeSheetTexture(const ListedParticleSystem& system)
{
    Texture2D* texture = Make<Texture2D>();
    texture->SetName("Particle Sheet");
    const int32_t width = system.tilesX * system.tileTexels;
    const int32_t height = system.tilesY * system.tileTexels;
    // The image data is asked for only once InitTexture has succeeded, and both are checked before
    // the texels are written through the pointer.
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail("cannot make the particle sheet texture");
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    // Clamping comes before the conversion so that a value outside 0 to 1 cannot wrap around in
    // the byte: 1.2 gives 255, and 0.5 gives 127.5, which rounds to 128.
    const auto unorm = [](float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            // Texture row 0 is the bottom of the picture while tile row 0 is its top, hence the
            // flip. With 4 x 2 tiles of 4 texels, the texel x = 5, y = 0 lies in tile row 2 - 1 -
            // 0 = 1 and column 1, so it takes tileColors[5]; at y = 7 it takes tileColors[1]. The
            // list needs at least tilesX x tilesY colours.
            const int32_t row = system.tilesY - 1 - y / system.tileTexels;
            const ColorRGBA& color = system.tileColors[static_cast<size_t>(row * system.tilesX + x / system.tileTexels)];
            uint8_t* texel = texels + 4 * (y * width + x);
            texel[0] = unorm(color.r);
            texel[1] = unorm(color.g);
            texel[2] = unorm(color.b);
            texel[3] = 255;
        }
    TextureSettings& settings = texture->GetSettingsForWrite();
    // Point filtering keeps a tile's solid colour from blending with its neighbour's at the tile
    // borders.
    settings.filterMode = 0;
    settings.wrapU = 1;
    settings.wrapV = 1;
    settings.wrapW = 1;
    return texture;
}

// Makes a material of the shared vertex-colour shader with the given texture. The saved properties
// are cleared first, so that it carries just the entries set here. The level is made its owner
// before it is filled in, and it is added to the level once complete.
Material* MakeUnlitMaterial(ListedLevel& level, const char* name, Texture& texture)
{
    Material* material = Make<Material>();
    level.Own(*material);
    material->SetName(name);
    material->SetShader(level.SharedShader(kVertexColorTexturedShaderPathID));
    MorixPropertySheet& saved = material->GetSavedProperties();
    saved.Clear();
    MorixTexEnv env;
    env.m_Texture = &texture;
    env.m_Scale = Vector2f(1.0f, 1.0f);
    env.m_Offset = Vector2f(0.0f, 0.0f);
    // The name has to be the one the shader declares for its texture property. The shader's
    // program reads no scale or offset, so those stay at identity.
    saved.m_TexEnvs[FastPropertyName("_MainTex").GetId()] = env;
    // Every material of a listed level carries the level's spot inner angle.
    saved.m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = level.spotInnerAngle;
    level.Add(*material, std::string("the material ") + name);
    return material;
}

// The burst's system: world space, no gravity, no prewarm, playing on awake with the scene's
// seed, one burst at its time from the surface of a sphere, the lifetime longer than the scene;
// its colour over lifetime and its sheet played by the frame curve.
GameObject& AddParticleSystem(ListedLevel& level, const ListedParticleSystem& listed, const Material& material)
{
    GameObject* object = level.MakeGameObject("Particles");
    // Stored inactive: the probe wakes it in the scene's first frame.
    object->SetIsActiveInternal(false);
    level.TransformOf(*object).SetLocalPosition(listed.position);
    ParticleSystem* system = Make<ParticleSystem>();
    object->AppendComponentPair(system);
    ParticleSystemSettings& settings = system->GetSettings();
    // With the automatic seed left on, the listed seed would not decide the burst, and runs of the
    // scene could not be compared with each other.
    settings.autoRandomSeed = false;
    settings.randomSeed = listed.seed;
    settings.looping = false;
    settings.prewarm = false;
    settings.playOnAwake = true;
    settings.lengthInSec = 5.0f;
    system->SetSimulationSpace(kParticleSimulationWorld);
    ParticleSystemModules& modules = system->GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, listed.startLifetime);
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, listed.startSpeed);
    modules.initial.startSize.Reset(kMinMaxCurveScalar, listed.startSize);
    modules.initial.startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startColor.Reset(kMinMaxGradientFixedColor);
    // The cap equals the burst, so that none of its particles is dropped: a burst of 12 allows 12.
    // A burst of 0 still gives a cap of 1, while the burst's own count below stays 0.
    modules.initial.maxNumParticles = std::max(listed.burstCount, 1);
    modules.emission.enabled = true;
    // Both rates are zero, which leaves the single burst as the only source of particles.
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    // The count is set before bursts[0] is written, since the slot has to exist first.
    modules.emission.SetBurstCount(1);
    modules.emission.bursts[0].time = listed.burstTime;
    modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, static_cast<float>(listed.burstCount));
    modules.emission.bursts[0].cycleCount = 1;
    modules.shape.enabled = true;
    modules.shape.type = kShapeSphere;
    modules.shape.radius.value = listed.shapeRadius;
    modules.shape.radiusThickness = 0.0f;
    modules.color.enabled = true;
    // The gradient mode is chosen before the keys are written through maxGradient; a Reset after
    // them could undo them.
    modules.color.gradient.Reset(kMinMaxGradientFixedGradient);
    SetColorKeys(*modules.color.gradient.maxGradient, listed.colorOverLifetime);
    modules.uv.enabled = true;
    modules.uv.tilesX = listed.tilesX;
    modules.uv.tilesY = listed.tilesY;
    // The scale of 1 leaves the listed frame values as they are.
    modules.uv.frameOverTime.Reset(kMinMaxCurveScaledCurve, 1.0f);
    SetLinearKeys(modules.uv.frameOverTime.maxCurve->curve, listed.frameCurve);
    // Kept after SetLinearKeys, so that it works on the listed keys and not on what Reset left in
    // the curve.
    modules.uv.frameOverTime.UpdatePolynomialReady();
    modules.uv.startFrame.Reset(kMinMaxCurveScalar, 0.0f);

    ParticleSystemRenderer* renderer = Make<ParticleSystemRenderer>();
    object->AppendComponentPair(renderer);
    renderer->SetRenderMode(kParticleSystemRenderBillboard);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    renderer->SetShadowCastingMode(kShadowCastingOff);
    renderer->SetReceiveShadows(false);
    return *object;
}

// The points are in world space, so the object itself needs no placing. The multiplier of 1 makes
// the listed widths the final ones, whereas AddTrail puts its width in the multiplier and keeps
// the curve flat.
void AddLine(ListedLevel& level, const ListedParticlesLine& listed, const Material& material)
{
    GameObject* object = level.MakeGameObject("Line");
    LineRenderer* line = Make<LineRenderer>();
    object->AppendComponentPair(line);
    line->SetUseWorldSpace(true);
    line->SetPositions(listed.points.data(), static_cast<int32_t>(listed.points.size()));
    LineParameters& parameters = line->GetWritableParameters();
    parameters.widthMultiplier = 1.0f;
    SetLinearKeys(parameters.widthCurve, listed.widths);
    SetColorKeys(parameters.colorGradient, listed.colors);
    line->SetMaterialCount(1);
    line->SetMaterialID(0, material.GetInstanceID());
    line->SetShadowCastingMode(kShadowCastingOff);
    line->SetReceiveShadows(false);
}

// The circling cube: its script places it from its updates, its trail follows it; it stands at
// its frame-0 pose from the start, so that the trail begins on the circle.
void AddTrail(ListedLevel& level, const ListedParticlesTrail& listed, const Material& material)
{
    GameObject* object = level.MakeGameObject("Mover");
    // Degrees to radians for cos and sin. A start angle of 90 with radius 2 about (0, 1, 0) gives
    // the offset (0, 2, 0) and so the place (0, 3, 0).
    const float angle = listed.startAngle * 3.14159265f / 180.0f;
    level.TransformOf(*object).SetLocalPosition(listed.center + Vector3f(std::cos(angle), std::sin(angle), 0.0f) * listed.radius);
    level.TransformOf(*object).SetLocalScale(Vector3f(listed.cubeSize, listed.cubeSize, listed.cubeSize));
    ListedLevel::AddMeshRenderer(*object, level.meshes.litCube, *level.LitMaterial("Mover", "white", ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)),
                                 false, false);
    TrailRenderer* trail = Make<TrailRenderer>();
    object->AppendComponentPair(trail);
    trail->SetTime(listed.time);
    trail->SetMinVertexDistance(listed.minVertexDistance);
    trail->SetAutodestruct(false);
    LineParameters& parameters = trail->GetWritableParameters();
    parameters.widthMultiplier = listed.width;
    // A single key of value 1 is a flat curve, so the trail is listed.width wide along its whole
    // length.
    SetLinearKeys(parameters.widthCurve, {{0.0f, 1.0f}});
    SetColorKeys(parameters.colorGradient, listed.colors);
    trail->SetMaterialCount(1);
    trail->SetMaterialID(0, material.GetInstanceID());
    trail->SetShadowCastingMode(kShadowCastingOff);
    trail->SetReceiveShadows(false);
    MonoBehaviour* mover = level.AddBehaviour(*object, "SampleParticlesMover", "particles scene's mover");
    // The arguments are matched by position with the managed method, so their order and types must
    // change together with it. The start angle goes over in degrees as listed, not as the radians
    // used above.
    ManagedMethodCall configure = ConfigurationCall("ConfigureParticlesMover");
    configure.Arguments().AddObject(mover->GetInstance());
    configure.Arguments().AddFloat(listed.center.x);
    configure.Arguments().AddFloat(listed.center.y);
    configure.Arguments().AddFloat(listed.center.z);
    configure.Arguments().AddFloat(listed.radius);
    configure.Arguments().AddFloat(listed.startAngle);
    configure.Arguments().AddFloat(listed.degreesPerFrame);
    RunConfiguration(configure, "ConfigureParticlesMover");
}

// The trigger zone, a box collider marked as a trigger, in the system's first trigger slot:
// inside, entering and leaving are reported to the system's script, outside is ignored, so the
// burst plays as it would without it.
void AddTrigger(ListedLevel& level, const ListedParticlesTrigger& listed, GameObject& systemObject)
{
    GameObject* zone = level.MakeGameObject("Trigger Zone");
    level.TransformOf(*zone).SetLocalPosition(listed.center);
    BoxCollider* collider = Make<BoxCollider>();
    zone->AppendComponentPair(collider);
    collider->SetIsTrigger(true);
    collider->SetSize(listed.size);
    // The object must be the one AddParticleSystem made, as its ParticleSystem is used without a
    // check.
    TriggerModule& trigger = systemObject.QueryComponent<ParticleSystem>()->GetModules().trigger;
    trigger.enabled = true;
    trigger.collisionShapes[0] = PPtr<Component>(collider);
    trigger.inside = kParticleTriggerCallback;
    trigger.outside = kParticleTriggerIgnore;
    trigger.enter = kParticleTriggerCallback;
    trigger.exit = kParticleTriggerCallback;
    trigger.radiusScale = 1.0f;
    // The script sits on the system's object and not on the zone, because the trigger module
    // reports to the system's own script.
    level.AddBehaviour(systemObject, "SampleParticlesTriggerProbe", "particles scene's trigger probe");
}

// Expects a scene that holds a ListedParticles entry. Textures come before the materials that
// refer to them, and materials before the renderers, which store their instance IDs.
void AddObjects(ListedLevel& level)
{
    const ListedParticles& listed = *level.listed.Find<ListedParticles>();
    Texture2D* sheet = MakeSheetTexture(listed.system);
    level.Own(*sheet);
    level.Add(*sheet, "the particle sheet texture");
    const Material* particles = MakeUnlitMaterial(level, "Particles", *sheet);
    // The line and the trail share this material; over plain white the shader shows their gradient
    // colours unchanged.
    const Material* strips = MakeUnlitMaterial(level, "Strips", *level.white);
    GameObject& system = AddParticleSystem(level, listed.system, *particles);
    AddLine(level, listed.line, *strips);
    AddTrail(level, listed.trail, *strips);
    if (listed.trigger.present)
        AddTrigger(level, listed.trigger, system);
    // The probe has an object of its own: the system's object is stored inactive, and a script on
    // it could not run to wake it.
    GameObject* probeObject = level.MakeGameObject("Particles Probe");
    MonoBehaviour* probe = level.AddBehaviour(*probeObject, "SampleParticlesProbe", "particles scene's probe");
    ManagedMethodCall configure = ConfigurationCall("ConfigureParticlesProbe");
    configure.Arguments().AddObject(probe->GetInstance());
    configure.Arguments().AddInt(level.listed.frames);
    configure.Arguments().AddObject(GetOrCreateManagedObject(&system));
    RunConfiguration(configure, "ConfigureParticlesProbe");
}

// The scene plays under its capture frame rate, so that its times are those of its frames.
void Drive(const ListedScene& listed, ListedSceneDriving& driving)
{
    // Zero counts as not set, so a frame rate already chosen is kept: 0 becomes the entry's rate,
    // by default 30, while 60 stays 60.
    if (driving.captureFramerate == 0)
        driving.captureFramerate = listed.Find<ListedParticles>()->captureFramerate;
}
} // namespace ParticlesLevel

// The shader and the objects depend on each other through the path ID, so .sharedAssets and
// .beforeCubes belong together.
const SceneKindWriting kParticlesWriting = {
    .scripts = ParticlesLevel::AddScripts,
    .beforeCubes = ParticlesLevel::AddObjects,
    .sharedAssets = ParticlesLevel::AddShaders,
    .assembly = "MorixEngine.ParticleSystemModule.dll",
    .driving = ParticlesLevel::Drive,
};
} // namespace morix
