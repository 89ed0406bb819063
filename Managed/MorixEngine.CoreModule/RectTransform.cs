using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The rectangle of a user-interface object inside its parent's rectangle: anchors (points
    // of the parent's rectangle, 0 to 1), the pivot's offset from the anchors, the size beyond
    // the anchors' span and the pivot. Reads see moves made through the Transform properties;
    // setting a value equal to the current one changes nothing.
    public partial class RectTransform
    {
        // In local space.
        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
        }

        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; }
            set { INTERNAL_set_anchorMin(ref value); }
        }

        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; }
            set { INTERNAL_set_anchorMax(ref value); }
        }

        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }

        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; }
            set { INTERNAL_set_sizeDelta(ref value); }
        }

        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }

        // Driven properties are not kept: always null and none.
        internal extern Object drivenByObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        internal extern DrivenTransformProperties drivenProperties
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Folds moves made through the Transform properties into the layouts now.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ForceUpdateRectTransforms();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMin(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMin(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMax(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMax(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchoredPosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchoredPosition(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sizeDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_sizeDelta(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivot(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pivot(ref Vector2 value);
    }
}
