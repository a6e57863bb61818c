#pragma once

#include <QString>
#include <optional>

namespace dorvika {

// lines.json in a data folder: the saved line book's text form.
QString linesFilePath(const QString &dataFolder);

// The file's text; none when it does not exist or cannot be read.
std::optional<QString> readLinesFile(const QString &dataFolder);

// Writes atomically (temporary file, flush, rename), so a crash or a full disk never leaves a
// truncated file. Makes the folder when needed. False when the file could not be written.
bool writeLinesFile(const QString &dataFolder, const QString &text);

} // namespace dorvika
