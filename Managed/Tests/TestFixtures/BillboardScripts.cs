using MorixEngine;
using Generic = System.Collections.Generic;

namespace Morix.Tests
{
    // Scripts making and changing billboard assets.
    public static class BillboardScripts
    {
        // A new asset given a size and a quad, read back; then the setters' argument checks on
        // the asset once it is destroyed.
        public static string MakeQuadThenDestroy()
        {
            BillboardAsset asset = new BillboardAsset();
            asset.width = 2.0f;
            asset.height = 3.0f;
            asset.bottom = 0.5f;
            asset.SetVertices(new Vector2[] {new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1)});
            asset.SetIndices(new ushort[] {0, 1, 2, 0, 2, 3});
            asset.SetImageTexCoords(new Vector4[] {new Vector4(0, 0, 0.5f, -1)});
            ushort[] indices = asset.GetIndices();
            Vector2[] vertices = asset.GetVertices();
            string read = asset.width + "," + asset.height + "," + asset.bottom + " " + asset.vertexCount + "/" + asset.indexCount + "/" +
                          asset.imageCount + " " + indices[5] + " " + vertices[2].x + " " + asset.GetImageTexCoords()[0].w +
                          " " + (asset.material == null);
            Object.DestroyImmediate(asset);
            return read + " | " + Outcome.Of(() => asset.SetVertices((Vector2[])null)) + " | " + Outcome.Of(() => asset.SetIndices((ushort[])null)) + " | " +
                   Outcome.Of(() => asset.SetImageTexCoords((Vector4[])null)) + " | " + Outcome.Of(() => asset.SetVertices(new Vector2[0])) + " | " +
                   Outcome.Of(() => { float w = asset.width; });
        }

        // The list forms: a list with room for one grows to exactly the count and its version moves
        // on (an enumerator over it then fails); a list sets the indices; on a destroyed asset a
        // null list throws the argument-null exception first.
        public static string ListsGrowAndSet()
        {
            BillboardAsset asset = new BillboardAsset();
            asset.SetVertices(new Vector2[] {new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1)});
            Generic.List<Vector2> vertices = new Generic.List<Vector2>(1);
            vertices.Add(new Vector2(9, 9));
            Generic.List<Vector2>.Enumerator walk = vertices.GetEnumerator();
            asset.GetVertices(vertices);
            string moved = Outcome.Of(() => walk.MoveNext());
            string read = vertices.Count + " " + vertices.Capacity + " " + vertices[2].x + "," + vertices[2].y + " " + moved;
            asset.SetIndices(new Generic.List<ushort> {0, 1, 2});
            read += " " + asset.indexCount + " " + asset.GetIndices()[2];
            Generic.List<Vector4> images = new Generic.List<Vector4>();
            asset.GetImageTexCoords(images);
            read += " " + images.Count;
            Object.DestroyImmediate(asset);
            return read + " | " + Outcome.Of(() => asset.GetVertices((Generic.List<Vector2>)null)) + " | " + Outcome.Of(() => asset.GetVertices(vertices));
        }

        // The asset's billboard values for a camera, read back from the block: the image
        // rectangles; then a null camera and a null block.
        public static string MakeMaterialProperties(Camera camera)
        {
            BillboardAsset asset = new BillboardAsset();
            asset.SetImageTexCoords(new Vector4[] {new Vector4(0, 0, 0.5f, 0.5f), new Vector4(0.5f, 0, 0.5f, 0.5f)});
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            asset.MakeMaterialProperties(block, camera);
            Vector4[] images = block.GetVectorArray("morix_BillboardImageTexCoords");
            string read = (images == null ? "none" : images.Length + " " + images[1].x);
            read += " | " + Outcome.Of(() => asset.MakeMaterialProperties(block, null)) + " | " + Outcome.Of(() => asset.MakeMaterialProperties(null, camera));
            Object.DestroyImmediate(asset);
            return read;
        }

        public static string SetBillboard(BillboardRenderer renderer, BillboardAsset asset)
        {
            renderer.billboard = asset;
            return renderer.billboard == asset ? "same" : "other";
        }
    }
}
