// BASE64 extraction: a Content-Disposition line, or the empty line of a MIME
// part whose held header says BASE64, opens a result file that takes the
// rest of the part; a boundary of the article or its end closes it.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

void contentdisposition(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                        std::string& resultname, int& resultfile, int& b64count, int& unkcount,
                        ResultNames& names);
void base64line(Sys& sys, std::string_view textline, int& resultfile);
// A boundary line of the article ends the BASE64 result that is current.
void endofpart(Sys& sys, int& resultfile, std::string& partext, ResultNames& names);

// The MIME part header lines held while no result is current (every line
// beginning "content-" in any letter case; at most 64, a 65th empties the
// hold first), and whether one of them is a "content-transfer-encoding:"
// line whose value begins "base64". The pass empties the hold at a boundary
// line ("--"), at every begin, Content-Disposition, end-of-article,
// start-of-article and continuation line, and when a part is cut out.
void holdline(HeldLines& hold, std::string_view textline);
inline void emptyhold(HeldLines& hold) { hold.count = 0; }
bool holdsbase64(const HeldLines& hold);
// The empty line that ends the header of a MIME part whose held lines say
// BASE64: cut out as contentdisposition cuts out a part (and under its
// name), named from the held "content-disposition:" line or else the
// "content-type:" line; the result file begins with the held lines and the
// empty line, and the notice takes the empty line's place.
void mimepart(Sys& sys, std::string_view textline, HeldLines& hold, std::string& partext, const std::string& outdir,
              std::string& resultname, int& resultfile, int& b64count, int& unkcount, ResultNames& names);

}  // namespace zem
