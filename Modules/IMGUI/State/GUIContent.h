#pragma once
// The native form of a script's GUIContent (text, tooltip, image), and its conversion from the
// managed object: the text and tooltip strings and the instance ID of the texture behind the
// image field (0 when there is none). A null managed content warns "GUIContent is null. Use
// GUIContent.none." and gives empty content. One shared temporary serves the bindings.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Strings/UTF16String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct GUIContent
{
    UTF16String text{kMemUTF16String};
    UTF16String tooltip{kMemUTF16String};
    InstanceID image = 0;
};

// The shared temporary content, filled from the managed object.
GUIContent& GetTemporaryGUIContent(MonoObject* managedContent);
// The same into the given content.
void FillGUIContent(MonoObject* managedContent, GUIContent& content);
} // namespace morix
