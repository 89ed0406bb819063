using System.Text;
using MorixEngine;
using Morix.Tests;

// Scripts driving sprite masks the test made through the module's class.
public static class SpriteMaskScripts
{
    // Sets every property and reads each back as the mask keeps it (the cutoff clamped, the back
    // bound never past the front one, an unknown layer ID refused), one line.
    public static string Drive(SpriteMask mask, Sprite sprite)
    {
        mask.sprite = sprite;
        mask.alphaCutoff = 1.5f;
        mask.isCustomRangeActive = true;
        mask.frontSortingOrder = 4;
        mask.backSortingOrder = 9;
        int frontLayer = mask.frontSortingLayerID;
        mask.backSortingLayerID = 12345;
        return (mask.sprite == sprite) + " " + mask.alphaCutoff + " " + mask.isCustomRangeActive + " " + mask.frontSortingOrder + " " +
               mask.backSortingOrder + " " + (mask.frontSortingLayerID == frontLayer) + " " + mask.backSortingLayerID;
    }

    // A null sprite clears the mask's reference.
    public static string ClearSprite(SpriteMask mask)
    {
        mask.sprite = null;
        return (mask.sprite == null).ToString();
    }

    // The sprite's bounds through the class's internal bounds call (reached by reflection, as
    // the call is internal to the module): centre and extents, one line.
    public static string SpriteBounds(SpriteMask mask)
    {
        var method = typeof(SpriteMask).GetMethod("GetSpriteBounds", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
        try
        {
            Bounds bounds = (Bounds)method.Invoke(mask, null);
            return bounds.center.x + " " + bounds.center.y + " " + bounds.center.z + " " + bounds.extents.x + " " + bounds.extents.y + " " +
                   bounds.extents.z;
        }
        catch (System.Reflection.TargetInvocationException e)
        {
            return e.InnerException.GetType().FullName + "|" + e.InnerException.Message;
        }
    }

    // Each public member of the mask, one outcome a line.
    public static string Each(SpriteMask mask)
    {
        StringBuilder text = new StringBuilder();
        text.AppendLine(Outcome.Value(() => mask.sprite));
        text.AppendLine(Outcome.Of(() => mask.sprite = null));
        text.AppendLine(Outcome.Value(() => mask.alphaCutoff));
        text.AppendLine(Outcome.Of(() => mask.alphaCutoff = 0.5f));
        text.AppendLine(Outcome.Value(() => mask.isCustomRangeActive));
        text.AppendLine(Outcome.Of(() => mask.isCustomRangeActive = true));
        text.AppendLine(Outcome.Value(() => mask.frontSortingLayerID));
        text.AppendLine(Outcome.Of(() => mask.frontSortingLayerID = 0));
        text.AppendLine(Outcome.Value(() => mask.frontSortingOrder));
        text.AppendLine(Outcome.Of(() => mask.frontSortingOrder = 1));
        text.AppendLine(Outcome.Value(() => mask.backSortingLayerID));
        text.AppendLine(Outcome.Of(() => mask.backSortingLayerID = 0));
        text.AppendLine(Outcome.Value(() => mask.backSortingOrder));
        text.AppendLine(Outcome.Of(() => mask.backSortingOrder = 1));
        return text.ToString();
    }
}
