// The yardstick for importing lines: the links' JSON form parsed and the book's JSON written with
// nlohmann::json alone, with nothing checked and the file written in place.
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

inline bool bareParseAndWrite(const std::string &linesJson, const std::string &bookPath)
{
    nlohmann::json book{{"choice", "auto"},   {"recent", nlohmann::json::array()},
                        {"chinaDirect", true}, {"threatBlock", true},
                        {"adBlock", false},    {"onboarded", false}};
    book["lines"] = nlohmann::json::parse(linesJson);
    std::ofstream out(bookPath, std::ios::binary | std::ios::trunc);
    out << book.dump();
    return bool(out);
}
