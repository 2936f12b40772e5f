#include "shell/program_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "backends/headless.h"
#include "backends/sdl_backend.h"
#include "platform/port.h"
#include "platform/system.h"
#include "screen/emblem_icon.h"

#if __has_include("shell/port_open.h")
#include "shell/port_open.h"
#define KSTX_HAVE_PORT_OPEN 1
#endif
#if __has_include("backends/trace_port.h")
#include "backends/trace_port.h"
#define KSTX_HAVE_TRACE 1
#endif
#if __has_include("sim/script_hooks.h")
#include "sim/script_hooks.h"
#define KSTX_HAVE_SIM_HOOKS 1
#endif
#if __has_include("sim/sim_panel.h")
#include "sim/sim_panel.h"
#define KSTX_HAVE_SIM_PANEL 1
#endif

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

// Moves into the folder of --dir, so that everything after it works as if kstx had been
// started there.
bool EnterFolder(const platform::Options& options, std::string* error) {
  if (options.dir.empty()) return true;
  if (::chdir(ExpandHome(options.dir).c_str()) == 0) return true;
  const int err = errno;
  *error = "cannot work in the folder " + options.dir + ": " + std::strerror(err);
  if (err == ENOENT) *error += " (kstx-installer sets up a contest folder)";
  return false;
}

int SetUpPort([[maybe_unused]] const platform::Options& options) {
#ifdef KSTX_HAVE_PORT_OPEN
  std::string error;
  auto port = OpenPortBackend(options.port, options.sim_dir, &error);
  if (!port) return StartUpFailure(options, error, 1);
  platform::InstallPort(std::move(port));
#endif
#ifdef KSTX_HAVE_TRACE
  if (!options.trace.empty()) {
    std::string trace_error;
    auto traced = MakeTracePort(platform::TakePort(), options.trace, &trace_error);
    if (!traced) return StartUpFailure(options, trace_error, 1);
    platform::InstallPort(std::move(traced));
  }
#endif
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
  return "KSTX - " + port;
}

// Reads and checks the script before anything else happens, so that a bad line is reported
// before any port or trace file is touched.
std::unique_ptr<platform::HeadlessBackend> MakeHeadless(const platform::Options& options,
                                                        int* code) {
  std::ifstream in(options.script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kstx: cannot read script %s\n", options.script.c_str());
    *code = platform::kExitUsage;
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  platform::HeadlessConfig config;
  config.script_text = text.str();
  config.script_name = options.script;
  config.shots_dir = options.shots;
  config.sound_log = options.sound_log;
  config.clock = options.clock;
  std::string error;
  auto backend = platform::HeadlessBackend::Create(config, &error);
  if (!backend) {
    std::fprintf(stderr, "kstx: %s\n", error.c_str());
    *code = platform::kExitUsage;
    return nullptr;
  }
#ifdef KSTX_HAVE_SIM_HOOKS
  backend->SetHooks(SimScriptHooks(options.sim_dir));
#endif
  return backend;
}

}  // namespace

int SetUpPlatform(const platform::Options& options) {
  if (std::string error; !EnterFolder(options, &error)) return StartUpFailure(options, error, 1);
  if (options.have_seed) platform::SetRandomSeed(options.seed);
  if (options.headless) {
    int code = 0;
    auto backend = MakeHeadless(options, &code);
    if (!backend) return code;
    if ((code = SetUpPort(options)) != 0) return code;
    platform::InstallBackend(std::move(backend));
  } else {
    if (const int code = SetUpPort(options)) return code;
    platform::SdlConfig config;
    config.scale = options.scale;
    config.title = WindowTitle();
    config.sound_log = options.sound_log;
    config.sound = options.sound;
    config.icon_size = 64;
    config.icon = EmblemIcon(config.icon_size);
    std::unique_ptr<platform::SidePanel> panel;
#ifdef KSTX_HAVE_SIM_PANEL
    // With simulated units the window shows them beside the program screen.
    if (platform::CurrentPort().Name() == "sim") {
      panel = std::make_unique<sim::SimPanel>(options.sim_dir);
    }
#endif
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
  platform::InstallQuitSignals();
  return 0;
}
