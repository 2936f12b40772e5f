// Test hook for crash tests: with KSTX_TEST_KILL_AFTER=N in the environment the program kills
// itself with SIGKILL at its Nth kill point, as a power cut or kill -9 would stop it there. The
// kill points are every printer-port access and every step of a journal write or a save, the
// moments at which what is on the disk or in a unit can change. A run that ends before its Nth
// point writes, on stderr, the points it passed that were not port accesses and their count, so
// that a test can choose where to stop the next run. KSTX_TEST_KILL_SIGNAL=NUMBER sends that
// signal at the point instead (a quit request, for example), and the run goes on.
//
// The hook is built only with the test hooks (the KSTX_TEST_HOOKS build option, on in developer
// and test builds, off in the package): without them every kill point is nothing, nothing is
// armed, and the program holds no trace of the hook.
#pragma once

namespace runtime {

#if KSTX_TEST_HOOKS

// Reads KSTX_TEST_KILL_AFTER; true when the hook is armed.
bool ArmKillPointsFromEnvironment();
bool KillPointsArmed();
// One kill point; what is a short name of the step ("port", "journal written", ...).
void KillPoint(const char* what);

#else

inline bool ArmKillPointsFromEnvironment() {
  return false;
}
inline bool KillPointsArmed() {
  return false;
}
inline void KillPoint(const char*) {}

#endif

}  // namespace runtime
