using System.Globalization;
using MorixEngine;

namespace Morix.IMGUITests
{
    // A small GUI drawn in a skin's styles, the way a game's OnGUI draws one: a box with a label
    // over it, a toggle and a titled window that drags by its title strip. The window's answer is where
    // it is declared next, so a drag moves it for good. The tests hand it the skin and read back
    // the rects it drew at.
    public class SkinnedGUI : MonoBehaviour
    {
        public const int WindowID = 7;
        public const float TitleHeight = 20;
        public const string Title = "Tools";

        static GUISkin s_Skin;
        static Rect s_Box = new Rect(16, 16, 120, 72);
        static Rect s_Label = new Rect(24, 40, 104, 24);
        static Rect s_Toggle = new Rect(16, 108, 24, 24);
        static Rect s_Window = new Rect(176, 24, 120, 96);
        static bool s_On;
        static string s_Text = "";

        // The skin, the label's text, and the toggle's value and the window's rect to start from.
        public static void Configure(GUISkin skin, string text)
        {
            s_Skin = skin;
            s_Text = text ?? "";
            s_On = false;
            s_Window = new Rect(176, 24, 120, 96);
        }

        // Whether GUI.skin, with no skin set, is the given one (the built-in skin).
        public static string DefaultSkinIs(GUISkin expected)
        {
            GUI.skin = null;
            return ((object)GUI.skin == (object)expected).ToString();
        }

        static string RectText(string name, Rect r)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4}", name, r.x, r.y, r.width, r.height);
        }

        // One line a control, in drawing order: "<control> x y w h", the toggle's with its value
        // (0 or 1) after it.
        public static string Describe()
        {
            return RectText("box", s_Box) + "\n" + RectText("label", s_Label) + "\n" + RectText("toggle", s_Toggle) + " " + (s_On ? 1 : 0) + "\n" +
                   RectText("window", s_Window) + "\n";
        }

        void OnGUI()
        {
            if (s_Skin == null)
                return;
            GUI.skin = s_Skin;
            GUI.Box(s_Box, GUIContent.none, s_Skin.box);
            GUI.Label(s_Label, new GUIContent(s_Text), s_Skin.label);
            s_On = GUI.Toggle(s_Toggle, s_On, GUIContent.none, s_Skin.toggle);
            s_Window = GUI.Window(WindowID, s_Window, DoWindow, new GUIContent(Title), s_Skin.window);
        }

        static void DoWindow(int id) { GUI.DragWindow(new Rect(0, 0, s_Window.width, TitleHeight)); }
    }
}

namespace Morix.IMGUITests
{
    // The style painter's native record as scripts see it: every painter made shares one record
    // (so nothing is left behind per painter, which has no release call), and a painter without a
    // record (its pointer cleared through reflection) throws instead of drawing or measuring.
    public static class PainterMisuse
    {
        static readonly System.Reflection.FieldInfo s_Ptr =
            typeof(StylePainter).GetField("m_Ptr", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);

        static string Attempt(System.Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (System.Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // "<shared> <draw rect> <draw text> <caret>" for two painters, the second's record cleared.
        public static string SharedRecordThenNone()
        {
            var first = new StylePainter();
            var second = new StylePainter();
            var firstPtr = (System.IntPtr)s_Ptr.GetValue(first);
            bool shared = firstPtr != System.IntPtr.Zero && firstPtr == (System.IntPtr)s_Ptr.GetValue(second);
            s_Ptr.SetValue(second, System.IntPtr.Zero);
            string rect = Attempt(() => second.DrawRect(new Rect(0, 0, 4, 4), new Color(1, 1, 1, 1), new Vector4(0, 0, 0, 0), new Vector4(0, 0, 0, 0)));
            string text = Attempt(() => second.DrawText(new Rect(0, 0, 4, 4), "x", null, 10, 0, new Color(1, 1, 1, 1), 0, false, 0, false, 0));
            string caret = Attempt(() => second.GetCursorPosition("x", null, 10, 0, 0, 0, false, new Rect(0, 0, 4, 4), 0));
            return shared + " " + rect + " " + text + " " + caret;
        }
    }
}
