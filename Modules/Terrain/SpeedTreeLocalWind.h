#pragma once
// SpeedTreeLocalWind: the manager that keeps the clock of every registered SpeedTree wind and
// advances the winds trees used since the previous frame. Registering an already registered wind
// does nothing; unregistering keeps the order of the others.
//
// Main thread.

namespace morix
{
class SpeedTreeWind;

class SpeedTreeLocalWind
{
public:
    static void RegisterWind(SpeedTreeWind& wind);
    static void UnregisterWind(SpeedTreeWind& wind);
};
} // namespace morix
