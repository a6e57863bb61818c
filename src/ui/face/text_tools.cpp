#include "ui/face/text_tools.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <limits>
#include <utility>

namespace dorvika {

namespace {

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Whether text[from, to) is one regional indicator alone.
bool loneRegionalIndicator(const QString &text, qsizetype from, qsizetype to)
{
    const QStringView part = QStringView(text).sliced(from, to - from);
    const auto codes = part.toUcs4();
    return codes.size() == 1 && isRegionalIndicator(codes.front());
}

// Where the text ends after `count` grapheme clusters, and how many it holds up to there. Qt 6.4
// splits a flag into its two regional indicators after some emoji sequences: lone indicators are
// paired up again here.
std::pair<qsizetype, int> graphemeEnd(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    bool openIndicator = false; // the last cluster is a lone indicator waiting for its pair
    while (seen < count || openIndicator) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        const bool lone = loneRegionalIndicator(text, end, next);
        if (openIndicator && lone) {
            end = next; // the second half of the flag already counted
            openIndicator = false;
            continue;
        }
        if (seen >= count)
            break;
        openIndicator = lone;
        end = next;
        ++seen;
    }
    return {end, seen};
}

} // namespace

int TextTools::graphemeCount(const QString &text) const
{
    return graphemeEnd(text, std::numeric_limits<int>::max()).second;
}

QString TextTools::firstGraphemes(const QString &text, int count) const
{
    return text.left(graphemeEnd(text, count).first);
}

QString TextTools::clipboardText() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

void TextTools::setClipboardText(const QString &text) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace dorvika

