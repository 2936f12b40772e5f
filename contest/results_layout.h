// The lines of the numbered results report, as the writer makes them and the reader expects
// them: every text and column width of the report is here, once. Lines end in CR LF; a number
// given a width is padded on the left with blanks and never cut.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace contest {

namespace results_layout {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kSessionFilePrefix = "Combat Session file ";
constexpr const char* kMarkedPrefix = "Session marked on ";
// Lines 3 to 7, after the session file and the date.
constexpr std::array<const char*, 5> kTableHeading = {
    "", "RESULTS IN ORDER OF MERIT", "", "RANKING  NAME                  HITS    HITS      AMMO",
    "                               MADE   AGAINST    USED"};
constexpr const char* kDetailsRule = "*******************************************";
constexpr const char* kDetailsFor = "DETAILS FOR: ";
constexpr const char* kRanked = "RANKED:      ";
constexpr const char* kHitsMade = "HITS MADE: ";
constexpr const char* kHitsSuffered = "HITS SUFFERED: ";
constexpr const char* kDetailIndent = "           ";  // eleven blanks before a hit line
constexpr const char* kHitOn = " hit on ";
constexpr const char* kHitsOn = " hits on ";
constexpr const char* kHitBy = "Hit by ";
constexpr const char* kAmmoUsed = "AMMO USED: ";
constexpr const char* kContinuousFireUsed = "CONTINUOUS FIRE USED";
constexpr const char* kContinuousCell = "    CONTINUOUS";  // the ammunition column's word

// Ranking row columns: place, a gap, the name filled with blanks to its field, then the figures.
constexpr size_t kPlaceWidth = 5;
constexpr const char* kNameGap = "   ";
constexpr size_t kNameField = 22;
constexpr size_t kHitsWidth = 4;
constexpr size_t kAgainstWidth = 8;
constexpr size_t kAmmoWidth = 10;

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// value's decimal text padded on the left with blanks to a width (a longer number is not cut).
std::string Padded(int value, size_t width);

// The line texts, without their line end. ammo above kContinuousFire is continuous fire.
std::string SessionFileLine(const std::string& file_name);
std::string MarkedLine(int day, int month, int year, int hour, int minute);
std::string RankingRow(int place, const std::string& name, int hits_made, int hits_against,
                       int ammo_used);
std::string PlaceSuffix(int place);  // "st", "nd", "rd", "th"
std::string RankedLine(int place);
std::string HitOnLine(int hits, const std::string& target);
std::string HitByLine(const std::string& shooter, int hits);
std::string AmmoLine(int ammo_used);

}  // namespace results_layout

}  // namespace contest
