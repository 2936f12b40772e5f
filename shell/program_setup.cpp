#include "shell/program_setup.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "backends/headless.h"
#include "backends/sdl_backend.h"
#include "platform/port.h"
#include "platform/system.h"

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

int SetUpPort([[maybe_unused]] const platform::Options& options) {
#ifdef KSTX_HAVE_PORT_OPEN
  std::string error;
  auto port = OpenPortBackend(options.port, options.sim_dir, &error);
  if (!port) {
    std::fprintf(stderr, "kstx: %s\n", error.c_str());
    return 1;
  }
  platform::InstallPort(std::move(port));
#endif
#ifdef KSTX_HAVE_TRACE
  if (!options.trace.empty()) {
    std::string trace_error;
    auto traced = MakeTracePort(platform::TakePort(), options.trace, &trace_error);
    if (!traced) {
      std::fprintf(stderr, "kstx: %s\n", trace_error.c_str());
      return 1;
    }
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
    std::string error;
    auto backend = platform::CreateSdlBackend(config, &error);
    if (!backend) {
      std::fprintf(stderr,
                   "kstx: no display available (%s).\n"
                   "Run it in a desktop session, or without a window: kstx --headless "
                   "--script=FILE\n",
                   error.c_str());
      return 1;
    }
#ifdef KSTX_HAVE_SIM_PANEL
    // With simulated units the window shows them beside the program screen.
    if (platform::CurrentPort().Name() == "sim") {
      platform::AttachSidePanel(*backend, std::make_unique<sim::SimPanel>(options.sim_dir));
    }
#endif
    platform::InstallBackend(std::move(backend));
  }
  platform::InstallQuitSignals();
  return 0;
}
