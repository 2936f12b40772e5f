// The main of every test executable: each test gets a temporary folder of its own, made under
// $TMPDIR (CTest gives each test one in the build folder) or /tmp, given to the test as TMPDIR
// (which ::testing::TempDir() and std::filesystem::temp_directory_path() follow), and removed
// when the test ends unless KSTX_KEEP_TEST_FOLDERS is set. So no test writes a fixed name into
// a temporary folder that other tests, or other users, share.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace {

class TestFolders : public ::testing::EmptyTestEventListener {
 public:
  TestFolders() {
    const char* tmp = std::getenv("TMPDIR");
    parent_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }

  void OnTestStart(const ::testing::TestInfo&) override {
    std::string templ = parent_ + "/kstx-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
      std::perror(("kstx tests: no temporary folder in " + parent_).c_str());
      std::abort();
    }
    folder_ = templ;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    ::setenv("TMPDIR", parent_.c_str(), 1);
    if (std::getenv("KSTX_KEEP_TEST_FOLDERS") != nullptr) {
      std::printf("kept %s for %s.%s\n", folder_.c_str(), test.test_suite_name(), test.name());
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    if (ec)
      std::fprintf(stderr, "%s could not be removed: %s\n", folder_.c_str(), ec.message().c_str());
  }

 private:
  std::string parent_, folder_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestFolders);
  return RUN_ALL_TESTS();
}
