// Temporary drive folders, files and expected pages for the installer tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "installer/screen_buffer.h"

namespace installer_test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened reads as the text "(missing)", so a comparison with real contents
  // fails and shows why, while an empty file gives an empty string.
  if (file == nullptr) return "(missing)";
  char block[4096];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

// Replaces whatever the file held; the folder must already exist, because the stream does not
// create it.
inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// `size` bytes that differ from block to block, so that a misplaced block shows.
inline std::string Pattern(std::size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  unsigned value = seed;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. Bits 16 to 23 are
    // taken because the lowest byte of such a generator repeats every 256 steps, which would make
    // 4096-byte blocks identical. Seed 1 first gives 1103527590, whose shifted value 0x41C6 is
    // stored as 0xC6.
    value = value * 1103515245u + 12345u;
    c = static_cast<char>(value >> 16);
  }
  return bytes;
}

// Lists files and subfolders, without descending; the set makes the result independent of
// directory order. A missing folder throws.
inline std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A fresh folder for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kstx_installer_XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable string, and path_ is set
    // only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while still in use.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A page as it should look: blanks in the page attribute, plus the given texts.
class Page {
 public:
  explicit Page(std::uint8_t attribute) {
    screen_.SetAttribute(attribute);
    screen_.Clear();
  }
  Page& Put(int column, int row, const std::string& text, std::uint8_t attribute) {
    // The page attribute is put back below, so chained calls do not affect each other's colours.
    std::uint8_t old = screen_.Attribute();
    screen_.SetAttribute(attribute);
    screen_.GotoXY(column, row);
    screen_.Write(text);
    screen_.SetAttribute(old);
    return *this;
  }
  const installer::ScreenBuffer& screen() const { return screen_; }

 private:
  installer::ScreenBuffer screen_;
};

// Every cell: its character and its attribute.
inline ::testing::AssertionResult SamePage(const installer::ScreenBuffer& actual,
                                           const Page& expected) {
  // Positions count from 1, and the first differing cell ends the comparison.
  for (int row = 1; row <= installer::kScreenRows; ++row) {
    for (int column = 1; column <= installer::kScreenColumns; ++column) {
      const installer::Cell& a = actual.At(column, row);
      const installer::Cell& e = expected.screen().At(column, row);
      if (a.character != e.character || a.attribute != e.attribute) {
        char where[96];
        std::snprintf(where, sizeof where, "column %d, row %d: '%c' 0x%02X, expected '%c' 0x%02X",
                      column, row, a.character, a.attribute, e.character, e.attribute);
        return ::testing::AssertionFailure()
               << where << "\n  row is:       \"" << actual.RowText(row) << "\"\n  expected row: \""
               << expected.screen().RowText(row) << "\"";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace installer_test
