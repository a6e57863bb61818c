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

} // namespace dorvika::platform
