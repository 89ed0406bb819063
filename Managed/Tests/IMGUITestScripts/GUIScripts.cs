using System;
using System.Collections.Generic;
using MorixEngine;

namespace Morix.IMGUITests
{
    // What the behaviours saw, one entry a call: "name type depth display nesting".
    public static class GUILog
    {
        static readonly List<string> s_Entries = new List<string>();

        public static void Add(string entry) { s_Entries.Add(entry); }
        public static string Take()
        {
            string text = string.Join("|", s_Entries.ToArray());
            s_Entries.Clear();
            return text;
        }
    }

    // Reads the skin as scripts do, never setting one, and draws a label and a button with its
    // styles: "skin <has label style> <same skin as last pass>".
    public class DefaultSkinGUI : MonoBehaviour
    {
        static GUISkin s_Last;

        void OnGUI()
        {
            GUISkin skin = GUI.skin;
            GUI.Label(new Rect(0, 0, 50, 20), "score", skin.label);
            GUI.Button(new Rect(0, 20, 50, 20), new GUIContent("go"), skin.button);
            GUILog.Add("skin " + (skin.label != null) + " " + (skin == s_Last));
            s_Last = skin;
        }
    }

    // Records each OnGUI call and acts as asked: set its depth, use key-downs, throw, leave
    // through ExitGUI, push a clip it does not pop, or destroy another behaviour.
    public class RecordingGUI : MonoBehaviour
    {
        public string label = "";
        public int depthToSet = 1;
        public bool useKeyDown;
        public bool useMouseDown;
        public int throwOn = -1;
        public bool exitInstead;
        public bool pushUnbalanced;
        public RecordingGUI destroyOnKeyDown;

        public static void Configure(RecordingGUI target, string label, int depth, bool useKeyDown, bool useMouseDown)
        {
            target.label = label;
            target.depthToSet = depth;
            target.useKeyDown = useKeyDown;
            target.useMouseDown = useMouseDown;
        }
        public static void SetThrow(RecordingGUI target, int eventType, bool exitInstead)
        {
            target.throwOn = eventType;
            target.exitInstead = exitInstead;
        }
        public static void SetPushUnbalanced(RecordingGUI target) { target.pushUnbalanced = true; }
        public static void SetDestroyTarget(RecordingGUI target, RecordingGUI victim) { target.destroyOnKeyDown = victim; }

        void OnGUI()
        {
            Event e = Event.current;
            GUILog.Add(label + " " + (int)e.rawType + " " + GUI.depth + " " + e.displayIndex + " " + GUIUtility.guiDepth);
            GUI.depth = depthToSet;
            if (pushUnbalanced)
                GUIClip.Push(new Rect(0, 0, 10, 10), Vector2.zero, Vector2.zero, false);
            if ((int)e.rawType == throwOn)
            {
                if (exitInstead)
                    GUIUtility.ExitGUI();
                throw new InvalidOperationException("thrown by " + label);
            }
            if (destroyOnKeyDown != null && e.rawType == EventType.KeyDown)
            {
                DestroyImmediate(destroyOnKeyDown);
                destroyOnKeyDown = null;
            }
            if (useKeyDown && e.rawType == EventType.KeyDown)
                e.Use();
            if (useMouseDown && e.rawType == EventType.MouseDown)
                e.Use();
        }
    }

    // OnGUI only on display 1.
    public class SecondDisplayGUI : MonoBehaviour
    {
        [GUITarget(1)]
        void OnGUI() { GUILog.Add("second " + (int)Event.current.rawType + " " + Event.current.displayIndex); }
    }

    // A button at (10, 10, 100, 30) whose clicks are counted, and the event's values as scripts
    // read them.
    public class ButtonGUI : MonoBehaviour
    {
        public static int clicks;

        void OnGUI()
        {
            if (GUI.Button(new Rect(10, 10, 100, 30), "Press"))
                clicks++;
        }
    }

    // A toggle at (10, 50, 20, 20) whose value lives across frames.
    public class ToggleGUI : MonoBehaviour
    {
        public static bool value;
        // When set, the toggle holds keyboard focus in every pass (its ID follows the one taken).
        public static bool focused;

        void OnGUI()
        {
            if (focused)
                GUIUtility.keyboardControl = GUIUtility.GetControlID(FocusType.Passive) + 1;
            value = GUI.Toggle(new Rect(10, 50, 20, 20), value, "On");
        }
    }

    public static class GUICalls
    {
        public static string ToggleValue() { return ToggleGUI.value.ToString(); }
        public static void FocusToggle(bool focused) { ToggleGUI.focused = focused; }
        public static string Clicks() { return ButtonGUI.clicks.ToString(); }
        public static void ResetClicks() { ButtonGUI.clicks = 0; }

        // The event type answers of a fresh event (display 0) with the GUI enabled or not.
        public static string TypesOfNewMouseDown(bool enabled)
        {
            Event e = new Event(0);
            e.type = EventType.MouseDown;
            bool was = GUI.enabled;
            GUI.enabled = enabled;
            string text = (int)e.type + " " + (int)e.rawType;
            e.Use();
            text += " " + (int)e.type;
            GUI.enabled = was;
            return text;
        }

        public static string CommandNameRoundTrip()
        {
            Event e = new Event(0);
            string before = e.commandName;
            e.commandName = "";
            string empty = e.commandName;
            e.commandName = "Copy";
            return "[" + before + "][" + empty + "][" + e.commandName + "]";
        }

        public static string PopFromQueue()
        {
            Event e = new Event(0);
            e.type = EventType.Layout;
            bool popped = Event.PopEvent(e);
            return popped + " " + (int)e.rawType + " " + (int)e.character;
        }

        public static string PermanentIDs() { return GUIUtility.GetPermanentControlID() + " " + GUIUtility.GetPermanentControlID(); }

        public static string EnabledAndTooltip()
        {
            GUI.enabled = true;
            GUI.tooltip = "";
            string empty = GUI.tooltip;
            GUI.tooltip = "hint";
            return GUI.enabled + " [" + empty + "] [" + GUI.tooltip + "]";
        }

        public static string ClipConversions(float x, float y)
        {
            GUIClip.Push(new Rect(100, 50, 200, 200), Vector2.zero, Vector2.zero, false);
            Vector2 unclipped = GUIClip.Unclip(new Vector2(x, y));
            Vector2 clipped = GUIClip.Clip(unclipped);
            int count = GUIClip.count;
            GUIClip.Pop();
            return unclipped.x + " " + unclipped.y + " " + clipped.x + " " + clipped.y + " " + count + " " + GUIClip.count;
        }

        // The IDs on either side of a box and of a label: a box takes one, a label none.
        public static string IDsAroundBoxAndLabel()
        {
            int first = GUIUtility.GetControlID(FocusType.Passive);
            GUI.Box(new Rect(0, 0, 10, 10), new GUIContent("box"), new GUIStyle());
            int second = GUIUtility.GetControlID(FocusType.Passive);
            GUI.Label(new Rect(0, 0, 10, 10), "label");
            int third = GUIUtility.GetControlID(FocusType.Passive);
            return (second - first) + " " + (third - second);
        }
    }
}

namespace Morix.IMGUITests
{
    // The event entry points reached as any script can reach them, through reflection.
    public static class EventMisuse
    {
        static object CallPrivate(Event target, string name, params object[] arguments)
        {
            var method = typeof(Event).GetMethod(name, System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);
            return method.Invoke(target, arguments);
        }

        static string Describe(Exception e)
        {
            if (e is System.Reflection.TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().Name + ":" + e.Message;
        }

        // Init twice (the first record freed, not leaked), Cleanup twice (the second does
        // nothing), then a read of the event without a record.
        public static string InitTwiceCleanupTwiceThenRead()
        {
            Event e = new Event(2);
            CallPrivate(e, "Init", 3);
            string display = e.displayIndex.ToString();
            CallPrivate(e, "Cleanup");
            CallPrivate(e, "Cleanup");
            try
            {
                return display + " " + (int)e.rawType;
            }
            catch (Exception thrown)
            {
                return display + " " + Describe(thrown);
            }
        }

        public static string CopyOfAnEventWithoutRecord()
        {
            Event source = new Event(0);
            CallPrivate(source, "Cleanup");
            try
            {
                new Event(source);
                return "no exception";
            }
            catch (Exception thrown)
            {
                return Describe(thrown);
            }
        }
    }
}
