/*
 * Converts the owner account between its JSON row and User, and applies partial edits to it.
 * fromMap reads an absent text key as empty or absent rather than failing. A missing, empty or
 * unparseable creation time becomes the current time, and a missing show_logo becomes true. toMap
 * writes all eleven keys back.
 */
#include "models/user.h"

#include "utils/json_value.h"
#include "utils/time_text.h"

namespace {

// Used for the four texts that User keeps as plain QString: a missing key gives empty text instead
// of an absent value.
QString textOrEmpty(const Json& map, std::string_view key)
{
    return optionalField(map, key, readString).value_or(QString());
}

} // namespace

User User::fromMap(const Json& map)
{
    requireObject(map, "user");
    // An empty or unreadable creation time falls back to now rather than failing the account.
    QDateTime createdAt;
    if (const Json* value = fieldValue(map, "created_at")) {
        const QString text = readString(*value, "created_at");
        // A failed parse leaves an invalid QDateTime, which the createdAt field below replaces
        // with the current time, as it does for an empty text.
        if (!text.isEmpty()) createdAt = parseTimeText(text).value_or(QDateTime());
    }
    // Only the integer 1 turns the logo on, and any other integer turns it off. An absent key
    // leaves the logo on.
    const Json* showLogo = fieldValue(map, "show_logo");
    return User{
        .id = optionalField(map, "id", readStrictInt),
        .accountName = textOrEmpty(map, "account_name"),
        .email = textOrEmpty(map, "email"),
        .password = textOrEmpty(map, "password"),
        .restaurantName = textOrEmpty(map, "restaurant_name"),
        .createdAt = createdAt.isValid() ? createdAt : QDateTime::currentDateTime(),
        .phone = optionalField(map, "phone", readString),
        .profileImage = optionalField(map, "profile_image", readString),
        .address = optionalField(map, "address", readString),
        .footer = optionalField(map, "footer", readString),
        .showLogo = showLogo ? readStrictInt(*showLogo, "show_logo") == 1 : true,
    };
}

Json User::toMap() const
{
    return Json{
        {"id", orNull(id)},
        {"account_name", wireText(accountName)},
        {"email", wireText(email)},
        {"password", wireText(password)},
        {"restaurant_name", wireText(restaurantName)},
        {"created_at", wireText(toTimeText(createdAt))},
        {"phone", orNull(phone)},
        {"profile_image", orNull(profileImage)},
        {"address", orNull(address)},
        {"footer", orNull(footer)},
        {"show_logo", wireFlag(showLogo)},
    };
}

User User::copyWith(const UserChanges& changes) const
{
    User copy = *this;
    // Only the fields that are set in changes replace the copy's fields. Because phone and
    // profileImage are assigned only when they are set, a change can replace them but never clear
    // them back to absent.
    if (changes.accountName) copy.accountName = *changes.accountName;
    if (changes.email) copy.email = *changes.email;
    if (changes.phone) copy.phone = changes.phone;
    if (changes.profileImage) copy.profileImage = changes.profileImage;
    if (changes.restaurantName) copy.restaurantName = *changes.restaurantName;
    return copy;
}
