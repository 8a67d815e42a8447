#include "lea/ListingText.h"

namespace kiv::lea {

DisText listingRowText(uint32_t byteAdr, uint16_t CtrlWord, uint16_t OperWord) {
    DisText decoded = DisLine(CtrlWord, OperWord);
    std::string row;
    row.reserve(20 + decoded.ColumnText.size());
    row += text::hexFixed(byteAdr, 4);
    row += "{:";
    row += text::hexFixed(byteAdr / 4, 3);
    row += "{";
    row += text::hexFixed(CtrlWord, 4);
    row += text::hexFixed(OperWord, 4);
    row += "{";
    row += decoded.ColumnText;
    decoded.ColumnText = std::move(row);
    return decoded;
}

std::string renderPlain(std::string_view columnText) {
    if (!columnText.empty() && columnText.back() == '}') columnText.remove_suffix(1);
    std::string out;
    out.reserve(columnText.size() + 16);
    for (char c : columnText) {
        if (c == '{') out += "  ";
        else out.push_back(c);
    }
    return out;
}

std::vector<std::string_view> splitColumns(std::string_view columnText) {
    if (!columnText.empty() && columnText.back() == '}') columnText.remove_suffix(1);
    std::vector<std::string_view> cols;
    size_t start = 0;
    for (size_t pos = columnText.find('{'); pos != std::string_view::npos;
         pos = columnText.find('{', start)) {
        cols.push_back(columnText.substr(start, pos - start));
        start = pos + 1;
    }
    cols.push_back(columnText.substr(start));
    return cols;
}

}  // namespace kiv::lea
