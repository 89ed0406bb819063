using System;
using MorixEngine;

namespace Morix.UITests
{
    // Counts the canvases' will-render event for the UI tests; its handler throws on request, to
    // show that the engine logs and carries on.
    public static class WillRenderWatch
    {
        static int s_Count;
        static bool s_Throw;

        public static void Start(bool throwing)
        {
            Canvas.willRenderCanvases -= OnWillRender;
            Canvas.willRenderCanvases += OnWillRender;
            s_Count = 0;
            s_Throw = throwing;
        }

        // The number of events heard, and stops watching.
        public static string Stop()
        {
            Canvas.willRenderCanvases -= OnWillRender;
            return s_Count.ToString();
        }

        static void OnWillRender()
        {
            ++s_Count;
            if (s_Throw)
                throw new InvalidOperationException("will-render handler failed");
        }
    }
}
