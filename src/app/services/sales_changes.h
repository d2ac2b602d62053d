#pragma once

#include <QObject>

// One application-wide notice that the stored sales or cash-book entries changed (a sale stored, a
// return, a status change, a sale edited or deleted, a cash-book entry or transfer). Whoever writes
// announces it once after the write; screens that show sales figures listen and reload when they
// are next shown, so no screen needs a pointer to another.
class SalesChanges : public QObject {
    Q_OBJECT
public:
    static SalesChanges& instance();

    // Announces a change of one branch's sales; -1 when the branch is not known or several changed.
    static void announce(int branchId = -1);

    // How many changes were announced in this process: a screen remembers the count it last loaded
    // at and reloads when it is shown with another.
    static quint64 generation();

signals:
    void changed(int branchId);

private:
    SalesChanges() = default;
    quint64 _generation = 0;
};
