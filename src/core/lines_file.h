#pragma once

#include "model/lines.h"

#include <QString>
#include <stdexcept>

namespace dorvika {

// lines.json in a data folder: the saved line book's text form.
QString linesFilePath(const QString &dataFolder);

// What the user is told when lines.json cannot be read, naming the file and the reason.
QString unreadableBookMessage(const QString &file, const QString &reason);

// lines.json exists but cannot be read (no permission, a folder in its place, a read error).
class UnreadableBook : public std::runtime_error
{
public:
    UnreadableBook(QString file, QString reason);
    const QString &file() const { return _file; }
    const QString &reason() const { return _reason; }

private:
    QString _file;
    QString _reason;
};

// The file's text; "{}" (the empty book) when there is no file. Throws UnreadableBook when it exists
// and cannot be read: it must then never be written over.
QString readLinesFile(const QString &dataFolder);

// Writes atomically (temporary file, flush, rename), so a crash or a full disk never leaves a
// truncated file. Makes the folder when needed. False when the file could not be written.
bool writeLinesFile(const QString &dataFolder, const QString &text);

// The book as lines.json holds it: the sign-in token protected for this user at rest. A token stored
// in the clear is still read; it is written protected at the next save.
QString encodeStoredBook(const LineBook &book);
LineBook decodeStoredBook(const QString &text);

} // namespace dorvika
