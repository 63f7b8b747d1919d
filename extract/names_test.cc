#include <gtest/gtest.h>

#include <string>

#include "extract/names.h"
#include "extract/results.h"
#include "tests/testkit.h"

namespace zem {
namespace {

// The last eight characters before the first dot, of the name's last part
// when it carries a directory.
TEST(GetName, TakesTheLastEightCharactersBeforeTheFirstDot) {
  const struct {
    std::string text, name;
  } cases[] = {
      {"picture.jpg", "picture"},
      {"README", "README"},
      {"readme\"", "readme"},
      {"verylongname.zip", "longname"},
      {"archive.tar.gz", "archive"},
      {"  file.txt", "file"},
      {"my file.txt", "my file"},
      {"My File Name.doc", "ile Name"},
      {".profile", ""},
      {"photo\" ", "photo\" "},
      {"C:\\dir\\file.txt", "file"},
      {"docs/readme.txt", "readme"},
      {"/etc/passwd", "passwd"},
      {"a/b/c\"", "c"},
      {"C:name.exe", "name"},
      {"docs/", ""},
      {"a \\\"quoted\\\" name.txt\"", "\" name"},
      {"", ""},
      {"   ", ""},
      {"\"", ""},
      {"abcdefghij\"", "cdefghij"},
      {"  pic.gif\"", "pic"},
  };
  testing::Rig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(getname(rig.sys, c.text), c.name);
    EXPECT_EQ(rig.sys.err.procname, "getname(" + c.text + ")");
  }
  EXPECT_EQ(rig.sys.err.errcount, 0);
}

// A name never takes the result file out of the output directory (or out of
// the working directory when there is no output directory).
TEST(ResultPath, KeepsTheResultInsideTheOutputDirectory) {
  const struct {
    std::string outdir, filename, path;
  } cases[] = {
      {"C:\\FILES\\", "picture.uue", "C:\\FILES\\picture.uue"},
      {"C:\\FILES\\", "dir\\file.uue", "C:\\FILES\\dir\\file.uue"},
      {"C:\\FILES\\", "\\etc\\pa.uue", "C:\\FILES\\\\etc\\pa.uue"},
      {"C:\\FILES\\", "D:\\windo.64", "C:\\FILES\\D:\\windo.64"},
      {"out\\", "\\etc\\pa.uue", "out\\\\etc\\pa.uue"},
      {"", "picture.uue", "picture.uue"},
      {"", "\\etc\\pa.uue", "etc\\pa.uue"},
      {"", "/etc/pa.uue", "etc/pa.uue"},
      {"", "\\\\srv\\x.uue", "srv\\x.uue"},
      {"", "C:\\windo.uue", "windo.uue"},
      {"", "C:windo.uue", "windo.uue"},
      {"", "C:\\\\D:\\x.64", "x.64"},
      {"C:", "\\etc\\pa.uue", "C:etc\\pa.uue"},
      {"C:", "pic.uue", "C:pic.uue"},
      {"C:\\", "\\etc.uue", "C:\\etc.uue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.outdir + "' + '" + c.filename + "'");
    EXPECT_EQ(resultpath(c.outdir, c.filename), c.path);
  }
}

}  // namespace
}  // namespace zem
