#pragma once
// dorvika-cli's commands, each given its arguments once the command line is checked; each returns
// the process's exit code.
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace dorvika::cli {

constexpr int kFailure = 1;
constexpr int kRefusedLink = 2;
constexpr int kNoLine = 3;
constexpr int kAccountError = 4;

// How long a command that changes the book waits for another one's write.
constexpr std::chrono::seconds kBookWait{30};

struct Folders
{
    QString data;
    QString core;
};

// Over the saved book and share links alone (book_commands.cpp).
int placeCommand(const QStringList &names);
int importCommand(const Folders &folders);
int linesCommand(const Folders &folders);
int bookCommand();
int outboundCommand(const QString &link, const QString &tag);
int configCommand(const Folders &folders, const std::optional<QString> &latencyFile, std::optional<int> desktopPort);

// Over the application controller, run on the event loop (controller_commands.cpp).
int measureCommand(const Folders &folders);
int versionCommand(const Folders &folders);
// killSwitch: for this run instead of settings.json's switch.
int upCommand(const Folders &folders, std::optional<bool> killSwitch);
// Whether the kill switch's block is in place ({"blocking":bool}); with lift, removes it.
int guardCommand(const Folders &folders, bool lift);
int signInCommand(const Folders &folders, const QString &email, bool registerAccount);
int logoutCommand(const Folders &folders);
int refreshCommand(const Folders &folders);
int accountCommand(const Folders &folders);
int subscribeCommand(const Folders &folders, const QString &address);
int subscriptionsCommand(const Folders &folders);
int updateCommand(const Folders &folders);

} // namespace dorvika::cli
