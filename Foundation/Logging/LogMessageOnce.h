#pragma once
// Messages logged once: a message repeated with the same instance ID and mode flags is logged
// the first time only, until the set of logged keys is cleared (scene loading clears it after
// each scene it integrates, so the message may appear again after a scene change).
//
// The set exists from the ordered start-up to the ordered clean-up; outside that window every
// call logs. Any thread: one lock is held across the lookup and the insert.

#include <cstdint>

#include "Foundation/Logging/LogTypes.h"

namespace morix
{
class String;

// Posts the message (error number 0, empty file, line 0, identifier 0) unless the key
// (instance ID, mode flags, the message's bytes) was logged already. Callers pass
// kLogModeScriptError (an error) or kLogModeWarning.
void LogMessageOnce(const String& message, LogMode mode, int32_t instanceID);
// Empties the set of logged keys.
void ClearLogMessageOnceSet();
inline void ClearLogDeduplicationTable() { ClearLogMessageOnceSet(); }
} // namespace morix
