// The line-type codes that the classifier gives every line of a group file,
// and by which the pass hands the line on.
#pragma once

namespace zem {

enum LineCode : int {
  codeplain = 1,        // any other line: copied into the rewritten group file
  codesubject = 2,      // "Subject:" header line
  codebegin = 3,        // UUENCODE begin line
  codeuudata = 4,       // a line while a UUENCODE result is current
  codeend = 5,          // UUENCODE end line
  codedisposition = 6,  // "Content-Disposition:" header line
  codeb64data = 7,      // a line while a BASE64 result is current
  codeendmsg = 8,       // the line that ends an article
  codenewmsg = 9,       // the first line of an article
  codecontinue = 10,    // first encoded line of a continuation part
  codedrop = 11,        // MIME boundary or part header: dropped
  codeybegin = 12,      // yEnc "=ybegin " line that names its file
  codeydata = 13,       // a line while a yEnc result is current
  codeystuffed = 14,    // the same, dot-stuffed: "." and the line
  codeyend = 15,        // yEnc "=yend" line
};

}  // namespace zem
