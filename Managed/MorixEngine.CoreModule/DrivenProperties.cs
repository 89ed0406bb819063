using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The properties of a rectangle that an object can drive.
    [Flags]
    public enum DrivenTransformProperties
    {
        None = 0,
        All = -1,
        AnchoredPositionX = 2,
        AnchoredPositionY = 4,
        AnchoredPositionZ = 8,
        Rotation = 16,
        ScaleX = 32,
        ScaleY = 64,
        ScaleZ = 128,
        AnchorMinX = 256,
        AnchorMinY = 512,
        AnchorMaxX = 1024,
        AnchorMaxY = 2048,
        SizeDeltaX = 4096,
        SizeDeltaY = 8192,
        PivotX = 16384,
        PivotY = 32768,
        AnchoredPosition = AnchoredPositionX | AnchoredPositionY,
        AnchoredPosition3D = AnchoredPositionX | AnchoredPositionY | AnchoredPositionZ,
        Scale = ScaleX | ScaleY | ScaleZ,
        AnchorMin = AnchorMinX | AnchorMinY,
        AnchorMax = AnchorMaxX | AnchorMaxY,
        Anchors = AnchorMin | AnchorMax,
        SizeDelta = SizeDeltaX | SizeDeltaY,
        Pivot = PivotX | PivotY,
    }

    // What a layout component would record about the rectangles it drives. The player keeps
    // no such records, so adding and clearing change nothing.
    public struct DrivenRectTransformTracker
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool CanRecordModifications();

        public void Add(Object driver, RectTransform rectTransform, DrivenTransformProperties drivenProperties)
        {
        }

        public void Clear()
        {
        }
    }

    // The registry of properties that one object drives on another; the player keeps none.
    internal static class DrivenPropertyManager
    {
        public static void RegisterProperty(Object driver, Object target, string propertyPath)
        {
            RegisterPropertyInternal(driver, target, propertyPath);
        }

        public static void UnregisterProperty(Object driver, Object target, string propertyPath)
        {
            UnregisterPropertyInternal(driver, target, propertyPath);
        }

        public static void UnregisterProperties(Object driver)
        {
            UnregisterPropertiesInternal(driver);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void RegisterPropertyInternal(Object driver, Object target, string propertyPath);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void UnregisterPropertyInternal(Object driver, Object target, string propertyPath);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void UnregisterPropertiesInternal(Object driver);
    }
}
