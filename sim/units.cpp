/*
 * Keeps simulated units as files in one folder: a 256-byte image for each unit, an optional
 * one-line fault file, and a plugged file naming the unit behind the port. HeldFile serves a
 * reader that looks at the same file again and again, while UnitsFolder loads and saves by name in
 * single steps. UnitsLock keeps other programs out through a lock file, whose open descriptors and
 * hold counts are shared by the whole program. PlugUnit and FlyRound check the folder, take the
 * lock, load, run PowerUp and save, in that order, so the image they change is the one they read
 * under the lock.
 */
#include "sim/units.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "files/files.h"
#include "records/little_endian.h"
#include "records/unit_map.h"
#include "runtime/system.h"

namespace sim {
namespace {

constexpr const char* kUnitSuffix = ".unit";
constexpr const char* kFaultSuffix = ".fault";
constexpr const char* kPluggedFile = "plugged";

// The rules a unit leaves the factory with.
records::RulesRecord FactoryRules() {
  records::RulesRecord r;
  // Fifty steps make 1.00 s, so one step is 20 ms.
  r.BurstLength = 50;        // 1.00 s
  r.AmmunitionSupply = 100;  // bursts
  r.FirstServoPosition = -25;
  r.SecondServoPosition = 25;
  r.ServoWags = 3;
  r.FirstHoldTime = 25;
  r.SecondHoldTime = 25;
  r.NormalControlTime = 50;
  return r;
}

// Carriage returns count as white space, so a line ending in CR LF still gives a clean name. Text
// of nothing but white space gives "".
std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const auto end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

}  // namespace

// The size test comes first, because the unsigned subtraction would wrap for an s shorter than the
// suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The whole text must be one number within min to max; otherwise the result is false and *out
// keeps its old value.
bool ParseNumber(const std::string& text, long min, long max, long* out, bool hex) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it on success, so a value left
  // by an earlier call would look like a failure.
  errno = 0;
  const size_t sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // The prefix is looked for behind an optional sign and needs something after it: "-0x1F" is read
  // in base 16 as -31, while a bare "0x" goes to base 10, stops at the x and is refused. Without a
  // prefix the base is 10, so "010" is ten and not octal.
  const bool is_hex = hex && text.size() > sign + 2 && text[sign] == '0' &&
                      (text[sign + 1] == 'x' || text[sign + 1] == 'X');
  const long v = std::strtol(text.c_str(), &end, is_hex ? 16 : 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

// --- Faults -------------------------------------------------------------------------------------

bool ParseFault(const std::string& text, Fault* fault, std::string* error) {
  // The text is split at its first '='; without one, eq is npos and the name is the whole text.
  // The result is built in a local Fault, so *fault is untouched when the text is refused.
  const std::string t = Trim(text);
  const auto eq = t.find('=');
  const std::string name = t.substr(0, eq);
  const std::string arg = eq == std::string::npos ? "" : t.substr(eq + 1);
  // Kept apart from arg because "none=" has an empty argument but is still not "none": it falls
  // through to the unknown-fault message.
  const bool has_arg = eq != std::string::npos;
  Fault f;
  long v = 0;
  if (name == "none" && !has_arg) {
    f.kind = FaultKind::None;
  } else if (name == "stuck-writes" && !has_arg) {
    f.kind = FaultKind::StuckWrites;
  } else if (name == "bad-response" && !has_arg) {
    f.kind = FaultKind::BadResponse;
  } else if (name == "bad-check" && !has_arg) {
    f.kind = FaultKind::BadCheck;
  } else if (name == "no-pull-up" && !has_arg) {
    f.kind = FaultKind::NoPullUp;
  } else if (name == "data-stuck-low" && !has_arg) {
    f.kind = FaultKind::DataStuckLow;
  } else if (name == "clock-open" && !has_arg) {
    f.kind = FaultKind::ClockOpen;
  } else if (name == "flaky-writes") {
    // SimPort::StoreCells loses a write when its count divides by N: N=3 loses the 3rd, 6th and
    // 9th, and N=1 loses every one.
    if (!ParseNumber(arg, 1, 1000000, &v)) {
      if (error) *error = "flaky-writes=N needs a whole number N of 1 or more";
      return false;
    }
    f.kind = FaultKind::FlakyWrites;
    f.value = static_cast<int>(v);
  } else if (name == "wrong-type") {
    // The range of a signed 16-bit word, as the port serves the value as two cells, low byte
    // first: -2 is read as 0xFE, then 0xFF.
    if (!ParseNumber(arg, -32768, 32767, &v)) {
      if (error) *error = "wrong-type=T needs a type number T from -32768 to 32767";
      return false;
    }
    f.kind = FaultKind::WrongType;
    f.value = static_cast<int>(v);
  } else {
    if (error) {
      *error = "unknown fault \"" + t +
               "\" (none, stuck-writes, flaky-writes=N, bad-response, wrong-type=T, bad-check, "
               "no-pull-up, data-stuck-low, clock-open)";
    }
    return false;
  }
  *fault = f;
  return true;
}

// The kinds listed here are written in the spelling ParseFault reads, so a flaky-writes=5 saved by
// SaveFault comes back with the same kind and value.
std::string FaultText(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::None:
      return "none";
    case FaultKind::StuckWrites:
      return "stuck-writes";
    case FaultKind::FlakyWrites:
      return "flaky-writes=" + std::to_string(fault.value);
    case FaultKind::BadResponse:
      return "bad-response";
    case FaultKind::WrongType:
      return "wrong-type=" + std::to_string(fault.value);
    case FaultKind::BadCheck:
      return "bad-check";
    case FaultKind::NoPullUp:
      return "no-pull-up";
    case FaultKind::DataStuckLow:
      return "data-stuck-low";
    case FaultKind::ClockOpen:
      return "clock-open";
  }
  return "none";
}

// --- Image fields and firmware ------------------------------------------------------------------

uint16_t ImageWord(const Image& image, int address) {
  // Addresses wrap within the 256 cells: the word at 255 takes its low byte from cell 255 and its
  // high byte from cell 0. SetImageWord wraps in the same way.
  const uint8_t bytes[2] = {image[static_cast<size_t>(address) & 0xFF],
                            image[static_cast<size_t>(address + 1) & 0xFF]};
  return records::GetLe16(bytes);
}

void SetImageWord(Image& image, int address, uint16_t value) {
  uint8_t bytes[2];
  records::PutLe16(bytes, value);
  image[static_cast<size_t>(address) & 0xFF] = bytes[0];
  image[static_cast<size_t>(address + 1) & 0xFF] = bytes[1];
}

Image FactoryImage(int16_t unit_number) {
  Image image;
  // The order counts, as each later step writes over the earlier ones: the fill first, then the
  // cleared range, then the single fields. Cells that no later step touches stay 0xFF.
  image.fill(0xFF);
  // The counters and the session code are clear, as after a factory restore.
  std::fill(image.begin(), image.begin() + records::kFactoryClearLast + 1, 0);
  image[records::unit_addr::kIdent] = 1;
  const records::UnitRulesBytes rules = EncodeUnitRules(FactoryRules());
  std::copy(rules.begin(), rules.end(), image.begin() + records::unit_addr::kRulesBlock);
  image[records::unit_addr::kNameMarker] = records::kNameMarkerNone;
  image[records::unit_addr::kNameLength] = 0;
  // The answer to session code 0, which agrees with the cleared code; PowerUp works out the same
  // word for it when no fault interferes.
  SetImageWord(image, records::unit_addr::kResponseWord, records::ResponseFunction(0));
  SetImageWord(image, records::unit_addr::kUnitNumber, static_cast<uint16_t>(unit_number));
  SetImageWord(image, records::unit_addr::kTypeNumber,
               static_cast<uint16_t>(records::kUnitTypeNumber));
  SetImageWord(image, records::unit_addr::kCheckWord, records::kCheckWordValue);
  return image;
}

// A bad response is worked into the image by PowerUp and the port has no case for it, so setting
// or clearing it shows only after the next powering.
bool FaultActsFromPowerUp(const Fault& fault) {
  return fault.kind == FaultKind::BadResponse;
}

void PowerUp(Image& image, const Fault& fault) {
  const auto powerings = static_cast<int16_t>(ImageWord(image, records::unit_addr::kPowerings));
  // The counter stops at 32767 instead of wrapping to a negative number, and a negative one is
  // left alone: cells of 0xFFFF read as -1 and stay so.
  if (powerings >= 0 && powerings < 32767) {
    SetImageWord(image, records::unit_addr::kPowerings, static_cast<uint16_t>(powerings + 1));
  }
  const auto code = static_cast<int16_t>(ImageWord(image, records::unit_addr::kSessionCode));
  uint16_t response = records::ResponseFunction(code);
  // The mix goes onto a freshly computed word, not onto the stored one; otherwise a second
  // powering would cancel the first and give the right response again.
  if (fault.kind == FaultKind::BadResponse) response ^= kBadResponseMix;
  SetImageWord(image, records::unit_addr::kResponseWord, response);
}

// --- Files --------------------------------------------------------------------------------------

namespace {

constexpr const char* kLockFile = ".lock";

// The program's holds on units locks: the open lock file of each folder it has held, by the lock
// file's device and inode (one folder may be named in several ways), how many holds there are
// now, and whether the folder's leftovers are gone. The file stays open between holds.
struct HeldLock {
  // -1 marks an entry just made by the map's operator[], which OpenLockFile then gives its
  // descriptor.
  int fd = -1;
  int holds = 0;
  bool cleared = false;
};

struct UnitsLockRecord {
  // A std::map leaves its entries in place when others are added or erased, so the pointer
  // OpenLockFile returns stays good while this entry exists.
  std::map<std::pair<dev_t, ino_t>, HeldLock> held;
};

UnitsLockRecord UnitsLocks;

constexpr int kBusyRetryMs = 20;

// The lock file of the folder, opened (and made) unless the program has it open already.
HeldLock* OpenLockFile(const std::string& path, std::pair<dev_t, ino_t>* key) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // An flock belongs to the open file description. A second open of the same file would be a
    // stranger to the first and be shut out by this program's own lock, so a file already open has
    // to be found here and its descriptor shared.
    const auto it = UnitsLocks.held.find({st.st_dev, st.st_ino});
    if (it != UnitsLocks.held.end()) {
      *key = it->first;
      return &it->second;
    }
  }
  // Lock files removed since (their folder went) are let go.
  for (auto it = UnitsLocks.held.begin(); it != UnitsLocks.held.end();) {
    struct stat held {};
    // A link count of 0 means the file was deleted while the descriptor kept it alive. Entries
    // with holds are left, since closing their descriptor would drop a lock in use. Until the
    // close the inode number cannot be given to another file, so the map's key stays unique.
    if (it->second.holds == 0 && ::fstat(it->second.fd, &held) == 0 && held.st_nlink == 0) {
      ::close(it->second.fd);
      it = UnitsLocks.held.erase(it);
    } else {
      ++it;
    }
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  // Where the folder or the lock file cannot be written, an existing file is opened for reading,
  // as flock does not ask for write access.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  *key = {st.st_dev, st.st_ino};
  // Makes the entry when the file is new to the program; an entry with a descriptor keeps it, and
  // the one just opened is closed.
  HeldLock& lock = UnitsLocks.held[*key];
  if (lock.fd >= 0) {
    ::close(fd);  // the same file, reached by another name
  } else {
    lock.fd = fd;
  }
  return &lock;
}

// Takes the lock, waiting while another program has it; false when a quit request came first.
bool TakeLock(int fd, const std::string& dir, const UnitsLock::Notice& busy, bool wait) {
  auto say = [&](bool gave_up) {
    const std::string text = UnitsLock::BusyText(dir, gave_up);
    if (busy) {
      busy(text);
    } else {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    }
  };
  bool told = false;
  for (;;) {
    // Tried without blocking and repeated every 20 ms, because a blocking flock would leave no
    // chance to look at a quit request in between.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;  // a lock the file system cannot give: unguarded
    // A caller that does not want to wait gets its answer at once, without a busy notice.
    if (!wait) return false;
    if (runtime::QuitRequested()) {
      say(true);
      return false;
    }
    // The waiting notice is given once, not at every retry.
    if (!told) say(false);
    told = true;
    const timespec pause{0, kBusyRetryMs * 1000000L};
    ::nanosleep(&pause, nullptr);  // a signal ends it early, for a quick look at the request
  }
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* error) {
  files::SaveFailure failure;
  if (files::SaveFile(path, data, size, &failure)) return true;
  if (error) {
    *error = "cannot write " + path + ": " + std::strerror(failure.system_error) + " (" +
             failure.call + ")";
  }
  return false;
}

}  // namespace

// --- Held files -----------------------------------------------------------------------------

namespace {

// How far a change time must lie behind the clock to be trusted: a file system keeps times in
// ticks, of up to two seconds (FAT), and a second change within one tick leaves the time as it
// was.
constexpr time_t kSettleSeconds = 2;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// path_ stays, so the next Read opens the file again. The remembered device, inode and change time
// also stay, but Read does not consult them while fd_ is -1.
void HeldFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
  bytes_.clear();
  size_ = 0;
}

// Closing first drops the old path's bytes, so they cannot be taken for those of the new path.
void HeldFile::Reset(std::string path) {
  Close();
  path_ = std::move(path);
}

HeldFile::Look HeldFile::Read(size_t max_bytes) {
  struct stat st {};
  // The path is looked up at each call, not just the descriptor: after a rename over the name, the
  // open descriptor would go on showing the replaced file.
  if (::stat(path_.c_str(), &st) != 0) {
    // Saved because close may change errno, which tells the caller why the file is unreadable.
    const int err = errno;
    Close();
    errno = err;
    return err == ENOENT || err == ENOTDIR ? Look::Missing : Look::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    Close();
    return Look::NotAFile;
  }
  if (fd_ < 0 || st.st_dev != dev_ || st.st_ino != ino_) {
    // Another file under the name: opened without waiting, and checked to be the regular file
    // just seen, so that a named pipe put in its place never holds anything up.
    Close();
    // Read and write access is tried first so that Store can use this descriptor; with the
    // read-only fallback Store returns false and SimPort saves through a new file.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    writable_ = fd_ >= 0;
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      const int err = errno;
      Close();
      errno = err;
      return err == ENOENT ? Look::Missing : Look::Unreadable;
    }
    // st is filled again from the descriptor, so the identity, time and size recorded below belong
    // to the file really opened, even if the name changed hands after the stat.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      Close();
      return Look::NotAFile;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  } else if (settled_ && SameTime(st.st_ctim, ctime_) && static_cast<size_t>(st.st_size) == size_) {
    // The bytes are those of the earlier read, whatever max_bytes is now, so a file should be read
    // with the same limit each time.
    return Look::Ok;  // unchanged since the last look
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Time and size are taken before the bytes are read, so a change made during the reading shows
  // as a difference at the next look. size_ is the file's full size while bytes_ stops at
  // max_bytes: a 1000-byte file read with a limit of 257 has 1000 and 257.
  ctime_ = st.st_ctim;
  size_ = static_cast<size_t>(st.st_size);
  // With a change in second 100, a look in second 102 is not settled (100 < 100 fails) and one in
  // second 103 is. Until then each look reads the bytes again.
  settled_ = st.st_ctim.tv_sec < now.tv_sec - kSettleSeconds;
  bytes_.resize(max_bytes);
  size_t got = 0;
  // A read may return less than asked for, so it goes on until the limit or the end of the file.
  // An empty file gives Ok with no bytes.
  while (got < max_bytes) {
    const ssize_t n = ::pread(fd_, bytes_.data() + got, max_bytes - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      Close();
      errno = err;
      return Look::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes_.resize(got);
  return Look::Ok;
}

bool HeldFile::Store(const uint8_t* data, size_t size) {
  if (fd_ < 0 || !writable_) return false;
  ssize_t n;
  do {
    // Written from offset 0 into the open file without cutting it, so the name keeps the same
    // inode. A longer file would keep its tail, as bytes_ does below.
    n = ::pwrite(fd_, data, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(size)) return false;
  if (bytes_.size() < size) bytes_.resize(size);
  std::copy(data, data + size, bytes_.begin());
  settled_ = false;  // the write's change time may be the one of the last look
  return true;
}

// --- The units lock -----------------------------------------------------------------------------

UnitsLock::UnitsLock(const std::string& dir, const Notice& busy, bool wait) {
  HeldLock* lock = OpenLockFile(dir + "/" + kLockFile, &key_);
  if (lock == nullptr) return;  // no lock file to be had: the folder is used without
  // Only the first hold in the program takes the flock; a nested one, on the same folder under any
  // name, just raises the count.
  if (lock->holds == 0) {
    if (!TakeLock(lock->fd, dir, busy, wait)) {
      gave_up_ = true;
      return;
    }
    // Done once for each lock file, and only after taking the lock, as another program's save
    // might otherwise still be using such a file.
    if (!lock->cleared) {
      lock->cleared = true;
      files::RemoveSaveLeftovers(dir);
    }
  }
  ++lock->holds;
  held_ = true;
}

UnitsLock::~UnitsLock() {
  if (!held_) return;
  auto it = UnitsLocks.held.find(key_);
  // The count goes down inside the condition, after the entry is known to exist. With two holds
  // the first release goes from 2 to 1 and returns; the second reaches 0 and unlocks. The
  // descriptor stays open for the next hold.
  if (it == UnitsLocks.held.end() || --it->second.holds > 0) return;
  ::flock(it->second.fd, LOCK_UN);
}

std::string UnitsLock::BusyText(const std::string& dir, bool gave_up) {
  return "units folder busy: " + dir +
         (gave_up ? " (another program holds its lock; given up, as the program is to quit)"
                  : " (another program holds its lock; waiting for it)");
}

bool UnitsFolder::Exists() const {
  struct stat st {};
  return ::stat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A valid name becomes part of a file name: with '/' and '.' shut out, it cannot lead outside the
// folder. The ranges are spelled out so that the locale has no say.
bool UnitsFolder::ValidName(const std::string& name) {
  if (name.empty() || name.size() > 40 || name == kPluggedFile) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// The name is not checked here; HasUnit and LoadImage call ValidName before they build the path.
std::string UnitsFolder::ImagePath(const std::string& name) const {
  return dir_ + "/" + name + kUnitSuffix;
}
std::string UnitsFolder::FaultPath(const std::string& name) const {
  return dir_ + "/" + name + kFaultSuffix;
}
std::string UnitsFolder::PluggedPath() const {
  return dir_ + "/" + kPluggedFile;
}

std::vector<std::string> UnitsFolder::UnitNames() const {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir_.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string file = e->d_name;
    if (!EndsWith(file, kUnitSuffix)) continue;
    const std::string name = file.substr(0, file.size() - std::strlen(kUnitSuffix));
    // Files such as ".unit", whose name part is empty, are left out. Size and file type are not
    // looked at; LoadImage judges those.
    if (ValidName(name)) names.push_back(name);
  }
  ::closedir(d);
  // readdir gives no fixed order. FlyRound draws its random numbers in the order of this list, so
  // sorting lets the same seed and units give the same round.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs of digits are compared as numbers and other characters one by one, so P2 comes before P10,
// which plain character order would turn round.
bool NaturalLess(const std::string& a, const std::string& b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // The numbers without their leading zeros: the longer is the larger, else digit by digit.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // Comparing by length and then as text handles runs of any length without overflow: "007"
      // against "12" becomes "7" against "12", and the shorter is less. The last digit is kept, so
      // "00" becomes "0".
      const std::string na = a.substr(si, ei - si), nb = b.substr(sj, ej - sj);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // Exactly one name has run out, and that one comes first: P2 before P2a.
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;  // the same in natural order (P02 and P2): character order decides
}

std::vector<std::string> UnitsFolder::UnitNamesInNaturalOrder() const {
  std::vector<std::string> names = UnitNames();
  std::stable_sort(names.begin(), names.end(), NaturalLess);
  return names;
}

// Tells only that a regular file is there; its size is not checked, so LoadImage may still refuse
// the unit.
bool UnitsFolder::HasUnit(const std::string& name) const {
  if (!ValidName(name)) return false;
  struct stat st {};
  return ::stat(ImagePath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Meant for NotAFile and BadSize: any load other than NotAFile gets the text with the byte count.
std::string UnitsFolder::UnusableText(const std::string& name, Load load, size_t size) const {
  return "unit " + name + " is unusable: " + ImagePath(name) +
         (load == Load::NotAFile ? std::string(" is not a regular file")
                                 : " holds " + std::to_string(size) + " bytes, not 256");
}

// *image is written only for Ok, and *size only for BadSize.
UnitsFolder::Load UnitsFolder::LoadImage(const std::string& name, Image* image,
                                         size_t* size) const {
  if (!ValidName(name)) return Load::Missing;
  // Read one byte more than an image holds, to tell a longer file.
  std::vector<uint8_t> buffer;
  int why = 0;
  if (!files::ReadRegularFile(ImagePath(name), buffer, kImageSize + 1, &why)) {
    if (why == ENOENT) return Load::Missing;
    if (why == files::kNotRegularFile) return Load::NotAFile;
    // Set last, so that LoadUsable can put the reason into its message.
    errno = why;
    return Load::Unreadable;
  }
  const size_t got = buffer.size();
  if (got != kImageSize) {
    // The buffer stops at 257 bytes, so the true size is asked of the file system: a 1000-byte
    // file is reported as 1000. If that fails, the bytes read are the count.
    if (size) {
      struct stat st {};
      *size = ::stat(ImagePath(name).c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : got;
    }
    return Load::BadSize;
  }
  std::copy(buffer.begin(), buffer.begin() + kImageSize, image->begin());
  return Load::Ok;
}

bool UnitsFolder::SaveImage(const std::string& name, const Image& image, std::string* error) const {
  return WriteFileAtomically(ImagePath(name), image.data(), image.size(), error);
}

// Overwrites an existing 256-byte file in place, so its inode and any descriptor open on it stay
// current. A missing file, another size or a failed write goes to SaveImage instead.
bool UnitsFolder::StoreImage(const std::string& name, const Image& image,
                             std::string* error) const {
  const int fd = ::open(ImagePath(name).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    bool stored = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<size_t>(st.st_size) == kImageSize) {
      ssize_t n;
      do {
        n = ::pwrite(fd, image.data(), image.size(), 0);
      } while (n < 0 && errno == EINTR);
      stored = n == static_cast<ssize_t>(image.size());
    }
    // The result of close counts too, since some file systems report a failed write only there.
    if (::close(fd) == 0 && stored) return true;
  }
  return SaveImage(name, image, error);
}

// Only the first line counts, trimmed: "P07\r\n" gives "P07". An empty file gives "", which means
// no unit. The name is not checked here; SimPort::Refresh does that.
std::string UnitsFolder::PluggedNameIn(const std::vector<uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  return Trim(text.substr(0, text.find('\n')));
}

std::string UnitsFolder::PluggedName() const {
  std::vector<uint8_t> bytes;
  if (!files::ReadRegularFile(PluggedPath(), bytes, kSmallFileMax, nullptr)) return "";
  return PluggedNameIn(bytes);
}

bool UnitsFolder::SetPlugged(const std::string& name, std::string* error) const {
  // Unplugging leaves an empty file in place of removing it, and PluggedNameIn reads that as no
  // unit.
  const std::string text = name.empty() ? "" : name + "\n";
  return WriteFileAtomically(PluggedPath(), text.data(), text.size(), error);
}

Fault UnitsFolder::FaultIn(const std::vector<uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  Fault fault;
  // Text that ParseFault refuses counts as a default Fault, the same as a missing fault file in
  // LoadFault.
  if (!ParseFault(text.substr(0, text.find('\n')), &fault, nullptr)) return Fault{};
  return fault;
}

Fault UnitsFolder::LoadFault(const std::string& name) const {
  std::vector<uint8_t> bytes;
  if (!files::ReadRegularFile(FaultPath(name), bytes, kSmallFileMax, nullptr)) return Fault{};
  return FaultIn(bytes);
}

bool UnitsFolder::SaveFault(const std::string& name, const Fault& fault, std::string* error) const {
  // No fault is stored as no file, so a file that is already gone counts as success.
  if (fault.kind == FaultKind::None) {
    if (::unlink(FaultPath(name).c_str()) != 0 && errno != ENOENT) {
      if (error) *error = "cannot remove " + FaultPath(name) + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const std::string text = FaultText(fault) + "\n";
  return WriteFileAtomically(FaultPath(name), text.data(), text.size(), error);
}

// --- Commands -----------------------------------------------------------------------------------

namespace {

bool LoadUsable(const UnitsFolder& folder, const std::string& name, Image* image,
                std::string* error) {
  size_t size = 0;
  switch (const UnitsFolder::Load load = folder.LoadImage(name, image, &size)) {
    case UnitsFolder::Load::Ok:
      return true;
    case UnitsFolder::Load::Missing:
      if (error) *error = "no unit named " + name + " in " + folder.Dir();
      return false;
    case UnitsFolder::Load::BadSize:
    case UnitsFolder::Load::NotAFile:
      if (error) *error = folder.UnusableText(name, load, size);
      return false;
    case UnitsFolder::Load::Unreadable:
      if (error) *error = "cannot read " + folder.ImagePath(name) + ": " + std::strerror(errno);
      return false;
  }
  return false;
}

// Called before the lock is taken, because the lock file is made inside the folder, and UnitsLock
// goes on without a lock when that file cannot be opened.
bool CheckFolder(const UnitsFolder& folder, std::string* error) {
  if (folder.Exists()) return true;
  if (error) *error = "the units folder " + folder.Dir() + " does not exist";
  return false;
}

bool CheckHeld(const UnitsLock& lock, const std::string& dir, std::string* error) {
  if (lock.Held()) return true;
  if (error) *error = UnitsLock::BusyText(dir, true);
  return false;
}

}  // namespace

bool PlugUnit(const std::string& dir, const std::string& name, std::string* error) {
  const UnitsFolder folder(dir);
  if (!CheckFolder(folder, error)) return false;
  const UnitsLock lock(dir);
  if (!CheckHeld(lock, dir, error)) return false;
  Image image;
  if (!LoadUsable(folder, name, &image, error)) return false;
  PowerUp(image, folder.LoadFault(name));
  // The powered-up image is saved before the plugged file names the unit; if the save fails, the
  // plugged file stays as it was. The raised powerings counter also tells SimPort::Refresh of a
  // new powering when the same unit is plugged in again, and its count of reads restarts.
  return folder.SaveImage(name, image, error) && folder.SetPlugged(name, error);
}

bool UnplugUnit(const std::string& dir, std::string* error) {
  const UnitsFolder folder(dir);
  if (!CheckFolder(folder, error)) return false;
  // A unit is pulled out whenever the hand pulls it, also in the middle of a transaction that
  // holds the lock (a program stopped there): the plugged file is then written without it.
  const UnitsLock lock(dir, nullptr, false);
  return folder.SetPlugged("", error);
}

// The state moves on by a fixed odd step, wrapping at 64 bits, and the shifts and multiplications
// scramble a copy of it. Any seed will do, 0 included, and the same seed gives the same sequence.
uint64_t RoundRandom::Next() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing, so the sequence does not move
// on.
int RoundRandom::Below(int n) {
  if (n <= 1) return 0;
  return static_cast<int>(Next() % static_cast<uint64_t>(n));
}

bool FlyRound(const std::string& dir, uint64_t seed, std::vector<std::string>* report,
              std::string* error, std::vector<Flight>* flights) {
  const UnitsFolder folder(dir);
  if (!CheckFolder(folder, error)) return false;
  const UnitsLock lock(dir);
  if (!CheckHeld(lock, dir, error)) return false;
  struct Flyer {
    std::string name;
    Image image;
    uint8_t ident;
    Flight flight;
  };
  std::vector<Flyer> flyers;
  for (const std::string& name : folder.UnitNames()) {
    Image image;
    if (folder.LoadImage(name, &image) != UnitsFolder::Load::Ok) {
      if (report) report->push_back(name + ": unusable image, stayed on the ground");
      continue;
    }
    const uint8_t ident = image[records::unit_addr::kIdent];
    // Idents outside 1 to 30 stay out of the round without a report line. The ident is also the
    // address of the cell in which a target counts that shooter's hits.
    if (ident >= 1 && ident <= 30) flyers.push_back({name, image, ident, Flight{name, ident}});
  }
  RoundRandom random(seed);
  for (Flyer& f : flyers) {
    PowerUp(f.image, folder.LoadFault(f.name));
    // Shots: a burst count up to the ammunition supply, now and then continuous fire.
    auto shots = static_cast<int16_t>(ImageWord(f.image, records::unit_addr::kShotCount));
    const int16_t before = shots;
    // A count that is negative or above kContinuousFire already stands for continuous fire and is
    // left as it is.
    if (shots >= 0 && shots <= records::kContinuousFire) {
      if (random.Below(8) == 0) {
        shots = static_cast<int16_t>(records::kContinuousFire + 1 + random.Below(700));
      } else {
        // The image holds the supply negated, so -100 means 100 bursts; a result of 0 or less sets
        // no limit below.
        const int supply =
            -static_cast<int16_t>(ImageWord(f.image, records::unit_addr::kAmmunition));
        int total = shots + 1 + random.Below(60);
        // With 90 shots, a supply of 100 and a draw of 29, the total of 120 becomes 100. With 110
        // shots already counted, max keeps 110, so the count does not go back.
        if (supply > 0 && total > supply) total = std::max<int>(shots, supply);
        // Capped at kContinuousFire itself, so that counted bursts do not tip over into continuous
        // fire.
        shots = static_cast<int16_t>(std::min(total, static_cast<int>(records::kContinuousFire)));
      }
      SetImageWord(f.image, records::unit_addr::kShotCount, static_cast<uint16_t>(shots));
    }
    f.flight.continuous = shots < 0 || shots > records::kContinuousFire;
    if (!f.flight.continuous) f.flight.shots = shots - before;
  }
  for (Flyer& target : flyers) {
    int suffered = 0;
    for (Flyer& shooter : flyers) {
      // Units with the target's ident, itself included, score no hits on it. The ident test comes
      // first and then no number is drawn; swapping the two would change the round a seed gives.
      if (shooter.ident == target.ident || random.Below(2) == 0) continue;
      const int hits = 1 + random.Below(4);
      uint8_t& cell = target.image[shooter.ident];
      // The cell stops at 255 instead of wrapping: 254 and 3 hits give 255, while the flight
      // figures still count all 3.
      cell = static_cast<uint8_t>(std::min(255, cell + hits));
      suffered += hits;
      shooter.flight.hits_made += hits;
    }
    target.flight.hits_suffered = suffered;
    if (report) {
      const auto shots =
          static_cast<int16_t>(ImageWord(target.image, records::unit_addr::kShotCount));
      report->push_back(target.name + ": ident " + std::to_string(target.ident) + ", shots " +
                        (shots < 0 || shots > records::kContinuousFire
                             ? std::string("continuous fire")
                             : std::to_string(shots)) +
                        ", hits suffered this round " + std::to_string(suffered));
    }
  }
  // Saving waits until all shots and hits are worked out, since a shooter's hits_made grows while
  // later targets are handled. The first failed save ends the call, and flights is filled only
  // when all images are stored.
  for (const Flyer& f : flyers) {
    if (!folder.SaveImage(f.name, f.image, error)) return false;
  }
  if (flights) {
    flights->clear();
    for (const Flyer& f : flyers) flights->push_back(f.flight);
  }
  return true;
}

}  // namespace sim
