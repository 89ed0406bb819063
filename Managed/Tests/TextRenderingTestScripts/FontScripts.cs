using System;
using MorixEngine;

namespace Morix.TextRenderingTests
{
    // Counts the texture-rebuilt event for the text rendering tests; its handler throws on
    // request, to show that the engine logs and carries on.
    public static class RebuiltWatch
    {
        static int s_Count;
        static bool s_Throw;
        static Font s_Last;

        public static void Start(bool throwing)
        {
            Font.textureRebuilt -= OnRebuilt;
            Font.textureRebuilt += OnRebuilt;
            s_Count = 0;
            s_Throw = throwing;
            s_Last = null;
        }

        // "<count> <instance ID of the last font>" and stops watching.
        public static string Stop()
        {
            Font.textureRebuilt -= OnRebuilt;
            return s_Count + " " + (s_Last != null ? s_Last.GetInstanceID() : 0);
        }

        static void OnRebuilt(Font font)
        {
            ++s_Count;
            s_Last = font;
            if (s_Throw)
                throw new InvalidOperationException("rebuilt handler failed");
        }
    }
}
