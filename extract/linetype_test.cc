#include <gtest/gtest.h>

#include <string>

#include "extract/article.h"
#include "extract/linetype.h"
#include "tests/testkit.h"

namespace zem {
namespace {

std::string chars(std::size_t n, char c = 'M') { return std::string(n, c); }
// A BASE64 line of `n` characters: `c` and "x" in turn (no ruler).
std::string b64text(std::size_t n, char c) {
  std::string s(n, 'x');
  for (std::size_t i = 0; i < n; i += 2) s[i] = c;
  return s;
}

// Where the line stands: in an article's body that declared the boundary
// "----=_NextPart_000" (and has no subject yet), in a header block of it,
// after its subject line, after a subject line that announced the part
// number in `partext`, or ahead of the first article.
enum Where { kBody, kHeader, kSeen, kAnnounced, kAhead };

ArticleState at(Where where) {
  ArticleState art;
  if (where == kAhead) return art;
  art.inarticle = true;
  art.header = where == kHeader;
  art.subject = where == kSeen || where == kAnnounced;
  art.announced = where == kAnnounced;
  declareboundary(art, "Content-Type: multipart/mixed; boundary=\"----=_NextPart_000\"");
  return art;
}

struct Case {
  std::string line;
  std::string partext;
  int code;
  Where where = kBody;
};

// Every row of the extraction's state table: each `partext` value with the
// lines that get a different code in it, in the body or a header.
TEST(LineType, ClassifiesEveryKindOfLineInEveryState) {
  const std::string uu61 = "M" + chars(60, 'A');
  const std::string b64 = b64text(72, 'Q');
  const Case cases[] = {
      // No result current, no part number.
      {"", "", codeplain},
      {"Hello", "", codeplain},
      {".", "", codeendmsg},
      {". ", "", codeendmsg},
      {"..", "", codeplain},
      {"..TH foo 1", "", codeplain},
      {".signature", "", codeplain},
      {".\t", "", codeplain},
      {"Subject:x", "", codesubject},
      {"Subject: x", "", codeplain, kSeen},
      {"Subject: x", "", codesubject, kAhead},
      {"subject: x", "", codeplain},
      {"SUBJECT: X", "", codeplain},
      {"begin 644 pic.gif", "", codebegin},
      {"begin 644 ", "", codebegin},
      {"begin 644", "", codeplain},
      {"begin 0644 pic.gif", "", codeplain},
      {"begin 6x4 pic.gif", "", codeplain},
      {"beginning of", "", codeplain},
      {"end", "", codeplain},
      {"end   ", "", codeplain},
      {"end.", "", codeplain},
      {"endless", "", codeplain},
      {"end\t", "", codeplain},
      // "Content-" lines are MIME header lines only in a header block: held
      // (and dropped, when they begin exactly so) while no result is current.
      {"Content-Disposition: attachment", "", codedrop, kHeader},
      {"Content-disposition: attachment", "", codedrop, kHeader},
      {"Content-Type: text/plain", "", codedrop, kHeader},
      {"content-type: text/plain", "", codeplain, kHeader},
      {"Content-Disposition: attachment", "", codeplain},
      {"Content-Type: text/plain", "", codeplain},
      {"Content-Type: text/plain", "", codeplain, kAhead},
      {"220 17 article", "", codenewmsg},
      {"220 0", "", codenewmsg},
      {"2200", "", codeplain},
      {"220", "", codeplain},
      {"220 volts", "", codeplain},
      {"220 ", "", codeplain},
      // Of the lines beginning "-----", only the article's boundaries are dropped.
      {"------=_NextPart_000", "", codedrop},
      {"------=_NextPart_000--", "", codedrop},
      {"------=_NextPart_000", "", codedrop, kHeader},
      {"------=_NextPart_000", "", codeplain, kAhead},
      {"-----BEGIN PGP SIGNATURE-----", "", codeplain},
      {"-----Original Message-----", "", codeplain},
      {"-----", "", codeplain},
      {"----abc", "", codeplain},
      {uu61, "", codeplain},
      {b64, "", codeplain},
      // A part number, no result opened for it yet: continuation lines too.
      {uu61, "02", codecontinue},
      {uu61 + "   ", "02", codecontinue},
      {"M" + chars(59, 'B'), "02", codecontinue},
      // Only encoded lines continue: no ruler, no text of those lengths.
      {chars(60), "02", codeplain},
      {chars(72, '='), "02", codeplain},
      {chars(76, '-'), "02", codeplain},
      {"https://example.com/" + chars(52, 'a'), "02", codeplain},
      {b64text(76, 'Q'), "02", codecontinue},
      {b64text(74, 'Q') + "==", "02", codecontinue},
      {b64text(73, 'Q') + "===", "02", codeplain},
      {b64text(70, 'Q') + "=Q", "02", codeplain},
      // Short UUENCODE lines: the length character gives the line's length.
      {"!" + chars(4, 'A'), "02", codecontinue},         // n = 1
      {"L" + chars(60, 'A'), "02", codecontinue},        // n = 44
      {"M" + chars(61, 'A'), "02", codecontinue},        // n = 45, and a check character
      {"L" + chars(59, 'A'), "02", codeplain},
      {"`", "02", codecontinue},
      {"Ma" + chars(59, 'A'), "02", codeplain},          // lower case is no UUENCODE
      {b64, "02", codecontinue},
      {chars(59), "02", codeplain},
      {chars(62), "02", codeplain},
      {chars(73), "02", codeplain},
      {chars(30) + " " + chars(30), "02", codecontinue},
      {uu61 + "\t", "02", codeplain},
      {"Content-Type: text/plain", "02", codedrop, kHeader},
      {"Content-Type: text/plain", "02", codeplain},
      {"-----" + chars(56), "02", codeplain},
      {"------=_NextPart_000", "02", codedrop},
      {"-----BEGIN PGP SIGNATURE-----", "02", codeplain},
      {"", "02", codeplain},
      {"Subject: x", "02", codesubject},
      {"Subject: x", "02", codeplain, kSeen},
      {"begin 644 x", "02", codebegin},
      {".", "02", codeendmsg},
      {"end", "02", codeplain},
      // A UUENCODE result: everything but header lines goes into it.
      {uu61, "uue", codeuudata},
      {"Hello", "uue", codeuudata},
      {"", "uue", codeuudata},
      {"-----", "uue", codeuudata},
      {"Content-Type: text/plain", "uue", codeuudata},
      {"-----BEGIN PGP SIGNATURE-----", "uue", codeuudata},
      {"------=_NextPart_000", "uue", codeuudata},
      {"------=_NextPart_000", "uue", codeuudata, kHeader},
      {"begin 644", "uue", codeuudata},
      {"begin 644 y", "uue", codebegin},
      {"end  ", "uue", codeend},
      {"Subject: x", "uue", codesubject},
      {"Subject: x", "uue", codeuudata, kSeen},
      {"Content-Disposition: x", "uue", codedisposition, kHeader},
      {"Content-Disposition: x", "uue", codeuudata},
      {".", "uue", codeendmsg},
      {"Hello", "u02", codeuudata},
      {"Hello", "u64", codeuudata},
      {"----abc", "uuue", codeuudata},
      {"----abc", "u601", codeuudata},
      // A single BASE64 result: lines beginning "---" may still be continuation lines.
      {b64, "64", codeb64data},
      {"", "64", codeb64data},
      {"Content-Type: image/gif", "64", codeb64data},
      {"Content-Type: image/gif", "64", codeb64data, kHeader},
      {"--abc", "64", codeb64data},
      {"----abc", "64", codeplain},
      {"---", "64", codeplain},
      {"------abc", "64", codeplain},
      // The article's boundary ends the result and is then dropped.
      {"------=_NextPart_000", "64", codedrop},
      {"------=_NextPart_000--", "64", codedrop},
      {"---" + chars(57), "64", codeplain},
      {"---" + chars(58), "64", codeplain},
      {"---" + chars(69), "64", codeplain},
      {"end", "64", codeb64data},
      {"begin 644 x", "64", codebegin},
      {"Content-Disposition: y", "64", codedisposition, kHeader},
      {"Content-Disposition: y", "64", codeb64data},
      {"220 x", "64", codeb64data},
      {"...", "64", codeb64data},
      {"Subject: y", "64", codesubject},
      // BASE64 parts and second results: "---" lines are never continuation lines.
      {b64, "601", codeb64data},
      {"---" + chars(57), "601", codeplain},
      {"------abc", "601", codeplain},
      {"------=_NextPart_000", "601", codedrop},
      {"Content-Type: x", "601", codeb64data},
      {"----abc", "664", codeplain},
      {"Hello", "664", codeb64data},
      {"Hello", "6uue", codeb64data},
      {"----abc", "6664", codeplain},
      // In encoded data: "." is the length character of a 14-byte UUENCODE
      // line, and BASE64 data can begin "220".
      {".", "u02", codeendmsg},
      {". ", "uue", codeendmsg},
      {". ", "u02", codeendmsg},
      {".M" + chars(20, 'A'), "uue", codeuudata},
      {".M" + chars(20, 'A'), "u02", codeuudata},
      {"..x", "uue", codeuudata},
      {"..x", "u02", codeuudata},
      {".M" + chars(20, 'A'), "64", codeb64data},
      {".M" + chars(20, 'A'), "02", codecontinue},  // a part that begins with a 14-byte line
      {"." + chars(60, 'A'), "02", codeplain},
      {"2200", "64", codeb64data},
      {"2200", "uue", codeuudata},
      {"220" + chars(73, 'Q'), "601", codeb64data},
      {"220" + chars(69, 'Q'), "02", codecontinue},
      {"220" + chars(58, 'M'), "02", codeplain},
      {"220" + chars(40, 'Q'), "02", codeplain},
      {"220 volts", "64", codeb64data},
      {"220 volts", "uue", codeuudata},
      {"220 volts", "02", codeplain},
      {"220 17 article", "64", codenewmsg},
      {"220 17 article", "uue", codenewmsg},
      {"220 17 article", "02", codenewmsg},
      // Part numbers 60 to 69 begin as BASE64 states do; part 64 is the
      // single BASE64 result's state but for the subject that announced it.
      {"Hello", "61", codeplain},
      {"", "69", codeplain},
      {uu61, "61", codecontinue},
      {b64, "69", codecontinue},
      {"Content-Type: text/plain", "61", codedrop, kHeader},
      {"Content-Disposition: x", "61", codedrop, kHeader},
      {"------=_NextPart_000", "60", codedrop},
      {"Hello", "64", codeplain, kAnnounced},
      {uu61, "64", codecontinue, kAnnounced},
      {"---" + chars(57), "64", codeplain, kAnnounced},
      {"Hello", "64", codeb64data, kSeen},
      // A yEnc begin line names its file; it begins a result in every other state.
      {"=ybegin line=128 size=9 name=a b.rar", "", codeybegin},
      {"=ybegin part=2 total=3 line=128 size=9 name=a.rar", "02", codeybegin},
      {"=ybegin size=9 name=a", "uue", codeybegin},
      {"=ybegin size=9 name=a", "601", codeybegin},
      {"=ybegin line=128 size=9", "", codeplain},
      {"=ybegin line=128 size=9 filename=a", "", codeplain},
      {"=ybeginname=a", "", codeplain},
      {"=ypart begin=1 end=9", "", codeplain},
      {"=yend size=9", "", codeplain},
      // In yEnc data every line is data but "=yend" and the article's end.
      {"=yend size=9 crc32=abcdef01", "yen", codeyend},
      {"=yend", "y07", codeyend},
      {"=yendless", "yen", codeydata},
      {"=ypart begin=1 end=9", "y07", codeydata},
      {"=ybegin size=9 name=a", "yen", codeydata},
      {".", "yen", codeendmsg},
      {"..", "yen", codeystuffed},
      {". ", "yen", codeendmsg},
      {". x", "yen", codeystuffed},
      {".x", "y07", codeystuffed},
      {"Subject: x", "yen", codeydata},
      {"begin 644 x", "yen", codeydata},
      {"end", "yen", codeydata},
      {"Content-Disposition: x", "yen", codeydata},
      {"Content-Type: x", "y07", codeydata},
      {"-----BEGIN", "yen", codeydata},
      {"220 17 article", "yen", codeydata},
      {"", "yen", codeydata},
      {"\x80\xff\t", "yen", codeydata},
  };
  testing::Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE("line '" + c.line + "' partext '" + c.partext + "' where " + std::to_string(c.where));
    int code = 0;
    linetype(rig.sys, c.line, c.partext, at(c.where), code);
    EXPECT_EQ(code, c.code);
  }
  EXPECT_EQ(rig.sys.err.procname, "linetype");
  EXPECT_EQ(rig.sys.err.errcount, 0);
}

}  // namespace
}  // namespace zem
