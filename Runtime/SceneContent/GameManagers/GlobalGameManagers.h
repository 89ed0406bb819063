#pragma once
// Loading and lookup of the global game managers. The project-wide managers are the objects of
// the data folder's "globalgamemanagers" file, one per global slot of the game-manager table,
// the object of slot i having path ID i + 1. Start-up loads them in two steps: before graphics
// the six managers start-up itself needs, after the graphics device exists every slot and then
// "globalgamemanagers.assets" (its path ID 1 is a PreloadData naming what is loaded first).
// A file object keeps its instance ID for the whole run, so the second step finds the early
// managers again instead of loading them twice. Level-manager slots (24 to 27) belong to the
// scene loader and are not touched here.
//
// A slot only ever receives an object of the class that belongs in it: an object of another
// class fails the early step, and the full step leaves such a slot empty with an error (the
// start-up then fills it as it fills a missing one, below).
// Slots whose class this build does not contain are skipped by every operation here.
//
// Beyond the six early ones, a manager the file lacks is not an error: after the full step the
// player's start-up makes each missing one with its defaults (one warning naming it), so that
// every subsystem finds its manager as it would with a settings asset left at its defaults.
//
// The two loading steps answer an empty string on success, else the failure text; the
// start-up steps below print it the way the player does and answer false.
//
// Threads: main thread only. The object store serialises its own file access; the manager
// table is not locked.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
extern const char* const kGlobalGameManagersFileName;       // "globalgamemanagers"
extern const char* const kGlobalGameManagersAssetsFileName; // "globalgamemanagers.assets"
constexpr int kGlobalManagerSlotCount = 24;
constexpr uint32_t kAllGlobalManagerSlots = 0xFFFFFFFFu;

// The early managers (player settings, input, build settings, graphics, quality, run-time
// initialisation), in this order; stops at the first slot left without an object of its class.
String LoadPreGraphicsGlobalManagers(const String& managersPath);
// Every slot whose bit is set in slotMask (bit i for slot i), then the manager assets.
String LoadGlobalManagers(const String& managersPath, const String& assetsPath, uint32_t slotMask);

// Fills every empty global slot with a new default instance of its class, named after it.
void CreateMissingGlobalManagers();
// CreateMissingGlobalManagers after a warning for each empty slot, naming its class:
// "The game's data has no %s (internal index #%i): it is made with its default settings".
void CreateAndReportMissingGlobalManagers();
// Places a global manager into the first slot whose class is exactly its class; replacing
// another object there logs an error but still replaces it. Anything else is ignored.
void RegisterGlobalGameManager(Object* manager);
// Appends the instance IDs of the level managers in the table (with onlyWithContent, those
// whose HasContent answers true).
void CollectLevelGameManagerIDs(dynamic_array<InstanceID>& output, bool onlyWithContent);
// Logs, as one error, every global slot class of which no or several objects are loaded.
void ValidateLoadedGameManagers();

// The player's start-up around the two steps, for a data folder. Without graphics: the file
// must exist ("No GlobalGameManagers file was found at %s, quitting player!\n" with the data
// folder), then the early step ("PlayerInitEngineNoGraphics settings: %s\n" on failure). With
// graphics: the full step over every slot ("PlayerInitEngineGraphics: %s\n" on failure), then
// the managers the data lacks made (CreateAndReportMissingGlobalManagers). The failure lines
// are printed (LogPrintf), not log records: no log callback or listener sees them. False when
// start-up must stop.
bool LoadGlobalManagersWithoutGraphics(const String& dataFolder);
bool LoadGlobalManagersWithGraphics(const String& dataFolder);
} // namespace morix
