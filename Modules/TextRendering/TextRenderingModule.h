#pragma once
// The text rendering module: its classes (TextRenderingClasses.inc), its service for core code
// that draws text (the immediate-mode GUI), the frame step that ages the text mesh generator
// cache and the cache's clearing at scene loads.
//
// Main thread.

namespace morix
{
// The player's module list calls it once: the module's callbacks join the module lists.
void RegisterTextRenderingModule();
// The module's initialise and clean-up callbacks: the service published and withdrawn, the
// frame hook set, the scene-load entry added once.
void InitializeTextRenderingModule();
void CleanupTextRenderingModule();
// The module's internal calls (TextRenderingBindings.inc), after the engine's own.
void RegisterTextRenderingBindings();
} // namespace morix
