/*
 * Turns a scene entry whose "pipeline" flag is true into an empty marker object whose type alone
 * carries the information, and gives null when the flag is false.
 */
#include "Tools/SampleGame/Scenes/Pipeline/PipelineEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace PipelineEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)value;
    (void)scene;
    if (!read.BoolOr(entry, "pipeline", false))
        return nullptr;
    return std::make_shared<const ListedPipeline>();
}
} // namespace PipelineEntryReading

const SampleSceneKindReading kPipelineReading = {&PipelineEntryReading::Read};
} // namespace morix
