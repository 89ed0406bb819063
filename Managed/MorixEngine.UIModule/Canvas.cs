namespace MorixEngine
{
    // The root of a tree of UI elements drawn as one: over the screen, in front of a camera or in
    // the world. The engine raises willRenderCanvases once a frame, before the canvases bring
    // their batches up to date, so that layout and graphics scripts can rebuild what changed.
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        public static event WillRenderCanvases willRenderCanvases;

        // Called by the engine.
        static void SendWillRenderCanvases()
        {
            WillRenderCanvases handlers = willRenderCanvases;
            if (handlers != null)
                handlers();
        }
    }
}
