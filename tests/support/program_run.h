// Runs the real programs from tests: a fresh contest folder made from data/, a script for the
// headless back end, simulated units, and the program's exit code and output.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kstx_test {

inline std::string BuildDir() {
  return KSTX_BINARY_DIR;
}
inline std::string SourceDir() {
  return KSTX_SOURCE_DIR;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// The folder this test keeps its temporary files in: $TMPDIR, a folder of the test's own (the
// test main makes one for each test), else /tmp.
inline std::string TempFolder() {
  return std::filesystem::temp_directory_path().string();
}

struct RunResult {
  int exit_code = -1;
  std::string out, err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs a shell command line; stdout and stderr are captured.
inline RunResult RunCommand(const std::string& command) {
  std::string out_name = TempFolder() + "/kstx-out-XXXXXX";
  std::string err_name = TempFolder() + "/kstx-err-XXXXXX";
  const int out_fd = mkstemp(out_name.data());
  const int err_fd = mkstemp(err_name.data());
  if (out_fd < 0 || err_fd < 0) {
    std::fprintf(stderr, "no temporary file in %s\n", TempFolder().c_str());
    std::abort();
  }
  close(out_fd);
  close(err_fd);
  const std::string full = command + " </dev/null >" + Quote(out_name) + " 2>" + Quote(err_name);
  const int status = std::system(full.c_str());
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out_name);
  r.err = ReadFile(err_name);
  unlink(out_name.c_str());
  unlink(err_name.c_str());
  return r;
}

// A contest folder of its own with the delivered files and a units folder, removed afterwards.
class ContestFolder {
 public:
  ContestFolder() {
    std::string templ = TempFolder() + "/kstx-contest-XXXXXX";
    if (!mkdtemp(templ.data())) {
      std::fprintf(stderr, "no temporary folder in %s\n", TempFolder().c_str());
      std::abort();
    }
    dir_ = templ;
    chmod(dir_.c_str(), 0755);
    if (std::system(("cp " + Quote(SourceDir()) + "/data/* " + Quote(dir_)).c_str()) != 0) {
      std::fprintf(stderr, "the delivered files could not be copied into %s\n", dir_.c_str());
      std::abort();
    }
    mkdir((dir_ + "/units").c_str(), 0755);
    mkdir((dir_ + "/shots").c_str(), 0755);
  }
  ~ContestFolder() {
    if (!std::getenv("KSTX_KEEP_TEST_FOLDERS") &&
        std::system(("rm -rf " + Quote(dir_)).c_str()) != 0) {
      std::fprintf(stderr, "the test folder %s could not be removed\n", dir_.c_str());
    }
  }
  ContestFolder(const ContestFolder&) = delete;
  ContestFolder& operator=(const ContestFolder&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Shot(const std::string& name) const { return dir_ + "/shots/" + name; }

  // kstx-sim on this folder's units.
  RunResult Sim(const std::string& args) const {
    return RunCommand(Quote(BuildDir() + "/kstx-sim") + " --sim-dir=" + Quote(dir_ + "/units") +
                      " " + args);
  }

  // kstx, headless, in this folder with the script given; extra options may follow, and
  // environment settings (NAME=VALUE ...) for the program.
  RunResult Kstx(const std::string& script, const std::string& options = "",
                 const std::string& environment = "") const {
    WriteFile(Path("script.txt"), script);
    return RunCommand("cd " + Quote(dir_) + " && " + environment + " " +
                      Quote(BuildDir() + "/kstx") +
                      " --headless --script=script.txt --port=sim --sim-dir=units"
                      " --shots=shots --clock=2026-06-13T10:30 --seed=7 " +
                      options);
  }

 private:
  std::string dir_;
};

// Script lines: the cursor moved down n items, and "Quit" chosen from the first item.
inline std::string Down(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key DOWN\n";
  return s;
}
inline std::string QuitFromFirstItem() {
  return Down(11) + "key ENTER\n";
}

// Lines of a text inventory file whose text contains the given part.
inline std::vector<std::string> InventoryLines(const std::string& inventory,
                                               const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(inventory);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace kstx_test
