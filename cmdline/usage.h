// The conventions the command lines of kstx, kstx-sim and kstx-results share: options parsed with
// getopt_long (so --opt VALUE works as well as --opt=VALUE), -h and --help print the usage and
// exit 0, -V and --version print the version and exit 0, and a usage error is one line naming the
// fault, a hint to --help, and exit status 64:
//   kstx: unknown option '--bogus'
//   Try 'kstx --help' for more information.
// The installer follows the same conventions with its own copy of these few lines, as it shares
// no code with kstx.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <string>

namespace cmdline {

constexpr int kExitUsage = 64;

// The two lines of a usage error of the program (its installed name).
std::string UsageErrorText(const std::string& program, const std::string& message);

// "kstx 1.0.0": the --version line.
std::string VersionLine(const std::string& program);

// Makes getopt_long start again at argv[1] and leave the messages to the program.
void ResetGetopt();

// What is wrong when getopt_long returned '?' or ':' (the option string begins with ':'):
// "unknown option '--bogus'", "option '--script' needs a value", "option '--help' takes no
// value".
std::string OptionProblem(int returned, char* const* argv, const ::option* long_options);

// A whole number of 0 or more as an option's value (--seed, --scale): decimal digits only, no
// sign or blank, and within 64 bits.
bool ParseWholeNumber(const std::string& text, uint64_t* value);

// A leading ~ stands for the home folder ($HOME): a desktop launcher passes its options as
// written.
std::string ExpandHome(const std::string& path);

}  // namespace cmdline
