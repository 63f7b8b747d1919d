#include "platform/dosfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doscodes.h"
#include "tests/fakes.h"
#include "tests/tempfiles.h"

namespace zem {
namespace {

using testing::readfile;
using testing::writefile;

TEST(HostPath, DriveLettersAndSeparators) {
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\FILES\\pic.uue", "/FILES/pic.uue"},
      {"d:/x/y", "/x/y"},
      {"C:", "/"},
      {"C:\\", "/"},
      {"C:rel\\a", "rel/a"},
      {"sub\\x:y.u01", "sub/x:y.u01"},
      {"x:y.u01", "y.u01"},
      {"\\etc\\pa", "/etc/pa"},
      {"plain.txt", "plain.txt"},
  };
  for (auto& c : cases) EXPECT_EQ(hostpath(c.dos), c.host) << c.dos;
  EXPECT_EQ(dospath("/home/u/qv"), "C:\\home\\u\\qv");
  EXPECT_EQ(dospath("/"), "C:\\");
  // A host path's directory and last name.
  struct Split {
    const char* host;
    const char* dir;
    const char* base;
  } splits[] = {{"a.txt", ".", "a.txt"}, {"/a.txt", "/", "a.txt"}, {"d/e/a.txt", "d/e", "a.txt"}, {"d/", "d", ""}};
  for (auto& c : splits) {
    EXPECT_EQ(hostdir(c.host), c.dir) << c.host;
    EXPECT_EQ(hostbase(c.host), c.base) << c.host;
  }
}

class DosFilesTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  HostFileSystem host;
  FaultyFileSystem fs{host};
  DosFiles files{fs};
};

TEST_F(DosFilesTest, LinesEndAtLfAndDropTheCrBeforeIt) {
  std::string nul("a\0b", 3);
  writefile("in.txt", "one\r\ntwo\n\r\nthree\rx\r\n" + nul + "\r\nlast");
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  std::vector<std::string> got;
  std::string line;
  bool end = false;
  while (files.atend(1, end) == 0 && !end) {
    ASSERT_EQ(files.readline(1, line), 0);
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "", "three\rx", nul, "last"}));
  line = "kept";
  EXPECT_EQ(files.readline(1, line), kInputPastEnd);
  EXPECT_EQ(line, "kept");
  long long pos = 0, len = 0;
  files.position(1, pos);
  files.length(1, len);
  EXPECT_EQ(pos, len);
}

TEST_F(DosFilesTest, WritesEndEveryLineWithCrLf) {
  ASSERT_EQ(files.openwrite(3, "out.txt"), 0);
  files.writeline(3, "a");
  files.writeline(3, "");
  files.writeline(3, std::string(3 << 20, 'x'));  // larger than the buffer
  files.writeline(3, "z ");
  long long pos = 0;
  files.position(3, pos);
  EXPECT_EQ(files.close(3), 0);
  EXPECT_EQ(readfile("out.txt"), "a\r\n\r\n" + std::string(3 << 20, 'x') + "\r\nz \r\n");
  EXPECT_EQ(pos, static_cast<long long>(readfile("out.txt").size()));
}

// Number 1 has been read to its end, `size` bytes in all; it is closed.
void readtotheend(DosFiles& files, std::size_t size) {
  bool end = false;
  EXPECT_EQ(files.atend(1, end), 0);
  EXPECT_TRUE(end);
  long long pos = 0;
  files.position(1, pos);
  EXPECT_EQ(pos, static_cast<long long>(size));
  files.close(1);
}

// A line of more than kLineHead bytes comes as its head; the rest is read
// in pieces, written with the head, or skipped.
TEST_F(DosFilesTest, LongLinesComeAsAHeadAndTheRestInPieces) {
  constexpr std::size_t kHead = DosFiles::kLineHead;
  std::string big;
  for (std::size_t i = 0; big.size() < (5u << 20) + 7; ++i) big += static_cast<char>('a' + i % 23);
  // Lines around the head's size, a long one whose CR LF is split over two
  // buffer fills (1 MB each), and a long last line without its LF.
  const std::string split = std::string((1 << 20) - 1, 's');
  const std::vector<std::string> lines = {big, std::string(kHead, 'h'), std::string(kHead + 1, 'i'),
                                          std::string(kHead, 'j') + "\r", "short", split.substr(6),
                                          std::string(kHead + 2, 'k') + "\r"};
  std::string text;
  for (auto& l : lines) text += l + "\r\n";
  text += "last" + std::string(3 * kHead, 'x') + "\r";
  writefile("in.txt", text);

  auto check = [&](auto&& use) {
    ASSERT_EQ(files.openread(1, "in.txt"), 0);
    std::string_view line;
    for (auto& l : lines) {
      ASSERT_EQ(files.readline(1, line), 0);
      const bool islong = l.size() > kHead;
      EXPECT_EQ(files.longline(1), islong) << l.size();
      EXPECT_TRUE(line == std::string_view(l).substr(0, kHead)) << l.size();
      use(line, islong ? std::string_view(l).substr(kHead) : std::string_view());
    }
    ASSERT_EQ(files.readline(1, line), 0);
    EXPECT_TRUE(files.longline(1));
    use(line, std::string_view(text).substr(text.size() - 3 * kHead - 1 + (kHead - 4)));
    readtotheend(files, text.size());
  };
  // The rest in pieces, none larger than a buffer.
  check([&](std::string_view, std::string_view rest) {
    std::string got;
    std::string_view piece;
    do {
      ASSERT_EQ(files.readrest(1, piece), 0);
      EXPECT_LE(piece.size(), 1u << 20);
      got += piece;
    } while (!piece.empty());
    EXPECT_FALSE(files.longline(1));
    EXPECT_TRUE(got == rest) << got.size() << " " << rest.size();
  });
  // Skipped when only the head is looked at.
  check([](std::string_view, std::string_view) {});
  // Written whole, before what is written after it; a copy of the head is
  // only the head.
  ASSERT_EQ(files.openwrite(3, "out.txt"), 0);
  std::string expected;
  check([&](std::string_view head, std::string_view rest) {
    EXPECT_EQ(files.writeline(3, head), 0);
    EXPECT_EQ(files.writeline(3, std::string(head.substr(0, 3))), 0);
    expected += std::string(head) + std::string(rest) + "\r\n" + std::string(head.substr(0, 3)) + "\r\n";
  });
  EXPECT_EQ(files.close(3), 0);
  EXPECT_TRUE(readfile("out.txt") == expected);
}

// Long lines whose head ends, line end or blanks fall at every place around
// a buffer boundary, read three ways, against a plain reading of the bytes.
TEST_F(DosFilesTest, LongLinesAtEveryPlaceOfABufferBoundary) {
  constexpr std::size_t kHead = DosFiles::kLineHead;
  constexpr std::size_t kBuffer = 1 << 20;
  const std::string x(kHead, 'x');
  const std::string blanks = "end" + std::string(kHead - 3, ' ');
  const std::vector<std::string> shapes = {
      x + "\r\n",          x + "\n",           x + "x\r\n",          x + "\ry\r\n", x + "\r",
      x + "\r\r\n",        blanks + "  \r\n",  blanks + "   \r",      blanks + "  \rz\r\n",
      blanks + "   z\r\n", blanks + "\r\n",    blanks + "  \r\r\n",
  };
  // The plain reading: lines end at LF, a CR before it goes with it.
  auto contents = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t nl = text.find('\n', at);
      std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  };
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    for (int d = -3; d <= 3; ++d) {
      // Filler lines put byte kHead of the line at the boundary, plus d.
      const std::size_t start = kBuffer - kHead + static_cast<std::size_t>(d + 8);
      std::string text = std::string(start - 10, 'f') + "\r\n" + std::string(6, 'g') + "\r\n";
      text += shapes[k];
      if (shapes[k].back() == '\n') text += "after\r\n";
      const auto lines = contents(text);
      writefile("in.txt", text);
      std::string expected;
      for (auto& l : lines) expected += l + "\r\n";
      SCOPED_TRACE("shape " + std::to_string(k) + " at " + std::to_string(d));
      for (int way = 0; way < 3; ++way) {
        ASSERT_EQ(files.openread(1, "in.txt"), 0);
        ASSERT_EQ(files.openwrite(3, "out.txt"), 0);
        std::string_view line;
        for (auto& l : lines) {
          ASSERT_EQ(files.readline(1, line), 0);
          ASSERT_EQ(files.longline(1), l.size() > kHead);
          std::string head = l.substr(0, kHead);
          const std::size_t text_end = head.find_last_not_of(' ');
          if (l.size() > kHead && text_end + 1 < head.size() && text_end < 72) {
            const std::size_t other = l.find_first_not_of(' ', kHead);
            if (other != std::string::npos) head.back() = l[other];
          }
          ASSERT_TRUE(line == head);
          if (way == 0) {
            ASSERT_EQ(files.writeline(3, line), 0);
          }
          if (way == 1) {
            std::string whole(line.substr(0, std::min(line.size(), kHead - 1)));
            if (line.size() == kHead) whole += l[kHead - 1];
            std::string_view piece;
            do {
              ASSERT_EQ(files.readrest(1, piece), 0);
              whole += piece;
            } while (!piece.empty());
            ASSERT_TRUE(whole == l) << whole.size() << " " << l.size();
            ASSERT_EQ(files.writeline(3, whole), 0);
          }
        }
        readtotheend(files, text.size());
        EXPECT_EQ(files.close(3), 0);
        if (way < 2) {
          EXPECT_TRUE(readfile("out.txt") == expected) << "way " << way;
        }
      }
    }
  }
}

// A head that goes on in blanks shows the first other byte of its line as
// its last: a test on the length without trailing blanks, which only ever
// takes short lines, then sees what the whole line would show.
TEST_F(DosFilesTest, HeadOfALineOfBlanksShowsWhatFollowsThem) {
  constexpr std::size_t kHead = DosFiles::kLineHead;
  const std::string blanks = "end" + std::string(2 * kHead, ' ');
  writefile("in.txt", blanks + "\r\n" + blanks + "x\r\n" + blanks + "\r");
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  ASSERT_EQ(files.openwrite(3, "out.txt"), 0);
  std::string_view line;
  for (char last : {' ', 'x', '\r'}) {
    ASSERT_EQ(files.readline(1, line), 0);
    ASSERT_EQ(line.size(), kHead);
    EXPECT_EQ(line.substr(0, kHead - 1), blanks.substr(0, kHead - 1));
    EXPECT_EQ(line.back(), last);
    EXPECT_EQ(files.writeline(3, line), 0);
  }
  EXPECT_EQ(files.close(3), 0);
  EXPECT_TRUE(readfile("out.txt") == blanks + "\r\n" + blanks + "x\r\n" + blanks + "\r\r\n");
}

TEST_F(DosFilesTest, PositionedReadsLeaveTheLinesAlone) {
  std::string big(3 << 20, 'b');
  writefile("in.txt", "first\r\n" + big + "\r\nlast");
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  std::string line;
  ASSERT_EQ(files.readline(1, line), 0);
  std::string buf(8, '?');
  std::size_t got = 0;
  EXPECT_EQ(files.readat(1, 2, buf.data(), 5, got), 0);
  EXPECT_EQ(buf.substr(0, got), "rst\r\n");
  // More than one host read may be needed; at the end it comes up short.
  std::string all(big.size() + 20, '?');
  EXPECT_EQ(files.readat(1, 7, all.data(), all.size(), got), 0);
  EXPECT_EQ(all.substr(0, got), big + "\r\nlast");
  EXPECT_EQ(files.readat(1, 1 << 30, buf.data(), 8, got), 0);
  EXPECT_EQ(got, 0u);
  long long pos = 0;
  files.position(1, pos);
  EXPECT_EQ(pos, 7);
  ASSERT_EQ(files.readline(1, line), 0);
  EXPECT_EQ(line, big.substr(0, DosFiles::kLineHead));
  fs.inject({FsCall::kRead, "in.txt", 1, false, kDeviceIOError});
  EXPECT_EQ(files.readat(1, 0, buf.data(), 8, got), kDeviceIOError);
  ASSERT_EQ(files.openwrite(2, "out.txt"), 0);
  EXPECT_EQ(files.readat(2, 0, buf.data(), 8, got), kBadFileMode);
  EXPECT_EQ(files.readat(3, 0, buf.data(), 8, got), kBadFileNameOrNumber);
}

TEST_F(DosFilesTest, BytesWrittenAsTheyAre) {
  std::string big(3 << 20, 'x');
  ASSERT_EQ(files.openwrite(3, "out.txt"), 0);
  EXPECT_EQ(files.writebytes(3, "a\nb"), 0);
  EXPECT_EQ(files.writeline(3, "c"), 0);
  EXPECT_EQ(files.writebytes(3, big), 0);  // larger than the buffer
  EXPECT_EQ(files.writebytes(3, ""), 0);
  EXPECT_EQ(files.writebytes(3, "\r"), 0);
  long long pos = 0;
  files.position(3, pos);
  EXPECT_EQ(files.close(3), 0);
  EXPECT_EQ(readfile("out.txt"), "a\nbc\r\n" + big + "\r");
  EXPECT_EQ(pos, static_cast<long long>(readfile("out.txt").size()));
  EXPECT_EQ(files.writebytes(3, "x"), kBadFileNameOrNumber);
  EXPECT_EQ(files.lost(3), 0);
  fs.inject({FsCall::kWrite, "full.txt", 1, true, kDiskFull});
  ASSERT_EQ(files.openwrite(3, "full.txt"), 0);
  EXPECT_EQ(files.writebytes(3, big), kDiskFull);
  EXPECT_EQ(files.lost(3), 1);
  files.close(3);
}

TEST_F(DosFilesTest, FailureCodes) {
  std::string line;
  bool end;
  long long n;
  EXPECT_EQ(files.openread(1, "missing.txt"), kFileNotFound);
  EXPECT_EQ(files.openread(1, "nodir\\missing.txt"), kPathNotFound);
  EXPECT_EQ(files.openwrite(2, "nodir\\x.uue"), kPathNotFound);
  EXPECT_EQ(files.readline(1, line), kBadFileNameOrNumber);
  EXPECT_EQ(files.writeline(2, "x"), kBadFileNameOrNumber);
  EXPECT_EQ(files.atend(1, end), kBadFileNameOrNumber);
  EXPECT_EQ(files.length(4, n), kBadFileNameOrNumber);
  EXPECT_EQ(files.close(4), 0);
  writefile("a.txt", "");
  ASSERT_EQ(files.openread(1, "a.txt"), 0);
  EXPECT_EQ(files.openread(1, "a.txt"), kFileAlreadyOpen);
  EXPECT_EQ(files.readline(1, line), kInputPastEnd);
  EXPECT_EQ(files.openread(2, ""), kBadFileName);
  testing::makereadonly("a.txt");
  EXPECT_EQ(files.openwrite(3, "a.txt"), kPathFileAccessError);
  EXPECT_EQ(fs.remove("a.txt"), kPathFileAccessError);
  writefile("b.txt", "b");
  EXPECT_EQ(fs.rename("b.txt", "a.txt"), kFileAlreadyExists);
  EXPECT_EQ(fs.replace("b.txt", "a.txt"), kPathFileAccessError);
  EXPECT_EQ(fs.chdir("nodir"), kPathNotFound);
}

TEST_F(DosFilesTest, LostDataIsCounted) {
  // Opening for writing failed: every later write to the number is data lost.
  EXPECT_EQ(files.openwrite(2, "nodir\\x.uue"), kPathNotFound);
  files.writeline(2, "a");
  files.writeline(2, "b");
  EXPECT_EQ(files.lost(2), 2);
  files.close(2);
  // A write to a number that nobody tried to open loses nothing.
  files.writeline(2, "c");
  EXPECT_EQ(files.lost(2), 2);
  files.resetlost(2);
  // A full disk: the failed flush is reported and counted.
  fs.inject({FsCall::kWrite, "full.txt", 1, true, kDiskFull});
  ASSERT_EQ(files.openwrite(3, "full.txt"), 0);
  EXPECT_EQ(files.writeline(3, "x"), 0);
  EXPECT_EQ(files.close(3), kDiskFull);
  EXPECT_EQ(files.lost(3), 1);
}

// Files of several buffers are read ahead and written behind by a second
// thread: the lines, their order and every failure must be as without it.
TEST_F(DosFilesTest, LargeFilesReadAheadAndWrittenBehind) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; text.size() < (7u << 20); ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i * 7919 % 300), static_cast<char>('a' + i % 26)) +
                    std::to_string(i));
    text += lines.back() + (i % 3 ? "\r\n" : "\n");
  }
  lines.push_back(std::string(3 << 20, 'L'));  // a line longer than a buffer, in the middle
  text += lines.back() + "\r\n";
  for (int i = 0; i < 1000; ++i) {
    lines.push_back("tail" + std::to_string(i));
    text += lines.back() + "\r\n";
  }
  writefile("in.txt", text);
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  ASSERT_EQ(files.openwrite(3, "out.txt"), 0);
  std::size_t n = 0;
  bool end = false;
  std::string_view line;
  while (files.atend(1, end) == 0 && !end) {
    ASSERT_EQ(files.readline(1, line), 0);
    ASSERT_LT(n, lines.size());
    ASSERT_EQ(line, std::string_view(lines[n]).substr(0, DosFiles::kLineHead)) << "line " << n;
    ASSERT_EQ(files.writeline(3, line), 0);
    ++n;
  }
  EXPECT_EQ(n, lines.size());
  EXPECT_EQ(files.close(1), 0);
  EXPECT_EQ(files.close(3), 0);
  std::string expected;
  for (auto& l : lines) expected += l + "\r\n";
  EXPECT_TRUE(readfile("out.txt") == expected);

  // A write behind that fails is reported by a later write or the close,
  // and the data is counted lost.
  fs.inject({FsCall::kWrite, "full.txt", 2, true, kDiskFull});
  ASSERT_EQ(files.openwrite(3, "full.txt"), 0);
  int failures = 0;
  for (auto& l : lines) failures += files.writeline(3, l) != 0;
  failures += files.close(3) != 0;
  EXPECT_GE(failures, 1);
  EXPECT_GE(files.lost(3), 1);

  // A read ahead that fails is reported when its data is wanted.
  fs.inject({FsCall::kRead, "in.txt", 3, false, kDeviceIOError});
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  int code = 0;
  std::size_t got = 0;
  while (code == 0) {
    if ((code = files.atend(1, end)) != 0 || end) break;
    if ((code = files.readline(1, line)) == 0) ++got;
  }
  EXPECT_EQ(code, kDeviceIOError);
  EXPECT_LT(got, lines.size());
  EXPECT_EQ(files.close(1), 0);
}

// A number read from a byte source reads as a file that holds its bytes:
// lines, end test, length and position alike, read ahead across buffers; a
// failure of the source shows when its bytes are wanted.
class StringSource : public ByteSource {
 public:
  StringSource(std::string text, std::size_t failat) : text_(std::move(text)), failat_(failat) {}
  long long length() const override { return static_cast<long long>(text_.size()); }
  int read(char* buf, std::size_t n, std::size_t& got) override {
    if (at_ >= failat_) return kDeviceIOError;
    got = std::min(n, text_.size() - at_);
    text_.copy(buf, got, at_);
    at_ += got;
    return kOk;
  }

 private:
  std::string text_;
  std::size_t failat_;
  std::size_t at_ = 0;
};

TEST_F(DosFilesTest, NumberReadFromAByteSource) {
  std::string text;
  for (int i = 0; text.size() < (5u << 20); ++i)
    text += std::string(static_cast<std::size_t>(i * 7919 % 200), 'x') + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  // Long lines: one of blanks that then goes on in something else, one
  // that ends right behind a buffer.
  text += std::string(300000, ' ') + "x\r\n" + std::string((2u << 20) - text.size() % (1u << 20), 'L') + "\r\n";
  text += "last";
  writefile("in.txt", text);
  for (std::size_t failat : {text.size() + 1, std::size_t{6} << 20}) {
    ASSERT_EQ(files.openread(1, "in.txt"), 0);
    ASSERT_EQ(files.opensource(2, std::make_unique<StringSource>(text, failat), "sorted"), 0);
    EXPECT_EQ(files.name(2), "sorted");
    long long len = 0;
    ASSERT_EQ(files.length(2, len), 0);
    EXPECT_EQ(len, static_cast<long long>(text.size()));
    std::string_view mine;
    std::string want;
    bool end = false;
    int code = 0;
    while ((code = files.atend(2, end)) == 0 && !end) {
      if ((code = files.readline(2, mine)) != 0) break;
      ASSERT_EQ(files.readline(1, want), 0);
      ASSERT_EQ(mine, want);
      ASSERT_EQ(files.longline(2), files.longline(1));
      long long a = 0, b = 0;
      ASSERT_EQ(files.position(1, a), 0);
      ASSERT_EQ(files.position(2, b), 0);
      ASSERT_EQ(a, b);
    }
    EXPECT_EQ(code, failat > text.size() ? kOk : kDeviceIOError);
    char c;
    std::size_t got = 0;
    FileIdentity id;
    EXPECT_EQ(files.readat(2, 0, &c, 1, got), kBadFileMode);
    EXPECT_EQ(files.identity(2, id), kBadFileMode);
    EXPECT_EQ(files.close(2), 0);
    EXPECT_EQ(files.close(1), 0);
    EXPECT_FALSE(files.isopen(2));
  }
}

// Copying the rest of a file's lines gives the bytes that reading and
// writing them one by one gives, whatever their ends and wherever the
// buffer boundaries fall.
TEST_F(DosFilesTest, CopiedLinesAsIfOneByOne) {
  std::string text = "first\r\n";
  for (int i = 0; text.size() < (3u << 20) + 500; ++i) {
    text += std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    text += i % 211 == 0 ? "\n" : i % 307 == 0 ? "\r\r\n" : i % 401 == 0 ? std::string("\0\r\n", 3) : "\r\n";
    if (text.size() > (1u << 20) - 200 && text.size() < (1u << 20)) {
      text.resize((1u << 20) - 1, 'x');  // a CR as the buffer's last byte, its LF the next buffer's first
      text += "\r\n";
    }
  }
  text += std::string(3 << 20, 'L') + "\r\nlast without an end\r";
  writefile("in.txt", text);

  // One by one, after the first line has been read.
  std::string_view line;
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  ASSERT_EQ(files.openwrite(3, "one.txt"), 0);
  ASSERT_EQ(files.readline(1, line), 0);
  bool end = false;
  while (files.atend(1, end) == 0 && !end) {
    ASSERT_EQ(files.readline(1, line), 0);
    ASSERT_EQ(files.writeline(3, line), 0);
  }
  files.close(1);
  files.close(3);

  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  ASSERT_EQ(files.openwrite(3, "all.txt"), 0);
  ASSERT_EQ(files.readline(1, line), 0);
  EXPECT_EQ(files.copylines(3, 1), 0);
  long long pos = 0;
  EXPECT_EQ(files.position(1, pos), 0);
  EXPECT_EQ(pos, static_cast<long long>(text.size()));
  EXPECT_EQ(files.atend(1, end), 0);
  EXPECT_TRUE(end);
  files.close(1);
  EXPECT_EQ(files.close(3), 0);
  EXPECT_TRUE(readfile("all.txt") == readfile("one.txt"));

  // A full disk stops the copy with its code, and the data is counted lost.
  fs.inject({FsCall::kWrite, "full.txt", 1, true, kDiskFull});
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  ASSERT_EQ(files.openwrite(3, "full.txt"), 0);
  EXPECT_EQ(files.copylines(3, 1), kDiskFull);
  EXPECT_GE(files.lost(3), 1);
  files.close(1);
  files.close(3);
}

// Lines moved in runs give the bytes, the positions and the lines seen that
// reading and writing them one by one gives: a run stops before a line
// without CR LF, before a line not taken, where the write buffer is full, at
// the end of what was read and once the position has reached its limit.
TEST_F(DosFilesTest, MovedLinesAsIfOneByOne) {
  std::string text;
  for (int i = 0; text.size() < (5u << 20); ++i) {
    text += std::string(static_cast<std::size_t>(i * 37 % 83), static_cast<char>('a' + i % 26));
    text += i % 53 == 0 ? "\n" : i % 71 == 0 ? "\r\r\n" : "\r\n";
    if (i % 9000 == 0) text += std::string(1 << 19, 'z') + "\r\n";  // many of these fill the write buffer
  }
  text += "last without an end";
  writefile("in.txt", text);
  auto take = [](std::string_view line) { return line.empty() || line[0] != 'q'; };

  std::vector<std::string> seen1;
  std::string_view line;
  bool end = false;
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  ASSERT_EQ(files.openwrite(3, "one.txt"), 0);
  while (files.atend(1, end) == 0 && !end) {
    ASSERT_EQ(files.readline(1, line), 0);
    seen1.emplace_back(line);
    ASSERT_EQ(files.writeline(3, line), 0);
  }
  files.close(1);
  EXPECT_EQ(files.close(3), 0);

  std::vector<std::string> seen2;
  long long moved = 0;
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  ASSERT_EQ(files.openwrite(3, "runs.txt"), 0);
  for (long long step = 1; files.atend(1, end) == 0 && !end; step = step * 7 % 100003) {
    ASSERT_EQ(files.readline(1, line), 0);
    seen2.emplace_back(line);
    ASSERT_EQ(files.writeline(3, line), 0);
    long long pos = 0;
    ASSERT_EQ(files.position(1, pos), 0);
    std::string_view last;
    std::size_t before = seen2.size();
    const long long n = files.movelines(1, 3, pos + step, [&](std::string_view l) {
      seen2.emplace_back(l);
      return take(l);
    }, last);
    // The line not taken is seen again when it is read.
    if (seen2.size() > before + static_cast<std::size_t>(n)) seen2.pop_back();
    ASSERT_EQ(seen2.size(), before + static_cast<std::size_t>(n));
    long long after = 0;
    ASSERT_EQ(files.position(1, after), 0);
    if (n > 0) {
      EXPECT_EQ(last, seen2.back());
      EXPECT_LT(after - (pos + step), static_cast<long long>(seen2.back().size()) + 2);
    }
    moved += n;
  }
  files.close(1);
  EXPECT_EQ(files.close(3), 0);
  EXPECT_GT(moved, static_cast<long long>(seen1.size()) / 2);
  EXPECT_TRUE(seen2 == seen1);
  EXPECT_TRUE(readfile("runs.txt") == readfile("one.txt"));

  // Nothing moves to a number that is not open for writing.
  ASSERT_EQ(files.openread(1, "in.txt"), 0);
  std::string_view last;
  EXPECT_EQ(files.movelines(1, 4, 1 << 30, take, last), 0);
  EXPECT_EQ(files.movelines(1, 1, 1 << 30, take, last), 0);
  files.close(1);
}

// Runs of lines skipped 64 bytes at a time stop where skiplines stops with a
// take that refuses the lines beginning with one of the given prefixes, and
// count the same bare LFs: over random line lengths, prefixes whole and cut
// short, bare LF, CR CR LF, a CR or a prefix at the end of a buffer, long
// lines (and lines just short of long), buffer boundaries and limits of
// every size.
TEST_F(DosFilesTest, SkippedToAsIfOneByOne) {
  unsigned long long seed = 12345;
  auto rnd = [&seed](unsigned n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(seed >> 33) % n;
  };
  const std::vector<std::string_view> begins = {"220 ", "+OK ", ">>> ", "Subject: ", "Subject:", "22", "+", "S",
                                                "a",    "1",    " ",   "\t",        "\r",       "M", "-", "\xff"};
  const std::size_t head = DosFiles::kLineHead;
  std::string text;
  while (text.size() < (6u << 20)) {
    const unsigned kind = rnd(1000);
    const std::size_t len = kind < 3   ? head - 1 + rnd(4)
                            : kind < 5 ? head + 1000 + rnd(5000)
                                       : rnd(kind < 900 ? 90 : 400);
    std::string line(begins[rnd(static_cast<unsigned>(begins.size()))]);
    while (line.size() < len) line += static_cast<char>('a' + rnd(26));
    const unsigned end = rnd(20);
    line += end == 0 ? "\n" : end == 1 ? "\r\r\n" : end == 2 ? "\r\n\n" : "\r\n";
    // At the end of a buffer: a CR, its LF the next one's first byte; or a
    // prefix cut there.
    const std::size_t edge = (text.size() / (1u << 20) + 1) << 20;
    if (text.size() + line.size() > edge && rnd(2) == 0) {
      if (rnd(2) == 0) {
        text.resize(edge - 1, 'x');
        text += "\r\n";
      } else {
        text.resize(edge - 2 - rnd(9), 'x');
        text += "\r\nSubject: across\r\n";
      }
      continue;
    }
    text += line;
  }
  text += "last without an end\r";
  writefile("in.txt", text);

  using Prefixes = std::initializer_list<std::string_view>;
  for (Prefixes prefixes : {Prefixes{"220 ", "+OK ", ">>> ", "Subject: "}, Prefixes{"S"}}) {
    auto refusing = [prefixes](long long& bare) {
      return [prefixes, &bare](std::string_view l, bool crlf) {
        for (std::string_view p : prefixes)
          if (l.starts_with(p)) return false;
        bare += !crlf;
        return true;
      };
    };
    ASSERT_EQ(files.openread(1, "in.txt"), 0);
    ASSERT_EQ(files.openread(2, "in.txt"), 0);
    bool end = false;
    std::string_view one;
    std::string_view two;
    long long skipped = 0;
    long long lines = 0;
    while (files.atend(1, end) == 0 && !end) {
      ASSERT_EQ(files.readline(1, one), 0);
      ASSERT_EQ(files.readline(2, two), 0);
      ASSERT_EQ(one, two);
      ++lines;
      long long pos = 0;
      ASSERT_EQ(files.position(1, pos), 0);
      const long long until = pos + 1 + rnd(rnd(4) == 0 ? 1 << 20 : 300);
      long long bare1 = 0;
      long long bare2 = 0;
      const long long n1 = files.skiplines(1, until, refusing(bare1));
      const long long n2 = files.skipto(2, until, prefixes, bare2);
      ASSERT_EQ(n1, n2) << "at " << pos;
      ASSERT_EQ(bare1, bare2) << "at " << pos;
      long long pos1 = 0;
      long long pos2 = 0;
      ASSERT_EQ(files.position(1, pos1), 0);
      ASSERT_EQ(files.position(2, pos2), 0);
      ASSERT_EQ(pos1, pos2);
      skipped += n2;
      lines += n2;
    }
    EXPECT_EQ(files.atend(2, end), 0);
    EXPECT_TRUE(end);
    EXPECT_GT(skipped, lines / 2);
    files.close(1);
    files.close(2);
  }

  // Nothing is skipped on a number not open for reading.
  long long bare = 0;
  EXPECT_EQ(files.skipto(1, 1 << 30, {"S"}, bare), 0);
}

// A file closed behind is complete once its number has been closed again,
// and a failure in writing or closing it is reported then.
TEST_F(DosFilesTest, ClosedBehind) {
  files.closebehind(2, true);
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i) big += "line " + std::to_string(i) + "\r\n";
  auto write = [&](const char* name, const std::string& content) {
    ASSERT_EQ(files.openwrite(2, name), 0);
    ASSERT_EQ(files.writebytes(2, content), 0);
  };
  write("a.txt", "the first, longer than the second\r\n");
  EXPECT_EQ(files.close(2), 0);
  write("a.txt", "second\r\n");  // the same file again while it may still be closing
  EXPECT_EQ(files.close(2), 0);
  write("b.txt", big);  // written behind in part, closed behind
  EXPECT_EQ(files.close(2), 0);
  EXPECT_EQ(files.close(2), 0);  // not open: waits for the close behind
  EXPECT_EQ(readfile("a.txt"), "second\r\n");
  EXPECT_TRUE(readfile("b.txt") == big);
  EXPECT_EQ(files.lost(2), 0);

  struct {
    const char* what;
    Fault fault;
  } cases[] = {
      {"write", {FsCall::kWrite, "c.txt", 1, false, kDiskFull}},
      {"close", {FsCall::kClose, "c.txt", 1, false, kDiskFull}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs.clear();
    fs.inject(c.fault);
    files.resetlost(2);
    write("c.txt", "doomed\r\n");
    EXPECT_EQ(files.close(2), 0);
    write("d.txt", "fine\r\n");
    EXPECT_EQ(files.close(2), kDiskFull);  // reported by the next close of the number
    EXPECT_EQ(files.lost(2), 1);
    EXPECT_EQ(files.close(2), 0);
    EXPECT_EQ(readfile("d.txt"), "fine\r\n");
    // Or by a close of the number when it is not open.
    write("c.txt", "doomed\r\n");
    fs.clear();
    fs.inject(c.fault);
    EXPECT_EQ(files.close(2), 0);
    EXPECT_EQ(files.close(2), kDiskFull);
    EXPECT_EQ(files.lost(2), 2);
  }
  // Switched off, a close waits again and reports its own failure.
  files.closebehind(2, false);
  fs.clear();
  fs.inject({FsCall::kWrite, "e.txt", 1, false, kDiskFull});
  write("e.txt", "x\r\n");
  EXPECT_EQ(files.close(2), kDiskFull);
}

// A file written is compared with another as its blocks go to the disk:
// the verdict after the close says whether it holds exactly the other's
// bytes, however they were written (lines, bytes, a buffer handed on to be
// written behind, a piece larger than the buffer).
TEST_F(DosFilesTest, ComparedWithAnotherFileWhileWritten) {
  files.closebehind(2, true);
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i) big += "line " + std::to_string(i) + "\r\n";
  const std::string huge(3u << 20, 'h');  // more than a buffer in one write
  struct Case {
    const char* what;
    std::string other;   // the file compared with ("-": none)
    std::string written;
    bool same;
    bool line = false;  // written as one line (CR LF added), else as bytes
  } cases[] = {
      {"same, small", "a\r\nb\r\n", "a\r\nb\r\n", true},
      {"same, large", big, big, true},
      {"same, one huge line", huge + "\r\n", huge, true, true},
      {"empty both", "", "", true},
      {"last byte differs", big.substr(0, big.size() - 1) + "x", big, false},
      {"other is longer", big + "more\r\n", big, false},
      {"other is shorter", big.substr(0, big.size() - 6), big, false},
      {"no other file", "-", "a\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other != "-") writefile("x.txt", c.other);
    ASSERT_EQ(files.openwrite(2, "x~1.txt"), 0);
    ASSERT_EQ(files.compare(2, "x.txt"), 0);
    ASSERT_EQ(c.line ? files.writeline(2, c.written) : files.writebytes(2, c.written), 0);
    EXPECT_EQ(files.close(2), 0);
    EXPECT_EQ(files.same(2), c.same);
    EXPECT_EQ(files.close(2), 0);  // waits for a close behind
    EXPECT_TRUE(readfile("x~1.txt") == (c.line ? c.written + "\r\n" : c.written));
    std::remove("x.txt");
  }
  // A file compared with itself as it was closed behind just before.
  ASSERT_EQ(files.openwrite(2, "y.txt"), 0);
  ASSERT_EQ(files.writebytes(2, big), 0);
  EXPECT_EQ(files.close(2), 0);
  EXPECT_FALSE(files.same(2));
  ASSERT_EQ(files.openwrite(2, "y~1.txt"), 0);
  ASSERT_EQ(files.compare(2, "y.txt"), 0);
  ASSERT_EQ(files.writebytes(2, big), 0);
  EXPECT_EQ(files.close(2), 0);
  EXPECT_TRUE(files.same(2));
  // Nothing lost may pass for the same: a failed write is a difference.
  writefile("z.txt", big);
  fs.inject({FsCall::kWrite, "z~1.txt", 1, false, kDiskFull});
  ASSERT_EQ(files.openwrite(2, "z~1.txt"), 0);
  ASSERT_EQ(files.compare(2, "z.txt"), 0);
  files.writebytes(2, big);
  files.close(2);
  EXPECT_FALSE(files.same(2));
  // Once part of the file is on the disk it can no longer be compared.
  fs.clear();
  ASSERT_EQ(files.openwrite(2, "z~2.txt"), 0);
  ASSERT_EQ(files.writebytes(2, big), 0);
  ASSERT_EQ(files.compare(2, "z.txt"), 0);
  EXPECT_EQ(files.close(2), 0);
  EXPECT_FALSE(files.same(2));
}

}  // namespace
}  // namespace zem
