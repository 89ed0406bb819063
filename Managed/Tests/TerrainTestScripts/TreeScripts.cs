using System.Text;
using MorixEngine;
using Morix.Tests;

// Scripts driving trees the test made through the module's class.
public static class TreeScripts
{
    // The data slot before and after setting it to the tree itself and to null, then whether
    // the tree has SpeedTree wind.
    public static string Use(Tree tree)
    {
        string before = tree.data == null ? "null" : "object";
        tree.data = tree;
        string afterObject = tree.data == null ? "null" : "object";
        tree.data = null;
        string afterNull = tree.data == null ? "null" : "object";
        return before + " " + afterObject + " " + afterNull + " " + (tree.hasSpeedTreeWind ? "wind" : "none");
    }

    // Each of the three calls on the tree, one outcome a line.
    public static string Each(Tree tree)
    {
        StringBuilder text = new StringBuilder();
        text.AppendLine(Outcome.Value(() => tree.data));
        text.AppendLine(Outcome.Of(() => tree.data = null));
        text.AppendLine(Outcome.Value(() => tree.hasSpeedTreeWind));
        return text.ToString();
    }
}
