/*
 * Derives what the customers tab shows and sends from plain values: the filtered list, the
 * empty-list texts, the form check and the customer it builds, the point texts, the member card's
 * file name and greeting, and the chat links. No function keeps state or touches a widget. Two
 * local helpers back the rest: an ASCII-only letter and digit test for file names, and a Rupiah
 * amount for a point balance. Both link builders percent-encode each part with encodeUriComponent
 * before joining.
 */
#include "screens/people/customer_rules.h"

#include "models/user.h"
#include "utils/format.h"
#include "models/loyalty.h"

#include <QUrl>

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    // Plain ASCII ranges only, so letters such as "é" fail here and become "_" in file names.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Points times a rate in Rupiah, grouped with "."; both fit, so the product fits in 64 bits.
QString rupiahOfPoints(int points, int rate)
{
    // The product is taken in 64 bits before turning into double: 120 points at a rate of 100 give
    // 12000, shown as "12.000".
    return formatThousands(static_cast<double>(static_cast<qint64>(points) * rate));
}

} // namespace

std::vector<Customer> filterCustomers(const std::vector<Customer>& customers, MemberFilter filter, const QString& query)
{
    // The query is lowered once, not once per customer.
    const QString lowered = query.toLower();
    std::vector<Customer> kept;
    kept.reserve(customers.size());
    for (const Customer& customer : customers) {
        if (filter == MemberFilter::Member && !customer.isMember) continue;
        if (filter == MemberFilter::NonMember && customer.isMember) continue;
        // The phone is searched with the lowered query as it is, so a query in digits matches name
        // or phone. An empty query keeps every customer the filter lets through.
        if (!lowered.isEmpty() && !customer.name.toLower().contains(lowered) && !customer.phone.contains(lowered))
            continue;
        kept.push_back(customer);
    }
    return kept;
}

EmptyStateText customerEmptyState(const QString& query)
{
    if (!query.isEmpty())
        return {QStringLiteral("Pelanggan tidak ditemukan"),
                QStringLiteral("Coba periksa kembali nama atau nomor HP.")};
    return {QStringLiteral("Belum Ada Pelanggan"),
            QStringLiteral("Catat data pelanggan Anda untuk\nmemberikan pelayanan terbaik.")};
}

std::optional<QString> checkCustomerForm(const CustomerForm& form, const std::vector<Customer>& loaded,
                                         std::optional<int> editedId)
{
    const QString phone = form.phone.trimmed();
    // Completeness is checked before uniqueness, so a blank form reports only the incomplete
    // message.
    if (form.name.trimmed().isEmpty() || phone.isEmpty()) return QString::fromUtf8(kFormIncompleteMessage);
    if (form.isMember) {
        for (const Customer& other : loaded) {
            // The trimmed form phone must equal the stored phone exactly. Non-member forms and
            // non-member customers are never compared.
            if (!other.isMember || other.phone != phone) continue;
            // When editing customer 7, member 7 with the same phone is the record itself and is
            // skipped; member 9 with that phone gives the taken message.
            if (editedId && other.id == editedId) continue;
            return QString::fromUtf8(kPhoneTakenMessage);
        }
    }
    return std::nullopt;
}

Customer buildCustomer(const CustomerForm& form, int userId, const std::optional<Customer>& edited)
{
    Customer customer;
    // A new customer has no id.
    customer.id = edited ? edited->id : std::nullopt;
    customer.userId = userId;
    customer.name = form.name.trimmed();
    customer.phone = form.phone.trimmed();
    customer.isMember = form.isMember;
    // Points are kept even when an edit turns the member flag off.
    customer.points = edited ? edited->points : 0;
    customer.createdAt = edited ? edited->createdAt : QDateTime::currentDateTime();
    return customer;
}

QString pointsText(int points)
{
    return QString::number(points) + QStringLiteral(" Poin");
}

PointInfoTexts pointInfoTexts(const Customer& customer, const LoyaltySettings& settings)
{
    // For Budi with 120 points and a redeem rate of 100, the title is "Info Poin - Budi", the
    // balance "120 Poin" and the equivalent "Rp 12.000".
    return {
        QStringLiteral("Info Poin - ") + customer.name,
        pointsText(customer.points),
        QStringLiteral("Setara dengan diskon Rp ") + rupiahOfPoints(customer.points, settings.redeemRate),
        QStringLiteral("• Dapatkan 1 Poin setiap belanja kelipatan Rp ") + formatThousands(settings.earnRate)
            + QLatin1Char('.'),
        QStringLiteral("• Tukar 1 Poin untuk memotong tagihan sebesar Rp ") + formatThousands(settings.redeemRate)
            + QLatin1Char('.'),
    };
}

QString cardBusinessName(const std::optional<User>& account)
{
    return account ? account->restaurantName.toUpper() : QStringLiteral("TAVELO RESTO");
}

QString greetingBusinessName(const std::optional<User>& account)
{
    return account ? account->restaurantName : QStringLiteral("Restoran");
}

QString memberCardFileName(const QString& customerName)
{
    QString safe;
    safe.reserve(customerName.size());
    // The test comes before lowering, so "Budi S." becomes "budi_s_" and the file
    // "kartu_member_budi_s_.png".
    for (const QChar c : customerName) safe.append(isAsciiLetterOrDigit(c) ? c.toLower() : QLatin1Char('_'));
    return QStringLiteral("kartu_member_") + safe + QStringLiteral(".png");
}

QString formatWhatsAppNumber(const QString& phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    // "0812-3456" keeps the digits "08123456" and becomes "628123456"; "+62 812" becomes "62812".
    // A phone without digits gives an empty string.
    if (digits.startsWith(QLatin1Char('0'))) return QStringLiteral("62") + digits.mid(1);
    return digits;
}

QByteArray encodeUriComponent(const QString& text)
{
    // Beyond the letters, digits and - . _ ~ that QUrl leaves as they are, the extra set also
    // keeps ! * ' ( ). A space becomes "%20", and "&" or "=" in the text are encoded, so they
    // cannot split the query.
    return QUrl::toPercentEncoding(text, "!~*'()");
}

QString memberGreeting(Greeting kind, const Customer& customer, const QString& businessName, int redeemRate)
{
    // The two kinds differ only in their closing line.
    const QString closing = kind == Greeting::Share
                                ? QStringLiteral("Simpan gambar kartu ini dan tunjukkan ke kasir ya! ✨")
                                : QStringLiteral("Tunjukkan kartu member ini ke kasir untuk pakai diskonnya ya! ✨");
    return QStringLiteral("Halo ") + customer.name + QStringLiteral("! 👋\nIni e-card VIP Member ") + businessName
           + QStringLiteral(" kamu.\n⭐ Saldo Poin: ") + QString::number(customer.points)
           + QStringLiteral(" Poin (Setara diskon Rp ") + rupiahOfPoints(customer.points, redeemRate)
           + QStringLiteral(")\n\n") + closing;
}

QUrl whatsAppAppLink(const QString& chatNumber, const QString& text)
{
    // The parts are already encoded, so fromEncoded takes them as they are; in StrictMode a
    // malformed result gives an invalid QUrl instead of one that was silently corrected.
    return QUrl::fromEncoded("whatsapp://send?phone=" + encodeUriComponent(chatNumber)
                                 + "&text=" + encodeUriComponent(text),
                             QUrl::StrictMode);
}

QUrl whatsAppWebLink(const QString& webBase, const QString& chatNumber, const QString& text)
{
    // webBase is taken as raw UTF-8 without encoding, so it must already be a valid encoded URL
    // prefix; only the number and the text are encoded here.
    return QUrl::fromEncoded(webBase.toUtf8() + '/' + encodeUriComponent(chatNumber)
                                 + "?text=" + encodeUriComponent(text),
                             QUrl::StrictMode);
}
