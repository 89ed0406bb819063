/*
 * Provides test doubles for the director's graph walks. RecordingPlayable turns each callback it
 * overrides into counters or value lists that a test reads afterwards, and two optional hooks let
 * the test act in the middle of a walk. PhaseOutput hands its phase and function to whoever
 * collects the requests, and counts source changes.
 */
#pragma once
// A playable that records what the walks do to it, and an output that asks for one phase.

#include <string>
#include <vector>

#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayableTraversal.h"

namespace morix::test
{
class RecordingPlayable : public Playable
{
public:
    explicit RecordingPlayable(const char* name = "", PlayableType type = PlayableType::Script) : Playable(type), name(name) {}

    bool IsNativeOnly() const override { return nativeOnly; }
    void PrepareFrame(PlayableTraversalContext& context) override
    {
        ++prepared;
        preparedDeltas.push_back(context.delta);
        // The hook runs after the count and delta are stored, so on the first call it already sees
        // prepared == 1 and one delta.
        if (onPrepare != nullptr)
            onPrepare(*this);
    }
    void PrepareData(PlayableTraversalContext&) override { ++preparedData; }
    void ProcessFrame(int32_t, const FrameData& frame, void*) override
    {
        ++processed;
        processedWeights.push_back(frame.effectiveWeight);
    }
    void OnPlayStateChanged(int32_t state) override
    {
        states.push_back(state);
        // The new state is already the last entry of states when the hook runs.
        if (onStateChange != nullptr)
            onStateChange(*this, state);
    }
    void OnPauseChanged(bool paused) override { pauses.push_back(paused); }

    std::string name;
    bool nativeOnly = false;
    int prepared = 0;
    int preparedData = 0;
    int processed = 0;
    // Gets one entry per PrepareFrame call, in call order, so its size matches prepared.
    std::vector<double> preparedDeltas;
    std::vector<float> processedWeights;
    std::vector<int32_t> states;
    std::vector<bool> pauses;
    // Both hooks are plain function pointers, so a lambda passed here cannot capture. A hook
    // reaches the test's own data through userData on the playable it receives.
    void (*onPrepare)(RecordingPlayable& playable) = nullptr;
    void (*onStateChange)(RecordingPlayable& playable, int32_t state) = nullptr;
    void* userData = nullptr;
};

// An output of script type whose phase callback records the outputs it is handed.
class PhaseOutput : public PlayableOutput
{
public:
    PhaseOutput(PlayableGraph* graph, int32_t phase, PhaseCallbackFunction function) : PlayableOutput(0, graph), phase(phase), function(function)
    {
    }
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Script); }
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests) override
    {
        // A null function adds no request, which gives a test an output that takes part in no
        // phase.
        if (function != nullptr)
            requests.push_back(PhaseCallbackRequest{function, phase});
    }
    void OnSourceChanged() override { ++sourceChanges; }

    int32_t phase;
    PhaseCallbackFunction function;
    int sourceChanges = 0;
};
} // namespace morix::test
