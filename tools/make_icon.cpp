// Writes the program's icon, drawn from its emblem, as PNG files for the desktop's icon theme:
//   make_icon FOLDER NAME SIZE...   ->  FOLDER/SIZExSIZE/apps/NAME.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/emblem_icon.h"

namespace {

// Each size on the command line becomes one square PNG. main takes the sizes in order, makes the
// folder, gets the pixels from EmblemIcon and hands them to WriteRgbaPng, which converts and
// writes them row by row. The first failure ends the run, and icons already written stay on disk.
bool WriteRgbaPng(const std::string& path, int size, const std::vector<uint32_t>& argb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports later errors by jumping back to this setjmp, so failed setup and failed writes
  // share this exit.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y * size + x)];
      png_byte* out = &row[static_cast<size_t>(x) * 4];
      // Packed ARGB is split by shifts into the R, G, B, A byte order PNG needs, whatever the
      // machine's endianness: 0x80FF4020 becomes FF 40 20 80.
      out[0] = static_cast<png_byte>(p >> 16);
      out[1] = static_cast<png_byte>(p >> 8);
      out[2] = static_cast<png_byte>(p);
      out[3] = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
  // close.
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icon FOLDER NAME SIZE...\n");
    return 64;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string dir =
        std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code ec;
    // An error here isn't checked, since fopen then fails on the absent folder.
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/" + argv[2] + ".png";
    // atoi gives 0 for text that isn't a number, so this test rejects that too, before anything is
    // drawn.
    if (size < 16 || !WriteRgbaPng(path, size, screen::EmblemIcon(size))) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
