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
#include "backends/sdl_backend.h"
#include "backends/trace_port.h"
#include "contest/contest_record.h"
#include "files/files.h"
#include "runtime/kill_point.h"
#if KSTX_TEST_HOOKS
#include "backends/kill_point_port.h"
#endif
#include "cmdline/usage.h"
#include "contest/results_file.h"
#include "files/output_file.h"
#include "link/unit_link.h"
#include "records/settings.h"
#include "runtime/system.h"
#include "screen/emblem_icon.h"
#include "shell/interface_program.h"
#include "shell/port_open.h"
#include "sim/script_hooks.h"
#include "sim/sim_panel.h"

namespace shell {

namespace {

// Tells of an error that stops kstx before it runs: on stderr, and in a message box too when it
// was to open a window (started from a desktop launcher, nobody sees stderr).
int StartUpFailure(const shell::Options& options, const std::string& message, int code) {
  std::fprintf(stderr, "kstx: %s\n", message.c_str());
  if (!options.headless) backends::ShowErrorBox("KSTX", message);
  return code;
}

// A usage error found after the options were read: the message, the hint to --help, and the
// usage error's exit status.
int UsageFailure(const std::string& message) {
  std::fputs(cmdline::UsageErrorText("kstx", message).c_str(), stderr);
  return cmdline::kExitUsage;
}

std::string CurrentFolder() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) ? cwd : ".";
}

// Start-up reads only the files a contest folder is made with: when the one a run-time error
// names is missing, the folder is not a contest folder, and the next step is to make one or to
// name one. "" when the error is another.
std::string MissingFileAdvice(const std::string& report, bool starting) {
  if (!starting) return "";
  const size_t colon = report.rfind(": ");
  if (colon == std::string::npos) return "";
  const std::string file = report.substr(colon + 2);
  struct stat st {};
  if (file.empty() || ::lstat(files::ResolveFileName(file).c_str(), &st) == 0) return "";
  return "the folder " + CurrentFolder() + " has no " + file +
         ": run kstx-installer, or kstx --dir=FOLDER";
}

// A run-time error at start-up that comes from a missing file says what to do, on stderr after
// the report and, with a window, in the message box with it.
void AddAdviceToFatalError(const std::string& report, bool starting, bool window) {
  const std::string advice = MissingFileAdvice(report, starting);
  if (!advice.empty()) std::fprintf(stderr, "kstx: %s\n", advice.c_str());
  if (window) backends::ShowErrorBox("KSTX", advice.empty() ? report : report + "\n\n" + advice);
}

// A script is read whole; one this long is surely not a script.
constexpr size_t kLongestScript = 64 << 20;

// The files the options ask for, created before the port or any file of the program is
// touched, so that a path that cannot be written is refused at once.
struct Outputs {
  std::shared_ptr<files::OutputFile> sound_log;
  std::unique_ptr<files::OutputFile> trace;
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

int OpenOutputs(const shell::Options& options, Outputs* outputs) {
  std::string error;
  if (!options.sound_log.empty() &&
      !(outputs->sound_log = files::OutputFile::Create(options.sound_log, &error))) {
    std::fprintf(stderr, "kstx: --sound-log: %s\n", error.c_str());
    return runtime::kExitOutputFailed;
  }
  if (outputs->sound_log) outputs->sound_log->SetDescription("the sound log");
  if (!options.trace.empty() &&
      !(outputs->trace = files::OutputFile::Create(options.trace, &error))) {
    std::fprintf(stderr, "kstx: --trace: %s\n", error.c_str());
    return runtime::kExitOutputFailed;
  }
  if (options.headless && !MakeFolders(options.shots, &error)) {
    std::fprintf(stderr, "kstx: --shots: %s\n", error.c_str());
    return runtime::kExitOutputFailed;
  }
  return 0;
}

int SetUpPort(const shell::Options& options, std::unique_ptr<files::OutputFile> trace,
              std::shared_ptr<unit_link::UnitLink>* link) {
  std::string error;
  auto port = OpenPortBackend(options.port, options.sim_dir, &error, options.sim_lpt);
  if (!port) return StartUpFailure(options, error, 1);
  if (trace) port = MakeTracePort(std::move(port), std::move(trace));
#if KSTX_TEST_HOOKS
  // The crash tests' hook: every port access becomes a kill point.
  if (runtime::ArmKillPointsFromEnvironment()) {
    port = std::make_unique<backends::KillPointPort>(std::move(port));
  }
#endif
  *link = std::make_shared<unit_link::UnitLink>(std::move(port));
  // The port lines are handed back at every end of the program.
  runtime::AtProgramEnd([held = *link] { held->Release(); });
  return 0;
}

std::string WindowTitleForPort(const unit_link::UnitLink& link) {
  const std::string port = link.Port().Name();
  if (port == "sim") return "KSTX - simulated units";
  if (port == "ppdev") return "KSTX - printer port (real units)";
  if (port == "i2c") return "KSTX - I2C adapter (real units)";
  return "KSTX - " + port;
}

// Reads and checks the script before anything else happens, so that a bad line is reported
// before any port or trace file is touched.
std::unique_ptr<backends::HeadlessBackend> MakeHeadless(const shell::Options& options, int* code) {
  std::vector<uint8_t> bytes;
  int why = 0;
  if (!files::ReadRegularFile(options.script, bytes, kLongestScript, &why)) {
    *code = UsageFailure(why == files::kNotRegularFile
                             ? "--script: " + options.script + " is not a regular file"
                             : "--script: cannot read " + options.script + ": " +
                                   files::DescribeReadFailure(why));
    return nullptr;
  }
  if (bytes.size() >= kLongestScript) {
    *code = UsageFailure("--script: " + options.script + " is longer than " +
                         std::to_string(kLongestScript - 1) + " bytes");
    return nullptr;
  }
  backends::HeadlessConfig config;
  config.script_text.assign(bytes.begin(), bytes.end());
  config.script_name = options.script;
  config.shots_dir = options.shots;
  config.clock = options.clock;
  config.touch = options.touch.value_or(false);
  std::string error;
  auto backend = backends::HeadlessBackend::Create(config, &error);
  if (!backend) {
    *code = UsageFailure(error);
    return nullptr;
  }
  backend->SetHooks(sim::SimScriptHooks(options.sim_dir));
  return backend;
}

}  // namespace

int EnterContestFolder(const shell::Options& options) {
  if (options.dir.empty() || ::chdir(cmdline::ExpandHome(options.dir).c_str()) == 0) return 0;
  const int err = errno;
  std::string error = "cannot work in the folder " + options.dir + ": " + std::strerror(err);
  if (err == ENOENT) error += " (kstx-installer sets up a contest folder)";
  return StartUpFailure(options, error, 1);
}

namespace {

// Locks one folder whose files this kstx changes; what an interrupted save left there goes once
// the lock is held. 0, or the exit status when another kstx has the folder.
int LockFolderOf(const shell::Options& options, const std::string& folder,
                 const std::string& in_use) {
  std::string error;
  switch (files::LockFolder(folder, &error)) {
    case files::FolderLock::Held:
      files::RemoveSaveLeftovers(folder);
      return 0;
    case files::FolderLock::InUse:
      return StartUpFailure(options, in_use, shell::kExitFolderInUse);
    case files::FolderLock::Failed:
      // The folder's files may still be usable (a folder that may be searched but not read);
      // the program runs, unguarded, and says so.
      std::fprintf(stderr, "kstx: %s; a second kstx in this folder would not be noticed\n",
                   error.c_str());
      return 0;
  }
  return 0;
}

}  // namespace

int LockContestFolder(const shell::Options& options) {
  const std::string folder = CurrentFolder();
  if (const int code = LockFolderOf(options, ".",
                                    "another kstx is already running in the contest folder " +
                                        folder + "; only one may work in a folder at a time")) {
    return code;
  }
  // A file the program saves that is a link into another folder is saved there, and so is
  // what a killed save leaves: that folder is held too (and its leftovers cleared), so that two
  // kstx never work on one contest through a link.
  for (const char* name : {contest::kContestFileName, contest::kCounterFileName,
                           records::kRulesFile, records::kPortFile}) {
    const std::string file = files::ResolveFileName(name);
    std::string target;
    if (!files::FollowLinks(file, &target) || target == file) continue;  // not a link
    const std::string linked = files::FolderOf(target);
    char real[PATH_MAX];
    const std::string named = (::realpath(linked.c_str(), real) ? std::string(real) : linked) +
                              "/" + target.substr(target.find_last_of('/') + 1);
    const std::string in_use = name == contest::kContestFileName
                                   ? "another kstx is already working on the contest file " +
                                         named + "; only one may work on a contest at a time"
                                   : "another kstx is already working in the folder of " + named +
                                         ", which " + name +
                                         " links to; only one may work there at a time";
    if (const int code = LockFolderOf(options, linked, in_use)) return code;
  }
  return 0;
}

int SetUpPlatform(const shell::Options& options, std::shared_ptr<unit_link::UnitLink>* link,
                  std::function<void()>* start_up_ended) {
  // Whether start-up is still reading the folder's files, for the advice of a fatal error.
  const auto starting = std::make_shared<bool>(true);
  *start_up_ended = [starting] { *starting = false; };
  if (options.have_seed) runtime::SetRandomSeed(options.seed);
  int code = 0;
  std::unique_ptr<backends::HeadlessBackend> headless;
  if (options.headless && !(headless = MakeHeadless(options, &code))) return code;
  Outputs outputs;
  if ((code = OpenOutputs(options, &outputs)) != 0) return code;
  if ((code = SetUpPort(options, std::move(outputs.trace), link)) != 0) return code;
  if (headless) {
    if (!options.unit_dock.empty()) {
      // With simulated units the units folder is where the units live: a rig has no place.
      if ((*link)->Port().Name() == "sim") {
        return UsageFailure("--unit-dock is for a real port, not simulated units");
      }
      headless->SetHooks(sim::DockScriptHooks(options.sim_dir, options.unit_dock));
    }
    headless->SetSoundLog(outputs.sound_log);
    runtime::InstallBackend(std::move(headless));
    runtime::SetFatalErrorNotice(
        [starting](const std::string& report) { AddAdviceToFatalError(report, *starting, false); });
  } else {
    backends::SdlConfig config;
    config.scale = options.scale;
    config.start = options.window_start;
    config.touch = options.touch;
    config.title = WindowTitleForPort(**link);
    config.sound_log = outputs.sound_log;
    config.sound = options.sound;
    config.icon_size = 64;
    config.icon = screen::EmblemIcon(config.icon_size);
    // With simulated units the window shows them beside the program screen.
    std::unique_ptr<platform::SidePanel> panel;
    if ((*link)->Port().Name() == "sim" && options.panel) {
      panel = std::make_unique<sim::SimPanel>(options.sim_dir);
    }
    std::string error;
    auto backend = backends::CreateSdlBackend(config, &error, std::move(panel));
    if (!backend) {
      std::fprintf(stderr,
                   "kstx: %s.\n"
                   "Run it in a desktop session, or without a window: kstx --headless "
                   "--script=FILE\n",
                   error.c_str());
      return 1;
    }
    runtime::InstallBackend(std::move(backend));
    runtime::SetFatalErrorNotice(
        [starting](const std::string& report) { AddAdviceToFatalError(report, *starting, true); });
  }
  return 0;
}

}  // namespace shell
