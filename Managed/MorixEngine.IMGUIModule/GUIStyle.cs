using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1,
    }

    // A background and a text colour of one state of a style. A state made by a script owns its
    // native record; a state read from a style points into the style's record and keeps the
    // style alive.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        [NonSerialized] internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;

        public GUIStyleState() { Init(); }

        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        ~GUIStyleState()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        public Texture2D background { get { return GetBackgroundInternal() as Texture2D; } set { SetBackgroundInternal(value); } }
        public Color textColor { get { Color value; INTERNAL_get_textColor(out value); return value; } set { INTERNAL_set_textColor(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundInternal(Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetBackgroundInternalFromDeserialization();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_textColor(ref Color value);
    }

    // The look of GUI elements; styles live natively and the skin groups them.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        [NonSerialized] internal IntPtr m_Ptr;
        [NonSerialized] readonly GUIStyleState[] m_States = new GUIStyleState[8];

        // The argument record of Internal_Draw, in the native order.
        [StructLayout(LayoutKind.Sequential)]
        struct DrawArguments
        {
            public IntPtr style;
            public Rect position;
            public int isHover;
            public int isActive;
            public int on;
            public int hasKeyboardFocus;
        }

        // The argument record of Internal_DrawWithTextSelection, in the native order.
        [StructLayout(LayoutKind.Sequential)]
        struct DrawWithTextSelectionArguments
        {
            public IntPtr style;
            public Rect position;
            public int firstPos;
            public int lastPos;
            public Color cursorColor;
            public Color selectionColor;
            public int isHover;
            public int isActive;
            public int on;
            public int hasKeyboardFocus;
            public int drawSelectionAsComposition;
        }

        public GUIStyle() { Init(); }
        public GUIStyle(GUIStyle other) { InitCopy(other); }
        ~GUIStyle() { Cleanup(); }

        public static GUIStyle none { get { return new GUIStyle(); } }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        GUIStyleState State(int index)
        {
            if (m_States[index] == null)
                m_States[index] = new GUIStyleState(this, INTERNAL_CALL_GetStyleStatePtr(this, index));
            return m_States[index];
        }
        void SetState(int index, GUIStyleState value) { AssignStyleState(index, value != null ? value.m_Ptr : IntPtr.Zero); }

        public GUIStyleState normal { get { return State(0); } set { SetState(0, value); } }
        public GUIStyleState hover { get { return State(1); } set { SetState(1, value); } }
        public GUIStyleState active { get { return State(2); } set { SetState(2, value); } }
        public GUIStyleState focused { get { return State(3); } set { SetState(3, value); } }
        public GUIStyleState onNormal { get { return State(4); } set { SetState(4, value); } }
        public GUIStyleState onHover { get { return State(5); } set { SetState(5, value); } }
        public GUIStyleState onActive { get { return State(6); } set { SetState(6, value); } }
        public GUIStyleState onFocused { get { return State(7); } set { SetState(7, value); } }

        public extern ImagePosition imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The text anchor's value (0 upper left to 8 lower right).
        public extern int alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextClipping clipping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2 contentOffset { get { Vector2 value; INTERNAL_get_contentOffset(out value); return value; } set { INTERNAL_set_contentOffset(ref value); } }
        internal Vector2 Internal_clipOffset { get { Vector2 value; INTERNAL_get_Internal_clipOffset(out value); return value; } set { INTERNAL_set_Internal_clipOffset(ref value); } }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The font style's value (0 normal, 1 bold, 2 italic, 3 both).
        public extern int fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The style's font, as its engine object.
        internal Object fontObject { get { return GetFontInternal(); } set { SetFontInternal(value); } }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            var arguments = new DrawArguments();
            arguments.style = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }
        public void Draw(Rect position, GUIContent content, int controlID, bool on) { INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on); }
        public void Draw(Rect position, GUIContent content, int controlID) { Draw(position, content, controlID, false); }

        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Event current = Event.current;
            if (current != null && current.type == EventType.Repaint)
                INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref s_CursorColor);
        }
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter,
                                          bool drawSelectionAsComposition, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            var arguments = new DrawWithTextSelectionArguments();
            arguments.style = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = s_CursorColor;
            arguments.selectionColor = s_SelectionColor;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }
        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out result);
            return result;
        }
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }
        internal int GetNumCharactersThatFitWithinWidth(string text, float width) { return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width); }
        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 result;
            Internal_CalcSize(m_Ptr, content, out result);
            return result;
        }
        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_Ptr, content, ref constraints, out result);
            return result;
        }
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }
        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            minWidth = 0f;
            maxWidth = 0f;
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }
        public float lineHeight { get { return (float)Math.Round(Internal_GetLineHeight(m_Ptr)); } }
        internal static void SetDefaultFontObject(Object font) { SetDefaultFont(font); }
        internal static float cursorFlashOffset { get { return Internal_GetCursorFlashOffset(); } }

        static Color s_CursorColor = new Color(1f, 1f, 1f, 1f);
        static Color s_SelectionColor = new Color(0.5f, 0.5f, 1f, 1f);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetStyleStatePtr(GUIStyle self, int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignStyleState(int idx, IntPtr srcStyleState);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetRectOffsetPtr(GUIStyle self, int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignRectOffset(int idx, IntPtr srcRectOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontInternal(Object value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetFontInternalDuringLoadingThread();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Draw(GUIContent content, ref DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Draw2(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetMouseTooltip(string tooltip, ref Rect screenRect);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetLineHeight(IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr style, ref Rect position, GUIContent content, int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawWithTextSelection(GUIContent content, ref DrawWithTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDefaultFont(Object font);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr style, ref Rect position, GUIContent content, int cursorStringIndex, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr style, ref Rect position, GUIContent content, ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetNumCharactersThatFitWithinWidth(IntPtr style, string text, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcSize(IntPtr style, GUIContent content, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CalcSizeWithConstraints(IntPtr style, GUIContent content, ref Vector2 maxSize, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_CalcHeight(IntPtr style, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcMinMaxWidth(IntPtr style, GUIContent content, out float minWidth, out float maxWidth);
    }
}
