#include "connectwarnings.h"

#include <QRegularExpression>
#include <QtTest>

void failOnConnectWarnings() {
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("^(QObject::connect|QMetaObject::connectSlotsByName)")));
}
