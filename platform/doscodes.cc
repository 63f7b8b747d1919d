/*
 * Turns a numeric failure code into fixed English text through a single switch. It keeps no state
 * and allocates nothing, so any code can be looked up at any time and in any order. The table is
 * wider than the DosCode enumeration: it also has texts for codes that have no enumerator there.
 */
#include "platform/doscodes.h"

namespace zem {

// The result points to a string literal, so it is never null, stays valid for the whole run and
// must not be freed. Because the switch is on a plain int, a compiler does not warn when a new
// DosCode enumerator has no case here.
const char* errormessage(int code) {
  switch (code) {
    case 1: return "NEXT without FOR";
    case 2: return "Syntax error";
    case 3: return "RETURN without GOSUB";
    case 4: return "Out of DATA";
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 8: return "Label not definded";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate definition";
    case 11: return "Division by zero";
    case 12: return "Illegal in direct mode";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 16: return "String formula too complex";
    case 17: return "Cannot continue";
    case 18: return "Function not defined";
    case 19: return "No resume";
    case 20: return "RESUME without error";
    case 24: return "Device timeout";
    case 25: return "Device fault";
    case 26: return "FOR without NEXT";
    case 27: return "Out of paper";
    case 29: return "WHILE without WEND";
    case 30: return "WEND without WHILE";
    case 33: return "Duplicate label";
    case 35: return "Subprogram not defined";
    case 37: return "Argument count mismatch";
    case 38: return "Array not defined";
    case 39: return "CASE ELSE expected";
    case 40: return "Variable required";
    case 50: return "FIELD overflow";
    case 51: return "Internal error";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 56: return "FIELD statement active";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 69: return "Communication buffer overflow";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk media error";
    case 73: return "Advanced feature unavailable";
    case 74: return "Rename across disks";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    // Takes the gaps in the numbering, such as 15 or 60, and negative values. kOk lands here too,
    // so success has to be tested for before a message is asked for.
    default: return "Unknown error";
  }
}

}  // namespace zem
