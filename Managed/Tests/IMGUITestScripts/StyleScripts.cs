using System;
using System.Globalization;
using System.Reflection;
using MorixEngine;

namespace Morix.IMGUITests
{
    // Styles and their states made, copied, read and written through the GUI module's classes.
    public static class StyleCalls
    {
        static string Describe(Color c) { return string.Format(CultureInfo.InvariantCulture, "({0} {1} {2} {3})", c.r, c.g, c.b, c.a); }

        public static string NewStyleDefaults()
        {
            var style = new GUIStyle();
            string states = "";
            foreach (GUIStyleState state in new[] { style.normal, style.hover, style.active, style.focused, style.onNormal, style.onHover,
                                                    style.onActive, style.onFocused })
                states += (state.background == null ? "none" : "texture") + Describe(state.textColor) + ";";
            return string.Format(CultureInfo.InvariantCulture, "'{0}' {1} rich {2} stretch {3} {4} wrap {5} size {6} style {7} align {8} image {9} clip {10} fixed {11} {12} offset {13}",
                                 style.name, states, style.richText, style.stretchWidth, style.stretchHeight, style.wordWrap, style.fontSize,
                                 style.fontStyle, style.alignment, (int)style.imagePosition, (int)style.clipping, style.fixedWidth, style.fixedHeight,
                                 style.contentOffset.x + "," + style.contentOffset.y);
        }

        public static string CopyThenRename()
        {
            var source = new GUIStyle();
            source.name = "source";
            source.fontSize = 13;
            source.normal.textColor = new Color(1, 0, 0, 1);
            var copy = new GUIStyle(source);
            copy.name = "copy";
            copy.fontSize = 7;
            return source.name + " " + source.fontSize + " " + copy.name + " " + copy.fontSize + " " + Describe(copy.normal.textColor);
        }

        // A state assigned into a style is copied: changing it afterwards leaves the style's.
        public static string AssignAStateThenChangeIt()
        {
            var style = new GUIStyle();
            var state = new GUIStyleState();
            state.textColor = new Color(0, 1, 0, 1);
            style.hover = state;
            state.textColor = new Color(0, 0, 1, 1);
            return Describe(style.hover.textColor) + " " + Describe(state.textColor);
        }

        static string CallAndName(Func<object> call)
        {
            try
            {
                call();
                return "no exception";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ":" + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // The calls as any script reaches them through reflection: an index out of range, a null
        // record to copy from, and a style whose record is gone.
        public static string Misuse()
        {
            var style = new GUIStyle();
            const BindingFlags any = BindingFlags.Static | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
            MethodInfo statePtr = typeof(GUIStyle).GetMethod("INTERNAL_CALL_GetStyleStatePtr", any);
            MethodInfo assign = typeof(GUIStyle).GetMethod("AssignStyleState", any);
            MethodInfo cleanup = typeof(GUIStyle).GetMethod("Cleanup", any);
            string outside = CallAndName(() => statePtr.Invoke(null, new object[] { style, 8 }));
            string negative = CallAndName(() => typeof(GUIStyle).GetMethod("INTERNAL_CALL_GetRectOffsetPtr", any).Invoke(null, new object[] { style, -1 }));
            string nullState = CallAndName(() => assign.Invoke(style, new object[] { 0, IntPtr.Zero }));
            cleanup.Invoke(style, null);
            string gone = CallAndName(() => style.name);
            return outside.Split(':')[0] + "|" + negative.Split(':')[0] + "|" + nullState.Split(':')[0] + "|" + gone;
        }
    }
}
