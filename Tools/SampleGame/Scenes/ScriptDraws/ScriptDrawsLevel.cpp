#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/SampleGame/Scenes/ScriptDraws/ScriptDrawsShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/ScriptDraws/ScriptDrawsEntry.h"

namespace morix
{
namespace ScriptDrawsLevel
{

// The shader of the draws the script issues itself; the shader name map lists it.
constexpr int64_t kScriptDrawsShaderPathID = 30;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kScriptDrawsShaderPathID, &MakeScriptDrawsShaderAsset, kScriptDrawsShaderName);
}

// The camera's script that draws into a render texture of its own and shows it.
void AddScripts(ListedLevel& level) { level.AddScript("SampleScriptDraws", "script-draws", ScriptTypeIndex::kUnlisted); }

// The script's render texture, checker, triangle, copy and quad, as the scene file gives them.
void AddDraws(ListedLevel& level)
{
    const ListedScriptDraws& draws = *level.listed.Find<ListedScriptDraws>();
    MonoBehaviour* behaviour = level.AddBehaviour(*level.cameraObject, "SampleScriptDraws", "script-draws script");
    const std::string colors = ColorsText({draws.clearColor, draws.triangleColor, draws.checkerColors[0], draws.checkerColors[1]});
    ManagedMethodCall configure = ConfigurationCall("ConfigureScriptDraws");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddInt(draws.size);
    configure.Arguments().AddFloat(draws.triangleCorner);
    configure.Arguments().AddInt(draws.checkerSize);
    configure.Arguments().AddInt(draws.checkerCell);
    configure.Arguments().AddInt(draws.copyX);
    configure.Arguments().AddInt(draws.copyY);
    configure.Arguments().AddString(colors.c_str());
    configure.Arguments().AddFloat(draws.quadPosition.x);
    configure.Arguments().AddFloat(draws.quadPosition.y);
    configure.Arguments().AddFloat(draws.quadPosition.z);
    configure.Arguments().AddFloat(draws.quadScale);
    RunConfiguration(configure, "ConfigureScriptDraws");
}
} // namespace ScriptDrawsLevel

const SceneKindWriting kScriptDrawsWriting = {
    .scripts = ScriptDrawsLevel::AddScripts,
    .camera = ScriptDrawsLevel::AddDraws,
    .sharedAssets = ScriptDrawsLevel::AddShaders,
};
} // namespace morix
