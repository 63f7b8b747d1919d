#include <new>

#include "core/errortrap.h"
#include "core/text.h"
#include "app/zemplaro.h"
#include "platform/dosfiles.h"
#include "extract/extract.h"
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

// The results of the pass are on the disk, and their names in the output
// directory: one flush of the whole file system for all of them (a flush of
// each would wait for the disk once per result), then the directory.
bool durable(Sys& sys, const std::string& outdir) {
  return flushall(sys, outdir) && flushdir(sys, outdir);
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

  pass = PassState{};
  if (sortedread && input.cutat >= 0) {
    pass.cutat = input.cutat;
    pass.cutend = input.cutat + input.cutsize;
    pass.cutgroupat = input.cutgroupat;
  }
  run.names.article.clear();
  run.names.made.clear();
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

  // An article cut short at the end of the group file goes back into the
  // copy as it stands there, last, where the rest of it will follow.
  if (pass.keepat >= 0 && openin(sys, kFilePart, groupfile)) {
    appendfrom(sys, kFileCopy, kFilePart, pass.keepat);
    closefile(sys, kFilePart);
  }
  // A result still open is closed, and its notice put, while the copy is open.
  closeresult(sys, run.names, pass.resultfile);
  putnotices(sys, run.names);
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
  bool complete = copyopen && readall && nonelost(sys, kFileCopy) && nonelost(sys, kFileResult);
  if (complete && pass.uucount + pass.b64count > 0) complete = durable(sys, run.outdir);
  if (!complete) {
    if (copyopen) deletefile(sys, tempfile);
    return;
  }
  if (!checkwritable(sys, groupfile)) {
    // The name is still taken: the copy, complete, stays beside it.
    keepscratch(sys, tempfile);
    fail(sys, kFileAlreadyExists);
  } else if (!unchanged(sys, groupfile, opened)) {
    deletefile(sys, tempfile);
  } else if (replacefile(sys, tempfile, groupfile)) {
    // The group file's new content under its name, for good.
    flushdir(sys, dospath(hostdir(hostpath(groupfile))));
  }
}

}  // namespace zem
