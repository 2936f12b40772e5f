#include "installer/installer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace installer {

namespace {

struct InstallerRecord {
  TextConsole* console = nullptr;
  Disk* disk = nullptr;
  char TargetDrive = 'C';
  char SourceDrive = 'A';
  int LastKey = 0;
  std::array<unsigned char, kCopyBufferSize> buffer{};
  std::array<unsigned char, kCopyBufferSize> other_buffer{};
  // The folder in InstallDir that keeps the files this run replaced; made with the first one.
  std::string BackupFolder;
};

// What stopped the installation: one line naming the file (empty when the progress line has
// said it already).
struct Failure {
  std::string line;
};

InstallerRecord Installer;

TextConsole& Console() {
  return *Installer.console;
}

void WriteAt(int column, int row, std::string_view text) {
  Console().GotoXY(column, row);
  Console().Write(text);
}

std::string Drive(char letter) {
  return std::string(1, letter) + ":";
}

std::string InstallDir() {
  return Drive(Installer.TargetDrive) + "\\KSTX";
}

void Banner() {
  Console().SetAttribute(kBannerAttribute);
  WriteAt(22, 5, " Quorvel KESTRIX INTERFACE INSTALLATION ");
  Console().SetAttribute(kPageAttribute);
}

void QuitHint() {
  Console().SetAttribute(kQuestionAttribute);
  WriteAt(38, 24, " (press \"Q\" to quit without installing) ");
  Console().SetAttribute(kPageAttribute);
}

void Question(int column, int row, std::string_view text) {
  Console().SetAttribute(kQuestionAttribute);
  WriteAt(column, row, text);
  Console().SetAttribute(kPageAttribute);
}

void Beep() {
  Console().Tone(1000);
  Console().Delay(200);
  Console().Silence();
}

void ProgressDots() {
  for (int i = 0; i < 12; ++i) {
    Console().Delay(500);
    Console().Write(".");
  }
}

int WaitForKey() {
  Installer.LastKey = UpperCaseKey(Console().ReadKey());
  return Installer.LastKey;
}

// Reads keys until one (upper-cased) is among `answers`; the others are ignored silently.
int ReadAnswer(std::string_view answers) {
  for (;;) {
    int key = WaitForKey();
    if (key > 0 && answers.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

int Goodbye(std::string_view text) {
  Console().SetAttribute(kGoodbyeAttribute);
  Console().ClearScreen();
  Console().WriteLine(text);
  return 0;
}

// A sink for a file copied onto itself: the bytes are already there.
class KeptFile : public OutFile {
 public:
  long Write(const unsigned char* /*buffer*/, std::size_t count) override {
    return static_cast<long>(count);
  }
  bool Commit() override { return true; }
};

// True when both files can be read and hold the same bytes.
bool SameContents(const std::string& a, const std::string& b) {
  std::unique_ptr<InFile> in_a = Installer.disk->OpenRead(a);
  std::unique_ptr<InFile> in_b = Installer.disk->OpenRead(b);
  if (!in_a || !in_b || in_a->Size() != in_b->Size()) return false;
  for (;;) {
    const long n_a = in_a->Read(Installer.buffer.data(), Installer.buffer.size());
    const long n_b = in_b->Read(Installer.other_buffer.data(), Installer.other_buffer.size());
    if (n_a < 0 || n_b < 0 || n_a != n_b) return false;
    if (n_a == 0) return true;
    if (!std::equal(Installer.buffer.begin(), Installer.buffer.begin() + n_a,
                    Installer.other_buffer.begin())) {
      return false;
    }
  }
}

// Copies the file without a progress line; false when it cannot be read or written whole.
bool CopyQuietly(const std::string& source, const std::string& destination) {
  std::unique_ptr<InFile> in = Installer.disk->OpenRead(source);
  std::unique_ptr<OutFile> out = in ? Installer.disk->Create(destination) : nullptr;
  if (!out) return false;
  for (;;) {
    const long read = in->Read(Installer.buffer.data(), Installer.buffer.size());
    if (read < 0) return false;
    if (read == 0) return out->Commit();
    if (out->Write(Installer.buffer.data(), static_cast<std::size_t>(read)) < read) return false;
  }
}

// The folder that keeps the files this run replaces: the first of BACKUP.001 to BACKUP.999 in
// InstallDir that does not exist yet, made when the first file needs it.
std::optional<Failure> MakeBackupFolder() {
  if (!Installer.BackupFolder.empty()) return std::nullopt;
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "BACKUP.%03d", n);
    const std::string folder = InstallDir() + "\\" + name;
    if (Installer.disk->FindEntry(folder) == kDosFound) continue;
    if (!Installer.disk->MakeDirectory(folder)) break;
    Installer.BackupFolder = folder;
    return std::nullopt;
  }
  return Failure{"Cannot create a backup directory in " + InstallDir()};
}

// The whole contents of a small file; nothing when it cannot be read.
std::optional<std::string> Contents(const std::string& path) {
  std::unique_ptr<InFile> in = Installer.disk->OpenRead(path);
  if (!in) return std::nullopt;
  std::string bytes;
  for (;;) {
    const long n = in->Read(Installer.buffer.data(), Installer.buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(Installer.buffer.data()),
                 static_cast<std::size_t>(n));
  }
}

// Copies a file of InstallDir that is about to be replaced by different contents into the
// backup folder. A file replaced twice in one run (a KSTX.BAT on the floppy, then the batch
// file) is kept as it was the first time: that is the user's.
std::optional<Failure> KeepOldFile(const std::string& destination, const std::string& name) {
  if (std::optional<Failure> failure = MakeBackupFolder()) return failure;
  const std::string kept = Installer.BackupFolder + "\\" + name;
  if (Installer.disk->FindEntry(kept) == kDosFound) return std::nullopt;
  if (!CopyQuietly(destination, kept)) {
    return Failure{"Cannot keep " + destination + " in " + Installer.BackupFolder};
  }
  return std::nullopt;
}

// Copies one file with its progress line: the old file of that name is kept in the backup
// folder when its contents differ, and replaced only once the new one is written whole.
std::optional<Failure> CopyOneFile(const std::string& source, const std::string& destination,
                                   const std::string& name) {
  const bool onto_itself = Installer.disk->SameFile(source, destination);
  if (!onto_itself && Installer.disk->OpenRead(source) && Installer.disk->OpenRead(destination) &&
      !SameContents(source, destination)) {
    if (std::optional<Failure> failure = KeepOldFile(destination, name)) return failure;
  }
  std::unique_ptr<InFile> in = Installer.disk->OpenRead(source);
  if (!in) {
    Console().Write("                    Copying " + source + "  cannot be read");
    Console().LineEnd();
    return Failure{};
  }
  std::unique_ptr<OutFile> out;
  if (onto_itself) {
    out = std::make_unique<KeptFile>();
  } else {
    out = Installer.disk->Create(destination);
  }
  Console().Write("                    Copying " + source + "  " + std::to_string(in->Size()) +
                  " bytes.");
  if (!out) {
    Console().LineEnd();
    return Failure{"Cannot write " + destination};
  }
  std::optional<Failure> failure;
  for (;;) {
    long read = in->Read(Installer.buffer.data(), Installer.buffer.size());
    if (read < 0) failure = Failure{"Cannot read " + source};
    if (read < 0) read = 0;
    long written = 0;
    if (read > 0) written = out->Write(Installer.buffer.data(), static_cast<std::size_t>(read));
    Console().Write(".");
    if (written < read) failure = Failure{"Cannot write " + destination + ": the disk is full"};
    if (read == 0 || written < read) break;
  }
  if (!failure && !out->Commit()) failure = Failure{"Cannot write " + destination};
  in.reset();
  out.reset();
  Console().LineEnd();
  return failure;
}

std::optional<Failure> CopyAllFiles() {
  Banner();
  WriteAt(20, 7, "Moving files from " + Drive(Installer.SourceDrive) + " to " + InstallDir());
  Console().LineEnd();
  Installer.disk->RemoveLeftovers(InstallDir());
  for (const std::string& name : Installer.disk->FindFiles(Installer.SourceDrive)) {
    std::optional<Failure> failure =
        CopyOneFile(Drive(Installer.SourceDrive) + name, InstallDir() + "\\" + name, name);
    if (failure) return failure;
  }
  return std::nullopt;
}

// The end of an installation that could not go on: the line naming the file, "Install
// aborted", and the page left on the screen.
int Aborted(const Failure& failure) {
  if (!failure.line.empty()) {
    Console().Write("                    " + failure.line);
    Console().LineEnd();
  }
  Console().Write("                    Install aborted");
  Console().LineEnd();
  return kExitFailed;
}

// A batch file whose folder does not exist is not written (a machine without the desktop
// folder); any other failure stops the installation. The one in InstallDir is kept in the
// backup folder when it held other lines.
std::optional<Failure> WriteBatchFile(const std::string& path,
                                      const std::vector<std::string>& lines,
                                      bool in_install_dir = false) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  if (in_install_dir) {
    std::optional<std::string> old = Contents(path);
    if (old && *old != text) {
      if (std::optional<Failure> failure = KeepOldFile(path, "KSTX.BAT")) return failure;
    }
  }
  bool missing_folder = false;
  std::unique_ptr<OutFile> out = Installer.disk->Create(path, &missing_folder);
  if (!out) {
    if (missing_folder) return std::nullopt;
    return Failure{"Cannot write " + path};
  }
  const long written = out->Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  if (written < static_cast<long>(text.size())) {
    return Failure{"Cannot write " + path + ": the disk is full"};
  }
  if (!out->Commit()) return Failure{"Cannot write " + path};
  return std::nullopt;
}

std::optional<Failure> WriteBatchFiles() {
  Console().ClearScreen();
  Beep();
  Banner();
  WriteAt(20, 7, "Creating batch files");
  const std::string drive = Drive(Installer.TargetDrive);
  const std::vector<std::string> inside = {drive, "CD\\", "CD KSTX", "KSTX.EXE"};
  std::optional<Failure> failure =
      WriteBatchFile(drive + "\\KSTX.BAT", {drive, "CD\\", "CD KSTX", "KSTX.EXE", "CD\\"});
  if (!failure) failure = WriteBatchFile(InstallDir() + "\\KSTX.BAT", inside, true);
  if (!failure) failure = WriteBatchFile("C:\\WINDOWS\\DESKTOP\\KESTrix.BAT", inside);
  if (failure) {
    Console().GotoXY(1, 13);
    return failure;
  }
  ProgressDots();
  return std::nullopt;
}

int ClosingPage() {
  Console().ClearScreen();
  Beep();
  Banner();
  WriteAt(20, 8, "To start KESTrix interface from Windows:");
  WriteAt(20, 9, "  Double click on the \"Kestrix.bat\" icon on your desktop");
  WriteAt(20, 10, "  or use \"My Computer\" or Window Explorer");
  WriteAt(20, 11, "  to open the KSTX folder then ");
  WriteAt(20, 12, "  double click on the KSTX icon");
  WriteAt(20, 13, "  in this folder");
  WriteAt(20, 16, "To start Kestrix interface program from DOS:");
  WriteAt(20, 17, "  change to drive " + Drive(Installer.TargetDrive));
  WriteAt(20, 18, "  then type \"KSTX\" at the DOS prompt");
  if (!Installer.BackupFolder.empty()) {
    WriteAt(20, 20, "Your replaced files are kept in " + Installer.BackupFolder);
  }
  WriteAt(20, 21, "        Press any key to continue");
  WaitForKey();
  return Goodbye("KESTrix installation program closed");
}

}  // namespace

int RunInstaller(TextConsole& console, Disk& disk) {
  Installer = InstallerRecord{};
  Installer.console = &console;
  Installer.disk = &disk;

  int probe = kDosPathNotFound;
  while (probe == kDosPathNotFound) {
    // The target question.
    console.SetAttribute(kPageAttribute);
    console.ClearScreen();
    Banner();
    QuitHint();
    Question(22, 7, "Install to which hard disk [e.g \"C\"] ?");
    int key = ReadAnswer("CDEFQ");
    if (key == 'Q') return Goodbye("Goodbye from the Kestrix install program");
    Beep();
    console.ClearScreen();
    Installer.TargetDrive = static_cast<char>(key);

    // The source question.
    Banner();
    QuitHint();
    WriteAt(19, 7, "Installation to drive ");
    console.SetAttribute(kDriveAttribute);
    WriteAt(41, 7, " " + Drive(Installer.TargetDrive));
    console.SetAttribute(kPageAttribute);
    WriteAt(44, 7, " requested");
    Question(19, 9, "Install from which floppy drive [e.g \"A\"] ?");
    key = ReadAnswer("ABQ");
    if (key == 'Q') return Goodbye("Goodbye from the KesTRIX install program");
    Installer.SourceDrive = static_cast<char>(key);

    // The confirmation.
    console.ClearScreen();
    Beep();
    Banner();
    WriteAt(20, 9, "You want to install from drive ");
    console.SetAttribute(kDriveAttribute);
    console.Write(" " + Drive(Installer.SourceDrive));
    console.SetAttribute(kPageAttribute);
    WriteAt(20, 10, "                      to drive ");
    console.SetAttribute(kDriveAttribute);
    console.Write(" " + Drive(Installer.TargetDrive));
    console.SetAttribute(kPageAttribute);
    Question(30, 12, "Please confirm (Y/N)");
    key = ReadAnswer("YN");
    Beep();
    if (key == 'N') continue;

    probe = disk.FindEntry(InstallDir());
    // A source drive that does not exist gets the same page as a missing target drive: there
    // is nothing to install from.
    char missing = probe == kDosPathNotFound ? Installer.TargetDrive : 0;
    if (!missing && !disk.DriveExists(Installer.SourceDrive)) {
      missing = Installer.SourceDrive;
      probe = kDosPathNotFound;
    }
    if (missing) {
      console.ClearScreen();
      Banner();
      WriteAt(20, 7, "Drive " + Drive(missing) + " not found");
      console.LineEnd();
      WriteAt(20, 9, "Press any key to continue");
      WaitForKey();
    }
  }

  if (probe == kDosFound) {
    console.ClearScreen();
    Beep();
    Banner();
    WriteAt(20, 7, "Directory \" " + InstallDir() + " \"  already exists");
    console.LineEnd();
    Question(20, 9, "Do you want to overwrite existing files (Y/N)?");
    if (WaitForKey() == 'Y') {
      console.ClearScreen();
      if (std::optional<Failure> failure = CopyAllFiles()) return Aborted(*failure);
    }
  } else {
    console.ClearScreen();
    Banner();
    WriteAt(20, 7, "Making directory KSTX on drive " + Drive(Installer.TargetDrive));
    console.LineEnd();
    if (!disk.MakeDirectory(InstallDir())) {
      WriteAt(20, 13, "Cannot create Directory " + InstallDir());
      console.LineEnd();
      WriteAt(20, 15, "Install aborted");
      console.LineEnd();
      return 0;
    }
    WriteAt(20, 13, "Directory " + InstallDir() + " created");
    console.LineEnd();
    ProgressDots();
    console.ClearScreen();
    if (std::optional<Failure> failure = CopyAllFiles()) return Aborted(*failure);
  }

  if (std::optional<Failure> failure = WriteBatchFiles()) return Aborted(*failure);
  return ClosingPage();
}

}  // namespace installer
