#pragma once

#include <QLockFile>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace dorvika {

// Who changes the saved book of a data folder. The app holds app.lock for as long as it runs and
// saves whenever it likes; a dorvika-cli command that changes the book holds lines.lock for its
// read-modify-write, and refuses while the app runs (the app would overwrite its change).
QString appLockFile(const QString &dataFolder);
QString bookLockFile(const QString &dataFolder);

// Whether the app runs on this data folder.
bool appRunsOn(const QString &dataFolder);

// Waits, at most `limit`, until no dorvika-cli command holds the book.
QCoro::Task<> waitForBookWriters(QString dataFolder, std::chrono::milliseconds limit);

// The book of a data folder, taken for one read-modify-write; released when destroyed.
class BookLock
{
public:
    // Waits at most `wait` for another command's write. Throws BookBusy when the book cannot be
    // taken or the app runs on the folder.
    BookLock(const QString &dataFolder, std::chrono::milliseconds wait);

private:
    std::unique_ptr<QLockFile> _lock;
};

class BookBusy : public std::runtime_error
{
public:
    explicit BookBusy(const QString &message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

} // namespace dorvika
