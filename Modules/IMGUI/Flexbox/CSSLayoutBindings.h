#pragma once
// The flexbox layout's scripting registrars: the 75 internal calls of
// "MorixEngine.CSSLayout.Native" in their fixed order (one registrar for all, and one per call),
// and the two of "MorixEngine.CSSLayoutCallbacks" that give a node the managed measure
// function. The module's registrar runs both at start-up. Main thread only.

#include <cstddef>

#include "Modules/IMGUI/Flexbox/FlexLayout.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"

namespace morix
{
constexpr size_t kCSSLayoutBindingCount = 75;

void RegisterCSSLayoutBindings();
void RegisterCSSLayoutCallbacksBindings();
// The registrar of the call at that position of the table (null past its end).
BindingRegistrar GetCSSLayoutSingleRegistrar(size_t index);
// The table's names, null-terminated.
const char* const* GetCSSLayoutBindingNames();

// The measure function of a node whose measuring is managed: asks the managed
// "CSSNodeMeasureInvoke" for the size, (0, 0) unless it writes one; an exception it throws is
// logged and the size written so far returned.
CSSSize CSSMeasureWrapper(CSSNode* node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode);
} // namespace morix
