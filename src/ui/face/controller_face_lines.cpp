// Operations on the lines, the delivered lines (feed and membership), the account and the book's
// switches, as QML asks for them.
#include "ui/face/controller_face.h"

#include "ui/face/controller_face_values.h"

#include "import/line_file.h"
#include "platform/folders.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroQml>

#include <exception>

using namespace Qt::StringLiterals;

namespace dorvika {

using namespace face;

namespace {

// For an operation on a line that is no longer in the book.
QCoro::Task<> nothingToDo()
{
    co_return;
}

// {added, error}: how many lines were added, or the message to show.
QCoro::Task<QVariant> settleImport(QCoro::Task<int> task)
{
    // Both keys are filled in beforehand, so QML finds them however the task ends; after a
    // failure, added is still 0.
    QVariantMap result{{u"added"_s, 0}, {u"error"_s, QString()}};
    try {
        const int added = co_await task;
        result[u"added"_s] = added;
    } catch (const std::exception &error) {
        result[u"error"_s] = failureMessage(error);
    }
    co_return result;
}

// {stored, error, loginExpired}: an expired sign-in is told apart, since it is shown even to a
// screen that keeps other failures quiet.
QCoro::Task<QVariant> settleRefresh(QCoro::Task<bool> task)
{
    QVariantMap result{{u"stored"_s, false}, {u"error"_s, QString()}, {u"loginExpired"_s, false}};
    try {
        const bool stored = co_await task;
        result[u"stored"_s] = stored;
    } catch (const AccountError &error) {
        // Handlers are tried in order, so this one stands ahead of the general one: only here can
        // loginExpired be filled in from the error.
        result[u"error"_s] = error.message();
        result[u"loginExpired"_s] = error.loginExpired();
    } catch (const std::exception &error) {
        result[u"error"_s] = failureMessage(error);
    }
    co_return result;
}

// Nothing to import, and why.
QCoro::Task<QVariant> refused(QString message)
{
    // The message is taken by value so that the coroutine has its own copy; the result it comes
    // from is a local of the caller and is gone once that returns.
    co_return QVariantMap{{u"added"_s, 0}, {u"error"_s, message}};
}

// "" when every subscription was updated, else each failed one's name and why, a line each.
QCoro::Task<QVariant> settleUpdates(QCoro::Task<QHash<QString, QString>> task, QHash<QString, QString> names)
{
    QStringList said;
    try {
        const QHash<QString, QString> failures = co_await task;
        // The hash is keyed by address. A subscription with no entry in names is shown by its
        // address instead, so a failure is still reported.
        for (auto it = failures.cbegin(); it != failures.cend(); ++it)
            said.append(u"「%1」没有更新：%2"_s.arg(names.value(it.key(), it.key()), it.value()));
    } catch (const std::exception &error) {
        said.append(failureMessage(error));
    }
    // QHash iterates in no fixed order, so sorting keeps the same failures in the same sequence
    // each time. Two failures give two lines with one newline between them, and an empty list
    // joins to "".
    said.sort();
    co_return said.join(u'\n');
}

} // namespace

QCoro::QmlTask ControllerFace::importFileAsync(const QUrl &file)
{
    const LinksOrWhy found = linksInFile(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (const auto *why = std::get_if<NoLinks>(&found))
        return refused(why->message);
    // std::get throws when the variant holds something else, so the NoLinks case has to be
    // returned before this.
    return settleImport(_controller->importText(std::get<LinksFound>(found).links));
}

QCoro::QmlTask ControllerFace::importClipboardAsync()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // Both the clipboard and its data can be null; text is then empty and the first test below
    // sends it down the text path.
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    const QString text = data && data->hasText() ? data->text() : QString();
    // Text wins unless there is a picture and the text beside it holds no links. With an image and
    // a plain web address, the image is read; with an image and a share link, the link is
    // imported. An empty clipboard also goes this way, with empty text, which leaves the answer to
    // importText.
    if (!data || !data->hasImage() || !decodeSubscription(text).isEmpty())
        return settleImport(_controller->importText(text));
    // A picture without links beside it (a screenshot of a code; a browser adds its address).
    const LinksOrWhy found = linksInPicture(qvariant_cast<QImage>(data->imageData()));
    if (const auto *why = std::get_if<NoLinks>(&found))
        return refused(why->message);
    return settleImport(_controller->importText(std::get<LinksFound>(found).links));
}

QCoro::QmlTask ControllerFace::subscribeAsync(const QString &address)
{
    return settleImport(_controller->subscribe(address));
}

QCoro::QmlTask ControllerFace::updateSubscriptionAsync(const QString &address)
{
    return settle(_controller->updateSubscription(address));
}

QCoro::QmlTask ControllerFace::updateSubscriptionsAsync()
{
    // The names are collected before the update starts and travel with the task by value, so a
    // failure can still be named if the book changes while the update runs.
    QHash<QString, QString> names;
    for (const Subscription &each : _controller->book().subscriptions)
        names.insert(each.address, each.name);
    return settleUpdates(_controller->updateSubscriptions(true), names);
}

QCoro::QmlTask ControllerFace::renameSubscriptionAsync(const QString &address, const QString &name)
{
    return settle(_controller->renameSubscription(address, name));
}

QCoro::QmlTask ControllerFace::removeSubscriptionAsync(const QString &address)
{
    return settle(_controller->removeSubscription(address));
}

QCoro::QmlTask ControllerFace::importTextAsync(const QString &text)
{
    return settleImport(_controller->importText(text));
}

QCoro::QmlTask ControllerFace::removeAsync(const QString &link)
{
    // QML holds only the link, so the line is looked up at each call. If it has left the book
    // meanwhile, the operation settles as "", the same as success, and no message is shown.
    const auto line = _controller->lineByLink(link);
    return settle(line ? _controller->remove(*line) : nothingToDo());
}

QCoro::QmlTask ControllerFace::renameAsync(const QString &link, const QString &name)
{
    const auto line = _controller->lineByLink(link);
    return settle(line ? _controller->rename(*line, name) : nothingToDo());
}

QCoro::QmlTask ControllerFace::placeAsync(const QString &link, const QString &cityId)
{
    const auto line = _controller->lineByLink(link);
    if (!line)
        return settle(nothingToDo());
    // An empty id from QML stands for no city and is passed as nullopt, so place is not given an
    // empty string as if it were an id.
    return settle(_controller->place(*line, cityId.isEmpty() ? std::nullopt : std::optional(cityId)));
}

QCoro::QmlTask ControllerFace::signInAsync(const QString &email, const QString &password, bool registerAccount)
{
    return settle(_controller->signIn(email, password, registerAccount));
}

QCoro::QmlTask ControllerFace::signOutAsync()
{
    return settle(_controller->signOut());
}

QCoro::QmlTask ControllerFace::refreshAccountAsync()
{
    // Uses settleRefresh rather than settle, so that the caller can tell an expired sign-in from
    // other failures and learns whether something was stored.
    return settleRefresh(_controller->refreshAccount());
}

QCoro::QmlTask ControllerFace::refreshFeedAsync()
{
    return settleRefresh(_controller->refreshFeed());
}

QCoro::QmlTask ControllerFace::setChinaDirectAsync(bool value)
{
    return settle(_controller->setChinaDirect(value));
}

QCoro::QmlTask ControllerFace::setThreatBlockAsync(bool value)
{
    return settle(_controller->setThreatBlock(value));
}

QCoro::QmlTask ControllerFace::setAdBlockAsync(bool value)
{
    return settle(_controller->setAdBlock(value));
}

QCoro::QmlTask ControllerFace::finishOnboardingAsync()
{
    return settle(_controller->finishOnboarding());
}

QString ControllerFace::missingCore() const
{
    // An empty folder means there is nothing to ask of the user, and the empty string returned
    // says so to QML.
    const QString folder = _controller->vpn().missingCoreFolder();
    if (folder.isEmpty())
        return {};
    // The two-argument arg() fills both places in one pass, so a folder whose name happens to
    // contain %1 or %2 is not substituted a second time.
    return u"请把 %1（和 geosite.dat、geoip.dat）放到 %2"_s.arg(platform::coreFileName(), folder);
}

QCoro::QmlTask ControllerFace::openCoreHelpAsync()
{
    // The face is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, which is destroyed as soon as this
    // statement ends. QPointer turns null if the face is deleted.
    return [](QPointer<ControllerFace> self) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const QString url = self->coreHelp();
        try {
            // The co_await has to be inside the try block; returning the task unawaited would let
            // its exception get past the handler. The face is not touched after this suspends.
            co_return co_await self->_controller->vpn().openUrl(url);
        } catch (const std::exception &) {
            co_return false; // no browser opener on this system
        }
    }(this);
}

QCoro::QmlTask ControllerFace::openMemberCentreAsync()
{
    return _controller->openMemberCentre(); // never fails: false when no browser opened
}

} // namespace dorvika
