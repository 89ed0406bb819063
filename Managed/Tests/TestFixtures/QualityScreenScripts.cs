using System;
using Generic = System.Collections.Generic;
using System.Reflection;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts choosing quality levels, asking the screen for modes, and replacing lightmaps.
    public static class QualityScreenScripts
    {
        public static int SetLevel(int level, bool expensive)
        {
            QualitySettings.SetQualityLevel(level, expensive);
            return QualitySettings.GetQualityLevel();
        }

        public static string StepLevels()
        {
            QualitySettings.SetQualityLevel(0, false);
            QualitySettings.DecreaseLevel();
            string low = QualitySettings.GetQualityLevel().ToString();
            QualitySettings.IncreaseLevel();
            QualitySettings.IncreaseLevel(true);
            return low + " " + QualitySettings.GetQualityLevel();
        }

        public static string Names()
        {
            string[] first = QualitySettings.names;
            string[] second = QualitySettings.names;
            return String.Join(",", first) + " " + ReferenceEquals(first, second);
        }

        public static int QueuedFrames(int frames)
        {
            QualitySettings.maxQueuedFrames = frames;
            return QualitySettings.maxQueuedFrames;
        }

        public static string Cascades(float x, float y, float z)
        {
            QualitySettings.shadowCascade4Split = new Vector3(x, y, z);
            Vector3 read = QualitySettings.shadowCascade4Split;
            return read.x + " " + read.y + " " + read.z;
        }

        public static string FilteringAndWeights(int filtering, int weights)
        {
            QualitySettings.anisotropicFiltering = (AnisotropicFiltering)filtering;
            QualitySettings.blendWeights = (BlendWeights)weights;
            return (int)QualitySettings.anisotropicFiltering + " " + (int)QualitySettings.blendWeights;
        }

        public static string Resolution()
        {
            Resolution current = Screen.currentResolution;
            string modes = "";
            foreach (Resolution mode in Screen.resolutions)
                modes += " " + mode.width + "x" + mode.height + "@" + mode.refreshRate;
            return current.width + "x" + current.height + "@" + current.refreshRate + " |" + modes;
        }

        public static void RequestResolution(int width, int height, bool fullscreen) { Screen.SetResolution(width, height, fullscreen, 50); }
        public static void SetFullScreen(bool fullscreen) { Screen.fullScreen = fullscreen; }
        public static bool FullScreen() { return Screen.fullScreen; }

        public static string ScreenValues()
        {
            Screen.sleepTimeout = -1;
            Screen.orientation = ScreenOrientation.LandscapeRight;
            Screen.autorotateToLandscapeLeft = true;
            Screen.autorotateToPortrait = false;
            Rect safe = Screen.safeArea;
            return Screen.width + " " + Screen.height + " " + Screen.dpi + " " + Screen.sleepTimeout + " " + Screen.autorotateToLandscapeLeft + " " +
                   Screen.autorotateToPortrait + " " + safe.width + "x" + safe.height;
        }

        public static string LightmapsMode(int mode)
        {
            return Outcome.Of(() => LightmapSettings.lightmapsMode = (LightmapsMode)mode) + " " + (int)LightmapSettings.lightmapsMode;
        }

        // Two lightmaps: the first with a colour and a shadow mask, the second (or null).
        public static string SetLightmaps(Texture2D color, Texture2D mask, bool secondNull)
        {
            LightmapData first = new LightmapData();
            first.lightmapColor = color;
            first.shadowMask = mask;
            LightmapData second = secondNull ? null : new LightmapData();
            return Outcome.Of(() => LightmapSettings.lightmaps = new LightmapData[] {first, second});
        }

        public static string Lightmaps()
        {
            string text = "";
            foreach (LightmapData data in LightmapSettings.lightmaps)
                text += "[" + Name(data.lightmapColor) + "," + Name(data.lightmapDir) + "," + Name(data.shadowMask) + "]";
            return text;
        }

        static string Name(Texture2D texture) { return texture != null ? texture.name : "null"; }

        public static string ClearLightmaps() { return Outcome.Of(() => LightmapSettings.lightmaps = null) + " " + LightmapSettings.lightmaps.Length; }

        static MethodInfo Helper(string name)
        {
            Type helpers = typeof(Screen).Assembly.GetType("MorixEngine.NoAllocHelpers");
            return helpers.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
        }

        // A list of capacity 4 holding 1 item resized to the size: the outcome and its count.
        public static string ResizeList(int size)
        {
            Generic.List<int> list = new Generic.List<int>(4);
            list.Add(9);
            string outcome = Outcome.Of(() => Helper("ResizeList").Invoke(null, new object[] {list, size}));
            return outcome + " " + list.Count;
        }

        public static string ExtractArray()
        {
            Generic.List<int> list = new Generic.List<int>(3);
            list.Add(5);
            Array items = (Array)Helper("ExtractArrayFromList").Invoke(null, new object[] {list});
            object none = Helper("ExtractArrayFromList").Invoke(null, new object[] {null});
            return items.Length + " " + items.GetValue(0) + " " + (none == null);
        }
    }
}
