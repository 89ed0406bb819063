using MorixEngine;

namespace Morix.Benchmarks
{
    // Declares 32 windows with an empty window function in every OnGUI pass: the windows' cost
    // around the function calls is what is timed.
    public class WindowsGUIScript : MonoBehaviour
    {
        public const int kWindows = 32;
        readonly Rect[] m_Rects = new Rect[kWindows];
        GUI.WindowFunction m_Function;

        void Awake()
        {
            m_Function = EmptyWindow;
            for (int i = 0; i < kWindows; ++i)
                m_Rects[i] = new Rect(40 * i, 10, 30, 30);
        }

        void OnGUI()
        {
            for (int i = 0; i < kWindows; ++i)
                m_Rects[i] = GUI.Window(i + 1, m_Rects[i], m_Function, "");
        }

        public void EmptyWindow(int id) { }
    }
}

namespace Morix.Benchmarks
{
    // 200 labels of one style and content in every OnGUI pass: the controls' cost around the
    // style drawing is what is timed.
    public class LabelsGUIScript : MonoBehaviour
    {
        public const int kLabels = 200;
        readonly Rect[] m_Rects = new Rect[kLabels];
        GUIContent m_Content;
        GUIStyle m_Style;

        void Awake()
        {
            m_Content = new GUIContent("Label");
            m_Style = new GUIStyle();
            for (int i = 0; i < kLabels; ++i)
                m_Rects[i] = new Rect(10 * (i % 20), 12 * (i / 20), 60, 12);
        }

        void OnGUI()
        {
            for (int i = 0; i < kLabels; ++i)
                GUI.Label(m_Rects[i], m_Content, m_Style);
        }
    }
}
