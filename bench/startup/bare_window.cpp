// The yardstick for the program's start: a bare Qt Quick window of the program's size, one Window
// and one Rectangle, built with the same Qt and flags.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 430; height: 860; visible: true; title: "bare"; color: "#F4F3F5"
    Rectangle { x: 40; y: 40; width: 350; height: 780; radius: 16; color: "#3D5AFE" }
}
)");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
