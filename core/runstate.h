// The state of a run: the run-control state, the pass state of one group
// file and the error state. Procedures take these records by reference and
// change them in place; what they get besides, the platform among it, is
// Sys (sys.h).
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zem {

struct Sys;  // sys.h

// kCounted: a failure is counted (towards the limit) and clears the error
// line, but is neither shown nor logged, and creates no error log. A caller
// holds it over a call whose writes have nowhere to go (CountedOnly).
enum class TrapMode { kNone, kOrdinary, kSkip, kCounted };

// The name of the procedure entered last. Entering is on the path of every
// line, so a name given as a literal is only pointed at; a name built at run
// time is kept here.
class ProcName {
 public:
  template <std::size_t N>
  ProcName& operator=(const char (&literal)[N]) {
    view_ = std::string_view(literal, N - 1);
    return *this;
  }
  ProcName& operator=(std::string name) {
    owned_ = std::move(name);
    view_ = owned_;
    return *this;
  }
  void clear() { view_ = {}; }
  std::string str() const { return std::string(view_); }
  operator std::string_view() const { return view_; }
  friend bool operator==(const ProcName& a, std::string_view b) { return a.view_ == b; }
  friend std::ostream& operator<<(std::ostream& os, const ProcName& p) { return os << p.view_; }

 private:
  std::string_view view_;
  std::string owned_;
};

// The error line, where the trap shows every failure (the screen's table of
// fields names it too, as kErrorLine).
inline constexpr int kErrorRow = 22;
inline constexpr int kErrorCol = 1;

// The error trap's state. Empty settings (logpath "", errfile, errlimit and
// errcount 0) mean that a failure ends the program unlogged.
struct ErrorState {
  ProcName procname;
  std::string logpath;
  int errfile = 0;
  long errlimit = 0;
  int errrow = 0;
  int errcol = 0;
  long errcount = 0;
  long errlogged = 0;  // of them, those written to the error log; 0: no log opened yet
  TrapMode trap = TrapMode::kNone;
};

// The program's version, as --version and the status box show it.
inline constexpr char kVersion[] = "3.2";

inline constexpr int kMaxGroups = 100;

// A set of numbered parts as the set index records it (core/setindex.h).
struct SetEntry {
  char letter = 0;   // the kind of its parts
  int count = 0;     // the count its subject gave
  std::string base;  // the base name of its part files
  std::string key;   // its subject's key without the part designation
};
struct SetIndex {
  std::vector<SetEntry> sets;
};

// What the run knows of the names its results take, so that no result takes
// the place of another or of one of the run's own files.
struct ResultNames {
  // The real host paths of the result files this run created, by their
  // hash: a hash that two paths share can only give a result a new name.
  std::unordered_set<std::size_t> created;
  // The real host paths of the run's own files: the listed group files and
  // the configuration, error log and chain files of the working directory.
  std::vector<std::string> own;
  // Base names that a result of the current article had to give up, and the
  // name it took instead: later results of the article take it too.
  std::vector<std::pair<std::string, std::string>> article;
  // Real host paths of the directories results went to, by host path.
  std::vector<std::pair<std::string, std::string>> dirs;
  // The notices of the results begun last, held back until something else
  // is to go into the rewritten group file: a result that gave way to a file
  // there already and holds the very same bytes is removed, and its notice
  // and field name that file. The results of one article that share their
  // new base name (X~1.64 and X~1.664) are held together, and removed only
  // all together, so that they stay a pair.
  struct Notice {
    int kind = 0;          // its row of the table of kinds
    int count = 0;         // as shown in the kind's field
    std::string path;      // the result's DOS path, as the notice names it
    std::string samepath;  // the file it is compared with, or empty
    bool open = true;      // still the result file
    bool same = false;     // closed holding the bytes of `samepath`
    std::size_t created = 0;  // its entry in `created`
  };
  std::vector<Notice> notices;
  std::string noticebase;  // the base name they share
  // The set index of the output directory, read at its first need.
  SetIndex sets;
  bool setsread = false;
  bool setschanged = false;  // not yet written to the index
  // The current article's subject: its key without the part designation and
  // the count it gave (0: none), for the set its numbered part belongs to.
  std::string subjectkey;
  int subjectcount = 0;
  // The DOS paths of the result files this run made since the article
  // under way (PassState::articleat) began.
  std::vector<std::string> made;
  // Results of the pass under way that are to replace a file of their name,
  // written under a scratch name meanwhile: (scratch, result), DOS names.
  std::vector<std::pair<std::string, std::string>> pending;
  long long scratches = 0;  // scratch names given so far
};

struct RunState {
  std::string outdir;
  std::array<std::string, kMaxGroups + 1> grouplist{};  // places 1 to 100
  int groupcount = 0;
  int groupindex = 0;
  int optqv = 0, optsort = 0, optfix664 = 0, optfixu64 = 0, optcat64 = 0, optcatuue = 0, optcatyenc = 0, optdecode = 0;
  std::string startdir;
  std::string workdir;
  std::string readerdir;
  int cfgmissing = 0;  // 1 when "zemplaro.cfg" could not be opened
  ResultNames names;
};

// How many group files are listed in places 1 to 100: a name past them was
// counted but not stored.
inline int listedgroups(const RunState& run) { return run.groupcount < kMaxGroups ? run.groupcount : kMaxGroups; }

// The "content-" lines of a MIME part's header, held while no result is
// current until the part's empty line shows whether it is encoded in BASE64.
struct HeldLines {
  static constexpr int kMax = 64;
  std::array<std::string, kMax> line{};
  int count = 0;
};

// What the pass knows of the article it reads besides the extraction's
// state: where the article stands, the MIME boundaries it declared, and
// whether a header block is being read (the article's own header, from its
// start line to the first empty line, or a part's, from a boundary line to
// the next empty line).
struct ArticleState {
  static constexpr int kMaxBoundaries = 8;
  bool inarticle = false;  // from a start line to its "." line
  bool header = false;
  bool subject = false;  // the article's subject line has been read
  // The two digits in `partext` are the part number a subject line
  // announced, and no result has been begun since. Part numbers 60 to 69
  // begin with the letter of BASE64 results, and "64" is also the single
  // BASE64 result's state: this tells the two apart.
  bool announced = false;
  // The code of the header line held last, which a folded line after it
  // (one beginning with a blank or a tab) continues; 0: none.
  int foldcode = 0;
  int boundaries = 0;    // the last kMaxBoundaries declared, the latest at boundaries - 1 modulo
  std::array<std::string, kMaxBoundaries> boundary{};
  // The subject parser's rewritten subject line, written ahead of the next
  // line unless that line is the same text (an earlier run wrote it).
  std::string rewritten;
  // A begin line, held until the next line shows whether encoded data
  // follows it (`begun`: one is held).
  bool begun = false;
  std::string begin;
};

// The pass state of one group file, reset at its start.
struct PassState {
  int msgcount = 0;
  int b64count = 0;
  int uucount = 0;
  int ycount = 0;
  std::string_view textline;  // the line just read, until the next is read
  int resultfile = 0;
  std::string partext;
  std::string resultname;
  int unkcount = 0;
  int linecode = 0;
  HeldLines hold;
  // The article under way, or the earlier one in which the result still
  // open began: where it begins in the file read (its read position) and in
  // the rewritten copy (the copy's length then), and the state then.
  long long articleat = 0;
  long long articlecopy = 0;
  std::string articlepartext;
  bool articleannounced = false;
  std::string articleresultname;
  int articleunkcount = 0;
  // An article that the group file ends in while a result of it is open
  // was cut short, and is kept as it stands (passlines):
  // - in the sorted version of the group file, where that article lies, from
  //   `cutat` up to `cutend`, and where it begins in the group file; -1: the
  //   file read is the group file itself, whose end is the article's;
  long long cutat = -1;
  long long cutend = -1;
  long long cutgroupat = -1;
  // - where the group file's bytes are to be appended to the copy from, at
  //   the end of the pass, once one was cut short; -1: none.
  long long keepat = -1;
  ArticleState art;
};

// Fixed roles of file numbers.
inline constexpr int kFileIn = 1;       // the file being read; also the group file
inline constexpr int kFileResult = 2;   // result file, second listing, reader's chain file
inline constexpr int kFileCopy = 3;     // rewritten group file, joined result
inline constexpr int kFilePart = 4;     // part file being joined
inline constexpr int kFileSets = 5;     // the set index
inline constexpr int kFileLog = 255;    // the error log

}  // namespace zem
