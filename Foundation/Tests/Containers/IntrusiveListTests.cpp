/*
 * Checks a list whose links are part of its nodes, so that a node is in at most one list at a
 * time. Adding, splicing and replacing therefore move nodes instead of copying them, and Values
 * reads a list back in order to show the result. The tests own the nodes as local arrays; a list
 * only links them, and unlinks them when it is destroyed.
 */
#include "Foundation/Containers/IntrusiveList.h"

#include <gtest/gtest.h>

#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct NumberNode : IntrusiveListLinks<NumberNode>
{
    int value = 0;
};

std::vector<int> Values(const IntrusiveList<NumberNode>& list)
{
    std::vector<int> values;
    // The walk ends at End(), not at a null pointer.
    for (const NumberNode* node = list.First(); node != list.End(); node = node->next)
        values.push_back(node->value);
    return values;
}

TEST(IntrusiveList, PushBackMovesANodeFromWhicheverListHoldsIt)
{
    NumberNode nodes[3];
    for (int i = 0; i < 3; ++i)
        nodes[i].value = i;
    IntrusiveList<NumberNode> first;
    IntrusiveList<NumberNode> second;
    EXPECT_TRUE(first.IsEmpty());
    for (NumberNode& node : nodes)
        first.PushBack(node);
    EXPECT_EQ(Values(first), (std::vector<int>{0, 1, 2}));

    // nodes[1] changes lists without an explicit removal. Pushing nodes[0] onto the list that
    // already holds it moves it to the end, so 0, 2 becomes 2, 0.
    second.PushBack(nodes[1]);
    first.PushBack(nodes[0]);
    EXPECT_EQ(Values(first), (std::vector<int>{2, 0}));
    EXPECT_EQ(Values(second), (std::vector<int>{1}));

    nodes[2].RemoveFromList();
    EXPECT_FALSE(nodes[2].IsInList());
    // Removing a node that is in no list must change nothing.
    nodes[2].RemoveFromList();
    EXPECT_EQ(Values(first), (std::vector<int>{0}));
    EXPECT_EQ(first.CountEntries(), 1u);
}

TEST(IntrusiveList, SpliceKeepsOrderAndEmptiesTheSource)
{
    NumberNode nodes[5];
    IntrusiveList<NumberNode> destination;
    IntrusiveList<NumberNode> source;
    for (int i = 0; i < 5; ++i)
    {
        nodes[i].value = i;
        (i < 2 ? destination : source).PushBack(nodes[i]);
    }
    destination.SpliceToEnd(source);
    EXPECT_EQ(Values(destination), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(source.IsEmpty());

    // Splicing an empty list or the list itself changes nothing.
    destination.SpliceToEnd(source);
    destination.SpliceToEnd(destination);
    EXPECT_EQ(Values(destination), (std::vector<int>{0, 1, 2, 3, 4}));

    // The source still works after being emptied by a splice.
    source.PushBack(nodes[4]);
    // PushBack took node 4 out of destination, which now has to end with node 3.
    EXPECT_EQ(Values(source), (std::vector<int>{4}));
    EXPECT_EQ(Values(destination), (std::vector<int>{0, 1, 2, 3}));
}

// The call puts the argument where the node was and leaves the node itself unlinked.
TEST(IntrusiveList, ReplaceInListTakesTheNodesPlaceInOrder)
{
    NumberNode nodes[5];
    IntrusiveList<NumberNode> list;
    IntrusiveList<NumberNode> other;
    for (int i = 0; i < 5; ++i)
        nodes[i].value = i;
    list.PushBack(nodes[0]);
    list.PushBack(nodes[1]);
    list.PushBack(nodes[2]);
    other.PushBack(nodes[4]);

    // A node of another list, and a neighbour in the same list, are taken out first.
    nodes[1].ReplaceInList(nodes[4]);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 4, 2}));
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_FALSE(nodes[1].IsInList());
    // The list is 0, 4, 2. Taking node 0 out leaves 4, 2; node 0 then takes the place of node 4,
    // which gives 0, 2.
    nodes[4].ReplaceInList(nodes[0]);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 2}));

    // An unlinked node has no place to hand over; a lone node hands over the whole list.
    nodes[1].ReplaceInList(nodes[3]);
    EXPECT_FALSE(nodes[3].IsInList());
    nodes[2].RemoveFromList();
    nodes[0].ReplaceInList(nodes[3]);
    EXPECT_EQ(Values(list), (std::vector<int>{3}));
    EXPECT_FALSE(nodes[0].IsInList());
}

TEST(IntrusiveList, AListGoingAwayLeavesItsNodesUnlinked)
{
    // Declared outside the block so that the nodes outlive the list. If they were not unlinked,
    // their links would lead to a destroyed list, and the later PushBack would follow them when it
    // takes the node out.
    NumberNode nodes[3];
    {
        IntrusiveList<NumberNode> list;
        for (NumberNode& node : nodes)
            list.PushBack(node);
    }
    for (NumberNode& node : nodes)
    {
        EXPECT_FALSE(node.IsInList());
        EXPECT_EQ(node.previous, nullptr);
    }
    // Unlinked nodes may join another list.
    IntrusiveList<NumberNode> other;
    other.PushBack(nodes[1]);
    other.UnlinkAll();
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_FALSE(nodes[1].IsInList());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
