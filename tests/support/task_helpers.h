#pragma once

#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace dorvika::testing {

// Runs the event loop until the task completes (at most timeoutMs) and returns its result.
template<typename T>
T finish(QCoro::Task<T> task, int timeoutMs = 10000)
{
    const bool done = QTest::qWaitFor([&task] { return task.isReady(); }, timeoutMs);
    if (!done)
        throw std::runtime_error("task did not finish in time");
    return QCoro::waitFor(task);
}

} // namespace dorvika::testing
