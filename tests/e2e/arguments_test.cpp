// The command line: --help and --version answer and exit 0, anything else is refused with a usage
// line and exit 2; in every case nothing is read or written.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

struct ArgumentCase {
  std::string arguments;
  int status;
  std::string out_words;  ///< in standard output, or empty when it must be empty
  std::string err_words;  ///< in standard error, or empty when it must be empty
};

TEST(Arguments, AnswerOrRefuseWithoutTouchingAnything) {
  const std::vector<ArgumentCase> cases = {
      {"--help", 0, "Usage: PROGRAM [--steps FILE] | --help | --version", ""},
      {"--version", 0, "PROGRAM 0.", ""},
      {"-h", 2, "", "Usage: PROGRAM"},
      {"--help --version", 2, "", "Usage: PROGRAM"},
      {"run", 2, "", "unexpected argument \"run\""},
      {"''", 2, "", "unexpected argument \"\""},
      {"--steps", 2, "", "--steps needs a FILE"},
      {"--steps=", 2, "", "--steps needs a FILE"},
      {"--steps a --steps=b", 2, "", "--steps is given twice"},
      {"--steps a --help", 2, "", "unexpected argument \"--help\""},
  };
  for (const Variant variant : {Variant::kBaseline, Variant::kIntervention}) {
    const std::string program_path = variant == Variant::kIntervention ? ORVANE_ITV_PATH : ORVANE_BAS_PATH;
    const std::string name = variant == Variant::kIntervention ? "orvane_itv" : "orvane_bas";
    for (const ArgumentCase& c : cases) {
      SCOPED_TRACE(name + " " + c.arguments);
      ScratchDir work;
      // Inputs that would run, and an earlier report that a run would replace.
      install_inputs(example_inputs(), work.path());
      write_file(work / "summary.out", "earlier");
      const std::string command = "cd '" + work.path().string() + "' && '" + program_path + "' " +
                                  c.arguments + " > ../" + work.path().filename().string() + ".out 2> ../" +
                                  work.path().filename().string() + ".err";
      const int raw = std::system(command.c_str());
      const fs::path out_path = work.path().parent_path() / (work.path().filename().string() + ".out");
      const fs::path err_path = work.path().parent_path() / (work.path().filename().string() + ".err");
      const std::string out = read_file(out_path), err = read_file(err_path);
      fs::remove(out_path);
      fs::remove(err_path);
      ASSERT_TRUE(WIFEXITED(raw));
      EXPECT_EQ(WEXITSTATUS(raw), c.status) << err;
      const auto expand = [&](std::string words) {
        if (const auto at = words.find("PROGRAM"); at != std::string::npos) words.replace(at, 7, name);
        return words;
      };
      if (c.out_words.empty())
        EXPECT_EQ(out, "");
      else
        EXPECT_NE(out.find(expand(c.out_words)), std::string::npos) << out;
      if (c.err_words.empty())
        EXPECT_EQ(err, "");
      else
        EXPECT_NE(err.find(expand(c.err_words)), std::string::npos) << err;
      const auto files = files_in(work.path());
      EXPECT_EQ(files.size(), 1u) << "a file was written";
      EXPECT_EQ(read_file(work / "summary.out"), "earlier");
    }
  }
}

}  // namespace
}  // namespace orvane::testing
