#pragma once
// The module's binding registrars, called by RegisterIMGUIBindings in their fixed order, and
// their name tables (null-terminated) for the registration tests.
//
// Threads: main thread, once, from the bindings-registration list.

namespace morix
{
void RegisterEventBindings();
void RegisterGUIBindings();
void RegisterGUILayoutUtilityBindings();
void RegisterGUISettingsBindings();
void RegisterGUIStyleBindings();
void RegisterGUIUtilityBindings();
void RegisterObjectGUIStateBindings();
void RegisterGUIContainerBindings();

const char* const* GetEventBindingNames();
const char* const* GetGUIBindingNames();
const char* const* GetGUILayoutUtilityBindingNames();
const char* const* GetGUIStyleBindingNames();
const char* const* GetGUIUtilityBindingNames();
} // namespace morix
