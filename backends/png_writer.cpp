/*
 * Turns the graphics surface, with the touch pad's pixels laid over it when one is given, into an
 * RGB PNG. WritePng has EncodePng build the image row by row; libpng hands the encoded pieces to
 * AppendBytes, which collects them in a string. The output file is touched only once that string
 * is complete.
 */
#include "backends/png_writer.h"

#include <png.h>

#include <vector>

#include "backends/touch_pad.h"
#include "files/output_file.h"
#include "surface/graphics.h"

namespace backends {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
  bytes->append(reinterpret_cast<const char*>(data), size);
}

// Must be given although it does nothing: for a null flush function libpng falls back to its own,
// which treats the io pointer as a FILE.
void NoFlush(png_structp) {}

// The image is encoded in memory and then written in one checked write, so that the reason of
// a failure (a full disk) is known and no half-written PNG is left behind.
bool EncodePng(std::string* bytes, const TouchPad* pad) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, AppendBytes, NoFlush);
  const int width = pad ? pad->CanvasWidth() : surface::kWidth;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), surface::kHeight, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  const bool shown = surface::InGraphicsMode();
  const auto& pixels = surface::Framebuffer();
  const auto& palette = surface::Palette();
  for (int y = 0; y < surface::kHeight; ++y) {
    for (int x = 0; x < width; ++x) {
      png_byte* out = &row[static_cast<size_t>(x * 3)];
      // The pad goes first because its targets lie over the screen. The framebuffer index below
      // holds only for x < kWidth; at x = kWidth it would name the next row's first pixel, so
      // Covers must claim the strip's columns.
      if (pad && pad->Covers(x, y)) {
        const uint32_t rgb = pad->Pixel(x, y);
        out[0] = static_cast<png_byte>(rgb >> 16);
        out[1] = static_cast<png_byte>(rgb >> 8);
        out[2] = static_cast<png_byte>(rgb);
        continue;
      }
      const surface::Rgb c =
          shown ? palette[pixels[static_cast<size_t>(y * surface::kWidth + x)]] : surface::Rgb{};
      // Integer scaling that keeps both ends exact: 0 gives 0, 32 gives 129, 63 gives 255.
      out[0] = static_cast<png_byte>(c.r * 255 / 63);
      out[1] = static_cast<png_byte>(c.g * 255 / 63);
      out[2] = static_cast<png_byte>(c.b * 255 / 63);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, std::string* error, const TouchPad* pad) {
  std::string bytes;
  if (!EncodePng(&bytes, pad)) {
    if (error) *error = "cannot encode the PNG image for " + path;
    return false;
  }
  return files::WriteOutput(path, bytes, error);
}

}  // namespace backends
