#pragma once
// The stack of nested GUI areas of one display (scroll views, groups, windows) with their scroll
// and render offsets, the script's GUI matrix A and the windows' user transform U. Every change
// ends with Apply, which recomputes the combined transform C = U * A, the visible rect of the
// innermost area and the event's mouse position and delta in that area's coordinates; on a
// repaint it also programs the device so that GUI coordinates land on the right pixels.
//
// Points convert four ways: Unclip (area to absolute GUI space), Clip (back), and the window
// forms through U. A pass begins with BeginOnGUI and ends with EndOnGUI (or
// EndThroughException), which give the event back its absolute mouse position and delta.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
class InputEvent;

struct GUIClipEntry
{
    // In absolute GUI coordinates (before the GUI matrix), already cut to the parent.
    Rectf physicalRect;
    // As given to the push, in the parent's coordinates.
    Rectf screenRect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

// The area that stands for "no clip": (-10000, -10000, 40000, 40000).
constexpr Rectf kGUIInfiniteRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);

class GUIClipState
{
public:
    GUIClipState();

    void BeginOnGUI(InputEvent& event);
    void EndOnGUI(InputEvent& event);
    // After a script exception: the stack is emptied, nothing else.
    void EndThroughException();

    // The scroll offset is adjusted by what the parent cuts away (and, with resetOffset, by the
    // GUI matrix's translation) and written back.
    void Push(InputEvent& event, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    void Apply(InputEvent& event);

    // A matrix that cannot be inverted is refused with an error; the previous one stays.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    void SetTransform(InputEvent& event, const Matrix4x4f& transform, const Rectf& windowRect);
    const Matrix4x4f& GetTransform() const { return m_UserTransform; }

    Vector2f Unclip(const Vector2f& point) const;
    Vector2f Clip(const Vector2f& point) const;
    Vector2f UnclipToWindow(const Vector2f& point) const;
    Vector2f ClipToWindow(const Vector2f& point) const;
    Rectf Unclip(const Rectf& rect) const;
    Rectf Clip(const Rectf& rect) const;
    Rectf UnclipToWindow(const Rectf& rect) const;
    Rectf ClipToWindow(const Rectf& rect) const;

    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    bool GetEnabled() const { return m_Enabled != 0; }
    int GetCount() const { return static_cast<int>(m_Stack.size()); }
    float GetScale() const { return m_Scale; }
    const GUIClipEntry* GetTopEntry() const { return m_Stack.empty() ? nullptr : &m_Stack.back(); }
    size_t GetStackCapacity() const { return m_Stack.capacity(); }

private:
    Vector2f Offset() const;
    void ProgramDevice(const InputEvent& event) const;

    dynamic_array<GUIClipEntry> m_Stack;
    float m_Scale = 1.0f;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Matrix4x4f m_Combined;
    Matrix4x4f m_InverseCombined;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsolutePreviousMousePosition;
    Rectf m_VisibleRect;
    Rectf m_WindowRect;
    Matrix4x4f m_UserTransform;
    Matrix4x4f m_InverseUserTransform;
    int32_t m_Enabled = 0;
    // Both the GUI matrix and the user transform are the identity (every pass begins so): the
    // combined transform and its inverse need no product and no inversion.
    bool m_IdentityTransforms = true;
};

// The two point forms of a matrix used by the clip: the projective one divides by w (|w| at
// most 1e-7 gives (0, 0)); the affine one ignores the bottom row.
Vector2f GUIMultiplyPointProjective(const Matrix4x4f& matrix, const Vector2f& point);
Vector2f GUIMultiplyPointAffine(const Matrix4x4f& matrix, const Vector2f& point);
} // namespace morix
