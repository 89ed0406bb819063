using System;
using System.Globalization;
using MorixEngine;

// Calls of the grid's scripting surface for the grid tests: each answers a string the test reads
// ("exception <type> [<message>]" when a call threw).
public static class GridScripts
{
    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string F(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
    static string F(Vector3Int v) { return v.x + "," + v.y + "," + v.z; }
    static string F(Bounds b) { return F(b.center) + "/" + F(b.extents); }
    static Vector3Int Cell(int x, int y, int z) { Vector3Int c = new Vector3Int(); c.x = x; c.y = y; c.z = z; return c; }
    static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

    // The Grid's setters with an infinite size among them, then every getter and conversion
    // once, one "name=value" item each.
    public static string EveryCall(Grid grid)
    {
        try
        {
            grid.cellSize = new Vector3(0.5f, 2.0f, 1.0f);
            grid.cellSize = new Vector3(float.PositiveInfinity, 1.0f, 1.0f);
            grid.cellGap = new Vector3(0.25f, 0.0f, 0.5f);
            grid.cellGap = new Vector3(0.0f, float.NaN, 0.0f);
            grid.cellLayout = (CellLayout)0;
            grid.cellSwizzle = CellSwizzle.YZX;
            GridLayout layout = grid;
            return "size=" + F(grid.cellSize) + " gap=" + F(grid.cellGap) + " layout=" + (int)grid.cellLayout + " swizzle=" + (int)grid.cellSwizzle +
                   " lsize=" + F(layout.cellSize) + " lgap=" + F(layout.cellGap) + " llayout=" + (int)layout.cellLayout +
                   " lswizzle=" + (int)layout.cellSwizzle + " bounds=" + F(layout.GetBoundsLocal(Cell(1, 2, 3))) +
                   " c2l=" + F(layout.CellToLocal(Cell(1, 2, 3))) + " l2c=" + F(layout.LocalToCell(new Vector3(4.0f, -1.3f, 7.7f))) +
                   " c2li=" + F(layout.CellToLocalInterpolated(new Vector3(0.5f, 1.5f, -2.0f))) +
                   " l2ci=" + F(layout.LocalToCellInterpolated(new Vector3(4.0f, -1.3f, 7.7f))) +
                   " c2w=" + F(layout.CellToWorld(Cell(-2, 5, 1))) + " w2c=" + F(layout.WorldToCell(new Vector3(3.0f, 9.0f, -4.0f))) +
                   " l2w=" + F(layout.LocalToWorld(new Vector3(1.0f, 2.0f, 3.0f))) + " w2l=" + F(layout.WorldToLocal(new Vector3(1.0f, 2.0f, 3.0f))) +
                   " centre=" + F(layout.GetLayoutCellCenter());
        }
        catch (Exception e)
        {
            return Threw(e);
        }
    }

    public static string Swizzles()
    {
        Vector3 v = new Vector3(1.0f, 2.0f, 3.0f);
        return F(Grid.Swizzle((CellSwizzle)4, v)) + " " + F(Grid.Swizzle((CellSwizzle)7, v)) + " " + F(Grid.InverseSwizzle(CellSwizzle.YZX, v)) +
               " " + F(Grid.InverseSwizzle((CellSwizzle)(-1), v));
    }

    // The GridLayout calls on any layout, in one line.
    public static string LayoutCalls(GridLayout layout)
    {
        try
        {
            return F(layout.cellSize) + " " + F(layout.cellGap) + " " + (int)layout.cellLayout + " " + (int)layout.cellSwizzle + " " +
                   F(layout.GetBoundsLocal(Cell(1, 2, 3))) + " " + F(layout.CellToLocal(Cell(1, 2, 3))) + " " +
                   F(layout.LocalToCell(new Vector3(4.0f, 5.0f, 6.0f))) + " " + F(layout.CellToLocalInterpolated(new Vector3(1.0f, 1.0f, 1.0f))) + " " +
                   F(layout.LocalToCellInterpolated(new Vector3(1.0f, 1.0f, 1.0f))) + " " + F(layout.CellToWorld(Cell(1, 1, 1))) + " " +
                   F(layout.WorldToCell(new Vector3(1.0f, 1.0f, 1.0f))) + " " + F(layout.LocalToWorld(new Vector3(1.0f, 1.0f, 1.0f))) + " " +
                   F(layout.WorldToLocal(new Vector3(1.0f, 1.0f, 1.0f))) + " " + F(layout.GetLayoutCellCenter());
        }
        catch (Exception e)
        {
            return Threw(e);
        }
    }

    static string Expect(string name, Action call)
    {
        try
        {
            call();
            return name + ":returned";
        }
        catch (NullReferenceException e)
        {
            return e.Message.Length == 0 ? "" : name + ":message [" + e.Message + "]";
        }
        catch (Exception e)
        {
            return name + ":" + Threw(e);
        }
    }

    // Every instance call on the grid; the calls that did not throw NullReferenceException with
    // an empty message, space separated (empty when all did).
    public static string NullCalls(Grid grid)
    {
        GridLayout layout = grid;
        Vector3 v = new Vector3(1.0f, 1.0f, 1.0f);
        Vector3Int c = Cell(1, 1, 1);
        object sink = null;
        string[] results = {
            Expect("Grid.get_cellSize", () => { sink = grid.cellSize; }),
            Expect("Grid.set_cellSize", () => { grid.cellSize = v; }),
            Expect("Grid.get_cellGap", () => { sink = grid.cellGap; }),
            Expect("Grid.set_cellGap", () => { grid.cellGap = v; }),
            Expect("Grid.get_cellLayout", () => { sink = grid.cellLayout; }),
            Expect("Grid.set_cellLayout", () => { grid.cellLayout = CellLayout.Rectangle; }),
            Expect("Grid.get_cellSwizzle", () => { sink = grid.cellSwizzle; }),
            Expect("Grid.set_cellSwizzle", () => { grid.cellSwizzle = CellSwizzle.XZY; }),
            Expect("get_cellSize", () => { sink = layout.cellSize; }),
            Expect("get_cellGap", () => { sink = layout.cellGap; }),
            Expect("get_cellLayout", () => { sink = layout.cellLayout; }),
            Expect("get_cellSwizzle", () => { sink = layout.cellSwizzle; }),
            Expect("GetBoundsLocal", () => { sink = layout.GetBoundsLocal(c); }),
            Expect("CellToLocal", () => { sink = layout.CellToLocal(c); }),
            Expect("LocalToCell", () => { sink = layout.LocalToCell(v); }),
            Expect("CellToLocalInterpolated", () => { sink = layout.CellToLocalInterpolated(v); }),
            Expect("LocalToCellInterpolated", () => { sink = layout.LocalToCellInterpolated(v); }),
            Expect("CellToWorld", () => { sink = layout.CellToWorld(c); }),
            Expect("WorldToCell", () => { sink = layout.WorldToCell(v); }),
            Expect("LocalToWorld", () => { sink = layout.LocalToWorld(v); }),
            Expect("WorldToLocal", () => { sink = layout.WorldToLocal(v); }),
            Expect("GetLayoutCellCenter", () => { sink = layout.GetLayoutCellCenter(); }),
        };
        GC.KeepAlive(sink);
        return string.Join(" ", results).Trim();
    }
}
