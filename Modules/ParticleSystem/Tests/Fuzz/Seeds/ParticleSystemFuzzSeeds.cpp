// Writes the seeds of ParticleSystemReadFuzz (a default system and one with its settings and
// modules changed, for the binary read (0), the swapped one is left to the fuzzer, and the
// tolerant read under the class's tree (2)) and of MinMaxValueReadFuzz: a MinMaxCurve of every mode (curves of one to four
// keys, a step among them) and a MinMaxGradient of every mode (gradients of several keys), each
// for the binary read (selector 0 for curves, 1 for gradients) and for the tolerant read with its
// stored tree in front (2 and 3); and of AnimationCurveFieldReadFuzz: a record of one curve field
// of zero, one and four keys (a step among them) with its stored tree in front (selector 0); and of
// ParticleSystemRendererReadFuzz: a default renderer and one with custom streams and meshes, under
// its own tree (selector 0) and with the tree in front (selector 4).
// Usage: morix_particlesystem_fuzz_seeds <corpus root>.

#include <cstdint>
#include <limits>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Fixtures/CurveFieldHolder.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
namespace
{
constexpr const char* kTarget = "MinMaxValueReadFuzz";

template<class T>
bool SaveBothForms(const String& root, const std::string& name, T& value, uint8_t typeBit)
{
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(value);
    TypeTree tree;
    test::DescribeValue(value, tree);
    dynamic_array<uint8_t> guided(kMemTempAlloc);
    tree.WriteFlat(guided, false);
    guided.insert(guided.end(), bytes.begin(), bytes.end());
    return fuzz::SaveSelectedSeed(root, kTarget, name, typeBit, bytes) && fuzz::SaveSelectedSeed(root, kTarget, name, typeBit | 2, guided);
}

bool WriteSystemSeeds(const String& root)
{
    bool ok = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        ParticleSystem* system = static_cast<ParticleSystem*>(
            ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        if (variant == 1)
        {
            system->GetSettings().lengthInSec = 2.0f;
            system->GetSettings().startDelay.Reset(kMinMaxCurveCurveRange, 1.5f);
            system->GetSettings().scalingMode = kParticleScalingShape;
            system->GetModules().noise.enabled = true;
            // A sprite list of three slots, both custom data streams and a lit share.
            UVModule& uv = system->GetModules().uv;
            uv.enabled = true;
            uv.mode = UVModule::kModeSprites;
            uv.sprites.resize(3);
            CustomDataModule& custom = system->GetModules().customData;
            custom.enabled = true;
            custom.mode[0] = kCustomDataVector;
            custom.mode[1] = kCustomDataColor;
            custom.color1.SetState(kMinMaxGradientGradientRange);
            system->GetModules().lights.ratio = 0.5f;
        }
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*system);
        const std::string name = variant == 0 ? "system-default" : "system-changed";
        ok = fuzz::SaveSelectedSeed(root, "ParticleSystemReadFuzz", name, 0, bytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "ParticleSystemReadFuzz", name, 2, bytes) && ok;
        Object::Delete(system);
    }
    return ok;
}

bool WriteSeeds(const String& root)
{
    bool ok = WriteSystemSeeds(root);
    for (int state = 0; state <= 3; ++state)
    {
        MinMaxCurve value(kMemParticles);
        value.Reset(static_cast<MinMaxCurveState>(state), 2.0f);
        value.minScalar = -1.0f;
        if (value.maxCurve != nullptr)
        {
            Keyframe keys[4] = {Keyframe(0.0f, 1.0f), Keyframe(0.3f, 2.0f), Keyframe(0.6f, -1.0f), Keyframe(1.0f, 0.5f)};
            keys[1].outSlope = std::numeric_limits<float>::infinity();
            value.maxCurve->curve.Assign(keys, keys + (state == 1 ? 4 : 3));
        }
        value.UpdatePolynomialReady();
        ok = SaveBothForms(root, "curve-mode" + std::to_string(state), value, 0) && ok;
    }
    for (int state = 0; state <= 4; ++state)
    {
        MinMaxGradient value(kMemParticles);
        value.SetState(static_cast<int16_t>(state));
        value.minColor = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
        if (value.maxGradient != nullptr)
        {
            const GradientColorKey colors[3] = {{ColorRGBA(1, 0, 0, 1), 0.0f}, {ColorRGBA(0, 1, 0, 1), 0.5f}, {ColorRGBA(0, 0, 1, 1), 1.0f}};
            const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
            value.maxGradient->SetKeys(colors, 3, alphas, 2);
        }
        ok = SaveBothForms(root, "gradient-mode" + std::to_string(state), value, 1) && ok;
    }
    for (int variant = 0; variant < 2; ++variant)
    {
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(ProduceObject(
            &ParticleSystemRenderer::s_TypeRecord, &ParticleSystemRenderer::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        if (variant == 1)
        {
            const int32_t codes[6] = {0, 3, 26, 4, 11, 44};
            renderer->SetActiveVertexStreams(codes, 6);
            renderer->m_RenderMode = kParticleSystemRenderStretched;
            renderer->m_Pivot = Vector3f(0.5f, 1.0f, 2.0f);
            renderer->m_MaskInteraction = kParticleMaskVisibleOutside;
        }
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*renderer);
        TypeTree tree;
        test::BuildObjectTypeTree(*renderer, tree);
        dynamic_array<uint8_t> guided(kMemTempAlloc);
        tree.WriteFlat(guided, false);
        guided.insert(guided.end(), bytes.begin(), bytes.end());
        const std::string name = variant == 0 ? "renderer-default" : "renderer-custom";
        ok = fuzz::SaveSelectedSeed(root, "ParticleSystemRendererReadFuzz", name, 0, bytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "ParticleSystemRendererReadFuzz", name, 4, guided) && ok;
        Object::Delete(renderer);
    }
    for (int keys : {0, 1, 4})
    {
        test::CurveFieldHolder holder;
        Keyframe frames[4] = {Keyframe(0.0f, 1.0f), Keyframe(0.3f, 2.0f), Keyframe(0.6f, -1.0f), Keyframe(1.0f, 0.5f)};
        frames[1].outSlope = std::numeric_limits<float>::infinity();
        holder.curve.Assign(frames, frames + keys);
        holder.after = 7;
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(holder);
        TypeTree tree;
        test::DescribeValue(holder, tree);
        dynamic_array<uint8_t> guided(kMemTempAlloc);
        tree.WriteFlat(guided, false);
        guided.insert(guided.end(), bytes.begin(), bytes.end());
        ok = fuzz::SaveSelectedSeed(root, "AnimationCurveFieldReadFuzz", "curve-keys" + std::to_string(keys), 0, guided) && ok;
    }
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer, &morix::WriteSeeds);
}
