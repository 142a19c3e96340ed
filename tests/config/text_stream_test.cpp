// A file read through the fixed buffer gives the same characters and line numbers as its whole
// text, line-end pairs split across two reads included.

#include "config/text_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "config/input_error.hpp"
#include "config/keyword_reader.hpp"
#include "support/test_support.hpp"

namespace orvane {
namespace {

/// A text whose CR LF pairs, lone CRs and NULs fall on and around every 64 KiB boundary.
std::string awkward_text() {
  // Padding is added with "#seed 12\n" lines and then cut back, so a line may end partway through.
  // Only the character positions matter here.
  std::string text;
  constexpr std::size_t kBlock = 1 << 16;
  for (int block = 1; block <= 3; ++block) {
    while (text.size() < block * kBlock - 3 + static_cast<std::size_t>(block)) text += "#seed 12\n";
    // Cuts the text to block * 65536 + block - 3. The five characters are CR LF, a lone CR, then
    // CR LF. With block 1 the lone CR falls exactly on the boundary. With block 2 the first CR LF
    // pair is split across it. With block 3 the sequence starts right on it. A NUL follows each
    // group.
    text.resize(block * kBlock - 2 + static_cast<std::size_t>(block - 1));
    text += "\r\n\r\r\n";
    text.push_back('\0');
  }
  // The text ends in a lone CR, so the last read ends on that case as well.
  return text + "tail\r";
}

TEST(TextStream, AFileReadsAsItsTextInTextMode) {
  testing::ScratchDir dir;
  const std::string bytes = awkward_text();
  testing::write_file(dir / "f", bytes);
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The in-memory stream over this text gives the expected character and line number at each step.
  const std::string text = text_mode(bytes);
  TextStream file(fd, true, "f");
  TextStream whole(text);
  for (std::size_t i = 0;; ++i) {
    const int expected = whole.get();
    ASSERT_EQ(file.get(), expected) << "at " << i;
    ASSERT_EQ(file.line(), whole.line()) << "at " << i;
    // The end marker is compared before the loop stops, so both streams must reach the end at the
    // same place.
    if (expected == TextStream::kEnd) break;
    if (i % 7 == 0) {  // push-back works at any place, a boundary included
      file.unget();
      whole.unget();
      ASSERT_EQ(file.line(), whole.line());
      ASSERT_EQ(file.get(), whole.get());
    }
  }
  EXPECT_TRUE(file.at_end());
  EXPECT_EQ(file.lone_carriage_return_line(), whole.lone_carriage_return_line());
  EXPECT_EQ(file.nul_line(), whole.nul_line());
  // The text holds NULs, so the stream must have recorded a line for them.
  EXPECT_NE(file.nul_line(), 0);
  ::close(fd);
}

TEST(TextStream, AKeywordFileReadsTheSameFromAFile) {
  testing::ScratchDir dir;
  // The CR LF line ends and the unknown keyword give exactly one warning on each path. Its line
  // number must match between the two.
  const std::string bytes = testing::small_parameter_file("#theta\r\n0.25\r\n#no-such-keyword\r\n3\r\n");
  testing::write_file(dir / "baseline.txt", bytes);
  const int fd = ::open((dir / "baseline.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  TextStream in(fd, true, "baseline.txt");
  Parameters from_file, from_text;
  std::vector<KeywordWarning> file_warnings, text_warnings;
  read_keyword_file(in, baseline_keyword_table(), from_file, &file_warnings);
  read_keyword_file(text_mode(bytes), baseline_keyword_table(), from_text, &text_warnings);
  ::close(fd);
  EXPECT_EQ(from_file.theta, 0.25f);
  EXPECT_EQ(from_file.seed, from_text.seed);
  EXPECT_EQ(from_file.title, from_text.title);
  ASSERT_EQ(file_warnings.size(), 1u);
  ASSERT_EQ(text_warnings.size(), 1u);
  EXPECT_EQ(file_warnings[0].line, text_warnings[0].line);
  EXPECT_EQ(file_warnings[0].message, text_warnings[0].message);
}

TEST(TextStream, AFailedReadNamesTheFile) {
  testing::ScratchDir dir;
  // Opening a directory works, but reading from it fails. That makes the first get() hit the read
  // error.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  TextStream in(fd, true, "Orvane/baseline.txt");
  try {
    in.get();
    ADD_FAILURE() << "a directory was read";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("Orvane/baseline.txt: reading the input file failed"),
              std::string::npos);
  }
  ::close(fd);
}

}  // namespace
}  // namespace orvane
