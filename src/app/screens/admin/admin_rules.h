#pragma once

// What the branch, tax, sales type and promotion screens decide without any widget.

#include "models/branch.h"
#include "models/tax_settings.h"

#include <QString>

#include <optional>
#include <vector>

// ---- Branches ----

// A typed branch name: the trimmed name, or the message that refuses it. A rename whose trimmed
// name is empty is dropped without a message (`name` empty, no refusal).
struct BranchNameCheck {
    QString name;
    std::optional<QString> refusal;
};
// A new branch: not empty, and no loaded branch of that name in any letter case.
BranchNameCheck checkNewBranchName(const QString& typed, const std::vector<Branch>& branches);
// A rename: no other branch of that name in any letter case; the branch's own name does not count.
BranchNameCheck checkBranchRename(const QString& typed, int branchId, const std::vector<Branch>& branches);
// Why a branch may not be deleted: the last one, or the active one.
std::optional<QString> branchDeleteRefusal(std::size_t branchCount, bool isActive);

// ---- Tax ----

// The rate field after an edit: the longest leading part made of digits, at most one "." and
// digits again; everything from the first character that breaks it is dropped.
QString filterTaxRate(const QString& text);
// The message of the first failed check, while tax is enabled; nothing is checked while it is not.
std::optional<QString> taxFormProblem(bool enabled, const QString& rate, const QString& label);
// What a save stores: the trimmed rate (10 when unreadable) and label ("PPN" when empty).
TaxSettings taxSettingsToSave(int userId, bool enabled, const QString& rate, const QString& label,
                              bool priceIncludesTax);
// A stored rate as the field shows it: always with a fraction (10 -> "10.0").
QString taxRateText(double rate);

// ---- Sales types and promotions ----

// The price factor typed: unreadable text ("1,2", "inf", blanks) gives 1.0.
double readSalesFactor(const QString& text);
// Why a factor may not be stored: 0 gives every item away, a negative one stores negative sales.
std::optional<QString> salesFactorProblem(double factor);

inline const QString promoPercent = QStringLiteral("percent");
inline const QString promoAmount = QStringLiteral("amount");
// The value typed: unreadable text gives 0; no thousands separators ("10.000" is ten).
double readPromoValue(const QString& text);
// Why a value may not be stored: a percentage outside 0 to 100, or a negative amount.
std::optional<QString> promoValueProblem(const QString& type, double value);
