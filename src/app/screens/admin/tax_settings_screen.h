#pragma once

// The account's one tax: whether it is charged, its rate and label, and whether the selling
// prices already hold it. Edited on the screen itself and stored with one button.

#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

class BusyButton;
class FormField;
class QLabel;
class StateStack;
class SwitchRow;

class TaxSettingsScreen : public Page {
    Q_OBJECT
public:
    explicit TaxSettingsScreen(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    bool isLoading() const { return _loading; }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadSettings();
    QCoro::Task<> _saveSettings();

    void _render();
    void _showTaxEnabled();

    int _userId;
    bool _loading = true;
    // A save is allowed only over values read from the back end (or its answer that there are none):
    // after a failed load it would overwrite the stored tax with the starting values.
    bool _loaded = false;
    // What stopped the last load, shown in place of the form while none has succeeded.
    QString _loadError;
    LoadGeneration _loads;
    SingleFlight _saving;

    StateStack* _views = nullptr;
    QWidget* _formView = nullptr;
    SwitchRow* _enabled = nullptr;
    FormField* _rate = nullptr;
    FormField* _label = nullptr;
    SwitchRow* _includesTax = nullptr;
    QLabel* _includesNote = nullptr;
    BusyButton* _saveButton = nullptr;
};
