#pragma once

// What the notices about sales share: the cashier's notice of earlier sales, its success dialog and
// the notice over the page in front (an end whose cashier is gone).

#include "models/transaction.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QHBoxLayout;

// One "Lihat POS-000123" button per sale, named `objectName`: pressed, it notes its sale in
// `opened` and rejects `dialog`, whose opener then opens the sale (to return a copy stored twice,
// or a sale whose customer left). The buttons never take Enter from the dialog's default.
QHBoxLayout* saleOpenButtons(QDialog* dialog, const std::vector<Transaction>& sales,
                             std::shared_ptr<std::optional<Transaction>> opened, const char* objectName);

// What the signed-in user does about a sale stored twice: return one copy when their role may
// ("trx_return" among `permissions`), otherwise ask someone who may.
QString storedTwiceAdvice(const QString& permissions);
