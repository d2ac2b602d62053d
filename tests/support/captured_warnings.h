#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the warnings written while it lives; lines() keeps them until cleared.
struct CapturedWarnings {
    CapturedWarnings() { previous = qInstallMessageHandler(&CapturedWarnings::handle); }
    ~CapturedWarnings() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg) lines() << text;
    }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    QtMessageHandler previous = nullptr;
};
