#pragma once
// Screenshots. A script asks for a file (RequestScreenshot); the module's frame hook takes it
// after the frame has rendered: the back buffer is read on the main thread and one screenshot
// thread converts it to RGB24 and writes the PNG. A new capture first waits for the previous
// file. A super size s of 2 or more renders the frame s x s times, each time with the cameras'
// projections shifted by a fraction of a pixel, and interleaves the read-backs into one image
// s times larger each way; textures are sampled with 16x anisotropy and a lowered mip bias for
// the length of the capture, and everything changed is put back afterwards. The file's missing
// folders are made; a file that cannot be stored is logged with its path and the system's reason.
//
// Threads: everything here runs on the main thread, except the file write on the screenshot
// thread, which owns its request alone.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
class ImageBuffer;
class Texture2D;

namespace ScreenCapture
{
constexpr int32_t kMaxSuperSize = 16;

// The path resolved through the engine file system and the super size clamped to 0..16; an
// earlier pending request is replaced.
void RequestScreenshot(const String& path, int32_t superSize);
bool IsScreenshotRequested();
// The pending request, if any, captured and handed to the screenshot thread.
void TakePendingScreenshot();
// The frame position's hook: TakePendingScreenshot while frames are rendered.
void FrameHook();
// The screen as an owned RGBA32 image (the caller frees it); false after a failed read-back.
bool CaptureScreenToImage(int32_t superSize, ImageBuffer& image);
// A new texture of the screen (RGBA32, no mipmaps, not uploaded; super size at most 16);
// null, with "Failed to capture screen shot", when the screen cannot be read.
Texture2D* CaptureScreenshotAsTexture(int32_t superSize);
// Joins the screenshot thread with its quit flag set.
void WaitForCaptureThread();

// What the screenshot thread writes the file with: WriteImageToPNGFile unless a test puts
// another in (null restores it).
using FileWriter = bool (*)(const ImageBuffer& image, const String& path);
void SetFileWriterForTesting(FileWriter writer);
} // namespace ScreenCapture
} // namespace morix
