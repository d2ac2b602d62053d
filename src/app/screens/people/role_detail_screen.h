#pragma once

// Edits one role: its name, description and active flag, and which permission keys of the
// catalogue it grants. The Owner role keeps its name, flag and full access; only its description
// changes. A person without full access can neither tick keys they do not hold nor save a role
// that gains one.

#include "models/role.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <vector>

class FormField;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class SwitchRow;

class RoleDetailScreen : public Page {
    Q_OBJECT
public:
    explicit RoleDetailScreen(Role role, QWidget* parent = nullptr);

    const QStringList& selectedKeys() const { return _selected; }

private:
    void _toggleSelectAll();
    QCoro::Task<> _save();

    QWidget* _infoTab();
    QWidget* _permissionTab();
    void _showSelection();

    Role _role;
    bool _isOwner;
    // The permissions of whoever is working: what they may grant.
    QString _own;
    QStringList _selected;
    SingleFlight _saving;

    QTabWidget* _tabController = nullptr;
    FormField* _nameCtrl = nullptr;
    QPlainTextEdit* _descCtrl = nullptr;
    SwitchRow* _isActive = nullptr;
    QLabel* _countLabel = nullptr;
    QPushButton* _selectAll = nullptr;
    std::vector<std::pair<QString, QCheckBox*>> _boxes;
};
