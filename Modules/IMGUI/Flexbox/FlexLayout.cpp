// The layout pass: each node is sized under the constraints its parent hands it (a size and a
// mode per axis: exactly, at most, or free), its children's flex bases are found, gathered
// into lines, flexed, justified and aligned, absolute children are placed against the
// finished box, and at the end every box is snapped to whole points.
#include <cmath>
#include <cstdio>
#include <limits>

#include "Modules/IMGUI/Flexbox/FlexLayout.h"

namespace morix
{
namespace
{
// NaN stands for an unset length. Arithmetic carries it on, so a limit minus padding stays unset
// when the limit is, and ordinary comparisons with it are false, its own equality included. Test
// it with IsDefined or IsUndefined rather than ==.
constexpr float kUndefined = std::numeric_limits<float>::quiet_NaN();

bool IsUndefined(float value) { return std::isnan(value); }
bool IsDefined(float value) { return !std::isnan(value); }
// The min and max of two lengths where an undefined one loses.
float MaxOf(float a, float b)
{
    if (IsDefined(a) && IsDefined(b))
        return a > b ? a : b;
    // When both are undefined this returns b, which is then undefined too, so absence survives
    // when neither side has a value.
    return IsUndefined(a) ? b : a;
}
float MinOf(float a, float b)
{
    if (IsDefined(a) && IsDefined(b))
        return a < b ? a : b;
    return IsUndefined(a) ? b : a;
}
// Two undefined values count as equal, which NaN would not do by itself; the check for an
// unchanged root layout relies on that. Defined values match when they differ by less than 0.0001,
// so 100 and 100.00005 are equal.
bool InexactEquals(float a, float b)
{
    if (IsDefined(a) && IsDefined(b))
        return std::fabs(a - b) < 0.0001f;
    return IsUndefined(a) && IsUndefined(b);
}

bool IsRow(CSSFlexDirection axis) { return axis == kCSSFlexDirectionRow || axis == kCSSFlexDirectionRowReverse; }
bool IsColumn(CSSFlexDirection axis) { return !IsRow(axis); }

// Per axis (column, column reverse, row, row reverse): the leading and trailing edges and the
// dimension.
constexpr CSSEdge kLeading[] = {kCSSEdgeTop, kCSSEdgeBottom, kCSSEdgeLeft, kCSSEdgeRight};
// These three tables are indexed by the CSSFlexDirection value itself, so their order is tied to
// the enum. A reversed axis swaps the edges: row reverse leads at the right and trails at the
// left, so code that writes position[kLeading[axis]] fills the right edge there.
constexpr CSSEdge kTrailing[] = {kCSSEdgeBottom, kCSSEdgeTop, kCSSEdgeRight, kCSSEdgeLeft};
// Both column directions map to the height and both row directions to the width, because reversing
// an axis changes its start but not its extent.
constexpr int kDimension[] = {1, 1, 0, 0};
constexpr int kWidth = 0;
constexpr int kHeight = 1;

// Right-to-left layout is expressed by reversing rows, so the rest of the pass needs no case of
// its own for it. A row under RTL becomes a row reverse, whose leading edge is the right one; a
// row reverse becomes a plain row. Columns pass through unchanged.
CSSFlexDirection ResolveFlexDirection(CSSFlexDirection direction, CSSDirection layoutDirection)
{
    if (layoutDirection == kCSSDirectionRTL)
    {
        if (direction == kCSSFlexDirectionRow)
            return kCSSFlexDirectionRowReverse;
        if (direction == kCSSFlexDirectionRowReverse)
            return kCSSFlexDirectionRow;
    }
    return direction;
}
// Expects a direction that ResolveFlexDirection has already handled. The cross axis of a column is
// a row resolved by the layout direction, so under RTL the children of a column are aligned from
// the right edge. The cross axis of either row direction is a plain column.
CSSFlexDirection CrossAxisOf(CSSFlexDirection direction, CSSDirection layoutDirection)
{
    return IsColumn(direction) ? ResolveFlexDirection(kCSSFlexDirectionRow, layoutDirection) : kCSSFlexDirectionColumn;
}
CSSDirection ResolveDirection(const CSSNode* node, CSSDirection parentDirection)
{
    // An inheriting node takes its parent's direction, and left-to-right when the parent passes
    // down no concrete one, as can happen at the root. The greater-than test relies on
    // kCSSDirectionInherit having a lower value than the concrete directions.
    if (node->style.direction == kCSSDirectionInherit)
        return parentDirection > kCSSDirectionInherit ? parentDirection : kCSSDirectionLTR;
    return node->style.direction;
}

// An edge's value with the shorthands behind it: the edge, then its axis (vertical for top
// and bottom, horizontal for the others), then all; start and end have no default.
float ComputedEdge(const float* edges, CSSEdge edge, float defaultValue)
{
    // The most specific value wins: with top unset, vertical 4 and all 10, the top edge is 4. The
    // caller picks the result when nothing is set: margins, paddings and borders pass 0, while
    // positions pass kUndefined so that an unset position can be told from one set to 0.
    if (IsDefined(edges[edge]))
        return edges[edge];
    if ((edge == kCSSEdgeTop || edge == kCSSEdgeBottom) && IsDefined(edges[kCSSEdgeVertical]))
        return edges[kCSSEdgeVertical];
    if ((edge == kCSSEdgeLeft || edge == kCSSEdgeRight || edge == kCSSEdgeStart || edge == kCSSEdgeEnd) &&
        IsDefined(edges[kCSSEdgeHorizontal]))
        return edges[kCSSEdgeHorizontal];
    if (IsDefined(edges[kCSSEdgeAll]))
        return edges[kCSSEdgeAll];
    if (edge == kCSSEdgeStart || edge == kCSSEdgeEnd)
        return kUndefined;
    return defaultValue;
}

float LeadingMargin(const CSSNode* node, CSSFlexDirection axis)
{
    // On a row, start beats left and right and follows the axis: it applies to the left edge of a
    // row and to the right edge of a row reverse. A negative margin is kept as it is, unlike a
    // negative padding or border.
    if (IsRow(axis) && IsDefined(node->style.margin[kCSSEdgeStart]))
        return node->style.margin[kCSSEdgeStart];
    return ComputedEdge(node->style.margin, kLeading[axis], 0.0f);
}
float TrailingMargin(const CSSNode* node, CSSFlexDirection axis)
{
    if (IsRow(axis) && IsDefined(node->style.margin[kCSSEdgeEnd]))
        return node->style.margin[kCSSEdgeEnd];
    return ComputedEdge(node->style.margin, kTrailing[axis], 0.0f);
}
float MarginForAxis(const CSSNode* node, CSSFlexDirection axis) { return LeadingMargin(node, axis) + TrailingMargin(node, axis); }

// Paddings and borders below zero count as zero.
float LeadingOf(const float* edges, CSSFlexDirection axis)
{
    // A negative start value is passed over instead of being clamped, so the physical edge gets
    // its turn: with start -3 and left 4 the result is 4. If the edge found is negative as well,
    // the result is 0.
    if (IsRow(axis) && IsDefined(edges[kCSSEdgeStart]) && edges[kCSSEdgeStart] >= 0.0f)
        return edges[kCSSEdgeStart];
    return MaxOf(ComputedEdge(edges, kLeading[axis], 0.0f), 0.0f);
}
float TrailingOf(const float* edges, CSSFlexDirection axis)
{
    if (IsRow(axis) && IsDefined(edges[kCSSEdgeEnd]) && edges[kCSSEdgeEnd] >= 0.0f)
        return edges[kCSSEdgeEnd];
    return MaxOf(ComputedEdge(edges, kTrailing[axis], 0.0f), 0.0f);
}
float LeadingBorder(const CSSNode* node, CSSFlexDirection axis) { return LeadingOf(node->style.border, axis); }
float TrailingBorder(const CSSNode* node, CSSFlexDirection axis) { return TrailingOf(node->style.border, axis); }
float LeadingPaddingAndBorder(const CSSNode* node, CSSFlexDirection axis)
{
    return LeadingOf(node->style.padding, axis) + LeadingBorder(node, axis);
}
float TrailingPaddingAndBorder(const CSSNode* node, CSSFlexDirection axis)
{
    return TrailingOf(node->style.padding, axis) + TrailingBorder(node, axis);
}
// The space a box needs before it has any content. BoundAxis uses it as the floor of a node's
// size, and the inner sizes are found by subtracting it.
float PaddingAndBorderForAxis(const CSSNode* node, CSSFlexDirection axis)
{
    return LeadingPaddingAndBorder(node, axis) + TrailingPaddingAndBorder(node, axis);
}

// True for a position explicitly set to 0, where LeadingPosition alone would give the same 0 as
// for an unset one. Absolute children depend on the difference: a leading position of 0 pins the
// child, while an unset one lets the container's justification or alignment place it.
bool IsLeadingPositionDefined(const CSSNode* node, CSSFlexDirection axis)
{
    return (IsRow(axis) && IsDefined(node->style.position[kCSSEdgeStart])) ||
           IsDefined(ComputedEdge(node->style.position, kLeading[axis], kUndefined));
}
bool IsTrailingPositionDefined(const CSSNode* node, CSSFlexDirection axis)
{
    return (IsRow(axis) && IsDefined(node->style.position[kCSSEdgeEnd])) ||
           IsDefined(ComputedEdge(node->style.position, kTrailing[axis], kUndefined));
}
// Gives 0 for an unset position so that sums stay defined. Ask IsLeadingPositionDefined first
// wherever unset and 0 must differ.
float LeadingPosition(const CSSNode* node, CSSFlexDirection axis)
{
    if (IsRow(axis) && IsDefined(node->style.position[kCSSEdgeStart]))
        return node->style.position[kCSSEdgeStart];
    const float value = ComputedEdge(node->style.position, kLeading[axis], kUndefined);
    return IsDefined(value) ? value : 0.0f;
}
float TrailingPosition(const CSSNode* node, CSSFlexDirection axis)
{
    if (IsRow(axis) && IsDefined(node->style.position[kCSSEdgeEnd]))
        return node->style.position[kCSSEdgeEnd];
    const float value = ComputedEdge(node->style.position, kTrailing[axis], kUndefined);
    return IsDefined(value) ? value : 0.0f;
}
float RelativePosition(const CSSNode* node, CSSFlexDirection axis)
{
    // The leading offset wins when both are set. A trailing offset pushes the other way, so a
    // trailing value of 10 on a row moves the node 10 towards its leading edge. With neither set
    // the offset is 0.
    return IsLeadingPositionDefined(node, axis) ? LeadingPosition(node, axis) : -TrailingPosition(node, axis);
}

// The size the style asks for on a dimension: equal min and max win over the size.
float ResolvedDimension(const CSSNode* node, int sizeIndex)
{
    // With minimum and maximum both 50 and a width of 80 the result is 50. An undefined minimum
    // fails the equality test, so a maximum alone does not turn into a size here.
    const float maximum = node->style.maxDimensions[sizeIndex];
    if (IsDefined(maximum) && maximum == node->style.minDimensions[sizeIndex])
        return maximum;
    return node->style.dimensions[sizeIndex];
}
// A negative style size counts as unset, just as an undefined one does, so callers may take the
// resolved dimension as a real length once this is true.
bool IsStyleDimensionDefined(const CSSNode* node, CSSFlexDirection axis)
{
    const float value = ResolvedDimension(node, kDimension[axis]);
    return IsDefined(value) && value >= 0.0f;
}
bool IsLayoutDimensionDefined(const CSSNode* node, CSSFlexDirection axis)
{
    const float value = node->layout.measuredDimensions[kDimension[axis]];
    return IsDefined(value) && value >= 0.0f;
}

// The maximum is applied before the minimum, so the minimum wins when they conflict: with minimum
// 50, maximum 30 and value 40, the bound goes to 30 and then to 50. Negative limits are ignored.
// An undefined value comes out undefined because its comparisons are false.
float BoundAxisWithinMinAndMax(const CSSNode* node, CSSFlexDirection axis, float value)
{
    const int dimension = kDimension[axis];
    const float minimum = node->style.minDimensions[dimension], maximum = node->style.maxDimensions[dimension];
    float bound = value;
    if (IsDefined(maximum) && maximum >= 0.0f && bound > maximum)
        bound = maximum;
    if (IsDefined(minimum) && minimum >= 0.0f && bound < minimum)
        bound = minimum;
    return bound;
}
// Never below the node's own padding and border.
float BoundAxis(const CSSNode* node, CSSFlexDirection axis, float value)
{
    // MaxOf drops an undefined operand, so an undefined value yields the padding and border rather
    // than staying undefined. LayoutNodeImpl leans on this when it writes a provisional size from
    // an unconstrained available size.
    return MaxOf(BoundAxisWithinMinAndMax(node, axis, value), PaddingAndBorderForAxis(node, axis));
}

void ConstrainMaxSizeForMode(const CSSNode* node, CSSFlexDirection axis, CSSMeasureMode& mode, float& size)
{
    // The sizes handed to children include their margins, so the limit has to grow by the margin
    // too. With a maximum of 100 and margins totalling 10, an exact size of 150 becomes 110. An
    // undefined maximum stays undefined through the sum and limits nothing.
    const float maximum = node->style.maxDimensions[kDimension[axis]] + MarginForAxis(node, axis);
    switch (mode)
    {
        case kCSSMeasureModeExactly:
        case kCSSMeasureModeAtMost: size = (IsUndefined(maximum) || size < maximum) ? size : maximum; break;
        case kCSSMeasureModeUndefined:
            // A free axis with a maximum turns into an at-most constraint, so that the content is
            // measured within the limit instead of being cut down afterwards.
            if (IsDefined(maximum))
            {
                mode = kCSSMeasureModeAtMost;
                size = maximum;
            }
            break;
    }
}

float FlexGrowOf(const CSSNode* node)
{
    // A node without a parent has no line to share space on, so the root neither grows nor
    // shrinks, whatever its style says.
    if (node->parent == nullptr)
        return 0.0f;
    if (IsDefined(node->style.flexGrow))
        return node->style.flexGrow;
    // A positive flex is shorthand for a grow factor and, in FlexBasisOf, for a basis of 0. An
    // explicit flexGrow wins over it, even when it is 0.
    if (IsDefined(node->style.flex) && node->style.flex > 0.0f)
        return node->style.flex;
    return 0.0f;
}
float FlexShrinkOf(const CSSNode* node)
{
    if (node->parent == nullptr)
        return 0.0f;
    if (IsDefined(node->style.flexShrink))
        return node->style.flexShrink;
    // A negative flex is shorthand for a shrink factor of its magnitude: flex -2 shrinks with
    // factor 2 and does not grow. A flex of 0 gives neither factor.
    if (IsDefined(node->style.flex) && node->style.flex < 0.0f)
        return -node->style.flex;
    return 0.0f;
}
// An undefined result tells ComputeFlexBasisForChild to fall back to the child's style size or its
// content. Flex 1 with no explicit basis gives 0, so such children share the free space without
// regard to their content.
float FlexBasisOf(const CSSNode* node)
{
    if (IsDefined(node->style.flexBasis))
        return node->style.flexBasis;
    if (IsDefined(node->style.flex) && node->style.flex > 0.0f)
        return 0.0f;
    return kUndefined;
}
// Absolute children are out of the flow, so their factors do not count towards a line's totals.
bool IsFlexible(const CSSNode* node)
{
    return node->style.positionType == kCSSPositionTypeRelative && (FlexGrowOf(node) != 0.0f || FlexShrinkOf(node) != 0.0f);
}

CSSAlign AlignOfChild(const CSSNode* node, const CSSNode* child)
{
    return child->style.alignSelf == kCSSAlignAuto ? node->style.alignItems : child->style.alignSelf;
}

// The child's outer size along an axis. It reads measuredDimensions, so the child must already
// have been measured or laid out in this pass; the line placement uses the flex basis instead when
// that step was skipped.
float DimensionWithMargin(const CSSNode* node, CSSFlexDirection axis)
{
    return node->layout.measuredDimensions[kDimension[axis]] + LeadingMargin(node, axis) + TrailingMargin(node, axis);
}

// The lone child that both grows and shrinks with no flexible child after it; null when none.
CSSNode* FindSingleFlexChild(const CSSNode* node)
{
    // A flex value supplies just one of the two factors, so a child picked here has at least one
    // of flexGrow and flexShrink set explicitly. Giving it a basis of 0 saves measuring its
    // content, because it will be stretched over the space that is left.
    CSSNode* singleFlexChild = nullptr;
    for (CSSNode* child : node->children)
    {
        if (singleFlexChild != nullptr)
        {
            if (IsFlexible(child))
                return nullptr;
        }
        else if (FlexGrowOf(child) > 0.0f && FlexShrinkOf(child) > 0.0f)
            singleFlexChild = child;
    }
    return singleFlexChild;
}

// The line's items whose limits stop their flexing: the space they take beyond their basis and
// their factors, which leave the flexing of the rest.
void CollectBoundedFlexItems(const dynamic_array<CSSNode*>& relativeChildren, CSSFlexDirection mainAxis, float remainingFreeSpace,
                             float totalFlexShrinkScaledFactors, float totalFlexGrowFactors, float& deltaFreeSpace,
                             float& deltaFlexShrinkScaledFactors, float& deltaFlexGrowFactors)
{
    // The first of two passes over the line. For example, with 100 free and two children of basis
    // 0 and grow 1, the first limited to 30, each would get 50. The first stops at 30, so 30
    // leaves the free space and 1 leaves the factors, and the second child later gets 70 instead
    // of 50.
    for (CSSNode* child : relativeChildren)
    {
        const float childFlexBasis = BoundAxisWithinMinAndMax(child, mainAxis, child->layout.computedFlexBasis);
        if (remainingFreeSpace < 0.0f)
        {
            // The shrink factor is weighted by the basis, so larger items give up more, and it is
            // negative by convention. The totals are negative as well, so the quotient of negative
            // free space and total is a positive ratio.
            const float flexShrinkScaledFactor = -FlexShrinkOf(child) * childFlexBasis;
            if (flexShrinkScaledFactor != 0.0f)
            {
                const float baseMainSize = childFlexBasis + remainingFreeSpace / totalFlexShrinkScaledFactors * flexShrinkScaledFactor;
                const float boundMainSize = BoundAxis(child, mainAxis, baseMainSize);
                // BoundAxis returns its input untouched when no limit applies, so an exact
                // comparison is enough to tell whether the child was stopped by its minimum, its
                // maximum or its padding and border.
                if (baseMainSize != boundMainSize)
                {
                    // Records what the stopped item takes beyond its basis, as a negative amount
                    // when it grows: bound 30 on a basis of 0 gives -30. Its factor goes out with
                    // it, so that the others divide the rest among themselves.
                    deltaFreeSpace -= boundMainSize - childFlexBasis;
                    deltaFlexShrinkScaledFactors -= flexShrinkScaledFactor;
                }
            }
        }
        else if (remainingFreeSpace > 0.0f)
        {
            const float flexGrowFactor = FlexGrowOf(child);
            if (flexGrowFactor != 0.0f)
            {
                const float baseMainSize = childFlexBasis + remainingFreeSpace / totalFlexGrowFactors * flexGrowFactor;
                const float boundMainSize = BoundAxis(child, mainAxis, baseMainSize);
                if (baseMainSize != boundMainSize)
                {
                    deltaFreeSpace -= boundMainSize - childFlexBasis;
                    deltaFlexGrowFactors -= flexGrowFactor;
                }
            }
        }
    }
}

void SetPosition(CSSNode* node, CSSDirection direction, float mainSize, float crossSize);

// The record of one line of a container that the layout's per-line steps read, and the items
// on a line.
struct FlexLine;
struct FlexLineItems;

// Carries no state of its own: results and caches live in each node's layout record. LayoutNode is
// the cached entry for every node and LayoutNodeImpl does the work, coming back to LayoutNode for
// the children. The same child may therefore be measured several times under different constraints
// before its final layout.
class LayoutPass
{
public:
    // The available sizes are outer sizes and include the node's own margins, which are subtracted
    // inside. Without performLayout just measuredDimensions is wanted; with it the subtree's
    // positions and final dimensions are settled too. An undefined size goes with the undefined
    // mode.
    void LayoutNode(CSSNode* node, float availableWidth, float availableHeight, CSSDirection parentDirection, CSSMeasureMode widthMode,
                    CSSMeasureMode heightMode, bool performLayout);

private:
    // Reached through LayoutNode, which stores the result in the cache and publishes the final
    // dimensions. Calling it directly would skip both.
    void LayoutNodeImpl(CSSNode* node, float availableWidth, float availableHeight, CSSDirection parentDirection, CSSMeasureMode widthMode,
                        CSSMeasureMode heightMode, bool performLayout);
    float ComputeFlexBases(CSSNode* node, CSSNode* singleFlexChild, const FlexLine& line, float availableInnerWidth,
                           CSSMeasureMode widthMode, float availableInnerHeight, CSSMeasureMode heightMode, float availableInnerMainDim);
    float ResolveFlexibleLengths(const FlexLine& line, const FlexLineItems& items, float remainingFreeSpace);
    float FlexLineChildren(const FlexLine& line, const dynamic_array<CSSNode*>& relativeChildren, float remainingFreeSpace,
                           float totalFlexShrinkScaledFactors, float totalFlexGrowFactors);
    void AlignLineCrossAxis(const FlexLine& line, size_t startOfLineIndex, size_t endOfLineIndex, float crossDim, float containerCrossAxis,
                            float totalLineCrossDim, float leadingPaddingAndBorderCross);
    void ComputeFlexBasisForChild(const CSSNode* node, CSSNode* child, float width, CSSMeasureMode widthMode, float height,
                                  CSSMeasureMode heightMode, CSSDirection direction);
    void LayoutAbsoluteChild(const CSSNode* node, CSSNode* child, float width, CSSMeasureMode widthMode, CSSDirection direction);
    void AlignContentLines(CSSNode* node, uint32_t lineCount, float availableInnerCrossDim, float totalLineCrossDim,
                           float leadingPaddingAndBorderCross, CSSFlexDirection mainAxis, CSSFlexDirection crossAxis,
                           CSSDirection direction);
    void PlaceAbsoluteAndReversedChildren(CSSNode* node, float availableInnerWidth, CSSMeasureMode absoluteWidthMode,
                                          CSSFlexDirection mainAxis, CSSFlexDirection crossAxis, CSSDirection direction);
};

// Sizes a node whose content is measured by a callback. Margins, padding and border are taken off
// before the call, and padding and border are put back afterwards. At most 100 with margins of 10
// and padding of 20 offers the callback 70; if it answers 40, the box is 60 wide.
void SetMeasuredDimensionsWithMeasureFunc(CSSNode* node, float availableWidth, float availableHeight, CSSMeasureMode widthMode,
                                          CSSMeasureMode heightMode)
{
    const float paddingAndBorderRow = PaddingAndBorderForAxis(node, kCSSFlexDirectionRow);
    const float paddingAndBorderColumn = PaddingAndBorderForAxis(node, kCSSFlexDirectionColumn);
    const float marginRow = MarginForAxis(node, kCSSFlexDirectionRow);
    const float marginColumn = MarginForAxis(node, kCSSFlexDirectionColumn);
    // The undefined case is handled apart because MaxOf would return 0 for it, and a free axis
    // would turn into one with no room at all.
    const float innerWidth = IsUndefined(availableWidth) ? availableWidth : MaxOf(0.0f, availableWidth - marginRow - paddingAndBorderRow);
    const float innerHeight =
        IsUndefined(availableHeight) ? availableHeight : MaxOf(0.0f, availableHeight - marginColumn - paddingAndBorderColumn);
    // With both axes exact the content cannot change the size, so the callback is not called. A
    // measure function can therefore not count on running for each layout.
    if (widthMode == kCSSMeasureModeExactly && heightMode == kCSSMeasureModeExactly)
    {
        node->layout.measuredDimensions[kWidth] = BoundAxis(node, kCSSFlexDirectionRow, availableWidth - marginRow);
        node->layout.measuredDimensions[kHeight] = BoundAxis(node, kCSSFlexDirectionColumn, availableHeight - marginColumn);
        return;
    }
    const CSSSize measured = node->measure(node, innerWidth, widthMode, innerHeight, heightMode);
    // On an axis that is exact the callback's answer is ignored and the given size is used; its
    // answer counts on the free and at-most axes. BoundAxis then applies the node's limits to the
    // whole box, padding and border included.
    node->layout.measuredDimensions[kWidth] =
        BoundAxis(node, kCSSFlexDirectionRow,
                  (widthMode == kCSSMeasureModeUndefined || widthMode == kCSSMeasureModeAtMost) ? measured.width + paddingAndBorderRow
                                                                                                : availableWidth - marginRow);
    node->layout.measuredDimensions[kHeight] =
        BoundAxis(node, kCSSFlexDirectionColumn,
                  (heightMode == kCSSMeasureModeUndefined || heightMode == kCSSMeasureModeAtMost) ? measured.height + paddingAndBorderColumn
                                                                                                  : availableHeight - marginColumn);
}

// Without children or a measure function there is no content, so a free or at-most axis shrinks to
// the padding and border, raised to the minimum size if that is larger. An exact axis takes the
// given size less the margins.
void SetMeasuredDimensionsForEmptyContainer(CSSNode* node, float availableWidth, float availableHeight, CSSMeasureMode widthMode,
                                            CSSMeasureMode heightMode)
{
    const float paddingAndBorderRow = PaddingAndBorderForAxis(node, kCSSFlexDirectionRow);
    const float paddingAndBorderColumn = PaddingAndBorderForAxis(node, kCSSFlexDirectionColumn);
    const float marginRow = MarginForAxis(node, kCSSFlexDirectionRow);
    const float marginColumn = MarginForAxis(node, kCSSFlexDirectionColumn);
    node->layout.measuredDimensions[kWidth] = BoundAxis(
        node, kCSSFlexDirectionRow,
        (widthMode == kCSSMeasureModeUndefined || widthMode == kCSSMeasureModeAtMost) ? paddingAndBorderRow : availableWidth - marginRow);
    node->layout.measuredDimensions[kHeight] =
        BoundAxis(node, kCSSFlexDirectionColumn,
                  (heightMode == kCSSMeasureModeUndefined || heightMode == kCSSMeasureModeAtMost) ? paddingAndBorderColumn
                                                                                                  : availableHeight - marginColumn);
}

// A shortcut for measuring: when the size follows from the constraints alone, the children need no
// visit. The caller must not use it for a real layout, because the children would then get no
// boxes. Returns false, with nothing written, when the children have to be consulted.
bool SetFixedMeasuredDimensions(CSSNode* node, float availableWidth, float availableHeight, CSSMeasureMode widthMode,
                                CSSMeasureMode heightMode)
{
    if ((IsDefined(availableWidth) && widthMode == kCSSMeasureModeAtMost && availableWidth <= 0.0f) ||
        (IsDefined(availableHeight) && heightMode == kCSSMeasureModeAtMost && availableHeight <= 0.0f) ||
        (widthMode == kCSSMeasureModeExactly && heightMode == kCSSMeasureModeExactly))
    {
        const float marginRow = MarginForAxis(node, kCSSFlexDirectionRow);
        const float marginColumn = MarginForAxis(node, kCSSFlexDirectionColumn);
        // An undefined size, or a negative one in at-most mode, counts as 0 here, and BoundAxis
        // then lifts it to the padding and border or the minimum.
        node->layout.measuredDimensions[kWidth] = BoundAxis(
            node, kCSSFlexDirectionRow,
            IsUndefined(availableWidth) || (widthMode == kCSSMeasureModeAtMost && availableWidth < 0.0f) ? 0.0f
                                                                                                         : availableWidth - marginRow);
        node->layout.measuredDimensions[kHeight] =
            BoundAxis(node, kCSSFlexDirectionColumn,
                      IsUndefined(availableHeight) || (heightMode == kCSSMeasureModeAtMost && availableHeight < 0.0f)
                          ? 0.0f
                          : availableHeight - marginColumn);
        return true;
    }
    return false;
}

void SetChildTrailingPosition(const CSSNode* node, CSSNode* child, CSSFlexDirection axis)
{
    // Turns an offset measured from the leading edge into one from the opposite edge. On a row
    // reverse, with a container 100 wide, a child of 30 and a right offset of 10, the left offset
    // becomes 60. Both sizes must be final by now.
    const float size = child->layout.measuredDimensions[kDimension[axis]];
    child->layout.position[kTrailing[axis]] =
        node->layout.measuredDimensions[kDimension[axis]] - size - child->layout.position[kLeading[axis]];
}

// The node's offsets from its margins and its relative position, before its parent adds the
// flow's; the axes are the node's own.
void SetPosition(CSSNode* node, CSSDirection direction, float /*mainSize*/, float /*crossSize*/)
{
    // The root's axes are resolved as left-to-right whatever direction is passed in, so its
    // offsets are written from the left.
    const CSSDirection rootDirection = node->parent != nullptr ? direction : kCSSDirectionLTR;
    const CSSFlexDirection mainAxis = ResolveFlexDirection(node->style.flexDirection, rootDirection);
    const CSSFlexDirection crossAxis = CrossAxisOf(mainAxis, rootDirection);
    const float relativeMain = RelativePosition(node, mainAxis);
    const float relativeCross = RelativePosition(node, crossAxis);
    // This assigns, while the placement steps later add to the same fields. It must run before
    // them in each real layout, or the offsets of the previous layout would pile up. The node's
    // own margin is included here, which is why the line position added later covers just what
    // precedes the child.
    node->layout.position[kLeading[mainAxis]] = LeadingMargin(node, mainAxis) + relativeMain;
    node->layout.position[kTrailing[mainAxis]] = TrailingMargin(node, mainAxis) + relativeMain;
    node->layout.position[kLeading[crossAxis]] = LeadingMargin(node, crossAxis) + relativeCross;
    node->layout.position[kTrailing[crossAxis]] = TrailingMargin(node, crossAxis) + relativeCross;
}

bool SameInputs(const CSSLayoutResult::CachedSize& cached, float availableWidth, float availableHeight, CSSMeasureMode widthMode,
                CSSMeasureMode heightMode, CSSDirection direction)
{
    // Undefined sizes have to match each other, or an unconstrained measurement would never be
    // found again. Defined sizes must be exactly equal; there is no tolerance here.
    const auto same = [](float a, float b) { return (IsUndefined(a) && IsUndefined(b)) || a == b; };
    return cached.widthMode == widthMode && cached.heightMode == heightMode && cached.direction == direction &&
           same(cached.availableWidth, availableWidth) && same(cached.availableHeight, availableHeight);
}

// Stamps the caches of every node. Raising it once per layout run makes all older entries stale
// without walking the tree; each node drops its own entries when LayoutNode next reaches it. It is
// shared by all trees and is not synchronised.
uint32_t s_LayoutGeneration = 0;

void LayoutPass::LayoutNode(CSSNode* node, float availableWidth, float availableHeight, CSSDirection parentDirection,
                            CSSMeasureMode widthMode, CSSMeasureMode heightMode, bool performLayout)
{
    CSSLayoutResult& layout = node->layout;
    if (layout.cacheGeneration != s_LayoutGeneration)
    {
        layout.cacheGeneration = s_LayoutGeneration;
        layout.measurementCount = 0;
        layout.nextMeasurement = 0;
        layout.hasLaidOut = false;
    }
    // The same constraints give the same answer within one layout: a laid-out node keeps the
    // boxes of its subtree, a measured one only needs its size.
    const CSSLayoutResult::CachedSize* hit = nullptr;
    // A full layout answers a request for measuring as well, so it is looked up first and in both
    // cases. The measurements are consulted just when no layout was asked for, because a measured
    // node may have children that were not placed.
    if (layout.hasLaidOut && SameInputs(layout.laidOut, availableWidth, availableHeight, widthMode, heightMode, parentDirection))
        hit = &layout.laidOut;
    if (hit == nullptr && !performLayout)
        for (int i = 0; i < layout.measurementCount; ++i)
            if (SameInputs(layout.measurements[i], availableWidth, availableHeight, widthMode, heightMode, parentDirection))
            {
                hit = &layout.measurements[i];
                break;
            }
    if (hit != nullptr)
    {
        // A later measurement under other constraints may have overwritten measuredDimensions, so
        // the size that belongs to this answer is put back before the parent reads it.
        layout.measuredDimensions[kWidth] = hit->measuredWidth;
        layout.measuredDimensions[kHeight] = hit->measuredHeight;
    }
    else
    {
        LayoutNodeImpl(node, availableWidth, availableHeight, parentDirection, widthMode, heightMode, performLayout);
        const CSSLayoutResult::CachedSize entry = {availableWidth,
                                                   availableHeight,
                                                   widthMode,
                                                   heightMode,
                                                   parentDirection,
                                                   layout.measuredDimensions[kWidth],
                                                   layout.measuredDimensions[kHeight]};
        if (performLayout)
        {
            layout.laidOut = entry;
            layout.hasLaidOut = true;
        }
        else
        {
            // The measurements form a ring: once kCachedMeasurements entries are in use, the
            // oldest is overwritten. The count stops at that capacity, so the lookup does not read
            // beyond the array.
            layout.measurements[layout.nextMeasurement] = entry;
            layout.nextMeasurement = (layout.nextMeasurement + 1) % CSSLayoutResult::kCachedMeasurements;
            if (layout.measurementCount < CSSLayoutResult::kCachedMeasurements)
                ++layout.measurementCount;
        }
    }
    if (performLayout)
    {
        // The final dimensions are published from the measured ones just for a real layout, so
        // trial measurements do not disturb them. This happens on a cache hit too, and it also
        // raises the new-layout flag and clears the dirty one.
        node->layout.dimensions[kWidth] = node->layout.measuredDimensions[kWidth];
        node->layout.dimensions[kHeight] = node->layout.measuredDimensions[kHeight];
        node->hasNewLayout = true;
        node->isDirty = false;
    }
}

// Finds the child's main size before flexing, without its margins. The cheapest source that
// applies wins: the style's flex basis, then its size on the main axis, and finally a measurement
// of the content under constraints built from the container.
void LayoutPass::ComputeFlexBasisForChild(const CSSNode* node, CSSNode* child, float width, CSSMeasureMode widthMode, float height,
                                          CSSMeasureMode heightMode, CSSDirection direction)
{
    const CSSFlexDirection mainAxis = ResolveFlexDirection(node->style.flexDirection, direction);
    const bool isMainAxisRow = IsRow(mainAxis);
    const float mainAxisSize = isMainAxisRow ? width : height;
    const float flexBasis = FlexBasisOf(child);
    const bool isRowStyleDimDefined = IsStyleDimensionDefined(child, kCSSFlexDirectionRow);
    const bool isColumnStyleDimDefined = IsStyleDimensionDefined(child, kCSSFlexDirectionColumn);

    // A basis needs a container of known main size. In a column of undefined height a flex 1 child
    // is sized by its style or its content instead, so it does not collapse to 0.
    if (IsDefined(flexBasis) && IsDefined(mainAxisSize))
    {
        // A basis that is already there is kept; the style's value is taken up just while the
        // computed one is undefined. A child's padding and border remain the floor even for a
        // basis of 0.
        if (IsUndefined(child->layout.computedFlexBasis))
            child->layout.computedFlexBasis = MaxOf(flexBasis, PaddingAndBorderForAxis(child, mainAxis));
        return;
    }
    if (isMainAxisRow && isRowStyleDimDefined)
    {
        child->layout.computedFlexBasis = MaxOf(ResolvedDimension(child, kWidth), PaddingAndBorderForAxis(child, kCSSFlexDirectionRow));
        return;
    }
    if (!isMainAxisRow && isColumnStyleDimDefined)
    {
        child->layout.computedFlexBasis = MaxOf(ResolvedDimension(child, kHeight), PaddingAndBorderForAxis(child, kCSSFlexDirectionColumn));
        return;
    }

    float childWidth = kUndefined, childHeight = kUndefined;
    CSSMeasureMode childWidthMode = kCSSMeasureModeUndefined, childHeightMode = kCSSMeasureModeUndefined;
    const float marginRow = MarginForAxis(child, kCSSFlexDirectionRow);
    const float marginColumn = MarginForAxis(child, kCSSFlexDirectionColumn);
    // The style's sizes exclude margins, but LayoutNode expects them included, so they are added
    // here and taken off again inside.
    if (isRowStyleDimDefined)
    {
        childWidth = ResolvedDimension(child, kWidth) + marginRow;
        childWidthMode = kCSSMeasureModeExactly;
    }
    if (isColumnStyleDimDefined)
    {
        childHeight = ResolvedDimension(child, kHeight) + marginColumn;
        childHeightMode = kCSSMeasureModeExactly;
    }
    // A scrolling container lets its children grow past it on its main axis.
    if ((!isMainAxisRow && node->style.overflow == kCSSOverflowScroll) || node->style.overflow != kCSSOverflowScroll)
        if (IsUndefined(childWidth) && IsDefined(width))
        {
            // A child with no width of its own may use at most the container's inner width. In a
            // row that scrolls this step is skipped, which leaves the child free to be wider than
            // the container.
            childWidth = width;
            childWidthMode = kCSSMeasureModeAtMost;
        }
    // The same rule for the height, skipped for a column that scrolls: its children are limited in
    // width but can be as tall as their content.
    if ((isMainAxisRow && node->style.overflow == kCSSOverflowScroll) || node->style.overflow != kCSSOverflowScroll)
        if (IsUndefined(childHeight) && IsDefined(height))
        {
            childHeight = height;
            childHeightMode = kCSSMeasureModeAtMost;
        }
    // The ratio is width over height. When the cross size is exact the main size follows from it:
    // in a column, with no margins, a child 100 wide with a ratio of 2 gets a height of 50, which
    // then serves as an exact constraint.
    if (IsDefined(child->style.aspectRatio))
    {
        if (!isMainAxisRow && childWidthMode == kCSSMeasureModeExactly)
        {
            childHeight = (childWidth - marginRow) / child->style.aspectRatio;
            childHeightMode = kCSSMeasureModeExactly;
        }
        else if (isMainAxisRow && childHeightMode == kCSSMeasureModeExactly)
        {
            childWidth = (childHeight - marginColumn) * child->style.aspectRatio;
            childWidthMode = kCSSMeasureModeExactly;
        }
    }
    const bool hasExactWidth = IsDefined(width) && widthMode == kCSSMeasureModeExactly;
    const bool childWidthStretch = AlignOfChild(node, child) == kCSSAlignStretch && childWidthMode != kCSSMeasureModeExactly;
    // A child that will be stretched is measured at the stretched width from the start. Its height
    // can depend on the width, as with wrapping text, and a basis measured at a narrower width
    // would be wrong once the child is widened.
    if (!isMainAxisRow && !isRowStyleDimDefined && hasExactWidth && childWidthStretch)
    {
        childWidth = width;
        childWidthMode = kCSSMeasureModeExactly;
        if (IsDefined(child->style.aspectRatio))
        {
            childHeight = (childWidth - marginRow) / child->style.aspectRatio;
            childHeightMode = kCSSMeasureModeExactly;
        }
    }
    const bool hasExactHeight = IsDefined(height) && heightMode == kCSSMeasureModeExactly;
    const bool childHeightStretch = AlignOfChild(node, child) == kCSSAlignStretch && childHeightMode != kCSSMeasureModeExactly;
    // The row's counterpart: a stretched child is measured at the container's exact height, and
    // its width follows from the ratio when it has one.
    if (isMainAxisRow && !isColumnStyleDimDefined && hasExactHeight && childHeightStretch)
    {
        childHeight = height;
        childHeightMode = kCSSMeasureModeExactly;
        if (IsDefined(child->style.aspectRatio))
        {
            childWidth = (childHeight - marginColumn) * child->style.aspectRatio;
            childWidthMode = kCSSMeasureModeExactly;
        }
    }
    // The maxima come last so that they also limit the sizes taken from the container or from the
    // aspect ratio.
    ConstrainMaxSizeForMode(child, kCSSFlexDirectionRow, childWidthMode, childWidth);
    ConstrainMaxSizeForMode(child, kCSSFlexDirectionColumn, childHeightMode, childHeight);
    LayoutNode(child, childWidth, childHeight, direction, childWidthMode, childHeightMode, false);
    // The measurement was made without placing anything; just the main size is kept, as the basis.
    // Flexing may still change it, and the child is laid out or measured again at the result.
    child->layout.computedFlexBasis =
        MaxOf(child->layout.measuredDimensions[kDimension[mainAxis]], PaddingAndBorderForAxis(child, mainAxis));
}

// Needs the container's finished measuredDimensions, because missing sizes and far-edge offsets
// are worked out from them. That is why it runs at the end of LayoutNodeImpl, after the flow
// children are done.
void LayoutPass::LayoutAbsoluteChild(const CSSNode* node, CSSNode* child, float width, CSSMeasureMode widthMode, CSSDirection direction)
{
    const CSSFlexDirection mainAxis = ResolveFlexDirection(node->style.flexDirection, direction);
    const CSSFlexDirection crossAxis = CrossAxisOf(mainAxis, direction);
    const bool isMainAxisRow = IsRow(mainAxis);
    float childWidth = kUndefined, childHeight = kUndefined;
    CSSMeasureMode childWidthMode = kCSSMeasureModeUndefined, childHeightMode = kCSSMeasureModeUndefined;
    const float marginRow = MarginForAxis(child, kCSSFlexDirectionRow);
    const float marginColumn = MarginForAxis(child, kCSSFlexDirectionColumn);

    if (IsStyleDimensionDefined(child, kCSSFlexDirectionRow))
        childWidth = ResolvedDimension(child, kWidth) + marginRow;
    else if (IsLeadingPositionDefined(child, kCSSFlexDirectionRow) && IsTrailingPositionDefined(child, kCSSFlexDirectionRow))
    {
        // Opposite offsets define a size when the style gives none: a container 200 wide with
        // borders of 1 on each side, left 10 and right 20 leaves 168. The offsets count from
        // inside the border, so the container's padding plays no part. The child's margins come
        // out of this amount in LayoutNode.
        childWidth = node->layout.measuredDimensions[kWidth] -
                     (LeadingBorder(node, kCSSFlexDirectionRow) + TrailingBorder(node, kCSSFlexDirectionRow)) -
                     (LeadingPosition(child, kCSSFlexDirectionRow) + TrailingPosition(child, kCSSFlexDirectionRow));
        childWidth = BoundAxis(child, kCSSFlexDirectionRow, childWidth);
    }
    if (IsStyleDimensionDefined(child, kCSSFlexDirectionColumn))
        childHeight = ResolvedDimension(child, kHeight) + marginColumn;
    else if (IsLeadingPositionDefined(child, kCSSFlexDirectionColumn) && IsTrailingPositionDefined(child, kCSSFlexDirectionColumn))
    {
        childHeight = node->layout.measuredDimensions[kHeight] -
                      (LeadingBorder(node, kCSSFlexDirectionColumn) + TrailingBorder(node, kCSSFlexDirectionColumn)) -
                      (LeadingPosition(child, kCSSFlexDirectionColumn) + TrailingPosition(child, kCSSFlexDirectionColumn));
        childHeight = BoundAxis(child, kCSSFlexDirectionColumn, childHeight);
    }
    // True when exactly one size is known, in which case the aspect ratio supplies the other.
    // Margins are removed before the ratio is applied and then added back, because it concerns the
    // box itself.
    if (IsUndefined(childWidth) != IsUndefined(childHeight) && IsDefined(child->style.aspectRatio))
    {
        if (IsUndefined(childWidth))
            childWidth = marginRow + (childHeight - marginColumn) * child->style.aspectRatio;
        else
            childHeight = marginColumn + (childWidth - marginRow) / child->style.aspectRatio;
    }
    // A size still missing comes from measuring the content first, with any known size held exact.
    // The real layout below then gets two exact sizes either way.
    if (IsUndefined(childWidth) || IsUndefined(childHeight))
    {
        childWidthMode = IsUndefined(childWidth) ? kCSSMeasureModeUndefined : kCSSMeasureModeExactly;
        childHeightMode = IsUndefined(childHeight) ? kCSSMeasureModeUndefined : kCSSMeasureModeExactly;
        // An absolute child of a column sized across is held within that width.
        if (!isMainAxisRow && IsUndefined(childWidth) && widthMode != kCSSMeasureModeUndefined && width > 0.0f)
        {
            childWidth = width;
            childWidthMode = kCSSMeasureModeAtMost;
        }
        LayoutNode(child, childWidth, childHeight, direction, childWidthMode, childHeightMode, false);
        // Measured sizes exclude margins while the constraints of the next call include them, so
        // leaving the margins out would make the child smaller by that amount.
        childWidth = child->layout.measuredDimensions[kWidth] + marginRow;
        childHeight = child->layout.measuredDimensions[kHeight] + marginColumn;
    }
    LayoutNode(child, childWidth, childHeight, direction, kCSSMeasureModeExactly, kCSSMeasureModeExactly, true);

    // A child pinned from the far side alone is placed back from that edge: container 200, child
    // 50, border 1, no margin and an offset of 10 give 139. A child with a leading offset was
    // already placed by the line steps. Otherwise centre or end justification applies, 75 for
    // centre with these sizes, and other values keep the start position.
    if (IsTrailingPositionDefined(child, mainAxis) && !IsLeadingPositionDefined(child, mainAxis))
        child->layout.position[kLeading[mainAxis]] =
            node->layout.measuredDimensions[kDimension[mainAxis]] - child->layout.measuredDimensions[kDimension[mainAxis]] -
            TrailingBorder(node, mainAxis) - TrailingMargin(child, mainAxis) - TrailingPosition(child, mainAxis);
    else if (!IsLeadingPositionDefined(child, mainAxis) && node->style.justifyContent == kCSSJustifyCenter)
        child->layout.position[kLeading[mainAxis]] =
            (node->layout.measuredDimensions[kDimension[mainAxis]] - child->layout.measuredDimensions[kDimension[mainAxis]]) / 2.0f;
    else if (!IsLeadingPositionDefined(child, mainAxis) && node->style.justifyContent == kCSSJustifyFlexEnd)
        child->layout.position[kLeading[mainAxis]] =
            node->layout.measuredDimensions[kDimension[mainAxis]] - child->layout.measuredDimensions[kDimension[mainAxis]];

    // The same choices on the cross axis, with the child's alignment in place of the container's
    // justification. Start and stretch have no branch, so they keep the position from
    // AlignLineCrossAxis.
    if (IsTrailingPositionDefined(child, crossAxis) && !IsLeadingPositionDefined(child, crossAxis))
        child->layout.position[kLeading[crossAxis]] =
            node->layout.measuredDimensions[kDimension[crossAxis]] - child->layout.measuredDimensions[kDimension[crossAxis]] -
            TrailingBorder(node, crossAxis) - TrailingMargin(child, crossAxis) - TrailingPosition(child, crossAxis);
    else if (!IsLeadingPositionDefined(child, crossAxis) && AlignOfChild(node, child) == kCSSAlignCenter)
        child->layout.position[kLeading[crossAxis]] =
            (node->layout.measuredDimensions[kDimension[crossAxis]] - child->layout.measuredDimensions[kDimension[crossAxis]]) / 2.0f;
    else if (!IsLeadingPositionDefined(child, crossAxis) && AlignOfChild(node, child) == kCSSAlignFlexEnd)
        child->layout.position[kLeading[crossAxis]] =
            node->layout.measuredDimensions[kDimension[crossAxis]] - child->layout.measuredDimensions[kDimension[crossAxis]];
}

// What the steps of one container share. It is filled once in LayoutNodeImpl and reused for all of
// its lines, so it holds nothing that belongs to a single line; that goes into FlexLineItems.
struct FlexLine
{
    CSSNode* node;
    CSSDirection direction;
    CSSFlexDirection mainAxis;
    CSSFlexDirection crossAxis;
    bool isMainAxisRow;
    bool isNodeFlexWrap;
    // Starts as false and is set after ComputeFlexBases, since the bases decide it. The steps that
    // flex the children run after that and read the final value.
    bool flexBasisOverflows;
    CSSMeasureMode measureModeCrossDim;
    // Inside the container's padding and border, and undefined when the cross axis is
    // unconstrained.
    float availableInnerCrossDim;
    bool performLayout;
};

// The children of the line that starts at startOfLineIndex: those that fit on it (all when the
// container does not wrap), with their summed bases within their limits and flex factors. The
// index after the line's last child.
struct FlexLineItems
{
    // Counts the relative children, so absolute ones take no share in the justification.
    uint32_t count = 0;
    float sizeConsumed = 0.0f;
    float totalFlexGrowFactors = 0.0f;
    // Zero or negative: the sum of each shrink factor times its basis, with the sign turned round.
    // A child of basis 200 with shrink 1 adds -200.
    float totalFlexShrinkScaledFactors = 0.0f;
    dynamic_array<CSSNode*> relativeChildren{kMemTempAlloc};
};

size_t CollectLineItems(const FlexLine& line, size_t startOfLineIndex, uint32_t lineCount, float availableInnerMainDim,
                        FlexLineItems& items)
{
    CSSNode* node = line.node;
    const CSSFlexDirection mainAxis = line.mainAxis;
    const bool isNodeFlexWrap = line.isNodeFlexWrap;
    const size_t childCount = node->children.size();
    float sizeConsumedIncludingMin = 0.0f;
    size_t i = startOfLineIndex;
    for (; i < childCount; ++i)
    {
        CSSNode* child = node->children[i];
        // Set even for the child that turns out not to fit. That child begins the next line, where
        // the index is written again with the right number. AlignContentLines later finds the
        // lines by it.
        child->layout.lineIndex = lineCount;
        if (child->style.positionType == kCSSPositionTypeAbsolute)
            continue;
        const float childMarginMainAxis = MarginForAxis(child, mainAxis);
        const float basisWithMax = MinOf(child->style.maxDimensions[kDimension[mainAxis]], child->layout.computedFlexBasis);
        const float basisWithMinAndMax = MaxOf(child->style.minDimensions[kDimension[mainAxis]], basisWithMax);
        // The first item is taken whatever its size; otherwise an oversized one would leave the
        // line empty and the caller's loop would not advance. With 100 available, items of 60 and
        // 30 fit, and one of 20 would make 110 and starts the next line. An undefined available
        // size makes the test false, so nothing wraps.
        if (sizeConsumedIncludingMin + basisWithMinAndMax + childMarginMainAxis > availableInnerMainDim && isNodeFlexWrap &&
            items.count > 0)
            break;
        sizeConsumedIncludingMin += basisWithMinAndMax + childMarginMainAxis;
        items.sizeConsumed += basisWithMinAndMax + childMarginMainAxis;
        ++items.count;
        if (IsFlexible(child))
        {
            items.totalFlexGrowFactors += FlexGrowOf(child);
            items.totalFlexShrinkScaledFactors += -FlexShrinkOf(child) * child->layout.computedFlexBasis;
        }
        items.relativeChildren.push_back(child);
    }
    // Absolute children met before the break fall within the range even though they are not items,
    // so the later steps over the range have to check the position type.
    return i;
}

// Justification on the main axis: the space before the line's first child and between two.
void JustifyMainAxis(const FlexLine& line, CSSJustify justifyContent, CSSMeasureMode measureModeMainDim, float availableInnerMainDim,
                     uint32_t itemsOnLine, float remainingFreeSpace, float& leadingMainDim, float& betweenMainDim)
{
    CSSNode* node = line.node;
    const CSSFlexDirection mainAxis = line.mainAxis;
    // A container sized at most to its limit hugs its content, so leftover space is not handed
    // out. The exception is a minimum size: with minimum 100, no padding and items taking 60, the
    // remaining 40 is still justified.
    if (measureModeMainDim == kCSSMeasureModeAtMost && remainingFreeSpace > 0.0f)
    {
        const float minimum = node->style.minDimensions[kDimension[mainAxis]];
        if (IsDefined(minimum) && minimum >= 0.0f)
            remainingFreeSpace = MaxOf(0.0f, minimum - (availableInnerMainDim - remainingFreeSpace));
        else
            remainingFreeSpace = 0.0f;
    }
    switch (justifyContent)
    {
        // Negative free space is used as it is, so an overflowing line that is centred sticks out
        // on both sides: -20 gives a leading space of -10.
        case kCSSJustifyCenter: leadingMainDim = remainingFreeSpace / 2.0f; break;
        case kCSSJustifyFlexEnd: leadingMainDim = remainingFreeSpace; break;
        case kCSSJustifySpaceBetween:
            // Three items with 60 free get gaps of 30. Overflow counts as 0 so that the items do
            // not overlap, and a single item has no gap, which also avoids a division by zero.
            betweenMainDim = itemsOnLine > 1 ? MaxOf(remainingFreeSpace, 0.0f) / static_cast<float>(itemsOnLine - 1) : 0.0f;
            break;
        case kCSSJustifySpaceAround:
            // Each item gets an equal share, half of it on either side: three items with 60 free
            // give gaps of 20 and a leading space of 10.
            betweenMainDim = itemsOnLine > 0 ? remainingFreeSpace / static_cast<float>(itemsOnLine) : 0.0f;
            leadingMainDim = betweenMainDim / 2.0f;
            break;
        // Both outputs stay as the caller initialised them, which is 0.
        case kCSSJustifyFlexStart: break;
    }
}

// The line's children placed along the main axis after the leading space; the line's main and
// cross extents so far.
void PlaceLineMainAxis(const FlexLine& line, size_t startOfLineIndex, size_t endOfLineIndex, bool canSkipFlex, float betweenMainDim,
                       float leadingMainDim, float& mainDim, float& crossDim)
{
    CSSNode* node = line.node;
    const CSSFlexDirection mainAxis = line.mainAxis;
    const CSSFlexDirection crossAxis = line.crossAxis;
    const float availableInnerCrossDim = line.availableInnerCrossDim;
    const bool performLayout = line.performLayout;
    for (size_t i = startOfLineIndex; i < endOfLineIndex; ++i)
    {
        CSSNode* child = node->children[i];
        // An absolute child with a leading offset gets its position assigned, from inside the
        // container's border. Absolute children do not move mainDim forward, so the flow closes up
        // as if they were not there.
        if (child->style.positionType == kCSSPositionTypeAbsolute && IsLeadingPositionDefined(child, mainAxis))
        {
            if (performLayout)
                child->layout.position[kLeading[mainAxis]] =
                    LeadingPosition(child, mainAxis) + LeadingBorder(node, mainAxis) + LeadingMargin(child, mainAxis);
        }
        else if (child->style.positionType == kCSSPositionTypeRelative)
        {
            // Adds to the margin and relative offset that SetPosition stored. On entry mainDim
            // holds the leading padding, border and justification space, and then grows by each
            // child's outer size.
            if (performLayout)
                child->layout.position[kLeading[mainAxis]] += mainDim;
            if (canSkipFlex)
            {
                // When flexing was skipped the children have no fresh measured size, so the basis
                // stands in for it. The cross extent needs no child either, because skipping
                // requires an exact cross size.
                mainDim += betweenMainDim + MarginForAxis(child, mainAxis) + child->layout.computedFlexBasis;
                crossDim = availableInnerCrossDim;
            }
            else
            {
                mainDim += betweenMainDim + DimensionWithMargin(child, mainAxis);
                // The line becomes as tall as its tallest child, margins included.
                crossDim = MaxOf(crossDim, DimensionWithMargin(child, crossAxis));
            }
        }
        else if (performLayout)
            child->layout.position[kLeading[mainAxis]] += LeadingBorder(node, mainAxis) + leadingMainDim;
    }
}

// The line's inner main size (the consumed size within the limits unless the container is sized
// exactly) and the free space left on it.
float LineFreeSpace(CSSMeasureMode measureModeMainDim, float minInnerMainDim, float maxInnerMainDim, float sizeConsumedOnCurrentLine,
                    float& availableInnerMainDim)
{
    float remainingFreeSpace = 0.0f;
    // A container that is not sized exactly takes its main size from the content. Items of 80 with
    // a minimum of 100 give an inner size of 100 and 20 to share; items of 150 with a maximum of
    // 120 give 120 and a shortage of 30. Between the limits the free space is 0.
    if (measureModeMainDim != kCSSMeasureModeExactly)
    {
        if (IsDefined(minInnerMainDim) && sizeConsumedOnCurrentLine < minInnerMainDim)
            availableInnerMainDim = minInnerMainDim;
        else if (IsDefined(maxInnerMainDim) && sizeConsumedOnCurrentLine > maxInnerMainDim)
            availableInnerMainDim = maxInnerMainDim;
        else
            availableInnerMainDim = sizeConsumedOnCurrentLine;
    }
    // With no inner size to compare against there is normally nothing to share. The consumed size
    // falls below zero just through negative margins, and its magnitude then counts as free.
    if (IsDefined(availableInnerMainDim))
        remainingFreeSpace = availableInnerMainDim - sizeConsumedOnCurrentLine;
    else if (sizeConsumedOnCurrentLine < 0.0f)
        remainingFreeSpace = -sizeConsumedOnCurrentLine;
    return remainingFreeSpace;
}

// Each relative child of the line at its flexed main size (the free space shared by the grow or
// the scaled shrink factors, within its limits), laid out with its cross size; the free space the
// flexing took, as a negative delta.
float LayoutPass::FlexLineChildren(const FlexLine& line, const dynamic_array<CSSNode*>& relativeChildren, float remainingFreeSpace,
                                   float totalFlexShrinkScaledFactors, float totalFlexGrowFactors)
{
    CSSNode* node = line.node;
    const CSSDirection direction = line.direction;
    const CSSFlexDirection mainAxis = line.mainAxis;
    const CSSFlexDirection crossAxis = line.crossAxis;
    const bool isMainAxisRow = line.isMainAxisRow;
    const bool isNodeFlexWrap = line.isNodeFlexWrap;
    const bool flexBasisOverflows = line.flexBasisOverflows;
    const CSSMeasureMode measureModeCrossDim = line.measureModeCrossDim;
    const float availableInnerCrossDim = line.availableInnerCrossDim;
    const bool performLayout = line.performLayout;
    float deltaFreeSpace = 0.0f;
    for (CSSNode* child : relativeChildren)
    {
        // Starts again from the bounded basis, the same figure CollectBoundedFlexItems used, so
        // that both passes agree on what a child takes beyond it.
        const float childFlexBasis = BoundAxisWithinMinAndMax(child, mainAxis, child->layout.computedFlexBasis);
        float updatedMainSize = childFlexBasis;
        if (remainingFreeSpace < 0.0f)
        {
            // Bases of 100 and 300 with shrink 1 and a shortage of 80 give scaled factors of -100
            // and -300. The ratio is 0.2, so the children lose 20 and 60 and end at 80 and 240.
            const float flexShrinkScaledFactor = -FlexShrinkOf(child) * childFlexBasis;
            if (flexShrinkScaledFactor != 0.0f)
            {
                // The total is 0 once all the shrinking items were stopped by their limits. This
                // case avoids the division and shrinks by the whole factor, after which BoundAxis
                // brings the child back up to its limit.
                const float childSize = totalFlexShrinkScaledFactors == 0.0f
                                            ? childFlexBasis + flexShrinkScaledFactor
                                            : childFlexBasis + remainingFreeSpace / totalFlexShrinkScaledFactors * flexShrinkScaledFactor;
                updatedMainSize = BoundAxis(child, mainAxis, childSize);
            }
        }
        else if (remainingFreeSpace > 0.0f)
        {
            const float flexGrowFactor = FlexGrowOf(child);
            if (flexGrowFactor != 0.0f)
                updatedMainSize = BoundAxis(child, mainAxis, childFlexBasis + remainingFreeSpace / totalFlexGrowFactors * flexGrowFactor);
        }
        // Growth makes the result negative, so the caller can add it to the original free space:
        // two children growing by 50 each return -100, and 100 free becomes 0.
        deltaFreeSpace -= updatedMainSize - childFlexBasis;

        const float marginMain = MarginForAxis(child, mainAxis);
        const float marginCross = MarginForAxis(child, crossAxis);
        float childCrossSize;
        float childMainSize = updatedMainSize + marginMain;
        CSSMeasureMode childCrossMode;
        CSSMeasureMode childMainMode = kCSSMeasureModeExactly;
        // With an aspect ratio the flexed main size fixes the cross size: in a row, 100 wide with
        // a ratio of 2 gives a height of 50, plus the margins.
        if (IsDefined(child->style.aspectRatio))
        {
            childCrossSize = isMainAxisRow ? (childMainSize - marginMain) / child->style.aspectRatio
                                           : (childMainSize - marginMain) * child->style.aspectRatio;
            childCrossMode = kCSSMeasureModeExactly;
            childCrossSize += marginCross;
        }
        else if (IsDefined(availableInnerCrossDim) && !IsStyleDimensionDefined(child, crossAxis) &&
                 measureModeCrossDim == kCSSMeasureModeExactly && !(isNodeFlexWrap && flexBasisOverflows) &&
                 AlignOfChild(node, child) == kCSSAlignStretch)
        {
            // A stretch can be settled here because the container's cross size is exact and its
            // content does not spill over onto further lines. When it does, a line's own cross
            // size is still unknown, and the next case measures the child within the available
            // size instead.
            childCrossSize = availableInnerCrossDim;
            childCrossMode = kCSSMeasureModeExactly;
        }
        else if (!IsStyleDimensionDefined(child, crossAxis))
        {
            childCrossSize = availableInnerCrossDim;
            childCrossMode = IsUndefined(childCrossSize) ? kCSSMeasureModeUndefined : kCSSMeasureModeAtMost;
        }
        else
        {
            childCrossSize = ResolvedDimension(child, kDimension[crossAxis]) + marginCross;
            childCrossMode = IsUndefined(childCrossSize) ? kCSSMeasureModeUndefined : kCSSMeasureModeExactly;
        }
        ConstrainMaxSizeForMode(child, mainAxis, childMainMode, childMainSize);
        ConstrainMaxSizeForMode(child, crossAxis, childCrossMode, childCrossSize);
        // A child that will be stretched is just measured here. AlignLineCrossAxis lays it out
        // once the line's cross size is known, and laying it out now would do the work for its
        // subtree twice.
        const bool requiresStretchLayout = !IsStyleDimensionDefined(child, crossAxis) && AlignOfChild(node, child) == kCSSAlignStretch;
        const float childWidth = isMainAxisRow ? childMainSize : childCrossSize;
        const float childHeight = isMainAxisRow ? childCrossSize : childMainSize;
        const CSSMeasureMode childWidthMode = isMainAxisRow ? childMainMode : childCrossMode;
        const CSSMeasureMode childHeightMode = isMainAxisRow ? childCrossMode : childMainMode;
        LayoutNode(child, childWidth, childHeight, direction, childWidthMode, childHeightMode, performLayout && !requiresStretchLayout);
    }
    return deltaFreeSpace;
}

// Each child's flex basis (0 for the lone flexible child), and each child placed at the start of
// the container when laying out; the sum of the outer bases.
float LayoutPass::ComputeFlexBases(CSSNode* node, CSSNode* singleFlexChild, const FlexLine& line, float availableInnerWidth,
                                   CSSMeasureMode widthMode, float availableInnerHeight, CSSMeasureMode heightMode,
                                   float availableInnerMainDim)
{
    const CSSDirection direction = line.direction;
    const CSSFlexDirection mainAxis = line.mainAxis;
    const float availableInnerCrossDim = line.availableInnerCrossDim;
    const bool performLayout = line.performLayout;
    float totalOuterFlexBasis = 0.0f;
    for (CSSNode* child : node->children)
    {
        // Resets the child's offsets for this layout, absolute children included, before the line
        // steps add to them. Measuring passes leave positions alone.
        if (performLayout)
            SetPosition(child, ResolveDirection(child, direction), availableInnerMainDim, availableInnerCrossDim);
        if (child->style.positionType == kCSSPositionTypeAbsolute)
        {
            totalOuterFlexBasis += child->layout.computedFlexBasis + MarginForAxis(child, mainAxis);
            continue;
        }
        // Its content is not measured at all. With a basis of 0, the free space its siblings leave
        // is given to it by its grow factor.
        if (child == singleFlexChild)
            child->layout.computedFlexBasis = 0.0f;
        else
            ComputeFlexBasisForChild(node, child, availableInnerWidth, widthMode, availableInnerHeight, heightMode, direction);
        totalOuterFlexBasis += child->layout.computedFlexBasis + MarginForAxis(child, mainAxis);
    }
    return totalOuterFlexBasis;
}

// The line's flexible lengths resolved: first the items that their limits stop, then the flexing
// of the rest, each child laid out at its size; the free space the line's items took, as a
// negative delta.
float LayoutPass::ResolveFlexibleLengths(const FlexLine& line, const FlexLineItems& items, float remainingFreeSpace)
{
    const CSSFlexDirection mainAxis = line.mainAxis;
    // Local copies, since the items stay constant while the stopped ones are taken out of the
    // totals.
    float totalFlexGrowFactors = items.totalFlexGrowFactors, totalFlexShrinkScaledFactors = items.totalFlexShrinkScaledFactors;
    float deltaFreeSpace = 0.0f;
    float deltaFlexShrinkScaledFactors = 0.0f, deltaFlexGrowFactors = 0.0f;
    CollectBoundedFlexItems(items.relativeChildren, mainAxis, remainingFreeSpace, totalFlexShrinkScaledFactors, totalFlexGrowFactors,
                            deltaFreeSpace, deltaFlexShrinkScaledFactors, deltaFlexGrowFactors);
    totalFlexShrinkScaledFactors += deltaFlexShrinkScaledFactors;
    totalFlexGrowFactors += deltaFlexGrowFactors;
    // Continuing the case of two growing children with one limited to 30: the free space goes from
    // 100 to 70 and the factors from 2 to 1, which leaves the whole 70 to the other child.
    remainingFreeSpace += deltaFreeSpace;

    // The first pass's delta is not added to the result, because this second pass visits the
    // stopped children again and counts what they took: -30 and -70 make -100.
    return FlexLineChildren(line, items.relativeChildren, remainingFreeSpace, totalFlexShrinkScaledFactors, totalFlexGrowFactors);
}

// Alignment on the cross axis, within the line: a stretched child laid out again at the line's
// cross size, the others placed by their alignment; absolute children by their position.
void LayoutPass::AlignLineCrossAxis(const FlexLine& line, size_t startOfLineIndex, size_t endOfLineIndex, float crossDim,
                                    float containerCrossAxis, float totalLineCrossDim, float leadingPaddingAndBorderCross)
{
    CSSNode* node = line.node;
    const CSSDirection direction = line.direction;
    const CSSFlexDirection mainAxis = line.mainAxis;
    const CSSFlexDirection crossAxis = line.crossAxis;
    const bool isMainAxisRow = line.isMainAxisRow;
    for (size_t i = startOfLineIndex; i < endOfLineIndex; ++i)
    {
        CSSNode* child = node->children[i];
        // Absolute children do not follow the line: their position is assigned from inside the
        // container's border. One without a leading offset starts there provisionally, and
        // LayoutAbsoluteChild may move it once its size is known.
        if (child->style.positionType == kCSSPositionTypeAbsolute)
        {
            if (IsLeadingPositionDefined(child, crossAxis))
                child->layout.position[kLeading[crossAxis]] =
                    LeadingPosition(child, crossAxis) + LeadingBorder(node, crossAxis) + LeadingMargin(child, crossAxis);
            else
                child->layout.position[kLeading[crossAxis]] = LeadingBorder(node, crossAxis) + LeadingMargin(child, crossAxis);
            continue;
        }
        float leadingCrossDim = leadingPaddingAndBorderCross;
        const CSSAlign alignItem = AlignOfChild(node, child);
        if (alignItem == kCSSAlignStretch)
        {
            // A stretched child with a cross size of its own keeps it and sits at the start of the
            // line. It was already laid out in FlexLineChildren, which holds back just those that
            // are laid out here.
            if (!IsStyleDimensionDefined(child, crossAxis))
            {
                // The main size is the measured one, which excludes the margins; they are added a
                // few steps on because LayoutNode expects outer sizes. The line's cross size
                // already covers the margins.
                float childMainSize = child->layout.measuredDimensions[kDimension[mainAxis]];
                float childCrossSize = IsDefined(child->style.aspectRatio)
                                           ? MarginForAxis(child, crossAxis) + (isMainAxisRow ? childMainSize / child->style.aspectRatio
                                                                                              : childMainSize * child->style.aspectRatio)
                                           : crossDim;
                childMainSize += MarginForAxis(child, mainAxis);
                CSSMeasureMode childMainMode = kCSSMeasureModeExactly, childCrossMode = kCSSMeasureModeExactly;
                ConstrainMaxSizeForMode(child, mainAxis, childMainMode, childMainSize);
                ConstrainMaxSizeForMode(child, crossAxis, childCrossMode, childCrossSize);
                const float childWidth = isMainAxisRow ? childMainSize : childCrossSize;
                const float childHeight = isMainAxisRow ? childCrossSize : childMainSize;
                LayoutNode(child, childWidth, childHeight, direction,
                           IsUndefined(childWidth) ? kCSSMeasureModeUndefined : kCSSMeasureModeExactly,
                           IsUndefined(childHeight) ? kCSSMeasureModeUndefined : kCSSMeasureModeExactly, true);
            }
        }
        else
        {
            // The space left beside the child, margins counted as part of it: in a container of
            // 100 with a child of 40, centring moves it by 30 and end alignment by 60.
            const float remainingCrossDim = containerCrossAxis - DimensionWithMargin(child, crossAxis);
            if (alignItem == kCSSAlignCenter)
                leadingCrossDim += remainingCrossDim / 2.0f;
            else if (alignItem == kCSSAlignFlexEnd)
                leadingCrossDim += remainingCrossDim;
        }
        // Adds the extents of the earlier lines and the container's leading padding and border to
        // the child's own margin and relative offset. Several lines may still be moved by
        // AlignContentLines.
        child->layout.position[kLeading[crossAxis]] += totalLineCrossDim + leadingCrossDim;
    }
}

void LayoutPass::LayoutNodeImpl(CSSNode* node, float availableWidth, float availableHeight, CSSDirection parentDirection,
                                CSSMeasureMode widthMode, CSSMeasureMode heightMode, bool performLayout)
{
    const CSSDirection direction = ResolveDirection(node, parentDirection);
    // Kept in the results because CSSNodeCalculateLayout needs the root's resolved direction after
    // the pass.
    node->layout.direction = direction;

    // A measure function takes the place of children: if a node had both, its children would not
    // be visited.
    if (node->measure != nullptr)
    {
        SetMeasuredDimensionsWithMeasureFunc(node, availableWidth, availableHeight, widthMode, heightMode);
        return;
    }
    const size_t childCount = node->children.size();
    if (childCount == 0)
    {
        SetMeasuredDimensionsForEmptyContainer(node, availableWidth, availableHeight, widthMode, heightMode);
        return;
    }
    // Just for measuring, since a real layout must go on and place the children even when the size
    // is already known.
    if (!performLayout && SetFixedMeasuredDimensions(node, availableWidth, availableHeight, widthMode, heightMode))
        return;

    const CSSFlexDirection mainAxis = ResolveFlexDirection(node->style.flexDirection, direction);
    const CSSFlexDirection crossAxis = CrossAxisOf(mainAxis, direction);
    const bool isMainAxisRow = IsRow(mainAxis);
    const bool isNodeFlexWrap = node->style.flexWrap != kCSSWrapNoWrap;
    const CSSJustify justifyContent = node->style.justifyContent;

    const float leadingPaddingAndBorderMain = LeadingPaddingAndBorder(node, mainAxis);
    const float trailingPaddingAndBorderMain = TrailingPaddingAndBorder(node, mainAxis);
    const float leadingPaddingAndBorderCross = LeadingPaddingAndBorder(node, crossAxis);
    const float paddingAndBorderAxisMain = PaddingAndBorderForAxis(node, mainAxis);
    const float paddingAndBorderAxisCross = PaddingAndBorderForAxis(node, crossAxis);
    CSSMeasureMode measureModeMainDim = isMainAxisRow ? widthMode : heightMode;
    const CSSMeasureMode measureModeCrossDim = isMainAxisRow ? heightMode : widthMode;
    const float paddingAndBorderAxisRow = isMainAxisRow ? paddingAndBorderAxisMain : paddingAndBorderAxisCross;
    const float paddingAndBorderAxisColumn = isMainAxisRow ? paddingAndBorderAxisCross : paddingAndBorderAxisMain;
    const float marginAxisRow = MarginForAxis(node, kCSSFlexDirectionRow);
    const float marginAxisColumn = MarginForAxis(node, kCSSFlexDirectionColumn);

    // An unset limit stays undefined through the subtraction, and MinOf and MaxOf then ignore it.
    // These are limits for the inside of the box, whereas the style's limits cover padding and
    // border too.
    const float minInnerWidth = node->style.minDimensions[kWidth] - paddingAndBorderAxisRow;
    const float maxInnerWidth = node->style.maxDimensions[kWidth] - paddingAndBorderAxisRow;
    const float minInnerHeight = node->style.minDimensions[kHeight] - paddingAndBorderAxisColumn;
    const float maxInnerHeight = node->style.maxDimensions[kHeight] - paddingAndBorderAxisColumn;
    const float minInnerMainDim = isMainAxisRow ? minInnerWidth : minInnerHeight;
    const float maxInnerMainDim = isMainAxisRow ? maxInnerWidth : maxInnerHeight;

    float availableInnerWidth = availableWidth - marginAxisRow - paddingAndBorderAxisRow;
    // The check keeps a free axis free: MinOf would otherwise return the maximum for it. For
    // example, 300 available with margins of 20 and padding of 40 leaves 240, and a maximum width
    // of 200 cuts that to 160.
    if (IsDefined(availableInnerWidth))
        availableInnerWidth = MaxOf(MinOf(availableInnerWidth, maxInnerWidth), minInnerWidth);
    float availableInnerHeight = availableHeight - marginAxisColumn - paddingAndBorderAxisColumn;
    if (IsDefined(availableInnerHeight))
        availableInnerHeight = MaxOf(MinOf(availableInnerHeight, maxInnerHeight), minInnerHeight);
    float availableInnerMainDim = isMainAxisRow ? availableInnerWidth : availableInnerHeight;
    const float availableInnerCrossDim = isMainAxisRow ? availableInnerHeight : availableInnerWidth;

    FlexLine line{.node = node,
                  .direction = direction,
                  .mainAxis = mainAxis,
                  .crossAxis = crossAxis,
                  .isMainAxisRow = isMainAxisRow,
                  .isNodeFlexWrap = isNodeFlexWrap,
                  .flexBasisOverflows = false,
                  .measureModeCrossDim = measureModeCrossDim,
                  .availableInnerCrossDim = availableInnerCrossDim,
                  .performLayout = performLayout};
    // In an exactly sized container, a lone child that both grows and shrinks (no other
    // flexible child after it) starts from a basis of 0.
    CSSNode* singleFlexChild = measureModeMainDim == kCSSMeasureModeExactly ? FindSingleFlexChild(node) : nullptr;

    const float totalOuterFlexBasis = ComputeFlexBases(node, singleFlexChild, line, availableInnerWidth, widthMode, availableInnerHeight,
                                                       heightMode, availableInnerMainDim);
    // An absolute child's basis (undefined unless it was once in the flow) counts here as well,
    // so that it turns the sum undefined and the container is not taken to overflow: the
    // layout that the retained-mode UI was written against wraps that way.
    const bool flexBasisOverflows = measureModeMainDim == kCSSMeasureModeUndefined ? false : totalOuterFlexBasis > availableInnerMainDim;
    line.flexBasisOverflows = flexBasisOverflows;
    // From here the available size is kept as the line width. Left at at-most, LineFreeSpace would
    // replace it with the first line's content, and the following lines would wrap against that
    // smaller size.
    if (isNodeFlexWrap && flexBasisOverflows && measureModeMainDim == kCSSMeasureModeAtMost)
        measureModeMainDim = kCSSMeasureModeExactly;

    size_t startOfLineIndex = 0, endOfLineIndex = 0;
    uint32_t lineCount = 0;
    float totalLineCrossDim = 0.0f, maxLineMainDim = 0.0f;
    // One turn per line, from gathering its children to aligning them. The order matters: flexing
    // needs the line's totals, justification needs the space left after flexing, and cross
    // alignment needs the tallest flexed child. Each turn must consume at least one child for the
    // loop to end.
    for (; endOfLineIndex < childCount; ++lineCount, startOfLineIndex = endOfLineIndex)
    {
        FlexLineItems items;
        endOfLineIndex = CollectLineItems(line, startOfLineIndex, lineCount, availableInnerMainDim, items);
        const uint32_t itemsOnLine = items.count;
        const float sizeConsumedOnCurrentLine = items.sizeConsumed;

        // When just measuring with the cross size already exact, the main size is all that is
        // missing and the bases supply it. Flexing would measure every child once more without
        // changing what is asked for.
        const bool canSkipFlex = !performLayout && measureModeCrossDim == kCSSMeasureModeExactly;
        float leadingMainDim = 0.0f, betweenMainDim = 0.0f;
        float remainingFreeSpace =
            LineFreeSpace(measureModeMainDim, minInnerMainDim, maxInnerMainDim, sizeConsumedOnCurrentLine, availableInnerMainDim);
        const float originalRemainingFreeSpace = remainingFreeSpace;
        float deltaFreeSpace = 0.0f;

        if (!canSkipFlex)
            deltaFreeSpace = ResolveFlexibleLengths(line, items, remainingFreeSpace);
        // Free space remains here when limits stop the children from taking it or when no child
        // grows; that remainder is what gets justified.
        remainingFreeSpace = originalRemainingFreeSpace + deltaFreeSpace;

        JustifyMainAxis(line, justifyContent, measureModeMainDim, availableInnerMainDim, itemsOnLine, remainingFreeSpace, leadingMainDim,
                        betweenMainDim);

        float mainDim = leadingPaddingAndBorderMain + leadingMainDim;
        float crossDim = 0.0f;
        PlaceLineMainAxis(line, startOfLineIndex, endOfLineIndex, canSkipFlex, betweenMainDim, leadingMainDim, mainDim, crossDim);
        mainDim += trailingPaddingAndBorderMain;

        float containerCrossAxis = availableInnerCrossDim;
        if (measureModeCrossDim == kCSSMeasureModeUndefined || measureModeCrossDim == kCSSMeasureModeAtMost)
            containerCrossAxis = BoundAxis(node, crossAxis, crossDim + paddingAndBorderAxisCross) - paddingAndBorderAxisCross;
        // A container that does not wrap has a single line, and with an exact cross size that line
        // fills it, so stretched children reach the full height. In a wrapping container a line
        // stays as tall as its tallest child.
        if (!isNodeFlexWrap && measureModeCrossDim == kCSSMeasureModeExactly)
            crossDim = availableInnerCrossDim;
        // The limits apply to the whole box, so padding and border are added before bounding and
        // removed after. Content of 30 with padding of 10 and a minimum height of 60 gives 50
        // inside.
        crossDim = BoundAxis(node, crossAxis, crossDim + paddingAndBorderAxisCross) - paddingAndBorderAxisCross;

        if (performLayout)
            AlignLineCrossAxis(line, startOfLineIndex, endOfLineIndex, crossDim, containerCrossAxis, totalLineCrossDim,
                               leadingPaddingAndBorderCross);
        // Sums the lines without padding and border, while maxLineMainDim already contains them.
        // The final sizes below therefore add them on the cross axis alone.
        totalLineCrossDim += crossDim;
        maxLineMainDim = MaxOf(maxLineMainDim, mainDim);
    }

    // Several lines share the cross axis by the container's align-content.
    if (performLayout && lineCount > 1 && IsDefined(availableInnerCrossDim))
        AlignContentLines(node, lineCount, availableInnerCrossDim, totalLineCrossDim, leadingPaddingAndBorderCross, mainAxis, crossAxis,
                          direction);

    // Right for exact axes. A free or at-most axis gets a provisional value here, which the
    // branches below replace with one based on the content.
    node->layout.measuredDimensions[kWidth] = BoundAxis(node, kCSSFlexDirectionRow, availableWidth - marginAxisRow);
    node->layout.measuredDimensions[kHeight] = BoundAxis(node, kCSSFlexDirectionColumn, availableHeight - marginAxisColumn);
    const bool scrolls = node->style.overflow == kCSSOverflowScroll;
    // The container hugs its longest line. Without scrolling the available size is no cap, so
    // content larger than an at-most limit makes the box larger. A scrolling box is capped:
    // content of 500 in an available 200 gives 200, never less than its padding and border.
    if (measureModeMainDim == kCSSMeasureModeUndefined || (!scrolls && measureModeMainDim == kCSSMeasureModeAtMost))
        node->layout.measuredDimensions[kDimension[mainAxis]] = BoundAxis(node, mainAxis, maxLineMainDim);
    else if (measureModeMainDim == kCSSMeasureModeAtMost && scrolls)
        node->layout.measuredDimensions[kDimension[mainAxis]] =
            MaxOf(MinOf(availableInnerMainDim + paddingAndBorderAxisMain, BoundAxisWithinMinAndMax(node, mainAxis, maxLineMainDim)),
                  paddingAndBorderAxisMain);
    if (measureModeCrossDim == kCSSMeasureModeUndefined || (!scrolls && measureModeCrossDim == kCSSMeasureModeAtMost))
        node->layout.measuredDimensions[kDimension[crossAxis]] = BoundAxis(node, crossAxis, totalLineCrossDim + paddingAndBorderAxisCross);
    else if (measureModeCrossDim == kCSSMeasureModeAtMost && scrolls)
        node->layout.measuredDimensions[kDimension[crossAxis]] =
            MaxOf(MinOf(availableInnerCrossDim + paddingAndBorderAxisCross,
                        BoundAxisWithinMinAndMax(node, crossAxis, totalLineCrossDim + paddingAndBorderAxisCross)),
                  paddingAndBorderAxisCross);

    // Comes last because far-edge offsets and reversed axes are both worked out from the
    // container's size set just above.
    if (performLayout)
        PlaceAbsoluteAndReversedChildren(node, availableInnerWidth, isMainAxisRow ? measureModeMainDim : measureModeCrossDim, mainAxis,
                                         crossAxis, direction);
}

// The lines of a wrapped container spread over its cross axis by its align-content, and each
// line's children placed (stretched ones laid out again) within their line.
void LayoutPass::AlignContentLines(CSSNode* node, uint32_t lineCount, float availableInnerCrossDim, float totalLineCrossDim,
                                   float leadingPaddingAndBorderCross, CSSFlexDirection mainAxis, CSSFlexDirection crossAxis,
                                   CSSDirection direction)
{
    const size_t childCount = node->children.size();
    const bool isMainAxisRow = IsRow(mainAxis);
    const float remainingAlignContentDim = availableInnerCrossDim - totalLineCrossDim;
    float crossDimLead = 0.0f;
    float currentLead = leadingPaddingAndBorderCross;
    switch (node->style.alignContent)
    {
        // The leftover can be negative when the lines overflow; end and centre then move them back
        // past the start edge, while stretch adds nothing.
        case kCSSAlignFlexEnd: currentLead += remainingAlignContentDim; break;
        case kCSSAlignCenter: currentLead += remainingAlignContentDim / 2.0f; break;
        case kCSSAlignStretch:
            if (availableInnerCrossDim > totalLineCrossDim)
                crossDimLead = remainingAlignContentDim / static_cast<float>(lineCount);
            break;
        case kCSSAlignAuto:
        case kCSSAlignFlexStart: break;
    }
    size_t endIndex = 0;
    for (uint32_t line = 0; line < lineCount; ++line)
    {
        const size_t startIndex = endIndex;
        size_t ii = startIndex;
        float lineHeight = 0.0f;
        // Recovers the range of the line from the lineIndex stored by CollectLineItems. Absolute
        // children are passed over without ending the line, so a range can contain them and the
        // next loop skips them again.
        for (; ii < childCount; ++ii)
        {
            const CSSNode* child = node->children[ii];
            if (child->style.positionType != kCSSPositionTypeRelative)
                continue;
            if (child->layout.lineIndex != line)
                break;
            if (IsLayoutDimensionDefined(child, crossAxis))
                lineHeight = MaxOf(lineHeight, child->layout.measuredDimensions[kDimension[crossAxis]] + MarginForAxis(child, crossAxis));
        }
        endIndex = ii;
        lineHeight += crossDimLead;
        // The positions are assigned here and replace what AlignLineCrossAxis worked out, because
        // each line may have moved and grown since then.
        for (ii = startIndex; ii < endIndex; ++ii)
        {
            CSSNode* child = node->children[ii];
            if (child->style.positionType != kCSSPositionTypeRelative)
                continue;
            switch (AlignOfChild(node, child))
            {
                case kCSSAlignFlexStart: child->layout.position[kLeading[crossAxis]] = currentLead + LeadingMargin(child, crossAxis); break;
                case kCSSAlignFlexEnd:
                    child->layout.position[kLeading[crossAxis]] = currentLead + lineHeight - TrailingMargin(child, crossAxis) -
                                                                  child->layout.measuredDimensions[kDimension[crossAxis]];
                    break;
                case kCSSAlignCenter:
                    // Centres the box itself in the line: a line starting at 10 with a height of
                    // 50 puts a child of 20 at 25.
                    child->layout.position[kLeading[crossAxis]] =
                        currentLead + (lineHeight - child->layout.measuredDimensions[kDimension[crossAxis]]) / 2.0f;
                    break;
                case kCSSAlignStretch:
                    child->layout.position[kLeading[crossAxis]] = currentLead + LeadingMargin(child, crossAxis);
                    if (!IsStyleDimensionDefined(child, crossAxis))
                    {
                        const float childWidth =
                            isMainAxisRow ? child->layout.measuredDimensions[kWidth] + MarginForAxis(child, mainAxis) : lineHeight;
                        const float childHeight =
                            !isMainAxisRow ? child->layout.measuredDimensions[kHeight] + MarginForAxis(child, crossAxis) : lineHeight;
                        // The line may have grown since the child was stretched, so it is laid out
                        // again at the line's size. A child that already has both sizes, within
                        // the tolerance, is left alone.
                        if (!(InexactEquals(childWidth, child->layout.measuredDimensions[kWidth]) &&
                              InexactEquals(childHeight, child->layout.measuredDimensions[kHeight])))
                            LayoutNode(child, childWidth, childHeight, direction, kCSSMeasureModeExactly, kCSSMeasureModeExactly, true);
                    }
                    break;
                // Can come up when the container's alignItems is itself auto; the child stays
                // where AlignLineCrossAxis put it.
                case kCSSAlignAuto: break;
            }
        }
        currentLead += lineHeight;
    }
}

// After the flow: the absolute children laid out, then every child's trailing position on a
// reversed axis.
void LayoutPass::PlaceAbsoluteAndReversedChildren(CSSNode* node, float availableInnerWidth, CSSMeasureMode absoluteWidthMode,
                                                  CSSFlexDirection mainAxis, CSSFlexDirection crossAxis, CSSDirection direction)
{
    // Absolute children first, since the trailing offsets below are taken from each child's
    // measured size and leading position, theirs included.
    for (CSSNode* child : node->children)
        if (child->style.positionType == kCSSPositionTypeAbsolute)
            LayoutAbsoluteChild(node, child, availableInnerWidth, absoluteWidthMode, direction);
    const bool needsMainTrailing = mainAxis == kCSSFlexDirectionRowReverse || mainAxis == kCSSFlexDirectionColumnReverse;
    const bool needsCrossTrailing = crossAxis == kCSSFlexDirectionRowReverse || crossAxis == kCSSFlexDirectionColumnReverse;
    // On a reversed axis the steps so far wrote right or bottom offsets. This derives left and top
    // from them, which are the ones RoundToPixelGrid reads.
    if (needsMainTrailing || needsCrossTrailing)
        for (CSSNode* child : node->children)
        {
            if (needsMainTrailing)
                SetChildTrailingPosition(node, child, mainAxis);
            if (needsCrossTrailing)
                SetChildTrailingPosition(node, child, crossAxis);
        }
}

float RoundValueToPixelGrid(float value, bool forceCeil, bool forceFloor)
{
    // Values within the tolerance of a whole number are settled first, so that a tiny arithmetic
    // error does not cost a point: 3.00001 stays 3 even when rounding up is forced. After that 2.3
    // forced up gives 3, 2.7 forced down gives 2, and without force 2.4 gives 2 and 2.5 gives 3.
    float fraction = std::fmod(value, 1.0f);
    if (InexactEquals(fraction, 0.0f))
        return value - fraction;
    if (InexactEquals(fraction, 1.0f))
        return value - fraction + 1.0f;
    if (forceCeil)
        return value - fraction + 1.0f;
    if (forceFloor)
        return value - fraction;
    return value - fraction + (fraction >= 0.5f ? 1.0f : 0.0f);
}

// Snaps each box's edges (in the root's space) to whole points, so that neighbours share their
// edges; a measured leaf's size is rounded outward so that its content fits.
void RoundToPixelGrid(CSSNode* node, float absoluteLeft, float absoluteTop)
{
    // The unrounded values are read before anything is overwritten, and the children receive the
    // unrounded origin, so rounding errors do not build up with depth.
    const float nodeLeft = node->layout.position[kCSSEdgeLeft], nodeTop = node->layout.position[kCSSEdgeTop];
    const float nodeWidth = node->layout.dimensions[kWidth], nodeHeight = node->layout.dimensions[kHeight];
    const float absoluteNodeLeft = absoluteLeft + nodeLeft, absoluteNodeTop = absoluteTop + nodeTop;
    const float absoluteNodeRight = absoluteNodeLeft + nodeWidth, absoluteNodeBottom = absoluteNodeTop + nodeHeight;
    const bool textRounding = node->measure != nullptr;
    node->layout.position[kCSSEdgeLeft] = RoundValueToPixelGrid(nodeLeft, false, textRounding);
    node->layout.position[kCSSEdgeTop] = RoundValueToPixelGrid(nodeTop, false, textRounding);
    const float widthFraction = std::fmod(nodeWidth, 1.0f), heightFraction = std::fmod(nodeHeight, 1.0f);
    const bool fractionalWidth = !InexactEquals(widthFraction, 0.0f) && !InexactEquals(widthFraction, 1.0f);
    const bool fractionalHeight = !InexactEquals(heightFraction, 0.0f) && !InexactEquals(heightFraction, 1.0f);
    // The size is the difference of two rounded edges rather than a rounded size. Three siblings
    // of 33.33 across 100 have edges at 0, 33, 67 and 100, so they become 33, 34 and 33 wide with
    // no gap. A measured leaf at 10.4 with width 20.3 spans 10 to 31; with a whole width of 20 it
    // stays 20.
    node->layout.dimensions[kWidth] =
        RoundValueToPixelGrid(absoluteNodeRight, textRounding && fractionalWidth, textRounding && !fractionalWidth) -
        RoundValueToPixelGrid(absoluteNodeLeft, false, textRounding);
    node->layout.dimensions[kHeight] =
        RoundValueToPixelGrid(absoluteNodeBottom, textRounding && fractionalHeight, textRounding && !fractionalHeight) -
        RoundValueToPixelGrid(absoluteNodeTop, false, textRounding);
    for (CSSNode* child : node->children)
        RoundToPixelGrid(child, absoluteNodeLeft, absoluteNodeTop);
}
} // namespace

void CSSNodeCalculateLayout(CSSNode* node, float availableWidth, float availableHeight, CSSDirection parentDirection)
{
    // Read once, so the test for unchanged inputs, the rounding step and the stored value agree.
    // Switching the feature makes the stored value differ, which forces a new layout.
    const bool rounded = CSSLayoutIsExperimentalFeatureEnabled(kCSSExperimentalFeatureRounding);
    // Nothing changed since the last layout with these inputs: the results stand.
    if (!node->isDirty && InexactEquals(node->layout.lastWidth, availableWidth) &&
        InexactEquals(node->layout.lastHeight, availableHeight) && node->layout.lastDirection == parentDirection &&
        node->layout.lastRounded == rounded && IsDefined(node->layout.dimensions[kWidth]))
        return;
    // The root has no parent to supply its constraints, so they are made here: its own style size
    // first, then its maximum, then the size passed in.
    float width = availableWidth, height = availableHeight;
    CSSMeasureMode widthMode = kCSSMeasureModeUndefined, heightMode = kCSSMeasureModeUndefined;
    if (IsStyleDimensionDefined(node, kCSSFlexDirectionRow))
    {
        // The margin is added because LayoutNodeImpl takes it off again: a width of 100 with
        // margins of 10 is passed as 110 and comes out as 100.
        width = ResolvedDimension(node, kWidth) + MarginForAxis(node, kCSSFlexDirectionRow);
        widthMode = kCSSMeasureModeExactly;
    }
    else if (node->style.maxDimensions[kWidth] >= 0.0f)
    {
        // The maximum takes the place of the available size instead of being combined with it: 800
        // available and a maximum of 500 means at most 500. An undefined maximum fails the
        // comparison and leaves the available size in force.
        width = node->style.maxDimensions[kWidth];
        widthMode = kCSSMeasureModeAtMost;
    }
    else
        widthMode = IsUndefined(width) ? kCSSMeasureModeUndefined : kCSSMeasureModeExactly;
    // The height follows the same three choices independently, so the root can be exact on one
    // axis and free on the other.
    if (IsStyleDimensionDefined(node, kCSSFlexDirectionColumn))
    {
        height = ResolvedDimension(node, kHeight) + MarginForAxis(node, kCSSFlexDirectionColumn);
        heightMode = kCSSMeasureModeExactly;
    }
    else if (node->style.maxDimensions[kHeight] >= 0.0f)
    {
        height = node->style.maxDimensions[kHeight];
        heightMode = kCSSMeasureModeAtMost;
    }
    else
        heightMode = IsUndefined(height) ? kCSSMeasureModeUndefined : kCSSMeasureModeExactly;

    // Must precede the pass: with an unchanged number, nodes would answer from entries made before
    // the latest style changes.
    ++s_LayoutGeneration;
    LayoutPass pass;
    pass.LayoutNode(node, width, height, parentDirection, widthMode, heightMode, true);
    // No parent places the root, so it gets its own margins and relative offset here. Rounding
    // reads those positions, which is why it comes after.
    SetPosition(node, node->layout.direction, availableWidth, availableHeight);
    // Whole points only while the rounding feature is on; it is off at start.
    if (rounded)
        RoundToPixelGrid(node, 0.0f, 0.0f);
    // Stores the arguments as passed, not the constraints made from them, because the check at the
    // top compares against the next call's arguments.
    node->layout.lastWidth = availableWidth;
    node->layout.lastHeight = availableHeight;
    node->layout.lastDirection = parentDirection;
    node->layout.lastRounded = rounded;
}
} // namespace morix
