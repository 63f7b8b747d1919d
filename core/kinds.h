// The kinds of result: what the pass cuts out of a group file, and what the
// wrap-up fixes and joins. Everything that differs between the kinds is a
// field of its row here; the classifier's states, the procedures that begin
// results, the status box, the fix-ups and the joins read the table.
//
// A kind's extensions all begin with its letter but the single one: a
// numbered part is the letter and two digits ("u01"), the second result of
// an article after its "64" is the letter and "64" ("u64"), which its fix-up
// renames to the single extension.
#pragma once

#include <string_view>

#include "core/runstate.h"

namespace zem {

struct ResultKind {
  char letter;                 // first letter of its extensions in `partext`
  std::string_view single;     // extension of a single result
  std::string_view notice;     // first word of the notice in the group file
  int row;                     // the status box's row of its count
  std::string_view label;      // the count's label on that row, ending at column 32
  // The join of numbered parts X.<letter>01 ... into X.<single>.
  std::string_view joiner;     // the join's procedure name, first word of procname
  std::string_view joinheading;  // on the status line while sets are joined
  bool brightwhite;            // set colour 15 before the heading
  bool clearfirst;             // clear the part-name field before deleting the set's listing
  int RunState::*nojoin;       // the option that leaves the parts as they are
  bool sized;                  // each part says its number, the parts' total and its size
  // The fix-up that renames X.<letter>64 to X.<single> ("" for none).
  std::string_view fixer;      // the fix-up's procedure name
  std::string_view fixheading;
  int RunState::*nofix;
};

// The rows, in the order the wrap-up joins them.
enum KindIndex : int { kUuencode, kYenc, kBase64, kKindCount };

inline constexpr ResultKind kKinds[kKindCount] = {
    {'u', "uue", "UUENCODE", 12, "   UUENCODEs saved:", "uucat", "Concatenating UUENCODE file: ", true, true,
     &RunState::optcatuue, false, "fixu64", "Fixing MIME UUENCODE results...", &RunState::optfixu64},
    {'y', "yen", "YENC", 14, "       YENCs saved:", "ycat", "Concatenating     yEnc file: ", false, false,
     &RunState::optcatyenc, true, "", "", nullptr},
    {'6', "64", "BASE64", 11, "     BASE64s saved:", "cat64", "Concatenating   base64 file: ", false, false,
     &RunState::optcat64, false, "fix664", "Fixing applefile results...", &RunState::optfix664},
};

// The kind whose results have extensions beginning `letter`, or none.
inline constexpr const ResultKind* kindofletter(char letter) {
  for (const ResultKind& k : kKinds)
    if (k.letter == letter) return &k;
  return nullptr;
}

}  // namespace zem
