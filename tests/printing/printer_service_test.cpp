/*
 * Drives PrinterService against a fake link to fix when it connects, writes, remembers a printer
 * and reports failure. It also covers logo download and caching, address checks, the real
 * Bluetooth link on a machine without an adapter, and the process-wide link made at first use. The
 * fixture points the temporary folder at a fresh directory per test and gives preferences a
 * throwaway home, so the saved printer, logo cache and PDF stay within one test. Each service call
 * is waited on with test::await, and expectations then read what the fake recorded in connectCalls
 * and writes.
 */
#include "modules/printer_bluetooth/ble_printer_link.h"
#include "services/printing/printer_service.h"
#include "services/printing/thermal_receipt.h"
#include "utils/image_paths.h"
#include "utils/preferences.h"

#include "printing/logo_server.h"
#include "support/await.h"
#include "support/fake_printer_link.h"
#include "support/module_guard.h"
#include "support/temp_home.h"

#include <QBluetoothLocalDevice>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two well-formed addresses: kSaved plays the remembered printer and kOther a different one, so
// tests can tell which was connected or saved.
const QString kSaved = QStringLiteral("AA:BB:CC:DD:EE:01");
const QString kOther = QStringLiteral("AA:BB:CC:DD:EE:02");

// Preferences and the temporary folder (the logo cache, the PDF) point at fresh folders.
class PrinterServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is kept for TearDown; a null QByteArray means TMPDIR was unset and is
        // unset again there.
        _savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", _tmp.path().toUtf8());
    }
    void TearDown() override
    {
        if (_savedTmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", _savedTmp);
    }

    // A sale with the logo off, so buildThermalReceipt(sale(), std::nullopt) gives exactly the
    // bytes a print should write.
    static ReceiptInputs sale()
    {
        ReceiptInputs inputs;
        inputs.transaction.id = 42;
        inputs.transaction.total = 10000;
        inputs.transaction.createdAt = QDateTime(QDate(2026, 12, 13), QTime(21, 5));
        TransactionItem item;
        item.menuName = "Es Teh";
        item.quantity = 2;
        item.price = 5000;
        inputs.transaction.items = {item};
        inputs.storeName = "Warung Tavelo";
        inputs.showLogo = false;
        inputs.paid = 10000;
        inputs.cashierName = "Sari";
        return inputs;
    }

    static QByteArray png(QColor colour)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        image.save(&buffer, "PNG");
        return bytes;
    }

    test::TempHome _home;
    QTemporaryDir _tmp;
    QByteArray _savedTmp;
    // The service and the test share the fake, so the test can set its switches and read back what
    // the service did.
    std::shared_ptr<test::FakePrinterLink> _link = std::make_shared<test::FakePrinterLink>();
    // Declared after _link, so the fake already exists when the service is built.
    PrinterService _service{_link, nullptr};
};

TEST_F(PrinterServiceTest, NothingConnectedAndNothingRememberedPrintsNothing)
{
    // No connection and no saved key: printReceipt answers false without even trying a connect.
    EXPECT_FALSE(test::await(_service.printReceipt(sale())));
    EXPECT_TRUE(_link->connectCalls.empty());
    EXPECT_TRUE(_link->writes.empty());

    test::await(_service.printTest());
    EXPECT_TRUE(_link->writes.empty());
}

TEST_F(PrinterServiceTest, AConnectedPrinterTakesTheReceiptInOneWrite)
{
    _link->connected = true;
    // The saved key names another printer, yet a link that is already connected is used as it is,
    // with no reconnect.
    Preferences::setString(PrinterService::savedPrinterKey, kOther);
    EXPECT_TRUE(test::await(_service.printReceipt(sale())));
    EXPECT_TRUE(_link->connectCalls.empty());
    ASSERT_EQ(_link->writes.size(), 1u);
    EXPECT_EQ(_link->writes[0], buildThermalReceipt(sale(), std::nullopt));
}

TEST_F(PrinterServiceTest, TheRememberedPrinterIsReconnected)
{
    Preferences::setString(PrinterService::savedPrinterKey, kSaved);
    // reachable lists the addresses the fake accepts a connect to.
    _link->reachable = {kSaved};
    EXPECT_TRUE(test::await(_service.printReceipt(sale())));
    EXPECT_EQ(_link->connectCalls, std::vector<QString>{kSaved});
    EXPECT_EQ(_link->writes.size(), 1u);
}

TEST_F(PrinterServiceTest, AFailedConnectionAnswersFalseAndKeepsTheRememberedPrinter)
{
    Preferences::setString(PrinterService::savedPrinterKey, kSaved);
    // kSaved is not reachable here, so the connect fails and nothing is written.
    EXPECT_FALSE(test::await(_service.printReceipt(sale())));
    EXPECT_TRUE(_link->writes.empty());

    EXPECT_FALSE(test::await(_service.connectThermal(kOther)));
    // A connect that throws is also turned into false rather than escaping.
    _link->connectThrows = true;
    EXPECT_FALSE(test::await(_service.connectThermal(kOther)));
    // Neither the refused nor the throwing connect to kOther replaced the remembered printer.
    EXPECT_EQ(Preferences::getString(PrinterService::savedPrinterKey), kSaved);
}

TEST_F(PrinterServiceTest, ASuccessfulTestPrintRemembersThePrinter)
{
    Preferences::setString(PrinterService::savedPrinterKey, kSaved);
    _link->reachable = {kOther};
    // A successful connectThermal stores the new address under savedPrinterKey before any test
    // page is printed.
    EXPECT_TRUE(test::await(_service.connectThermal(kOther)));
    EXPECT_EQ(Preferences::getString(PrinterService::savedPrinterKey), kOther);
    test::await(_service.printTest());
    ASSERT_EQ(_link->writes.size(), 1u);
    EXPECT_EQ(_link->writes[0], buildTestPage());
}

TEST_F(PrinterServiceTest, InitConnectionReconnectsQuietly)
{
    test::await(_service.initConnection());
    EXPECT_TRUE(_link->connectCalls.empty());

    Preferences::setString(PrinterService::savedPrinterKey, kSaved);
    // The first call had no saved key and made no attempt; this one tries kSaved and fails
    // silently; the next succeeds, so connectCalls ends at two.
    test::await(_service.initConnection()); // unreachable: no report
    _link->reachable = {kSaved};
    test::await(_service.initConnection());
    EXPECT_TRUE(_link->connected);
    EXPECT_EQ(_link->connectCalls.size(), 2u);
}

TEST_F(PrinterServiceTest, AFailedWriteIsReportedNotTakenForSuccess)
{
    _link->connected = true;
    _link->writeSucceeds = false;
    // A write that reports failure comes out as PrinterLinkError instead of printReceipt answering
    // true.
    EXPECT_THROW(test::await(_service.printReceipt(sale())), PrinterLinkError);
    // Set again so the test page also reaches the failing write.
    _link->connected = true;
    EXPECT_THROW(test::await(_service.printTest()), PrinterLinkError);
}

TEST_F(PrinterServiceTest, AReceiptWithAnEmojiIsPrintedWithAMarkInItsPlace)
{
    _link->connected = true;
    auto inputs = sale();
    inputs.cashierName = QString::fromUtf8("Sari 😀");
    EXPECT_TRUE(test::await(_service.printReceipt(inputs)));
    ASSERT_EQ(_link->writes.size(), 1u);
    // The expected bytes are the same receipt with "?" already put where the emoji was.
    inputs.cashierName = "Sari ?";
    EXPECT_EQ(_link->writes[0], buildThermalReceipt(inputs, std::nullopt));
}

TEST_F(PrinterServiceTest, TheScanIsTheLinksAnswer)
{
    _link->devices = {{"RPP02N", kSaved}, {"MTP-II", kOther}};
    // The scan result passes through unchanged, and a failing scan throws rather than answering an
    // empty list.
    EXPECT_EQ(test::await(_service.getBondedDevices()), _link->devices);
    _link->scanFails = true;
    EXPECT_THROW(test::await(_service.getBondedDevices()), PrinterLinkError);
}

TEST_F(PrinterServiceTest, ALogoThatIsNotFoundLeavesOnlyTheLogoOut)
{
    LogoServer server;
    _link->connected = true;
    auto inputs = sale();
    inputs.showLogo = true;
    // The server has no answer for this path, so it replies 404.
    inputs.logoPath = server.url("/missing/logo.png");
    EXPECT_TRUE(test::await(_service.printReceipt(inputs)));
    ASSERT_EQ(_link->writes.size(), 1u);
    // The receipt still prints, byte for byte the same as one with the logo off.
    EXPECT_EQ(_link->writes[0], buildThermalReceipt(sale(), std::nullopt));
    // A failed download leaves no cache file behind.
    EXPECT_FALSE(QFile::exists(PrinterService::logoCachePath(*inputs.logoPath)));
}

TEST_F(PrinterServiceTest, LogosAreCachedByTheirWholeAddress)
{
    LogoServer server;
    const QByteArray black = png(Qt::black);
    const QByteArray white = png(Qt::white);
    server.answers["/branch-1/logo.png"] = {200, black};
    server.answers["/branch-2/logo.png"] = {200, white};

    // Two branches whose logos share the last piece of their address keep their own logo.
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(server.url("/branch-1/logo.png"))), black);
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(server.url("/branch-2/logo.png"))), white);
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(server.url("/branch-1/logo.png"))), black);
    // The second request for branch-1 was served from the cache, so the server saw it only once.
    EXPECT_EQ(server.hits["/branch-1/logo.png"], 1);
    EXPECT_TRUE(QFile::exists(PrinterService::logoCachePath(server.url("/branch-1/logo.png"))));
    // Backslashes and ".." in the address do not take the cache file out of the temporary folder.
    EXPECT_TRUE(PrinterService::logoCachePath(server.url("/x/..\\..\\evil")).startsWith(QDir::tempPath()));
}

TEST_F(PrinterServiceTest, AnOversizedLogoIsRefused)
{
    LogoServer server;
    // A body of 6 MiB is refused: nothing comes back and nothing is cached.
    server.answers["/huge.png"] = {200, QByteArray(6 * 1024 * 1024, 'x')};
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(server.url("/huge.png"))), std::nullopt);
    EXPECT_FALSE(QFile::exists(PrinterService::logoCachePath(server.url("/huge.png"))));
}

TEST_F(PrinterServiceTest, APickedLogoFileIsRead)
{
    const QString path = _tmp.filePath("logo.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(Qt::black));
    file.close();
    // The local path is read only after it was recorded as picked.
    rememberPickedImageFile(path);
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(path)), png(Qt::black));
    QFile::remove(path);
    // Once the file is gone the same path gives nullopt, not an error.
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(path)), std::nullopt);
    // An empty path and an absent path both give nullopt.
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(QString())), std::nullopt);
    EXPECT_EQ(test::await(PrinterService::_resolveLogoBytes(std::nullopt)), std::nullopt);
}

TEST(PrinterAddress, SixHexPairsJoinedByColons)
{
    // Exactly six pairs of hex digits in either case, joined by colons; other separators, counts,
    // leading spaces or non-hex letters are refused.
    EXPECT_TRUE(isPrinterAddress("00:11:22:33:44:55"));
    EXPECT_TRUE(isPrinterAddress("aa:BB:cc:DD:ee:FF"));
    EXPECT_FALSE(isPrinterAddress("00:11:22:33:44"));
    EXPECT_FALSE(isPrinterAddress("00:11:22:33:44:55:66"));
    EXPECT_FALSE(isPrinterAddress("00-11-22-33-44-55"));
    EXPECT_FALSE(isPrinterAddress(" 00:11:22:33:44:55"));
    EXPECT_FALSE(isPrinterAddress("GG:11:22:33:44:55"));
    EXPECT_FALSE(isPrinterAddress(""));
}

// This machine has no Bluetooth adapter: the real link must fail cleanly, not hang or crash.
TEST_F(PrinterServiceTest, TheBluetoothLinkWithoutAnAdapterFailsCleanly)
{
    // Skipped where an adapter exists, since the real scan would then not fail.
    if (!QBluetoothLocalDevice::allDevices().isEmpty()) GTEST_SKIP() << "this machine has a Bluetooth adapter";
    auto ble = std::make_shared<BlePrinterLink>();
    try {
        test::await(ble->scan());
        FAIL() << "the scan should fail without an adapter";
    } catch (const PrinterLinkError& e) {
        // The failure carries the text the link uses for missing Bluetooth.
        EXPECT_NE(std::string(e.what()).find("Bluetooth tidak tersedia"), std::string::npos);
    }
    // Without an adapter the link is never connected, and a write answers false instead of
    // throwing.
    EXPECT_FALSE(test::await(ble->isConnected()));
    EXPECT_FALSE(test::await(ble->write(QByteArray("x"))));

    PrinterService service(ble, nullptr);
    Preferences::setString(PrinterService::savedPrinterKey, kSaved);
    EXPECT_FALSE(test::await(service.connectThermal(kOther)));
    EXPECT_FALSE(test::await(service.printReceipt(sale())));
    // The failed connect leaves the remembered printer untouched.
    EXPECT_EQ(Preferences::getString(PrinterService::savedPrinterKey), kSaved);
}

// Every screen that may print makes its service when it opens (the cashier with the home screen);
// the Bluetooth module is loaded only when a service is first used.
TEST_F(PrinterServiceTest, TheProcessWideLinkIsMadeAtFirstUseNotWithTheService)
{
    // Static so the lambda, which captures nothing and so converts to a function pointer, can
    // still count; reset because it outlives one test.
    static int linksMade;
    linksMade = 0;
    const PrinterLinkFactory countingFactory = []() -> PrinterLink* {
        ++linksMade;
        return new test::FakePrinterLink;
    };
    test::ModuleFactoryGuard counted(printerBluetoothModule, printerLinkFactorySymbol,
                                     reinterpret_cast<OnDemandModule::Function>(countingFactory));
    // Clearing the shared instance makes the next use build a new link; the reset at the end keeps
    // this fake out of later tests.
    PrinterLink::setInstance(nullptr);
    PrinterService service;
    // Building the service alone made no link.
    EXPECT_EQ(linksMade, 0);
    EXPECT_FALSE(test::await(service.printReceipt(sale())));
    EXPECT_TRUE(test::await(service.getBondedDevices()).empty());
    // The receipt and the scan both went through one link, so the factory ran once.
    EXPECT_EQ(linksMade, 1) << "one link, shared by every use";
    PrinterLink::setInstance(nullptr);
}

// Without the Bluetooth module the process-wide link fails as a machine without an adapter does.
TEST_F(PrinterServiceTest, WithoutTheBluetoothModuleScansAndConnectsSayBluetoothIsUnavailable)
{
    test::WithoutModule noBluetooth(printerBluetoothModule, printerLinkFactorySymbol);
    // The instance is cleared before and right after taking it, so this link is made without the
    // module and no later test gets it.
    PrinterLink::setInstance(nullptr);
    const auto link = PrinterLink::instance();
    PrinterLink::setInstance(nullptr);
    // Runs an operation and returns the message of the PrinterLinkError it throws, or a marker
    // text when nothing throws, so the checks can search the message.
    const auto failure = [](const auto& operation) {
        try {
            operation();
        } catch (const PrinterLinkError& e) {
            return std::string(e.what());
        }
        return std::string("<no failure>");
    };
    EXPECT_NE(failure([&] { test::await(link->scan()); }).find("Bluetooth tidak tersedia"), std::string::npos);
    EXPECT_NE(failure([&] { test::await(link->connect(kSaved)); }).find("Bluetooth tidak tersedia"), std::string::npos);
    // isConnected and write answer false rather than throwing, as on a machine without an adapter.
    EXPECT_FALSE(test::await(link->isConnected()));
    EXPECT_FALSE(test::await(link->write(QByteArray("x"))));
}

} // namespace
