// The command line: --help and --version answer and exit 0, anything else is refused with one line
// and exit 2; in every case nothing is read or written.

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
      {"--help", 0, "Usage: PROGRAM [--steps FILE]", ""},
      {"-h", 0, "Exit status:\n  0  done\n  1  refused input", ""},
      {"--version", 0, "PROGRAM 0.", ""},
      {"--help --version", 0, "Usage: PROGRAM", ""},
      {"--steps a --help", 0, "Usage: PROGRAM", ""},
      {"run", 2, "", "PROGRAM: unexpected argument \"run\" (see PROGRAM --help)\n"},
      {"''", 2, "", "PROGRAM: unexpected argument \"\" (see PROGRAM --help)\n"},
      {"--steps", 2, "", "PROGRAM: --steps needs a value (FILE) (see PROGRAM --help)\n"},
      {"--steps=", 2, "", "PROGRAM: --steps needs a value (FILE) (see PROGRAM --help)\n"},
      {"--steps a --steps=b", 2, "", "PROGRAM: --steps is given more than once (see PROGRAM --help)\n"},
      {"-j2", 2, "", "PROGRAM: unknown option \"-j2\" (see PROGRAM --help)\n"},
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
        for (auto at = words.find("PROGRAM"); at != std::string::npos; at = words.find("PROGRAM", at))
          words.replace(at, 7, name);
        return words;
      };
      if (c.out_words.empty())
        EXPECT_EQ(out, "");
      else
        EXPECT_NE(out.find(expand(c.out_words)), std::string::npos) << out;
      // A refusal is exactly its one line.
      EXPECT_EQ(err, expand(c.err_words));
      const auto files = files_in(work.path());
      EXPECT_EQ(files.size(), 1u) << "a file was written";
      EXPECT_EQ(read_file(work / "summary.out"), "earlier");
    }
  }
}

}  // namespace
}  // namespace orvane::testing
