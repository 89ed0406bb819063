/*
 * Adds to a scene's camera the script that records a command buffer, and to the shared assets the
 * shader that script blits with. The listed values reach the script in one configuration call, the
 * event and size as integers and the rest packed into a string.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/SampleGame/Scenes/CommandBuffer/CommandBufferShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/CommandBuffer/CommandBufferEntry.h"

namespace morix
{
namespace CommandBufferLevel
{

// The corner blit, found by name by the script.
constexpr int64_t kCommandBufferCornerShaderPathID = 33;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kCommandBufferCornerShaderPathID, &MakeCommandBufferCornerShaderAsset, kCommandBufferCornerShaderName);
}

void AddScripts(ListedLevel& level) { level.AddScript("SampleCommandBuffer", "command-buffer"); }

// The script that records the camera's command buffer and adds it at its event.
void AddCommandBuffer(ListedLevel& level)
{
    const ListedCommandBuffer& entry = *level.listed.Find<ListedCommandBuffer>();
    MonoBehaviour* behaviour = level.AddBehaviour(*level.cameraObject, "SampleCommandBuffer", "command-buffer script");
    ManagedMethodCall configure = ConfigurationCall("ConfigureCommandBuffer");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddInt(entry.event);
    configure.Arguments().AddInt(entry.size);
    // Twelve numbers told apart by position alone: the clear colour, then the tint, then the rect
    // as x0, y0, x1, y1. A change of order here has to be matched where the script reads them.
    const std::string numbers =
        NumbersText({entry.clearColor.r, entry.clearColor.g, entry.clearColor.b, entry.clearColor.a, entry.tint[0], entry.tint[1],
                     entry.tint[2], entry.tint[3], entry.rect[0], entry.rect[1], entry.rect[2], entry.rect[3]});
    configure.Arguments().AddString(numbers.c_str());
    RunConfiguration(configure, "ConfigureCommandBuffer");
}
} // namespace CommandBufferLevel

// Configuring needs only the camera's object and no cube, so it is done in the camera step itself.
const SceneKindWriting kCommandBufferWriting = {
    .scripts = CommandBufferLevel::AddScripts,
    .camera = CommandBufferLevel::AddCommandBuffer,
    .sharedAssets = CommandBufferLevel::AddShaders,
};
} // namespace morix
