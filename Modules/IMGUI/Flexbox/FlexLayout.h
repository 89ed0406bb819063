#pragma once
// The flexbox layout behind the retained-mode UI's layout classes: nodes with a CSS style
// (flex direction, justification, alignment, wrapping, flexible lengths, margins, paddings,
// borders, positions, sizes with their limits), optional measure functions for leaves, and
// CSSNodeCalculateLayout, which lays a tree out by the CSS flexbox rules as the retained-mode
// UI has always seen them. Results are exact unless the rounding feature is on
// (kCSSExperimentalFeatureRounding, off at start): then every box's edges snap to whole points
// and a measured leaf's size rounds outward. Lengths are points; NaN is "undefined" (auto for
// sizes and flex basis).
//
// These functions trust their arguments: a null node or a misuse that breaks the tree's rules
// (a child added twice, children under a measured leaf) is refused by the scripting bindings
// before it gets here (CSSLayoutBindings.cpp; CSSNodeCanInsertChild and its peers say whether a
// call is allowed). Main thread only; a measure function runs on the thread that called
// CSSNodeCalculateLayout.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
enum CSSDirection : int32_t
{
    kCSSDirectionInherit,
    kCSSDirectionLTR,
    kCSSDirectionRTL,
};
enum CSSFlexDirection : int32_t
{
    kCSSFlexDirectionColumn,
    kCSSFlexDirectionColumnReverse,
    kCSSFlexDirectionRow,
    kCSSFlexDirectionRowReverse,
};
enum CSSJustify : int32_t
{
    kCSSJustifyFlexStart,
    kCSSJustifyCenter,
    kCSSJustifyFlexEnd,
    kCSSJustifySpaceBetween,
    kCSSJustifySpaceAround,
};
enum CSSAlign : int32_t
{
    kCSSAlignAuto,
    kCSSAlignFlexStart,
    kCSSAlignCenter,
    kCSSAlignFlexEnd,
    kCSSAlignStretch,
};
enum CSSPositionType : int32_t
{
    kCSSPositionTypeRelative,
    kCSSPositionTypeAbsolute,
};
enum CSSWrap : int32_t
{
    kCSSWrapNoWrap,
    kCSSWrapWrap,
};
enum CSSOverflow : int32_t
{
    kCSSOverflowVisible,
    kCSSOverflowHidden,
    kCSSOverflowScroll,
};
enum CSSEdge : int32_t
{
    kCSSEdgeLeft,
    kCSSEdgeTop,
    kCSSEdgeRight,
    kCSSEdgeBottom,
    kCSSEdgeStart,
    kCSSEdgeEnd,
    kCSSEdgeHorizontal,
    kCSSEdgeVertical,
    kCSSEdgeAll,
    kCSSEdgeCount,
};
enum CSSMeasureMode : int32_t
{
    kCSSMeasureModeUndefined,
    kCSSMeasureModeExactly,
    kCSSMeasureModeAtMost,
};
enum CSSExperimentalFeature : int32_t
{
    kCSSExperimentalFeatureRounding,
    kCSSExperimentalFeatureWebFlexBasis,
    kCSSExperimentalFeatureCount,
};

struct CSSSize
{
    float width;
    float height;
};

struct CSSNode;
using CSSMeasureFunc = CSSSize (*)(CSSNode* node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode);
// CSSNodePrint's options (bits): the layout, the style, the children.
enum CSSPrintOptions : int32_t
{
    kCSSPrintOptionsLayout = 1,
    kCSSPrintOptionsStyle = 2,
    kCSSPrintOptionsChildren = 4,
};

struct CSSStyle
{
    CSSDirection direction = kCSSDirectionInherit;
    CSSFlexDirection flexDirection = kCSSFlexDirectionColumn;
    CSSJustify justifyContent = kCSSJustifyFlexStart;
    CSSAlign alignContent = kCSSAlignFlexStart;
    CSSAlign alignItems = kCSSAlignStretch;
    CSSAlign alignSelf = kCSSAlignAuto;
    CSSPositionType positionType = kCSSPositionTypeRelative;
    CSSWrap flexWrap = kCSSWrapNoWrap;
    CSSOverflow overflow = kCSSOverflowVisible;
    float flex;
    float flexGrow;
    float flexShrink;
    float flexBasis;
    float margin[kCSSEdgeCount];
    float position[kCSSEdgeCount];
    float padding[kCSSEdgeCount];
    float border[kCSSEdgeCount];
    float dimensions[2]; // width, height
    float minDimensions[2];
    float maxDimensions[2];
    float aspectRatio;

    CSSStyle();
    bool operator==(const CSSStyle& other) const;
};

struct CSSLayoutResult
{
    float position[4] = {}; // left, top, right, bottom
    float dimensions[2];
    float measuredDimensions[2];
    CSSDirection direction = kCSSDirectionInherit;
    float computedFlexBasis;
    uint32_t lineIndex = 0;
    // The inputs of the last full layout of a root, to skip one that would change nothing.
    float lastWidth, lastHeight;
    CSSDirection lastDirection = kCSSDirectionInherit;
    bool lastRounded = false;
    // Within one layout, the node's answers to the constraints it was already laid out or
    // measured under (the tree does not change during a layout).
    struct CachedSize
    {
        float availableWidth, availableHeight;
        CSSMeasureMode widthMode, heightMode;
        CSSDirection direction;
        float measuredWidth, measuredHeight;
    };
    static constexpr int kCachedMeasurements = 8;
    CachedSize measurements[kCachedMeasurements];
    CachedSize laidOut;
    uint32_t cacheGeneration = 0;
    int measurementCount = 0;
    int nextMeasurement = 0;
    bool hasLaidOut = false;

    CSSLayoutResult();
};

struct CSSNode
{
    CSSStyle style;
    CSSLayoutResult layout;
    CSSNode* parent = nullptr;
    dynamic_array<CSSNode*> children;
    CSSMeasureFunc measure = nullptr;
    void* context = nullptr;
    bool isDirty = false;
    bool hasNewLayout = true;

    CSSNode();
};

CSSNode* CSSNodeNew();
// Back to a new node's state (the context too); the caller has checked CSSNodeCanReset.
void CSSNodeInit(CSSNode* node);
// Detaches the node from its parent and its children from it, then frees it.
void CSSNodeFreeInternal(CSSNode* node);
void CSSNodeResetInternal(CSSNode* node);
int32_t CSSNodeGetInstanceCount();

void CSSLayoutSetExperimentalFeatureEnabled(int32_t feature, int32_t enabled);
bool CSSLayoutIsExperimentalFeatureEnabled(int32_t feature);

// Index past the end appends; the caller has checked CSSNodeCanInsertChild.
void CSSNodeInsertChild(CSSNode* node, CSSNode* child, uint32_t index);
// A node that is not a child changes nothing.
void CSSNodeRemoveChild(CSSNode* node, CSSNode* child);
// Null past the end.
CSSNode* CSSNodeGetChild(CSSNode* node, uint32_t index);
uint32_t CSSNodeChildCount(CSSNode* node);

void CSSNodeCalculateLayout(CSSNode* node, float availableWidth, float availableHeight, CSSDirection parentDirection);
void CSSNodeMarkDirty(CSSNode* node);
bool CSSNodeIsDirty(CSSNode* node);
void CSSNodePrint(CSSNode* node, int32_t options);
bool CSSValueIsUndefined(float value);
void CSSNodeCopyStyle(CSSNode* destination, CSSNode* source);
void CSSNodeSetContext(CSSNode* node, void* context);
void* CSSNodeGetContext(CSSNode* node);
void CSSNodeSetMeasureFunc(CSSNode* node, CSSMeasureFunc measure);
CSSMeasureFunc CSSNodeGetMeasureFunc(CSSNode* node);
void CSSNodeSetHasNewLayout(CSSNode* node, int32_t hasNewLayout);
bool CSSNodeGetHasNewLayout(CSSNode* node);

// The tree's rules, as the bindings check them before a change; each answers null when the
// call is allowed, or the sentence the refusal carries.
const char* CSSNodeCanInsertChild(const CSSNode* node, const CSSNode* child);
const char* CSSNodeCanSetMeasureFunc(const CSSNode* node);
const char* CSSNodeCanReset(const CSSNode* node);
const char* CSSNodeCanMarkDirty(const CSSNode* node);

// Style setters mark the node and its ancestors dirty when the value changes.
void CSSNodeStyleSetDirection(CSSNode* node, CSSDirection value);
CSSDirection CSSNodeStyleGetDirection(CSSNode* node);
void CSSNodeStyleSetFlexDirection(CSSNode* node, CSSFlexDirection value);
CSSFlexDirection CSSNodeStyleGetFlexDirection(CSSNode* node);
void CSSNodeStyleSetJustifyContent(CSSNode* node, CSSJustify value);
CSSJustify CSSNodeStyleGetJustifyContent(CSSNode* node);
void CSSNodeStyleSetAlignContent(CSSNode* node, CSSAlign value);
CSSAlign CSSNodeStyleGetAlignContent(CSSNode* node);
void CSSNodeStyleSetAlignItems(CSSNode* node, CSSAlign value);
CSSAlign CSSNodeStyleGetAlignItems(CSSNode* node);
void CSSNodeStyleSetAlignSelf(CSSNode* node, CSSAlign value);
CSSAlign CSSNodeStyleGetAlignSelf(CSSNode* node);
void CSSNodeStyleSetPositionType(CSSNode* node, CSSPositionType value);
CSSPositionType CSSNodeStyleGetPositionType(CSSNode* node);
void CSSNodeStyleSetFlexWrap(CSSNode* node, CSSWrap value);
CSSWrap CSSNodeStyleGetFlexWrap(CSSNode* node);
void CSSNodeStyleSetOverflow(CSSNode* node, CSSOverflow value);
CSSOverflow CSSNodeStyleGetOverflow(CSSNode* node);

void CSSNodeStyleSetFlex(CSSNode* node, float value);
void CSSNodeStyleSetFlexGrow(CSSNode* node, float value);
// Grow and shrink answer 0 while unset.
float CSSNodeStyleGetFlexGrow(CSSNode* node);
void CSSNodeStyleSetFlexShrink(CSSNode* node, float value);
float CSSNodeStyleGetFlexShrink(CSSNode* node);
void CSSNodeStyleSetFlexBasis(CSSNode* node, float value);
float CSSNodeStyleGetFlexBasis(CSSNode* node);

void CSSNodeStyleSetWidth(CSSNode* node, float value);
float CSSNodeStyleGetWidth(CSSNode* node);
void CSSNodeStyleSetHeight(CSSNode* node, float value);
float CSSNodeStyleGetHeight(CSSNode* node);
void CSSNodeStyleSetMinWidth(CSSNode* node, float value);
float CSSNodeStyleGetMinWidth(CSSNode* node);
void CSSNodeStyleSetMinHeight(CSSNode* node, float value);
float CSSNodeStyleGetMinHeight(CSSNode* node);
void CSSNodeStyleSetMaxWidth(CSSNode* node, float value);
float CSSNodeStyleGetMaxWidth(CSSNode* node);
void CSSNodeStyleSetMaxHeight(CSSNode* node, float value);
float CSSNodeStyleGetMaxHeight(CSSNode* node);
void CSSNodeStyleSetAspectRatio(CSSNode* node, float value);
float CSSNodeStyleGetAspectRatio(CSSNode* node);

// Per-edge values; an edge outside the enumeration sets nothing and reads NaN.
void CSSNodeStyleSetPosition(CSSNode* node, CSSEdge edge, float value);
float CSSNodeStyleGetPosition(CSSNode* node, CSSEdge edge);
void CSSNodeStyleSetMargin(CSSNode* node, CSSEdge edge, float value);
float CSSNodeStyleGetMargin(CSSNode* node, CSSEdge edge);
void CSSNodeStyleSetPadding(CSSNode* node, CSSEdge edge, float value);
float CSSNodeStyleGetPadding(CSSNode* node, CSSEdge edge);
void CSSNodeStyleSetBorder(CSSNode* node, CSSEdge edge, float value);
float CSSNodeStyleGetBorder(CSSNode* node, CSSEdge edge);

float CSSNodeLayoutGetLeft(CSSNode* node);
float CSSNodeLayoutGetTop(CSSNode* node);
float CSSNodeLayoutGetRight(CSSNode* node);
float CSSNodeLayoutGetBottom(CSSNode* node);
float CSSNodeLayoutGetWidth(CSSNode* node);
float CSSNodeLayoutGetHeight(CSSNode* node);
CSSDirection CSSNodeLayoutGetDirection(CSSNode* node);
} // namespace morix
