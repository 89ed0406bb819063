using MorixEngine;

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
            return read + " | " + Outcome.Of(() => asset.SetVertices(null)) + " | " + Outcome.Of(() => asset.SetIndices(null)) + " | " +
                   Outcome.Of(() => asset.SetImageTexCoords(null)) + " | " + Outcome.Of(() => asset.SetVertices(new Vector2[0])) + " | " +
                   Outcome.Of(() => { float w = asset.width; });
        }

        public static string SetBillboard(BillboardRenderer renderer, BillboardAsset asset)
        {
            renderer.billboard = asset;
            return renderer.billboard == asset ? "same" : "other";
        }
    }
}
