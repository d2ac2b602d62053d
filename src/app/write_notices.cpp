/*
 * Shows a dialog telling the signed-in user how earlier kept sales, cash-book entries and
 * transfers ended, or that the kept writes could not be read. Store changes, session changes, a
 * start-up single shot and a one-minute timer ask the store to look up again and call _tellSoon.
 * _tellSoon merges these requests into one deferred _tell coroutine, guarded by _scheduled and
 * _showing. _tell waits while another modal dialog is up and tells file trouble first. Otherwise
 * it claims the untold ends under a fresh WriteOwner, marks them told only after the dialog
 * closes, opens any picked sale and checks again.
 */
#include "write_notices.h"

#include "screens/cashier/sale_chain.h"
#include "screens/cashier/sale_notice.h"
#include "screens/orders/transaction_detail_screen.h"
#include "services/printing/receipt_content.h"
#include "services/unclear_sales.h"
#include "utils/format.h"
#include "utils/signed_in_state.h"
#include "widgets/dialogs.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// While anything waits, it is looked up again this often (a back end that answers but has not
// stored a late write yet, a look-up that failed).
constexpr int recheckMs = 60 * 1000;
// A notice waits for another dialog in front to close.
constexpr int modalWaitMs = 1000;

QString timeText(const Transaction& record)
{
    // Only hours and minutes appear, so a write from an earlier day shows no date.
    return QStringLiteral("pukul ") + record.createdAt.toString(QStringLiteral("HH:mm"));
}

// "pemasukan Penjualan Rp 50.000 (Kas), pukul 14:05"; "transfer Rp 100.000 dari Kas ke Bank, pukul 14:05".
// A category that names its kind itself is not preceded by it: "Pemasukan Lain-lain Rp 50.000 (Kas), …".
QString cashBookSummary(const SaleRequest& request)
{
    const Transaction& record = request.sale;
    // The amount is shown without its sign, because the kind word chosen below already says in or
    // out.
    const QString amount = formatRupiah(std::abs(record.total));
    // A transfer's source cash box comes from the sale record and its destination from incoming;
    // without incoming the destination is empty.
    if (request.kind == WriteKind::Transfer)
        return QStringLiteral("transfer %1 dari %2 ke %3, %4")
            .arg(amount, record.paymentMethod, request.incoming ? request.incoming->paymentMethod : QString(),
                 timeText(record));
    const QString kind = record.total < 0 ? QStringLiteral("pengeluaran") : QStringLiteral("pemasukan");
    const QString category = record.customerName.trimmed();
    // A category "Pemasukan Lain-lain" on a positive total has first word "pemasukan" ignoring
    // case, so it stands alone without the kind prefixed.
    const bool named = category.section(QLatin1Char(' '), 0, 0).compare(kind, Qt::CaseInsensitive) == 0;
    return QStringLiteral("%1 %2 (%3), %4")
        .arg(named ? category : kind + QLatin1Char(' ') + category, amount, record.paymentMethod, timeText(record));
}

QString saleText(const EarlierSale& end)
{
    // The record returned by the look-up, when there is one, is preferred over the request's own
    // copy.
    const Transaction& sale = end.stored ? *end.stored : end.request.sale;
    switch (end.kind) {
    case EarlierSale::Kind::Stored: {
        // Ends flagged afterLostAnswer or saleTold take the shared earlier-sale text; only the
        // rest get the closed-cashier wording.
        if (end.afterLostAnswer || end.saleTold) return earlierSaleText(end);
        // A payment whose cashier was closed while it was saved.
        QString text = QStringLiteral("Pembayaran tersimpan (%1): %2.").arg(transactionNumber(sale.id), saleSummary(sale));
        if (!end.copies.empty()) text += QLatin1Char(' ') + storedTwiceText(sale, end.copies);
        return text;
    }
    case EarlierSale::Kind::NotStored:
        // Without a failure message there is nothing to add, so the shared text is used.
        if (end.failure.isEmpty()) return earlierSaleText(end);
        return QStringLiteral("Pembayaran (%1) tidak tersimpan: %2").arg(saleSummary(sale), end.failure);
    case EarlierSale::Kind::Unknown: break;
    }
    return earlierSaleText(end);
}

} // namespace

WriteNotices::WriteNotices(PageStack* stack, UnclearSales& store) : QObject(stack), _stack(stack), _store(&store)
{
    // Any store change may bring new untold ends.
    connect(&store, &UnclearSales::changed, this, &WriteNotices::_tellSoon);
    connect(stack, &PageStack::sessionChanged, this, [this] {
        // A new session may be another account, so kept writes are looked up again and the notice
        // reconsidered.
        if (_store) _store->checkSoon();
        _tellSoon();
    });
    _recheck = new QTimer(this);
    _recheck->setInterval(recheckMs);
    connect(_recheck, &QTimer::timeout, this, [this] {
        if (_store) _store->checkSoon();
    });
    _recheck->start();
    // What waits from before the start is looked up, and what is known is told.
    QTimer::singleShot(0, this, [this] {
        if (_store) _store->checkSoon();
        _tellSoon();
    });
}

WriteNotices::~WriteNotices() = default;

QString WriteNotices::text(const EarlierSale& end)
{
    // Sales have their own wording; everything below covers cash-book entries and transfers.
    if (end.request.kind == WriteKind::Sale) return saleText(end);
    const bool transfer = end.request.kind == WriteKind::Transfer;
    const QString what = transfer ? QStringLiteral("Transfer") : QStringLiteral("Catatan kas");
    const QString summary = cashBookSummary(end.request);
    switch (end.kind) {
    case EarlierSale::Kind::Stored:
        if (!end.copies.empty())
            return QStringLiteral("%1 (%2) tersimpan %3 di server: server tidak lagi menyimpan kunci permintaan, "
                                  "sehingga kiriman ulang tersimpan sebagai catatan baru. Hapus salah satunya di "
                                  "riwayat kas agar tidak terhitung dua kali.")
                .arg(what, summary,
                     end.copies.size() == 1 ? QStringLiteral("dua kali")
                                            : QStringLiteral("%1 kali").arg(end.copies.size() + 1));
        // When duplicates cannot be counted, a transfer points at both cash boxes' balances, an
        // entry at its one cash box's history.
        if (end.copiesUnknown)
            return QStringLiteral("%1 (%2) tersimpan, tetapi server tidak lagi menyimpan kunci permintaan dan "
                                  "permintaan ini dikirim lebih dari sekali: mungkin tersimpan dua kali. %3")
                .arg(what, summary,
                     transfer ? QStringLiteral("Periksa saldo kas %1 dan kas %2.")
                                    .arg(end.request.sale.paymentMethod,
                                         end.request.incoming ? end.request.incoming->paymentMethod : QString())
                              : QStringLiteral("Periksa riwayat kas %1.").arg(end.request.sale.paymentMethod));
        return QStringLiteral("%1 sebelumnya ternyata tersimpan: %2.").arg(what, summary);
    case EarlierSale::Kind::NotStored:
        return QStringLiteral("%1 sebelumnya (%2) tidak tersimpan di server. Silakan %3 lagi.")
            .arg(what, summary, transfer ? QStringLiteral("lakukan transfer") : QStringLiteral("catat"));
    case EarlierSale::Kind::Unknown: break;
    }
    // An unresolved end waiting on another server says so; otherwise the look-up failure is
    // quoted.
    if (!end.waitsFor.isEmpty())
        return QStringLiteral("%1 sebelumnya (%2) dikirim ke server lain (%3) dan belum dapat dipastikan. %1 itu "
                              "diperiksa lagi saat aplikasi kembali memakai server tersebut.")
            .arg(what, summary, serverName(end.waitsFor));
    return QStringLiteral("%1 sebelumnya (%2) belum dapat dipastikan: %3.").arg(what, summary, end.failure);
}

void WriteNotices::_tellSoon()
{
    // Requests are dropped while a pass is scheduled or a notice is open. They are not lost: _tell
    // ends by calling _tellSoon again.
    if (_scheduled || _showing) return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // The detached coroutine holds only a QPointer, so a WriteNotices deleted before it runs
        // is skipped.
        [](QPointer<WriteNotices> notices) -> QCoro::Task<> {
            // Nobody awaits this one: it catches everything.
            try {
                if (notices) co_await notices->_tell();
            } catch (const std::exception& e) {
                qWarning("write notices: %s", e.what());
            }
        }(this);
    });
}

QCoro::Task<> WriteNotices::_tell()
{
    QPointer self(this);
    // Cleared first, so changes arriving during this pass can schedule another.
    _scheduled = false;
    if (!_stack || !_store || _showing) co_return;
    const std::optional<int> userId = SignedInState::userId();
    const bool fileTrouble = !_store->fileTrouble().isEmpty();
    // Nothing to say: no file trouble, and either nobody signed in or no untold ends for that
    // user.
    if (!fileTrouble && (!userId || !_store->hasUntold(*userId))) co_return;
    if (QApplication::activeModalWidget()) {
        // Another dialog is in front: the notice follows once it has closed.
        _scheduled = true;
        // Rechecks every second. _scheduled stays true meanwhile, so other requests start no
        // parallel wait.
        QTimer::singleShot(modalWaitMs, this, [this] {
            _scheduled = false;
            _tellSoon();
        });
        co_return;
    }
    // File trouble is told before any ends, whoever is signed in; the next pass then tells the
    // ends.
    if (fileTrouble) {
        co_await _tellFileTrouble();
        if (self) _tellSoon();
        co_return;
    }
    // The owner is given to claimUntold and held in _showing while the dialog is open; the reset
    // afterwards releases the claim.
    auto owner = std::make_shared<WriteOwner>(*_store);
    const std::vector<EarlierSale> ends = _store->claimUntold(*userId, owner);
    if (ends.empty()) co_return;
    _showing = owner;

    QPointer<AppDialog> dialog = _noticeDialog(QStringLiteral("Kabar Transaksi Sebelumnya"), "writeNotice");
    auto* layout = static_cast<QVBoxLayout*>(dialog->content()->layout());
    auto opened = std::make_shared<std::optional<Transaction>>();
    for (const EarlierSale& end : ends) {
        // Only a stored write with no known or suspected copies keeps the default colour; every
        // other end is in the warning colour.
        const bool plain = end.kind == EarlierSale::Kind::Stored && end.copies.empty() && !end.copiesUnknown;
        auto* label = Theme::label(text(end), Theme::TextRole::Body, dialog->content(),
                                   plain ? QColor() : Theme::warning);
        label->setObjectName(QStringLiteral("writeNoticeText"));
        label->setWordWrap(true);
        Theme::makeSelectable(label);
        layout->addWidget(label);
        if (!end.steps.warnings.isEmpty()) {
            auto* warnings = Theme::label(QStringLiteral("⚠ ") + end.steps.warnings.join(QStringLiteral("\n⚠ ")),
                                          Theme::TextRole::Label, dialog->content(), Theme::warning);
            warnings->setWordWrap(true);
            layout->addWidget(warnings);
        }
        if (end.request.kind == WriteKind::Sale && end.kind == EarlierSale::Kind::Stored && end.stored) {
            // The stored sale comes first, then its copies; opened is shared with the buttons and
            // read once the dialog has closed.
            std::vector<Transaction> openable{*end.stored};
            openable.insert(openable.end(), end.copies.begin(), end.copies.end());
            layout->addLayout(saleOpenButtons(dialog.data(), openable, opened, "writeNoticeOpen"));
        }
    }
    dialog->addAction(QStringLiteral("Tutup"), QDialog::Accepted, true)->setObjectName(QStringLiteral("writeNoticeClose"));
    // Nobody pressed anything to open it: it takes the keyboard itself.
    takeKeyboardWhenShown(dialog.data());
    co_await showDialog(dialog.data());
    // If WriteNotices was destroyed while the dialog was up, no member may be touched.
    if (!self) co_return;
    // Gone with the page it stood on, the notice was not seen through: it opens again.
    if (dialog && _store) {
        // Each end is marked told by its request key only now, after the dialog was closed.
        for (const EarlierSale& end : ends) _store->told(end.request.send.key);
        dialog->deleteLater();
    }
    _showing.reset();
    // A transaction picked in the notice opens once _showing is released; _tellSoon then looks for
    // ends that arrived meanwhile.
    if (*opened && _stack) _stack->open<TransactionDetailScreen>(**opened);
    _tellSoon();
}

AppDialog* WriteNotices::_noticeDialog(const QString& title, const char* objectName) const
{
    // The dialog is parented to the top page, or to the stack when no page is open, so it is
    // destroyed with that page.
    QWidget* parent = _stack->top() ? static_cast<QWidget*>(_stack->top()) : _stack.data();
    auto* dialog = new AppDialog(parent, title);
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setMinimumWidth(440);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return dialog;
}

QCoro::Task<> WriteNotices::_tellFileTrouble()
{
    QPointer self(this);
    const QString trouble = _store->fileTrouble();
    // Holding _showing keeps _tell from opening another notice while this one is up.
    _showing = std::make_shared<WriteOwner>(*_store);
    QPointer<AppDialog> dialog = _noticeDialog(QStringLiteral("Catatan Transaksi di Perangkat"), "keptWritesTrouble");
    auto* label = Theme::label(trouble, Theme::TextRole::Body, dialog->content(), Theme::warning);
    label->setObjectName(QStringLiteral("keptWritesTroubleText"));
    label->setWordWrap(true);
    Theme::makeSelectable(label);
    dialog->content()->layout()->addWidget(label);
    dialog->addAction(QStringLiteral("Tutup"), QDialog::Accepted, true)->setObjectName(QStringLiteral("writeNoticeClose"));
    co_await showDialog(dialog.data());
    if (!self) co_return;
    _showing.reset();
    // Gone with the page it stood on, it was not seen through: it opens again.
    if (!dialog || !_store) co_return;
    // Marked told only if the trouble text is unchanged; a different trouble that appeared
    // meanwhile is shown on the next pass.
    if (_store->fileTrouble() == trouble) _store->troubleTold();
    dialog->deleteLater();
}
