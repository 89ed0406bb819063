#pragma once
// The quality levels and the current one, as far as the window layer reads them: each level's
// name, vertical-sync count and anti-aliasing. The settings load with the global managers and
// fill them; until then there are none.
//
// Main thread.

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class QualitySettings
{
public:
    struct Level
    {
        static constexpr bool kTriviallyRelocatable = true;
        String name;
        int vSyncCount = 0;
        int antiAliasing = 0;
    };

    QualitySettings();

    dynamic_array<Level>& GetLevels() { return m_Levels; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // Clamped into the list.
    void SetCurrentIndex(int index);
    // Null while there are no levels.
    const Level* GetCurrent() const;

private:
    dynamic_array<Level> m_Levels;
    int m_CurrentQuality = 0;
};

// The settings; made on first use.
QualitySettings& GetQualitySettings();
// Null until the settings exist.
QualitySettings* GetQualitySettingsPtr();
void DestroyQualitySettings();
// The current level, null without settings or levels.
const QualitySettings::Level* GetCurrentQualityLevel();
} // namespace morix
