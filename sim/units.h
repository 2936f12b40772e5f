// Simulated combat units: the units folder and the firmware of a unit.
//
// A unit is the file NAME.unit in the units folder: the 256 bytes of its serial memory, the raw
// image an EEPROM programmer reads and writes. The file "plugged" names the unit plugged into
// the printer port (empty or missing: none). A unit that misbehaves on purpose has its fault in
// the one-line file NAME.fault beside its image (missing: the unit works).
#pragma once

#include <sys/types.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

constexpr size_t kImageSize = 256;
using Image = std::array<uint8_t, kImageSize>;

// --- Faults -------------------------------------------------------------------------------------

enum class FaultKind {
  None,
  StuckWrites,  // every write is acknowledged and none is stored
  FlakyWrites,  // every Nth write transaction since power-up is lost
  BadResponse,  // the firmware computes a wrong response word at power-up
  WrongType,    // the type number always reads as T
  BadCheck,     // the check word never reads right
  // Faults of the unit's lead and interface, which the link check finds on the lines.
  NoPullUp,      // the data line has no pull-up: once low, it takes milliseconds to come up
  DataStuckLow,  // the data line is shorted to ground
  ClockOpen,     // the clock wire is broken: the memory never sees a clock edge
};

// What a unit with the bad-check fault shows instead of its check word, and how a unit with the
// bad-response fault spoils its response word.
constexpr uint16_t kDamagedCheckWord = 0x64E7;
constexpr uint16_t kBadResponseMix = 0x0101;

struct Fault {
  FaultKind kind = FaultKind::None;
  int value = 0;  // N of flaky-writes, T of wrong-type
};

// "none", "stuck-writes", "flaky-writes=N" (N >= 1), "bad-response", "wrong-type=T"
// (-32768 to 32767), "bad-check", "no-pull-up", "data-stuck-low", "clock-open".
bool ParseFault(const std::string& text, Fault* fault, std::string* error);
std::string FaultText(const Fault& fault);
// Whether the fault acts only from the unit's next power-up (the firmware's work at power-up),
// so that on a unit already plugged in it shows only once it is plugged in again.
bool FaultActsFromPowerUp(const Fault& fault);

// --- Image fields -------------------------------------------------------------------------------

uint16_t ImageWord(const Image& image, int address);
void SetImageWord(Image& image, int address, uint16_t value);

// A unit in factory state: check word and type 1, the factory rules, ident 1, no pilot name,
// session code 0 with its response word, counters zero, unit number as given. The bytes the PC
// never uses stay erased (0xFF).
Image FactoryImage(int16_t unit_number);

// What the unit's firmware does when it is powered up: counts the powering and puts the
// response word for its session code in place.
void PowerUp(Image& image, const Fault& fault);

// --- The units folder ---------------------------------------------------------------------------

// Names in natural order: runs of digits compare as numbers, so P2 comes before P10.
bool NaturalLess(const std::string& a, const std::string& b);
bool EndsWith(const std::string& s, const std::string& suffix);
// A whole number from min to max, decimal (a leading zero is still decimal, never octal) or,
// with hex, also hexadecimal after 0x; nothing else in the text.
bool ParseNumber(const std::string& text, long min, long max, long* out, bool hex = false);

class UnitsFolder {
 public:
  // The most that is read of the plugged file and of a fault file. Only regular files are
  // read, so that a named pipe in the folder never holds anything up.
  static constexpr size_t kSmallFileMax = 4096;

  explicit UnitsFolder(std::string dir) : dir_(std::move(dir)) {}
  const std::string& Dir() const { return dir_; }
  bool Exists() const;

  static bool ValidName(const std::string& name);
  std::string ImagePath(const std::string& name) const;
  std::string FaultPath(const std::string& name) const;
  std::string PluggedPath() const;

  // Every NAME.unit, in character order (the order a combat round flies them in, which a seed
  // repeats), and in natural order (as people read them: the panel and kstx-sim list).
  std::vector<std::string> UnitNames() const;
  std::vector<std::string> UnitNamesInNaturalOrder() const;
  bool HasUnit(const std::string& name) const;

  // NotAFile: NAME.unit is a folder, a named pipe or a device, which is never read.
  enum class Load { Ok, Missing, BadSize, NotAFile, Unreadable };
  // A bad size leaves *size set to the file's size and the image untouched.
  Load LoadImage(const std::string& name, Image* image, size_t* size = nullptr) const;
  // "unit NAME is unusable: ..." for a bad size or NotAFile.
  std::string UnusableText(const std::string& name, Load load, size_t size) const;
  // Writes the image through a temporary file renamed over the old one. Images are read and
  // written without the units lock: a caller that changes an image holds it (UnitsLock).
  bool SaveImage(const std::string& name, const Image& image, std::string* error) const;
  // Stores the image over an existing image file with one write of all 256 bytes at its
  // start: the file never changes size, and a program killed at any moment leaves either the
  // old image or the new one, never a mixture (the kernel copies a write this small into the
  // file's page at once). Much cheaper than SaveImage, which it falls back to when the file is
  // not a 256-byte image or the write comes up short.
  bool StoreImage(const std::string& name, const Image& image, std::string* error) const;

  std::string PluggedName() const;  // "" when none
  // What the plugged file's and a fault file's bytes say.
  static std::string PluggedNameIn(const std::vector<uint8_t>& bytes);
  static Fault FaultIn(const std::vector<uint8_t>& bytes);
  bool SetPlugged(const std::string& name, std::string* error) const;  // "" unplugs

  Fault LoadFault(const std::string& name) const;  // a missing or unreadable file: none
  bool SaveFault(const std::string& name, const Fault& fault, std::string* error) const;

 private:
  std::string dir_;
};

// A file of the units folder that a program looking at it again and again (the sim port, at
// every transaction) keeps open, so that a look costs no opening: each look checks the name
// (a save through a rename puts a new file there, which is then opened) and the open file's
// change time and size. Only when those changed, or the change time was so recent at the last
// look that a later change may have kept it (file times are coarse), are the bytes read
// again, from the open file. A write into the open file (Store) changes its change time, so
// the next look reads it back.
class HeldFile {
 public:
  HeldFile() = default;
  explicit HeldFile(std::string path) : path_(std::move(path)) {}
  ~HeldFile() { Close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Another file (the fd of the one before is closed).
  void Reset(std::string path);
  const std::string& Path() const { return path_; }

  enum class Look { Ok, Missing, NotAFile, Unreadable };
  // Up to max_bytes of the file as it is now; errno is kept for Unreadable.
  Look Read(size_t max_bytes);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return size_; }  // the file's size at the last look
  // Writes the bytes over the start of the file as read last, in one write; false when the
  // file is not open for writing or the write came up short.
  bool Store(const uint8_t* data, size_t size);

 private:
  void Close();

  std::string path_;
  int fd_ = -1;
  bool writable_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  struct timespec ctime_ {};
  size_t size_ = 0;
  bool settled_ = false;  // ctime_ was older than the file clock's coarseness at the last look
  std::vector<uint8_t> bytes_;
};

// While a program reads, changes and writes the images of a units folder it holds the folder's
// units lock, so that no other program (kstx, its units panel, kstx-sim) stores an image in
// between and loses that change; every file the programs save in the folder is saved under it
// (an unplug takes it only when it is free: a unit is pulled whenever the hand pulls it).
// The lock is an advisory lock (flock) on the file ".lock" in the folder, which the system
// drops when the program ends, so a killed program never leaves it held. Within one program the
// lock is held once: a second hold on the same folder only counts. A folder that has no lock
// file and cannot get one (it is read-only) is used without the lock.
//
// While another program holds it (a kstx-sim stopped with Ctrl+Z, say) the lock is tried again
// every few milliseconds, after a notice "units folder busy: DIR ..." (to stderr, or to the
// notice given), until it is free or a quit request comes: then the hold gives up, and Held()
// is false. The first time the program holds a folder's lock it removes what saves that were
// interrupted there (a kill, a power cut) left behind. The lock file stays open when the last
// hold ends, so that holding it again costs no opening.
class UnitsLock {
 public:
  using Notice = std::function<void(const std::string&)>;
  // wait false: a lock another program holds is not waited for (Held() is false at once,
  // without a notice).
  explicit UnitsLock(const std::string& dir, const Notice& busy = nullptr, bool wait = true);
  ~UnitsLock();
  UnitsLock(const UnitsLock&) = delete;
  UnitsLock& operator=(const UnitsLock&) = delete;

  // False only when it gave up waiting for another program (a folder without a lock file
  // counts as held).
  bool Held() const { return !gave_up_; }
  // "units folder busy: DIR (...)", for a hold that gave up.
  static std::string BusyText(const std::string& dir, bool gave_up);

 private:
  std::pair<dev_t, ino_t> key_{};
  bool held_ = false;
  bool gave_up_ = false;
};

// --- Commands shared by kstx-sim and the input scripts of kstx
// ------------------------------------

// Plugs the unit in (and powers it up). Fails for an unknown unit or an unusable image.
bool PlugUnit(const std::string& dir, const std::string& name, std::string* error);
bool UnplugUnit(const std::string& dir, std::string* error);

// What one unit did in a round.
struct Flight {
  std::string name;
  uint8_t ident = 0;
  int shots = 0;            // fired this round
  bool continuous = false;  // its shot count reads as continuous fire
  int hits_made = 0;        // on the other units
  int hits_suffered = 0;
};

// One combat round among the registered units (ident 1 to 30): each is powered up, fires, and
// is hit by the other registered idents at random. The same seed gives the same round. report
// gets one line per unit that flew, flights what each of them did.
bool FlyRound(const std::string& dir, uint64_t seed, std::vector<std::string>* report,
              std::string* error, std::vector<Flight>* flights = nullptr);

// A small generator of our own, so that a seed means the same round everywhere.
class RoundRandom {
 public:
  explicit RoundRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  int Below(int n);  // 0 to n - 1

 private:
  uint64_t state_;
};

}  // namespace sim
