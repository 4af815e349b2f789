#include "support/ranking_bytes.h"

std::string RankingBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

std::string RankingLine(int percent, const std::string& name) {
    std::string head = std::to_string(percent);
    head.insert(0, 3 - head.size(), ' ');
    return head + "% " + std::string(33 - name.size(), '.') + name;
}
