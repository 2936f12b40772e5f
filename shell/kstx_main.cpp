// kstx: the Kestrix combat unit interface.
#include <cstdio>
#include <functional>

#include "cmdline/usage.h"
#include "runtime/system.h"
#include "shell/check_link.h"
#include "shell/interface_program.h"
#include "shell/options.h"
#include "shell/program_setup.h"

int main(int argc, char** argv) {
  // A quit request from the first moment on is kept until the program can honour it, at its
  // first wait for input: without the handlers a signal would end it with nothing closed.
  runtime::InstallQuitSignals();
  shell::Options options;
  std::string error;
  if (!shell::ParseOptions(argc, argv, options, &error)) {
    std::fputs(cmdline::UsageErrorText("kstx", error).c_str(), stderr);
    return cmdline::kExitUsage;
  }
  if (options.help) {
    std::fputs(shell::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(cmdline::VersionLine("kstx").c_str(), stdout);
    return 0;
  }
  // The link check opens no window: a folder it cannot enter is said on stderr alone.
  if (options.check_link) {
    shell::Options without_window = options;
    without_window.headless = true;
    if (const int code = EnterContestFolder(without_window)) return code;
    return CheckLink(options);
  }
  // The contest folder is the current one; one kstx at a time works in it.
  if (const int code = EnterContestFolder(options)) return code;
  if (const int code = LockContestFolder(options)) return code;
  std::shared_ptr<unit_link::UnitLink> link;
  std::function<void()> start_up_ended;
  const int code = SetUpPlatform(options, &link, &start_up_ended);
  if (code != 0) return code;
  shell::RunInterfaceProgram(*link, start_up_ended);
}
