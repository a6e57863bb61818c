#pragma once

#include "model/lines.h"
#include "platform/saved_file.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace dorvika {

// lines.json in a data folder: the saved line book's text form.
QString linesFilePath(const QString &dataFolder);

// What the user is told when lines.json cannot be read, naming the file and the reason.
QString unreadableBookMessage(const QString &file, const QString &reason);

// What the user is told once when lines.json held no book and was copied aside to `copy`.
QString unreadableBookNotice(const QString &copy);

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

// Makes the data folder when it is missing, readable by its owner only: lines.json holds the lines'
// credentials. An existing folder is left as it is. False when it cannot be made.
bool ensureDataFolder(const QString &dataFolder);

// Whether the text is the form lines.json has (a JSON object). Other text decodes to the empty book.
bool holdsBook(const QString &text);

// When lines.json holds text that is no book, copies it beside itself as
// lines.json.unreadable-<date-time> (never over an earlier copy; an earlier copy with the same
// content is reused) and returns the copy's path. None when the file is a book, empty or missing.
// Throws UnreadableBook when it cannot be read or copied: it must then not be written over.
std::optional<QString> setAsideUnreadableBook(const QString &dataFolder);

// Writes atomically (platform::writeFileAtomically), so a crash or a full disk never leaves a
// truncated file or a changed one; readable by its owner only. Makes the folder when needed. Text
// that is no book is first set aside. False when the file could not be written; then `failure`, if
// given, says which file and why.
bool writeLinesFile(const QString &dataFolder, const QString &text, platform::WriteFailure *failure = nullptr);
// The same without setting aside what the file held: for a writer that knows the file holds a book
// (it read one, or wrote it itself) and that nobody else writes meanwhile.
bool replaceLinesFile(const QString &dataFolder, const QString &text, platform::WriteFailure *failure = nullptr);

// The book as lines.json holds it: the sign-in token protected for this user at rest. A token stored
// in the clear is still read; it is written protected at the next save. When the token cannot be
// protected in a form a later run can open, the account is left out of the text (it stays signed
// in for this run only).
QString encodeStoredBook(const LineBook &book);
// A protected token that cannot be opened any more (its key was lost) counts as no sign-in; then
// `signInLost` is set.
LineBook decodeStoredBook(const QString &text, bool *signInLost = nullptr);

} // namespace dorvika
