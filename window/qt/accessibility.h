// What assistive technology (a screen reader, through AT-SPI on Linux) is
// told about the window. The labels draw their captions themselves, so the
// toolkit knows nothing of their text: here each label becomes a static
// text named by its current caption, and Form1 a top-level window named by
// its title. The description is installed with the application object;
// nothing needs to call anything for it.
#pragma once

namespace talvex {

class CaptionLabel;

// Tells assistive technology that a label's caption, and with it the
// label's name, has changed.
void announceCaptionChange(CaptionLabel *label);

}  // namespace talvex
