// Where every value on the screen goes. This is the one place that knows the
// rows and columns of the screen fields; every write names its field here.
#pragma once

#include "core/kinds.h"
#include "core/runstate.h"

namespace zem {

struct Field {
  int row;
  int col;
};

// Status box (rows 1-17, columns 5-67): its top left corner, then its fields.
inline constexpr Field kStatusBox{1, 5};
inline constexpr Field kGroupNameField{5, 48};
inline constexpr Field kStatusLine{6, 16};
inline constexpr Field kPartNameField{6, 45};
inline constexpr Field kSizeField{7, 35};
inline constexpr Field kPositionField{8, 35};
// A position differing by less than this from the one shown is passed over
// (but for the last): a field written after every line would cost more than
// the copying itself, and nobody can read that fast.
inline constexpr long long kPositionStep = 64 * 1024;
// The position field counts in 128-byte blocks: a read position shows as the
// blocks it has begun.
inline constexpr long long blocksbegun(long long bytes) { return (bytes + 127) / 128 * 128; }
inline constexpr Field kMessageField{9, 35};
// Each kind of result counts its results on its own row of the box.
inline constexpr Field countfield(const ResultKind& kind) { return {kind.row, 35}; }
inline constexpr Field kBase64Field = countfield(kKinds[kBase64]);
inline constexpr Field kUuencodeField = countfield(kKinds[kUuencode]);
// The note line, row 13: "Cleaning up." at its start, the subject parser's
// note and the numbers it tries further in.
inline constexpr Field kNoteLine{13, 8};
inline constexpr Field kSubjectNote{13, 12};
inline constexpr Field kPartTried{13, 37};
inline constexpr Field kCountTried{13, 40};
// The error line, where the error trap shows a failure: the trap's own place.
inline constexpr Field kErrorLine{kErrorRow, kErrorCol};
// The closing box (rows 17-20, columns 6-66): its top left corner, its top
// edge drawn over the status box's bottom edge.
inline constexpr Field kClosingBox{17, 6};
// The row cleared before the closing box is drawn, and the wrap-up's message.
inline constexpr Field kClosingClear{20, 1};
inline constexpr Field kReturnMessage{1, 1};

// Colours of the PC text screen that the program uses.
inline constexpr int kBlue = 1, kMagenta = 5, kBrown = 6, kLightGreen = 10, kLightCyan = 11,
                     kLightRed = 12, kYellow = 14, kBrightWhite = 15;

}  // namespace zem
