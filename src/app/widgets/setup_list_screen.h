#pragma once

// The set-up list screens of the account (categories, modifiers, payment methods, sales types,
// promotions): a searchable list of the account's records with one form dialog that adds or edits
// a record, and a delete. The base holds the pattern; a screen gives its resource, its card, its
// form and its texts through the hooks below.
//
// What the base does:
// - Loading: reload() sets the loading flag (a spinner takes the list's place; the search field and
//   whatever the screen put in headerArea() stay), fetches through fetchRecords(), keeps the rows in
//   the order the back end sends them, builds one card per record with buildCard(), applies the
//   search and clears the flag. Of overlapping loads only the newest applies; a failed load clears
//   the flag and keeps the lists in sight (loadFailed() says more, if the screen wants); with none
//   loaded yet, the list's place shows loadFailureText(), the error and "Coba lagi". The screen
//   calls startLoading() at the end of its constructor.
// - Search: a record is shown when its "name", as text and lower-cased, contains the search text
//   lower-cased (not trimmed) and passesFilter() holds; the text survives reloads. Filtering shows
//   and hides the cards built at load time; a screen with a filter of its own (chips) calls
//   applyFilter() when it changes.
// - Empty: with no record shown, emptyMessage() in the list's place (Texts::emptyText unless the
//   screen says otherwise; nothing when it is empty).
// - Form: showFormDialog(record or none) opens an AppDialog titled formTitle(); buildForm() fills
//   its content, "Batal" closes it, "Simpan" calls readForm(): none keeps the dialog open (the
//   screen shows its own message, if any); a map is sent with createRecord() for a new record or
//   updateRecord(id, map) for an existing one ("id" never travels in the body). Success, with the
//   screen still open: the dialog closes, the reload starts without being awaited, saveSucceeded()
//   runs (snack bars). Failure: the dialog stays open with its fields and saveFailed() runs (by
//   default the error goes to the console only). A press while the request runs is ignored.
// - Delete: deleteConfirmation() none deletes at once (success reloads and runs deleteSucceeded(),
//   failure runs deleteFailed(), by default the console); otherwise a dialog with its title and
//   text and the red confirm action stays open while the request runs, closes and reloads on
//   success and stays open on failure. A second press while a delete runs is ignored.
//
// A screen in outline:
//
//     class CategoryScreen : public SetupListScreen {
//     public:
//         explicit CategoryScreen(int userId, QWidget* parent = nullptr)
//             : SetupListScreen(userId, {title, subtitle, searchHint, emptyText, addText}, parent)
//         {
//             setObjectName(QStringLiteral("categoryScreen"));
//             startLoading();
//         }
//     protected:
//         QCoro::Task<std::vector<Json>> fetchRecords() override { return ApiService::getCategories(userId()); }
//         QCoro::Task<> createRecord(Json map) override { co_await ApiService::createCategory(std::move(map)); }
//         ...
//         QWidget* buildCard(const Json& record) override { return makeRecordCard(record, {...}); }
//         QString formTitle(const Json* record) const override { return record ? "Edit ..." : "Tambah ..."; }
//         void buildForm(AppDialog* dialog, const Json* record) override;   // adds FormFields to dialog->content()
//         std::optional<Json> readForm(AppDialog* dialog) override;         // the map to send, or none
//     };

#include "utils/json.h"
#include "utils/json_value.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class AppDialog;
class ChoiceChipRow;
class FloatingActionButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class StateStack;

class SetupListScreen : public Page {
    Q_OBJECT
public:
    struct Texts {
        QString title;      // the app bar
        QString subtitle;   // under the title; none when empty
        QString searchHint; // "Cari kategori..."
        QString emptyText;  // no record shown; an empty body when empty
        QString addText;    // the add button's label; a round icon button with this tooltip when
                            // `addExtended` is false
        bool addExtended = true;
    };

    // The delete confirmation; the confirm action is red.
    struct DeleteConfirmation {
        QString title;
        QString text;
        QString confirmText = QStringLiteral("Hapus");
    };

    // The standard card: an icon (in a round tinted badge when `badge`), the title in bold, lines
    // under it, and at the right an edit button (blue pencil) and a delete button (red bin).
    struct CardLine {
        QString text;
        QColor color = {}; // the theme's muted colour when invalid
    };
    struct CardSpec {
        QString icon;
        QColor iconColor;
        bool badge = false;
        QString title;
        std::vector<CardLine> lines;
        bool editButton = true;
        QColor editColor = {}; // the theme's blue when invalid
        bool deleteButton = true;
        bool tapOpensForm = false; // a click on the card opens the form
    };

    int userId() const { return _userId; }
    bool isLoading() const { return _loading; }
    const std::vector<Json>& records() const { return _records; }
    // The records shown now, in load order.
    std::vector<Json> shownRecords() const;
    QString searchText() const { return _searchText; }

    QCoro::Task<> reload();
    QCoro::Task<> showFormDialog(std::optional<Json> record = std::nullopt);
    QCoro::Task<> deleteRecord(Json record);

protected:
    SetupListScreen(int userId, Texts texts, QWidget* parent = nullptr);

    // Starts the first load: call it last in the screen's constructor (hooks are virtual).
    void startLoading();
    // Between the search field and the list (chips of a screen's own filter).
    QVBoxLayout* headerArea() const { return _header; }
    // Shows and hides the cards again, after a change of passesFilter()'s inputs.
    void applyFilter();
    // Status chips in the header, the first chosen; choosing one calls onChosen, then applyFilter().
    ChoiceChipRow* addFilterChips(const QStringList& labels, const QString& objectName,
                                  std::function<void(const QString&)> onChosen);
    QLineEdit* searchField() const { return _search; }

    // ---- The resource ----
    virtual QCoro::Task<std::vector<Json>> fetchRecords() = 0;
    virtual QCoro::Task<> createRecord(Json map) = 0;
    virtual QCoro::Task<> updateRecord(int id, Json map) = 0;
    virtual QCoro::Task<> removeRecord(int id) = 0;

    // ---- The list ----
    virtual QWidget* buildCard(const Json& record) = 0;
    virtual bool passesFilter(const Json& record) const;
    // The text in the list's place when no record is shown (by default Texts::emptyText).
    virtual QString emptyMessage() const;
    virtual void loadFailed(const std::exception& error);
    // What failed when no list could be loaded ("Gagal memuat " and the title, by default).
    virtual QString loadFailureText() const;
    QWidget* makeRecordCard(const Json& record, const CardSpec& spec);

    // ---- The form ----
    virtual QString formTitle(const Json* record) const = 0;
    virtual void buildForm(AppDialog* dialog, const Json* record) = 0;
    virtual std::optional<Json> readForm(AppDialog* dialog) = 0;
    virtual void saveSucceeded(bool created);
    virtual void saveFailed(AppDialog* dialog, const std::exception& error);

    // ---- Delete ----
    virtual std::optional<DeleteConfirmation> deleteConfirmation(const Json& record) const;
    virtual void deleteSucceeded();
    virtual void deleteFailed(const std::exception& error);

private:
    QCoro::Task<> _save(QPointer<AppDialog> dialog, std::optional<int> id);
    QCoro::Task<bool> _remove(int id);
    QCoro::Task<> _confirmAndRemove(int id, DeleteConfirmation confirmation);
    void _rebuildCards();
    void _render();

    int _userId;
    Texts _texts;
    std::vector<Json> _records;
    std::vector<QWidget*> _cards; // one per record, same order
    QString _searchText;
    bool _loading = true;
    bool _hasLoaded = false;
    // What stopped the list from loading while none is in sight.
    std::optional<QString> _failure;
    LoadGeneration _loads;
    SingleFlight _saving;
    SingleFlight _deleting;

    QLineEdit* _search = nullptr;
    QVBoxLayout* _header = nullptr;
    StateStack* _views = nullptr;
    QLabel* _emptyView = nullptr;
    QWidget* _listView = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    FloatingActionButton* _addButton = nullptr;
};
