/*
 * Drives a Bluetooth Low Energy printer through Qt's Bluetooth classes. scan runs a discovery
 * agent until it finishes, fails or times out, and collects named devices once each. connect
 * creates a central controller, connects, discovers services and keeps the first service that has
 * a writable characteristic. write then sends bytes to that characteristic in MTU-sized chunks.
 * The controller, service, characteristic and address are shared state set only on a successful
 * connect and cleared together by _drop. scan, connect and write each hold _lock for their whole
 * run, and write returns false until connect has succeeded.
 */
#include "modules/printer_bluetooth/ble_printer_link.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <set>

using namespace std::chrono_literals;

namespace {

constexpr auto kScanTime = 5s;
constexpr auto kScanGrace = 3s; // beyond the scan time, for an agent that never reports finished
constexpr auto kConnectTimeout = 10s;
constexpr auto kDiscoveryTimeout = 10s;
constexpr auto kChunkTimeout = 5s;
// ATT header bytes that a write request takes out of the MTU.
constexpr int kAttHeader = 3;
// Floor for the chunk size when the controller reports a small MTU.
constexpr int kMinimumChunk = 20;

// Finishes `done` after `timeout` unless it finished before.
void finishAfter(Completion* done, std::chrono::milliseconds timeout)
{
    // The timer uses `done` as its context, so if the Completion on a finished coroutine frame is
    // gone first, the timeout does nothing.
    QTimer::singleShot(timeout, done, [done] { done->finish(); });
}

// Either write kind counts, and write later picks the mode from the same flags.
bool isWritable(const QLowEnergyCharacteristic& characteristic)
{
    const auto properties = characteristic.properties();
    return properties.testFlag(QLowEnergyCharacteristic::Write)
           || properties.testFlag(QLowEnergyCharacteristic::WriteNoResponse);
}

} // namespace

BlePrinterLink::BlePrinterLink() = default;

BlePrinterLink::~BlePrinterLink()
{
    // The process-wide link dies after the application object: its Qt objects are gone with it.
    if (QCoreApplication::instance()) _drop();
}

void BlePrinterLink::requireAdapter()
{
    // Only checks that some adapter exists, not whether it is powered on.
    if (QBluetoothLocalDevice::allDevices().isEmpty())
        throw PrinterLinkError("Bluetooth tidak tersedia: perangkat ini tidak memiliki adaptor Bluetooth");
}

// Clears state so _isConnected turns false at once, then tears down the Qt objects with
// deleteLater because this can run inside the controller's own disconnected handler. The
// controller's disconnect() removes every signal connection first, so disconnectFromDevice cannot
// re-enter _drop through that handler.
void BlePrinterLink::_drop()
{
    _characteristic = {};
    if (_service) _service->deleteLater();
    _service = nullptr;
    if (_controller) {
        _controller->disconnect();
        _controller->disconnectFromDevice();
        _controller->deleteLater();
    }
    _controller = nullptr;
    _address.clear();
}

QCoro::Task<std::vector<PrinterDevice>> BlePrinterLink::scan()
{
    auto guard = co_await _lock.lock();
    requireAdapter();

    auto agent = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
    // Qt takes this timeout in milliseconds: 5s becomes 5000.
    agent->setLowEnergyDiscoveryTimeout(static_cast<int>(std::chrono::milliseconds(kScanTime).count()));
    Completion done;
    std::vector<PrinterDevice> devices;
    std::set<QString> seen;
    QString error;

    // Every connection uses `done` as context, and `done` is destroyed before `agent`, so signals
    // during the agent's teardown no longer reach these lambdas, which capture locals by
    // reference.
    QObject::connect(agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, &done,
                     [&](const QBluetoothDeviceInfo& info) {
                         const QString address = info.address().toString();
                         // Unnamed devices are skipped, and a repeated address keeps the first
                         // entry seen.
                         if (info.name().trimmed().isEmpty() || !seen.insert(address).second) return;
                         devices.push_back({info.name(), address});
                     });
    QObject::connect(agent.get(), &QBluetoothDeviceDiscoveryAgent::finished, &done, &Completion::finish);
    QObject::connect(agent.get(), &QBluetoothDeviceDiscoveryAgent::canceled, &done, &Completion::finish);
    QObject::connect(agent.get(), &QBluetoothDeviceDiscoveryAgent::errorOccurred, &done,
                     [&](QBluetoothDeviceDiscoveryAgent::Error) {
                         error = agent->errorString();
                         done.finish();
                     });
    // Hard stop at 8 seconds in all.
    finishAfter(&done, kScanTime + kScanGrace);
    agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    co_await done.wait();
    // Stops an agent that is still running when the timeout, rather than the agent, ended the
    // wait.
    agent->stop();
    // An error discards any devices found before it.
    if (!error.isEmpty()) throw PrinterLinkError("Pemindaian Bluetooth gagal: " + error.toStdString());
    co_return devices;
}

QCoro::Task<bool> BlePrinterLink::isConnected()
{
    co_return _isConnected();
}

bool BlePrinterLink::_isConnected() const
{
    // All four must hold: a controller that dropped its link, or a lost service, makes this false
    // even before _drop runs.
    return _controller && _service && _characteristic.isValid()
           && _controller->state() != QLowEnergyController::UnconnectedState;
}

QCoro::Task<bool> BlePrinterLink::connect(QString address)
{
    auto guard = co_await _lock.lock();
    const bool connected = co_await _connect(std::move(address));
    co_return connected;
}

QCoro::Task<bool> BlePrinterLink::_connect(QString address)
{
    // Reuses the link only for the same address, compared case-insensitively, so "aa:bb:…" matches
    // "AA:BB:…"; any other call drops the current link first, even when the new address is then
    // rejected.
    if (_isConnected() && _address.compare(address, Qt::CaseInsensitive) == 0) co_return true;
    _drop();
    requireAdapter();
    const QBluetoothAddress target(address);
    // Unparsable address text gives false rather than an exception.
    if (target.isNull()) co_return false;

    QBluetoothDeviceInfo info(target, QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    // A QPointer, so each check after an await sees a controller that was deleted meanwhile as
    // null.
    QPointer<QLowEnergyController> controller = QLowEnergyController::createCentral(info);
    if (!controller) co_return false;
    // Tears down a controller that was never stored in _controller and returns false, so
    // `co_return giveUp()` reads as failure.
    auto giveUp = [&controller] {
        if (controller) {
            controller->disconnect();
            controller->disconnectFromDevice();
            controller->deleteLater();
        }
        return false;
    };

    {
        Completion connected;
        bool ok = false;
        // Only the connected signal sets ok: an error, a disconnect or the timeout ends the wait
        // as a failure.
        QObject::connect(controller, &QLowEnergyController::connected, &connected, [&] {
            ok = true;
            connected.finish();
        });
        QObject::connect(controller, &QLowEnergyController::errorOccurred, &connected, &Completion::finish);
        QObject::connect(controller, &QLowEnergyController::disconnected, &connected, &Completion::finish);
        finishAfter(&connected, kConnectTimeout);
        controller->connectToDevice();
        co_await connected.wait();
        if (!ok || !controller) co_return giveUp();
    }
    {
        Completion discovered;
        bool ok = false;
        // Same pattern for service discovery, with its own timeout.
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, &discovered, [&] {
            ok = true;
            discovered.finish();
        });
        QObject::connect(controller, &QLowEnergyController::errorOccurred, &discovered, &Completion::finish);
        QObject::connect(controller, &QLowEnergyController::disconnected, &discovered, &Completion::finish);
        finishAfter(&discovered, kDiscoveryTimeout);
        controller->discoverServices();
        co_await discovered.wait();
        if (!ok || !controller) co_return giveUp();
    }

    const auto uuids = controller->services();
    // Services are tried one by one in the order Qt reports them; the first with a writable
    // characteristic wins and later ones are never examined.
    for (const auto& uuid : uuids) {
        if (!controller) co_return giveUp();
        QPointer<QLowEnergyService> service = controller->createServiceObject(uuid, controller);
        if (!service) continue;
        Completion details;
        QObject::connect(service, &QLowEnergyService::stateChanged, &details,
                         [&](QLowEnergyService::ServiceState state) {
                             if (state == QLowEnergyService::RemoteServiceDiscovered) details.finish();
                         });
        QObject::connect(service, &QLowEnergyService::errorOccurred, &details, &Completion::finish);
        finishAfter(&details, kDiscoveryTimeout);
        service->discoverDetails();
        co_await details.wait();
        // A service that was deleted, failed or timed out before reaching RemoteServiceDiscovered
        // is skipped.
        if (!service || service->state() != QLowEnergyService::RemoteServiceDiscovered) {
            if (service) service->deleteLater();
            continue;
        }
        const auto characteristics = service->characteristics();
        const auto writable = std::find_if(characteristics.begin(), characteristics.end(), isWritable);
        if (writable == characteristics.end()) {
            service->deleteLater();
            continue;
        }
        // Shared state is assigned only here, after every check has passed.
        _controller = controller;
        _service = service;
        _characteristic = *writable;
        _address = address;
        // The printer switched off or went out of range: the next print reconnects.
        QObject::connect(controller, &QLowEnergyController::disconnected, controller, [this, controller] {
            // The comparison keeps a disconnect from an older controller from tearing down a newer
            // link.
            if (_controller == controller) _drop();
        });
        co_return true;
    }
    // No service had a writable characteristic.
    co_return giveUp();
}

QCoro::Task<bool> BlePrinterLink::write(QByteArray bytes)
{
    auto guard = co_await _lock.lock();
    if (!_isConnected()) co_return false;

    // When a characteristic offers both kinds, writes with response are used.
    const bool withResponse = _characteristic.properties().testFlag(QLowEnergyCharacteristic::Write);
    const auto mode = withResponse ? QLowEnergyService::WriteWithResponse : QLowEnergyService::WriteWithoutResponse;
    // With the common default MTU of 23 a chunk is 20 bytes; with an MTU of 185 it is 182.
    const int chunkSize = std::max(kMinimumChunk, _controller->mtu() - kAttHeader);

    // For 50 bytes and 20-byte chunks the offsets are 0, 20 and 40, and the last chunk holds 10
    // bytes.
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunkSize) {
        // The service can be deleted during an await, for example by a disconnect that runs _drop.
        if (!_service || !_characteristic.isValid()) {
            _drop();
            co_return false;
        }
        const QByteArray chunk = bytes.mid(offset, chunkSize);
        if (withResponse) {
            Completion written;
            bool ok = false;
            // Waits for each acknowledgement before the next chunk; on an error or after 5 seconds
            // the link is dropped, and chunks already sent stay printed.
            QObject::connect(_service, &QLowEnergyService::characteristicWritten, &written,
                             [&](const QLowEnergyCharacteristic&, const QByteArray&) {
                                 ok = true;
                                 written.finish();
                             });
            QObject::connect(_service, &QLowEnergyService::errorOccurred, &written, &Completion::finish);
            finishAfter(&written, kChunkTimeout);
            _service->writeCharacteristic(_characteristic, chunk, mode);
            co_await written.wait();
            if (!ok) {
                _drop();
                co_return false;
            }
        } else {
            _service->writeCharacteristic(_characteristic, chunk, mode);
            // No acknowledgement comes back: give the stack a turn so it can drain its queue.
            co_await QCoro::sleepFor(5ms);
            // Without acknowledgements, the service error state after the pause is the only sign
            // of failure.
            if (!_service || _service->error() != QLowEnergyService::NoError) {
                _drop();
                co_return false;
            }
        }
    }
    co_return true;
}
