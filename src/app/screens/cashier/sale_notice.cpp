/*
 * Builds shared pieces of the sale notices: a row of buttons, each of which records its sale and
 * closes the dialog, and the advice shown for a sale stored twice, chosen by the signed-in user's
 * permissions.
 */
#include "screens/cashier/sale_notice.h"

#include "services/printing/receipt_content.h"
#include "utils/permission_utils.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

QHBoxLayout* saleOpenButtons(QDialog* dialog, const std::vector<Transaction>& sales,
                             std::shared_ptr<std::optional<Transaction>> opened, const char* objectName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The lambda holds a guarded pointer, so it never rejects a dialog already destroyed. `opened`
    // is shared, so the opener can still read the chosen sale after the dialog closes.
    QPointer<QDialog> guard(dialog);
    for (const Transaction& sale : sales) {
        auto* open = new QPushButton(QStringLiteral("Lihat ") + transactionNumber(sale.id), dialog);
        open->setObjectName(QString::fromLatin1(objectName));
        // Focused first, it must not take Enter from the dialog's default.
        open->setAutoDefault(false);
        Theme::setButtonVariant(open, Theme::ButtonVariant::Outlined);
        QObject::connect(open, &QPushButton::clicked, dialog, [opened, guard, sale] {
            *opened = sale;
            if (guard) guard->reject();
        });
        row->addWidget(open);
    }
    row->addStretch(1);
    return row;
}

// Roles that lack "trx_return" get the longer text, which sends them to someone who may return a
// sale.
QString storedTwiceAdvice(const QString& permissions)
{
    if (PermissionUtils::hasPermission(permissions, QStringLiteral("trx_return")))
        return QStringLiteral("Buka salah satunya dan retur agar tidak terhitung dua kali.");
    return QStringLiteral("Minta pemilik atau karyawan yang berhak melakukan retur untuk meretur salah satunya agar "
                          "tidak terhitung dua kali.");
}
