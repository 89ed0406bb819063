using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum RenderMode
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    }

    [System.Flags]
    public enum AdditionalCanvasShaderChannels
    {
        None = 0,
        TexCoord1 = 1,
        TexCoord2 = 2,
        TexCoord3 = 4,
        Normal = 8,
        Tangent = 16,
    }

    // The root of a tree of UI elements drawn as one: over the screen, in front of a camera or in
    // the world. The engine raises willRenderCanvases once a frame, before the canvases bring
    // their batches up to date, so that layout and graphics scripts can rebuild what changed.
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        public static event WillRenderCanvases willRenderCanvases;

        public extern RenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isRootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Camera worldCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float scaleFactor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float referencePixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool overridePixelPerfect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool pixelPerfect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float planeDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int renderOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool overrideSorting { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int targetDisplay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingGridNormalizedSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float normalizedSortingGridSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cachedSortingLayerValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AdditionalCanvasShaderChannels additionalShaderChannels { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string sortingLayerName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Canvas rootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Rect pixelRect
        {
            get
            {
                Rect rect;
                INTERNAL_get_pixelRect(out rect);
                return rect;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pixelRect(out Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasMaterial();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasTextMaterial();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetETC1SupportedCanvasMaterial();

        public static void ForceUpdateCanvases()
        {
            SendWillRenderCanvases();
        }

        // Called by the engine.
        static void SendWillRenderCanvases()
        {
            WillRenderCanvases handlers = willRenderCanvases;
            if (handlers != null)
                handlers();
        }
    }

    // Fades, and blocks or lets through input to, every UI element below it.
    public sealed class CanvasGroup : Behaviour
    {
        public extern float alpha { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool blocksRaycasts { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool ignoreParentGroups { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Hit tests and pixel snapping of rect transforms.
    public sealed class RectTransformUtility
    {
        RectTransformUtility() {}

        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint)
        {
            return RectangleContainsScreenPoint(rect, screenPoint, null);
        }

        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, cam);
        }

        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 result;
            INTERNAL_CALL_PixelAdjustPoint(ref point, elementTransform, canvas, out result);
            return result;
        }

        public static Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas)
        {
            Rect result;
            INTERNAL_CALL_PixelAdjustRect(rectTransform, canvas, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_RectangleContainsScreenPoint(RectTransform rect, ref Vector2 screenPoint, Camera cam);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PixelAdjustPoint(ref Vector2 point, Transform elementTransform, Canvas canvas, out Vector2 output);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PixelAdjustRect(RectTransform rectTransform, Canvas canvas, out Rect output);
    }

    // Markers of the UI's work for a profiler; the player has none to report to.
    public static class UISystemProfilerApi
    {
        public enum SampleType
        {
            Layout = 0,
            Render = 1,
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSample(SampleType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSample(SampleType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddMarker(string name, Object obj);
    }
}
