// The layout's nodes: making and freeing them, the tree, dirty marking and the style and
// layout accessors. The layout pass itself is FlexLayout.cpp.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Modules/IMGUI/Flexbox/FlexLayout.h"

namespace morix
{
namespace
{
// NaN is the one mark for "unset" in styles and results alike. NaN compares unequal even to
// itself, so these fields must be tested with std::isnan or SameValue; a plain == would never find
// one unset.
constexpr float kUnsetValue = std::numeric_limits<float>::quiet_NaN();
// A plain counter with no locking, which relies on nodes being made and freed on one thread.
int32_t s_InstanceCount = 0;
bool s_ExperimentalFeatures[kCSSExperimentalFeatureCount] = {};

// NaN equals NaN here: setting an undefined value again changes nothing.
bool SameValue(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Climbs from the node to the root and stops at the first node already dirty. The early stop
// relies on a rule: a dirty node under a parent has only dirty ancestors. So with root > A > B, a
// first change to B marks B, A and root, and a second change to B ends at once. Code that clears
// the flag on an ancestor but leaves it on a descendant would hide later changes from the root.
void MarkDirtyUpwards(CSSNode* node)
{
    for (; node != nullptr && !node->isDirty; node = node->parent)
    {
        node->isDirty = true;
        // The stored basis goes with the flag, since a change below can alter the size each
        // ancestor's basis came from.
        node->layout.computedFlexBasis = kUnsetValue;
    }
}

// For the enum fields, where plain != is enough. T is deduced from both the field and the value,
// so the two must have exactly the same type.
template<typename T>
void SetField(CSSNode* node, T& field, T value)
{
    if (field != value)
    {
        field = value;
        MarkDirtyUpwards(node);
    }
}
// Kept apart from SetField because of NaN: with !=, writing NaN over NaN would count as a change
// and dirty the whole path to the root each time.
void SetFloat(CSSNode* node, float& field, float value)
{
    if (!SameValue(field, value))
    {
        field = value;
        MarkDirtyUpwards(node);
    }
}
// Guards the array index in the edge accessors. kCSSEdgeCount is itself an enumerator but lies one
// past the last slot, so it is refused.
bool ValidEdge(CSSEdge edge) { return edge >= kCSSEdgeLeft && edge < kCSSEdgeCount; }
} // namespace

// Only the floats are filled here; the enum fields take their defaults from the declaration. A
// float added to the style needs a line here too, or it starts with an indeterminate value.
CSSStyle::CSSStyle()
{
    flex = flexGrow = flexShrink = flexBasis = aspectRatio = kUnsetValue;
    for (int i = 0; i < kCSSEdgeCount; ++i)
        margin[i] = position[i] = padding[i] = border[i] = kUnsetValue;
    for (int i = 0; i < 2; ++i)
        dimensions[i] = minDimensions[i] = maxDimensions[i] = kUnsetValue;
}

// CSSNodeCopyStyle decides by this whether anything changed, so a field added to CSSStyle must be
// compared here as well, or copying a style that differs only in that field would do nothing.
bool CSSStyle::operator==(const CSSStyle& other) const
{
    if (direction != other.direction || flexDirection != other.flexDirection || justifyContent != other.justifyContent ||
        alignContent != other.alignContent || alignItems != other.alignItems || alignSelf != other.alignSelf ||
        positionType != other.positionType || flexWrap != other.flexWrap || overflow != other.overflow)
        return false;
    // The two lists are compared slot by slot, so both must name the same fields in the same
    // order. SameValue makes two default styles equal although all of their floats are NaN.
    const float* const mine[] = {&flex, &flexGrow, &flexShrink, &flexBasis, &aspectRatio};
    const float* const theirs[] = {&other.flex, &other.flexGrow, &other.flexShrink, &other.flexBasis, &other.aspectRatio};
    for (size_t i = 0; i < std::size(mine); ++i)
        if (!SameValue(*mine[i], *theirs[i]))
            return false;
    for (int i = 0; i < kCSSEdgeCount; ++i)
        if (!SameValue(margin[i], other.margin[i]) || !SameValue(position[i], other.position[i]) ||
            !SameValue(padding[i], other.padding[i]) || !SameValue(border[i], other.border[i]))
            return false;
    for (int i = 0; i < 2; ++i)
        if (!SameValue(dimensions[i], other.dimensions[i]) || !SameValue(minDimensions[i], other.minDimensions[i]) ||
            !SameValue(maxDimensions[i], other.maxDimensions[i]))
            return false;
    return true;
}

// Positions start at 0 but sizes at NaN, so a node never laid out can be told from one laid out to
// zero size. The cache entries get no values here; measurementCount at 0 and hasLaidOut at false
// are what say that none of them may be read yet.
CSSLayoutResult::CSSLayoutResult()
{
    dimensions[0] = dimensions[1] = kUnsetValue;
    measuredDimensions[0] = measuredDimensions[1] = kUnsetValue;
    computedFlexBasis = kUnsetValue;
    lastWidth = lastHeight = kUnsetValue;
}

// The child array is given the same memory label as the nodes themselves.
CSSNode::CSSNode() : children(kMemEditorGui) {}

CSSNode* CSSNodeNew()
{
    ++s_InstanceCount;
    // The label must match the one in CSSNodeFreeInternal's MORIX_DELETE.
    return MORIX_NEW(CSSNode, kMemEditorGui);
}

// Leaves parent, children and the instance count alone. That is why CSSNodeCanReset refuses a node
// still attached on either side: a reset node would otherwise be clean and styleless yet still
// linked into a tree.
void CSSNodeInit(CSSNode* node)
{
    node->style = CSSStyle();
    node->layout = CSSLayoutResult();
    node->measure = nullptr;
    node->context = nullptr;
    node->isDirty = false;
    node->hasNewLayout = true;
}

void CSSNodeFreeInternal(CSSNode* node)
{
    // Unlinking comes first, while the node is still alive, so the parent never holds a pointer to
    // freed memory. It also marks the parent and its ancestors dirty.
    if (node->parent != nullptr)
        CSSNodeRemoveChild(node->parent, node);
    // Children are not freed with the node. Each becomes the root of its own subtree, and whoever
    // holds it must still free it; clearing the back pointer keeps it from climbing into freed
    // memory.
    for (CSSNode* child : node->children)
        child->parent = nullptr;
    node->children.clear();
    MORIX_DELETE(node, kMemEditorGui);
    --s_InstanceCount;
}

void CSSNodeResetInternal(CSSNode* node) { CSSNodeInit(node); }

int32_t CSSNodeGetInstanceCount() { return s_InstanceCount; }

// The switches are shared by all trees, and changing one marks no node dirty. An unknown feature
// number is ignored here and reads as off below.
void CSSLayoutSetExperimentalFeatureEnabled(int32_t feature, int32_t enabled)
{
    if (feature >= 0 && feature < kCSSExperimentalFeatureCount)
        s_ExperimentalFeatures[feature] = enabled != 0;
}
bool CSSLayoutIsExperimentalFeatureEnabled(int32_t feature)
{
    return feature >= 0 && feature < kCSSExperimentalFeatureCount && s_ExperimentalFeatures[feature];
}

const char* CSSNodeCanInsertChild(const CSSNode* node, const CSSNode* child)
{
    if (node->measure != nullptr)
        return "Cannot add child: Nodes with measure functions cannot have children.";
    if (child->parent != nullptr)
        return "Child already has a parent, it must be removed first.";
    // The walk begins at the node itself, so inserting a node into itself is caught too. The
    // parent check above does not cover this case: with root R over A, inserting R under A passes
    // it because R has no parent, and the walk A, R then finds the match. A cycle would make this
    // walk and PrintNode's recursion endless.
    for (const CSSNode* up = node; up != nullptr; up = up->parent)
        if (up == child)
            return "Cannot add child: a node cannot be a child of itself or of its own descendants.";
    return nullptr;
}
// The mirror of the first check in CSSNodeCanInsertChild; together they keep a node from having
// both a measure function and children, whichever is asked for first.
const char* CSSNodeCanSetMeasureFunc(const CSSNode* node)
{
    return node->children.empty() ? nullptr : "Cannot set measure function: Nodes with measure functions cannot have children.";
}
const char* CSSNodeCanReset(const CSSNode* node)
{
    if (!node->children.empty())
        return "Cannot reset a node which still has children attached";
    if (node->parent != nullptr)
        return "Cannot reset a node still attached to a parent";
    return nullptr;
}
// Style and tree changes mark nodes dirty by themselves. What a measure function measures lies
// outside the tree, so only such a leaf has a reason to be marked by hand.
const char* CSSNodeCanMarkDirty(const CSSNode* node)
{
    return node->measure != nullptr ? nullptr : "Only leaf nodes with custom measure functions should manually mark themselves as dirty";
}

void CSSNodeInsertChild(CSSNode* node, CSSNode* child, uint32_t index)
{
    // Clamped to the end: with 2 children, index 7 becomes 2 and appends.
    const size_t at = index < node->children.size() ? index : node->children.size();
    node->children.insert(node->children.begin() + at, child);
    child->parent = node;
    // Marking starts at the new parent, not the child. This also keeps the rule MarkDirtyUpwards
    // depends on when a child arrives already dirty, because its new ancestors are then dirty as
    // well.
    MarkDirtyUpwards(node);
}

void CSSNodeRemoveChild(CSSNode* node, CSSNode* child)
{
    for (size_t i = 0; i < node->children.size(); ++i)
        if (node->children[i] == child)
        {
            node->children.erase(node->children.begin() + i);
            child->parent = nullptr;
            MarkDirtyUpwards(node);
            // Leaving at once matters, since the erase has shifted the later children down. The
            // removed child keeps its own style, layout and dirty flag.
            return;
        }
}

CSSNode* CSSNodeGetChild(CSSNode* node, uint32_t index) { return index < node->children.size() ? node->children[index] : nullptr; }
uint32_t CSSNodeChildCount(CSSNode* node) { return static_cast<uint32_t>(node->children.size()); }

void CSSNodeMarkDirty(CSSNode* node) { MarkDirtyUpwards(node); }
bool CSSNodeIsDirty(CSSNode* node) { return node->isDirty; }
bool CSSValueIsUndefined(float value) { return std::isnan(value); }

// Copies the style alone; children, measure function, context and layout stay the destination's
// own. Equal styles leave it clean.
void CSSNodeCopyStyle(CSSNode* destination, CSSNode* source)
{
    if (!(destination->style == source->style))
    {
        destination->style = source->style;
        MarkDirtyUpwards(destination);
    }
}

void CSSNodeSetContext(CSSNode* node, void* context) { node->context = context; }
void* CSSNodeGetContext(CSSNode* node) { return node->context; }
void CSSNodeSetMeasureFunc(CSSNode* node, CSSMeasureFunc measure) { node->measure = measure; }
CSSMeasureFunc CSSNodeGetMeasureFunc(CSSNode* node) { return node->measure; }
void CSSNodeSetHasNewLayout(CSSNode* node, int32_t hasNewLayout) { node->hasNewLayout = hasNewLayout != 0; }
bool CSSNodeGetHasNewLayout(CSSNode* node) { return node->hasNewLayout; }

namespace
{
// These tables are indexed by enumerator value, so their order must follow the enums in the
// header: kCSSJustifySpaceBetween is 3 and picks "space-between".
const char* const kDirectionNames[] = {"inherit", "ltr", "rtl"};
const char* const kFlexDirectionNames[] = {"column", "column-reverse", "row", "row-reverse"};
const char* const kJustifyNames[] = {"flex-start", "center", "flex-end", "space-between", "space-around"};
const char* const kAlignNames[] = {"auto", "flex-start", "center", "flex-end", "stretch"};
const char* const kEdgeNames[] = {"left", "top", "right", "bottom", "start", "end", "horizontal", "vertical", "all"};

// N comes from the table itself, so the bound follows its length. The test for negatives must come
// before the cast to size_t, and a value outside the table prints as "?".
template<size_t N>
const char* NameOf(const char* const (&names)[N], int32_t value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : "?";
}

void AppendFormat(String& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(String& text, const char* format, ...)
{
    // One call adds at most 127 characters; vsnprintf cuts longer text to fit and still ends it
    // with a zero.
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    text += buffer;
}

// Builds the text depth first, two spaces per level. With only the children option, a root with
// one leaf gives "{children: [", then "  {}" on its own line, then "]}".
void PrintNode(String& text, const CSSNode* node, int32_t options, int depth)
{
    for (int i = 0; i < depth; ++i)
        text += "  ";
    text += "{";
    if ((options & kCSSPrintOptionsLayout) != 0)
        AppendFormat(text, "layout: {left: %g, top: %g, width: %g, height: %g}, ", node->layout.position[kCSSEdgeLeft],
                     node->layout.position[kCSSEdgeTop], node->layout.dimensions[0], node->layout.dimensions[1]);
    if ((options & kCSSPrintOptionsStyle) != 0)
    {
        const CSSStyle& style = node->style;
        AppendFormat(text, "direction: %s, flexDirection: %s, justifyContent: %s, alignItems: %s, alignSelf: %s, ",
                     NameOf(kDirectionNames, style.direction), NameOf(kFlexDirectionNames, style.flexDirection),
                     NameOf(kJustifyNames, style.justifyContent), NameOf(kAlignNames, style.alignItems), NameOf(kAlignNames, style.alignSelf));
        // Paired by index with the kinds below. Edges print as stored, so a margin set through
        // kCSSEdgeAll appears as "margin-all" and is not spread over the four sides.
        const float* const edges[] = {style.margin, style.padding, style.border, style.position};
        const char* const edgeKinds[] = {"margin", "padding", "border", "position"};
        for (size_t kind = 0; kind < std::size(edges); ++kind)
            for (int edge = 0; edge < kCSSEdgeCount; ++edge)
                if (!std::isnan(edges[kind][edge]))
                    AppendFormat(text, "%s-%s: %g, ", edgeKinds[kind], kEdgeNames[edge], edges[kind][edge]);
        if (!std::isnan(style.dimensions[0]))
            AppendFormat(text, "width: %g, ", style.dimensions[0]);
        if (!std::isnan(style.dimensions[1]))
            AppendFormat(text, "height: %g, ", style.dimensions[1]);
        if (node->measure != nullptr)
            text += "measure, ";
    }
    // The conditional binds tighter than +=, so one of the two strings is appended. The test below
    // must stay its exact opposite, or the brackets would not balance.
    text += node->children.empty() || (options & kCSSPrintOptionsChildren) == 0 ? "}\n" : "children: [\n";
    if (!node->children.empty() && (options & kCSSPrintOptionsChildren) != 0)
    {
        for (const CSSNode* child : node->children)
            PrintNode(text, child, options, depth + 1);
        for (int i = 0; i < depth; ++i)
            text += "  ";
        text += "]}\n";
    }
}
} // namespace

// The whole tree goes out as one log message. The text is passed as an argument, so a percent sign
// in it would not be read as a format.
void CSSNodePrint(CSSNode* node, int32_t options)
{
    String text;
    PrintNode(text, node, options, 0);
    MORIX_LOG_INFO("%s", text.c_str());
}

// Both accessors come from one field name, so a setter and its getter cannot drift apart, and each
// setter gets its dirty marking through SetField.
#define MORIX_CSS_ENUM_STYLE(Name, Type, field)                                                                                            \
    void CSSNodeStyleSet##Name(CSSNode* node, Type value) { SetField(node, node->style.field, value); }                                    \
    Type CSSNodeStyleGet##Name(CSSNode* node) { return node->style.field; }
MORIX_CSS_ENUM_STYLE(Direction, CSSDirection, direction)
MORIX_CSS_ENUM_STYLE(FlexDirection, CSSFlexDirection, flexDirection)
MORIX_CSS_ENUM_STYLE(JustifyContent, CSSJustify, justifyContent)
MORIX_CSS_ENUM_STYLE(AlignContent, CSSAlign, alignContent)
MORIX_CSS_ENUM_STYLE(AlignItems, CSSAlign, alignItems)
MORIX_CSS_ENUM_STYLE(AlignSelf, CSSAlign, alignSelf)
MORIX_CSS_ENUM_STYLE(PositionType, CSSPositionType, positionType)
MORIX_CSS_ENUM_STYLE(FlexWrap, CSSWrap, flexWrap)
MORIX_CSS_ENUM_STYLE(Overflow, CSSOverflow, overflow)
#undef MORIX_CSS_ENUM_STYLE

void CSSNodeStyleSetFlex(CSSNode* node, float value) { SetFloat(node, node->style.flex, value); }
void CSSNodeStyleSetFlexGrow(CSSNode* node, float value) { SetFloat(node, node->style.flexGrow, value); }
// Only the answer turns to 0; the field stays NaN, so unset and an explicit 0 remain different to
// style comparison. Setting 0 on an unset field therefore dirties the node although this getter
// reads the same before and after.
float CSSNodeStyleGetFlexGrow(CSSNode* node) { return std::isnan(node->style.flexGrow) ? 0.0f : node->style.flexGrow; }
void CSSNodeStyleSetFlexShrink(CSSNode* node, float value) { SetFloat(node, node->style.flexShrink, value); }
float CSSNodeStyleGetFlexShrink(CSSNode* node) { return std::isnan(node->style.flexShrink) ? 0.0f : node->style.flexShrink; }

// The field argument is pasted after "node->style.", so it may carry a subscript such as
// dimensions[0]. These getters return NaN while unset, unlike grow and shrink.
#define MORIX_CSS_FLOAT_STYLE(Name, field)                                                                                                 \
    void CSSNodeStyleSet##Name(CSSNode* node, float value) { SetFloat(node, node->style.field, value); }                                   \
    float CSSNodeStyleGet##Name(CSSNode* node) { return node->style.field; }
MORIX_CSS_FLOAT_STYLE(FlexBasis, flexBasis)
MORIX_CSS_FLOAT_STYLE(Width, dimensions[0])
MORIX_CSS_FLOAT_STYLE(Height, dimensions[1])
MORIX_CSS_FLOAT_STYLE(MinWidth, minDimensions[0])
MORIX_CSS_FLOAT_STYLE(MinHeight, minDimensions[1])
MORIX_CSS_FLOAT_STYLE(MaxWidth, maxDimensions[0])
MORIX_CSS_FLOAT_STYLE(MaxHeight, maxDimensions[1])
MORIX_CSS_FLOAT_STYLE(AspectRatio, aspectRatio)
#undef MORIX_CSS_FLOAT_STYLE

#define MORIX_CSS_EDGE_STYLE(Name, field)                                                                                                  \
    void CSSNodeStyleSet##Name(CSSNode* node, CSSEdge edge, float value)                                                                   \
    {                                                                                                                                      \
        if (ValidEdge(edge))                                                                                                               \
            SetFloat(node, node->style.field[edge], value);                                                                                \
    }                                                                                                                                      \
    float CSSNodeStyleGet##Name(CSSNode* node, CSSEdge edge) { return ValidEdge(edge) ? node->style.field[edge] : kUnsetValue; }
MORIX_CSS_EDGE_STYLE(Position, position)
MORIX_CSS_EDGE_STYLE(Margin, margin)
MORIX_CSS_EDGE_STYLE(Padding, padding)
MORIX_CSS_EDGE_STYLE(Border, border)
#undef MORIX_CSS_EDGE_STYLE

float CSSNodeLayoutGetLeft(CSSNode* node) { return node->layout.position[kCSSEdgeLeft]; }
float CSSNodeLayoutGetTop(CSSNode* node) { return node->layout.position[kCSSEdgeTop]; }
float CSSNodeLayoutGetRight(CSSNode* node) { return node->layout.position[kCSSEdgeRight]; }
float CSSNodeLayoutGetBottom(CSSNode* node) { return node->layout.position[kCSSEdgeBottom]; }
// Reads NaN until a layout has written it, while the position getters read 0.
float CSSNodeLayoutGetWidth(CSSNode* node) { return node->layout.dimensions[0]; }
float CSSNodeLayoutGetHeight(CSSNode* node) { return node->layout.dimensions[1]; }
CSSDirection CSSNodeLayoutGetDirection(CSSNode* node) { return node->layout.direction; }
} // namespace morix
