#include "installer/installer.h"

#include <array>
#include <memory>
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
};

void CopyOneFile(const std::string& source, const std::string& destination) {
  std::unique_ptr<InFile> in = Installer.disk->OpenRead(source);
  if (!in) {
    // Nothing to copy: the destination is left as it is.
    Console().Write("                    Copying " + source + "  cannot be read");
    Console().LineEnd();
    return;
  }
  std::unique_ptr<OutFile> out;
  if (Installer.disk->SameFile(source, destination)) {
    out = std::make_unique<KeptFile>();
  } else {
    out = Installer.disk->Create(destination);
  }
  Console().Write("                    Copying " + source + "  " + std::to_string(in->Size()) +
                  " bytes.");
  for (;;) {
    long read = in->Read(Installer.buffer.data(), Installer.buffer.size());
    if (read < 0) read = 0;
    long written = 0;
    if (read > 0 && out)
      written = out->Write(Installer.buffer.data(), static_cast<std::size_t>(read));
    Console().Write(".");
    if (read == 0 || written < read) break;
  }
  in.reset();
  out.reset();
  Console().LineEnd();
}

void CopyAllFiles() {
  Banner();
  WriteAt(20, 7, "Moving files from " + Drive(Installer.SourceDrive) + " to " + InstallDir());
  Console().LineEnd();
  for (const std::string& name : Installer.disk->FindFiles(Installer.SourceDrive)) {
    CopyOneFile(Drive(Installer.SourceDrive) + name, InstallDir() + "\\" + name);
  }
}

void WriteBatchFile(const std::string& path, const std::vector<std::string>& lines) {
  std::unique_ptr<OutFile> out = Installer.disk->Create(path);
  if (!out) return;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  out->Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void WriteBatchFiles() {
  Console().ClearScreen();
  Beep();
  Banner();
  WriteAt(20, 7, "Creating batch files");
  const std::string drive = Drive(Installer.TargetDrive);
  WriteBatchFile(drive + "\\KSTX.BAT", {drive, "CD\\", "CD KSTX", "KSTX.EXE", "CD\\"});
  WriteBatchFile(InstallDir() + "\\KSTX.BAT", {drive, "CD\\", "CD KSTX", "KSTX.EXE"});
  WriteBatchFile("C:\\WINDOWS\\DESKTOP\\KESTrix.BAT", {drive, "CD\\", "CD KSTX", "KSTX.EXE"});
  ProgressDots();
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
    if (probe == kDosPathNotFound) {
      console.ClearScreen();
      Banner();
      WriteAt(20, 7, "Drive " + Drive(Installer.TargetDrive) + " not found");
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
      CopyAllFiles();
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
    CopyAllFiles();
  }

  WriteBatchFiles();
  return ClosingPage();
}

}  // namespace installer
