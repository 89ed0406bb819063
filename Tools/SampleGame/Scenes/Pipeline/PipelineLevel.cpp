#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Pipeline/PipelineEntry.h"

namespace morix
{
namespace PipelineLevel
{

void AddScripts(ListedLevel& level) { level.AddScript("SamplePipeline", "pipeline"); }

// The script that sets the game's pipeline asset while the scene plays.
void AddPipeline(ListedLevel& level) { level.AddBehaviour(*level.cameraObject, "SamplePipeline", "pipeline script"); }
} // namespace PipelineLevel

const SceneKindWriting kPipelineWriting = {
    .scripts = PipelineLevel::AddScripts,
    .camera = PipelineLevel::AddPipeline,
};
} // namespace morix
