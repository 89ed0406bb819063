using System.Text;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts reading sorting layers and driving sorting groups the test made.
    public static class SortingScripts
    {
        // Every conversion of the layer ID, then of the name.
        public static string Layer(int id, string name)
        {
            return SortingLayer.IsValid(id) + " " + SortingLayer.GetLayerValueFromID(id) + " " + SortingLayer.IDToName(id) + " " +
                   SortingLayer.NameToID(name) + " " + SortingLayer.GetLayerValueFromName(name);
        }

        // The IDs of the layers, in list order.
        public static string Layers()
        {
            StringBuilder text = new StringBuilder();
            foreach (SortingLayer layer in SortingLayer.layers)
                text.Append(layer.id).Append(',');
            return text.ToString();
        }

        // Sets the order and the layer name, then reads everything back.
        public static string Drive(SortingGroup group, int order, string layerName)
        {
            group.sortingOrder = order;
            group.sortingLayerName = layerName;
            return group.sortingOrder + " " + group.sortingLayerName + " " + group.sortingLayerID + " " + group.sortingGroupID + " " +
                   group.sortingGroupOrder + " " + group.index;
        }

        // Each of the nine members on the group, one outcome a line.
        public static string Each(SortingGroup group)
        {
            StringBuilder text = new StringBuilder();
            text.AppendLine(Outcome.Value(() => group.sortingLayerName));
            text.AppendLine(Outcome.Of(() => group.sortingLayerName = "x"));
            text.AppendLine(Outcome.Value(() => group.sortingLayerID));
            text.AppendLine(Outcome.Of(() => group.sortingLayerID = 0));
            text.AppendLine(Outcome.Value(() => group.sortingOrder));
            text.AppendLine(Outcome.Of(() => group.sortingOrder = 1));
            text.AppendLine(Outcome.Value(() => group.sortingGroupID));
            text.AppendLine(Outcome.Value(() => group.sortingGroupOrder));
            text.AppendLine(Outcome.Value(() => group.index));
            return text.ToString();
        }
    }
}
