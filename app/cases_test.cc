// Whole runs as fixtures. Every folder of tests/cases is one case:
//   cmdline   the command tail, one line (no file: an empty tail)
//   before/   the working directory as the reader leaves it
//   after/    the whole working directory as the run must leave it: every
//             file byte for byte, the error log included
// A file ".keep" only keeps an empty folder in the repository, and "@DIR@"
// in a file of after/ stands for the working directory in DOS form. A new
// behaviour is shown by a new case: with ZEMPLARO_CASES_RECORD=1 the run
// writes its after/ instead of comparing (look at what it wrote).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/zemplaro.h"
#include "tests/testkit.h"
#include "tests/wholerun.h"

namespace zem {
namespace {

namespace fsys = std::filesystem;
using testing::readfile;
using testing::writefile;

// Every file (by content) and folder (by a trailing "/") below `root`, by
// relative path; ".keep" files are left out.
using Tree = std::map<std::string, std::string>;
Tree readtree(const fsys::path& root) {
  Tree tree;
  for (auto& e : fsys::recursive_directory_iterator(root)) {
    const std::string rel = fsys::relative(e.path(), root).generic_string();
    if (e.is_directory())
      tree[rel + "/"] = "";
    else if (e.path().filename() != ".keep")
      tree[rel] = readfile(e.path().string());
  }
  return tree;
}

void replaceall(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

fsys::path casesdir() {
  const char* src = std::getenv("ZEMPLARO_SRC");
  return fsys::path(src ? src : ZEMPLARO_SOURCE_DIR) / "tests" / "cases";
}

TEST(WholeRunCases, EveryCaseLeavesItsTree) {
  std::vector<fsys::path> cases;
  for (auto& e : fsys::directory_iterator(casesdir()))
    if (e.is_directory()) cases.push_back(e.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty()) << casesdir();
  const bool record = std::getenv("ZEMPLARO_CASES_RECORD") != nullptr;
  for (const fsys::path& c : cases) {
    SCOPED_TRACE(c.filename().string());
    testing::Rig rig;
    fsys::copy(c / "before", ".", fsys::copy_options::recursive);
    std::vector<fsys::path> keeps;
    for (auto& e : fsys::recursive_directory_iterator("."))
      if (e.path().filename() == ".keep") keeps.push_back(e.path());
    for (auto& k : keeps) fsys::remove(k);
    std::string tail;
    if (fsys::exists(c / "cmdline")) {
      tail = readfile((c / "cmdline").string());
      while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    }
    const Outcome out = testing::wholerun(rig, tail);
    Tree got = readtree(".");
    // A run with -QV exits 1 when it logged a failure: it left a log that
    // the reader's directory did not hold before.
    const auto log = got.find("zemplaro.err");
    const bool logged = log != got.end() && !log->second.empty() &&
                        (!fsys::exists(c / "before" / "zemplaro.err") ||
                         readfile((c / "before" / "zemplaro.err").string()) != log->second);
    EXPECT_EQ(out.status, logged ? 1 : 0) << out.message;
    for (auto& [rel, content] : got) replaceall(content, rig.dosdir(), "@DIR@");
    if (record) {
      fsys::remove_all(c / "after");
      for (auto& [rel, content] : got) {
        const fsys::path p = c / "after" / rel;
        fsys::create_directories(rel.back() == '/' ? p : p.parent_path());
        if (rel.back() != '/') writefile(p.string(), content);
      }
      for (auto& [rel, content] : got)
        if (rel.back() == '/' && fsys::is_empty(c / "after" / rel)) writefile((c / "after" / rel / ".keep").string(), "");
      continue;
    }
    const Tree want = readtree(c / "after");
    for (auto& [rel, content] : want) {
      auto it = got.find(rel);
      if (it == got.end())
        ADD_FAILURE() << rel << " is missing after the run";
      else
        EXPECT_TRUE(it->second == content) << rel << " differs:\n" << it->second;
    }
    for (auto& [rel, content] : got)
      if (!want.count(rel)) ADD_FAILURE() << rel << " is left by the run, and not expected";
  }
}

}  // namespace
}  // namespace zem
