#pragma once
// The Vulkan fixture's set-up, made before main in every program that links it: the variables
// the loader and the validation layer read, each set only when the environment lacks it
// (VK_ICD_FILENAMES: lavapipe's ICD; XDG_RUNTIME_DIR; VK_INSTANCE_LAYERS: the Khronos
// validation layer; VK_LAYER_ENABLES: synchronisation validation; VK_LAYER_SETTINGS_PATH: a
// vk_layer_settings.txt written into the program's temporary folder that logs errors to
// "validation.log" there), and a listener that fails the running test when the log gains a
// line with "Validation Error" or "SYNC-HAZARD", printing the line.
//
// Threads: main thread of the test program.

#include <string>

namespace morix::test
{
// The validation log of this program (empty when the environment named another settings file).
const std::string& VulkanValidationLogPath();
// Fails the running test (non-fatally) once per error line the log gained since the last check
// and moves past them; the listener calls it when a test ends. A test that provokes an error
// on purpose checks with it inside EXPECT_NONFATAL_FAILURE.
void CheckVulkanValidationLog();
} // namespace morix::test
