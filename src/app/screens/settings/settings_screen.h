#pragma once

// The settings hub, the fourth tab of the home screen: a profile card of whoever is signed in, one
// section per settings permission held, the information section and the logout. Profile editing
// and the branch data reset (full access only) are its dialogs (profile_dialogs.cpp).

#include "models/user.h"
#include "utils/dashboard_access.h"
#include "widgets/async_guard.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class AppDialog;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(int userId, QWidget* parent = nullptr);

    const int userId;

    // Read by tests.
    bool isLoading() const { return _isLoading; }
    const std::optional<User>& user() const { return _user; }
    std::optional<QString> employeeName() const { return _employeeName; }
    std::optional<QString> roleName() const { return _roleName; }

    // Loads the permissions, the employee and the account again (the hub's refresh).
    QCoro::Task<> reload() { return _loadPermissionsAndUser(); }

protected:
    // The "Cabang: " line is read from the active branch when the tab shows (no new load).
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _loadPermissionsAndUser();
    bool _hasPerm(const QString& key) const;

    void _render();
    QWidget* _buildLoading();
    QWidget* _buildLoadError();
    QWidget* _buildReducedPage();
    QWidget* _buildFullPage();
    QWidget* _buildProfileCard(bool fullPage, QWidget* parent);
    QWidget* _buildLogoutButton(QWidget* parent);
    QLabel* _buildSectionHeader(const QString& title, QWidget* parent);
    QWidget* _buildSettingItem(const QString& icon, const QString& title, const QString& objectName,
                               std::function<void()> onTap, QWidget* parent, bool warning = false);
    void _open(SettingsEntryId entry);

    // Profile editing and data reset (profile_dialogs.cpp).
    QCoro::Task<> _showEditDialog();
    QCoro::Task<> _saveProfile(QPointer<AppDialog> dialog, std::shared_ptr<std::optional<QString>> chosenImage);
    QCoro::Task<> _showResetDataDialog();
    QCoro::Task<> _verifyAndReset(QPointer<AppDialog> dialog, std::optional<int> branchId, QString branchName);
    QCoro::Task<> _performFactoryReset(std::optional<int> branchId, QString branchName);

    QCoro::Task<> _logout();

    std::optional<User> _user;
    bool _isLoading = true;
    QString _permissionText;
    bool _hasFullAccess = false;
    std::optional<QString> _employeeName;
    std::optional<QString> _roleName;
    // Why the first load found no account (shown with a retry), none otherwise.
    std::optional<QString> _loadError;

    LoadGeneration _loads;
    SingleFlight _profileSaving;
    SingleFlight _resetVerifying;
    SingleFlight _resetting;

    QStackedWidget* _pages = nullptr;
};
