#pragma once
// A listed scene's network play ("transport"): two player processes on 127.0.0.1, a host and a
// joiner, each owning one cube, exchanging its state and numbered reliable messages.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
struct ListedTransport final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kTransport;

    // The host's port on 127.0.0.1 (the run's -sample-transport-port takes its place) and the
    // protocol, "udp" or "ws".
    int32_t port = 0;
    std::string protocol;
    int32_t connections = 4;
    // The channels' kinds in order: "reliable", "stateUpdate", "reliableFragmented".
    std::vector<std::string> channels;
    // Each cube's circle: its side's centre (x, z) and radius, turns a second from its side's
    // phase (turns), by frame at the scene's capture frame rate.
    float turnsPerSecond = 0.5f;
    int32_t captureFramerate = 30;
    Vector2f hostCenter;
    float hostRadius = 1.0f;
    float hostPhase = 0.0f;
    Vector2f joinCenter;
    float joinRadius = 1.0f;
    float joinPhase = 0.5f;
    // The reliable messages: count (one a frame), sizes 1 + (n * sizeStep) % largest, those above
    // fragmentAbove on the fragmented channel, bodies seeded from seed.
    int32_t messageCount = 0;
    int32_t largest = 1;
    int32_t sizeStep = 1;
    int32_t fragmentAbove = 0;
    uint32_t seed = 0;
    // The joiner's frame (from its connection) from which it disconnects, once every message of
    // the host arrived.
    int32_t disconnectFrame = 0;
    // False: each side plays its frames alone, the transport never called (the run's
    // -sample-transport-calls takes its place), so that a frame's cost of the calls shows.
    bool calls = true;
};
} // namespace morix
