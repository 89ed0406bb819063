using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Screenshots: a PNG file written after the current frame has rendered, or a new texture of
    // what the screen shows now. A super size of s renders s x s shifted frames into a picture s
    // times larger each way (at most 16 for files).
    public static class ScreenCapture
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);

        public static void CaptureScreenshot(string filename)
        {
            CaptureScreenshot(filename, 1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Texture2D CaptureScreenshotAsTexture(int superSize);

        public static Texture2D CaptureScreenshotAsTexture()
        {
            return CaptureScreenshotAsTexture(1);
        }
    }
}
