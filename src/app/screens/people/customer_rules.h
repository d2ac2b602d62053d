#pragma once

// The customers tab's rules without widgets: filtering, the form check and the customer it builds,
// the point-info texts, and the member card's texts, file name and chat links.

#include "models/customer.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct LoyaltySettings;
struct User;
class QUrl;

// ---- List ------------------------------------------------------------------------------------

enum class MemberFilter { All, Member, NonMember };

// The membership filter, then the query: a customer stays when its name in lower case contains the
// query in lower case, or its phone as stored does. The query is used as typed (a single blank
// matches every name or phone with a blank); the loaded order stays.
std::vector<Customer> filterCustomers(const std::vector<Customer>& customers, MemberFilter filter,
                                      const QString& query);

struct EmptyStateText {
    QString title;
    QString subtitle;
};
// What an empty list says: nothing found for a query, or no customers yet (whatever the filter).
EmptyStateText customerEmptyState(const QString& query);

// ---- Add and edit ----------------------------------------------------------------------------

struct CustomerForm {
    QString name;
    QString phone;
    bool isMember = false;
};

inline constexpr char kFormIncompleteMessage[] = "Semua kolom harus diisi!";
inline constexpr char kPhoneTakenMessage[] = "Nomor WhatsApp sudah dipakai member lain";

// Why the dialog may not save, or none. Name and phone count trimmed. A member's phone may not
// equal another loaded member's stored phone: the cashier's card scan takes the first member with
// that phone, so a second one would earn and spend on the first one's balance.
std::optional<QString> checkCustomerForm(const CustomerForm& form, const std::vector<Customer>& loaded,
                                         std::optional<int> editedId);

// The customer the dialog sends: trimmed texts; a new one starts with 0 points and now, an edited
// one keeps its id, points and creation time.
Customer buildCustomer(const CustomerForm& form, int userId, const std::optional<Customer>& edited);

// ---- Points ----------------------------------------------------------------------------------

struct PointInfoTexts {
    QString title;      // "Info Poin - Budi"
    QString balance;    // "120 Poin"
    QString equivalent; // "Setara dengan diskon Rp 12.000"
    QString earnLine;
    QString redeemLine;
};
PointInfoTexts pointInfoTexts(const Customer& customer, const LoyaltySettings& settings);

// "120 Poin": the balance as a plain integer.
QString pointsText(int points);

// ---- Member card -----------------------------------------------------------------------------

// The business name on the card (upper case; "TAVELO RESTO" before the account has loaded) and in
// the greetings (as stored; "Restoran" before it has loaded). A loaded account without a business
// name gives an empty name in both.
QString cardBusinessName(const std::optional<User>& account);
QString greetingBusinessName(const std::optional<User>& account);

// "kartu_member_" + the name with every character but A-Z, a-z and 0-9 made "_", lower case, ".png"
// (a character outside the Basic Multilingual Plane gives two).
QString memberCardFileName(const QString& customerName);

// The chat number: digits only, a single leading "0" becoming "62".
QString formatWhatsAppNumber(const QString& phone);

// UTF-8 with every byte but letters, digits and - _ . ! ~ * ' ( ) percent-encoded.
QByteArray encodeUriComponent(const QString& text);

enum class Greeting { Share, Chat };
QString memberGreeting(Greeting kind, const Customer& customer, const QString& businessName, int redeemRate);

// "whatsapp://send?phone=…&text=…" and base + "/" + number + "?text=…", both from encoded parts.
QUrl whatsAppAppLink(const QString& chatNumber, const QString& text);
QUrl whatsAppWebLink(const QString& webBase, const QString& chatNumber, const QString& text);
