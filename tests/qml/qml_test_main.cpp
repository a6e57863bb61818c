// Qt Quick Test entry: the app's QML modules from the resources, the controller's types, and the
// fixture as the singleton Fixture of the module Dorvika.Testing.
#include "ui/face/controller_face.h"
#include "core/licenses.h"
#include "fixture.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Dorvika_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_AppPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_MapPlugin)

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        // The sign-in token's key of the tests goes to a folder of this run, never the user's own.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qunsetenv("DORVIKA_THEME");
        dorvika::registerLicences();
        dorvika::registerControllerFaceTypes();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterSingletonInstance("Dorvika.Testing", 1, 0, "Fixture", new dorvika::test::Fixture(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(dorvika_qml, Setup)

#include "qml_test_main.moc"
