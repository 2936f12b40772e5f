/*
 * Lays out printable PDF sheets with cairo and Pango: a contest's results, a large-type ranking
 * and the season's standings. Sheet is the drawing surface and the page breaker: its cursor moves
 * down, Room opens a new page when a block does not fit, and each page is kept as a recording.
 * Finish replays the recordings into the PDF once the number of pages is known, so it comes last.
 * The builders return the PDF as bytes, empty on failure, and SaveSheet writes such bytes to a
 * file.
 */
#include "results/pdf_sheet.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "files/files.h"
#include "platform/cp437.h"
#include "results/report_view.h"
#include "results/sheet_qr.h"

namespace results {

namespace {

constexpr double kPageWidth = 595.276;  // A4 in points
constexpr double kPageHeight = 841.89;
// The margin also holds what Finish adds later: the running head at the top and the page number at
// the bottom.
constexpr double kMargin = 40;
constexpr double kBodyWidth = kPageWidth - 2 * kMargin;
constexpr const char* kFont = "DejaVu Sans";

// Cairo hands over the PDF in pieces, in order. The closure is the string in Finish, which has to
// outlive the surface writing to it.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

enum class Align { Left, Right, Centre };

struct Cell {
  std::string text;
  bool faint = false;  // grey: what an omitted pilot's row says
};

// The width is in points and includes 3 points of padding on each side, which Table takes off
// before it draws the text.
struct Column {
  std::string title;
  double width;
  Align align;
};

// A document of pages written top down; a block that does not fit starts a new page. Each page
// is recorded first, so that when the document is done every page gets its running head (the
// event, the contest and its date) and "page N of M".
class Sheet {
 public:
  // Opens the first page at once, so there is a context to draw on from the start and pages_ is
  // never empty, which Finish relies on for its first size.
  Sheet(std::string title, std::string running_head, bool landscape = false)
      : title_(std::move(title)), running_head_(std::move(running_head)) {
    if (landscape) {
      StartPage(kPageHeight, kPageWidth);
    } else {
      StartPage(kPageWidth, kPageHeight);
    }
  }
  // Releases the current page's layout and context and every recording. Finish puts cr_ and
  // layout_ back before it returns, so these are the page's own objects.
  ~Sheet() {
    g_object_unref(layout_);
    cairo_destroy(cr_);
    for (const Page& p : pages_) cairo_surface_destroy(p.recording);
  }
  // Not copyable, as two copies would release the same cairo and Pango objects twice.
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Draws text in a box of the given width, cut with an ellipsis rather than overflowing (or
  // wrapped onto further lines). Returns the height it took.
  double Text(double x, double y, double width, const std::string& text, double size,
              bool bold = false, Align align = Align::Left, bool struck = false, double grey = 0,
              bool wrap = false) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFont);
    // An absolute size is in drawing units, which are points here, so no screen resolution enters
    // into it.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_, font);
    // The layout took its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(layout_, static_cast<int>(width * PANGO_SCALE));
    // With no height set, Pango cuts each paragraph separately, so a heading with line ends keeps
    // all its lines and each is shortened by itself.
    pango_layout_set_ellipsize(layout_, wrap ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout_, align == Align::Right    ? PANGO_ALIGN_RIGHT
                                        : align == Align::Centre ? PANGO_ALIGN_CENTER
                                                                 : PANGO_ALIGN_LEFT);
    // The layout is used again for each text, so the attributes are replaced every time; otherwise
    // a strikethrough would carry over to the next text.
    PangoAttrList* attrs = pango_attr_list_new();
    if (struck) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);
    cairo_set_source_rgb(cr_, grey, grey, grey);
    // The point is the top left corner of the text box, not the baseline.
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    // Pango counts in units of 1 / PANGO_SCALE. For wrapped text the height covers all lines, and
    // the season's rule lines depend on that to move the cursor.
    return static_cast<double>(h) / PANGO_SCALE;
  }

  // Makes room for height points below the cursor, starting a new page when they do not fit.
  double Room(double height) {
    // The second test lets a block taller than a page start at the top and overrun, rather than
    // leave a blank page before it. On a portrait page the limit is 841.89 - 40 = 801.89: with the
    // cursor at 790, a block of 16 would end at 806, so it goes to a new page and gets 40 as its
    // top.
    if (y_ + height > height_ - kMargin && y_ > kMargin) NewPage();
    const double top = y_;
    y_ += height;
    return top;
  }
  // Moves the cursor without looking at the page's end. The height may be negative, to give back
  // room that was asked for but not used.
  void Skip(double height) { y_ += height; }
  void NewPage() { NewPage(width_, height_); }
  // A page of another size from here on (a landscape page: the sizes swapped).
  void NewPage(double width, double height) {
    // Lets go of the old page's context and layout; its recording stays in pages_ for Finish.
    g_object_unref(layout_);
    cairo_destroy(cr_);
    StartPage(width, height);
  }
  double Left() const { return kMargin; }
  // Belongs to the current page and is destroyed by NewPage, so callers must not hold on to it
  // across anything that can break the page.
  cairo_t* Context() const { return cr_; }
  double Width() const { return width_ - 2 * kMargin; }
  double Height() const { return height_; }
  double Top() const { return y_; }
  // Moves the cursor on the current page; it cannot go back to an earlier page.
  void SetTop(double y) { y_ = y; }

  void Rect(double x, double y, double w, double h, double fill_grey, bool stroke) {
    cairo_rectangle(cr_, x, y, w, h);
    cairo_set_source_rgb(cr_, fill_grey, fill_grey, fill_grey);
    if (stroke) {
      // Filling normally discards the path; it is kept here so that the outline can be drawn along
      // it.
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
    Text(kMargin, top, Width(), title, 18, true);
    Text(kMargin, top + 24, Width(), subtitle, 10, false, Align::Left, false, 0.2);
  }
  void Section(const std::string& title, double needed) {
    // Asks for the heading together with the first part of what follows, so that a heading is not
    // left alone at the foot of a page. Then the cursor goes back to just under the heading: with
    // needed 40, 66 points are asked for and 26 used.
    const double top = Room(26 + needed);
    y_ = top + 26;
    Text(kMargin, top + 8, Width(), title, 12, true);
  }

  // A ruled table; rows that do not fit go on to the next page under the heading again.
  // A title holding a line end is a heading of two lines. size is the rows' type.
  void Table(const std::vector<Column>& columns, const std::vector<std::vector<Cell>>& rows,
             double size = 9, double left = kMargin) {
    // Type of 9 points gives rows of 14.85 points, type of 16 gives 26.4.
    const double row_height = size * 1.65;
    // The heading's type is three quarters of the rows' but not below 8.5: rows of 9 get 8.5, rows
    // of 16 get 12.
    const double head_size = std::max(8.5, size * 0.75);
    size_t head_lines = 1;
    for (const Column& c : columns) {
      // The tallest title sets the height for the whole heading: "1 May", "2026" and a name on
      // three lines hold two line ends, so head_lines is 3.
      head_lines = std::max<size_t>(
          head_lines, 1 + static_cast<size_t>(std::count(c.title.begin(), c.title.end(), '\n')));
    }
    const double head_height = 4 + head_size * 1.3 * static_cast<double>(head_lines);
    // Draws at the cursor and moves it on, so it can be called again at the top of each further
    // page.
    auto header = [&]() {
      const double top = Room(head_height + 2);
      double x = left;
      double width = 0;
      for (const Column& c : columns) width += c.width;
      Rect(left, top, width, head_height, 0.88, false);
      for (const Column& c : columns) {
        Text(x + 3, top + 2, c.width - 6, c.title, head_size, true, c.align);
        x += c.width;
      }
      Line(left, top + head_height, left + width, top + head_height, 0.8);
    };
    header();
    for (size_t r = 0; r < rows.size(); ++r) {
      // Checked here, before Room, because Room would open the new page by itself and the row
      // would then stand there without a heading.
      if (y_ + row_height > height_ - kMargin) {
        NewPage();
        header();
      }
      const double top = Room(row_height);
      double x = left;
      // A row with fewer cells than there are columns is drawn as far as it goes.
      for (size_t c = 0; c < columns.size() && c < rows[r].size(); ++c) {
        Text(x + 3, top + size * 0.28, columns[c].width - 6, rows[r][c].text, size, false,
             columns[c].align, false, rows[r][c].faint ? 0.4 : 0);
        x += columns[c].width;
      }
      Line(left, top + row_height, x, top + row_height, 0.3);
    }
  }

  // The PDF of every page, with its running head and number; empty with error set when cairo
  // fails.
  std::string Finish(std::string* error) {
    std::string bytes;
    // The size given here is the first page's; the loop sets it again for each page, as portrait
    // and landscape can be mixed.
    cairo_surface_t* pdf =
        cairo_pdf_surface_create_for_stream(Append, &bytes, pages_[0].width, pages_[0].height);
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "kstx-results");
    cairo_t* cr = cairo_create(pdf);
    // Text draws through cr_ and layout_, so both are pointed at the PDF while the heads and page
    // numbers are written.
    std::swap(cr, cr_);
    PangoLayout* page_layout = pango_cairo_create_layout(cr_);
    std::swap(page_layout, layout_);
    const size_t count = pages_.size();
    for (size_t i = 0; i < count; ++i) {
      const Page& p = pages_[i];
      // The size has to be set before anything is drawn on the page.
      cairo_pdf_surface_set_size(pdf, p.width, p.height);
      // The recording is replayed as drawing commands, not as an image, so text and lines stay
      // sharp at any scale.
      cairo_set_source_surface(cr_, p.recording, 0, 0);
      cairo_paint(cr_);
      const double body = p.width - 2 * kMargin;
      Text(kMargin, 16, body, running_head_, 7.5, false, Align::Left, false, 0.3);
      // The total is known just now, which is why the pages were recorded first.
      Text(kMargin, p.height - 26, body,
           "page " + std::to_string(i + 1) + " of " + std::to_string(count), 7.5, false,
           Align::Right, false, 0.3);
      cairo_show_page(cr_);
    }
    // Puts the last page's own objects back for the destructor; the two locals now hold the PDF's,
    // which are released here.
    std::swap(page_layout, layout_);
    std::swap(cr, cr_);
    g_object_unref(page_layout);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF through Append, so the status is read afterwards and
    // the bytes are complete just from here on.
    cairo_surface_finish(pdf);
    const cairo_status_t status = cairo_surface_status(pdf);
    cairo_surface_destroy(pdf);
    // An empty result is the sign of failure that SaveSheet looks for; error has to point to a
    // string.
    if (status != CAIRO_STATUS_SUCCESS) {
      *error = std::string("cannot make the PDF: ") + cairo_status_to_string(status);
      return "";
    }
    return bytes;
  }

 private:
  struct Page {
    cairo_surface_t* recording;
    double width, height;
  };

  // Overwrites cr_ and layout_ without releasing them, so NewPage has to do that first.
  void StartPage(double width, double height) {
    width_ = width;
    height_ = height;
    const cairo_rectangle_t extents = {0, 0, width, height};
    cairo_surface_t* recording =
        cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    pages_.push_back({recording, width, height});
    cr_ = cairo_create(recording);
    layout_ = pango_cairo_create_layout(cr_);
    // Laid out as on the PDF: no hinting of the glyphs' metrics.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout_), options);
    cairo_font_options_destroy(options);
    y_ = kMargin;
  }

  std::string title_, running_head_;
  std::vector<Page> pages_;
  cairo_t* cr_ = nullptr;
  PangoLayout* layout_ = nullptr;
  double width_ = kPageWidth, height_ = kPageHeight;
  double y_ = kMargin;
};

}  // namespace

bool SaveSheet(const std::string& bytes, const std::string& path, std::string* error) {
  // Empty bytes mean that making the PDF failed and that error already holds the reason; the path
  // is put in front of it.
  if (bytes.empty()) {
    *error = "cannot make " + path + ": " + *error;
    return false;
  }
  files::SaveFailure failure;
  if (!files::SaveFile(path, bytes.data(), bytes.size(), &failure)) {
    *error = "cannot write " + path + ": " + std::strerror(failure.system_error);
    return false;
  }
  return true;
}

namespace {

// Row and column k - 1 is place k; omitted pilots come last, marked "om.", and their columns
// (never collected) are grey with a dash. More than 12 pilots get a landscape page of their own,
// so that the type stays at least 8 points.
void HitMatrix(Sheet& sheet, const HitGrid& g) {
  const size_t n = g.names.size();
  const double label = 130;
  const std::string title = "Who hit whom (row: shooter, column: target)";
  const bool own_page = n > 12;
  if (own_page) sheet.NewPage(kPageHeight, kPageWidth);
  const double rows = static_cast<double>(n + 1);
  // Cells are at most 18 points and shrink until all columns fit the width; counting at least one
  // pilot avoids a division by zero.
  double cell =
      std::min(18.0, (sheet.Width() - label) / static_cast<double>(std::max<size_t>(n, 1)));
  // A page of its own must hold the matrix in height too, with 50 points kept for the heading and
  // the note. With 30 pilots that is (595.276 - 80 - 50) / 31, about 15 points.
  if (own_page) cell = std::min(cell, (sheet.Height() - 2 * kMargin - 50) / rows);
  // On a shared page, room is asked for heading and matrix together, so that they do not part; an
  // own page has just been opened and needs no such check.
  sheet.Section(title, own_page ? 0 : cell * rows);
  int most = 0;
  for (const auto& row : g.hits) most = std::max(most, *std::max_element(row.begin(), row.end()));
  const double top = sheet.Room(cell * static_cast<double>(n + 1));
  const double x0 = sheet.Left() + label;
  // Half a cell, held between 8 and 9 points: cells of 18 give 9, cells of 15 give 8.
  const double size = std::min(9.0, std::max(8.0, cell * 0.5));
  auto number = [&g](size_t p) {
    return g.Omitted(p) ? std::string("om.") : std::to_string(p + 1);
  };
  for (size_t t = 0; t < n; ++t) {
    sheet.Text(x0 + cell * static_cast<double>(t), top + cell * 0.2, cell, number(t), size, true,
               Align::Centre);
  }
  for (size_t s = 0; s < n; ++s) {
    const double y = top + cell * static_cast<double>(s + 1);
    sheet.Text(sheet.Left(), y + cell * 0.2, label - 4,
               (g.Omitted(s) ? "omitted " : std::to_string(s + 1) + " ") + g.names[s], size, false,
               Align::Left, false, g.Omitted(s) ? 0.35 : 0);
    for (size_t t = 0; t < n; ++t) {
      const double x = x0 + cell * static_cast<double>(t);
      const int h = g.hits[s][t];
      // Comes before the omitted test, so the diagonal looks the same for omitted pilots.
      if (s == t) {  // a pilot never hits himself: a crossed-out cell
        sheet.Rect(x, y, cell, cell, 0.95, true);
        sheet.Line(x, y + cell, x + cell, y, 0.4);
        continue;
      }
      if (g.Omitted(t)) {  // never collected: unknown, not none
        sheet.Rect(x, y, cell, cell, 0.8, true);
        sheet.Text(x, y + cell * 0.2, cell, "\u2013", size, false, Align::Centre, false, 0.3);
        continue;
      }
      // From light to dark as hits grow: with most 10, one hit gives 0.835 and ten give 0.25. The
      // arithmetic is in floating point, so no step is lost.
      const double grey = h == 0 || most == 0 ? 1.0 : 0.9 - 0.65 * h / most;
      sheet.Rect(x, y, cell, cell, grey, true);
      if (h != 0) {
        // White digits on the darker cells: with most 10, six hits (0.51) are still black on grey
        // and seven (0.445) are white.
        sheet.Text(x, y + cell * 0.2, cell, std::to_string(h), size, false, Align::Centre, false,
                   grey < 0.5 ? 1.0 : 0.0);
      }
    }
  }
  if (g.ranked < static_cast<int>(n)) {
    sheet.Text(sheet.Left(), sheet.Room(14) + 3, sheet.Width(),
               "om.: an omitted pilot; his column is grey, as his unit was not collected.", 8);
  }
  // Back to an upright page for what follows, as NewPage without sizes would keep the landscape
  // one.
  if (own_page) sheet.NewPage(kPageWidth, kPageHeight);
}

void Chart(Sheet& sheet, const contest::ResultsReport& r) {
  constexpr double kRow = 16;
  // Beside the names and the bars, 30 points are left for the number after the longest bar.
  const double label = 130, bar = sheet.Width() - label - 30;
  // At least 1, so that bars can be scaled even when nobody hit or was hit.
  int most = 1;
  for (const contest::ReportPilot& p : r.pilots)
    most = std::max({most, p.hits_made, p.hits_against});
  // Asks for room for the whole chart, so one that fits on a page is not split. A longer one runs
  // on, as each pilot's row asks for its own room below.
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
    // A negative count gives a bar of no length, while its number is printed unchanged.
    const double made = bar * std::max(p.hits_made, 0) / most;
    const double against = bar * std::max(p.hits_against, 0) / most;
    sheet.Rect(x, y + 1.5, made, 6, 0, false);
    sheet.Text(x + made + 3, y + 0.5, 30, std::to_string(p.hits_made), 6.5);
    sheet.Rect(x, y + 8, against, 6, 0.75, true);
    sheet.Text(x + against + 3, y + 7.5, 30, std::to_string(p.hits_against), 6.5);
  }
}

void TeamTable(Sheet& sheet, const std::vector<contest::TeamStanding>& teams, int size) {
  if (teams.empty()) return;
  // The 40 points cover the table's heading (17.05) and its first row (14.85), so the title never
  // stands without a row.
  sheet.Section("Teams (best " + std::to_string(size) + " pilots)", 40);
  std::vector<std::vector<Cell>> rows;
  for (const contest::TeamStanding& t : teams) {
    rows.push_back(
        {{std::to_string(t.place)}, {t.team}, {std::to_string(t.total)}, {CountedText(t)}});
  }
  // The last column takes what the first three leave: 45 + 130 + 50 = 225.
  sheet.Table({{"Place", 45, Align::Right},
               {"Team", 130, Align::Left},
               {"Total", 50, Align::Right},
               {"Counted", sheet.Width() - 225, Align::Left}},
              rows);
}

// "Spring Cup, Long Field - ZOL0003, 1 May 2026 at 14:07": what every page's head says.
std::string RunningHead(const contest::EventInfo& event, const std::string& what) {
  const std::string line = contest::EventLine(event);
  return line.empty() ? what : line + " \u2013 " + what;
}

// The ranking's rows: every ranked pilot with his figures (ammo says the ammunition), then every
// omitted one, faint, marked omitted and with not_collected for each figure.
std::vector<std::vector<Cell>> RankingRows(
    const contest::ResultsReport& r,
    const std::function<std::string(const contest::ReportPilot&)>& ammo, const std::string& omitted,
    const std::string& not_collected) {
  // The ammunition text comes from the caller's function, so that the normal sheet can spell it
  // out and the large one can shorten it.
  std::vector<std::vector<Cell>> rows;
  for (const contest::ReportPilot& p : r.pilots) {
    rows.push_back({{std::to_string(p.place)},
                    {contest::NameText(p.name)},
                    {std::to_string(p.hits_made)},
                    {std::to_string(p.hits_against)},
                    {ammo(p)}});
  }
  for (const std::string& o : r.omitted) {
    rows.push_back({{omitted, true},
                    {contest::NameText(o), true},
                    {not_collected, true},
                    {not_collected, true},
                    {not_collected, true}});
  }
  return rows;
}

}  // namespace

std::string ResultsSheetPdf(const contest::ResultsReport& r, const std::string& name,
                            const FolderInfo& folder, std::string* error) {
  const contest::EventInfo& event = folder.event;
  const std::string title = (event.title.empty() ? "" : event.title + ": ") + "Results of " + name;
  Sheet sheet(title, RunningHead(event, name + ", " + MarkedText(r)));
  // Kept before Heading moves the cursor, so that the QR code can be placed level with the title.
  const double heading_top = sheet.Top();
  sheet.Heading(title, "Combat Session file " + contest::NameText(r.session_file) + ", marked on " +
                           MarkedText(r));
  // Drawn now, while the first page is the current one; its place is given from the right margin.
  DrawSheetQr(sheet.Context(), folder.board, sheet.Left() + sheet.Width(), heading_top - 4);
  if (folder.rules) {
    // The rules in two columns of four, under the heading.
    const std::vector<std::string> lines = RulesLines(*folder.rules);
    // Room for the caption and four lines of 11 points each, 58 in all, taken as one block so that
    // the two columns stay on one page.
    const double top = sheet.Room(14 + 11 * 4);
    sheet.Text(sheet.Left(), top, sheet.Width(), "Rules in force (Rules.dat)", 8.5, true);
    for (size_t i = 0; i < lines.size(); ++i) {
      sheet.Text(sheet.Left() + (i < 4 ? 0 : sheet.Width() / 2),
                 top + 12 + 11 * static_cast<double>(i % 4), sheet.Width() / 2 - 6, lines[i], 8,
                 false, Align::Left, false, 0.2);
    }
  }
  sheet.Section("Order of merit", 40);
  // Without ranked pilots the sheet ends with this message, and teams, matrix and chart are not
  // drawn.
  if (r.pilots.empty()) {
    sheet.Text(sheet.Left(), sheet.Room(16), sheet.Width(),
               "No pilot was ranked: every unit was omitted from the collection.", 10);
    return sheet.Finish(error);
  }
  const std::vector<std::vector<Cell>> rows =
      RankingRows(r, AmmoText, kOmittedText, kNotCollectedText);
  sheet.Table({{"Place", 45, Align::Right},
               {"Pilot", 200, Align::Left},
               {"Hits made", 75, Align::Right},
               {"Hits against", 85, Align::Right},
               {"Ammunition used", 100, Align::Right}},
              rows);
  if (!folder.teams.empty()) {
    TeamTable(sheet, contest::ContestTeams(r, folder.scoring, folder.teams, folder.team_size),
              folder.team_size);
  }
  // The matrix may use a landscape page, but it leaves an upright one behind for the chart.
  HitMatrix(sheet, HitGridOf(r));
  Chart(sheet, r);
  return sheet.Finish(error);
}

// A landscape sheet in large type with the ranking alone, without rules, teams, matrix or chart.
// It uses the same rows as the normal sheet, with shorter texts for ammunition and omitted pilots
// so that they fit the narrow columns.
std::string LargeSheetPdf(const contest::ResultsReport& r, const std::string& name,
                          const FolderInfo& folder, std::string* error) {
  const contest::EventInfo& event = folder.event;
  const std::string title = (event.title.empty() ? "" : event.title + ": ") + "Results of " + name;
  Sheet sheet(title, RunningHead(event, name + ", " + MarkedText(r)), true);
  const double top = sheet.Room(56);
  sheet.Text(sheet.Left(), top, sheet.Width(), title, 26, true);
  sheet.Text(sheet.Left(), top + 32, sheet.Width(), "Marked on " + MarkedText(r), 14, false,
             Align::Left, false, 0.2);
  const std::vector<std::vector<Cell>> rows = RankingRows(
      r, [](const contest::ReportPilot& p) { return p.continuous ? "cont." : AmmoText(p); }, "om.",
      "\u2013");
  // The rows include omitted pilots, so a report with some of those and nobody ranked still gets
  // its table.
  if (rows.empty()) {
    sheet.Text(sheet.Left(), sheet.Room(24), sheet.Width(),
               "No pilot was ranked: every unit was omitted from the collection.", 16);
    return sheet.Finish(error);
  }
  constexpr double kSize = 16;
  // The heading block ends at 96 and the table's heading at 117.6; the page's limit is 555.276,
  // and 437.676 / 26.4 leaves 16 whole rows. Changing the type size or the heading block changes
  // this number.
  constexpr size_t kOneColumn = 16;  // rows of 16-point type a landscape page holds
  if (rows.size() <= kOneColumn) {
    sheet.Table({{"Place", 70, Align::Right},
                 {"Pilot", 330, Align::Left},
                 {"Hits made", 110, Align::Right},
                 {"Hits against", 120, Align::Right},
                 {"Ammunition", 130, Align::Right}},
                rows, kSize);
    return sheet.Finish(error);
  }
  // Two tables side by side, the first half of the ranking on the left.
  const size_t half = (rows.size() + 1) / 2;
  const double column = sheet.Width() / 2;
  // Each table is 8 points narrower than half the page: the pilot's column takes what the other
  // four leave.
  const std::vector<Column> columns = {{"Place", 46, Align::Right},
                                       {"Pilot", column - 46 - 50 - 58 - 58 - 8, Align::Left},
                                       {"Made", 50, Align::Right},
                                       {"Against", 58, Align::Right},
                                       {"Ammo", 58, Align::Right}};
  // The first table moves the cursor down, so its start is kept and set again to put the second
  // table level with it.
  const double start = sheet.Top();
  // With an odd number of rows the left table gets one more: 17 rows make 9 and 8.
  sheet.Table(columns, {rows.begin(), rows.begin() + static_cast<long>(half)}, kSize);
  sheet.SetTop(start);
  // Starting 8 points past the middle, this table ends at the right margin, with a gap of 16
  // points between the two.
  sheet.Table(columns, {rows.begin() + static_cast<long>(half), rows.end()}, kSize,
              sheet.Left() + column + 8);
  return sheet.Finish(error);
}

std::string SeasonSheetPdf(const contest::SeasonStandings& s, const FolderInfo& folder,
                           std::string* error) {
  const contest::EventInfo& event = folder.event;
  const std::string title = (event.title.empty() ? "" : event.title + ": ") + "Season standings";
  // Names the first and last contests as they stand in the list, so the list has to be in order of
  // date for this to read right; front and back are not touched when it is empty.
  const std::string span =
      std::to_string(s.contests.size()) + " contests: " +
      (s.contests.empty() ? std::string()
                          : s.contests.front().date + " (" + s.contests.front().name + ") to " +
                                s.contests.back().date + " (" + s.contests.back().name + ")");
  Sheet sheet(title, RunningHead(event, "Season standings, " + span));
  sheet.Heading(title, span);
  // The contests' columns in groups that fit across the page, each with the pilots again.
  constexpr double kContest = 52;
  // (515.276 - 255) / 52 is just over 5, so five contests fit in one table. Widening a column even
  // slightly brings this down to four.
  const size_t per_table = static_cast<size_t>((sheet.Width() - 40 - 170 - 45) / kContest);
  size_t first = 0;
  // The body runs at least once, so that a season without contests still gets a table of places
  // and totals.
  do {
    const size_t last = std::min(s.contests.size(), first + per_table);
    std::vector<Column> columns = {
        {"Place", 40, Align::Right}, {"Pilot", 170, Align::Left}, {"Total", 45, Align::Right}};
    for (size_t c = first; c < last; ++c) {
      // "1 May", "2026", "ZOL0003": three short lines fit the column.
      std::string date = s.contests[c].date;
      // Just the last space becomes a line end, and Table counts the line ends to set the
      // heading's height. A date without a space stays on one line.
      const size_t year = date.find_last_of(' ');
      if (year != std::string::npos) date[year] = '\n';
      columns.push_back({date + "\n" + s.contests[c].name, kContest, Align::Right});
    }
    std::vector<std::vector<Cell>> rows;
    for (const contest::SeasonPilot& p : s.pilots) {
      std::vector<Cell> row = {{std::to_string(p.place)}, {p.name}, {std::to_string(p.total)}};
      for (size_t c = first; c < last; ++c) {
        // Needs a result for each contest in the same order as s.contests, with an entry even
        // where the pilot did not fly.
        const contest::SeasonResult& r = p.results[c];
        row.push_back({!r.flew     ? std::string()
                       : r.counted ? std::to_string(r.points)
                                   : "(" + std::to_string(r.points) + ")"});
      }
      rows.push_back(row);
    }
    // The names are read just when there is more than one table, so never from an empty list.
    // Eleven contests give tables of five, five and one.
    sheet.Section(s.contests.size() <= per_table
                      ? "Standings"
                      : "Standings, " + s.contests[first].name + " to " + s.contests[last - 1].name,
                  40);
    sheet.Table(columns, rows);
    first = last;
  } while (first < s.contests.size());
  // The teams come once, after the last group of contests, as their totals cover the whole season.
  if (!folder.teams.empty()) {
    TeamTable(sheet, contest::SeasonTeams(s, folder.teams, folder.team_size), folder.team_size);
  }
  sheet.Skip(10);
  for (const std::string& line : s.rule) {
    // The true height is known after drawing, so 22 points are asked for first, to keep the line
    // off the page's end.
    const double top = sheet.Room(22);  // room for two lines
    const double height =
        sheet.Text(sheet.Left(), top, sheet.Width(), line, 8, false, Align::Left, false, 0.2, true);
    sheet.Skip(height + 5 - 22);
  }
  return sheet.Finish(error);
}

bool WriteResultsSheet(const contest::ResultsReport& report, const std::string& name,
                       const std::string& path, std::string* error) {
  // The empty folder means no event, rules or teams on the sheet. The PDF is made before SaveSheet
  // runs, so any reason for failure is already in error.
  return SaveSheet(ResultsSheetPdf(report, name, {}, error), path, error);
}

bool WriteSeasonSheet(const contest::SeasonStandings& standings, const std::string& path,
                      std::string* error) {
  // As above, with an empty folder: the standings and their rule, without event or teams.
  return SaveSheet(SeasonSheetPdf(standings, {}, error), path, error);
}

// Drops pango's font map and what it holds. Fontconfig's own configuration stays to the end
// of the program (the leak checker is told so: tools/lsan.supp): ending it, or resetting
// cairo's static data, while any font is still referenced aborts in cairo's own checks.
void ReleaseSheetFonts() {
  // Pango makes a new default map when one is next needed, so a sheet can still be made
  // afterwards, at the cost of loading the fonts again.
  pango_cairo_font_map_set_default(nullptr);
}

}  // namespace results
