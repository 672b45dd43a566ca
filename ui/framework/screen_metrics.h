#pragma once
// The device's screen: 240 x 320 pixels, or 480 x 640 on a high-resolution device, where
// every length and font of the windows is twice as large. Fonts are the device's system
// font in pixel sizes of the low-resolution screen.
//
// Threading: the window thread; the size is set once at start-up.

#include <QFont>
#include <QSize>

namespace talvo {
namespace platform { class Device; }

namespace ui {

// The screen size from the device configuration ([device] screen = 240x320 or 480x640);
// 240 x 320 when absent or unreadable.
QSize ConfiguredScreenSize(const platform::Device& device);
// Parses "WIDTHxHEIGHT"; an empty size when it is no size of a device screen.
QSize ParseScreenSize(const QString& text);

void SetScreenSize(QSize size);
QSize ScreenSize();
// Width or height of at least 480 pixels.
bool IsHighResolution();
// 1 on the low-resolution screen, 2 on the high-resolution one.
int ScreenScale();
inline int Px(int low_resolution_pixels) { return low_resolution_pixels * ScreenScale(); }
// The system's small icons are 16 pixels wide on the low-resolution screen, 32 on the
// other; several images come in two sizes chosen by this.
inline bool SmallIconsNarrowerThan32() { return !IsHighResolution(); }

// The system font at `pixels` of the low-resolution screen.
QFont SystemFont(int pixels = 11, bool bold = false);

// Heights of the shell's bars.
inline int NavigationBarHeight() { return Px(20); }
inline int MenuBarHeight() { return Px(22); }

}  // namespace ui
}  // namespace talvo
