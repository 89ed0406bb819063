using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine.CSSLayout
{
    // The enumerations of the flexbox layout, with the layout's own values.
    public enum CSSDirection { Inherit = 0, LTR = 1, RTL = 2 }
    public enum CSSFlexDirection { Column = 0, ColumnReverse = 1, Row = 2, RowReverse = 3 }
    public enum CSSJustify { FlexStart = 0, Center = 1, FlexEnd = 2, SpaceBetween = 3, SpaceAround = 4 }
    public enum CSSAlign { Auto = 0, FlexStart = 1, Center = 2, FlexEnd = 3, Stretch = 4 }
    public enum CSSPositionType { Relative = 0, Absolute = 1 }
    public enum CSSWrap { NoWrap = 0, Wrap = 1 }
    public enum CSSOverflow { Visible = 0, Hidden = 1, Scroll = 2 }
    public enum CSSEdge { Left = 0, Top = 1, Right = 2, Bottom = 3, Start = 4, End = 5, Horizontal = 6, Vertical = 7, All = 8 }
    public enum CSSMeasureMode { Undefined = 0, Exactly = 1, AtMost = 2 }
    public enum CSSExperimentalFeature { Rounding = 0, WebFlexBasis = 1 }
    [Flags]
    public enum CSSPrintOptions { Layout = 1, Style = 2, Children = 4 }

    public struct CSSSize
    {
        public float width;
        public float height;
    }

    public delegate CSSSize CSSMeasureFunc(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode);

    // The layout's entry points, one to one. A node is the layout's handle; a null handle
    // throws ArgumentNullException, a call that breaks the tree's rules
    // InvalidOperationException.
    public static class Native
    {
        static readonly Dictionary<IntPtr, CSSMeasureFunc> s_MeasureFunctions = new Dictionary<IntPtr, CSSMeasureFunc>();

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern IntPtr CSSNodeNew();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeInit(IntPtr cssNode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeFreeInternal(IntPtr cssNode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeResetInternal(IntPtr cssNode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int CSSNodeGetInstanceCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature feature, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeature feature);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeInsertChild(IntPtr node, IntPtr child, uint index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeRemoveChild(IntPtr node, IntPtr child);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern IntPtr CSSNodeGetChild(IntPtr node, uint index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern uint CSSNodeChildCount(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeCalculateLayout(IntPtr node, float availableWidth, float availableHeight, CSSDirection parentDirection);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeMarkDirty(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CSSNodeIsDirty(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodePrint(IntPtr node, CSSPrintOptions options);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CSSValueIsUndefined(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeCopyStyle(IntPtr dstNode, IntPtr srcNode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeSetContext(IntPtr node, IntPtr context);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern IntPtr CSSNodeGetContext(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeSetHasNewLayout(IntPtr node, bool hasNewLayout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CSSNodeGetHasNewLayout(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetDirection(IntPtr node, CSSDirection direction);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSDirection CSSNodeStyleGetDirection(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetFlexDirection(IntPtr node, CSSFlexDirection flexDirection);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSFlexDirection CSSNodeStyleGetFlexDirection(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetJustifyContent(IntPtr node, CSSJustify justifyContent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSJustify CSSNodeStyleGetJustifyContent(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetAlignContent(IntPtr node, CSSAlign alignContent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSAlign CSSNodeStyleGetAlignContent(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetAlignItems(IntPtr node, CSSAlign alignItems);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSAlign CSSNodeStyleGetAlignItems(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetAlignSelf(IntPtr node, CSSAlign alignSelf);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSAlign CSSNodeStyleGetAlignSelf(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetPositionType(IntPtr node, CSSPositionType positionType);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSPositionType CSSNodeStyleGetPositionType(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetFlexWrap(IntPtr node, CSSWrap flexWrap);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSWrap CSSNodeStyleGetFlexWrap(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetOverflow(IntPtr node, CSSOverflow flexWrap);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSOverflow CSSNodeStyleGetOverflow(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetFlex(IntPtr node, float flex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetFlexGrow(IntPtr node, float flexGrow);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetFlexGrow(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetFlexShrink(IntPtr node, float flexShrink);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetFlexShrink(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetFlexBasis(IntPtr node, float flexBasis);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetFlexBasis(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetWidth(IntPtr node, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetWidth(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetHeight(IntPtr node, float height);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetHeight(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetMinWidth(IntPtr node, float minWidth);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetMinWidth(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetMinHeight(IntPtr node, float minHeight);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetMinHeight(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetMaxWidth(IntPtr node, float maxWidth);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetMaxWidth(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetMaxHeight(IntPtr node, float maxHeight);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetMaxHeight(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetAspectRatio(IntPtr node, float aspectRatio);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetAspectRatio(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetPosition(IntPtr node, CSSEdge edge, float position);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetPosition(IntPtr node, CSSEdge edge);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetMargin(IntPtr node, CSSEdge edge, float margin);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetMargin(IntPtr node, CSSEdge edge);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetPadding(IntPtr node, CSSEdge edge, float padding);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetPadding(IntPtr node, CSSEdge edge);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CSSNodeStyleSetBorder(IntPtr node, CSSEdge edge, float border);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeStyleGetBorder(IntPtr node, CSSEdge edge);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeLayoutGetLeft(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeLayoutGetTop(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeLayoutGetRight(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeLayoutGetBottom(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeLayoutGetWidth(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CSSNodeLayoutGetHeight(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CSSDirection CSSNodeLayoutGetDirection(IntPtr node);

        // Gives the node a managed measure function (null takes it away).
        public static void CSSNodeSetMeasureFunc(IntPtr node, CSSMeasureFunc measureFunc)
        {
            if (measureFunc == null)
            {
                CSSLayoutCallbacks.UnegisterWrapper(node);
                s_MeasureFunctions.Remove(node);
                return;
            }
            CSSLayoutCallbacks.RegisterWrapper(node);
            s_MeasureFunctions[node] = measureFunc;
        }

        public static CSSMeasureFunc CSSNodeGetMeasureFunc(IntPtr node)
        {
            CSSMeasureFunc measureFunc;
            return s_MeasureFunctions.TryGetValue(node, out measureFunc) ? measureFunc : null;
        }

        // Frees a node and forgets its measure function.
        public static void CSSNodeFree(IntPtr node)
        {
            CSSNodeFreeInternal(node);
            s_MeasureFunctions.Remove(node);
        }

        // The layout's call into managed measuring: the answer goes to the size at the address.
        static unsafe void CSSNodeMeasureInvoke(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode, IntPtr returnValueAddress)
        {
            CSSMeasureFunc measureFunc;
            if (!s_MeasureFunctions.TryGetValue(node, out measureFunc))
                return;
            *(CSSSize*)returnValueAddress.ToPointer() = measureFunc(node, width, widthMode, height, heightMode);
        }
    }
}

namespace MorixEngine
{
    // Installs or removes the native measure function that calls back into managed code.
    public static class CSSLayoutCallbacks
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RegisterWrapper(IntPtr node);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnegisterWrapper(IntPtr node);
    }
}
