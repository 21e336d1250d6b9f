#pragma once
// main() for tests that press keys into a window. Keyboard focus needs an
// active window, and test programs sharing one X display take it from one
// another; the offscreen platform gives each program windows of its own.
#include <QGuiApplication>
#include <QTest>

#define VINDREL_FOCUS_TEST_MAIN(TestObject)                                                        \
    int main(int argc, char** argv) {                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        QGuiApplication app(argc, argv);                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
