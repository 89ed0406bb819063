#include "Benchmarks/Support/BenchmarkProcessState.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Director/DirectorManager.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix::bench
{
namespace
{
std::string DescribeJobQueue(bool exists, int32_t workers)
{
    if (!exists)
        return "none";
    return std::to_string(workers) + (workers == 1 ? " worker" : " workers");
}

// What the process keeps once made, by design: the scripting runtime starts once a process
// (it cannot start again after a clean-up), and its manager lives with it.
constexpr const char* kProcessServiceClasses[] = {"MonoManager"};

bool IsProcessServiceClass(const char* name)
{
    for (const char* service : kProcessServiceClasses)
        if (std::strcmp(service, name) == 0)
            return true;
    return false;
}

void AppendPart(std::string& text, const std::string& part)
{
    if (!text.empty())
        text += "; ";
    text += part;
}
} // namespace

ProcessState CaptureProcessState()
{
    ProcessState state;
    state.jobQueue = JobQueueExists();
    state.jobWorkers = GetJobWorkerCount();
    // The manager the rows start the sound system through: the game manager when there is one,
    // else the process's own.
    state.soundSystem = GetAudioManager().GetFMODSystem() != nullptr;
    if (SceneManager* scenes = GetSceneManagerPtr())
        state.scenes = scenes->GetSceneCount();
    if (DirectorManager* director = GetDirectorManager())
        state.playableGraphs = static_cast<int64_t>(director->GetGraphCount());
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllOfType(Object::GetStaticTypeRecord(), objects, false);
    for (Object* object : objects)
    {
        const TypeRecord* type = object->GetTypeRecord();
        const char* name = type != nullptr ? type->className : "?";
        if (!IsProcessServiceClass(name))
            ++state.objects[name];
    }
    return state;
}

std::string DescribeProcessStateChange(const ProcessState& before, const ProcessState& after)
{
    std::string text;
    if (before.jobQueue != after.jobQueue || before.jobWorkers != after.jobWorkers)
        AppendPart(text, "the main job queue: " + DescribeJobQueue(before.jobQueue, before.jobWorkers) + " before, " +
                             DescribeJobQueue(after.jobQueue, after.jobWorkers) + " after");
    if (before.soundSystem != after.soundSystem)
        AppendPart(text, std::string("the sound system ") + (after.soundSystem ? "left running" : "stopped"));
    if (before.scenes != after.scenes)
        AppendPart(text, "scenes: " + std::to_string(before.scenes) + " before, " + std::to_string(after.scenes) + " after");
    if (before.playableGraphs != after.playableGraphs)
        AppendPart(text, "playable graphs: " + std::to_string(before.playableGraphs) + " before, " + std::to_string(after.playableGraphs) +
                             " after");
    std::map<std::string, int64_t> difference;
    for (const auto& [name, count] : after.objects)
        difference[name] += count;
    for (const auto& [name, count] : before.objects)
        difference[name] -= count;
    for (const auto& [name, change] : difference)
    {
        if (change == 0)
            continue;
        char part[160];
        std::snprintf(part, sizeof(part), "%lld %s %s", static_cast<long long>(change > 0 ? change : -change),
                      change > 0 ? "more" : "fewer", name.c_str());
        AppendPart(text, part);
    }
    return text;
}
} // namespace morix::bench
