#include <new>

#include "core/errortrap.h"
#include "core/journal.h"
#include "core/text.h"
#include "app/pass.h"
#include "platform/dosfiles.h"
#include "extract/dispatch.h"
#include "extract/results.h"
#include "platform/doscodes.h"
#include "presort/presort.h"
#include "screen/fields.h"
#include "screen/screens.h"

namespace zem {
namespace {

// The rewritten copy's name: the group file's name with ".$$$" in place of
// its last four characters (a shorter name gets ".$$$" added), and ".$$$"
// added again while that names the group file itself or another listed one.
std::string tempname(const RunState& run, const std::string& groupname) {
  std::string name = groupname.size() < 4 ? groupname + ".$$$" : groupname.substr(0, groupname.size() - 4) + ".$$$";
  auto listed = [&](const std::string& n) {
    for (int i = 1; i <= listedgroups(run); ++i)
      if (hostpath(run.grouplist[i]) == hostpath(n)) return true;
    return hostpath(groupname) == hostpath(n);
  };
  while (listed(name)) name += ".$$$";
  return name;
}

// Whether the group file is still the file read: another program may have
// written or replaced it meanwhile, and then the copy must not take its place.
bool unchanged(Sys& sys, const std::string& groupfile, const FileIdentity& read) {
  FileIdentity now;
  if (!pathidentity(sys, groupfile, now)) return false;
  if (now == read) return true;
  fail(sys, kDeviceIOError);
  return false;
}

// What must hold before the copy may replace the group file: the results
// of the pass are on the disk (one flush of the whole file system for all of
// them: a flush of each would wait for the disk once per result), a result
// that replaces a file of its name has taken its place, and the output
// directory's names are on the disk. The journal says first that this is
// under way, and which file the copy is.
bool commit(Sys& sys, RunState& run, const PassState& pass, long long entry, const std::string& tempfile) {
  if (entry) {
    FileIdentity copy;
    if (!pathidentity(sys, tempfile, copy)) return false;
    journalnote(sys, 'C', entry, {std::to_string(copy.device), std::to_string(copy.inode)});
  }
  if (pass.uucount + pass.b64count + pass.ycount == 0 && run.names.pending.empty()) return true;
  if (!flushall(sys, run.outdir)) return false;
  return placeresults(sys, run.names) && flushdir(sys, run.outdir);
}

// The journal's entry for the pass: the group file as it was read, and the
// copy that is to replace it.
void beginpass(Sys& sys, const std::string& groupfile, const FileIdentity& opened, const std::string& tempfile) {
  sys.journal.pass = journalentry(sys);
  journalnote(sys, 'P', sys.journal.pass,
              {journalpath(sys, groupfile), std::to_string(opened.device), std::to_string(opened.inode),
               std::to_string(opened.size), std::to_string(opened.mtimesec), std::to_string(opened.mtimensec),
               journalpath(sys, tempfile)});
  if (sys.journal.decode) journalnote(sys, 'D', sys.journal.pass, {});
}

}  // namespace

void grouppass(Sys& sys, RunState& run, PassState& pass) {
  statusscreen(sys);
  const std::string& groupname = run.grouplist[run.groupindex];
  // A group file that is a symbolic link is read and replaced where it
  // points, so that it stays a link to the rewritten file.
  std::string groupfile = linkedfile(sys, groupname);
  // A FIFO, device or directory under the name is never opened: it is
  // logged, where a missing file is skipped silently.
  if (irregular(sys, groupfile)) {
    failon(sys, groupfile, kPathFileAccessError);
    return;
  }
  // File 1 is the presort's sorted version of the group file when it made
  // one, else the group file itself; `opened` is the group file then.
  GroupInput input;
  bool sortedread = false;  // file 1 is the sorted version
  FileIdentity opened;
  try {
    setskip(sys);
    if (run.optsort == 0) {
      std::string copy = groupfile;
      dlusort(sys, copy, input);
      groupfile = copy;
    }
    if (input.sorted) {
      sortedread = true;
      opened = input.identity;
      opensource(sys, kFileIn, groupfile, std::move(input.sorted));
    } else {
      openin(sys, kFileIn, groupfile);
      fileidentity(sys, kFileIn, opened);
    }
    armordinary(sys);
  } catch (const SkipGroup&) {
    // The group file is left as it is; the presort has cleaned up after itself.
    closefile(sys, kFileIn);
    armordinary(sys);
    return;
  } catch (const std::bad_alloc&) {
    closefile(sys, kFileIn);
    armordinary(sys);
    fail(sys, kOutOfMemory);
    return;
  }
  if (input.opened && opened != input.identity) {
    // Changed since the presort read it: its articles are not where they were.
    fail(sys, kDeviceIOError);
    closefile(sys, kFileIn);
    return;
  }
  std::string tempfile = tempname(run, groupfile);
  bool copyopen = openreplacement(sys, kFileCopy, tempfile);
  printat(sys, kGroupNameField.row, kGroupNameField.col, groupname);
  printat(sys, kSizeField.row, kSizeField.col, numtext(filelength(sys, kFileIn)));

  if (copyopen) beginpass(sys, groupfile, opened, tempfile);
  pass = PassState{};
  if (sortedread && input.cutat >= 0) {
    pass.cutat = input.cutat;
    pass.cutend = input.cutat + input.cutsize;
    pass.cutgroupat = input.cutgroupat;
  }
  run.names.article.clear();
  run.names.made.clear();
  run.names.pending.clear();
  resetlost(sys, kFileResult);
  resetlost(sys, kFileCopy);
  // Result files are closed behind; the last close below waits for them.
  closebehind(sys, kFileResult, true);
  // Memory does not grow with a line's length; where it still runs out, the
  // group file is kept and the run goes on with the next.
  bool readall = false;
  try {
    readall = passlines(sys, kFileIn, run, pass, kPositionStep).whole;
  } catch (const std::bad_alloc&) {
    fail(sys, kOutOfMemory);
  }
  printat(sys, kPositionField.row, kPositionField.col, numtext(filelength(sys, kFileIn)));
  color(sys, kBrown);
  printat(sys, kNoteLine.row, kNoteLine.col, "Cleaning up.");

  // A result still open is closed, and its notice put, while the copy is open.
  closeresult(sys, run.names, pass.resultfile);
  putnotices(sys, run.names);
  // An article cut short at the end of the group file goes back into the
  // copy as it stands there, last, where the rest of it will follow.
  if (pass.keepat >= 0 && openin(sys, kFilePart, groupfile)) {
    appendfrom(sys, kFileCopy, kFilePart, pass.keepat);
    closefile(sys, kFilePart);
  }
  closefile(sys, kFileIn);
  // The copy is on the disk before it is closed (a failed flush is lost data).
  if (copyopen) flushfile(sys, kFileCopy);
  closefile(sys, kFileCopy);
  // A result still open is closed here and now, after any closed behind.
  closebehind(sys, kFileResult, false);
  closefile(sys, kFileResult);
  // The sets the parts belong to, in the index, before the group file goes.
  savesets(sys, run.outdir, run.names);

  // The group file gives way only to a complete copy: every line taken out
  // of it must have reached the copy or a result file, and be on the disk.
  const long long entry = sys.journal.pass;
  sys.journal.pass = 0;
  bool complete = copyopen && readall && nonelost(sys, kFileCopy) && nonelost(sys, kFileResult);
  bool keepcopy = false;
  if (complete && !checkwritable(sys, groupfile)) {
    // The name is still taken: the copy, complete, stays beside it.
    keepscratch(sys, tempfile);
    fail(sys, kFileAlreadyExists);
    complete = false;
    keepcopy = true;
  } else if (complete && !unchanged(sys, groupfile, opened)) {
    complete = false;
  }
  if (complete) complete = commit(sys, run, pass, entry, tempfile);
  if (complete) {
    if (replacefile(sys, tempfile, groupfile))
      // The group file's new content under its name, for good.
      flushdir(sys, dospath(hostdir(hostpath(groupfile))));
  } else {
    // The group file keeps every attachment: a result that was to replace
    // a file goes, and leaves that file as it was.
    dropresults(sys, run.names);
    if (copyopen && !keepcopy) deletefile(sys, tempfile);
  }
  if (entry) journalnote(sys, 'E', entry, {});
}

}  // namespace zem
