#pragma once
// dorvika-cli's standard streams: UTF-8 text, a line at a time.
#include <QString>

namespace dorvika::cli {

void printLine(const QString &text);
void printError(const QString &text);

// All of standard input.
QString readStandardInput();
// The first line of standard input, without its line end.
QString readFirstInputLine();

} // namespace dorvika::cli
