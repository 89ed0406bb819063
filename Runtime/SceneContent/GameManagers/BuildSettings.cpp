#include "Runtime/SceneContent/GameManagers/BuildSettings.h"

#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"

namespace morix
{
namespace
{
const char kAssetsFolder[] = "Assets/";
const char kSceneExtension[] = ".morix";

bool MatchesIgnoringCase(const String& a, const String& b)
{
    return a.length() == b.length() && CompareIgnoreCaseN(a.c_str(), b.c_str(), a.length()) == 0;
}

// Longer than the folder name, its six letters in any case, then '/'.
bool BeginsWithAssetsFolder(const String& text)
{
    return text.length() > 6 && CompareIgnoreCaseN(text.c_str(), "assets", 6) == 0 && text.c_str()[6] == '/';
}

bool ContainsSlash(const String& text) { return std::memchr(text.c_str(), '/', text.length()) != nullptr; }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(BuildSettings);

BuildSettings::BuildSettings(MemoryLabel label) : GlobalGameManager(label), scenes(kMemDynamicArray), levelFileNames(kMemDynamicArray) {}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    levelFileNames.clear();
    levelFileNames.reserve(scenes.size());
    for (size_t index = 0; index < scenes.size(); ++index)
        levelFileNames.push_back(FormatString("level%d", static_cast<int>(index)));
}

void BuildSettings::SetScenes(const dynamic_array<String>& scenePaths)
{
    scenes.clear();
    for (const String& scenePath : scenePaths)
        scenes.push_back(scenePath);
    AwakeFromLoad(kAwakeModeDefault);
}

String BuildSettings::GetScenePath(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return String(kMemString);
    return scenes[static_cast<size_t>(index)];
}

int BuildSettings::FindSceneIndex(const String& nameOrPath) const
{
    if (scenes.empty())
        return -1;
    if (ContainsSlash(nameOrPath))
    {
        for (size_t index = 0; index < scenes.size(); ++index)
        {
            if (MatchesIgnoringCase(scenes[index], nameOrPath))
                return static_cast<int>(index);
        }
        for (size_t index = 0; index < scenes.size(); ++index)
        {
            if (MatchesIgnoringCase(GetAssetRelativeScenePath(scenes[index]), nameOrPath))
                return static_cast<int>(index);
        }
        return -1;
    }
    for (size_t index = 0; index < scenes.size(); ++index)
    {
        if (MatchesIgnoringCase(PathWithoutExtension(LastPathComponent(scenes[index])), nameOrPath))
            return static_cast<int>(index);
    }
    return -1;
}

int BuildSettings::FindSceneIndexOrLogError(const String& nameOrPath) const
{
    const int index = FindSceneIndex(nameOrPath);
    if (index == -1)
        MORIX_LOG_ERROR(
            "Level %s couldn't be found because it has not been added to the build settings.\nTo add a level to the build settings "
            "use the menu File->Build Settings...",
            nameOrPath.c_str());
    return index;
}

String BuildSettings::GetLevelFileName(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= levelFileNames.size())
        return String(kMemString);
    return levelFileNames[static_cast<size_t>(index)];
}

String BuildSettings::GetLevelFileNameForScene(const String& nameOrPath) const { return GetLevelFileName(FindSceneIndex(nameOrPath)); }

String BuildSettings::GetSceneName(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return String(kMemString);
    return PathWithoutExtension(LastPathComponent(scenes[static_cast<size_t>(index)]));
}

String BuildSettings::GetAssetRelativeScenePath(const String& path)
{
    const String withoutExtension = PathWithoutExtension(path);
    if (BeginsWithAssetsFolder(path))
        return PathWithoutFirstComponent(withoutExtension);
    return withoutExtension;
}

String BuildSettings::GetFullScenePath(const String& nameOrPath)
{
    String full(kMemString);
    if (!BeginsWithAssetsFolder(nameOrPath))
        full.AppendCString(kAssetsFolder);
    full.Append(nameOrPath);
    if (!HasSuffixIgnoreCase(nameOrPath.c_str(), nameOrPath.length(), kSceneExtension, sizeof(kSceneExtension) - 1))
        full.AppendCString(kSceneExtension);
    return full;
}

BuildSettings* GetBuildSettingsIfPresent()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotBuildSettings);
    if (manager == nullptr || !manager->IsDerivedFrom(BuildSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<BuildSettings*>(manager);
}

BuildSettings* GetBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsIfPresent();
    if (settings == nullptr)
        MORIX_LOG_ERROR("GetBuildSettings: the build settings are not loaded");
    return settings;
}

void RegisterClass_BuildSettings()
{
    TypeRegistrationDesc desc;
    desc.type = &BuildSettings::s_TypeRecord;
    desc.init.base = &GlobalGameManager::s_TypeRecord;
    desc.init.factory = &ProduceObjectOfClass<BuildSettings>;
    desc.init.className = "BuildSettings";
    desc.init.classID = 141;
    desc.init.size = static_cast<int32_t>(sizeof(BuildSettings));
    GetTypeRegistry().RegisterType(desc);
}
MORIX_REGISTER_CORE_CLASS(BuildSettings);
} // namespace morix
