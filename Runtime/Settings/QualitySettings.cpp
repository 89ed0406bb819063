#include "Runtime/Settings/QualitySettings.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
QualitySettings* s_QualitySettings = nullptr;
} // namespace

QualitySettings::QualitySettings() : m_Levels(kMemDynamicArray) {}

void QualitySettings::SetCurrentIndex(int index)
{
    const int last = static_cast<int>(m_Levels.size()) - 1;
    m_CurrentQuality = index < 0 ? 0 : (index > last ? (last < 0 ? 0 : last) : index);
}

const QualitySettings::Level* QualitySettings::GetCurrent() const
{
    if (m_Levels.empty())
        return nullptr;
    const int index = m_CurrentQuality < 0 || m_CurrentQuality >= static_cast<int>(m_Levels.size()) ? 0 : m_CurrentQuality;
    return &m_Levels[static_cast<size_t>(index)];
}

QualitySettings& GetQualitySettings()
{
    if (s_QualitySettings == nullptr)
        s_QualitySettings = MORIX_NEW(QualitySettings, kMemManager);
    return *s_QualitySettings;
}

QualitySettings* GetQualitySettingsPtr() { return s_QualitySettings; }

void DestroyQualitySettings()
{
    MORIX_DELETE(s_QualitySettings, kMemManager);
    s_QualitySettings = nullptr;
}

const QualitySettings::Level* GetCurrentQualityLevel() { return s_QualitySettings != nullptr ? s_QualitySettings->GetCurrent() : nullptr; }
} // namespace morix
