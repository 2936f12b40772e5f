/*
 * Builds the plug, unplug and fly callbacks a script runs, in two forms: one works on the units
 * folder alone, the other also carries unit images between that folder and a rig's files. The rig
 * callbacks share one Dock, take the units lock first and save the connector's image before
 * anything replaces it. Errors go to stderr and are not passed back to the caller.
 */
#include "sim/script_hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/system.h"
#include "sim/units.h"

namespace sim {

namespace {

// Without a seed the round follows the clock, which is virtual in a script, so a script flies
// the same rounds every time it runs.
uint64_t RoundSeed(std::optional<uint64_t> seed) {
  // The test is for presence, not value, so a given seed of 0 is used as it is.
  return seed ? *seed : runtime::Milliseconds();
}

void Report(const std::string& command, const std::string& error) {
  std::fprintf(stderr, "kstx: script %s: %s\n", command.c_str(), error.c_str());
}

// One of the rig's files, read or written whole from its start in one call (its control files
// cannot seek).
bool RigFile(const std::string& path, bool write, void* data, size_t size, std::string* error) {
  // Nothing is created or truncated: the file must exist, and a write replaces only its first size
  // bytes.
  const int fd = ::open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  ssize_t n = -1;
  if (fd >= 0) {
    do {
      n = write ? ::write(fd, data, size) : ::read(fd, data, size);
    } while (n < 0 && errno == EINTR);
  }
  // Saved before close, which may change errno. It also covers a failed open, since n is then
  // still -1.
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (n == static_cast<ssize_t>(size)) return true;
  if (error) {
    *error = "cannot " + std::string(write ? "write " : "read ") + path + ": " +
             (n < 0 ? std::strerror(err) : "short transfer");
  }
  return false;
}

// Its methods take no lock themselves; the callbacks hold the units lock around them.
class Dock {
 public:
  Dock(std::string sim_dir, std::string dir) : folder_(std::move(sim_dir)), dir_(std::move(dir)) {}

  // The image on the connector back into the file of the unit the folder names plugged.
  bool TakeBack(std::string* error) const {
    const std::string name = folder_.PluggedName();
    if (name.empty()) return true;
    sim::Image image;
    // The image is saved only after a full read, so a failed read leaves the unit's file as it
    // was.
    return RigFile(dir_ + "/image", false, image.data(), image.size(), error) &&
           folder_.SaveImage(name, image, error);
  }
  // NAME's image onto the connector, powered up when asked.
  bool Put(const std::string& name, bool power_up, std::string* error) const {
    sim::Image image;
    if (folder_.LoadImage(name, &image) != sim::UnitsFolder::Load::Ok) {
      if (error) *error = "no usable unit " + name + " in " + folder_.Dir();
      return false;
    }
    char one[] = "1\n";
    // The order matters: plugged is set last, so a failed image or power write stops before it.
    return RigFile(dir_ + "/image", true, image.data(), image.size(), error) &&
           (!power_up || RigFile(dir_ + "/power", true, one, 2, error)) &&
           RigFile(dir_ + "/plugged", true, one, 2, error);
  }
  bool Remove(std::string* error) const {
    char zero[] = "0\n";
    return RigFile(dir_ + "/plugged", true, zero, 2, error);
  }
  const sim::UnitsFolder& Folder() const { return folder_; }

 private:
  sim::UnitsFolder folder_;
  std::string dir_;
};

}  // namespace

platform::ScriptHooks SimScriptHooks(const std::string& sim_dir) {
  platform::ScriptHooks hooks;
  hooks.plug = [sim_dir](const std::string& name) {
    std::string error;
    if (!sim::PlugUnit(sim_dir, name, &error)) Report("plug " + name, error);
  };
  hooks.unplug = [sim_dir] {
    std::string error;
    if (!sim::UnplugUnit(sim_dir, &error)) Report("unplug", error);
  };
  hooks.fly = [sim_dir](std::optional<uint64_t> seed) {
    std::string error;
    if (!sim::FlyRound(sim_dir, RoundSeed(seed), nullptr, &error)) Report("fly", error);
  };
  return hooks;
}

platform::ScriptHooks DockScriptHooks(const std::string& sim_dir, const std::string& dock_dir) {
  // Each callback holds a share of the Dock, which keeps it alive after this function returns.
  const auto dock = std::make_shared<Dock>(sim_dir, dock_dir);
  platform::ScriptHooks hooks;
  hooks.plug = [dock](const std::string& name) {
    std::string error;
    const sim::UnitsLock lock(dock->Folder().Dir());
    if (!lock.Held())
      return Report("plug " + name, sim::UnitsLock::BusyText(dock->Folder().Dir(), true));
    // With A plugged and B asked for, A's image goes to A's file, B's goes onto the connector, and
    // only then does the folder name B. TakeBack must come first because it asks the folder whose
    // image it is reading.
    if (!dock->TakeBack(&error) || !dock->Put(name, true, &error) ||
        !dock->Folder().SetPlugged(name, &error)) {
      Report("plug " + name, error);
    }
  };
  hooks.unplug = [dock] {
    std::string error;
    const sim::UnitsLock lock(dock->Folder().Dir());
    if (!lock.Held()) return Report("unplug", sim::UnitsLock::BusyText(dock->Folder().Dir(), true));
    if (!dock->TakeBack(&error) || !dock->Remove(&error) ||
        !dock->Folder().SetPlugged("", &error)) {
      Report("unplug", error);
    }
  };
  hooks.fly = [dock, sim_dir](std::optional<uint64_t> seed) {
    std::string error;
    const sim::UnitsLock lock(dock->Folder().Dir());
    if (!lock.Held()) return Report("fly", sim::UnitsLock::BusyText(dock->Folder().Dir(), true));
    const std::string name = dock->Folder().PluggedName();
    // The round is flown on the folder's files, so the image is fetched before it and put back
    // after it, without touching the power file. With nothing plugged the round is still flown,
    // and both transfers are skipped.
    if (!dock->TakeBack(&error) || !sim::FlyRound(sim_dir, RoundSeed(seed), nullptr, &error) ||
        (!name.empty() && !dock->Put(name, false, &error))) {
      Report("fly", error);
    }
  };
  return hooks;
}

}  // namespace sim
