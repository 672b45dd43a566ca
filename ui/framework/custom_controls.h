#pragma once
// Registration of the program's own controls at start-up: the application-wide look they
// share (the system font, the palette of pages and controls). Unregistering restores
// what was there before.
//
// Threading: the window thread, with the application object in place.

namespace talvo::ui {

void RegisterCustomControls();
void UnregisterCustomControls();
bool CustomControlsRegistered();

}  // namespace talvo::ui
