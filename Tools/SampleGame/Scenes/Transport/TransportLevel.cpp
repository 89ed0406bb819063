/*
 * Puts the transport scene's two scripts into the level being built and sets the frame rate it
 * plays at. kTransportWriting gathers the hooks, and their values come from the scene's
 * ListedTransport. Both sides receive the same settings text, with both circles in it, and differ
 * in their script and in the cube they are told of.
 */
#include <cstdio>
#include <string>
#include <utility>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Transport/TransportEntry.h"

namespace morix
{
namespace TransportLevel
{
void AddScripts(ListedLevel& level)
{
    // AddSide repeats these names and labels when it adds the behaviours, so a change here must be
    // made there too.
    level.AddScript("SampleTransportHost", "transport host script");
    level.AddScript("SampleTransportJoin", "transport joiner script");
}

std::string NumberText(float value)
{
    // Nine significant digits bring a float back unchanged when parsed: 0.5f gives 0.5 and 0.1f
    // gives 0.100000001. The longest such text fits well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

// The host's script on the first cube, the joiner's on the second, each told the other's cube.
void AddSide(ListedLevel& level, size_t index, GameObject& cubeObject)
{
    // Only the first two cubes play a side; later ones stay without a script.
    if (index > 1)
        return;
    const ListedTransport& transport = *level.listed.Find<ListedTransport>();
    const char* script = index == 0 ? "SampleTransportHost" : "SampleTransportJoin";
    MonoBehaviour* behaviour = level.AddBehaviour(cubeObject, script, index == 0 ? "transport host script" : "transport joiner script");
    // One line a setting, "name value".
    const std::pair<const char*, std::string> settings[] = {
        {"port", std::to_string(transport.port)},
        {"protocol", transport.protocol},
        {"calls", transport.calls ? "1" : "0"},
        {"connections", std::to_string(transport.connections)},
        {"count", std::to_string(transport.messageCount)},
        {"largest", std::to_string(transport.largest)},
        {"sizeStep", std::to_string(transport.sizeStep)},
        {"fragmentAbove", std::to_string(transport.fragmentAbove)},
        {"disconnectFrame", std::to_string(transport.disconnectFrame)},
        {"seed", std::to_string(transport.seed)},
        {"turnsPerSecond", NumberText(transport.turnsPerSecond)},
        {"captureFramerate", std::to_string(transport.captureFramerate)},
        {"hostX", NumberText(transport.hostCenter.x)},
        {"hostZ", NumberText(transport.hostCenter.y)},
        {"hostRadius", NumberText(transport.hostRadius)},
        {"hostPhase", NumberText(transport.hostPhase)},
        {"joinX", NumberText(transport.joinCenter.x)},
        {"joinZ", NumberText(transport.joinCenter.y)},
        {"joinRadius", NumberText(transport.joinRadius)},
        {"joinPhase", NumberText(transport.joinPhase)},
    };
    // A port of 7777 becomes the line "port 7777". The centres' y goes out as Z because the
    // circles lie in the x-z plane.
    std::string lines;
    for (const auto& [name, value] : settings)
        lines += std::string(name) + " " + value + "\n";
    ManagedMethodCall configure = ConfigurationCall("ConfigureTransport");
    // The managed method takes its arguments by position: the behaviour, the settings text, then
    // the other side's cube, so the host on cube 0 is told "Cube 1".
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddString(lines.c_str());
    configure.Arguments().AddString(index == 0 ? "Cube 1" : "Cube 0");
    RunConfiguration(configure, "ConfigureTransport");
}

// Time follows the frame count while the scene plays, so that the paths go by frame.
void Drive(const ListedScene& listed, ListedSceneDriving& driving)
{
    // At 30 frames a second, frame 15 stands for 0.5 seconds, which at 0.5 turns a second is a
    // quarter turn from the side's phase.
    driving.captureFramerate = listed.Find<ListedTransport>()->captureFramerate;
}
} // namespace TransportLevel

const SceneKindWriting kTransportWriting = {
    .scripts = TransportLevel::AddScripts,
    .cube = TransportLevel::AddSide,
    .assembly = "MorixEngine.MNETModule.dll",
    .driving = TransportLevel::Drive,
};
} // namespace morix
