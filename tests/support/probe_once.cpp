// Runs one latency probe and prints its result ("none" or the milliseconds), so that a test can run
// a probe inside a network namespace of its own: probe_once <share link> <time-out in ms>.
#include "core/latency.h"
#include "run_task.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const dorvika::Line line{QStringLiteral("probe"), QString::fromUtf8(argv[1]), std::nullopt, false};
    const auto ms = dorvika::test::runTask(dorvika::handshakeMs(line, std::chrono::milliseconds(atoi(argv[2]))));
    std::printf("%s\n", ms ? QByteArray::number(*ms).constData() : "none");
    return 0;
}
