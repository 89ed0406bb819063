using System;
using System.Globalization;
using MorixEngine;
using MorixEngine.Experimental.M2D;

// Calls of SpriteShapeUtility for the sprite-shape tests: each answers a string the test reads
// ("exception <type> [<message>]" when a call threw) or the mesh it generated into.
public static class SpriteShapeScripts
{
    static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

    static Sprite MakeSprite(int width, int height, Vector4 border, float pivotY, float pixelsPerUnit)
    {
        Texture2D texture = new Texture2D(width, height);
        return Sprite.Create(texture, new Rect(0, 0, width, height), new Vector2(0.5f, pivotY), pixelsPerUnit, 0, SpriteMeshType.FullRect, border);
    }

    static ShapeParams Params(bool closed, int detail, Texture2D fill)
    {
        ShapeParams p = new ShapeParams();
        p.transform = Matrix4x4.identity;
        p.fillTexture = fill;
        p.fillPixelsPerUnit = 100;
        p.splineDetail = detail;
        p.cornerAngleThreshold = 10.0f;
        p.fillOffset = 0.0f;
        p.defaultBevelCutoff = 0.0f;
        p.defaultBevelSize = 0.0f;
        p.closed = closed;
        p.useSpriteBorders = true;
        return p;
    }

    // A square of side `side` (counter-clockwise), linear points with corners allowed.
    static SplinePoint[] Square(float side)
    {
        float[] xs = { 0, side, side, 0 };
        float[] ys = { 0, 0, side, side };
        SplinePoint[] points = new SplinePoint[4];
        for (int i = 0; i < 4; ++i)
        {
            points[i].position = new Vector3(xs[i], ys[i], 0);
            points[i].mode = 0;
        }
        return points;
    }

    static PointMetaData[] Meta(int count)
    {
        PointMetaData[] meta = new PointMetaData[count];
        for (int i = 0; i < count; ++i)
        {
            meta[i].height = 1.0f;
            meta[i].corner = true;
        }
        return meta;
    }

    static AngleRange[] OneRange()
    {
        AngleRange[] ranges = new AngleRange[1];
        ranges[0].start = -180.0f;
        ranges[0].end = 180.0f;
        ranges[0].sprites = new int[] { 0 };
        return ranges;
    }

    static Sprite[] Corners(Sprite sprite)
    {
        Sprite[] corners = new Sprite[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = sprite;
        return corners;
    }

    // One bad request per row against a mesh holding one triangle; each row answers its
    // exception and whether the mesh kept its three vertices.
    public static string Refusals()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
        mesh.triangles = new int[] { 0, 1, 2 };
        Sprite edge = MakeSprite(64, 32, new Vector4(8, 4, 8, 4), 0.5f, 32.0f);
        Sprite[] sprites = { edge };
        string text = "";
        for (int row = 0; row < 6; ++row)
        {
            ShapeParams p = Params(true, 8, null);
            SplinePoint[] points = Square(4.0f);
            PointMetaData[] meta = Meta(4);
            AngleRange[] ranges = OneRange();
            Sprite[] corners = new Sprite[0];
            Mesh target = mesh;
            if (row == 0)
                meta = Meta(3);
            else if (row == 1)
                p.splineDetail = 3;
            else if (row == 2)
                corners = new Sprite[9];
            else if (row == 3)
                target = null;
            else if (row == 4)
                ranges[0].sprites = new int[] { 1 };
            else if (row == 5)
                p.splineDetail = -1;
            try
            {
                int[] result = SpriteShapeUtility.Generate(target, p, points, meta, ranges, sprites, corners);
                text += "row " + row + " result " + result.Length;
            }
            catch (Exception e)
            {
                text += "row " + row + " " + Threw(e);
            }
            text += " vertices=" + mesh.vertices.Length + "\n";
        }
        return text;
    }

    // A closed square with a fill texture, one bordered edge sprite and eight corners; answers
    // the mesh (its name the result list) and the sprites and texture, so that the test can
    // generate the same shape natively and compare.
    public static object[] FilledSquare(float side, int detail)
    {
        Mesh mesh = new Mesh();
        Texture2D fill = new Texture2D(32, 32);
        Sprite edge = MakeSprite(64, 32, new Vector4(8, 4, 8, 4), 0.5f, 32.0f);
        Sprite corner = MakeSprite(32, 32, new Vector4(0, 0, 0, 0), 0.5f, 32.0f);
        int[] result = SpriteShapeUtility.Generate(mesh, Params(true, detail, fill), Square(side), Meta(4), OneRange(), new Sprite[] { edge }, Corners(corner));
        mesh.name = string.Join(",", Array.ConvertAll(result, r => r.ToString(CultureInfo.InvariantCulture)));
        return new object[] { mesh, edge, corner, fill };
    }

    // An open zig-zag of `count` points, enough to pass the 16-bit limits with a narrow sprite.
    public static string OverLimit(int count)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
        mesh.triangles = new int[] { 0, 1, 2 };
        Sprite edge = MakeSprite(4, 32, new Vector4(1, 4, 1, 4), 0.5f, 100.0f);
        SplinePoint[] points = new SplinePoint[count];
        for (int i = 0; i < count; ++i)
            points[i].position = new Vector3(i * 10.0f, (i % 2) * 10.0f, 0);
        try
        {
            int[] result = SpriteShapeUtility.Generate(mesh, Params(false, 4, null), points, Meta(count), OneRange(), new Sprite[] { edge }, new Sprite[0]);
            return "result " + result.Length + " vertices=" + mesh.vertices.Length;
        }
        catch (Exception e)
        {
            return Threw(e) + " vertices=" + mesh.vertices.Length;
        }
    }
}
