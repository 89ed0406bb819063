using System;
using System.Runtime.CompilerServices;
using MorixEngine;
using MorixEngine.SceneManagement;

namespace Morix.Tests
{
    // Managed frames for the native stack-frame lookup, and the scene and rectangle events as
    // scripts see them.
    public static class Frames
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Capture();

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void CallCapture()
        {
            Capture();
        }
    }

    public static class SceneEvents
    {
        static string seen = "";

        public static void Listen()
        {
            seen = "";
            SceneManager.sceneLoaded += (scene, mode) => seen += "loaded " + scene.handle + " " + (int)mode + ";";
            SceneManager.sceneUnloaded += scene => seen += "unloaded " + scene.handle + ";";
            SceneManager.activeSceneChanged += (previous, next) => seen += "active " + previous.handle + " " + next.handle + ";";
        }

        public static string Seen()
        {
            return seen;
        }
    }

    public static class DrivenProperties
    {
        static RectTransform last;
        static int calls;

        static void Reapply(RectTransform driven)
        {
            last = driven;
            ++calls;
        }

        public static void Listen()
        {
            RectTransform.reapplyDrivenProperties -= Reapply;
            RectTransform.reapplyDrivenProperties += Reapply;
            last = null;
            calls = 0;
        }

        public static object Last()
        {
            return last;
        }

        public static int Calls()
        {
            return calls;
        }
    }
}
