#include "results/pdf_sheet.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/files.h"
#include "platform/cp437.h"
#include "results/report_view.h"
#include "results/sheet_qr.h"

namespace results {

namespace {

constexpr double kPageWidth = 595.276;  // A4 in points
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 40;
constexpr double kBodyWidth = kPageWidth - 2 * kMargin;
constexpr const char* kFont = "DejaVu Sans";

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

enum class Align { Left, Right, Centre };

struct Cell {
  std::string text;
  bool struck = false;
};

struct Column {
  std::string title;
  double width;
  Align align;
};

// A document of A4 pages written top down; a block that does not fit starts a new page.
class Sheet {
 public:
  Sheet() {
    surface_ = cairo_pdf_surface_create_for_stream(Append, &bytes_, kPageWidth, kPageHeight);
    cr_ = cairo_create(surface_);
    layout_ = pango_cairo_create_layout(cr_);
  }
  ~Sheet() {
    g_object_unref(layout_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Draws text in a box of the given width, cut with an ellipsis rather than overflowing (or
  // wrapped onto further lines). Returns the height it took.
  double Text(double x, double y, double width, const std::string& text, double size,
              bool bold = false, Align align = Align::Left, bool struck = false, double grey = 0,
              bool wrap = false) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFont);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(layout_, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout_, wrap ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout_, align == Align::Right    ? PANGO_ALIGN_RIGHT
                                        : align == Align::Centre ? PANGO_ALIGN_CENTER
                                                                 : PANGO_ALIGN_LEFT);
    PangoAttrList* attrs = pango_attr_list_new();
    if (struck) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);
    cairo_set_source_rgb(cr_, grey, grey, grey);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }

  // Makes room for height points below the cursor, starting a new page when they do not fit.
  double Room(double height) {
    if (y_ + height > kPageHeight - kMargin && y_ > kMargin) NewPage();
    const double top = y_;
    y_ += height;
    return top;
  }
  void Skip(double height) { y_ += height; }
  void NewPage() {
    cairo_show_page(cr_);
    y_ = kMargin;
  }
  double Left() const { return kMargin; }
  cairo_t* Context() const { return cr_; }

  void Rect(double x, double y, double w, double h, double fill_grey, bool stroke) {
    cairo_rectangle(cr_, x, y, w, h);
    cairo_set_source_rgb(cr_, fill_grey, fill_grey, fill_grey);
    if (stroke) {
      cairo_fill_preserve(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_set_line_width(cr_, 0.5);
      cairo_stroke(cr_);
    } else {
      cairo_fill(cr_);
    }
  }
  void Line(double x0, double y0, double x1, double y1, double width) {
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
  }

  void Heading(const std::string& title, const std::string& subtitle) {
    const double top = Room(44);
    Text(kMargin, top, kBodyWidth, title, 18, true);
    Text(kMargin, top + 24, kBodyWidth, subtitle, 10, false, Align::Left, false, 0.2);
  }
  void Section(const std::string& title, double needed) {
    const double top = Room(26 + needed);
    y_ = top + 26;
    Text(kMargin, top + 8, kBodyWidth, title, 12, true);
  }

  // A ruled table; rows that do not fit go on to the next page under the heading again.
  void Table(const std::vector<Column>& columns, const std::vector<std::vector<Cell>>& rows) {
    constexpr double kRow = 15;
    auto header = [&]() {
      const double top = Room(kRow + 4);
      double x = kMargin;
      double width = 0;
      for (const Column& c : columns) width += c.width;
      Rect(kMargin, top, width, kRow + 2, 0.88, false);
      for (const Column& c : columns) {
        Text(x + 3, top + 3, c.width - 6, c.title, 8.5, true, c.align);
        x += c.width;
      }
      Line(kMargin, top + kRow + 2, kMargin + width, top + kRow + 2, 0.8);
    };
    header();
    for (size_t r = 0; r < rows.size(); ++r) {
      if (y_ + kRow > kPageHeight - kMargin) {
        NewPage();
        header();
      }
      const double top = Room(kRow);
      double x = kMargin;
      for (size_t c = 0; c < columns.size() && c < rows[r].size(); ++c) {
        Text(x + 3, top + 2.5, columns[c].width - 6, rows[r][c].text, 9, false, columns[c].align,
             rows[r][c].struck);
        x += columns[c].width;
      }
      Line(kMargin, top + kRow, x, top + kRow, 0.3);
    }
  }

  bool Finish(const std::string& path, std::string* error) {
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    if (status != CAIRO_STATUS_SUCCESS) {
      *error = "cannot make " + path + ": " + cairo_status_to_string(status);
      return false;
    }
    files::SaveFailure failure;
    if (!files::SaveFile(path, bytes_.data(), bytes_.size(), &failure)) {
      *error = "cannot write " + path + ": " + std::strerror(failure.system_error);
      return false;
    }
    return true;
  }

 private:
  std::string bytes_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  PangoLayout* layout_;
  double y_ = kMargin;
};

void HitMatrix(Sheet& sheet, const HitGrid& g) {
  const size_t n = g.names.size();
  const double label = 130;
  const double cell =
      std::min(18.0, (kBodyWidth - label) / static_cast<double>(std::max<size_t>(n, 1)));
  sheet.Section("Who hit whom (row: shooter, column: target)", cell * static_cast<double>(n + 1));
  int most = 0;
  for (const auto& row : g.hits) most = std::max(most, *std::max_element(row.begin(), row.end()));
  const double top = sheet.Room(cell * static_cast<double>(n + 1));
  const double x0 = sheet.Left() + label;
  const double size = std::min(8.0, cell * 0.5);
  for (size_t t = 0; t < n; ++t) {
    sheet.Text(x0 + cell * static_cast<double>(t), top + cell * 0.2, cell, std::to_string(t + 1),
               size, true, Align::Centre);
  }
  for (size_t s = 0; s < n; ++s) {
    const double y = top + cell * static_cast<double>(s + 1);
    sheet.Text(sheet.Left(), y + cell * 0.2, label - 4, std::to_string(s + 1) + " " + g.names[s],
               size, false);
    for (size_t t = 0; t < n; ++t) {
      const double x = x0 + cell * static_cast<double>(t);
      const int h = g.hits[s][t];
      if (s == t) {  // a pilot never hits himself: a crossed-out cell
        sheet.Rect(x, y, cell, cell, 0.95, true);
        sheet.Line(x, y + cell, x + cell, y, 0.4);
        continue;
      }
      const double grey = h == 0 || most == 0 ? 1.0 : 0.9 - 0.65 * h / most;
      sheet.Rect(x, y, cell, cell, grey, true);
      if (h != 0) {
        sheet.Text(x, y + cell * 0.2, cell, std::to_string(h), size, false, Align::Centre, false,
                   grey < 0.5 ? 1.0 : 0.0);
      }
    }
  }
}

void Chart(Sheet& sheet, const contest::ResultsReport& r) {
  constexpr double kRow = 16;
  const double label = 130, bar = kBodyWidth - label - 30;
  int most = 1;
  for (const contest::ReportPilot& p : r.pilots)
    most = std::max({most, p.hits_made, p.hits_against});
  sheet.Section("Hits made and hits suffered", 18 + kRow * static_cast<double>(r.pilots.size()));
  const double legend = sheet.Room(18);
  sheet.Rect(sheet.Left(), legend + 2, 10, 8, 0, false);
  sheet.Text(sheet.Left() + 14, legend, 80, "hits made", 8);
  sheet.Rect(sheet.Left() + 100, legend + 2, 10, 8, 0.75, true);
  sheet.Text(sheet.Left() + 114, legend, 100, "hits suffered", 8);
  for (const contest::ReportPilot& p : r.pilots) {
    const double y = sheet.Room(kRow);
    sheet.Text(sheet.Left(), y + 2, label - 6, contest::NameText(p.name), 8, false, Align::Right);
    const double x = sheet.Left() + label;
    const double made = bar * std::max(p.hits_made, 0) / most;
    const double against = bar * std::max(p.hits_against, 0) / most;
    sheet.Rect(x, y + 1.5, made, 6, 0, false);
    sheet.Text(x + made + 3, y + 0.5, 30, std::to_string(p.hits_made), 6.5);
    sheet.Rect(x, y + 8, against, 6, 0.75, true);
    sheet.Text(x + against + 3, y + 7.5, 30, std::to_string(p.hits_against), 6.5);
  }
}

}  // namespace

bool WriteResultsSheet(const contest::ResultsReport& r, const std::string& name,
                       const std::string& path, std::string* error, const std::string& board) {
  Sheet sheet;
  DrawSheetQr(sheet.Context(), board, kPageWidth - kMargin, kMargin - 20);
  sheet.Heading("Results of " + name, "Combat Session file " + contest::NameText(r.session_file) +
                                          ", marked on " + MarkedText(r));
  sheet.Section("Order of merit", 40);
  if (r.pilots.empty()) {
    sheet.Text(sheet.Left(), sheet.Room(16), kBodyWidth,
               "No pilot was ranked: every unit was omitted from the collection.", 10);
    return sheet.Finish(path, error);
  }
  std::vector<std::vector<Cell>> rows;
  for (const contest::ReportPilot& p : r.pilots) {
    rows.push_back({{std::to_string(p.place)},
                    {contest::NameText(p.name)},
                    {std::to_string(p.hits_made)},
                    {std::to_string(p.hits_against)},
                    {AmmoText(p)}});
  }
  sheet.Table({{"Place", 45, Align::Right},
               {"Pilot", 200, Align::Left},
               {"Hits made", 75, Align::Right},
               {"Hits against", 85, Align::Right},
               {"Ammunition used", 100, Align::Right}},
              rows);
  HitMatrix(sheet, HitGridOf(r));
  Chart(sheet, r);
  return sheet.Finish(path, error);
}

bool WriteSeasonSheet(const contest::SeasonStandings& s, const std::string& path,
                      std::string* error) {
  Sheet sheet;
  sheet.Heading(
      "Season standings",
      std::to_string(s.contests.size()) + " contests: " +
          (s.contests.empty() ? std::string()
                              : s.contests.front().date + " (" + s.contests.front().name + ") to " +
                                    s.contests.back().date + " (" + s.contests.back().name + ")"));
  // The contests' columns in groups that fit across the page, each with the pilots again.
  constexpr double kContest = 52;
  const size_t per_table = static_cast<size_t>((kBodyWidth - 40 - 170 - 45) / kContest);
  size_t first = 0;
  do {
    const size_t last = std::min(s.contests.size(), first + per_table);
    std::vector<Column> columns = {
        {"Place", 40, Align::Right}, {"Pilot", 170, Align::Left}, {"Total", 45, Align::Right}};
    for (size_t c = first; c < last; ++c)
      columns.push_back({s.contests[c].date + "\n" + s.contests[c].name, kContest, Align::Right});
    std::vector<std::vector<Cell>> rows;
    for (const contest::SeasonPilot& p : s.pilots) {
      std::vector<Cell> row = {{std::to_string(p.place)}, {p.name}, {std::to_string(p.total)}};
      for (size_t c = first; c < last; ++c) {
        const contest::SeasonResult& r = p.results[c];
        row.push_back({!r.flew     ? std::string()
                       : r.counted ? std::to_string(r.points)
                                   : "(" + std::to_string(r.points) + ")"});
      }
      rows.push_back(row);
    }
    sheet.Section(s.contests.size() <= per_table
                      ? "Standings"
                      : "Standings, " + s.contests[first].name + " to " + s.contests[last - 1].name,
                  40);
    sheet.Table(columns, rows);
    first = last;
  } while (first < s.contests.size());
  sheet.Skip(10);
  for (const std::string& line : s.rule) {
    const double top = sheet.Room(22);  // room for two lines
    const double height =
        sheet.Text(sheet.Left(), top, kBodyWidth, line, 8, false, Align::Left, false, 0.2, true);
    sheet.Skip(height + 5 - 22);
  }
  return sheet.Finish(path, error);
}

// Drops pango's font map and what it holds. Fontconfig's own configuration stays to the end
// of the program (the leak checker is told so: tools/lsan.supp): ending it, or resetting
// cairo's static data, while any font is still referenced aborts in cairo's own checks.
void ReleaseSheetFonts() {
  pango_cairo_font_map_set_default(nullptr);
}

}  // namespace results
