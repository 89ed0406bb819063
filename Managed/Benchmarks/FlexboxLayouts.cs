using System;
using MorixEngine.CSSLayout;

namespace Morix.Benchmarks
{
    // A 1,000-node flexbox tree built and laid out from C#: a row of 9 columns of 10 rows of 10
    // growing leaves. Each layout changes the root's width, lays the tree out and reads every
    // node's box back, as a retained-mode UI does after its layout.
    public static class FlexboxLayouts
    {
        static IntPtr[] s_Nodes;

        public static int Build()
        {
            Free();
            s_Nodes = new IntPtr[1000];
            int count = 0;
            IntPtr root = s_Nodes[count++] = Native.CSSNodeNew();
            Native.CSSNodeStyleSetFlexDirection(root, CSSFlexDirection.Row);
            Native.CSSNodeStyleSetHeight(root, 400f);
            for (int c = 0; c < 9; ++c)
            {
                IntPtr column = s_Nodes[count++] = Native.CSSNodeNew();
                Native.CSSNodeStyleSetFlexGrow(column, 1f);
                Native.CSSNodeStyleSetPadding(column, CSSEdge.All, 2f);
                Native.CSSNodeInsertChild(root, column, (uint)c);
                for (int r = 0; r < 10; ++r)
                {
                    IntPtr row = s_Nodes[count++] = Native.CSSNodeNew();
                    Native.CSSNodeStyleSetFlexDirection(row, CSSFlexDirection.Row);
                    Native.CSSNodeStyleSetJustifyContent(row, CSSJustify.SpaceBetween);
                    Native.CSSNodeStyleSetHeight(row, 30f);
                    Native.CSSNodeInsertChild(column, row, (uint)r);
                    for (int l = 0; l < 10; ++l)
                    {
                        IntPtr leaf = s_Nodes[count++] = Native.CSSNodeNew();
                        Native.CSSNodeStyleSetFlexGrow(leaf, 1f + (l & 1));
                        Native.CSSNodeStyleSetMargin(leaf, CSSEdge.Horizontal, 1f);
                        Native.CSSNodeInsertChild(row, leaf, (uint)l);
                    }
                }
            }
            return count;
        }

        public static float Layout(float width)
        {
            Native.CSSNodeStyleSetWidth(s_Nodes[0], width);
            Native.CSSNodeCalculateLayout(s_Nodes[0], float.NaN, float.NaN, CSSDirection.LTR);
            float sum = 0f;
            foreach (IntPtr node in s_Nodes)
                sum += Native.CSSNodeLayoutGetLeft(node) + Native.CSSNodeLayoutGetTop(node) + Native.CSSNodeLayoutGetWidth(node) +
                       Native.CSSNodeLayoutGetHeight(node);
            return sum;
        }

        public static void Free()
        {
            if (s_Nodes == null)
                return;
            for (int i = s_Nodes.Length - 1; i >= 0; --i)
                Native.CSSNodeFreeInternal(s_Nodes[i]);
            s_Nodes = null;
        }
    }
}
