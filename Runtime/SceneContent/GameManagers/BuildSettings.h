#pragma once
// BuildSettings: the global manager that lists the build's scenes (game-manager slot 10).
// A scene's position in `scenes` is its build index; its data lies in the data folder's file
// "level<index>" (levelFileNames, rebuilt by AwakeFromLoad). This form carries what scene
// loading asks of it: the list, the level file names and the lookups by name or path.
//
// Scene references: a name has no '/' and is the path's file name without extension; a path
// has a '/' and is the stored path itself, or that path without extension and without a
// leading "Assets/" folder. Comparisons ignore ASCII case and need equal lengths.
//
// Threads: filled on the main thread while the global managers load; read-only afterwards,
// so any thread may read it then.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
class BuildSettings : public GlobalGameManager
{
public:
    explicit BuildSettings(MemoryLabel label);
    ~BuildSettings() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Rebuilds levelFileNames from scenes ("level0", "level1", ...); the mode is not read.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    // Replaces the scene list and rebuilds the level file names.
    void SetScenes(const dynamic_array<String>& scenePaths);
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    // The stored path of a build index; an empty string for an index out of range.
    String GetScenePath(int index) const;

    // The build index of a scene name or path, -1 when none matches (first match wins; with
    // a '/' the stored paths are all compared before the shortened ones).
    int FindSceneIndex(const String& nameOrPath) const;
    // FindSceneIndex, logging the "couldn't be found" error on -1.
    int FindSceneIndexOrLogError(const String& nameOrPath) const;
    // Empty strings for an index out of range or a scene not found; no message.
    String GetLevelFileName(int index) const;
    String GetLevelFileNameForScene(const String& nameOrPath) const;
    // The file name without extension of the stored path.
    String GetSceneName(int index) const;
    // The path without extension and without a leading "Assets/" folder.
    static String GetAssetRelativeScenePath(const String& path);
    // "Assets/" in front unless the text begins so, ".morix" behind unless it ends so (any
    // letter case for both tests); the text keeps its own case.
    static String GetFullScenePath(const String& nameOrPath);

    dynamic_array<String> scenes;
    dynamic_array<String> levelFileNames;
};

// The manager in slot 10. GetBuildSettings logs an error when the slot is empty or holds
// another class, and returns null then; GetBuildSettingsIfPresent is silent.
BuildSettings* GetBuildSettings();
BuildSettings* GetBuildSettingsIfPresent();

// Class 141, concrete. Main thread, before type indices are assigned.
void RegisterClass_BuildSettings();
} // namespace morix
