/*
 * Counts the steps a run passes and sends the process a signal at the chosen one; arming resets
 * the shared record and registers the hook that prints the count at the program's end.
 */
#include "runtime/kill_point.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/system.h"

namespace runtime {
namespace {

struct KillPointRecord {
  bool armed = false;
  unsigned long kill_at = 0;
  unsigned long passed = 0;
  int signal = SIGKILL;            // KSTX_TEST_KILL_SIGNAL: another signal to send instead, once
  std::vector<std::string> steps;  // "N what" for the points that were not port accesses
};

KillPointRecord KillPoints;

}  // namespace

bool ArmKillPointsFromEnvironment() {
  const char* value = std::getenv("KSTX_TEST_KILL_AFTER");
  if (value == nullptr || *value == '\0') return false;
  char* end = nullptr;
  const unsigned long n = std::strtoul(value, &end, 10);
  // Rejects trailing text such as "12x", and zero, since the first point counts as 1.
  if (*end != '\0' || n == 0) return false;
  KillPoints = KillPointRecord{};
  KillPoints.armed = true;
  KillPoints.kill_at = n;
  if (const char* sig = std::getenv("KSTX_TEST_KILL_SIGNAL"); sig != nullptr && *sig != '\0') {
    KillPoints.signal = std::atoi(sig);
  }
  AtProgramEnd([] {
    for (const std::string& s : KillPoints.steps)
      std::fprintf(stderr, "kill point %s\n", s.c_str());
    std::fprintf(stderr, "kill points: %lu\n", KillPoints.passed);
  });
  return true;
}

bool KillPointsArmed() {
  return KillPoints.armed;
}

void KillPoint(const char* what) {
  if (!KillPoints.armed) return;
  if (++KillPoints.passed == KillPoints.kill_at) {
    // SIGKILL leaves no chance to flush stdio, so text still buffered for stdout would be lost.
    std::fflush(stdout);
    std::raise(KillPoints.signal);
  }
  // Port accesses take a number but no entry, so the steps listed can have gaps between their
  // numbers.
  if (std::strcmp(what, "port") != 0) {
    KillPoints.steps.push_back(std::to_string(KillPoints.passed) + " " + what);
  }
}

}  // namespace runtime
