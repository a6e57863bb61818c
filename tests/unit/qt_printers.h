// Readable GoogleTest messages for Qt text: include in every file of a test executable that compares it.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
