#pragma once

// Tells the ends of the machine's kept writes that nobody else will tell: a payment whose cashier
// was closed while the sale was saved, an earlier sale, entry or transfer found out by a look-up
// after its screen or sheet was gone, or before a restart. The notice opens over whatever page is
// in front, for the account saved on this machine, and an end counts as told once the notice has
// been closed. Kept writes that could not be read from the data folder are said the same way. It
// also has the kept writes looked up at the start, after each sign-in, and now and
// then while any wait.

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class AppDialog;
class PageStack;
class QTimer;
class UnclearSales;
class WriteOwner;
struct EarlierSale;

class WriteNotices : public QObject {
    Q_OBJECT
public:
    WriteNotices(PageStack* stack, UnclearSales& store);
    ~WriteNotices() override;

    // The notice's text of one kept write's end: its kind, what it was (table, customer, amount;
    // an entry's category and cash box; a transfer's two cash boxes) and what became of it.
    static QString text(const EarlierSale& end);

private:
    void _tellSoon();
    QCoro::Task<> _tell();
    // Kept writes that could not be read from the data folder: said once, whoever is signed in.
    QCoro::Task<> _tellFileTrouble();
    // An empty notice over the page in front, its content laid out in a column.
    AppDialog* _noticeDialog(const QString& title, const char* objectName) const;

    QPointer<PageStack> _stack;
    QPointer<UnclearSales> _store;
    std::shared_ptr<WriteOwner> _showing; // claims what the open notice tells
    bool _scheduled = false;
    QTimer* _recheck = nullptr;
};
