#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>
#include <stdexcept>

namespace dorvika::platform {

// Why a file the program owns could not be written.
struct WriteFailure
{
    QString file;
    int code = 0;  // the system's error number where one is known (ENOSPC…), else 0
    QString text;  // the system's own words ("No space left on device")

    // In Chinese first, the system's words after it: "磁盘满了（No space left on device）".
    QString reason() const;
    // What a screen shows for a change that was not kept: "没有保存：磁盘满了（No space left on device）".
    QString notSavedMessage() const;
};

// A change that was not kept because its file could not be written; the screen that asked shows
// message().
class NotSaved : public std::runtime_error
{
public:
    explicit NotSaved(WriteFailure failure)
        : std::runtime_error(failure.notSavedMessage().toStdString())
        , _failure(std::move(failure))
    {
    }
    const WriteFailure &failure() const { return _failure; }
    QString message() const { return _failure.notSavedMessage(); }

private:
    WriteFailure _failure;
};

// Replaces the file at `path` with `bytes`, atomically: a temporary file beside it (with `permissions`
// before any content), every write and the flush checked, synced to disk, then renamed over the old
// one. On failure the old file is left byte for byte, the temporary file is gone, and the reason is
// returned. Does not make the folder.
std::optional<WriteFailure> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                                QFileDevice::Permissions permissions = QFileDevice::ReadOwner
                                                                                       | QFileDevice::WriteOwner);

// What readSmallFile found at a path.
struct SmallFile
{
    enum class Kind { missing, regular, folder, other }; // other: a FIFO, a socket, a device…
    Kind kind = Kind::missing;
    // The whole content: only for a regular file of at most the limit that could be read.
    std::optional<QByteArray> bytes;
    // Why there are no bytes for an existing path, in the system's words or "larger than N bytes".
    QString problem;
};

// Reads a small file the program owns without ever blocking or taking much memory: only a regular
// file is opened (a FIFO, a device or a folder in its place is never read, and is opened, if at all,
// without waiting for a writer), and a file larger than `maxBytes` is not read at all.
SmallFile readSmallFile(const QString &path, qint64 maxBytes);

// Copies the regular file at `path` beside itself as <path>.unreadable-<yyyyMMdd-HHmmss>[-n], made new
// with owner-only access and never over an existing file, synced to disk; an earlier copy with the
// same content is reused. Returns the copy's path, or none with `failure` set (why the copy could not
// be made). For a file that cannot be used, before it is written over.
std::optional<QString> copyAside(const QString &path, WriteFailure *failure = nullptr);

} // namespace dorvika::platform
