// The screens, clicked and typed as a user would, against a fixture server on 127.0.0.1 and a
// scripted position platform.

#include "appfonts.h"
#include "quicksetup.h"
#include "qmlregistration.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

QUICK_TEST_MAIN_WITH_SETUP(orvane_screens, QuickSetup)

