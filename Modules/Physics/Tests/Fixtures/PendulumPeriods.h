#pragma once
// A pendulum stepped beside its ODE peer: the swing period of each, from the turning points of x
// (velocity from + to -) interpolated within the step and averaged over the run, and the closed
// form 4 sqrt(I / (m g L)) K(sin^2(a / 2)) through SciPy's complete elliptic integral.

#include <ode/ode.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
struct PendulumPeriods
{
    double engine = 0.0;
    double peer = 0.0;
    size_t engineTurns = 0;
    size_t peerTurns = 0;
};

// steps calls of stepBoth (which steps both worlds), reading the engine body's x velocity after
// each through engineVx and the peer's from its body.
inline PendulumPeriods MeasurePendulumPeriods(int steps, float step, const std::function<void()>& stepBoth,
                                              const std::function<float()>& engineVx, dBodyID peer)
{
    std::vector<double> turns, peerTurns;
    float lastVx = 0.0f;
    double lastPeerVx = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        stepBoth();
        const float vx = engineVx();
        const double peerVx = dBodyGetLinearVel(peer)[0];
        if (i > 0 && lastVx > 0 && vx <= 0)
            turns.push_back((i + lastVx / (lastVx - vx)) * step);
        if (i > 0 && lastPeerVx > 0 && peerVx <= 0)
            peerTurns.push_back((i + lastPeerVx / (lastPeerVx - peerVx)) * step);
        lastVx = vx;
        lastPeerVx = peerVx;
    }
    PendulumPeriods periods;
    periods.engineTurns = turns.size();
    periods.peerTurns = peerTurns.size();
    if (turns.size() >= 2)
        periods.engine = (turns.back() - turns.front()) / double(turns.size() - 1);
    if (peerTurns.size() >= 2)
        periods.peer = (peerTurns.back() - peerTurns.front()) / double(peerTurns.size() - 1);
    return periods;
}

// The period of a ball of the mass and radius on an arm of the length, released at the amplitude
// (radians), with I = 0.4 m r^2 + m L^2.
inline double ClosedFormPendulumPeriod(double mass, double radius, double length, double amplitude)
{
    const double inertia = 0.4 * mass * radius * radius + mass * length * length;
    char command[320];
    std::snprintf(command, sizeof(command),
                  "/usr/bin/python3 -c \"import math; from scipy.special import ellipk; "
                  "print(repr(4 * math.sqrt(%.9g / (%.9g * 9.81 * %.9g)) * ellipk(math.sin(%.9g / 2) ** 2)))\"",
                  inertia, mass, length, amplitude);
    return std::stod(CommandOutput(command));
}
} // namespace morix::test
