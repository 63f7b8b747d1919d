// The status box and the closing box as a real terminal shows them: the demo
// driver draws them through the host console in an 80 x 25 tmux pane.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  if (status) *status = st;
  return out;
}

std::vector<std::string> splitlines(const std::string& s) {
  std::vector<std::string> v;
  std::size_t start = 0;
  for (std::size_t i; (i = s.find('\n', start)) != std::string::npos; start = i + 1)
    v.push_back(s.substr(start, i - start));
  if (start < s.size()) v.push_back(s.substr(start));
  return v;
}

std::string rep(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// A tmux server of its own, killed at the end.
struct Tmux {
  std::string base = "tmux -L zemplaro-test-" + std::to_string(::getpid()) + " -f /dev/null -u ";
  ~Tmux() { run(base + "kill-server 2>/dev/null"); }
  std::string operator()(const std::string& args) { return run(base + args + " 2>&1"); }
  // Polls the pane until `done` holds for what `args` prints (a few seconds
  // at most; the wait itself is not what is tested).
  template <class Done>
  std::string until(const std::string& args, Done done) {
    std::string out;
    for (int i = 0; i < 300; ++i) {
      out = (*this)(args);
      if (done(out)) break;
      ::usleep(20000);
    }
    return out;
  }
};

TEST(TerminalScreens, StatusAndClosingBoxInTmux) {
  int st = 0;
  run("tmux -V >/dev/null 2>&1", &st);
  if (st != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux;
  // The demo's exit status goes to a file: tmux does not always learn it.
  char statusfile[] = "/tmp/zemplaro-demo-XXXXXX";
  int fd = ::mkstemp(statusfile);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // A terminal of 16 colours or more, and a UTF-8 locale, whatever the test's
  // own environment.
  tmux(std::string("new-session -d -x 80 -y 25 -s box 'TERM=tmux-256color LC_ALL=C.UTF-8 \"") + SCREEN_DEMO +
       "\"; echo $? >" +
       statusfile + "' \\; set-option -g remain-on-exit on");
  std::string text = tmux.until("capture-pane -p -t box", [](const std::string& s) {
    return s.find("Press any key now") != std::string::npos;
  });
  std::vector<std::string> rows = splitlines(text);
  ASSERT_GE(rows.size(), 20u) << text;
  EXPECT_EQ(rows[0], "    ┌" + rep("─", 20) + "┬" + rep("─", 14) + "┬" + rep("─", 25) + "┐");
  EXPECT_EQ(rows[1], "    ├" + rep("─", 20) + "┤ ZEMPLARO 3.2 ├" + rep("─", 25) + "┤");
  EXPECT_EQ(rows[4], "    │ Extracting binaries from QV group:       ALT.BINARIES.TEST  │");
  EXPECT_TRUE(rows[6].starts_with("    │          Input file size:    123456 ")) << rows[6];
  EXPECT_EQ(rows[15], "    ├" + rep("─", 18) + "┤ by Orvel K. Damsworth ├" + rep("─", 18) + "┤");
  EXPECT_EQ(rows[16], "    └┬" + rep("─", 17) + "┴" + rep("─", 23) + "┴" + rep("─", 17) + "┬┘");
  EXPECT_EQ(rows[17], "     │ ZEMPLARO has finished processing.  Press any key now      │");
  EXPECT_EQ(rows[18], "     │ and you will enter the Quovanda message viewing menu.     │");
  EXPECT_EQ(rows[19], "     └" + rep("─", 59) + "┘");

  // Colours as the terminal holds them: light red, yellow, magenta, blue.
  std::vector<std::string> coloured = splitlines(tmux("capture-pane -p -e -t box"));
  ASSERT_GE(coloured.size(), 20u);
  EXPECT_NE(coloured[0].find("\x1b[91m┌"), std::string::npos) << coloured[0];
  EXPECT_NE(coloured[1].find("\x1b[93m├"), std::string::npos) << coloured[1];
  EXPECT_NE(coloured[1].find("\x1b[35m ZEMPLARO 3.2 "), std::string::npos) << coloured[1];
  EXPECT_NE(coloured[17].find("\x1b[34mZEMPLARO has finished"), std::string::npos) << coloured[17];
  EXPECT_EQ(tmux("display-message -p -t box '#{pane_dead}'"), "0\n");

  // A function key is one key press: the demo ends, and its screen stays.
  tmux("send-keys -t box F1");
  std::string status;
  for (int i = 0; i < 300 && status.empty(); ++i) {
    status = run(std::string("cat ") + statusfile);
    if (status.empty()) ::usleep(20000);
  }
  ::unlink(statusfile);
  EXPECT_EQ(status, "0\n");
  // (tmux's own notice of the end may scroll it up, so the history counts.)
  std::string after = tmux("capture-pane -p -S - -t box");
  EXPECT_NE(after.find("└" + rep("─", 59) + "┘"), std::string::npos) << after;
  EXPECT_NE(after.find("Press any key now"), std::string::npos) << after;
}

}  // namespace
