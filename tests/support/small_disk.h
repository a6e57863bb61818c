#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A small disk of its own for full-disk tests: a tmpfs of a given size mounted over a temporary folder
// in a mount namespace private to this test process, so nothing outside the process sees it and
// nothing is left mounted when the process dies. It needs root (CAP_SYS_ADMIN); where it cannot be
// made, `available()` is false and the test skips. Make it on the main thread: the namespace is that
// thread's (and its child processes').
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes = 256 * 1024)
    {
        if (!_dir.isValid() || !privateMounts())
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        _mounted = ::mount("tmpfs", QFile::encodeName(_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (_mounted)
            ::umount2(QFile::encodeName(_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool available() const { return _mounted; }
    QString path() const { return _dir.path(); }
    QString filePath(const QString &name) const { return QDir(_dir.path()).filePath(name); }

    // Takes every free byte but `keep`, so that a write of more fails with "No space left on device".
    void fill(qint64 keep = 0)
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 1 << 20 && filler.write(block) == block.size(); ++i) {
        }
        for (int i = 0; i < 4096 && filler.write("x", 1) == 1; ++i) {
        }
        filler.close();
        if (keep > 0)
            filler.resize(std::max<qint64>(0, filler.size() - keep));
    }
    // Gives the space back.
    void release() { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    static bool privateMounts()
    {
        static const bool made = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
                                 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return made;
    }

    QTemporaryDir _dir;
    bool _mounted = false;
};
