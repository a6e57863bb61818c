#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace dorvika::platform {

// One copy of the program per user. The first copy claims the instance and hears when a later copy
// starts; a later copy asks the first to come forward and then ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy, which keeps the claim until it ends. False when another copy runs:
    // that copy has then been asked to restore and raise its window (Windows: done from here).
    bool claim();

signals:
    // Another copy started: restore and raise the window.
    void raiseRequested();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace dorvika::platform
