// The results board's QR code on a sheet: a pilot points his phone at the pinned-up sheet and
// finds the board.
#pragma once

#include <string>

// cairo's own declaration: the writers' users see no cairo header.
typedef struct _cairo cairo_t;

namespace results {

// The side of the code with its caption's room, in points.
constexpr double kSheetQrSide = 64;

// Draws the QR code of url with its right edge at right and its top at top, and the caption
// "Live results:" and the address under it. Nothing when url is empty or too long for a code.
void DrawSheetQr(cairo_t* cr, const std::string& url, double right, double top);

}  // namespace results
