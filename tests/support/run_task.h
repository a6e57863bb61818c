#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace dorvika::test {

namespace detail {

struct Nothing
{
};

template<typename T>
struct Outcome
{
    std::optional<std::conditional_t<std::is_void_v<T>, Nothing, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T> *outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace();
        } else {
            T value = co_await task;
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace detail

// Runs the event loop until the task completes and gives its result or raises its exception.
// A task still pending after `limit` ends the test run: it may refer to the test's objects.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QEventLoop loop;
    detail::Outcome<T> outcome;
    outcome.loop = &loop;
    auto settling = detail::settle(std::move(task), &outcome);
    if (!outcome.done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome.done)
        qFatal("a task did not complete within %lld ms", qlonglong(limit.count()));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Runs the event loop until the condition holds or `limit` passes; the condition's last value.
inline bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const QDeadlineTimer deadline(limit);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Counts the turns of the event loop while it lives: a 0 ms repeating timer that keeps firing
// only while nothing blocks the loop.
class LoopTicker
{
public:
    LoopTicker()
    {
        _timer.setInterval(0);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { ++_ticks; });
        _timer.start();
    }
    int ticks() const { return _ticks; }

private:
    QTimer _timer;
    int _ticks = 0;
};

} // namespace dorvika::test
