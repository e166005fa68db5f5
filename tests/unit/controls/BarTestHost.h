// A shown top-level window on the memory backend for bars to sit on, in a colour that no bar uses.
#pragma once

#include "Controls.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"

#include <cstdint>
#include <vector>

constexpr TColor HostColor = RGBColor(10, 20, 30);

struct TBarTestHost {
    TWinControl Window{nullptr};
    TBarTestHost() {
        Window.SetBounds(0, 0, 400, 300);
        Window.SetColor(HostColor);
        Window.Show();
        ProcessPendingMessages();
    }
    // Puts the control on the window, paints it once and starts its log afresh.
    void Place(TWinControl& Control) {
        Control.SetParent(&Window);
        ProcessPendingMessages();
        ClearMemoryCanvasLog(&Control);
    }
};

inline int CountOps(TWinControl& Control, TCanvasOpKind Kind) {
    int count = 0;
    for (const TCanvasOp& op : MemoryCanvasLog(&Control))
        count += op.Kind == Kind;
    return count;
}
