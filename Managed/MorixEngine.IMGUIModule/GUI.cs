using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The GUI state scripts set inside OnGUI: colours, enabled, changed, depth, tooltips, the
    // skin, the native label and button, and windows.
    public class GUI
    {
        static GUISkin s_Skin;

        public delegate void WindowFunction(int id);

        public static Color color { get { Color value; INTERNAL_get_color(out value); return value; } set { INTERNAL_set_color(ref value); } }
        public static Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public static Color contentColor
        {
            get { Color value; INTERNAL_get_contentColor(out value); return value; }
            set { INTERNAL_set_contentColor(ref value); }
        }
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static string tooltip { get { return Internal_GetTooltip() ?? ""; } set { Internal_SetTooltip(value); } }
        // The built-in skin until a script sets one in this OnGUI.
        public static GUISkin skin
        {
            get
            {
                if (s_Skin == null)
                    s_Skin = GUIUtility.GetDefaultSkin();
                return s_Skin;
            }
            set { s_Skin = value; }
        }
        public static Matrix4x4 matrix { get { return GUIClip.GetMatrix(); } set { GUIClip.SetMatrix(value); } }

        public static void Label(Rect position, string text) { Label(position, new GUIContent(text)); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, new GUIContent(text), style); }
        public static void Label(Rect position, GUIContent content) { INTERNAL_CALL_DoLabel(ref position, content, IntPtr.Zero); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, StylePointer(style)); }
        public static bool Button(Rect position, string text) { return Button(position, new GUIContent(text)); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, new GUIContent(text), style); }
        public static bool Button(Rect position, GUIContent content) { return INTERNAL_CALL_DoButton(ref position, content, IntPtr.Zero); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoButton(ref position, content, StylePointer(style)); }

        // A box takes a control ID in every pass and draws its style on repaint; unlike a label it
        // posts no tooltip. Without a style nothing is drawn.
        static readonly int s_BoxHash = "Box".GetHashCode();
        public static void Box(Rect position, string text) { Box(position, new GUIContent(text), null); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, null); }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BoxHash, FocusType.Passive);
            if (style != null && Event.current != null && Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        static IntPtr StylePointer(GUIStyle style) { return style != null ? style.m_Ptr : IntPtr.Zero; }

        static readonly int s_ToggleHash = "Toggle".GetHashCode();
        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, new GUIContent(text)); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, null); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ToggleHash, FocusType.Passive, position);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, StylePointer(style));
        }

        // Windows: declared by ID in every OnGUI pass; the answer is where the window is now.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text) { return Window(id, clientRect, func, new GUIContent(text), null); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content) { return Window(id, clientRect, func, content, null); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_Internal_DoWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, title, style, s_Skin, true, out result);
            return result;
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text) { return ModalWindow(id, clientRect, func, new GUIContent(text), null); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_Internal_DoModalWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, title, style, s_Skin, out result);
            return result;
        }
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        public static void BeginWindows() { Internal_BeginWindows(); }
        public static void EndWindows() { Internal_EndWindows(); }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        // The window code calls a window's function through here with the skin it was given.
        internal static void CallWindowDelegate(WindowFunction func, int id, int instanceID, GUISkin skin, int forceRect, float width, float height,
                                                GUIStyle style)
        {
            GUISkin previous = s_Skin;
            s_Skin = skin;
            try
            {
                if (func != null)
                    func(id);
            }
            finally
            {
                s_Skin = previous;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_contentColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material roundedRectMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DoModalWindow(int id, int instanceID, ref Rect clientRect, WindowFunction func, GUIContent content,
                                                                GUIStyle style, GUISkin skin, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DoWindow(int id, int instanceID, ref Rect clientRect, WindowFunction func, GUIContent title,
                                                           GUIStyle style, GUISkin skin, bool forceRectOnLayout, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_EndWindows();
    }

    // The window rects the layout code reads and moves.
    public class GUILayoutUtility
    {
        internal static Rect GetWindowRect(int windowID) { Rect value; INTERNAL_CALL_Internal_GetWindowRect(windowID, out value); return value; }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect GetWindowsBounds() { Rect value; INTERNAL_CALL_GetWindowsBounds(out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetWindowsBounds(out Rect value);
    }

    // How the GUI's text cursor blinks.
    [Serializable]
    public sealed class GUISettings
    {
        [SerializeField] bool m_DoubleClickSelectsWord = true;
        [SerializeField] bool m_TripleClickSelectsLine = true;
        [SerializeField] Color m_CursorColor = new Color(1.0f, 1.0f, 1.0f, 1.0f);
        [SerializeField] float m_CursorFlashSpeed = -1;
        [SerializeField] Color m_SelectionColor = new Color(0.5f, 0.5f, 1.0f);

        public bool doubleClickSelectsWord { get { return m_DoubleClickSelectsWord; } set { m_DoubleClickSelectsWord = value; } }
        public bool tripleClickSelectsLine { get { return m_TripleClickSelectsLine; } set { m_TripleClickSelectsLine = value; } }
        public Color cursorColor { get { return m_CursorColor; } set { m_CursorColor = value; } }
        public Color selectionColor { get { return m_SelectionColor; } set { m_SelectionColor = value; } }
        // A negative speed: the platform's own blink rate.
        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0 ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }

    // Text, image and tooltip of a control.
    [Serializable]
    public class GUIContent
    {
        [SerializeField] string m_Text = "";
        [SerializeField] Texture m_Image;
        [SerializeField] string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");

        public GUIContent() { }
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }
        public GUIContent(Texture image) { m_Image = image; }
        public GUIContent(string text, Texture image, string tooltip) { m_Text = text; m_Image = image; m_Tooltip = tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }
    }


    // A set of styles for the GUI's controls and the text cursor's settings. The built-in skin
    // of a game ("GameSkin/GameSkin.guiskin" of its built-in resources) is one of these.
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] GUIStyle m_box = new GUIStyle();
        [SerializeField] GUIStyle m_button = new GUIStyle();
        [SerializeField] GUIStyle m_toggle = new GUIStyle();
        [SerializeField] GUIStyle m_label = new GUIStyle();
        [SerializeField] GUIStyle m_textField = new GUIStyle();
        [SerializeField] GUIStyle m_window = new GUIStyle();
        [SerializeField] GUISettings m_Settings = new GUISettings();

        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }
        public GUISettings settings { get { return m_Settings; } }
    }

    // Draws rounded rects, textures and text into the current GUI pass and measures text.
    public class StylePainter
    {
        internal IntPtr m_Ptr;

        public StylePainter() { Init(); }

        public void DrawRect(Rect screenRect, Color color, Vector4 borderWidths, Vector4 borderRadiuses)
        {
            INTERNAL_CALL_DrawRect_Internal(this, ref screenRect, ref color, ref borderWidths, ref borderRadiuses);
        }
        public void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, Color color, Vector4 borderWidths, Vector4 borderRadiuses,
                                int leftBorder, int topBorder, int rightBorder, int bottomBorder)
        {
            INTERNAL_CALL_DrawTexture_Internal(this, ref screenRect, texture, ref sourceRect, ref color, ref borderWidths, ref borderRadiuses,
                                               leftBorder, topBorder, rightBorder, bottomBorder);
        }
        public void DrawText(Rect screenRect, string text, Object font, int fontSize, int fontStyle, Color fontColor, int anchor, bool wordWrap,
                             float wordWrapWidth, bool richText, int textClipping)
        {
            INTERNAL_CALL_DrawText_Internal(this, ref screenRect, text, font, fontSize, fontStyle, ref fontColor, anchor, wordWrap, wordWrapWidth,
                                            richText, textClipping);
        }
        public float ComputeTextWidth(string text, float width, bool wordWrap, Object font, int fontSize, int fontStyle, int anchor, bool richText)
        {
            return ComputeTextWidth_Internal(text, width, wordWrap, font, fontSize, fontStyle, anchor, richText);
        }
        public float ComputeTextHeight(string text, float width, bool wordWrap, Object font, int fontSize, int fontStyle, int anchor, bool richText)
        {
            return ComputeTextHeight_Internal(text, width, wordWrap, font, fontSize, fontStyle, anchor, richText);
        }
        public Vector2 GetCursorPosition(string text, Object font, int fontSize, int fontStyle, int anchor, float wordWrapWidth, bool richText,
                                         Rect rect, int cursorPosition)
        {
            Vector2 value;
            INTERNAL_CALL_GetCursorPosition_Internal(this, text, font, fontSize, fontStyle, anchor, wordWrapWidth, richText, ref rect, cursorPosition,
                                                     out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawRect_Internal(StylePainter self, ref Rect screenRect, ref Color color, ref Vector4 borderWidths,
                                                           ref Vector4 borderRadiuses);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawTexture_Internal(StylePainter self, ref Rect screenRect, Texture texture, ref Rect sourceRect,
                                                              ref Color color, ref Vector4 borderWidths, ref Vector4 borderRadiuses, int leftBorder,
                                                              int topBorder, int rightBorder, int bottomBorder);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawText_Internal(StylePainter self, ref Rect screenRect, string text, Object font, int fontSize, int fontStyle,
                                                           ref Color fontColor, int anchor, bool wordWrap, float wordWrapWidth, bool richText,
                                                           int textClipping);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float ComputeTextWidth_Internal(string text, float width, bool wordWrap, Object font, int fontSize, int fontStyle, int anchor, bool richText);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float ComputeTextHeight_Internal(string text, float width, bool wordWrap, Object font, int fontSize, int fontStyle, int anchor, bool richText);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetCursorPosition_Internal(StylePainter self, string text, Object font, int fontSize, int fontStyle, int anchor,
                                                                    float wordWrapWidth, bool richText, ref Rect rect, int cursorPosition, out Vector2 value);
    }

    // Puts a behaviour's OnGUI on the displays it names (display 0 without the attribute).
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1) { displayMask = (1 << displayIndex) | (1 << displayIndex1); }
        public GUITargetAttribute(int displayIndex, int displayIndex1, params int[] displayIndexList)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
            for (int i = 0; i < displayIndexList.Length; i++)
                displayMask |= 1 << displayIndexList[i];
        }

        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            var method = klass.GetMethod(methodName, System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public |
                                                     System.Reflection.BindingFlags.NonPublic);
            if (method != null)
            {
                object[] attributes = method.GetCustomAttributes(true);
                for (int i = 0; i < attributes.Length; i++)
                    if (attributes[i] is GUITargetAttribute)
                        return ((GUITargetAttribute)attributes[i]).displayMask;
            }
            return -1;
        }
    }
}
