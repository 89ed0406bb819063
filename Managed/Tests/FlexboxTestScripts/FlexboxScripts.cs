using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using MorixEngine.CSSLayout;

namespace Morix.FlexboxTests
{
    // Builds flexbox trees through the layout's managed entry points from the one-line tree
    // text of the test fixtures (parent index, then key=value style settings per node) and
    // answers their layouts as "left top width height" per node.
    public static class FlexTrees
    {
        static float Number(string text) { return float.Parse(text, CultureInfo.InvariantCulture); }

        // The negative control: a layout that mistakes row for column (and their reverses).
        static bool s_SwapRowAndColumn;

        static void Apply(IntPtr node, string key, float value)
        {
            switch (key)
            {
                case "fd":
                    int direction = (int)value;
                    if (s_SwapRowAndColumn)
                        direction ^= 2;
                    Native.CSSNodeStyleSetFlexDirection(node, (CSSFlexDirection)direction);
                    return;
                case "jc": Native.CSSNodeStyleSetJustifyContent(node, (CSSJustify)(int)value); return;
                case "ac": Native.CSSNodeStyleSetAlignContent(node, (CSSAlign)(int)value); return;
                case "ai": Native.CSSNodeStyleSetAlignItems(node, (CSSAlign)(int)value); return;
                case "as": Native.CSSNodeStyleSetAlignSelf(node, (CSSAlign)(int)value); return;
                case "pt": Native.CSSNodeStyleSetPositionType(node, (CSSPositionType)(int)value); return;
                case "fw": Native.CSSNodeStyleSetFlexWrap(node, (CSSWrap)(int)value); return;
                case "ov": Native.CSSNodeStyleSetOverflow(node, (CSSOverflow)(int)value); return;
                case "f": Native.CSSNodeStyleSetFlex(node, value); return;
                case "g": Native.CSSNodeStyleSetFlexGrow(node, value); return;
                case "s": Native.CSSNodeStyleSetFlexShrink(node, value); return;
                case "b": Native.CSSNodeStyleSetFlexBasis(node, value); return;
                case "w": Native.CSSNodeStyleSetWidth(node, value); return;
                case "h": Native.CSSNodeStyleSetHeight(node, value); return;
                case "minw": Native.CSSNodeStyleSetMinWidth(node, value); return;
                case "minh": Native.CSSNodeStyleSetMinHeight(node, value); return;
                case "maxw": Native.CSSNodeStyleSetMaxWidth(node, value); return;
                case "maxh": Native.CSSNodeStyleSetMaxHeight(node, value); return;
                case "ar": Native.CSSNodeStyleSetAspectRatio(node, value); return;
            }
            foreach (string prefix in new[] { "pos", "bo", "m", "p" })
            {
                if (!key.StartsWith(prefix) || key.Length != prefix.Length + 1 || !char.IsDigit(key[prefix.Length]))
                    continue;
                CSSEdge edge = (CSSEdge)(key[prefix.Length] - '0');
                if (prefix == "pos") Native.CSSNodeStyleSetPosition(node, edge, value);
                else if (prefix == "bo") Native.CSSNodeStyleSetBorder(node, edge, value);
                else if (prefix == "m") Native.CSSNodeStyleSetMargin(node, edge, value);
                else Native.CSSNodeStyleSetPadding(node, edge, value);
                return;
            }
            throw new ArgumentException("unknown key " + key);
        }

        // The nodes of the tree, the root first; the root's available size and direction out.
        static List<IntPtr> Build(string tree, out float availableWidth, out float availableHeight, out CSSDirection direction)
        {
            var nodes = new List<IntPtr>();
            availableWidth = float.NaN;
            availableHeight = float.NaN;
            direction = CSSDirection.LTR;
            foreach (string text in tree.Split(';'))
            {
                string[] parts = text.Trim().Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
                int parent = int.Parse(parts[0], CultureInfo.InvariantCulture);
                IntPtr node = Native.CSSNodeNew();
                float measuredWidth = float.NaN, measuredHeight = float.NaN;
                for (int i = 1; i < parts.Length; ++i)
                {
                    int equals = parts[i].IndexOf('=');
                    string key = parts[i].Substring(0, equals);
                    float value = Number(parts[i].Substring(equals + 1));
                    if (key == "aw") availableWidth = value;
                    else if (key == "ah") availableHeight = value;
                    else if (key == "dir") direction = (CSSDirection)(int)value;
                    else if (key == "mw") measuredWidth = value;
                    else if (key == "mh") measuredHeight = value;
                    else Apply(node, key, value);
                }
                if (!float.IsNaN(measuredWidth))
                {
                    float w = measuredWidth, h = measuredHeight;
                    Native.CSSNodeSetMeasureFunc(node, (n, width, widthMode, height, heightMode) => new CSSSize { width = w, height = h });
                }
                if (parent >= 0)
                    Native.CSSNodeInsertChild(nodes[parent], node, Native.CSSNodeChildCount(nodes[parent]));
                nodes.Add(node);
            }
            return nodes;
        }

        static void Free(List<IntPtr> nodes)
        {
            for (int i = nodes.Count - 1; i >= 0; --i)
                Native.CSSNodeFree(nodes[i]);
        }

        static string Format(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        // Trees separated by newlines in, their layouts separated by newlines out, laid out with
        // the rounding feature as asked; the feature is off again afterwards.
        public static string Layout(string trees, bool swapRowAndColumn, bool rounding)
        {
            Native.CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature.Rounding, rounding);
            try
            {
                return LayoutAsConfigured(trees, swapRowAndColumn);
            }
            finally
            {
                Native.CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature.Rounding, false);
            }
        }

        // As Layout, with the features as the process has them.
        public static string LayoutAsConfigured(string trees, bool swapRowAndColumn)
        {
            s_SwapRowAndColumn = swapRowAndColumn;
            var output = new StringBuilder();
            foreach (string tree in trees.Split('\n'))
            {
                if (tree.Trim().Length == 0)
                    continue;
                float availableWidth, availableHeight;
                CSSDirection direction;
                List<IntPtr> nodes = Build(tree, out availableWidth, out availableHeight, out direction);
                Native.CSSNodeCalculateLayout(nodes[0], availableWidth, availableHeight, direction);
                for (int i = 0; i < nodes.Count; ++i)
                {
                    if (i > 0)
                        output.Append(';');
                    output.Append(Format(Native.CSSNodeLayoutGetLeft(nodes[i]))).Append(' ')
                        .Append(Format(Native.CSSNodeLayoutGetTop(nodes[i]))).Append(' ')
                        .Append(Format(Native.CSSNodeLayoutGetWidth(nodes[i]))).Append(' ')
                        .Append(Format(Native.CSSNodeLayoutGetHeight(nodes[i])));
                }
                output.Append('\n');
                Free(nodes);
            }
            return output.ToString();
        }

        // One tree laid out three times without a change to it: rounding off, on, off again.
        public static string LayoutWhileTogglingRounding(string tree)
        {
            float availableWidth, availableHeight;
            CSSDirection direction;
            List<IntPtr> nodes = Build(tree, out availableWidth, out availableHeight, out direction);
            var output = new StringBuilder();
            foreach (bool rounding in new[] { false, true, false })
            {
                Native.CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature.Rounding, rounding);
                Native.CSSNodeCalculateLayout(nodes[0], availableWidth, availableHeight, direction);
                for (int i = 0; i < nodes.Count; ++i)
                {
                    if (i > 0)
                        output.Append(';');
                    output.Append(Format(Native.CSSNodeLayoutGetLeft(nodes[i]))).Append(' ')
                        .Append(Format(Native.CSSNodeLayoutGetTop(nodes[i]))).Append(' ')
                        .Append(Format(Native.CSSNodeLayoutGetWidth(nodes[i]))).Append(' ')
                        .Append(Format(Native.CSSNodeLayoutGetHeight(nodes[i])));
                }
                output.Append('\n');
            }
            Native.CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature.Rounding, false);
            Free(nodes);
            return output.ToString();
        }

        // Lays the same tree out the given number of times (for the benchmark).
        public static int LayoutRepeatedly(string tree, int times)
        {
            float availableWidth, availableHeight;
            CSSDirection direction;
            List<IntPtr> nodes = Build(tree, out availableWidth, out availableHeight, out direction);
            for (int i = 0; i < times; ++i)
            {
                Native.CSSNodeStyleSetWidth(nodes[0], (i & 1) == 0 ? 400f : 401f);
                Native.CSSNodeCalculateLayout(nodes[0], availableWidth, availableHeight, direction);
            }
            int width = (int)Native.CSSNodeLayoutGetWidth(nodes[0]);
            Free(nodes);
            return width;
        }
    }
}
