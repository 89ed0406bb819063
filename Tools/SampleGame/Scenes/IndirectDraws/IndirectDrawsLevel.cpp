#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/SampleGame/Scenes/IndirectDraws/IndirectDrawsShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/IndirectDraws/IndirectDrawsEntry.h"

namespace morix
{
namespace IndirectDrawsLevel
{

// The shader of the row's quads, found by name by the script.
constexpr int64_t kIndirectRowShaderPathID = 40;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kIndirectRowShaderPathID, &MakeIndirectRowShaderAsset, kIndirectRowShaderName);
}

// The camera's script that draws its quads with counts from a buffer.
void AddScripts(ListedLevel& level) { level.AddScript("SampleIndirectDraws", "indirect-draws", ScriptTypeIndex::kUnlisted); }

// The script's quads, their count, step and colour, as the scene file gives them.
void AddDraws(ListedLevel& level)
{
    const ListedIndirectDraws& draws = *level.listed.Find<ListedIndirectDraws>();
    MonoBehaviour* behaviour = level.AddBehaviour(*level.cameraObject, "SampleIndirectDraws", "indirect-draws script");
    const std::string numbers = NumbersText({draws.quadPosition.x, draws.quadPosition.y, draws.quadPosition.z, draws.quadScale,
                                             draws.step.x, draws.step.y, draws.step.z, draws.color.r, draws.color.g, draws.color.b,
                                             draws.color.a, draws.releasedOffset.x, draws.releasedOffset.y, draws.releasedOffset.z});
    ManagedMethodCall configure = ConfigurationCall("ConfigureIndirectDraws");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddInt(draws.count);
    configure.Arguments().AddString(numbers.c_str());
    RunConfiguration(configure, "ConfigureIndirectDraws");
}
} // namespace IndirectDrawsLevel

const SceneKindWriting kIndirectDrawsWriting = {
    .scripts = IndirectDrawsLevel::AddScripts,
    .camera = IndirectDrawsLevel::AddDraws,
    .sharedAssets = IndirectDrawsLevel::AddShaders,
};
} // namespace morix
