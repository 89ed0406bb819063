#pragma once
// A journal of the kit's entry points for the caller's call-order tests: when enabled, every
// call (its name and the GUID it concerns, Invalid when none) is recorded in order, from any
// thread; a failure can be injected into one named call, which then fails as the kit would
// (null or false) until cleared. Off unless a test turns it on.

#include "PlatformLayers/Enlighten/GeoCore.h"

#include <string>
#include <vector>

namespace Enlighten
{
struct JournalEntry
{
    std::string name;
    Geo::GeoGuid guid;
};

void EnableJournal(bool enabled);
std::vector<JournalEntry> TakeJournal();
void InjectFailure(const char* callName); // null clears
// Records the call; true when a failure is injected into it.
bool JournalCall(const char* name, const Geo::GeoGuid& guid = Geo::GeoGuid::Invalid);
} // namespace Enlighten
