/*
 * Builds the single lines of the results report from plain values, without line ends. The report
 * writer joins them into a file, and the report reader calls several of the same functions to
 * rebuild a line from the values it parsed and compare it with the text. A change of wording or
 * spacing here therefore changes both what is written and what is accepted.
 */
#include "contest/results_layout.h"

#include "records/unit_map.h"  // kContinuousFire

namespace contest {

namespace results_layout {

std::string Padded(int value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string SessionFileLine(const std::string& file_name) {
  return kSessionFilePrefix + file_name;
}

std::string MarkedLine(int day, int month, int year, int hour, int minute) {
  // A month outside 1 to 12 gives an empty name instead of an index outside the table.
  const std::string month_name =
      month >= 1 && month <= 12 ? kMonthNames[static_cast<size_t>(month - 1)] : "";
  std::string minute_text = std::to_string(minute);
  if (minute < 10) minute_text = "0" + minute_text;
  return kMarkedPrefix + std::to_string(day) + " " + month_name + " " + std::to_string(year) +
         " at " + std::to_string(hour) + ":" + minute_text;
}

std::string RankingRow(int place, const std::string& name, int hits_made, int hits_against,
                       int ammo_used) {
  std::string row = Padded(place, kPlaceWidth) + kNameGap + name;
  // A name of 20 characters still leaves two blanks before the hits column; one of 22 or more is
  // not cut and gets no fill.
  if (name.size() < kNameField) row.append(kNameField - name.size(), ' ');
  row += Padded(hits_made, kHitsWidth) + Padded(hits_against, kAgainstWidth);
  // 32000 is still printed as a number, 32001 as the word, whose cell is 14 characters wide
  // instead of 10.
  row += ammo_used > records::kContinuousFire ? std::string(kContinuousCell)
                                              : Padded(ammo_used, kAmmoWidth);
  return row;
}

std::string PlaceSuffix(int place) {
  switch (place) {
    case 1:
    case 21:
    case 31:
      return "st";
    case 2:
    case 22:
      return "nd";
    case 3:
    case 23:
      return "rd";
    // Also takes 11, 12 and 13, which read 11th, 12th and 13th.
    default:
      return "th";
  }
}

std::string RankedLine(int place) {
  return kRanked + Padded(place, 2) + PlaceSuffix(place);
}

std::string HitOnLine(int hits, const std::string& target) {
  return kDetailIndent + std::to_string(hits) + (hits == 1 ? kHitOn : kHitsOn) + target;
}

std::string HitByLine(const std::string& shooter, int hits) {
  return kDetailIndent + std::string(kHitBy) + shooter + " " + std::to_string(hits) + " time" +
         (hits == 1 ? "" : "s");
}

std::string AmmoLine(int ammo_used) {
  return ammo_used > records::kContinuousFire ? std::string(kContinuousFireUsed)
                                              : kAmmoUsed + std::to_string(ammo_used);
}

}  // namespace results_layout

}  // namespace contest
