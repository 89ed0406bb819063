/*
 * Writes a scene's navigation into the level being built. kNavigationWriting lists the steps:
 * AddScripts registers the script, AddNavigation makes the objects and configures that script, and
 * Drive passes on the capture frame rate. The steps share no state but the level and its listed
 * scene, from which each looks up what it needs. No mesh is built here; the build's numbers travel
 * to the script as text.
 */
#include <cstdio>
#include <string>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Navigation/NavigationEntry.h"

namespace morix
{
namespace NavigationLevel
{
// AddNavigation attaches the script by this same name, so the two strings must change together.
void AddScripts(ListedLevel& level) { level.AddScript("SampleNavigation", "navigation scene's script"); }

std::string Numbers(std::initializer_list<float> values)
{
    std::string text;
    char number[32];
    for (float value : values)
    {
        // Nine significant digits are enough to get the same float back from the text; 0.1f is
        // written as 0.100000001. The longest float in this form, with sign, exponent and space,
        // takes well under the 32 characters.
        std::snprintf(number, sizeof(number), "%.9g ", double(value));
        text += number;
    }
    return text;
}

// The "Navigation" root holding the boxes (each the cube scaled by half its size, in its colour)
// and the agent cube, whose NavMeshAgent is stored disabled: the script builds the mesh from the
// root's render meshes (the agent's subtree left out), then enables it and sends it off.
void AddNavigation(ListedLevel& level)
{
    // The scene must have a navigation entry, as the pointer is dereferenced at once.
    const ListedNavigation& navigation = *level.listed.Find<ListedNavigation>();
    GameObject* root = level.MakeGameObject("Navigation");
    for (const ListedNavigationBox& box : navigation.boxes)
    {
        GameObject* gameObject = level.MakeGameObject(box.name.c_str());
        level.SetParent(*gameObject, *root);
        // Set after SetParent, so the centre is relative to the root. A box 4 wide gets scale 2,
        // and the cube's -1 to 1 then spans 4.
        level.TransformOf(*gameObject).SetLocalPositionRotationScale(box.center, Quaternionf::identity(), box.size * 0.5f);
        ListedLevel::AddMeshRenderer(*gameObject, level.meshes.litCube,
                                     *level.LitMaterial(("Navigation " + box.name).c_str(), "white", box.color), false, false);
    }
    const ListedNavigationAgent& agent = navigation.agent;
    GameObject* agentObject = level.MakeGameObject("Agent");
    level.SetParent(*agentObject, *root);
    const float half = agent.halfSize;
    // The base offset is in unscaled units, so it is multiplied by the cube's scale. With halfSize
    // 0.4 and baseOffset 1 the centre sits 0.4 above the start and the foot point lands on the
    // start itself.
    level.TransformOf(*agentObject)
        .SetLocalPositionRotationScale(agent.start + Vector3f(0.0f, agent.baseOffset * half, 0.0f), Quaternionf::identity(),
                                       Vector3f(half, half, half));
    ListedLevel::AddMeshRenderer(*agentObject, level.meshes.litCube, *level.LitMaterial("Navigation Agent", "white", agent.color), false,
                                 false);
    NavMeshAgent* component = Make<NavMeshAgent>();
    agentObject->AppendComponentPair(component);
    component->SetRadius(agent.radius);
    component->SetHeight(agent.height);
    component->SetBaseOffset(agent.baseOffset);
    component->SetSpeed(agent.speed);
    component->SetAcceleration(agent.acceleration);
    component->SetAngularSpeed(agent.angularSpeed);
    component->SetStoppingDistance(agent.stoppingDistance);
    component->SetObstacleAvoidanceType(agent.avoidanceType);
    // Disabled whatever agentEnabled says; that flag goes to the script below as an argument.
    component->SetEnabled(false);

    const ListedNavigationSettings& settings = navigation.settings;
    MonoBehaviour* script = level.AddBehaviour(*root, "SampleNavigation", "navigation script");
    // The arguments are added in a fixed order: the script, the checked frame, two flags as 1 or
    // 0, then three strings of numbers. A change to the order or to a string's contents has to be
    // matched in ConfigureNavigation.
    ManagedMethodCall configure = ConfigurationCall("ConfigureNavigation");
    configure.Arguments().AddObject(script->GetInstance());
    configure.Arguments().AddInt(navigation.checkedFrame);
    configure.Arguments().AddInt(navigation.agentEnabled ? 1 : 0);
    configure.Arguments().AddInt(agent.updateRotation ? 1 : 0);
    // Seven numbers, the tile size last. It is a whole number read with an upper bound of 1024,
    // which a float holds exactly.
    configure.Arguments().AddString(Numbers({settings.agentRadius, settings.agentHeight, settings.agentClimb, settings.agentSlope,
                                             settings.minRegionArea, settings.cellSize, float(settings.tileSize)})
                                        .c_str());
    // Six numbers: the bounds' centre, then their full size, not halved as the boxes' scales are.
    configure.Arguments().AddString(Numbers({navigation.boundsCenter.x, navigation.boundsCenter.y, navigation.boundsCenter.z,
                                             navigation.boundsSize.x, navigation.boundsSize.y, navigation.boundsSize.z})
                                        .c_str());
    configure.Arguments().AddString(
        Numbers({agent.start.x, agent.start.y, agent.start.z, agent.target.x, agent.target.y, agent.target.z}).c_str());
    RunConfiguration(configure, "ConfigureNavigation");
}

// Time follows the frame count while the agent walks.
void Drive(const ListedScene& listed, ListedSceneDriving& driving)
{
    // Taken from the entry whether or not agentEnabled is set.
    driving.captureFramerate = listed.Find<ListedNavigation>()->captureFramerate;
}
} // namespace NavigationLevel

const SceneKindWriting kNavigationWriting = {
    .scripts = NavigationLevel::AddScripts,
    .afterCubes = NavigationLevel::AddNavigation,
    .assembly = "MorixEngine.AIModule.dll",
    .driving = NavigationLevel::Drive,
};
} // namespace morix
