#pragma once
// FrameData: what one evaluation pass of a playable graph hands every playable it visits, the
// pass's values first, then the values of the node being visited.
//
// Threads: main thread, as the graph.

#include <cstdint>

namespace morix
{
enum class PlayableEvaluationType : int32_t
{
    Evaluate = 0,
    Play = 1,
    Stop = 2,
    ManualEvaluate = 3,
    Destroy = 4,
};

struct FrameData
{
    uint64_t frameId = 0;
    double deltaTime = 0.0;
    double rootTime = 0.0;
    float outputWeight = 1.0f;
    uint64_t dspClock = 0;
    uint32_t dspSampleRate = 0;
    uint32_t reserved = 0;
    // The managed object of the output's user data in the ProcessFrame pass; null otherwise.
    void* playerData = nullptr;
    float effectiveWeight = 1.0f;
    float inputWeight = 1.0f;
    double effectiveParentDelay = 0.0;
    float effectiveParentSpeed = 1.0f;
    int32_t parentPlayState = 1;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = 1;
    PlayableEvaluationType evaluationType = PlayableEvaluationType::Evaluate;
    // Non-zero when the pass runs in a job and must visit native-only playables only.
    int32_t nativeOnlyRequest = 0;
};
} // namespace morix
