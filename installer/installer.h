// The installation program: the pages, the questions, the copying and the batch files.
#pragma once

#include <cstdint>
#include <string>

#include "installer/drives.h"
#include "installer/text_console.h"

namespace installer {

inline constexpr std::uint8_t kPageAttribute = 0x6F;      // white on brown
inline constexpr std::uint8_t kBannerAttribute = 0x70;    // black on light grey
inline constexpr std::uint8_t kQuestionAttribute = 0x74;  // red on light grey
inline constexpr std::uint8_t kDriveAttribute = 0x4F;     // white on red
inline constexpr std::uint8_t kGoodbyeAttribute = 0x0F;   // white on black

inline constexpr std::size_t kCopyBufferSize = 4096;

// The exit code of an installation that stopped because a file could not be copied or written
// (a full disk, a read error); the page on the screen names the file.
inline constexpr int kExitFailed = 2;
// The exit code when a kstx works in the folder to install into (kstx's own code for a folder
// in use): nothing was changed.
inline constexpr int kExitFolderInUse = 75;

// Runs the installation from the first question to the closing page, a goodbye or an abort.
// Returns the exit code: 0, kExitFailed or kExitFolderInUse.
int RunInstaller(TextConsole& console, Disk& disk);

}  // namespace installer
