// The pass reads a presorted group file through the presort's sorted
// version, which is never written: everything the pass shows and writes must
// be what it shows and writes over that version written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/errortrap.h"
#include "app/pass.h"
#include "presort/presort.h"
#include "screen/screens.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::readfile;
using testing::writefile;

// The virtual screen, with every call made on it.
class Recorder : public ScreenModel {
 public:
  void cls() override {
    writes.push_back("cls");
    ScreenModel::cls();
  }
  void locate(int row, int col) override {
    writes.push_back("at " + std::to_string(row) + "," + std::to_string(col));
    ScreenModel::locate(row, col);
  }
  void color(int fg) override {
    writes.push_back("color " + std::to_string(fg));
    ScreenModel::color(fg);
  }
  void print(std::string_view text, bool newline) override {
    writes.push_back((newline ? "line " : "text ") + std::string(text));
    ScreenModel::print(text, newline);
  }
  std::vector<std::string> writes;
};

// What one run leaves: the screen calls, the group file, the results, the log.
struct Seen {
  std::vector<std::string> writes;
  std::string group;
  std::map<std::string, std::string> results;
  std::vector<std::string> log;
};

// Runs `steps` in a fresh directory holding "g.dlu" and an empty "out".
template <class Steps>
Seen inrig(const std::string& content, Steps&& steps) {
  testing::Rig rig;
  Recorder screen;
  Sys sys(Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec});
  testing::armlog(sys, rig.dosdir());
  testing::makedir("out");
  writefile("g.dlu", content);
  steps(sys);
  for (int n = 1; n <= DosFiles::kMaxNumber; ++n) sys.files.close(n);
  Seen seen{screen.writes, readfile("g.dlu"), {}, rig.log()};
  for (const auto& e : std::filesystem::directory_iterator("out"))
    seen.results[e.path().filename().string()] = readfile(e.path().string());
  return seen;
}

Seen pass(const std::string& content, int optsort) {
  return inrig(content, [optsort](Sys& sys) {
    RunState run;
    run.outdir = "out\\";
    run.grouplist[1] = "g.dlu";
    run.groupcount = 1;
    run.groupindex = 1;
    run.optsort = optsort;
    PassState state;
    grouppass(sys, run, state);
  });
}

// A group file of `articles` articles in random subject order: posts of
// UUENCODE parts, replies, plain posts. `ends` chooses each article's line
// ends: "crlf", "lf", or "mixed"; lines may stand ahead of the first article,
// the last line may lack its line end, and some articles may hold lines far
// longer than a line is read at once.
std::string generate(int articles, const std::string& ends, bool preamble, bool openend, bool longlines,
                     unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<std::string>> all;
  for (int post = 0; static_cast<int>(all.size()) < articles; ++post) {
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int p = 1; p <= parts && static_cast<int>(all.size()) < articles; ++p) {
      std::vector<std::string> a{"220 0 <" + std::to_string(all.size()) + "@x> article", "From: someone"};
      const std::string name = "pic" + std::to_string(post) + ".jpg";
      if (rng() % 3 == 0) {
        a.push_back("Subject: Re: thread " + std::to_string(rng() % 50));
        a.insert(a.end(), {"", "a reply", "Subject: quoted in the body"});
      } else {
        a.push_back("Subject: " + name + " (" + std::to_string(p) + "/" + std::to_string(parts) + ")");
        a.push_back("");
        if (p == 1) a.push_back("begin 644 " + name);
        for (int l = 0; l < 1 + static_cast<int>(rng() % 6); ++l)
          a.push_back("M" + std::string(60, static_cast<char>('!' + (post + l) % 60)));
        if (p == parts) a.insert(a.end(), {"`", "end"});
      }
      if (longlines && rng() % 8 == 0) {
        a.push_back(std::string(100000 + rng() % 300000, 'Q'));
        a.push_back(std::string(70000 + rng() % 70000, ' ') + "x");
        a.push_back("Subject: " + std::string(80000, 'S'));
      }
      a.push_back(".");
      all.push_back(a);
    }
  }
  std::shuffle(all.begin(), all.end(), rng);
  std::string out;
  if (preamble) out += "From the reader\nnote\r\n\n";
  for (const auto& a : all) {
    const bool lf = ends == "lf" || (ends == "mixed" && rng() % 2 == 0);
    for (const std::string& l : a) out += l + (lf ? "\n" : "\r\n");
  }
  if (openend) out.resize(out.size() - (out.ends_with("\r\n") ? 2 : 1));
  return out;
}

TEST(SortedPass, SameAsThePassOverTheSortedVersionWrittenOut) {
  struct Case {
    int articles;
    std::string ends;
    bool preamble;
    bool openend;
    bool longlines = false;
  };
  const Case cases[] = {
      {40, "crlf", false, false}, {40, "lf", true, false}, {40, "mixed", true, true},   {40, "crlf", true, true},
      {1, "lf", false, true},     {10000, "mixed", true, true}, {60, "mixed", true, true, true},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.articles) + " articles, " + c.ends + (c.preamble ? ", lines ahead" : "") +
                 (c.openend ? ", last line without line end" : "") + (c.longlines ? ", long lines" : ""));
    const std::string content = generate(c.articles, c.ends, c.preamble, c.openend, c.longlines, seed++);
    // The presort alone, as the pass calls it: its screen calls, and the
    // sorted version's bytes.
    std::size_t boxcalls = 0;
    std::string sorted;
    const Seen presort = inrig(content, [&](Sys& sys) {
      statusscreen(sys);
      boxcalls = static_cast<Recorder&>(sys.io.con).writes.size();
      setskip(sys);
      std::string name = "g.dlu";
      GroupInput input;
      dlusort(sys, name, input);
      ASSERT_TRUE(input.sorted);
      std::string buf(1 << 16, '\0');
      for (std::size_t got = 1; got > 0;) {
        ASSERT_EQ(input.sorted->read(buf.data(), buf.size(), got), kOk);
        sorted.append(buf, 0, got);
      }
    });
    ASSERT_NE(sorted, content);
    EXPECT_TRUE(presort.group == content);

    const Seen written = pass(sorted, 1);  // the sorted version written out, read as it is
    const Seen through = pass(content, 0);  // the presort, then the pass through its reader
    std::vector<std::string> want = presort.writes;
    want.insert(want.end(), written.writes.begin() + static_cast<long>(boxcalls), written.writes.end());
    ASSERT_EQ(through.writes.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(through.writes[k], want[k]) << "screen call " << k;
    EXPECT_TRUE(through.group == written.group);
    EXPECT_NE(through.group, content);
    if (c.articles > 1) {
      EXPECT_FALSE(through.results.empty());
    }
    EXPECT_TRUE(through.results == written.results);
    EXPECT_EQ(through.log, written.log);
  }
}

}  // namespace
}  // namespace zem
