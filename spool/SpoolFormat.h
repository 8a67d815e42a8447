#pragma once
// The spool file: a text file of CR-ended lines written at 1-based byte
// positions. Six 64-character header lines, the A: line with the code base,
// then one record per step chained by forward (F:) and backward (B:) byte
// offsets, so a replay moves through it in both directions without an index.

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::spool {

inline constexpr int64_t kHeaderLineLen = 64;   // + CR
inline constexpr int64_t kAPos = 391;           // the A: line
inline constexpr int64_t kFirstRecPos = 408;    // F: line of the first record
inline constexpr int64_t kFirstCPos = 442;      // C: line of the first record
inline constexpr int64_t kFToC = 34;            // F: line = C: line − 34
inline constexpr int64_t kBToC = 17;            // B: line = C: line − 17
inline constexpr int kLinkLineLen = 16;         // F:, B: and A: lines, + CR
inline constexpr std::string_view kEndText = "End of Program";
inline constexpr char kCR = '\r';
inline constexpr char kEndOfFile = '\x1A';

// Signed decimal with a leading blank when not negative: " 3", "-1".
std::string decText(long long v);

// hh: one byte as exactly two upper-case hex digits; 4 digits: the last
// four digits of the value ("000" prefixed, rightmost 4 kept).
std::string hex2(unsigned v);
std::string hex4(unsigned v);

// The file name: "KIV_Spool.spl", or with the date and time
// "KIV_Spl" + mm_dd_yyyy_hh_mm_ss + ".spl" (every character below "A" that is
// not a digit becomes "_"). `date` is "mm-dd-yyyy", `time` "hh:mm:ss".
std::string spoolFileName(bool withDateTime, std::string_view date, std::string_view time);

// The format's byte positions are 32-bit: no spool file is longer.
inline constexpr uint64_t kMaxSpoolBytes = 0x7FFFFFFF;

// The replay's mark for code it has not seen, as four bytes FDh FFh FFh FFh.
inline constexpr uint32_t kUnseenCode = 0xFFFFFFFD;

}  // namespace kiv::spool
