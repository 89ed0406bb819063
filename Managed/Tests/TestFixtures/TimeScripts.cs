using MorixEngine;

namespace Morix.Tests
{
    // Scripts reading and setting the engine's clock through MorixEngine.Time.
    public static class TimeScripts
    {
        public static float SetAndReadTimeScale()
        {
            Time.timeScale = 2.5f;
            Time.timeScale = 150f; // out of range: logged, kept
            return Time.timeScale;
        }

        public static float SetAndReadFixedDeltaTime()
        {
            Time.fixedDeltaTime = 20f; // clamped to 10
            return Time.fixedDeltaTime + Time.maximumDeltaTime;
        }

        public static float ReadTime()
        {
            return Time.time;
        }

        public static int ReadFrameCount()
        {
            Time.captureFramerate = 25;
            return Time.frameCount * 1000 + Time.captureFramerate;
        }

        public static bool ReadInFixedTimeStep()
        {
            return Time.inFixedTimeStep;
        }
    }
}
