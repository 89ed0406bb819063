using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using MorixEngine.CSSLayout;

namespace Morix.FlexboxTests
{
    // Checks of the layout's managed entry points that answer "" when they hold, or one line
    // per fault.
    public static class FlexChecks
    {
        static StringBuilder s_Faults;

        static void Expect(bool condition, string what)
        {
            if (!condition)
                s_Faults.Append(what).Append('\n');
        }

        static void Same(float expected, float actual, string what)
        {
            bool same = float.IsNaN(expected) ? float.IsNaN(actual) : expected == actual;
            Expect(same, what + ": expected " + expected.ToString(CultureInfo.InvariantCulture) + ", got " + actual.ToString(CultureInfo.InvariantCulture));
        }

        static string Finish()
        {
            string faults = s_Faults.ToString();
            s_Faults = null;
            return faults;
        }

        public static string RoundTrips()
        {
            s_Faults = new StringBuilder();
            IntPtr node = Native.CSSNodeNew();
            Native.CSSNodeStyleSetDirection(node, CSSDirection.RTL);
            Expect(Native.CSSNodeStyleGetDirection(node) == CSSDirection.RTL, "direction");
            Native.CSSNodeStyleSetFlexDirection(node, CSSFlexDirection.RowReverse);
            Expect(Native.CSSNodeStyleGetFlexDirection(node) == CSSFlexDirection.RowReverse, "flex direction");
            Native.CSSNodeStyleSetJustifyContent(node, CSSJustify.SpaceAround);
            Expect(Native.CSSNodeStyleGetJustifyContent(node) == CSSJustify.SpaceAround, "justify content");
            Native.CSSNodeStyleSetAlignContent(node, CSSAlign.Stretch);
            Expect(Native.CSSNodeStyleGetAlignContent(node) == CSSAlign.Stretch, "align content");
            Native.CSSNodeStyleSetAlignItems(node, CSSAlign.Center);
            Expect(Native.CSSNodeStyleGetAlignItems(node) == CSSAlign.Center, "align items");
            Native.CSSNodeStyleSetAlignSelf(node, CSSAlign.FlexEnd);
            Expect(Native.CSSNodeStyleGetAlignSelf(node) == CSSAlign.FlexEnd, "align self");
            Native.CSSNodeStyleSetPositionType(node, CSSPositionType.Absolute);
            Expect(Native.CSSNodeStyleGetPositionType(node) == CSSPositionType.Absolute, "position type");
            Native.CSSNodeStyleSetFlexWrap(node, CSSWrap.Wrap);
            Expect(Native.CSSNodeStyleGetFlexWrap(node) == CSSWrap.Wrap, "flex wrap");
            Native.CSSNodeStyleSetOverflow(node, CSSOverflow.Scroll);
            Expect(Native.CSSNodeStyleGetOverflow(node) == CSSOverflow.Scroll, "overflow");

            // Unset grow and shrink read 0; lengths read NaN while undefined.
            Same(0f, Native.CSSNodeStyleGetFlexGrow(node), "unset grow");
            Same(0f, Native.CSSNodeStyleGetFlexShrink(node), "unset shrink");
            Same(float.NaN, Native.CSSNodeStyleGetFlexBasis(node), "unset basis");
            Same(float.NaN, Native.CSSNodeStyleGetWidth(node), "unset width");
            Same(float.NaN, Native.CSSNodeStyleGetMargin(node, CSSEdge.Left), "unset margin");
            var floats = new List<KeyValuePair<string, KeyValuePair<Action<float>, Func<float>>>>();
            Action<string, Action<float>, Func<float>> add = (name, set, get) =>
                floats.Add(new KeyValuePair<string, KeyValuePair<Action<float>, Func<float>>>(name, new KeyValuePair<Action<float>, Func<float>>(set, get)));
            add("grow", v => Native.CSSNodeStyleSetFlexGrow(node, v), () => Native.CSSNodeStyleGetFlexGrow(node));
            add("shrink", v => Native.CSSNodeStyleSetFlexShrink(node, v), () => Native.CSSNodeStyleGetFlexShrink(node));
            add("basis", v => Native.CSSNodeStyleSetFlexBasis(node, v), () => Native.CSSNodeStyleGetFlexBasis(node));
            add("width", v => Native.CSSNodeStyleSetWidth(node, v), () => Native.CSSNodeStyleGetWidth(node));
            add("height", v => Native.CSSNodeStyleSetHeight(node, v), () => Native.CSSNodeStyleGetHeight(node));
            add("min width", v => Native.CSSNodeStyleSetMinWidth(node, v), () => Native.CSSNodeStyleGetMinWidth(node));
            add("min height", v => Native.CSSNodeStyleSetMinHeight(node, v), () => Native.CSSNodeStyleGetMinHeight(node));
            add("max width", v => Native.CSSNodeStyleSetMaxWidth(node, v), () => Native.CSSNodeStyleGetMaxWidth(node));
            add("max height", v => Native.CSSNodeStyleSetMaxHeight(node, v), () => Native.CSSNodeStyleGetMaxHeight(node));
            add("aspect ratio", v => Native.CSSNodeStyleSetAspectRatio(node, v), () => Native.CSSNodeStyleGetAspectRatio(node));
            for (int edge = 0; edge <= (int)CSSEdge.All; ++edge)
            {
                CSSEdge e = (CSSEdge)edge;
                add("position " + e, v => Native.CSSNodeStyleSetPosition(node, e, v), () => Native.CSSNodeStyleGetPosition(node, e));
                add("margin " + e, v => Native.CSSNodeStyleSetMargin(node, e, v), () => Native.CSSNodeStyleGetMargin(node, e));
                add("padding " + e, v => Native.CSSNodeStyleSetPadding(node, e, v), () => Native.CSSNodeStyleGetPadding(node, e));
                add("border " + e, v => Native.CSSNodeStyleSetBorder(node, e, v), () => Native.CSSNodeStyleGetBorder(node, e));
            }
            float distinct = 1.25f;
            foreach (var entry in floats)
            {
                entry.Value.Key(distinct);
                Same(distinct, entry.Value.Value(), entry.Key);
                distinct += 1f;
            }
            // Each value is its own: setting one field left the others alone.
            distinct = 1.25f;
            foreach (var entry in floats)
            {
                Same(distinct, entry.Value.Value(), entry.Key + " kept");
                distinct += 1f;
            }
            foreach (var entry in floats)
            {
                if (entry.Key == "grow" || entry.Key == "shrink")
                    continue;
                entry.Value.Key(float.NaN);
                Same(float.NaN, entry.Value.Value(), entry.Key + " undefined again");
            }

            Native.CSSNodeSetContext(node, new IntPtr(0x5eed));
            Expect(Native.CSSNodeGetContext(node) == new IntPtr(0x5eed), "context");
            Native.CSSNodeSetHasNewLayout(node, false);
            Expect(!Native.CSSNodeGetHasNewLayout(node), "has new layout cleared");
            Native.CSSNodeSetHasNewLayout(node, true);
            Expect(Native.CSSNodeGetHasNewLayout(node), "has new layout set");
            Native.CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature.WebFlexBasis, true);
            Expect(Native.CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeature.WebFlexBasis), "feature on");
            Expect(!Native.CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeature.Rounding), "other feature off");
            Native.CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature.WebFlexBasis, false);
            Expect(!Native.CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeature.WebFlexBasis), "feature off");
            Expect(Native.CSSValueIsUndefined(float.NaN) && !Native.CSSValueIsUndefined(0f) && !Native.CSSValueIsUndefined(float.PositiveInfinity), "undefined test");

            // Copying a style copies its values and marks the copy dirty.
            IntPtr copy = Native.CSSNodeNew();
            Native.CSSNodeCopyStyle(copy, node);
            Expect(Native.CSSNodeStyleGetFlexDirection(copy) == CSSFlexDirection.RowReverse, "copied flex direction");
            Same(Native.CSSNodeStyleGetBorder(node, CSSEdge.All), Native.CSSNodeStyleGetBorder(copy, CSSEdge.All), "copied border");
            Expect(Native.CSSNodeIsDirty(copy), "copy dirty");

            // Reset brings a detached node back to a new one's state.
            Native.CSSNodeResetInternal(node);
            Expect(Native.CSSNodeStyleGetFlexDirection(node) == CSSFlexDirection.Column && float.IsNaN(Native.CSSNodeStyleGetBorder(node, CSSEdge.All)) &&
                   Native.CSSNodeGetContext(node) == IntPtr.Zero, "reset");
            Native.CSSNodeFree(copy);
            Native.CSSNodeFree(node);
            return Finish();
        }

        public static string Children()
        {
            s_Faults = new StringBuilder();
            int before = Native.CSSNodeGetInstanceCount();
            IntPtr root = Native.CSSNodeNew();
            IntPtr a = Native.CSSNodeNew(), b = Native.CSSNodeNew(), c = Native.CSSNodeNew();
            Expect(Native.CSSNodeGetInstanceCount() == before + 4, "instance count grows");
            Native.CSSNodeInsertChild(root, a, 0);
            Native.CSSNodeInsertChild(root, b, 0);
            Native.CSSNodeInsertChild(root, c, 1);
            Expect(Native.CSSNodeChildCount(root) == 3, "three children");
            Expect(Native.CSSNodeGetChild(root, 0) == b && Native.CSSNodeGetChild(root, 1) == c && Native.CSSNodeGetChild(root, 2) == a, "insert order b c a");
            Expect(Native.CSSNodeGetChild(root, 3) == IntPtr.Zero, "past the end");
            Native.CSSNodeRemoveChild(root, c);
            Expect(Native.CSSNodeChildCount(root) == 2 && Native.CSSNodeGetChild(root, 1) == a, "removed the middle one");
            Native.CSSNodeRemoveChild(root, c);
            Expect(Native.CSSNodeChildCount(root) == 2, "removing a stranger changes nothing");
            // The removed child can join another parent.
            Native.CSSNodeInsertChild(a, c, 0);
            Expect(Native.CSSNodeChildCount(a) == 1, "re-parented");

            Native.CSSNodeStyleSetWidth(root, 100f);
            Native.CSSNodeCalculateLayout(root, float.NaN, float.NaN, CSSDirection.LTR);
            Expect(!Native.CSSNodeIsDirty(root) && !Native.CSSNodeIsDirty(c), "clean after layout");
            Native.CSSNodeStyleSetHeight(c, 10f);
            Expect(Native.CSSNodeIsDirty(c) && Native.CSSNodeIsDirty(a) && Native.CSSNodeIsDirty(root) && !Native.CSSNodeIsDirty(b), "dirty up the chain only");
            Native.CSSNodeCalculateLayout(root, float.NaN, float.NaN, CSSDirection.LTR);
            Same(10f, Native.CSSNodeLayoutGetHeight(root), "the change is laid out");
            Expect(Native.CSSNodeLayoutGetDirection(c) == CSSDirection.LTR, "layout direction");

            // Freeing a parent leaves its children whole and parentless.
            Native.CSSNodeFree(root);
            Native.CSSNodeInsertChild(b, a, 0);
            Expect(Native.CSSNodeChildCount(b) == 1, "orphan joins a new parent");
            Native.CSSNodeFree(c);
            Native.CSSNodeFree(a);
            Native.CSSNodeFree(b);
            Expect(Native.CSSNodeGetInstanceCount() == before, "instance count back");
            return Finish();
        }

        // The modes and sizes each measure call saw, "width widthMode height heightMode" per call.
        public static string MeasureCalls(int alignItems)
        {
            var calls = new StringBuilder();
            IntPtr root = Native.CSSNodeNew(), leaf = Native.CSSNodeNew();
            Native.CSSNodeStyleSetWidth(root, 200f);
            Native.CSSNodeStyleSetHeight(root, 100f);
            Native.CSSNodeStyleSetAlignItems(root, (CSSAlign)alignItems);
            Native.CSSNodeSetMeasureFunc(leaf, (node, width, widthMode, height, heightMode) =>
            {
                calls.Append(width.ToString(CultureInfo.InvariantCulture)).Append(' ').Append((int)widthMode).Append(' ')
                    .Append(height.ToString(CultureInfo.InvariantCulture)).Append(' ').Append((int)heightMode).Append(';');
                return new CSSSize { width = 30f, height = 20f };
            });
            Native.CSSNodeInsertChild(root, leaf, 0);
            Native.CSSNodeCalculateLayout(root, float.NaN, float.NaN, CSSDirection.LTR);
            calls.Append("size ").Append(Native.CSSNodeLayoutGetWidth(leaf).ToString(CultureInfo.InvariantCulture)).Append(' ')
                .Append(Native.CSSNodeLayoutGetHeight(leaf).ToString(CultureInfo.InvariantCulture));
            Native.CSSNodeFree(leaf);
            Native.CSSNodeFree(root);
            return calls.ToString();
        }

        // A measure function that throws: the leaf's size after layout.
        public static string ThrowingMeasure()
        {
            IntPtr root = Native.CSSNodeNew(), leaf = Native.CSSNodeNew();
            Native.CSSNodeStyleSetAlignItems(root, CSSAlign.FlexStart);
            Native.CSSNodeSetMeasureFunc(leaf, (node, width, widthMode, height, heightMode) => { throw new InvalidOperationException("measure failed"); });
            Native.CSSNodeInsertChild(root, leaf, 0);
            Native.CSSNodeCalculateLayout(root, 300f, 300f, CSSDirection.LTR);
            string size = Native.CSSNodeLayoutGetWidth(leaf).ToString(CultureInfo.InvariantCulture) + " " +
                          Native.CSSNodeLayoutGetHeight(leaf).ToString(CultureInfo.InvariantCulture);
            Native.CSSNodeFree(leaf);
            Native.CSSNodeFree(root);
            return size;
        }

        // Taking the measure function away makes the leaf an empty box again.
        public static string RemovedMeasure()
        {
            IntPtr root = Native.CSSNodeNew(), leaf = Native.CSSNodeNew();
            Native.CSSNodeStyleSetAlignItems(root, CSSAlign.FlexStart);
            Native.CSSNodeSetMeasureFunc(leaf, (node, width, widthMode, height, heightMode) => new CSSSize { width = 40f, height = 30f });
            Native.CSSNodeInsertChild(root, leaf, 0);
            Native.CSSNodeCalculateLayout(root, 300f, 300f, CSSDirection.LTR);
            string sizes = Native.CSSNodeLayoutGetWidth(leaf).ToString(CultureInfo.InvariantCulture) + "x" + Native.CSSNodeLayoutGetHeight(leaf).ToString(CultureInfo.InvariantCulture);
            Native.CSSNodeSetMeasureFunc(leaf, null);
            Native.CSSNodeStyleSetWidth(root, 300f);
            Native.CSSNodeCalculateLayout(root, 300f, 300f, CSSDirection.LTR);
            sizes += " " + Native.CSSNodeLayoutGetWidth(leaf).ToString(CultureInfo.InvariantCulture) + "x" + Native.CSSNodeLayoutGetHeight(leaf).ToString(CultureInfo.InvariantCulture);
            Native.CSSNodeFree(leaf);
            Native.CSSNodeFree(root);
            return sizes;
        }

        static CSSSize Fixed(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode)
        {
            return new CSSSize { width = 10f, height = 10f };
        }

        // One misuse: "<exception type>: <message>|<the tree as it stands afterwards>".
        public static string Misuse(int which)
        {
            IntPtr parent = Native.CSSNodeNew(), child = Native.CSSNodeNew(), other = Native.CSSNodeNew();
            Native.CSSNodeStyleSetWidth(parent, 50f);
            string outcome = "no exception";
            try
            {
                switch (which)
                {
                    case 0:
                        Native.CSSNodeInsertChild(parent, child, 0);
                        Native.CSSNodeSetMeasureFunc(parent, Fixed);
                        break;
                    case 1:
                        Native.CSSNodeSetMeasureFunc(parent, Fixed);
                        Native.CSSNodeInsertChild(parent, child, 0);
                        break;
                    case 2:
                        Native.CSSNodeInsertChild(parent, child, 0);
                        Native.CSSNodeInsertChild(other, child, 0);
                        break;
                    case 3:
                        Native.CSSNodeInsertChild(parent, child, 0);
                        Native.CSSNodeResetInternal(parent);
                        break;
                    case 4:
                        Native.CSSNodeInsertChild(parent, child, 0);
                        Native.CSSNodeResetInternal(child);
                        break;
                    case 5:
                        Native.CSSNodeCalculateLayout(parent, float.NaN, float.NaN, CSSDirection.LTR);
                        Native.CSSNodeMarkDirty(parent);
                        break;
                    case 6:
                        Native.CSSNodeInsertChild(parent, child, 0);
                        Native.CSSNodeInsertChild(child, parent, 0);
                        break;
                    case 7:
                        Native.CSSNodeInsertChild(parent, child, 0);
                        Native.CSSNodeInit(parent);
                        break;
                }
            }
            catch (Exception exception)
            {
                outcome = exception.GetType().FullName + ": " + exception.Message;
            }
            string state = string.Format(CultureInfo.InvariantCulture, "parent children {0} width {1} measured {2} dirty {3}; child children {4}; other children {5}",
                Native.CSSNodeChildCount(parent), Native.CSSNodeStyleGetWidth(parent), Native.CSSNodeGetMeasureFunc(parent) != null ? "yes" : "no",
                Native.CSSNodeIsDirty(parent) ? "yes" : "no", Native.CSSNodeChildCount(child), Native.CSSNodeChildCount(other));
            Native.CSSNodeFree(other);
            Native.CSSNodeFree(child);
            Native.CSSNodeFree(parent);
            return outcome + "|" + state;
        }

        // Every entry point that takes a node, called with a null one: the calls that did not
        // throw ArgumentNullException, by name.
        public static string NullHandles()
        {
            IntPtr n = IntPtr.Zero, real = Native.CSSNodeNew();
            var calls = new Dictionary<string, Action>
            {
                { "Init", () => Native.CSSNodeInit(n) }, { "Free", () => Native.CSSNodeFreeInternal(n) },
                { "Reset", () => Native.CSSNodeResetInternal(n) }, { "InsertChild", () => Native.CSSNodeInsertChild(n, real, 0) },
                { "InsertNullChild", () => Native.CSSNodeInsertChild(real, n, 0) }, { "RemoveChild", () => Native.CSSNodeRemoveChild(n, real) },
                { "RemoveNullChild", () => Native.CSSNodeRemoveChild(real, n) }, { "GetChild", () => Native.CSSNodeGetChild(n, 0) },
                { "ChildCount", () => Native.CSSNodeChildCount(n) }, { "CalculateLayout", () => Native.CSSNodeCalculateLayout(n, 1f, 1f, CSSDirection.LTR) },
                { "MarkDirty", () => Native.CSSNodeMarkDirty(n) }, { "IsDirty", () => Native.CSSNodeIsDirty(n) },
                { "Print", () => Native.CSSNodePrint(n, CSSPrintOptions.Layout) }, { "CopyStyleTo", () => Native.CSSNodeCopyStyle(n, real) },
                { "CopyStyleFrom", () => Native.CSSNodeCopyStyle(real, n) }, { "SetContext", () => Native.CSSNodeSetContext(n, IntPtr.Zero) },
                { "GetContext", () => Native.CSSNodeGetContext(n) }, { "SetHasNewLayout", () => Native.CSSNodeSetHasNewLayout(n, true) },
                { "GetHasNewLayout", () => Native.CSSNodeGetHasNewLayout(n) },
                { "SetDirection", () => Native.CSSNodeStyleSetDirection(n, CSSDirection.LTR) }, { "GetDirection", () => Native.CSSNodeStyleGetDirection(n) },
                { "SetFlexDirection", () => Native.CSSNodeStyleSetFlexDirection(n, CSSFlexDirection.Row) }, { "GetFlexDirection", () => Native.CSSNodeStyleGetFlexDirection(n) },
                { "SetJustifyContent", () => Native.CSSNodeStyleSetJustifyContent(n, CSSJustify.Center) }, { "GetJustifyContent", () => Native.CSSNodeStyleGetJustifyContent(n) },
                { "SetAlignContent", () => Native.CSSNodeStyleSetAlignContent(n, CSSAlign.Center) }, { "GetAlignContent", () => Native.CSSNodeStyleGetAlignContent(n) },
                { "SetAlignItems", () => Native.CSSNodeStyleSetAlignItems(n, CSSAlign.Center) }, { "GetAlignItems", () => Native.CSSNodeStyleGetAlignItems(n) },
                { "SetAlignSelf", () => Native.CSSNodeStyleSetAlignSelf(n, CSSAlign.Center) }, { "GetAlignSelf", () => Native.CSSNodeStyleGetAlignSelf(n) },
                { "SetPositionType", () => Native.CSSNodeStyleSetPositionType(n, CSSPositionType.Absolute) }, { "GetPositionType", () => Native.CSSNodeStyleGetPositionType(n) },
                { "SetFlexWrap", () => Native.CSSNodeStyleSetFlexWrap(n, CSSWrap.Wrap) }, { "GetFlexWrap", () => Native.CSSNodeStyleGetFlexWrap(n) },
                { "SetOverflow", () => Native.CSSNodeStyleSetOverflow(n, CSSOverflow.Hidden) }, { "GetOverflow", () => Native.CSSNodeStyleGetOverflow(n) },
                { "SetFlex", () => Native.CSSNodeStyleSetFlex(n, 1f) },
                { "SetFlexGrow", () => Native.CSSNodeStyleSetFlexGrow(n, 1f) }, { "GetFlexGrow", () => Native.CSSNodeStyleGetFlexGrow(n) },
                { "SetFlexShrink", () => Native.CSSNodeStyleSetFlexShrink(n, 1f) }, { "GetFlexShrink", () => Native.CSSNodeStyleGetFlexShrink(n) },
                { "SetFlexBasis", () => Native.CSSNodeStyleSetFlexBasis(n, 1f) }, { "GetFlexBasis", () => Native.CSSNodeStyleGetFlexBasis(n) },
                { "SetWidth", () => Native.CSSNodeStyleSetWidth(n, 1f) }, { "GetWidth", () => Native.CSSNodeStyleGetWidth(n) },
                { "SetHeight", () => Native.CSSNodeStyleSetHeight(n, 1f) }, { "GetHeight", () => Native.CSSNodeStyleGetHeight(n) },
                { "SetMinWidth", () => Native.CSSNodeStyleSetMinWidth(n, 1f) }, { "GetMinWidth", () => Native.CSSNodeStyleGetMinWidth(n) },
                { "SetMinHeight", () => Native.CSSNodeStyleSetMinHeight(n, 1f) }, { "GetMinHeight", () => Native.CSSNodeStyleGetMinHeight(n) },
                { "SetMaxWidth", () => Native.CSSNodeStyleSetMaxWidth(n, 1f) }, { "GetMaxWidth", () => Native.CSSNodeStyleGetMaxWidth(n) },
                { "SetMaxHeight", () => Native.CSSNodeStyleSetMaxHeight(n, 1f) }, { "GetMaxHeight", () => Native.CSSNodeStyleGetMaxHeight(n) },
                { "SetAspectRatio", () => Native.CSSNodeStyleSetAspectRatio(n, 1f) }, { "GetAspectRatio", () => Native.CSSNodeStyleGetAspectRatio(n) },
                { "SetPosition", () => Native.CSSNodeStyleSetPosition(n, CSSEdge.Left, 1f) }, { "GetPosition", () => Native.CSSNodeStyleGetPosition(n, CSSEdge.Left) },
                { "SetMargin", () => Native.CSSNodeStyleSetMargin(n, CSSEdge.Left, 1f) }, { "GetMargin", () => Native.CSSNodeStyleGetMargin(n, CSSEdge.Left) },
                { "SetPadding", () => Native.CSSNodeStyleSetPadding(n, CSSEdge.Left, 1f) }, { "GetPadding", () => Native.CSSNodeStyleGetPadding(n, CSSEdge.Left) },
                { "SetBorder", () => Native.CSSNodeStyleSetBorder(n, CSSEdge.Left, 1f) }, { "GetBorder", () => Native.CSSNodeStyleGetBorder(n, CSSEdge.Left) },
                { "LayoutLeft", () => Native.CSSNodeLayoutGetLeft(n) }, { "LayoutTop", () => Native.CSSNodeLayoutGetTop(n) },
                { "LayoutRight", () => Native.CSSNodeLayoutGetRight(n) }, { "LayoutBottom", () => Native.CSSNodeLayoutGetBottom(n) },
                { "LayoutWidth", () => Native.CSSNodeLayoutGetWidth(n) }, { "LayoutHeight", () => Native.CSSNodeLayoutGetHeight(n) },
                { "LayoutDirection", () => Native.CSSNodeLayoutGetDirection(n) },
                { "RegisterWrapper", () => MorixEngine.CSSLayoutCallbacks.RegisterWrapper(n) },
                { "UnegisterWrapper", () => MorixEngine.CSSLayoutCallbacks.UnegisterWrapper(n) },
            };
            var missed = new StringBuilder();
            foreach (var call in calls)
            {
                try
                {
                    call.Value();
                    missed.Append(call.Key).Append(" did not throw; ");
                }
                catch (ArgumentNullException)
                {
                }
                catch (Exception exception)
                {
                    missed.Append(call.Key).Append(" threw ").Append(exception.GetType().Name).Append("; ");
                }
            }
            Expect2(Native.CSSNodeChildCount(real) == 0, missed, "the real node gained a child");
            Native.CSSNodeFree(real);
            return missed.ToString() + calls.Count.ToString(CultureInfo.InvariantCulture) + " calls";
        }

        static void Expect2(bool condition, StringBuilder faults, string what)
        {
            if (!condition)
                faults.Append(what).Append("; ");
        }
    }
}
