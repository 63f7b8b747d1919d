// The subject presort: reorders a group file's articles by subject, for the
// pass to read them in that order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/runstate.h"
#include "platform/bytesource.h"
#include "platform/filesys.h"

namespace zem {

// What the presort hands the pass about the group file.
struct GroupInput {
  // The presort opened the group file, which was then `identity`.
  bool opened = false;
  FileIdentity identity;
  // The group file's lines with its articles in sorted order, every line
  // ended by CR LF, read where they lie in the group file: the pass reads
  // this in place of the group file. Null when the presort leaves the order
  // as it is (an empty file, no article line, a scan that failed).
  std::unique_ptr<ByteSource> sorted;
  // The article the group file ends in, when its last line is no "." line
  // (a download cut short, maybe): where it begins in the sorted version and
  // in the group file, and its length in the sorted version; -1 when there
  // is no such article or no sorted version.
  long long cutat = -1;
  long long cutgroupat = -1;
  long long cutsize = -1;
};

// Presorts the group file `groupname` (the pass hands in a copy of its name
// and stores it back afterwards). The group file itself is not changed.
void dlusort(Sys& sys, std::string& groupname, GroupInput& input);

}  // namespace zem
