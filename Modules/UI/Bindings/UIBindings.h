#pragma once
// The UI module's internal calls: each registrar registers its table of {managed name, native
// function} pairs in order; RegisterUIModuleBindings, the module's binding callback, runs them in
// the order Canvas (with the UI profiler's three markers), CanvasGroup, CanvasRenderer,
// RectTransformUtility.
// Main thread, at start-up.

namespace morix
{
void RegisterCanvasBindings();
void RegisterCanvasGroupBindings();
// CanvasRendererBindings.cpp.
void RegisterCanvasRendererBindings();
void RegisterRectTransformUtilityBindings();
void RegisterUIModuleBindings();
} // namespace morix
