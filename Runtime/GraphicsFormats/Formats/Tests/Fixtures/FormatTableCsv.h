#pragma once
// Reads the CSV files transcribe_format_tables.py wrote from the format tables' Markdown:
// rows of text cells (quoted cells may hold commas), the header row first.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morix::test
{
using CsvRow = std::vector<std::string>;

inline CsvRow SplitCsvLine(const std::string& line)
{
    CsvRow cells(1);
    bool quoted = false;
    for (char c : line)
    {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back().push_back(c);
    }
    return cells;
}

// The rows below the header; empty when the file cannot be read.
inline std::vector<CsvRow> ReadFormatTable(const std::string& fileName)
{
    std::ifstream file(std::string(MORIX_FORMAT_TABLES_FOLDER) + "/" + fileName);
    std::vector<CsvRow> rows;
    std::string line;
    bool header = true;
    while (std::getline(file, line))
    {
        if (header)
        {
            header = false;
            continue;
        }
        if (!line.empty())
            rows.push_back(SplitCsvLine(line));
    }
    return rows;
}

// "Packed, Normalized, Unsigned" as its words.
inline std::vector<std::string> SplitList(const std::string& cell)
{
    std::vector<std::string> words;
    std::stringstream stream(cell);
    std::string word;
    while (std::getline(stream, word, ','))
    {
        const size_t begin = word.find_first_not_of(' ');
        if (begin != std::string::npos)
            words.push_back(word.substr(begin, word.find_last_not_of(' ') - begin + 1));
    }
    return words;
}
} // namespace morix::test
