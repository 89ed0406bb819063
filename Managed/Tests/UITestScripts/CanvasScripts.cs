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

namespace Morix.UITests
{
    // The UI module's calls for the UI tests: each answers a string the test reads
    // ("exception <type> [<message>]" when a call threw).
    public static class CanvasCalls
    {
        static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        // Sets each property and reads it back.
        public static string Properties(Canvas canvas)
        {
            try
            {
                canvas.renderMode = RenderMode.ScreenSpaceOverlay;
                canvas.sortingOrder = 40000;
                string order = canvas.sortingOrder.ToString();
                canvas.sortingOrder = -7;
                canvas.planeDistance = 12.5f;
                canvas.pixelPerfect = true;
                canvas.overridePixelPerfect = true;
                canvas.targetDisplay = 3;
                canvas.normalizedSortingGridSize = 0.75f;
                string grid = F(canvas.normalizedSortingGridSize) + " " + canvas.sortingGridNormalizedSize;
                canvas.sortingGridNormalizedSize = 0;
                canvas.additionalShaderChannels = AdditionalCanvasShaderChannels.Normal | AdditionalCanvasShaderChannels.TexCoord1;
                canvas.scaleFactor = 2f;
                Rect pixels = canvas.pixelRect;
                return order + " " + canvas.sortingOrder + " " + F(canvas.planeDistance) + " " + canvas.pixelPerfect + " " +
                       canvas.overridePixelPerfect + " " + canvas.targetDisplay + " " + grid + " " + F(canvas.normalizedSortingGridSize) + " " +
                       (int)canvas.additionalShaderChannels + " " + F(canvas.scaleFactor) + " " + (int)canvas.renderMode + " " +
                       canvas.isRootCanvas + " " + (canvas.rootCanvas == canvas) + " " + canvas.renderOrder + " " + F(pixels.width) + "x" +
                       F(pixels.height) + " " + (canvas.worldCamera == null);
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        public static string Materials()
        {
            Material material = Canvas.GetDefaultCanvasMaterial();
            Material text = Canvas.GetDefaultCanvasTextMaterial();
            Material etc1 = Canvas.GetETC1SupportedCanvasMaterial();
            return (material != null) + " " + ReferenceEquals(material, text) + " " + (etc1 != null && !ReferenceEquals(etc1, material)) + " " +
                   (material != null ? material.name : "") + "|" + (etc1 != null ? etc1.name : "");
        }

        public static string SortingOrder(Canvas canvas)
        {
            try
            {
                return canvas.sortingOrder.ToString();
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        public static string Group(CanvasGroup group)
        {
            try
            {
                group.alpha = 1.5f;
                string clamped = F(group.alpha);
                group.alpha = 0.25f;
                group.interactable = false;
                group.blocksRaycasts = false;
                group.ignoreParentGroups = true;
                return clamped + " " + F(group.alpha) + " " + group.interactable + " " + group.blocksRaycasts + " " + group.ignoreParentGroups;
            }
            catch (Exception e)
            {
                return Threw(e);
            }
        }

        public static string Snap(Transform element, Canvas canvas)
        {
            Vector2 point = RectTransformUtility.PixelAdjustPoint(new Vector2(10.3f, 4.74f), element, canvas);
            Vector2 unchanged = RectTransformUtility.PixelAdjustPoint(new Vector2(10.3f, 4.74f), element, null);
            Rect none = RectTransformUtility.PixelAdjustRect(null, canvas);
            bool contains = RectTransformUtility.RectangleContainsScreenPoint(null, new Vector2(1f, 1f));
            UISystemProfilerApi.BeginSample(UISystemProfilerApi.SampleType.Layout);
            UISystemProfilerApi.AddMarker("marker", null);
            UISystemProfilerApi.EndSample(UISystemProfilerApi.SampleType.Layout);
            return F(point.x) + " " + F(point.y) + " " + F(unchanged.x) + " " + F(unchanged.y) + " " + F(none.width) + " " + contains;
        }
    }
}

namespace Morix.UITests
{
    public static class RendererCalls
    {
        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        // The renderer's calls outside any canvas, with the mesh and material given.
        public static string Outside(CanvasRenderer renderer, Mesh mesh, Material material)
        {
            try
            {
                renderer.SetColor(new Color(0.25f, 0.5f, 0.75f, 1f));
                renderer.SetAlpha(0.5f);
                Color color = renderer.GetColor();
                renderer.isMask = true;
                renderer.materialCount = 2;
                renderer.SetMaterial(material, 1);
                renderer.SetMaterial(null, 0);
                renderer.popMaterialCount = 1;
                renderer.SetPopMaterial(material, 0);
                renderer.hasPopInstruction = true;
                renderer.SetMesh(mesh);
                renderer.cull = true;
                renderer.EnableRectClipping(new Rect(1, 2, 3, 4));
                string clipped = renderer.hasRectClipping.ToString();
                renderer.DisableRectClipping();
                return F(color.r) + " " + F(color.g) + " " + F(color.b) + " " + F(renderer.GetAlpha()) + " " + renderer.isMask + " " +
                       renderer.materialCount + " " + (renderer.GetMaterial(1) == material) + " " + (renderer.GetMaterial(0) == null) + " " +
                       renderer.popMaterialCount + " " + (renderer.GetPopMaterial(0) == material) + " " + renderer.hasPopInstruction + " " +
                       renderer.cull + " " + clipped + " " + renderer.hasRectClipping + " " + renderer.relativeDepth + " " + renderer.absoluteDepth;
            }
            catch (Exception e)
            {
                return "exception " + e.GetType().FullName + " [" + e.Message + "]";
            }
        }

        public static string Depths(CanvasRenderer renderer) { return renderer.relativeDepth + " " + renderer.absoluteDepth; }
    }
}
