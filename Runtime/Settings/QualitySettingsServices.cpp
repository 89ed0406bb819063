/*
 * Hands the quality values to other subsystems: a call looks up its function pointer in the
 * installed record when it is made, then runs it or falls back. The texture limit and the
 * anisotropic mode fall back to two variables here, the LOD calls to false, the screen and
 * eye-texture calls to doing nothing. A setter and its getter look up separate members, so a
 * record has to fill both of a pair for a written value to read back.
 */
#include "Runtime/Settings/QualitySettingsServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const QualitySettingsServices*> s_QualitySettingsServices;

// The texture code's two globals while no texture module keeps them.
int32_t s_MasterTextureLimit = 0;
int32_t s_AnisotropicFilteringMode = 0;

// Null stands both for no record and for a member left null, so callers need a single check.
template<class Member>
Member ServiceMember(Member QualitySettingsServices::*member)
{
    const QualitySettingsServices* services = s_QualitySettingsServices.Get();
    return services != nullptr ? services->*member : nullptr;
}
} // namespace

void SetQualitySettingsServices(const QualitySettingsServices* services) { s_QualitySettingsServices.Set(services); }
const QualitySettingsServices* GetQualitySettingsServices() { return s_QualitySettingsServices.Get(); }

void SetMasterTextureLimit(int32_t limit, bool reload)
{
    // The variable changes only without a setter: a limit of 2 kept here is not handed to a record
    // installed later.
    if (auto set = ServiceMember(&QualitySettingsServices::SetMasterTextureLimit))
        set(limit, reload);
    else
        s_MasterTextureLimit = limit;
}

int32_t GetMasterTextureLimit()
{
    auto get = ServiceMember(&QualitySettingsServices::GetMasterTextureLimit);
    return get != nullptr ? get() : s_MasterTextureLimit;
}

void SetAnisotropicFilteringMode(int32_t mode)
{
    if (auto set = ServiceMember(&QualitySettingsServices::SetAnisotropicFilteringMode))
        set(mode);
    else
        s_AnisotropicFilteringMode = mode;
}

int32_t GetAnisotropicFilteringMode()
{
    auto get = ServiceMember(&QualitySettingsServices::GetAnisotropicFilteringMode);
    return get != nullptr ? get() : s_AnisotropicFilteringMode;
}

bool SetLODGroupBias(float bias)
{
    auto set = ServiceMember(&QualitySettingsServices::SetLODBias);
    return set != nullptr && set(bias);
}

bool SetLODGroupMaximumLevel(int32_t level)
{
    auto set = ServiceMember(&QualitySettingsServices::SetMaximumLODLevel);
    return set != nullptr && set(level);
}

void ReapplyScreenResolution()
{
    if (auto reapply = ServiceMember(&QualitySettingsServices::ReapplyResolution))
        reapply();
}

void RequestEyeTextureRebuild()
{
    if (auto request = ServiceMember(&QualitySettingsServices::RequestEyeTextureRebuild))
        request();
}
} // namespace morix
