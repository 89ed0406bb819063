using System;
using System.Collections.Generic;
using System.Globalization;
using MorixEngine;

namespace Morix.IMGUITests
{
    // Declares the windows it is given in every OnGUI pass and records what runs: "main <type>"
    // for its own OnGUI, "w<id> <type>" inside a window function. A window is written
    // "<id>:<x>,<y>,<w>,<h>[:<flags>]"; windows are separated by ';'. Flags: m modal, d drags by
    // its whole rect, u uses the mouse-down it gets, t throws, x leaves through ExitGUI, n
    // declares a window inside its own function, k ends the windows from inside its function on
    // layout (a nested BeginWindows/EndWindows that drops every window, its own included).
    // The GUI matrix of every pass is the matrix given (identity by default). Each declaration's
    // answer becomes the window's rect for the next one, as scripts keep a dragged window.
    public class WindowsGUI : MonoBehaviour
    {
        class Declared
        {
            public int id;
            public Rect rect;
            public string flags = "";
        }

        readonly List<Declared> m_Windows = new List<Declared>();
        Matrix4x4 m_Matrix = Matrix4x4.identity;
        public bool mainUsesMouseDown;
        static readonly Dictionary<int, Rect> s_Answers = new Dictionary<int, Rect>();
        static readonly Dictionary<int, string> s_NestedAnswers = new Dictionary<int, string>();

        static float Number(string text) { return float.Parse(text, CultureInfo.InvariantCulture); }

        public static void SetWindows(WindowsGUI target, string description)
        {
            target.m_Windows.Clear();
            if (string.IsNullOrEmpty(description))
                return;
            foreach (string item in description.Split(';'))
            {
                string[] parts = item.Split(':');
                string[] r = parts[1].Split(',');
                var declared = new Declared();
                declared.id = int.Parse(parts[0], CultureInfo.InvariantCulture);
                declared.rect = new Rect(Number(r[0]), Number(r[1]), Number(r[2]), Number(r[3]));
                declared.flags = parts.Length > 2 ? parts[2] : "";
                target.m_Windows.Add(declared);
            }
        }

        // Scale (sx, sy), then a rotation by degrees about z, then a translation.
        public static void SetMatrix(WindowsGUI target, float sx, float sy, float degrees, float tx, float ty)
        {
            target.m_Matrix = Matrix4x4.TRS(new Vector3(tx, ty, 0), Quaternion.Euler(0, 0, degrees), new Vector3(sx, sy, 1));
        }

        public static void SetMainUsesMouseDown(WindowsGUI target, bool value) { target.mainUsesMouseDown = value; }

        // The rect the last declaration of the window answered, "x y w h".
        public static string Answer(int id)
        {
            Rect r;
            if (!s_Answers.TryGetValue(id, out r))
                return "none";
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3}", r.x, r.y, r.width, r.height);
        }

        public static string NestedAnswer(int id)
        {
            string text;
            return s_NestedAnswers.TryGetValue(id, out text) ? text : "none";
        }

        Declared Find(int id)
        {
            foreach (Declared declared in m_Windows)
                if (declared.id == id)
                    return declared;
            return null;
        }

        void OnGUI()
        {
            Event e = Event.current;
            GUILog.Add("main " + (int)e.rawType);
            GUI.matrix = m_Matrix;
            foreach (Declared declared in m_Windows)
            {
                Rect answer = declared.flags.IndexOf('m') >= 0 ? GUI.ModalWindow(declared.id, declared.rect, DoWindow, "modal " + declared.id)
                                                                : GUI.Window(declared.id, declared.rect, DoWindow, "window " + declared.id);
                s_Answers[declared.id] = answer;
                // As scripts do: the answer is where the window is declared next.
                declared.rect = answer;
            }
            if (mainUsesMouseDown && e.rawType == EventType.MouseDown)
                e.Use();
        }

        void DoWindow(int id)
        {
            Event e = Event.current;
            GUILog.Add("w" + id + " " + (int)e.rawType);
            Declared declared = Find(id);
            string flags = declared != null ? declared.flags : "";
            if (flags.IndexOf('n') >= 0)
            {
                Rect nested = GUI.Window(id + 100, new Rect(1, 2, 3, 4), DoWindow, "nested");
                s_NestedAnswers[id] = string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3}", nested.x, nested.y, nested.width, nested.height);
            }
            if (flags.IndexOf('k') >= 0 && e.rawType == EventType.Layout)
            {
                GUI.BeginWindows();
                GUI.EndWindows();
            }
            if (flags.IndexOf('d') >= 0)
                GUI.DragWindow();
            if (flags.IndexOf('u') >= 0 && e.rawType == EventType.MouseDown)
                e.Use();
            if (flags.IndexOf('t') >= 0 && e.rawType == EventType.MouseDown)
                throw new InvalidOperationException("thrown by window " + id);
            if (flags.IndexOf('x') >= 0 && e.rawType == EventType.MouseDown)
                GUIUtility.ExitGUI();
        }
    }

    public static class WindowCalls
    {
        // GUI.DragWindow outside any window function.
        public static void DragOutsideAWindow() { GUI.DragWindow(new Rect(0, 0, 10, 10)); }
    }
}
