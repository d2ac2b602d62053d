#pragma once

// Stand-ins for the printing platform: a printer link that records what it is asked to do, and a
// share sheet that records what it was handed.

#include "services/printing/printer_link.h"
#include "services/printing/share_sheet.h"

#include <QFile>

#include <set>
#include <vector>

namespace test {

class FakePrinterLink : public PrinterLink {
public:
    // What the link answers.
    std::vector<PrinterDevice> devices;
    bool scanFails = false;
    std::set<QString> reachable; // addresses a connect succeeds for
    bool connectThrows = false;
    bool writeSucceeds = true;

    // What it was asked.
    bool connected = false;
    QString connectedAddress;
    std::vector<QString> connectCalls;
    std::vector<QByteArray> writes;

    QCoro::Task<std::vector<PrinterDevice>> scan() override
    {
        if (scanFails) throw PrinterLinkError("Bluetooth tidak tersedia");
        std::vector<PrinterDevice> found = devices;
        co_return found;
    }

    QCoro::Task<bool> connect(QString address) override
    {
        connectCalls.push_back(address);
        if (connectThrows) throw PrinterLinkError("adapter error");
        if (!reachable.count(address)) co_return false;
        connected = true;
        connectedAddress = address;
        co_return true;
    }

    QCoro::Task<bool> isConnected() override { co_return connected; }

    QCoro::Task<bool> write(QByteArray bytes) override
    {
        if (!connected || !writeSucceeds) {
            connected = false;
            co_return false;
        }
        writes.push_back(bytes);
        co_return true;
    }
};

class FakeShareSheet : public ShareSheet {
public:
    struct Shared {
        QString filePath;
        QString fileName;
        QByteArray bytes; // the file as it was when handed over
        QString subject;  // empty when shared without one
        QString text;
    };
    std::vector<Shared> shared;

    QCoro::Task<> shareFile(QString filePath, QString fileName) override
    {
        record(filePath, fileName, {}, {});
        co_return;
    }

    QCoro::Task<> shareFile(QString filePath, QString fileName, QString subject, QString text) override
    {
        record(filePath, fileName, subject, text);
        co_return;
    }

private:
    void record(const QString& filePath, const QString& fileName, const QString& subject, const QString& text)
    {
        QFile file(filePath);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
        shared.push_back({filePath, fileName, bytes, subject, text});
    }
};

} // namespace test
