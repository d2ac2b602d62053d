// The role editor's selection, the guards against handing out rights one does not hold, the PIN
// and the employee record, without widgets.
#include "screens/people/staff_rules.h"
#include "support/gtest_print.h"
#include "utils/permission_utils.h"

#include <gtest/gtest.h>

namespace {

// A function: the catalogue is a static of another unit, not yet built while this file's are.
QString sixteenKeys()
{
    return PermissionUtils::getAllKeys().join(QLatin1Char(','));
}

// The boxes ticked for a selection: catalogue keys that the selection holds.
int tickedBoxes(const QStringList& selected)
{
    // Counts catalogue keys that appear in the selection. Entries outside the catalogue, such as
    // unknown keys or keys with a leading space, add nothing, and a duplicated key still ticks
    // only one box.
    int ticked = 0;
    for (const QString& key : PermissionUtils::getAllKeys()) ticked += selected.contains(key) ? 1 : 0;
    return ticked;
}

// One stored permission text and what the editor makes of it: the entry count, the ticked boxes,
// whether select-all reads as on, and the text an unchanged save writes back. A null `saved`
// stands for the sixteen catalogue keys.
struct SelectionCase {
    const char* stored;
    int count;
    int boxes;
    bool allTicked;
    const char* saved; // an unchanged save
};

TEST(RoleSelection, OpensCountsAndSavesAStoredText)
{
    // Drops the first catalogue key and adds an unknown one: sixteen entries, but only fifteen of
    // them are boxes.
    const QString fifteenAndUnknown = PermissionUtils::getAllKeys().mid(1).join(QLatin1Char(','))
                                      + QStringLiteral(",lama");
    // Traced: "dash_view, qa_order" splits on the comma into two entries, and the second keeps its
    // leading space. So the count is 2 but only one box ticks, and the save writes the text back
    // as it was typed.
    const SelectionCase cases[] = {
        {"", 0, 0, false, ""},
        {"ALL", 16, 16, true, nullptr}, // listed as the sixteen keys
        {"dash_view,qa_order", 2, 2, false, "dash_view,qa_order"},
        {"dash_view, qa_order", 2, 1, false, "dash_view, qa_order"}, // " qa_order" ticks no box
        {"dash_view,lama", 2, 1, false, "dash_view,lama"},           // unknown keys are counted and kept
        {"qa_order,qa_order", 2, 1, false, "qa_order,qa_order"},     // duplicates stay
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // "Kasir" is not the owner's name, so the stored text alone decides the selection.
        const QStringList selected = initialSelection(QStringLiteral("Kasir"), QString::fromUtf8(c.stored));
        EXPECT_EQ(selected.size(), c.count);
        EXPECT_EQ(tickedBoxes(selected), c.boxes);
        EXPECT_EQ(allSelected(selected), c.allTicked);
        // Each save here is a non-owner's (false). For "ALL" the expected text is therefore the
        // expanded list of keys rather than "ALL".
        EXPECT_EQ(permissionTextToSave(false, selected), c.saved ? QString::fromUtf8(c.saved) : sixteenKeys());
    }

    // Sixteen entries with an unknown one count as all: "Pilih Semua" clears, though a box is empty.
    const QStringList odd = initialSelection(QStringLiteral("Kasir"), fifteenAndUnknown);
    // Only fifteen boxes tick, yet select-all already reads as on. Its next press empties the
    // selection instead of ticking the missing box.
    EXPECT_EQ(tickedBoxes(odd), 15);
    EXPECT_TRUE(allSelected(odd));
    EXPECT_TRUE(selectionAfterSelectAll(odd).isEmpty());
}

TEST(RoleSelection, TickingAndSelectAll)
{
    // Ticks every catalogue key in turn from nothing. Select-all must stay off until the last tick
    // lands.
    QStringList selected;
    for (const QString& key : PermissionUtils::getAllKeys()) {
        EXPECT_FALSE(allSelected(selected));
        selected = selectionAfterTick(selected, key, true);
    }
    EXPECT_TRUE(allSelected(selected));
    EXPECT_TRUE(selectionAfterSelectAll(selected).isEmpty());
    // From a partial selection, select-all gives the whole catalogue in catalogue order, so
    // set_staff moves to its catalogue place.
    EXPECT_EQ(selectionAfterSelectAll({QStringLiteral("set_staff")}), PermissionUtils::getAllKeys());

    // Ticked keys are appended; unticking removes the first occurrence only.
    QStringList keys{QStringLiteral("qa_order"), QStringLiteral("dash_view"), QStringLiteral("qa_order")};
    // From [qa_order, dash_view, qa_order], unticking qa_order drops the first entry and keeps the
    // later one.
    keys = selectionAfterTick(keys, QStringLiteral("qa_order"), false);
    EXPECT_EQ(keys.join(QLatin1Char(',')), QStringLiteral("dash_view,qa_order"));
    keys = selectionAfterTick(keys, QStringLiteral("set_staff"), true);
    EXPECT_EQ(permissionTextToSave(false, keys), QStringLiteral("dash_view,qa_order,set_staff"));
}

TEST(RoleSelection, OwnerIsLockedToAllAndLowerCaseOwnerIsOrdinary)
{
    // The exact name "Owner" opens with all sixteen keys even from an empty stored text. Its save
    // is the literal "ALL" whatever the selection holds.
    EXPECT_EQ(initialSelection(QStringLiteral("Owner"), QString()).size(), 16);
    EXPECT_EQ(permissionTextToSave(isOwnerRoleName(QStringLiteral("Owner")), {}), QStringLiteral("ALL"));
    // The owner match is case-sensitive. "owner" opens empty from an empty text and saves its keys
    // as listed.
    EXPECT_FALSE(isOwnerRoleName(QStringLiteral("owner")));
    EXPECT_TRUE(initialSelection(QStringLiteral("owner"), QString()).isEmpty());
    EXPECT_EQ(permissionTextToSave(isOwnerRoleName(QStringLiteral("owner")), {QStringLiteral("dash_view")}),
              QStringLiteral("dash_view"));
}

// `own` is the editing person's permission text, and `before` and `after` are the role's stored
// text around the save. `allowed` is whether the change gains nothing the person lacks.
struct GrantCase {
    const char* own;
    const char* before;
    const char* after;
    bool allowed;
};

TEST(Escalation, GrantAllowed)
{
    // Traced with own "set_staff": "" to "dash_view" gains dash_view, which is not held, so the
    // change is refused. "dash_view" to "dash_view,set_staff" keeps dash_view and gains only
    // set_staff, so it is allowed. "ALL" as own allows anything, and "ALL" before and after gains
    // nothing.
    const GrantCase cases[] = {
        {"ALL", "", "ALL", true},
        {"ALL", "", "dash_view,lama", true},
        {"set_staff,dash_view", "", "dash_view", true},
        {"set_staff", "", "dash_view", false},
        {"set_staff", "dash_view", "dash_view,set_staff", true}, // a key kept is not gained
        {"set_staff", "dash_view,qa_order", "", true},           // taking keys away is fine
        {"set_staff", "", "ALL", false},
        {"set_staff", "ALL", "ALL", true},
        {"set_staff", "", "lama", false}, // an unknown key is gained too
        {"set_staff", "", "set_staff,set_staff", true},
        {"", "", "", true},
        {"", "", "set_staff", false},
    };
    for (const GrantCase& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " | " + c.before + " -> " + c.after);
        EXPECT_EQ(grantAllowed(QString::fromUtf8(c.own), QString::fromUtf8(c.before), QString::fromUtf8(c.after)),
                  c.allowed);
    }
    // A role stored as "ALL" opened by a set_staff person saves as the listed keys: nothing gained.
    EXPECT_TRUE(grantAllowed(QStringLiteral("set_staff"), QStringLiteral("ALL"), sixteenKeys()));
    // One unknown key added to the expanded list is a gain the set_staff person lacks, so the save
    // is refused.
    EXPECT_FALSE(
        grantAllowed(QStringLiteral("set_staff"), QStringLiteral("ALL"), sixteenKeys() + QStringLiteral(",lama")));
}

// An active role with the given id, name and stored permission text.
Role role(int id, const char* name, const char* permissions)
{
    return Role{.id = id,
                .name = QString::fromUtf8(name),
                .permissions = QString::fromUtf8(permissions),
                .isActive = true};
}

// Five roles: two holding "ALL" (Owner, Admin), Kasir with two keys, Staf with set_staff, and a
// lower-case "owner" with none. The offered, assignable, editable and deletable checks below all
// run against this list.
std::vector<Role> staffRoles()
{
    return {role(1, "Owner", "ALL"), role(2, "Kasir", "dash_view,pos_access"), role(3, "Staf", "set_staff"),
            role(4, "Admin", "ALL"), role(5, "owner", "")};
}

QStringList names(const std::vector<Role>& roles)
{
    QStringList list;
    for (const Role& r : roles) list.append(r.name);
    return list;
}

TEST(Escalation, RolesOfferedPerOwnRights)
{
    // With "ALL" every role is offered in stored order. With set_staff, only roles whose keys are
    // all held are offered: Staf and the empty "owner".
    EXPECT_EQ(names(rolesOffered(staffRoles(), QStringLiteral("ALL"))),
              QStringList({"Owner", "Kasir", "Staf", "Admin", "owner"}));
    EXPECT_EQ(names(rolesOffered(staffRoles(), QStringLiteral("set_staff"))), QStringList({"Staf", "owner"}));
    // Holding Kasir's two keys adds Kasir, but neither role holding "ALL" is ever offered short of
    // "ALL".
    EXPECT_EQ(names(rolesOffered(staffRoles(), QStringLiteral("set_staff,dash_view,pos_access"))),
              QStringList({"Kasir", "Staf", "owner"}));

    // Simpan checks again: none, an offered role, or the employee's own role no longer loaded.
    const QString own = QStringLiteral("set_staff");
    // Arguments: the roles, own rights, the chosen role id (nullopt for none) and the employee's
    // current role id. Choosing no role is accepted.
    EXPECT_TRUE(roleAssignable(staffRoles(), own, std::nullopt, 2));
    EXPECT_TRUE(roleAssignable(staffRoles(), own, 3, std::nullopt));
    // Role 1 is the Owner with "ALL", which set_staff is not offered, so choosing it is refused.
    EXPECT_FALSE(roleAssignable(staffRoles(), own, 1, std::nullopt));
    // Keeping the current role gets no pass while that role is still loaded; Kasir is refused as
    // it would be for anyone.
    EXPECT_FALSE(roleAssignable(staffRoles(), own, 2, 2));
    // Id 99 matches no loaded role and is the employee's own, so keeping it is accepted.
    EXPECT_TRUE(roleAssignable(staffRoles(), own, 99, 99));
    // An unloaded id that is not the employee's current role is refused.
    EXPECT_FALSE(roleAssignable(staffRoles(), own, 99, 3));
    EXPECT_TRUE(roleAssignable(staffRoles(), QStringLiteral("ALL"), 1, std::nullopt));
}

TEST(Escalation, WhichEmployeesAreEditable)
{
    // An employee whose role id and joined role name vary; the other fields are fixed.
    auto employee = [](std::optional<int> roleId, std::optional<QString> roleName) {
        return Employee{
            .id = 1, .roleId = roleId, .name = QStringLiteral("Sari"), .isActive = true, .roleName = roleName};
    };
    const Employee owner = employee(1, QStringLiteral("Owner"));
    const Employee cashier = employee(2, QStringLiteral("Kasir"));
    const Employee staff = employee(3, QStringLiteral("Staf"));
    const Employee orphan = employee(42, std::nullopt); // their role was deleted
    const Employee none = employee(std::nullopt, std::nullopt);

    const QString setStaff = QStringLiteral("set_staff");
    // With set_staff alone, the Owner and Kasir employees are locked because their roles hold
    // more. Staf, an employee whose role id matches no loaded role, and an employee with no role
    // stay editable.
    EXPECT_FALSE(employeeEditable(owner, staffRoles(), setStaff));
    EXPECT_FALSE(employeeEditable(cashier, staffRoles(), setStaff));
    EXPECT_TRUE(employeeEditable(staff, staffRoles(), setStaff));
    EXPECT_TRUE(employeeEditable(orphan, staffRoles(), setStaff));
    EXPECT_TRUE(employeeEditable(none, staffRoles(), setStaff));
    // Holding all of Kasir's keys unlocks the Kasir employee, and "ALL" unlocks even the Owner
    // employee for editing.
    EXPECT_TRUE(employeeEditable(cashier, staffRoles(), QStringLiteral("set_staff,dash_view,pos_access")));
    EXPECT_TRUE(employeeEditable(owner, staffRoles(), QStringLiteral("ALL")));
    // The Owner employee is known by the joined role name, even when its role is not loaded.
    EXPECT_FALSE(employeeEditable(employee(77, QStringLiteral("Owner")), {}, setStaff));
}

// Deleting someone takes away what editing guards: the same people, and never the Owner.
TEST(Escalation, WhichEmployeesAndRolesAreDeletable)
{
    auto employee = [](std::optional<int> roleId, std::optional<QString> roleName) {
        return Employee{
            .id = 1, .roleId = roleId, .name = QStringLiteral("Sari"), .isActive = true, .roleName = roleName};
    };
    // Each case gives an employee, the deleter's rights, and whether deleting is allowed. Unlike
    // editing, the Owner employee stays undeletable even under "ALL".
    struct EmployeeCase {
        Employee employee;
        const char* own;
        bool deletable;
    };
    const EmployeeCase employees[] = {
        {employee(1, QStringLiteral("Owner")), "ALL", false},
        {employee(1, QStringLiteral("Owner")), "set_staff", false},
        {employee(4, QStringLiteral("Admin")), "set_staff", false}, // holds "ALL"
        {employee(2, QStringLiteral("Kasir")), "set_staff", false}, // holds keys the person lacks
        {employee(2, QStringLiteral("Kasir")), "set_staff,dash_view,pos_access", true},
        {employee(3, QStringLiteral("Staf")), "set_staff", true},
        {employee(42, std::nullopt), "set_staff", true}, // their role was deleted
        {employee(4, QStringLiteral("Admin")), "ALL", true},
    };
    for (const EmployeeCase& c : employees)
        EXPECT_EQ(employeeDeletable(c.employee, staffRoles(), QString::fromUtf8(c.own)), c.deletable)
            << c.employee.roleName.value_or(QStringLiteral("-")).toStdString() << " by " << c.own;

    struct RoleCase {
        int index; // into staffRoles()
        const char* own;
        bool deletable;
    };
    // Indexes into staffRoles(): 0 Owner, 1 Kasir, 2 Staf, 3 Admin, 4 "owner". Owner is refused
    // for everyone. Kasir and Admin are refused unless the deleter holds all their keys.
    const RoleCase roles[] = {
        {0, "ALL", false},       {0, "set_staff", false},
        {3, "set_staff", false}, // "Admin" holds "ALL": every cashier of it would sign in with no rights
        {1, "set_staff", false}, {1, "set_staff,dash_view,pos_access", true},
        {2, "set_staff", true},  {4, "set_staff", true}, // "owner" is not the reserved name
        {3, "ALL", true},
    };
    const auto all = staffRoles();
    for (const RoleCase& c : roles)
        EXPECT_EQ(roleDeletable(all[static_cast<std::size_t>(c.index)], QString::fromUtf8(c.own)), c.deletable)
            << all[static_cast<std::size_t>(c.index)].name.toStdString() << " by " << c.own;
}

struct NameCase {
    const char* name;
    const char* stored; // nullptr: a new role
    bool reserved;
};

TEST(Escalation, ReservedRoleNames)
{
    // Names are trimmed and compared without case against "Owner". The one exemption is a role
    // whose name is left exactly as stored, so "owner " renamed from "owner" is reserved again.
    const NameCase cases[] = {
        {"Owner", nullptr, true},    {" owner ", nullptr, true}, {"OWNER", "Kasir", true},  {"Owners", nullptr, false},
        {"Pemilik", nullptr, false}, {"owner", "owner", false},  {"Owner", "Owner", false}, {"owner ", "owner", true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A null stored name means the role is new.
        const std::optional<QString> stored = c.stored ? std::optional(QString::fromUtf8(c.stored)) : std::nullopt;
        EXPECT_EQ(roleNameReserved(QString::fromUtf8(c.name), stored), c.reserved);
    }
}

TEST(EmployeeRecord, PinsThatCanSignIn)
{
    // Empty means no PIN and is accepted. Otherwise exactly four ASCII digits with leading zeros
    // kept; non-ASCII digits, letters, spaces and other lengths are refused.
    const std::pair<const char*, bool> cases[] = {
        {"", true},       {"1234", true},  {"0042", true},  {"123", false},
        {"12345", false}, {"12a4", false}, {"١٢٣٤", false}, {"12 4", false},
    };
    for (const auto& [pin, acceptable] : cases) {
        SCOPED_TRACE(pin);
        EXPECT_EQ(pinAcceptable(QString::fromUtf8(pin)), acceptable);
    }
}

TEST(EmployeeRecord, BodyKeepsEveryKey)
{
    // Every key is present even when empty. The name goes untrimmed, the empty e-mail stays "", a
    // missing role and an empty PIN become null, and inactive is the number 0.
    const Json fresh = employeeBody(7, {.name = QStringLiteral(" Sari "),
                                        .email = QString(),
                                        .roleId = std::nullopt,
                                        .pin = QString(),
                                        .active = false});
    EXPECT_EQ(fresh,
              Json::parse(R"({"user_id":7,"name":" Sari ","email":"","role_id":null,"pin":null,"is_active":0})"));
    const Json edited = employeeBody(7, {.name = QStringLiteral("Sari"),
                                         .email = QStringLiteral("s@x.id"),
                                         .roleId = 99,
                                         .pin = QStringLiteral("0042"),
                                         .active = true});
    // Filled values pass through: the role id as a number, the PIN as text keeping its leading
    // zero, and active as 1.
    EXPECT_EQ(edited["role_id"], 99);
    EXPECT_EQ(edited["pin"], "0042");
    EXPECT_EQ(edited["is_active"], 1);

    // An employee whose own role id is 9 but whose joined role name is "Owner".
    const Employee owner{.id = 1, .roleId = 9, .name = QStringLiteral("Budi"), .roleName = QStringLiteral("Owner")};
    // When the loaded roles include one named "Owner", its id (1) wins over the employee's 9.
    // Without such a role the employee's own id is used.
    EXPECT_EQ(ownerEmployeeRoleId(owner, staffRoles()), 1);
    EXPECT_EQ(ownerEmployeeRoleId(owner, {role(2, "Kasir", "")}), 9);

    // Empty gives "?". Otherwise the first character is kept as is, so lower case stays lower and
    // an emoji stays whole rather than half of its UTF-16 pair.
    EXPECT_EQ(avatarLetter(QString()), QStringLiteral("?"));
    EXPECT_EQ(avatarLetter(QStringLiteral("ana")), QStringLiteral("a"));
    EXPECT_EQ(avatarLetter(QString::fromUtf8("😀 Ana")), QString::fromUtf8("😀"));
}

TEST(StaffFilters, StatusChips)
{
    // Each case gives the chip text, the employee's active flag, and whether the employee passes.
    // "Semua" passes both, "Aktif" only active, "Tidak Aktif" only inactive.
    const std::tuple<const char*, bool, bool> cases[] = {
        {"Semua", true, true},   {"Semua", false, true},       {"Aktif", true, true},
        {"Aktif", false, false}, {"Tidak Aktif", false, true}, {"Tidak Aktif", true, false},
    };
    for (const auto& [status, active, passes] : cases)
        EXPECT_EQ(statusPasses(QString::fromUtf8(status), active), passes) << status;
}

} // namespace
