#pragma once

namespace sondrix {

// What assistive technology sees of the window: the window a frame whose children are its shown
// controls only (the hidden settings and Exit buttons and the decorative strip stay out), and the
// LEDs a progress bar with its value. Installed once; later calls do nothing.
void InstallWindowAccessibility();

}  // namespace sondrix
