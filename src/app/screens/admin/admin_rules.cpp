/*
 * Checks and conversions behind the branch, tax, sales type and promotion forms. Each takes typed
 * text or loaded data and returns a cleaned value, a fallback or an Indonesian refusal message for
 * the screen to show. Typed numbers are read with parseNumber.
 */
#include "screens/admin/admin_rules.h"

#include "utils/format.h"

#include <algorithm>

namespace {

// ASCII digits only, so filterTaxRate cuts the text at any other kind of digit.
bool isRateDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Letter case is ignored on both sides, and stored names are compared untrimmed, as they are.
bool sameBranchName(const QString& stored, const QString& typed)
{
    return stored.toLower() == typed.toLower();
}

} // namespace

BranchNameCheck checkNewBranchName(const QString& typed, const std::vector<Branch>& branches)
{
    const QString name = typed.trimmed();
    if (name.isEmpty()) return {name, QStringLiteral("Nama cabang tidak boleh kosong")};
    const bool taken = std::any_of(branches.begin(), branches.end(),
                                   [&](const Branch& branch) { return sameBranchName(branch.name, name); });
    if (taken) return {name, QStringLiteral("Nama cabang sudah ada")};
    return {name, std::nullopt};
}

BranchNameCheck checkBranchRename(const QString& typed, int branchId, const std::vector<Branch>& branches)
{
    const QString name = typed.trimmed();
    if (name.isEmpty()) return {name, std::nullopt};
    const bool taken = std::any_of(branches.begin(), branches.end(), [&](const Branch& branch) {
        // Skipping the branch's own id lets it be renamed to its own name in another letter case.
        return branch.id != branchId && sameBranchName(branch.name, name);
    });
    if (taken) return {name, QStringLiteral("Nama cabang sudah digunakan!")};
    return {name, std::nullopt};
}

std::optional<QString> branchDeleteRefusal(std::size_t branchCount, bool isActive)
{
    // The last-branch check comes first, so a sole branch that is also active gets that message.
    if (branchCount <= 1) return QStringLiteral("Tidak bisa menghapus cabang terakhir");
    if (isActive) return QStringLiteral("Tidak bisa menghapus cabang yang sedang aktif");
    return std::nullopt;
}

QString filterTaxRate(const QString& text)
{
    // "12.5%" keeps "12.5", "1.2.3" keeps "1.2", ".5" stays ".5" and "abc" becomes empty.
    qsizetype end = 0;
    while (end < text.size() && isRateDigit(text.at(end))) ++end;
    if (end < text.size() && text.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < text.size() && isRateDigit(text.at(end))) ++end;
    }
    return text.left(end);
}

std::optional<QString> taxFormProblem(bool enabled, const QString& rate, const QString& label)
{
    if (!enabled) return std::nullopt;
    if (rate.trimmed().isEmpty()) return QStringLiteral("Tarif pajak harus diisi");
    const std::optional<double> value = parseNumber(rate);
    // Rates above 0 up to 100 pass: 0 and 100.5 are refused, 100 is kept.
    if (!value || *value <= 0 || *value > 100) return QStringLiteral("Tarif pajak harus antara 1-100");
    // The label is checked only once the rate passes, so one message shows at a time.
    if (label.trimmed().isEmpty()) return QStringLiteral("Label pajak harus diisi");
    return std::nullopt;
}

TaxSettings taxSettingsToSave(int userId, bool enabled, const QString& rate, const QString& label,
                              bool priceIncludesTax)
{
    const QString trimmedLabel = label.trimmed();
    return TaxSettings{
        .userId = userId,
        .taxEnabled = enabled,
        .taxRate = parseNumber(rate).value_or(10.0),
        .taxLabel = trimmedLabel.isEmpty() ? QStringLiteral("PPN") : trimmedLabel,
        .priceIncludesTax = priceIncludesTax,
    };
}

QString taxRateText(double rate)
{
    return formatQuantity(rate);
}

double readSalesFactor(const QString& text)
{
    return parseNumber(text).value_or(1.0);
}

std::optional<QString> salesFactorProblem(double factor)
{
    // Zero and negatives are refused before the size limit is checked.
    if (factor <= 0) return QStringLiteral("Faktor harus lebih dari 0");
    if (!withinAmountLimit(factor)) return QStringLiteral("Faktor terlalu besar");
    return std::nullopt;
}

double readPromoValue(const QString& text)
{
    return parseNumber(text).value_or(0.0);
}

std::optional<QString> promoValueProblem(const QString& type, double value)
{
    // Checked first, so a negative percentage gets the percentage message, not the negative one.
    if (type == promoPercent && (value < 0 || value > 100)) return QStringLiteral("Persen harus antara 0-100");
    if (value < 0) return QStringLiteral("Nilai tidak boleh negatif");
    if (!withinAmountLimit(value)) return amountLimitMessage(QStringLiteral("Nilai"));
    return std::nullopt;
}
