using System;
using System.Reflection;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts laying out user-interface rectangles, driving their properties and naming layers.
    public static class RectScripts
    {
        public static object LastRead;

        static float[] Of(Vector2 v) { return new float[] { v.x, v.y }; }

        // Moves the rectangle by the offset through the Transform interface, then reads its
        // anchored position.
        public static float[] MoveThenReadAnchoredPosition(RectTransform rect, Vector3 offset)
        {
            rect.localPosition = rect.localPosition + offset;
            return Of(rect.anchoredPosition);
        }

        public static void ForceUpdate(RectTransform rect) { rect.ForceUpdateRectTransforms(); }

        // anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot, then the rectangle.
        public static float[] Layout(RectTransform rect)
        {
            Rect r = rect.rect;
            return new float[] { rect.anchorMin.x, rect.anchorMin.y, rect.anchorMax.x, rect.anchorMax.y, rect.anchoredPosition.x,
                                 rect.anchoredPosition.y, rect.sizeDelta.x, rect.sizeDelta.y, rect.pivot.x, rect.pivot.y, r.x, r.y, r.width,
                                 r.height };
        }

        public static void SetLayout(RectTransform rect, Vector2 anchorMin, Vector2 anchorMax, Vector2 anchoredPosition, Vector2 sizeDelta,
                                     Vector2 pivot)
        {
            rect.anchorMin = anchorMin;
            rect.anchorMax = anchorMax;
            rect.anchoredPosition = anchoredPosition;
            rect.sizeDelta = sizeDelta;
            rect.pivot = pivot;
        }

        public static void SetPivot(RectTransform rect, Vector2 pivot) { rect.pivot = pivot; }

        static object Property(RectTransform rect, string name, object value)
        {
            PropertyInfo property = typeof(RectTransform).GetProperty(name, BindingFlags.Instance | BindingFlags.NonPublic);
            property.SetValue(rect, value, null);
            return property.GetValue(rect, null);
        }

        // What the driven-property accessors read after a write.
        public static string DrivenAfterWrites(RectTransform rect, MorixEngine.Object driver)
        {
            object properties = Property(rect, "drivenProperties", DrivenTransformProperties.AnchoredPosition | DrivenTransformProperties.Pivot);
            object byObject = Property(rect, "drivenByObject", driver);
            MethodInfo canRecord = typeof(DrivenRectTransformTracker).GetMethod("CanRecordModifications", BindingFlags.Static | BindingFlags.NonPublic);
            DrivenRectTransformTracker tracker = new DrivenRectTransformTracker();
            tracker.Add(driver, rect, DrivenTransformProperties.All);
            tracker.Clear();
            Type manager = typeof(RectTransform).Assembly.GetType("MorixEngine.DrivenPropertyManager");
            manager.GetMethod("RegisterProperty").Invoke(null, new object[] { driver, rect, "m_AnchoredPosition.x" });
            manager.GetMethod("UnregisterProperty").Invoke(null, new object[] { driver, rect, "m_AnchoredPosition.x" });
            manager.GetMethod("UnregisterProperties").Invoke(null, new object[] { driver });
            manager.GetMethod("RegisterProperty").Invoke(null, new object[] { null, null, null });
            return (int)(DrivenTransformProperties)properties + " " + (byObject == null ? "null" : "object") + " " + canRecord.Invoke(null, null);
        }

        public static string CallsOnDeadRect(RectTransform rect)
        {
            return string.Join("; ", new string[] {
                Outcome.Of(() => LastRead = rect.rect),
                Outcome.Of(() => LastRead = rect.anchoredPosition),
                Outcome.Of(() => rect.pivot = Vector2.one),
                Outcome.Of(() => rect.ForceUpdateRectTransforms()),
                Outcome.Of(() => Property(rect, "drivenProperties", DrivenTransformProperties.None)),
            });
        }

        public static string LayerToName(int layer) { return LayerMask.LayerToName(layer); }
        public static int NameToLayer(string name) { return LayerMask.NameToLayer(name); }
        public static int GetMask(string first, string second) { return LayerMask.GetMask(first, second); }
    }
}
