#pragma once

#include "models/employee.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class Spinner;
class StateStack;

// The employee sign-in of one owner account: the person at the machine picks themselves from the
// active employees and goes on to the PIN page.
class EmployeeLoginScreen : public Page {
    Q_OBJECT
public:
    explicit EmployeeLoginScreen(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    const std::vector<Employee>& employees() const { return _employees; }
    bool isLoading() const { return _isLoading; }
    const std::optional<Employee>& selectedEmployee() const { return _selectedEmployee; }

private:
    QCoro::Task<> _loadEmployees();
    void _navigateToPinScreen(Employee employee);
    void _logoutAndSwitch();
    void _selectEmployee(int index);
    void _clearSelection();
    void _render();

    int _userId;
    std::vector<Employee> _employees;
    bool _isLoading = true;
    std::optional<Employee> _selectedEmployee;
    // What stopped the last load, until one succeeds.
    std::optional<QString> _loadError;
    LoadGeneration _loads;

    StateStack* _states = nullptr;
    Spinner* _spinner = nullptr;
    QComboBox* _employeePicker = nullptr;
};
