#pragma once

#include "services/printing/completion.h"
#include "services/printing/printer_link.h"

#include <QLowEnergyCharacteristic>
#include <QPointer>

class QLowEnergyController;
class QLowEnergyService;

// The printer link over Bluetooth Low Energy: connects to a printer by its address, writes to the
// first characteristic that accepts writes, in pieces that fit the connection's MTU. Every
// operation holds one lock, so two receipts never interleave on the paper.
class BlePrinterLink : public PrinterLink {
public:
    BlePrinterLink();
    ~BlePrinterLink() override;

    QCoro::Task<std::vector<PrinterDevice>> scan() override;
    QCoro::Task<bool> connect(QString address) override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<bool> write(QByteArray bytes) override;

    // Throws PrinterLinkError when this machine has no Bluetooth adapter.
    static void requireAdapter();

private:
    QCoro::Task<bool> _connect(QString address);
    bool _isConnected() const;
    void _drop();

    AsyncMutex _lock;
    QPointer<QLowEnergyController> _controller;
    QPointer<QLowEnergyService> _service;
    QString _address;
    QLowEnergyCharacteristic _characteristic;
};
