#pragma once

#include "window.h"

namespace tidewell {

// Input delivered to a window as the platform would deliver it, for tests and the gallery: the same event
// path as a real pointer or keyboard, without a person.
void SimulateMouseMove(Window& window, Point client);
void SimulateMouseClick(Window& window, Point client, MouseButton button = MouseButton::Left);
void SimulateMousePress(Window& window, Point client, MouseButton button = MouseButton::Left);
void SimulateMouseRelease(Window& window, Point client, MouseButton button = MouseButton::Left);
void SimulateDoubleClick(Window& window, Point client, MouseButton button = MouseButton::Left);
// Turns the wheel by whole notches: positive away from the user (up), negative towards the user (down).
void SimulateMouseWheel(Window& window, Point client, int notches);
// In window coordinates, on the band around the client.
void SimulateBandMouseMove(Window& window, Point inWindow);
void SimulateBandClick(Window& window, Point inWindow, MouseButton button = MouseButton::Left);
// Sent to the window's focused control, or to the window when nothing in it has the focus.
void SimulateKey(Window& window, Key key, KeyModifiers modifiers = {}, char16_t letter = 0);
// The close request, as the window manager's close button sends it.
void SimulateCloseRequest(Window& window);

} // namespace tidewell
