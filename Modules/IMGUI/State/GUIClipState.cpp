/*
 * Keeps the stack of nested GUI clip rectangles and the matrices over them, and rewrites the
 * current event's mouse position and delta to match. BeginOnGUI saves the absolute mouse and
 * resets the stack and transforms; Push, Pop, SetMatrix and SetTransform then change one part at a
 * time, and EndOnGUI puts the absolute mouse back. An accepted change ends in Apply, which
 * recomputes the scale, visible rectangle, local mouse and enabled flag, and on repaint events
 * also sets up the graphics device through ProgramDevice.
 */
#include "Modules/IMGUI/State/GUIClipState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
namespace
{
// Clips or window bounds no wider or higher than this count as empty when Apply works out the
// visible rectangle.
constexpr float kDegenerateSize = 1e-5f;

// The area an absent clip stands for where the device set-up needs a top entry.
const GUIClipEntry kEmptyStackEntry = {kGUIInfiniteRect, kGUIInfiniteRect, Vector2f(10000.0f, 10000.0f), Vector2f(0.0f, 0.0f),
                                       Vector2f(0.0f, 0.0f)};

bool ContainsPoint(const Rectf& rect, const Vector2f& point) { return rect.Contains(point.x, point.y); }

template<class PointFunction>
Rectf MapRect(const Rectf& rect, PointFunction&& function)
{
    // Only two opposite corners are mapped, which is exact for scaling and moving. Under a
    // rotation the result is not a bounding box, and a mirroring matrix gives a negative size:
    // scaling x by -1 turns x 0, width 10 into x 0, width -10.
    const Vector2f first = function(Vector2f(rect.x, rect.y));
    const Vector2f second = function(Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(first.x, first.y, second.x - first.x, second.y - first.y);
}

float ColumnLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

Vector2f GUIMultiplyPointProjective(const Matrix4x4f& m, const Vector2f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    // Written as a negation so that a NaN w is caught too. A w of 2 halves both coordinates; a w
    // within 1e-7 of zero gives the origin instead of a huge or infinite point.
    if (!(std::fabs(w) > 1e-7f))
        return Vector2f(0.0f, 0.0f);
    return Vector2f((m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3)) / w, (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)) / w);
}

// Skips the bottom row and so the division, which suits matrices without perspective. As in the
// projective version, z is taken as 0, so the third column plays no part.
Vector2f GUIMultiplyPointAffine(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

GUIClipState::GUIClipState()
    : m_Stack(kMemEditorGui)
    , m_Matrix(Matrix4x4f::Identity())
    , m_InverseMatrix(Matrix4x4f::Identity())
    , m_Combined(Matrix4x4f::Identity())
    , m_InverseCombined(Matrix4x4f::Identity())
    , m_UserTransform(Matrix4x4f::Identity())
    , m_InverseUserTransform(Matrix4x4f::Identity())
{
}

// The point in absolute space where local (0, 0) of the top clip lies. It can be outside the clip
// itself, because Push records a part trimmed on the left or top as negative scroll.
Vector2f GUIClipState::Offset() const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& top = m_Stack.back();
    return Vector2f(top.physicalRect.x + top.scrollOffset.x, top.physicalRect.y + top.scrollOffset.y);
}

Vector2f GUIClipState::Unclip(const Vector2f& point) const
{
    const Vector2f mapped = GUIMultiplyPointProjective(m_Matrix, point);
    const Vector2f offset = Offset();
    return Vector2f(mapped.x + offset.x, mapped.y + offset.y);
}

Vector2f GUIClipState::Clip(const Vector2f& point) const
{
    const Vector2f mapped = GUIMultiplyPointProjective(m_InverseMatrix, point);
    const Vector2f offset = Offset();
    return Vector2f(mapped.x - offset.x, mapped.y - offset.y);
}

Vector2f GUIClipState::UnclipToWindow(const Vector2f& point) const { return GUIMultiplyPointAffine(m_UserTransform, Unclip(point)); }

Vector2f GUIClipState::ClipToWindow(const Vector2f& point) const { return GUIMultiplyPointAffine(m_InverseUserTransform, Clip(point)); }

Rectf GUIClipState::Unclip(const Rectf& rect) const
{
    return MapRect(rect, [this](const Vector2f& p) { return Unclip(p); });
}
Rectf GUIClipState::Clip(const Rectf& rect) const
{
    return MapRect(rect, [this](const Vector2f& p) { return Clip(p); });
}
Rectf GUIClipState::UnclipToWindow(const Rectf& rect) const
{
    return MapRect(rect, [this](const Vector2f& p) { return UnclipToWindow(p); });
}
Rectf GUIClipState::ClipToWindow(const Rectf& rect) const
{
    return MapRect(rect, [this](const Vector2f& p) { return ClipToWindow(p); });
}

// The rectangle as the caller gave it to Push, relative to the parent; GetTopmostRect returns the
// trimmed one in absolute space.
Rectf GUIClipState::GetTopRect() const { return m_Stack.empty() ? kGUIInfiniteRect : m_Stack.back().screenRect; }

Rectf GUIClipState::GetTopmostRect() const { return m_Stack.empty() ? kGUIInfiniteRect : m_Stack.back().physicalRect; }

void GUIClipState::Push(InputEvent& event, const Rectf& rect, Vector2f& scroll, const Vector2f& renderOffset, bool resetOffset)
{
    Vector2f min(rect.x, rect.y);
    Vector2f max(rect.x + rect.width, rect.y + rect.height);
    Vector2f parentGlobalScroll(0.0f, 0.0f);
    Vector2f parentRenderOffset(0.0f, 0.0f);
    if (!m_Stack.empty())
    {
        const GUIClipEntry& parent = m_Stack.back();
        const Rectf& physical = parent.physicalRect;
        const Vector2f offset(physical.x + parent.scrollOffset.x, physical.y + parent.scrollOffset.y);
        parentGlobalScroll = parent.globalScrollOffset;
        parentRenderOffset = parent.renderOffset;
        min += offset;
        max += offset;
        // What the parent cuts away on the left and top scrolls the content instead.
        if (min.x < physical.x)
        {
            // The caller's scroll is changed as well. With an unscrolled parent at x 100, width
            // 200, a child at x -30, width 100 spans 70 to 170; its left edge moves to 100 and
            // scroll drops by 30. The content origin stays at 100 - 30 = 70, so nothing inside the
            // child shifts.
            scroll.x += min.x - physical.x;
            min.x = physical.x;
        }
        if (min.y < physical.y)
        {
            scroll.y += min.y - physical.y;
            min.y = physical.y;
        }
        // Relies on min being trimmed already. A child wholly past the parent's right or bottom
        // edge gets size 0 on that axis, never a negative one: with the parent ending at 300 and
        // min.x at 350, max.x becomes 350.
        const float right = std::min(max.x, physical.x + physical.width);
        const float bottom = std::min(max.y, physical.y + physical.height);
        max.x = min.x < right ? right : min.x;
        max.y = min.y < bottom ? bottom : min.y;
    }
    Vector2f size(max.x - min.x, max.y - min.y);
    GUIClipEntry entry;
    entry.screenRect = rect;
    if (!resetOffset)
    {
        entry.physicalRect = Rectf(min.x, min.y, size.x, size.y);
        entry.scrollOffset = scroll;
        entry.globalScrollOffset = Vector2f(parentGlobalScroll.x + scroll.x, parentGlobalScroll.y + scroll.y);
        entry.renderOffset = Vector2f(parentRenderOffset.x + renderOffset.x, parentRenderOffset.y + renderOffset.y);
    }
    else
    {
        // Approximate inverses of the matrix's diagonal scale; the small term keeps a scale of 0
        // from dividing by zero.
        const float fx = 1.0f / (m_Matrix.Get(0, 0) + 1e-6f);
        const float fy = 1.0f / (m_Matrix.Get(1, 1) + 1e-6f);
        // Shrinks or grows the clip about its centre, so the shift must use the size before it is
        // scaled. With a matrix scale of 2, x 10 and width 100 become about x 35 and width 50, and
        // the centre stays at 60.
        min.x += (1.0f - fx) * size.x * 0.5f;
        size.x *= fx;
        min.y += (1.0f - fy) * size.y * 0.5f;
        size.y *= fy;
        // Replaces the scroll passed in, including what the parent's trimming added to it, with
        // the matrix's translation in unscaled units. The caller sees the new value through the
        // reference.
        scroll = Vector2f(m_Matrix.Get(0, 3) * fx, m_Matrix.Get(1, 3) * fy);
        entry.physicalRect = Rectf(min.x, min.y, size.x, size.y);
        entry.scrollOffset = scroll;
        entry.globalScrollOffset = Vector2f(parentGlobalScroll.x + scroll.x, parentGlobalScroll.y + scroll.y);
        // Starts from this clip's own position, not from the parent's render offset, which is what
        // cuts the drawing origin loose from the enclosing clips.
        entry.renderOffset = Vector2f(min.x + scroll.x + renderOffset.x, min.y + scroll.y + renderOffset.y);
    }
    m_Stack.push_back(entry);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    if (m_Stack.empty())
    {
        MORIX_LOG_ERROR("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    // Must be saved before Apply runs, since Apply overwrites the event's position and delta with
    // local values. Later recalculations start from these two saved points, so rounding and
    // offsets do not pile up over many pushes and pops.
    m_AbsoluteMousePosition = event.mousePosition;
    m_AbsolutePreviousMousePosition = Vector2f(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
    // While the flag is set all six are the identity already.
    if (!m_IdentityTransforms)
    {
        m_Matrix.SetIdentity();
        m_InverseMatrix.SetIdentity();
        m_Combined.SetIdentity();
        m_InverseCombined.SetIdentity();
        m_UserTransform.SetIdentity();
        m_InverseUserTransform.SetIdentity();
    }
    m_Stack.clear();
    m_WindowRect = kGUIInfiniteRect;
    m_IdentityTransforms = true;
    Apply(event);
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // Clips left over after an ignored or used event are dropped without a message.
    if (!m_Stack.empty() && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
        MORIX_LOG_ERROR("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    m_Stack.clear();
    m_Scale = 1.0f;
    // Undoes the local values Apply wrote, so the event leaves with the position and delta it
    // brought to BeginOnGUI.
    event.delta = Vector2f(m_AbsoluteMousePosition.x - m_AbsolutePreviousMousePosition.x,
                           m_AbsoluteMousePosition.y - m_AbsolutePreviousMousePosition.y);
    event.mousePosition = m_AbsoluteMousePosition;
}

void GUIClipState::EndThroughException() { m_Stack.clear(); }

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // The windows set their saved matrix again and again, mostly the one in place: its inverse
    // is at hand.
    if (std::memcmp(matrix.m_Data, m_Matrix.m_Data, sizeof(matrix.m_Data)) == 0)
    {
        // The matrix is the same but the event may not be, so its mouse still has to be converted.
        // The identity flag is left alone, so setting the identity over the identity keeps the
        // short path in Apply.
        Apply(event);
        return;
    }
    // Inverted into a local first, so a refused matrix leaves the stored pair, the flag and the
    // event as they were.
    Matrix4x4f inverse;
    if (!matrix.InvertFull(inverse))
    {
        MORIX_LOG_ERROR(
            "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    m_IdentityTransforms = false;
    Apply(event);
}

void GUIClipState::SetTransform(InputEvent& event, const Matrix4x4f& transform, const Rectf& windowRect)
{
    m_WindowRect = windowRect;
    m_UserTransform = transform;
    m_IdentityTransforms = false;
    Matrix4x4f inverse;
    // A transform that cannot be inverted keeps the last inverse, so conversions stay finite.
    if (transform.InvertFull(inverse))
        m_InverseUserTransform = inverse;
    else
        MORIX_LOG_ERROR("GUI transform cannot be inverted; its previous inverse is kept");
    SetGUIMatrix(m_UserTransform, m_InverseUserTransform);
    Apply(event);
}

void GUIClipState::Apply(InputEvent& event)
{
    if (!m_IdentityTransforms)
    {
        // The right-hand factor acts first: a point goes through m_Matrix, then through the user
        // transform. The fallback below multiplies the separate inverses in the opposite order for
        // that reason.
        m_Combined = m_UserTransform * m_Matrix;
        if (!m_Combined.InvertFull(m_InverseCombined))
            m_InverseCombined = m_InverseMatrix * m_InverseUserTransform;
    }
    // The mean length of the x and y axes after the transform, which a rotation does not alter:
    // scales of 2 and 4 give 3.
    m_Scale = (ColumnLength(m_Combined, 0) + ColumnLength(m_Combined, 1)) * 0.5f;

    // The window rect as seen in absolute GUI space (under identity transforms, itself).
    const Rectf& w = m_WindowRect;
    float minX, minY, maxX, maxY;
    if (m_IdentityTransforms)
    {
        // Minimum and maximum are taken so that a window rectangle with a negative width or height
        // still gives ordered bounds.
        minX = std::min(w.x, w.x + w.width);
        maxX = std::max(w.x, w.x + w.width);
        minY = std::min(w.y, w.y + w.height);
        maxY = std::max(w.y, w.y + w.height);
    }
    else
    {
        // All four corners are needed, because under a rotation any of them can be the outermost
        // one.
        const Vector2f corners[4] = {GUIMultiplyPointProjective(m_InverseCombined, Vector2f(w.x, w.y)),
                                     GUIMultiplyPointProjective(m_InverseCombined, Vector2f(w.x + w.width, w.y)),
                                     GUIMultiplyPointProjective(m_InverseCombined, Vector2f(w.x, w.y + w.height)),
                                     GUIMultiplyPointProjective(m_InverseCombined, Vector2f(w.x + w.width, w.y + w.height))};
        minX = maxX = corners[0].x;
        minY = maxY = corners[0].y;
        for (const Vector2f& corner : corners)
        {
            minX = std::min(minX, corner.x);
            minY = std::min(minY, corner.y);
            maxX = std::max(maxX, corner.x);
            maxY = std::max(maxY, corner.y);
        }
    }
    const float boundsWidth = maxX - minX, boundsHeight = maxY - minY;
    if (m_Stack.empty())
        m_VisibleRect = Rectf(minX, minY, boundsWidth, boundsHeight);
    else
    {
        const GUIClipEntry& top = m_Stack.back();
        if (top.physicalRect.width <= kDegenerateSize || top.physicalRect.height <= kDegenerateSize || boundsWidth <= kDegenerateSize ||
            boundsHeight <= kDegenerateSize)
            m_VisibleRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        else
        {
            // Moves the window bounds into the top clip's local space, where the clip itself
            // starts at minus its scroll. For a clip at x 100, width 70, scroll -30 and a window
            // from 0 to 800, lx is -70, vx is 30 and right is min(730, 100) = 100, so the visible
            // width is 70.
            const float lx = minX - (top.physicalRect.x + top.scrollOffset.x);
            const float ly = minY - (top.physicalRect.y + top.scrollOffset.y);
            const float vx = std::max(lx, -top.scrollOffset.x);
            const float vy = std::max(ly, -top.scrollOffset.y);
            const float right = std::min(lx + boundsWidth, top.physicalRect.width - top.scrollOffset.x);
            const float bottom = std::min(ly + boundsHeight, top.physicalRect.height - top.scrollOffset.y);
            m_VisibleRect = Rectf(vx, vy, right - vx, bottom - vy);
        }
    }

    // The user transform is undone first, then Clip undoes m_Matrix and takes off the top clip's
    // offset. With identity matrices and an offset of 70, an absolute x of 120 becomes 50.
    event.mousePosition = Clip(GUIMultiplyPointAffine(m_InverseUserTransform, m_AbsoluteMousePosition));
    // The hit test needs the mouse before the clip offset is taken off, because physicalRect is
    // not in local coordinates; event.mousePosition would not do here.
    const Vector2f m = GUIMultiplyPointProjective(m_InverseCombined, m_AbsoluteMousePosition);
    if (!m_Stack.empty())
        m_Enabled = ContainsPoint(m_Stack.back().physicalRect, m) ? 1 : 0;
    else
    {
        const Rectf& v = m_VisibleRect;
        const Rectf& r = kGUIInfiniteRect;
        // Without a clip, the mouse is tested against one rectangle enclosing both the visible and
        // the infinite one, as long as the two meet. If they lie apart, only the visible rectangle
        // counts, so the gap between them does not enable the GUI.
        const bool apart = v.GetXMax() < r.x || r.GetXMax() < v.x || r.GetYMax() < v.y || v.GetYMax() < r.y;
        if (apart)
            m_Enabled = ContainsPoint(v, m) ? 1 : 0;
        else
        {
            const float x0 = std::min(v.x, r.x), y0 = std::min(v.y, r.y);
            const float x1 = std::max(v.GetXMax(), r.GetXMax()), y1 = std::max(v.GetYMax(), r.GetYMax());
            m_Enabled = ContainsPoint(Rectf(x0, y0, x1 - x0, y1 - y0), m) ? 1 : 0;
        }
    }
    // A scroll wheel's delta is the scroll amount, not a movement.
    if (event.type != InputEvent::kScrollWheel)
    {
        // The earlier point takes the same path as the current one, so the delta comes out in
        // local units: under a matrix scale of 2, a movement of 10 becomes 5.
        const Vector2f previous = Clip(GUIMultiplyPointAffine(m_InverseUserTransform, m_AbsolutePreviousMousePosition));
        event.delta = Vector2f(event.mousePosition.x - previous.x, event.mousePosition.y - previous.y);
    }
    // Stays last, since ProgramDevice reads the combined matrix and visible rectangle computed
    // above.
    if (event.type == InputEvent::kRepaint)
        ProgramDevice(event);
}

void GUIClipState::ProgramDevice(const InputEvent& event) const
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    const GUIClipEntry& top = m_Stack.empty() ? kEmptyStackEntry : m_Stack.back();
    const Vector2f origin(top.physicalRect.x - top.renderOffset.x, top.physicalRect.y - top.renderOffset.y);
    float targetWidth = 0.0f, targetHeight = 0.0f;
    // An active render texture takes precedence over the display the event belongs to.
    if (const RenderTexture* active = RenderTexture::GetActive())
    {
        targetWidth = static_cast<float>(active->GetWidth());
        targetHeight = static_cast<float>(active->GetHeight());
    }
    else if (const ScreenManager* screen = ScreenManagerInstance())
    {
        const Vector2f size = screen->GetDisplaySize(event.displayIndex);
        targetWidth = size.x;
        targetHeight = size.y;
    }
    // The sizes are divisors below, so without a usable target the device is left untouched.
    if (targetWidth <= 0.0f || targetHeight <= 0.0f)
        return;
    // The viewport covers the whole target while the projection spans only the clip, and this
    // factor makes up the difference. For a clip 400 wide on a target of 800 it is 0.5: at 1 pixel
    // per point the projection spans 400, so 800 GUI units fill 800 pixels. At 2 pixels per point
    // it spans 200, and one unit covers 2 pixels.
    const float sx = std::max(top.physicalRect.width, 0.0f) / targetWidth;
    const float sy = std::max(top.physicalRect.height, 0.0f) / targetHeight;
    const Vector2f t = GUIMultiplyPointProjective(m_Combined, origin);
    Matrix4x4f placement;
    placement.SetScale(Vector3f(sx, sy, 1.0f));
    placement.SetPosition(Vector3f(t.x * sx, t.y * sy, 0.0f));
    SetViewportFromRect(*device, Rectf(0.0f, 0.0f, targetWidth, targetHeight));
    // Minus the scroll is the clip's own corner in local coordinates. Taking it as the
    // projection's left and top edge leaves the translation in placement to move the clip: with a
    // factor of 0.5, an origin of 100 shifts by 50 out of 400, which is 100 of 800 pixels.
    const Vector2f q = GUIMultiplyPointProjective(m_Combined, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const float left = q.x * sx, topEdge = q.y * sy;
    const float pixelsPerPoint = GetCurrentGUIState().pixelsPerPoint;
    Matrix4x4f ortho;
    // The larger y is passed as the bottom edge, so y grows downwards as in GUI coordinates.
    ortho.SetOrtho(left, left + top.physicalRect.width / pixelsPerPoint, topEdge + top.physicalRect.height / pixelsPerPoint, topEdge, -1.0f,
                   100.0f);
    // The view matrix carries the projection as well, so the projection itself must be the
    // identity or it would be applied on top.
    device->SetViewMatrix(ortho * placement * m_Combined);
    device->SetProjectionMatrix(Matrix4x4f::Identity());
    // Setting the projection leaves the view-projection product of the previous one (a camera's).
    device->UpdateViewProjectionMatrix();
    SetGUIClipTextureRect(m_VisibleRect);
}
} // namespace morix
