// The screen frame every screen starts with, message boxes, the audible signals, the menu
// selector, and the small pointer and keyboard helpers the dialogs share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_keys.h"

namespace screen {

constexpr int kMenuItemCount = 90;

// Entries 1 to 90 (index 0 unused); each up to 80 characters.
extern std::array<std::string, kMenuItemCount + 1> MenuItems;

void DrawScreenFrame(const std::string& title);
void DrawCentredBox(int16_t centreX, int16_t centreY, int16_t width, int16_t height,
                    int16_t fillColour, int16_t outlineColour);
void FailureSignal();
void AcknowledgeSignal();
void MenuSelector(int16_t count, bool& ok, int16_t& index);
void DrawEmblem(int16_t centreX, int16_t centreY, int16_t colour, float scale);

// The emblem's figure (a delta-wing aircraft seen from above, nose up): 32 horizontal segments,
// each a row y (1 to 26) and the columns x1 to x2 (0 to 40) in emblem units.
struct EmblemSegment {
  int16_t y, x1, x2;
};
extern const std::array<EmblemSegment, 32> kEmblemFigure;
void DrawCornerMark();
void ForceShowPointer();
int16_t PointerCellX();
int16_t PointerCellY();
void FlushTypeAhead();
// Reads one key, upper-cased as UpCase does; a cursor or function key is one key press, read
// with its scan code and given as 0, so that its scan code cannot pass for another key.
int ReadUpperKey();

// A key as the dialogs compare it: a to z as A to Z, every other code as it is.
int UpCase(int c);

// Reads keys, upper-cased as ReadUpperKey reads them, until one of these codes comes, offering
// them meanwhile (KeysTaken); returns it.
int ReadKeyAmong(const std::vector<int>& codes);

// The keys a wait takes, offered (a touch screen shows targets for them) for as long as this
// lives; then the offer of the wait around it comes back. Declared at the wait:
//   const screen::KeysTaken keys({platform::kKeyEnter, platform::kKeyEsc});
class KeysTaken {
 public:
  explicit KeysTaken(std::vector<platform::OfferedKey> keys);
  explicit KeysTaken(platform::KeyOffer offer);
  ~KeysTaken();
  KeysTaken(const KeysTaken&) = delete;
  KeysTaken& operator=(const KeysTaken&) = delete;

 private:
  platform::KeyOffer outer_;
};

}  // namespace screen
