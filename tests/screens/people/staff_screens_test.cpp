// Employees, roles and the role editor, offscreen against the local back end: the records they
// send, the Owner's fixed parts, and what a person without full access cannot hand out.
#include "screens/catalog/catalog_fixture.h"

#include "screens/people/employee_management_screen.h"
#include "screens/people/role_detail_screen.h"
#include "screens/people/role_management_screen.h"
#include "screens/signin/employee_login_rules.h"
#include "utils/signed_in_state.h"
#include "widgets/form_field.h"
#include "widgets/switch_row.h"
#include "widgets/toggle_switch.h"
#include "support/screen_hooks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

using namespace catalog_test;

// Builds roles and employees straight through the API for userId. It opens list screens and waits
// out their loads, and finds cards, menu actions and dialogs by object name.
class StaffScreensTest : public CatalogFixture {
protected:
    int createRole(const char* name, const char* permissions)
    {
        // Every role made here is active, with the same description.
        Json role{{"user_id", userId},
                  {"name", name},
                  {"description", "Peran uji"},
                  {"permissions", permissions},
                  {"is_active", 1}};
        // test::await blocks until the API call ends; the int it yields is used as the new role's
        // id.
        return test::await(ApiService::createRole(role));
    }
    // No role id is sent as JSON null, and the default `pin` of null means no PIN is set.
    int createEmployee(const char* name, std::optional<int> roleId, Json pin = nullptr)
    {
        Json employee{{"user_id", userId}, {"name", name},
                      {"email", ""},       {"role_id", roleId ? Json(*roleId) : Json(nullptr)},
                      {"pin", pin},        {"is_active", 1}};
        return test::await(ApiService::createEmployee(employee));
    }
    // The result is dereferenced unchecked, so the id must exist in the back end.
    Json storedEmployee(int id) { return *test::await(ApiService::getEmployeeById(id)); }

    template <typename Screen>
    Screen* openList(Screen* screen)
    {
        open(screen);
        // The screen is only usable once its first load has ended.
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    static bool reloaded(SetupListScreen* screen, std::size_t count)
    {
        // Waits for a reload that ends with exactly `count` records. This catches the reload after
        // a save or delete rather than the old list.
        return waitFor([&] { return !screen->isLoading() && screen->records().size() == count; });
    }

    // The card whose title is `name`.
    static QWidget* cardOf(SetupListScreen* screen, const QString& name)
    {
        // Cards are found through their title labels, and the card is the title's parent. An
        // unknown name gives null, which menuAction passes on as null.
        for (QLabel* title : screen->findChildren<QLabel*>(QStringLiteral("setupCardTitle")))
            if (title->text() == name) {
                QWidget* card = title->parentWidget();
                return card;
            }
        return nullptr;
    }
    static QAction* menuAction(QWidget* card, const char* name)
    {
        return card ? card->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    static QString cardText(QWidget* card, const char* name)
    {
        // The label must exist, or this dereferences null.
        return card->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    AppDialog* editEmployee(EmployeeManagementScreen* screen, const QString& name)
    {
        // A missing or disabled edit action fails the test. A missing one is not triggered, and
        // the dialog lookup still runs.
        QAction* edit = menuAction(cardOf(screen, name), "employeeEdit");
        EXPECT_TRUE(edit && edit->isEnabled()) << name.toStdString();
        if (edit) edit->trigger();
        return dialog(QStringLiteral("setupFormDialog"));
    }
    static void save(AppDialog* form) { click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave"))); }
    // The dialog is deleted once it closes.
    static bool closedAndReloaded(QPointer<AppDialog> form, SetupListScreen* screen)
    {
        // The QPointer turns null once the dialog is deleted, so a deleted or a hidden dialog both
        // count as closed, once the list has also stopped loading.
        return waitFor([&] { return (!form || !form->isVisible()) && !screen->isLoading(); });
    }

    static QStringList roleChoices(AppDialog* form)
    {
        // The role choices in combo order; the box must exist.
        auto* box = form->findChild<QComboBox*>(QStringLiteral("employeeRoleBox"));
        QStringList names;
        for (int i = 0; i < box->count(); ++i) names.append(box->itemText(i));
        return names;
    }

    RoleDetailScreen* openRole(RoleManagementScreen* roles, const QString& name)
    {
        click(cardOf(roles, name));
        // Clicking a role card pushes its editor onto the window, where it is read back from the
        // top.
        EXPECT_TRUE(waitFor([&] { return qobject_cast<RoleDetailScreen*>(window->top()) != nullptr; }));
        return qobject_cast<RoleDetailScreen*>(window->top());
    }
    static QCheckBox* box(RoleDetailScreen* editor, const char* key)
    {
        // Permission boxes are named "permission_" followed by the catalogue key.
        return editor->findChild<QCheckBox*>(QStringLiteral("permission_") + QString::fromLatin1(key));
    }
};

TEST_F(StaffScreensTest, EmployeeRecordsAndTheOwnersFixedParts)
{
    startBackend();
    // Signed in as the owner, so nothing in this test is narrowed by the signed-in person's
    // rights.
    SignedInState::writeOwnerSignIn(userId);
    const int ownerRole = createRole("Owner", "ALL");
    createRole("Kasir", "dash_view,pos_access");
    const int goneRole = createRole("Lama", "set_staff");
    createEmployee("Budi", ownerRole);
    const int sari = createEmployee("Sari", goneRole, "4321");
    // Deleting the role after Sari was created leaves her role id pointing at no role.
    test::await(ApiService::deleteRole(goneRole));

    auto* screen = openList(new EmployeeManagementScreen(userId));
    QWidget* budi = cardOf(screen, QStringLiteral("Budi"));
    ASSERT_NE(budi, nullptr);
    // Budi holds the Owner role: no PIN yet, and no delete action on his card.
    EXPECT_EQ(cardText(budi, "employeeRole"), QStringLiteral("Owner"));
    EXPECT_EQ(cardText(budi, "employeePin"), QStringLiteral("PIN: Belum diset"));
    EXPECT_EQ(menuAction(budi, "employeeDelete"), nullptr);
    // A deleted role leaves its employee without a role name, and PIN entry grants nothing.
    QWidget* sariCard = cardOf(screen, QStringLiteral("Sari"));
    EXPECT_EQ(cardText(sariCard, "employeeRole"), QStringLiteral("Tidak ada Peran"));
    EXPECT_EQ(cardText(sariCard, "employeePin"), QStringLiteral("PIN: ••••"));
    // Looking up the deleted id among the remaining roles gives the name "Staff" with no
    // permissions.
    const RoleGrant grant = roleGrantFor(test::await(ApiService::getRoles(userId)), goneRole);
    EXPECT_EQ(grant.roleName, QStringLiteral("Staff"));
    EXPECT_TRUE(grant.permissions.isEmpty());

    // The Owner: role fixed at the Owner role, switch fixed; the PIN is masked and set here.
    AppDialog* form = editEmployee(screen, QStringLiteral("Budi"));
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Edit Karyawan"));
    auto* roleBox = form->findChild<QComboBox*>(QStringLiteral("employeeRoleBox"));
    EXPECT_FALSE(roleBox->isEnabled());
    EXPECT_EQ(roleBox->currentText(), QStringLiteral("Owner"));
    // The active switch is locked for the Owner employee.
    EXPECT_FALSE(form->findChild<SwitchRow*>(QStringLiteral("employeeActive"))->toggle()->isEnabled());
    auto* pin = form->findChild<FormField*>(QStringLiteral("employeePinField"));
    EXPECT_EQ(pin->edit()->echoMode(), QLineEdit::Password);
    // "12a4" fails the PIN rule. The wait gives the refused save time to act, after which the form
    // must still be open with the field error and the name intact.
    type(form, QStringLiteral("employeePinField"), QStringLiteral("12a4"));
    save(form);
    QTest::qWait(50);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(pin->errorText(), QStringLiteral("PIN harus 4 angka"));
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("employeeName"))->text(), QStringLiteral("Budi"));
    type(form, QStringLiteral("employeePinField"), QStringLiteral("0042"));
    save(form);
    ASSERT_TRUE(closedAndReloaded(form, screen));
    // Budi is the first record, so .at(0); his role id is still the Owner role.
    const Json budiStored = test::await(ApiService::getEmployees(userId)).at(0);
    EXPECT_EQ(budiStored["pin"], "0042");
    EXPECT_EQ(budiStored["role_id"], ownerRole);

    // A role no longer loaded shows no choice and is sent back unchanged, with its PIN.
    form = editEmployee(screen, QStringLiteral("Sari"));
    // The deleted role has no entry in the box, so nothing is selected (index -1), yet the save
    // below keeps the stored id.
    EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("employeeRoleBox"))->currentIndex(), -1);
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("employeePinField"))->text(), QStringLiteral("4321"));
    save(form);
    ASSERT_TRUE(closedAndReloaded(form, screen));
    EXPECT_EQ(storedEmployee(sari)["role_id"], goneRole);
    EXPECT_EQ(storedEmployee(sari)["pin"], "4321");

    // A new employee without role, e-mail or PIN.
    click(screen->findChild<QToolButton*>(QStringLiteral("setupAddButton")));
    form = dialog(QStringLiteral("setupFormDialog"));
    // The new form offers only the two remaining roles, in stored order.
    EXPECT_EQ(roleChoices(form), QStringList({QStringLiteral("Owner"), QStringLiteral("Kasir")}));
    type(form, QStringLiteral("employeeName"), QStringLiteral("Dodi"));
    save(form);
    ASSERT_TRUE(reloaded(screen, 3));
    // Dodi is the third record. His empty fields arrive as a null role, an "" e-mail, a null PIN
    // and active 1.
    const Json dodi = test::await(ApiService::getEmployees(userId)).at(2);
    EXPECT_EQ(dodi["role_id"], nullptr);
    EXPECT_EQ(dodi["email"], "");
    EXPECT_EQ(dodi["pin"], nullptr);
    EXPECT_EQ(dodi["is_active"], 1);
    EXPECT_EQ(cardText(cardOf(screen, QStringLiteral("Dodi")), "employeePin"), QStringLiteral("PIN: Belum diset"));

    // Deleting: the Owner is refused, anyone else goes at once.
    QMetaObject::invokeMethod(screen, [screen, budiStored] { hooks(screen)._deleteEmployee(budiStored); });
    // Budi's card has no delete action, so the call above runs the screen's delete path directly
    // on the event loop with his stored record. It must refuse on its own.
    EXPECT_TRUE(waitForSnack(QStringLiteral("Akun Owner tidak dapat dihapus.")));
    // No confirmation step: the list drops to two right after the trigger.
    menuAction(cardOf(screen, QStringLiteral("Dodi")), "employeeDelete")->trigger();
    ASSERT_TRUE(reloaded(screen, 2));
}

TEST_F(StaffScreensTest, APersonWithoutFullAccessHandsOutNothingTheyLack)
{
    startBackend();
    // The person signed in below is Sari, an employee under the Staf role holding set_staff only.
    const int ownerRole = createRole("Owner", "ALL");
    const int cashierRole = createRole("Kasir", "dash_view,pos_access");
    const int staffRole = createRole("Staf", "set_staff");
    createEmployee("Budi", ownerRole);
    createEmployee("Kasir Demo", cashierRole, "1234");
    const int sari = createEmployee("Sari", staffRole, "5555");
    // The user id comes first, then an employee sign-in with set_staff under "Staf" for Sari, not
    // an owner sign-in.
    SignedInState::setUserId(userId);
    SignedInState::writeEmployeeSignIn(QStringLiteral("set_staff"), QStringLiteral("Staf"), sari);

    auto* employees = openList(new EmployeeManagementScreen(userId));
    // Budi's role holds "ALL" and Kasir Demo's holds keys set_staff lacks, so both edits are
    // disabled.
    EXPECT_FALSE(menuAction(cardOf(employees, QStringLiteral("Budi")), "employeeEdit")->isEnabled());
    EXPECT_FALSE(menuAction(cardOf(employees, QStringLiteral("Kasir Demo")), "employeeEdit")->isEnabled());
    AppDialog* form = editEmployee(employees, QStringLiteral("Sari"));
    // Sari's own form offers only Staf, the one role whose keys set_staff covers.
    EXPECT_EQ(roleChoices(form), QStringList{QStringLiteral("Staf")});
    // The dialog is dismissed and the employee list popped before the roles screen opens.
    form->reject();
    window->pop();

    auto* roles = openList(new RoleManagementScreen(userId));
    RoleDetailScreen* editor = openRole(roles, QStringLiteral("Kasir"));
    ASSERT_NE(editor, nullptr);
    // Kasir's held key shows ticked but locked because the person lacks it. qa_order, also
    // lacking, is locked. Only set_staff can change, and select-all is disabled.
    EXPECT_TRUE(box(editor, "dash_view")->isChecked());
    EXPECT_FALSE(box(editor, "dash_view")->isEnabled());
    EXPECT_FALSE(box(editor, "qa_order")->isEnabled());
    EXPECT_TRUE(box(editor, "set_staff")->isEnabled());
    EXPECT_FALSE(editor->findChild<QPushButton*>(QStringLiteral("roleSelectAll"))->isEnabled());

    // A locked box forced on is still refused by the save.
    box(editor, "qa_order")->setChecked(true);
    // setChecked above bypasses the disabled box. The save's own check still refuses qa_order,
    // which set_staff does not hold.
    click(editor->findChild<QToolButton*>(QStringLiteral("roleSave")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Kamu tidak dapat memberi izin yang tidak kamu miliki")));
    box(editor, "qa_order")->setChecked(false);
    // Adding set_staff, which the person holds, passes. The save appends it after Kasir's keys and
    // returns to the list.
    box(editor, "set_staff")->setChecked(true);
    click(editor->findChild<QToolButton*>(QStringLiteral("roleSave")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Perubahan disimpan")));
    ASSERT_TRUE(waitFor([&] { return window->top() == roles && !roles->isLoading(); }));
    // Kasir was the second role created, so it is read at .at(1).
    EXPECT_EQ(test::await(ApiService::getRoles(userId)).at(1)["permissions"], "dash_view,pos_access,set_staff");
}

TEST_F(StaffScreensTest, RoleListAndEditor)
{
    startBackend();
    SignedInState::writeOwnerSignIn(userId);
    createRole("Owner", "ALL");
    auto* roles = openList(new RoleManagementScreen(userId));
    // The Owner card has no menu at all, so its delete is reached through the screen hooks next.
    EXPECT_EQ(cardOf(roles, QStringLiteral("Owner"))->findChild<QToolButton*>(QStringLiteral("roleMenu")), nullptr);
    // Runs the delete path with the Owner role's record on the event loop; the screen must refuse
    // it.
    QMetaObject::invokeMethod(roles, [roles] { hooks(roles)._deleteRole(roles->records().at(0)); });
    EXPECT_TRUE(waitForSnack(QStringLiteral("Peran Owner tidak dapat dihapus.")));

    // The owner's name is reserved for a new role; an empty name does nothing.
    click(roles->findChild<QToolButton*>(QStringLiteral("setupAddButton")));
    // The add dialog takes only a name; the new role is created from it.
    AppDialog* add = dialog(QStringLiteral("setupFormDialog"));
    EXPECT_EQ(add->titleLabel()->text(), QStringLiteral("Tambah Peran Baru"));
    // Spaces and upper case still hit the reserved name, and the dialog stays for a second try.
    type(add, QStringLiteral("roleNewName"), QStringLiteral(" OWNER "));
    click(add->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Nama \"Owner\" khusus untuk peran pemilik")));
    type(add, QStringLiteral("roleNewName"), QStringLiteral("Gudang"));
    click(add->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    ASSERT_TRUE(reloaded(roles, 2));
    // A new role starts with no permissions, active, and with a created_at value set by the back
    // end.
    const Json gudang = test::await(ApiService::getRoles(userId)).at(1);
    EXPECT_EQ(gudang["permissions"], "");
    EXPECT_EQ(gudang["is_active"], 1);
    EXPECT_TRUE(gudang.contains("created_at"));

    // The editor: counts, select all both ways; left unsaved, the list still reloads.
    RoleDetailScreen* editor = openRole(roles, QStringLiteral("Gudang"));
    // The count label and the select-all button update at once on each click, without a save.
    auto* count = editor->findChild<QLabel*>(QStringLiteral("roleSelectedCount"));
    auto* selectAll = editor->findChild<QPushButton*>(QStringLiteral("roleSelectAll"));
    // Select-all goes from 0 to 16, its allSelected property turns on, and a second press returns
    // to 0.
    EXPECT_EQ(count->text(), QStringLiteral("0 Izin Dipilih"));
    click(selectAll);
    EXPECT_EQ(count->text(), QStringLiteral("16 Izin Dipilih"));
    EXPECT_TRUE(selectAll->property("allSelected").toBool());
    click(selectAll);
    EXPECT_EQ(count->text(), QStringLiteral("0 Izin Dipilih"));
    click(box(editor, "qa_order"));
    EXPECT_EQ(count->text(), QStringLiteral("1 Izin Dipilih"));
    // The role is changed behind the editor's back and the editor is left unsaved. Popping reloads
    // the list, which must show the new description, while the ticked qa_order is never sent.
    test::await(ApiService::updateRole(gudang["id"].get<int>(), Json{{"description", "Diubah di tempat lain"}}));
    window->pop();
    ASSERT_TRUE(waitFor([&] {
        return !roles->isLoading() && fieldText(roles->records().at(1), "description") == "Diubah di tempat lain";
    }));
    EXPECT_EQ(test::await(ApiService::getRoles(userId)).at(1)["permissions"], "");

    // The Owner role: everything ticked and locked, only the description changes, saved as "ALL".
    editor = openRole(roles, QStringLiteral("Owner"));
    // The Owner editor shows an info block, every box ticked and locked, and a read-only name.
    EXPECT_NE(editor->findChild<QWidget*>(QStringLiteral("roleOwnerInfo")), nullptr);
    EXPECT_TRUE(box(editor, "set_system")->isChecked());
    EXPECT_FALSE(box(editor, "set_system")->isEnabled());
    EXPECT_TRUE(editor->findChild<FormField*>(QStringLiteral("roleName"))->edit()->isReadOnly());
    editor->findChild<QPlainTextEdit*>(QStringLiteral("roleDescription"))
        ->setPlainText(QStringLiteral("Pemilik usaha"));
    click(editor->findChild<QToolButton*>(QStringLiteral("roleSave")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Perubahan disimpan")));
    ASSERT_TRUE(waitFor([&] { return window->top() == roles && !roles->isLoading(); }));
    const Json owner = test::await(ApiService::getRoles(userId)).at(0);
    // The Owner role saves as "ALL", not as the listed keys, with only the description changed.
    EXPECT_EQ(owner["permissions"], "ALL");
    EXPECT_EQ(owner["description"], "Pemilik usaha");

    // Any other role goes at once from its menu.
    cardOf(roles, QStringLiteral("Gudang"))->findChild<QAction*>(QStringLiteral("roleDelete"))->trigger();
    // Gudang's delete action removes it at once, leaving only the Owner.
    ASSERT_TRUE(reloaded(roles, 1));
}

} // namespace
