/*
 * Paints an address as a QR code of filled squares on a cairo page, with two right-aligned caption
 * lines beneath.
 */
#include "results/sheet_qr.h"

#include <cairo.h>

#include "results/qr_code.h"

namespace results {

void DrawSheetQr(cairo_t* cr, const std::string& url, double right, double top) {
  const auto code = EncodeQr(url);
  if (!code) return;
  const int modules = code->size + 2 * 2;  // a quiet zone of two modules: the page is white
  // The quiet zone counts towards the fixed side, so a denser code gets smaller modules: 25
  // modules become 29, about 2.2 points each.
  const double module = kSheetQrSide / modules;
  const double left = right - kSheetQrSide;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int y = 0; y < code->size; ++y) {
    for (int x = 0; x < code->size; ++x) {
      if (code->Dark(x, y))
        cairo_rectangle(cr, left + (x + 2) * module, top + (y + 2) * module, module, module);
    }
  }
  cairo_fill(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 6.5);
  for (const auto& [line, text] : {std::pair<int, std::string>{0, "Live results:"}, {1, url}}) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // Subtracting the advance ends both lines at right; their baselines fall at top + 70 and top +
    // 78.
    cairo_move_to(cr, right - e.x_advance, top + kSheetQrSide + 6 + 8 * line);
    cairo_show_text(cr, text.c_str());
  }
  cairo_restore(cr);
}

}  // namespace results
