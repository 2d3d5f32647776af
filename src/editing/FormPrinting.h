// Printing a form: a picture of its client area on one page of the current printer.
#pragma once

#include "Forms.h"

// Starts a job on the current printer, draws the form's client area and each of its
// visible child controls at its own place, with its frame and scroll bars as the
// screen shows them, into an off-screen bitmap of the client area's size, and stretches that onto
// the page at the top left corner at the size it has on screen (scaled by the printer's pixels per
// inch over the screen's). The form need not be visible; scrolled-out lines of a memo are not in
// the picture, and nothing is shrunk to fit the page. Whatever fails after the job started, the job
// is abandoned or ended; a step that the printer refuses raises EPrinter.
void PrintForm(TForm& form);
