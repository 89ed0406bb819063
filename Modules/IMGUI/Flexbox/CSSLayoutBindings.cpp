// The internal calls of "MorixEngine.CSSLayout.Native" (75, in their fixed order) and of
// "MorixEngine.CSSLayoutCallbacks", over the flexbox layout (FlexLayout.h). Nodes travel as
// pointer-sized integers; booleans arrive as bytes and reach the layout as 32-bit integers.
//
// A script cannot end the process through these calls: a null node throws
// ArgumentNullException, and a call that would break the tree's rules (children under a node
// with a measure function, a child that already has a parent, resetting an attached node,
// marking dirty a node without a measure function) throws InvalidOperationException and
// changes nothing. A stale handle (a node already freed) is not detected: it is the script's
// own pointer, as with any freed native object it keeps. Main thread only.
#include "Modules/IMGUI/Flexbox/CSSLayoutBindings.h"

#include <iterator>

#include "Modules/IMGUI/Flexbox/FlexLayout.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"

namespace morix
{
namespace
{
// The callers use the result straight away and rely on the throw not returning for a zero handle.
// The parameter name ends up in the exception, so it should match the managed signature.
CSSNode* Checked(intptr_t handle, const char* parameter)
{
    if (handle == 0)
        ThrowArgumentNullException(parameter);
    return reinterpret_cast<CSSNode*>(handle);
}
CSSNode* Node(intptr_t handle) { return Checked(handle, "node"); }
intptr_t Handle(CSSNode* node) { return reinterpret_cast<intptr_t>(node); }
// Takes the answer of one of the layout's CSSNodeCan... checks: null means allowed, otherwise it
// is the text of the refusal. The text goes through "%s" so that a percent sign in it is not read
// as a format.
void Refuse(const char* refusal)
{
    if (refusal != nullptr)
        ThrowInvalidOperationException("%s", refusal);
}

intptr_t Native_CSSNodeNew() { return Handle(CSSNodeNew()); }
void Native_CSSNodeInit(intptr_t node)
{
    // The pattern for every call that can be refused: check the handle, ask the layout, and only
    // then act, so a refused call has changed nothing.
    CSSNode* checked = Node(node);
    Refuse(CSSNodeCanReset(checked));
    CSSNodeInit(checked);
}
// No refusal check here, only the null check. Afterwards the script's handle is stale and must not
// be passed in again.
void Native_CSSNodeFreeInternal(intptr_t node) { CSSNodeFreeInternal(Node(node)); }
void Native_CSSNodeResetInternal(intptr_t node)
{
    CSSNode* checked = Node(node);
    Refuse(CSSNodeCanReset(checked));
    CSSNodeResetInternal(checked);
}
int32_t Native_CSSNodeGetInstanceCount() { return CSSNodeGetInstanceCount(); }
// The flag is taken as a byte because a C++ bool may hold only 0 or 1, while a byte from managed
// code can be any value.
void Native_CSSLayoutSetExperimentalFeatureEnabled(int32_t feature, uint8_t enabled)
{
    CSSLayoutSetExperimentalFeatureEnabled(feature, static_cast<int32_t>(enabled));
}
bool Native_CSSLayoutIsExperimentalFeatureEnabled(int32_t feature) { return CSSLayoutIsExperimentalFeatureEnabled(feature); }
void Native_CSSNodeInsertChild(intptr_t node, intptr_t child, uint32_t index)
{
    // The parent is checked first, so with two null handles the exception names "node".
    CSSNode* parent = Node(node);
    CSSNode* added = Checked(child, "child");
    Refuse(CSSNodeCanInsertChild(parent, added));
    CSSNodeInsertChild(parent, added, index);
}
void Native_CSSNodeRemoveChild(intptr_t node, intptr_t child)
{
    // Checked in its own statement because C++ leaves the order in which arguments are evaluated
    // open; inside the call below, either name could be reported first.
    CSSNode* parent = Node(node);
    CSSNodeRemoveChild(parent, Checked(child, "child"));
}
// A null child turns into handle 0, which the script sees as a null pointer.
intptr_t Native_CSSNodeGetChild(intptr_t node, uint32_t index) { return Handle(CSSNodeGetChild(Node(node), index)); }
uint32_t Native_CSSNodeChildCount(intptr_t node) { return CSSNodeChildCount(Node(node)); }
// This is the call that can lead back into scripts: nodes with a registered measure function are
// measured through CSSMeasureWrapper while the layout runs.
void Native_CSSNodeCalculateLayout(intptr_t node, float availableWidth, float availableHeight, int32_t parentDirection)
{
    CSSNodeCalculateLayout(Node(node), availableWidth, availableHeight, static_cast<CSSDirection>(parentDirection));
}
void Native_CSSNodeMarkDirty(intptr_t node)
{
    CSSNode* checked = Node(node);
    Refuse(CSSNodeCanMarkDirty(checked));
    CSSNodeMarkDirty(checked);
}
bool Native_CSSNodeIsDirty(intptr_t node) { return CSSNodeIsDirty(Node(node)); }
void Native_CSSNodePrint(intptr_t node, int32_t options) { CSSNodePrint(Node(node), options); }
// Works on a plain number, so there is no node to check.
bool Native_CSSValueIsUndefined(float value) { return CSSValueIsUndefined(value); }
void Native_CSSNodeCopyStyle(intptr_t destination, intptr_t source)
{
    // The destination is checked before the source for the same reason as in
    // Native_CSSNodeRemoveChild: with both null, "dstNode" is reported.
    CSSNode* to = Checked(destination, "dstNode");
    CSSNodeCopyStyle(to, Checked(source, "srcNode"));
}
// The context is an opaque number to this code; it is stored and returned without being followed.
void Native_CSSNodeSetContext(intptr_t node, intptr_t context) { CSSNodeSetContext(Node(node), reinterpret_cast<void*>(context)); }
intptr_t Native_CSSNodeGetContext(intptr_t node) { return reinterpret_cast<intptr_t>(CSSNodeGetContext(Node(node))); }
void Native_CSSNodeSetHasNewLayout(intptr_t node, uint8_t hasNewLayout)
{
    CSSNodeSetHasNewLayout(Node(node), static_cast<int32_t>(hasNewLayout));
}
bool Native_CSSNodeGetHasNewLayout(intptr_t node) { return CSSNodeGetHasNewLayout(Node(node)); }

// Makes a setter and getter pair per style property. FlexWrap with CSSWrap gives
// Native_CSSNodeStyleSetFlexWrap and Native_CSSNodeStyleGetFlexWrap. Enums cross as 32-bit
// integers and are merely cast, so the managed enums must use the same numbers as the native ones.
#define MORIX_CSS_ENUM_ACCESSORS(Name, Type)                                                                                               \
    void Native_CSSNodeStyleSet##Name(intptr_t node, int32_t value) { CSSNodeStyleSet##Name(Node(node), static_cast<Type>(value)); }      \
    int32_t Native_CSSNodeStyleGet##Name(intptr_t node) { return CSSNodeStyleGet##Name(Node(node)); }
// Nine properties, so 18 functions. Their names must match the entries in MORIX_CSS_NATIVE below,
// where "Native_" is put in front to find them.
MORIX_CSS_ENUM_ACCESSORS(Direction, CSSDirection)
MORIX_CSS_ENUM_ACCESSORS(FlexDirection, CSSFlexDirection)
MORIX_CSS_ENUM_ACCESSORS(JustifyContent, CSSJustify)
MORIX_CSS_ENUM_ACCESSORS(AlignContent, CSSAlign)
MORIX_CSS_ENUM_ACCESSORS(AlignItems, CSSAlign)
MORIX_CSS_ENUM_ACCESSORS(AlignSelf, CSSAlign)
MORIX_CSS_ENUM_ACCESSORS(PositionType, CSSPositionType)
MORIX_CSS_ENUM_ACCESSORS(FlexWrap, CSSWrap)
MORIX_CSS_ENUM_ACCESSORS(Overflow, CSSOverflow)
#undef MORIX_CSS_ENUM_ACCESSORS

#define MORIX_CSS_FLOAT_SETTER(Name)                                                                                                       \
    void Native_CSSNodeStyleSet##Name(intptr_t node, float value) { CSSNodeStyleSet##Name(Node(node), value); }
#define MORIX_CSS_FLOAT_GETTER(Name)                                                                                                       \
    float Native_CSSNodeStyleGet##Name(intptr_t node) { return CSSNodeStyleGet##Name(Node(node)); }
#define MORIX_CSS_FLOAT_ACCESSORS(Name) MORIX_CSS_FLOAT_SETTER(Name) MORIX_CSS_FLOAT_GETTER(Name)
MORIX_CSS_FLOAT_SETTER(Flex)
MORIX_CSS_FLOAT_ACCESSORS(FlexGrow)
MORIX_CSS_FLOAT_ACCESSORS(FlexShrink)
MORIX_CSS_FLOAT_ACCESSORS(FlexBasis)
MORIX_CSS_FLOAT_ACCESSORS(Width)
MORIX_CSS_FLOAT_ACCESSORS(Height)
MORIX_CSS_FLOAT_ACCESSORS(MinWidth)
MORIX_CSS_FLOAT_ACCESSORS(MinHeight)
MORIX_CSS_FLOAT_ACCESSORS(MaxWidth)
MORIX_CSS_FLOAT_ACCESSORS(MaxHeight)
MORIX_CSS_FLOAT_ACCESSORS(AspectRatio)
#undef MORIX_CSS_FLOAT_ACCESSORS
#undef MORIX_CSS_FLOAT_GETTER
#undef MORIX_CSS_FLOAT_SETTER

#define MORIX_CSS_EDGE_ACCESSORS(Name)                                                                                                     \
    void Native_CSSNodeStyleSet##Name(intptr_t node, int32_t edge, float value)                                                           \
    {                                                                                                                                      \
        CSSNodeStyleSet##Name(Node(node), static_cast<CSSEdge>(edge), value);                                                              \
    }                                                                                                                                      \
    float Native_CSSNodeStyleGet##Name(intptr_t node, int32_t edge) { return CSSNodeStyleGet##Name(Node(node), static_cast<CSSEdge>(edge)); }
MORIX_CSS_EDGE_ACCESSORS(Position)
MORIX_CSS_EDGE_ACCESSORS(Margin)
MORIX_CSS_EDGE_ACCESSORS(Padding)
MORIX_CSS_EDGE_ACCESSORS(Border)
#undef MORIX_CSS_EDGE_ACCESSORS

float Native_CSSNodeLayoutGetLeft(intptr_t node) { return CSSNodeLayoutGetLeft(Node(node)); }
// The layout getters have no setters beside them: these values are results, which a script changes
// only through styles and a new layout calculation.
float Native_CSSNodeLayoutGetTop(intptr_t node) { return CSSNodeLayoutGetTop(Node(node)); }
float Native_CSSNodeLayoutGetRight(intptr_t node) { return CSSNodeLayoutGetRight(Node(node)); }
float Native_CSSNodeLayoutGetBottom(intptr_t node) { return CSSNodeLayoutGetBottom(Node(node)); }
float Native_CSSNodeLayoutGetWidth(intptr_t node) { return CSSNodeLayoutGetWidth(Node(node)); }
float Native_CSSNodeLayoutGetHeight(intptr_t node) { return CSSNodeLayoutGetHeight(Node(node)); }
int32_t Native_CSSNodeLayoutGetDirection(intptr_t node) { return CSSNodeLayoutGetDirection(Node(node)); }

// clang-format off
#define MORIX_CSS_NATIVE(CALL) \
    CALL(CSSNodeNew) CALL(CSSNodeInit) CALL(CSSNodeFreeInternal) CALL(CSSNodeResetInternal) CALL(CSSNodeGetInstanceCount) \
    CALL(CSSLayoutSetExperimentalFeatureEnabled) CALL(CSSLayoutIsExperimentalFeatureEnabled) CALL(CSSNodeInsertChild) \
    CALL(CSSNodeRemoveChild) CALL(CSSNodeGetChild) CALL(CSSNodeChildCount) CALL(CSSNodeCalculateLayout) CALL(CSSNodeMarkDirty) \
    CALL(CSSNodeIsDirty) CALL(CSSNodePrint) CALL(CSSValueIsUndefined) CALL(CSSNodeCopyStyle) CALL(CSSNodeSetContext) \
    CALL(CSSNodeGetContext) CALL(CSSNodeSetHasNewLayout) CALL(CSSNodeGetHasNewLayout) \
    CALL(CSSNodeStyleSetDirection) CALL(CSSNodeStyleGetDirection) CALL(CSSNodeStyleSetFlexDirection) \
    CALL(CSSNodeStyleGetFlexDirection) CALL(CSSNodeStyleSetJustifyContent) CALL(CSSNodeStyleGetJustifyContent) \
    CALL(CSSNodeStyleSetAlignContent) CALL(CSSNodeStyleGetAlignContent) CALL(CSSNodeStyleSetAlignItems) \
    CALL(CSSNodeStyleGetAlignItems) CALL(CSSNodeStyleSetAlignSelf) CALL(CSSNodeStyleGetAlignSelf) \
    CALL(CSSNodeStyleSetPositionType) CALL(CSSNodeStyleGetPositionType) CALL(CSSNodeStyleSetFlexWrap) \
    CALL(CSSNodeStyleGetFlexWrap) CALL(CSSNodeStyleSetOverflow) CALL(CSSNodeStyleGetOverflow) \
    CALL(CSSNodeStyleSetFlex) CALL(CSSNodeStyleSetFlexGrow) CALL(CSSNodeStyleGetFlexGrow) CALL(CSSNodeStyleSetFlexShrink) \
    CALL(CSSNodeStyleGetFlexShrink) CALL(CSSNodeStyleSetFlexBasis) CALL(CSSNodeStyleGetFlexBasis) \
    CALL(CSSNodeStyleSetWidth) CALL(CSSNodeStyleGetWidth) CALL(CSSNodeStyleSetHeight) CALL(CSSNodeStyleGetHeight) \
    CALL(CSSNodeStyleSetMinWidth) CALL(CSSNodeStyleGetMinWidth) CALL(CSSNodeStyleSetMinHeight) CALL(CSSNodeStyleGetMinHeight) \
    CALL(CSSNodeStyleSetMaxWidth) CALL(CSSNodeStyleGetMaxWidth) CALL(CSSNodeStyleSetMaxHeight) CALL(CSSNodeStyleGetMaxHeight) \
    CALL(CSSNodeStyleSetAspectRatio) CALL(CSSNodeStyleGetAspectRatio) \
    CALL(CSSNodeStyleSetPosition) CALL(CSSNodeStyleGetPosition) CALL(CSSNodeStyleSetMargin) CALL(CSSNodeStyleGetMargin) \
    CALL(CSSNodeStyleSetPadding) CALL(CSSNodeStyleGetPadding) CALL(CSSNodeStyleSetBorder) CALL(CSSNodeStyleGetBorder) \
    CALL(CSSNodeLayoutGetLeft) CALL(CSSNodeLayoutGetTop) CALL(CSSNodeLayoutGetRight) CALL(CSSNodeLayoutGetBottom) \
    CALL(CSSNodeLayoutGetWidth) CALL(CSSNodeLayoutGetHeight) CALL(CSSNodeLayoutGetDirection)
// clang-format on
#define MORIX_CSS_NATIVE_NAME(X) "MorixEngine.CSSLayout.Native::" #X,
// Turns a list entry into the address of its function: CSSNodeInit becomes &Native_CSSNodeInit. An
// entry without such a function fails to compile.
#define MORIX_CSS_NATIVE_FUNCTION(X) reinterpret_cast<const void*>(&Native_##X),
// Each entry expands with its own trailing comma, and the final null ends the table for readers
// that walk it without a count.
const char* const kCSSLayoutNames[] = {MORIX_CSS_NATIVE(MORIX_CSS_NATIVE_NAME) nullptr};
// Expanded from the same list as the names, so a name and its function always share an index. A
// new call is added to the list, never to one table alone.
const void* const kCSSLayoutFunctions[] = {MORIX_CSS_NATIVE(MORIX_CSS_NATIVE_FUNCTION) nullptr};
// The extra one is the closing null. The 75 are made up of 21 node and feature calls, 18 enum
// accessors, 21 float accessors (Flex has a setter only), 8 edge accessors and 7 layout getters.
static_assert(std::size(kCSSLayoutNames) == kCSSLayoutBindingCount + 1, "the layout class has 75 internal calls");

// Makes one registering function per internal call, so that a single binding can be registered
// without the whole table. The entries are plain function pointers and cannot carry an index,
// hence a separate function for each.
#define MORIX_CSS_SINGLE_REGISTRAR(X)                                                                                                      \
    void RegisterCSSLayout_##X() { RegisterInternalCall("MorixEngine.CSSLayout.Native::" #X, reinterpret_cast<const void*>(&Native_##X)); }
MORIX_CSS_NATIVE(MORIX_CSS_SINGLE_REGISTRAR)
#define MORIX_CSS_SINGLE_REGISTRAR_ENTRY(X) &RegisterCSSLayout_##X,
const BindingRegistrar kCSSLayoutSingleRegistrars[] = {MORIX_CSS_NATIVE(MORIX_CSS_SINGLE_REGISTRAR_ENTRY)};

// Every node gets the same native measure function; which script code answers is settled on the
// managed side from the node handle. A node that may not have a measure function, such as one with
// children, is refused before anything is set.
void CSSLayoutCallbacks_RegisterWrapper(intptr_t node)
{
    CSSNode* checked = Node(node);
    Refuse(CSSNodeCanSetMeasureFunc(checked));
    CSSNodeSetMeasureFunc(checked, &CSSMeasureWrapper);
}
// Taking the function away needs no refusal check, only a node. The spelling of the name is the
// one registered below, and internal calls are bound by name, so it must not be changed on this
// side alone.
void CSSLayoutCallbacks_UnegisterWrapper(intptr_t node) { CSSNodeSetMeasureFunc(Node(node), nullptr); }
} // namespace

// Called by the layout when it needs the size of a measured node. The managed method returns
// nothing; it gets the address of a local result as an integer and writes the size there, so that
// address is valid only during the call.
CSSSize CSSMeasureWrapper(CSSNode* node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode)
{
    // Starts at zero, so if the script throws before writing, the node measures 0 by 0.
    CSSSize result = {0.0f, 0.0f};
    MonoException* exception = nullptr;
    InvokeNativeCSSNodeMeasureInvoke::Invoke(Handle(node), width, widthMode, height, heightMode, reinterpret_cast<intptr_t>(&result),
                                             &exception);
    // The exception is logged and goes no further, since the layout's native frames lie between
    // this call and the script that started the calculation. The layout then carries on with
    // whatever the result holds.
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
    return result;
}

// The array is closed by a null, so a caller can walk it without knowing the count.
const char* const* GetCSSLayoutBindingNames() { return kCSSLayoutNames; }

BindingRegistrar GetCSSLayoutSingleRegistrar(size_t index)
{
    // The registrar table has no closing null, so its size is exactly the 75 calls: index 0 is
    // CSSNodeNew, 74 is CSSNodeLayoutGetDirection, and 75 already gives null. The indices agree
    // with those of the name table.
    return index < std::size(kCSSLayoutSingleRegistrars) ? kCSSLayoutSingleRegistrars[index] : nullptr;
}

// Registers in one go the same calls that the single registrars offer one by one.
void RegisterCSSLayoutBindings() { RegisterInternalCallTable(kCSSLayoutNames, kCSSLayoutFunctions); }

// These two belong to another managed class, so they are registered by hand and are not part of
// the 75.
void RegisterCSSLayoutCallbacksBindings()
{
    RegisterInternalCall("MorixEngine.CSSLayoutCallbacks::RegisterWrapper", reinterpret_cast<const void*>(&CSSLayoutCallbacks_RegisterWrapper));
    RegisterInternalCall("MorixEngine.CSSLayoutCallbacks::UnegisterWrapper",
                         reinterpret_cast<const void*>(&CSSLayoutCallbacks_UnegisterWrapper));
}
} // namespace morix
