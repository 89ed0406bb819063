#pragma once
// Facts about the player's data folder beside the local file system: where the managed
// runtime's native fallbacks lie. Any thread; nothing is kept.

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
// The "x86_64" folder inside the data folder's "Mono" folder when that folder exists, else
// the "Mono" folder itself, for either runtime version.
String GetMonoFolder();
} // namespace morix
