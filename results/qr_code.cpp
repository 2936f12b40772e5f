/*
 * Turns a text into a square of dark and light modules with libqrencode and draws that square as
 * SVG or as terminal text. Encoding copies the modules out, so both drawings work from the QrCode
 * alone and share one quiet zone.
 */
#include "results/qr_code.h"

#include <qrencode.h>

namespace results {

std::optional<QrCode> EncodeQr(const std::string& text) {
  if (text.empty()) return std::nullopt;
  QRcode* q =
      QRcode_encodeData(static_cast<int>(text.size()),
                        reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
  if (!q) return std::nullopt;
  QrCode code;
  code.size = q->width;
  code.dark.resize(static_cast<size_t>(q->width) * static_cast<size_t>(q->width));
  // libqrencode gives one byte a module and keeps the colour in the lowest bit; the higher bits
  // describe the module's role and must be masked off.
  for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (q->data[i] & 1) != 0;
  QRcode_free(q);
  return code;
}

std::string QrSvg(const QrCode& code) {
  const int side = code.size + 2 * kQrQuietZone;
  std::string path;
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) {
      if (!code.Dark(x, y)) continue;
      path += "M" + std::to_string(x + kQrQuietZone) + " " + std::to_string(y + kQrQuietZone) +
              "h1v1h-1z";
    }
  }
  const std::string s = std::to_string(side);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + " " + s +
         "\" shape-rendering=\"crispEdges\"><rect width=\"" + s + "\" height=\"" + s +
         "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>\n";
}

std::string QrTerminalBlocks(const QrCode& code) {
  // Black on white whatever the terminal's own colours: ESC[30;47m, and the upper half block
  // takes the foreground for the upper module, the background for the lower.
  static const char* const kCells[4] = {" ", "\u2580", "\u2584", "\u2588"};  // upper, lower bits
  std::string out;
  const int from = -kQrQuietZone, to = code.size + kQrQuietZone;
  // A 21-module code runs from -4 to 24, 29 rows in 15 lines; the last line's lower half is y =
  // 25, which Dark answers as light.
  for (int y = from; y < to; y += 2) {
    out += "\x1b[30;47m";
    for (int x = from; x < to; ++x) {
      const int upper = code.Dark(x, y) ? 1 : 0, lower = code.Dark(x, y + 1) ? 2 : 0;
      out += kCells[upper | lower];
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace results
