#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuildMessages.h"

#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
constexpr const char* kTexts[] = {
#define MORIX_AVATAR_BUILD_MESSAGE(name, text) text,
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuildMessages.inc"
#undef MORIX_AVATAR_BUILD_MESSAGE
};
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == size_t(AvatarBuildMessage::kCount));
} // namespace

bool SetAvatarBuildError(String& error, AvatarBuildMessage message, const char* a, const char* b, const char* c)
{
    // Every text takes at most three text arguments; printf ignores the ones it does not name.
    error = FormatString(kTexts[int32_t(message)], a, b, c);
    return false;
}
} // namespace morix
