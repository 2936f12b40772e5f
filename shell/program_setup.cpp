#include "shell/program_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backends/headless.h"
#include "backends/kill_point_port.h"
#include "backends/sdl_backend.h"
#include "backends/trace_port.h"
#include "contest/contest_record.h"
#include "platform/files.h"
#include "platform/kill_point.h"
#include "platform/output_file.h"
#include "platform/port.h"
#include "platform/system.h"
#include "screen/emblem_icon.h"
#include "shell/port_open.h"
#include "sim/script_hooks.h"
#include "sim/sim_panel.h"

namespace {

// Tells of an error that stops kstx before it runs: on stderr, and in a message box too when it
// was to open a window (started from a desktop launcher, nobody sees stderr).
int StartUpFailure(const platform::Options& options, const std::string& message, int code) {
  std::fprintf(stderr, "kstx: %s\n", message.c_str());
  if (!options.headless) platform::ShowErrorBox("KSTX", message);
  return code;
}

// A leading ~ stands for the home folder: a desktop launcher passes its options as written.
std::string ExpandHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && *home && (path == "~" || path.rfind("~/", 0) == 0)) return home + path.substr(1);
  return path;
}

// A script is read whole; one this long is surely not a script.
constexpr size_t kLongestScript = 64 << 20;

// The files the options ask for, created before the port or any file of the program is
// touched, so that a path that cannot be written is refused at once.
struct Outputs {
  std::shared_ptr<platform::OutputFile> sound_log;
  std::unique_ptr<platform::OutputFile> trace;
};

bool MakeFolders(const std::string& path, std::string* error) {
  std::string part;
  size_t from = 0;
  while (from <= path.size()) {
    const size_t slash = std::min(path.find('/', from), path.size());
    part = path.substr(0, slash);
    from = slash + 1;
    if (part.empty() || part == "." || part == "..") continue;
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      if (error) *error = "cannot create the folder " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = "cannot create the folder " + path + ": " + std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

int OpenOutputs(const platform::Options& options, Outputs* outputs) {
  std::string error;
  if (!options.sound_log.empty() &&
      !(outputs->sound_log = platform::OutputFile::Create(options.sound_log, &error))) {
    std::fprintf(stderr, "kstx: --sound-log: %s\n", error.c_str());
    return platform::kExitOutputFailed;
  }
  if (outputs->sound_log) outputs->sound_log->SetDescription("the sound log");
  if (!options.trace.empty() &&
      !(outputs->trace = platform::OutputFile::Create(options.trace, &error))) {
    std::fprintf(stderr, "kstx: --trace: %s\n", error.c_str());
    return platform::kExitOutputFailed;
  }
  if (options.headless && !MakeFolders(options.shots, &error)) {
    std::fprintf(stderr, "kstx: --shots: %s\n", error.c_str());
    return platform::kExitOutputFailed;
  }
  return 0;
}

int SetUpPort(const platform::Options& options, std::unique_ptr<platform::OutputFile> trace) {
  std::string error;
  auto port = OpenPortBackend(options.port, options.sim_dir, &error, options.sim_lpt);
  if (!port) return StartUpFailure(options, error, 1);
  if (trace) port = MakeTracePort(std::move(port), std::move(trace));
  platform::InstallPort(std::move(port));
  // The crash tests' hook: every port access becomes a kill point.
  if (platform::ArmKillPointsFromEnvironment()) {
    platform::InstallPort(std::make_unique<platform::KillPointPort>(platform::TakePort()));
  }
  // The port lines are handed back at every end of the program.
  platform::AtProgramEnd([] {
    if (platform::HavePort()) platform::CurrentPort().Release();
  });
  return 0;
}

std::string WindowTitle() {
  const std::string port = platform::CurrentPort().Name();
  if (port == "sim") return "KSTX - simulated units";
  if (port == "ppdev") return "KSTX - printer port (real units)";
  if (port == "i2c") return "KSTX - I2C adapter (real units)";
  return "KSTX - " + port;
}

// Reads and checks the script before anything else happens, so that a bad line is reported
// before any port or trace file is touched.
std::unique_ptr<platform::HeadlessBackend> MakeHeadless(const platform::Options& options,
                                                        int* code) {
  std::vector<uint8_t> bytes;
  int why = 0;
  if (!platform::ReadRegularFile(options.script, bytes, kLongestScript, &why)) {
    if (why == platform::kNotRegularFile) {
      std::fprintf(stderr, "kstx: --script: %s is not a regular file\n", options.script.c_str());
    } else {
      std::fprintf(stderr, "kstx: --script: cannot read %s: %s\n", options.script.c_str(),
                   platform::DescribeReadFailure(why).c_str());
    }
    *code = platform::kExitUsage;
    return nullptr;
  }
  if (bytes.size() >= kLongestScript) {
    std::fprintf(stderr, "kstx: --script: %s is longer than %zu bytes\n", options.script.c_str(),
                 kLongestScript - 1);
    *code = platform::kExitUsage;
    return nullptr;
  }
  platform::HeadlessConfig config;
  config.script_text.assign(bytes.begin(), bytes.end());
  config.script_name = options.script;
  config.shots_dir = options.shots;
  config.clock = options.clock;
  std::string error;
  auto backend = platform::HeadlessBackend::Create(config, &error);
  if (!backend) {
    std::fprintf(stderr, "kstx: %s\n", error.c_str());
    *code = platform::kExitUsage;
    return nullptr;
  }
  backend->SetHooks(SimScriptHooks(options.sim_dir));
  return backend;
}

}  // namespace

int EnterContestFolder(const platform::Options& options) {
  if (options.dir.empty() || ::chdir(ExpandHome(options.dir).c_str()) == 0) return 0;
  const int err = errno;
  std::string error = "cannot work in the folder " + options.dir + ": " + std::strerror(err);
  if (err == ENOENT) error += " (kstx-installer sets up a contest folder)";
  return StartUpFailure(options, error, 1);
}

namespace {

// Locks one folder whose files this kstx changes; what an interrupted save left there goes once
// the lock is held. 0, or the exit status when another kstx has the folder.
int LockFolderOf(const platform::Options& options, const std::string& folder,
                 const std::string& in_use) {
  std::string error;
  switch (platform::LockFolder(folder, &error)) {
    case platform::FolderLock::Held:
      platform::RemoveSaveLeftovers(folder);
      return 0;
    case platform::FolderLock::InUse:
      return StartUpFailure(options, in_use, platform::kExitFolderInUse);
    case platform::FolderLock::Failed:
      // The folder's files may still be usable (a folder that may be searched but not read);
      // the program runs, unguarded, and says so.
      std::fprintf(stderr, "kstx: %s; a second kstx in this folder would not be noticed\n",
                   error.c_str());
      return 0;
  }
  return 0;
}

}  // namespace

int LockContestFolder(const platform::Options& options) {
  char cwd[PATH_MAX];
  const std::string folder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (const int code = LockFolderOf(options, ".",
                                    "another kstx is already running in the contest folder " +
                                        folder + "; only one may work in a folder at a time")) {
    return code;
  }
  // A contest file that is a link into another folder is saved there: that folder is held
  // too, so that two kstx never work on one contest through a link.
  std::string target;
  if (!platform::FollowLinks(platform::ResolveFileName(kContestFileName), &target)) return 0;
  const std::string linked = platform::FolderOf(target);
  char real[PATH_MAX];
  const std::string named = (::realpath(linked.c_str(), real) ? std::string(real) : linked) + "/" +
                            target.substr(target.find_last_of('/') + 1);
  return LockFolderOf(options, linked,
                      "another kstx is already working on the contest file " + named +
                          "; only one may work on a contest at a time");
}

int SetUpPlatform(const platform::Options& options) {
  if (options.have_seed) platform::SetRandomSeed(options.seed);
  int code = 0;
  std::unique_ptr<platform::HeadlessBackend> headless;
  if (options.headless && !(headless = MakeHeadless(options, &code))) return code;
  Outputs outputs;
  if ((code = OpenOutputs(options, &outputs)) != 0) return code;
  if ((code = SetUpPort(options, std::move(outputs.trace))) != 0) return code;
  if (headless) {
    if (!options.unit_dock.empty()) {
      // With simulated units the units folder is where the units live: a rig has no place.
      if (platform::CurrentPort().Name() == "sim") {
        std::fprintf(stderr, "kstx: --unit-dock is for a real port, not simulated units\n");
        return platform::kExitUsage;
      }
      headless->SetHooks(DockScriptHooks(options.sim_dir, options.unit_dock));
    }
    headless->SetSoundLog(outputs.sound_log);
    platform::InstallBackend(std::move(headless));
  } else {
    platform::SdlConfig config;
    config.scale = options.scale;
    config.title = WindowTitle();
    config.sound_log = outputs.sound_log;
    config.sound = options.sound;
    config.icon_size = 64;
    config.icon = EmblemIcon(config.icon_size);
    // With simulated units the window shows them beside the program screen.
    std::unique_ptr<platform::SidePanel> panel;
    if (platform::CurrentPort().Name() == "sim") {
      panel = std::make_unique<sim::SimPanel>(options.sim_dir);
    }
    std::string error;
    auto backend = platform::CreateSdlBackend(config, &error, std::move(panel));
    if (!backend) {
      std::fprintf(stderr,
                   "kstx: no display available (%s).\n"
                   "Run it in a desktop session, or without a window: kstx --headless "
                   "--script=FILE\n",
                   error.c_str());
      return 1;
    }
    platform::InstallBackend(std::move(backend));
    platform::SetFatalErrorNotice(
        [](const std::string& report) { platform::ShowErrorBox("KSTX", report); });
  }
  return 0;
}
