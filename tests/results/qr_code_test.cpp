// QR codes of the board's address, read back by a QR reader (zbarimg) from each picture of them:
// the terminal's blocks and the sheet.
#include "results/qr_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

using kstx_test::Quote;
using kstx_test::RunCommand;

// The shell's own lookup returns 0 only when the command is found; the tests that read pictures
// skip themselves without the reader.
bool HaveZbar() {
  return RunCommand("command -v zbarimg").exit_code == 0;
}

// Raw output leaves out the code type in front of the text, and each code read ends with a line
// feed, so callers compare with the text plus a line feed. A picture without a code gives an empty
// string.
std::string ZbarRead(const std::string& image) {
  return RunCommand("zbarimg -q --raw " + Quote(image)).out;
}

// The terminal's lines back into modules: each cell is an upper and a lower module.
std::vector<std::vector<bool>> FromBlocks(const std::string& text) {
  std::vector<std::vector<bool>> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    std::vector<bool> upper, lower;
    // Starts after the m that ends the colour sequence and stops at the next escape. In a line
    // without an m, find gives npos, and adding 1 wraps to 0, so reading starts at the first
    // character.
    for (size_t i = line.find('m') + 1; i < line.size() && line[i] != '\x1b';) {
      if (line[i] == ' ') {
        upper.push_back(false), lower.push_back(false);
        ++i;
        continue;
      }
      // The block characters take three bytes each in UTF-8, the space only one. The upper half
      // block sets the upper module, the lower half block the lower one, and the full block both.
      const std::string cell = line.substr(i, 3);
      upper.push_back(cell == "\u2580" || cell == "\u2588");
      lower.push_back(cell == "\u2584" || cell == "\u2588");
      i += 3;
    }
    rows.push_back(upper);
    rows.push_back(lower);
  }
  return rows;
}

TEST(QrCode, TextsItCannotCode) {
  EXPECT_FALSE(results::EncodeQr(""));
  // Lower-case letters take a byte each, and the largest code holds fewer than 3000 bytes.
  EXPECT_FALSE(results::EncodeQr(std::string(4000, 'a'))) << "beyond the largest QR code";
}

TEST(QrCode, TheTerminalsBlocksReadBack) {
  if (!HaveZbar()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  for (const std::string url :
       {"http://10.42.0.1:8080/", "http://[2001:db8::1]:8080/", "http://192.168.178.21:8080/"}) {
    SCOPED_TRACE(url);
    const auto code = results::EncodeQr(url);
    ASSERT_TRUE(code);
    const auto rows = FromBlocks(results::QrTerminalBlocks(*code));
    // A QR code has an odd number of modules a side, and the margins add an even number, while the
    // lines always yield rows in pairs. The last line can therefore bring one row more than the
    // code has.
    ASSERT_GE(rows.size(), static_cast<size_t>(code->size + 2 * results::kQrQuietZone));
    // A portable bitmap, each module 4 pixels square.
    constexpr int kScale = 4;
    const int w = static_cast<int>(rows[0].size());
    std::string pbm =
        "P1\n" + std::to_string(w * kScale) + " " + std::to_string(rows.size() * kScale) + "\n";
    // In a plain bitmap 1 is black. Each module is repeated four times across and each line four
    // times down, which keeps the modules square.
    for (const auto& row : rows) {
      std::string line;
      for (const bool dark : row) line += std::string(kScale, dark ? '1' : '0');
      for (int i = 0; i < kScale; ++i) pbm += line + "\n";
    }
    const std::string file = kstx_test::TempFolder() + "/qr.pbm";
    kstx_test::WriteFile(file, pbm);
    EXPECT_EQ(ZbarRead(file), url + "\n");
  }
}

TEST(QrCode, TheSheetCarriesTheBoardsAddress) {
  if (!HaveZbar() || RunCommand("command -v pdftoppm").exit_code != 0)
    GTEST_SKIP() << "zbarimg or pdftoppm is not installed";
  const std::string dir = kstx_test::TempFolder();
  kstx_test::WriteFile(dir + "/ZOL0001.txt",
                       kstx_test::ReadFile(kstx_test::SourceDir() + "/docs/example_results.txt"));
  const std::string program =
      Quote(kstx_test::BuildDir() + "/kstx-results") + " --dir=" + Quote(dir);
  // The sheet is written as a PDF beside the results file, under the same base name.
  ASSERT_EQ(RunCommand(program + " sheet --board=http://10.42.0.1:8080/ ZOL0001.txt").exit_code, 0);
  ASSERT_EQ(RunCommand("pdftoppm -r 150 -png -f 1 -l 1 " + Quote(dir + "/ZOL0001.pdf") + " " +
                       Quote(dir + "/page"))
                .exit_code,
            0);
  // pdftoppm appends the page number to the prefix, padded to the digits of the page count, so
  // this name holds for a sheet of fewer than ten pages.
  EXPECT_EQ(ZbarRead(dir + "/page-1.png"), "http://10.42.0.1:8080/\n");
  // Writes the same PDF again without an address. The picture gets another prefix so that the
  // earlier one cannot be read by mistake, and the exit codes are asserted because a failed
  // rendering would also yield no text.
  ASSERT_EQ(RunCommand(program + " sheet ZOL0001.txt").exit_code, 0);
  ASSERT_EQ(RunCommand("pdftoppm -r 150 -png -f 1 -l 1 " + Quote(dir + "/ZOL0001.pdf") + " " +
                       Quote(dir + "/plain"))
                .exit_code,
            0);
  EXPECT_EQ(ZbarRead(dir + "/plain-1.png"), "") << "no code without --board";
  EXPECT_NE(
      RunCommand(program + " html --board=http://x/").err.find("--board goes with sheet only"),
      std::string::npos);
}

}  // namespace
