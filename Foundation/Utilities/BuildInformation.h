#pragma once
// Constants of the build: the engine version with its source revision (logged at start-up
// through "Initialize engine version: %s\n"), the build time and the revision number.
// Any thread.

#include <cstdint>

namespace morix
{
// The version followed by a space and the short revision in parentheses.
const char* GetEngineVersionString();
// The version alone ("1.0.0f1"): what asset files and archive headers store and what a
// stored version is compared with.
const char* GetEngineVersionWithoutRevision();
// The version and the revision joined by '_'.
const char* GetEngineVersionWithRevision();
// "<major>.<minor>/linux/<kind of build>".
const char* GetEngineVersionPath();
// Seconds since 1970-01-01 UTC.
uint32_t GetBuildTime();
// The first 24 bits of the revision hash read as a number.
uint32_t GetBuildRevisionNumber();
} // namespace morix
