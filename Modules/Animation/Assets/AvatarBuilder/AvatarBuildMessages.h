#pragma once
// The avatar build's refusal texts, one table (AvatarBuildMessages.inc).

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
enum class AvatarBuildMessage : int32_t
{
#define MORIX_AVATAR_BUILD_MESSAGE(name, text) k##name,
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuildMessages.inc"
#undef MORIX_AVATAR_BUILD_MESSAGE
    kCount,
};

// The message with its text arguments, replacing what the error held; always false, the result
// of a failed check.
bool SetAvatarBuildError(String& error, AvatarBuildMessage message, const char* a, const char* b = "", const char* c = "");
} // namespace morix
