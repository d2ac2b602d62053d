/*
 * Converts Branch records to and from JSON maps and derives edited copies and the working branch.
 * fromMap checks the record and its creation time and fills the defaults. toMap writes every key
 * back, with the two flags in wire form. copyWith and activeBranchAmong work on values and leave
 * their inputs unchanged.
 */
#include "models/branch.h"

#include "utils/json_value.h"
#include "utils/time_text.h"

namespace {

// Only a present field is tested with isNumberOne. An absent one yields true, so older records
// without the flag count as shown and active.
bool flagDefaultTrue(const Json& map, std::string_view key)
{
    const Json* value = fieldValue(map, key);
    return value ? isNumberOne(*value) : true;
}

} // namespace

Branch Branch::fromMap(const Json& map)
{
    requireObject(map, "branch");
    const QString createdText = requiredField(map, "created_at", readString);
    const auto createdAt = parseTimeText(createdText);
    // A creation time that is present but does not parse fails the whole record rather than
    // falling back to the current time.
    if (!createdAt) throw FormatError("\"created_at\" must be a date and time");
    return Branch{
        .id = optionalField(map, "id", readStrictInt),
        .userId = requiredField(map, "user_id", readStrictInt),
        .name = requiredField(map, "name", readString),
        .address = optionalField(map, "address", readString),
        .phone = optionalField(map, "phone", readString),
        .footer = optionalField(map, "footer", readString),
        .logoPath = optionalField(map, "logo_path", readString),
        .showLogo = flagDefaultTrue(map, "show_logo"),
        .isActive = flagDefaultTrue(map, "is_active"),
        .createdAt = *createdAt,
    };
}

Json Branch::toMap() const
{
    return Json{
        {"id", orNull(id)},
        {"user_id", userId},
        {"name", wireText(name)},
        {"address", orNull(address)},
        {"phone", orNull(phone)},
        {"footer", orNull(footer)},
        {"logo_path", orNull(logoPath)},
        {"show_logo", wireFlag(showLogo)},
        {"is_active", wireFlag(isActive)},
        {"created_at", wireText(toTimeText(createdAt))},
    };
}

Branch Branch::copyWith(QString newName, const BranchChanges& changes) const
{
    Branch copy = *this;
    copy.name = std::move(newName);
    // A nullopt in the changes means "keep", so these fields can be replaced but never cleared
    // back to absent.
    if (changes.address) copy.address = changes.address;
    if (changes.phone) copy.phone = changes.phone;
    if (changes.footer) copy.footer = changes.footer;
    if (changes.logoPath) copy.logoPath = changes.logoPath;
    if (changes.showLogo) copy.showLogo = *changes.showLogo;
    return copy;
}

std::optional<Branch> activeBranchAmong(const std::vector<Branch>& branches, std::optional<int> preferredId)
{
    std::optional<Branch> first;
    for (const Branch& branch : branches) {
        if (!branch.isActive) continue;
        // Inactive branches are skipped before the id test, so a preferred but inactive branch is
        // never chosen. Example: with A(id 1, inactive), B(id 2) and C(id 3), a preferred 1 gives
        // B and a preferred 3 gives C. A branch without an id never equals a set preferredId.
        if (preferredId && branch.id == preferredId) return branch;
        if (!first) first = branch;
    }
    return first;
}
