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
  // The files this run has replaced so far whose old contents are kept there, in order.
  std::vector<std::string> Replaced;
  // The backup folders of earlier runs that did not reach their closing page (killed or
  // aborted): they hold the user's files too, and every later page that ends a run names them.
  std::vector<std::string> Unfinished;
  // InstallDir holds the journal of a collection that has not finished: the contest file, the
  // counter and the rules are left alone, so that kstx can take the collection up again.
  bool CollectionUnderWay = false;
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

std::string BackupFolderName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "BACKUP.%03d", n);
  return InstallDir() + "\\" + name;
}

// The file in a backup folder that says the run which made it has not finished. It is written
// before the first file is kept there and removed when the run reaches its closing page, so a
// run that was killed or aborted leaves it behind. Each run keeps what it replaces in a folder
// of its own and never adds to an unfinished one: the files may have changed since that run
// (a contest flown in between), and both versions are the user's.
constexpr const char* kUnfinishedMark = "UNFINISHED.TXT";
constexpr std::string_view kUnfinishedText =
    "The installation that made this folder did not finish. It holds the files that\r\n"
    "installation replaced, as they were before.\r\n";

// The backup folders that earlier runs left unfinished, in the order of their numbers.
std::vector<std::string> UnfinishedBackups() {
  std::vector<std::string> folders;
  for (int n = 1; n <= 999; ++n) {
    const std::string folder = BackupFolderName(n);
    if (Installer.disk->FindEntry(folder) == kDosFound &&
        Installer.disk->FindEntry(folder + "\\" + kUnfinishedMark) == kDosFound) {
      folders.push_back(folder);
    }
  }
  return folders;
}

// The folder that keeps the files this run replaces: the first of BACKUP.001 to BACKUP.999 in
// InstallDir that does not exist yet, made when the first file needs it, marked unfinished.
std::optional<Failure> MakeBackupFolder() {
  if (!Installer.BackupFolder.empty()) return std::nullopt;
  for (int n = 1; n <= 999; ++n) {
    const std::string folder = BackupFolderName(n);
    if (Installer.disk->FindEntry(folder) == kDosFound) continue;
    if (!Installer.disk->MakeDirectory(folder)) break;
    Installer.BackupFolder = folder;
    const std::string mark = folder + "\\" + kUnfinishedMark;
    std::unique_ptr<OutFile> out = Installer.disk->Create(mark);
    if (!out ||
        out->Write(reinterpret_cast<const unsigned char*>(kUnfinishedText.data()),
                   kUnfinishedText.size()) < static_cast<long>(kUnfinishedText.size()) ||
        !out->Commit()) {
      return Failure{"Cannot write " + mark};
    }
    return std::nullopt;
  }
  return Failure{"Cannot create a backup directory in " + InstallDir()};
}

// The run has reached its closing page, which names every backup folder: none is unfinished
// any more.
void MarkBackupsFinished() {
  if (!Installer.BackupFolder.empty()) Installer.Unfinished.push_back(Installer.BackupFolder);
  for (const std::string& folder : Installer.Unfinished) {
    Installer.disk->RemoveFile(folder + "\\" + kUnfinishedMark);
  }
}

void NoteReplaced(const std::string& name) {
  if (std::find(Installer.Replaced.begin(), Installer.Replaced.end(), name) ==
      Installer.Replaced.end()) {
    Installer.Replaced.push_back(name);
  }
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
  const bool replacing = !onto_itself && Installer.disk->OpenRead(source) &&
                         Installer.disk->OpenRead(destination) &&
                         !SameContents(source, destination);
  if (replacing) {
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
  if (!failure && replacing) NoteReplaced(name);
  in.reset();
  out.reset();
  Console().LineEnd();
  return failure;
}

// The files kstx needs to take an unfinished collection up again: the contest file it began
// from, the counter that numbers its results file, and the rules it writes into every unit it
// resets (the units reset after an install must get the rules the others got).
bool CollectionFile(const std::string& name) {
  std::string upper;
  for (const char c : name) upper.push_back(static_cast<char>(UpperCaseKey(c)));
  return upper == "ACTIVE.ZOL" || upper == "TFILE.NUM" || upper == "RULES.DAT";
}

std::optional<Failure> CopyAllFiles() {
  Banner();
  WriteAt(20, 7, "Moving files from " + Drive(Installer.SourceDrive) + " to " + InstallDir());
  Console().LineEnd();
  Installer.disk->RemoveLeftovers(InstallDir());
  for (const std::string& name : Installer.disk->FindFiles(Installer.SourceDrive)) {
    if (Installer.CollectionUnderWay && CollectionFile(name)) {
      Console().Write("                    Keeping " + InstallDir() + "\\" + name +
                      ": a collection is not finished");
      Console().LineEnd();
      continue;
    }
    std::optional<Failure> failure =
        CopyOneFile(Drive(Installer.SourceDrive) + name, InstallDir() + "\\" + name, name);
    if (failure) return failure;
  }
  return std::nullopt;
}

// `items` after `lead`, separated by commas, in lines of at most 60 characters (the page's
// text runs from column 20); the lines after the first are indented.
std::vector<std::string> ListLines(const std::string& lead, const std::vector<std::string>& items) {
  constexpr std::size_t kWidth = 60;
  std::vector<std::string> lines{lead};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
    if (lines.back().size() + 1 + item.size() > kWidth) lines.push_back(" ");
    lines.back() += " " + item;
  }
  return lines;
}

// The lines that say where the user's replaced files are: this run's backup folder and those
// of earlier runs that did not finish.
std::vector<std::string> BackupLines() {
  std::vector<std::string> lines;
  if (!Installer.BackupFolder.empty()) {
    lines.push_back("Your replaced files are kept in " + Installer.BackupFolder);
  }
  if (!Installer.Unfinished.empty()) {
    for (const std::string& line :
         ListLines("Unfinished installs kept files in", Installer.Unfinished)) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The end of an installation that could not go on: the line naming the file, "Install
// aborted", which files were replaced already and where the old ones are, and the page left
// on the screen.
int Aborted(const Failure& failure) {
  std::vector<std::string> lines;
  if (!failure.line.empty()) lines.push_back(failure.line);
  lines.push_back("Install aborted");
  if (!Installer.Replaced.empty()) {
    for (const std::string& line : ListLines("Already replaced:", Installer.Replaced)) {
      lines.push_back(line);
    }
  }
  for (const std::string& line : BackupLines()) lines.push_back(line);
  for (const std::string& line : lines) {
    Console().Write("                    " + line);
    Console().LineEnd();
  }
  return kExitFailed;
}

// A batch file whose folder does not exist is not written (a machine without the desktop
// folder); any other failure stops the installation. The one in InstallDir is kept in the
// backup folder when it held other lines.
std::optional<Failure> WriteBatchFile(const std::string& path,
                                      const std::vector<std::string>& lines,
                                      bool in_install_dir = false) {
  bool replacing = false;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  if (in_install_dir) {
    std::optional<std::string> old = Contents(path);
    replacing = old && *old != text;
    if (replacing) {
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
  if (replacing) NoteReplaced("KSTX.BAT");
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
  // One line fits on row 20; more take row 19 too, then the rows below the prompt.
  const std::vector<std::string> backups = BackupLines();
  constexpr int kRows[] = {19, 20, 22, 23, 24, 25};
  const std::size_t first = backups.size() == 1 ? 1 : 0;
  for (std::size_t i = 0; i < backups.size() && first + i < std::size(kRows); ++i) {
    WriteAt(20, kRows[first + i], backups[i]);
  }
  WriteAt(20, 21, "        Press any key to continue");
  MarkBackupsFinished();
  WaitForKey();
  return Goodbye("KESTrix installation program closed");
}

// Steps 1 to 4: the two drive questions and the confirmation, again until the user confirms
// a pair of drives that exist. True with the probe result of InstallDir; false when the user
// quit (the goodbye is on the screen).
bool AskForDrives(int* probe) {
  for (;;) {
    // The target question.
    Console().SetAttribute(kPageAttribute);
    Console().ClearScreen();
    Banner();
    QuitHint();
    Question(22, 7, "Install to which hard disk [e.g \"C\"] ?");
    int key = ReadAnswer("CDEFQ");
    if (key == 'Q') {
      Goodbye("Goodbye from the Kestrix install program");
      return false;
    }
    Beep();
    Console().ClearScreen();
    Installer.TargetDrive = static_cast<char>(key);

    // The source question.
    Banner();
    QuitHint();
    WriteAt(19, 7, "Installation to drive ");
    Console().SetAttribute(kDriveAttribute);
    WriteAt(41, 7, " " + Drive(Installer.TargetDrive));
    Console().SetAttribute(kPageAttribute);
    WriteAt(44, 7, " requested");
    Question(19, 9, "Install from which floppy drive [e.g \"A\"] ?");
    key = ReadAnswer("ABQ");
    if (key == 'Q') {
      Goodbye("Goodbye from the KesTRIX install program");
      return false;
    }
    Installer.SourceDrive = static_cast<char>(key);

    // The confirmation.
    Console().ClearScreen();
    Beep();
    Banner();
    WriteAt(20, 9, "You want to install from drive ");
    Console().SetAttribute(kDriveAttribute);
    Console().Write(" " + Drive(Installer.SourceDrive));
    Console().SetAttribute(kPageAttribute);
    WriteAt(20, 10, "                      to drive ");
    Console().SetAttribute(kDriveAttribute);
    Console().Write(" " + Drive(Installer.TargetDrive));
    Console().SetAttribute(kPageAttribute);
    Question(30, 12, "Please confirm (Y/N)");
    key = ReadAnswer("YN");
    Beep();
    if (key == 'N') continue;

    *probe = Installer.disk->FindEntry(InstallDir());
    // A source drive that does not exist gets the same page as a missing target drive: there
    // is nothing to install from.
    char missing = *probe == kDosPathNotFound ? Installer.TargetDrive : 0;
    if (!missing && !Installer.disk->DriveExists(Installer.SourceDrive))
      missing = Installer.SourceDrive;
    if (!missing) return true;
    Console().ClearScreen();
    Banner();
    WriteAt(20, 7, "Drive " + Drive(missing) + " not found");
    Console().LineEnd();
    WriteAt(20, 9, "Press any key to continue");
    WaitForKey();
  }
}

// Takes the folder's lock for the rest of the run. False when a kstx works in the folder: the
// page says so, and the installation stops before it changes anything.
bool HoldFolder() {
  if (Installer.disk->LockFolder(InstallDir()) != FolderLock::InUse) return true;
  Console().ClearScreen();
  Beep();
  Banner();
  WriteAt(20, 7, "kstx is running in " + InstallDir());
  Console().LineEnd();
  WriteAt(20, 9, "Close kstx, then install again.");
  Console().LineEnd();
  WriteAt(20, 11, "Install aborted");
  Console().LineEnd();
  return false;
}

// Step 5: an existing InstallDir. Answered "Y", the files are copied over it.
std::optional<Failure> ExistingFolder() {
  Installer.Unfinished = UnfinishedBackups();
  Installer.CollectionUnderWay =
      Installer.disk->FindEntry(InstallDir() + "\\Active.jnl") == kDosFound;
  Console().ClearScreen();
  Beep();
  Banner();
  WriteAt(20, 7, "Directory \" " + InstallDir() + " \"  already exists");
  Console().LineEnd();
  if (Installer.CollectionUnderWay) {
    WriteAt(20, 11, "A collection of results in it is not finished: kstx will");
    WriteAt(20, 12, "take it up again. Active.zol, TFile.num and Rules.dat");
    WriteAt(20, 13, "are left as they are; the other files can be replaced.");
  }
  Question(20, 9, "Do you want to overwrite existing files (Y/N)?");
  if (WaitForKey() != 'Y') return std::nullopt;
  Console().ClearScreen();
  return CopyAllFiles();
}

// Step 6: a new InstallDir. False when it cannot be made (the abort page is on the screen).
bool NewFolder() {
  Console().ClearScreen();
  Banner();
  WriteAt(20, 7, "Making directory KSTX on drive " + Drive(Installer.TargetDrive));
  Console().LineEnd();
  if (!Installer.disk->MakeDirectory(InstallDir())) {
    WriteAt(20, 13, "Cannot create Directory " + InstallDir());
    Console().LineEnd();
    WriteAt(20, 15, "Install aborted");
    Console().LineEnd();
    return false;
  }
  Installer.disk->LockFolder(InstallDir());  // a new folder: no kstx can be working in it
  WriteAt(20, 13, "Directory " + InstallDir() + " created");
  Console().LineEnd();
  ProgressDots();
  Console().ClearScreen();
  return true;
}

}  // namespace

int RunInstaller(TextConsole& console, Disk& disk) {
  Installer = InstallerRecord{};
  Installer.console = &console;
  Installer.disk = &disk;

  int probe = kDosPathNotFound;
  if (!AskForDrives(&probe)) return 0;
  if (probe == kDosFound) {
    if (!HoldFolder()) return kExitFolderInUse;
    if (std::optional<Failure> failure = ExistingFolder()) return Aborted(*failure);
  } else {
    if (!NewFolder()) return 0;
    if (std::optional<Failure> failure = CopyAllFiles()) return Aborted(*failure);
  }
  if (std::optional<Failure> failure = WriteBatchFiles()) return Aborted(*failure);
  return ClosingPage();
}

}  // namespace installer
