#pragma once

// The sheet that records or changes one cash-book entry: type tiles, category, amount and note, and
// on the finance home also the branch and the cash box. The screen that opens it does the write;
// the sheet closes when the write succeeded and stays open with its input when it failed.

#include "models/cash_book.h"
#include "services/unclear_sales.h"
#include "services/unclear_write.h"
#include "widgets/async_guard.h"
#include "widgets/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class AmountField;
class BusyButton;
class QComboBox;
class QPlainTextEdit;
class TypeTile;

struct EntrySheetSetup {
    QString title{};
    QString buttonText{};
    const CategoryLists* lists = nullptr;
    EntryDraft draft{};
    QString noteLabel = QStringLiteral("Keterangan");
    // The finance home's sheet: the branches (id, name) and cash boxes to choose from.
    std::vector<std::pair<int, QString>> branches{};
    int branchId = 0;
    QStringList cashboxes{};
    QString cashbox{};
    // A new entry: while it goes, "Berhenti menunggu" ends the wait (the entry is then unclear,
    // kept and looked up later).
    bool canStopWaiting = false;
};

struct EntrySubmission {
    EntryUpdate update{};
    int branchId = 0;
    QString cashbox{};
    // The sheet's draft's request, kept while the sheet is open: a new entry pressed again after an
    // unclear end is stored once. The sheet tells its end while it is open (`owner`); closed, the
    // page in front does.
    std::shared_ptr<KeptRequest<Transaction>> kept{};
    std::weak_ptr<WriteOwner> owner{};
    std::shared_ptr<WaitStop> stop{}; // "Berhenti menunggu" of the sheet
};

// "Berhenti menunggu" under a sheet's button: shown while the sheet's write waits; a press ends
// that wait (the write is then unclear, kept and looked up later).
class StopWaitingButton : public QPushButton {
public:
    StopWaitingButton(const QString& toolTip, QWidget* parent);
    // A new wait: the stop its press ends, the button shown when `shown`.
    std::shared_ptr<WaitStop> waits(bool shown = true);
    void ended();

private:
    std::shared_ptr<WaitStop> _stop;
};

class EntrySheet : public QWidget {
    Q_OBJECT
public:
    // `save` writes the submission and answers whether the sheet may close.
    using Save = std::function<QCoro::Task<bool>(EntrySubmission)>;

    EntrySheet(BottomSheet* sheet, EntrySheetSetup setup, Save save);

    const EntryDraft& draft() const { return _draft; }
    BottomSheet* sheet() const { return _sheet; }

    // The action button: nothing while the amount is empty or a write runs.
    QCoro::Task<> submit();

private:
    void _setType(EntryType type);
    void _fillCategories();

    QPointer<BottomSheet> _sheet;
    EntrySheetSetup _setup;
    Save _save;
    EntryDraft _draft;
    SingleFlight _saving;
    std::shared_ptr<KeptRequest<Transaction>> _kept = std::make_shared<KeptRequest<Transaction>>();
    std::shared_ptr<WriteOwner> _owner = std::make_shared<WriteOwner>(UnclearSales::instance());

    TypeTile* _income = nullptr;
    TypeTile* _expense = nullptr;
    QComboBox* _branch = nullptr;
    QComboBox* _cashbox = nullptr;
    QComboBox* _category = nullptr;
    AmountField* _amount = nullptr;
    QPlainTextEdit* _note = nullptr;
    BusyButton* _button = nullptr;
    StopWaitingButton* _stopWaiting = nullptr;
};

// Stores one new cash-book entry and answers whether it is stored (Yes closes the sheet) (an answer that cannot be read
// after a success counts as stored: it must not be sent again). It goes as `kept`'s request, again
// while its answer is unclear; when no attempt was answered and no stored copy is found it is not
// known to be stored, which the snack bar says, and it is kept on the machine, looked up and told
// later even when the sheet is closed. When an earlier press of the sheet, since changed, turns out
// stored, that is said and nothing is sent. A failure is shown on `screen`.
enum class EntryStored { No, Yes, EarlierPress };
QCoro::Task<EntryStored> storeEntry(QPointer<QWidget> screen, Transaction entry,
                                    std::shared_ptr<KeptRequest<Transaction>> kept, std::weak_ptr<WriteOwner> owner,
                                    std::shared_ptr<WaitStop> stop = {});
// "Catatan sebelumnya ternyata tersimpan…": the earlier press of a changed draft was stored.
extern const QString earlierPressStoredText;
// "Catatan belum tentu tersimpan (…)": a write whose storing is not known.
QString unclearEntryText(const WriteUnclear& failure);

// The edit and delete of the finance histories' manual entries, owned by the screen. An entry that
// is no manual entry is never changed here; one without an id is refused with a console line.
class EntryActions : public QObject {
    Q_OBJECT
public:
    // `updateFailure` starts the console line of a failed edit; `reload` runs after every change.
    EntryActions(QWidget* screen, const CategoryLists& lists, QString updateFailure, std::function<void()> reload);

    QCoro::Task<> edit(Transaction entry);
    // Asks first; a transfer half's question says that both halves go.
    QCoro::Task<> remove(Transaction entry);
    // The row's menu at `position`: `editText` (edit) and "Hapus" (delete).
    void showMenu(const Transaction& entry, const QPoint& position, const QString& editText);

private:
    QCoro::Task<bool> _saveEdit(int id, EntrySubmission submission);

    QWidget* _screen;
    const CategoryLists& _lists;
    QString _updateFailure;
    std::function<void()> _reload;
    SingleFlight _deleting;
};

// A field label above its field, in the theme's field-label look.
class QLabel;
QLabel* fieldLabel(const QString& text, QWidget* parent);
// The sheet's top row: a back arrow that closes `sheet` without a result, and the title.
QWidget* sheetHeader(BottomSheet* sheet, const QString& title, QWidget* parent);
