#pragma once

#include <QLockFile>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace dorvika {

// Who changes the saved book of a data folder. The app holds app.lock for as long as it runs and
// saves whenever it likes; a dorvika-cli command that changes the book holds lines.lock for its
// read-modify-write, and refuses while the app runs (the app would overwrite its change).
QString appLockFile(const QString &dataFolder);
QString bookLockFile(const QString &dataFolder);

// Whether the app runs on this data folder. Throws BookBusy when app.lock cannot be used, since
// then nobody can tell.
bool appRunsOn(const QString &dataFolder);

// Throws BookBusy when the app runs on the folder (or app.lock cannot be used): a command checks
// this under lines.lock right before it writes the book.
void refuseWhileAppRuns(const QString &dataFolder);

// What a command says when the app runs on its data folder.
QString appRunsMessage();

// Whether a dorvika-cli command holds the book now. A lines.lock that cannot be used is no command.
bool commandHoldsBook(const QString &dataFolder);

// The book of a data folder, taken for one read-modify-write; released when destroyed.
class BookLock
{
public:
    // Waits at most `wait` for another command's write. Throws BookBusy when the book cannot be
    // taken, its lock cannot be used or the app runs on the folder.
    BookLock(const QString &dataFolder, std::chrono::milliseconds wait);

    // The same, waiting on the event loop; none as soon as `stopped` says so.
    static QCoro::Task<std::unique_ptr<BookLock>> take(QString dataFolder, std::chrono::milliseconds wait,
                                                       std::function<bool()> stopped);

private:
    explicit BookLock(const QString &dataFolder);
    // One attempt: true once taken, false while another command holds the book.
    bool _tryTake();

    QString _dataFolder;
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
